// The settings file on the window: what start-up reads goes into the port,
// rate, operator and server port controls; closing writes them back.

#include "main_window.h"
#include "settings/settings_file.h"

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
}

void TForm1::Save_settings()
{
    StoredSettings s;
    s.port = engine_->Port_name;
    s.baudIndex = engine_->Baud_index;
    s.modemOperator = Modem_prov->currentIndex();
    s.deviceOperator = Dev_prov->currentIndex();
    s.serverPort = engine_->Server_port;
    writeSettingsFile(SettingsPath(), s);
}

bool TForm1::FormClose()
{
    if (settingsSaveFailed_) {
        // The user has seen why the settings could not be saved: let go.
        engine_->Comm_port->Close();
        return true;
    }
    if (engine_->Link_up)
        engine_->Send_goodbye();
    try {
        Save_settings();
    } catch (...) {
        settingsSaveFailed_ = true;
        throw;  // shown by the standard error display; the window stays open
    }
    engine_->Comm_port->Close();
    return true;
}
