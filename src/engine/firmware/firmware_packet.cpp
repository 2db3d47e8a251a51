/*
 * Builds the bootloader's data packets and measures a transfer's progress: blockLength gives how
 * many image bytes a block carries, buildPacket lays them out behind the block number with 0xFF
 * fill and checksum, and progress turns blocks sent into the bar's position.
 */
#include "engine/firmware/firmware_packet.h"

#include <algorithm>
#include <cstring>

namespace firmware {

std::uint8_t checksum(const std::uint8_t* data, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += data[i];
    return std::uint8_t(sum);
}

std::size_t blockLength(std::uint32_t block, std::uint32_t imageSize)
{
    // Computed in 64 bits, so a large block number times 128 cannot wrap below the size check.
    const std::uint64_t offset = std::uint64_t(block) * BlockSize;
    if (offset >= imageSize)
        return 0;
    return std::size_t(std::min<std::uint64_t>(BlockSize, imageSize - offset));
}

void buildPacket(std::uint8_t* packet, std::uint32_t block, const std::uint8_t* data, std::size_t count)
{
    count = std::min(count, BlockSize);
    packet[0] = std::uint8_t(block >> 8);
    packet[1] = std::uint8_t(block);
    std::uint8_t* out = packet + DataOffset;
    if (count > 0 && out != data)
        std::memmove(out, data, count);
    std::fill(out + count, out + BlockSize, Fill);
    packet[ChecksumOffset] = checksum(out, BlockSize);
}

int progress(std::uint32_t blocksSent, std::uint32_t imageSize)
{
    if (imageSize == 0)
        return ProgressMax;
    // Example: 8 blocks of a 1000-byte image give 8*128*1000/1000 = 1024, capped to 1000.
    const std::uint64_t position = std::uint64_t(blocksSent) * BlockSize * ProgressMax / imageSize;
    return int(std::min<std::uint64_t>(position, ProgressMax));
}

} // namespace firmware
