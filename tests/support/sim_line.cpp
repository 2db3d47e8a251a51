#include "support/sim_line.h"

#include "bootloader_role.h"
#include "device_role.h"
#include "modem_role.h"
#include "roles.h"

SimLine::SimLine(EngineFixture& fixture, const sim::Options& options) : f_(fixture), role_(sim::makeRole(options))
{
    role_->advanceTo(f_.clockMs);
    f_.line().onWrite = [this](const QByteArray& bytes) { written(bytes); };
}

SimLine::~SimLine() { f_.line().onWrite = nullptr; }

sim::DeviceCore* SimLine::key()
{
    if (auto* d = dynamic_cast<sim::DeviceRole*>(role_.get()))
        return &d->device();
    if (auto* m = dynamic_cast<sim::ModemRole*>(role_.get()))
        return &m->device();
    return nullptr;
}

void SimLine::loseAnswersTo(const QByteArray& word, int times) { lose_ << qMakePair(word, times); }

void SimLine::unplugAfter(const QByteArray& word) { unplugWord_ = word; }

void SimLine::written(const QByteArray& bytes)
{
    role_->receive(bytes);
    for (auto& [word, times] : lose_) {
        if (times > 0 && bytes.contains(word)) {
            --times;
            loseNext_ = true;
            break;
        }
    }
    // The command may be complete only with a later write (a password after
    // "CONFR"): the first answer from here on is the one lost.
    QList<QByteArray> answers = role_->takeBursts();
    if (loseNext_ && !answers.isEmpty()) {
        loseNext_ = false;
        answers.clear();
    }
    bursts_ << answers;
    if (!unplugWord_.isEmpty() && bytes.contains(unplugWord_)) {
        unplugWord_.clear();
        unplugDue_ = true;  // after the command has gone out, not inside its write
    }
}

void SimLine::step()
{
    if (unplugDue_) {
        unplugDue_ = false;
        f_.line().unplug();
    }
    // One answer per pass: the next goes once the framing is at rest.
    if (!bursts_.isEmpty() && f_->Rx_count == 0 && f_->Rx_gap == 0 && f_.line().isOpen())
        f_.line().receive(bursts_.takeFirst());
    f_.clockMs += kStepMs;
    role_->advanceTo(f_.clockMs);
    bursts_ << role_->takeBursts();
    f_->TimerTimer();
    f_->Check_deadlines();
}

bool SimLine::runUntil(const std::function<bool()>& done, qint64 maxMs)
{
    const qint64 end = f_.clockMs + maxMs;
    while (!done()) {
        if (f_.clockMs >= end)
            return false;
        step();
    }
    return true;
}

void SimLine::run(qint64 ms)
{
    const qint64 end = f_.clockMs + ms;
    while (f_.clockMs < end)
        step();
}

QList<QByteArray> SimLine::takeWrites() { return f_.takeWrites(); }
