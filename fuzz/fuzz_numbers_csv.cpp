// Fuzzes the number-list reader: each input is the whole of a spreadsheet
// file handed to "read numbers from a file".
//
// Checked for every input:
//   - every number read is as the key lists it ("8" and ten ASCII digits,
//     fewer only from a line marked as a record never sent) with an
//     apartment from 0 to 65535, and a number read twice is never sent twice;
//   - every refused line carries a line number within the file's lines, in
//     line order;
//   - a file refused as a whole gives no numbers, and a file that gives no
//     numbers is refused as a whole (the user is told why);
//   - every message is one line;
//   - the numbers read, written as a file and read again, come back the same,
//     in the same order, without a problem.

#include "fuzz_check.h"

#include "engine/files/numbers_csv.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

namespace {
const QString kName = QStringLiteral("list.csv");

// The lines of the file as an editor counts them: CRLF, LF and CR each end one.
int lineCount(const QByteArray& bytes)
{
    int lines = 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            ++lines;
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            ++lines;
        }
    }
    return lines;
}

QString shown(const QList<KeyNumber>& records)
{
    QStringList out;
    for (const KeyNumber& r : records)
        out << r.number + u' ' + QString::number(r.apartment);
    return out.join(u'\n');
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const numbers_csv::ReadResult r = numbers_csv::parse(bytes, kName);

    QSet<QString> sent;
    const QList<Unsent> unsent = unsentRecords(r.records);
    for (qsizetype i = 0; i < r.records.size(); ++i) {
        const KeyNumber& k = r.records.at(i);
        require(isKeyListedNumber(k.number), "every number read is as the key lists it", k.number);
        require(k.apartment >= 0 && k.apartment <= kMaxApartment, "every apartment is 0 to 65535",
                QString::number(k.apartment));
        if (unsent.at(i) == Unsent::No) {
            require(!sent.contains(k.number), "no number is sent twice", k.number);
            sent.insert(k.number);
        }
    }

    const int lines = lineCount(bytes);
    int previous = 1;
    for (const numbers_csv::Problem& p : r.problems) {
        require(p.line >= previous && p.line <= lines, "refused lines are numbered within the file, in order",
                QStringLiteral("line %1 after %2 of %3: %4").arg(p.line).arg(previous).arg(lines).arg(p.text));
        previous = p.line;
        require(!p.text.isEmpty(), "a refused line says why", QString::number(p.line));
    }

    require(r.fileError.isEmpty() != r.records.isEmpty(), "a file is refused as a whole exactly when it gives no numbers",
            r.fileError + QStringLiteral("\n") + shown(r.records));
    for (const QString& m : r.messages())
        require(isOneLine(m), "every message is one line", m);

    if (!r.records.isEmpty()) {
        const numbers_csv::ReadResult back = numbers_csv::parse(numbers_csv::write(r.records), kName);
        require(back.ok(), "a written list reads without a problem", back.messages().join(u'\n'));
        require(back.records == r.records, "a written list reads as the same numbers",
                shown(r.records) + QStringLiteral("\nread back:\n") + shown(back.records));
    }
    return 0;
}
