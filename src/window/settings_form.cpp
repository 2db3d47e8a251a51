// The settings file on the window: what start-up reads goes onto the
// settings page (the port, rate, operators and server port) and to the sites
// page (the folder of the fleet runs' backups); closing writes them back.

#include "main_window.h"
#include "fleet_page.h"
#include "settings_page.h"
#include "engine/files/settings_file.h"
#include "engine/ops/link_ops.h"


void TForm1::Load_settings()
{
    const StoredSettings s = settingsPage_->Load_settings(SettingsPath());
    fleetPage_->setBackupDir(s.fleetBackupDir);
}

void TForm1::Save_settings()
{
    StoredSettings s;
    settingsPage_->Fill_settings(s);
    s.fleetBackupDir = fleetPage_->backupDir();
    writeSettingsFile(SettingsPath(), s);
}

bool TForm1::FormClose()
{
    if (settingsSaveFailed_) {
        // The user has seen why the settings could not be saved: let go.
        engine_->Close_port();
        return true;
    }
    if (engine_->linkState().answering) {
        // "CONFC", or the modem's three closing commands, back to back.
        ops::GoodbyeOp goodbye(*engine_);
        goodbye.waitForNothing();
        goodbye.start();
    }
    try {
        Save_settings();
    } catch (...) {
        settingsSaveFailed_ = true;
        throw;  // shown by the standard error display; the window stays open
    }
    engine_->Close_port();
    return true;
}
