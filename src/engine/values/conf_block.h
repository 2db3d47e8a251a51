#pragma once
// The device's 60-byte configuration block: field offsets and little-endian
// access. The same bytes go to the device, come back from it and make up a
// ".fcd" file.

#include <cstddef>
#include <cstdint>

namespace conf {

constexpr std::size_t kSize = 60;

constexpr std::size_t Dev_password = 0;     // u16
constexpr std::size_t Options = 2;          // u8 bit set
constexpr std::size_t Relay_mode = 3;       // u8, 0..3
constexpr std::size_t Pulse_ms = 4;         // u32
constexpr std::size_t Pause_ms = 8;         // u32
constexpr std::size_t Repeats = 12;         // u8
constexpr std::size_t Disarm_delay_s = 13;  // u8
constexpr std::size_t Arm_delay_s = 14;     // u8
constexpr std::size_t Rearm_time_min = 15;  // u8
constexpr std::size_t Input_mode = 16;      // u8, 0..3
constexpr std::size_t Guard_number = 17;    // 11 characters, zero-terminated when shorter
constexpr std::size_t Guard_number_size = 11;
constexpr std::size_t Keys = 28;            // 5 keys of 6 bytes, least significant byte first
constexpr std::size_t Key_size = 6;
constexpr int Key_count = 5;
constexpr std::size_t Device_number = 58;   // u16

// Bits of Options.
constexpr std::uint8_t All_numbers_bit = 1u << 0;
constexpr std::uint8_t Sms_first_bit = 1u << 1;
constexpr std::uint8_t Ring_reply_bit = 1u << 2;
constexpr std::uint8_t Guard_bit = 1u << 3;
constexpr std::uint8_t Input_inverted_bit = 1u << 4;

inline std::uint32_t get(const std::uint8_t* block, std::size_t offset, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | block[offset + std::size_t(i)];
    return v;
}

inline void put(std::uint8_t* block, std::size_t offset, int bytes, std::uint32_t value)
{
    for (int i = 0; i < bytes; ++i)
        block[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

// The seeds of a block before any is read or opened: pulse 5000 ms, pause
// 50 ms, one repetition, relay mode "Импульс".
inline void seed(std::uint8_t* block)
{
    put(block, Pulse_ms, 4, 5000);
    put(block, Pause_ms, 4, 50);
    block[Repeats] = 1;
    block[Relay_mode] = 3;
}

}  // namespace conf
