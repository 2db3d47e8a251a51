// Finding the key or a modem on the port, Connect and Disconnect, the
// connection checks of the analysis pass and the goodbye commands.

#include "support/engine_fixture.h"
#include "support/port_watcher_access.h"

#include "engine/link/modem_script.h"
#include "engine/values/phone_number.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
// This status text starts with the Latin letters "Coe", while the log line for the same event
// starts with Cyrillic, so the two strings cannot be swapped for one another.
const QString kDevice = QStringLiteral("Coeдинение установлено: \"Велтора\"");
const QString kModem = QStringLiteral("Coeдинение установлено: модем");
using Control = EngineReport::Control;

// An engine whose polling found the key on the cable (or a modem).
void findLink(EngineFixture& f, bool modem)
{
    // The first tick only opens the port, and the second sends "AT\r" and "CONFO". The answer then
    // picks modem or cable mode.
    f.openPort();
    f.openPort();  // first probe
    f.deliver(modem ? QByteArray("AT\r\r\nOK\r\n") : QByteArray("VELTORA\r\n"));
    f.openPort();  // the tick after the answer enables the buttons
    // Emptying the writes and the log leaves every later check with only what its own step
    // produced.
    f.takeWrites();
    f.takeLog();
}
} // namespace

class LinkTest : public QObject {
    Q_OBJECT
private slots:
    void pollingOpensThenProbesEverySecond();
    void portThatCannotOpenStopsPolling();
    void deviceOnTheCableIsFound();
    void modemIsFoundAndLaterOkChangesNothing();
    void identificationWinsOverOkInOneChunk();
    void portChangeReopensAndKeepsTheRest();
    void connect_data();
    void connect();
    void connectWithBadServerPortShowsErrorAfterStarting();
    void disconnect();
    void closedAndConnectLines();
    void goodbye_data();
    void goodbye();
    void unpluggedPortIsFoundAgain();
    void configurationReadEndsWhenThePortIsLost();
    void linkChangesGoOutOncePerChange();
};

void LinkTest::pollingOpensThenProbesEverySecond()
{
    EngineFixture f;
    f.openPort();
    // Status field 1 shows the port's name, and field 2 shows the state of the search.
    QVERIFY(f->Link_state().portOpen);
    QCOMPARE(f.statusText(1), QStringLiteral("COM1"));
    QCOMPARE(f.statusText(2), QStringLiteral("Порт COM1 открыт"));
    QVERIFY(f.takeWrites().isEmpty());  // no probe on the opening tick
    f.openPort();
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"AT\r", "CONFO"}));
    QCOMPARE(f.statusText(2), QStringLiteral("Поиск..."));
    f.openPort();
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"AT\r", "CONFO"}));  // again, without limit
    // With nothing answering, polling keeps going and probes on each tick.
    QVERIFY(f->Watcher->polling());
}

void LinkTest::portThatCannotOpenStopsPolling()
{
    EngineFixture f;
    // Giving the line an empty openable list makes every open fail.
    f.line().openable = {};
    f.openPort();
    QVERIFY(!f->Link_state().portOpen);
    QVERIFY(!f->Watcher->polling());
    // A port that fails to open shows "NC" in field 1 and stops polling until something restarts
    // it.
    QCOMPARE(f.statusText(1), QStringLiteral("NC"));
    QCOMPARE(f.statusText(2), QStringLiteral("Порт COM1 занят"));
    // Showing a page other than the firmware page starts polling again.
    f->Show_firmware_page(false);
    QVERIFY(f->Watcher->polling());
}

void LinkTest::deviceOnTheCableIsFound()
{
    EngineFixture f;
    f.openPort();
    f.openPort();
    // The log is emptied here so that only the line logged by the key's answer is left.
    f.takeLog();
    f.deliver("VELTORA\r\n");
    QVERIFY(f->Link_state().answering);
    QVERIFY(f->Watcher->directMode());
    // The key's word settles the probe, so no answer is still awaited, and it switches the link to
    // direct mode.
    QVERIFY(!f->Watcher->probePending());
    QVERIFY(f->Link_state().keyReady);
    QCOMPARE(f.statusText(2), kDevice);
    // The toLatin1 round trip keeps "Coe" only if those letters really are Latin.
    QCOMPARE(f.statusText(2).left(3).toLatin1(), QByteArray("Coe"));
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Соединение установлено")});
    // The second take is empty, which proves that the line was logged once.
    QCOMPARE(f.takeLog().size(), 0);
    QCOMPARE(QStringLiteral("Соединение установлено").at(0).unicode(), char16_t(0x0421));  // Cyrillic Es
    QVERIFY(!f.isEnabled(Control::Connect));  // enabled by the next tick
    f.openPort();
    QVERIFY(f.isEnabled(Control::Connect));
    QVERIFY(f.isEnabled(Control::Disconnect));
    // Once the tick after the answer has enabled both buttons, polling stops.
    QVERIFY(!f->Watcher->polling());
}

void LinkTest::modemIsFoundAndLaterOkChangesNothing()
{
    EngineFixture f;
    findLink(f, true);
    QVERIFY(!f->Watcher->directMode());
    QVERIFY(!f->Link_state().keyReady);
    QCOMPARE(f.statusText(2), kModem);
    // Field 2 is cleared so the next check can tell whether a later "OK" line rewrites it.
    f.report().statusText[2].clear();
    f.deliver("\r\nSERVER OK\r\n");
    QCOMPARE(f.statusText(2), QString());
    // The key's word switches to direct mode in any state.
    f.deliver("VELTORA");
    QVERIFY(f->Watcher->directMode());
    QCOMPARE(f.statusText(2), kDevice);
}

void LinkTest::identificationWinsOverOkInOneChunk()
{
    EngineFixture f;
    f.openPort();
    // One chunk holds both "OK" and the key's word, and the key wins even though no probe went
    // out.
    f.deliver("OK VELTORA");
    QVERIFY(f->Watcher->directMode());
    QCOMPARE(f.statusText(2), kDevice);
}

void LinkTest::portChangeReopensAndKeepsTheRest()
{
    EngineFixture f;
    findLink(f, false);
    // Choosing a port renames it and closes the open one, but the found key and its enabled
    // Connect are kept.
    f->Select_port(QStringLiteral("COM7"));
    QCOMPARE(f->Port_name, QStringLiteral("COM7"));
    QVERIFY(!f->Link_state().portOpen);
    QVERIFY(f->Watcher->polling());
    QVERIFY(f->Link_state().keyReady);
    QVERIFY(f.isEnabled(Control::Connect));
    f.openPort();
    QCOMPARE(f.line().openedName, QStringLiteral("COM7"));
    // Reopening the port does not keep the earlier answer: the port must be found answering again.
    QVERIFY(!f->Link_state().answering);
}

void LinkTest::connect_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<bool>("ready");
    // The row gives an integer, which is turned into LinkState::Server when the row is run. The
    // rows use 1 where a bring-up is under way and 0 where none is.
    QTest::addColumn<int>("serverState");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("log");
    QTest::newRow("already") << false << true << 0 << "" << QByteArray() << "Соединение уже установлено";
    QTest::newRow("direct asks again") << false << false << 0 << "" << QByteArray("CONFO") << "";
    QTest::newRow("in progress") << true << false << 1 << "89120000000" << QByteArray() << "Соединение в процессе установки";
    QTest::newRow("default number") << true << false << 0 << "00000000000" << QByteArray() << "Введите номер устройства";
    QTest::newRow("bring-up") << true << false << 0 << "89121234567" << QByteArray("AT\r") << "";
    // The expected text is taken from phone::problemText itself, so these rows follow any change
    // to that wording.
    const QString wrong = phone::problemText(phone::Problem::WrongLength);
    QTest::newRow("short number") << true << false << 0 << "8912" << QByteArray() << wrong;
    // Ten zeros, twelve digits, a space and an empty number all fail on length. Eleven zeros fail
    // differently and get their own prompt.
    QTest::newRow("ten zeros") << true << false << 0 << "0000000000" << QByteArray() << wrong;
    QTest::newRow("twelve digits") << true << false << 0 << "891212345678" << QByteArray() << wrong;
    QTest::newRow("spaces in the number") << true << false << 0 << "8912 123456" << QByteArray() << wrong;
    QTest::newRow("empty number") << true << false << 0 << "" << QByteArray() << wrong;
    // The check for a bring-up in progress comes before the number check, so even a short number
    // gets the in-progress line.
    QTest::newRow("in progress comes first") << true << false << 1 << "8912" << QByteArray() << "Соединение в процессе установки";
    // On the cable, Connect re-sends "CONFO" and never looks at the number.
    QTest::newRow("on the cable the number is not used") << false << false << 0 << "8912" << QByteArray("CONFO") << "";
}

void LinkTest::connect()
{
    QFETCH(bool, modem);
    QFETCH(bool, ready);
    QFETCH(int, serverState);
    QFETCH(QString, number);
    QFETCH(QByteArray, sent);
    QFETCH(QString, log);
    EngineFixture f;
    findLink(f, modem);
    PortWatcherTestAccess::setDeviceReady(*f->Watcher, ready);
    ModemServerTestAccess::place(f->Modem(), ModemServer::Step::Idle, LinkState::Server(serverState));
    // Running the call under guard turns any error it raises into an entry in report().errors,
    // where the bad-port test reads it.
    f.guard([&] { f->Connect(LinkSettings{number, QStringLiteral("9973"), QStringLiteral("3030")}); });
    QCOMPARE(f.line().written(), sent);
    QCOMPARE(f.takeLog(), log.isEmpty() ? QStringList() : QStringList{log});
    if (sent == "AT\r") {
        QCOMPARE(f->Modem().serverState(), LinkState::Server::Starting);
        QCOMPARE(f->Modem().step(), ModemServer::Step::ModemAnswer);
        // A started bring-up takes its server port from the settings, here 3030.
        QCOMPARE(f->Modem().serverPort(), 3030);
    } else if (modem) {
        // Refused: no bring-up was started.
        QCOMPARE(f->Modem().serverState(), LinkState::Server(serverState));
        QCOMPARE(f->Modem().step(), ModemServer::Step::Idle);
        // On a refusal the port stays at 2020, which means the settings' 3030 was never taken.
        QCOMPARE(f->Modem().serverPort(), 2020);
    }
}

void LinkTest::connectWithBadServerPortShowsErrorAfterStarting()
{
    EngineFixture f;
    findLink(f, true);
    // The number is valid, so the bring-up starts before the bad port is read.
    f.guard([&] { f->Connect(LinkSettings{QStringLiteral("89120000000"), QStringLiteral("9973"), QStringLiteral("20x0")}); });
    QCOMPARE(f.report().errors, QStringList{QStringLiteral("'20x0' is not a valid integer value")});
    QCOMPARE(f.line().written(), QByteArray("AT\r"));
    QCOMPARE(f->Modem().step(), ModemServer::Step::ModemAnswer);
    // The failed parse leaves the port at 2020, while "AT\r" has already gone out and the step has
    // moved on.
    QCOMPARE(f->Modem().serverPort(), 2020);
}

void LinkTest::disconnect()
{
    EngineFixture f;
    findLink(f, false);
    f->Disconnect();
    // On the cable, Disconnect sends "CONFC\r" and clears the key's readiness.
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"CONFC\r"});
    QVERIFY(!f->Link_state().keyReady);
    f->Disconnect();
    // Once the key is released, a second Disconnect sends nothing and only logs a prompt.
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Установите соединение")});
    // In modem mode during a bring-up it starts the tear-down.
    EngineFixture m;
    findLink(m, true);
    // The modem server is placed mid-bring-up, in the SmsToLineAnswer step with the server
    // starting.
    ModemServerTestAccess::place(m->Modem(), ModemServer::Step::SmsToLineAnswer, LinkState::Server::Starting);
    m->Disconnect();
    QCOMPARE(m.takeWrites(), QList<QByteArray>{"AT\r"});
    QCOMPARE(m->Modem().step(), ModemServer::Step::TearDownAnswer);
}

void LinkTest::closedAndConnectLines()
{
    EngineFixture f;
    findLink(f, true);
    // This brings the modem server to the step where it waits for the key's call, so "REMOTE
    // CONNECT" is taken as that call.
    awaitKeyCall(f.core());
    f.deliver("\r\nREMOTE CONNECT\r\n");
    QVERIFY(f->Link_state().keyReady);
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Соединение установлено")});
    f.deliver("\r\nCLOSED\r\n");
    QVERIFY(!f->Link_state().keyReady);
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Соединение прервано")});
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});  // the tear-down starts in the same pass
    QCOMPARE(f->Modem().step(), ModemServer::Step::CloseReady);
}

void LinkTest::goodbye_data()
{
    QTest::addColumn<int>("link");  // 0 none, 1 key, 2 modem
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing found") << 0 << QByteArray();
    QTest::newRow("key on the cable") << 1 << QByteArray("CONFC\r");
    // The expected bytes are the script's goodbye commands joined with nothing between them, in
    // the script's order.
    QTest::newRow("modem") << 2 << QByteArrayList(modem_script::kGoodbye.begin(), modem_script::kGoodbye.end()).join();
}

void LinkTest::goodbye()
{
    QFETCH(int, link);
    QFETCH(QByteArray, sent);
    EngineFixture f;
    if (link)
        findLink(f, link == 2);
    else
        f.openPort(), f.takeWrites();
    f->Send_goodbye();
    QCOMPARE(f.line().written(), sent);
    QVERIFY(f->Comm_port->Connected());  // closing the port is the front-end's last step
}

void LinkTest::unpluggedPortIsFoundAgain()
{
    EngineFixture f;
    findLink(f, false);
    f.line().unplug();
    QVERIFY(!f->Link_state().portOpen);
    QVERIFY(!f->Link_state().answering);
    QVERIFY(!f->Link_state().keyReady);
    QCOMPARE(f.statusText(1), QStringLiteral("NC"));
    // Only the last line of the log is checked, and only for a word it contains.
    QVERIFY(f.takeLog().constLast().contains(QStringLiteral("отключен")));
    // Losing the port turns polling back on by itself.
    QVERIFY(f->Watcher->polling());
    f.line().openable = {};  // still away: polling keeps trying
    f.openPort();
    QVERIFY(f->Watcher->polling());
    f.line().openable = {QStringLiteral("*")};  // back
    f.openPort();
    QVERIFY(f->Link_state().portOpen);
    f.openPort();
    // The key's word is accepted without a line end here as well.
    f.deliver("VELTORA");
    QVERIFY(f->Link_state().keyReady);
}

void LinkTest::configurationReadEndsWhenThePortIsLost()
{
    // The cable is pulled between the read request and its reply.
    EngineFixture f;
    findLink(f, false);
    f.guard([&] { f->Read_config(QStringLiteral("9973")); });
    // The read request is "CONFR" followed by two bytes, and Conf_pending marks one configuration
    // read as waiting.
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"CONFR", "\xF5\x26"}));
    QCOMPARE(f->Conf_pending, std::uint8_t(1));
    f.takeLog();
    f.line().unplug();
    // The unplugging logs the port's loss first and then the failed read, and it clears the
    // pending read.
    QCOMPARE(f.takeLog(), (QStringList{QStringLiteral("Порт COM1 отключен"),
                                       QStringLiteral("Конфигурация не считана: ключ не ответил")}));
    QCOMPARE(f->Conf_pending, std::uint8_t(0));
    // A full minute passes, which would be enough for any time-out left running to fire and log.
    f.advance(60000);
    QVERIFY(f.takeLog().isEmpty());  // no time-out after the loss

    // The port comes back and the key is found again.
    f.openPort();
    QVERIFY(f->Link_state().portOpen);
    f.openPort();
    f.deliver("VELTORA\r\n");
    QVERIFY(f->Link_state().keyReady);
    f.takeWrites();
    f.takeLog();

    // The next number-list read takes its first frame and acknowledges it.
    f->Read_numbers(QStringLiteral("9973"));
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"READ 9973\r"});
    // The header says 14 bytes: "N", ten digits, the two apartment bytes 0x01 0x2C (1 × 256 + 44 =
    // 300), and "@". With the 8-byte "+IPD,14:" in front, the total is 22.
    f.deliver(QByteArray("+IPD,14:N9121234567\x01\x2C@", 22));
    QCOMPARE(f.report().rows, QStringList{QStringLiteral("89121234567 300")});
    f.passPauses();
    // The acknowledgement waits behind its pause. "AT+CIPSEND=4" announces the four bytes of
    // "R_OK".
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"AT+CIPSEND=4\r", "R_OK\r"}));
}

void LinkTest::linkChangesGoOutOncePerChange()
{
    // What the engine learns on the line reaches the link's value, and the
    // value's event goes out once per change (the modem server's state
    // included), never for an answer that changes nothing.
    using Server = LinkState::Server;
    EngineFixture f;
    QSignalSpy spy(f->Events, &KeyEvents::linkChanged);
    // The changes lambda returns each value the spy caught and empties it, so every check sees
    // only the events since the one before.
    const auto changes = [&] {
        QList<LinkState> values;
        for (const QList<QVariant>& args : std::as_const(spy))
            values << args.at(0).value<LinkState>();
        spy.clear();
        return values;
    };
    // The fields run portOpen, answering, viaModem, keyReady, then the server state.
    const LinkState open{true, false, false, false, Server::None};
    f.openPort();
    QCOMPARE(changes(), QList<LinkState>{open});
    f.openPort();  // a probe changes nothing
    QVERIFY(changes().isEmpty());
    f.deliver("AT\r\r\nOK\r\n");
    const LinkState modem{true, true, true, false, Server::None};
    QCOMPARE(changes(), QList<LinkState>{modem});
    f.deliver("\r\nOK\r\n");  // a later "OK" changes nothing
    QVERIFY(changes().isEmpty());

    // Starting the bring-up changes only the server field, to Starting, in one event.
    f.guard([&] { f->Connect(LinkSettings{QStringLiteral("89001234567"), QStringLiteral("9973"), QStringLiteral("2020")}); });
    LinkState starting = modem;
    starting.server = Server::Starting;
    QCOMPARE(changes(), QList<LinkState>{starting});
    // The modem's "ERROR" puts the server back to None, which restores the earlier modem value in
    // one event.
    f.deliver("\r\nERROR\r\n");  // the modem refuses: the server is off again
    QCOMPARE(changes(), QList<LinkState>{modem});

    f.deliver("VELTORA\r\n");  // the key on the cable after all
    // The key's word clears viaModem and sets keyReady in a single change.
    const LinkState cable{true, true, false, true, Server::None};
    QCOMPARE(changes(), QList<LinkState>{cable});
    f.deliver("VELTORA\r\n");
    QVERIFY(changes().isEmpty());

    // The value read directly from the engine matches the last event sent.
    QCOMPARE(f->Link_state(), cable);

    f.line().unplug();
    // Unplugging sends one event carrying a default LinkState.
    QCOMPARE(changes(), QList<LinkState>{LinkState{}});
}

// QTEST_MAIN builds the full application object for this test, unlike the key session test, which
// builds only a QCoreApplication.
QTEST_MAIN(LinkTest)
#include "test_link.moc"
