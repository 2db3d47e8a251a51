#pragma once
// The way into the receive framing that only tests, benchmarks and fuzz
// harnesses take: bytes counted as announced without a receive event (no
// tick starts), and the framing put back at rest between two inputs.

#include "engine/serial/receive_framing.h"

#include <cstdint>

struct ReceiveFramingTestAccess {
    static void announce(ReceiveFraming& framing, std::int32_t count) { framing.Rx_count = count; }
    static void atRest(ReceiveFraming& framing)
    {
        framing.Rx_count = 0;
        framing.Rx_gap = 0;
    }
};
