#pragma once
// One far end of the serial line, played by the simulator: the key on the
// cable, a GSM modem with the key behind it, or the key's bootloader.
//
// A role is a model without a clock or a port of its own. Bytes from the
// line go in through receive(); what the role says comes out as bursts,
// each meant to reach the configurator as one chunk (the configurator frames
// what it receives by quiet gaps, so two answers must never run together).
// Time only moves through advanceTo(), so tests step it exactly.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <map>

namespace sim {

class Role {
public:
    virtual ~Role() = default;

    // Bytes the configurator wrote, at the current time.
    virtual void receive(QByteArrayView bytes) = 0;
    // A command typed on the simulator's stdin ("alarm", "drop"); false when
    // the role does not know it.
    virtual bool operatorCommand(const QString& word);

    // What the far end keeps, as text for a soak run to check against: the
    // numbers, the settings block, a received image. Empty for a role
    // that keeps nothing.
    virtual QByteArray stateText() const { return {}; }

    // Moves the clock on to `ms` (from the start) and runs what falls due.
    virtual void advanceTo(qint64 ms);
    qint64 now() const { return now_; }
    // When the next timed event falls due, or -1 when none is waiting.
    virtual qint64 nextEventAt() const;

    // Bursts ready for the line, in order; each is one answer.
    QList<QByteArray> takeBursts() { return std::exchange(bursts_, {}); }
    // What the role did, for the log.
    QStringList takeNotes() { return std::exchange(notes_, {}); }

protected:
    void emitBurst(const QByteArray& bytes)
    {
        if (!bytes.isEmpty())
            bursts_ << bytes;
    }
    void note(const QString& text) { notes_ << text; }
    // Runs `action` once, `ms` from now. Returns an id for cancel().
    int after(qint64 ms, std::function<void()> action);
    void cancel(int id);
    // Moves what a role inside this one said into this role's output.
    void adopt(Role& inner);

private:
    struct Timer {
        int id;
        std::function<void()> action;
    };
    qint64 now_ = 0;
    int nextId_ = 1;
    std::multimap<qint64, Timer> timers_;
    QList<QByteArray> bursts_;
    QStringList notes_;
};

} // namespace sim
