#pragma once
// The child side of the soak run: one batch of jobs on the engine.

#include "key_number.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace soak {

struct ChildJob {
    enum class Kind { Read, Config, Sync, Firmware };
    Kind kind = Kind::Read;
    QString port;
    QByteArray block;           // Config: the 60 bytes to write
    QList<KeyNumber> numbers;   // Sync: the list the key is to hold
    QString image;              // Firmware: the image file
};

// Runs the batch inside the running QCoreApplication; returns the exit code.
int runChild(const ChildJob& job);

} // namespace soak
