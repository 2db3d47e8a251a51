// The settings file: five settings read when the window is created and
// written when it closes.

#include "app/main_window.h"
#include "serial/rates.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

namespace {
const QString kSection = QStringLiteral("Config");
const QString kFileName = QStringLiteral("Сonfig.ini");  // Cyrillic "С" first

// A combo's selection as stored: its index, or -1 without one.
void select(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }
} // namespace

QString defaultSettingsPath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const bool installed = programDir.startsWith(QLatin1String("/usr/")) || programDir.startsWith(QLatin1String("/opt/"));
    if (!installed && QFileInfo(programDir).isWritable())
        return programDir + QLatin1Char('/') + kFileName;
    // An installed program keeps its settings in the user's configuration folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/gsm-key-configurator/") + kFileName;
}

void TForm1::Load_settings()
{
    const IniFile ini(SettingsPath());

    Port_name = ini.readString(kSection, QStringLiteral("Port"), QStringLiteral("COM1"));
    Port_Box->setEditText(Port_name);

    Baud_index = std::uint8_t(ini.readInteger(kSection, QStringLiteral("Baudrate"), kDefaultRateIndex));
    select(Rate, Baud_index);
    // The port really runs at the rate the box shows.
    if (Baud_index < kRates.size())
        Comm_port->SetBaudRate(Baud_index);

    const auto modemOperator = std::uint8_t(ini.readInteger(kSection, QStringLiteral("Mod_prov"), 2));
    Set_modem_operator(modemOperator);
    select(Modem_prov, modemOperator);

    const auto deviceOperator = std::uint8_t(ini.readInteger(kSection, QStringLiteral("Dev_prov"), 2));
    Set_device_operator(deviceOperator);
    select(Dev_prov, deviceOperator);

    Server_port = ini.readInteger(kSection, QStringLiteral("Server_port"), 2020);
    Serv_port->setText(QString::number(Server_port));
}

void TForm1::Save_settings()
{
    IniFile ini(SettingsPath());
    ini.writeString(kSection, QStringLiteral("Port"), Port_name);
    ini.writeInteger(kSection, QStringLiteral("Baudrate"), Baud_index);
    ini.writeInteger(kSection, QStringLiteral("Mod_prov"), Modem_prov->currentIndex());
    ini.writeInteger(kSection, QStringLiteral("Dev_prov"), Dev_prov->currentIndex());
    ini.writeInteger(kSection, QStringLiteral("Server_port"), Server_port);
    ini.save();  // all five at once, or none
}

bool TForm1::FormClose()
{
    if (settingsSaveFailed_) {
        // The user has seen why the settings could not be saved: let go.
        Comm_port->Close();
        return true;
    }
    if (Link_up)
        Send_goodbye();
    try {
        Save_settings();
    } catch (...) {
        settingsSaveFailed_ = true;
        throw;  // shown by the standard error display; the window stays open
    }
    Comm_port->Close();
    return true;
}
