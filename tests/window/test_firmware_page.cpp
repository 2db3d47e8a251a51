// The firmware page of the window: a file that is text is refused before
// anything is sent; while a transfer runs, leaving the page or closing the
// window asks first, and the answer decides.

#include "support/form_fixture.h"
#include "support/firmware_packets.h"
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
    f->TreeView->setCurrentItem(f->TreeView->topLevelItem(page));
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
    f->Open_FW->click();
}

} // namespace

class FirmwarePageTest : public QObject {
    Q_OBJECT
private slots:
    void aBackupIsNoFirmware();
    void leavingDuringATransferAsksFirst_data();
    void leavingDuringATransferAsksFirst();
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
    QVERIFY(f->Firmware_file->text().isEmpty());
    QVERIFY(!f->Program->isEnabled());
    f->Program->click();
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
    f->Program->click();
    f.deliver("!");
    QCOMPARE(f.takeWrites().size(), 2);
    f.takeLog();
    const int progress = f->FW_load->value();

    f.dialogs().answers = {answer};
    if (way == QLatin1String("entry")) {
        const QRect r = f->TreeView->visualItemRect(f->TreeView->topLevelItem(1));
        QTest::mouseClick(f->TreeView->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();  // the click navigates once the view has settled
    } else {
        f->close();
    }
    QCOMPARE(f.dialogs().questions, QStringList{kAbortQuestion});

    if (!answer) {
        // Nothing happened: the page, the tree's entry, the window and the transfer go on.
        QVERIFY(f->isVisible());
        QCOMPARE(f->ActivePage(), 3);
        QCOMPARE(f->TreeView->currentItem(), f->TreeView->topLevelItem(3));
        QCOMPARE(f->TreeView->selectedItems(), QList<QTreeWidgetItem*>{f->TreeView->topLevelItem(3)});
        QCOMPARE(f.engine().FW_mode, std::uint8_t(1));
        QCOMPARE(f->FW_load->value(), progress);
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
        QCOMPARE(f.engine().FW_mode, std::uint8_t(0));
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

QTEST_MAIN(FirmwarePageTest)
#include "test_firmware_page.moc"
