/*
 * Picks the role object and its log name from the role kind in the options. Device is the fallback
 * after both switches, so it is what any value other than Modem or Bootloader gets.
 */
#pragma once
// The role the options ask for.

#include "bootloader_role.h"
#include "device_role.h"
#include "modem_role.h"
#include "options.h"

#include <memory>

namespace sim {

inline std::unique_ptr<Role> makeRole(const Options& options)
{
    switch (options.role) {
    case RoleKind::Modem:
        return std::make_unique<ModemRole>(options);
    case RoleKind::Bootloader:
        return std::make_unique<BootloaderRole>(options);
    case RoleKind::Device:
        break;
    }
    return std::make_unique<DeviceRole>(options);
}

inline const char* roleName(RoleKind kind)
{
    switch (kind) {
    case RoleKind::Modem:
        return "modem";
    case RoleKind::Bootloader:
        return "bootloader";
    case RoleKind::Device:
        break;
    }
    return "device";
}

} // namespace sim
