#pragma once
// Serial port names as the user sees them, and the names the system opens.

#include <QString>
#include <QStringList>

#include <functional>

// The name QSerialPort opens for a listed or typed name:
//  - a path ("/dev/ttyUSB0", a pseudo-terminal) opens as it is;
//  - "COMn" is the n-th standard serial port (ttyS<n-1>) on Linux, itself on Windows;
//  - any other short name ("ttyUSB0") opens under /dev.
QString systemPortName(const QString& name);

// The ports to offer: on Windows "COM1" to "COM29", on Linux the ports the
// system lists. A port not offered yet is offered when it opens exclusively (a
// port that is missing or held by another program is left out). A port in
// `offered` stays offered without being opened again while the system still
// lists it: the program may hold it open itself, and opening it every time the
// list is refreshed would disturb the line.
QStringList enumeratePorts(const QStringList& offered = {});

// The choice enumeratePorts makes among the ports the system lists, in their
// order: the ones already offered stay, the others are offered when `opens`
// says they open.
QStringList portsToOffer(const QStringList& present, const QStringList& offered,
                         const std::function<bool(const QString&)>& opens);
