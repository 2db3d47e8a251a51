// The core's own waits for the key, the modem and the bootloader, each a
// deadline of the scheduler held by the core.

#include "engine/engine_core.h"

void EngineCore::Arm_deadline(Deadline which, int ms, std::function<void()> onExpiry)
{
    deadlines_[int(which)]->arm(ms, std::move(onExpiry));
}

void EngineCore::Disarm_deadline(Deadline which) { deadlines_[int(which)]->disarm(); }

bool EngineCore::Deadline_armed(Deadline which) const { return deadlines_[int(which)]->armed(); }
