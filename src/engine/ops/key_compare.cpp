/*
 * Compares a key's number list and configuration block with a reference and turns the differences
 * into report lines and key commands. compareNumbers and describe report mismatched numbers,
 * planSync and syncCommands turn a file's list into removals, apartment changes and additions, and
 * planText summarises that plan. splitSendable and unsentTexts set aside records that cannot be
 * sent. compareBlocks compares two configuration blocks setting by setting, and blockPassword and
 * withPassword read and write the block's first two bytes.
 */
#include "engine/ops/key_compare.h"

#include "engine/values/conf_block.h"
#include "engine/files/conf_text.h"
#include "engine/values/plural.h"
#include "engine/values/texts.h"

#include <QHash>
#include <QSet>

namespace ops {

namespace {
QString apartmentText(std::optional<int> apartment)
{
    return apartment ? texts::kApartmentNumber.arg(*apartment) : texts::kNo;
}
}  // namespace

QList<NumberDifference> compareNumbers(const QList<KeyNumber>& key, const QList<KeyNumber>& reference)
{
    // Each number keeps the apartment of its first record in the key, and a number stored again is
    // marked as repeated instead. For example, key {A:1, A:2} compared with reference {A:1} still
    // yields A, because it is repeated.
    QHash<QString, int> inKey;
    QSet<QString> repeated;
    for (const KeyNumber& n : key) {
        if (inKey.contains(n.number))
            repeated.insert(n.number);
        else
            inKey.insert(n.number, n.apartment);
    }
    QList<NumberDifference> out;
    QSet<QString> seen;
    // Reference numbers come first, in reference order, each only once; a number missing from the
    // key has an empty key apartment.
    for (const KeyNumber& r : reference) {
        if (seen.contains(r.number))
            continue;
        seen.insert(r.number);
        const auto k = inKey.constFind(r.number);
        const std::optional<int> keyApartment = k == inKey.cend() ? std::nullopt : std::optional<int>(*k);
        const bool twice = repeated.contains(r.number);
        if (keyApartment != r.apartment || twice)
            out << NumberDifference{r.number, keyApartment, r.apartment, twice};
    }
    // Numbers only the key holds follow in key order, with an empty reference apartment.
    for (const KeyNumber& n : key) {
        if (seen.contains(n.number))
            continue;
        seen.insert(n.number);
        out << NumberDifference{n.number, n.apartment, std::nullopt, repeated.contains(n.number)};
    }
    return out;
}

QStringList describe(const QList<NumberDifference>& differences, const QString& where)
{
    QStringList out;
    for (const NumberDifference& d : differences) {
        QString line = texts::kNumberInKeyVs
                           .arg(d.number, apartmentText(d.inKey), where, apartmentText(d.inReference));
        if (d.repeatedInKey)
            line += texts::kStoredMoreThanOnce;
        out << line;
    }
    return out;
}

SyncPlan planSync(const QList<KeyNumber>& key, const QList<KeyNumber>& file)
{
    // Only the first record of a number counts on both sides, so duplicates never give two
    // commands for one number.
    QHash<QString, int> wanted;
    for (const KeyNumber& n : file)
        if (!wanted.contains(n.number))
            wanted.insert(n.number, n.apartment);
    QHash<QString, int> present;
    for (const KeyNumber& n : key)
        if (!present.contains(n.number))
            present.insert(n.number, n.apartment);

    SyncPlan plan;
    QSet<QString> removed;
    // Example: key {A:1, B:2}, file {B:3, C:4} gives remove A, change B to 3, add C.
    for (const KeyNumber& n : key) {
        if (!wanted.contains(n.number) && !removed.contains(n.number)) {
            removed.insert(n.number);
            plan.remove << KeyNumber{n.number, n.apartment};
        }
    }
    QSet<QString> planned;
    for (const KeyNumber& n : file) {
        if (planned.contains(n.number))
            continue;
        planned.insert(n.number);
        const auto p = present.constFind(n.number);
        if (p == present.cend())
            plan.add << n;
        else if (*p != n.apartment)
            plan.change << n;
    }
    return plan;
}

SplitList splitSendable(const QList<KeyNumber>& list)
{
    SplitList out;
    // Assumes unsentRecords gives one verdict per record, in the list's order.
    const QList<Unsent> unsent = unsentRecords(list);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (unsent.at(i) == Unsent::No)
            out.sendable << list.at(i);
        else
            out.unsent << UnsentRecord{list.at(i), unsent.at(i)};
    }
    return out;
}

QStringList unsentTexts(const QList<UnsentRecord>& key, const QList<UnsentRecord>& reference, const QString& where)
{
    auto line = [](const UnsentRecord& r, const QString& place) {
        const QString why = r.why == Unsent::Short ? texts::kNumberShorterThan11
                                                   : texts::kNumberRepeated;
        return texts::kRecordNotSent
            .arg(why, place, r.record.number)
            .arg(r.record.apartment);
    };
    QStringList out;
    // Each key record cancels one equal reference record, so a record left unsent on both sides is
    // reported once, as in the key.
    QList<KeyNumber> inKey;  // each record of the key matches one of the reference
    for (const UnsentRecord& r : key) {
        out << line(r, texts::kInKey);
        inKey << r.record;
    }
    for (const UnsentRecord& r : reference) {
        if (inKey.removeOne(r.record))
            continue;
        out << line(r, where);
    }
    return out;
}

QStringList planText(const SyncPlan& plan)
{
    auto numbers = [](qsizetype n) {
        return ru::count(n, texts::kNumberOne, texts::kNumberFew, texts::kNumberMany);
    };
    const qsizetype removed = plan.remove.size();
    const qsizetype added = plan.add.size();
    QString head = texts::kKeyWillHold
                       .arg(ru::plural(removed, texts::kDeletedOne, texts::kDeletedMany, texts::kDeletedMany),
                            numbers(removed),
                            ru::plural(added, texts::kAddedOne, texts::kAddedMany, texts::kAddedMany),
                            numbers(added));
    if (!plan.change.isEmpty())
        head += texts::kApartmentChangesFor
                    .arg(ru::count(plan.change.size(), texts::kNumberFew, texts::kNumberMany,
                                   texts::kNumberMany));
    QStringList out{head};
    // At most kShownDeletions removals are named; with kShownDeletions + 3 removals the last line
    // counts the 3 not shown.
    for (qsizetype i = 0; i < removed && i < kShownDeletions; ++i)
        out << texts::kDeletingNumberApartment.arg(plan.remove.at(i).number).arg(plan.remove.at(i).apartment);
    if (removed > kShownDeletions)
        out << texts::kAndMore.arg(numbers(removed - kShownDeletions));
    return out;
}

QList<KeyCommand> syncCommands(const SyncPlan& plan)
{
    QList<KeyCommand> out;
    // Removals go out before any addition, and a changed apartment is a removal followed by an
    // addition of the same number.
    for (const KeyNumber& n : plan.remove)
        out << KeyCommand::remove(n.number);
    for (const KeyNumber& n : plan.change)
        out << KeyCommand::remove(n.number) << KeyCommand::add(n.number, n.apartment);
    for (const KeyNumber& n : plan.add)
        out << KeyCommand::add(n.number, n.apartment);
    return out;
}

QStringList compareBlocks(const QByteArray& key, const QByteArray& reference, const QString& where)
{
    QStringList out;
    // A block of any other size is not compared at all: the only line says the configuration was
    // not read.
    if (key.size() != qsizetype(conf::kSize) || reference.size() != qsizetype(conf::kSize))
        return {texts::kConfigNotRead};
    const QList<conf_text::Setting> a = conf_text::settings(key);
    const QList<conf_text::Setting> b = conf_text::settings(reference);
    // Settings are paired by position; the password setting is never reported.
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].name == texts::kSettingPassword || a[i].value == b[i].value)
            continue;
        out << texts::kSettingInKeyVs.arg(a[i].name, a[i].value, where, b[i].value);
    }
    // Bytes that no setting shows (unused bits, key bytes behind an empty
    // key) still make the blocks differ.
    if (out.isEmpty()) {
        // The byte scan starts at conf::Options and runs only when no setting differs; each byte
        // shows in two-digit hex.
        for (qsizetype i = qsizetype(conf::Options); i < qsizetype(conf::kSize); ++i) {
            if (key[i] != reference[i])
                out << texts::kConfigByteInKeyVs
                           .arg(i)
                           .arg(quint8(key[i]), 2, 16, QLatin1Char('0'))
                           .arg(where)
                           .arg(quint8(reference[i]), 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}

quint16 blockPassword(const QByteArray& block)
{
    // Bytes 0 and 1 hold the password, low byte first: bytes 0x34, 0x12 give 0x1234. A block
    // shorter than two bytes gives 0.
    if (block.size() < 2)
        return 0;
    return quint16(quint8(block[0]) | (quint8(block[1]) << 8));
}

QByteArray withPassword(QByteArray block, quint16 password)
{
    // The block is taken by value, so the caller's copy stays as it was; a block shorter than two
    // bytes comes back unchanged.
    if (block.size() >= 2) {
        block[0] = char(password & 0xFF);
        block[1] = char(password >> 8);
    }
    return block;
}

}  // namespace ops
