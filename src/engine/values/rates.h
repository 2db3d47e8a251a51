#pragma once
// The baud-rate list: shared by the Rate box, the settings file and the port.

#include <array>
#include <cstdint>

struct RateEntry {
    const char* name;
    std::int32_t baud;
};

inline constexpr std::array<RateEntry, 15> kRates{{
    {"br110", 110},       {"br300", 300},       {"br600", 600},
    {"br1200", 1200},     {"br2400", 2400},     {"br4800", 4800},
    {"br9600", 9600},     {"br14400", 14400},   {"br19200", 19200},
    {"br38400", 38400},   {"br56000", 56000},   {"br57600", 57600},
    {"br115200", 115200}, {"br128000", 128000}, {"br256000", 256000},
}};

inline constexpr int kDefaultRateIndex = 12;  // 115200 baud
