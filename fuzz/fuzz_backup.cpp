// Fuzzes the backup reader: each input is the whole of a backup file handed
// to "restore".
//
// Checked for every input:
//   - a refused file gives one line and nothing to restore;
//   - an accepted file holds a 60-byte block, a valid time and numbers as
//     the key lists them ("8" and ten ASCII digits, or fewer) with apartments
//     from 0 to 65535, none sent twice;
//   - an accepted backup, written again and read back, is accepted and equal
//     (numbers in order, block, time, port).

#include "fuzz_check.h"

#include "engine/files/backup_file.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

namespace {
const QString kName = QStringLiteral("key.json");

QString shown(const backup::Backup& b)
{
    QStringList out{QStringLiteral("taken ") + b.taken.toString(Qt::ISODateWithMs),
                    QStringLiteral("port \"%1\"").arg(b.port),
                    QStringLiteral("block ") + QString::fromLatin1(b.block.toHex())};
    for (const KeyNumber& k : b.numbers)
        out << k.number + u' ' + QString::number(k.apartment);
    return out.join(u'\n');
}

bool same(const backup::Backup& a, const backup::Backup& b)
{
    return a.numbers == b.numbers && a.block == b.block && a.taken == b.taken && a.port == b.port;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const backup::ReadResult r = backup::fromJson(bytes, kName);

    if (!r.ok()) {
        require(isOneLine(r.error), "a refused file gives one line", r.error);
        require(r.backup.numbers.isEmpty() && r.backup.block.isEmpty() && r.backup.port.isEmpty()
                    && !r.backup.taken.isValid(),
                "a refused file gives nothing to restore", shown(r.backup));
        return 0;
    }

    const backup::Backup& b = r.backup;
    require(b.block.size() == 60, "an accepted backup holds a 60-byte block", shown(b));
    require(b.taken.isValid(), "an accepted backup holds a valid time", shown(b));
    QSet<QString> sent;
    const QList<Unsent> unsent = unsentRecords(b.numbers);
    for (qsizetype i = 0; i < b.numbers.size(); ++i) {
        const KeyNumber& k = b.numbers.at(i);
        require(isKeyListedNumber(k.number) && k.apartment >= 0 && k.apartment <= kMaxApartment,
                "every number is as the key lists it, with an apartment from 0 to 65535", shown(b));
        if (unsent.at(i) == Unsent::No) {
            require(!sent.contains(k.number), "no number sent twice", shown(b));
            sent.insert(k.number);
        }
    }

    const QByteArray written = backup::toJson(b);
    const backup::ReadResult back = backup::fromJson(written, kName);
    require(back.ok(), "a written backup is accepted", back.error + QStringLiteral("\n") + QString::fromUtf8(written));
    require(same(back.backup, b), "a written backup reads back equal",
            shown(b) + QStringLiteral("\nread back:\n") + shown(back.backup));
    return 0;
}
