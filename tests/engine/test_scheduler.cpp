// The scheduler on its own, on a clock moved by hand: deadlines that belong
// to whoever holds them, the order of those due at once, and actions that
// arm, disarm or destroy deadlines while a look runs.

#include "engine/scheduler.h"

#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

struct Clocked {
    qint64 now = 0;
    int failures = 0;
    QStringList ran;
    // The scheduler reads time only from now and runs each action through the guard lambda, which
    // counts a thrown std::exception in failures instead of letting it escape.
    Scheduler scheduler{[this] { return now; },
                        [this](const std::function<void()>& action) {
                            try {
                                action();
                            } catch (const std::exception&) {
                                ++failures;
                            }
                        },
                        100};

    // Moves the hand-driven clock and runs exactly one look; no real timer is involved, so each
    // test decides when a look happens.
    void pass(qint64 ms)
    {
        now += ms;
        scheduler.look();
    }
    std::function<void()> note(const QString& name)
    {
        // Captures the name by value, so the action still records it after the caller's string is
        // gone.
        return [this, name] { ran << name; };
    }
};

}  // namespace

class SchedulerTest : public QObject {
    Q_OBJECT
private slots:
    void runsOnceWhenDueAndNotBefore();
    void armingAgainStartsAfresh();
    void dueAtOnceRunEarliestFirst_data();
    void dueAtOnceRunEarliestFirst();
    void deadlineGoesWithItsHolder();
    void actionsMayArmDisarmAndDestroy();
    void timerRunsOnlyWhileArmed();
    void failingActionLeavesTheOthers();
    void holderOutlivingTheScheduler();
};

void SchedulerTest::runsOnceWhenDueAndNotBefore()
{
    Clocked c;
    // Armed at now 0 with 500 ms, so due is 500. At 499 nothing runs; at 500 it runs, showing a
    // deadline equal to now is due.
    Scheduler::Deadline d(c.scheduler);
    d.arm(500, c.note("d"));
    QVERIFY(d.armed());
    QCOMPARE(d.due(), qint64(500));
    c.pass(499);
    QVERIFY(c.ran.isEmpty());
    QVERIFY(d.armed());
    c.pass(1);
    QCOMPARE(c.ran, QStringList{"d"});
    // Running disarms it, so the look after another 1000 ms does not repeat the action.
    QVERIFY(!d.armed());
    c.pass(1000);
    QCOMPARE(c.ran, QStringList{"d"});
}

void SchedulerTest::armingAgainStartsAfresh()
{
    Clocked c;
    Scheduler::Deadline d(c.scheduler);
    d.arm(500, c.note("first"));
    c.pass(400);
    // Re-arming at 400 replaces the first action and moves due to 900; at 800 the first would have
    // fired at 500, yet nothing runs until 900.
    d.arm(500, c.note("second"));
    c.pass(400);  // the first action would be due by now
    QVERIFY(c.ran.isEmpty());
    c.pass(100);
    QCOMPARE(c.ran, QStringList{"second"});

    d.arm(100, c.note("third"));
    // Disarming drops the pending action, so a long wait runs nothing more.
    d.disarm();
    c.pass(1000);
    QCOMPARE(c.ran, QStringList{"second"});
}

void SchedulerTest::dueAtOnceRunEarliestFirst_data()
{
    QTest::addColumn<int>("firstMs");
    QTest::addColumn<int>("secondMs");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("made first, due first") << 100 << 200 << QStringList{"a", "b"};
    QTest::newRow("made first, due last") << 200 << 100 << QStringList{"b", "a"};
    // In the tie row the order follows construction, because b is armed before a.
    QTest::newRow("due together: the order they were made") << 150 << 150 << QStringList{"a", "b"};
}

void SchedulerTest::dueAtOnceRunEarliestFirst()
{
    QFETCH(int, firstMs);
    QFETCH(int, secondMs);
    QFETCH(QStringList, order);
    Clocked c;
    Scheduler::Deadline a(c.scheduler);
    Scheduler::Deadline b(c.scheduler);
    b.arm(secondMs, c.note("b"));
    a.arm(firstMs, c.note("a"));
    c.pass(1000);
    QCOMPARE(c.ran, order);
}

void SchedulerTest::deadlineGoesWithItsHolder()
{
    Clocked c;
    Scheduler::Deadline stays(c.scheduler);
    auto holder = std::make_unique<Scheduler::Deadline>(c.scheduler);
    holder->arm(100, c.note("gone"));
    stays.arm(100, c.note("stays"));
    // Destroying the holder takes its armed action with it, while the other deadline due at the
    // same time still runs.
    holder.reset();
    c.pass(100);
    QCOMPARE(c.ran, QStringList{"stays"});
}

void SchedulerTest::actionsMayArmDisarmAndDestroy()
{
    Clocked c;
    Scheduler::Deadline again(c.scheduler);
    Scheduler::Deadline later(c.scheduler);
    auto doomed = std::make_unique<Scheduler::Deadline>(c.scheduler);
    doomed->arm(100, c.note("doomed"));
    later.arm(100, c.note("later"));
    // Due first: destroys one due with it, disarms another, and arms itself
    // at once; its new arming waits for the next look.
    again.arm(50, [&] {
        c.ran << QStringLiteral("again");
        doomed.reset();
        later.disarm();
        again.arm(0, c.note("again, re-armed"));
    });
    // At 100 all three are due; again (due 50) runs first and destroys doomed and disarms later in
    // the same look, so neither runs. Its re-arming at 0 is due at 100 but waits for the next
    // look, which pass(0) gives.
    c.pass(100);
    QCOMPARE(c.ran, QStringList{"again"});
    QVERIFY(again.armed());
    c.pass(0);
    QCOMPARE(c.ran, (QStringList{"again", "again, re-armed"}));

    // An action that destroys its own holder.
    auto self = std::make_unique<Scheduler::Deadline>(c.scheduler);
    // The action destroys the deadline that is running it, then still writes to ran; the test
    // expects that to complete.
    self->arm(10, [&] { self.reset(); c.ran << QStringLiteral("self"); });
    c.pass(10);
    QVERIFY(!self);
    QCOMPARE(c.ran.last(), QStringLiteral("self"));
}

void SchedulerTest::timerRunsOnlyWhileArmed()
{
    Clocked c;
    QCOMPARE(c.scheduler.timer()->objectName(), QStringLiteral("Timer_deadline"));
    Scheduler::Deadline a(c.scheduler);
    Scheduler::Deadline b(c.scheduler);
    // With no deadline armed the timer stays stopped, so an idle scheduler does not wake.
    QVERIFY(!c.scheduler.timer()->isActive());
    a.arm(100, c.note("a"));
    b.arm(300, c.note("b"));
    QVERIFY(c.scheduler.timer()->isActive());
    c.pass(100);
    // After a runs at 100, b (due 300) keeps the timer running.
    QVERIFY(c.scheduler.timer()->isActive());  // b is still armed
    c.pass(200);
    QCOMPARE(c.ran, (QStringList{"a", "b"}));
    QVERIFY(!c.scheduler.timer()->isActive());

    // The look's own hook runs first, every time.
    int looks = 0;
    // The hook runs on every look, even with nothing armed: two looks give two calls.
    c.scheduler.setOnLook([&] { ++looks; });
    c.pass(0);
    c.pass(0);
    QCOMPARE(looks, 2);
}

void SchedulerTest::failingActionLeavesTheOthers()
{
    Clocked c;
    Scheduler::Deadline bad(c.scheduler);
    Scheduler::Deadline good(c.scheduler);
    bad.arm(100, [] { throw std::runtime_error("bad"); });
    good.arm(100, c.note("good"));
    c.pass(100);
    // The throw is counted once by the guard, the other due action still runs, and the failed
    // deadline is left disarmed.
    QCOMPARE(c.failures, 1);
    QCOMPARE(c.ran, QStringList{"good"});
    QVERIFY(!bad.armed());
}

void SchedulerTest::holderOutlivingTheScheduler()
{
    auto c = std::make_unique<Clocked>();
    Scheduler::Deadline d(c->scheduler);
    d.arm(100, [] {});
    // Destroying the scheduler while d is armed; the arm and disarm below must be harmless
    // afterwards.
    c.reset();
    // Nothing runs or crashes once the scheduler is gone.
    d.arm(100, [] {});
    d.disarm();
    QVERIFY(!d.armed());
}

QTEST_MAIN(SchedulerTest)
#include "test_scheduler.moc"
