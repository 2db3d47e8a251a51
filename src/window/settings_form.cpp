// The settings file on the window: what start-up reads goes into the port,
// rate, operator and server port controls (and the folder of the fleet
// runs' backups); closing writes them back.

#include "main_window.h"
#include "fleet_page.h"
#include "engine/files/settings_file.h"
#include "engine/ops/link_ops.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
// A combo's selection as stored: its index, or -1 without one.
void select(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }
} // namespace

void TForm1::Load_settings()
{
    const StoredSettings s = engine_->Load_settings(SettingsPath());
    Port_Box->setEditText(s.port);
    select(Rate, s.baudIndex);
    select(Modem_prov, s.modemOperator);
    select(Dev_prov, s.deviceOperator);
    Serv_port->setText(QString::number(s.serverPort));
    fleetPage_->setBackupDir(s.fleetBackupDir);
}

void TForm1::Save_settings()
{
    StoredSettings s;
    s.port = engine_->portName();
    s.baudIndex = engine_->baudIndex();
    s.modemOperator = Modem_prov->currentIndex();
    s.deviceOperator = Dev_prov->currentIndex();
    s.serverPort = engine_->serverPort();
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
