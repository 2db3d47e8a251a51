#pragma once
// The key's 60-byte settings block as the key keeps it: the same bytes it
// sends after "CONFR" and accepts after "CONFW". Little-endian integers.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace sim {

namespace block {
constexpr int Size = 60;
constexpr int Password = 0;       // u16
constexpr int Options = 2;        // bits: 0 any caller, 1 SMS from first number only, 2 answer by call, 3 guard, 4 inverted sensor
constexpr int RelayMode = 3;      // 0 off, 1 on, 2 invert, 3 pulse train
constexpr int PulseMs = 4;        // u32
constexpr int PauseMs = 8;        // u32
constexpr int Repeats = 12;
constexpr int DisarmDelayS = 13;
constexpr int ArmDelayS = 14;
constexpr int RearmTimeMin = 15;
constexpr int InputMode = 16;     // 0 to 3
constexpr int GuardNumber = 17;   // 11 bytes: digits without the first one, zero-terminated
constexpr int GuardNumberSize = 11;
constexpr int Keys = 28;          // 5 touch-memory keys of 6 bytes, least significant byte first
constexpr int KeySize = 6;
constexpr int KeyCount = 5;
constexpr int DeviceNumber = 58;  // u16
static_assert(Keys + KeySize * KeyCount == DeviceNumber);
static_assert(DeviceNumber + 2 == Size);
} // namespace block

// The key's password as it answers the configurator out of the box; the
// configurator's password box starts with the same number.
constexpr std::uint16_t kFactoryPassword = 9973;

std::uint16_t readLe16(QByteArrayView bytes, int offset);
std::uint32_t readLe32(QByteArrayView bytes, int offset);
void writeLe16(QByteArray& bytes, int offset, std::uint16_t value);
void writeLe32(QByteArray& bytes, int offset, std::uint32_t value);

// A key fresh from the factory: pulse train of one 5 s pulse, guard off,
// delays 20 s / 20 s / 5 min, touch-memory input mode, device number 1.
QByteArray factoryBlock(std::uint16_t password = kFactoryPassword);
// A key that has been set up: answer by call, guard on, two pulses of 2 s,
// a guard number, two touch-memory keys, device number 17.
QByteArray demoBlock(std::uint16_t password = kFactoryPassword);

} // namespace sim
