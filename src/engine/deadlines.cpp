// Time-outs of the waits for the key, the modem and the bootloader. A few
// named deadlines, checked by one timer that runs only while one is armed, so
// an idle program does not wake up for them.

#include "engine/engine_core.h"

#include <QTimer>

void EngineCore::Arm_deadline(Deadline which, int ms, std::function<void()> onExpiry)
{
    ArmedDeadline& d = deadlines_[int(which)];
    d.armed = true;
    d.due = NowMs() + ms;
    d.onExpiry = std::move(onExpiry);
    if (!Timer_deadline->isActive())
        Timer_deadline->start();
}

void EngineCore::Disarm_deadline(Deadline which)
{
    ArmedDeadline& d = deadlines_[int(which)];
    d.armed = false;
    d.onExpiry = nullptr;
}

bool EngineCore::Deadline_armed(Deadline which) const { return deadlines_[int(which)].armed; }

void EngineCore::Check_deadlines()
{
    // The transport's pause has a timer of its own; a clock moved by hand
    // (tests) ends it here as well.
    Tx->checkClock();
    const qint64 now = NowMs();
    bool anyArmed = false;
    for (ArmedDeadline& d : deadlines_) {
        if (!d.armed)
            continue;
        if (now < d.due) {
            anyArmed = true;
            continue;
        }
        // Disarmed before its action runs: the action may arm it again.
        d.armed = false;
        std::function<void()> action = std::move(d.onExpiry);
        d.onExpiry = nullptr;
        Guard(action);
    }
    for (const ArmedDeadline& d : deadlines_)
        anyArmed = anyArmed || d.armed;
    if (!anyArmed)
        Timer_deadline->stop();
}
