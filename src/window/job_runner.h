#pragma once
// The jobs on the key that the window's pages start, run one way for all of
// them, with the password in the "Пароль" box at the start:
// - a button's job (a read, an add, a delete, an erase, the configuration,
//   the password, the APN) runs without a box and sends its command once;
//   who started it gets its result;
// - a link job (Connect, Disconnect, "Обновить") runs without a box; the
//   engine logs what it does and how it ends;
// - a long job (the list written to the key, a backup, a restore, a run over
//   the fleet) is followed in the operation box with "k из n", the step
//   under way and "Отмена"; its result goes to the log and to a message.
// While a job runs, busyChanged() tells the window to bring its menu items
// up to date.

#include "engine/ops/key_operation.h"

#include <QObject>
#include <QPointer>

#include <functional>

class OperationBox;
class PageHost;
class QWidget;
namespace ops {
class ListChangingOp;
}

class JobRunner : public QObject {
    Q_OBJECT
public:
    // window: the jobs' parent and the box's; password: the text of the
    // "Пароль" box now.
    JobRunner(PageHost& host, QWidget* window, std::function<QString()> password);

    OperationBox* box() const { return box_; }
    // A long job is under way (its box is open).
    bool operationRunning() const { return !operation_.isNull(); }
    // A button's job waits for the key.
    bool buttonJobRunning() const { return !buttonJob_.isNull(); }
    // A job runs; the log says why a new command must wait (nothing when a
    // long job runs: its box is open over the window).
    bool commandWaiting();
    // A long job may start: none runs, no number command waits and the key
    // is ready; otherwise the log says why (nothing when a job runs).
    bool jobMayStart();

    // Runs a button's job, sending its command once; then gets its result
    // (after the list or the form could change).
    void runButtonJob(ops::KeyOperation* job, std::function<void(const ops::Result&)> then);
    // The button's job frees the window before its end (a list read whole).
    void releaseButtonJob(ops::KeyOperation* job);
    // Runs the job of Connect, Disconnect or "Обновить"; slot follows it
    // until it ends. The engine logs what these do; what the job's result
    // alone says (Result::told: the link lost, the modem's silence, the
    // bootloader's refusal) goes to the log; a box's text it refused goes to
    // the standard error display. With announceEnd ("Обновить") the end of
    // the transfer and the bootloader's refusal are also a box.
    void runLinkJob(ops::KeyOperation* job, QPointer<ops::KeyOperation>& slot, bool announceEnd = false);
    // Runs a long job in the box; its result is shown when it ends.
    void runJob(ops::KeyOperation* job, const QString& title);
    // Runs a long job in the box whose end its starter shows itself: the
    // box closes and the window is free, then `then` gets the result. The
    // job runs with the passwords it was given (no box's).
    void runFollowed(ops::KeyOperation* job, const QString& title, std::function<void(const ops::Result&)> then);
    // A job that would delete numbers from the key asks, once it has read
    // the key: the plan in a question, answered after the analysis pass.
    void askBeforeDeleting(ops::ListChangingOp* job);
    // A job ended on a box's text it refused: its text in the standard error display.
    void showRefusedInput(const ops::Result& r);

signals:
    // A job started or ended: what may start now has changed.
    void busyChanged();

private:
    void startOperation(ops::KeyOperation* job, const QString& title);
    void endOperation(ops::KeyOperation* job);
    // How a long job's result is shown: its lines in the log, then in a
    // message (a box's text it refused in the standard error display).
    void showResult(const QString& title, const ops::Result& result);

    PageHost& host_;
    QWidget* window_;
    std::function<QString()> password_;
    OperationBox* box_;
    QPointer<ops::KeyOperation> operation_;
    QPointer<ops::KeyOperation> buttonJob_;
};
