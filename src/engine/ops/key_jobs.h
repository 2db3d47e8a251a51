#pragma once
// The whole-key jobs: a backup of the numbers and the configuration, a
// restore from one with a verification, and making the key's list equal to a
// list file. Each is made of the one-command jobs, run one after another.

#include "engine/files/backup_file.h"
#include "engine/ops/key_compare.h"
#include "engine/ops/key_operation.h"

#include <QDateTime>

#include <functional>

namespace ops {

// Reads the list and the block and writes them, with the port and the time,
// to a backup file. A file that cannot be written is NotSaved.
class BackupOp : public CompositeOperation {
    Q_OBJECT
public:
    BackupOp(KeyEngine& engine, QString path, std::function<QDateTime()> now = {}, QObject* parent = nullptr);
    const backup::Backup& backup() const { return backup_; }

protected:
    void begin() override;

private:
    QString path_;
    std::function<QDateTime()> now_;
    backup::Backup backup_;
};

// Asked once a job has read the key and would delete numbers from it, before
// it changes anything: the plan's lines (planText). answer(true) goes on,
// answer(false) ends the job Declined with the key as it was. The answer may
// come later (a question on screen); a job that has ended meanwhile ignores it.
using DeletionConsent = std::function<void(const QStringList& plan, std::function<void(bool)> answer)>;

// A job that makes the key's list equal to another: it reads the key first,
// and a plan that deletes numbers is logged and, with a consent set, asked
// for. Without one the deletions go ahead.
class ListChangingOp : public CompositeOperation {
    Q_OBJECT
public:
    using CompositeOperation::CompositeOperation;
    void askBeforeDeleting(DeletionConsent ask) { consent_ = std::move(ask); }

protected:
    // Calls go when the plan deletes nothing or the deletions are allowed;
    // else ends the job Declined with the text declined.
    void whenAllowed(const SyncPlan& plan, const QString& declined, std::function<void()> go);

private:
    DeletionConsent consent_;
};

// Makes the key equal to a backup: reads the key's list (the numbers the
// restore would lose are the plan's deletions), erases the list, adds every
// number one at a time, writes the block (with the key's own password in its
// first two bytes), then reads both back and compares. A record that no
// command can carry (a short number, a number held twice) is skipped and
// named, and the key then differs from the backup. A restore that stops
// half-way says how far it got and never ends Done.
class RestoreOp : public ListChangingOp {
    Q_OBJECT
public:
    RestoreOp(KeyEngine& engine, backup::Backup backup, quint16 keyPassword, QObject* parent = nullptr);

protected:
    void begin() override;

private:
    void erase();
    void addNext();
    void writeConfig();
    void verify();
    void stop(const Result& why, const QString& howFar);
    QString howFarAdding() const;

    backup::Backup backup_;
    SplitList numbers_;  // of the backup: those sent, those skipped
    quint16 password_;
    int added_ = 0;
    QList<KeyNumber> readBack_;
};

// Writes a block to the key, then reads it back until two reads agree (or
// one equals the block) and compares: the key's "CONFW" alone proves
// nothing. A key that holds other settings ends it Differs, naming them.
class WriteConfigOp : public CompositeOperation {
    Q_OBJECT
public:
    WriteConfigOp(KeyEngine& engine, QByteArray block, QObject* parent = nullptr);

protected:
    void begin() override;

private:
    QByteArray block_;
};

// Changes the key's password. When the key's "CHPASS" is lost, the command
// goes once more with the old password, and a key that did change answers
// it "Not corr": a refusal of the second sending is checked by reading the
// block with the new password, which the key gives only when it holds it.
class ChangePasswordOp : public CompositeOperation {
    Q_OBJECT
public:
    ChangePasswordOp(KeyEngine& engine, QString newPassword, QObject* parent = nullptr);

protected:
    void begin() override;

private:
    QString newPassword_;
};

// Makes the key's list equal to a file's, sending only the difference, then
// reads it back and compares. "FULL" stops the adding (the numbers that did
// not fit are named), a wrong password stops everything. As it starts from
// the key's list as it is, a sync after an interrupted one finishes its work.
// Records that no command can carry, the key's or the file's, are left as
// they are and named, and the list then differs from the file.
class SyncOp : public ListChangingOp {
    Q_OBJECT
public:
    SyncOp(KeyEngine& engine, QList<KeyNumber> file, QObject* parent = nullptr);
    const QList<KeyCommand>& commands() const { return commands_; }
    // The key's list as it was just read and confirmed, the key not changed
    // since (a backup's reads): the plan is made from it, not read again.
    void startFrom(QList<KeyNumber> keyList) { known_ = std::move(keyList); }

protected:
    void begin() override;

private:
    void plan(const QList<KeyNumber>& keyList);
    void next();
    void readBack();
    QString howFar() const;

    QList<KeyNumber> file_;
    std::optional<QList<KeyNumber>> known_;
    SplitList fileSplit_;
    QList<KeyCommand> commands_;
    qsizetype done_ = 0;
    QStringList notFitted_;
};

// "Список в ключе совпадает с файлом: 5 номеров".
QString listMatchesText(qsizetype count);
// "Список в ключе отличается от файла: 2 записи не передаются".
QString listUnsentText(qsizetype count);

}  // namespace ops
