// Receive framing: receive events only count bytes and re-arm the quiet-line
// countdown; when the line has been quiet for four ticks of the 20 ms timer,
// the waiting bytes are read as one chunk and handed over for the pass.

#include "engine/serial/receive_framing.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
constexpr std::int32_t kMaxRxCount = Chunk::Size;
constexpr std::uint8_t kQuietTicks = 5;
} // namespace

ReceiveFraming::ReceiveFraming(Host& host, int tickMs, QObject* parent) : QObject(parent), host_(host)
{
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(tickMs);
    connect(Timer, &QTimer::timeout, this, [this] { host_.guard([this] { TimerTimer(); }); });
}

bool ReceiveFraming::ticking() const { return Timer->isActive(); }
int ReceiveFraming::tickMs() const { return Timer->interval(); }

void ReceiveFraming::Comm_portRxChar(QObject*, std::uint32_t Count)
{
    const std::int64_t sum = std::int64_t(Rx_count) + std::int64_t(Count);
    Rx_count = std::int32_t(sum > kMaxRxCount ? kMaxRxCount : sum);
    Rx_gap = kQuietTicks;
    // The 20 ms tick runs only while a quiet gap is being counted. Started
    // here, it keeps its phase through a burst, so the pass still comes 60 to
    // 80 ms after the burst's last byte, as with a tick that never stops.
    if (!Timer->isActive())
        Timer->start();
}

bool ReceiveFraming::chunkReady() const { return Rx_gap == 1; }

void ReceiveFraming::TimerTimer()
{
    // While a pause between writes runs (a modem's send command waits for
    // its "> " prompt) the pass waits for its end: what the far end says
    // meanwhile (its echo, the prompt, "SEND OK", and anything of the key's)
    // joins the chunk read after the pause, as it did when the pause
    // stopped the program.
    if (Rx_gap == 2 && host_.pausing())
        return;
    if (Rx_gap != 0)
        --Rx_gap;
    if (chunkReady())
        Receive_analyse();  // leaves the count at 0 unless bytes came during the pass
    // Back at rest (no byte came during the pass): the tick sleeps until the next byte.
    if (Rx_gap == 0)
        Timer->stop();
}

void ReceiveFraming::Receive_analyse()
{
    // The chunk lives on this pass's own stack: a pass nested inside a modal
    // box opened by an action of this one cannot touch these bytes.
    Chunk chunk;
    const std::int32_t wanted = Rx_count < 0 ? 0 : (Rx_count > Chunk::Size ? Chunk::Size : Rx_count);
    if (wanted > 0)
        chunk.received = std::max(0, host_.read(chunk.bytes, wanted));
    // What is left of the burst beyond the chunk is dropped now, before the
    // checks run: a check may send a command (the next firmware block, an
    // acknowledgement), and a quick answer to it must not be thrown away with
    // the leftovers.
    // Bytes announced from here on belong to the next pass.
    host_.purge();
    const bool received = Rx_count != 0;
    Rx_count = 0;
    if (!received)
        return;
    {
        // A check that throws ends the pass; the flag still drops, and what
        // was queued runs after the next pass.
        struct PassScope {
            bool& inPass;
            ~PassScope() { inPass = false; }
        } scope{inPass_ = true};
        host_.analyse(chunk);
    }
    // What the checks' events asked to do once they have all run, in order.
    // An action may queue another, which runs after those queued before it:
    // so a job that settles "once the pass is over" sees every word the
    // chunk held.
    struct DrainScope {
        bool& draining;
        bool was;
        ~DrainScope() { draining = was; }
    } drain{draining_, std::exchange(draining_, true)};
    while (!afterPass_.isEmpty())
        host_.guard(afterPass_.takeFirst());
}

void ReceiveFraming::After_pass(std::function<void()> action)
{
    if (inPass_ || draining_)
        afterPass_.append(std::move(action));
    else
        host_.guard(action);
}
