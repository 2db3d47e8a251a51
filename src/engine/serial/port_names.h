#pragma once
// Serial port names as the user sees them, and the names the system opens.

#include <QString>
#include <QStringList>

// The name QSerialPort opens for a listed or typed name:
//  - a path ("/dev/ttyUSB0", a pseudo-terminal) opens as it is;
//  - "COMn" is the n-th standard serial port (ttyS<n-1>) on Linux, itself on Windows;
//  - any other short name ("ttyUSB0") opens under /dev.
QString systemPortName(const QString& name);

// The ports to offer at start-up: on Windows "COM1" to "COM29", on Linux the
// ports the system lists; each one that opens exclusively is kept (a port that
// is missing or held by another program is left out).
QStringList enumeratePorts();
