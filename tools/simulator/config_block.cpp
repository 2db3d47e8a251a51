/*
 * Encodes and decodes little-endian integers inside the 60-byte settings block, and builds two
 * ready-made blocks from it. The demo block starts as a factory block and overrides fields on top
 * of it, so any field the demo code leaves alone keeps its factory value.
 */
#include "config_block.h"

#include <cstring>

namespace sim {

std::uint16_t readLe16(QByteArrayView b, int o)
{
    // Bytes are taken unsigned before shifting, so 0x34 0x12 reads as 0x1234; both o and o + 1
    // must lie inside b.
    return std::uint16_t(std::uint8_t(b[o]) | std::uint8_t(b[o + 1]) << 8);
}

std::uint32_t readLe32(QByteArrayView b, int o)
{
    return std::uint32_t(readLe16(b, o)) | std::uint32_t(readLe16(b, o + 2)) << 16;
}

void writeLe16(QByteArray& b, int o, std::uint16_t v)
{
    // The low byte goes first; 5000 (0x1388) is stored as 0x88 0x13.
    b[o] = char(v & 0xFF);
    b[o + 1] = char(v >> 8);
}

void writeLe32(QByteArray& b, int o, std::uint32_t v)
{
    writeLe16(b, o, std::uint16_t(v & 0xFFFF));
    writeLe16(b, o + 2, std::uint16_t(v >> 16));
}

QByteArray factoryBlock(std::uint16_t password)
{
    // The block starts zeroed, so options, guard number and keys read as zero in a factory key.
    QByteArray b(block::Size, '\0');
    writeLe16(b, block::Password, password);
    b[block::RelayMode] = 3;
    writeLe32(b, block::PulseMs, 5000);
    writeLe32(b, block::PauseMs, 50);
    b[block::Repeats] = 1;
    b[block::DisarmDelayS] = 20;
    b[block::ArmDelayS] = 20;
    b[block::RearmTimeMin] = 5;
    b[block::InputMode] = 3;
    writeLe16(b, block::DeviceNumber, 1);
    return b;
}

QByteArray demoBlock(std::uint16_t password)
{
    QByteArray b = factoryBlock(password);
    b[block::Options] = char(0x04 | 0x08);  // answer by call, guard on
    writeLe32(b, block::PulseMs, 2000);
    writeLe32(b, block::PauseMs, 500);
    b[block::Repeats] = 2;
    b[block::DisarmDelayS] = 30;
    b[block::ArmDelayS] = 45;
    b[block::RearmTimeMin] = 10;
    b[block::InputMode] = 2;
    const char guard[] = "9161234567";  // shown as 89161234567
    // sizeof guard is 11, the ten digits plus the terminator, which fills GuardNumberSize exactly.
    std::memcpy(b.data() + block::GuardNumber, guard, sizeof guard);  // with its zero byte
    // Key codes 0123456789AB and 00000A1B2C3D, least significant byte first.
    const unsigned char key1[block::KeySize] = {0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    const unsigned char key2[block::KeySize] = {0x3D, 0x2C, 0x1B, 0x0A, 0x00, 0x00};
    std::memcpy(b.data() + block::Keys, key1, block::KeySize);
    std::memcpy(b.data() + block::Keys + block::KeySize, key2, block::KeySize);
    writeLe16(b, block::DeviceNumber, 17);
    return b;
}

} // namespace sim
