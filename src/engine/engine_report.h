#pragma once
// What a check, a command or a time-out does to the screen besides the facts
// the key sends (those are events: key_events.h): log lines, status panels,
// enabled controls, progress, messages and errors. A front-end (the window, a command-line tool, a test)
// implements it. Every call is synchronous and comes in the order the engine
// acts, so a report always describes the state of that moment: a report
// displays and never calls back into the engine.

#include <QString>

#include <cstdint>

class EngineReport {
public:
    // Controls whose enabled state the engine decides.
    enum class Control { Connect, Disconnect, Open_FW, Program };

    virtual ~EngineReport() = default;

    // One line appended to the log.
    virtual void logLine(const QString& text) = 0;
    // The text of a status panel: 1 the port ("NC" when none), 2 the link.
    virtual void status(int panel, const QString& text) = 0;
    // Position of the firmware transfer, 0..1000.
    virtual void progress(int value) = 0;
    virtual void controlEnabled(Control control, bool enabled) = 0;
    // The firmware image in use, as a native path; empty when none.
    virtual void firmwareFileShown(const QString& path) = 0;
    // A message for the user to acknowledge. The engine never sends it from
    // inside an analysis pass, so a modal box may show it at once.
    virtual void message(const QString& text) = 0;
    // The standard error display: a handler of the engine ended with this error.
    virtual void error(const QString& text) = 0;
};

// A report that shows nothing: a base for front-ends without controls (the
// command line, the soak run, fuzzers), which override only what they print.
class SilentReport : public EngineReport {
public:
    void logLine(const QString&) override {}
    void status(int, const QString&) override {}
    void progress(int) override {}
    void controlEnabled(Control, bool) override {}
    void firmwareFileShown(const QString&) override {}
    void message(const QString&) override {}
    void error(const QString&) override {}
};
