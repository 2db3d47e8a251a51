/*
 * Forwards each engine report to the main window: log lines and status panels go to the form
 * itself, progress and the shown image path to the firmware page, messages and errors to the
 * form's dialogs, and the enabling of a control to the numbers or firmware page.
 */
#include "window_report.h"

#include "firmware_page.h"
#include "main_window.h"
#include "numbers_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QToolButton>

void WindowReport::logLine(const QString& text) { form_.AddLog(text); }

void WindowReport::status(int panel, const QString& text) { form_.SetStatus(panel, text); }

void WindowReport::progress(int value) { form_.firmwarePage().showProgress(value); }

void WindowReport::controlEnabled(Control control, bool enabled)
{
    // Each Control value maps to one page's enable call; a value with no case here changes nothing
    // on screen.
    switch (control) {
    case Control::Connect: form_.numbersPage().enableConnect(enabled); break;
    case Control::Disconnect: form_.numbersPage().enableDisconnect(enabled); break;
    case Control::Open_FW: form_.firmwarePage().enableOpen(enabled); break;
    case Control::Program: form_.firmwarePage().enableProgram(enabled); break;
    }
}

void WindowReport::firmwareFileShown(const QString& path) { form_.firmwarePage().showImageFile(path); }

void WindowReport::message(const QString& text) { form_.dialogs().message(&form_, text); }

void WindowReport::error(const QString& text) { form_.dialogs().error(&form_, text); }
