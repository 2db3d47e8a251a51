// The analysis pass: every check of the engine runs on the chunk the receive
// framing hands over, in a fixed order.

#include "engine/engine_core.h"
#include "engine/serial/text_codec.h"

#include <array>

namespace {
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
    { 2, [](EngineCore& f, const Chunk& c) { f.Boot().Check_boot_prompt(c); }},       // bootloader ">"
    { 3, [](EngineCore& f, const Chunk& c) { f.Boot().Check_boot_id(c); }},           // bootloader "GC" + version
    { 4, [](EngineCore& f, const Chunk& c) { f.Boot().Check_boot_ack(c); }},          // bootloader "!"
    { 5, [](EngineCore& f, const Chunk& c) { f.Boot().Check_boot_nak(c); }},          // bootloader "@"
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

void EngineCore::Analyse_chunk(const Chunk& chunk)
{
    // Until the first probe is answered, what comes is only looked at for
    // that answer: late answers to a program that had the port before
    // (a modem's slow goodbye, a key's "READOK") must not act here.
    const bool searching = Watcher->probePending() && !Link_state().answering && !boot_->firmwarePage();
    // Through the modem the key's part of the chunk is taken out once.
    const bool throughModem = !Watcher->directMode() && !boot_->firmwarePage() && !searching;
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

void EngineCore::Check_debug_echo(const Chunk& chunk)
{
    if (Debug_mode)
        logLine(fromWire(reinterpret_cast<const char*>(chunk.bytes), chunk.textLength()));
}
