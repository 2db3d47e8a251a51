// Fuzzes the analysis pass: one main window on the in-memory serial line,
// created once; each input sets the connection flags from its first two
// bytes and arrives on the line as one burst, which the gap timer then turns
// into one pass running every check on the chunk.
//
// Input layout:
//   byte 0  bit 0 Direct_mode, bit 1 Device_ready, bit 2 Conf_pending,
//           bit 3 Probe_pending, bit 4 Debug_mode, bits 5..7 the modem's server state (mod 3)
//   byte 1  the modem server's step (any value, taken modulo the number of steps)
//   rest    the received bytes (the pass reads at most 1024 of them)
// The firmware transfer stays off (FW_mode clear): it needs an open image.

#include "dialogs.h"
#include "engine/engine_inside.h"
#include "main_window.h"
#include "engine/serial/memory_backend.h"
#include "engine/serial/transport.h"
#include "support/modem_server_access.h"
#include "support/port_watcher_access.h"
#include "support/receive_framing_access.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
// No modal window ever opens: every answer is "cancelled".
struct SilentDialogs : Dialogs {
    QString openFileName(QWidget*, const QString&, int, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    void message(QWidget*, const QString&) override {}
    bool question(QWidget*, const QString&) override { return false; }
    void error(QWidget*, const QString&) override {}
    void showModal(QDialog*) override {}
};

struct Harness {
    int argc = 1;
    char name[16] = "fuzz_analysis";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir dir;
    MemoryBackend* line = nullptr;
    std::unique_ptr<TForm1> form;

    Harness()
    {
        auto backend = std::make_unique<MemoryBackend>();
        backend->openable = {QStringLiteral("*")};
        line = backend.get();
        FormServices services;
        services.serial = std::move(backend);
        services.dialogs = std::make_unique<SilentDialogs>();
        services.settingsPath = dir.path() + QStringLiteral("/Сonfig.ini");
        services.listPorts = [] { return QStringList{QStringLiteral("COM1")}; };
        form = std::make_unique<TForm1>(std::move(services));
        // No event loop runs: the timers are stepped by hand.
        EngineInsideForTests::of(form->engine()).Framing->findChild<QTimer*>(QStringLiteral("Timer"))->stop();
        EngineInsideForTests::of(form->engine()).Watcher->stopPolling();
        EngineInsideForTests::of(form->engine()).Watcher->Timer_sysTimer();  // opens the port
    }
};

Harness& harness()
{
    static Harness* h = new Harness;  // lives for the whole run
    return *h;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    Harness& h = harness();
    TForm1& f = *h.form;

    // What grows from input to input starts empty again.
    f.Numbers->setRowCount(0);
    f.Log->clear();
    h.line->writes.clear();
    h.line->input.clear();
    // A pause an earlier input queued (an acknowledgement's) would hold this
    // input's pass on the real clock: each input starts with the line idle.
    EngineInsideForTests::of(f.engine()).Tx->dropAll();
    if (!h.line->isOpen())
        EngineInsideForTests::of(f.engine()).Open_port(QStringLiteral("COM1"));
    ReceiveFramingTestAccess::atRest(*EngineInsideForTests::of(f.engine()).Framing);

    const std::uint8_t flags = data[0];
    EngineCore& core = EngineInsideForTests::of(f.engine());
    PortWatcherTestAccess::setDirectMode(*core.Watcher, flags & 1);
    PortWatcherTestAccess::setDeviceReady(*core.Watcher, (flags >> 1) & 1);
    core.Conf_pending = (flags >> 2) & 1;
    PortWatcherTestAccess::setProbePending(*core.Watcher, (flags >> 3) & 1);
    core.Debug_mode = (flags >> 4) & 1;
    constexpr int kSteps = int(ModemServer::Step::ShutAnswer) + 1;
    ModemServerTestAccess::place(core.Modem(), ModemServer::Step(data[1] % kSteps), LinkState::Server((flags >> 5) % 3));
    core.FW_mode = 0;

    h.line->receive(QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)));
    for (int i = 0; i < 5; ++i)
        f.Guard([&f] { EngineInsideForTests::of(f.engine()).Framing->TimerTimer(); });
    // No event loop runs here: deliver what the widgets posted (queued
    // signals of the log's scroll bar and the like), or it piles up.
    QCoreApplication::sendPostedEvents();
    return 0;
}
