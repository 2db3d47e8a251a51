#pragma once
// The report of a run over a fleet of keys: one row per key, as a
// spreadsheet opens it (";" between cells, UTF-8 with its byte-order mark),
// rewritten after every key so that a run killed half-way leaves the keys
// done so far. Read back as a spreadsheet may have re-saved it (Windows-1251,
// another separator) to run again for the keys that were not done.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace fleet_report {

inline const QStringList kColumns{
    QStringLiteral("Объект"),     QStringLiteral("Номер ключа"), QStringLiteral("Результат"),
    QStringLiteral("Когда"),      QStringLiteral("Номеров в ключе"), QStringLiteral("Удалено"),
    QStringLiteral("Добавлено"),  QStringLiteral("Конфигурация"), QStringLiteral("Копия"),
    QStringLiteral("Время, с"),   QStringLiteral("Сообщение")};

// The name a run gives its report beside the fleet file when none is given,
// "отчет-2026-02-01-213000.csv": by name, the reports sort by time.
QString fileName(const QDateTime& at);
// What every such name matches: "отчет-*.csv".
QString fileNamePattern();
// The name as a person reads its form: "отчет-YYYY-MM-DD-HHMMSS.csv".
QString fileNameForm();

// The results a key's turn ends with, as the report writes them.
inline const QString kDone = QStringLiteral("готово");
inline const QString kDiffers = QStringLiteral("отличается");
inline const QString kRefused = QStringLiteral("отказ");
inline const QString kNotJoined = QStringLiteral("не подключился");
// Backed up but not changed: another key may have dialled in, and there was
// nothing to tell them apart by.
inline const QString kUnchecked = QStringLiteral("не проверен");
inline const QString kInterrupted = QStringLiteral("прервано");
inline const QString kSkipped = QStringLiteral("пропущен");

// One key's row: its cells as the report holds them.
struct Row {
    QString site;
    QString number;
    QString result;    // one of the results above
    QString when;      // "YYYY-MM-DD HH:MM:SS": when the turn ended
    QString inKey;     // how many numbers the key held at the end; "" when unknown
    QString removed;
    QString added;
    QString config;    // "записана", "совпадает" or ""
    QString backup;    // the backup's path, or ""
    QString seconds;   // whole seconds: a decimal point turns into a date in a Russian spreadsheet
    QString message;
};

// The report's bytes: the header, then a row per key.
QByteArray write(const QList<Row>& rows);

struct ReadResult {
    QList<Row> rows;
    QString error;  // one line naming the file when it is no report
    bool ok() const { return error.isEmpty(); }
};
// A report from a file, its columns found by their header names.
ReadResult readFile(const QString& path);
ReadResult parse(const QByteArray& bytes, const QString& name);

}  // namespace fleet_report
