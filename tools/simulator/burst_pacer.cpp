/*
 * Hands out queued answers one per call, each once the configurator's input is quiet and the
 * previous answer's gap has passed.
 */
#include "burst_pacer.h"

#include <algorithm>

namespace sim {

qint64 BurstPacer::nextAt() const
{
    if (queue_.isEmpty())
        return -1;
    // Example: input at 1000, delay 100, last output 1050, gap 200 gives 1250.
    return std::max(lastInput_ + replyDelayMs_, lastOutput_ + gapMs_);
}

std::optional<QByteArray> BurstPacer::take(qint64 ms)
{
    if (queue_.isEmpty() || ms < nextAt())
        return std::nullopt;
    lastOutput_ = ms;
    return queue_.takeFirst();
}

} // namespace sim
