#include "cli/runner.h"

#include "engine/files/conf_text.h"
#include "engine/files/file_io.h"
#include "engine/files/fleet_file.h"
#include "engine/files/numbers_csv.h"
#include "engine/values/firmware_image.h"
#include "engine/values/plural.h"
#include "engine/ops/command_op.h"
#include "engine/ops/firmware_op.h"
#include "engine/ops/fleet_ops.h"
#include "engine/ops/key_compare.h"
#include "engine/ops/key_jobs.h"
#include "engine/ops/link_ops.h"
#include "engine/ops/read_ops.h"
#include "engine/files/settings_file.h"
#include "engine/values/texts.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

using JobOutcome = ops::Outcome;
using ops::Result;

int exitStatus(JobOutcome outcome)
{
    switch (outcome) {
    case JobOutcome::Done: return kDone;
    case JobOutcome::Refused:
    case JobOutcome::Differs: return kRefused;
    case JobOutcome::BadInput: return kBadInput;
    case JobOutcome::NoAnswer:
    case JobOutcome::LinkLost: return kNoAnswer;
    case JobOutcome::Cancelled: return kInterrupted;
    case JobOutcome::NotSaved: return kFileNotWritten;
    case JobOutcome::Declined: return kNothingChanged;
    }
    return kNoAnswer;
}

std::optional<int> runWithoutPort(const Command& command, Terminal& terminal)
{
    if (command.verb == Verb::NumbersCheck) {
        // The problems are the result, then the counts of the file read
        // ("Файл list.csv: 40 номеров, 0 строк с ошибками"), also when it
        // is good; a file that could not be read as a list has its one line only.
        const numbers_csv::ReadResult read = numbers_csv::readFile(command.file);
        const QStringList problems = read.messages();
        for (const QString& p : problems)
            terminal.resultLine(p);
        if (read.linesRead)
            terminal.resultLine(read.summary(numbers_csv::ReadResult::ProblemCount::Always));
        if (terminal.outputFailed()) {
            terminal.message(terminal.outputError());
            return kFileNotWritten;
        }
        return problems.isEmpty() ? kDone : kBadInput;
    }
    if (command.verb == Verb::FleetCheck) {
        // As numbers check: the problems of the fleet file and of every file
        // its lines name, then its counts ("Файл объектов fleet.csv: 57
        // объектов, 2 строки с ошибками"); a file that could not be read as a
        // fleet has its one line only.
        const fleet::ReadResult read = fleet::readFile(command.file, command.options.passwordValue);
        const QStringList problems = read.messages();
        for (const QString& p : problems)
            terminal.resultLine(p);
        // A device number given twice is said, and the file still passes.
        for (const QString& w : read.warningMessages())
            terminal.resultLine(w);
        if (read.linesRead)
            terminal.resultLine(read.summary());
        if (terminal.outputFailed()) {
            terminal.message(terminal.outputError());
            return kFileNotWritten;
        }
        return problems.isEmpty() ? kDone : kBadInput;
    }
    if (command.verb == Verb::ConfigShow) {
        const conf_text::FcdRead fcd = conf_text::readFcd(command.file);
        if (!fcd.ok()) {
            terminal.message(fcd.error);
            return kBadInput;
        }
        for (const QString& line : conf_text::lines(fcd.block))
            terminal.resultLine(line);
        if (terminal.outputFailed()) {
            terminal.message(terminal.outputError());
            return kFileNotWritten;
        }
        return kDone;
    }
    return std::nullopt;
}

Runner::Runner(Command command, QString settingsPath, Terminal& terminal, QObject* parent)
    : QObject(parent), command_(std::move(command)), settingsPath_(std::move(settingsPath)), terminal_(terminal),
      report_(terminal)
{
}

Runner::~Runner()
{
    // The jobs go before the engine they listen to.
    qDeleteAll(findChildren<ops::KeyOperation*>(Qt::FindDirectChildrenOnly));
}

std::optional<int> Runner::outputProblem()
{
    const QString& path = command_.options.output;
    const QFileInfo out(path);
    const QFileInfo dir(out.absolutePath());
    if (out.isDir()) {
        terminal_.message(files::message(path, texts::kIsAFolder));
        return kBadInput;
    }
    if (!dir.isDir()) {
        terminal_.message(files::message(path, texts::kNoFolder.arg(QDir::toNativeSeparators(dir.filePath()))));
        return kBadInput;
    }
    // A link planted in a shared folder, a file of another user, a device:
    // said before the key is read, as the save would say it.
    if (const files::SaveTarget target = files::saveTarget(path); !target.ok()) {
        terminal_.message(target.error);
        return kFileNotWritten;
    }
    return std::nullopt;
}

bool Runner::outputLost()
{
    if (!terminal_.outputFailed())
        return false;
    terminal_.message(terminal_.outputError());
    leave(kFileNotWritten);
    return true;
}

void Runner::start()
{
    if (interrupted_) {
        emit finished(kInterrupted);
        return;
    }
    // Everything read from files is checked before the port is touched.
    switch (command_.verb) {
    case Verb::ConfigWrite: {
        const conf_text::FcdRead fcd = conf_text::readFcd(command_.file);
        if (!fcd.ok()) {
            terminal_.message(fcd.error);
            emit finished(kBadInput);
            return;
        }
        block_ = fcd.block;
        break;
    }
    case Verb::Restore: {
        const backup::ReadResult read = backup::read(command_.file);
        if (!read.ok()) {
            terminal_.message(read.error);
            emit finished(kBadInput);
            return;
        }
        backup_ = read.backup;
        break;
    }
    case Verb::NumbersSync: {
        const numbers_csv::ReadResult read = numbers_csv::readFile(command_.file);
        for (const QString& m : read.messages())
            terminal_.message(m);
        if (!read.fileError.isEmpty()) {
            emit finished(kBadInput);
            return;
        }
        terminal_.message(read.summary());
        if (!read.problems.isEmpty() && !command_.options.yes) {
            terminal_.message(texts::kSyncNotStartedBadLines);
            emit finished(kBadInput);
            return;
        }
        numbers_ = read.records;
        break;
    }
    case Verb::FirmwareWrite: {
        // As the firmware page would refuse it, but in one line naming the file.
        QString problem;
        if (QFileInfo(command_.file).suffix().compare(QLatin1String("fcd"), Qt::CaseInsensitive) == 0) {
            problem = files::message(command_.file, texts::kConfigFileNotFirmware);
        } else {
            const files::ReadResult image = files::read(command_.file, qint64(firmware::MaxImageSize) + 1);
            if (!image.ok())
                problem = image.error;
            else if (image.size == 0)
                problem = files::message(command_.file, texts::kFileEmpty);
            else if (image.size > qint64(firmware::MaxImageSize))
                problem = files::message(command_.file, texts::kFirmwareWontFit
                                                            .arg(firmware::MaxImageSize));
            else if (firmware::looksLikeText(image.bytes))
                problem = texts::kFirmwareIsText.arg(command_.file);
        }
        if (!problem.isEmpty()) {
            terminal_.message(problem);
            emit finished(kBadInput);
            return;
        }
        break;
    }
    case Verb::FleetBackup:
    case Verb::FleetSync:
        if (const std::optional<int> status = prepareFleet()) {
            emit finished(*status);
            return;
        }
        break;
    case Verb::NumbersRead:
    case Verb::ConfigRead:
    case Verb::Backup:
        if (command_.options.output.isEmpty())
            break;
        if (const std::optional<int> status = outputProblem()) {
            emit finished(*status);
            return;
        }
        break;
    default:
        break;
    }

    buildEngine();
    KeyEngine& e = *engine_;
    const int waitMs = command_.options.waitMs;
    if (command_.verb == Verb::Probe) {
        auto* probe = new ops::ProbeOp(e, waitMs);
        run(probe, [this, probe](const Result& r) {
            if (r.outcome == JobOutcome::Done)
                terminal_.resultLine(ops::ProbeOp::word(probe->found()));
            say(r);
            if (!outputLost())
                leave(exitStatus(r.outcome));
        });
        return;
    }
    if (command_.verb == Verb::FirmwareWrite) {
        run(new ops::FirmwareOp(e, command_.file, waitMs), [this](const Result& r) { jobDone(r); });
        return;
    }
    if (command_.verb == Verb::FleetBackup || command_.verb == Verb::FleetSync) {
        runFleet();
        return;
    }
    connectKey();
}

void Runner::buildEngine()
{
    engine_ = makeEngine(QString());
}

std::unique_ptr<KeyEngine> Runner::makeEngine(const QString& port)
{
    auto engine = std::make_unique<KeyEngine>(EngineServices{}, report_);
    KeyEngine& e = *engine;
    // The window's settings give the port and the operators when the command
    // line does not; the tool reads the file and never writes it.
    const StoredSettings stored = e.Load_settings(settingsPath_);
    const Options& o = command_.options;
    e.Use_port(!port.isEmpty() ? port : o.port.isEmpty() ? stored.port : o.port);
    e.Set_rate(o.rateIndex);
    if (o.modemOperator)
        e.Set_modem_operator(*o.modemOperator);
    if (o.deviceOperator)
        e.Set_device_operator(*o.deviceOperator);
    return engine;
}

void Runner::connectKey()
{
    const Options& o = command_.options;
    LinkSettings link;
    if (!o.deviceNumber.isEmpty())
        link.deviceNumber = o.deviceNumber;
    link.serverPort = QString::number(o.serverPort);
    run(new ops::ConnectOp(*engine_, o.waitMs, o.modem, link), [this](const Result& r) {
        if (r.outcome != JobOutcome::Done && !interrupted_) {
            say(r);
            leave(exitStatus(r.outcome));
            return;
        }
        if (interrupted_) {
            say(r);
            terminal_.message(texts::kStoppedBeforeKey
                                  .arg(command_.words.join(u' ')));
            leave(kInterrupted);
            return;
        }
        runJob();
    });
}

void Runner::runJob()
{
    KeyEngine& e = *engine_;
    const Options& o = command_.options;
    auto plain = [this](const Result& r) { jobDone(r); };
    switch (command_.verb) {
    case Verb::NumbersRead: {
        auto* op = new ops::ConfirmedReadOp(e);
        run(op, [this, op](const Result& r) {
            if (r.outcome == JobOutcome::Done) {
                const QByteArray csv = numbers_csv::write(op->numbers());
                if (command_.options.output.isEmpty()) {
                    terminal_.result(csv);
                    if (outputLost())
                        return;
                } else if (const QString error = files::save(command_.options.output, csv); !error.isEmpty()) {
                    terminal_.message(error);
                    leave(kFileNotWritten);
                    return;
                } else {
                    terminal_.message(texts::kListSaved
                                          .arg(QDir::toNativeSeparators(command_.options.output),
                                               ru::count(op->numbers().size(), texts::kNumberOne,
                                                         texts::kNumberFew, texts::kNumberMany)));
                }
            }
            jobDone(r);
        });
        return;
    }
    case Verb::ConfigRead: {
        auto* op = new ops::ConfirmedConfigOp(e);
        run(op, [this, op](const Result& r) {
            if (r.outcome == JobOutcome::Done) {
                if (const QString error = files::save(command_.options.output, op->block()); !error.isEmpty()) {
                    terminal_.message(error);
                    leave(kFileNotWritten);
                    return;
                }
                terminal_.message(texts::kConfigSaved
                                      .arg(QDir::toNativeSeparators(command_.options.output)));
            }
            jobDone(r);
        });
        return;
    }
    case Verb::NumbersAdd:
        run(new ops::CommandOp(e, ops::KeyCommand::add(command_.number, command_.apartment)), plain);
        return;
    case Verb::NumbersDelete:
        run(new ops::CommandOp(e, ops::KeyCommand::remove(command_.number)), plain);
        return;
    case Verb::NumbersErase:
        run(new ops::CommandOp(e, ops::KeyCommand::erase()), plain);
        return;
    case Verb::Password:
        run(new ops::ChangePasswordOp(e, command_.newPassword), plain);
        return;
    case Verb::Apn:
        run(new ops::CommandOp(e, ops::KeyCommand::apn(command_.operatorIndex, o.deviceNumber)), plain);
        return;
    case Verb::ConfigWrite:
        // The key's password goes in the first two bytes, the rest as in the file.
        run(new ops::WriteConfigOp(e, ops::withPassword(block_, o.passwordValue)), plain);
        return;
    case Verb::Backup:
        run(new ops::BackupOp(e, o.output), plain);
        return;
    case Verb::Restore: {
        auto* op = new ops::RestoreOp(e, backup_, o.passwordValue);
        op->askBeforeDeleting(deletionConsent());
        run(op, plain);
        return;
    }
    case Verb::NumbersSync: {
        auto* op = new ops::SyncOp(e, numbers_);
        op->askBeforeDeleting(deletionConsent());
        run(op, plain);
        return;
    }
    case Verb::Probe:
    case Verb::FirmwareWrite:
    case Verb::NumbersCheck:
    case Verb::ConfigShow:
    case Verb::FleetCheck:
    case Verb::FleetBackup:
    case Verb::FleetSync:
        break;
    }
    leave(kBadInput);
}

ops::DeletionConsent Runner::deletionConsent() const
{
    // The plan is on stderr already (the job logs it); --delete is the answer.
    return [allowed = command_.options.allowDeletions](const QStringList&, std::function<void(bool)> answer) {
        answer(allowed);
    };
}

void Runner::jobDone(const Result& result)
{
    say(withStopLine(result));
    if (result.outcome == JobOutcome::Declined)
        terminal_.message(texts::kAddDeleteToRemove);
    leave(exitStatus(result.outcome));
}

Result Runner::withStopLine(const Result& result) const
{
    Result shown = result;
    if (result.workOut)
        return shown;
    const QString again = texts::kRunAgain.arg(command_.words.join(u' '));
    if (result.halfway && !shown.texts.isEmpty()) {
        shown.texts.last() += QStringLiteral(". ") + again;
        return shown;
    }
    if (result.outcome != JobOutcome::Cancelled)
        return shown;
    // A job that stopped without saying how far it got: what is known of it.
    QString state;
    switch (command_.verb) {
    case Verb::NumbersRead: state = texts::kNumbersReadStopped; break;
    case Verb::ConfigRead: state = texts::kConfigReadStopped; break;
    case Verb::Backup: state = texts::kBackupStopped; break;
    case Verb::NumbersSync: state = texts::kSyncStoppedKeyUnchanged; break;
    case Verb::Restore: state = texts::kRestoreStoppedKeyUnchanged; break;
    case Verb::FirmwareWrite: state = texts::kProgrammingStopped; break;
    case Verb::NumbersAdd:
    case Verb::NumbersDelete:
    case Verb::NumbersErase:
    case Verb::ConfigWrite:
    case Verb::Password:
    case Verb::Apn:
        state = texts::kCommandStoppedUnknown;
        break;
    case Verb::Probe:
    case Verb::NumbersCheck:
    case Verb::ConfigShow:
    case Verb::FleetCheck:
    case Verb::FleetBackup:
    case Verb::FleetSync:
        return shown;
    }
    shown.texts << state + QStringLiteral(". ") + again;
    return shown;
}

void Runner::say(const Result& result)
{
    for (const QString& text : result.texts)
        terminal_.message(text);
}

void Runner::run(ops::KeyOperation* op, std::function<void(const Result&)> then)
{
    op->setParent(this);
    op->setPassword(command_.options.password);
    current_ = op;
    connect(op, &ops::KeyOperation::progress, this, [this](int done, int total, const QString& text) {
        terminal_.progress(total > 0 ? QStringLiteral("%1 — %2%").arg(text).arg(qint64(done) * 100 / total) : text);
    });
    connect(op, &ops::KeyOperation::finished, this, [this, op, then = std::move(then)](const Result& r) {
        terminal_.endProgress();
        if (current_ == op)
            current_ = nullptr;
        op->deleteLater();
        then(r);
    });
    op->start();
}

void Runner::leave(int status)
{
    if (leaving_)
        return;
    leaving_ = true;
    // The job's own status: a job that finished its work despite a stop
    // request (a backup whose file was saved) says so.
    status_ = status;
    if (!engine_) {
        emit finished(status_);
        return;
    }
    if (hurry_) {
        goodbye();
        finishOnceSent();
        return;
    }
    if (modemSilent_) {
        finishOnceSent();  // the fleet's turn sent the goodbye unanswered
        return;
    }
    // Through the modem the server is torn down first, as the window's
    // Disconnect does; then the goodbye of the window's close. After a stop
    // the first of their commands is awaited briefly: a modem that leaves
    // it unanswered gets the others without waiting.
    auto* unlink = new ops::ModemUnlinkOp(*engine_, interrupted_ ? kTearDownInterruptedMs : kTearDownMs);
    if (interrupted_)
        unlink->firstAnswerWithin(kStopAnswerMs);
    run(unlink, [this, unlink](const Result& r) {
        say(r);
        // The goodbye's answers, the tear-down's last one and the key's last
        // "READOK" come before the port closes: late, they would reach the
        // next program on it.
        auto* bye = new ops::GoodbyeOp(*engine_, unlink->stoppedServer());
        if (interrupted_ && !unlink->answered())
            bye->firstAnswerWithin(unlink->unanswered() ? 0 : kStopAnswerMs);
        run(bye, [this](const Result&) { finishOnceSent(); });
    });
}

void Runner::finishOnceSent()
{
    // The last bytes (the list's acknowledgement, the goodbye) may still wait
    // behind a pause between writes: the program ends once they are out.
    engine_->When_sent([this] { emit finished(status_); });
}

void Runner::goodbye()
{
    // In a hurry (a second stop request): the goodbye goes at once, unanswered.
    engine_->Guard([this] { engine_->Send_goodbye(); });
}

void Runner::interrupt()
{
    if (interrupted_) {
        // A second request: the job under way (or the tear-down) ends now;
        // a job still says how far it got.
        hurry_ = true;
        if (current_ && current_->isRunning())
            current_->abort();
        return;
    }
    interrupted_ = true;
    terminal_.message(texts::kInterruptedByUser);
    if (!engine_ || leaving_)
        return;  // not started yet (it ends at once), or already ending
    QPointer<ops::KeyOperation> job = current_;
    if (!job || !job->isRunning())
        return;
    if (qobject_cast<ops::FleetRunOp*>(job)) {
        // A fleet's key ends its command and hangs up (every wait of its
        // turn has its limit); the report then says where the run stopped.
        job->cancel();
        return;
    }
    // A key or modem that does not answer the command under way does not
    // hold the program: the job is abandoned after a short grace.
    job->cancelWithin(kStopGraceMs);
}

// ---------------------------------------------------------------- fleet

std::optional<int> Runner::prepareFleet()
{
    const Options& o = command_.options;
    const fleet::ReadResult read = fleet::readFile(command_.file, o.passwordValue);
    for (const QString& m : read.messages())
        terminal_.message(m);
    for (const QString& w : read.warningMessages())
        terminal_.message(w);
    if (!read.fileError.isEmpty())
        return kBadInput;
    terminal_.message(read.summary());
    if (!read.problems.isEmpty() && !o.skipBad) {
        terminal_.message(texts::kFleetNotStartedBadFile);
        return kBadInput;
    }
    for (const QString& site : o.onlySites) {
        const bool known = std::any_of(read.keys.begin(), read.keys.end(), [&](const fleet::Key& k) { return k.site == site; });
        if (!known) {
            terminal_.message(texts::kFleetUnknownSite.arg(site));
            return kBadInput;
        }
    }
    // A folder that is not there may be a share not mounted: without
    // --create-dir it stops the run, rather than every key being taken for a
    // key never backed up.
    const bool makeDir = !o.backupDir.isEmpty() && !QFileInfo(o.backupDir).isDir();
    if (makeDir && QFileInfo::exists(o.backupDir)) {
        terminal_.message(texts::kBackupFolderIsFile.arg(QDir::toNativeSeparators(o.backupDir)));
        return kBadInput;
    }
    if (makeDir && !o.createDir) {
        terminal_.message(texts::kBackupFolderMissing.arg(QDir::toNativeSeparators(o.backupDir)));
        return kBadInput;
    }
    // An earlier report: the keys done there are not run again, and their
    // rows go on into the new report.
    ops::FleetPickRules rules;
    rules.sync = command_.verb == Verb::FleetSync;
    rules.onlySites = o.onlySites;
    rules.onlyFailed = !o.onlyFailed.isEmpty();
    rules.backupDir = o.noBackup ? QString() : o.backupDir;
    if (rules.onlyFailed) {
        const fleet_report::ReadResult report = fleet_report::readFile(o.onlyFailed);
        if (!report.ok()) {
            terminal_.message(report.error);
            return kBadInput;
        }
        rules.earlier = report.rows;
    }
    // The rows of the keys to run stand in the fleet file's order until the run replaces them.
    const ops::FleetPick pick = ops::pickFleetKeys(read.keys, rules);
    fleetCarried_ = pick.rows;
    fleetKeys_ = pick.keys;
    if (fleetKeys_.isEmpty()) {
        terminal_.message(texts::kFleetNothingToDo);
        return kBadInput;
    }
    fleetReport_ = o.report;
    if (fleetReport_.isEmpty()) {
        fleetReport_ = QFileInfo(command_.file).absoluteDir().filePath(fleet_report::fileName(QDateTime::currentDateTime()));
    }
    if (const files::SaveTarget target = files::saveTarget(fleetReport_); !target.ok()) {
        terminal_.message(target.error);
        return kFileNotWritten;
    }
    // Made last, so that a run refused for anything else leaves no folder behind.
    if (makeDir) {
        const QString shown = QDir::toNativeSeparators(o.backupDir);
        if (!QDir().mkpath(o.backupDir)) {
            terminal_.message(texts::kBackupFolderNotCreated.arg(shown));
            return kFileNotWritten;
        }
        terminal_.message(texts::kBackupFolderCreated.arg(shown));
    }
    return std::nullopt;
}

void Runner::runFleet()
{
    const Options& o = command_.options;
    ops::FleetSettings s;
    s.sync = command_.verb == Verb::FleetSync;
    s.backupDir = o.noBackup ? QString() : o.backupDir;
    s.allowMassDelete = o.allowMassDelete;
    s.callWaitMs = o.callWaitMs;
    s.serverPort = QString::number(o.serverPort);
    s.serverPortLast = o.serverPortLast;
    s.searchMs = o.waitMs;
    s.retries = o.retries;
    s.modemGiveUpMs = o.modemWaitMs;
    auto* op = new ops::FleetRunOp(*engine_, fleetKeys_, s, fleetReport_, fleetCarried_);
    for (const QString& port : o.morePorts) {
        moreEngines_.push_back(makeEngine(port));
        op->addModem(*moreEngines_.back());
    }
    connect(op, &ops::FleetRunOp::keyEnded, this, [this](const fleet_report::Row& row) {
        terminal_.endProgress();
        terminal_.resultLine(keyLine(row));
    });
    connect(op, &ops::FleetRunOp::turnStep, this, [this](const ops::FleetProgress& p) { terminal_.progress(p.text()); });
    run(op, [this, op](const Result& r) {
        say(r);
        if (!op->reportFailed())
            terminal_.message(texts::kFleetReportSaved.arg(QDir::toNativeSeparators(fleetReport_)));
        if (outputLost())
            return;
        int status = kDone;
        if (r.outcome == JobOutcome::Cancelled)
            status = kInterrupted;
        else if (op->reportFailed() || op->backupFailed())
            status = kFileNotWritten;
        else if (op->modemFailed())
            status = kNoAnswer;
        else if (!op->allDone())
            status = kRefused;
        modemSilent_ = op->silentAtStop(*engine_);
        leave(status);
    });
}

QString Runner::keyLine(const fleet_report::Row& row)
{
    QString text = row.result;
    if (row.result == fleet_report::kDone) {
        QStringList details;
        if (!row.removed.isEmpty() && command_.verb == Verb::FleetSync)
            details << texts::kFleetRemovedAdded.arg(row.removed, row.added);
        if (row.config == texts::kFleetConfigWritten)
            details << texts::kFleetConfigWrittenNote;
        if (!details.isEmpty())
            text += QStringLiteral(", ") + details.join(QStringLiteral(", "));
    } else if (!row.message.isEmpty()) {
        text += QStringLiteral(": ") + row.message;
    }
    return texts::kFleetKeyLine.arg(row.site, text);
}

}  // namespace cli
