/*
 * Maps port names as the user sees them to the names the system opens, and builds the list of
 * ports to offer. enumeratePorts gathers candidate names for the platform. portsToOffer then
 * keeps, in order, those already offered and those on which a trial open succeeds.
 */
#include "engine/serial/port_names.h"

#include <QHash>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>

QString systemPortName(const QString& name)
{
#ifdef Q_OS_WIN
    return name;
#else
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // Matches "COM" and a number without a leading zero, in any case: "com3" becomes /dev/ttyS2,
    // while "COM0" or "COM03" fall through to /dev/COM0 and /dev/COM03.
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(name);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    return QStringLiteral("/dev/") + name;
#endif
}

namespace {
bool opensExclusively(const QString& systemName)
{
    // Opens and closes at once; any failure to open counts as not openable.
    QSerialPort probe;
    probe.setPortName(systemName);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return true;
}
} // namespace

QStringList portsToOffer(const QStringList& present, const QStringList& offered,
                         const std::function<bool(const QString&)>& opens)
{
    QStringList names;
    for (const QString& name : present)
        if (offered.contains(name) || opens(name))
            names << name;
    return names;
}

QStringList enumeratePorts(const QStringList& offered)
{
    QStringList present;
#ifdef Q_OS_WIN
    QStringList listed;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        listed << info.portName();
    // Candidates are COM1 to COM29 whether listed or not; a name not yet offered is judged by the
    // trial open alone.
    for (int n = 1; n <= 29; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        // An offered port is kept only while the system still lists it.
        if (!offered.contains(name) || listed.contains(name))
            present << name;
    }
    return portsToOffer(present, offered, [](const QString& name) { return opensExclusively(name); });
#else
    QHash<QString, QString> location;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        present << info.portName();
        location.insert(info.portName(), info.systemLocation());
    }
    present.sort();
    // Trial opens use the system location recorded for each listed name rather than the short port
    // name.
    return portsToOffer(present, offered,
                        [&](const QString& name) { return opensExclusively(location.value(name)); });
#endif
}
