// Time of one analysis pass over a received chunk: the worst case (1024 bytes,
// no keyword and no zero byte, so every word search runs over the whole
// buffer) and typical modem and device replies.

#include "bench_support.h"
#include "support/port_watcher_access.h"
#include "support/receive_framing_access.h"

namespace {
struct Window {
    MemoryBackend* line = nullptr;
    std::unique_ptr<TForm1> form;
    Window() : form(benchWindow(line))
    {
        PortWatcherTestAccess::setProbePending(*EngineInsideForTests::of(form->engine()).Watcher, false);  // a found link: no state change from "OK"
    }
};

std::unique_ptr<Window> g_window;  // made after the application, gone before it

Window& window() { return *g_window; }

void runPass(benchmark::State& state, const QByteArray& chunk)
{
    Window& w = window();
    for (auto _ : state) {
        w.line->input = chunk;
        ReceiveFramingTestAccess::announce(*EngineInsideForTests::of(w.form->engine()).Framing, std::int32_t(chunk.size()));
        EngineInsideForTests::of(w.form->engine()).Framing->Receive_analyse();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * chunk.size());
}

void BM_PassWorstCase(benchmark::State& state) { runPass(state, QByteArray(1024, 'x')); }
void BM_PassModemOk(benchmark::State& state) { runPass(state, QByteArray("\r\nOK\r\n")); }
void BM_PassDeviceReply(benchmark::State& state) { runPass(state, QByteArray("Dobavlen\r\n")); }
void BM_PassLongText(benchmark::State& state)
{
    QByteArray text;
    while (text.size() < 1000)
        text += "+CMT: \"+79120000000\",,\"26/12/11,10:00:00+12\"\r\nhello\r\n";
    runPass(state, text.left(1024));
}
} // namespace

BENCHMARK(BM_PassWorstCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassModemOk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassDeviceReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassLongText)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return runBenchmarks(argc, argv, g_window); }
