// Jobs of one command and the two reads, against the simulated key on the
// cable and through the modem: what goes on the wire, the key's answers
// (yes, no, silence), a port that vanishes, and cancelling.

#include "support/ops_world.h"

#include "engine/ops/command_op.h"
#include "engine/ops/read_ops.h"

#include "config_block.h"

#include <QtTest>

using ops::CommandOp;
using ops::KeyCommand;
using ops::Outcome;

namespace {

// The writes that carry a key command (the modem's send announcements and
// the list acknowledgements left out).
QList<QByteArray> commandsOnly(const QList<QByteArray>& writes)
{
    // The writes keep their order, so a command sent a second time shows up as two equal entries
    // in the result.
    QList<QByteArray> out;
    for (const QByteArray& w : writes)
        if (!w.startsWith("AT+CIPSEND") && !w.startsWith("R_OK") && !w.startsWith("RFAIL"))
            out << w;
    return out;
}

// Simulator options whose only change from the defaults is a key list filled with `count` numbers;
// tests that need more settings start from these and set further fields.
sim::Options withNumbers(int count)
{
    sim::Options o;
    o.fill = count;
    return o;
}

}  // namespace

// Each test builds its own OpsWorld, runs one or more jobs to their end, and then checks the
// outcome, the bytes written, the log and the simulated key's state.
class OpsCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void commandGoesOutAndItsAnswerEndsTheJob_data();
    void commandGoesOutAndItsAnswerEndsTheJob();
    void keyRefuses_data();
    void keyRefuses();
    void silentKeyGetsTheCommandOnceMore_data();
    void silentKeyGetsTheCommandOnceMore();
    void portVanishesWhileWaiting_data();
    void portVanishesWhileWaiting();
    void cancelWaitsForTheCommandUnderWay();
    void commandThatCannotGoOut();

    void wholeListRead_data();
    void wholeListRead();
    void listReadRefusedOrSilent_data();
    void listReadRefusedOrSilent();
    void listReadCancelledMidway();
    void readsBackToBackMeetTheKeysReadok_data();
    void readsBackToBackMeetTheKeysReadok();
    void listThatNeverEndsIsGivenUp();
    void confirmedReadTakesOnlyAListTwoReadsAgreeOn_data();
    void confirmedReadTakesOnlyAListTwoReadsAgreeOn();

    void configurationRead_data();
    void configurationRead();
};

void OpsCommandsTest::commandGoesOutAndItsAnswerEndsTheJob_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<int>("command");  // 0 add, 1 add without apartment, 2 delete, 3 erase, 4 password, 5 apn
    QTest::addColumn<QList<QByteArray>>("wire");
    QTest::addColumn<QStringList>("keyList");

    // `two` is the list of two numbers that withNumbers(2) fills; the password and apn commands
    // leave it as it is.
    const QStringList two{"89000000000/1", "89000007919/2"};
    // On the cable an add carries the password 9973, then the number with its apartment appended,
    // so 89123456789 with 42 becomes 8912345678942.
    QTest::newRow("add, cable") << false << 0 << QList<QByteArray>{"ADD 9973 8912345678942\r"}
                                << QStringList{"89000000000/1", "89000007919/2", "89123456789/42"};
    // With no apartment nothing is appended, and the key files the number with apartment 0.
    QTest::newRow("add without apartment, cable") << false << 1 << QList<QByteArray>{"ADD 9973 89123456789\r"}
                                                  << QStringList{"89000000000/1", "89000007919/2", "89123456789/0"};
    QTest::newRow("delete, cable") << false << 2 << QList<QByteArray>{"DEL 9973 89000007919\r"}
                                   << QStringList{"89000000000/1"};
    QTest::newRow("erase, cable") << false << 3 << QList<QByteArray>{"ERASE 9973\r"} << QStringList{};
    QTest::newRow("password, cable") << false << 4 << QList<QByteArray>{"CHPASS 9973 4321\r"} << two;
    QTest::newRow("apn, cable") << false << 5 << QList<QByteArray>{"APN 9973 \"internet.mts.ru\",\"mts\",\"mts\"#\r"} << two;
    // Through the modem the add, delete and erase go without the password, and the add and delete
    // end in \x1A before the \r.
    QTest::newRow("add, modem") << true << 0 << QList<QByteArray>{"ADD8912345678942\x1A\r"}
                                << QStringList{"89000000000/1", "89000007919/2", "89123456789/42"};
    QTest::newRow("delete, modem") << true << 2 << QList<QByteArray>{"DEL89000007919\x1A\r"} << QStringList{"89000000000/1"};
    QTest::newRow("erase, modem") << true << 3 << QList<QByteArray>{"ERASE\r"} << QStringList{};
    // Through the modem the apn command is a single write: an AT+CMGS to the number given to
    // KeyCommand::apn, followed by the same text as on the cable. commandsOnly keeps it because it
    // does not start with AT+CIPSEND.
    QTest::newRow("apn, modem") << true << 5
                                << QList<QByteArray>{"AT+CMGS=\"89001234567\"\rAPN 9973 \"internet.mts.ru\",\"mts\",\"mts\"#\x1A\r"}
                                << two;
}

void OpsCommandsTest::commandGoesOutAndItsAnswerEndsTheJob()
{
    QFETCH(bool, modem);
    QFETCH(int, command);
    QFETCH(QList<QByteArray>, wire);
    QFETCH(QStringList, keyList);
    // Every row starts from the same two-number list, so each expected list is that list changed
    // by one command.
    OpsWorld w(modem, withNumbers(2));
    // Indexed by the command column, in the order noted on its addColumn: add with apartment 42,
    // add without apartment, delete of the second filled number, erase, password 4321, apn.
    const KeyCommand commands[] = {KeyCommand::add("89123456789", 42), KeyCommand::add("89123456789", std::nullopt),
                                   KeyCommand::remove("89000007919"),  KeyCommand::erase(),
                                   KeyCommand::password("4321"),       KeyCommand::apn(1, QStringLiteral("89001234567"))};
    CommandOp op(w.f.engine(), commands[command]);
    QSignalSpy finished(&op, &ops::KeyOperation::finished);
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Done);
    QCOMPARE(finished.size(), 1);
    // Taking the writes here means the check after the extra run sees only what went out once the
    // job had ended.
    QCOMPARE(commandsOnly(w.line->takeWrites()), wire);
    QCOMPARE(w.keyList(), keyList);
    // Only the password command changes the key's password, which the key holds as a 16-bit
    // number, so 4321 is compared as std::uint16_t.
    if (command == 4)
        QCOMPARE(w.key().password(), std::uint16_t(4321));
    // Nothing more goes out once the job has ended.
    w.line->run(20000);
    QCOMPARE(w.line->takeWrites(), QList<QByteArray>{});
    QCOMPARE(finished.size(), 1);
}

void OpsCommandsTest::keyRefuses_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("command");  // 0 add, 1 delete a number the key lacks, 2 erase, 3 write config
    QTest::addColumn<QString>("text");
    // With capacity 2 and two numbers already filled, the add finds no free place.
    QTest::newRow("list full, cable") << false << 2 << "9973" << 0 << "Номер не добавлен. Нет свободного места";
    QTest::newRow("list full, modem") << true << 2 << "9973" << 0 << "Номер не добавлен. Нет свободного места";
    // The delete below asks for 89999999999, which is not among the filled numbers.
    QTest::newRow("number not there") << false << 10 << "9973" << 1 << "Номер не найден";
    QTest::newRow("number not there, modem") << true << 10 << "9973" << 1 << "Номер не найден";
    // The job's password 1111 differs from the key's, and the key refuses whatever the command is.
    QTest::newRow("wrong password, add") << false << 10 << "1111" << 0 << "Пароль не верный";
    QTest::newRow("wrong password, erase") << false << 10 << "1111" << 2 << "Пароль не верный";
    // Here the job's password is right, but the block being written carries 1111, made by
    // factoryBlock below.
    QTest::newRow("block with a wrong password") << false << 10 << "9973" << 3 << "Пароль не верный";
}

void OpsCommandsTest::keyRefuses()
{
    QFETCH(bool, modem);
    QFETCH(int, capacity);
    QFETCH(QString, password);
    QFETCH(int, command);
    QFETCH(QString, text);
    sim::Options o = withNumbers(2);
    o.capacity = capacity;
    OpsWorld w(modem, o);
    QByteArray block = sim::factoryBlock(1111);  // not the key's password
    const KeyCommand commands[] = {KeyCommand::add("89123456789", 5), KeyCommand::remove("89999999999"),
                                   KeyCommand::erase(), KeyCommand::writeConfig(block)};
    CommandOp op(w.f.engine(), commands[command]);
    op.setPassword(password);
    op.setPassword(password);
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Refused);
    QCOMPARE(op.result().texts, QStringList{text});
    // The refusal leaves once, as the job's result: the engine does not log it.
    QVERIFY2(!w.f.logLines().contains(text), qPrintable(w.f.logLines().join(QLatin1Char('\n'))));
    // Whatever the refusal, the key keeps its two numbers and its factory block.
    QCOMPARE(w.key().numbers().size(), 2);
    QCOMPARE(w.key().block(), sim::factoryBlock());
}

void OpsCommandsTest::silentKeyGetsTheCommandOnceMore_data()
{
    QTest::addColumn<bool>("modem");
    // lost: how many answers to ADD the line drops. The job sends the command at most twice, so 2
    // ends the job with no answer.
    QTest::addColumn<int>("lost");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qint64>("waitMs");  // from the first command to the end
    // A wait costs 5 s on the cable and 15 s through the modem. One lost answer costs one wait,
    // and two lost answers cost two, for example 2 × 15000 = 30000 ms through the modem.
    QTest::newRow("one answer lost, cable") << false << 1 << int(Outcome::Done) << qint64(5000);
    QTest::newRow("both answers lost, cable") << false << 2 << int(Outcome::NoAnswer) << qint64(10000);
    QTest::newRow("one answer lost, modem") << true << 1 << int(Outcome::Done) << qint64(15000);
    QTest::newRow("both answers lost, modem") << true << 2 << int(Outcome::NoAnswer) << qint64(30000);
}

void OpsCommandsTest::silentKeyGetsTheCommandOnceMore()
{
    QFETCH(bool, modem);
    QFETCH(int, lost);
    QFETCH(int, outcome);
    QFETCH(qint64, waitMs);
    OpsWorld w(modem, withNumbers(2));
    w.line->loseAnswersTo("ADD", lost);
    CommandOp op(w.f.engine(), KeyCommand::add("89123456789", 7));
    // The clock is read before the run, so `took` counts only this job's time.
    const qint64 started = w.f.clockMs;
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    // The job ends within a pass or two of the last wait (or of the answer).
    const qint64 took = w.f.clockMs - started;
    // For example, with both answers lost on the cable the job must end between 10000 and 10999 ms
    // after it started.
    QVERIFY2(took >= waitMs && took < waitMs + 1000, qPrintable(QString::number(took)));
    const QList<QByteArray> adds = commandsOnly(w.line->takeWrites());
    // Two writes in both cases: with one answer lost the second try is answered, and with two lost
    // the second try is the last one.
    QCOMPARE(adds.size(), 2);
    QCOMPARE(adds.at(0), adds.at(1));
    const QStringList log = w.takeLog();
    // The resend is logged exactly once, whether the second try is answered or not.
    QCOMPARE(log.count(QStringLiteral("Ключ не ответил, команда отправлена еще раз")), 1);
    if (Outcome(outcome) == Outcome::NoAnswer)
        QCOMPARE(op.result().texts, QStringList{"Ключ не отвечает"});
    // A third try never goes out.
    w.line->run(40000);
    QCOMPARE(commandsOnly(w.line->takeWrites()), QList<QByteArray>{});
}

void OpsCommandsTest::portVanishesWhileWaiting_data()
{
    QTest::addColumn<bool>("modem");
    QTest::newRow("cable") << false;
    QTest::newRow("modem") << true;
}

void OpsCommandsTest::portVanishesWhileWaiting()
{
    QFETCH(bool, modem);
    OpsWorld w(modem, withNumbers(2));
    // The line disconnects once DEL has gone out, so the job is waiting for its answer when the
    // port goes.
    w.line->unplugAfter("DEL");
    CommandOp op(w.f.engine(), KeyCommand::remove("89000000000"));
    const qint64 started = w.f.clockMs;
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::LinkLost);
    QCOMPARE(op.result().texts, QStringList{QStringLiteral("Порт COM1 отключен")});
    QVERIFY(w.f.clockMs - started < 200);  // at once, not after the wait for an answer
}

void OpsCommandsTest::cancelWaitsForTheCommandUnderWay()
{
    {
        // Cancelled while the answer is on its way: the answer still ends the
        // job, so the caller learns the number went in.
        OpsWorld w(false, withNumbers(2));
        CommandOp op(w.f.engine(), KeyCommand::add("89123456789", 7));
        // start and cancel run with no line time between them, so the ADD is already written but
        // its answer has not yet been read.
        op.start();
        op.cancel();
        // cancel does not end a job whose command is still awaiting an answer.
        QVERIFY(op.isRunning());
        QVERIFY(w.line->runUntil([&] { return op.isFinished(); }, 20000));
        CHECK_OUTCOME(op, Outcome::Done);
        // The two filled numbers plus the one added despite the cancel.
        QCOMPARE(w.key().numbers().size(), 3);
    }
    {
        // Cancelled while the key is silent: the command does not go again.
        OpsWorld w(false, withNumbers(2));
        // The only answer to ADD is dropped, so the job reaches the end of its wait with the
        // cancel already asked for.
        w.line->loseAnswersTo("ADD", 1);
        CommandOp op(w.f.engine(), KeyCommand::add("89123456789", 7));
        op.start();
        op.cancel();
        QVERIFY(w.line->runUntil([&] { return op.isFinished(); }, 20000));
        CHECK_OUTCOME(op, Outcome::Cancelled);
        // Only the first ADD went out: the cancel stopped the resend a silent key would otherwise
        // get.
        QCOMPARE(commandsOnly(w.line->takeWrites()).size(), 1);
    }
}

void OpsCommandsTest::commandThatCannotGoOut()
{
    // Both cases share one world, so the second starts from the key the first left untouched.
    OpsWorld w(false, withNumbers(2));
    {
        // A number the key would misread: refused before anything is sent.
        CommandOp op(w.f.engine(), KeyCommand::add("8912345678", 7));
        QVERIFY(w.run(op));
        CHECK_OUTCOME(op, Outcome::BadInput);
        QCOMPARE(w.line->takeWrites(), QList<QByteArray>{});
    }
    {
        // No key ready (released with Disconnect).
        w.f.guard([&] { w.f->Disconnect(); });
        // The writes made by Disconnect are dropped here, so the check below sees only the job's
        // own writes.
        w.line->takeWrites();
        CommandOp op(w.f.engine(), KeyCommand::erase());
        QVERIFY(w.run(op));
        CHECK_OUTCOME(op, Outcome::LinkLost);
        QCOMPARE(w.line->takeWrites(), QList<QByteArray>{});
        // The erase never reached the key, so both numbers remain.
        QCOMPARE(w.key().numbers().size(), 2);
    }
}

void OpsCommandsTest::wholeListRead_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<int>("count");
    // corruptFrame: the index of a frame the simulator damages, 0 in the rows with no broken
    // frame. The read must still return the whole list.
    QTest::addColumn<int>("corruptFrame");
    QTest::newRow("empty, cable") << false << 0 << 0;
    // 21 numbers fill exactly one frame; 50 take three frames (21 + 21 + 8).
    QTest::newRow("one frame, cable") << false << 21 << 0;
    QTest::newRow("three frames, a broken one repeated, cable") << false << 50 << 2;
    QTest::newRow("empty, modem") << true << 0 << 0;
    QTest::newRow("three frames, a broken one repeated, modem") << true << 50 << 2;
}

void OpsCommandsTest::wholeListRead()
{
    QFETCH(bool, modem);
    QFETCH(int, count);
    QFETCH(int, corruptFrame);
    sim::Options o = withNumbers(count);
    o.corruptFrame = corruptFrame;
    OpsWorld w(modem, o);
    ops::ReadNumbersOp op(w.f.engine());
    QList<int> progress;
    // Progress comes with the count read so far, and only that count is kept.
    connect(&op, &ops::KeyOperation::progress, &op, [&](int done, int, const QString&) { progress << done; });
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Done);
    QStringList read;
    for (const KeyNumber& n : op.numbers())
        read << n.number + u'/' + QString::number(n.apartment);
    QCOMPARE(read, w.keyList());
    QCOMPARE(read.size(), count);
    // One report per full frame of 21, then the total. Worked example: 50 gives 21, 42, 50. For 21
    // the loop adds nothing, since 21 < 21 fails, and the total alone gives 21. An empty list
    // gives no reports.
    QList<int> expected;
    for (int done = 21; done < count; done += 21)
        expected << done;
    if (count > 0)
        expected << count;
    QCOMPARE(progress, expected);
}

void OpsCommandsTest::listReadRefusedOrSilent_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reads");  // READ commands sent
    QTest::newRow("wrong password") << "password" << int(Outcome::Refused) << "Пароль не верный" << 1;
    // One lost answer to READ costs one resend, and the full list of 50 still comes back.
    QTest::newRow("first answer lost") << "read once" << int(Outcome::Done) << "" << 2;
    QTest::newRow("no answer at all") << "read twice" << int(Outcome::NoAnswer) << "Ключ не отвечает" << 2;
    // The answer to the first acknowledgement, meaning the next frame, is dropped. The key goes
    // quiet after one frame, and READ is not sent again.
    QTest::newRow("key stops between frames") << "frame" << int(Outcome::NoAnswer)
                                              << "Номера не считаны: ключ не ответил" << 1;
    // Here the port goes right after the first acknowledgement is written.
    QTest::newRow("port vanishes between frames") << "unplug" << int(Outcome::LinkLost) << "Порт COM1 отключен" << 1;
}

void OpsCommandsTest::listReadRefusedOrSilent()
{
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(int, reads);
    OpsWorld w(false, withNumbers(50));
    if (fault == QLatin1String("password"))
        ;  // the job below carries a password the key does not know
    else if (fault == QLatin1String("read once"))
        w.line->loseAnswersTo("READ", 1);
    else if (fault == QLatin1String("read twice"))
        w.line->loseAnswersTo("READ", 2);
    else if (fault == QLatin1String("frame"))
        w.line->loseAnswersTo("R_OK", 1);
    else
        w.line->unplugAfter("R_OK");
    ops::ReadNumbersOp op(w.f.engine());
    if (fault == QLatin1String("password"))
        op.setPassword(QStringLiteral("1111"));
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, text.isEmpty() ? QStringList{} : QStringList{text});
    // Each fact leaves once: what the job ends with is not also in the log.
    for (const QString& t : op.result().texts)
        QVERIFY2(!w.f.logLines().contains(t), qPrintable(t));
    // Counts READ among the writes commandsOnly keeps; it has already dropped the R_OK and RFAIL
    // acknowledgements.
    int readsSent = 0;
    for (const QByteArray& c : commandsOnly(w.line->takeWrites()))
        readsSent += c.startsWith("READ") ? 1 : 0;
    QCOMPARE(readsSent, reads);
    if (Outcome(outcome) == Outcome::Done)
        QCOMPARE(op.numbers().size(), 50);  // the repeated read starts the list afresh
}

void OpsCommandsTest::listReadCancelledMidway()
{
    OpsWorld w(false, withNumbers(50));
    ops::ReadNumbersOp op(w.f.engine());
    // The job is cancelled at the first progress report, which comes after the first 21-number
    // frame.
    connect(&op, &ops::KeyOperation::progress, &op, [&](int done, int, const QString&) {
        if (done == 21)
            op.cancel();
    });
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Cancelled);
    // Exactly the first frame's numbers are kept, and nothing from frames after the cancel.
    QCOMPARE(op.numbers().size(), 21);
    // The acknowledgement of the last frame taken was under way: its payload
    // still follows the modem's send command, or the modem would take the
    // next command for it.
    w.f.passPauses();
    QCOMPARE(w.line->takeWrites().constLast(), QByteArray("R_OK\r"));
    // The frame the key sends after the stop was asked for by nobody: it is
    // neither shown nor acknowledged, so the key sends no more.
    w.line->run(3000);
    // The report shown still holds only the 21 rows of the one frame taken.
    QCOMPARE(w.f.report().rows.size(), 21);
    QCOMPARE(w.line->takeWrites(), QList<QByteArray>{});
}

void OpsCommandsTest::readsBackToBackMeetTheKeysReadok_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("readok");   // sim::Options::Readok
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<bool>("waitRunsOut");
    using R = sim::Options::Readok;
    // Each size is tried with READOK after the last acknowledgement and within the last frame's
    // burst; the modem rows use only the first. 0 is an empty list, 21 exactly one frame, 22 one
    // number into a second frame, and 200 many frames.
    for (const int count : {0, 21, 22, 200}) {
        const QByteArray n = QByteArray::number(count);
        QTest::newRow("cable, after the last acknowledgement, " + n) << false << count << int(R::AfterAck) << 0 << false;
        QTest::newRow("cable, in the last frame's burst, " + n) << false << count << int(R::WithFrame) << 0 << false;
        QTest::newRow("modem, after the last acknowledgement, " + n) << true << count << int(R::AfterAck) << 0 << false;
    }
    // Late, but within the wait: 0.5 s and 0.9 s on the cable, and 2.5 s through the modem, all
    // below the 1 s and 3 s named in the log text checked at the end.
    QTest::newRow("cable, 0.5 s late, 22") << false << 22 << int(R::Late) << 500 << false;
    QTest::newRow("cable, 0.9 s late, 200") << false << 200 << int(R::Late) << 900 << false;
    QTest::newRow("modem, 2.5 s late, 22") << true << 22 << int(R::Late) << 2500 << false;
    QTest::newRow("modem, in the last frame's burst, 200") << true << 200 << int(R::WithFrame) << 0 << false;
    // Later than the wait for it: the next read goes out and must not be
    // ended by the old word.
    QTest::newRow("cable, 1.5 s late, 22") << false << 22 << int(R::Late) << 1500 << true;
    QTest::newRow("cable, 1.5 s late, 200") << false << 200 << int(R::Late) << 1500 << true;
}

// Reads one after another, as a backup or a sync makes them: the confirmed
// read (twice), then one more read and a delete. The key says "READOK" after
// the acknowledgement of its last frame (late, or with the frame); no read
// may be ended by the "READOK" of the one before.
void OpsCommandsTest::readsBackToBackMeetTheKeysReadok()
{
    QFETCH(bool, modem);
    QFETCH(int, count);
    QFETCH(int, readok);
    QFETCH(int, lateMs);
    QFETCH(bool, waitRunsOut);
    sim::Options o = withNumbers(count);
    o.readok = sim::Options::Readok(readok);
    o.readokLateMs = lateMs;
    OpsWorld w(modem, o);
    // Taken before any job, since the delete at the end changes the key's list.
    const QStringList keyList = w.keyList();

    ops::ConfirmedReadOp confirmed(w.f.engine());
    QVERIFY(w.run(confirmed));
    CHECK_OUTCOME(confirmed, Outcome::Done);
    // On a clean line the first two reads agree, so the confirmed read stops at two.
    QCOMPARE(confirmed.reads(), 2);
    QStringList read;
    for (const KeyNumber& n : confirmed.numbers())
        read << n.number + u'/' + QString::number(n.apartment);
    QCOMPARE(read, keyList);

    ops::ReadNumbersOp again(w.f.engine());
    QVERIFY(w.run(again));
    CHECK_OUTCOME(again, Outcome::Done);
    QCOMPARE(again.numbers().size(), count);

    // An empty list leaves nothing to delete.
    if (count > 0) {
        // A command after a read goes once the list has ended, and its
        // answer is its own.
        CommandOp del(w.f.engine(), KeyCommand::remove(confirmed.numbers().constFirst().number));
        QVERIFY(w.run(del));
        CHECK_OUTCOME(del, Outcome::Done);
        QCOMPARE(w.keyList().size(), count - 1);
    }
    // The run-out line names 3 seconds through the modem and 1 second on the cable. It is expected
    // only in rows marked waitRunsOut and only when the list is not empty.
    const bool ranOut = w.f.logLines().contains(
        modem ? QStringLiteral("Ключ не подтвердил конец списка за 3 секунды, команды отправляются дальше")
              : QStringLiteral("Ключ не подтвердил конец списка за 1 секунду, команды отправляются дальше"));
    QCOMPARE(ranOut, waitRunsOut && count > 0);
}

void OpsCommandsTest::listThatNeverEndsIsGivenUp()
{
    sim::Options o = withNumbers(50);
    // endlessList: the key keeps sending frames, and its list never ends.
    o.endlessList = true;
    OpsWorld w(false, o);
    ops::ReadNumbersOp op(w.f.engine());
    // An hour of line time is allowed, so the job reaches its own limit well before the run's.
    QVERIFY(w.run(op, 3600000));
    CHECK_OUTCOME(op, Outcome::Refused);
    QCOMPARE(op.result().texts, QStringList{QStringLiteral("Номера не считаны: список не кончается")});
    // The job's result says it; the engine leaves it out of its log.
    QVERIFY(!w.f.logLines().contains(QStringLiteral("Номера не считаны: список не кончается")));
    // Past 5000 numbers the key hears no more acknowledgements.
    QVERIFY(op.numbers().size() <= ListReadTracker::kMaxListNumbers);
    // Writes up to the give-up are dropped. In the next 5 s the job sends nothing, not even an
    // acknowledgement of a frame the key still sends.
    w.line->takeWrites();
    w.line->run(5000);
    QCOMPARE(w.line->takeWrites(), QList<QByteArray>{});
}

// A bit flipped in a frame at `offset` of its payload (the byte after ":"
// is offset 0, the frame kind; 1 the first digit of the first record).
QByteArray flipped(QByteArray frame, int offset)
{
    const qsizetype at = frame.indexOf(':') + 1 + offset;
    // XOR with 1 flips the lowest bit, so a digit becomes a neighbouring character, for example
    // '4' into '5' and '5' into '4'.
    frame[at] = char(frame[at] ^ 1);
    return frame;
}

void OpsCommandsTest::confirmedReadTakesOnlyAListTwoReadsAgreeOn_data()
{
    // 50 numbers: three frames a read, so read k sends frames 3k-2 to 3k.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("expectKeyList");  // the key's own list given as expected
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QString>("logged");
    // No damage: two reads agree at once, and nothing about a mismatch is logged.
    QTest::newRow("clean line") << "" << false << int(Outcome::Done) << 2 << "";
    // Frame 1, in the first read, gets a digit changed. Reads 1 and 2 then differ, and a third
    // read, matching the second, settles it.
    QTest::newRow("a digit turned into another in the first read")
        << "digit 1" << false << int(Outcome::Done) << 3 << "Чтения списка не совпали, номера считываются еще раз";
    // Offset 12 in frame 5 damages the second read. The third read then agrees with the first.
    QTest::newRow("an apartment changed in the second read")
        << "apartment 5" << false << int(Outcome::Done) << 3 << "Чтения списка не совпали, номера считываются еще раз";
    // Flipping the kind byte of frame 3, the first read's last frame, leaves that read unfinished,
    // and this is logged differently from a mismatch.
    QTest::newRow("the last frame taken for one with more to come")
        << "kind 3" << false << int(Outcome::Done) << 3 << "Список считан не до конца, номера считываются еще раз";
    // Frames 1, 4, 7 and so on, each read's first frame, each have a different record damaged, so
    // no two reads agree. The job stops after kMaxReads reads, and the failure text names 6.
    QTest::newRow("every read damaged in another number")
        << "every read" << false << int(Outcome::Differs) << ops::ConfirmedReadOp::kMaxReads << "Чтения списка не совпали, номера считываются еще раз";
    // A given expected list that the first read equals ends the job after that single read.
    QTest::newRow("one read equal to the list expected") << "" << true << int(Outcome::Done) << 1 << "";
    // Frame 2 damages the first read, so it is not the expected list. The second read matches it,
    // and no mismatch is logged.
    QTest::newRow("a damaged read is not the list expected")
        << "digit 2" << true << int(Outcome::Done) << 2 << "";
}

void OpsCommandsTest::confirmedReadTakesOnlyAListTwoReadsAgreeOn()
{
    QFETCH(QString, damage);
    QFETCH(bool, expectKeyList);
    QFETCH(int, outcome);
    QFETCH(int, reads);
    QFETCH(QString, logged);
    OpsWorld w(false, withNumbers(50));
    // `at` comes from the second word. It is 0 for the clean row and for "every read", whose
    // second word is not a number.
    const QStringList words = damage.split(u' ');
    const int at = words.value(1).toInt();
    // Each frame passes through here with its index, which the rows count from 1 (read k covers
    // 3k-2 to 3k). What this returns is what the line delivers.
    w.line->alterFrame = [&](const QByteArray& frame, int index) {
        if (words[0] == QLatin1String("digit") && index == at)
            return flipped(frame, 1);
        if (words[0] == QLatin1String("apartment") && index == at)
            return flipped(frame, 12);
        if (words[0] == QLatin1String("kind") && index == at)
            return flipped(frame, 0);
        if (words[0] == QLatin1String("every") && index % 3 == 1)
            return flipped(frame, 1 + 12 * (index / 3));  // record k of read k+1's first frame
        return frame;
    };
    // The key's own list in the job's KeyNumber form, made from the simulator's records through
    // shown().
    QList<KeyNumber> keyList;
    for (const sim::DeviceCore::Number& n : w.key().numbers())
        keyList << KeyNumber{shown(n), n.apartment};
    ops::ConfirmedReadOp op(w.f.engine(), expectKeyList ? std::optional(keyList) : std::nullopt);
    QStringList progress;
    connect(&op, &ops::KeyOperation::progress, &op, [&](int, int, const QString& text) { progress << text; });
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.reads(), reads);
    int readsSent = 0;
    for (const QByteArray& c : commandsOnly(w.line->takeWrites()))
        readsSent += c.startsWith("READ") ? 1 : 0;
    QCOMPARE(readsSent, reads);
    if (Outcome(outcome) == Outcome::Done) {
        // Done means the returned list equals the key's, however many reads it took.
        QCOMPARE(op.numbers(), keyList);
        QVERIFY(op.result().texts.isEmpty());
    } else {
        QVERIFY(op.numbers().isEmpty());
        QCOMPARE(op.result().texts, QStringList{QStringLiteral("Номера не считаны: 6 чтений списка не совпали")});
    }
    const QStringList log = w.takeLog();
    if (logged.isEmpty())
        QVERIFY2(!log.join(u'|').contains(QStringLiteral("не совпали")) && !log.join(u'|').contains(QStringLiteral("не до конца")),
                 qPrintable(log.join(u'|')));
    else
        QVERIFY2(log.contains(logged), qPrintable(log.join(u'|')));
    // From the second read on, the progress text reports the check together with the count, 50
    // here.
    if (reads > 1)
        QVERIFY2(progress.contains(QStringLiteral("Проверка списка: считано 50 номеров")), qPrintable(progress.join(u'|')));
}

void OpsCommandsTest::configurationRead_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("requests");  // configuration reads sent
    QTest::newRow("cable") << false << "" << int(Outcome::Done) << 1;
    QTest::newRow("modem") << true << "" << int(Outcome::Done) << 1;
    QTest::newRow("wrong password") << false << "password" << int(Outcome::Refused) << 1;
    QTest::newRow("first answer lost") << false << "once" << int(Outcome::Done) << 2;
    QTest::newRow("first answer lost, modem") << true << "once" << int(Outcome::Done) << 2;
    QTest::newRow("no answer at all") << false << "twice" << int(Outcome::NoAnswer) << 2;
    QTest::newRow("port vanishes") << false << "unplug" << int(Outcome::LinkLost) << 1;
    QTest::newRow("cancelled while silent") << false << "cancel" << int(Outcome::Cancelled) << 1;
}

void OpsCommandsTest::configurationRead()
{
    QFETCH(bool, modem);
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    QFETCH(int, requests);
    sim::Options o;
    o.demo = true;
    OpsWorld w(modem, o);
    if (fault == QLatin1String("password"))
        ;  // the job below carries a password the key does not know
    else if (fault == QLatin1String("once") || fault == QLatin1String("cancel"))
        w.line->loseAnswersTo("CONFR", 1);
    else if (fault == QLatin1String("twice"))
        w.line->loseAnswersTo("CONFR", 2);
    else if (fault == QLatin1String("unplug"))
        w.line->unplugAfter("CONFR");
    ops::ReadConfigOp op(w.f.engine());
    if (fault == QLatin1String("password"))
        op.setPassword(QStringLiteral("1111"));
    op.start();
    // The cancel comes straight after start, before any line time has run.
    if (fault == QLatin1String("cancel"))
        op.cancel();
    // 60 s of line time covers two lost answers through either link.
    QVERIFY(w.line->runUntil([&] { return op.isFinished(); }, 60000));
    CHECK_OUTCOME(op, Outcome(outcome));
    if (Outcome(outcome) == Outcome::Done)
        QCOMPARE(op.block(), w.key().block());
    else
        QVERIFY(op.block().isEmpty());
    int sent = 0;
    // Compared with ==, so only writes that are exactly CONFR are counted.
    for (const QByteArray& c : w.line->takeWrites())
        sent += c == "CONFR" ? 1 : 0;
    QCOMPARE(sent, requests);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(OpsCommandsTest)
#include "test_ops_commands.moc"
