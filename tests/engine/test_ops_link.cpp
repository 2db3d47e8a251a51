// Jobs that find who answers on the port, bring the modem's link to the key
// up and down, and write firmware through the bootloader; against the
// simulator's models in-process on the fake clock.

#include "support/ops_world.h"

#include "engine/ops/firmware_op.h"
#include "engine/ops/link_ops.h"
#include "engine/link/modem_script.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using ops::Outcome;
using ops::ProbeOp;

namespace {

// The two writes a probe sends the moment it starts; probeFindsWhoAnswers expects exactly these
// right after start(), while the repeat test counts only the "AT\r" among them.
const QList<QByteArray> kProbe{"AT\r", "CONFO"};

// The key the modem's server is brought up for (the simulated one's number).
LinkSettings keyLink() { return LinkSettings{QStringLiteral("89001234567"), QStringLiteral("9973"), QStringLiteral("2020")}; }

// The engine on a line where nothing has happened yet (the port closed).
struct Bare {
    // With no role there is no SimLine, and until() then steps the fixture's clock by itself, so
    // the port stays silent. With a role, the model gets that role and short delays (200 ms to
    // connect, a prompt every 300 ms), and these replace whatever the caller put in those two
    // fields of options.
    explicit Bare(std::optional<sim::RoleKind> role, sim::Options options = {})
    {
        if (role) {
            options.role = *role;
            options.connectDelayMs = 200;
            options.promptIntervalMs = 300;
            line = std::make_unique<SimLine>(f, options);
        }
    }
    // Starts op and steps until it reports finished, returning false if maxMs passes first, so a
    // QVERIFY around it fails on a job that hangs. The default of 300000 ms leaves room for the
    // longest waits here, such as the 120000 ms call wait.
    bool run(ops::KeyOperation& op, qint64 maxMs = 300000)
    {
        op.start();
        return until([&] { return op.isFinished(); }, maxMs);
    }
    // Steps the clock (and the model, when there is one) until done().
    bool until(const std::function<bool()>& done, qint64 maxMs)
    {
        // The model's runUntil drives both the clock and the simulated device; only without a
        // model does the loop below advance time on its own.
        if (line)
            return line->runUntil(done, maxMs);
        // The loop stops at the first step where done() holds, or once maxMs has passed; steps are
        // kStepMs long, so the clock can end up to one step past end.
        const qint64 end = f.clockMs + maxMs;
        while (!done() && f.clockMs < end) {
            f.clockMs += SimLine::kStepMs;
            // Each step fires the framing timer and then the engine's deadline check, so limits
            // measured against clockMs run out even when no byte ever arrives.
            f->Framing->TimerTimer();
            f->Check_deadlines();
        }
        // Checked again after the loop, so running out of time returns false rather than the
        // loop's exit.
        return done();
    }
    EngineFixture f;
    std::unique_ptr<SimLine> line;
};

// Writes bytes into a new file in dir and returns its path, or an empty string if the file cannot
// be opened or not every byte is written; callers hand the result straight to the job.
QString writeImage(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

}  // namespace

// QFETCH on the role column needs std::optional<sim::RoleKind> registered as a metatype; an empty
// optional is how a row asks for a port where nobody answers.
Q_DECLARE_METATYPE(std::optional<sim::RoleKind>)

class OpsLinkTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs each slot that has a _data partner once for every row the partner adds, fetching
    // that row's columns by name.
    void probeFindsWhoAnswers_data();
    void probeFindsWhoAnswers();
    void probeRepeatsEverySecondUntilTheSearchEnds();
    void probeOnAPortThatDoesNotOpen_data();
    void probeOnAPortThatDoesNotOpen();
    void connectWantsTheTransportAskedFor_data();
    void connectWantsTheTransportAskedFor();
    void modemLinkFailures_data();
    void modemLinkFailures();
    void modemUnlinkTearsDownWithinItsLimit();
    void jobsAsTheWindowsButtons();
    void cancelledSearchAndBringUp();
    void firmwareWritten();
    void firmwareFailures_data();
    void firmwareFailures();
    void firmwareAgainstABootloaderThatFails_data();
    void firmwareAgainstABootloaderThatFails();
    void firmwareRefusesABadImageBeforeOpeningThePort_data();
    void firmwareRefusesABadImageBeforeOpeningThePort();
};

void OpsLinkTest::probeFindsWhoAnswers_data()
{
    QTest::addColumn<std::optional<sim::RoleKind>>("role");
    QTest::addColumn<bool>("strayPrompt");  // a lone ">" before the key's first answer
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("word");
    // found holds ProbeOp::Found as an int and word the text ProbeOp::word gives for it; both are
    // checked for each role.
    QTest::newRow("key") << std::optional(sim::RoleKind::Device) << false << int(ProbeOp::Found::Key) << "key";
    QTest::newRow("key after a stray prompt") << std::optional(sim::RoleKind::Device) << true
                                              << int(ProbeOp::Found::Key) << "key";
    QTest::newRow("modem") << std::optional(sim::RoleKind::Modem) << false << int(ProbeOp::Found::Modem) << "modem";
    QTest::newRow("bootloader") << std::optional(sim::RoleKind::Bootloader) << false
                                << int(ProbeOp::Found::Bootloader) << "bootloader";
}

void OpsLinkTest::probeFindsWhoAnswers()
{
    QFETCH(std::optional<sim::RoleKind>, role);
    QFETCH(bool, strayPrompt);
    QFETCH(int, found);
    QFETCH(QString, word);
    sim::Options options;
    options.strayPrompt = strayPrompt;
    // options carries only strayPrompt; Bare adds the role and delays. The 10000 ms search limit
    // is far above the 2000 ms the answer must come within, so a pass shows the probe ended on the
    // answer, not on its limit.
    Bare b(role, options);
    ProbeOp op(b.f.engine(), 10000);
    // Read before start() so the elapsed time below covers the whole job, including the port
    // opening.
    const qint64 started = b.f.clockMs;
    op.start();
    // The port opens and the probe goes out at once, before any time passes.
    QCOMPARE(b.f.line().openCount, 1);
    QCOMPARE(b.f.takeWrites(), kProbe);
    QVERIFY(b.until([&] { return op.isFinished(); }, 10000));
    CHECK_OUTCOME(op, Outcome::Done);
    // Each is known within two seconds, long before the search would end
    // (the bootloader a second after its first prompt).
    QVERIFY2(b.f.clockMs - started < 2000, qPrintable(QString::number(b.f.clockMs - started)));
    QCOMPARE(int(op.found()), found);
    QCOMPARE(ProbeOp::word(op.found()), word);
}

void OpsLinkTest::probeRepeatsEverySecondUntilTheSearchEnds()
{
    // No model, so nothing answers and the search runs to its 3500 ms limit.
    Bare b(std::nullopt);
    ProbeOp op(b.f.engine(), 3500);
    QList<qint64> probesAt;
    // Records the clock at each "AT\r" written. With a 3500 ms limit that gives probes at 0, 1000,
    // 2000 and 3000 ms, four in all, each checked to fall within 100 ms after its whole second.
    b.f.line().onWrite = [&](const QByteArray& w) {
        if (w == "AT\r")
            probesAt << b.f.clockMs;
    };
    const qint64 started = b.f.clockMs;
    QVERIFY(b.run(op, 10000));
    CHECK_OUTCOME(op, Outcome::NoAnswer);
    // The limit of 3500 ms shows in the text as "3,5" seconds.
    QCOMPARE(op.result().texts, QStringList{"На порту COM1 никто не ответил за 3,5 секунды"});
    QCOMPARE(probesAt.size(), 4);
    for (int i = 0; i < probesAt.size(); ++i)
        QVERIFY2(probesAt[i] - started >= i * 1000 && probesAt[i] - started < i * 1000 + 100,
                 qPrintable(QString::number(probesAt[i] - started)));
    // The job ends on its limit: between 3500 and 3600 ms after the start.
    QVERIFY(b.f.clockMs - started >= 3500 && b.f.clockMs - started < 3600);
    // Nothing more after the end.
    b.f.takeWrites();
    // Five more seconds with a condition that never holds, so any probe sent after the end would
    // be caught.
    b.until([] { return false; }, 5000);
    QCOMPARE(b.f.takeWrites(), QList<QByteArray>{});
}

void OpsLinkTest::probeOnAPortThatDoesNotOpen_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("text");
    QTest::newRow("no such port") << int(OpenFailure::NotFound) << "Порт COM1: нет такого порта";
    QTest::newRow("no serial port") << int(OpenFailure::NotSerial) << "Порт COM1: это не последовательный порт";
    QTest::newRow("held by another program") << int(OpenFailure::Busy) << "Порт COM1 занят";
    QTest::newRow("no right to the device") << int(OpenFailure::NoPermission) << "Порт COM1: нет прав на доступ";
    QTest::newRow("another reason") << int(OpenFailure::Other) << "Порт COM1 не открывается";
}

void OpsLinkTest::probeOnAPortThatDoesNotOpen()
{
    QFETCH(int, failure);
    QFETCH(QString, text);
    Bare b(std::nullopt);
    // Emptying openable makes the open fail, with the reason taken from failure; each OpenFailure
    // value gets its own text.
    b.f.line().openable.clear();
    b.f.line().failure = OpenFailure(failure);
    ProbeOp op(b.f.engine(), 3000);
    // start() alone finishes the job: it ends as LinkLost before any clock step, and no byte is
    // written.
    op.start();
    QVERIFY(op.isFinished());
    CHECK_OUTCOME(op, Outcome::LinkLost);
    QCOMPARE(op.result().texts, QStringList{text});
    QCOMPARE(b.f.line().writes, QList<QByteArray>{});
}

void OpsLinkTest::connectWantsTheTransportAskedFor_data()
{
    QTest::addColumn<std::optional<sim::RoleKind>>("role");
    QTest::addColumn<bool>("throughModem");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    // throughModem picks the transport ConnectOp wants. Rows where the port's answerer is the
    // other kind end as NoAnswer, naming what answered instead; the "nobody" row has no model, and
    // its 2000 ms limit shows in its text.
    QTest::newRow("key on the cable") << std::optional(sim::RoleKind::Device) << false << int(Outcome::Done) << "";
    QTest::newRow("key through the modem") << std::optional(sim::RoleKind::Modem) << true << int(Outcome::Done) << "";
    // Another device on the port: the one wanted did not answer.
    QTest::newRow("a modem where the key was wanted")
        << std::optional(sim::RoleKind::Modem) << false << int(Outcome::NoAnswer) << "На порту COM1 отвечает модем, а не ключ";
    QTest::newRow("the key where a modem was wanted")
        << std::optional(sim::RoleKind::Device) << true << int(Outcome::NoAnswer) << "На порту COM1 отвечает ключ, а не модем";
    QTest::newRow("a bootloader") << std::optional(sim::RoleKind::Bootloader) << false << int(Outcome::NoAnswer)
                                  << "На порту COM1 отвечает загрузчик, а не ключ";
    QTest::newRow("nobody") << std::optional<sim::RoleKind>() << false << int(Outcome::NoAnswer)
                            << "На порту COM1 никто не ответил за 2 секунды";
}

void OpsLinkTest::connectWantsTheTransportAskedFor()
{
    QFETCH(std::optional<sim::RoleKind>, role);
    QFETCH(bool, throughModem);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    Bare b(role);
    // 2000 ms is the search limit; keyLink supplies the device number, the second value and the
    // server port 2020 that appear in the modem's writes below.
    ops::ConnectOp op(b.f.engine(), 2000, throughModem, keyLink());
    QVERIFY(b.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, text.isEmpty() ? QStringList{} : QStringList{text});
    // On Done the engine's link state has keyReady set, whichever transport was used.
    if (Outcome(outcome) == Outcome::Done)
        QVERIFY(b.f->Link_state().keyReady);
    if (throughModem && Outcome(outcome) == Outcome::Done) {
        const QList<QByteArray> sent = b.f.takeWrites();
        // Through the modem the server is started on port 2020 from keyLink, and the last write
        // carries keyLink's second value, an address and that port.
        QVERIFY(sent.contains("AT+CIPSERVER=1,2020\r"));
        QCOMPARE(sent.last(), QByteArray("ONLINE 9973 10.64.12.34:2020\x1A\r"));
    }
}

void OpsLinkTest::modemLinkFailures_data()
{
    // Each fault word selects one change to the model or to the settings. atLeastMs is how long
    // the failure should take, and the run must end less than 5000 ms after it; modemFault says
    // whether op.modemFault() should blame the modem rather than the key.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("atLeastMs");  // from the start of the bring-up
    QTest::addColumn<bool>("modemFault");   // the modem failed, not the key
    QTest::newRow("modem refuses the server") << "error" << int(Outcome::LinkLost) << "Не удается запустить сервер"
                                              << qint64(0) << true;
    // 30000 ms is the wait that runs out after the modem stops answering.
    QTest::newRow("modem falls silent") << "silent" << int(Outcome::NoAnswer) << "Модем не отвечает" << qint64(30000)
                                        << true;
    QTest::newRow("key has no GPRS") << "no gprs" << int(Outcome::NoAnswer) << "GPRS сервис не доступен" << qint64(0)
                                     << false;
    // 120000 ms is the call wait under keyLink's default settings; the short-wait row sets 20000
    // ms and expects that instead.
    QTest::newRow("key never calls") << "no call" << int(Outcome::NoAnswer) << "Не удалось вызвать устройство"
                                     << qint64(120000) << false;
    QTest::newRow("key never calls, a shorter call wait")
        << "short wait" << int(Outcome::NoAnswer) << "Не удалось вызвать устройство" << qint64(20000) << false;
    QTest::newRow("the network refuses the SMS") << "cms" << int(Outcome::NoAnswer)
                                                 << "Модем не отправил SMS ключу (ошибка сети)" << qint64(0) << true;
    // A key called earlier answers its own call-in late: not this key's answer.
    QTest::newRow("another key cannot join") << "other key" << int(Outcome::NoAnswer) << "Не удалось вызвать устройство"
                                             << qint64(120000) << false;
    QTest::newRow("port vanishes") << "unplug" << int(Outcome::LinkLost) << "Порт COM1 отключен" << qint64(0) << true;
    // A server port that is not a number ends the job as BadInput, with the text of the failed
    // integer conversion and no time spent.
    QTest::newRow("a server port that is no number") << "server port" << int(Outcome::BadInput)
                                                     << "'20x0' is not a valid integer value" << qint64(0) << false;
}

void OpsLinkTest::modemLinkFailures()
{
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(qint64, atLeastMs);
    QFETCH(bool, modemFault);
    sim::Options o;
    // An error answer to AT+CIPSERVER gives the server-start text and LinkLost.
    if (fault == QLatin1String("error"))
        o.errorAt << QStringLiteral("AT+CIPSERVER");
    o.noGprs = fault == QLatin1String("no gprs");
    // Both fleet rows add a key with keyLink's number: for "cms" the network refuses the SMS to
    // it, for "other key" it is marked unreachable, so it never joins.
    if (fault == QLatin1String("cms") || fault == QLatin1String("other key")) {
        sim::FleetKey key;
        key.sim = keyLink().deviceNumber.toLatin1();
        key.cmsError = fault == QLatin1String("cms");
        key.unreachable = fault == QLatin1String("other key");
        o.fleet << key;
    }
    Bare b(sim::RoleKind::Modem, o);
    LinkSettings link = keyLink();
    if (fault == QLatin1String("silent"))
        b.line->loseAnswersTo("AT+CIPHEAD");
    const bool wrongPassword = fault == QLatin1String("no call");  // the key ignores a call-in with a wrong password
    if (fault == QLatin1String("unplug"))
        b.line->unplugAfter("AT+CGATT=1");
    if (fault == QLatin1String("server port"))
        link.serverPort = QStringLiteral("20x0");
    if (fault == QLatin1String("short wait"))
        link.callWaitMs = 20000;
    // The probe finds the modem first; the clock for atLeastMs is read only after it, so the
    // probe's time does not count.
    ProbeOp probe(b.f.engine(), 3000);
    QVERIFY(b.run(probe));
    ops::ModemLinkOp op(b.f.engine(), link);
    // Password "1111" is a wrong one for the key, which then ignores the call-in, so the call wait
    // runs out: 120000 ms by default, 20000 ms with the short wait.
    if (wrongPassword || fault == QLatin1String("short wait"))
        op.setPassword(QStringLiteral("1111"));
    const qint64 started = b.f.clockMs;
    if (fault == QLatin1String("other key")) {
        // Once this key's SMS is out, another key's "cannot connect" arrives.
        op.start();
        // Waits until the engine awaits the call-in, that is, until this key's SMS has gone out,
        // then delivers another key's SMS; the job must not take it as this key's answer and still
        // runs the full 120000 ms wait.
        QVERIFY(b.until([&] { return b.f->awaitingCall(); }, 60000));
        b.f.deliver("\r\n+CMT: \"+79035550000\",,\"24/01/01,10:00:00+12\"\r\nNe ydaetsya ustanovit soedinenie\r\n");
        QVERIFY(b.until([&] { return op.isFinished(); }, 300000));
    } else {
        QVERIFY(b.run(op));
    }
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, QStringList{text});
    QCOMPARE(op.modemFault(), modemFault);
    const qint64 took = b.f.clockMs - started;
    QVERIFY2(took >= atLeastMs && took < atLeastMs + 5000, qPrintable(QString::number(took)));
    // Whatever the fault, keyReady stays clear afterwards.
    QVERIFY(!b.f->Link_state().keyReady);
}

void OpsLinkTest::modemUnlinkTearsDownWithinItsLimit()
{
    // Disconnect's "AT", then the steps: "AT" again and the three closing commands.
    const QList<QByteArray> tearDown = QList<QByteArray>{modem_script::kAttention, modem_script::kAttention} +
                                       QList<QByteArray>(modem_script::kGoodbye.begin(), modem_script::kGoodbye.end());
    {
        // OpsWorld(true) is linked through the modem; OpsWorld(false), below, is on the cable.
        OpsWorld w(true);
        ops::ModemUnlinkOp op(w.f.engine(), 3000);
        QVERIFY(w.run(op));
        CHECK_OUTCOME(op, Outcome::Done);
        // The full tear-down goes out in order, after which the modem has no server and the key no
        // list transfer.
        QCOMPARE(w.line->takeWrites(), tearDown);
        QCOMPARE(w.f->Modem().serverState(), LinkState::Server::None);
        QVERIFY(!w.key().listTransferActive());
    }
    {
        // A modem that stops answering: the job gives up at its limit.
        OpsWorld w(true);
        // With AT+CIPCLOSE unanswered the job stops at exactly its 3000 ms limit, and only the
        // first three writes, up to that command, went out.
        w.line->loseAnswersTo("AT+CIPCLOSE");
        ops::ModemUnlinkOp op(w.f.engine(), 3000);
        const qint64 started = w.f.clockMs;
        QVERIFY(w.run(op));
        CHECK_OUTCOME(op, Outcome::NoAnswer);
        QCOMPARE(w.f.clockMs - started, qint64(3000));
        QCOMPARE(w.line->takeWrites(), tearDown.mid(0, 3));
    }
    {
        // On the cable there is nothing to tear down.
        OpsWorld w(false);
        ops::ModemUnlinkOp op(w.f.engine(), 3000);
        // With no modem link, start() finishes the job at once as Done and nothing is written.
        op.start();
        QVERIFY(op.isFinished());
        CHECK_OUTCOME(op, Outcome::Done);
        QCOMPARE(w.line->takeWrites(), QList<QByteArray>{});
    }
}

void OpsLinkTest::jobsAsTheWindowsButtons()
{
    // The same sequence as kAttention twice plus kGoodbye in the test above, spelled out.
    const QList<QByteArray> tearDown{"AT\r", "AT\r", "AT+CIPCLOSE\r", "AT+CIPSHUT\r", "AT+CGATT=0\r"};
    {
        // Connect on a modem: the bring-up, until the key has joined.
        Bare b(sim::RoleKind::Modem);
        ProbeOp probe(b.f.engine(), 3000);
        QVERIFY(b.run(probe));
        ops::ModemLinkOp op(b.f.engine(), keyLink());
        // asTheConnectButton makes the job act as the window's Connect button; on a modem it
        // brings the link up until keyReady, within 60000 ms.
        op.asTheConnectButton();
        QVERIFY(b.run(op, 60000));
        CHECK_OUTCOME(op, Outcome::Done);
        QVERIFY(b.f->Link_state().keyReady);
    }
    {
        // Connect without the key's number: nothing goes out, the log says why.
        Bare b(sim::RoleKind::Modem);
        ProbeOp probe(b.f.engine(), 3000);
        QVERIFY(b.run(probe));
        // Clears what the probe wrote and logged, so the checks below see only the job's own.
        b.f.takeWrites();
        b.f.takeLog();
        // An empty LinkSettings has no device number: the job ends as BadInput during start(),
        // writes nothing and logs only the prompt for the number.
        ops::ModemLinkOp op(b.f.engine(), LinkSettings{});
        op.asTheConnectButton();
        op.start();
        QVERIFY(op.isFinished());
        CHECK_OUTCOME(op, Outcome::BadInput);
        QCOMPARE(b.f.takeWrites(), QList<QByteArray>{});
        QCOMPARE(b.f.takeLog(), QStringList{QStringLiteral("Введите номер устройства")});
    }
    {
        // Connect on the cable, the key ready: said, and nothing sent.
        OpsWorld w(false);
        ops::ModemLinkOp op(w.f.engine(), keyLink());
        // On the cable with the key ready, the button job ends Done during start() and logs that
        // the link is already up.
        op.asTheConnectButton();
        op.start();
        QVERIFY(op.isFinished());
        CHECK_OUTCOME(op, Outcome::Done);
        QCOMPARE(w.takeLog(), QStringList{QStringLiteral("Соединение уже установлено")});
    }
    {
        // Disconnect on a modem: the tear-down, to its end.
        OpsWorld w(true);
        ops::ModemUnlinkOp op(w.f.engine(), 3000);
        op.asTheDisconnectButton();
        QVERIFY(w.run(op, 60000));
        CHECK_OUTCOME(op, Outcome::Done);
        QCOMPARE(w.line->takeWrites(), tearDown);
        QCOMPARE(w.f->Modem().serverState(), LinkState::Server::None);
    }
    {
        // A modem silent in the tear-down: the engine's wait for its answer
        // ends the job (and says so in the log), not the job's own limit.
        OpsWorld w(true);
        w.line->loseAnswersTo("AT+CIPCLOSE");
        ops::ModemUnlinkOp op(w.f.engine(), 3000);
        op.asTheDisconnectButton();
        const qint64 started = w.f.clockMs;
        QVERIFY(w.run(op, 60000));
        CHECK_OUTCOME(op, Outcome::NoAnswer);
        // Elapsed time is at least kModemAnswerMs, and the writes stop after AT+CIPCLOSE as in the
        // silent case of the previous test.
        QVERIFY2(w.f.clockMs - started >= kModemAnswerMs, qPrintable(QString::number(w.f.clockMs - started)));
        QCOMPARE(w.line->takeWrites(), tearDown.mid(0, 3));
        QVERIFY(w.takeLog().contains(texts::kModemSilent));
    }
    {
        // Disconnect on the cable: "CONFC" to the key, at once.
        OpsWorld w(false);
        ops::ModemUnlinkOp op(w.f.engine(), 3000);
        // On the cable the Disconnect button sends only "CONFC\r" and finishes during start().
        op.asTheDisconnectButton();
        op.start();
        QVERIFY(op.isFinished());
        CHECK_OUTCOME(op, Outcome::Done);
        QCOMPARE(w.line->takeWrites(), QList<QByteArray>{"CONFC\r"});
    }
    {
        // Disconnect with nothing to end: said in the log.
        Bare b(std::nullopt);
        // Bare with no role has no link at all; the job logs its prompt and still ends as Done.
        ops::ModemUnlinkOp op(b.f.engine(), 3000);
        op.asTheDisconnectButton();
        op.start();
        QVERIFY(op.isFinished());
        CHECK_OUTCOME(op, Outcome::Done);
        QCOMPARE(b.f.takeLog(), QStringList{QStringLiteral("Установите соединение")});
    }
    {
        // The goodbye of a window that closes: the three commands back to
        // back, no answer awaited.
        OpsWorld w(true);
        ops::GoodbyeOp op(w.f.engine());
        // waitForNothing makes GoodbyeOp send its three commands without waiting for answers, so
        // it finishes during start() and sends no "AT" first.
        op.waitForNothing();
        op.start();
        QVERIFY(op.isFinished());
        CHECK_OUTCOME(op, Outcome::Done);
        QCOMPARE(w.line->takeWrites(), (QList<QByteArray>{"AT+CIPCLOSE\r", "AT+CIPSHUT\r", "AT+CGATT=0\r"}));
    }
    {
        // "Обновить" on the firmware page: the image chosen there goes to the
        // bootloader the page found; the job ends with the end marker, as the
        // engine's line and box say, and no probe for the key follows.
        QTemporaryDir dir;
        // Each byte is i*5+3 cut down to a char, so bytes vary along the image and a misplaced or
        // repeated block would not compare equal.
        QByteArray image(300, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 5 + 3);
        sim::Options o;
        o.imageOut = dir.filePath(QStringLiteral("received.bin"));
        Bare b(sim::RoleKind::Bootloader, o);
        // Opens the port and shows the firmware page; the test then waits up to 5000 ms for the
        // bootloaderFound event before choosing an image.
        b.f.openPort();
        b.f->Show_firmware_page(true);
        bool found = false;
        connect(b.f->Events, &KeyEvents::bootloaderFound, b.f->Events, [&] { found = true; });
        QVERIFY(b.until([&] { return found; }, 5000));
        // Use_image returns an empty string on success; an error text would fail this compare.
        QCOMPARE(b.f->Boot().Use_image(writeImage(dir, QStringLiteral("image.bin"), image)), QString());
        // Empty path and zero limit: with asTheProgramButton the job sends the image chosen
        // through Use_image, as the received file shows.
        ops::FirmwareOp op(b.f.engine(), QString(), 0);
        op.asTheProgramButton();
        QVERIFY(b.run(op, 30000));
        CHECK_OUTCOME(op, Outcome::Done);
        // The end is the job's result, which the window shows: not the engine's log line too.
        QCOMPARE(op.result().texts, QStringList{texts::kProgrammingDone});
        QVERIFY(op.result().told);
        // told is set and the log lacks the line, so the end text is reported once, by the job.
        QVERIFY(!b.f.logLines().contains(texts::kProgrammingDone));
        b.f.takeWrites();
        // Three more seconds with no writes show that no probe for the key follows the end marker.
        b.until([] { return false; }, 3000);
        QCOMPARE(b.f.takeWrites(), QList<QByteArray>{});
        QFile received(o.imageOut);
        QVERIFY(received.open(QIODevice::ReadOnly));
        // Only the first 300 bytes of the received file are compared with the image.
        QCOMPARE(received.readAll().left(300), image);
    }
}

void OpsLinkTest::cancelledSearchAndBringUp()
{
    {
        // A search on a silent line: no probe after the stop.
        Bare b(std::nullopt);
        // No model, so the search gets no answer; the cancel at 1500 ms finishes the job at once,
        // and the following 5000 ms must see no write even though the 10000 ms limit is still far
        // off.
        ProbeOp op(b.f.engine(), 10000);
        op.start();
        b.until([] { return false; }, 1500);
        op.cancel();
        QVERIFY(op.isFinished());
        CHECK_OUTCOME(op, Outcome::Cancelled);
        b.f.takeWrites();
        b.until([] { return false; }, 5000);
        QCOMPARE(b.f.takeWrites(), QList<QByteArray>{});
    }
    {
        // Stopped while the modem's server starts: the job ends at once and
        // leaves the bring-up for the tear-down to undo.
        Bare b(sim::RoleKind::Modem);
        ops::ConnectOp op(b.f.engine(), 3000, true, keyLink());
        op.start();
        // Compares the Step enum with >=, relying on its order: waits until the server bring-up
        // reaches SmsToLineAnswer or a later step, then cancels.
        QVERIFY(b.until([&] { return b.f->Modem().step() >= ModemServer::Step::SmsToLineAnswer; }, 10000));
        op.cancel();
        QVERIFY(op.isFinished());
        CHECK_OUTCOME(op, Outcome::Cancelled);
        // The cancelled job leaves the modem partway through the bring-up; a ModemUnlinkOp then
        // returns it to Idle with no server.
        ops::ModemUnlinkOp down(b.f.engine(), 3000);
        QVERIFY(b.run(down));
        CHECK_OUTCOME(down, Outcome::Done);
        QCOMPARE(b.f->Modem().step(), ModemServer::Step::Idle);
        QCOMPARE(b.f->Modem().serverState(), LinkState::Server::None);
    }
}

void OpsLinkTest::firmwareWritten()
{
    QTemporaryDir dir;
    QByteArray image(300, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + 1);
    const QString path = writeImage(dir, QStringLiteral("image.bin"), image);
    sim::Options o;
    o.imageOut = dir.filePath(QStringLiteral("received.bin"));
    // failChecksum 1 makes the bootloader refuse the first packet; the job resends it, and
    // progress still shows one entry per block.
    o.failChecksum = 1;
    Bare b(sim::RoleKind::Bootloader, o);
    ops::FirmwareOp op(b.f.engine(), path, 10000);
    QStringList progress;
    // Collects each progress signal as "done/total text"; 300 bytes in blocks of 128 give 128, 256
    // and 300.
    connect(&op, &ops::KeyOperation::progress, &op,
            [&](int done, int total, const QString& text) { progress << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(text); });
    op.start();
    // No probe goes to the bootloader.
    QCOMPARE(b.f.line().openCount, 1);
    QCOMPARE(b.f.takeWrites(), QList<QByteArray>{});
    QVERIFY(b.until([&] { return op.isFinished(); }, 30000));
    CHECK_OUTCOME(op, Outcome::Done);
    QCOMPARE(progress, (QStringList{"128/300 Записано 128 байт из 300", "256/300 Записано 256 байт из 300",
                                    "300/300 Записано 300 байт из 300"}));
    QFile received(o.imageOut);
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll().left(300), image);
}

void OpsLinkTest::firmwareFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("no bootloader") << "none" << int(Outcome::NoAnswer) << "Загрузчик не ответил за 4 секунды";
    QTest::newRow("bootloader falls silent") << "silent" << int(Outcome::NoAnswer)
                                             << "Программирование прервано: загрузчик не отвечает";
    QTest::newRow("port vanishes") << "unplug" << int(Outcome::LinkLost) << "Порт COM1 отключен";
    QTest::newRow("cancelled mid-way") << "cancel" << int(Outcome::Cancelled)
                                       << "Программирование остановлено: записано 384 байта из 600, прошивка в ключе неполная";
}

void OpsLinkTest::firmwareFailures()
{
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QByteArray image(600, '\0');  // machine code has such bytes; a text would be no image
    image.replace(256, 6, "BLOCK2");  // carried by the packet of block 2 only
    const QString path = writeImage(dir, QStringLiteral("image.bin"), image);
    // "none" has no model, so nothing answers within the job's 4000 ms wait, which shows in its
    // text.
    Bare b(fault == QLatin1String("none") ? std::nullopt : std::optional(sim::RoleKind::Bootloader));
    // "BLOCK2" sits only in the packet of block 2 (bytes 256 to 383 in blocks of 128), so losing
    // answers or unplugging triggers on that packet alone.
    if (fault == QLatin1String("silent"))
        b.line->loseAnswersTo("BLOCK2");
    if (fault == QLatin1String("unplug"))
        b.line->unplugAfter("BLOCK2");
    ops::FirmwareOp op(b.f.engine(), path, 4000);
    // Cancels from the progress signal once 384 bytes are reported, three blocks of the 600, which
    // the expected cancel text names.
    connect(&op, &ops::KeyOperation::progress, &op, [&](int done, int, const QString&) {
        if (done == 384 && fault == QLatin1String("cancel"))
            op.cancel();
    });
    QVERIFY(b.run(op, 60000));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, text.isEmpty() ? QStringList{} : QStringList{text});
    // Whatever ended the job, the bootloader transfer is no longer running.
    QVERIFY(!b.f->Boot().transferring());
    // No further block goes out once the job has ended.
    b.f.takeWrites();
    b.until([] { return false; }, 10000);
    // After the end, ten seconds of stepping must bring no 131-byte write, the size counted here
    // as a data packet.
    for (const QByteArray& w : b.f.takeWrites())
        QVERIFY2(w.size() != 131, "a block went out after the end");
}

void OpsLinkTest::firmwareAgainstABootloaderThatFails_data()
{
    // An image of 600 bytes (5 blocks), the job's wait 4 s.
    QTest::addColumn<int>("failFirst");     // the bootloader refuses this many packets first
    QTest::addColumn<int>("refuseBlock");   // and every packet of this block (on the wire); -1 none
    QTest::addColumn<bool>("loseEnd");      // the end marker is lost on the line
    QTest::addColumn<QString>("stopAt");    // the job is stopped: at the "third packet", at the "end marker"
    QTest::addColumn<int>("packets");       // data packets sent in all
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("texts");
    const QString stoppedNothing = QStringLiteral("Программирование остановлено: прошивка в ключ не записывалась");
    // These rows fix the retry count: 10 refusals then 5 good packets give 15 sent, while 11
    // refusals end as Refused after 11 packets of block 1, so a block goes out at most 11 times.
    QTest::newRow("the key answers") << 0 << -1 << false << "" << 5 << int(Outcome::Done)
                                     << QStringList{"Программирование завершено, ключ отвечает"};
    QTest::newRow("ten repeats of the first block") << 10 << -1 << false << "" << 15 << int(Outcome::Done)
                                                    << QStringList{"Программирование завершено, ключ отвечает"};
    QTest::newRow("eleven") << 11 << -1 << false << "" << 11 << int(Outcome::Refused)
                            << QStringList{"Загрузчик не принимает блок 1: программирование остановлено", stoppedNothing};
    QTest::newRow("@ to every packet") << 1000000 << -1 << false << "" << 11 << int(Outcome::Refused)
                                       << QStringList{"Загрузчик не принимает блок 1: программирование остановлено", stoppedNothing};
    // refuseBlock counts blocks from 0 on the wire: blocks 0 and 1 go through (256 bytes), then 11
    // tries of the next, 13 packets in all, and the texts call it block 3.
    QTest::newRow("block 3 for ever") << 0 << 2 << false << "" << 13 << int(Outcome::Refused)
                                      << QStringList{"Загрузчик не принимает блок 3: программирование остановлено",
                                                     "Программирование остановлено: записано 256 байт из 600, прошивка в ключе неполная"};
    QTest::newRow("stopped while refused") << 1000000 << -1 << false << "third packet" << 3 << int(Outcome::Cancelled)
                                           << QStringList{stoppedNothing};
    // With the end marker lost, all 5 packets go out and the 4000 ms wait for the key ends as
    // NoAnswer.
    QTest::newRow("end marker lost") << 0 << -1 << true << "" << 5 << int(Outcome::NoAnswer)
                                     << QStringList{"Конец передачи отправлен; ключ не ответил за 4 секунды — проверьте его подключением"};
    QTest::newRow("stopped after the end marker") << 0 << -1 << true << "end marker" << 5 << int(Outcome::Cancelled)
                                                  << QStringList{"Программирование остановлено: конец передачи отправлен, "
                                                                 "ответ ключа не дождались — проверьте его подключением"};
}

void OpsLinkTest::firmwareAgainstABootloaderThatFails()
{
    QFETCH(int, failFirst);
    QFETCH(int, refuseBlock);
    QFETCH(bool, loseEnd);
    QFETCH(QString, stopAt);
    QFETCH(int, packets);
    QFETCH(int, outcome);
    QFETCH(QStringList, texts);
    QTemporaryDir dir;
    QByteArray image(600, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 13 + 5);
    const QString path = writeImage(dir, QStringLiteral("image.bin"), image);
    sim::Options o;
    o.failChecksum = failFirst;
    o.refuseBlock = refuseBlock;
    o.loseEndMarker = loseEnd;
    Bare b(sim::RoleKind::Bootloader, o);
    ops::FirmwareOp op(b.f.engine(), path, 4000);
    // Counts writes of a given size; 131-byte writes are what this test counts as data packets.
    const auto sent = [&](int size) {
        return int(std::count_if(b.f.line().writes.cbegin(), b.f.line().writes.cend(),
                                 [size](const QByteArray& w) { return w.size() == size; }));
    };
    op.start();
    if (!stopAt.isEmpty()) {
        const bool atEnd = stopAt == QLatin1String("end marker");
        // For "end marker", waits for the write the test takes as the end marker; otherwise for
        // the third data packet; then cancels.
        QVERIFY(b.until([&] { return atEnd ? b.f.line().writes.contains("\xFF\xFF") : sent(131) >= 3; }, 60000));
        op.cancel();
    }
    // Every far end gets an answer within a bounded time.
    QVERIFY(b.until([&] { return op.isFinished(); }, 60000));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, texts);
    QCOMPARE(sent(131), packets);
    // The key is left answering in direct mode exactly when the outcome is Done.
    QCOMPARE(b.f->Link_state().answering && b.f->Watcher->directMode(), outcome == int(Outcome::Done));
    // No packet goes out once the job has ended.
    b.until([] { return false; }, 10000);
    // Ten seconds after the end, the packet count must not have changed.
    QCOMPARE(sent(131), packets);
}

void OpsLinkTest::firmwareRefusesABadImageBeforeOpeningThePort_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");  // -1: no file
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "image.bin" << -1 << "Не удается открыть файл";
    QTest::newRow("empty") << "image.bin" << 0 << "Некорректный файл прошивки";
    QTest::newRow("too large") << "image.bin" << 15361 << "Некорректный файл прошивки";
    QTest::newRow("a configuration file") << "settings.FCD" << 60 << "Некорректный файл прошивки";
}

void OpsLinkTest::firmwareRefusesABadImageBeforeOpeningThePort()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, text);
    QTemporaryDir dir;
    // size -1 writes no file, so path names a file that does not exist; otherwise the file holds
    // size bytes of 'x'.
    const QString path = size < 0 ? dir.filePath(name) : writeImage(dir, name, QByteArray(size, 'x'));
    Bare b(sim::RoleKind::Bootloader);
    ops::FirmwareOp op(b.f.engine(), path, 4000);
    op.start();
    QVERIFY(op.isFinished());
    CHECK_OUTCOME(op, Outcome::BadInput);
    QCOMPARE(op.result().texts, QStringList{text});
    QCOMPARE(b.f.logLines().count(text), 0);  // said once: by the job
    // openCount 0: the image is refused before the port is ever opened.
    QCOMPARE(b.f.line().openCount, 0);
}

QTEST_GUILESS_MAIN(OpsLinkTest)
#include "test_ops_link.moc"
