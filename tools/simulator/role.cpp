#include "role.h"

namespace sim {

bool Role::operatorCommand(const QString&) { return false; }

void Role::advanceTo(qint64 ms)
{
    // An action may schedule another one that is already due: run until
    // nothing due is left, each at its own time.
    while (!timers_.empty() && timers_.begin()->first <= ms) {
        const auto it = timers_.begin();
        now_ = std::max(now_, it->first);
        const std::function<void()> action = std::move(it->second.action);
        timers_.erase(it);
        action();
    }
    now_ = std::max(now_, ms);
}

qint64 Role::nextEventAt() const { return timers_.empty() ? -1 : timers_.begin()->first; }

int Role::after(qint64 ms, std::function<void()> action)
{
    const int id = nextId_++;
    timers_.emplace(now_ + std::max<qint64>(ms, 0), Timer{id, std::move(action)});
    return id;
}

void Role::cancel(int id)
{
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.id == id) {
            timers_.erase(it);
            return;
        }
    }
}

void Role::adopt(Role& inner)
{
    for (const QByteArray& b : inner.takeBursts())
        emitBurst(b);
    notes_ << inner.takeNotes();
}

} // namespace sim
