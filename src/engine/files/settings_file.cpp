// The settings file: five settings read at start-up and written on close.

#include "engine/values/convert.h"
#include "engine/engine_core.h"
#include "engine/values/factory.h"
#include "engine/values/rates.h"
#include "engine/files/ini_file.h"
#include "engine/files/settings_file.h"
#include "engine/values/texts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
const QString kSection = QStringLiteral("Config");
const QString kFileName = QStringLiteral("Сonfig.ini");  // Cyrillic "С" first
} // namespace

QString defaultSettingsPath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    // Windows tells no folder's rights by its attributes (Program Files looks
    // writable): a file that can be made there says it.
    const bool installed = false;
    const bool writable = QTemporaryFile(programDir + QStringLiteral("/.gsm-key-XXXXXX")).open();
#else
    const bool installed = programDir.startsWith(QLatin1String("/usr/")) || programDir.startsWith(QLatin1String("/opt/"));
    const bool writable = QFileInfo(programDir).isWritable();
#endif
    if (!installed && writable)
        return programDir + QLatin1Char('/') + kFileName;
    // An installed program keeps its settings in the user's configuration
    // folder (on Windows, AppData\Local).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/gsm-key-configurator/") + kFileName;
}

StoredSettings readSettingsFile(const QString& path)
{
    const IniFile ini(path);
    StoredSettings s;
    s.port = ini.readString(kSection, QStringLiteral("Port"), QStringLiteral("COM1"));
    s.baudIndex = std::uint8_t(ini.readInteger(kSection, QStringLiteral("Baudrate"), kDefaultRateIndex));
    s.modemOperator = std::uint8_t(ini.readInteger(kSection, QStringLiteral("Mod_prov"), 2));
    s.deviceOperator = std::uint8_t(ini.readInteger(kSection, QStringLiteral("Dev_prov"), 2));
    s.serverPort = ini.readInteger(kSection, QStringLiteral("Server_port"), factory::kServerPort);
    s.fleetBackupDir = ini.readString(kSection, QStringLiteral("Fleet_backups"), QString());
    s.problem = ini.problem();
    return s;
}

void writeSettingsFile(const QString& path, const StoredSettings& s)
{
    IniFile ini(path);
    ini.writeString(kSection, QStringLiteral("Port"), s.port);
    ini.writeInteger(kSection, QStringLiteral("Baudrate"), s.baudIndex);
    ini.writeInteger(kSection, QStringLiteral("Mod_prov"), s.modemOperator);
    ini.writeInteger(kSection, QStringLiteral("Dev_prov"), s.deviceOperator);
    ini.writeInteger(kSection, QStringLiteral("Server_port"), s.serverPort);
    if (!s.fleetBackupDir.isEmpty())
        ini.writeString(kSection, QStringLiteral("Fleet_backups"), s.fleetBackupDir);
    ini.save();  // all at once, or none
}

StoredSettings EngineCore::Load_settings(const QString& path)
{
    const StoredSettings s = readSettingsFile(path);
    if (!s.problem.isEmpty())
        logLine(s.problem + texts::kDefaultSettings);
    Port_name = s.port;
    Baud_index = std::uint8_t(s.baudIndex);
    // The port really runs at the rate the settings name.
    if (Baud_index < kRates.size())
        Comm_port->SetBaudRate(Baud_index);
    Set_modem_operator(std::uint8_t(s.modemOperator));
    Set_device_operator(std::uint8_t(s.deviceOperator));
    Modem().setServerPort(s.serverPort);
    return s;
}
