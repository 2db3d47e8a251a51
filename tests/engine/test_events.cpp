// The engine's typed events: which chunk (or time-out, or lost port) gives
// which event, each right after the report made at the same point; and the
// actions a job queues for after the pass.

#include "support/engine_fixture.h"
#include "support/event_recorder.h"
#include "support/port_watcher_access.h"

#include <QtTest>

namespace {

template <std::size_t N>
QByteArray raw(const char (&s)[N])
{
    return QByteArray(s, qsizetype(N - 1));
}

// The state the engine is put in before the chunk arrives.
enum class State {
    Probing,      // port open, probe sent, nobody answered yet
    Cable,        // the key on the cable, ready
    ConfigAsked,  // the key on the cable, a configuration read outstanding
    ListAsked,    // the key on the cable, its list asked for
    Modem,        // the key connected through the modem's server
    Starting,     // the modem's server being started, waiting for "SERVER OK"
    CallAwaited,  // the server up, the key's call-in SMS sent
    StopStep,     // a tear-down of a running server at its last step
    FirmwarePage, // the firmware page shown, nothing chosen
    Calling,      // a modem's server being brought up for the key 89001234567
};

void enter(EngineFixture& f, State state)
{
    f.openPort();
    f.openPort();
    EngineCore& e = f.core();
    switch (state) {
    case State::Probing:
        break;
    case State::Cable:
    case State::ConfigAsked:
    case State::ListAsked:
        PortWatcherTestAccess::setLinkUp(*e.Watcher, true);
        PortWatcherTestAccess::setDirectMode(*e.Watcher, true);
        PortWatcherTestAccess::setProbePending(*e.Watcher, false);
        PortWatcherTestAccess::setDeviceReady(*e.Watcher, true);
        if (state == State::ConfigAsked)
            f.guard([&] { e.Read_config(QStringLiteral("9973")); });
        if (state == State::ListAsked)
            f.guard([&] { e.Read_numbers(QStringLiteral("9973")); });
        break;
    case State::Modem:
        PortWatcherTestAccess::setLinkUp(*e.Watcher, true);
        PortWatcherTestAccess::setDirectMode(*e.Watcher, false);
        PortWatcherTestAccess::setProbePending(*e.Watcher, false);
        PortWatcherTestAccess::setDeviceReady(*e.Watcher, true);
        ModemServerTestAccess::place(e.Modem(), ModemServer::Step::KeyCall, LinkState::Server::Running);
        break;
    case State::Starting:
        PortWatcherTestAccess::setLinkUp(*e.Watcher, true);
        PortWatcherTestAccess::setDirectMode(*e.Watcher, false);
        PortWatcherTestAccess::setProbePending(*e.Watcher, false);
        ModemServerTestAccess::place(e.Modem(), ModemServer::Step::ServerOk, LinkState::Server::Starting);
        break;
    case State::CallAwaited:
        PortWatcherTestAccess::setLinkUp(*e.Watcher, true);
        PortWatcherTestAccess::setDirectMode(*e.Watcher, false);
        PortWatcherTestAccess::setProbePending(*e.Watcher, false);
        awaitKeyCall(e);
        break;
    case State::StopStep:
        PortWatcherTestAccess::setLinkUp(*e.Watcher, true);
        PortWatcherTestAccess::setDirectMode(*e.Watcher, false);
        PortWatcherTestAccess::setProbePending(*e.Watcher, false);
        ModemServerTestAccess::place(e.Modem(), ModemServer::Step::ShutAnswer, LinkState::Server::Running);
        break;
    case State::FirmwarePage:
        e.Show_firmware_page(true);
        break;
    case State::Calling:
        f.deliver("AT\r\r\nOK\r\n");
        f.guard([&] { e.Connect(LinkSettings{QStringLiteral("89001234567"), QStringLiteral("9973"), QStringLiteral("2020")}); });
        break;
    }
}

// The log lines and events of the report, in order.
QStringList logAndEvents(const QStringList& entries)
{
    QStringList out;
    for (const QString& e : entries)
        if (e.startsWith(QLatin1String("log:")) || e.startsWith(QLatin1String("event:")) || e == QLatin1String("after"))
            out << e;
    return out;
}

QByteArray block60()
{
    QByteArray b(60, '\0');
    for (int i = 0; i < 60; ++i)
        b[i] = char(0xA0 + i);
    return b;
}

}  // namespace

Q_DECLARE_METATYPE(State)

class EventsTest : public QObject {
    Q_OBJECT
private slots:
    void chunkGivesEventsAfterItsReports_data();
    void chunkGivesEventsAfterItsReports();
    void actionsQueuedByAnEventRunAfterTheWholePass();
    void emptyListAfterTheQuietWait();
    void timeOutsAndALostPortGiveEvents();
    void firmwareTransferEvents();
    void commandsSayWhetherTheyWentOut_data();
    void commandsSayWhetherTheyWentOut();
};

void EventsTest::chunkGivesEventsAfterItsReports_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("expected");

    const QString listDone = QStringLiteral("log:Чтение номеров завершено");
    QTest::newRow("identification") << State::Probing << QByteArray("VELTORA\r\n")
                                    << QStringList{"log:Соединение установлено", "event:identified"};
    QTest::newRow("modem answers the probe") << State::Probing << QByteArray("AT\r\r\nOK\r\n")
                                             << QStringList{"event:modemAnswered"};
    QTest::newRow("a modem's OK later is no probe answer") << State::Modem << QByteArray("\r\nOK\r\n") << QStringList{};
    // The end of a list read by the program that had the port before holds
    // "OK" too: it is no modem's answer, and nothing else acts on it.
    QTest::newRow("a key's READOK is no probe answer") << State::Probing << QByteArray("READOK\r\n") << QStringList{};
    QTest::newRow("a key's frame is no probe answer")
        << State::Probing << raw("OK\r\n+IPD,14:E9161234567\x00\x0C@") << QStringList{};
    QTest::newRow("a late CLOSED before the probe's answer")
        << State::Probing << QByteArray("\r\nCLOSED\r\n") << QStringList{};
    QTest::newRow("number added") << State::Cable << QByteArray("ADD\r\n")
                                  << QStringList{"log:Номер добавлен", "event:reply:Added"};
    QTest::newRow("added, then full, in one chunk")
        << State::Cable << QByteArray("ADD FULL\r\n")
        << QStringList{"log:Номер добавлен", "event:reply:Added", "log:Номер не добавлен. Нет свободного места",
                       "event:reply:Full"};
    QTest::newRow("second word of a row") << State::Cable << QByteArray("ne naiden\r\n")
                                          << QStringList{"log:Номер не найден", "event:reply:NotFound"};
    QTest::newRow("wrong password") << State::Cable << QByteArray("Not corr\r\n")
                                    << QStringList{"log:Пароль не верный", "event:reply:WrongPassword"};
    // A "READOK" before any frame ends the read only when no frame follows
    // within the quiet wait (see emptyListAfterTheQuietWait); its row logs it.
    QTest::newRow("empty list") << State::ListAsked << QByteArray("READOK\r\n") << QStringList{listDone};
    // A "READOK" that no read waits for is logged and ends nothing.
    QTest::newRow("list end nobody asked for") << State::Cable << QByteArray("READOK\r\n") << QStringList{listDone};
    QTest::newRow("last frame, two records")
        << State::ListAsked
        << raw("+IPD,26:E9161234567\x01\x2C" "9031112233\x00\x07@")
        << QStringList{listDone, "event:frame:89161234567/300,89031112233/7:last"};
    QTest::newRow("a frame with more to come")
        << State::ListAsked << raw("+IPD,14:N9161234567\x00\x0C@") << QStringList{"event:frame:89161234567/12"};
    QTest::newRow("broken frame") << State::ListAsked << raw("+IPD,14:N9161234567\x00\x0C#")
                                  << QStringList{"event:frameRejected"};
    // Frames no read asked for change nothing.
    QTest::newRow("frame nobody asked for") << State::Cable << raw("+IPD,14:N9161234567\x00\x0C@") << QStringList{};
    QTest::newRow("broken frame nobody asked for") << State::Cable << raw("+IPD,14:N9161234567\x00\x0C#")
                                                   << QStringList{};
    QTest::newRow("configuration block")
        << State::ConfigAsked << QByteArray("CONFR") + block60()
        << QStringList{"log:Конфигурация считана", "event:config:" + QString::fromLatin1(block60().toHex())};
    QTest::newRow("configuration cut short")
        << State::ConfigAsked << QByteArray("CONFR") + block60().left(30)
        << QStringList{"log:Конфигурация не считана: ответ ключа неполный", "event:configCutShort"};
    QTest::newRow("configuration written") << State::Cable << QByteArray("CONFW\r\n")
                                           << QStringList{"log:Конфигурация записана", "event:reply:ConfigWritten"};
    QTest::newRow("key joins the server") << State::CallAwaited << QByteArray("\r\nCONNECT\r\n")
                                          << QStringList{"log:Соединение установлено", "event:remoteConnected"};
    // Only a key called in joins; one at a time.
    QTest::newRow("a key nobody called") << State::Starting << QByteArray("\r\nCONNECT\r\n")
                                         << QStringList{"log:Соединение отклонено: этот ключ не вызывался"};
    QTest::newRow("a second key") << State::Modem << QByteArray("\r\nCONNECT\r\n")
                                  << QStringList{"log:Соединение отклонено: этот ключ не вызывался"};
    // The network refuses the call-in SMS: the modem's failure, then the call's.
    QTest::newRow("the SMS refused") << State::CallAwaited << QByteArray("\r\n+CMS ERROR: 500\r\n")
                                     << QStringList{"log:Не удалось вызвать устройство", "event:smsRefused",
                                                    "event:keyCallFailed"};
    // The modem's signal, asked outside the server's steps.
    QTest::newRow("the modem's signal") << State::Modem << QByteArray("\r\n+CSQ: 21,0\r\n\r\nOK\r\n")
                                        << QStringList{"log:Сигнал модема: 21 из 31"};
    QTest::newRow("a signal the modem cannot tell") << State::Modem << QByteArray("\r\n+CSQ: 99,99\r\n\r\nOK\r\n")
                                                    << QStringList{"log:Сигнал модема: неизвестен"};
    QTest::newRow("key's connection drops")
        << State::Modem << QByteArray("\r\nCLOSED\r\n") << QStringList{"log:Соединение прервано", "event:connectionClosed"};
    QTest::newRow("server start refused") << State::Starting << QByteArray("\r\nERROR\r\n")
                                          << QStringList{"log:Не удается запустить сервер", "event:serverFailed"};
    QTest::newRow("server up") << State::Starting << QByteArray("\r\nSERVER OK\r\n")
                               << QStringList{"log:Сервер запущен", "event:serverStarted"};
    QTest::newRow("tear-down ends")
        << State::StopStep << QByteArray("\r\nOK\r\n")
        << QStringList{"log:Устройство разъединено", "log:Сервер остановлен", "event:serverStopped"};
    QTest::newRow("key cannot join, by SMS")
        << State::Calling << QByteArray("\r\n+CMT: \"+79001234567\",,\"24/01/01\"\r\nNo GPRS service\r\n")
        << QStringList{"log:GPRS сервис не доступен", "event:reply:NoGprs:89001234567"};
    // Through the modem the key's words count only in what the key sent.
    QTest::newRow("another number's SMS is not the key's")
        << State::Calling << QByteArray("\r\n+CMT: \"+79007654321\",,\"24/01/01\"\r\nNo GPRS service\r\n")
        << QStringList{};
    QTest::newRow("the modem's echo of a command is not the key's answer")
        << State::Modem << QByteArray("DEL89161234567\r\nSEND OK\r\n") << QStringList{};
    QTest::newRow("the key's answer under the modem's header")
        << State::Modem << QByteArray("\r\n+IPD,5:DEL\r\n") << QStringList{"log:Номер удален", "event:reply:Deleted"};
    QTest::newRow("bootloader prompt on the page") << State::FirmwarePage << QByteArray(">")
                                                   << QStringList{"event:bootPrompt"};
    QTest::newRow("bootloader prompt while searching") << State::Probing << QByteArray(">")
                                                       << QStringList{"event:bootPrompt"};
    QTest::newRow("bootloader identifies itself") << State::FirmwarePage << raw("GC\x03")
                                                  << QStringList{"event:bootloader:3"};
    QTest::newRow("bootloader away from the page") << State::Probing << raw("GC\x03") << QStringList{};
}

void EventsTest::chunkGivesEventsAfterItsReports()
{
    QFETCH(State, state);
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, expected);
    EngineFixture f;
    recordEvents(f.core(), f.report().entries);
    enter(f, state);
    f.report().entries.clear();
    f.deliver(chunk);
    QCOMPARE(logAndEvents(f.report().entries), expected);
}

void EventsTest::actionsQueuedByAnEventRunAfterTheWholePass()
{
    EngineFixture f;
    recordEvents(f.core(), f.report().entries);
    enter(f, State::Cable);
    f->Debug_mode = 1;  // the debug echo is the next to last row of the pass
    QObject::connect(f->Events, &KeyEvents::replyWord, f->Events,
                     [&] { f->After_pass([&] { f.report().entries << QStringLiteral("after"); }); });
    f.report().entries.clear();
    f.deliver("ADD\r\n");
    QCOMPARE(logAndEvents(f.report().entries),
             (QStringList{"log:Номер добавлен", "event:reply:Added", "log:ADD\r\n", "after"}));

    // Outside a pass the action runs at once.
    f.report().entries.clear();
    f->After_pass([&] { f.report().entries << QStringLiteral("after"); });
    QCOMPARE(f.report().entries, QStringList{"after"});
}

void EventsTest::emptyListAfterTheQuietWait()
{
    const QString listDone = QStringLiteral("log:Чтение номеров завершено");
    {
        EngineFixture f;
        recordEvents(f.core(), f.report().entries);
        enter(f, State::ListAsked);
        f.report().entries.clear();
        f.deliver("READOK\r\n");
        f.advance(999);
        QCOMPARE(logAndEvents(f.report().entries), QStringList{listDone});
        f.advance(1);
        QCOMPARE(logAndEvents(f.report().entries), (QStringList{listDone, "event:reply:ListDone"}));
    }
    {
        // A late "READOK" of an earlier read, then this read's frames.
        EngineFixture f;
        recordEvents(f.core(), f.report().entries);
        enter(f, State::ListAsked);
        f.report().entries.clear();
        f.deliver("READOK\r\n");
        f.advance(500);
        f.deliver(raw("+IPD,14:E9161234567\x00\x0C@"));
        f.advance(600);  // past the quiet wait the "READOK" began
        QCOMPARE(logAndEvents(f.report().entries),
                 (QStringList{listDone, listDone, "event:frame:89161234567/12:last"}));
    }
}

void EventsTest::timeOutsAndALostPortGiveEvents()
{
    {
        // A configuration read nobody answers.
        EngineFixture f;
        recordEvents(f.core(), f.report().entries);
        enter(f, State::Cable);
        f.guard([&] { f->Read_config(QStringLiteral("9973")); });
        f.report().entries.clear();
        f.advance(5000);
        QCOMPARE(logAndEvents(f.report().entries),
                 (QStringList{"log:Конфигурация не считана: ключ не ответил", "event:configUnanswered"}));
    }
    {
        // The port goes while a read is outstanding: the job hears of the
        // port first, and no "unanswered" follows for the read it ended.
        EngineFixture f;
        recordEvents(f.core(), f.report().entries);
        enter(f, State::ConfigAsked);
        f.report().entries.clear();
        f.line().unplug();
        QCOMPARE(logAndEvents(f.report().entries),
                 (QStringList{"log:Порт COM1 отключен", "event:portLost", "log:Конфигурация не считана: ключ не ответил"}));
    }
    {
        // A modem silent during the bring-up; then the key's call that never comes.
        EngineFixture f;
        recordEvents(f.core(), f.report().entries);
        enter(f, State::Probing);
        f.deliver("AT\r\r\nOK\r\n");
        f.guard([&] { f->Connect(LinkSettings{QStringLiteral("89121234567"), QStringLiteral("9973"), QStringLiteral("2020")}); });
        f.report().entries.clear();
        f.advance(30000);
        QCOMPARE(logAndEvents(f.report().entries), (QStringList{"log:Модем не отвечает", "event:modemSilent"}));
    }
    // The SMS sent ("+CMGS"), the key's call never comes; or the modem never
    // confirms the SMS, its own failure once its longest answer time passed.
    for (const bool confirmed : {true, false}) {
        EngineFixture f;
        recordEvents(f.core(), f.report().entries);
        enter(f, State::Probing);
        f.deliver("AT\r\r\nOK\r\n");
        f.guard([&] { f->Connect(LinkSettings{QStringLiteral("89121234567"), QStringLiteral("9973"), QStringLiteral("2020")}); });
        for (const char* reply : {"AT\r\r\nOK\r\n", "ATE0\r\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n",
                                  "\r\nOK\r\n", "\r\nOK\r\n", "\r\nSERVER OK\r\n", "\r\n10.64.12.7\r\n", "\r\nOK\r\n"})
            f.deliver(reply);
        QCOMPARE(f->Modem().step(), ModemServer::Step::KeyCall);
        f.passPauses();  // the SMS text leaves after its prompt's pause
        if (confirmed)
            f.deliver("\r\n> \r\n+CMGS: 17\r\n\r\nOK\r\n");
        f.report().entries.clear();
        f.advance(confirmed ? 120000 : 60000);
        QCOMPARE(logAndEvents(f.report().entries),
                 confirmed ? (QStringList{"log:Не удалось вызвать устройство", "event:keyCallFailed"})
                           : (QStringList{"log:Модем не подтвердил отправку SMS ключу за 60 секунд", "event:modemSilent"}));
    }
}

void EventsTest::firmwareTransferEvents()
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("image.bin"));
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(200, '\x11'));
    }
    EngineFixture f;
    recordEvents(f.core(), f.report().entries);
    enter(f, State::FirmwarePage);
    f.deliver(raw("GC\x02"));
    QCOMPARE(f->Boot().Use_image(image), QString());
    f.report().entries.clear();
    f.guard([&] { f->Boot().Program(); });
    f.deliver("!");
    f.deliver("!");
    QCOMPARE(logAndEvents(f.report().entries),
             (QStringList{"log:Идет программирование. Ждите...", "event:firmware:128/200", "event:firmware:200/200",
                          "log:Программирование завершено", "event:firmwareDone"}));

    // A silent bootloader stops a transfer.
    f->Show_firmware_page(true);
    f.deliver(raw("GC\x02"));
    QCOMPARE(f->Boot().Use_image(image), QString());
    f.guard([&] { f->Boot().Program(); });
    f.report().entries.clear();
    f.advance(5000);
    QCOMPARE(logAndEvents(f.report().entries),
             (QStringList{"log:Программирование прервано: загрузчик не отвечает", "event:firmwareStopped:загрузчик не отвечает"}));

    // A block refused past the limit: the bytes taken before it, then the stop.
    f.deliver(raw("GC\x02"));
    f.guard([&] { f->Boot().Program(); });
    f.deliver("!");
    f.report().entries.clear();
    for (int i = 0; i <= 10; ++i)
        f.deliver("@");
    f.deliver("!");
    QCOMPARE(logAndEvents(f.report().entries),
             (QStringList{"log:Загрузчик не принимает блок 2: программирование остановлено", "event:firmwareBlockRefused:2"}));
}

void EventsTest::commandsSayWhetherTheyWentOut_data()
{
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("wentOut");
    QTest::newRow("ready") << true << QStringLiteral("89121234567") << true;
    QTest::newRow("no key ready") << false << QStringLiteral("89121234567") << false;
    QTest::newRow("a number of ten digits") << true << QStringLiteral("8912123456") << false;
}

void EventsTest::commandsSayWhetherTheyWentOut()
{
    QFETCH(bool, ready);
    QFETCH(QString, number);
    QFETCH(bool, wentOut);
    const QString pw = QStringLiteral("9973");
    const std::pair<const char*, std::function<bool(EngineCore&)>> commands[] = {
        {"add", [&](EngineCore& e) { return e.Add_number(pw, number, QStringLiteral("0")); }},
        {"delete", [&](EngineCore& e) { return e.Delete_number(pw, number); }},
        {"erase", [&](EngineCore& e) { return e.Erase_numbers(pw); }},
        {"read", [&](EngineCore& e) { return e.Read_numbers(pw); }},
        {"password", [&](EngineCore& e) { return e.Change_password(pw, QStringLiteral("4321")); }},
        {"apn", [&](EngineCore& e) { return e.Send_APN(pw, QStringLiteral("00000000000")); }},
        {"config read", [&](EngineCore& e) { return e.Read_config(pw); }},
        {"config write", [&](EngineCore& e) { return e.Write_config(QByteArray(60, '\0')); }},
    };
    const QStringList carryNumber{"add", "delete"};
    for (const auto& [name, run] : commands) {
        EngineFixture f;
        enter(f, ready ? State::Cable : State::Probing);
        f.takeWrites();
        const bool numbered = carryNumber.contains(QLatin1String(name));
        const bool expected = wentOut || (ready && !numbered);
        QCOMPARE(run(f.core()), expected);
        QCOMPARE(!f.takeWrites().isEmpty(), expected);
    }
}

QTEST_GUILESS_MAIN(EventsTest)
#include "test_events.moc"
