// The whole-key jobs: the plan of a list sync, the comparisons, and backup,
// restore and sync against the simulated key on the cable and through the
// modem, with the key refusing, falling silent, losing its port and being
// stopped half-way.

#include "support/file_size_limit.h"
#include "support/ops_world.h"
#include "support/test_files.h"

#include "engine/files/backup_file.h"
#include "engine/ops/key_jobs.h"

#include "config_block.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ops;

namespace {

// "89161234567/12 89031112233/0" as a list.
QList<KeyNumber> list(const QString& text)
{
    QList<KeyNumber> out;
    // Each space-separated item must hold a slash, or parts.at(1) has nothing to read. Empty text
    // gives an empty list. "89161234567/12" becomes number "89161234567" with apartment 12.
    for (const QString& item : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u'/');
        out << KeyNumber{parts.at(0), parts.at(1).toInt()};
    }
    return out;
}

// Renders a planned command in the form syncPlan_data expects. An Add with an empty apartment
// string prints "-1", and any kind other than Add or Delete prints "?".
QString commandText(const KeyCommand& c)
{
    if (c.kind == KeyCommand::Kind::Add)
        return QStringLiteral("ADD %1 %2").arg(c.number).arg(c.apartment.isEmpty() ? QStringLiteral("-1") : c.apartment);
    if (c.kind == KeyCommand::Kind::Delete)
        return QStringLiteral("DEL %1").arg(c.number);
    return QStringLiteral("?");
}

// The key commands on the wire, without their password, line end or the
// modem's framing: "ADD 8916123456712", "DEL 89161234567", "ERASE", "CONFW",
// "READ".
QStringList wireCommands(const QList<QByteArray>& writes)
{
    // Reduces every write to the verb and its arguments, so the expected lists read the same on
    // the cable and through the modem.
    QStringList out;
    bool payloadNext = false;  // the password after "CONFR", the block after "CONFW"
    for (QByteArray w : writes) {
        // std::exchange reads the flag and clears it at once, so only the single write right after
        // "CONFR" or "CONFW" is skipped. Modem "AT" lines and "R_OK"/"RFAIL" lines are dropped as
        // well.
        if (std::exchange(payloadNext, false) || w.startsWith("AT") || w.startsWith("R_OK") || w.startsWith("RFAIL"))
            continue;
        // Set for the next pass only. A block or password written after a CONF verb would
        // otherwise be listed as a command of its own.
        payloadNext = w == "CONFR" || w == "CONFW";
        // Strips any mix of trailing carriage returns and Ctrl-Z bytes, in whatever order they
        // come.
        while (w.endsWith('\r') || w.endsWith('\x1A'))
            w.chop(1);
        // Only the five-letter verb is kept, so "CONFR" or "CONFW" appears without anything after
        // it on the same write.
        if (w.startsWith("CONF")) {
            out << QString::fromLatin1(w.left(5));
            continue;
        }
        QList<QByteArray> words = w.split(' ');
        // "READ 9973" becomes ["READ"], and "ADD 9973 8916123456712" becomes ["ADD",
        // "8916123456712"]. Only a second word equal to "9973" is removed, so a write carrying
        // another password keeps it.
        if (words.size() >= 2 && words[1] == "9973")
            words.removeAt(1);  // the cable's password
        QByteArray first = words.takeFirst();
        // A verb written flush against its argument, as "DEL89161234567", is split into "DEL" and
        // "89161234567". The comma operator does both steps under the single if. A bare "ADD" of
        // three letters is left as it is.
        for (const char* verb : {"ADD", "DEL"})
            if (first.startsWith(verb) && first.size() > 3)
                words.prepend(first.mid(3)), first = verb;
        out << QString::fromLatin1(first + (words.isEmpty() ? QByteArray() : ' ' + words.join(' ')));
    }
    return out;
}

// Puts numbers into the simulated key as its own list.
void keyHolds(OpsWorld& w, const QList<KeyNumber>& numbers)
{
    // Clears the key, then adds each number with its apartment digits glued on. 89161234567/12
    // goes in as "ADD 9973 8916123456712".
    w.key().textCommand("ERASE 9973", sim::DeviceCore::Via::Cable);
    for (const KeyNumber& n : numbers)
        w.key().textCommand("ADD 9973 " + n.number.toLatin1() + QByteArray::number(n.apartment), sim::DeviceCore::Via::Cable);
    w.key().takeNotes();
}

QList<KeyNumber> keyNumbers(OpsWorld& w)
{
    QList<KeyNumber> out;
    // Reads the simulator's stored records back into the KeyNumber form that list() produces, so
    // the tests can compare them directly.
    for (const sim::DeviceCore::Number& n : w.key().numbers())
        out << KeyNumber{shown(n), n.apartment};
    return out;
}

// The key's own list as the simulator starts with it: records as the key
// stores them (without the first "8"), short ones and a number twice included.
sim::Options keyStarting(const QList<KeyNumber>& numbers)
{
    // Drops the first character of each number, as the stored form lacks it. "89161234567" starts
    // as "9161234567", and syncLeavesWhatNoCommandCarries checks that keyNumbers gives the full
    // form back.
    sim::Options o;
    for (const KeyNumber& n : numbers)
        o.numbers << sim::StartNumber{n.number.mid(1).toLatin1(), n.apartment};
    return o;
}

// A consent that answers as told and keeps what it was asked.
struct Consent {
    // The answer given to every question. It is false unless a test sets it.
    bool allow = false;
    // One entry per question asked, holding the plan lines shown. Tests compare it with an empty
    // list to prove nothing was asked.
    QList<QStringList> asked;
    DeletionConsent ask()
    {
        // The lambda captures this, so the Consent must outlive the operation it is given to. It
        // answers at once, inside the call, with no event loop turn in between.
        return [this](const QStringList& plan, std::function<void(bool)> answer) {
            asked << plan;
            answer(allow);
        };
    }
};

backup::Backup sampleBackup(quint16 password = 9973)
{
    backup::Backup b;
    // Three numbers that are all 11 digits and all distinct, so none of them is left out as short
    // or repeated.
    b.numbers = list("89161234567/12 89031112233/45 89264445566/7");
    // The block carries the given password. restoreIntoAKey passes 1234 here to get a backup whose
    // password differs from the key's 9973.
    b.block = sim::demoBlock(password);
    // Matches the port named in the failure texts elsewhere ("Порт COM1 отключен").
    b.port = QStringLiteral("COM1");
    b.taken = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    return b;
}

}  // namespace

// QtTest runs these slots in declaration order, and each _data slot supplies the rows for the test
// slot of the same name.
class OpsJobsTest : public QObject {
    Q_OBJECT
private slots:
    void syncPlan_data();
    void syncPlan();
    void planShownBeforeDeleting_data();
    void planShownBeforeDeleting();
    void unsentRecordsNamedOnce();
    void numberDifferences_data();
    void numberDifferences();
    void blockDifferences();

    void syncSendsOnlyTheDifference_data();
    void syncSendsOnlyTheDifference();
    void syncStoppedByAWrongPassword();
    void syncStoppedHalfWayIsFinishedByTheNextOne();
    void syncFailures_data();
    void syncFailures();
    void syncNeverDoneWhenTheReadBackDiffers();
    void syncAsksBeforeDeleting_data();
    void syncAsksBeforeDeleting();
    void syncLeavesWhatNoCommandCarries_data();
    void syncLeavesWhatNoCommandCarries();

    void backupOfTheWholeKey_data();
    void backupOfTheWholeKey();
    void backupFailures();

    void restoreIntoAKey_data();
    void restoreIntoAKey();
    void restoreStoppedHalfWay_data();
    void restoreStoppedHalfWay();
    void restoreThatDoesNotVerify();
    void restoreAsksBeforeDeleting_data();
    void restoreAsksBeforeDeleting();
    void restoreSkipsWhatNoCommandCarries();
};

void OpsJobsTest::syncPlan_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("commands");
    // Order alone makes no command: comparison is by number and apartment, not by position.
    QTest::newRow("equal lists, other order") << "89161234567/1 89031112233/2" << "89031112233/2 89161234567/1"
                                             << QStringList{};
    QTest::newRow("empty key") << "" << "89161234567/1 89031112233/0"
                               << QStringList{"ADD 89161234567 1", "ADD 89031112233 0"};
    QTest::newRow("empty file") << "89161234567/1 89031112233/2" << ""
                                << QStringList{"DEL 89161234567", "DEL 89031112233"};
    // A changed apartment is planned as a deletion followed by an addition of the same number.
    QTest::newRow("changed apartment") << "89161234567/1" << "89161234567/5"
                                       << QStringList{"DEL 89161234567", "ADD 89161234567 5"};
    // Deletions come first, in the key's order. Then comes the change's re-addition (89000000003
    // with 30), and only then the plain addition (89000000004), although the file lists
    // 89000000004 first.
    QTest::newRow("all kinds: deletions, changes, additions")
        << "89000000001/1 89000000002/2 89000000003/3" << "89000000004/4 89000000003/30 89000000001/1"
        << QStringList{"DEL 89000000002", "DEL 89000000003", "ADD 89000000003 30", "ADD 89000000004 4"};
    // A second record of the same number in the key plans no deletion when the file holds that
    // number once.
    QTest::newRow("a number twice in the key") << "89161234567/1 89161234567/1" << "89161234567/1" << QStringList{};
}

void OpsJobsTest::syncPlan()
{
    QFETCH(QString, key);
    QFETCH(QString, file);
    QFETCH(QStringList, commands);
    QStringList got;
    // planSync builds the plan from the key's and the file's lists, and syncCommands turns it into
    // the ordered commands that are compared as text.
    for (const KeyCommand& c : syncCommands(planSync(list(key), list(file))))
        got << commandText(c);
    QCOMPARE(got, commands);
}

void OpsJobsTest::planShownBeforeDeleting_data()
{
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("changed");
    // Only the summary line and the optional "and N more" tail are given per row. The test itself
    // inserts the per-number deletion lines between them.
    QTest::addColumn<QStringList>("lines");  // without the lines of the numbers deleted
    // The noun follows the count: 1 and 21 take "номер", 2 and 4 take "номера", and 0, 20 and 125
    // take "номеров". A zero change count leaves out the apartment clause, while zero additions
    // are still stated.
    QTest::newRow("one of each") << 1 << 1 << 1
                                 << QStringList{"В ключе будет удален 1 номер, добавлен 1 номер, изменится квартира у 1 номера"};
    QTest::newRow("a few, nothing added") << 4 << 0 << 0
                                          << QStringList{"В ключе будет удалено 4 номера, добавлено 0 номеров"};
    QTest::newRow("twenty shown whole") << 20 << 2 << 3
                                        << QStringList{"В ключе будет удалено 20 номеров, добавлено 2 номера, "
                                                       "изменится квартира у 3 номеров"};
    // With 21 deletions, 20 are listed one by one and the tail says one more. For 125 deletions
    // the tail is 125 - 20 = 105.
    QTest::newRow("one past twenty") << 21 << 5 << 0
                                     << QStringList{"В ключе будет удален 21 номер, добавлено 5 номеров", "и еще 1 номер"};
    QTest::newRow("many") << 125 << 22 << 0
                          << QStringList{"В ключе будет удалено 125 номеров, добавлено 22 номера", "и еще 105 номеров"};
}

void OpsJobsTest::planShownBeforeDeleting()
{
    QFETCH(int, removed);
    QFETCH(int, added);
    QFETCH(int, changed);
    QFETCH(QStringList, lines);
    SyncPlan plan;
    for (int i = 0; i < removed; ++i)
        plan.remove << KeyNumber{QStringLiteral("8900000%1").arg(i, 4, 10, QLatin1Char('0')), i + 1000};
    for (int i = 0; i < added; ++i)
        plan.add << KeyNumber{QStringLiteral("8910000%1").arg(i, 4, 10, QLatin1Char('0')), i};
    for (int i = 0; i < changed; ++i)
        plan.change << KeyNumber{QStringLiteral("8920000%1").arg(i, 4, 10, QLatin1Char('0')), i};
    QStringList expected{lines.first()};
    // The listed deletions are capped at kShownDeletions and follow plan.remove's order. The rows
    // above put the cap at 20.
    for (int i = 0; i < removed && i < kShownDeletions; ++i)
        expected << QStringLiteral("Удаляется 8900000%1 кв. %2").arg(i, 4, 10, QLatin1Char('0')).arg(i + 1000);
    expected << lines.mid(1);
    QCOMPARE(planText(plan), expected);
}

void OpsJobsTest::unsentRecordsNamedOnce()
{
    // Short numbers and later records of a number are never sent; the
    // reference's that the key holds as well are named as the key's.
    const SplitList key = splitSendable(list("89161234567/12 89264/7 89161234567/13 8/0 89264/7"));
    QCOMPARE(key.sendable, list("89161234567/12"));
    QCOMPARE(key.unsent, (QList<UnsentRecord>{{{"89264", 7}, Unsent::Short}, {{"89161234567", 13}, Unsent::Repeat},
                                              {{"8", 0}, Unsent::Short}, {{"89264", 7}, Unsent::Short}}));
    // The file repeats 89031112233 with the same apartment. The second record is still a Repeat,
    // since repetition is by number alone.
    const SplitList file = splitSendable(list("89161234567/12 89264/7 89161234567/13 89031112233/1 89031112233/1 8903/1"));
    // The file's own copies of "89264/7" and "89161234567/13" are not named again, because the key
    // holds them too. The key's records come first, and the file's own follow under the given
    // label.
    QCOMPARE(unsentTexts(key.unsent, file.unsent, QStringLiteral("в файле")),
             (QStringList{"Номер короче 11 цифр: в ключе запись 89264 кв. 7: не передается",
                          "Номер записан еще раз: в ключе запись 89161234567 кв. 13: не передается",
                          "Номер короче 11 цифр: в ключе запись 8 кв. 0: не передается",
                          "Номер короче 11 цифр: в ключе запись 89264 кв. 7: не передается",
                          "Номер записан еще раз: в файле запись 89031112233 кв. 1: не передается",
                          "Номер короче 11 цифр: в файле запись 8903 кв. 1: не передается"}));
}

void OpsJobsTest::numberDifferences_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("equal") << "89161234567/1 89031112233/2" << "89031112233/2 89161234567/1" << QStringList{};
    // The expected order is the changed number, then the number only the reference has, then the
    // number only the key has. This is not the order of either input list.
    QTest::newRow("missing, changed, extra")
        << "89000000001/1 89000000002/2 89000000003/3" << "89000000003/30 89000000004/0 89000000001/1"
        << QStringList{"Номер 89000000003: в ключе кв. 3, в файле кв. 30", "Номер 89000000004: в ключе нет, в файле кв. 0",
                       "Номер 89000000002: в ключе кв. 2, в файле нет"};
    // A number the key lists twice is reported even when its apartment matches the reference.
    QTest::newRow("listed twice by the key")
        << "89000000001/1 89000000001/1" << "89000000001/1"
        << QStringList{"Номер 89000000001: в ключе кв. 1, в файле кв. 1 (в ключе записан не один раз)"};
}

void OpsJobsTest::numberDifferences()
{
    QFETCH(QString, key);
    QFETCH(QString, reference);
    QFETCH(QStringList, lines);
    QCOMPARE(describe(compareNumbers(list(key), list(reference)), QStringLiteral("в файле")), lines);
}

void OpsJobsTest::blockDifferences()
{
    const QByteArray demo = sim::demoBlock();
    // The password alone never counts.
    QCOMPARE(compareBlocks(sim::demoBlock(1234), demo, QStringLiteral("в копии")), QStringList{});
    QByteArray changed = demo;
    changed[3] = 1;    // relay mode
    changed[13] = 31;  // disarm delay
    QCOMPARE(compareBlocks(changed, demo, QStringLiteral("в копии")),
             (QStringList{"Режим реле: в ключе Включить, в копии Импульс",
                          "Время снятия с охраны: в ключе 31 с, в копии 30 с"}));
    // A byte no setting shows still makes a difference.
    QByteArray unusedBit = demo;
    // Only the top bit of byte 2 is set. The expected text shows the demo byte is 0x0c and becomes
    // 0x8c.
    unusedBit[2] = char(unusedBit[2] | 0x80);
    QCOMPARE(compareBlocks(unusedBit, demo, QStringLiteral("в копии")),
             QStringList{"Блок конфигурации, байт 2: в ключе 0x8c, в копии 0x0c"});
    // The password sits in the first two bytes: withPassword writes 0xBEEF there, blockPassword
    // reads it back, and everything from byte 2 on is untouched.
    QCOMPARE(blockPassword(withPassword(demo, 0xBEEF)), quint16(0xBEEF));
    QCOMPARE(withPassword(demo, 0xBEEF).mid(2), demo.mid(2));
}

void OpsJobsTest::syncSendsOnlyTheDifference_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("keyAfter");

    const QString three = QStringLiteral("89000000001/1 89000000002/2 89000000003/3");
    // Most rows run once on the cable and once through the modem. wireCommands makes the expected
    // commands identical for both.
    for (bool modem : {false, true}) {
        const char* t = modem ? ", modem" : ", cable";
        // When the first READ already equals the file, no second read and no command go out.
        QTest::addRow("equal list%s", t) << modem << three << three << 200 << QStringList{"READ"} << int(Outcome::Done)
                                         << QStringList{"Список в ключе совпадает с файлом: 3 номера"} << three;
        // The changed number goes back in at the end of the key's list, so the key ends as 1, 3,
        // 2/20. The closing READ confirms the result.
        QTest::addRow("changed apartment%s", t)
            << modem << three << "89000000001/1 89000000002/20 89000000003/3" << 200
            << QStringList{"READ", "READ", "DEL 89000000002", "ADD 8900000000220", "READ"} << int(Outcome::Done)
            << QStringList{"Список в ключе совпадает с файлом: 3 номера"}
            << "89000000001/1 89000000003/3 89000000002/20";
        QTest::addRow("one out, one in%s", t)
            << modem << three << "89000000001/1 89000000003/3 89000000009/9" << 200
            << QStringList{"READ", "READ", "DEL 89000000002", "ADD 890000000099", "READ"} << int(Outcome::Done)
            << QStringList{"Список в ключе совпадает с файлом: 3 номера"} << "89000000001/1 89000000003/3 89000000009/9";
        // With capacity 2 and one number already held, 89000000004 fits and 89000000005 is
        // refused. 89000000006 is never sent, yet both are named as not fitting, and the two READs
        // after the refusal supply the difference lines.
        QTest::addRow("list full mid-way%s", t)
            << modem << "89000000001/1" << "89000000001/1 89000000004/4 89000000005/5 89000000006/6" << 2
            << QStringList{"READ", "READ", "ADD 890000000044", "ADD 890000000055", "READ", "READ"} << int(Outcome::Refused)
            << QStringList{"Не поместились в ключ 2 номера: 89000000005, 89000000006",
                           "Номер 89000000005: в ключе нет, в файле кв. 5", "Номер 89000000006: в ключе нет, в файле кв. 6"}
            << "89000000001/1 89000000004/4";
    }
    // A key with room for no number at all, tried on the cable only.
    QTest::newRow("one number does not fit") << false << "" << "89000000004/4" << 0
                                             << QStringList{"READ", "READ", "ADD 890000000044", "READ", "READ"} << int(Outcome::Refused)
                                             << QStringList{"Не поместился в ключ 1 номер: 89000000004",
                                                            "Номер 89000000004: в ключе нет, в файле кв. 4"}
                                             << "";
}

void OpsJobsTest::syncSendsOnlyTheDifference()
{
    QFETCH(bool, modem);
    QFETCH(QString, key);
    QFETCH(QString, file);
    QFETCH(int, capacity);
    QFETCH(QStringList, wire);
    QFETCH(int, outcome);
    QFETCH(QStringList, texts);
    QFETCH(QString, keyAfter);
    sim::Options o;
    o.capacity = capacity;
    // The capacity option is the only thing this test sets in the simulator, and most rows give it
    // 200.
    OpsWorld w(modem, o);
    keyHolds(w, list(key));
    SyncOp op(w.f.engine(), list(file));
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, texts);
    // takeWrites returns the writes the job itself made on the line. The setup in keyHolds goes
    // straight to the key instead.
    QCOMPARE(wireCommands(w.line->takeWrites()), wire);
    QCOMPARE(keyNumbers(w), list(keyAfter));
}

void OpsJobsTest::syncStoppedByAWrongPassword()
{
    // The key's password changes under the sync, after its first command.
    OpsWorld w(false);
    keyHolds(w, list("89000000001/1 89000000002/2"));
    SyncOp op(w.f.engine(), list("89000000007/7 89000000008/8"));
    // progress reports the number of commands done. At the first one, the key's password is
    // changed to 1111 behind the job's back, so the second DEL is refused. Two deletions plus two
    // additions make the "1 of 4" in the text.
    connect(&op, &KeyOperation::progress, &op, [&](int done, int, const QString&) {
        if (done == 1)
            w.key().textCommand("CHPASS 9973 1111", sim::DeviceCore::Via::Cable);
    });
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Refused);
    QCOMPARE(op.result().texts,
             (QStringList{"Пароль не верный", "Синхронизация остановлена: выполнена 1 команда из 4"}));
    QCOMPARE(wireCommands(w.line->takeWrites()), (QStringList{"READ", "READ", "DEL 89000000001", "DEL 89000000002"}));
}

void OpsJobsTest::syncStoppedHalfWayIsFinishedByTheNextOne()
{
    // Both runs of the pair share one OpsWorld, so the second sync starts from the key the
    // cancelled one left behind.
    for (bool modem : {false, true}) {
        OpsWorld w(modem);
        keyHolds(w, list("89000000001/1 89000000002/2 89000000003/3"));
        const QList<KeyNumber> file = list("89000000002/20 89000000004/4 89000000005/5");
        {
            SyncOp first(w.f.engine(), file);
            connect(&first, &KeyOperation::progress, &first, [&](int done, int, const QString&) {
                // The plan has six commands: DEL 1, DEL 3, then the change's DEL 2, ADD 2/20, ADD
                // 4 and ADD 5. Cancelling at the third leaves the key empty.
                if (done == 3)
                    first.cancel();
            });
            QVERIFY(w.run(first));
            CHECK_OUTCOME(first, Outcome::Cancelled);
            // Stopped between a change's deletion and its addition.
            QCOMPARE(first.result().texts, QStringList{"Синхронизация остановлена: выполнено 3 команды из 6"});
            // No READ follows the cancellation, so the cancelled job does not read the key back.
            QCOMPARE(wireCommands(w.line->takeWrites()),
                     (QStringList{"READ", "READ", "DEL 89000000001", "DEL 89000000003", "DEL 89000000002"}));
            QCOMPARE(keyNumbers(w), QList<KeyNumber>{});
        }
        SyncOp second(w.f.engine(), file);
        QVERIFY(w.run(second));
        CHECK_OUTCOME(second, Outcome::Done);
        QCOMPARE(wireCommands(w.line->takeWrites()),
                 (QStringList{"READ", "READ", "ADD 8900000000220", "ADD 890000000044", "ADD 890000000055", "READ"}));
        QCOMPARE(keyNumbers(w), file);
    }
}

void OpsJobsTest::syncFailures_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("texts");
    for (bool modem : {false, true}) {
        const char* t = modem ? ", modem" : ", cable";
        QTest::addRow("key falls silent%s", t)
            << modem << "silent" << int(Outcome::NoAnswer)
            << QStringList{"Ключ не отвечает", "Синхронизация остановлена: выполнена 1 команда из 3"};
        QTest::addRow("port vanishes%s", t)
            << modem << "unplug" << int(Outcome::LinkLost)
            << QStringList{"Порт COM1 отключен", "Синхронизация остановлена: выполнена 1 команда из 3"};
    }
}

void OpsJobsTest::syncFailures()
{
    QFETCH(bool, modem);
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    QFETCH(QStringList, texts);
    OpsWorld w(modem);
    keyHolds(w, list("89000000001/1"));
    // Both faults are tied to the first command that carries 89000000007, which is the plan's
    // second command.
    if (fault == QLatin1String("silent"))
        w.line->loseAnswersTo("89000000007", 2);
    else
        w.line->unplugAfter("89000000007");
    SyncOp op(w.f.engine(), list("89000000007/7 89000000008/8"));
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, texts);
}

void OpsJobsTest::syncNeverDoneWhenTheReadBackDiffers()
{
    // Someone adds a number at the key while the sync runs its last command.
    OpsWorld w(false);
    keyHolds(w, list("89000000001/1"));
    SyncOp op(w.f.engine(), list("89000000001/1 89000000002/2"));
    // The handler runs on every progress report and adds 89999999999 with apartment 42 at the key.
    // The read-back then holds a number the file lacks, and the job ends Differs instead of Done.
    connect(&op, &KeyOperation::progress, &op, [&](int, int, const QString&) {
        w.key().textCommand("ADD 9973 8999999999942", sim::DeviceCore::Via::Cable);
    });
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Differs);
    QCOMPARE(op.result().texts, QStringList{"Номер 89999999999: в ключе кв. 42, в файле нет"});
}

void OpsJobsTest::syncAsksBeforeDeleting_data()
{
    QTest::addColumn<bool>("modem");
    // "none" gives the job no consent callback. "yes" and "no" set what the Consent answers.
    QTest::addColumn<QString>("consent");  // "none" set, "yes", "no"
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QStringList>>("asked");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<QString>("keyAfter");
    const QString key = QStringLiteral("89000000001/1 89000000002/2 89000000003/3");
    const QString oneOut = QStringLiteral("89000000001/1 89000000003/30 89000000009/9");
    // Only the deleted number is listed under the summary. The change of 89000000003 is counted in
    // the summary but listed on no line of its own.
    const QStringList plan{"В ключе будет удален 1 номер, добавлен 1 номер, изменится квартира у 1 номера",
                           "Удаляется 89000000002 кв. 2"};
    const QStringList all{"READ", "READ", "DEL 89000000002", "DEL 89000000003", "ADD 8900000000330",
                          "ADD 890000000099", "READ"};
    for (bool modem : {false, true}) {
        const char* t = modem ? ", modem" : ", cable";
        // A refusal stops the job after its two READs, and the key keeps its list.
        QTest::addRow("deletions refused: nothing changes%s", t)
            << modem << "no" << oneOut << QList<QStringList>{plan} << int(Outcome::Declined)
            << QStringList{"READ", "READ"} << key;
        QTest::addRow("deletions allowed%s", t)
            << modem << "yes" << oneOut << QList<QStringList>{plan} << int(Outcome::Done) << all << oneOut;
    }
    // Without askBeforeDeleting the deletions go ahead unasked.
    QTest::newRow("no consent asked for: the deletions go") << false << "none" << oneOut << QList<QStringList>{}
                                                            << int(Outcome::Done) << all << oneOut;
    // A change sends a DEL but is not a deletion, so no question is asked even though the answer
    // would be no.
    QTest::newRow("nothing deleted: nothing asked")
        << false << "no" << "89000000001/1 89000000002/2 89000000003/30" << QList<QStringList>{} << int(Outcome::Done)
        << QStringList{"READ", "READ", "DEL 89000000003", "ADD 8900000000330", "READ"}
        << "89000000001/1 89000000002/2 89000000003/30";
}

void OpsJobsTest::syncAsksBeforeDeleting()
{
    QFETCH(bool, modem);
    QFETCH(QString, consent);
    QFETCH(QString, file);
    QFETCH(QList<QStringList>, asked);
    QFETCH(int, outcome);
    QFETCH(QStringList, wire);
    QFETCH(QString, keyAfter);
    OpsWorld w(modem);
    keyHolds(w, list("89000000001/1 89000000002/2 89000000003/3"));
    Consent c;
    c.allow = consent == QLatin1String("yes");
    SyncOp op(w.f.engine(), list(file));
    // askBeforeDeleting must be called before run. Here it is skipped for the "none" rows.
    if (consent != QLatin1String("none"))
        op.askBeforeDeleting(c.ask());
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(c.asked, asked);
    QCOMPARE(wireCommands(w.line->takeWrites()), wire);
    QCOMPARE(keyNumbers(w), list(keyAfter));
    if (outcome == int(Outcome::Declined))
        QCOMPARE(op.result().texts,
                 QStringList{"Синхронизация не начата: удаление номеров не подтверждено, ключ не изменен"});
    // The plan is in the log whenever numbers are to go.
    const QStringList log = w.takeLog();
    // The deletion line is logged whenever the file drops 89000000002. This includes rows where no
    // consent is set and rows where the answer is no.
    if (file.contains(QLatin1String("89000000002")))
        QVERIFY2(!log.contains(QStringLiteral("Удаляется 89000000002 кв. 2")), qPrintable(log.join(u'|')));
    else
        QVERIFY2(log.contains(QStringLiteral("Удаляется 89000000002 кв. 2")), qPrintable(log.join(u'|')));
}

void OpsJobsTest::syncLeavesWhatNoCommandCarries_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("key");       // as the simulated key starts
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("keyAfter");
    // The key holds a short number and a number twice.
    const QString odd = QStringLiteral("89161234567/12 89264/7 89161234567/13 89031112233/45");
    const QStringList keys{"Номер короче 11 цифр: в ключе запись 89264 кв. 7: не передается",
                           "Номер записан еще раз: в ключе запись 89161234567 кв. 13: не передается"};
    for (bool modem : {false, true}) {
        const char* t = modem ? ", modem" : ", cable";
        // Sending the key's own list back sends nothing. The outcome is still Differs because two
        // records cannot go, and each of them is named.
        QTest::addRow("the key's own list back: nothing sent, each such record named%s", t)
            << modem << odd << odd << int(Outcome::Differs) << QStringList{"READ", "READ"}
            << (keys + QStringList{"Список в ключе отличается от файла: 2 записи не передаются"}) << odd;
        // Only the missing full number is added. The key's short and repeated records are not
        // deleted, though the file lacks them.
        QTest::addRow("a file without them: they are never deleted%s", t)
            << modem << odd << "89161234567/12 89031112233/45 89001112233/5" << int(Outcome::Differs)
            << QStringList{"READ", "READ", "ADD 890011122335", "READ", "READ"}
            << (keys + QStringList{"Список в ключе отличается от файла: 2 записи не передаются"})
            << odd + " 89001112233/5";
        // Only the file's first full record is sent. The file's short and repeated records are
        // named with the file's label.
        QTest::addRow("a file's own such records are not sent%s", t)
            << modem << "" << "89161234567/12 89264/7 89161234567/13" << int(Outcome::Differs)
            << QStringList{"READ", "READ", "ADD 8916123456712", "READ", "READ"}
            << QStringList{"Номер короче 11 цифр: в файле запись 89264 кв. 7: не передается",
                           "Номер записан еще раз: в файле запись 89161234567 кв. 13: не передается",
                           "Список в ключе отличается от файла: 2 записи не передаются"}
            << "89161234567/12";
        // Apartments are sent as plain digits after the number: 65535 gives "ADD 8903111223365535"
        // and 1000 gives "ADD 890011122331000".
        QTest::addRow("apartments above 999 go as their digits%s", t)
            << modem << "89161234567/12" << "89161234567/1182 89031112233/65535 89001112233/1000" << int(Outcome::Done)
            << QStringList{"READ", "READ", "DEL 89161234567", "ADD 891612345671182", "ADD 8903111223365535",
                           "ADD 890011122331000", "READ"}
            << QStringList{"Список в ключе совпадает с файлом: 3 номера"}
            << "89161234567/1182 89031112233/65535 89001112233/1000";
    }
}

void OpsJobsTest::syncLeavesWhatNoCommandCarries()
{
    QFETCH(bool, modem);
    QFETCH(QString, key);
    QFETCH(QString, file);
    QFETCH(int, outcome);
    QFETCH(QStringList, wire);
    QFETCH(QStringList, texts);
    QFETCH(QString, keyAfter);
    // The key starts from keyStarting's records, so short and repeated records exist in it without
    // any command having made them.
    OpsWorld w(modem, keyStarting(list(key)));
    // Checks that the stored form round-trips to the written one before the job runs.
    QCOMPARE(keyNumbers(w), list(key));
    SyncOp op(w.f.engine(), list(file));
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, texts);
    QCOMPARE(wireCommands(w.line->takeWrites()), wire);
    QCOMPARE(keyNumbers(w), list(keyAfter));
}

void OpsJobsTest::backupOfTheWholeKey_data()
{
    QTest::addColumn<bool>("modem");
    QTest::newRow("cable") << false;
    QTest::newRow("modem") << true;
}

void OpsJobsTest::backupOfTheWholeKey()
{
    QFETCH(bool, modem);
    sim::Options o;
    // With the demo list plus fill 30, the key holds the 35 numbers named in the expected text.
    o.demo = true;
    o.fill = 30;
    OpsWorld w(modem, o);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("key.json"));
    const QDateTime taken(QDate(2024, 6, 2), QTime(9, 30), Qt::UTC);
    // The clock is passed in as a lambda, so the saved time can be compared exactly.
    BackupOp op(w.f.engine(), path, [&] { return taken; });
    QList<int> progress;
    connect(&op, &KeyOperation::progress, &op, [&](int done, int, const QString&) { progress << done; });
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Done);
    QCOMPARE(op.result().texts, QStringList{"Резервная копия сохранена в файл " + QDir::toNativeSeparators(path)
                                            + ": 35 номеров и конфигурация"});
    // The list arrives in parts, with progress at 21 and then 35. Both reads report the same
    // steps, and the backup is written only once they agree.
    QCOMPARE(progress, (QList<int>{21, 35, 21, 35}));  // the list is read twice, the reads agree
    const backup::ReadResult saved = backup::read(path);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    // The saved list and block must match the key after the job, not only the reported count.
    QCOMPARE(saved.backup.numbers, keyNumbers(w));
    QCOMPARE(saved.backup.block, w.key().block());
    QCOMPARE(saved.backup.port, QStringLiteral("COM1"));
    QCOMPARE(saved.backup.taken, taken);
}

void OpsJobsTest::backupFailures()
{
    QTemporaryDir dir;
    {
        // No file where the folder is missing; the key was read in full first.
        OpsWorld w(false);
        // The folder "missing" does not exist inside the temporary dir, so the file cannot be
        // created. The message must name the file.
        const QString path = dir.filePath(QStringLiteral("missing/key.json"));
        BackupOp op(w.f.engine(), path);
        QVERIFY(w.run(op));
        CHECK_OUTCOME(op, Outcome::NotSaved);
        QCOMPARE(op.result().texts.size(), 1);
        QVERIFY2(op.result().texts.at(0).contains(QStringLiteral("key.json")), qPrintable(op.result().texts.at(0)));
    }
    {
        // The disk fills up while the file is written: the old backup stays
        // whole, and nothing says it was saved.
        OpsWorld w(false);
        // writeFile puts an existing backup at the path so the test can check it survives a failed
        // write.
        const QString path = writeFile(dir, QStringLiteral("old.json"), "{\"old\": true}");
        BackupOp op(w.f.engine(), path);
        {
            // The size limit is in force only inside this scope, that is for the run alone. It is
            // lifted before the file is reopened below.
            const FileSizeLimit disk(64);
            QVERIFY(w.run(op));
        }
        CHECK_OUTCOME(op, Outcome::NotSaved);
        // The text holds the path exactly as given, and the outcome is NotSaved although the key
        // was read without fault.
        QCOMPARE(op.result().texts, QStringList{QStringLiteral("Не удается сохранить файл %1: превышен допустимый размер файла").arg(path)});
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("{\"old\": true}"));
    }
    {
        // Stopped while the list comes: nothing is written.
        OpsWorld w(false, [] { sim::Options o; o.fill = 50; return o; }());
        const QString path = dir.filePath(QStringLiteral("stopped.json"));
        BackupOp op(w.f.engine(), path);
        connect(&op, &KeyOperation::progress, &op, [&](int done, int, const QString&) {
            if (done == 21)
                op.cancel();
        });
        QVERIFY(w.run(op));
        CHECK_OUTCOME(op, Outcome::Cancelled);
        QVERIFY(!QFile::exists(path));
    }
    {
        // The block never comes: nothing is written.
        OpsWorld w(false);
        // The answers to the block request are lost after the list is read. The outcome is
        // NoAnswer, and no partial file is left.
        w.line->loseAnswersTo("CONFR", 2);
        const QString path = dir.filePath(QStringLiteral("key.json"));
        BackupOp op(w.f.engine(), path);
        QVERIFY(w.run(op));
        CHECK_OUTCOME(op, Outcome::NoAnswer);
        QVERIFY(!QFile::exists(path));
    }
}

void OpsJobsTest::restoreIntoAKey_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<quint16>("backupPassword");
    QTest::addColumn<QStringList>("texts");
    const QStringList same{"Ключ совпадает с копией"};
    QTest::newRow("cable") << false << quint16(9973) << same;
    QTest::newRow("modem") << true << quint16(9973) << same;
    // The key's password 9973 is given to the job, while the backup's block holds 1234. The
    // restore still ends Done, with a second line stating the key kept its own password.
    QTest::newRow("a backup of a key with another password")
        << false << quint16(1234)
        << QStringList{"Ключ совпадает с копией", "Ключ сохранил свой пароль; в копии записан другой (1234)"};
}

void OpsJobsTest::restoreIntoAKey()
{
    QFETCH(bool, modem);
    QFETCH(quint16, backupPassword);
    QFETCH(QStringList, texts);
    OpsWorld w(modem);
    keyHolds(w, list("89000000001/1 89161234567/99"));
    const backup::Backup b = sampleBackup(backupPassword);
    RestoreOp op(w.f.engine(), b, 9973);
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Done);
    QCOMPARE(op.result().texts, texts);
    // Erase, three adds and the block write, then a READ and a "CONFR" to read both back. The
    // numbers go in as number plus apartment digits.
    QCOMPARE(wireCommands(w.line->takeWrites()),
             (QStringList{"READ", "READ", "ERASE", "ADD 8916123456712", "ADD 8903111223345", "ADD 892644455667", "CONFW",
                          "READ", "CONFR"}));
    QCOMPARE(keyNumbers(w), b.numbers);
    QCOMPARE(w.key().password(), quint16(9973));
    // Bytes 0 and 1 hold the password, and the key keeps its own there. Only the bytes from 2 on
    // must equal the backup's.
    QCOMPARE(w.key().block().mid(2), b.block.mid(2));
}

void OpsJobsTest::restoreStoppedHalfWay_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("wire");
    // The empty key is read twice first: there is nothing it would lose.
    const QStringList twoAdds{"READ", "READ", "ERASE", "ADD 8916123456712", "ADD 8903111223345"};
    // Capacity 2 lets the first two adds in and refuses the third. The block is then never sent.
    QTest::newRow("list full") << "full" << int(Outcome::Refused)
                               << QStringList{"Номер не добавлен. Нет свободного места",
                                              "Восстановление остановлено: номера стерты, добавлено 2 номера из 3, "
                                              "конфигурация не записана"}
                               << (twoAdds + QStringList{"ADD 892644455667"});
    // The third ADD appears twice on the wire in this row before the job gives up with NoAnswer.
    QTest::newRow("key falls silent") << "silent" << int(Outcome::NoAnswer)
                                      << QStringList{"Ключ не отвечает", "Восстановление остановлено: номера стерты, "
                                                                         "добавлено 2 номера из 3, конфигурация не записана"}
                                      << (twoAdds + QStringList{"ADD 892644455667", "ADD 892644455667"});
    QTest::newRow("port vanishes") << "unplug" << int(Outcome::LinkLost)
                                   << QStringList{"Порт COM1 отключен", "Восстановление остановлено: номера стерты, "
                                                                        "добавлено 2 номера из 3, конфигурация не записана"}
                                   << (twoAdds + QStringList{"ADD 892644455667"});
    // Cancelling at the first progress report leaves one number added and nothing sent after the
    // first ADD.
    QTest::newRow("stopped") << "cancel" << int(Outcome::Cancelled)
                             << QStringList{"Восстановление остановлено: номера стерты, добавлен 1 номер из 3, "
                                            "конфигурация не записана"}
                             << twoAdds.mid(0, 4);
    // Given 1111 as the key's password, the three numbers still go in, but the block write is
    // refused.
    QTest::newRow("block refused") << "password" << int(Outcome::Refused)
                                   << QStringList{"Пароль не верный",
                                                  "Восстановление остановлено: номера записаны (3 номера), конфигурация "
                                                  "не записана"}
                                   << (twoAdds + QStringList{"ADD 892644455667", "CONFW"});
}

void OpsJobsTest::restoreStoppedHalfWay()
{
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, wire);
    sim::Options o;
    // Only the "full" row limits the key's capacity. The others leave room for every number.
    o.capacity = fault == QLatin1String("full") ? 2 : 200;
    OpsWorld w(false, o);
    if (fault == QLatin1String("silent"))
        w.line->loseAnswersTo("89264445566", 2);
    if (fault == QLatin1String("unplug"))
        w.line->unplugAfter("89264445566");
    RestoreOp op(w.f.engine(), sampleBackup(), fault == QLatin1String("password") ? 1111 : 9973);
    connect(&op, &KeyOperation::progress, &op, [&](int done, int, const QString&) {
        if (done == 1 && fault == QLatin1String("cancel"))
            op.cancel();
    });
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(op.result().texts, texts);
    QCOMPARE(wireCommands(w.line->takeWrites()), wire);
    // Every row stops before the configuration is written, so the key keeps its factory block.
    QCOMPARE(w.key().block(), sim::factoryBlock());  // the configuration was never written
}

void OpsJobsTest::restoreThatDoesNotVerify()
{
    // The key's relay mode and list change between the write and the read-back.
    OpsWorld w(false);
    const backup::Backup b = sampleBackup();
    RestoreOp op(w.f.engine(), b, 9973);
    // The progress text names the step, and the number is deleted when the block write is
    // reported. The read-back then lacks 89031112233, and only that number appears in the result.
    connect(&op, &KeyOperation::progress, &op, [&](int, int, const QString& text) {
        if (text == QStringLiteral("Запись конфигурации"))
            w.key().textCommand("DEL 9973 89031112233", sim::DeviceCore::Via::Cable);
    });
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Differs);
    QCOMPARE(op.result().texts, QStringList{"Номер 89031112233: в ключе нет, в копии кв. 45"});
}

void OpsJobsTest::restoreAsksBeforeDeleting_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("consent");
    QTest::addColumn<QList<QStringList>>("asked");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("wire");
    const QStringList restored{"READ", "READ", "ERASE", "ADD 8916123456712", "ADD 8903111223345", "ADD 892644455667",
                               "CONFW", "READ", "CONFR"};
    // Against the backup, 89000000001 is deleted, 89161234567 changes from 99 to 12, and two
    // numbers are added. This gives the 1-2-1 counts in the plan.
    QTest::newRow("numbers the backup lacks, refused")
        << "89000000001/1 89161234567/99" << "no"
        << QList<QStringList>{{"В ключе будет удален 1 номер, добавлено 2 номера, изменится квартира у 1 номера",
                               "Удаляется 89000000001 кв. 1"}}
        << int(Outcome::Declined) << QStringList{"READ", "READ"};
    QTest::newRow("numbers the backup lacks, allowed")
        << "89000000001/1 89161234567/99" << "yes"
        << QList<QStringList>{{"В ключе будет удален 1 номер, добавлено 2 номера, изменится квартира у 1 номера",
                               "Удаляется 89000000001 кв. 1"}}
        << int(Outcome::Done) << restored;
    // Erased and written again, the key loses its short number and its
    // second record: the short one is a number it loses.
    QTest::newRow("a short number and a repeat in the key, refused")
        << "89161234567/12 89264/7 89031112233/45 89264445566/7 89161234567/13" << "no"
        << QList<QStringList>{{"В ключе будет удален 1 номер, добавлено 0 номеров", "Удаляется 89264 кв. 7"}}
        << int(Outcome::Declined) << QStringList{"READ", "READ"};
    // An empty key deletes nothing, so the restore goes on unasked while the answer set is no.
    QTest::newRow("an empty key: nothing to ask")
        << "" << "no" << QList<QStringList>{} << int(Outcome::Done) << restored;
    // The first READ already matches the backup, so the second read is skipped and restored.mid(1)
    // drops one "READ".
    QTest::newRow("a key equal to the backup: read once, nothing to ask")
        << "89161234567/12 89031112233/45 89264445566/7" << "no" << QList<QStringList>{} << int(Outcome::Done)
        << restored.mid(1);
}

void OpsJobsTest::restoreAsksBeforeDeleting()
{
    QFETCH(QString, key);
    QFETCH(QString, consent);
    QFETCH(QList<QStringList>, asked);
    QFETCH(int, outcome);
    QFETCH(QStringList, wire);
    OpsWorld w(false, keyStarting(list(key)));
    const backup::Backup b = sampleBackup();
    Consent c;
    c.allow = consent == QLatin1String("yes");
    RestoreOp op(w.f.engine(), b, 9973);
    op.askBeforeDeleting(c.ask());
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome(outcome));
    QCOMPARE(c.asked, asked);
    QCOMPARE(wireCommands(w.line->takeWrites()), wire);
    // A declined restore leaves both the list and the factory block as they were.
    if (outcome == int(Outcome::Declined)) {
        QCOMPARE(op.result().texts,
                 QStringList{"Восстановление не начато: удаление номеров не подтверждено, ключ не изменен"});
        QCOMPARE(keyNumbers(w), list(key));
        QCOMPARE(w.key().block(), sim::factoryBlock());
    } else {
        QCOMPARE(op.result().texts, QStringList{"Ключ совпадает с копией"});
        QCOMPARE(keyNumbers(w), b.numbers);
    }
}

void OpsJobsTest::restoreSkipsWhatNoCommandCarries()
{
    OpsWorld w(false);
    backup::Backup b = sampleBackup();
    // The backup itself holds a short record and a repeat. Only the two full, first records are
    // written, and the apartments above 999 go as plain digits.
    b.numbers = list("89161234567/1182 89264/7 89161234567/13 89031112233/65535");
    RestoreOp op(w.f.engine(), b, 9973);
    QVERIFY(w.run(op));
    CHECK_OUTCOME(op, Outcome::Differs);
    QCOMPARE(op.result().texts,
             (QStringList{"Номер короче 11 цифр: в копии запись 89264 кв. 7: не передается",
                          "Номер записан еще раз: в копии запись 89161234567 кв. 13: не передается",
                          "Ключ отличается от копии: 2 записи не передаются"}));
    QCOMPARE(wireCommands(w.line->takeWrites()),
             (QStringList{"READ", "READ", "ERASE", "ADD 891612345671182", "ADD 8903111223365535", "CONFW", "READ",
                          "CONFR"}));
    QCOMPARE(keyNumbers(w), list("89161234567/1182 89031112233/65535"));
    // The sample backup's password is the same 9973 the key uses, so the whole block, password
    // bytes included, must match.
    QCOMPARE(w.key().block(), b.block);
}

// Runs every test slot without a GUI application. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(OpsJobsTest)
#include "test_ops_jobs.moc"
