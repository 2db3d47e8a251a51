/*
 * Carries out the whole-key jobs as chains of child operations: each step is started by run from
 * the completion callback of the step before, so only one command is in flight at a time. BackupOp
 * reads the list and then the block, and writes a file. RestoreOp reads the key, asks before
 * deleting, erases, adds the numbers one by one, writes the block and then verifies it. SyncOp
 * plans commands from the key's list and the file, sends them one at a time, then reads the list
 * back and compares. Restore and sync both pass through whenAllowed before their first change to
 * the key, and after that change they end through finishHalfway.
 */
#include "engine/ops/key_jobs.h"

#include "engine/values/plural.h"
#include "engine/ops/command_op.h"
#include "engine/ops/read_ops.h"
#include "engine/values/texts.h"

#include <QDir>
#include <QPointer>

namespace ops {

namespace {
// Passes n with the three noun forms to ru::count, so the count and its matching noun form come
// out as one string.
QString numbersText(qsizetype n)
{
    return ru::count(n, texts::kNumberOne, texts::kNumberFew, texts::kNumberMany);
}
}  // namespace

// SyncOp passes the whole file's record count here, not only the numbers that were sent.
QString listMatchesText(qsizetype count)
{
    return texts::kListMatchesFile.arg(numbersText(count));
}

namespace {
// "2 записи не передаются".
QString unsentCountText(qsizetype count)
{
    // The first call gives the count with its noun, and the second gives only the verb form.
    // kNotSentMany is given for both of its last forms, so only singular and plural differ.
    return QStringLiteral("%1 %2").arg(
        ru::count(count, texts::kRecordOne, texts::kRecordFew, texts::kRecordMany),
        ru::plural(count, texts::kNotSentOne, texts::kNotSentMany, texts::kNotSentMany));
}
}  // namespace

// The count is the number of lines that unsentTexts produced.
QString listUnsentText(qsizetype count)
{
    return texts::kListDiffersFromFile.arg(unsentCountText(count));
}

// ---------------------------------------------------------------- deletions asked for

void ListChangingOp::whenAllowed(const SyncPlan& plan, const QString& declined, std::function<void()> go)
{
    // A plan without deletions is neither logged nor asked about, and go runs at once inside the
    // caller's own callback.
    if (plan.remove.isEmpty()) {
        go();
        return;
    }
    // The plan lines go to the log even when no consent handler is set, so any deletion that goes
    // ahead unasked is still recorded.
    const QStringList lines = planText(plan);
    for (const QString& line : lines)
        log(line);
    if (!consent_) {
        go();
        return;
    }
    // The answer may come long after the question (a dialog on screen). The QPointer and the
    // isRunning check drop an answer that arrives after the job was destroyed, cancelled or ended
    // for any other reason.
    QPointer<ListChangingOp> self(this);
    consent_(lines, [self, declined, go = std::move(go)](bool allowed) {
        if (!self || !self->isRunning())
            return;
        // A refusal ends the job with a plain finish, not a half-way one, because nothing has been
        // sent to the key yet.
        if (allowed)
            go();
        else
            self->finish(Outcome::Declined, declined);
    });
}

// ---------------------------------------------------------------- backup

BackupOp::BackupOp(KeyEngine& engine, QString path, std::function<QDateTime()> now, QObject* parent)
    : CompositeOperation(engine, parent),
      path_(std::move(path)),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
{
}

void BackupOp::begin()
{
    // This is read without a reference list, unlike the reads in restore and sync.
    auto* numbers = new ConfirmedReadOp(facade());
    // The trailing true forwards this first read's progress as the backup's own progress. The
    // block read after it reports none.
    run(numbers, [this, numbers](const Result& r) {
        // A read that completed while a cancel was pending is turned into Cancelled, so the file
        // is not written. The key was only read, so the job does not end half-way.
        if (r.outcome != Outcome::Done || cancelRequested()) {
            finish(r.outcome == Outcome::Done ? Outcome::Cancelled : r.outcome, r.texts);
            return;
        }
        backup_.numbers = numbers->numbers();
        auto* config = new ConfirmedConfigOp(facade());
        run(config, [this, config](const Result& c) {
            if (c.outcome != Outcome::Done) {
                finish(c.outcome, c.texts);
                return;
            }
            backup_.block = config->block();
            // The time and the port are taken only after both reads have succeeded.
            backup_.taken = now_();
            backup_.port = session().portName();
            // backup::write returns an empty string on success and the error text otherwise.
            if (const QString error = backup::write(path_, backup_); !error.isEmpty()) {
                finish(Outcome::NotSaved, error);
                return;
            }
            // The message names the path with native separators and the count of saved numbers,
            // for example "3 номера" for three.
            finish(Outcome::Done, texts::kBackupSaved
                                      .arg(QDir::toNativeSeparators(path_), numbersText(backup_.numbers.size())));
        });
    }, true);
}

// ---------------------------------------------------------------- restore

RestoreOp::RestoreOp(KeyEngine& engine, backup::Backup backup, quint16 keyPassword, QObject* parent)
    : ListChangingOp(engine, parent), backup_(std::move(backup)), numbers_(splitSendable(backup_.numbers)),
      password_(keyPassword)
{
}

void RestoreOp::begin()
{
    // A restore needs the full 60-byte block. A backup without it is refused before the key is
    // even read.
    if (backup_.block.size() != 60) {
        finish(Outcome::BadInput, texts::kBackupHasNoConfig);
        return;
    }
    // The key's list first: the numbers it holds and the backup does not are
    // lost by the restore, and that is asked for before anything changes.
    auto* numbers = new ConfirmedReadOp(facade(), backup_.numbers);
    run(numbers, [this, numbers](const Result& r) {
        if (r.outcome != Outcome::Done) {
            QStringList texts = r.texts;
            // A cancelled read has changed nothing, so a line saying the key is unchanged is
            // added.
            if (r.outcome == Outcome::Cancelled)
                texts << texts::kRestoreStoppedKeyUnchanged;
            finish(r.outcome, texts);
            return;
        }
        // The key's list is used unsplit here, so its short numbers and second records also count
        // as deletions: the erase removes them too. The plan is only shown and asked about. The
        // restore itself always erases everything and adds the backup's sendable numbers.
        whenAllowed(planSync(numbers->numbers(), numbers_.sendable),
                    texts::kRestoreNotStartedEraseNotConfirmed,
                    [this] { erase(); });
    });
}

void RestoreOp::erase()
{
    // The progress scale is the count of numbers to add, the same scale that addNext and
    // writeConfig use.
    emit progress(0, int(numbers_.sendable.size()), texts::kErasingNumbersProgress);
    // This is the last point at which a cancel leaves the key unchanged, and the text says so.
    if (cancelRequested()) {
        finishHalfway(Outcome::Cancelled, {texts::kRestoreStoppedKeyUnchanged});
        return;
    }
    // If the erase is not confirmed, the key may or may not have been erased. stop adds that note
    // to the child's texts.
    run(new CommandOp(facade(), KeyCommand::erase()), [this](const Result& r) {
        if (r.outcome != Outcome::Done) {
            stop(r, texts::kEraseNotConfirmed);
            return;
        }
        addNext();
    });
}

// For example, with added_ at 3 and 10 sendable numbers, this gives the verb form for 3, the count
// "3" with its noun, and the total 10.
QString RestoreOp::howFarAdding() const
{
    return texts::kErasedAddedOf
        .arg(ru::plural(added_, texts::kAddedOne, texts::kAddedMany, texts::kAddedMany),
             numbersText(added_))
        .arg(numbers_.sendable.size());
}

void RestoreOp::addNext()
{
    // added_ both indexes the sendable list and counts the confirmed additions. When it reaches
    // the list's size, the block is written next. An empty list goes straight to writeConfig.
    if (added_ == numbers_.sendable.size()) {
        writeConfig();
        return;
    }
    const KeyNumber& n = numbers_.sendable.at(added_);
    emit progress(added_, int(numbers_.sendable.size()), texts::kAddingNumberProgress.arg(n.number));
    if (cancelRequested()) {
        // Cancelled with no texts of its own: stop keeps this outcome and adds only the how-far
        // line.
        stop(Result{Outcome::Cancelled, {}}, howFarAdding());
        return;
    }
    // Each addition is sent only after the one before it is confirmed. The first failure stops the
    // restore, so added_ is exactly the number of additions the key confirmed.
    run(new CommandOp(facade(), KeyCommand::add(n.number, n.apartment)), [this](const Result& r) {
        if (r.outcome != Outcome::Done) {
            stop(r, howFarAdding());
            return;
        }
        ++added_;
        addNext();
    });
}

void RestoreOp::writeConfig()
{
    // Progress now shows every number as added, with only the block still to go.
    emit progress(added_, int(numbers_.sendable.size()), texts::kWritingConfigProgress);
    if (cancelRequested()) {
        // When cancelled here, the numbers are in the key and the block is not, and the text says
        // exactly that.
        stop(Result{Outcome::Cancelled, {}}, texts::kNumbersWrittenConfigNot.arg(numbersText(added_)));
        return;
    }
    // The key keeps its own password: the block carries the one it knows.
    run(new CommandOp(facade(), KeyCommand::writeConfig(withPassword(backup_.block, password_))), [this](const Result& r) {
        if (r.outcome != Outcome::Done) {
            stop(r, texts::kNumbersWrittenConfigNot.arg(numbersText(added_)));
            return;
        }
        // When cancelled here, everything is written and only the verification is skipped.
        if (cancelRequested()) {
            stop(Result{Outcome::Cancelled, {}}, texts::kWrittenNotChecked);
            return;
        }
        verify();
    });
}

void RestoreOp::verify()
{
    // Copied into both nested callbacks, so each one holds its own text.
    const QString unchecked = texts::kWrittenNotChecked;
    auto* numbers = new ConfirmedReadOp(facade(), numbers_.sendable);
    run(numbers, [this, numbers, unchecked](const Result& r) {
        if (r.outcome != Outcome::Done) {
            stop(r, unchecked);
            return;
        }
        // Kept in a member because the comparison runs in the block read's callback, after a
        // second child operation.
        readBack_ = numbers->numbers();
        // What was written is what the key should hold: one read equal to it
        // is proof enough; any other block is read until two reads agree.
        auto* config = new ConfirmedConfigOp(facade(), withPassword(backup_.block, password_));
        run(config, [this, config, unchecked](const Result& c) {
            if (c.outcome != Outcome::Done) {
                stop(c, unchecked);
                return;
            }
            // The read-back is split the same way as the backup, so records no command carries are
            // compared only with each other.
            const SplitList key = splitSendable(readBack_);
            QStringList texts = describe(compareNumbers(key.sendable, numbers_.sendable), texts::kInBackup);
            // compareBlocks leaves the password out, so the key keeping its own password adds no
            // line here. That fact is noted separately below.
            texts << compareBlocks(config->block(), backup_.block, texts::kInBackup);
            const QStringList unsent = unsentTexts(key.unsent, numbers_.unsent, texts::kInBackup);
            // The result is Done only when the sendable lists, the block settings and the unsent
            // records all match. Unsent records alone make the result Differs, even though every
            // command succeeded.
            const bool same = texts.isEmpty() && unsent.isEmpty();
            if (same)
                texts << texts::kKeyMatchesBackup;
            if (!unsent.isEmpty())
                texts << unsent << texts::kKeyDiffersFromBackup.arg(unsentCountText(unsent.size()));
            // The note on the kept password never changes the outcome.
            const quint16 saved = blockPassword(backup_.block);
            if (saved != password_)
                texts << texts::kKeyKeptPassword.arg(saved);
            finish(same ? Outcome::Done : Outcome::Differs, texts);
        });
    });
}

// Every failure after the erase command has gone out ends here. The child's texts come first, then
// the line saying how far the restore got.
void RestoreOp::stop(const Result& why, const QString& howFar)
{
    QStringList texts = why.texts;
    texts << texts::kRestoreStopped.arg(howFar);
    // Stopped half-way is never a success, whatever the last step said.
    finishHalfway(why.outcome == Outcome::Done ? Outcome::Cancelled : why.outcome, texts);
}

// ---------------------------------------------------------------- configuration write

WriteConfigOp::WriteConfigOp(KeyEngine& engine, QByteArray block, QObject* parent)
    : CompositeOperation(engine, parent), block_(std::move(block))
{
}

void WriteConfigOp::begin()
{
    // A write that fails ends with the child's outcome and texts, not marked half-way.
    run(new CommandOp(facade(), KeyCommand::writeConfig(block_)), [this](const Result& r) {
        if (r.outcome != Outcome::Done) {
            finish(r.outcome, r.texts);
            return;
        }
        // The block was confirmed written, so a cancel here ends half-way without the check.
        if (cancelRequested()) {
            finishHalfway(Outcome::Cancelled, {texts::kConfigWrittenNotChecked});
            return;
        }
        // "CONFW" may be a late answer to an earlier write, and a byte may
        // have changed on its way to the key: what the key holds is read back.
        auto* check = new ConfirmedConfigOp(facade(), block_);
        run(check, [this, check](const Result& c) {
            if (c.outcome != Outcome::Done) {
                // The key took the block: a read-back it refuses (an answer
                // garbled on the way) is no refusal of the write.
                QStringList texts = c.texts;
                texts << texts::kConfigWrittenNotChecked;
                // Outcomes other than Refused pass through unchanged, and the end is always
                // half-way.
                finishHalfway(c.outcome == Outcome::Refused ? Outcome::NoAnswer : c.outcome, texts);
                return;
            }
            // This comparison is byte for byte, password included. If only the password bytes
            // differ, compareBlocks gives no lines and only the closing line is reported.
            if (check->block() == block_) {
                finish(Outcome::Done, texts::kConfigMatchesFile);
                return;
            }
            finish(Outcome::Differs, compareBlocks(check->block(), block_, texts::kInFile)
                                         + QStringList{texts::kConfigDiffersFromFile});
        });
    });
}

// ---------------------------------------------------------------- password

ChangePasswordOp::ChangePasswordOp(KeyEngine& engine, QString newPassword, QObject* parent)
    : CompositeOperation(engine, parent), newPassword_(std::move(newPassword))
{
}

void ChangePasswordOp::begin()
{
    auto* change = new CommandOp(facade(), KeyCommand::password(newPassword_));
    run(change, [this, change](const Result& r) {
        // Only a WrongPassword refusal of a re-sent command leads to the check. A refusal at the
        // first sending, and every other outcome, ends the job as the child ended.
        const bool resentAndRefused = r.outcome == Outcome::Refused && change->reply() == KeyReply::WrongPassword &&
                                      change->attempts() > 1;
        if (!resentAndRefused) {
            finish(r.outcome, r.texts);
            return;
        }
        // The key may have changed it at the first sending: it gives its
        // block only to the password it holds.
        const Result refused = r;
        // run copies this job's password into each child, so setting it here makes the next read
        // use the new password.
        setPassword(newPassword_);
        auto* check = new ReadConfigOp(facade());
        run(check, [this, check, refused](const Result& c) {
            const bool changed = c.outcome == Outcome::Done &&
                                 blockPassword(check->block()) == newPassword_.toUInt();
            if (changed)
                finish(Outcome::Done, texts::kPasswordChanged);
            else if (c.outcome == Outcome::Refused || c.outcome == Outcome::Done)
                finish(refused.outcome, refused.texts);
            else
                finish(c.outcome, c.texts);
        });
    });
}

// ---------------------------------------------------------------- sync

SyncOp::SyncOp(KeyEngine& engine, QList<KeyNumber> file, QObject* parent)
    : ListChangingOp(engine, parent), file_(std::move(file)), fileSplit_(splitSendable(file_))
{
}

void SyncOp::begin()
{
    // After startFrom, the key's list is not read again.
    if (known_) {
        plan(*known_);
        return;
    }
    auto* numbers = new ConfirmedReadOp(facade(), file_);
    run(numbers, [this, numbers](const Result& r) {
        if (r.outcome != Outcome::Done) {
            finish(r.outcome, r.texts);
            return;
        }
        plan(numbers->numbers());
    });
}

void SyncOp::plan(const QList<KeyNumber>& keyList)
{
    // Only what a command can carry is planned: the key's short numbers
    // and second records stay, the file's are not sent.
    const SplitList key = splitSendable(keyList);
    // Both sides are reduced to what a command can carry before planning, so the plan never
    // touches an unsent record.
    const SyncPlan plan = planSync(key.sendable, fileSplit_.sendable);
    commands_ = syncCommands(plan);
    // No commands means nothing to send and nothing to ask. The result then depends only on the
    // unsent records.
    if (commands_.isEmpty()) {
        const QStringList unsent = unsentTexts(key.unsent, fileSplit_.unsent, texts::kInFile);
        if (unsent.isEmpty())
            finish(Outcome::Done, listMatchesText(file_.size()));
        else
            finish(Outcome::Differs, unsent + QStringList{listUnsentText(unsent.size())});
        return;
    }
    // The consent question comes only now, after the key has been read, and before the first
    // command.
    whenAllowed(plan, texts::kSyncNotStartedEraseNotConfirmed,
                [this] { next(); });
}

QString SyncOp::howFar() const
{
    // For example, 4 commands done of 10 gives the verb form for 4, "4" with its command noun, and
    // 10.
    return texts::kDoneOfTotal
        .arg(ru::plural(done_, texts::kDoneOne, texts::kDoneMany, texts::kDoneMany),
             ru::count(done_, texts::kCommandOne, texts::kCommandFew, texts::kCommandMany))
        .arg(commands_.size());
}

void SyncOp::next()
{
    // Once the key is full nothing more is sent: the numbers still to add
    // are named, and a change of apartment (deletion and addition) is left
    // undone rather than risk the deleted number not fitting again.
    while (!notFitted_.isEmpty() && done_ < commands_.size()) {
        if (commands_[done_].kind == KeyCommand::Kind::Add)
            notFitted_ << commands_[done_].number;
        else
            ++done_;  // the deletion and the addition after it
        ++done_;
    }
    if (done_ >= commands_.size()) {
        // Clamped so that howFar never reports more than the total.
        done_ = commands_.size();
        // A cancel that comes after the last command leaves the list changed but not read back.
        if (cancelRequested())
            finishHalfway(Outcome::Cancelled,
                          {texts::kSyncStoppedListUnchecked.arg(howFar())});
        else
            readBack();
        return;
    }
    const KeyCommand& c = commands_[done_];
    const bool add = c.kind == KeyCommand::Kind::Add;
    emit progress(int(done_), int(commands_.size()),
                  (add ? texts::kAddingNumberProgress : texts::kDeletingNumberProgress).arg(c.number));
    // A cancel is checked before each command is sent, never while one is awaiting its reply.
    if (cancelRequested()) {
        finishHalfway(Outcome::Cancelled, {texts::kSyncStopped.arg(howFar())});
        return;
    }
    auto* op = new CommandOp(facade(), c);
    run(op, [this, op, add](const Result& r) {
        const std::optional<KeyReply> reply = op->reply();
        // NotFound counts as success only for a deletion. For an addition it ends the sync.
        if (r.outcome == Outcome::Done || (!add && reply == KeyReply::NotFound)) {
            // A number already gone is as good as deleted.
            ++done_;
            next();
        } else if (add && reply == KeyReply::Full) {
            // After FULL the number is named and skipped. The loop at the top of next then skips
            // everything that is left.
            notFitted_ << op->command().number;
            ++done_;
            next();
        } else {
            QStringList texts = r.texts;
            texts << texts::kSyncStopped.arg(howFar());
            finishHalfway(r.outcome == Outcome::Done ? Outcome::Cancelled : r.outcome, texts);
        }
    });
}

void SyncOp::readBack()
{
    // This runs even when some numbers did not fit, so the comparison shows the key's actual
    // state.
    auto* numbers = new ConfirmedReadOp(facade(), file_);
    run(numbers, [this, numbers](const Result& r) {
        if (r.outcome != Outcome::Done) {
            QStringList texts = r.texts;
            texts << texts::kSyncUnchecked.arg(howFar());
            finishHalfway(r.outcome, texts);
            return;
        }
        // Split the same way as the file, so only sendable numbers are compared with each other.
        const SplitList key = splitSendable(numbers->numbers());
        const QList<NumberDifference> differences = compareNumbers(key.sendable, fileSplit_.sendable);
        const QStringList unsent = unsentTexts(key.unsent, fileSplit_.unsent, texts::kInFile);
        QStringList texts;
        // The list of numbers that did not fit comes first, before the per-number differences.
        if (!notFitted_.isEmpty()) {
            const qsizetype n = notFitted_.size();
            texts << texts::kDidNotFitInKey
                         .arg(ru::plural(n, texts::kDidNotFitOne, texts::kDidNotFitMany,
                                         texts::kDidNotFitMany),
                              numbersText(n), notFitted_.join(QStringLiteral(", ")));
        }
        texts << describe(differences, texts::kInFile);
        if (!unsent.isEmpty())
            texts << unsent << listUnsentText(unsent.size());
        // Numbers that did not fit make the result Refused, even when other differences exist.
        // Those differences are still listed.
        if (!notFitted_.isEmpty())
            finish(Outcome::Refused, texts);
        else if (!differences.isEmpty() || !unsent.isEmpty())
            finish(Outcome::Differs, texts);
        else
            finish(Outcome::Done, listMatchesText(file_.size()));
    });
}

}  // namespace ops
