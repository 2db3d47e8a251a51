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
        if (r.outcome == Outcome::Done) {
            linked_ = true;
            if (cancelRequested())
                conclude(fleet_report::kInterrupted, texts::kFleetAtStep.arg(step_, texts::kFleetStopRequested));
            else
                whichKey();
        } else if (r.outcome == Outcome::Cancelled) {
            conclude(fleet_report::kInterrupted, texts::kFleetAtStep.arg(step_, texts::kFleetStopRequested));
        } else if (connect->modemFault()) {
            outcome_.modemFault = true;
            conclude(fleet_report::kSkipped, texts::kFleetModemDown + QStringLiteral(": ") + r.texts.join(QStringLiteral("; ")));
        } else {
            conclude(fleet_report::kNotJoined, r.texts.join(QStringLiteral("; ")));
        }
    });
}

void FleetTurnOp::failed(const QString& stepName, const Result& r)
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
    conclude(fleet_report::kInterrupted, texts::kFleetAtStep.arg(stepName, why));
}

void FleetTurnOp::whichKey()
{
    // Before anything else: the key that joined must be the one called. The
    // row's password opens it, and its device number is that of the site's
    // last backup; a key whose SMS came late may have dialled in instead.
    enter(texts::kFleetStepWhichKey);
    auto* config = new ReadConfigOp(facade());
    run(config, [this, config](const Result& r) {
        if (r.outcome == Outcome::Refused) {
            conclude(fleet_report::kRefused, texts::kFleetWrongPassword);
            return;
        }
        if (r.outcome != Outcome::Done) {
            failed(step_, r);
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
            conclude(fleet_report::kInterrupted, texts::kFleetAtStep.arg(step_, texts::kFleetStopRequested));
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
            failed(step_, r);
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
            conclude(fleet_report::kInterrupted, texts::kFleetAtStep.arg(step_, texts::kFleetStopRequested));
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
    // The fleet file is the instruction: its deletions need no question.
    sync->askBeforeDeleting([](const QStringList&, std::function<void(bool)> answer) { answer(true); });
    run(sync, [this, plan](const Result& r) {
        if (r.outcome != Outcome::Done) {
            failed(step_, r);
            return;
        }
        outcome_.removed = int(plan.remove.size());
        outcome_.added = int(plan.add.size());
        outcome_.inKey = int(key_.numbers.size());
        if (cancelRequested()) {
            conclude(fleet_report::kInterrupted, texts::kFleetAtStep.arg(step_, texts::kFleetStopRequested));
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
            failed(step_, r);
            return;
        }
        enter(texts::kFleetStepVerify);
        auto* check = new ReadConfigOp(facade());
        run(check, [this, check, want](const Result& c) {
            if (c.outcome != Outcome::Done) {
                failed(step_, c);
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

// ---------------------------------------------------------------- the run

FleetRunOp::FleetRunOp(KeyEngine& engine, QList<fleet::Key> keys, FleetSettings settings, QString reportPath,
                       QList<fleet_report::Row> carried, QObject* parent)
    : CompositeOperation(engine, parent), keys_(std::move(keys)), settings_(std::move(settings)),
      reportPath_(std::move(reportPath)), rows_(std::move(carried))
{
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
    }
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
    // The modem is found first; a server left up by a killed run or a power
    // cut is torn down before the first key.
    auto* probe = new ProbeOp(facade(), settings_.searchMs);
    run(probe, [this, probe](const Result& r) {
        if (r.outcome == Outcome::Cancelled) {
            finishRun();
            return;
        }
        if (r.outcome != Outcome::Done || probe->found() != ProbeOp::Found::Modem) {
            modemFailed_ = true;
            QString why = r.texts.join(QStringLiteral("; "));
            if (r.outcome == Outcome::Done)
                why = texts::kNoModemOnPort.arg(engine().Port_name);
            log(why);
            for (int i : queue_)
                rows_[rowOf_.at(i)].message = texts::kFleetModemDown + QStringLiteral(": ") + why;
            queue_.clear();
            finishRun();
            return;
        }
        run(new GoodbyeOp(facade()), [this](const Result&) { startKeys(); });
    });
}

void FleetRunOp::startKeys()
{
    if (!writeReport()) {
        finishRun();
        return;
    }
    nextKey();
}

QString FleetRunOp::remaining() const
{
    const int left = int(queue_.size());
    if (ended_ == 0 || left == 0)
        return {};
    return durationText(turnMsTotal_ / ended_ * left);
}

void FleetRunOp::nextKey()
{
    if (cancelRequested() || modemFailed_ || reportFailed()) {
        finishRun();
        return;
    }
    if (queue_.isEmpty()) {
        if (notJoined_.isEmpty() || round_ >= settings_.retries) {
            finishRun();
            return;
        }
        ++round_;
        queue_ = std::exchange(notJoined_, {});
    }
    const int index = queue_.takeFirst();
    const fleet::Key& key = keys_.at(index);
    const int done = ended_ + 1;
    const int total = ended_ + 1 + int(queue_.size());
    const QString where = remaining().isEmpty() ? texts::kFleetProgressFirst.arg(done).arg(total)
                                                : texts::kFleetProgress.arg(done).arg(total).arg(remaining());
    auto* turn = new FleetTurnOp(facade(), key, settings_);
    connect(turn, &FleetTurnOp::step, this, [this, done, total, where, site = key.site](const QString& step) {
        emit turnStep(done, total, where + QStringLiteral(" — ") + texts::kFleetTurnStep.arg(site, step));
    });
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    currentKey_ = index;
    run(turn, [this, turn, index, clock](const Result&) {
        currentKey_ = -1;
        const TurnOutcome& o = turn->outcome();
        if (o.modemFault) {
            // Not the key's fault: it stays to do, and with the only modem
            // gone the run ends with it.
            modemFailed_ = true;
            queue_.prepend(index);
            for (int i : queue_)
                rows_[rowOf_.at(i)].message = o.message;
            finishRun();
            return;
        }
        if (o.result == fleet_report::kNotJoined && round_ < settings_.retries)
            notJoined_ << index;
        if (o.backupFailed)
            backupFailed_ = true;
        ++ended_;
        turnMsTotal_ += clock->elapsed();
        record(index, o, clock->elapsed());
        if (!writeReport()) {
            finishRun();
            return;
        }
        nextKey();
    });
}

void FleetRunOp::onAbort()
{
    if (currentKey_ >= 0) {
        fleet_report::Row& row = rows_[rowOf_.at(currentKey_)];
        row.result = fleet_report::kInterrupted;
        row.when = settings_.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        row.message = texts::kFleetStopRequested;
        currentKey_ = -1;
    }
    if (!reportFailed())
        writeReport();
    CompositeOperation::onAbort();
}

void FleetRunOp::record(int index, const TurnOutcome& o, qint64 ms)
{
    fleet_report::Row& row = rows_[rowOf_.at(index)];
    row.result = o.result;
    row.when = settings_.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    row.inKey = o.inKey >= 0 ? QString::number(o.inKey) : QString();
    const bool changed = o.removed || o.added;
    row.removed = changed || o.result == fleet_report::kDone ? QString::number(o.removed) : QString();
    row.added = changed || o.result == fleet_report::kDone ? QString::number(o.added) : QString();
    row.config = o.config;
    row.backup = o.backupPath.isEmpty() ? QString() : QDir::toNativeSeparators(o.backupPath);
    row.seconds = QString::number((ms + 500) / 1000);
    row.message = o.message;
    emit keyEnded(row);
}

bool FleetRunOp::writeReport()
{
    if (reportPath_.isEmpty())
        return true;
    const QString error = files::save(reportPath_, fleet_report::write(rows_));
    if (error.isEmpty())
        return true;
    reportError_ = error;
    log(error);
    return false;
}

void FleetRunOp::finishRun()
{
    // The report says where the run stopped: the keys not started keep "пропущен".
    if (!reportFailed())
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
