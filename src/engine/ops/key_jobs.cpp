#include "engine/ops/key_jobs.h"

#include "engine/values/plural.h"
#include "engine/ops/command_op.h"
#include "engine/ops/read_ops.h"

#include <QDir>
#include <QPointer>

namespace ops {

namespace {
QString numbersText(qsizetype n)
{
    return ru::count(n, QStringLiteral("номер"), QStringLiteral("номера"), QStringLiteral("номеров"));
}

const QString kInBackup = QStringLiteral("в копии");
const QString kInFile = QStringLiteral("в файле");
}  // namespace

QString listMatchesText(qsizetype count)
{
    return QStringLiteral("Список в ключе совпадает с файлом: %1").arg(numbersText(count));
}

namespace {
// "2 записи не передаются".
QString unsentCountText(qsizetype count)
{
    return QStringLiteral("%1 %2").arg(
        ru::count(count, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей")),
        ru::plural(count, QStringLiteral("не передается"), QStringLiteral("не передаются"), QStringLiteral("не передаются")));
}
}  // namespace

QString listUnsentText(qsizetype count)
{
    return QStringLiteral("Список в ключе отличается от файла: %1").arg(unsentCountText(count));
}

// ---------------------------------------------------------------- deletions asked for

void ListChangingOp::whenAllowed(const SyncPlan& plan, const QString& declined, std::function<void()> go)
{
    if (plan.remove.isEmpty()) {
        go();
        return;
    }
    const QStringList lines = planText(plan);
    for (const QString& line : lines)
        log(line);
    if (!consent_) {
        go();
        return;
    }
    QPointer<ListChangingOp> self(this);
    consent_(lines, [self, declined, go = std::move(go)](bool allowed) {
        if (!self || !self->isRunning())
            return;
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
    auto* numbers = new ConfirmedReadOp(facade());
    run(numbers, [this, numbers](const Result& r) {
        if (r.outcome != Outcome::Done || cancelRequested()) {
            finish(r.outcome == Outcome::Done ? Outcome::Cancelled : r.outcome, r.texts);
            return;
        }
        backup_.numbers = numbers->numbers();
        auto* config = new ReadConfigOp(facade());
        run(config, [this, config](const Result& c) {
            if (c.outcome != Outcome::Done) {
                finish(c.outcome, c.texts);
                return;
            }
            backup_.block = config->block();
            backup_.taken = now_();
            backup_.port = engine().Port_name;
            if (const QString error = backup::write(path_, backup_); !error.isEmpty()) {
                finish(Outcome::NotSaved, error);
                return;
            }
            finish(Outcome::Done, QStringLiteral("Резервная копия сохранена в файл %1: %2 и конфигурация")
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
    if (backup_.block.size() != 60) {
        finish(Outcome::BadInput, QStringLiteral("В копии нет блока конфигурации"));
        return;
    }
    // The key's list first: the numbers it holds and the backup does not are
    // lost by the restore, and that is asked for before anything changes.
    auto* numbers = new ConfirmedReadOp(facade(), backup_.numbers);
    run(numbers, [this, numbers](const Result& r) {
        if (r.outcome != Outcome::Done) {
            QStringList texts = r.texts;
            if (r.outcome == Outcome::Cancelled)
                texts << QStringLiteral("Восстановление остановлено: ключ не изменен");
            finish(r.outcome, texts);
            return;
        }
        whenAllowed(planSync(numbers->numbers(), numbers_.sendable),
                    QStringLiteral("Восстановление не начато: удаление номеров не подтверждено, ключ не изменен"),
                    [this] { erase(); });
    });
}

void RestoreOp::erase()
{
    emit progress(0, int(numbers_.sendable.size()), QStringLiteral("Стирание номеров"));
    if (cancelRequested()) {
        finishHalfway(Outcome::Cancelled, {QStringLiteral("Восстановление остановлено: ключ не изменен")});
        return;
    }
    run(new CommandOp(facade(), KeyCommand::erase()), [this](const Result& r) {
        if (r.outcome != Outcome::Done) {
            stop(r, QStringLiteral("стирание номеров не подтверждено, ключ не изменен или изменен не полностью"));
            return;
        }
        addNext();
    });
}

QString RestoreOp::howFarAdding() const
{
    return QStringLiteral("номера стерты, %1 %2 из %3, конфигурация не записана")
        .arg(ru::plural(added_, QStringLiteral("добавлен"), QStringLiteral("добавлено"), QStringLiteral("добавлено")),
             numbersText(added_))
        .arg(numbers_.sendable.size());
}

void RestoreOp::addNext()
{
    if (added_ == numbers_.sendable.size()) {
        writeConfig();
        return;
    }
    const KeyNumber& n = numbers_.sendable.at(added_);
    emit progress(added_, int(numbers_.sendable.size()), QStringLiteral("Добавление номера %1").arg(n.number));
    if (cancelRequested()) {
        stop(Result{Outcome::Cancelled, {}}, howFarAdding());
        return;
    }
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
    emit progress(added_, int(numbers_.sendable.size()), QStringLiteral("Запись конфигурации"));
    if (cancelRequested()) {
        stop(Result{Outcome::Cancelled, {}}, QStringLiteral("номера записаны (%1), конфигурация не записана").arg(numbersText(added_)));
        return;
    }
    // The key keeps its own password: the block carries the one it knows.
    run(new CommandOp(facade(), KeyCommand::writeConfig(withPassword(backup_.block, password_))), [this](const Result& r) {
        if (r.outcome != Outcome::Done) {
            stop(r, QStringLiteral("номера записаны (%1), конфигурация не записана").arg(numbersText(added_)));
            return;
        }
        if (cancelRequested()) {
            stop(Result{Outcome::Cancelled, {}}, QStringLiteral("номера и конфигурация записаны, но не проверены"));
            return;
        }
        verify();
    });
}

void RestoreOp::verify()
{
    const QString unchecked = QStringLiteral("номера и конфигурация записаны, но не проверены");
    auto* numbers = new ConfirmedReadOp(facade(), numbers_.sendable);
    run(numbers, [this, numbers, unchecked](const Result& r) {
        if (r.outcome != Outcome::Done) {
            stop(r, unchecked);
            return;
        }
        readBack_ = numbers->numbers();
        auto* config = new ReadConfigOp(facade());
        run(config, [this, config, unchecked](const Result& c) {
            if (c.outcome != Outcome::Done) {
                stop(c, unchecked);
                return;
            }
            const SplitList key = splitSendable(readBack_);
            QStringList texts = describe(compareNumbers(key.sendable, numbers_.sendable), kInBackup);
            texts << compareBlocks(config->block(), backup_.block, kInBackup);
            const QStringList unsent = unsentTexts(key.unsent, numbers_.unsent, kInBackup);
            const bool same = texts.isEmpty() && unsent.isEmpty();
            if (same)
                texts << QStringLiteral("Ключ совпадает с копией");
            if (!unsent.isEmpty())
                texts << unsent << QStringLiteral("Ключ отличается от копии: %1").arg(unsentCountText(unsent.size()));
            const quint16 saved = blockPassword(backup_.block);
            if (saved != password_)
                texts << QStringLiteral("Ключ сохранил свой пароль; в копии записан другой (%1)").arg(saved);
            finish(same ? Outcome::Done : Outcome::Differs, texts);
        });
    });
}

void RestoreOp::stop(const Result& why, const QString& howFar)
{
    QStringList texts = why.texts;
    texts << QStringLiteral("Восстановление остановлено: %1").arg(howFar);
    // Stopped half-way is never a success, whatever the last step said.
    finishHalfway(why.outcome == Outcome::Done ? Outcome::Cancelled : why.outcome, texts);
}

// ---------------------------------------------------------------- sync

SyncOp::SyncOp(KeyEngine& engine, QList<KeyNumber> file, QObject* parent)
    : ListChangingOp(engine, parent), file_(std::move(file)), fileSplit_(splitSendable(file_))
{
}

void SyncOp::begin()
{
    auto* numbers = new ConfirmedReadOp(facade(), file_);
    run(numbers, [this, numbers](const Result& r) {
        if (r.outcome != Outcome::Done) {
            finish(r.outcome, r.texts);
            return;
        }
        // Only what a command can carry is planned: the key's short numbers
        // and second records stay, the file's are not sent.
        const SplitList key = splitSendable(numbers->numbers());
        const SyncPlan plan = planSync(key.sendable, fileSplit_.sendable);
        commands_ = syncCommands(plan);
        if (commands_.isEmpty()) {
            const QStringList unsent = unsentTexts(key.unsent, fileSplit_.unsent, kInFile);
            if (unsent.isEmpty())
                finish(Outcome::Done, listMatchesText(file_.size()));
            else
                finish(Outcome::Differs, unsent + QStringList{listUnsentText(unsent.size())});
            return;
        }
        whenAllowed(plan, QStringLiteral("Синхронизация не начата: удаление номеров не подтверждено, ключ не изменен"),
                    [this] { next(); });
    });
}

QString SyncOp::howFar() const
{
    return QStringLiteral("%1 %2 из %3")
        .arg(ru::plural(done_, QStringLiteral("выполнена"), QStringLiteral("выполнено"), QStringLiteral("выполнено")),
             ru::count(done_, QStringLiteral("команда"), QStringLiteral("команды"), QStringLiteral("команд")))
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
        done_ = commands_.size();
        if (cancelRequested())
            finishHalfway(Outcome::Cancelled,
                          {QStringLiteral("Синхронизация остановлена: %1, список не проверен").arg(howFar())});
        else
            readBack();
        return;
    }
    const KeyCommand& c = commands_[done_];
    const bool add = c.kind == KeyCommand::Kind::Add;
    emit progress(int(done_), int(commands_.size()),
                  (add ? QStringLiteral("Добавление номера %1") : QStringLiteral("Удаление номера %1")).arg(c.number));
    if (cancelRequested()) {
        finishHalfway(Outcome::Cancelled, {QStringLiteral("Синхронизация остановлена: %1").arg(howFar())});
        return;
    }
    auto* op = new CommandOp(facade(), c);
    run(op, [this, op, add](const Result& r) {
        const std::optional<KeyReply> reply = op->reply();
        if (r.outcome == Outcome::Done || (!add && reply == KeyReply::NotFound)) {
            // A number already gone is as good as deleted.
            ++done_;
            next();
        } else if (add && reply == KeyReply::Full) {
            notFitted_ << op->command().number;
            ++done_;
            next();
        } else {
            QStringList texts = r.texts;
            texts << QStringLiteral("Синхронизация остановлена: %1").arg(howFar());
            finishHalfway(r.outcome == Outcome::Done ? Outcome::Cancelled : r.outcome, texts);
        }
    });
}

void SyncOp::readBack()
{
    auto* numbers = new ConfirmedReadOp(facade(), file_);
    run(numbers, [this, numbers](const Result& r) {
        if (r.outcome != Outcome::Done) {
            QStringList texts = r.texts;
            texts << QStringLiteral("Синхронизация не проверена: %1").arg(howFar());
            finishHalfway(r.outcome, texts);
            return;
        }
        const SplitList key = splitSendable(numbers->numbers());
        const QList<NumberDifference> differences = compareNumbers(key.sendable, fileSplit_.sendable);
        const QStringList unsent = unsentTexts(key.unsent, fileSplit_.unsent, kInFile);
        QStringList texts;
        if (!notFitted_.isEmpty()) {
            const qsizetype n = notFitted_.size();
            texts << QStringLiteral("%1 в ключ %2: %3")
                         .arg(ru::plural(n, QStringLiteral("Не поместился"), QStringLiteral("Не поместились"),
                                         QStringLiteral("Не поместились")),
                              numbersText(n), notFitted_.join(QStringLiteral(", ")));
        }
        texts << describe(differences, kInFile);
        if (!unsent.isEmpty())
            texts << unsent << listUnsentText(unsent.size());
        if (!notFitted_.isEmpty())
            finish(Outcome::Refused, texts);
        else if (!differences.isEmpty() || !unsent.isEmpty())
            finish(Outcome::Differs, texts);
        else
            finish(Outcome::Done, listMatchesText(file_.size()));
    });
}

}  // namespace ops
