// Whole jobs against a far end that damages, echoes, splits or repeats what
// it sends: a job may say it is done only when the key holds what it says.
// The key's configuration answer damaged on the line, a write damaged on its
// way to the key, a modem that echoes our commands after the key joined, a
// "READOK" of an earlier read right after "READ", and list frames that the
// network cuts into several "+IPD" segments.

#include "support/ops_world.h"

#include "engine/files/backup_file.h"
#include "engine/ops/command_op.h"
#include "engine/ops/key_jobs.h"
#include "engine/ops/read_ops.h"

#include "config_block.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ops;

namespace {

sim::Options withNumbers(int count)
{
    sim::Options o;
    o.demo = true;
    o.fill = count;
    return o;
}

QStringList listed(const QList<KeyNumber>& numbers)
{
    QStringList out;
    for (const KeyNumber& n : numbers)
        out << n.number + u'/' + QString::number(n.apartment);
    return out;
}

// Writes that hold a word, among the engine's writes.
int writesWith(const QList<QByteArray>& writes, const QByteArray& word)
{
    int n = 0;
    for (const QByteArray& w : writes)
        n += w.contains(word) ? 1 : 0;
    return n;
}

// A block the key accepts (its password in bytes 0-1) with other settings.
QByteArray otherSettings(const QByteArray& keyBlock)
{
    QByteArray b = keyBlock;
    for (int i = 2; i < 58; ++i)
        b[i] = char(b[i] ^ 0x11);
    return b;
}

}  // namespace

class FarEndFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void damagedConfigAnswerIsNeverKept_data();
    void damagedConfigAnswerIsNeverKept();
    void backupKeepsTheKeysBlock();
    void configWriteReadsBack_data();
    void configWriteReadsBack();
    void modemEchoIsNotTheKeysAnswer_data();
    void modemEchoIsNotTheKeysAnswer();
    void readokBeforeTheFirstFrame_data();
    void readokBeforeTheFirstFrame();
    void frameCutIntoSegments_data();
    void frameCutIntoSegments();
    void frameWhoseRestNeverComes();
    void passwordChangeWhoseAnswerIsLost_data();
    void passwordChangeWhoseAnswerIsLost();
};

void FarEndFaultsTest::damagedConfigAnswerIsNeverKept_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<int>("damaged");     // the first answers that come damaged
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("reads");
    QTest::newRow("cable, none damaged") << false << 0 << int(Outcome::Done) << 2;
    QTest::newRow("cable, the first damaged") << false << 1 << int(Outcome::Done) << 3;
    QTest::newRow("cable, two damaged") << false << 2 << int(Outcome::Done) << 4;
    QTest::newRow("modem, the first damaged") << true << 1 << int(Outcome::Done) << 3;
    QTest::newRow("cable, every one damaged") << false << 1000 << int(Outcome::Differs) << ConfirmedConfigOp::kMaxReads;
    QTest::newRow("modem, every one damaged") << true << 1000 << int(Outcome::Differs) << ConfirmedConfigOp::kMaxReads;
}

void FarEndFaultsTest::damagedConfigAnswerIsNeverKept()
{
    QFETCH(bool, modem);
    QFETCH(int, damaged);
    QFETCH(int, outcome);
    QFETCH(int, reads);
    sim::Options o = withNumbers(0);
    o.corruptConfig = damaged;
    OpsWorld w(modem, o);

    ConfirmedConfigOp op(w.f.engine());
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.reads(), reads);
    if (op.result().outcome == Outcome::Done) {
        QCOMPARE(op.block(), w.key().block());
    } else {
        QVERIFY(op.block().isEmpty());
        QCOMPARE(op.result().texts, QStringList{"Конфигурация не считана: 6 чтений не совпали"});
    }
}

// The backup is the file a later restore trusts: one damaged answer must not
// reach it.
void FarEndFaultsTest::backupKeepsTheKeysBlock()
{
    sim::Options o = withNumbers(5);
    o.corruptConfig = 1;
    OpsWorld w(false, o);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("key.json"));
    BackupOp op(w.f.engine(), path);
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Done);
    const backup::ReadResult saved = backup::read(path);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QCOMPARE(saved.backup.block, w.key().block());
}

void FarEndFaultsTest::configWriteReadsBack_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<int>("damageAt");   // block byte flipped on its way to the key; -1 none
    QTest::addColumn<bool>("lateConfw"); // the key's "CONFW" is lost, an earlier write's comes instead
    QTest::newRow("cable, whole") << false << -1 << false;
    QTest::newRow("modem, whole") << true << -1 << false;
    QTest::newRow("cable, a byte damaged") << false << 20 << false;
    QTest::newRow("modem, a byte damaged") << true << 33 << false;
    QTest::newRow("cable, answered by an earlier write's CONFW") << false << 20 << true;
}

void FarEndFaultsTest::configWriteReadsBack()
{
    QFETCH(bool, modem);
    QFETCH(int, damageAt);
    QFETCH(bool, lateConfw);
    OpsWorld w(modem, withNumbers(0));
    const QByteArray wanted = otherSettings(w.key().block());
    bool damaging = damageAt >= 0;
    w.line->alterWrite = [&](const QByteArray& bytes) {
        // The block goes as a write of its own after "CONFW".
        if (!damaging || bytes.size() < 60)
            return bytes;
        damaging = false;
        QByteArray b = bytes;
        b[damageAt] = char(b[damageAt] ^ 0x01);
        return b;
    };
    if (lateConfw)
        w.line->loseAnswersTo("CONFW");

    WriteConfigOp op(w.f.engine(), wanted);
    op.start();
    if (lateConfw) {
        // What the key said to an earlier write, late: here just after this one.
        w.line->run(200);
        w.f.line().receive("CONFW\r\n");
    }
    QVERIFY(w.line->runUntil([&] { return op.isFinished(); }, 300000));
    if (damageAt < 0) {
        CHECK_OUTCOME(op, Outcome::Done);
        QCOMPARE(w.key().block(), wanted);
        QCOMPARE(op.result().texts, QStringList{"Конфигурация в ключе совпадает с файлом"});
        return;
    }
    QVERIFY(w.key().block() != wanted);
    CHECK_OUTCOME(op, Outcome::Differs);
    QCOMPARE(op.result().texts.last(), QStringLiteral("Конфигурация в ключе отличается от файла"));
    QVERIFY2(op.result().texts.size() >= 2, qPrintable(op.result().texts.join(u'|')));
}

void FarEndFaultsTest::modemEchoIsNotTheKeysAnswer_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("delete of a number the key lacks") << "delete" << int(Outcome::Refused) << "Номер не найден";
    QTest::newRow("delete of a number it holds") << "delete held" << int(Outcome::Done) << "";
    QTest::newRow("a block with a wrong password") << "write refused" << int(Outcome::Refused) << "Пароль не верный";
    QTest::newRow("erase") << "erase" << int(Outcome::Done) << "";
    QTest::newRow("configuration read") << "read config" << int(Outcome::Done) << "";
}

void FarEndFaultsTest::modemEchoIsNotTheKeysAnswer()
{
    QFETCH(QString, job);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    sim::Options o = withNumbers(3);
    o.echoAfterJoin = true;
    OpsWorld w(true, o);
    const QString held = shown(w.key().numbers().first());
    QVERIFY(!w.keyList().join(u' ').contains(QStringLiteral("81112223344")));

    std::unique_ptr<KeyOperation> op;
    if (job == u"delete")
        op = std::make_unique<CommandOp>(w.f.engine(), KeyCommand::remove(QStringLiteral("81112223344")));
    else if (job == u"delete held")
        op = std::make_unique<CommandOp>(w.f.engine(), KeyCommand::remove(held));
    else if (job == u"write refused")
        op = std::make_unique<CommandOp>(w.f.engine(), KeyCommand::writeConfig(QByteArray(60, '\x01')));
    else if (job == u"erase")
        op = std::make_unique<CommandOp>(w.f.engine(), KeyCommand::erase());
    else
        op = std::make_unique<ConfirmedConfigOp>(w.f.engine());
    const qsizetype before = w.key().numbers().size();
    QVERIFY(w.run(*op));
    CHECK_OUTCOME(*op, Outcome(outcome));
    if (!text.isEmpty())
        QCOMPARE(op->result().texts, QStringList{text});
    if (job == u"delete held")
        QCOMPARE(w.key().numbers().size(), before - 1);
    if (job == u"erase")
        QVERIFY(w.key().numbers().isEmpty());
    if (job == u"read config")
        QCOMPARE(static_cast<ConfirmedConfigOp&>(*op).block(), w.key().block());
}

void FarEndFaultsTest::readokBeforeTheFirstFrame_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<int>("count");
    QTest::newRow("cable, 25 numbers") << false << 25;
    QTest::newRow("modem, 25 numbers") << true << 25;
    QTest::newRow("cable, one number") << false << 1;
    QTest::newRow("cable, empty list") << false << 0;
    QTest::newRow("modem, empty list") << true << 0;
}

// A late "READOK" of an earlier read lands right after "READ": the list is
// empty only if no frame follows it within the quiet wait.
void FarEndFaultsTest::readokBeforeTheFirstFrame()
{
    QFETCH(bool, modem);
    QFETCH(int, count);
    sim::Options o;
    o.fill = count;
    o.strayReadok = true;
    OpsWorld w(modem, o);
    QCOMPARE(w.key().numbers().size(), count);

    ConfirmedReadOp op(w.f.engine());
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Done);
    QCOMPARE(listed(op.numbers()), w.keyList());
}

void FarEndFaultsTest::frameCutIntoSegments_data()
{
    QTest::addColumn<int>("cutAt");
    QTest::addColumn<int>("count");
    QTest::newRow("254-byte frames cut at 100") << 100 << 45;
    QTest::newRow("cut after the kind byte") << 1 << 25;
    QTest::newRow("cut at a record boundary") << 14 << 25;
    QTest::newRow("cut one byte before the end") << 253 << 21;
    QTest::newRow("a short last frame cut") << 20 << 3;
}

void FarEndFaultsTest::frameCutIntoSegments()
{
    QFETCH(int, cutAt);
    QFETCH(int, count);
    sim::Options o;
    o.fill = count;
    o.splitIpd = cutAt;
    OpsWorld w(true, o);

    ConfirmedReadOp op(w.f.engine());
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Done);
    QCOMPARE(listed(op.numbers()), w.keyList());
    QCOMPARE(op.reads(), 2);
    // No piece of a frame was taken for a broken frame.
    QCOMPARE(writesWith(w.line->takeWrites(), "RFAIL"), 0);
    QCOMPARE(int(w.f->Bad_packets), 0);
}

// A frame whose rest is lost: after the quiet wait what came is judged as a
// broken frame, so the key sends it again and the read goes on.
void FarEndFaultsTest::frameWhoseRestNeverComes()
{
    OpsWorld w(true, withNumbers(30));
    int frames = 0;
    w.line->alterFrame = [&](const QByteArray& burst, int) {
        if (++frames != 1)
            return burst;
        // The first frame's second segment never arrives.
        const int colon = int(burst.indexOf(':'));
        return burst.left(colon + 1 + 100);
    };
    ReadNumbersOp op(w.f.engine());
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Done);
    QCOMPARE(listed(op.numbers()), w.keyList());
    QCOMPARE(writesWith(w.line->takeWrites(), "RFAIL"), 1);
}

void FarEndFaultsTest::passwordChangeWhoseAnswerIsLost_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("oldPassword");  // what the job gives as the key's password
    QTest::addColumn<bool>("answerLost");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keyPassword");      // afterwards
    QTest::newRow("cable, answered") << false << "9973" << false << int(Outcome::Done) << "" << 4660;
    QTest::newRow("cable, CHPASS lost") << false << "9973" << true << int(Outcome::Done) << "Пароль изменен" << 4660;
    QTest::newRow("modem, CHPASS lost") << true << "9973" << true << int(Outcome::Done) << "Пароль изменен" << 4660;
    QTest::newRow("cable, a wrong password") << false << "1111" << false << int(Outcome::Refused) << "Пароль не верный"
                                             << 9973;
    QTest::newRow("cable, a wrong password, its answer lost") << false << "1111" << true << int(Outcome::Refused)
                                                              << "Пароль не верный" << 9973;
}

// The key's "CHPASS" lost: the command goes again with the old password and
// the key, on its new one, refuses it. The job must not say "wrong password"
// of a key that holds the new one.
void FarEndFaultsTest::passwordChangeWhoseAnswerIsLost()
{
    QFETCH(bool, modem);
    QFETCH(QString, oldPassword);
    QFETCH(bool, answerLost);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(int, keyPassword);
    OpsWorld w(modem, withNumbers(0));
    if (answerLost)
        w.line->loseAnswersTo("CHPASS");
    ChangePasswordOp op(w.f.engine(), QStringLiteral("4660"));
    op.setPassword(oldPassword);
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, text.isEmpty() ? QStringList{} : QStringList{text});
    QCOMPARE(int(w.key().password()), keyPassword);
}

QTEST_GUILESS_MAIN(FarEndFaultsTest)
#include "test_far_end_faults.moc"
