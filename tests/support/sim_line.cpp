/*
 * Plays a simulated far end against an engine on an in-memory line, sharing the fixture's fake
 * clock. The constructor hooks the line's writes, so every engine write reaches the role through
 * written(). There scripted losses and unplugs are armed, and the role's answers are queued in
 * bursts_. step() delivers at most one queued answer per 20 ms pass, and only while the engine's
 * receive framing is at rest, plus any timed bytes now due. It then advances the clock and the
 * role and runs the framing's timer and the engine's deadlines. The destructor unhooks the line so
 * no later write reaches this object.
 */
#include "support/sim_line.h"

#include "bootloader_role.h"
#include "device_role.h"
#include "line_faults.h"
#include "modem_role.h"
#include "roles.h"

#include <utility>

SimLine::SimLine(EngineFixture& fixture, const sim::Options& options)
    : SimLine(fixture.core(), fixture.line(), fixture.clockMs, options)
{
}

SimLine::SimLine(EngineCore& engine, MemoryBackend& line, qint64& clockMs, const sim::Options& options)
    : engine_(engine), line_(line), clockMs_(clockMs), role_(sim::makeRole(options))
{
    // Brings the role to the fixture's time before any write can reach it.
    role_->advanceTo(clockMs_);
    line_.onWrite = [this](const QByteArray& bytes) { written(bytes); };
}

SimLine::~SimLine() { line_.onWrite = nullptr; }

sim::DeviceCore* SimLine::key()
{
    // A direct device role first, then a modem's own device; the bootloader role matches neither
    // and gives null.
    if (auto* d = dynamic_cast<sim::DeviceRole*>(role_.get()))
        return &d->device();
    if (auto* m = dynamic_cast<sim::ModemRole*>(role_.get()))
        return &m->device();
    return nullptr;
}

sim::DeviceCore* SimLine::key(const QByteArray& sim)
{
    auto* m = dynamic_cast<sim::ModemRole*>(role_.get());
    return m ? m->key(sim) : nullptr;
}

void SimLine::loseAnswersTo(const QByteArray& word, int times) { lose_ << qMakePair(word, times); }

void SimLine::unplugAfter(const QByteArray& word) { unplugWord_ = word; }

void SimLine::inject(const QByteArray& bytes, qint64 atMs) { timed_.emplace(atMs, bytes); }

void SimLine::written(const QByteArray& sent)
{
    // An empty result drops the write: the role hears nothing, and no loss or unplug word can
    // match empty bytes.
    const QByteArray bytes = alterWrite ? alterWrite(sent) : sent;
    if (!bytes.isEmpty())
        role_->receive(bytes);
    // At most one rule is charged per write, the first whose word the write contains. loseNext_
    // stays set across writes until some answer arrives.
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
    if (onAnswers)
        onAnswers(answers);
    // Every burst the role gave for this write is dropped together, not only the first.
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
        line_.unplug();
    }
    // timed_ is ordered by due time, so the loop stops at the first entry still in the future.
    // Bytes due while the port is closed are discarded, not kept for later.
    while (!timed_.empty() && timed_.begin()->first <= clockMs_) {
        const QByteArray bytes = std::move(timed_.begin()->second);
        timed_.erase(timed_.begin());
        if (line_.isOpen())
            line_.receive(bytes);
    }
    // One answer per pass: the next goes once the framing is at rest.
    if (!bursts_.isEmpty() && engine_.Framing->announced() == 0 && engine_.Framing->countdown() == 0 && line_.isOpen()) {
        QByteArray burst = bursts_.takeFirst();
        // frames_ counts only list frames, so alterFrame sees indexes 1, 2, 3 over those frames
        // alone, whatever other answers come between.
        if (alterFrame && sim::LineFaults::isListFrame(burst))
            burst = alterFrame(burst, ++frames_);
        if (alterAnswer) {
            QByteArray now;
            for (const Piece& p : alterAnswer(burst)) {
                // Pieces with a zero or negative delay are joined and delivered now as one chunk.
                // Later pieces are scheduled from this pass's clock and go out through the timed
                // queue, even while other answers wait.
                if (p.delayMs <= 0)
                    now += p.bytes;
                else
                    timed_.emplace(clockMs_ + p.delayMs, p.bytes);
            }
            if (!now.isEmpty())
                line_.receive(now);
        } else {
            line_.receive(burst);
        }
    }
    // Answers the role makes from its own time, not from a write, are collected after the clock
    // moves. The framing timer and deadlines then run on the new time.
    clockMs_ += kStepMs;
    role_->advanceTo(clockMs_);
    QList<QByteArray> later = role_->takeBursts();
    if (onAnswers)
        onAnswers(later);
    bursts_ << later;
    engine_.Framing->TimerTimer();
    engine_.Check_deadlines();
}

bool SimLine::runUntil(const std::function<bool()>& done, qint64 maxMs)
{
    const qint64 end = clockMs_ + maxMs;
    while (!done()) {
        // The check comes before each step, so a done() that already holds returns true with no
        // step, and maxMs of 0 steps nothing.
        if (clockMs_ >= end)
            return false;
        step();
    }
    return true;
}

void SimLine::run(qint64 ms)
{
    const qint64 end = clockMs_ + ms;
    // Whole steps only: 50 ms runs three steps and moves the clock 60 ms.
    while (clockMs_ < end)
        step();
}

QList<QByteArray> SimLine::takeWrites()
{
    line_.writeTimes.clear();
    return std::exchange(line_.writes, {});
}
