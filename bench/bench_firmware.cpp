// Time to build and send the packets of the largest firmware image (15360
// bytes, 120 blocks) through the in-memory line: one packet alone, one packet
// as the answer to the bootloader's "!" through the receive framing and the
// analysis pass, and the whole image from Program to the end marker.
// For scale: on the wire at 115200 baud one 131-byte packet takes about 11.4 ms.

#include "bench_support.h"
#include "engine/firmware/firmware_packet.h"
#include "support/bootloader_access.h"

#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

namespace {
constexpr int kImageSize = int(firmware::MaxImageSize);
constexpr int kBlocks = kImageSize / int(firmware::BlockSize);

struct Window {
    QTemporaryDir dir;
    MemoryBackend* line = nullptr;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TForm1> form;

    Window()
    {
        const QString path = dir.filePath(QStringLiteral("image.bin"));
        QFile image(path);
        QByteArray bytes(kImageSize, Qt::Uninitialized);
        for (int i = 0; i < kImageSize; ++i)
            bytes[i] = char((i * 131 + 7) & 0xFF);
        if (!image.open(QIODevice::WriteOnly) || image.write(bytes) != bytes.size())
            qFatal("cannot write the image");
        image.close();

        auto d = std::make_unique<ScriptedDialogs>();
        d->file = path;
        dialogs = d.get();
        form = benchWindow(line, std::move(d));
    }

    // The firmware page shown, the bootloader identified, the image chosen:
    // what the user has done before pressing Program.
    void prepare()
    {
        EngineInsideForTests::of(form->engine()).Watcher->stopPolling();
        BootloaderTestAccess::setFirmwarePage(EngineInsideForTests::of(form->engine()).Boot(), true);
        form->findChild<QToolButton*>(QStringLiteral("Open_FW"))->setEnabled(true);
        form->firmwarePage().Open_FWClick();
        if (!EngineInsideForTests::of(form->engine()).Boot().imageOpen())
            qFatal("the image was refused");
        line->clearWrites();
    }

    // Bytes from the bootloader, framed and analysed as the 20 ms timer would.
    void deliver(const QByteArray& bytes)
    {
        line->receive(bytes);
        for (int i = 0; i < 5; ++i)
            EngineInsideForTests::of(form->engine()).Framing->TimerTimer();
    }
};

std::unique_ptr<Window> g_window;  // made after the application, gone before it

// One data packet alone: the checksum over 128 bytes and the padding.
void BM_BuildPacket(benchmark::State& state)
{
    std::uint8_t data[firmware::BlockSize];
    for (std::size_t i = 0; i < sizeof data; ++i)
        data[i] = std::uint8_t(i * 7);
    std::uint8_t packet[firmware::PacketSize];
    std::uint32_t block = 0;
    for (auto _ : state) {
        firmware::buildPacket(packet, block, data, block % kBlocks == kBlocks - 1 ? 64 : 128);
        block = (block + 1) % kBlocks;
        benchmark::DoNotOptimize(packet);
    }
}

// One packet of a running transfer: read the block from the file, build it,
// write it to the line, move the progress bar.
void BM_SendPacket(benchmark::State& state)
{
    Window& w = *g_window;
    w.prepare();
    w.form->firmwarePage().ProgramClick();
    for (auto _ : state) {
        if (EngineInsideForTests::of(w.form->engine()).Boot().block() == std::uint32_t(kBlocks)) {
            state.PauseTiming();
            BootloaderTestAccess::setBlock(EngineInsideForTests::of(w.form->engine()).Boot(), 0);  // the same image again, from block 0
            w.line->clearWrites();
            state.ResumeTiming();
        }
        EngineInsideForTests::of(w.form->engine()).Boot().Program_data(false);
    }
    EngineInsideForTests::of(w.form->engine()).Boot().Stop_programming(QStringLiteral("bench"));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(firmware::PacketSize));
    state.counters["packets"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One packet as the answer to the bootloader's "!": receive event, four
// ticks, the analysis pass with all its checks, then the packet.
void BM_AckThroughAnalysisPass(benchmark::State& state)
{
    Window& w = *g_window;
    w.prepare();
    w.form->firmwarePage().ProgramClick();
    for (auto _ : state) {
        if (EngineInsideForTests::of(w.form->engine()).Boot().block() == std::uint32_t(kBlocks)) {
            state.PauseTiming();
            BootloaderTestAccess::setBlock(EngineInsideForTests::of(w.form->engine()).Boot(), 0);
            w.line->clearWrites();
            state.ResumeTiming();
        }
        w.deliver(QByteArrayLiteral("!"));
    }
    EngineInsideForTests::of(w.form->engine()).Boot().Stop_programming(QStringLiteral("bench"));
    state.counters["packets"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole image: Program, 119 acknowledgements, the end marker and the
// finish steps; with or without the analysis pass for each "!".
void wholeImage(benchmark::State& state, bool throughPass)
{
    Window& w = *g_window;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();  // the deferred end-of-programming box
        // The last transfer's job, gone once its deletion runs: until then
        // the page takes it for a transfer under way and Program does nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.prepare();
        state.ResumeTiming();
        w.form->firmwarePage().ProgramClick();
        for (int b = 0; b < kBlocks; ++b) {
            if (throughPass)
                w.deliver(QByteArrayLiteral("!"));
            else
                EngineInsideForTests::of(w.form->engine()).Boot().Program_data(false);
        }
        if (w.line->writes.size() != kBlocks + 1 || w.line->writes.constLast().size() != 2)
            state.SkipWithError("the transfer did not end with the end marker");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kImageSize);
    state.counters["packets"] = benchmark::Counter(kBlocks, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WholeImageDirect(benchmark::State& state) { wholeImage(state, false); }
void BM_WholeImageThroughPass(benchmark::State& state) { wholeImage(state, true); }
} // namespace

BENCHMARK(BM_BuildPacket)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SendPacket)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AckThroughAnalysisPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeImageDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeImageThroughPass)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runBenchmarks(argc, argv, g_window); }
