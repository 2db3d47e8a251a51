// Receive framing: receive events only count bytes and re-arm the quiet-line
// countdown; when the line has been quiet for four ticks of the 20 ms timer,
// one analysis pass reads the waiting bytes as one chunk and runs every check
// on it, in a fixed order.

#include "engine/engine_core.h"
#include "engine/serial/text_codec.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>

namespace {
constexpr std::int32_t kMaxRxCount = Chunk::Size;
constexpr std::uint8_t kQuietTicks = 5;

// One row of the analysis pass: its place and its check. Each check tests its
// own condition and acts when it holds; a match never ends the pass.
// What a row reads. Through the modem the number-list check reads the key's
// frames only and the key's words are looked for only in what the key sent
// (see Split_key_stream); on the cable, and for every other row, the chunk
// as it came.
enum class Reads { Line, KeyFrames, KeyWords };

struct AnalysisRow {
    int row;
    void (*check)(EngineCore&, const Chunk&);
    Reads reads = Reads::Line;
};

// clang-format off
constexpr std::array<AnalysisRow, 31> kAnalysisRows{{
    { 1, [](EngineCore& f, const Chunk& c) { f.Modem().Check_modem_ip(c); }}, // modem address after "AT+CIFSR"
    { 2, [](EngineCore& f, const Chunk& c) { f.Check_boot_prompt(c); }},       // bootloader ">"
    { 3, [](EngineCore& f, const Chunk& c) { f.Check_boot_id(c); }},           // bootloader "GC" + version
    { 4, [](EngineCore& f, const Chunk& c) { f.Check_boot_ack(c); }},          // bootloader "!"
    { 5, [](EngineCore& f, const Chunk& c) { f.Check_boot_nak(c); }},          // bootloader "@"
    { 6, [](EngineCore& f, const Chunk& c) { f.Check_identification(c); }},    // "VELTORA"
    { 7, [](EngineCore& f, const Chunk& c) { f.Check_modem_answer(c); }},      // "OK" to the probe
    { 8, [](EngineCore& f, const Chunk& c) { f.Modem().Check_server_error(c); }}, // "ERROR" while starting
    { 9, [](EngineCore& f, const Chunk& c) { f.Check_number_list(c); }, Reads::KeyFrames},  // "+IPD" number-list frame
    {10, [](EngineCore& f, const Chunk& c) { f.Modem().Check_server_up(c); }}, // "SERVER OK"
    {11, [](EngineCore& f, const Chunk& c) { f.Check_connection_closed(c); }}, // "CLOSED"
    {12, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 12); }, Reads::KeyWords},    // "READOK"
    {13, [](EngineCore& f, const Chunk& c) { f.Check_remote_connected(c); }},  // "CONNECT"
    {14, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 14); }, Reads::KeyWords},
    {15, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 15); }, Reads::KeyWords},
    {16, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 16); }, Reads::KeyWords},
    {17, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 17); }, Reads::KeyWords},
    {18, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 18); }, Reads::KeyWords},
    {19, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 19); }, Reads::KeyWords},
    {20, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 20); }, Reads::KeyWords},
    {21, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 21); }, Reads::KeyWords},
    {22, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 22); }, Reads::KeyWords},
    {23, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 23); }, Reads::KeyWords},
    {24, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 24); }, Reads::KeyWords},
    {25, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 25); }, Reads::KeyWords},
    {26, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 26); }, Reads::KeyWords},
    {27, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 27); }, Reads::KeyWords},
    {28, [](EngineCore& f, const Chunk& c) { f.Check_reply_word(c, 28); }, Reads::KeyWords},
    {29, [](EngineCore& f, const Chunk& c) { f.Check_config_reply(c); }, Reads::KeyWords},  // "CONFR" + 60 bytes
    {30, [](EngineCore& f, const Chunk& c) { f.Check_debug_echo(c); }},        // debug echo
    {31, [](EngineCore& f, const Chunk& c) { f.Modem().Modem_step_run(c); }}, // modem sequence step
}};
// clang-format on

constexpr bool rowsInOrder()
{
    for (std::size_t i = 0; i < kAnalysisRows.size(); ++i)
        if (kAnalysisRows[i].row != int(i) + 1)
            return false;
    return true;
}
static_assert(rowsInOrder(), "the analysis rows must stand in their order");

// The rows that can answer the probe: the bootloader's prompt, the key's
// identification, the modem's "OK"; and the debug echo.
constexpr bool answersProbe(int row) { return row == 2 || row == 6 || row == 7 || row == 30; }
} // namespace

void EngineCore::Comm_portRxChar(QObject*, std::uint32_t Count)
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

void EngineCore::TimerTimer()
{
    // While a pause between writes runs (a modem's send command waits for
    // its "> " prompt) the pass waits for its end: what the far end says
    // meanwhile (its echo, the prompt, "SEND OK", and anything of the key's)
    // joins the chunk read after the pause, as it did when the pause
    // stopped the program.
    if (Rx_gap == 2 && Tx->pausing()) {
        Tx->checkClock();  // the pause's own timer may be late
        if (Tx->pausing())
            return;
    }
    if (Rx_gap != 0)
        --Rx_gap;
    if (Rx_gap == 1)
        Receive_analyse();  // leaves the count at 0 unless bytes came during the pass
    // Back at rest (no byte came during the pass): the tick sleeps until the next byte.
    if (Rx_gap == 0)
        Timer->stop();
}

void EngineCore::Receive_analyse()
{
    // The chunk lives on this pass's own stack: a pass nested inside a modal
    // box opened by an action of this one cannot touch these bytes.
    Chunk chunk;
    const std::int32_t wanted = Rx_count < 0 ? 0 : (Rx_count > Chunk::Size ? Chunk::Size : Rx_count);
    if (wanted > 0)
        chunk.received = std::max(0, Comm_port->Read(chunk.bytes, wanted));
    // What is left of the burst beyond the chunk is dropped now, before the
    // checks run: a check may send a command (the next firmware block, an
    // acknowledgement), and a quick answer to it must not be thrown away with
    // the leftovers.
    // Bytes announced from here on belong to the next pass.
    Comm_port->PurgeIn();
    const bool received = Rx_count != 0;
    Rx_count = 0;
    if (!received)
        return;
    {
        // A row that throws ends the pass; the flag still drops, and what was
        // queued runs after the next pass.
        struct PassScope {
            bool& inPass;
            ~PassScope() { inPass = false; }
        } scope{inPass_ = true};
        // Until the first probe is answered, what comes is only looked at for
        // that answer: late answers to a program that had the port before
        // (a modem's slow goodbye, a key's "READOK") must not act here.
        const bool searching = Watcher->probePending() && !Link_state().answering && !FW_mode;
        // Through the modem the key's part of the chunk is taken out once.
        const bool throughModem = !Watcher->directMode() && !FW_mode && !searching;
        Chunk keyFrames;
        Chunk keyWords;
        if (throughModem)
            Split_key_stream(chunk, keyFrames, keyWords);
        for (const AnalysisRow& row : kAnalysisRows) {
            if (searching && !answersProbe(row.row))
                continue;
            const Chunk& input = !throughModem || row.reads == Reads::Line ? chunk
                                 : row.reads == Reads::KeyFrames           ? keyFrames
                                                                           : keyWords;
            row.check(*this, input);
        }
    }
    // What the rows' events asked to do once they have all run, in order. An
    // action may queue another, which runs after those queued before it: so
    // a job that settles "once the pass is over" sees every word the chunk held.
    struct DrainScope {
        bool& draining;
        bool was;
        ~DrainScope() { draining = was; }
    } drain{draining_, std::exchange(draining_, true)};
    while (!afterPass_.isEmpty())
        Guard(afterPass_.takeFirst());
}

void EngineCore::After_pass(std::function<void()> action)
{
    if (inPass_ || draining_)
        afterPass_.append(std::move(action));
    else
        Guard(action);
}

void EngineCore::Check_debug_echo(const Chunk& chunk)
{
    if (Debug_mode)
        logLine(fromWire(reinterpret_cast<const char*>(chunk.bytes), chunk.textLength()));
}
