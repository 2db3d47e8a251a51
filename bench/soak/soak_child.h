#pragma once
// The child side of the soak run: one batch of jobs on the engine.

#include "engine/values/key_number.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QTemporaryDir;
namespace soak {

struct ChildJob {
    // WindowSync and WindowBackup run in the main window (headless): its
    // "Записать список в ключ" and "Сохранить копию ключа...".
    enum class Kind { Read, Config, Sync, Firmware, WindowSync, WindowBackup };
    Kind kind = Kind::Read;
    QString port;
    bool modem = false;         // the key behind a modem's server, not on the cable
    QByteArray block;           // Config: the 60 bytes to write
    QList<KeyNumber> numbers;   // Sync: the list the key is to hold
    QString image;              // Firmware: the image file
};

// Runs the batch inside the running QCoreApplication; returns the exit code.
int runChild(const ChildJob& job);
// The same for the window's batches, inside a running QApplication.
int runWindowChild(const ChildJob& job);

// One line on stdout, flushed at once so that the parent sees progress.
void out(const QByteArray& line);
// A settings file in dir that names the port; empty when it cannot be written.
QString settingsFile(const QTemporaryDir& dir, const QString& port);

} // namespace soak
