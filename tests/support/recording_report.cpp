/*
 * Implements each report call by appending one tagged text entry to entries and then updating the
 * matching field that stands for what a screen shows now. listenTo gives the engine's key events
 * the same treatment through lambdas that capture this. The entries list keeps the order across
 * every kind of call. The fields keep only the latest value or an accumulated list.
 */
#include "support/recording_report.h"

QString RecordingReport::controlName(Control c)
{
    switch (c) {
    case Control::Connect: return QStringLiteral("Connect");
    case Control::Disconnect: return QStringLiteral("Disconnect");
    case Control::Open_FW: return QStringLiteral("Open_FW");
    case Control::Program: return QStringLiteral("Program");
    }
    // Reached only for a value outside the four named enumerators; the entry is then written with
    // an empty name.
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
    // Panels outside 0..2 still get an entry but are not stored, so statusText is never indexed
    // out of range.
    if (panel >= 0 && panel < 3)
        statusText[panel] = text;
}

void RecordingReport::listenTo(KeyEvents* events)
{
    // The lambdas capture this with the events object as their context, so the report has to
    // outlive the connections. The frame's bool argument is not recorded.
    QObject::connect(events, &KeyEvents::numberFrame, events, [this](const QList<KeyNumber>& records, bool) {
        for (const KeyNumber& n : records) {
            const QString row = n.number + QLatin1Char(' ') + QString::number(n.apartment);
            entries << QStringLiteral("row:") + row;
            rows << row;
        }
    });
    QObject::connect(events, &KeyEvents::numberFrameRejected, events, [this](int count) {
        entries << QStringLiteral("bad:%1").arg(count);
        badFrameCount = count;
    });
    QObject::connect(events, &KeyEvents::configBlock, events, [this](const QByteArray& block) {
        entries << QStringLiteral("config");
        ++configCount;
        lastConfig = block;
    });
}

void RecordingReport::progress(int value)
{
    entries << QStringLiteral("progress:%1").arg(value);
    progressValue = value;
}

void RecordingReport::controlEnabled(Control control, bool on)
{
    entries << QStringLiteral("enable:%1:%2").arg(controlName(control)).arg(on ? 1 : 0);
    // Indexed by the enumerator's value, which fits the four-element enabled array for the four
    // named controls.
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
