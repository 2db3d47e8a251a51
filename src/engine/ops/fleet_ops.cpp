#include "engine/ops/fleet_ops.h"

#include "engine/files/backup_file.h"
#include "engine/files/file_io.h"
#include "engine/link/modem_script.h"
#include "engine/ops/command_op.h"
#include "engine/ops/key_compare.h"
#include "engine/ops/key_jobs.h"
#include "engine/ops/link_ops.h"
#include "engine/ops/read_ops.h"
#include "engine/values/conf_block.h"
#include "engine/values/texts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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
    return QDir(backupDir).filePath(fleet::folderName(site));
}

QString newestBackup(const QString& backupDir, const QString& site, const QDateTime& notAfter)
{
    // The names are the times they were taken, "-2", "-3" ... after the
    // time for more in one second: the latest time, then the highest suffix.
    static const QRegularExpression named(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d-\\d{6})(?:-(\\d{1,9}))?\\.json$"));
    const QString limit = notAfter.isValid() ? notAfter.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) : QString();
    const QDir folder(siteFolder(backupDir, site));
    QString newest;
    std::pair<QString, int> newestAt;
    for (const QString& file : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QRegularExpressionMatch m = named.match(file);
        if (!m.hasMatch() || (!limit.isEmpty() && m.captured(1) > limit))
            continue;
        const std::pair<QString, int> at{m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()};
        if (newest.isEmpty() || at > newestAt) {
            newest = file;
            newestAt = at;
        }
    }
    return newest.isEmpty() ? QString() : folder.filePath(newest);
}

fleet_report::Row carriedRow(const fleet::Key& key, const fleet_report::Row& earlier, const QString& backupDir)
{
    fleet_report::Row row = earlier;
    row.site = key.site;
    row.number = key.number;
    if (row.backup.isEmpty() && !backupDir.isEmpty()) {
        // "Когда" as the run writes it, or as a spreadsheet re-saved it.
        QDateTime when;
        for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd H:mm:ss", "yyyy-MM-dd H:mm", "dd.MM.yyyy H:mm:ss",
                                   "dd.MM.yyyy H:mm"}) {
            when = QDateTime::fromString(earlier.when.trimmed(), QString::fromLatin1(format));
            if (when.isValid())
                break;
        }
        // A time without seconds stands for its whole minute.
        if (when.isValid() && when.time().second() == 0 && !earlier.when.trimmed().contains(QRegularExpression(QStringLiteral(":\\d\\d:"))))
            when = when.addSecs(59);
        if (when.isValid())
            row.backup = QDir::toNativeSeparators(newestBackup(backupDir, key.site, when));
    }
    return row;
}

FleetPick pickFleetKeys(const QList<fleet::Key>& keys, const FleetPickRules& rules)
{
    auto earlierRow = [&](const QString& site) -> const fleet_report::Row* {
        for (const fleet_report::Row& r : rules.earlier)
            if (r.site == site)
                return &r;
        return nullptr;
    };
    FleetPick pick;
    for (const fleet::Key& k : keys) {
        if (!rules.onlySites.isEmpty() && !rules.onlySites.contains(k.site))
            continue;
        fleet_report::Row skipped;
        skipped.site = k.site;
        skipped.number = k.number;
        skipped.result = fleet_report::kSkipped;
        if (k.bad) {
            skipped.message = texts::kFleetBadLines.arg(k.line);
            pick.standing << skipped;
            ++pick.bad;
        } else if (rules.sync && k.listPath.isEmpty() && k.configPath.isEmpty()) {
            skipped.message = texts::kFleetNothingForKey;
            pick.standing << skipped;
            ++pick.nothing;
        } else if (const fleet_report::Row* r = earlierRow(k.site); rules.onlyFailed && r && r->result == fleet_report::kDone) {
            // The site and key number from the file (a spreadsheet may have
            // spoilt the report's).
            pick.standing << carriedRow(k, *r, rules.backupDir);
            ++pick.done;
        } else {
            pick.keys << k;
            pick.rows << skipped;
            continue;
        }
        pick.rows << pick.standing.constLast();
    }
    return pick;
}

QString modemDownText(const QString& why)
{
    if (why == texts::kFleetModemSilent || why == texts::kModemSilent)
        return texts::kFleetModemSilent;
    return why.isEmpty() ? texts::kFleetModemDown : texts::kFleetModemDown + QStringLiteral(": ") + why;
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

void FleetTurnOp::heed(QStringList mayCall)
{
    mayCall_ = std::move(mayCall);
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
    const EngineCore& e = engine();
    if (e.Port_opened && e.Link_up && !e.Direct_mode && !e.Device_ready && (!e.Modem().idle() || e.Modem().serverState() != LinkState::Server::None))
        finishTearDown();
    else
        connectKey();
}

void FleetTurnOp::finishTearDown()
{
    auto* unlink = new ModemUnlinkOp(facade(), kTearDownMs);
    run(unlink, [this, unlink](const Result&) {
        if (cancelRequested()) {
            stopped();
            return;
        }
        if (!unlink->stoppedServer()) {
            // Still unfinished: a silent modem is the modem's failure.
            run(new ModemCheckOp(facade()), [this](const Result& c) {
                if (c.outcome != Outcome::Done) {
                    outcome_.modemFault = true;
                    outcome_.result = fleet_report::kSkipped;
                    outcome_.message = texts::kFleetModemSilent;
                    finish(Outcome::Done);
                } else {
                    connectKey();  // ends at once as the modem's failure when the steps still run
                }
            });
            return;
        }
        auto* quiet = new GoodbyeOp(facade(), true);
        quiet->onlyOwedAnswer();
        run(quiet, [this](const Result&) { cancelRequested() ? stopped() : connectKey(); });
    });
}

void FleetTurnOp::connectKey()
{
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
            outcome_.identified = mayCall_.isEmpty();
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

void FleetTurnOp::onCancel()
{
    if (!hangingUp_ && current() && current()->isRunning())
        current()->cancelWithin(kStopGraceMs);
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
    // row's password opens it, and its device number is the fleet file's and
    // that of the site's last backup; a key whose SMS came late may have
    // dialled in instead. With neither to go by while such a key may still
    // call, the key is only backed up.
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
        bool told = false;  // the key's device number was checked against a reference
        if (key_.deviceNumber >= 0) {
            if (deviceNumber(block_) != key_.deviceNumber) {
                outcome_.identified = false;
                conclude(fleet_report::kRefused, texts::kFleetOtherKeyByFile.arg(deviceNumber(block_)).arg(key_.deviceNumber));
                return;
            }
            told = true;
        }
        if (!settings_.backupDir.isEmpty()) {
            if (const QString last = newestBackup(settings_.backupDir, key_.site); !last.isEmpty()) {
                const backup::ReadResult earlier = backup::read(last);
                if (earlier.ok() && earlier.backup.block.size() == qsizetype(conf::kSize)) {
                    if (deviceNumber(earlier.backup.block) != deviceNumber(block_)) {
                        outcome_.identified = false;
                        conclude(fleet_report::kRefused,
                                 texts::kFleetOtherKey.arg(deviceNumber(block_)).arg(deviceNumber(earlier.backup.block)));
                        return;
                    }
                    told = true;
                }
            }
        }
        unchecked_ = !told && !mayCall_.isEmpty();
        outcome_.identified = !unchecked_;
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
            // A key that may be another site's is kept aside: a later night
            // must not take it for this site's key.
            const QString folder = unchecked_ ? QDir(siteFolder(settings_.backupDir, key_.site)).filePath(texts::kFleetUncheckedFolder)
                                              : siteFolder(settings_.backupDir, key_.site);
            const QDateTime taken = settings_.now();
            QString error;
            // The backup folder itself is never made here: one gone mid-run
            // (a share unmounted) would make every key's backup its first.
            if (!QFileInfo(settings_.backupDir).isDir()) {
                const QString shown = QDir::toNativeSeparators(settings_.backupDir);
                error = files::saveMessage(settings_.backupDir, texts::kNoFolder.arg(shown));
            } else if (!QDir().mkpath(folder)) {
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
        if (unchecked_) {
            // Kept, and nothing written: it may be another site's key.
            QStringList sites;
            for (const QString& site : std::as_const(mayCall_))
                sites << texts::kFleetSiteQuoted.arg(site);
            const QString who = sites.join(QStringLiteral(", "));
            conclude(fleet_report::kUnchecked,
                     settings_.sync ? texts::kFleetMayBeOtherNotChanged.arg(who) : texts::kFleetMayBeOther.arg(who));
            return;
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
    hangingUp_ = true;
    if (!engine().Port_opened) {
        finish(Outcome::Done);  // the port is gone: nothing to tear down
        return;
    }
    // Every answer of the tear-down is waited for, the last one too, so that
    // none reaches the next key's bring-up. After a stop request a modem that
    // leaves its first answer out holds the program no longer.
    auto* unlink = new ModemUnlinkOp(facade(), kTearDownMs);
    if (cancelRequested())
        unlink->firstAnswerWithin(kStopAnswerMs);
    run(unlink, [this, unlink](const Result& r) {
        if (unlink->unanswered()) {
            outcome_.silentAtStop = true;
            auto* quiet = new GoodbyeOp(facade());
            quiet->firstAnswerWithin(0);
            run(quiet, [this](const Result&) { finish(Outcome::Done); });
            return;
        }
        if (r.outcome == Outcome::NoAnswer && !cancelRequested() && engine().Port_opened) {
            checkModem();
            return;
        }
        auto* quiet = new GoodbyeOp(facade(), unlink->stoppedServer());
        quiet->onlyOwedAnswer();
        run(quiet, [this](const Result&) { finish(Outcome::Done); });
    });
}

void FleetTurnOp::checkModem()
{
    run(new ModemCheckOp(facade()), [this](const Result& c) {
        if (c.outcome == Outcome::Done)
            finish(Outcome::Done);  // it answers: the key's result stands
        else
            modemSilent();
    });
}

void FleetTurnOp::modemSilent()
{
    // A step that timed out, a call that never came, the modem's own failure:
    // the silent modem cut the turn short, and the key is still to do. A
    // result the key gave stands; the modem goes out of service after it.
    const bool cutShort = outcome_.modemFault || outcome_.result == fleet_report::kInterrupted ||
                          outcome_.result == fleet_report::kNotJoined;
    if (cutShort) {
        outcome_.modemFault = true;
        outcome_.result = fleet_report::kSkipped;
        outcome_.message = texts::kFleetModemSilent;
    } else {
        outcome_.modemDown = true;
    }
    finish(Outcome::Done);
}

// ---------------------------------------------------------------- the modem check

void ModemCheckOp::begin()
{
    if (!engine().Port_opened || !engine().Link_up || engine().Direct_mode) {
        finish(Outcome::LinkLost, texts::kNoModemOnPort.arg(engine().Port_name));
        return;
    }
    subscribe();
    ask(modem_script::kAttention);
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
    const EngineCore& e = engine();
    if (e.Port_opened && e.Link_up && !e.Direct_mode) {
        // Found before and out of service since: it must answer now, not be
        // taken for working because it answered once.
        run(new ModemCheckOp(facade()), [this](const Result& r) {
            if (r.outcome == Outcome::Cancelled || cancelRequested()) {
                finish(Outcome::Cancelled);
                return;
            }
            if (r.outcome != Outcome::Done) {
                failed(r.texts.join(QStringLiteral("; ")));
                return;
            }
            notJoinedInARow_ = 0;
            run(new GoodbyeOp(facade()), [this](const Result&) { takeKey(); });
        });
        return;
    }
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
    if (index < 0 && !run_.underWay_.isEmpty() && run_.isRunning() && !run_.cancelRequested() && !run_.backupFailed_) {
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
    FleetSettings settings = run_.settings();
    settings.serverPort = run_.nextPort();
    // The keys that did not join on this modem and were told the same port
    // may dial into this turn.
    QStringList mayCall;
    for (const MayCall& m : std::as_const(mayCall_))
        if (m.index != index && m.port == settings.serverPort && !mayCall.contains(run_.keys_.at(m.index).site))
            mayCall << run_.keys_.at(m.index).site;
    auto* turn = new FleetTurnOp(facade(), key, settings);
    turn->heed(mayCall);
    connect(turn, &FleetTurnOp::step, this, [this, turn, index, site = key.site](const QString& step) {
        run_.turnAt(index, step, turn->outcome().backupPath);
        emit run_.turnStep(run_.progress(site, step));
    });
    connect(turn, &FleetTurnOp::callWaitLeft, this, [this, site = key.site](int seconds) {
        emit run_.callCountdown(run_.progress(site, texts::kFleetCallWaitLeft.arg(seconds)));
    });
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    run(turn, [this, turn, index, clock, port = settings.serverPort](const Result&) {
        const TurnOutcome& o = turn->outcome();
        if (o.silentAtStop)
            run_.silentAtStop_ << &facade();
        // The log says "Модем не отвечает" where the report says "модем не отвечает".
        const QString why = o.message == texts::kFleetModemSilent ? texts::kModemSilent : o.message;
        if (o.modemFault) {
            run_.giveBack(index, why);
            failed(why);
            return;
        }
        // A key that was not heard from (it did not join, or another key
        // may have joined in its place) may call later, to the port its SMS
        // named; one that joined has had its SMSs.
        if (o.identified)
            mayCall_.removeIf([index](const MayCall& m) { return m.index == index; });
        else
            mayCall_ << MayCall{index, port};
        broken_ = false;
        notJoinedInARow_ = o.result == fleet_report::kNotJoined ? notJoinedInARow_ + 1 : 0;
        run_.turnEnded(index, o, clock->elapsed());
        if (o.modemDown)
            failed(texts::kModemSilent);
        else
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
    // A silent modem being asked again holds the stop no longer than a
    // command the key leaves unanswered.
    if (auto* check = qobject_cast<ModemCheckOp*>(current())) {
        check->cancelWithin(kStopGraceMs);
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
    if (!isRunning() || cancelRequested() || reportFailed() || backupFailed_ || queue_.isEmpty())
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
    // Not done yet, as it was before its turn.
    rows_[rowOf_.at(index)].result = fleet_report::kSkipped;
    rows_[rowOf_.at(index)].message = modemDownText(why);
}

void FleetRunOp::turnAt(int index, const QString& step, const QString& backupPath)
{
    fleet_report::Row& row = rows_[rowOf_.at(index)];
    row.result = fleet_report::kInterrupted;
    row.when = nowText();
    row.backup = backupPath.isEmpty() ? QString() : QDir::toNativeSeparators(backupPath);
    row.message = texts::kFleetAtStep.arg(step, texts::kFleetTurnCut);
    writeReport();
}

QString FleetRunOp::nextPort()
{
    const int first = settings_.serverPort.toInt();
    const int turn = turnsStarted_++;
    if (settings_.serverPortLast <= first)
        return settings_.serverPort;
    return QString::number(first + turn % (settings_.serverPortLast - first + 1));
}

void FleetRunOp::turnEnded(int index, const TurnOutcome& o, qint64 ms)
{
    underWay_.removeAll(index);
    if (o.backupFailed && !backupFailed_) {
        // A disk that took no backup takes no other: the keys left are not called.
        backupFailed_ = true;
        backupFailedSite_ = keys_.at(index).site;
    }
    ++ended_;
    turnMsTotal_ += ms;
    record(index, o, ms);
    // A key that did not join is tried again after the others; so is, once,
    // one that could not be told from a key that may have dialled in instead
    // (its backup, kept aside, is no reference for the next try).
    if (o.result == fleet_report::kNotJoined && tries_.at(index) <= settings_.retries)
        queue_ << index;
    if (o.result == fleet_report::kUnchecked && !uncheckedAgain_.contains(index)) {
        uncheckedAgain_ << index;
        queue_ << index;
    }
    // On file first: a key said done is in the report, whatever happens next.
    writeReport();
    emit keyEnded(rows_.at(rowOf_.at(index)));
}

QString FleetProgress::siteStep() const { return texts::kFleetTurnStep.arg(site, step); }

QString FleetProgress::text() const { return count + QStringLiteral(" — ") + siteStep(); }

FleetProgress FleetRunOp::progress(const QString& site, const QString& step) const
{
    const int done = ended_ + int(underWay_.size());
    const int total = ended_ + int(underWay_.size() + queue_.size());
    FleetProgress p;
    p.index = ended_ + 1;
    p.total = int(keys_.size());
    p.site = site;
    p.step = step;
    p.count = texts::kFleetProgressFirst.arg(done).arg(total);
    if (ended_ > 0 && !queue_.isEmpty()) {
        // Each modem works its own keys: the time left shrinks with their number.
        const qsizetype working = std::max<qsizetype>(1, std::count_if(modems_.begin(), modems_.end(), [](const auto& m) {
                                                              return m && m->isRunning() && !m->broken();
                                                          }));
        p.count = texts::kFleetProgress.arg(done).arg(total).arg(
            durationText(turnMsTotal_ / ended_ * qint64(queue_.size()) / working));
    }
    return p;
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
    if (backupFailed_ && !cancelRequested())
        for (int index : std::as_const(queue_))
            rows_[rowOf_.at(index)].message = texts::kFleetStoppedNoBackup.arg(backupFailedSite_);
    // Keys left with no modem to work them: the modem's problem is theirs.
    if (!queue_.isEmpty() && !cancelRequested() && !reportFailed() && !backupFailed_) {
        modemFailed_ = true;
        for (int index : std::as_const(queue_))
            rows_[rowOf_.at(index)].message = modemDownText(lastModemProblem_);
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
