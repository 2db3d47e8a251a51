#pragma once
// Every modal window of the configurator opens through this seam, so that
// tests can answer them without an event loop.

#include <QString>
#include <QStringList>

#include <memory>

class QDialog;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An open-file dialog with a "Name [*.ext]|*.ext|..." filter, the filter
    // entry selected (1-based) and the initial file name. Empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& filter, int filterIndex,
                                 const QString& fileName);
    // A save-file dialog; no default extension is appended. Empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& filter, const QString& fileName);
    // A folder chooser titled caption, opened at start. Empty when cancelled.
    virtual QString existingFolder(QWidget* parent, const QString& caption, const QString& start);
    // An information message box with an OK button.
    virtual void message(QWidget* parent, const QString& text);
    // A question with the buttons "Да" and "Нет"; true for "Да". Closing the
    // box or Esc answers "Нет".
    virtual bool question(QWidget* parent, const QString& text);
    // A text over a list of lines (one problem a line) with two buttons;
    // true for the first. Closing the box or Esc answers as the second.
    virtual bool chooseOverList(QWidget* parent, const QString& text, const QStringList& lines,
                                const QString& goOn, const QString& stop);
    // The standard error display: a message box with the error's text.
    virtual void error(QWidget* parent, const QString& text);
    // Shows a dialog modally and returns when it closes.
    virtual void showModal(QDialog* dialog);
};

// A message of more than kLongMessageLines lines (a sync's differences, a
// restore's plan) as a box of its own: the first line over the others in a
// scrolling pane, an OK button, at most three quarters of the screen tall.
// Null for a shorter message, which a plain message box shows.
constexpr int kLongMessageLines = 20;
std::unique_ptr<QDialog> makeLongMessageBox(QWidget* parent, const QString& text);

// "File configuration [*.fcd]|*.fcd|Binary files [*.bin]|*.bin" as Qt name filters.
QString toQtNameFilters(const QString& filter);
QString nameFilterAt(const QString& filter, int filterIndex);
