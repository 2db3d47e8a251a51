// The writes to the port as a queue in time (see transport.h).

#include "engine/serial/transport.h"

#include "engine/serial/comm.h"

#include <QTimer>

#include <algorithm>
#include <utility>

Transport::Transport(TComm& port, std::function<qint64()> clock, QObject* parent)
    : QObject(parent), port_(port), clock_(std::move(clock))
{
    pauseTimer_ = new QTimer(this);
    pauseTimer_->setObjectName(QStringLiteral("Timer_pause"));
    pauseTimer_->setSingleShot(true);
    // 50 ms pauses: a coarse timer could stretch them by a fifth.
    pauseTimer_->setTimerType(Qt::PreciseTimer);
    connect(pauseTimer_, &QTimer::timeout, this, [this] { checkClock(); });
}

Transport::~Transport() = default;

std::int32_t Transport::write(const void* data, std::int32_t length)
{
    if (!data || length <= 0)
        return 0;
    if (held_) {
        heldItems_.append({QByteArray(static_cast<const char*>(data), length), 0, {}});
        return length;
    }
    if (pausing_ || !queue_.isEmpty()) {
        queue_.append({QByteArray(static_cast<const char*>(data), length), 0, {}});
        return length;
    }
    return port_.Write(data, length);
}

void Transport::pause(int ms)
{
    if (ms <= 0)
        return;
    if (held_) {
        heldItems_.append({QByteArray(), ms, {}});
        return;
    }
    queue_.append({QByteArray(), ms, {}});
    pump();
}

void Transport::whenSent(std::function<void()> action)
{
    if (!action)
        return;
    if (held_)
        heldItems_.append({QByteArray(), 0, std::move(action)});
    else if (pausing_ || !queue_.isEmpty())
        queue_.append({QByteArray(), 0, std::move(action)});
    else
        action();
}

void Transport::hold() { held_ = true; }

void Transport::release()
{
    held_ = false;
    queue_.append(std::exchange(heldItems_, {}));
    pump();
}

void Transport::dropHeld() { heldItems_.clear(); }

qint64 Transport::pauseLeftMs() const { return pausing_ ? std::max<qint64>(0, pauseDue_ - clock_()) : 0; }

void Transport::checkClock()
{
    if (!pausing_)
        return;
    const qint64 left = pauseDue_ - clock_();
    if (left > 0) {
        // Woken early (a timer's rounding, or a clock that another moves).
        pauseTimer_->start(int(std::min<qint64>(left, 60000)));
        return;
    }
    pausing_ = false;
    pump();
}

void Transport::dropAll()
{
    QList<Item> dropped = std::exchange(queue_, {});
    dropped.append(std::exchange(heldItems_, {}));
    pausing_ = false;
    pauseTimer_->stop();
    runWaiters(dropped);
}

void Transport::runWaiters(const QList<Item>& dropped)
{
    // Whoever waits for the bytes to leave is told all the same: they never
    // will, and a wait that is never answered would hold its owner (a
    // program that leaves once its last bytes are out) for ever.
    for (const Item& item : dropped)
        if (item.action)
            item.action();
}

void Transport::pump()
{
    // A write may report the port gone, and whoever hears that may queue or
    // drop: one item at a time, looked at afresh after each.
    if (pumping_)
        return;
    pumping_ = true;
    while (!pausing_ && !queue_.isEmpty()) {
        const Item item = queue_.takeFirst();
        if (item.action) {
            item.action();
            continue;
        }
        if (item.bytes.isEmpty()) {
            // The bytes before it are out: the pause counts from now.
            pausing_ = true;
            pauseDue_ = clock_() + item.pauseMs;
            pauseTimer_->start(item.pauseMs);
            break;
        }
        if (!port_.Connected()) {
            // Meant for a line that is gone: neither this nor what follows goes.
            runWaiters(std::exchange(queue_, {}));
            break;
        }
        port_.Write(item.bytes.constData(), std::int32_t(item.bytes.size()));
    }
    pumping_ = false;
}
