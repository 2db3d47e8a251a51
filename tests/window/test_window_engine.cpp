// The window on top of the engine: its controls start the engine's
// operations with the texts of its boxes, lists act on the user's choice
// only, what the engine reports shows on the controls, the firmware file is
// chosen through the window's dialog, and closing says goodbye.

#include "support/form_fixture.h"
#include "support/test_files.h"
#include "support/port_watcher_access.h"

#include "engine/link/modem_script.h"
#include "engine/values/conf_block.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
using Control = EngineReport::Control;

// The key found on the cable (or a modem), the buttons enabled.
void findLink(FormFixture& f, bool modem)
{
    f.openPort();
    f.openPort();
    f.deliver(modem ? QByteArray("AT\r\r\nOK\r\n") : QByteArray("VELTORA\r\n"));
    f.openPort();
    f.takeWrites();
    f.takeLog();
}

void showPage(FormFixture& f, int page)
{
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(page));
    f->TreeViewClick();
}

// Starts an operation through its control, as the user does.
void press(FormFixture& f, const QString& control)
{
    if (auto* action = f->findChild<QAction*>(control))
        action->trigger();
    else if (auto* button = f->findChild<QToolButton*>(control))
        button->click();
    else
        QFAIL(qPrintable(QStringLiteral("no control ") + control));
}

// An image of size bytes; a file of one letter repeated would be text, and
// text is no firmware.
QString writeImage(const QTemporaryDir& dir, const QString& name, int size)
{
    return writeFile(dir, name, makeImage(size));
}
} // namespace

class WindowEngineTest : public QObject {
    Q_OBJECT
private slots:
    void controlsSendTheBoxesTexts_data();
    void controlsSendTheBoxesTexts();
    void modemBringUpTakesTheBoxesAtConnect();
    void writeSendsTheFormAndABadBoxSendsNothing();
    void listsReactToTheUsersChoiceOnly();
    void reportShowsOnTheControls();
    void engineErrorsReachTheErrorDisplay();
    void firmwareFileIsChosenThroughTheDialog();
    void closingSaysGoodbyeAndClosesThePort_data();
    void closingSaysGoodbyeAndClosesThePort();
    void closingWaitsForTheEndOfAList_data();
    void closingWaitsForTheEndOfAList();
};

void WindowEngineTest::controlsSendTheBoxesTexts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::newRow("N6") << "N6" << QList<QByteArray>{"CONFR", QByteArray("\x39\x30", 2)};
    QTest::newRow("Send_APN") << "Send_APN" << QList<QByteArray>{"APN 12345 \"internet.mts.ru\",\"mts\",\"mts\"#\r"};
    QTest::newRow("ChPass") << "ChPass" << QList<QByteArray>{"CHPASS 12345 777\r"};
    QTest::newRow("Add") << "Add" << QList<QByteArray>{"ADD 12345 89161112233456\r"};
    QTest::newRow("Del") << "Del" << QList<QByteArray>{"DEL 12345 89161112233\r"};
    QTest::newRow("Erase_numbers") << "Erase_numbers" << QList<QByteArray>{"ERASE 12345\r"};
    QTest::newRow("Read_numbers") << "Read_numbers" << QList<QByteArray>{"READ 12345\r"};
    QTest::newRow("Connect asks the key again") << "Connect" << QList<QByteArray>{"CONFO"};
}

void WindowEngineTest::controlsSendTheBoxesTexts()
{
    QFETCH(QString, control);
    QFETCH(QList<QByteArray>, writes);
    FormFixture f;
    findLink(f, false);
    PortWatcherTestAccess::setDeviceReady(*f.engine().Watcher, control != QLatin1String("Connect"));
    // Texts set after start-up, each different from its default, and longer
    // than the password box takes by typing: the engine takes them as they stand.
    f.widget<QLineEdit>("Password")->setText(QStringLiteral("12345"));
    f.widget<QLineEdit>("New_pass")->setText(QStringLiteral("777"));
    f.widget<QLineEdit>("Number_ab")->setText(QStringLiteral("89161112233"));
    f.widget<QLineEdit>("Kv")->setText(QStringLiteral("456"));
    f.widget<QComboBox>("Dev_prov")->setCurrentIndex(1);
    f.widget<QComboBox>("Dev_prov")->activated(1);
    f.dialogs().answers << true;  // "Да" to the erase's question
    press(f, control);
    QCOMPARE(f.takeWrites(), writes);
    QVERIFY(f.dialogs().errors.isEmpty());
}

void WindowEngineTest::modemBringUpTakesTheBoxesAtConnect()
{
    FormFixture f;
    findLink(f, true);
    f.widget<QLineEdit>("Number_device")->setText(QStringLiteral("89161234567"));
    f.widget<QLineEdit>("Serv_port")->setText(QStringLiteral("3131"));
    f.widget<QToolButton>("Connect")->click();
    QCOMPARE(f.engine().Modem().serverPort(), 3131);
    const QByteArray ok("\r\nOK\r\n");
    for (const QByteArray& reply : {ok, ok, ok, ok, ok, ok, ok, ok, QByteArray("\r\nSERVER OK\r\n"),
                                    QByteArray("\r\n10.1.2.3\r\n")})
        f.deliver(reply);
    QCOMPARE(f.engine().Modem().step(), ModemServer::Step::SmsReady);
    // The call-in SMS goes out on a later pass, with the boxes as they were
    // at the click: what is typed meanwhile changes nothing.
    f.widget<QLineEdit>("Number_device")->setText(QStringLiteral("89167654321"));
    f.widget<QLineEdit>("Password")->setText(QStringLiteral("1234"));
    f.takeWrites();
    f.deliver(ok);
    f.passPauses();
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"AT+CMGS=\"89161234567\"\r", "ONLINE 9973 10.1.2.3:3131\x1A\r"}));
    // A server port that is not a number reaches the error display.
    FormFixture g;
    findLink(g, true);
    g.widget<QLineEdit>("Number_device")->setText(QStringLiteral("89161234567"));
    g.widget<QLineEdit>("Serv_port")->setText(QStringLiteral("x"));
    g.widget<QToolButton>("Connect")->click();
    QCOMPARE(g.dialogs().errors, QStringList{QStringLiteral("'x' is not a valid integer value")});
}

void WindowEngineTest::writeSendsTheFormAndABadBoxSendsNothing()
{
    FormFixture f;
    findLink(f, false);
    f.widget<QLineEdit>("T_in")->setText(QStringLiteral("42"));
    f.widget<QLineEdit>("Num_dev")->setText(QStringLiteral("513"));
    f.widget<QCheckBox>("Ohrana_en")->setChecked(true);
    f.widget<QAction>("N7")->trigger();
    const QList<QByteArray> writes = f.takeWrites();
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0], QByteArray("CONFW"));
    const QByteArray block = writes[1];
    QCOMPARE(block.size(), 60);
    QCOMPARE(int(quint8(block[int(conf::Disarm_delay_s)])), 42);
    QCOMPARE(int(quint8(block[int(conf::Device_number)])), 1);
    QCOMPARE(int(quint8(block[int(conf::Device_number) + 1])), 2);
    QCOMPARE(int(quint8(block[int(conf::Options)])), int(conf::Guard_bit));
    QCOMPARE(int(quint8(block[int(conf::Pulse_ms)])), 5000 & 0xFF);  // the seeds stay
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Идет запись конфигурации. Ждите...")});
    f.deliver("CONFW\r\n");
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Конфигурация записана")});

    // A box that holds no number: the error, and nothing sent or begun.
    f.widget<QLineEdit>("Password")->setText(QStringLiteral("99x"));
    f.widget<QAction>("N7")->trigger();
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(f.dialogs().errors, QStringList{QStringLiteral("'99x' is not a valid integer value")});
    QVERIFY(f.takeLog().isEmpty());
}

void WindowEngineTest::listsReactToTheUsersChoiceOnly()
{
    FormFixture f;
    f.engine().Open_port(QStringLiteral("COM1"));
    f.widget<QComboBox>("Rate")->setCurrentIndex(6);
    f.widget<QComboBox>("Rate")->activated(6);  // the user's choice
    QCOMPARE(f.engine().Baud_index, std::uint8_t(6));
    QCOMPARE(f.line().baud, 9600);
    f.widget<QComboBox>("Rate")->setCurrentIndex(2);  // set by the program: no change handler
    QCOMPARE(f.engine().Baud_index, std::uint8_t(6));
    QCOMPARE(f.line().baud, 9600);

    const QString tele2 = f.engine().Modem_apn;
    f.widget<QComboBox>("Modem_prov")->setCurrentIndex(0);  // by the program: nothing
    QCOMPARE(f.engine().Modem_apn, tele2);
    f.widget<QComboBox>("Modem_prov")->activated(0);
    QCOMPARE(f.engine().Modem_apn, QStringLiteral("internet.beeline.ru"));
    f.widget<QComboBox>("Dev_prov")->setCurrentIndex(1);
    QCOMPARE(f.engine().Device_apn, tele2);
    f.widget<QComboBox>("Dev_prov")->activated(1);
    QVERIFY(f.engine().Device_apn.startsWith(QStringLiteral("internet.mts.ru")));

    f.widget<QComboBox>("Port_Box")->setEditText(QStringLiteral("COM9"));  // by the program: nothing
    QCOMPARE(f.engine().Port_name, QStringLiteral("COM1"));
    f.widget<QComboBox>("Port_Box")->activated(0);
    QCOMPARE(f.engine().Port_name, QStringLiteral("COM9"));
}

void WindowEngineTest::reportShowsOnTheControls()
{
    FormFixture f;
    EngineReport& report = f.engine().report();
    report.progress(640);
    QCOMPARE(f.widget<QProgressBar>("FW_load")->value(), 640);
    report.status(1, QStringLiteral("NC"));
    QCOMPARE(f->StatusText(1), QStringLiteral("NC"));
    report.firmwareFileShown(QStringLiteral("/tmp/a.bin"));
    QCOMPARE(f.widget<QLineEdit>("Firmware_file")->text(), QStringLiteral("/tmp/a.bin"));
    const struct {
        Control control;
        QToolButton* button;
    } controls[] = {{Control::Connect, f.widget<QToolButton>("Connect")}, {Control::Disconnect, f.widget<QToolButton>("Disconnect")},
                    {Control::Open_FW, f.widget<QToolButton>("Open_FW")}, {Control::Program, f.widget<QToolButton>("Program")}};
    for (const auto& c : controls) {
        report.controlEnabled(c.control, true);
        QVERIFY2(c.button->isEnabled(), qPrintable(c.button->objectName()));
        for (const auto& other : controls)  // the others stay as they were
            QCOMPARE(other.button->isEnabled(), &other <= &c);
    }
    report.controlEnabled(Control::Open_FW, false);
    QVERIFY(!f.widget<QToolButton>("Open_FW")->isEnabled());
    QVERIFY(f.widget<QToolButton>("Program")->isEnabled());
    report.message(QStringLiteral("m"));
    report.error(QStringLiteral("e"));
    QCOMPARE(f.dialogs().messages, QStringList{"m"});
    QCOMPARE(f.dialogs().errors, QStringList{"e"});
}

void WindowEngineTest::engineErrorsReachTheErrorDisplay()
{
    // The polling belongs to the engine; a port that refuses its settings
    // still reaches the window's error display, once.
    FormFixture f;
    f.line().refuseSettings = QStringLiteral("Error updating DataControlBlock (Error: 87)");
    f.engine().Guard([&] { f.engine().Watcher->Timer_sysTimer(); });
    QCOMPARE(f.dialogs().errors, QStringList{QStringLiteral("Error updating DataControlBlock (Error: 87)")});
    QVERIFY(!f.engine().Link_state().portOpen);
}

void WindowEngineTest::firmwareFileIsChosenThroughTheDialog()
{
    QTemporaryDir dir;
    FormFixture f;
    f.openPort();
    showPage(f, 3);
    f.deliver(">");
    f.deliver("GC\x05");
    QVERIFY(f.widget<QToolButton>("Open_FW")->isEnabled());
    f.takeLog();
    f.takeWrites();

    // Cancelled: nothing changes.
    f.widget<QToolButton>("Open_FW")->click();
    QCOMPARE(f.dialogs().lastFilter, QStringLiteral("File configuration [*.fcd]|*.fcd|Binary files [*.bin]|*.bin"));
    QCOMPARE(f.dialogs().lastFilterIndex, 2);
    QCOMPARE(f.dialogs().lastFileName, QStringLiteral("*.bin"));
    QVERIFY(f.widget<QLineEdit>("Firmware_file")->text().isEmpty());
    QVERIFY(!f.widget<QToolButton>("Program")->isEnabled());
    QVERIFY(f.takeLog().isEmpty());

    // Refused for what it holds: the log line and the message box.
    f.dialogs().nextOpenFile = writeImage(dir, QStringLiteral("big.bin"), 15361);
    f.widget<QToolButton>("Open_FW")->click();
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Файл прошивки больше 15360 байт")});
    QCOMPARE(f.dialogs().messages, QStringList{QStringLiteral("Некорректный файл прошивки")});
    QVERIFY(!f.widget<QToolButton>("Program")->isEnabled());

    // Accepted: shown with its full path, Program enabled.
    const QString good = writeImage(dir, QStringLiteral("good.bin"), 300);
    f.dialogs().nextOpenFile = good;
    f.widget<QToolButton>("Open_FW")->click();
    QCOMPARE(QFileInfo(f.widget<QLineEdit>("Firmware_file")->text()), QFileInfo(good));
    QVERIFY(f.widget<QToolButton>("Program")->isEnabled());

    // During the transfer Open asks for no file at all.
    f.widget<QToolButton>("Program")->click();
    QCOMPARE(f.takeWrites().size(), 1);
    f.dialogs().lastFileName.clear();
    f.dialogs().nextOpenFile = writeImage(dir, QStringLiteral("other.bin"), 100);
    f.widget<QToolButton>("Open_FW")->setEnabled(true);
    f.widget<QToolButton>("Open_FW")->click();
    QVERIFY(f.dialogs().lastFileName.isEmpty());
    QCOMPARE(f.engine().Boot().imageSize(), std::uint32_t(300));
}

void WindowEngineTest::closingSaysGoodbyeAndClosesThePort_data()
{
    QTest::addColumn<int>("link");  // 0 none, 1 key, 2 modem
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing found") << 0 << QByteArray();
    QTest::newRow("key on the cable") << 1 << QByteArray("CONFC\r");
    QTest::newRow("modem") << 2 << QByteArrayList(modem_script::kGoodbye.begin(), modem_script::kGoodbye.end()).join();
}

void WindowEngineTest::closingSaysGoodbyeAndClosesThePort()
{
    QFETCH(int, link);
    QFETCH(QByteArray, sent);
    FormFixture f;
    if (link)
        findLink(f, link == 2);
    else
        f.openPort(), f.takeWrites();
    QVERIFY(f->FormClose());
    QCOMPARE(f.line().written(), sent);
    QVERIFY(!f.engine().Comm_port->Connected());
}

void WindowEngineTest::closingWaitsForTheEndOfAList_data()
{
    QTest::addColumn<bool>("keySaysReadok");
    QTest::newRow("the key says READOK") << true;
    QTest::newRow("a quiet second") << false;
}

// Closed right after a list came: the key still owes its "READOK"; the
// goodbye must not go before it, nor the port close under it.
void WindowEngineTest::closingWaitsForTheEndOfAList()
{
    QFETCH(bool, keySaysReadok);
    FormFixture f;
    f->show();
    findLink(f, false);
    f.widget<QToolButton>("Read_numbers")->click();
    f.deliver(QByteArray("+IPD,14:E9161234567\x00\x0C@", 22));
    f.passPauses();  // the acknowledgement goes out in full
    f.takeWrites();
    QVERIFY(!f->close());
    QVERIFY(f->isVisible());
    QVERIFY(f.engine().Comm_port->Connected());
    QCOMPARE(f.takeWrites(), QList<QByteArray>{});
    if (keySaysReadok)
        f.deliver("READOK\r\n");
    else
        f.advance(1000);
    QTRY_VERIFY(!f->isVisible());
    QCOMPARE(f.line().written(), QByteArray("CONFC\r"));
    QVERIFY(!f.engine().Comm_port->Connected());
}

QTEST_MAIN(WindowEngineTest)
#include "test_window_engine.moc"
