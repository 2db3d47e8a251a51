#pragma once
// The way into the bootloader transfer that only tests and benchmarks take:
// putting it on the firmware page without the page and the port watcher,
// and back at a block of the image without the bootloader's answers that
// bring it there.

#include "engine/firmware/bootloader_transfer.h"

#include <cstdint>

struct BootloaderTestAccess {
    static void setFirmwarePage(BootloaderTransfer& boot, bool shown) { boot.FW_mode = shown ? 1 : 0; }
    static void setBlock(BootloaderTransfer& boot, std::uint32_t block) { boot.FW_block = block; }
};
