#include "support/recording_report.h"

QString RecordingReport::controlName(Control c)
{
    switch (c) {
    case Control::Connect: return QStringLiteral("Connect");
    case Control::Disconnect: return QStringLiteral("Disconnect");
    case Control::Open_FW: return QStringLiteral("Open_FW");
    case Control::Program: return QStringLiteral("Program");
    }
    return {};
}

void RecordingReport::logLine(const QString& text)
{
    entries << QStringLiteral("log:") + text;
    log << text;
}

void RecordingReport::status(int panel, const QString& text)
{
    entries << QStringLiteral("status:%1:%2").arg(panel).arg(text);
    if (panel >= 0 && panel < 3)
        statusText[panel] = text;
}

void RecordingReport::listCleared()
{
    entries << QStringLiteral("cleared");
    rows.clear();
}

void RecordingReport::listRow(const QString& number, int apartment)
{
    const QString row = number + QLatin1Char(' ') + QString::number(apartment);
    entries << QStringLiteral("row:") + row;
    rows << row;
}

void RecordingReport::badFrames(int count)
{
    entries << QStringLiteral("bad:%1").arg(count);
    badFrameCount = count;
}

void RecordingReport::configReceived(const std::uint8_t (&block)[60])
{
    entries << QStringLiteral("config");
    ++configCount;
    lastConfig = QByteArray(reinterpret_cast<const char*>(block), 60);
}

void RecordingReport::progress(int value)
{
    entries << QStringLiteral("progress:%1").arg(value);
    progressValue = value;
}

void RecordingReport::controlEnabled(Control control, bool on)
{
    entries << QStringLiteral("enable:%1:%2").arg(controlName(control)).arg(on ? 1 : 0);
    enabled[int(control)] = on;
}

void RecordingReport::firmwareFileShown(const QString& path)
{
    entries << QStringLiteral("file:") + path;
    firmwareFile = path;
}

void RecordingReport::message(const QString& text)
{
    entries << QStringLiteral("message:") + text;
    messages << text;
}

void RecordingReport::error(const QString& text)
{
    entries << QStringLiteral("error:") + text;
    errors << text;
}
