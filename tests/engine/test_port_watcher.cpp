// The port watcher on its own: ticks of its polling and what it is told go
// in; what it opened, wrote and put on the status panels comes out of a
// recording host, the link as its value and its change signal. No engine,
// no line, no clock.

#include "engine/link/port_watcher.h"
#include "support/port_watcher_access.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <utility>

namespace {
// kPort is the only name the host reports and so the only name any open is tried with; kNc is the
// panel-1 text the watcher shows while no port is open.
const QString kPort = QStringLiteral("ttyUSB0");
const QString kNc = QStringLiteral("NC");

// Takes the place of everything the watcher reaches outside itself: it records each open attempt,
// write and panel text, and answers with the flags a test sets. guard runs the handler at once and
// catches nothing, so whatever the watcher does under it happens before the call returns.
class RecordingHost : public PortWatcher::Host {
public:
    bool portOpens = true;
    bool onFirmwarePage = false;
    LinkState::Server server = LinkState::Server::None;
    QStringList opened;       // every name an open was tried with
    QList<QByteArray> sent;
    QStringList panels;       // "panel: text"
    // Counts calls to linkControlsEnabled; opensProbesAndStopsOnceAnswered expects exactly one,
    // made on the tick that stops the polling.
    int controlsEnabled = 0;

    QString portName() const override { return kPort; }
    bool openPort(const QString& name) override
    {
        opened << name;
        return portOpens;
    }
    void send(const char* text) override { sent << QByteArray(text); }
    void status(int panel, const QString& text) override { panels << QString::number(panel) + QStringLiteral(": ") + text; }
    void linkControlsEnabled() override { ++controlsEnabled; }
    bool firmwarePage() const override { return onFirmwarePage; }
    LinkState::Server serverState() const override { return server; }
    void guard(const std::function<void()>& handler) override { handler(); }

    // Each take hands back what was collected and empties the list, so every check sees only what
    // happened since the previous take.
    QList<QByteArray> takeSent() { return std::exchange(sent, {}); }
    QStringList takePanels() { return std::exchange(panels, {}); }
};

// host is declared before watcher because members are built in declaration order and the watcher
// is constructed holding host; the spy comes after the watcher so it is connected to changed()
// from the start.
struct Watcher {
    RecordingHost host;
    PortWatcher watcher{host, 1000};
    QSignalSpy changes{&watcher, &PortWatcher::changed};

    // The values changed() carried since the last call.
    QList<LinkState> takeChanges()
    {
        QList<LinkState> values;
        for (const QList<QVariant>& args : std::as_const(changes))
            values << args.at(0).value<LinkState>();
        // Clearing the spy makes the next call start from an empty list, so a repeated step that
        // emits nothing yields an empty result.
        changes.clear();
        return values;
    }
};

// The arguments go into LinkState by position; the tests read the first as portOpen and the second
// as answering, and server defaults to None so most rows name only the four flags.
LinkState link(bool portOpen, bool answering, bool viaModem, bool keyReady,
               LinkState::Server server = LinkState::Server::None)
{
    return LinkState{portOpen, answering, viaModem, keyReady, server};
}

// Builds the same "n: text" form RecordingHost::status records, so expected lists compare entry by
// entry.
QString panel(int n, const QString& text) { return QString::number(n) + QStringLiteral(": ") + text; }
} // namespace

class PortWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void opensProbesAndStopsOnceAnswered();
    void busyPortStopsPolling();
    void modemAnswerMakesTheLinkAModems();
    void oneSignalPerChange_data();
    void oneSignalPerChange();
    void vanishedPortIsOpenedAgain();
    void firmwarePageHoldsTheProbe();
    void leavingTheFirmwarePage_data();
    void leavingTheFirmwarePage();
    void endOfTransferLooksForTheLinkAgain();
};

void PortWatcherTest::opensProbesAndStopsOnceAnswered()
{
    Watcher w;
    // Before any tick the state is the default value, the watcher counts as direct, and a probe is
    // already pending.
    QCOMPARE(w.watcher.state(), LinkState{});
    QVERIFY(w.watcher.directMode());
    QVERIFY(w.watcher.probePending());
    w.watcher.startPolling();

    // The first tick only opens: no probe goes out on it, and panel 1 shows the port's name while
    // panel 2 shows the opened text.
    w.watcher.Timer_sysTimer();  // opens
    QCOMPARE(w.host.opened, QStringList{kPort});
    QVERIFY(w.host.takeSent().isEmpty());
    QCOMPARE(w.host.takePanels(), (QStringList{panel(1, kPort), panel(2, QStringLiteral("Порт ttyUSB0 открыт"))}));
    QCOMPARE(w.watcher.state(), link(true, false, false, false));

    // Each tick while nothing answers writes "AT\r" then "CONFO" and keeps polling; the open port
    // is not opened again, so opened still holds one name afterwards.
    for (int tick = 0; tick < 2; ++tick) {  // probes while nothing answers
        w.watcher.Timer_sysTimer();
        QCOMPARE(w.host.takeSent(), (QList<QByteArray>{"AT\r", "CONFO"}));
        QCOMPARE(w.host.takePanels(), QStringList{panel(2, QStringLiteral("Поиск..."))});
        QVERIFY(w.watcher.polling());
    }
    QCOMPARE(w.host.opened.size(), 1);

    // keyIdentified sets answering and keyReady but not viaModem, clears the pending probe and
    // keeps direct mode.
    w.watcher.keyIdentified();
    QCOMPARE(w.host.takePanels(), QStringList{panel(2, QStringLiteral("Coeдинение установлено: \"Велтора\""))});
    QCOMPARE(w.watcher.state(), link(true, true, false, true));
    QVERIFY(!w.watcher.probePending());
    QVERIFY(w.watcher.directMode());

    // Polling stops on the tick after the answer, not inside keyIdentified; that tick sends no
    // probe and enables the link controls once.
    w.watcher.Timer_sysTimer();  // the next tick stops the polling
    QVERIFY(!w.watcher.polling());
    QVERIFY(w.host.takeSent().isEmpty());
    QCOMPARE(w.host.controlsEnabled, 1);
}

void PortWatcherTest::busyPortStopsPolling()
{
    Watcher w;
    // A port that has never opened and fails to open counts as busy: the first tick stops the
    // polling, panel 1 shows kNc, and the state stays the default, so no change is signalled.
    w.host.portOpens = false;
    w.watcher.startPolling();
    w.watcher.Timer_sysTimer();
    QVERIFY(!w.watcher.polling());
    QCOMPARE(w.host.takePanels(), (QStringList{panel(1, kNc), panel(2, QStringLiteral("Порт ttyUSB0 занят"))}));
    QVERIFY(w.host.takeSent().isEmpty());
    QCOMPARE(w.watcher.state(), LinkState{});
    QVERIFY(w.takeChanges().isEmpty());
}

void PortWatcherTest::modemAnswerMakesTheLinkAModems()
{
    Watcher w;
    // No startPolling here: a tick given directly still opens the port. The opened texts are
    // dropped so only the answer's panel is checked.
    w.watcher.Timer_sysTimer();
    w.host.takePanels();
    // A modem answer sets answering and viaModem but not keyReady, and it leaves direct mode.
    w.watcher.modemAnswered();
    QCOMPARE(w.host.takePanels(), QStringList{panel(2, QStringLiteral("Coeдинение установлено: модем"))});
    QCOMPARE(w.watcher.state(), link(true, true, true, false));
    QVERIFY(!w.watcher.directMode());
    QVERIFY(!w.watcher.probePending());
    // The key joins the modem's server and leaves it.
    w.watcher.keyJoined();
    QCOMPARE(w.watcher.state(), link(true, true, true, true));
    w.watcher.keyLeft();
    QCOMPARE(w.watcher.state(), link(true, true, true, false));
    // Neither keyJoined nor keyLeft writes a panel.
    QVERIFY(w.host.takePanels().isEmpty());
}

void PortWatcherTest::oneSignalPerChange_data()
{
    // Each step runs twice: the first changes the value (or not), the repeat never does.
    using Step = std::function<void(Watcher&)>;
    QTest::addColumn<QList<Step>>("before");
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<LinkState>("after");
    const Step open = [](Watcher& w) { w.watcher.Timer_sysTimer(); };
    const Step identify = [](Watcher& w) { w.watcher.keyIdentified(); };
    const Step modem = [](Watcher& w) { w.watcher.modemAnswered(); };
    const Step join = [](Watcher& w) { w.watcher.keyJoined(); };
    const Step leave = [](Watcher& w) { w.watcher.keyLeft(); };
    const Step gone = [](Watcher& w) { w.watcher.portGone(); };
    const Step serverRuns = [](Watcher& w) {
        w.host.server = LinkState::Server::Running;
        w.watcher.serverChanged();
    };
    const Step transferEnded = [](Watcher& w) { w.watcher.transferEnded(); };
    const Step chosen = [](Watcher& w) { w.watcher.portChosen(); };
    const Step tick = [](Watcher& w) { w.watcher.Timer_sysTimer(); };

    QTest::newRow("port opened") << QList<Step>{} << open << true << link(true, false, false, false);
    QTest::newRow("key identified") << QList<Step>{open} << identify << true << link(true, true, false, true);
    QTest::newRow("modem answered") << QList<Step>{open} << modem << true << link(true, true, true, false);
    QTest::newRow("key joined") << QList<Step>{open, modem} << join << true << link(true, true, true, true);
    QTest::newRow("key left") << QList<Step>{open, modem, join} << leave << true << link(true, true, true, false);
    // keyLeft while keyReady is already false leaves an equal value, so no signal.
    QTest::newRow("key left, never ready") << QList<Step>{open, modem} << leave << false << link(true, true, true, false);
    QTest::newRow("server runs") << QList<Step>{open, modem} << serverRuns << true
                                 << link(true, true, true, false, LinkState::Server::Running);
    QTest::newRow("port gone") << QList<Step>{open, identify} << gone << true << link(false, false, false, false);
    // portGone with nothing open leaves the default value and emits nothing.
    QTest::newRow("port gone, nothing open") << QList<Step>{} << gone << false << LinkState{};
    // transferEnded clears only answering; the port stays open and keyReady stays set.
    QTest::newRow("transfer ended") << QList<Step>{open, identify} << transferEnded << true << link(true, false, false, true);
    // portChosen drops the state back to the default even though the port was open.
    QTest::newRow("port chosen") << QList<Step>{open} << chosen << true << LinkState{};
    // A probe tick after the open writes probes but leaves the value as it was.
    QTest::newRow("probe tick") << QList<Step>{open} << tick << false << link(true, false, false, false);
}

void PortWatcherTest::oneSignalPerChange()
{
    using Step = std::function<void(Watcher&)>;
    QFETCH(QList<Step>, before);
    QFETCH(Step, step);
    QFETCH(bool, changes);
    QFETCH(LinkState, after);
    Watcher w;
    for (const Step& s : before)
        s(w);
    // Taken before the step so that the check below proves a signal comes exactly when the value
    // really differs, whatever the row claims.
    const LinkState was = w.watcher.state();
    // Drops the emissions of the before steps.
    w.takeChanges();
    step(w);
    QCOMPARE(w.watcher.state(), after);
    QCOMPARE(w.takeChanges(), changes ? QList<LinkState>{after} : QList<LinkState>{});
    QCOMPARE(changes, was != after);
    step(w);  // told again: nothing new
    QVERIFY(w.takeChanges().isEmpty());
}

void PortWatcherTest::vanishedPortIsOpenedAgain()
{
    Watcher w;
    w.watcher.startPolling();
    // Opened, answered, and stopped on the following tick, as in opensProbesAndStopsOnceAnswered.
    w.watcher.Timer_sysTimer();
    w.watcher.keyIdentified();
    w.watcher.Timer_sysTimer();
    QVERIFY(!w.watcher.polling());
    w.host.takePanels();
    w.takeChanges();

    // Unplugged: the engine says so, then polling looks for the port again.
    w.watcher.portGone();
    // portGone shows kNc on panel 1 and the disconnected text on panel 2, and emits the default
    // state once.
    QCOMPARE(w.host.takePanels(), (QStringList{panel(1, kNc), panel(2, QStringLiteral("Порт ttyUSB0 отключен"))}));
    QCOMPARE(w.takeChanges(), QList<LinkState>{LinkState{}});
    // After these two calls a failing open keeps polling, where busyPortStopsPolling saw it stop.
    w.watcher.lookForVanishedPort();
    w.watcher.startPolling();

    // While it does not open, the polling keeps trying and says only "NC".
    w.host.portOpens = false;
    for (int tick = 0; tick < 3; ++tick) {
        w.watcher.Timer_sysTimer();
        QVERIFY(w.watcher.polling());
        QCOMPARE(w.host.takePanels(), QStringList{panel(1, kNc)});
    }
    QVERIFY(w.host.takeSent().isEmpty());
    QVERIFY(w.takeChanges().isEmpty());

    // Back: opened under the same name and probed afresh.
    w.host.portOpens = true;
    w.watcher.Timer_sysTimer();
    // Five attempts in all: the first open, three failing tries and this success.
    QCOMPARE(w.host.opened, QStringList(5, kPort));
    QCOMPARE(w.host.takePanels(), (QStringList{panel(1, kPort), panel(2, QStringLiteral("Порт ttyUSB0 открыт"))}));
    QCOMPARE(w.takeChanges(), QList<LinkState>{link(true, false, false, false)});
    // The reopened port gets a fresh probe, sent by the tick after the open.
    QVERIFY(w.watcher.probePending());
    w.watcher.Timer_sysTimer();
    QCOMPARE(w.host.takeSent(), (QList<QByteArray>{"AT\r", "CONFO"}));

    // Once it opened, a port that does not open again is busy, not vanished.
    w.watcher.portChosen();
    w.host.portOpens = false;
    w.watcher.Timer_sysTimer();
    QVERIFY(!w.watcher.polling());
}

void PortWatcherTest::firmwarePageHoldsTheProbe()
{
    Watcher w;
    // The watcher reads the page through firmwarePage(), so the flag is set before
    // firmwarePageShown is called.
    w.host.onFirmwarePage = true;
    w.watcher.startPolling();
    w.watcher.firmwarePageShown();
    QVERIFY(!w.watcher.polling());  // nothing vanished: no polling at all
    QCOMPARE(w.host.takePanels(), QStringList{panel(2, QStringLiteral("Ожидается соединение с загрузчиком..."))});

    // A port that vanished on the page is looked for, and opened without a probe.
    w.watcher.Timer_sysTimer();
    w.watcher.portGone();
    w.watcher.lookForVanishedPort();
    w.watcher.startPolling();
    w.host.takePanels();
    w.watcher.firmwarePageShown();
    // With a vanished port, firmwarePageShown keeps the polling going.
    QVERIFY(w.watcher.polling());
    w.host.takePanels();
    w.host.portOpens = false;
    // On the firmware page a failing open writes no panel at all, not even kNc.
    w.watcher.Timer_sysTimer();
    QVERIFY(w.watcher.polling());
    QVERIFY(w.host.takePanels().isEmpty());
    w.host.portOpens = true;
    w.watcher.Timer_sysTimer();
    // Opening on the firmware page stops the polling, and panel 2 shows the page's waiting text
    // instead of the opened text.
    QVERIFY(!w.watcher.polling());
    QCOMPARE(w.host.takePanels(),
             (QStringList{panel(1, kPort), panel(2, QStringLiteral("Ожидается соединение с загрузчиком..."))}));
    QVERIFY(w.watcher.state().portOpen);
    w.watcher.Timer_sysTimer();  // a stray tick sends no probe
    QVERIFY(w.host.takeSent().isEmpty());
}

void PortWatcherTest::leavingTheFirmwarePage_data()
{
    // Which answer comes before the page is shown.
    QTest::addColumn<int>("answered");  // 0: nothing, 1: the key on the cable, 2: a modem
    QTest::addColumn<bool>("polls");
    QTest::addColumn<QStringList>("panels");
    QTest::newRow("nothing answers") << 0 << true << QStringList{};
    QTest::newRow("key") << 1 << false << QStringList{panel(2, QStringLiteral("Coeдинение установлено: \"Велтора\""))};
    QTest::newRow("modem") << 2 << false << QStringList{panel(2, QStringLiteral("Coeдинение установлено: модем"))};
}

void PortWatcherTest::leavingTheFirmwarePage()
{
    QFETCH(int, answered);
    QFETCH(bool, polls);
    QFETCH(QStringList, panels);
    Watcher w;
    // Opens the port; the answer, if any, comes before the page.
    w.watcher.Timer_sysTimer();
    if (answered == 1)
        w.watcher.keyIdentified();
    if (answered == 2)
        w.watcher.modemAnswered();
    // The host's flag must already be true when firmwarePageShown runs and false when
    // firmwarePageLeft runs, since the watcher asks the host.
    w.host.onFirmwarePage = true;
    w.watcher.firmwarePageShown();
    w.host.takePanels();
    w.host.onFirmwarePage = false;
    w.watcher.firmwarePageLeft();
    // With no answer the polling resumes and no panel is written; with an answer its connection
    // text is shown again and nothing polls.
    QCOMPARE(w.watcher.polling(), polls);
    QCOMPARE(w.host.takePanels(), panels);
}

void PortWatcherTest::endOfTransferLooksForTheLinkAgain()
{
    Watcher w;
    w.watcher.Timer_sysTimer();
    w.watcher.keyIdentified();
    w.takeChanges();
    // transferEnded restarts the polling and clears answering, signalled once.
    w.watcher.transferEnded();
    QVERIFY(w.watcher.polling());
    QVERIFY(!w.watcher.state().answering);
    QCOMPARE(w.takeChanges().size(), 1);
    // The port is still open: the next tick probes, it does not reopen.
    w.watcher.Timer_sysTimer();
    QCOMPARE(w.host.opened.size(), 1);
    QCOMPARE(w.host.takeSent(), (QList<QByteArray>{"AT\r", "CONFO"}));
}

QTEST_MAIN(PortWatcherTest)
#include "test_port_watcher.moc"
