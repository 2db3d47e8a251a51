/*
 * Each Deadline adds itself to the scheduler's list when made and removes itself when destroyed.
 * Arming gives it a rising arm count and a due time, then starts the timer, whose ticks call look.
 * Look runs due deadlines one at a time through the runner and stops the timer once none is armed.
 */
#include "engine/scheduler.h"

#include <QTimer>

#include <algorithm>

Scheduler::Scheduler(Clock clock, Runner run, int tickMs, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), run_(std::move(run)), timer_(new QTimer(this))
{
    timer_->setObjectName(QStringLiteral("Timer_deadline"));
    timer_->setInterval(tickMs);
    connect(timer_, &QTimer::timeout, this, &Scheduler::look);
}

Scheduler::~Scheduler()
{
    // A holder that outlives the scheduler keeps a deadline that can no
    // longer run.
    for (Deadline* d : deadlines_)
        d->scheduler_ = nullptr;
}

void Scheduler::look()
{
    if (onLook_)
        onLook_();
    const qint64 now = clock_();
    // Snapshot of the arm count: with arms 1 to 5 made before the look, an action that re-arms
    // gets 6 and waits for the next tick, so a 0 ms re-arm cannot loop here.
    const std::uint64_t armedBefore = arming_;
    for (;;) {
        // Looked for afresh after each action: an action may disarm, arm or
        // destroy any deadline, its own included.
        Deadline* next = nullptr;
        for (Deadline* d : deadlines_) {
            if (d->armed_ && d->armedAt_ <= armedBefore && d->due_ <= now && (!next || d->due_ < next->due_))
                next = d;
        }
        if (!next)
            break;
        // Cleared before running, so the action may re-arm or destroy its own deadline while its
        // moved-out copy still runs.
        next->armed_ = false;
        std::function<void()> action = std::move(next->onExpiry_);
        next->onExpiry_ = nullptr;
        run_(action);
    }
    if (!anyArmed())
        timer_->stop();
}

void Scheduler::armed()
{
    if (!timer_->isActive())
        timer_->start();
}

bool Scheduler::anyArmed() const
{
    return std::any_of(deadlines_.begin(), deadlines_.end(), [](const Deadline* d) { return d->armed_; });
}

Scheduler::Deadline::Deadline(Scheduler& scheduler) : scheduler_(&scheduler)
{
    scheduler.deadlines_.push_back(this);
}

Scheduler::Deadline::~Deadline()
{
    if (scheduler_) {
        auto& all = scheduler_->deadlines_;
        all.erase(std::find(all.begin(), all.end(), this));
    }
}

void Scheduler::Deadline::arm(int ms, std::function<void()> onExpiry)
{
    if (!scheduler_)
        return;
    armed_ = true;
    armedAt_ = ++scheduler_->arming_;
    due_ = scheduler_->now() + ms;
    onExpiry_ = std::move(onExpiry);
    scheduler_->armed();
}

void Scheduler::Deadline::disarm()
{
    armed_ = false;
    onExpiry_ = nullptr;
}
