// The engine itself: its state after start-up, the settings it reads, the
// handler guard and the time-outs.

#include "support/engine_fixture.h"

#include "engine/values/conf_block.h"
#include "engine/serial/text_codec.h"
#include "engine/files/settings_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

class EngineTest : public QObject {
    Q_OBJECT
private slots:
    void startUpState();
    void settingsAreReadIntoTheState();
    void handlerErrorsReachTheReport();
    void deadlinesFireOnceWhenDueAndStopTheirTimer();
};

void EngineTest::startUpState()
{
    EngineFixture f;
    QCOMPARE(f.ports(), QStringList{QStringLiteral("COM1")});
    // The receive tick sleeps until a byte arrives; polling runs.
    QVERIFY(!f->Framing->ticking());
    QCOMPARE(f->Framing->tickMs(), 20);
    QVERIFY(f->Watcher->polling());
    QCOMPARE(f->Watcher->findChild<QTimer*>(QStringLiteral("Timer_sys"))->interval(), 1000);
    QVERIFY(!f->Timer_deadline->isActive());
    QVERIFY(!f->Link_state().portOpen);
    QVERIFY(!f->Link_state().answering);
    QVERIFY(!f->Link_state().keyReady);
    QVERIFY(f->Watcher->directMode());
    QVERIFY(f->Watcher->probePending());
    QCOMPARE(f->Modem().modemIp(), QByteArray("000.000.000.000"));
    // The settings file is missing: its defaults.
    QCOMPARE(f->Port_name, QStringLiteral("COM1"));
    QCOMPARE(f->Baud_index, std::uint8_t(12));
    QCOMPARE(f->Modem().serverPort(), 2020);
    QCOMPARE(f->Modem_apn, QStringLiteral("internet.tele2.ru"));
    QCOMPARE(f->Device_apn, QStringLiteral("internet.tele2.ru"));
    // The seeds of the block, nothing else.
    std::uint8_t seeded[60] = {};
    conf::put(seeded, conf::Pulse_ms, 4, 5000);
    conf::put(seeded, conf::Pause_ms, 4, 50);
    seeded[conf::Repeats] = 1;
    seeded[conf::Relay_mode] = 3;
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(f->Conf_block), 60),
             QByteArray(reinterpret_cast<const char*>(seeded), 60));
    // Nothing reported yet: the first poll speaks first.
    QCOMPARE(f.report().entries, QStringList());
    f.openPort();
    QCOMPARE(f.line().baud, 115200);
    QCOMPARE(f.report().entries, (QStringList{QStringLiteral("status:1:COM1"), QStringLiteral("status:2:Порт COM1 открыт")}));
}

void EngineTest::settingsAreReadIntoTheState()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Сonfig.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(toWire(QStringLiteral("[Config]\r\nPort=/dev/ttyUSB0\r\nBaudrate=6\r\nMod_prov=0\r\nDev_prov=1\r\n"
                                      "Server_port=0x1000\r\n")));
    file.close();
    EngineFixture f;
    const StoredSettings s = f->Load_settings(path);
    QCOMPARE(s.port, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(s.baudIndex, 6);
    QCOMPARE(s.modemOperator, 0);
    QCOMPARE(s.deviceOperator, 1);
    QCOMPARE(s.serverPort, 4096);
    QCOMPARE(f->Port_name, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(f->Baud_index, std::uint8_t(6));
    QCOMPARE(f->Modem().serverPort(), 4096);
    QCOMPARE(f->Modem_apn, QStringLiteral("internet.beeline.ru"));
    QVERIFY(f->Device_apn.startsWith(QStringLiteral("internet.mts.ru")));
    f.openPort();  // the port runs at the rate read
    QCOMPARE(f.line().openedName, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(f.line().baud, 9600);

    // Written back: the five keys, the rest of the file kept.
    StoredSettings changed = s;
    changed.modemOperator = -1;
    writeSettingsFile(path, changed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(fromWire(file.readAll()),
             QStringLiteral("[Config]\r\nPort=/dev/ttyUSB0\r\nBaudrate=6\r\nMod_prov=-1\r\nDev_prov=1\r\nServer_port=4096\r\n"));
}

void EngineTest::handlerErrorsReachTheReport()
{
    EngineFixture f;
    f.guard([] { throw std::runtime_error("boom"); });
    f.guard([] { throw 42; });
    bool ranAfter = false;
    f.guard([&] { ranAfter = true; });
    QVERIFY(ranAfter);
    QCOMPARE(f.report().errors, QStringList({QStringLiteral("boom"), QString()}));
}

void EngineTest::deadlinesFireOnceWhenDueAndStopTheirTimer()
{
    // Deadlines of the engine's scheduler run on the engine's clock, under
    // its handler guard.
    EngineFixture f;
    QStringList fired;
    Scheduler::Deadline config(*f->Deadlines);
    Scheduler::Deadline boot(*f->Deadlines);
    Scheduler::Deadline modem(*f->Deadlines);
    QVERIFY(!f->Timer_deadline->isActive());
    config.arm(5000, [&] { fired << "config"; });
    boot.arm(1000, [&] { fired << "boot"; throw std::runtime_error("boom"); });
    modem.arm(3000, [&] { fired << "modem"; });
    QVERIFY(f->Timer_deadline->isActive());
    modem.disarm();

    f.advance(999);
    QCOMPARE(fired, QStringList());
    f.advance(1);
    // A throwing action reaches the error display and the others still run later.
    QCOMPARE(fired, QStringList{"boot"});
    QCOMPARE(f.report().errors, QStringList{"boom"});
    QVERIFY(f->Timer_deadline->isActive());
    // Re-arming starts the wait afresh.
    config.arm(5000, [&] { fired << "config again"; });
    f.advance(4500);
    QCOMPARE(fired, QStringList{"boot"});
    f.advance(500);
    QCOMPARE(fired, (QStringList{"boot", "config again"}));
    QVERIFY(!config.armed());
    QVERIFY(!modem.armed());
    QVERIFY(!f->Timer_deadline->isActive());
    f.advance(100000);
    QCOMPARE(fired.size(), 2);
}

QTEST_MAIN(EngineTest)
#include "test_engine.moc"
