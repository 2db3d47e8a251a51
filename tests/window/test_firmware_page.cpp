// The firmware page of the window: a file that is text is refused before
// anything is sent; while a transfer runs, leaving the page or closing the
// window asks first, and the answer decides; a bootloader that refuses a
// block for ever stops the transfer with a line and a box.

#include "support/form_fixture.h"
#include "support/firmware_packets.h"
#include "support/sim_line.h"
#include "support/test_files.h"

#include "engine/files/backup_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
const QString kDone = QStringLiteral("Программирование завершено");
const QString kAbortQuestion = QStringLiteral("Прервать обновление ПО?");
const QByteArray kEndMarker("\xFF\xFF", 2);

void showPage(FormFixture& f, int page)
{
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(page));
    f->TreeViewClick();
}

// The port open, the firmware page shown, the bootloader prompted and identified.
void meetBootloader(FormFixture& f)
{
    f.openPort();
    showPage(f, 3);
    f.deliver(">");
    f.deliver("GC\x05");
    f.takeWrites();
    f.takeLog();
}

// Picks a file through the Open button, as the user does.
void chooseImage(FormFixture& f, const QString& path)
{
    f.dialogs().nextOpenFile = path;
    f.widget<QToolButton>("Open_FW")->click();
}

} // namespace

class FirmwarePageTest : public QObject {
    Q_OBJECT
private slots:
    void aBackupIsNoFirmware();
    void leavingDuringATransferAsksFirst_data();
    void leavingDuringATransferAsksFirst();
    void aBlockRefusedForEverStops_data();
    void aBlockRefusedForEverStops();
};

void FirmwarePageTest::aBackupIsNoFirmware()
{
    FormFixture f;
    meetBootloader(f);
    QTemporaryDir dir;
    backup::Backup key;
    key.numbers = {KeyNumber{QStringLiteral("89161234567"), 12}};
    key.block = QByteArray(60, '\0');
    key.taken = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    chooseImage(f, writeFile(dir, QStringLiteral("key.json"), backup::toJson(key)));
    QCOMPARE(f.dialogs().messages, QStringList{QStringLiteral("Некорректный файл прошивки")});
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Это не файл прошивки")});
    QVERIFY(f.widget<QLineEdit>("Firmware_file")->text().isEmpty());
    QVERIFY(!f.widget<QToolButton>("Program")->isEnabled());
    f.widget<QToolButton>("Program")->click();
    QVERIFY(f.takeWrites().isEmpty());
}

void FirmwarePageTest::leavingDuringATransferAsksFirst_data()
{
    QTest::addColumn<QString>("way");     // "entry": a click on another tree entry; "close": the window's close
    QTest::addColumn<bool>("answer");     // the user's answer, true for "Да"
    for (const char* way : {"entry", "close"})
        for (bool answer : {false, true})
            QTest::addRow("%s, %s", way, answer ? "Да" : "Нет") << QString::fromLatin1(way) << answer;
}

void FirmwarePageTest::leavingDuringATransferAsksFirst()
{
    QFETCH(QString, way);
    QFETCH(bool, answer);
    QTemporaryDir dir;
    const QByteArray image = makeImage(5 * 128);
    FormFixture f;
    f->show();
    meetBootloader(f);
    chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), image));
    f.widget<QToolButton>("Program")->click();
    f.deliver("!");
    QCOMPARE(f.takeWrites().size(), 2);
    f.takeLog();
    const int progress = f.widget<QProgressBar>("FW_load")->value();

    f.dialogs().answers = {answer};
    if (way == QLatin1String("entry")) {
        const QRect r = f.widget<QTreeWidget>("TreeView")->visualItemRect(f.widget<QTreeWidget>("TreeView")->topLevelItem(1));
        QTest::mouseClick(f.widget<QTreeWidget>("TreeView")->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();  // the click navigates once the view has settled
    } else {
        f->close();
    }
    QCOMPARE(f.dialogs().questions, QStringList{kAbortQuestion});

    if (!answer) {
        // Nothing happened: the page, the tree's entry, the window and the transfer go on.
        QVERIFY(f->isVisible());
        QCOMPARE(f->ActivePage(), 3);
        QCOMPARE(f.widget<QTreeWidget>("TreeView")->currentItem(), f.widget<QTreeWidget>("TreeView")->topLevelItem(3));
        QCOMPARE(f.widget<QTreeWidget>("TreeView")->selectedItems(), QList<QTreeWidgetItem*>{f.widget<QTreeWidget>("TreeView")->topLevelItem(3)});
        QCOMPARE(f.engine().Boot().firmwarePage(), true);
        QCOMPARE(f.widget<QProgressBar>("FW_load")->value(), progress);
        QVERIFY(f.takeLog().isEmpty());
        QVERIFY(f.takeWrites().isEmpty());  // no goodbye into the bootloader
        for (int b = 2; b < 5; ++b) {
            f.deliver("!");
            verifyPacket(f.takeWrites().value(0), image, b);
        }
        f.deliver("!");
        QCOMPARE(f.takeWrites(), QList<QByteArray>{kEndMarker});
        QCOMPARE(f.takeLog(), QStringList{kDone});
        return;
    }
    if (way == QLatin1String("entry")) {
        QCOMPARE(f->ActivePage(), 1);
        QCOMPARE(f.engine().Boot().firmwarePage(), false);
        QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Программирование прервано: выбрана другая страница")});
    } else {
        QVERIFY(!f->isVisible());
        QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Программирование прервано: программа закрыта")});
        QVERIFY(!f.engine().Comm_port->Connected());
    }
    f.deliver("!");
    QVERIFY(f.takeWrites().isEmpty());
    // Without a transfer under way nothing is asked.
    f.dialogs().questions.clear();
    f->show();
    showPage(f, 3);
    showPage(f, 2);
    f->close();
    QVERIFY(f.dialogs().questions.isEmpty());
    QVERIFY(!f->isVisible());
}

void FirmwarePageTest::aBlockRefusedForEverStops_data()
{
    // The simulated bootloader: every packet refused, or one block's.
    QTest::addColumn<int>("failFirst");
    QTest::addColumn<int>("refuseBlock");  // on the wire
    QTest::addColumn<int>("userBlock");    // in the line
    QTest::newRow("every packet") << 1000000 << -1 << 1;
    QTest::newRow("the third block") << 0 << 2 << 3;
}

void FirmwarePageTest::aBlockRefusedForEverStops()
{
    QFETCH(int, failFirst);
    QFETCH(int, refuseBlock);
    QFETCH(int, userBlock);
    QTemporaryDir dir;
    const QByteArray image = makeImage(5 * 128 + 3);
    FormFixture f;
    sim::Options o;
    o.role = sim::RoleKind::Bootloader;
    o.promptIntervalMs = 300;
    o.failChecksum = failFirst;
    o.refuseBlock = refuseBlock;
    SimLine line(f.engine(), f.line(), f.clockMs, o);
    f.openPort();
    showPage(f, 3);
    QVERIFY(line.runUntil([&] { return f.widget<QToolButton>("Open_FW")->isEnabled(); }, 5000));
    chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), image));
    f.takeLog();
    f.widget<QToolButton>("Program")->click();
    QVERIFY(!f.widget<QToolButton>("Program")->isEnabled());
    QVERIFY(line.runUntil([&] { return !f.engine().Boot().transferring(); }, 120000));
    const QString stop = QStringLiteral("Загрузчик не принимает блок %1: программирование остановлено").arg(userBlock);
    QCOMPARE(f.takeLog(), (QStringList{QStringLiteral("Идет программирование. Ждите..."), stop}));
    QCoreApplication::processEvents();
    QCOMPARE(f.dialogs().messages, QStringList{stop});
    QVERIFY(f.widget<QToolButton>("Program")->isEnabled());
    QVERIFY(f.widget<QToolButton>("Open_FW")->isEnabled());
    QCOMPARE(f.widget<QProgressBar>("FW_load")->value(), 0);
    QVERIFY(!f.widget<QLineEdit>("Firmware_file")->text().isEmpty());
    // The line is quiet afterwards: nothing more goes to the bootloader.
    line.takeWrites();
    line.run(20000);
    QCOMPARE(line.takeWrites(), QList<QByteArray>{});
}

QTEST_MAIN(FirmwarePageTest)
#include "test_firmware_page.moc"
