#include "support/engine_fixture.h"

EngineFixture::EngineFixture(EngineFixtureOptions options)
{
    std::unique_ptr<MemoryBackend> line;
    if (!options.realSerial) {
        line = std::make_unique<MemoryBackend>();
        line->openable = QStringList{QStringLiteral("*")};
        line_ = line.get();
    }
    EngineServices services;
    services.serial = std::move(line);
    services.sleep = [this](int ms) { sleeps << ms; };
    services.listPorts = [ports = options.ports] { return ports; };
    if (!options.realSerial)  // on a real line, time-outs run on real time
        services.clock = [this] { return clockMs; };
    engine_ = std::make_unique<KeyEngine>(std::move(services), report_);
    report_.listenTo(engine_->events());
    ports_ = engine_->Find_Ports();
    engine_->Load_settings(dir_.path() + QStringLiteral("/Сonfig.ini"));  // no file: the defaults
    engine_->core().Seed_conf_block();
    engine_->Start();
}

EngineFixture::~EngineFixture() { engine_.reset(); }

void EngineFixture::advance(qint64 ms)
{
    clockMs += ms;
    engine_->core().Check_deadlines();
}

void EngineFixture::ticks(int n)
{
    for (int i = 0; i < n; ++i)
        engine_->core().TimerTimer();
}

void EngineFixture::deliver(const QByteArray& bytes)
{
    line().receive(bytes);
    ticks(5);
}

void EngineFixture::openPort() { engine_->core().Timer_sysTimer(); }

QStringList EngineFixture::takeLog()
{
    const QStringList fresh = report_.log.mid(logSeen_);
    logSeen_ = int(report_.log.size());
    return fresh;
}

QList<QByteArray> EngineFixture::takeWrites()
{
    QList<QByteArray> w = line().writes;
    line().writes.clear();
    return w;
}
