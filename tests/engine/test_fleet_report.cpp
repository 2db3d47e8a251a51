// The fleet run's report as a spreadsheet writes and re-saves it, and the
// small rules of a run: the report's name, which keys a run calls, where a
// site's backups go, what counts as a mass delete, and how the time left is
// said.

#include "engine/files/fleet_report.h"
#include "engine/ops/fleet_ops.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

// Checks how the report is written and read back, then the run rules in ops: which keys a run
// calls, each site's backup folder, the newest backup, rows carried over from an earlier report,
// the mass-delete test and the time-left text.
class FleetReportTest : public QObject {
    Q_OBJECT
private slots:
    void writtenAndReadBack();
    void readAfterASpreadsheetSavedIt_data();
    void readAfterASpreadsheetSavedIt();
    void notAReport();
    void reportNames();
    void keysPicked_data();
    void keysPicked();
    void siteFolders_data();
    void siteFolders();
    void newestBackupOfASecond();
    void carriedRows();
    void massDeletes_data();
    void massDeletes();
    void durations_data();
    void durations();
};

namespace {
// Builds a report row whose cells are fixed text; only the site, result and message vary. Its when
// cell is what keysPicked expects carried rows to keep.
fleet_report::Row row(const QString& site, const QString& result, const QString& message = {})
{
    return fleet_report::Row{site, QStringLiteral("89031234567"), result, QStringLiteral("2026-12-13 05:00:01"),
                             QStringLiteral("26"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("записана"),
                             QStringLiteral("copies/a.json"), QStringLiteral("41"), message};
}
// Compares the two rows cell by cell across all eleven cells.
bool same(const fleet_report::Row& a, const fleet_report::Row& b)
{
    return a.site == b.site && a.number == b.number && a.result == b.result && a.when == b.when && a.inKey == b.inKey &&
           a.removed == b.removed && a.added == b.added && a.config == b.config && a.backup == b.backup &&
           a.seconds == b.seconds && a.message == b.message;
}
}  // namespace

void FleetReportTest::writtenAndReadBack()
{
    // Cells with the separator, quotes and a line end survive; the header is
    // the report's own, with the byte-order mark a Russian spreadsheet needs.
    const QList<fleet_report::Row> rows{row(QStringLiteral("ул. Ленина 5/2; под. 1"), fleet_report::kDone),
                                        row(QStringLiteral("Мира \"3\""), fleet_report::kRefused,
                                            QStringLiteral("Не поместились: 1;\nещё"))};
    // write gives the whole report as bytes.
    const QByteArray bytes = fleet_report::write(rows);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The eleven header names in fixed order, with the line ended by CR LF.
    QVERIFY(bytes.mid(3).startsWith(QStringLiteral("Объект;Номер ключа;Результат;Когда;Номеров в ключе;Удалено;"
                                                   "Добавлено;Конфигурация;Копия;Время, с;Сообщение\r\n")
                                        .toUtf8()));
    // The first site holds the separator, the second a quote, and the message a semicolon and a
    // line feed. parse must undo the quoting so that every cell comes back equal.
    const fleet_report::ReadResult back = fleet_report::parse(bytes, QStringLiteral("r.csv"));
    QVERIFY(back.ok());
    QCOMPARE(back.rows.size(), 2);
    QVERIFY(same(back.rows.at(0), rows.at(0)));
    QVERIFY(same(back.rows.at(1), rows.at(1)));
}

void FleetReportTest::readAfterASpreadsheetSavedIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A title row, then the header, two result rows and a row of empty cells; the when cells are
    // day-first, as a spreadsheet rewrites them.
    const QString text = QStringLiteral("Отчет за ночь\r\n"
                                        "Объект;Номер ключа;Результат;Когда;Номеров в ключе;Удалено;Добавлено;"
                                        "Конфигурация;Копия;Время, с;Сообщение\r\n"
                                        "Ленина 5;89031234567;готово;13.12.2026 05:00;26;2;3;;;41;\r\n"
                                        ";;;;;;;;;;\r\n"
                                        "Мира 1;89031234569;не подключился;13.12.2026 05:01;;;;;;6;Не удалось вызвать устройство\r\n");
    // The same text in Windows-1251, as a Russian spreadsheet saves it.
    QStringEncoder cp1251("windows-1251");
    QTest::newRow("Windows-1251, a title row and an empty row") << QByteArray(cp1251.encode(text));
    QString tabs = text;
    // Every separator, including those of the empty row, becomes a tab.
    tabs.replace(u';', u'\t');
    QTest::newRow("UTF-8, tabs") << tabs.toUtf8();
    // Columns in another order: found by their names.
    QTest::newRow("columns moved")
        << QStringLiteral("Результат;Объект\r\nготово;Ленина 5\r\nне подключился;Мира 1\r\n").toUtf8();
}

void FleetReportTest::readAfterASpreadsheetSavedIt()
{
    QFETCH(QByteArray, bytes);
    const fleet_report::ReadResult r = fleet_report::parse(bytes, QStringLiteral("r.csv"));
    // The title row and the empty row must give no rows, so exactly two come back. A result cell
    // reads back as the same text as kDone or kNotJoined.
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.rows.at(0).site, QStringLiteral("Ленина 5"));
    QCOMPARE(r.rows.at(0).result, fleet_report::kDone);
    QCOMPARE(r.rows.at(1).site, QStringLiteral("Мира 1"));
    QCOMPARE(r.rows.at(1).result, fleet_report::kNotJoined);
}

void FleetReportTest::notAReport()
{
    // A number list's header has none of the report's columns, so parse refuses it with an error
    // naming the file.
    const fleet_report::ReadResult list =
        fleet_report::parse(QByteArray("Номер;Квартира\r\n89161234567;1\r\n"), QStringLiteral("list.csv"));
    QVERIFY(!list.ok());
    QVERIFY2(list.error.contains(QStringLiteral("list.csv")) && list.error.contains(QStringLiteral("это не отчет")),
             qPrintable(list.error));
    // Empty bytes are refused as well.
    QVERIFY(!fleet_report::parse(QByteArray(), QStringLiteral("empty.csv")).ok());
}

// The name a run gives its report sorts by time, and the window finds the
// reports beside the fleet file by the same pattern.
void FleetReportTest::reportNames()
{
    const QDateTime evening(QDate(2026, 2, 1), QTime(21, 30, 0));
    // Every field is zero-padded, so text order is time order: 09:30 sorts before 21:30, and a day
    // earlier sorts first.
    const QString name = fleet_report::fileName(evening);
    QCOMPARE(name, QStringLiteral("отчет-2026-02-01-213000.csv"));
    QVERIFY(QDir::match(fleet_report::fileNamePattern(), name));
    QVERIFY(!QDir::match(fleet_report::fileNamePattern(), QStringLiteral("fleet.csv")));
    // Names for twelve hours earlier, 31 days earlier and one second later than evening.
    QStringList names{name, fleet_report::fileName(evening.addSecs(-12 * 3600)), fleet_report::fileName(evening.addDays(-31)),
                      fleet_report::fileName(evening.addSecs(1))};
    names.sort();
    QCOMPARE(names, (QStringList{"отчет-2026-01-01-213000.csv", "отчет-2026-02-01-093000.csv", name,
                                 "отчет-2026-02-01-213001.csv"}));
    // fileNameForm gives the same pattern in words, for people to read.
    QCOMPARE(fleet_report::fileNameForm(), QStringLiteral("отчет-YYYY-MM-DD-HHMMSS.csv"));
}

namespace {
// A fleet file of six keys: Дом 2's line is bad, Дом 3 has nothing to write,
// Дом 4 only a configuration. The earlier report has Дом 1 and Дом 4 done,
// Дом 5 refused, and no row of Дом 6.
QList<fleet::Key> sixKeys()
{
    // Lines start at 2, as if under a header. Each key number ends in the key's index, which
    // keysPicked reads back from the site's last character.
    QList<fleet::Key> keys;
    for (int i = 1; i <= 6; ++i) {
        fleet::Key k;
        k.line = i + 1;
        k.site = QStringLiteral("Дом %1").arg(i);
        k.number = QStringLiteral("8903123456%1").arg(i);
        k.listPath = i == 3 || i == 4 ? QString() : QStringLiteral("/fleet/l%1.csv").arg(i);
        k.configPath = i == 4 ? QStringLiteral("/fleet/k.fcd") : QString();
        k.bad = i == 2;
        keys << k;
    }
    return keys;
}
}  // namespace

void FleetReportTest::keysPicked_data()
{
    // sync true makes a run that writes to keys, false a run that only takes backups. The counts
    // are the bad keys, the keys with nothing to write and the keys already done.
    QTest::addColumn<bool>("sync");
    QTest::addColumn<QStringList>("onlySites");
    QTest::addColumn<bool>("onlyFailed");
    QTest::addColumn<QStringList>("called");
    QTest::addColumn<QStringList>("rows");  // "site: result[: message]", in the file's order
    QTest::addColumn<QList<int>>("counts");  // bad, nothing, done

    const QString bad = QStringLiteral("Дом 2: пропущен: ошибки в строке 3 файла объектов");
    const QString nothing = QStringLiteral("Дом 3: пропущен: нет списка номеров и конфигурации");
    // Every good key with something to write is called and gets a "пропущен" row. The earlier
    // report is ignored.
    QTest::newRow("every key") << true << QStringList{} << false << QStringList{"Дом 1", "Дом 4", "Дом 5", "Дом 6"}
                               << QStringList{"Дом 1: пропущен", bad, nothing, "Дом 4: пропущен", "Дом 5: пропущен", "Дом 6: пропущен"}
                               << QList<int>{1, 1, 0};
    // A backup needs nothing to write.
    QTest::newRow("backups only") << false << QStringList{} << false
                                  << QStringList{"Дом 1", "Дом 3", "Дом 4", "Дом 5", "Дом 6"}
                                  << QStringList{"Дом 1: пропущен", bad, "Дом 3: пропущен", "Дом 4: пропущен",
                                                 "Дом 5: пропущен", "Дом 6: пропущен"}
                                  << QList<int>{1, 0, 0};
    // The keys done carry their rows; a key the report lacks is called.
    QTest::newRow("only the failed") << true << QStringList{} << true << QStringList{"Дом 5", "Дом 6"}
                                     << QStringList{"Дом 1: готово", bad, nothing, "Дом 4: готово", "Дом 5: пропущен",
                                                    "Дом 6: пропущен"}
                                     << QList<int>{1, 1, 2};
    // Without --only-failed the earlier report counts for nothing.
    QTest::newRow("one site") << true << QStringList{"Дом 5"} << false << QStringList{"Дом 5"}
                              << QStringList{"Дом 5: пропущен"} << QList<int>{0, 0, 0};
    // Дом 4 was done, so with onlyFailed nothing is called and its row is carried over.
    QTest::newRow("a site done, retried alone") << true << QStringList{"Дом 4"} << true << QStringList{}
                                                << QStringList{"Дом 4: готово"} << QList<int>{0, 0, 1};
    // Sites given out of order still give rows in the file's order. The bad Дом 2 gets its skip
    // row and its count.
    QTest::newRow("two sites, one bad") << false << QStringList{"Дом 6", "Дом 2"} << true << QStringList{"Дом 6"}
                                        << QStringList{bad, "Дом 6: пропущен"} << QList<int>{1, 0, 0};
}

void FleetReportTest::keysPicked()
{
    QFETCH(bool, sync);
    QFETCH(QStringList, onlySites);
    QFETCH(bool, onlyFailed);
    QFETCH(QStringList, called);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, counts);
    ops::FleetPickRules rules;
    rules.sync = sync;
    rules.onlySites = onlySites;
    rules.onlyFailed = onlyFailed;
    rules.earlier = {row(QStringLiteral("Дом 5"), fleet_report::kRefused), row(QStringLiteral("Дом 4"), fleet_report::kDone),
                     row(QStringLiteral("Дом 1"), fleet_report::kDone)};
    // The pick holds the keys to call, rows for every picked key, the standing rows of keys not
    // called, and the three counts.
    const ops::FleetPick pick = ops::pickFleetKeys(sixKeys(), rules);

    QStringList sites;
    for (const fleet::Key& k : pick.keys)
        sites << k.site;
    QCOMPARE(sites, called);
    // Joins site, result and message with ": ", then strips the trailing ": " that an empty
    // message leaves.
    const auto shown = [](const QList<fleet_report::Row>& list) {
        QStringList out;
        for (const fleet_report::Row& r : list)
            out << QStringList{r.site, r.result, r.message}.join(QStringLiteral(": ")).remove(QRegularExpression(QStringLiteral(": $")));
        return out;
    };
    QCOMPARE(shown(pick.rows), rows);
    QStringList standing = rows;
    // standing must be the rows minus those of called sites, taking the site as the text before
    // the first ": ".
    standing.removeIf([&](const QString& r) { return called.contains(r.section(QStringLiteral(": "), 0, 0)); });
    QCOMPARE(shown(pick.standing), standing);
    QCOMPARE((QList<int>{pick.bad, pick.nothing, pick.done}), counts);
    // A carried row keeps the earlier report's cells and the fleet file's key number.
    for (const fleet_report::Row& r : pick.standing)
        if (r.result == fleet_report::kDone) {
            QCOMPARE(r.when, QStringLiteral("2026-12-13 05:00:01"));
            // For Дом 1 that is 89031234561, replacing the 89031234567 of the earlier row.
            QCOMPARE(r.number, QStringLiteral("8903123456") + r.site.back());
        }
}

// Characters no file name may hold become "_", and each leading dot becomes "_", so ".." gives
// "__". Device names get "_" in front. "LPT9 .a" counts as a device because the part before the
// dot is LPT9 with a blank. COM10 and CONSOLE are not device names.
void FleetReportTest::siteFolders_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("folder");
    QTest::newRow("a plain name") << QStringLiteral("Мира 1") << QStringLiteral("Мира 1");
    QTest::newRow("slashes and a colon") << QStringLiteral("ул. Ленина 5/2, под. 1: вход\\двор")
                                         << QStringLiteral("ул. Ленина 5_2, под. 1_ вход_двор");
    QTest::newRow("what no file name holds") << QStringLiteral("a*b?c\"d<e>f|g") << QStringLiteral("a_b_c_d_e_f_g");
    QTest::newRow("leading dots") << QStringLiteral("..") << QStringLiteral("__");
    QTest::newRow("a hidden name") << QStringLiteral(".ssh") << QStringLiteral("_ssh");
    // Names Windows keeps for its devices, with or without an extension.
    QTest::newRow("CON") << QStringLiteral("CON") << QStringLiteral("_CON");
    QTest::newRow("nul with an extension") << QStringLiteral("nul.txt") << QStringLiteral("_nul.txt");
    QTest::newRow("COM1") << QStringLiteral("Com1") << QStringLiteral("_Com1");
    QTest::newRow("LPT9 and a blank") << QStringLiteral("LPT9 .a") << QStringLiteral("_LPT9 .a");
    QTest::newRow("not a device: COM10") << QStringLiteral("COM10") << QStringLiteral("COM10");
    QTest::newRow("not a device: CONSOLE") << QStringLiteral("CONSOLE") << QStringLiteral("CONSOLE");
}

void FleetReportTest::siteFolders()
{
    QFETCH(QString, site);
    QFETCH(QString, folder);
    // siteFolder joins the backups folder and the site's folder name with "/".
    QCOMPARE(ops::siteFolder(QStringLiteral("/backups"), site), QStringLiteral("/backups/") + folder);
}

// Several backups taken within one second are "TIME", "TIME-2" ...
// "TIME-10": the newest is the latest time and then the highest suffix,
// which name order would not give.
void FleetReportTest::newestBackupOfASecond()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = ops::siteFolder(dir.path(), QStringLiteral("Дом 1"));
    QVERIFY(QDir().mkpath(folder));
    // While the site's folder is empty, newestBackup finds nothing.
    QCOMPARE(ops::newestBackup(dir.path(), QStringLiteral("Дом 1")), QString());
    // By name "-9" sorts above both "-10" and "-2", and the earlier second's "-12" must lose to
    // any later second. notes.json and zzz.json lack the time form and are ignored, even though
    // zzz.json sorts last.
    const QStringList names{"2026-12-12-235959-12.json", "2026-12-13-021500.json", "2026-12-13-021500-2.json",
                            "2026-12-13-021500-10.json", "2026-12-13-021500-9.json", "notes.json", "zzz.json"};
    for (const QString& name : names) {
        QFile f(QDir(folder).filePath(name));
        // Opening for writing creates each file empty.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(QFileInfo(ops::newestBackup(dir.path(), QStringLiteral("Дом 1"))).fileName(),
             QStringLiteral("2026-12-13-021500-10.json"));
}

// A row carried from a report a spreadsheet re-saved: the key number and
// site come from the fleet file, the backup from the row or, where the
// spreadsheet dropped it, from the site's backups up to the row's time.
void FleetReportTest::carriedRows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = ops::siteFolder(dir.path(), QStringLiteral("Дом 1"));
    QVERIFY(QDir().mkpath(folder));
    // Backups around the rows' times: one a day earlier, two within one second, one a minute later
    // and one a day later.
    for (const char* name : {"2026-12-12-021500.json", "2026-12-13-021500.json", "2026-12-13-021500-2.json",
                             "2026-12-13-021600.json", "2026-12-14-021500.json"}) {
        QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    fleet::Key key;
    key.site = QStringLiteral("Дом 1");
    key.number = QStringLiteral("89031234567");
    fleet_report::Row earlier = row(QStringLiteral("Дом 1"), fleet_report::kDone);
    // The number as a spreadsheet shows it in exponent form, with the backup cell dropped.
    earlier.number = QStringLiteral("8,90312E+10");
    earlier.backup.clear();
    const auto backupName = [&](const QString& when) {
        fleet_report::Row r = earlier;
        r.when = when;
        // Only the file name of the backup the carried row points to is compared.
        const fleet_report::Row carried = ops::carriedRow(key, r, dir.path());
        return QFileInfo(carried.backup).fileName();
    };
    // At exactly 02:15:00 the highest suffix of that second, -2, is chosen.
    QCOMPARE(backupName(QStringLiteral("2026-12-13 02:15:00")), QStringLiteral("2026-12-13-021500-2.json"));
    // 02:15:59 is still before the 02:16 backup, so the same backup is chosen.
    QCOMPARE(backupName(QStringLiteral("2026-12-13 02:15:59")), QStringLiteral("2026-12-13-021500-2.json"));
    // The day-first form with an unpadded hour is read as 02:16. The backup a day later is never
    // taken, since it falls after the row's time.
    QCOMPARE(backupName(QStringLiteral("13.12.2026 2:16")), QStringLiteral("2026-12-13-021600.json"));
    // One second before the earliest backup, so there is none up to the row's time.
    QCOMPARE(backupName(QStringLiteral("2026-12-12 02:14:59")), QString());
    // Time text that cannot be read finds no backup.
    QCOMPARE(backupName(QStringLiteral("вчера")), QString());

    earlier.when = QStringLiteral("2026-12-13 02:15:00");
    const fleet_report::Row carried = ops::carriedRow(key, earlier, dir.path());
    // The number comes from the fleet key in place of "8,90312E+10", while the result, when and
    // inKey cells stay as the row had them.
    QCOMPARE(carried.number, QStringLiteral("89031234567"));
    QCOMPARE(carried.result, fleet_report::kDone);
    QCOMPARE(carried.when, earlier.when);
    QCOMPARE(carried.inKey, earlier.inKey);
    // A backup the row names stays, and without a backup folder none is looked for.
    earlier.backup = QStringLiteral("copies/a.json");
    QCOMPARE(ops::carriedRow(key, earlier, dir.path()).backup, QStringLiteral("copies/a.json"));
    earlier.backup.clear();
    QCOMPARE(ops::carriedRow(key, earlier, QString()).backup, QString());
}

void FleetReportTest::massDeletes_data()
{
    // The rows show that more than five deletions that are also more than a third of the list
    // count as mass. 7 of 20 is 35%, just over a third, and 10 of 200 is 5%.
    QTest::addColumn<int>("deletions");
    QTest::addColumn<int>("listSize");
    QTest::addColumn<bool>("mass");
    QTest::newRow("five of six") << 5 << 6 << false;  // five or fewer: a normal week
    QTest::newRow("six of seven") << 6 << 7 << true;
    QTest::newRow("six of eighteen") << 6 << 18 << false;  // a third exactly
    QTest::newRow("seven of twenty") << 7 << 20 << true;
    QTest::newRow("35 of 40") << 35 << 40 << true;
    QTest::newRow("10 of 200") << 10 << 200 << false;
}

void FleetReportTest::massDeletes()
{
    QFETCH(int, deletions);
    QFETCH(int, listSize);
    QFETCH(bool, mass);
    QCOMPARE(ops::massDelete(deletions, listSize), mass);
}

void FleetReportTest::durations_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // 20 s is under a minute, and 80 minutes split into 1 hour and 20 minutes.
    QTest::newRow("seconds") << qint64(20000) << QStringLiteral("меньше минуты");
    QTest::newRow("minutes") << qint64(5 * 60000) << QStringLiteral("5 мин");
    QTest::newRow("hours") << qint64(80 * 60000) << QStringLiteral("1 ч 20 мин");
}

void FleetReportTest::durations()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(ops::durationText(ms), text);
}

QTEST_MAIN(FleetReportTest)
#include "test_fleet_report.moc"
