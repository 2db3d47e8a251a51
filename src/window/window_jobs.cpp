// The long jobs on the key started from the "Файл" menu (a backup of the
// key to a file and a restore from one; the list on screen written into the
// key is the list page's), run by the job runner in its box with "k из n",
// the step under way and "Отмена". While one runs, the list and the
// settings on screen stay as they are: the job reads the key for itself,
// and its result goes to the log and to a message. Also which menu items
// may start a job now.

#include "main_window.h"

#include "engine/values/convert.h"
#include "engine/files/backup_file.h"
#include "engine/values/plural.h"
#include "fleet_page.h"
#include "job_runner.h"
#include "numbers_page.h"
#include "settings_page.h"
#include "engine/ops/key_jobs.h"
#include "engine/values/texts.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

QString numbersText(qsizetype n)
{
    return ru::count(n, texts::kNumberOne, texts::kNumberFew, texts::kNumberMany);
}
} // namespace

void TForm1::connectJobs()
{
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(Save_backup, &QAction::triggered, this, guarded(&TForm1::Save_backupClick));
    connect(Restore_backup, &QAction::triggered, this, guarded(&TForm1::Restore_backupClick));
    // The key becomes ready or stops being so when the link changes, mostly
    // inside an analysis pass (its identification, its joining the modem's
    // server, "CLOSED"); the items follow once the pass is over. Opening a
    // menu checks again.
    connect(engine_->events(), &KeyEvents::linkChanged, this,
            [this] { engine_->After_pass([this] { Update_job_actions(); }); });
    connect(N1, &QMenu::aboutToShow, this, [this] { Update_job_actions(); });
    connect(N3, &QMenu::aboutToShow, this, [this] { Update_job_actions(); });
    connect(jobs_, &JobRunner::busyChanged, this, [this] { Update_job_actions(); });
    Update_job_actions();
}

void TForm1::Update_job_actions()
{
    const bool may = engine_->linkState().keyReady && !Operation_running() && !Button_job_running();
    for (QAction* a : {Write_list, Save_backup, Restore_backup})
        a->setEnabled(may);
    // A run over the fleet calls its keys in through the modem: it needs the
    // fleet file and a free line; what else it needs it says when chosen.
    const bool free = !Operation_running() && !Button_job_running();
    Open_fleet->setEnabled(!Operation_running());
    Run_fleet->setEnabled(free && !fleetPage_->Fleet_file().isEmpty());
    Retry_fleet->setEnabled(free && !fleetPage_->Fleet_file().isEmpty());
    Save_report->setEnabled(!fleetPage_->Fleet_file().isEmpty());
    // A command typed for the debug port would come between a job's command and its answer.
    settingsPage_->enableCommand(!Operation_running() && !Button_job_running());
}

bool TForm1::Operation_running() const { return jobs_->operationRunning(); }

bool TForm1::Button_job_running() const { return jobs_->buttonJobRunning(); }

void TForm1::Save_backupClick()
{
    if (!jobs_->jobMayStart())
        return;
    QString name = dialogs().saveFileName(this, texts::kBackupFileFilter, QStringLiteral("*.json"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".json");
    jobs_->runJob(new ops::BackupOp(*engine_, name), texts::kSavingBackup);
}

void TForm1::Restore_backupClick()
{
    if (!jobs_->jobMayStart())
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
    const auto password = quint16(StrToInt(numbersPage_->password()));
    if (!dialogs().question(this, texts::kRestoreQuestion
                                      .arg(numbersText(file.backup.numbers.size()), QFileInfo(name).fileName())))
        return;
    auto* job = new ops::RestoreOp(*engine_, file.backup, password);
    jobs_->askBeforeDeleting(job);
    jobs_->runJob(job, texts::kRestoringFromBackup);
}
