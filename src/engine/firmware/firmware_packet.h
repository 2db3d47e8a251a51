#pragma once
// The bootloader's wire format: 131-byte data packets (block number high byte
// first, 128 image bytes, additive checksum of the image bytes), the two-byte
// end marker, and the progress of a transfer. No widget and no file here.

#include "engine/values/firmware_image.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace firmware {

constexpr std::size_t BlockSize = 128;                  // image bytes per packet
constexpr std::size_t PacketSize = 2 + BlockSize + 1;   // number, data, checksum
constexpr std::size_t DataOffset = 2;
constexpr std::size_t ChecksumOffset = DataOffset + BlockSize;
constexpr std::uint8_t Fill = 0xFF;                     // erased flash: fills a short last block
constexpr std::uint8_t EndMarker[2] = {0xFF, 0xFF};
constexpr int ProgressMax = 1000;
// How often one block is sent again at the bootloader's "@" before the
// transfer stops: a block refused this often will not be taken.
constexpr int MaxBlockRepeats = 10;

static_assert(PacketSize == 131);
static_assert(MaxImageSize % BlockSize == 0);
// Block numbers never reach the end marker's 0xFFFF.
static_assert(MaxImageSize / BlockSize < 0xFFFF);

// Sum of the bytes modulo 256.
std::uint8_t checksum(const std::uint8_t* data, std::size_t count);

// Number of image bytes block `block` carries for an image of `imageSize`
// bytes: 128, fewer for the last block, 0 past the end.
std::size_t blockLength(std::uint32_t block, std::uint32_t imageSize);

// Writes packet `block` into `packet`: the block number, `count` image bytes
// (at most 128; the rest of the data area is filled with 0xFF) and the
// checksum over all 128 data bytes.
void buildPacket(std::uint8_t* packet, std::uint32_t block, const std::uint8_t* data, std::size_t count);

// Position of the progress bar (0..1000) once `blocksSent` blocks of an image
// of `imageSize` bytes have gone out.
int progress(std::uint32_t blocksSent, std::uint32_t imageSize);

} // namespace firmware
