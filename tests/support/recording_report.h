#pragma once
// An engine report for tests: every call in order as one text entry, and
// what a screen would show now (log, status panels, enabled controls, the
// firmware file, message and error boxes). Listening to the engine's events
// it also keeps the facts the key sent: rows, rejected frames and blocks.

#include "engine/engine_report.h"
#include "engine/key_events.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class RecordingReport : public EngineReport {
public:
    // Every call and event in order: "log:<text>", "status:<panel>:<text>",
    // "row:<number> <apartment>", "bad:<count>", "config", "progress:<value>",
    // "enable:<control>:<0|1>", "file:<path>", "message:<text>", "error:<text>".
    QStringList entries;

    QStringList log;
    QString statusText[3];
    QStringList rows;                 // "<number> <apartment>"
    int badFrameCount = 0;
    int configCount = 0;
    QByteArray lastConfig;            // the block of the last configBlock event
    int progressValue = 0;
    bool enabled[4] = {};             // by Control; all disabled at start, as on the window
    QString firmwareFile;
    QStringList messages;
    QStringList errors;

    bool isEnabled(Control c) const { return enabled[int(c)]; }
    static QString controlName(Control c);

    void logLine(const QString& text) override;
    void status(int panel, const QString& text) override;
    // Records the engine's events of rows, rejected frames and blocks.
    void listenTo(KeyEvents* events);
    void progress(int value) override;
    void controlEnabled(Control control, bool enabled) override;
    void firmwareFileShown(const QString& path) override;
    void message(const QString& text) override;
    void error(const QString& text) override;
};
