/*
 * Builds a key engine over an in-memory serial line and a fake clock, then drives it by calling
 * its handlers directly instead of waiting on real timers. The constructor wires the services and
 * starts the engine the way the window does. advance() moves clockMs and then lets the deadlines
 * act, and ticks() steps the receive framing. The take methods hand back only what arrived since
 * their previous call.
 */
#include "support/engine_fixture.h"

EngineFixture::EngineFixture(EngineFixtureOptions options)
{
    std::unique_ptr<MemoryBackend> line;
    if (!options.realSerial) {
        line = std::make_unique<MemoryBackend>();
        line->openable = QStringList{QStringLiteral("*")};
        // The backend itself is moved into the services below, so this raw pointer stays valid
        // only while the engine lives.
        line_ = line.get();
        line_->clock = [this] { return clockMs; };
    }
    EngineServices services;
    services.serial = std::move(line);
    services.listPorts = [ports = options.ports] { return ports; };
    if (!options.realSerial)  // on a real line, time-outs run on real time
        services.clock = [this] { return clockMs; };
    engine_ = std::make_unique<KeyEngine>(std::move(services), report_);
    report_.listenTo(engine_->events());
    ports_ = engine_->Find_Ports();
    engine_->Load_settings(dir_.path() + QStringLiteral("/Сonfig.ini"));  // no file: the defaults
    EngineInsideForTests::of(*engine_).Seed_conf_block();
    engine_->Start();
}

// Resets the engine explicitly, so it goes before the report it reports to.
EngineFixture::~EngineFixture() { engine_.reset(); }

void EngineFixture::advance(qint64 ms)
{
    clockMs += ms;
    EngineInsideForTests::of(*engine_).Check_deadlines();
}

void EngineFixture::passPauses()
{
    while (EngineInsideForTests::of(*engine_).Tx->pausing())
        advance(std::max<qint64>(1, EngineInsideForTests::of(*engine_).Tx->pauseLeftMs()));
}

void EngineFixture::ticks(int n)
{
    for (int i = 0; i < n; ++i)
        EngineInsideForTests::of(*engine_).Framing->TimerTimer();
}

void EngineFixture::deliver(const QByteArray& bytes)
{
    line().receive(bytes);
    // Five ticks: four for the pass and one more, so the framing is back at rest.
    ticks(5);
}

void EngineFixture::openPort() { EngineInsideForTests::of(*engine_).Watcher->Timer_sysTimer(); }

QStringList EngineFixture::takeLog()
{
    const QStringList fresh = report_.log.mid(logSeen_);
    logSeen_ = int(report_.log.size());
    return fresh;
}

QList<QByteArray> EngineFixture::takeWrites()
{
    QList<QByteArray> w = line().writes;
    line().clearWrites();
    return w;
}

QList<QByteArray> EngineFixture::bytesOf(const QList<TimedWrite>& writes)
{
    QList<QByteArray> out;
    for (const TimedWrite& w : writes)
        out.append(w.bytes);
    return out;
}

QList<int> EngineFixture::gapsOf(const QList<TimedWrite>& writes)
{
    QList<int> out;
    for (qsizetype i = 1; i < writes.size(); ++i)
        out.append(int(writes[i].atMs - writes[i - 1].atMs));
    return out;
}

QList<EngineFixture::TimedWrite> EngineFixture::takeTimedWrites()
{
    QList<TimedWrite> out;
    for (qsizetype i = 0; i < line().writes.size(); ++i)
        out.append({line().writeTimes.value(i, -1), line().writes[i]});
    line().clearWrites();
    return out;
}
