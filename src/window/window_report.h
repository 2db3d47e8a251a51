/*
 * Declares the EngineReport the window uses; it keeps a reference to the form, which must outlive
 * it, and each override forwards to that form.
 */
#pragma once
// What the engine reports, shown on the main window's controls.

#include "engine/engine_report.h"

class TForm1;

class WindowReport : public EngineReport {
public:
    explicit WindowReport(TForm1& form) : form_(form) {}

    void logLine(const QString& text) override;
    void status(int panel, const QString& text) override;
    void progress(int value) override;
    void controlEnabled(Control control, bool enabled) override;
    void firmwareFileShown(const QString& path) override;
    void message(const QString& text) override;
    void error(const QString& text) override;

private:
    TForm1& form_;
};
