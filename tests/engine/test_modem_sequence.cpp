// The modem server sequence: the bring-up step by step, the ONLINE SMS, the
// start failure and the tear-down; the operator table.

#include "support/engine_fixture.h"

#include "engine/link/modem_script.h"
#include "engine/link/operators.h"

#include <QtTest>

namespace {
// A modem found on the port, with the key's number entered.
// The key's number and password the bring-up is started with.
LinkSettings link(const QString& serverPort = QStringLiteral("2020"))
{
    return LinkSettings{QStringLiteral("89121234567"), QStringLiteral("9973"), serverPort};
}

void modemFound(EngineFixture& f)
{
    f.openPort();
    f.openPort();
    f.deliver("AT\r\r\nOK\r\n");
    f.openPort();
    f.takeWrites();
    f.takeLog();
}

// The modem's replies of a good bring-up, in order; after the first k of them
// the bring-up waits at stepAfter[k].
const QList<QByteArray> kReplies{
    "AT\r\r\nOK\r\n", "ATE0\r\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n",
    "\r\nOK\r\n", "\r\nOK\r\n", "\r\nSERVER OK\r\n", "\r\n10.64.12.7\r\n", "\r\nOK\r\n",
};
using Step = ModemServer::Step;
const Step stepAfter[] = {Step::ModemAnswer,     Step::EchoOffAnswer, Step::AttachAnswer,  Step::ApnAuthAnswer,
                          Step::SmsToLineAnswer, Step::HeadersAnswer, Step::ContextAnswer, Step::SmsModeAnswer,
                          Step::ServerOk,        Step::OwnAddress,    Step::SmsReady,      Step::KeyCall};
// The modem's prompt and its taking of the call-in SMS once it was sent.
const QByteArray kSmsTaken("\r\n> \r\n+CMGS: 17\r\n\r\nOK\r\n");

void bringUpTo(EngineFixture& f, int replies)
{
    f.guard([&] { f->Connect(link()); });
    for (int i = 0; i < replies; ++i)
        f.deliver(kReplies[i]);
    QCOMPARE(f->Modem().step(), stepAfter[replies]);
    f.passPauses();  // the call-in SMS's text follows its prompt's pause
    f.takeWrites();
    f.takeLog();
}

// From the tear-down's first or second "AT" on, the modem answering every command: the tear-down
// runs to its end and a new bring-up can start.
void tearDownCompletes(EngineFixture& f)
{
    for (int answers = 0; answers < 4 && f->Modem().tearingDown(); ++answers)
        f.deliver("\r\nOK\r\n");
    QCOMPARE(f->Modem().step(), Step::Idle);
    QCOMPARE(f->Modem().serverState(), LinkState::Server::None);
    QVERIFY(!f->Link_state().keyReady);
    const QList<QByteArray> sent = f.takeWrites();
    const QList<QByteArray> goodbye(modem_script::kGoodbye.begin(), modem_script::kGoodbye.end());
    QVERIFY(sent.size() >= goodbye.size());
    QCOMPARE(sent.mid(sent.size() - goodbye.size()), goodbye);
    f.takeLog();
    f.guard([&] { f->Connect(link()); });
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    QCOMPARE(f->Modem().step(), Step::ModemAnswer);
}

const QString kSilent = QStringLiteral("Модем не отвечает");
const QString kCallFailed = QStringLiteral("Не удалось вызвать устройство");
constexpr int kStepWaitMs = 30000;
constexpr int kCallWaitMs = 120000;

// What the modem sees and the log shows from a tear-down's first "AT" on, the
// modem answering each command: the bytes and lines that Disconnect causes.
struct TearDown {
    QList<QByteArray> sent;
    QStringList log;
};
TearDown answeredTearDown(EngineFixture& f)
{
    TearDown t{f.takeWrites(), f.takeLog()};
    for (int answers = 0; answers < 6 && !f->Modem().idle(); ++answers) {
        f.deliver("\r\nOK\r\n");
        t.sent += f.takeWrites();
        t.log += f.takeLog();
    }
    return t;
}

// How a tear-down started by a failure or a time-out is compared with the one
// Disconnect starts: the same scenario once with the button.
TearDown tearDownByDisconnect(int replies)
{
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, replies);
    f->Disconnect();
    return answeredTearDown(f);
}
} // namespace

class ModemSequenceTest : public QObject {
    Q_OBJECT
private slots:
    void operatorTable_data();
    void operatorTable();
    void operatorChoiceSetsTheTexts();
    void wholeBringUpAndTearDown();
    void okAndServerOkInOneChunk();
    void startFailureTearsDownWithoutStopLines();
    void errorDuringTearDownAfterDisconnectRestartsIt();
    void connectDuringFailedTearDownStartsAgain();
    void errorAtAnyBringUpStep_data();
    void errorAtAnyBringUpStep();
    void droppedConnectionInAnyState_data();
    void droppedConnectionInAnyState();
    void silentModemNeverTrapsTheButtons();
    void silentBringUpStepTearsDown_data();
    void silentBringUpStepTearsDown();
    void eachAnswerRestartsTheStepWait();
    void failedCallTearsDown_data();
    void failedCallTearsDown();
    void callWaitEnds_data();
    void callWaitEnds();
    void connectOnlyOnceTheSmsWasTaken_data();
    void connectOnlyOnceTheSmsWasTaken();
    void theLastBringUpsSmsDoesNotCount();
    void silentTearDownGivesUpOnce_data();
    void silentTearDownGivesUpOnce();
};

void ModemSequenceTest::operatorTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("parts");  // lengths of APN, user, password (one part: APN alone)
    QTest::newRow("Билайн") << 0 << QList<int>{19, 7, 7};
    QTest::newRow("МТС") << 1 << QList<int>{15, 3, 3};
    QTest::newRow("Теле2") << 2 << QList<int>{17};
}

void ModemSequenceTest::operatorTable()
{
    QFETCH(int, index);
    QFETCH(QList<int>, parts);
    const auto row = operatorApn(std::uint8_t(index));
    QVERIFY(row);
    const QStringList split = row->modemApnAuth.split(QStringLiteral("\",\""));
    QCOMPARE(split.size(), parts.size());
    for (int i = 0; i < parts.size(); ++i)
        QCOMPARE(split[i].size(), parts[i]);
    QCOMPARE(row->modemApn, split[0]);
    QCOMPARE(row->deviceApn, row->modemApnAuth);
    QVERIFY(row->modemApn.contains(QLatin1Char('.')));
    QCOMPARE(row->modemApn, row->modemApn.toLower());
    QVERIFY(!operatorApn(3));
}

void ModemSequenceTest::operatorChoiceSetsTheTexts()
{
    EngineFixture f;
    QCOMPARE(f->Modem_apn, operatorApn(2)->modemApn);  // default operator at start
    QCOMPARE(f->Device_apn, operatorApn(2)->deviceApn);
    f->Set_modem_operator(0);
    QCOMPARE(f->Modem_apn_auth, operatorApn(0)->modemApnAuth);
    QCOMPARE(f->Modem_apn, operatorApn(0)->modemApn);
    QCOMPARE(f->Device_apn, operatorApn(2)->deviceApn);  // the key's operator is separate
    f->Set_device_operator(1);
    QCOMPARE(f->Device_apn, operatorApn(1)->deviceApn);
    f->Set_modem_operator(7);  // no such operator: unchanged
    QCOMPARE(f->Modem_apn_auth, operatorApn(0)->modemApnAuth);
}

void ModemSequenceTest::wholeBringUpAndTearDown()
{
    EngineFixture f;
    modemFound(f);
    f.guard([&] { f->Connect(link(QStringLiteral("2021"))); });
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    const QByteArray ok("\r\nOK\r\n");
    struct Exchange {
        QByteArray reply;
        QList<QByteArray> sent;
        ModemServer::Step next;
        QStringList log;
        QList<int> gaps = {};  // ms from each write to the next
    };
    const QList<Exchange> steps{
        {"AT\r\r\nOK\r\n", {"ATE0\r"}, Step::EchoOffAnswer, {}},
        {"ATE0\r\r\nOK\r\n", {"AT+CGATT=1\r"}, Step::AttachAnswer, {QStringLiteral("Идет запуск сервера. Ждите...")}},
        {ok, {"AT+CIPCSGP=1,\"internet.tele2.ru\"\r"}, Step::ApnAuthAnswer, {}},
        {ok, {"AT+CNMI=2,2,2,0,0\r"}, Step::SmsToLineAnswer, {}},
        {ok, {"AT+CIPHEAD=1\r"}, Step::HeadersAnswer, {}},
        {ok, {"AT+CGDCONT=1,\"IP\",\"internet.tele2.ru\"\r"}, Step::ContextAnswer, {}},
        {ok, {"AT+CMGF=1\r"}, Step::SmsModeAnswer, {}},
        {ok, {"AT+CIPSERVER=1,2021\r"}, Step::ServerOk, {}},
        {ok, {}, Step::ServerOk, {}},  // waits for "SERVER OK"
        {"\r\nSERVER OK\r\n", {"AT+CIFSR\r"}, Step::OwnAddress, {QStringLiteral("Сервер запущен")}},
        {"\r\n10.64.12.7\r\n", {"AT\r"}, Step::SmsReady, {}},
        {ok, {"AT+CMGS=\"89121234567\"\r", "ONLINE 9973 10.64.12.7:2021\x1A\r"}, Step::KeyCall,
         {QStringLiteral("Идет соединение с устройством. Ждите...")}, {100}},
        {"\r\n> \r\n+CMGS: 17\r\n\r\nOK\r\n", {}, Step::KeyCall, {}},
    };
    for (const Exchange& s : steps) {
        f.deliver(s.reply);
        f.passPauses();
        const QList<EngineFixture::TimedWrite> sent = f.takeTimedWrites();
        QCOMPARE(EngineFixture::bytesOf(sent), s.sent);
        QCOMPARE(EngineFixture::gapsOf(sent), s.gaps);
        QCOMPARE(f->Modem().step(), s.next);
        QCOMPARE(f.takeLog(), s.log);
    }
    QCOMPARE(f->Modem().modemIp(), QByteArray("10.64.12.7"));
    QCOMPARE(f->Modem().serverState(), LinkState::Server::Running);
    f.deliver("\r\nREMOTE CONNECT\r\n");
    QVERIFY(f->Link_state().keyReady);
    f.takeLog();

    f->Disconnect();
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    f.deliver(ok);  // the tear-down's first "AT"
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    f.deliver(ok);
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT+CIPCLOSE\r"});
    f.deliver("\r\nCLOSE OK\r\n");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT+CIPSHUT\r"});
    f.deliver("\r\nSHUT OK\r\n");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT+CGATT=0\r"});
    QCOMPARE(f.takeLog(), QStringList({QStringLiteral("Устройство разъединено"), QStringLiteral("Сервер остановлен")}));
    QCOMPARE(f->Modem().step(), Step::Idle);
    QCOMPARE(f->Modem().serverState(), LinkState::Server::None);
    f.deliver(ok);  // idle: nothing more
    QVERIFY(f.takeWrites().isEmpty());
}

void ModemSequenceTest::okAndServerOkInOneChunk()
{
    EngineFixture f;
    modemFound(f);
    ModemServerTestAccess::place(f->Modem(), Step::ServerOk, LinkState::Server::Starting);
    f.deliver("\r\nOK\r\n\r\nSERVER OK\r\n");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT+CIFSR\r"});
    QCOMPARE(f->Modem().step(), Step::OwnAddress);
}

void ModemSequenceTest::startFailureTearsDownWithoutStopLines()
{
    EngineFixture f;
    modemFound(f);
    f.guard([&] { f->Connect(link()); });
    f.deliver("\r\nOK\r\n");  // to "AT"
    f.deliver("\r\nOK\r\n");  // to "ATE0"
    f.takeWrites();
    f.takeLog();
    f.deliver("\r\nERROR\r\n");
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Не удается запустить сервер")});
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});  // the tear-down starts in the same pass
    QCOMPARE(f->Modem().serverState(), LinkState::Server::None);
    for (int i = 0; i < 3; ++i)
        f.deliver("\r\nOK\r\n");
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"AT+CIPCLOSE\r", "AT+CIPSHUT\r", "AT+CGATT=0\r"}));
    QCOMPARE(f.takeLog(), QStringList());  // no stop lines: no server ran
    QCOMPARE(f->Modem().step(), Step::Idle);
    QVERIFY(f.isEnabled(EngineReport::Control::Connect));
}

void ModemSequenceTest::errorDuringTearDownAfterDisconnectRestartsIt()
{
    EngineFixture f;
    modemFound(f);
    f.guard([&] { f->Connect(link()); });
    f.deliver("\r\nOK\r\n");
    f->Disconnect();  // the server stays Starting during this tear-down
    f.deliver("\r\nOK\r\n");  // the tear-down's first "AT"
    f.takeWrites();
    f.takeLog();
    f.deliver("\r\nERROR\r\n");  // "AT+CIPCLOSE" with no connection
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Не удается запустить сервер")});
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    QCOMPARE(f->Modem().step(), Step::CloseReady);
}

void ModemSequenceTest::connectDuringFailedTearDownStartsAgain()
{
    EngineFixture f;
    modemFound(f);
    f.guard([&] { f->Connect(link()); });
    f.deliver("\r\nOK\r\n");
    f.deliver("\r\nERROR\r\n");
    QCOMPARE(f->Modem().step(), Step::CloseReady);
    f.takeWrites();
    f.guard([&] { f->Connect(link()); });
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    QCOMPARE(f->Modem().step(), Step::ModemAnswer);
}

void ModemSequenceTest::errorAtAnyBringUpStep_data()
{
    QTest::addColumn<int>("replies");
    for (int k = 0; k <= 8; ++k)  // up to the wait for "SERVER OK"
        QTest::addRow("ERROR at %s", stepName(stepAfter[k])) << k;
}

void ModemSequenceTest::errorAtAnyBringUpStep()
{
    QFETCH(int, replies);
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, replies);
    f.deliver("\r\nERROR\r\n");
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Не удается запустить сервер")});
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    QCOMPARE(f->Modem().step(), Step::CloseReady);
    tearDownCompletes(f);
}

void ModemSequenceTest::droppedConnectionInAnyState_data()
{
    QTest::addColumn<int>("replies");
    QTest::addColumn<bool>("joined");  // the key had joined the server
    for (int k = 0; k <= 11; ++k)
        QTest::addRow("CLOSED at %s", stepName(stepAfter[k])) << k << false;
    QTest::newRow("CLOSED with the key joined") << 11 << true;
}

void ModemSequenceTest::droppedConnectionInAnyState()
{
    QFETCH(int, replies);
    QFETCH(bool, joined);
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, replies);
    if (joined) {
        f.deliver(kSmsTaken);
        f.deliver("\r\nREMOTE CONNECT\r\n");
        QVERIFY(f->Link_state().keyReady);
        f.takeLog();
    }
    f.deliver("\r\nCLOSED\r\n");
    QVERIFY(f.takeLog().contains(QStringLiteral("Соединение прервано")));
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    QCOMPARE(f->Modem().step(), Step::CloseReady);
    QVERIFY(!f->Link_state().keyReady);
    tearDownCompletes(f);
}

void ModemSequenceTest::silentModemNeverTrapsTheButtons()
{
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, 4);  // the modem falls silent after the APN's answer
    f.guard([&] { f->Connect(link()); });
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Соединение в процессе установки")});
    QVERIFY(f.takeWrites().isEmpty());
    // Disconnect always acts: each press asks the silent modem again.
    for (int i = 0; i < 2; ++i) {
        f->Disconnect();
        QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
        QCOMPARE(f->Modem().step(), Step::TearDownAnswer);
    }
    tearDownCompletes(f);  // the modem answers again
}

void ModemSequenceTest::silentBringUpStepTearsDown_data()
{
    QTest::addColumn<int>("replies");
    for (int k = 0; k <= 10; ++k)  // every step that waits for the modem, "SERVER OK" included
        QTest::addRow("silent at %s", stepName(stepAfter[k])) << k;
}

void ModemSequenceTest::silentBringUpStepTearsDown()
{
    QFETCH(int, replies);
    const TearDown expected = tearDownByDisconnect(replies);
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, replies);
    f.advance(kStepWaitMs - 1);
    QVERIFY(f.takeLog().isEmpty());
    QVERIFY(f.takeWrites().isEmpty());
    f.advance(1);
    QCOMPARE(f.logLines().constLast(), kSilent);
    QCOMPARE(f->Modem().step(), Step::TearDownAnswer);
    f.takeLog();
    const TearDown t = answeredTearDown(f);
    QCOMPARE(t.sent, expected.sent);
    QCOMPARE(t.log, expected.log);
    QCOMPARE(f->Modem().serverState(), LinkState::Server::None);
    QCOMPARE(f->Modem().step(), Step::Idle);
    // At rest nothing is waited for any more.
    f.advance(10 * kCallWaitMs);
    QVERIFY(f.takeLog().isEmpty());
    QVERIFY(f.takeWrites().isEmpty());
    QVERIFY(!f->Timer_deadline->isActive());
}

void ModemSequenceTest::eachAnswerRestartsTheStepWait()
{
    // A slow modem that answers every step within the wait is never given up,
    // however long the whole bring-up takes.
    EngineFixture f;
    modemFound(f);
    f.guard([&] { f->Connect(link()); });
    for (const QByteArray& reply : kReplies) {
        f.advance(kStepWaitMs - 1);
        f.deliver(reply);
    }
    QCOMPARE(f->Modem().step(), Step::KeyCall);
    QVERIFY(!f.takeLog().contains(kSilent));
    // Resting at 15 is no step wait: only the call's own wait runs.
    f.advance(kStepWaitMs);
    QVERIFY(!f.takeLog().contains(kSilent));
}

void ModemSequenceTest::failedCallTearsDown_data()
{
    QTest::addColumn<QByteArray>("answer");  // the modem's answer to the SMS; empty: none
    QTest::addColumn<int>("waitMs");         // then this long without "CONNECT"
    QTest::addColumn<QString>("logged");     // what the log says then
    QTest::newRow("SMS refused") << QByteArray("\r\n+CMS ERROR: 500\r\n") << 0 << kCallFailed;
    QTest::newRow("SMS refused after its prompt") << QByteArray("\r\n> \r\n+CMS ERROR: 38\r\n") << 0 << kCallFailed;
    QTest::newRow("SMS sent, key never calls") << QByteArray("\r\n> \r\n+CMGS: 17\r\n\r\nOK\r\n") << kCallWaitMs << kCallFailed;
    // Never confirmed by "+CMGS": the modem's failure, once its answer's longest time has passed.
    QTest::newRow("no answer at all") << QByteArray() << 60000
                                      << QStringLiteral("Модем не подтвердил отправку SMS ключу за 60 секунд");
    QTest::newRow("prompt, never confirmed") << QByteArray("\r\n> ") << 60000
                                             << QStringLiteral("Модем не подтвердил отправку SMS ключу за 60 секунд");
}

void ModemSequenceTest::failedCallTearsDown()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, waitMs);
    QFETCH(QString, logged);
    const TearDown expected = tearDownByDisconnect(11);
    QCOMPARE(expected.log, QStringList({QStringLiteral("Устройство разъединено"), QStringLiteral("Сервер остановлен")}));
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, 11);
    if (!answer.isEmpty())
        f.deliver(answer);
    if (waitMs > 0) {
        // The waits count from the step that queued the SMS, its prompt's
        // pause (passed by bringUpTo) included.
        f.advance(waitMs - kSmsPromptPauseMs - 1);
        QCOMPARE(f->Modem().step(), Step::KeyCall);
        QVERIFY(f.takeWrites().isEmpty());
        QVERIFY(!f.logLines().contains(logged));
        f.advance(1);
    }
    QCOMPARE(f.takeLog(), QStringList{logged});
    QCOMPARE(f->Modem().step(), Step::TearDownAnswer);
    QVERIFY(!f->Link_state().keyReady);
    const TearDown t = answeredTearDown(f);
    QCOMPARE(t.sent, expected.sent);
    QCOMPARE(t.log, expected.log);
    f.advance(10 * kCallWaitMs);  // reported once
    QVERIFY(f.takeLog().isEmpty());
    QVERIFY(f.takeWrites().isEmpty());
}

void ModemSequenceTest::callWaitEnds_data()
{
    QTest::addColumn<QString>("event");
    for (const char* e : {"CONNECT", "CLOSED", "Disconnect", "port lost"})
        QTest::newRow(e) << QString::fromLatin1(e);
}

void ModemSequenceTest::callWaitEnds()
{
    // Whatever ends the wait for the key's call, the call is not reported as
    // failed later, and a refused SMS afterwards (an APN change) tears nothing down.
    QFETCH(QString, event);
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, 11);
    f.deliver("\r\n> \r\n+CMGS: 17\r\n\r\nOK\r\n");  // the SMS went out
    f.advance(kCallWaitMs / 2);
    if (event == QLatin1String("CONNECT")) {
        f.deliver(kSmsTaken);
        f.deliver("\r\nREMOTE CONNECT\r\n");
    } else if (event == QLatin1String("CLOSED")) {
        f.deliver("\r\nCLOSED\r\n");
        answeredTearDown(f);
    } else if (event == QLatin1String("Disconnect")) {
        f->Disconnect();
        answeredTearDown(f);
    } else {
        f.line().unplug();
    }
    f.takeWrites();
    f.takeLog();
    f.advance(kCallWaitMs);
    f.deliver("\r\n+CMS ERROR: 500\r\n");
    f.advance(10 * kCallWaitMs);
    QVERIFY(f.takeWrites().isEmpty());
    const QStringList log = f.takeLog();
    QVERIFY2(!log.contains(kCallFailed) && !log.contains(kSilent), qPrintable(log.join(u'|')));
}

void ModemSequenceTest::connectOnlyOnceTheSmsWasTaken_data()
{
    // What reaches the engine after the SMS went out, chunk by chunk; the
    // last chunk holds the CONNECT.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<bool>("joined");
    const QByteArray connect("\r\nCONNECT\r\n");
    QTest::newRow("the SMS taken, then the call") << QList<QByteArray>{kSmsTaken, connect} << true;
    QTest::newRow("both in one chunk, the SMS first") << QList<QByteArray>{kSmsTaken + connect} << true;
    QTest::newRow("a call before the modem took the SMS") << QList<QByteArray>{"\r\n> ", connect} << false;
    QTest::newRow("both in one chunk, the call first")
        << QList<QByteArray>{"\r\n> " + connect + "\r\n+CMGS: 17\r\n\r\nOK\r\n"} << false;
    QTest::newRow("the SMS refused") << QList<QByteArray>{"\r\n> \r\n+CMS ERROR: 500\r\n", connect} << false;
}

void ModemSequenceTest::connectOnlyOnceTheSmsWasTaken()
{
    // A key whose SMS came late may dial in before the modem has even taken
    // the SMS of the key awaited: that CONNECT is closed as a stranger's.
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, joined);
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, 11);
    for (const QByteArray& chunk : chunks)
        f.deliver(chunk);
    QCOMPARE(f->Link_state().keyReady, bool(joined));
    const QStringList log = f.takeLog();
    QCOMPARE(log.contains(QStringLiteral("Соединение отклонено: этот ключ не вызывался")), !joined);
    QCOMPARE(f.takeWrites().contains("AT+CIPCLOSE\r"), !joined);
}

void ModemSequenceTest::theLastBringUpsSmsDoesNotCount()
{
    // The first key's SMS was taken but its call never came; the next
    // bring-up's SMS is not taken yet when a CONNECT arrives.
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, 11);
    f.deliver(kSmsTaken);
    f->Disconnect();
    answeredTearDown(f);
    QCOMPARE(f->Modem().step(), Step::Idle);
    bringUpTo(f, 11);
    f.deliver("\r\nCONNECT\r\n");
    QVERIFY(!f->Link_state().keyReady);
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT+CIPCLOSE\r"});
}

void ModemSequenceTest::silentTearDownGivesUpOnce_data()
{
    QTest::addColumn<QString>("start");
    QTest::newRow("Disconnect while resting") << QStringLiteral("Disconnect");
    QTest::newRow("silent bring-up step") << QStringLiteral("silent step");
    QTest::newRow("key never calls") << QStringLiteral("no call");
    QTest::newRow("CLOSED") << QStringLiteral("CLOSED");
}

void ModemSequenceTest::silentTearDownGivesUpOnce()
{
    // A tear-down whose command gets no answer says so once and then waits as
    // before: no time-out starts another tear-down, so nothing repeats for
    // ever; Disconnect still asks the modem again, and a modem that answers
    // at last still finishes the tear-down.
    QFETCH(QString, start);
    EngineFixture f;
    modemFound(f);
    bringUpTo(f, start == QLatin1String("silent step") ? 4 : 11);
    if (start == QLatin1String("Disconnect"))
        f->Disconnect();
    else if (start == QLatin1String("silent step"))
        f.advance(kStepWaitMs);
    else if (start == QLatin1String("no call"))
        f.advance(kCallWaitMs);
    else
        f.deliver("\r\nCLOSED\r\n");
    QCOMPARE(f->Modem().step(), start == QLatin1String("CLOSED") ? Step::CloseReady : Step::TearDownAnswer);
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    f.takeLog();
    f.advance(kStepWaitMs - 1);
    QVERIFY(f.takeLog().isEmpty());
    f.advance(1);
    QCOMPARE(f.takeLog(), QStringList{kSilent});
    for (int i = 0; i < 20; ++i)
        f.advance(kCallWaitMs);
    QVERIFY(f.takeLog().isEmpty());
    QVERIFY(f.takeWrites().isEmpty());
    QVERIFY(!f->Timer_deadline->isActive());
    f->Disconnect();
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT\r"});
    tearDownCompletes(f);
}

QTEST_MAIN(ModemSequenceTest)
#include "test_modem_sequence.moc"
