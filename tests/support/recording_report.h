#pragma once
// An engine report for tests: every call in order as one text entry, and
// what a screen would show now (log, status panels, list, counters, enabled
// controls, the firmware file, message and error boxes).

#include "engine_report.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class RecordingReport : public EngineReport {
public:
    // Every call in order: "log:<text>", "status:<panel>:<text>", "cleared",
    // "row:<number> <apartment>", "bad:<count>", "config", "progress:<value>",
    // "enable:<control>:<0|1>", "file:<path>", "message:<text>", "error:<text>".
    QStringList entries;

    QStringList log;
    QString statusText[3];
    QStringList rows;                 // "<number> <apartment>"
    int badFrameCount = 0;
    int configCount = 0;
    QByteArray lastConfig;            // the block of the last configReceived
    int progressValue = 0;
    bool enabled[4] = {};             // by Control; all disabled at start, as on the window
    QString firmwareFile;
    QStringList messages;
    QStringList errors;

    bool isEnabled(Control c) const { return enabled[int(c)]; }
    static QString controlName(Control c);

    void logLine(const QString& text) override;
    void status(int panel, const QString& text) override;
    void listCleared() override;
    void listRow(const QString& number, int apartment) override;
    void badFrames(int count) override;
    void configReceived(const std::uint8_t (&block)[60]) override;
    void progress(int value) override;
    void controlEnabled(Control control, bool enabled) override;
    void firmwareFileShown(const QString& path) override;
    void message(const QString& text) override;
    void error(const QString& text) override;
};
