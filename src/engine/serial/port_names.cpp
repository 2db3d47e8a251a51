#include "serial/port_names.h"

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
    QSerialPort probe;
    probe.setPortName(systemName);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return true;
}
} // namespace

QStringList enumeratePorts()
{
    QStringList names;
#ifdef Q_OS_WIN
    for (int n = 1; n <= 29; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        if (opensExclusively(name))
            names << name;
    }
#else
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (opensExclusively(info.systemLocation()))
            names << info.portName();
    names.sort();
#endif
    return names;
}
