// The jobs on the key started from the window. Every button that talks to
// the key runs a job of the engine (ops/), the same ones the command line
// runs, with the password in the box at the click:
// - a button's job (read, add, delete, erase, the configuration, the
//   password, the APN) runs without a box and sends its command once; its
//   end updates the list or the form;
// - the long jobs (the list on screen written into the key, a backup of the
//   key to a file and a restore from one) are followed in a box with
//   "k из n", the step under way and "Отмена", which stops it after the
//   command under way. While one runs, the list and the settings on screen
//   stay as they are: the job reads the key for itself, and its result goes
//   to the log and to a message.

#include "main_window.h"

#include "engine/values/convert.h"
#include "engine/files/backup_file.h"
#include "engine/values/plural.h"
#include "operation_box.h"
#include "engine/ops/key_jobs.h"
#include "engine/values/texts.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace {

QString numbersText(qsizetype n)
{
    return ru::count(n, texts::kNumberOne, texts::kNumberFew, texts::kNumberMany);
}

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

void TForm1::connectJobs()
{
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(Write_list, &QAction::triggered, this, guarded(&TForm1::Write_listClick));
    connect(Save_backup, &QAction::triggered, this, guarded(&TForm1::Save_backupClick));
    connect(Restore_backup, &QAction::triggered, this, guarded(&TForm1::Restore_backupClick));
    // The key becomes ready or stops being so inside an analysis pass (its
    // identification, its joining the modem's server, "CLOSED") or when the
    // port vanishes; the items follow once the pass is over. Opening a menu
    // checks again.
    for (void (KeyEvents::*linkChanged)() : {&KeyEvents::identified, &KeyEvents::remoteConnected,
                                             &KeyEvents::connectionClosed, &KeyEvents::portLost})
        connect(engine_->events(), linkChanged, this,
                [this] { engine_->After_pass([this] { Update_job_actions(); }); });
    connect(N1, &QMenu::aboutToShow, this, [this] { Update_job_actions(); });
    connect(N3, &QMenu::aboutToShow, this, [this] { Update_job_actions(); });
    connect(Operation_box, &OperationBox::cancelRequested, this, [this] {
        if (operation_)
            operation_->cancel();
    });
    Update_job_actions();
}

void TForm1::Update_job_actions()
{
    const bool may = engine_->deviceReady() && !Operation_running() && !Button_job_running();
    for (QAction* a : {Write_list, Save_backup, Restore_backup})
        a->setEnabled(may);
    // A run over the fleet calls its keys in through the modem: it needs the
    // fleet file and a free line; what else it needs it says when chosen.
    const bool free = !Operation_running() && !Button_job_running();
    Open_fleet->setEnabled(!Operation_running());
    Run_fleet->setEnabled(free && !fleetFile_.isEmpty());
    Retry_fleet->setEnabled(free && !fleetFile_.isEmpty());
    Save_report->setEnabled(!fleetFile_.isEmpty());
    // A command typed for the debug port would come between a job's command and its answer.
    Button1->setEnabled(!Operation_running() && !Button_job_running());
}

void TForm1::runButtonJob(ops::KeyOperation* job, std::function<void(const ops::Result&)> then)
{
    job->setParent(this);
    job->setPassword(Password->text());
    job->setSendOnce(true);
    buttonJob_ = job;
    connect(job, &ops::KeyOperation::finished, this, [this, job, then = std::move(then)](const ops::Result& r) {
        if (buttonJob_ == job)
            buttonJob_ = nullptr;
        job->deleteLater();
        Update_job_actions();
        // The key's refusal (a wrong password, a full list, a number it does
        // not hold) or the link lost under the job is its result alone:
        // its line goes to the log here.
        if (r.told)
            for (const QString& t : r.texts)
                AddLog(t);
        Guard([&] { then(r); });
        showRefusedInput(r);
    });
    Update_job_actions();
    job->start();
}

void TForm1::showRefusedInput(const ops::Result& r)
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
    engine_->After_pass([this, text] { dialogs().error(this, text); });
}

void TForm1::runLinkJob(ops::KeyOperation* job, QPointer<ops::KeyOperation>& slot, bool announceEnd)
{
    job->setParent(this);
    job->setPassword(Password->text());
    slot = job;
    connect(job, &ops::KeyOperation::finished, this, [this, job, announceEnd](const ops::Result& r) {
        job->deleteLater();
        showRefusedInput(r);
        if (!r.told)
            return;  // the engine's log has said how it ended
        for (const QString& t : r.texts)
            AddLog(t);
        // The end of a transfer and the bootloader's refusal are also a box,
        // once the pass the job ended in is over.
        if (!announceEnd || (r.outcome != ops::Outcome::Done && r.outcome != ops::Outcome::Refused))
            return;
        const QString message = r.texts.join(QLatin1Char('\n'));
        QTimer::singleShot(0, this, [this, message] { dialogs().message(this, message); });
    });
    job->start();
}

void TForm1::runJob(ops::KeyOperation* job, const QString& title)
{
    job->setParent(this);
    job->setPassword(Password->text());
    operation_ = job;
    connect(job, &ops::KeyOperation::progress, Operation_box, &OperationBox::showProgress);
    connect(job, &ops::KeyOperation::finished, this,
            [this, title](const ops::Result& result) { jobFinished(title, result); });
    Update_job_actions();
    Operation_box->begin(title);
    job->start();
}

void TForm1::jobFinished(const QString& title, const ops::Result& result)
{
    if (operation_)
        operation_->deleteLater();
    operation_ = nullptr;
    Operation_box->hide();
    Update_job_actions();
    const QStringList texts = result.texts.isEmpty() ? QStringList{outcomeText(title, result.outcome)} : result.texts;
    for (const QString& t : texts)
        AddLog(t);
    if (result.outcome == ops::Outcome::BadInput && !result.texts.isEmpty()) {
        showRefusedInput(result);
        return;
    }
    // The job may end inside an analysis pass: the message box, which runs
    // an event loop of its own, opens once the pass is over.
    const QString message = texts.join(QLatin1Char('\n'));
    QTimer::singleShot(0, this, [this, message] { dialogs().message(this, message); });
}

void TForm1::askBeforeDeleting(ops::ListChangingOp* job)
{
    job->askBeforeDeleting([this](const QStringList& plan, std::function<void(bool)> answer) {
        // The key's list ends inside an analysis pass; the question, which
        // runs an event loop of its own, opens once the pass is over.
        engine_->After_pass([this, plan, answer] {
            answer(dialogs().question(this, plan.join(QLatin1Char('\n'))
                                                + texts::kDeleteTheseNumbers));
        });
    });
}

bool TForm1::jobMayStart()
{
    if (numberCommandWaiting())
        return false;
    if (!engine_->deviceReady()) {
        AddLog(texts::kConnectFirst);
        return false;
    }
    return true;
}

void TForm1::Write_listClick()
{
    if (!jobMayStart())
        return;
    const QList<KeyNumber> numbers = List_numbers();
    if (!cutListConfirmed(texts::kWriteItToKey))
        return;
    if (!dialogs().question(this, texts::kWriteListToKey
                                      .arg(numbersText(numbers.size()))))
        return;
    auto* job = new ops::SyncOp(*engine_, numbers);
    askBeforeDeleting(job);
    runJob(job, texts::kWritingListToKey);
}

void TForm1::Save_backupClick()
{
    if (!jobMayStart())
        return;
    QString name = dialogs().saveFileName(this, texts::kBackupFileFilter, QStringLiteral("*.json"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".json");
    runJob(new ops::BackupOp(*engine_, name), texts::kSavingBackup);
}

void TForm1::Restore_backupClick()
{
    if (!jobMayStart())
        return;
    const QString name = dialogs().openFileName(this, texts::kBackupFileFilter, 1, QStringLiteral("*.json"));
    if (name.isEmpty())
        return;
    const backup::ReadResult file = backup::read(name);
    if (!file.ok()) {
        dialogs().message(this, file.error);  // nothing is sent
        return;
    }
    // The key keeps the password it knows: the restored block carries it.
    const auto password = quint16(StrToInt(Password->text()));
    if (!dialogs().question(this, texts::kRestoreQuestion
                                      .arg(numbersText(file.backup.numbers.size()), QFileInfo(name).fileName())))
        return;
    auto* job = new ops::RestoreOp(*engine_, file.backup, password);
    askBeforeDeleting(job);
    runJob(job, texts::kRestoringFromBackup);
}
