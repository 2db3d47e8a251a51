#pragma once
// Comparing what the key holds with what it should hold (a list file, a
// backup), and the commands that make its list equal to a file's.

#include "engine/values/key_number.h"
#include "engine/ops/command_op.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ops {

struct NumberDifference {
    QString number;
    std::optional<int> inKey;        // its apartment in the key; none when the key lacks it
    std::optional<int> inReference;  // its apartment in the file or the backup
    bool repeatedInKey = false;      // the key lists it more than once
    bool operator==(const NumberDifference&) const = default;
};

// Every number whose presence or apartment differs: the reference's numbers
// in its order first, then the key's extra ones in the key's order.
QList<NumberDifference> compareNumbers(const QList<KeyNumber>& key, const QList<KeyNumber>& reference);

// One line per difference. where names the reference: "в файле", "в копии".
QStringList describe(const QList<NumberDifference>& differences, const QString& where);

// What makes the key's list equal to the file's: the numbers to delete (the
// key's, in its order), those whose apartment changes (deleted, then added
// again), and those to add (the file's, in its order).
struct SyncPlan {
    QList<KeyNumber> remove;
    QList<KeyNumber> change;  // with the file's apartment
    QList<KeyNumber> add;
};
SyncPlan planSync(const QList<KeyNumber>& key, const QList<KeyNumber>& file);
// The plan as commands, one at a time: deletions, then each change as a
// deletion and an addition, then the additions.
QList<KeyCommand> syncCommands(const SyncPlan& plan);

// The records of a list that go out in commands, and those that never do
// (a short number, a second record of a number; see unsentRecords).
struct UnsentRecord {
    KeyNumber record;
    Unsent why = Unsent::Short;
    bool operator==(const UnsentRecord&) const = default;
};
struct SplitList {
    QList<KeyNumber> sendable;  // in the list's order, each number once
    QList<UnsentRecord> unsent;
};
SplitList splitSendable(const QList<KeyNumber>& list);

// One line per record never sent, "Номер короче 11 цифр: в ключе запись
// 89264 кв. 7: не передается": the key's, then those of the reference (named
// by where: "в файле", "в копии") that the key does not hold as well.
QStringList unsentTexts(const QList<UnsentRecord>& key, const QList<UnsentRecord>& reference, const QString& where);

// The plan as shown before anything changes: "В ключе будет удалено 4
// номера, добавлено 2 номера" (and the changes of apartment, if any), then
// the numbers to delete, the first kShownDeletions of them, and "и еще 5
// номеров" for the rest.
constexpr int kShownDeletions = 20;
QStringList planText(const SyncPlan& plan);

// The settings that differ between two 60-byte blocks, the password left
// out (it is compared on its own): "Режим реле: в ключе Импульс, в копии Включить".
QStringList compareBlocks(const QByteArray& key, const QByteArray& reference, const QString& where);

// The password a block carries, as the key keeps it.
quint16 blockPassword(const QByteArray& block);
// The block with its password bytes replaced.
QByteArray withPassword(QByteArray block, quint16 password);

}  // namespace ops
