#include "engine/ops/fleet_ops.h"

#include "engine/files/backup_file.h"
#include "engine/files/file_io.h"
#include "engine/ops/command_op.h"
#include "engine/ops/key_compare.h"
#include "engine/ops/key_jobs.h"
#include "engine/ops/link_ops.h"
#include "engine/ops/read_ops.h"
#include "engine/values/conf_block.h"
#include "engine/values/texts.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace ops {

namespace {
quint16 deviceNumber(const QByteArray& block)
{
    if (block.size() != qsizetype(conf::kSize))
        return 0;
    return quint16(conf::get(reinterpret_cast<const std::uint8_t*>(block.constData()), conf::Device_number, 2));
}

// A new file in folder named after the time, never one that exists.
QString freshBackupPath(const QString& folder, const QDateTime& when)
{
    const QString stem = QDir(folder).filePath(when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    QString path = stem + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.json").arg(n);
    return path;
}
}  // namespace

bool massDelete(qsizetype deletions, qsizetype listSize)
{
    return deletions > kMassDeleteNumbers && deletions * 3 > listSize;
}

QString siteFolder(const QString& backupDir, const QString& site)
{
    QString name = site;
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = u'_';
    for (qsizetype i = 0; i < name.size() && name.at(i) == u'.'; ++i)
        name[i] = u'_';
    return QDir(backupDir).filePath(name);
}

QString newestBackup(const QString& backupDir, const QString& site)
{
    const QDir folder(siteFolder(backupDir, site));
    // The names are times: the last in name order is the newest.
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QString() : folder.filePath(files.last());
}

QString durationText(qint64 ms)
{
    const qint64 minutes = (ms + 30000) / 60000;
    if (minutes < 1)
        return texts::kLessThanMinute;
    if (minutes < 60)
        return QStringLiteral("%1 %2").arg(minutes).arg(texts::kMinuteShort);
    return QStringLiteral("%1 %2 %3 %4").arg(minutes / 60).arg(texts::kHourShort).arg(minutes % 60).arg(texts::kMinuteShort);
}

// ---------------------------------------------------------------- one key's turn

FleetTurnOp::FleetTurnOp(KeyEngine& engine, fleet::Key key, FleetSettings settings, QObject* parent)
    : CompositeOperation(engine, parent), key_(std::move(key)), settings_(std::move(settings))
{
}

void FleetTurnOp::enter(const QString& name)
{
    step_ = name;
    emit step(name);
}

void FleetTurnOp::begin()
{
    // The key's own password, whatever the run's is.
    setPassword(key_.password);
    enter(texts::kFleetStepConnect);
    LinkSettings link;
    link.deviceNumber = key_.number;
    link.password = key_.password;
    link.serverPort = settings_.serverPort;
    link.callWaitMs = settings_.callWaitMs;
    auto* connect = new ConnectOp(facade(), settings_.searchMs, true, link);
    run(connect, [this, connect](const Result& r) {
        disarm(EngineCore::Deadline::Op_pause);  // the call is no longer awaited
        if (r.outcome == Outcome::Done) {
            linked_ = true;
            if (cancelRequested())
                stopped();
            else
                whichKey();
        } else if (r.outcome == Outcome::Cancelled) {
            stopped();
        } else if (connect->modemFault()) {
            outcome_.modemFault = true;
            conclude(fleet_report::kSkipped, r.texts.join(QStringLiteral("; ")));
        } else {
            conclude(fleet_report::kNotJoined, r.texts.join(QStringLiteral("; ")));
        }
    });
    watchCall();
}

void FleetTurnOp::watchCall()
{
    // The engine waits callWaitMs for the key's call from the moment its SMS
    // went out: looked for at every tick of the engine's deadlines, then
    // counted down a second at a time from that moment.
    EngineCore& e = engine();
    if (!e.awaitingCall()) {
        if (callFrom_ >= 0)
            return;  // the call came, or the wait ended: the job's end says which
        arm(EngineCore::Deadline::Op_pause, kDeadlineTickMs, [this] { watchCall(); });
        return;
    }
    if (callFrom_ < 0)
        callFrom_ = e.NowMs();
    const qint64 left = settings_.callWaitMs - (e.NowMs() - callFrom_);
    emit callWaitLeft(int(std::max<qint64>(0, (left + 999) / 1000)));
    arm(EngineCore::Deadline::Op_pause, kCallCountdownMs, [this] { watchCall(); });
}

void FleetTurnOp::stopped()
{
    conclude(fleet_report::kInterrupted, texts::kFleetAtStep.arg(step_, texts::kFleetStopRequested));
}

void FleetTurnOp::failed(const Result& r)
{
    if (r.outcome == Outcome::Refused) {
        conclude(fleet_report::kRefused, r.texts.join(QStringLiteral("; ")));
        return;
    }
    if (r.outcome == Outcome::Differs) {
        conclude(fleet_report::kDiffers, r.texts.join(QStringLiteral("; ")));
        return;
    }
    const QString why = r.outcome == Outcome::Cancelled && r.texts.isEmpty() ? texts::kFleetStopRequested
                                                                             : r.texts.join(QStringLiteral("; "));
    conclude(fleet_report::kInterrupted, texts::kFleetAtStep.arg(step_, why));
}

void FleetTurnOp::whichKey()
{
    // Before anything else: the key that joined must be the one called. The
    // row's password opens it, and its device number is that of the site's
    // last backup; a key whose SMS came late may have dialled in instead.
    enter(texts::kFleetStepWhichKey);
    auto* config = new ConfirmedConfigOp(facade());
    run(config, [this, config](const Result& r) {
        if (r.outcome == Outcome::Refused) {
            conclude(fleet_report::kRefused, texts::kFleetWrongPassword);
            return;
        }
        if (r.outcome != Outcome::Done) {
            failed(r);
            return;
        }
        block_ = config->block();
        if (!settings_.backupDir.isEmpty()) {
            if (const QString last = newestBackup(settings_.backupDir, key_.site); !last.isEmpty()) {
                const backup::ReadResult earlier = backup::read(last);
                if (earlier.ok() && earlier.backup.block.size() == qsizetype(conf::kSize) &&
                    deviceNumber(earlier.backup.block) != deviceNumber(block_)) {
                    conclude(fleet_report::kRefused,
                             texts::kFleetOtherKey.arg(deviceNumber(block_)).arg(deviceNumber(earlier.backup.block)));
                    return;
                }
            }
        }
        if (cancelRequested()) {
            stopped();
            return;
        }
        backupOrRead();
    });
}

void FleetTurnOp::backupOrRead()
{
    enter(texts::kFleetStepBackup);
    auto* read = new ConfirmedReadOp(facade());
    run(read, [this, read](const Result& r) {
        if (r.outcome != Outcome::Done) {
            failed(r);
            return;
        }
        numbers_ = read->numbers();
        outcome_.inKey = int(numbers_.size());
        if (!settings_.backupDir.isEmpty()) {
            const QString folder = siteFolder(settings_.backupDir, key_.site);
            const QDateTime taken = settings_.now();
            QString error;
            if (!QDir().mkpath(folder)) {
                error = files::saveMessage(folder, texts::kNoFolder.arg(QDir::toNativeSeparators(folder)));
            } else {
                const QString path = freshBackupPath(folder, taken);
                backup::Backup b;
                b.numbers = numbers_;
                b.block = block_;
                b.taken = taken;
                b.port = engine().Port_name;
                error = backup::write(path, b);
                if (error.isEmpty())
                    outcome_.backupPath = path;
            }
            if (!error.isEmpty()) {
                outcome_.backupFailed = true;
                conclude(fleet_report::kInterrupted, texts::kFleetBackupNotSaved.arg(error));
                return;
            }
        }
        if (!settings_.sync) {
            conclude(fleet_report::kDone);
            return;
        }
        if (cancelRequested()) {
            stopped();
            return;
        }
        syncList();
    });
}

void FleetTurnOp::syncList()
{
    if (key_.listPath.isEmpty()) {
        writeConfig();
        return;
    }
    const SyncPlan plan = planSync(numbers_, key_.numbers);
    if (!settings_.allowMassDelete && massDelete(plan.remove.size(), numbers_.size())) {
        conclude(fleet_report::kSkipped, texts::kFleetMassDelete.arg(plan.remove.size()).arg(numbers_.size()));
        return;
    }
    enter(texts::kFleetStepSync);
    auto* sync = new SyncOp(facade(), key_.numbers);
    // The backup's two agreeing reads have just given the list: not read a third time.
    sync->startFrom(numbers_);
    // The fleet file is the instruction: its deletions need no question.
    sync->askBeforeDeleting([](const QStringList&, std::function<void(bool)> answer) { answer(true); });
    run(sync, [this, plan](const Result& r) {
        if (r.outcome != Outcome::Done) {
            failed(r);
            return;
        }
        outcome_.removed = int(plan.remove.size());
        outcome_.added = int(plan.add.size());
        outcome_.inKey = int(key_.numbers.size());
        if (cancelRequested()) {
            stopped();
            return;
        }
        writeConfig();
    });
}

void FleetTurnOp::writeConfig()
{
    if (key_.block.size() != qsizetype(conf::kSize)) {
        conclude(fleet_report::kDone);
        return;
    }
    // The row's password in the first two bytes, as "config write" puts the
    // key's; the key's own device number stays (a shared file serves many keys).
    QByteArray want = withPassword(key_.block, key_.passwordValue);
    want[qsizetype(conf::Device_number)] = block_[qsizetype(conf::Device_number)];
    want[qsizetype(conf::Device_number) + 1] = block_[qsizetype(conf::Device_number) + 1];
    if (want == block_) {
        outcome_.config = texts::kFleetConfigSame;
        conclude(fleet_report::kDone);
        return;
    }
    enter(texts::kFleetStepConfig);
    run(new CommandOp(facade(), KeyCommand::writeConfig(want)), [this, want](const Result& r) {
        if (r.outcome != Outcome::Done) {
            failed(r);
            return;
        }
        enter(texts::kFleetStepVerify);
        auto* check = new ConfirmedConfigOp(facade(), want);
        run(check, [this, check, want](const Result& c) {
            if (c.outcome != Outcome::Done) {
                failed(c);
                return;
            }
            if (check->block() != want) {
                QStringList why{texts::kFleetConfigDiffers};
                why << compareBlocks(check->block(), want, texts::kInFile);
                conclude(fleet_report::kDiffers, why.join(QStringLiteral("; ")));
                return;
            }
            outcome_.config = texts::kFleetConfigWritten;
            conclude(fleet_report::kDone);
        });
    });
}

void FleetTurnOp::conclude(const QString& result, const QString& message)
{
    outcome_.result = result;
    outcome_.message = message;
    hangUp();
}

void FleetTurnOp::hangUp()
{
    if (!engine().Port_opened) {
        finish(Outcome::Done);  // the port is gone: nothing to tear down
        return;
    }
    // Every answer of the tear-down is waited for, the last one too, so that
    // none reaches the next key's bring-up.
    auto* unlink = new ModemUnlinkOp(facade(), kTearDownMs);
    run(unlink, [this, unlink](const Result&) {
        auto* quiet = new GoodbyeOp(facade(), unlink->stoppedServer());
        quiet->onlyOwedAnswer();
        run(quiet, [this](const Result&) { finish(Outcome::Done); });
    });
}

// ---------------------------------------------------------------- the modem check

void ModemCheckOp::begin()
{
    if (!engine().Port_opened || !engine().Link_up || engine().Direct_mode) {
        finish(Outcome::LinkLost, texts::kNoModemOnPort.arg(engine().Port_name));
        return;
    }
    subscribe();
    ask("AT\r");
}

void ModemCheckOp::ask(const char* command)
{
    engine().SendStr(command);
    arm(EngineCore::Deadline::Op_reply, kModemCheckMs, [this] { finish(Outcome::NoAnswer, texts::kModemSilent); });
}

void ModemCheckOp::onModemResult()
{
    disarm(EngineCore::Deadline::Op_reply);
    if (++step_ == 1)
        ask("AT+CSQ\r");
    else
        finish(Outcome::Done);
}

// ---------------------------------------------------------------- one modem

FleetModemOp::FleetModemOp(KeyEngine& engine, FleetRunOp& run, QObject* parent)
    : CompositeOperation(engine, parent), run_(run)
{
}

void FleetModemOp::begin()
{
    findModem();
}

void FleetModemOp::findModem()
{
    // A server left up by a killed run or a power cut is torn down before
    // the first key.
    auto* probe = new ProbeOp(facade(), run_.settings().searchMs);
    run(probe, [this, probe](const Result& r) {
        if (r.outcome == Outcome::Cancelled || cancelRequested()) {
            finish(Outcome::Cancelled);
            return;
        }
        if (r.outcome != Outcome::Done || probe->found() != ProbeOp::Found::Modem) {
            failed(r.outcome == Outcome::Done ? texts::kNoModemOnPort.arg(engine().Port_name)
                                              : r.texts.join(QStringLiteral("; ")));
            return;
        }
        // Answering is not enough to be trusted again: a key's turn that ends
        // without a fault of the modem is.
        notJoinedInARow_ = 0;
        run(new GoodbyeOp(facade()), [this](const Result&) { takeKey(); });
    });
}

void FleetModemOp::takeKey()
{
    if (cancelRequested()) {
        finish(Outcome::Cancelled);
        return;
    }
    if (notJoinedInARow_ >= kNotJoinedInARow) {
        // Five keys in a row that did not join: the modem itself is asked.
        notJoinedInARow_ = 0;
        log(texts::kFleetModemChecked.arg(engine().Port_name));
        run(new ModemCheckOp(facade()), [this](const Result& r) {
            if (r.outcome != Outcome::Done)
                failed(r.texts.join(QStringLiteral("; ")));
            else
                takeKey();
        });
        return;
    }
    const int index = run_.takeKey();
    if (index < 0 && !run_.underWay_.isEmpty() && run_.isRunning() && !run_.cancelRequested()) {
        // Another modem's key may yet come back (it did not join, or that
        // modem failed): this one waits for it.
        arm(EngineCore::Deadline::Op_pause, kFleetIdlePollMs, [this] { takeKey(); });
        return;
    }
    if (index < 0) {
        finish(Outcome::Done);
        return;
    }
    const fleet::Key& key = run_.keys_.at(index);
    auto* turn = new FleetTurnOp(facade(), key, run_.settings());
    connect(turn, &FleetTurnOp::step, this, [this, site = key.site](const QString& step) {
        const QString text = run_.progressText(site, step);
        emit run_.turnStep(run_.ended_ + 1, int(run_.keys_.size()), text);
    });
    connect(turn, &FleetTurnOp::callWaitLeft, this, [this, site = key.site](int seconds) {
        const QString text = run_.progressText(site, texts::kFleetCallWaitLeft.arg(seconds));
        emit run_.callCountdown(run_.ended_ + 1, int(run_.keys_.size()), text);
    });
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    run(turn, [this, turn, index, clock](const Result&) {
        const TurnOutcome& o = turn->outcome();
        if (o.modemFault) {
            run_.giveBack(index, o.message);
            failed(o.message);
            return;
        }
        broken_ = false;
        notJoinedInARow_ = o.result == fleet_report::kNotJoined ? notJoinedInARow_ + 1 : 0;
        run_.turnEnded(index, o, clock->elapsed());
        takeKey();
    });
}

void FleetModemOp::failed(const QString& why)
{
    log(why);
    if (!broken_) {
        broken_ = true;
        brokenSince_ = engine().NowMs();
    }
    run_.lastModemProblem_ = why;
    retryLater();
}

void FleetModemOp::retryLater()
{
    // Probed again every minute for a while; its keys go to the other modems meanwhile.
    const FleetSettings& s = run_.settings();
    const qint64 spent = engine().NowMs() - brokenSince_;
    if (cancelRequested() || spent + s.modemRetryMs > s.modemGiveUpMs || run_.reportFailed()) {
        finish(Outcome::NoAnswer, run_.lastModemProblem_);
        return;
    }
    arm(EngineCore::Deadline::Op_pause, s.modemRetryMs, [this] {
        if (run_.queue_.isEmpty() && run_.underWay_.isEmpty())
            finish(Outcome::Done);  // nothing left for it
        else
            findModem();
    });
}

void FleetModemOp::onCancel()
{
    if (broken_ && !current()) {
        finish(Outcome::Cancelled);  // waiting to probe again: nothing under way
        return;
    }
    CompositeOperation::onCancel();
}

// ---------------------------------------------------------------- the run

FleetRunOp::FleetRunOp(KeyEngine& engine, QList<fleet::Key> keys, FleetSettings settings, QString reportPath,
                       QList<fleet_report::Row> carried, QObject* parent)
    : CompositeOperation(engine, parent), keys_(std::move(keys)), settings_(std::move(settings)),
      reportPath_(std::move(reportPath)), rows_(std::move(carried))
{
    engines_ << &engine;
    // Rows carried for keys of this run are replaced where they stand.
    for (const fleet::Key& k : keys_) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < rows_.size() && at < 0; ++i)
            if (rows_.at(i).site == k.site)
                at = i;
        fleet_report::Row row;
        row.site = k.site;
        row.number = k.number;
        row.result = fleet_report::kSkipped;
        row.message = texts::kFleetRunStopped;
        if (at < 0) {
            rows_ << row;
            at = rows_.size() - 1;
        } else {
            rows_[at] = row;
        }
        rowOf_ << int(at);
        tries_ << 0;
    }
}

void FleetRunOp::addModem(KeyEngine& engine)
{
    engines_ << &engine;
}

bool FleetRunOp::allDone() const
{
    for (int at : rowOf_)
        if (rows_.at(at).result != fleet_report::kDone)
            return false;
    return true;
}

void FleetRunOp::begin()
{
    for (int i = 0; i < keys_.size(); ++i)
        queue_ << i;
    if (!writeReport()) {
        finishRun();
        return;
    }
    for (int m = 0; m < engines_.size(); ++m) {
        auto* modem = new FleetModemOp(*engines_.at(m), *this, this);
        modem->setPassword(password());
        modems_ << modem;
        connect(modem, &KeyOperation::finished, this, [this](const Result&) { modemDone(); });
    }
    // Started once all are made: one that ends at once finds the others.
    for (const QPointer<FleetModemOp>& m : std::as_const(modems_))
        if (m)
            m->start();
}

int FleetRunOp::takeKey()
{
    if (!isRunning() || cancelRequested() || reportFailed() || queue_.isEmpty())
        return -1;
    const int index = queue_.takeFirst();
    ++tries_[index];
    underWay_ << index;
    return index;
}

void FleetRunOp::giveBack(int index, const QString& why)
{
    underWay_.removeAll(index);
    --tries_[index];
    queue_.prepend(index);
    rows_[rowOf_.at(index)].message = texts::kFleetModemDown + QStringLiteral(": ") + why;
}

void FleetRunOp::turnEnded(int index, const TurnOutcome& o, qint64 ms)
{
    underWay_.removeAll(index);
    if (o.backupFailed)
        backupFailed_ = true;
    ++ended_;
    turnMsTotal_ += ms;
    record(index, o, ms);
    // A key that did not join is tried again after the others.
    if (o.result == fleet_report::kNotJoined && tries_.at(index) <= settings_.retries)
        queue_ << index;
    // On file first: a key said done is in the report, whatever happens next.
    writeReport();
    emit keyEnded(rows_.at(rowOf_.at(index)));
}

QString FleetRunOp::progressText(const QString& site, const QString& step) const
{
    const int done = ended_ + int(underWay_.size());
    const int total = ended_ + int(underWay_.size() + queue_.size());
    QString where = texts::kFleetProgressFirst.arg(done).arg(total);
    if (ended_ > 0 && !queue_.isEmpty()) {
        // Each modem works its own keys: the time left shrinks with their number.
        const qsizetype working = std::max<qsizetype>(1, std::count_if(modems_.begin(), modems_.end(), [](const auto& m) {
                                                              return m && m->isRunning() && !m->broken();
                                                          }));
        where = texts::kFleetProgress.arg(done).arg(total).arg(
            durationText(turnMsTotal_ / ended_ * qint64(queue_.size()) / working));
    }
    return where + QStringLiteral(" — ") + texts::kFleetTurnStep.arg(site, step);
}

void FleetRunOp::modemDone()
{
    for (const QPointer<FleetModemOp>& m : std::as_const(modems_))
        if (m && m->isRunning())
            return;
    finishRun();
}

void FleetRunOp::onCancel()
{
    for (const QPointer<FleetModemOp>& m : std::as_const(modems_))
        if (m && m->isRunning())
            m->cancel();
}

void FleetRunOp::onAbort()
{
    for (int index : std::as_const(underWay_)) {
        fleet_report::Row& row = rows_[rowOf_.at(index)];
        row.result = fleet_report::kInterrupted;
        row.when = nowText();
        row.message = texts::kFleetStopRequested;
    }
    underWay_.clear();
    if (!reportFailed())
        writeReport();
    for (const QPointer<FleetModemOp>& m : std::as_const(modems_))
        if (m && m->isRunning())
            m->abort();
    finish(Outcome::Cancelled);
}

QString FleetRunOp::nowText() const
{
    return settings_.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void FleetRunOp::record(int index, const TurnOutcome& o, qint64 ms)
{
    fleet_report::Row& row = rows_[rowOf_.at(index)];
    row.result = o.result;
    row.when = nowText();
    row.inKey = o.inKey >= 0 ? QString::number(o.inKey) : QString();
    const bool changed = o.removed || o.added;
    row.removed = changed || o.result == fleet_report::kDone ? QString::number(o.removed) : QString();
    row.added = changed || o.result == fleet_report::kDone ? QString::number(o.added) : QString();
    row.config = o.config;
    row.backup = o.backupPath.isEmpty() ? QString() : QDir::toNativeSeparators(o.backupPath);
    row.seconds = QString::number((ms + 500) / 1000);
    row.message = o.message;
}

bool FleetRunOp::writeReport()
{
    if (reportPath_.isEmpty() || reportFailed())
        return !reportFailed();
    const QString error = files::save(reportPath_, fleet_report::write(rows_));
    if (error.isEmpty())
        return true;
    reportError_ = error;
    log(error);
    return false;
}

void FleetRunOp::finishRun()
{
    // Keys left with no modem to work them: the modem's problem is theirs.
    if (!queue_.isEmpty() && !cancelRequested() && !reportFailed()) {
        modemFailed_ = true;
        for (int index : std::as_const(queue_))
            rows_[rowOf_.at(index)].message =
                texts::kFleetModemDown + (lastModemProblem_.isEmpty() ? QString() : QStringLiteral(": ") + lastModemProblem_);
    }
    // The report says where the run stopped: the keys not started keep "пропущен".
    writeReport();
    QStringList out;
    if (reportFailed())
        out << reportError_;
    if (cancelRequested()) {
        finish(Outcome::Cancelled, out);
        return;
    }
    if (reportFailed() || backupFailed_) {
        finish(Outcome::NotSaved, out);
        return;
    }
    if (modemFailed_) {
        finish(Outcome::NoAnswer, out);
        return;
    }
    finish(allDone() ? Outcome::Done : Outcome::Differs, out);
}

}  // namespace ops
