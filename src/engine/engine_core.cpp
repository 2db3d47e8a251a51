// The engine's construction, its timers and the handler guard.

#include "engine/engine_core.h"
#include "engine/timeouts.h"

#include "engine/values/conf_block.h"

#include "engine/serial/qt_serial_backend.h"

#include <QElapsedTimer>
#include <QTimer>

EngineCore::EngineCore(EngineServices services, EngineReport& report, QObject* parent)
    : QObject(parent),
      report_(report),
      listPorts_(std::move(services.listPorts)),
      clock_(services.clock ? std::move(services.clock) : [] {
          static QElapsedTimer steady = [] { QElapsedTimer t; t.start(); return t; }();
          return steady.elapsed();
      })
{
    Comm_port = new TComm(services.serial ? std::move(services.serial)
                                          : std::make_unique<QtSerialBackend>(),
                          this);
    Comm_port->setObjectName(QStringLiteral("Comm_port"));
    Deadlines = new Scheduler(clock_, [this](const std::function<void()>& action) { Guard(action); },
                              kDeadlineTickMs, this);
    Timer_deadline = Deadlines->timer();
    // The transport's pause has a timer of its own; a clock moved by hand
    // (tests) ends it at a look as well.
    Deadlines->setOnLook([this] { Guard([this] { Tx->checkClock(); }); });
    configWait_ = std::make_unique<Scheduler::Deadline>(*Deadlines);
    Tx = new Transport(*Comm_port, clock_, this);
    Tx->setObjectName(QStringLiteral("Tx"));
    Events = new KeyEvents(this);
    wireListRead();
    wireModemServer();
    wirePortWatcher();
    wireBootloader();
    wireReceiveFraming();

    // Every handler runs inside the guard; reports are direct calls on this
    // thread, in the order the handlers make them.
    Comm_port->OnRxChar = [this](std::uint32_t count) {
        Guard([this, count] { Framing->Comm_portRxChar(Comm_port, count); });
    };
    Comm_port->OnGone = [this](const QString& reason) {
        Guard([this, reason] { Comm_portGone(reason); });
    };
}

EngineCore::~EngineCore()
{
    Comm_port->OnRxChar = nullptr;
    Comm_port->OnGone = nullptr;
}

void EngineCore::Start()
{
    // The receive timer starts with the first received byte (see
    // ReceiveFraming::Comm_portRxChar): an idle line wakes nobody up.
    Watcher->startPolling();
}

void EngineCore::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        report_.error(QString::fromUtf8(e.what()));
    } catch (...) {
        report_.error(QString());
    }
}

void EngineCore::Seed_conf_block() { conf::seed(Conf_block); }
