// The sites' page against a simulated modem with several keys behind it, on
// the window's line and its fake clock: the fleet file opened into the table
// beside its newest report, a row's key called in by a double-click, the run
// over every key filling the results and writing its report, and the retry
// of the keys not done.

#include "support/form_fixture.h"
#include "support/sim_line.h"
#include "support/test_files.h"

#include "engine/files/fleet_report.h"
#include "engine/files/numbers_csv.h"
#include "engine/ops/fleet_ops.h"
#include "operation_box.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QString kFleetHeader = QStringLiteral("Объект;Номер ключа;Пароль;Список номеров;Конфигурация\r\n");

// Three keys behind the modem: Ленина's list differs from its file, Мира's
// already equals it (its own password), Садовая's key is switched off.
sim::Options fleetModem()
{
    sim::Options o;
    o.role = sim::RoleKind::Modem;
    o.connectDelayMs = 200;
    sim::FleetKey lenina;
    lenina.sim = "89031110001";
    lenina.deviceNumber = 11;
    lenina.numbers = {{"9161000001", 1}, {"9161000002", 2}, {"9161000003", 3}};
    sim::FleetKey mira;
    mira.sim = "89031110002";
    mira.password = 4521;
    mira.deviceNumber = 12;
    mira.numbers = {{"9162000001", 7}};
    sim::FleetKey sadovaya;
    sadovaya.sim = "89031110003";
    sadovaya.unreachable = true;
    o.fleet << lenina << mira << sadovaya;
    return o;
}

// The fleet file and the number lists it names, in a folder of their own.
struct FleetFolder {
    FleetFolder()
    {
        writeFile(dir, "lenina.csv", numbers_csv::write({{"89161000001", 1}, {"89161000004", 4}}));
        writeFile(dir, "mira.csv", numbers_csv::write({{"89162000001", 7}}));
        writeFile(dir, "sadovaya.csv", numbers_csv::write({{"89163000001", 1}}));
        fleet = writeFile(dir, "fleet.csv",
                          (kFleetHeader + QStringLiteral("ул. Ленина 5, под. 1;89031110001;9973;lenina.csv;\r\n"
                                                         "Мира 3;+7 903 111-00-02;4521;mira.csv;\r\n"
                                                         "Садовая 10;89031110003;9973;sadovaya.csv;\r\n"))
                              .toUtf8());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    QString fleet;
};

// A report as a run leaves it: one row per site with its result, time and
// (when given) message.
QByteArray report(const QList<QStringList>& rows)
{
    QList<fleet_report::Row> out;
    for (const QStringList& r : rows) {
        fleet_report::Row row;
        row.site = r.at(0);
        row.result = r.at(1);
        row.when = r.at(2);
        row.message = r.value(3);
        out << row;
    }
    return fleet_report::write(out);
}

// A window whose port has found the modem (no key called yet).
struct ModemOnLine {
    explicit ModemOnLine(const sim::Options& options = fleetModem(), FixtureOptions fixture = {}) : f(std::move(fixture))
    {
        line = std::make_unique<SimLine>(f.engine(), f.line(), f.clockMs, options);
        f.openPort();
        f.openPort();  // the probe
        if (!line->runUntil([&] { return f.engine().Link_state().answering; }, 5000))
            qWarning() << "the modem did not answer the probe";
        f.openPort();  // the next poll enables Connect
        f.takeWrites();
        f.takeLog();
    }
    QStringList keyList(const QByteArray& sim)
    {
        QStringList out;
        for (const sim::DeviceCore::Number& n : line->key(sim)->numbers())
            out << u'8' + QString::fromLatin1(n.digits) + u'/' + QString::number(n.apartment);
        return out;
    }
    FormFixture f;
    std::unique_ptr<SimLine> line;
};

void openFleet(FormFixture& f, const QString& path)
{
    f.dialogs().nextOpenFile = path;
    f.widget<QAction>("Open_fleet")->trigger();
}

// The table as shown, a row a line: "site | number | list | result | when".
QStringList table(FormFixture& f, bool withWhen = true)
{
    QStringList out;
    for (int r = 0; r < f.widget<QTableWidget>("FleetTable")->rowCount(); ++r) {
        if (f.widget<QTableWidget>("FleetTable")->isRowHidden(r))
            continue;
        QStringList cells;
        for (int c = 0; c < (withWhen ? 5 : 4); ++c)
            cells << f.widget<QTableWidget>("FleetTable")->item(r, c)->text();
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

QStringList column(FormFixture& f, int c)
{
    QStringList out;
    for (int r = 0; r < f.widget<QTableWidget>("FleetTable")->rowCount(); ++r)
        out << f.widget<QTableWidget>("FleetTable")->item(r, c)->text();
    return out;
}

int rowOf(FormFixture& f, const QString& site)
{
    for (int r = 0; r < f.widget<QTableWidget>("FleetTable")->rowCount(); ++r)
        if (f.widget<QTableWidget>("FleetTable")->item(r, 0)->text() == site)
            return r;
    return -1;
}

bool doubleClick(FormFixture& f, int row)
{
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(4));
    f->TreeViewClick();
    f->show();
    QTableWidget* t = f.widget<QTableWidget>("FleetTable");
    t->scrollToItem(t->item(row, 0));
    if (!QTest::qWaitForWindowExposed(&f.form()))
        return false;
    const QPoint at = t->visualItemRect(t->item(row, 0)).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// The reports beside the fleet file, oldest first.
QStringList reports(const FleetFolder& folder)
{
    return QDir(folder.dir.path()).entryList({fleet_report::fileNamePattern()}, QDir::Files, QDir::Name);
}

QStringList reportRows(const QString& path)
{
    const fleet_report::ReadResult read = fleet_report::readFile(path);
    QStringList out;
    for (const fleet_report::Row& r : read.rows)
        out << r.site + QStringLiteral(" | ") + r.result;
    return out;
}

bool runEnded(ModemOnLine& m) { return m.line->runUntil([&] { return !m.f->Operation_running(); }, 900000); }

const QString kLenina = QStringLiteral("ул. Ленина 5, под. 1");

// What the run's question says it will do for the folder's three keys.
QString planOfThree(const QString& copies)
{
    return QStringLiteral("В 3 ключах номера будут удалены и добавлены по их файлам; перед этим — копия каждого "
                          "ключа в папку ") + QDir::toNativeSeparators(copies);
}

// The seconds of "<site>: ждем звонка ключа: N с" in the job box, or -1.
int callCountdown(FormFixture& f, const QString& site)
{
    static const QRegularExpression shown(QStringLiteral("^(.*): ждем звонка ключа: (\\d+) с$"));
    const QRegularExpressionMatch m = shown.match(f->operationBox()->What->text());
    return m.hasMatch() && m.captured(1) == site ? m.captured(2).toInt() : -1;
}
} // namespace

class FleetPageTest : public QObject {
    Q_OBJECT
private slots:
    void pageAndMenu();
    void openingShowsTheKeysBesideTheNewestReport();
    void aFleetOpenedBeforeThePageWasBuiltShowsOnIt();
    void openingABadFile_data();
    void openingABadFile();
    void sortAndSearch();
    void doubleClickCallsTheRowsKeyThroughTheModem_data();
    void doubleClickCallsTheRowsKeyThroughTheModem();
    void runForAllFillsTheResultsAndWritesTheReport();
    void retryRunsOnlyTheKeysNotDone();
    void cancelStopsAfterTheCommandUnderWay();
    void nothingIsCalledWithoutTheModemOrFromABadRow();
    void aServerPortThatIsNoNumberStopsTheRunBeforeItStarts_data();
    void aServerPortThatIsNoNumberStopsTheRunBeforeItStarts();
    void theQuestionSaysWhatTheRunWillDo_data();
    void theQuestionSaysWhatTheRunWillDo();
    void aMissingBackupFolderIsMadeOnlyWhenAsked_data();
    void aMissingBackupFolderIsMadeOnlyWhenAsked();
};

void FleetPageTest::pageAndMenu()
{
    FormFixture f;
    QCOMPARE(f.widget<QTreeWidget>("TreeView")->topLevelItem(4)->text(0), QStringLiteral("Объекты"));
    QCOMPARE(f.widget<QWidget>("TabSheet5")->windowTitle(), QStringLiteral("Объекты"));
    QCOMPARE(f.widget<QStackedWidget>("PageControl")->indexOf(f.widget<QWidget>("TabSheet5")), 4);
    QStringList items;
    for (QAction* a : f.widget<QMenu>("Fleet_menu")->actions())
        items << a->text();
    QCOMPARE(items, (QStringList{"Открыть список объектов...", "", "Выполнить для всех", "Повторить для неудачных", "",
                                 "Сохранить отчет..."}));
    // Start-up leaves the page's controls unmade; its first showing makes
    // them, under their names.
    QVERIFY(!f.widget<QTableWidget>("FleetTable"));
    QVERIFY(!f.widget<QWidget>("TabSheet5")->findChild<QWidget*>());
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(4));
    f->TreeViewClick();
    QCOMPARE(f->ActivePage(), 4);
    QCOMPARE(f.widget<QWidget>("TabSheet5")->findChild<QTableWidget*>(QStringLiteral("FleetTable")), f.widget<QTableWidget>("FleetTable"));
    QCOMPARE(f.widget<QWidget>("TabSheet5")->findChild<QLabel*>(QStringLiteral("FleetCaption")), f.widget<QLabel>("FleetCaption"));
    QCOMPARE(f.widget<QWidget>("TabSheet5")->findChild<QLabel*>(QStringLiteral("FleetReport")), f.widget<QLabel>("FleetReport"));
    QCOMPARE(f.widget<QWidget>("TabSheet5")->findChild<QLineEdit*>(QStringLiteral("FleetSearch")), f.widget<QLineEdit>("FleetSearch"));
    QCOMPARE(f.widget<QLabel>("FleetCaption")->text(), QStringLiteral("Список объектов не открыт"));
    // Shown again, the page keeps them.
    QTableWidget* table = f.widget<QTableWidget>("FleetTable");
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(0));
    f->TreeViewClick();
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(4));
    f->TreeViewClick();
    QCOMPARE(f.widget<QTableWidget>("FleetTable"), table);
    QCOMPARE(f.widget<QWidget>("TabSheet5")->findChildren<QTableWidget*>().size(), 1);
    QStringList headers;
    for (int c = 0; c < f.widget<QTableWidget>("FleetTable")->columnCount(); ++c)
        headers << f.widget<QTableWidget>("FleetTable")->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"Объект", "Номер ключа", "Список", "Результат", "Когда", "Причина"}));
    // Nothing to run or save before a fleet file is open.
    QVERIFY(f.widget<QAction>("Open_fleet")->isEnabled());
    for (QAction* a : {f.widget<QAction>("Run_fleet"), f.widget<QAction>("Retry_fleet"), f.widget<QAction>("Save_report")})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    // Every header shows its whole text.
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(4));
    f->TreeViewClick();
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    QHeaderView* header = f.widget<QTableWidget>("FleetTable")->horizontalHeader();
    for (int c = 0; c < f.widget<QTableWidget>("FleetTable")->columnCount(); ++c)
        QVERIFY2(header->sectionSize(c) >= header->fontMetrics().horizontalAdvance(headers.at(c)) + 8,
                 qPrintable(headers.at(c)));
    // The site, its result and when show without scrolling, a scroll bar for
    // a long fleet included, the time whole; the reason follows at the
    // page's edge, then the key's number and list.
    QStringList order;
    for (int v = 0; v < header->count(); ++v)
        order << headers.at(header->logicalIndex(v));
    QCOMPARE(order, (QStringList{"Объект", "Результат", "Когда", "Причина", "Номер ключа", "Список"}));
    const int shown = f.widget<QTableWidget>("FleetTable")->viewport()->width() - f.widget<QTableWidget>("FleetTable")->verticalScrollBar()->sizeHint().width();
    QVERIFY2(header->sectionPosition(4) + header->sectionSize(4) <= shown,
             qPrintable(QStringLiteral("%1 + %2 > %3").arg(header->sectionPosition(4)).arg(header->sectionSize(4)).arg(shown)));
    QCOMPARE(header->sectionPosition(5), header->sectionPosition(4) + header->sectionSize(4));
    const QFontMetrics cells = f.widget<QTableWidget>("FleetTable")->fontMetrics();
    QVERIFY(header->sectionSize(4) >= cells.horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 8);
    QVERIFY(header->sectionSize(0) >= cells.horizontalAdvance(QStringLiteral("ул. Ленина 5")) + 8);
}

void FleetPageTest::openingShowsTheKeysBesideTheNewestReport()
{
    FleetFolder folder;
    // Two earlier runs: the newer one's results are shown, matched by site.
    writeFile(folder.dir, QStringLiteral("отчет-2026-01-10-080000.csv"),
              report({{kLenina, "отказ", "2026-01-10 08:01:00"}, {"Мира 3", "отказ", "2026-01-10 08:02:00"}}));
    writeFile(folder.dir, QStringLiteral("отчет-2026-02-01-213000.csv"),
              report({{"Мира 3", "готово", "2026-02-01 21:34:10"}, {"Нет такого", "готово", "2026-02-01 21:35:00"},
                      {kLenina, "не подключился", "2026-02-01 21:33:00", "Ключ не отвечает на вызов"}}));
    FormFixture f;
    openFleet(f, folder.fleet);
    QCOMPARE(f.dialogs().lastFilter, QStringLiteral("Список объектов [*.csv]|*.csv|Все файлы [*]|*"));
    QCOMPARE(table(f), (QStringList{kLenina + " | 89031110001 | lenina.csv | не подключился | 2026-02-01 21:33:00",
                                    "Мира 3 | 89031110002 | mira.csv | готово | 2026-02-01 21:34:10",
                                    "Садовая 10 | 89031110003 | sadovaya.csv |  | "}));
    QCOMPARE(f->ActivePage(), 4);
    QCOMPARE(f.widget<QLabel>("FleetCaption")->text(), QStringLiteral("Файл объектов fleet.csv: 3 объекта, 0 строк с ошибками"));
    QCOMPARE(f.widget<QLabel>("FleetReport")->text(), QStringLiteral("Результаты из отчета отчет-2026-02-01-213000.csv"));
    // The reason in a column of its own, whole in its tooltip and the result's.
    QCOMPARE(column(f, 5), (QStringList{"Ключ не отвечает на вызов", "", ""}));
    for (int c : {3, 5})
        QCOMPARE(f.widget<QTableWidget>("FleetTable")->item(0, c)->toolTip(), QStringLiteral("Ключ не отвечает на вызов"));
    f.widget<QLineEdit>("FleetSearch")->setText(QStringLiteral("на вызов"));
    QCOMPARE(table(f, false), QStringList{kLenina + " | 89031110001 | lenina.csv | не подключился"});
    f.widget<QLineEdit>("FleetSearch")->clear();
    QVERIFY(f.logLines().contains(QStringLiteral("Результаты объектов из отчета отчет-2026-02-01-213000.csv")));
    for (QAction* a : {f.widget<QAction>("Run_fleet"), f.widget<QAction>("Retry_fleet"), f.widget<QAction>("Save_report")})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));

    // "Сохранить отчет..." writes the rows as they stand, a site without a
    // result too.
    f.dialogs().nextSaveFile = folder.path("saved");
    f.widget<QAction>("Save_report")->trigger();
    QCOMPARE(reportRows(folder.path("saved.csv")),
             (QStringList{kLenina + " | не подключился", "Мира 3 | готово", "Садовая 10 | "}));
    QVERIFY(f.logLines().constLast().startsWith(QStringLiteral("Отчет сохранен в файл ")));
}

void FleetPageTest::aFleetOpenedBeforeThePageWasBuiltShowsOnIt()
{
    FleetFolder folder;
    writeFile(folder.dir, QStringLiteral("отчет-2026-02-01-213000.csv"),
              report({{"Мира 3", "готово", "2026-02-01 21:34:10"}}));
    FormFixture f;
    // Opened without the page being shown (as during a firmware transfer,
    // which keeps its page): the keys wait for the page.
    QVERIFY(f->fleetPage().Open_fleet_file(folder.fleet));
    QVERIFY(!f.widget<QTableWidget>("FleetTable"));
    QVERIFY(f.widget<QAction>("Run_fleet")->isEnabled());
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(4));
    f->TreeViewClick();
    QCOMPARE(table(f), (QStringList{kLenina + " | 89031110001 | lenina.csv |  | ",
                                    "Мира 3 | 89031110002 | mira.csv | готово | 2026-02-01 21:34:10",
                                    "Садовая 10 | 89031110003 | sadovaya.csv |  | "}));
    QCOMPARE(f.widget<QLabel>("FleetCaption")->text(), QStringLiteral("Файл объектов fleet.csv: 3 объекта, 0 строк с ошибками"));
    QCOMPARE(f.widget<QLabel>("FleetReport")->text(), QStringLiteral("Результаты из отчета отчет-2026-02-01-213000.csv"));
    // The page's handlers work on what was opened before it was built.
    f.widget<QLineEdit>("FleetSearch")->setText(QStringLiteral("готово"));
    QCOMPARE(table(f, false), QStringList{"Мира 3 | 89031110002 | mira.csv | готово"});
}

void FleetPageTest::openingABadFile_data()
{
    QTest::addColumn<QString>("content");  // "" : no file at all
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("message");  // for a file refused whole
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("missing file") << QString() << QStringList{} << QStringLiteral("fleet.csv: не найден")
                                  << QStringList{};
    QTest::newRow("a bad SIM number and a repeated site")
        << kFleetHeader + "Мира 3;8903111;4521;mira.csv;\r\nМира 5;89031110002;9973;;\r\nМира 5;89031110003;9973;;\r\n"
        << QStringList{"Строка 2: в номере ключа \"8903111\" 7 цифр, а нужно 11",
                       "Строка 4: объект \"Мира 5\" уже указан в строке 3"}
        << QString() << QStringList{"Мира 3 |  | mira.csv |  | ", "Мира 5 | 89031110002 |  |  | ",
                                    "Мира 5 | 89031110003 |  |  | "};
    QTest::newRow("a missing list file")
        << kFleetHeader + "Мира 3;89031110002;4521;nowhere.csv;\r\n"
        << QStringList{"Строка 2: файл списка номеров nowhere.csv: не найден"} << QString()
        << QStringList{"Мира 3 | 89031110002 | nowhere.csv |  | "};
}

void FleetPageTest::openingABadFile()
{
    QFETCH(QString, content);
    QFETCH(QStringList, log);
    QFETCH(QString, message);
    QFETCH(QStringList, rows);
    FleetFolder folder;
    FormFixture f;
    openFleet(f, folder.fleet);  // a good file first: a refused one leaves it shown
    const QStringList before = table(f);
    QFile::remove(folder.fleet);
    if (!content.isEmpty())
        writeFile(folder.dir, "fleet.csv", content.toUtf8());
    f.takeLog();
    openFleet(f, folder.fleet);
    const QStringList lines = f.takeLog();
    for (const QString& l : log)
        QVERIFY2(lines.contains(l), qPrintable(lines.join(u'\n')));
    if (!message.isEmpty()) {
        QCOMPARE(f.dialogs().messages.size(), 1);
        QVERIFY2(f.dialogs().messages.at(0).contains(message), qPrintable(f.dialogs().messages.at(0)));
        QCOMPARE(table(f), before);
        return;
    }
    QVERIFY(f.dialogs().messages.isEmpty());
    QCOMPARE(table(f), rows);
    // A row with a problem is marked, and says where to look.
    QCOMPARE(f.widget<QTableWidget>("FleetTable")->item(0, 0)->foreground().color(), QColor(Qt::red));
    QVERIFY(f.widget<QTableWidget>("FleetTable")->item(0, 0)->toolTip().contains(QStringLiteral("строке 2")));
}

void FleetPageTest::sortAndSearch()
{
    FleetFolder folder;
    writeFile(folder.dir, QStringLiteral("отчет-2026-02-01-213000.csv"),
              report({{"Мира 3", "готово", "2026-02-01 21:34:10"}, {kLenina, "не подключился", "2026-02-01 21:33:00"}}));
    FormFixture f;
    openFleet(f, folder.fleet);
    f.widget<QTableWidget>("FleetTable")->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    QCOMPARE(column(f, 0), (QStringList{kLenina, "Садовая 10", "Мира 3"}));
    f.widget<QTableWidget>("FleetTable")->horizontalHeader()->setSortIndicator(4, Qt::AscendingOrder);
    QCOMPARE(column(f, 0), (QStringList{"Садовая 10", kLenina, "Мира 3"}));
    // The search looks in every column, in any case.
    const QList<QPair<QString, QStringList>> searches{
        {"мира", {"Мира 3"}}, {"1110003", {"Садовая 10"}}, {"ГОТОВО", {"Мира 3"}}, {"lenina", {kLenina}}, {"", {"Садовая 10", kLenina, "Мира 3"}}};
    for (const auto& [search, shown] : searches) {
        f.widget<QLineEdit>("FleetSearch")->setText(search);
        QStringList sites;
        for (const QString& row : table(f))
            sites << row.section(QStringLiteral(" | "), 0, 0);
        QCOMPARE(sites, shown);
    }
    f.widget<QLineEdit>("FleetSearch")->setText(QStringLiteral("мира"));
    QVERIFY2(f.widget<QLabel>("FleetCaption")->text().endsWith(QStringLiteral(" (показано: 1)")), qPrintable(f.widget<QLabel>("FleetCaption")->text()));
}

void FleetPageTest::doubleClickCallsTheRowsKeyThroughTheModem_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("sorted");      // the table sorted by site, descending, first
    QTest::addColumn<QByteArray>("sim");   // "" : nothing may be sent
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("keyList");
    QTest::addColumn<QString>("fleetText");  // "" : the folder's fleet file
    const QStringList lenina{"89161000001/1", "89161000002/2", "89161000003/3"};
    QTest::newRow("first row") << kLenina << false << QByteArray("89031110001") << "9973" << lenina << QString();
    // The row's own password, and its number in the key's form.
    QTest::newRow("another password, sorted table") << "Мира 3" << true << QByteArray("89031110002") << "4521"
                                                    << QStringList{"89162000001/7"} << QString();
    // A line without a password: the factory one, not what the box held.
    QTest::newRow("no password in the file") << kLenina << false << QByteArray("89031110001") << "9973" << lenina
                                             << kFleetHeader + kLenina + ";89031110001;;lenina.csv;\r\n";
}

void FleetPageTest::doubleClickCallsTheRowsKeyThroughTheModem()
{
    QFETCH(QString, site);
    QFETCH(bool, sorted);
    QFETCH(QByteArray, sim);
    QFETCH(QString, password);
    QFETCH(QStringList, keyList);
    QFETCH(QString, fleetText);
    FleetFolder folder;
    if (!fleetText.isEmpty())
        writeFile(folder.dir, "fleet.csv", fleetText.toUtf8());
    ModemOnLine m;
    FormFixture& f = m.f;
    f.widget<QLineEdit>("Password")->setText(QStringLiteral("4521"));
    openFleet(f, folder.fleet);
    if (sorted)
        f.widget<QTableWidget>("FleetTable")->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    f.takeWrites();
    QVERIFY(doubleClick(f, rowOf(f, site)));
    QCOMPARE(f.widget<QLineEdit>("Number_device")->text(), QString::fromLatin1(sim));
    QCOMPARE(f.widget<QLineEdit>("Password")->text(), password);
    QCOMPARE(f->ActivePage(), 0);
    QVERIFY(m.line->runUntil([&] { return f.engine().Link_state().keyReady; }, 60000));
    // The call-in SMS went to that key's SIM with its password.
    const QList<QByteArray> writes = m.line->takeWrites();
    const auto sms = std::find_if(writes.begin(), writes.end(), [](const QByteArray& w) { return w.startsWith("AT+CMGS="); });
    QVERIFY(sms != writes.end());
    QCOMPARE(*sms, "AT+CMGS=\"" + sim + "\"\r");
    QVERIFY2((sms + 1)->startsWith("ONLINE " + password.toLatin1() + ' '), (sms + 1)->constData());
    // The other pages work on this key: a read brings its list.
    m.line->run(500);
    f.widget<QToolButton>("Read_numbers")->click();
    QVERIFY(m.line->runUntil([&] { return !f->Button_job_running(); }, 60000));
    QStringList shown;
    for (const KeyNumber& n : f->numbersPage().List_numbers())
        shown << n.number + u'/' + QString::number(n.apartment);
    QCOMPARE(shown, keyList);
    // With that key joined, a run would send the modem's commands to it.
    f.takeLog();
    f.widget<QAction>("Run_fleet")->trigger();
    QCOMPARE(f.takeLog(), QStringList{"Ключ уже на связи: сначала разъедините его"});
    QVERIFY(f.dialogs().questions.isEmpty());
}

void FleetPageTest::runForAllFillsTheResultsAndWritesTheReport()
{
    FleetFolder folder;
    QTemporaryDir copies;
    ModemOnLine m;
    FormFixture& f = m.f;
    openFleet(f, folder.fleet);
    // The folder for the backups first: none chosen, nothing is asked or run.
    f.widget<QAction>("Run_fleet")->trigger();
    QCOMPARE(f.dialogs().folderStarts, QStringList{QFileInfo(folder.fleet).absolutePath()});
    QVERIFY(f.dialogs().questions.isEmpty());
    QVERIFY(!f->Operation_running());
    // Then the question says what will be done, and where the backups go: "Нет" runs nothing.
    f.dialogs().nextFolder = copies.path();
    f.widget<QAction>("Run_fleet")->trigger();
    QCOMPARE(f.dialogs().questions, QStringList{"Выполнить для 3 объектов?\n" + planOfThree(copies.path())});
    QVERIFY(!f->Operation_running());
    // "Да".
    f.dialogs().answers << true;
    f.dialogs().nextFolder = copies.path();
    f.takeLog();
    f.widget<QAction>("Run_fleet")->trigger();
    QVERIFY(f->Operation_running());
    QVERIFY(f->operationBox()->isVisible());
    for (QAction* a : {f.widget<QAction>("Run_fleet"), f.widget<QAction>("Retry_fleet"), f.widget<QAction>("Open_fleet")})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    // The box follows the keys: the count, the site and its step.
    QVERIFY(m.line->runUntil([&] { return f->operationBox()->What->text().startsWith(QStringLiteral("Мира 3: ")); }, 300000));
    QCOMPARE(f->operationBox()->Step->text(), QStringLiteral("ключ 2 из 3, осталось примерно меньше минуты"));
    QCOMPARE(f->operationBox()->What->text(), QStringLiteral("Мира 3: подключение"));
    QCOMPARE(f->operationBox()->Bar->maximum(), 3);
    QCOMPARE(f->operationBox()->Bar->value(), 1);  // one key ended
    // The first key's row is filled as it ends, before the run does.
    QCOMPARE(f.widget<QTableWidget>("FleetTable")->item(rowOf(f, kLenina), 3)->text(), QStringLiteral("готово"));
    QCOMPARE(f.widget<QTableWidget>("FleetTable")->item(rowOf(f, "Садовая 10"), 3)->text(), QString());
    // On disk the key under way is "прервано" until its turn ends: a run
    // killed now leaves it so.
    QCOMPARE(reports(folder).size(), 1);
    QCOMPARE(reportRows(folder.path(reports(folder).at(0))),
             (QStringList{kLenina + " | готово", "Мира 3 | прервано", "Садовая 10 | пропущен"}));

    // While Садовая's call is awaited (it never comes: tried twice), the box
    // counts the wait down a second at a time, as the engine waits for it.
    QList<int> counted;
    QVERIFY(m.line->runUntil([&] {
        if (const int left = callCountdown(f, QStringLiteral("Садовая 10")); left >= 0 && (counted.isEmpty() || counted.constLast() != left))
            counted << left;
        return !f->Operation_running();
    }, 900000));
    QList<int> expected;
    for (int round = 0; round < counted.count(120); ++round)
        for (int left = 120; left >= 1; --left)
            expected << left;
    QVERIFY(!expected.isEmpty());
    QCOMPARE(counted, expected);
    QVERIFY(runEnded(m));
    QVERIFY(f->operationBox()->isHidden());
    QCOMPARE(column(f, 3), (QStringList{"готово", "готово", "не подключился"}));
    for (const QString& when : column(f, 4))
        QVERIFY2(QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(), qPrintable(when));
    // The report beside the fleet file says the same.
    QCOMPARE(reports(folder).size(), 1);
    const QString reportPath = folder.path(reports(folder).at(0));
    QCOMPARE(reportRows(reportPath), (QStringList{kLenina + " | готово", "Мира 3 | готово", "Садовая 10 | не подключился"}));
    QCOMPARE(f.widget<QLabel>("FleetReport")->text(), QStringLiteral("Результаты из отчета ") + reports(folder).at(0));
    // The keys hold their files' lists; Ленина's backup is in the chosen folder.
    QCOMPARE(m.keyList("89031110001"), (QStringList{"89161000001/1", "89161000004/4"}));
    QCOMPARE(m.keyList("89031110002"), QStringList{"89162000001/7"});
    QCOMPARE(QDir(copies.filePath(kLenina)).entryList({"*.json"}, QDir::Files).size(), 1);
    // The log has a line per key, the message the tally and the report.
    const QStringList log = f.takeLog();
    QVERIFY2(log.contains(kLenina + ": готово"), qPrintable(log.join(u'\n')));
    QCOMPARE(f.dialogs().messages.size(), 0);  // opens once the loop runs
    QCoreApplication::processEvents();
    QCOMPARE(f.dialogs().messages.size(), 1);
    QVERIFY2(f.dialogs().messages.at(0).contains(QStringLiteral("Итог: готово — 2, не подключился — 1")),
             qPrintable(f.dialogs().messages.at(0)));
    QVERIFY(f.dialogs().messages.at(0).contains(QDir::toNativeSeparators(reportPath)));

    // The settings file keeps the folder: the next window's chooser opens there.
    QVERIFY(f->FormClose());
    QFile settings(f.settingsPath());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QString stored = QString::fromLatin1(settings.readAll());
    QVERIFY2(stored.contains(QStringLiteral("Fleet_backups=") + copies.path()), qPrintable(stored));
    FixtureOptions next;
    next.settingsText = stored;
    ModemOnLine later(fleetModem(), next);
    openFleet(later.f, folder.fleet);
    later.f.dialogs().answers << true;
    later.f.widget<QAction>("Run_fleet")->trigger();  // the chooser cancelled: nothing runs
    QCOMPARE(later.f.dialogs().folderStarts, QStringList{copies.path()});
    QVERIFY(!later.f->Operation_running());
}

void FleetPageTest::retryRunsOnlyTheKeysNotDone()
{
    FleetFolder folder;
    QTemporaryDir copies;
    // An earlier run: Ленина refused, Мира done, Садовая not reached.
    writeFile(folder.dir, QStringLiteral("отчет-2026-02-01-213000.csv"),
              report({{kLenina, "отказ", "2026-02-01 21:33:00"}, {"Мира 3", "готово", "2026-02-01 21:34:10"}}));
    sim::Options o = fleetModem();
    o.fleet[1].numbers = {{"9169999999", 9}};  // were Мира run again, its list would change
    ModemOnLine m(o);
    FormFixture& f = m.f;
    // The report names neither Мира's key number nor its backup (a
    // spreadsheet dropped those columns): the backup of its time is found.
    const QString miraCopies = ops::siteFolder(copies.path(), QStringLiteral("Мира 3"));
    QVERIFY(QDir().mkpath(miraCopies));
    for (const char* name : {"2026-02-01-213405.json", "2026-02-01-213500.json"}) {
        QFile copy(QDir(miraCopies).filePath(QString::fromLatin1(name)));
        QVERIFY(copy.open(QIODevice::WriteOnly));
    }
    openFleet(f, folder.fleet);
    f.dialogs().answers << true;
    f.dialogs().nextFolder = copies.path();
    f.widget<QAction>("Retry_fleet")->trigger();
    QCOMPARE(f.dialogs().questions,
             QStringList{"Повторить для 2 объектов?\nВ 2 ключах номера будут удалены и добавлены по их файлам; перед этим — "
                         "копия каждого ключа в папку " + QDir::toNativeSeparators(copies.path()) + "\nУже готово и не повторяется: 1"});
    QVERIFY(runEnded(m));
    QCOMPARE(m.keyList("89031110002"), QStringList{"89169999999/9"});  // not called
    QCOMPARE(m.keyList("89031110001"), (QStringList{"89161000001/1", "89161000004/4"}));
    // Мира's row is carried as it was into the new report, in its place.
    QCOMPARE(table(f), (QStringList{kLenina + " | 89031110001 | lenina.csv | готово | " + column(f, 4).at(0),
                                    "Мира 3 | 89031110002 | mira.csv | готово | 2026-02-01 21:34:10",
                                    "Садовая 10 | 89031110003 | sadovaya.csv | не подключился | " + column(f, 4).at(2)}));
    QVERIFY(column(f, 4).at(0) != QStringLiteral("2026-02-01 21:33:00"));
    QCOMPARE(reports(folder).size(), 2);
    QCOMPARE(reportRows(folder.path(reports(folder).at(1))),
             (QStringList{kLenina + " | готово", "Мира 3 | готово", "Садовая 10 | не подключился"}));
    const fleet_report::Row mira = fleet_report::readFile(folder.path(reports(folder).at(1))).rows.at(1);
    QCOMPARE(mira.number, QStringLiteral("89031110002"));
    QCOMPARE(mira.backup, QDir::toNativeSeparators(QDir(miraCopies).filePath(QStringLiteral("2026-02-01-213405.json"))));

    // Again: only Садовая is left, and the chooser opens at the folder chosen.
    f.dialogs().questions.clear();
    f.dialogs().answers << true;
    f.dialogs().nextFolder = copies.path();
    f.widget<QAction>("Retry_fleet")->trigger();
    QCOMPARE(f.dialogs().questions,
             QStringList{"Повторить для 1 объекта?\nВ 1 ключе номера будут удалены и добавлены по их файлам; перед этим — "
                         "копия каждого ключа в папку " + QDir::toNativeSeparators(copies.path()) + "\nУже готово и не повторяется: 2"});
    QCOMPARE(f.dialogs().folderStarts, (QStringList{folder.dir.path(), copies.path()}));
    QVERIFY(runEnded(m));
    // A second report, not the first one overwritten, though within the same second.
    QCOMPARE(reports(folder).size(), 3);
    QCOMPARE(reportRows(folder.path(reports(folder).at(2))),
             (QStringList{kLenina + " | готово", "Мира 3 | готово", "Садовая 10 | не подключился"}));
}

void FleetPageTest::cancelStopsAfterTheCommandUnderWay()
{
    FleetFolder folder;
    QTemporaryDir copies;
    ModemOnLine m;
    FormFixture& f = m.f;
    openFleet(f, folder.fleet);
    f.dialogs().answers << true;
    f.dialogs().nextFolder = copies.path();
    f.widget<QAction>("Run_fleet")->trigger();
    QVERIFY(m.line->runUntil([&] { return f->operationBox()->What->text().startsWith(kLenina + QStringLiteral(": синхронизация")); }, 300000));
    f->operationBox()->Cancel->click();
    QVERIFY(!f->operationBox()->Cancel->isEnabled());
    QVERIFY(runEnded(m));
    QCOMPARE(column(f, 3), (QStringList{"прервано", "пропущен", "пропущен"}));
    QVERIFY2(f.widget<QTableWidget>("FleetTable")->item(0, 3)->toolTip().contains(QStringLiteral("шаг \"синхронизация списка\"")),
             qPrintable(f.widget<QTableWidget>("FleetTable")->item(0, 3)->toolTip()));
    QCOMPARE(f.widget<QTableWidget>("FleetTable")->item(0, 5)->text(), f.widget<QTableWidget>("FleetTable")->item(0, 3)->toolTip());
    QCOMPARE(reportRows(folder.path(reports(folder).at(0))),
             (QStringList{kLenina + " | прервано", "Мира 3 | пропущен", "Садовая 10 | пропущен"}));
    // Мира's key was never called.
    const QList<QByteArray> writes = m.line->takeWrites();
    QVERIFY(std::none_of(writes.begin(), writes.end(), [](const QByteArray& w) { return w.contains("89031110002"); }));
}

void FleetPageTest::nothingIsCalledWithoutTheModemOrFromABadRow()
{
    FleetFolder folder;
    // The key itself on the cable: the sites' keys are called through a modem.
    sim::Options cable;
    ModemOnLine m(cable);
    FormFixture& f = m.f;
    openFleet(f, folder.fleet);
    f.takeLog();
    f.widget<QAction>("Run_fleet")->trigger();
    QVERIFY(doubleClick(f, 0));
    QCOMPARE(f.takeLog(), (QStringList{"Ключи объектов вызываются через модем, а на порту COM1 модем не найден",
                                       "Ключи объектов вызываются через модем, а на порту COM1 модем не найден"}));
    QVERIFY(f.dialogs().questions.isEmpty());
    m.line->run(1000);
    QVERIFY(m.line->takeWrites().isEmpty());

    // With the modem, a row whose SIM number is bad is not called.
    ModemOnLine modem;
    writeFile(folder.dir, "fleet.csv", (kFleetHeader + "Мира 3;8903111;4521;mira.csv;\r\n").toUtf8());
    openFleet(modem.f, folder.fleet);
    modem.f.takeLog();
    QVERIFY(doubleClick(modem.f, 0));
    QCOMPARE(modem.f.takeLog(),
             QStringList{"Объект \"Мира 3\": ошибки в строке 2 файла объектов, соединение не начато"});
    QCOMPARE(modem.f.widget<QLineEdit>("Number_device")->text(), QStringLiteral("00000000000"));
    modem.line->run(1000);
    QVERIFY(modem.line->takeWrites().isEmpty());
}

void FleetPageTest::aServerPortThatIsNoNumberStopsTheRunBeforeItStarts_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("run for all") << "Run_fleet";
    QTest::newRow("retry") << "Retry_fleet";
}

// Each key's server would be brought up on the port in the box: one that is
// no number ends the handler with the standard error display, before the
// question, the folder or a single command.
void FleetPageTest::aServerPortThatIsNoNumberStopsTheRunBeforeItStarts()
{
    QFETCH(QString, item);
    FleetFolder folder;
    ModemOnLine m;
    FormFixture& f = m.f;
    openFleet(f, folder.fleet);
    f.widget<QLineEdit>("Serv_port")->setText(QStringLiteral("20x0"));
    f.dialogs().answers << true;
    f.dialogs().nextFolder = folder.dir.path();
    f.takeLog();
    auto* action = f->findChild<QAction*>(item);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(f.dialogs().errors, QStringList{"'20x0' is not a valid integer value"});
    QVERIFY(f.dialogs().questions.isEmpty());
    QVERIFY(f.dialogs().folderStarts.isEmpty());
    QVERIFY(!f->Operation_running());
    m.line->run(5000);
    QVERIFY(m.line->takeWrites().isEmpty());
    QVERIFY(reports(folder).isEmpty());
    QCOMPARE(f.takeLog(), QStringList{});
}

void FleetPageTest::theQuestionSaysWhatTheRunWillDo_data()
{
    QTest::addColumn<QStringList>("lines");  // the fleet file's lines under its header
    QTest::addColumn<QString>("question");   // "@" the backup folder
    auto keys = [](int n, const QString& files) {
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << QStringLiteral("Дом %1;890311100%2;9973;%3").arg(i).arg(i, 2, 10, QLatin1Char('0')).arg(files);
        return out;
    };
    QTest::newRow("one key, its list") << keys(1, "lenina.csv;")
        << "Выполнить для 1 объекта?\nВ 1 ключе номера будут удалены и добавлены по их файлам; перед этим — копия каждого ключа в папку @";
    QTest::newRow("two keys, their configurations")
        << keys(2, ";key.fcd")
        << "Выполнить для 2 объектов?\nВ 2 ключах будет записана конфигурация из файла; перед этим — копия каждого ключа в папку @";
    QTest::newRow("lists and configurations, one key without either")
        << keys(4, "lenina.csv;key.fcd") + QStringList{"Дом 5;89031110005;9973;;", "Дом 6;89031110006;9973;lenina.csv;"}
        << "Выполнить для 5 объектов?\nВ 5 ключах номера будут удалены и добавлены по их файлам, в 4 ключах будет записана "
           "конфигурация из файла; перед этим — копия каждого ключа в папку @\n"
           "Пропускаются объекты без списка номеров и конфигурации: 1";
    QTest::newRow("twenty-one keys") << keys(21, "lenina.csv;")
        << "Выполнить для 21 объекта?\nВ 21 ключе номера будут удалены и добавлены по их файлам; перед этим — копия каждого ключа в папку @";
}

// The question before a run says what will be done to the keys, and where
// their backups go first.
void FleetPageTest::theQuestionSaysWhatTheRunWillDo()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, question);
    FleetFolder folder;
    QTemporaryDir copies;
    writeFile(folder.dir, "key.fcd", QByteArray(60, '\0'));
    writeFile(folder.dir, "fleet.csv", (kFleetHeader + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    ModemOnLine m;
    FormFixture& f = m.f;
    openFleet(f, folder.fleet);
    f.dialogs().nextFolder = copies.path();
    f.widget<QAction>("Run_fleet")->trigger();
    QCOMPARE(f.dialogs().questions, QStringList{question.replace(u'@', QDir::toNativeSeparators(copies.path()))});
    QVERIFY(!f->Operation_running());
    m.line->run(1000);
    QVERIFY(m.line->takeWrites().isEmpty());
}

void FleetPageTest::aMissingBackupFolderIsMadeOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("chosen");     // under the fleet's folder
    QTest::addColumn<bool>("make");          // the answer to "Создать новую папку?"
    QTest::addColumn<bool>("made");          // the folder is there afterwards, and the run is asked for
    QTest::addColumn<QString>("message");    // "" none
    QTest::newRow("not made") << "share/copies" << false << false << QString();
    QTest::newRow("made, parents too") << "share/copies" << true << true << QString();
    QTest::newRow("a file in its place") << "fleet.csv" << true << false
                                         << QStringLiteral("Не удается создать папку для резервных копий @/fleet.csv");
}

// A backup folder that is not there (a share not mounted) is made only when
// the user says so; nothing is called before.
void FleetPageTest::aMissingBackupFolderIsMadeOnlyWhenAsked()
{
    QFETCH(QString, chosen);
    QFETCH(bool, make);
    QFETCH(bool, made);
    QFETCH(QString, message);
    FleetFolder folder;
    ModemOnLine m;
    FormFixture& f = m.f;
    openFleet(f, folder.fleet);
    const QString path = folder.path(chosen);
    const QString shown = QDir::toNativeSeparators(path);
    f.dialogs().nextFolder = path;
    f.dialogs().answers << make;  // the run itself is then answered "Нет"
    f.takeLog();
    f.widget<QAction>("Run_fleet")->trigger();
    QStringList asked{QStringLiteral("Папки для резервных копий %1 нет. Если это сетевая папка, подключите ее. "
                                     "Создать новую папку?").arg(shown)};
    if (made)
        asked << "Выполнить для 3 объектов?\n" + planOfThree(path);
    QCOMPARE(f.dialogs().questions, asked);
    QCOMPARE(QFileInfo(path).isDir(), made);
    message.replace(u'@', QDir::toNativeSeparators(folder.dir.path()));
    QCOMPARE(f.dialogs().messages, message.isEmpty() ? QStringList{} : QStringList{message});
    const QStringList log = f.takeLog();
    QCOMPARE(log.contains(QStringLiteral("Создана папка для резервных копий ") + shown), made);
    QVERIFY(!f->Operation_running());
    m.line->run(1000);
    QVERIFY(m.line->takeWrites().isEmpty());
    QVERIFY(reports(folder).isEmpty());
}

QTEST_MAIN(FleetPageTest)
#include "test_fleet_page.moc"
