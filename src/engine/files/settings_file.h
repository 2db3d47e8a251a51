#pragma once
// The settings file "Сonfig.ini": five settings in the section "Config", and
// the folder of the fleet runs' backups once one has been chosen.

#include <QString>

#include <cstdint>

// Where "Сonfig.ini" lives: beside the program, or in the per-user
// configuration folder when the program's folder cannot be written.
QString defaultSettingsPath();

// The five settings. Read, the rate and the operators keep the low byte of
// what the file holds (as the one-byte variables they go into); written, an
// operator without a selection is -1.
struct StoredSettings {
    QString port;
    std::int32_t baudIndex = 0;
    std::int32_t modemOperator = 0;
    std::int32_t deviceOperator = 0;
    std::int32_t serverPort = 0;
    // Where the window's runs over a fleet of keys put their backups; "" until
    // one has run. Written only once set, so a file without it stays as it was.
    QString fleetBackupDir;
    // Why an existing file was not read (it is no regular file, say), or "".
    QString problem;
};

// Reads the file; a missing file, section or key gives the key's default
// (COM1, rate 12, operators 2, port 2020).
StoredSettings readSettingsFile(const QString& path);

// Writes the five keys at once, keeping the rest of the file; throws
// HandlerError "Не удается сохранить файл <path>: <reason>" when it cannot.
void writeSettingsFile(const QString& path, const StoredSettings& settings);
