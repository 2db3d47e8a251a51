#pragma once
// ReceiveFraming: cuts what the port receives into chunks at the quiet gaps
// of the line. A receive event only counts the bytes announced (Rx_count, at
// most a chunk's size) and re-arms the countdown (Rx_gap); the 20 ms tick
// (Timer, running only while a gap is counted) counts it down, and when the
// line has been quiet for four ticks the waiting bytes are read as one chunk
// and handed over whole; what waits beyond the chunk is purged. Whoever wires
// the framing runs its checks on the chunk: that is the pass. Actions queued
// during a pass (After_pass) run once it is over, in the order queued.

#include "engine/serial/chunk.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

class ReceiveFraming : public QObject {
    Q_OBJECT
public:
    // What the framing needs from the engine around it.
    class Host {
    public:
        virtual ~Host() = default;
        // Reads up to `wanted` bytes of what the port received into `into`;
        // returns how many came.
        virtual std::int32_t read(std::uint8_t* into, std::int32_t wanted) = 0;
        // Drops what the port received beyond the chunk read.
        virtual void purge() = 0;
        // A pause between writes runs: the pass waits for its end.
        virtual bool pausing() = 0;
        // The pass: the checks run on the chunk. A check that throws ends it.
        virtual void analyse(const Chunk& chunk) = 0;
        // Runs an action queued for after the pass under the standard error display.
        virtual void guard(const std::function<void()>& action) = 0;
    };

    ReceiveFraming(Host& host, int tickMs, QObject* parent = nullptr);

    // The port announced Count received bytes.
    void Comm_portRxChar(QObject* Sender, std::uint32_t Count);
    // The 20 ms tick: counts the quiet gap down and runs the pass at its end.
    void TimerTimer();
    // Reads the chunk waiting and hands it over (nothing when no byte was
    // announced), then runs what the pass queued.
    void Receive_analyse();
    // Runs action once the pass under way has run all its checks (and after
    // the actions queued before it), or at once when no pass runs.
    void After_pass(std::function<void()> action);

    // Bytes announced since the last pass, and the countdown (0: at rest).
    std::int32_t announced() const { return Rx_count; }
    std::uint8_t countdown() const { return Rx_gap; }
    bool ticking() const;
    int tickMs() const;
    bool inPass() const { return inPass_; }

private:
    friend struct ReceiveFramingTestAccess;  // benchmarks announce bytes without a tick
    // The chunk is ready: the line has been quiet long enough after the
    // last receive event. The one place that decides when a chunk ends.
    bool chunkReady() const;

    Host& host_;
    QTimer* Timer = nullptr;
    std::uint8_t Rx_gap = 0;    // quiet-line countdown: 5 on every receive event
    std::int32_t Rx_count = 0;  // bytes announced since the last pass, at most a chunk's size
    bool inPass_ = false;       // the checks run on a chunk
    bool draining_ = false;     // the actions queued by a pass are running
    QList<std::function<void()>> afterPass_;
};
