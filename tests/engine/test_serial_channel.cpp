// The serial channel: opening by name, the two send operations, the baud
// rate, chunk searches, and the real serial backend on a pseudo-terminal.

#include "support/engine_fixture.h"

#include "engine/serial/port_names.h"
#include "engine/serial/qt_serial_backend.h"
#include "engine/values/rates.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The far end of a pseudo-terminal: the test plays the device on it.
class PtyPeer {
public:
    PtyPeer()
    {
        // Opens the controller side of a pseudo-terminal; if any step fails, slave_ stays empty
        // and ok() reports false.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        slave_ = QString::fromLocal8Bit(ptsname(master_));
        termios t{};
        tcgetattr(master_, &t);
        // Raw mode so bytes pass both ways without line editing or translation.
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
    }
    ~PtyPeer() { closeMaster(); }
    QString slavePath() const { return slave_; }
    bool ok() const { return master_ >= 0 && !slave_.isEmpty(); }
    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    void send(const QByteArray& b) { QVERIFY(::write(master_, b.constData(), size_t(b.size())) == b.size()); }
    // What has arrived so far, without waiting.
    QByteArray available()
    {
        QByteArray out;
        // A zero timeout makes poll return at once; the loop reads until nothing more is ready,
        // never blocking.
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

private:
    int master_ = -1;
    QString slave_;
};
} // namespace

class SerialChannelTest : public QObject {
    Q_OBJECT
private slots:
    void openPortReportsWhetherItOpened();
    void missingPermissionIsExplainedInTheLog();
    void openPortClosesFirstAndKeepsTheName();
    void refusedSettingsRaiseTheComponentError();
    void sendAndSendStr();
    void debugEchoOfASentTextIsOneLogLine_data();
    void debugEchoOfASentTextIsOneLogLine();
    void writesOnClosedPortSendNothing();
    void rateChangeAppliesNowAndLater();
    void chunkSearches();
    void portNames_data();
    void portNames();
    void portsToOfferOpensOnlyNewPorts_data();
    void portsToOfferOpensOnlyNewPorts();
    void unpluggedPortDoesNotCrash();
    void realPortWriteReturnsOnceBytesAreOut();
    void realPortReceiveRunsOnePass();
    void realPortIsExclusiveAndMissingPortsStayClosed();
    void realPortVanishingIsReported();
    void realPortWokenWithNothingToReadReadsOn();
};

void SerialChannelTest::openPortReportsWhetherItOpened()
{
    EngineFixture f;
    f.line().openable = {QStringLiteral("COM3")};
    // COM1 is not in the openable list: the open fails without reporting an error; COM3 opens.
    QVERIFY(!f->Open_port(QStringLiteral("COM1")));
    QVERIFY(f.report().errors.isEmpty());  // a missing port is no error
    QVERIFY(f->Open_port(QStringLiteral("COM3")));
    QCOMPARE(f.line().openedName, QStringLiteral("COM3"));
    QCOMPARE(f.line().baud, 115200);  // the component's own rate at start
}

void SerialChannelTest::missingPermissionIsExplainedInTheLog()
{
    EngineFixture f;
    f.line().openable = {};
    f.takeLog();
    // With nothing openable and no failure set, the port counts as missing and the log gets no
    // line.
    QVERIFY(!f->Open_port(QStringLiteral("ttyUSB0")));  // missing: no extra line
    QCOMPARE(f.takeLog(), QStringList());
    f.line().failure = OpenFailure::NoPermission;
    // A permission failure on the same name adds one log line naming the port and the dialout
    // group.
    QVERIFY(!f->Open_port(QStringLiteral("ttyUSB0")));
    const QStringList log = f.takeLog();
    QCOMPARE(log.size(), 1);
    QVERIFY(log[0].contains(QStringLiteral("ttyUSB0")));
    QVERIFY(log[0].contains(QStringLiteral("dialout")));
}

void SerialChannelTest::openPortClosesFirstAndKeepsTheName()
{
    EngineFixture f;
    QVERIFY(f->Open_port(QStringLiteral("COM1")));
    QVERIFY(f->Open_port(QStringLiteral("/dev/pts/77")));
    // Opening a second name while one is open closes the first and opens again, giving two opens.
    QCOMPARE(f.line().openCount, 2);  // reopened, never "already open"
    QCOMPARE(f.line().openedName, QStringLiteral("/dev/pts/77"));
    QCOMPARE(f->Comm_port->DeviceName(), QStringLiteral("/dev/pts/77"));
}

void SerialChannelTest::refusedSettingsRaiseTheComponentError()
{
    EngineFixture f;
    f.line().refuseSettings = QStringLiteral("Error updating DataControlBlock (Error: 87)");
    // The refused setting raises an error that the guard reports with the message unchanged, and
    // the port is left unconnected.
    f.guard([&] { f->Open_port(QStringLiteral("COM1")); });
    QCOMPARE(f.report().errors, QStringList{QStringLiteral("Error updating DataControlBlock (Error: 87)")});
    QVERIFY(!f->Comm_port->Connected());
}

void SerialChannelTest::sendAndSendStr()
{
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    // Send writes all four bytes including the zero at index 2; a zero length or a null pointer
    // return 0 and write nothing, so one write is recorded.
    const char raw[] = {'C', 'O', 0, 'N'};
    QCOMPARE(f->Send(raw, 4), 4);
    QCOMPARE(f->Send(raw, 0), 0);
    QCOMPARE(f->Send(nullptr, 4), 0);
    QCOMPARE(f.takeWrites(), QList<QByteArray>{QByteArray(raw, 4)});
    f.takeLog();
    // SendStr returns the length it wrote: 3 for "AT\r".
    QCOMPARE(f->SendStr("AT\r"), 3);
    QCOMPARE(f.takeLog(), QStringList());  // no echo outside debug mode
    f->Debug_mode = 1;
    f->SendStr("CONFO");
    f->Send(raw, 4);  // raw sends are never echoed
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("CONFO")});
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"AT\r", "CONFO", QByteArray(raw, 4)}));
}

void SerialChannelTest::debugEchoOfASentTextIsOneLogLine_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("logged");
    QTest::newRow("command ending in CR") << QByteArray("AT\r") << "AT";
    QTest::newRow("modem send command") << QByteArray("AT+CIPSEND=7\r") << "AT+CIPSEND=7";
    QTest::newRow("CR LF") << QByteArray("AT+CIPSHUT\r\n") << "AT+CIPSHUT";
    QTest::newRow("no line end") << QByteArray("CONFO") << "CONFO";
    QTest::newRow("Cyrillic, Windows-1251") << QByteArray("\xCA\xEB\xFE\xF7\r") << "Ключ";
}

void SerialChannelTest::debugEchoOfASentTextIsOneLogLine()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, logged);
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    f->Debug_mode = 1;
    f.takeLog();
    // SendStr takes a C string, so each row's text must hold no zero byte.
    f->SendStr(sent.constData());
    // One log line without the line end: no empty line after it on screen.
    QCOMPARE(f.takeLog(), QStringList{logged});
    QCOMPARE(f.takeWrites(), QList<QByteArray>{sent});  // the line end still goes out
}

void SerialChannelTest::writesOnClosedPortSendNothing()
{
    EngineFixture f;
    // On a closed port both sending and reading return -1.
    QCOMPARE(f->SendStr("AT\r"), -1);
    QVERIFY(f.line().writes.isEmpty());
    char buf[8];
    QCOMPARE(f->Comm_port->Read(buf, 8), -1);
    f->Framing->Comm_portRxChar(nullptr, 4);  // a stale event: the pass reads nothing, no crash
    f.ticks(5);
    // The stale event leaves nothing counted after the ticks.
    QCOMPARE(f->Framing->announced(), 0);
}

void SerialChannelTest::rateChangeAppliesNowAndLater()
{
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    // Index 6 selects 9600 baud; the second open keeps that rate instead of going back to 115200.
    f->Set_rate(6);  // the user's choice
    QCOMPARE(f->Baud_index, std::uint8_t(6));
    QCOMPARE(f.line().baud, 9600);
    f->Open_port(QStringLiteral("COM1"));
    QCOMPARE(f.line().baud, 9600);
}

void SerialChannelTest::chunkSearches()
{
    Chunk c;
    const char text[] = "SERVER OK\r\n";
    std::memcpy(c.bytes, text, sizeof text - 1);
    QVERIFY(c.contains("OK"));
    QVERIFY(c.contains("SERVER OK"));
    QVERIFY(!c.contains("ok"));
    // In "SERVER OK" the O sits at offset 7 (S0 E1 R2 V3 E4 R5 space6 O7).
    QCOMPARE(c.find("OK"), 7);
    // A zero at offset 3 cuts the text to "SER", so "OK" is no longer found.
    c.bytes[3] = 0;  // a zero byte hides everything after it
    QVERIFY(!c.contains("OK"));
    QVERIFY(c.contains("SER"));
    Chunk full;
    std::memset(full.bytes, 'A', Chunk::Size);
    std::memcpy(full.bytes + Chunk::Size - 7, "VELTORA", 7);
    // With no zero byte the text length is the whole buffer, so the word in the last seven bytes
    // is found.
    QCOMPARE(full.textLength(), Chunk::Size);
    QVERIFY(full.contains("VELTORA"));  // no zero byte: the whole buffer
    // The longer word would need a byte past the end and is not found.
    QVERIFY(!full.contains("VELTORAX"));
    // Reads outside 0 .. Size-1 return 0, on both sides.
    QCOMPARE(full.at(Chunk::Size), std::uint8_t(0));
    QCOMPARE(full.at(-1), std::uint8_t(0));
}

void SerialChannelTest::portNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opened");
    // COMn maps to ttyS with n - 1: COM1 gives ttyS0, COM12 gives ttyS11; bare names get /dev/ and
    // full paths stay as typed.
    QTest::newRow("COM1") << "COM1" << "/dev/ttyS0";
    QTest::newRow("COM12") << "COM12" << "/dev/ttyS11";
    QTest::newRow("short") << "ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("path") << "/dev/pts/3" << "/dev/pts/3";
}

void SerialChannelTest::portNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    QCOMPARE(systemPortName(typed), opened);
}

void SerialChannelTest::portsToOfferOpensOnlyNewPorts_data()
{
    QTest::addColumn<QStringList>("present");   // listed by the system
    QTest::addColumn<QStringList>("offered");   // in Port_Box already
    QTest::addColumn<QStringList>("openable");  // would open exclusively now
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("opened");    // test-opened, in order
    // With nothing offered yet, each present port is tried in order and only the one that opens is
    // offered.
    QTest::newRow("start-up: every port is tried")
        << QStringList{"ttyS0", "ttyUSB0"} << QStringList{} << QStringList{"ttyUSB0"}
        << QStringList{"ttyUSB0"} << QStringList{"ttyS0", "ttyUSB0"};
    // The port in use is held open by the program itself: it would not open.
    QTest::newRow("offered port kept unopened")
        << QStringList{"ttyUSB0", "ttyUSB1"} << QStringList{"ttyUSB0"} << QStringList{"ttyUSB1"}
        << QStringList{"ttyUSB0", "ttyUSB1"} << QStringList{"ttyUSB1"};
    // An offered port no longer present is dropped; the one still present is kept without a trial
    // open.
    QTest::newRow("offered port gone from the system")
        << QStringList{"ttyUSB1"} << QStringList{"ttyUSB0", "ttyUSB1"} << QStringList{}
        << QStringList{"ttyUSB1"} << QStringList{};
    // A port that will not open is tried, not offered, and so is tried again on a later call.
    QTest::newRow("busy port tried again later")
        << QStringList{"ttyACM0"} << QStringList{} << QStringList{}
        << QStringList{} << QStringList{"ttyACM0"};
}

void SerialChannelTest::portsToOfferOpensOnlyNewPorts()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, openable);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, opened);
    QStringList tried;
    // The probe records every name tried, so the test checks which ports were opened and not only
    // the result.
    const QStringList result = portsToOffer(present, offered, [&](const QString& name) {
        tried << name;
        return openable.contains(name);
    });
    QCOMPARE(result, expected);
    QCOMPARE(tried, opened);
}

void SerialChannelTest::unpluggedPortDoesNotCrash()
{
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    f.line().receive("VELT");
    // The port closes after the event is announced but before the pass reads it.
    f.line().unplug();
    f.ticks(5);  // the pass after the event finds a closed port
    QVERIFY(!f->Comm_port->Connected());
    QCOMPARE(f->SendStr("AT\r"), -1);
}

void SerialChannelTest::realPortWriteReturnsOnceBytesAreOut()
{
    PtyPeer peer;
    QVERIFY(peer.ok());
    QtSerialBackend port;
    QVERIFY(port.open(peer.slavePath(), 115200));
    // Each write is out when it returns: a pause after it separates it from
    // the next one on the line.
    QCOMPARE(port.write("AT+CIPSEND=4\r", 13), qint64(13));
    // available() does not wait, so the command must already be out when write returned.
    QCOMPARE(peer.available(), QByteArray("AT+CIPSEND=4\r"));
    const QByteArray block(1000, '\x5A');
    QCOMPARE(port.write(block.constData(), block.size()), qint64(1000));
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // The 1000-byte block is collected by polling for up to two seconds, since available() returns
    // only what has arrived so far.
    while (got.size() < 1000 && t.elapsed() < 2000)
        got += peer.available();
    QCOMPARE(got, block);
}

void SerialChannelTest::realPortReceiveRunsOnePass()
{
    PtyPeer peer;
    QVERIFY(peer.ok());
    EngineFixtureOptions o;
    o.realSerial = true;
    EngineFixture f(o);
    f->Watcher->stopPolling();
    QVERIFY(f->Open_port(peer.slavePath()));
    f->Debug_mode = 1;
    f.takeLog();
    peer.send("\r\nREADY\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(f.report().log.join(QLatin1Char('\n')).contains(QStringLiteral("READY")), 3000);
    // The countdown back at 0 shows the gap ended after the pass, leaving nothing announced.
    QTRY_COMPARE_WITH_TIMEOUT(f->Framing->countdown(), std::uint8_t(0), 1000);
    QCOMPARE(f->Framing->announced(), 0);
    const QString log = f.takeLog().join(QLatin1Char('\n'));
    // The burst's word appears once in the log, so the real port gave one pass for it.
    QCOMPARE(log.count(QStringLiteral("READY")), 1);  // one pass for the burst
}

void SerialChannelTest::realPortIsExclusiveAndMissingPortsStayClosed()
{
    PtyPeer peer;
    QVERIFY(peer.ok());
    QtSerialBackend first, second;
    QVERIFY(first.open(peer.slavePath(), 115200));
    // The second open of the same pseudo-terminal fails while the first holds it.
    QVERIFY(!second.open(peer.slavePath(), 115200));
    QtSerialBackend missing;
    QVERIFY(!missing.open(QStringLiteral("/dev/does-not-exist-42"), 115200));
    QVERIFY(!missing.isOpen());
    // Writing on a port that never opened returns -1.
    QCOMPARE(missing.write("x", 1), qint64(-1));
}

void SerialChannelTest::realPortVanishingIsReported()
{
    auto peer = std::make_unique<PtyPeer>();
    QVERIFY(peer->ok());
    QtSerialBackend port;
    QString reason;
    port.gone = [&](const QString& r) { reason = r; };
    QVERIFY(port.open(peer->slavePath(), 115200));
    // Destroying the peer closes the controller side; the port must notice, close itself and call
    // gone with a non-empty reason.
    peer.reset();  // the far end disappears
    QTRY_VERIFY_WITH_TIMEOUT(!port.isOpen(), 3000);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(port.write("AT\r", 3), qint64(-1));
}

// The port's read notification can come after a synchronous wait already
// took the bytes (a timer ran first in the same turn of the event loop): the
// read then finds nothing and the serial port calls that a lost device. The
// port is not lost: it stays open and what comes next still arrives.
void SerialChannelTest::realPortWokenWithNothingToReadReadsOn()
{
    PtyPeer peer;
    QVERIFY(peer.ok());
    QtSerialBackend port;
    bool lost = false;
    QByteArray got;
    port.gone = [&](const QString&) { lost = true; };
    // Each receive event reads at most 64 bytes and appends only a positive count, so an empty
    // read adds nothing.
    port.rxChar = [&](std::uint32_t) {
        char buf[64];
        const std::int64_t n = port.read(buf, sizeof buf);
        if (n > 0)
            got.append(buf, int(n));
    };
    QVERIFY(port.open(peer.slavePath(), 115200));
    QSocketNotifier* reader = nullptr;
    // The read notifier is found among the port's child objects so the test can wake it directly.
    for (QSocketNotifier* n : port.findChildren<QSocketNotifier*>())
        if (n->type() == QSocketNotifier::Read)
            reader = n;
    QVERIFY(reader);
    QEvent woken(QEvent::SockAct);
    // The wake arrives with no bytes waiting, the case the comment above describes.
    QCoreApplication::sendEvent(reader, &woken);  // nothing to read
    // Gives the port time to react to the empty wake before checking that it is still open.
    QTest::qWait(50);
    QVERIFY(port.isOpen());
    QVERIFY(!lost);
    peer.send("\r\nREADOK\r\n");
    // Bytes sent after the empty wake still arrive in full, and the gone callback was never
    // called.
    QTRY_COMPARE_WITH_TIMEOUT(got, QByteArray("\r\nREADOK\r\n"), 3000);
    QVERIFY(!lost);
}

QTEST_MAIN(SerialChannelTest)
#include "test_serial_channel.moc"
