#pragma once
// What a page of the main window takes from the window around it: the log,
// the handler guard, the modal dialogs and their parent, the engine's
// facade, the job runner the pages share, and the choice of the page shown.

#include <QString>

#include <functional>

class Dialogs;
class JobRunner;
class KeyEngine;
class QWidget;

class PageHost {
public:
    // Appends one line to the log.
    virtual void AddLog(const QString& line) = 0;
    // Runs a handler under the standard error display.
    virtual void Guard(const std::function<void()>& handler) = 0;
    virtual Dialogs& dialogs() = 0;
    // The window the pages' dialogs open over.
    virtual QWidget* dialogParent() = 0;
    virtual KeyEngine& engine() = 0;
    virtual JobRunner& jobs() = 0;
    // The page at index chosen in the tree and shown, as a click on its entry does.
    virtual void showPage(int index) = 0;

protected:
    ~PageHost() = default;
};
