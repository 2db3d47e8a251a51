// The configurator against the simulator over a pseudo-terminal: the real
// serial port, the real timers and the simulated key, modem or bootloader on
// the other end.

#include "support/form_fixture.h"
#include "support/sim_process.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QString kDeviceLinked = QStringLiteral("Coeдинение установлено: \"Велтора\"");

// A window on the simulator's pseudo-terminal, its port stored in the settings.
std::unique_ptr<FormFixture> windowOn(const SimProcess& sim)
{
    // The port list holds only the simulator's pseudo-terminal and the settings name it as the
    // stored port, so the window opens that line on start; realSerial makes the fixture use the
    // real serial port and timers rather than a scripted one.
    return std::make_unique<FormFixture>(
        FixtureOptions{.ports = {sim.ptyPath()},
                       .settingsText = QStringLiteral("[Config]\r\nPort=%1\r\n").arg(sim.ptyPath()),
                       .realSerial = true});
}

void showPage(FormFixture& f, int page)
{
    // The top-level item's index is the page number, so this call only works while the tree keeps
    // its pages in that order.
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(page));
    // The click handler is called directly after the selection, so the page switch happens now
    // rather than waiting on a signal.
    f->TreeViewClick();
}

// Counts only whole log lines equal to the text, so a line that merely contains it does not count.
int countLines(FormFixture& f, const QString& line) { return int(f.logLines().count(line)); }

// Runs a command and waits for its progress line and for the reply line to
// appear once more than before.
bool runCommand(FormFixture& f, const std::function<void()>& command, const QString& progress, const QString& reply)
{
    // Counts are taken before the command because the same progress and reply lines repeat on
    // every loop pass, so a plain contains check would pass on old lines.
    const int progressBefore = countLines(f, progress);
    const int replyBefore = countLines(f, reply);
    f->Guard(command);
    // The progress line is checked at once, with no waiting, so it must be logged while the
    // command itself runs; only the reply is awaited.
    if (countLines(f, progress) != progressBefore + 1) {
        qWarning() << "no progress line" << progress << f.logLines().mid(f.logLines().size() - 5);
        return false;
    }
    // Waits up to ten seconds for one more reply line; on a timeout the last five log lines go to
    // the warning to show where the exchange stopped.
    if (!QTest::qWaitFor([&] { return countLines(f, reply) > replyBefore; }, 10000)) {
        qWarning() << "no reply line" << reply << f.logLines().mid(f.logLines().size() - 5);
        return false;
    }
    return true;
}

QByteArray makeImage(int size)
{
    // The buffer starts uninitialized, which is fine because the loop writes every byte.
    QByteArray image(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 37 + (i >> 7) * 11 + 3) & 0xFF);
    return image;
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void commandsInBothTransports_data();
    void commandsInBothTransports();
    void firmwareArrivesByteForByte_data();
    void firmwareArrivesByteForByte();
    void firmwareAfterTheCableWasPulled();
};

void EndToEndTest::firmwareArrivesByteForByte_data()
{
    QTest::addColumn<int>("size");
    // Each list holds the progress bar values in the order they appear, with zeros and repeats
    // dropped by the slot in the test.
    QTest::addColumn<QList<int>>("progress");  // values of the progress bar after each block
    QTest::newRow("200 bytes, first packet refused") << 200 << QList<int>{640, 1000};
    QList<int> full;
    for (int block = 1; block <= 120; ++block)
        full << block * 1000 / 120;
    QTest::newRow("15360 bytes, first packet refused") << 15360 << full;
}

void EndToEndTest::firmwareArrivesByteForByte()
{
    QFETCH(int, size);
    QFETCH(QList<int>, progress);
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("image.bin"));
    const QString receivedPath = dir.filePath(QStringLiteral("received.bin"));
    const QByteArray image = makeImage(size);
    {
        QFile file(imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
    }
    // The simulator refuses the first packet's checksum and writes what it received to
    // receivedPath; the prompt interval, gap and reply delay are in milliseconds as the simulator
    // reads them.
    SimProcess sim({"--role", "bootloader", "--fail-checksum", "1", "--image-out", receivedPath,
                    "--prompt-interval", "200", "--gap", "0", "--reply-delay", "5"});
    // If the simulator process failed to start, its error text becomes the failure message.
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    auto f = windowOn(sim);

    // On the firmware page the window waits for the bootloader's prompt.
    QTRY_VERIFY_WITH_TIMEOUT(f->engine().Link_state().portOpen, 5000);
    showPage(*f, 3);
    QTRY_VERIFY_WITH_TIMEOUT(f->form().StatusText(2).startsWith(QStringLiteral("Coeдинение установлено: Загрузчик v.")), 10000);
    // Open_FW is enabled only after the bootloader's prompt has been seen, so the wait also
    // confirms the prompt was handled.
    QTRY_VERIFY_WITH_TIMEOUT(f->widget<QToolButton>("Open_FW")->isEnabled(), 3000);

    QList<int> seen;
    QObject::connect(f->widget<QProgressBar>("FW_load"), &QProgressBar::valueChanged, [&](int v) {
        // Ignores zero and repeats of the last value, so resets and repeated writes of the same
        // value do not break the comparison with the expected list.
        if (v > 0 && (seen.isEmpty() || seen.last() != v))
            seen << v;
    });
    // The fixture's dialogs return this path from the next file-open dialog instead of asking a
    // user.
    f->dialogs().nextOpenFile = imagePath;
    f->widget<QToolButton>("Open_FW")->click();
    QVERIFY(f->widget<QToolButton>("Program")->isEnabled());
    f->widget<QToolButton>("Program")->click();
    QTRY_VERIFY_WITH_TIMEOUT(f->logLines().contains(QStringLiteral("Программирование завершено")), 60000);
    // Exactly one message box is expected, the completion notice; any extra box would make the
    // list differ.
    QTRY_COMPARE_WITH_TIMEOUT(f->dialogs().messages, QStringList{QStringLiteral("Программирование завершено")}, 3000);
    QCOMPARE(seen, progress);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receivedPath), 5000);
    QFile received(receivedPath);
    QVERIFY(received.open(QIODevice::ReadOnly));
    const QByteArray got = received.readAll();
    // The first size bytes must match the image exactly, so a refused and resent packet must not
    // be duplicated or skipped.
    QCOMPARE(got.left(size), image);
    // Everything past the image must be 0xFF padding of the last block; if the file is exactly
    // size bytes the tail is empty and the check passes.
    QCOMPARE(got.mid(size), QByteArray(got.size() - size, char(0xFF)));  // padding of the last block
    // Either marker in the simulator's log is accepted as proof that the refused checksum was
    // seen.
    QVERIFY(sim.log().contains(QStringLiteral("checksum")) || sim.log().contains(QStringLiteral("@")));

    // Back on the first page the polling finds the key's application.
    showPage(*f, 0);
    // Returning to the first page restarts polling, and the status must show the linked-device
    // text again within ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(f->form().StatusText(2), kDeviceLinked, 10000);
    QVERIFY(f->dialogs().errors.isEmpty());
}

void EndToEndTest::firmwareAfterTheCableWasPulled()
{
    // The bootloader's line goes away in the middle of a transfer and comes
    // back under the same name: the window reopens it by itself, answers the
    // new prompt, and the kept image then goes out whole.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKEY"));
    const QString imagePath = dir.filePath(QStringLiteral("image.bin"));
    const QString receivedPath = dir.filePath(QStringLiteral("received.bin"));
    // 40 blocks of 128 bytes, so the file is compared whole with no padding tail.
    const QByteArray image = makeImage(40 * 128);
    {
        QFile file(imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
    }
    const QStringList args{"--role", "bootloader", "--link", link, "--image-out", receivedPath,
                           "--prompt-interval", "200", "--gap", "0", "--reply-delay", "5"};
    auto sim = std::make_unique<SimProcess>(args);
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    FormFixture f(FixtureOptions{.ports = {link},
                                 .settingsText = QStringLiteral("[Config]\r\nPort=%1\r\n").arg(link),
                                 .realSerial = true});
    QTRY_VERIFY_WITH_TIMEOUT(f.engine().Link_state().portOpen, 5000);
    showPage(f, 3);
    QTRY_VERIFY_WITH_TIMEOUT(f.widget<QToolButton>("Open_FW")->isEnabled(), 10000);
    f.dialogs().nextOpenFile = imagePath;
    f.widget<QToolButton>("Open_FW")->click();
    f.widget<QToolButton>("Program")->click();
    // Waiting past 100 ensures the transfer is well under way before the line is removed.
    QTRY_VERIFY_WITH_TIMEOUT(f.widget<QProgressBar>("FW_load")->value() > 100, 10000);

    // Destroying the simulator closes its end of the line in the middle of the transfer.
    sim.reset();  // the cable is pulled
    QTRY_VERIFY_WITH_TIMEOUT(f.logLines().contains(QStringLiteral("Программирование прервано: порт отключен")), 5000);
    // After the interruption Program stays disabled until a new prompt is heard.
    QVERIFY(!f.widget<QToolButton>("Program")->isEnabled());
    sim = std::make_unique<SimProcess>(args);  // and plugged in again
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    // Program is enabled again only once the window has reopened the port and answered the fresh
    // prompt.
    QTRY_VERIFY_WITH_TIMEOUT(f.widget<QToolButton>("Program")->isEnabled(), 10000);
    f.widget<QToolButton>("Program")->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.logLines().contains(QStringLiteral("Программирование завершено")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receivedPath), 5000);
    QFile received(receivedPath);
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), image);
    QVERIFY(f.dialogs().errors.isEmpty());
    // The bootloader heard nothing but its own protocol.
    const QString heard = sim->log();
    QVERIFY(heard.contains(QStringLiteral("<- ")));
    // The log must contain received lines but no configuration frames or AT commands, so the
    // window talked only the bootloader protocol after the reconnect.
    QVERIFY2(!heard.contains(QStringLiteral("CONFO")) && !heard.contains(QStringLiteral("<- AT")), qPrintable(heard));
}

void EndToEndTest::commandsInBothTransports_data()
{
    QTest::addColumn<bool>("modem");
    QTest::newRow("on the cable") << false;
    QTest::newRow("through the modem") << true;
}

void EndToEndTest::commandsInBothTransports()
{
    QFETCH(bool, modem);
    // The role decides whether the simulator acts as the key on the cable or as a modem in front
    // of it.
    QStringList args{"--gap", "20", "--reply-delay", "5", "--role", modem ? "modem" : "device"};
    if (modem)
        args << "--connect-delay" << "200";
    SimProcess sim(args);
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    auto fixture = windowOn(sim);
    FormFixture& f = *fixture;
    QTRY_VERIFY_WITH_TIMEOUT(f.widget<QToolButton>("Connect")->isEnabled(), 10000);
    if (modem) {
        f.widget<QLineEdit>("Number_device")->setText(QStringLiteral("89001234567"));
        // Through the modem the key is reached only after dialling, and connect-delay makes that
        // connection take 200 ms.
        f->Guard([&] { f->numbersPage().ConnectClick(); });
        QTRY_VERIFY_WITH_TIMEOUT(f.engine().Link_state().keyReady, 20000);
    }
    // In both cases the key must be ready before any command is sent.
    QVERIFY(f.engine().Link_state().keyReady);

    // Thirty numbers in, then read back in two frames.
    for (int i = 0; i < 30; ++i) {
        // Numbers are 8916 followed by i*7 padded to seven digits, so i = 3 gives 89160000021.
        f.widget<QLineEdit>("Number_ab")->setText(QString::asprintf("8916%07d", i * 7));
        f.widget<QLineEdit>("Kv")->setText(QString::number(i + 1));
        QVERIFY(runCommand(f, [&] { f->numbersPage().AddClick(); }, QStringLiteral("Идет добавление номера. Ждите..."),
                           QStringLiteral("Номер добавлен")));
    }
    const QString readDone = QStringLiteral("Чтение номеров завершено");
    QVERIFY(runCommand(f, [&] { f->numbersPage().Read_numbersClick(); }, QStringLiteral("Идет чтение номеров. Ждите..."), readDone));
    QTRY_COMPARE_WITH_TIMEOUT(f.widget<QTableWidget>("Numbers")->rowCount(), 30, 5000);
    for (int i = 0; i < 30; ++i) {
        // Only the tail after the first digit is compared, so the table may show the number with
        // another leading digit.
        QVERIFY2(f.widget<QTableWidget>("Numbers")->item(i, 0)->text().endsWith(QString::asprintf("916%07d", i * 7)),
                 qPrintable(f.widget<QTableWidget>("Numbers")->item(i, 0)->text()));
        QCOMPARE(f.widget<QTableWidget>("Numbers")->item(i, 1)->text(), QString::number(i + 1));
    }
    QCOMPARE(f.widget<QLabel>("Label7")->text(), QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().count(QStringLiteral("R_OK")) >= 2, 5000);  // both frames acknowledged

    // One number out.
    f.widget<QLineEdit>("Number_ab")->setText(QString::asprintf("8916%07d", 7));
    // Number 7 is the one added on the second pass, so removing it leaves 29 rows.
    QVERIFY(runCommand(f, [&] { f->numbersPage().DelClick(); }, QStringLiteral("Идет удаление номера. Ждите..."),
                       QStringLiteral("Номер удален")));
    QVERIFY(runCommand(f, [&] { f->numbersPage().Read_numbersClick(); }, QStringLiteral("Идет чтение номеров. Ждите..."), readDone));
    QTRY_COMPARE_WITH_TIMEOUT(f.widget<QTableWidget>("Numbers")->rowCount(), 29, 5000);

    // The key's password and APN.
    f.widget<QLineEdit>("New_pass")->setText(QStringLiteral("4321"));
    QVERIFY(runCommand(f, [&] { f->settingsPage().ChPassClick(); }, QStringLiteral("Идет смена пароля. Ждите..."),
                       QStringLiteral("Пароль изменен")));
    // The login field takes the new password so that later commands pass the check tested at the
    // end.
    f.widget<QLineEdit>("Password")->setText(QStringLiteral("4321"));
    f.widget<QComboBox>("Dev_prov")->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
    // window's selection handler.
    f.widget<QComboBox>("Dev_prov")->activated(1);
    QVERIFY(runCommand(f, [&] { f->settingsPage().Send_APNClick(); }, QStringLiteral("Идет смена APN. Ждите..."),
                       QStringLiteral("APN сменен")));
    // The chosen entry's APN text must have reached the simulator.
    QVERIFY(sim.log().contains(QStringLiteral("internet.mts.ru")));

    // The configuration written, changed on screen, and read back.
    f.widget<QLineEdit>("T_in")->setText(QStringLiteral("42"));
    f.widget<QCheckBox>("Ohrana_en")->setChecked(true);
    QVERIFY(runCommand(f, [&] { f->guardPage().N7Click(); }, QStringLiteral("Идет запись конфигурации. Ждите..."),
                       QStringLiteral("Конфигурация записана")));
    // The screen is changed after the write, so the read-back has to restore 42 and the checked
    // box to pass.
    f.widget<QLineEdit>("T_in")->setText(QStringLiteral("7"));
    f.widget<QCheckBox>("Ohrana_en")->setChecked(false);
    QVERIFY(runCommand(f, [&] { f->guardPage().N6Click(); }, QStringLiteral("Идет чтение конфигурации. Ждите..."),
                       QStringLiteral("Конфигурация считана")));
    QCOMPARE(f.widget<QLineEdit>("T_in")->text(), QStringLiteral("42"));
    QVERIFY(f.widget<QCheckBox>("Ohrana_en")->isChecked());
    // Reading the configuration back must leave no part of it pending.
    QCOMPARE(f.engine().Conf_pending, std::uint8_t(0));

    // Everything erased, once the question is answered "Да"; the list empties
    // with the key's reply.
    f.dialogs().answers << true;
    QVERIFY(runCommand(f, [&] { f->numbersPage().Erase_numbersClick(); }, QStringLiteral("Идет стирание номеров. Ждите..."),
                       QStringLiteral("Номера удалены")));
    QCOMPARE(f.dialogs().questions, QStringList{QStringLiteral("Удалить все номера из ключа?")});
    // The table is empty straight after the erase reply, before any read.
    QCOMPARE(f.widget<QTableWidget>("Numbers")->rowCount(), 0);
    QVERIFY(runCommand(f, [&] { f->numbersPage().Read_numbersClick(); }, QStringLiteral("Идет чтение номеров. Ждите..."), readDone));
    QCOMPARE(f.widget<QTableWidget>("Numbers")->rowCount(), 0);
    QVERIFY(f.dialogs().errors.isEmpty());
    // No command may have been refused for a wrong password after the change.
    QVERIFY(!f.logLines().contains(QStringLiteral("Пароль не верный")));
}

// Builds the test's main function, which runs every private slot, each data-driven one once per
// row.
QTEST_MAIN(EndToEndTest)
#include "test_end_to_end.moc"
