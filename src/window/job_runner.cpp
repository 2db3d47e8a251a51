#include "job_runner.h"

#include "dialogs.h"
#include "engine/key_engine.h"
#include "engine/ops/key_jobs.h"
#include "engine/values/texts.h"
#include "operation_box.h"
#include "page_host.h"

#include <QTimer>
#include <QWidget>

namespace {

// A line for a job that ended without one of its own.
QString outcomeText(const QString& title, ops::Outcome outcome)
{
    switch (outcome) {
    case ops::Outcome::Done: return title + texts::kOutcomeDone;
    case ops::Outcome::Refused: return title + texts::kOutcomeRefused;
    case ops::Outcome::BadInput: return title + texts::kOutcomeBadInput;
    case ops::Outcome::NoAnswer: return title + texts::kOutcomeNoAnswer;
    case ops::Outcome::LinkLost: return title + texts::kOutcomeLinkLost;
    case ops::Outcome::Cancelled: return title + texts::kOutcomeCancelled;
    case ops::Outcome::Differs: return title + texts::kOutcomeDiffers;
    case ops::Outcome::NotSaved: return title + texts::kOutcomeNotSaved;
    case ops::Outcome::Declined: return title + texts::kOutcomeDeclined;
    }
    return title;
}
} // namespace

JobRunner::JobRunner(PageHost& host, QWidget* window, std::function<QString()> password)
    : QObject(window), host_(host), window_(window), password_(std::move(password)),
      box_(new OperationBox(window))
{
    connect(box_, &OperationBox::cancelRequested, this, [this] {
        if (operation_)
            operation_->cancel();
    });
}

bool JobRunner::commandWaiting()
{
    if (operationRunning())
        return true;  // its box is open over the window
    if (!buttonJobRunning())
        return false;
    host_.AddLog(texts::kWaitForReply);
    return true;
}

bool JobRunner::jobMayStart()
{
    if (commandWaiting())
        return false;
    if (!host_.engine().linkState().keyReady) {
        host_.AddLog(texts::kConnectFirst);
        return false;
    }
    return true;
}

void JobRunner::runButtonJob(ops::KeyOperation* job, std::function<void(const ops::Result&)> then)
{
    job->setParent(window_);
    job->setPassword(password_());
    job->setSendOnce(true);
    buttonJob_ = job;
    connect(job, &ops::KeyOperation::finished, this, [this, job, then = std::move(then)](const ops::Result& r) {
        if (buttonJob_ == job)
            buttonJob_ = nullptr;
        job->deleteLater();
        emit busyChanged();
        // The key's refusal (a wrong password, a full list, a number it does
        // not hold) or the link lost under the job is its result alone:
        // its line goes to the log here.
        if (r.told)
            for (const QString& t : r.texts)
                host_.AddLog(t);
        host_.Guard([&] { then(r); });
        showRefusedInput(r);
    });
    emit busyChanged();
    job->start();
}

void JobRunner::releaseButtonJob(ops::KeyOperation* job)
{
    if (buttonJob_ == job)
        buttonJob_ = nullptr;
    emit busyChanged();
}

void JobRunner::showRefusedInput(const ops::Result& r)
{
    // A job that refused a box's text (a password that is no number) ends
    // as a handler does on a failed conversion: the standard error display
    // with the conversion's text. A refusal the engine has logged itself
    // (a number of the wrong length) carries no text and has its line.
    if (r.outcome != ops::Outcome::BadInput || r.texts.isEmpty())
        return;
    const QString text = r.texts.join(QLatin1Char('\n'));
    // A job may end inside an analysis pass; the box, which runs an event
    // loop of its own, opens once the pass is over (at once outside one).
    host_.engine().After_pass([this, text] { host_.dialogs().error(window_, text); });
}

void JobRunner::runLinkJob(ops::KeyOperation* job, QPointer<ops::KeyOperation>& slot, bool announceEnd)
{
    job->setParent(window_);
    job->setPassword(password_());
    slot = job;
    connect(job, &ops::KeyOperation::finished, this, [this, job, announceEnd](const ops::Result& r) {
        job->deleteLater();
        showRefusedInput(r);
        if (!r.told)
            return;  // the engine's log has said how it ended
        for (const QString& t : r.texts)
            host_.AddLog(t);
        // The end of a transfer and the bootloader's refusal are also a box,
        // once the pass the job ended in is over.
        if (!announceEnd || (r.outcome != ops::Outcome::Done && r.outcome != ops::Outcome::Refused))
            return;
        const QString message = r.texts.join(QLatin1Char('\n'));
        QTimer::singleShot(0, this, [this, message] { host_.dialogs().message(window_, message); });
    });
    job->start();
}

void JobRunner::runJob(ops::KeyOperation* job, const QString& title)
{
    job->setParent(window_);
    job->setPassword(password_());
    operation_ = job;
    connect(job, &ops::KeyOperation::progress, box_, &OperationBox::showProgress);
    connect(job, &ops::KeyOperation::finished, this, [this, job, title](const ops::Result& result) {
        endOperation(job);
        showResult(title, result);
    });
    startOperation(job, title);
}

void JobRunner::runFollowed(ops::KeyOperation* job, const QString& title,
                            std::function<void(const ops::Result&)> then)
{
    job->setParent(window_);
    operation_ = job;
    connect(job, &ops::KeyOperation::finished, this, [this, job, then = std::move(then)](const ops::Result& result) {
        endOperation(job);
        then(result);
    });
    startOperation(job, title);
}

void JobRunner::startOperation(ops::KeyOperation* job, const QString& title)
{
    emit busyChanged();
    box_->begin(title);
    job->start();
}

void JobRunner::endOperation(ops::KeyOperation* job)
{
    if (operation_ == job)
        operation_ = nullptr;
    job->deleteLater();
    box_->hide();
    emit busyChanged();
}

void JobRunner::showResult(const QString& title, const ops::Result& result)
{
    const QStringList texts = result.texts.isEmpty() ? QStringList{outcomeText(title, result.outcome)} : result.texts;
    for (const QString& t : texts)
        host_.AddLog(t);
    if (result.outcome == ops::Outcome::BadInput && !result.texts.isEmpty()) {
        showRefusedInput(result);
        return;
    }
    // The job may end inside an analysis pass: the message box, which runs
    // an event loop of its own, opens once the pass is over.
    const QString message = texts.join(QLatin1Char('\n'));
    QTimer::singleShot(0, this, [this, message] { host_.dialogs().message(window_, message); });
}

void JobRunner::askBeforeDeleting(ops::ListChangingOp* job)
{
    job->askBeforeDeleting([this](const QStringList& plan, std::function<void(bool)> answer) {
        // The key's list ends inside an analysis pass; the question, which
        // runs an event loop of its own, opens once the pass is over.
        host_.engine().After_pass([this, plan, answer] {
            answer(host_.dialogs().question(window_, plan.join(QLatin1Char('\n'))
                                                         + texts::kDeleteTheseNumbers));
        });
    });
}
