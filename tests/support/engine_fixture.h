#pragma once
// An engine on an in-memory serial line, with a recording report and a fake
// clock; no window. It starts as the window starts it (the
// ports listed, the settings read from a missing file, the block seeded, the
// timers running). Tests step the receive framing by calling the handlers
// directly: no real timers, no waiting.

#include "engine/engine_inside.h"
#include "engine/timeouts.h"
#include "engine/serial/memory_backend.h"
#include "support/modem_server_access.h"
#include "support/recording_report.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The modem's server is up and the key's call-in SMS went out and was
// accepted ("+CMGS"): its "CONNECT" is awaited (a "CONNECT" at any other
// time is refused).
inline void awaitKeyCall(EngineCore& e)
{
    ModemServerTestAccess::place(e.Modem(), ModemServer::Step::KeyCall, LinkState::Server::Running, true);
    ModemServerTestAccess::arm(e.Modem(), ModemServer::Wait::KeyCall, kKeyCallMs);
}

struct EngineFixtureOptions {
    QStringList ports{QStringLiteral("COM1")};  // what the port enumeration finds
    // Use the real serial port (QSerialPort) instead of the in-memory line;
    // line() must not be used then.
    bool realSerial = false;
};

class EngineFixture {
public:
    explicit EngineFixture(EngineFixtureOptions options = {});
    ~EngineFixture();

    // The engine as a front-end holds it (jobs are made with it), and its inside.
    KeyEngine& engine() { return *engine_; }
    EngineCore& core() { return EngineInsideForTests::of(*engine_); }
    EngineCore* operator->() { return &EngineInsideForTests::of(*engine_); }
    MemoryBackend& line() { Q_ASSERT(line_); return *line_; }
    RecordingReport& report() { return report_; }
    QStringList ports() const { return ports_; }   // what start-up listed

    qint64 clockMs = 0;             // the engine's clock for its time-outs and pauses

    // Moves the clock forward by ms and lets the time-outs and the pause
    // between writes that ran out act.
    void advance(qint64 ms);
    // Moves the clock to the end of each pause between writes until none is
    // under way: the writes queued behind them go out.
    void passPauses();
    // Runs the 20 ms timer handler n times.
    void ticks(int n);
    // Bytes arrive as one burst; the gap timer then runs until the pass has
    // run (four ticks) and one more tick, so the framing is back at rest.
    void deliver(const QByteArray& bytes);
    // One tick of the polling timer (the first opens the port).
    void openPort();
    // Runs a handler under the engine's error display (errors go to the report).
    void guard(const std::function<void()>& handler) { engine_->Guard(handler); }
    // Every log line so far.
    QStringList logLines() const { return report_.log; }
    // Log lines since the last call of takeLog().
    QStringList takeLog();
    // Writes since the last call of takeWrites(), each write separately.
    QList<QByteArray> takeWrites();
    // The same with the clock at each write.
    struct TimedWrite {
        qint64 atMs;
        QByteArray bytes;
        bool operator==(const TimedWrite&) const = default;
    };
    QList<TimedWrite> takeTimedWrites();
    // The bytes of timed writes, and the time from each write to the next.
    static QList<QByteArray> bytesOf(const QList<TimedWrite>& writes);
    static QList<int> gapsOf(const QList<TimedWrite>& writes);
    // The text of a status panel now.
    QString statusText(int panel) const { return report_.statusText[panel]; }
    bool isEnabled(EngineReport::Control c) const { return report_.isEnabled(c); }

private:
    QTemporaryDir dir_;
    RecordingReport report_;
    MemoryBackend* line_ = nullptr;
    std::unique_ptr<KeyEngine> engine_;
    QStringList ports_;
    int logSeen_ = 0;
};
