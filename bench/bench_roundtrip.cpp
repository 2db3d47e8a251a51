// Whole operations against the simulator over a pseudo-terminal, with the
// real serial port and the real timers: reading a list of 200 numbers, a
// configuration write and read back, and a 15360-byte firmware update; the
// modem's bring-up with the key called in by SMS, and the same read through
// the modem. For
// each it prints the time per operation and the share of it that the
// configurator spends waiting out the receive gap (the line must be quiet
// for four 20 ms ticks before a chunk is analysed). The simulator answers
// without delay, so what remains is the configurator's own time and the
// pseudo-terminal's. It also prints the longest stall of the event loop: the
// longest that one turn of it took, which is how long the window could not
// repaint or take a click (the pauses between writes once held it 50 ms, the
// pause before the call-in SMS's text 100 ms).
//
// bench_roundtrip [REPEATS]   (default 5)

#include "bench_support.h"
#include "guard_page.h"
#include "numbers_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The simulator reads commands from its stdin, a pipe from here: when the
// benchmark ends, even by a failed check, the pipe closes and so does the
// simulator.
class Simulator {
public:
    explicit Simulator(const QStringList& args)
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(qEnvironmentVariableIsSet("BENCH_SIM_LOG") ? qEnvironmentVariable("BENCH_SIM_LOG") : QProcess::nullDevice());
        process_.start(QStringLiteral(GSMKEY_SIMULATOR), args);
        if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(10000))
            qFatal("the simulator did not start");
        const QByteArray line = process_.readLine().trimmed();
        if (!line.startsWith("PTY "))
            qFatal("the simulator said %s", line.constData());
        pty_ = QString::fromLocal8Bit(line.mid(4));
    }
    ~Simulator()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
    }
    QString pty() const { return pty_; }

private:
    QProcess process_;
    QString pty_;
};

struct Window;
struct TickWatch : QObject {
    explicit TickWatch(Window* w) : window(w) {}
    bool eventFilter(QObject*, QEvent* event) override;
    Window* window;
};

// A window on the simulator's port that measures how long the framing holds
// each chunk back after its last byte.
struct Window {
    QTemporaryDir dir;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TForm1> form;
    QElapsedTimer clock;
    qint64 lastByteNs = 0;
    qint64 gapNs = 0;       // summed over the passes since the last reset
    int passes = 0;
    std::uint32_t countBefore = 0;
    qint64 tickStartNs = 0;
    qint64 longestTurnNs = 0;  // the longest turn of the event loop since the last reset
    std::unique_ptr<QObject> tickWatch;

    explicit Window(const QString& pty)
    {
        const QString ini = dir.filePath(QStringLiteral("bench.ini"));
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly))
            f.write("[Config]\r\nPort=" + pty.toLocal8Bit() + "\r\n");
        f.close();
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        FormServices s;
        s.dialogs = std::move(d);
        s.settingsPath = ini;
        s.listPorts = [pty] { return QStringList{pty}; };
        form = std::make_unique<TForm1>(std::move(s));
        clock.start();
        auto received = EngineInsideForTests::of(form->engine()).Comm_port->OnRxChar;
        EngineInsideForTests::of(form->engine()).Comm_port->OnRxChar = [this, received](std::uint32_t n) {
            lastByteNs = clock.nsecsElapsed();
            received(n);
        };
        // The tick's start is seen before the window's handler runs, so the
        // pass's own work (an acknowledgement's pause, say) is not counted
        // as gap.
        tickWatch = std::make_unique<TickWatch>(this);
        EngineInsideForTests::of(form->engine()).Framing->findChild<QTimer*>(QStringLiteral("Timer"))->installEventFilter(tickWatch.get());
        // Runs after the window's own tick: a count that drops to zero means
        // the pass has just run.
        QObject::connect(EngineInsideForTests::of(form->engine()).Framing->findChild<QTimer*>(QStringLiteral("Timer")), &QTimer::timeout, [this] {
            if (countBefore > 0 && EngineInsideForTests::of(form->engine()).Framing->announced() == 0) {
                gapNs += tickStartNs - lastByteNs;
                ++passes;
            }
            countBefore = EngineInsideForTests::of(form->engine()).Framing->announced();
        });
    }
    ~Window() { EngineInsideForTests::of(form->engine()).Watcher->stopPolling(); }

    void reset() { gapNs = 0; passes = 0; longestTurnNs = 0; }

    int lines(const QString& text) const
    {
        return int(form->findChild<QPlainTextEdit*>(QStringLiteral("Log"))->toPlainText().split(QLatin1Char('\n')).count(text));
    }

    bool waitFor(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            const qint64 turnStart = clock.nsecsElapsed();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestTurnNs = std::max(longestTurnNs, clock.nsecsElapsed() - turnStart);
        }
        return true;
    }

    // Runs a command and waits for the log line that ends it.
    bool run(const std::function<void()>& command, const QString& endLine)
    {
        const int before = lines(endLine);
        form->Guard(command);
        return waitFor([&] { return lines(endLine) > before; }, 60000);
    }
};

bool TickWatch::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Timer)
        window->tickStartNs = window->clock.nsecsElapsed();
    return false;
}

void report(const char* what, int repeats, qint64 totalNs, const Window& w, const char* extra = "")
{
    const double perOp = double(totalNs) / repeats / 1e6;
    const double gap = double(w.gapNs) / repeats / 1e6;
    std::printf("%-34s %9.1f ms per operation, %5.1f passes, receive gap %7.1f ms (%4.1f %%), longest stall %5.1f ms%s\n",
                what, perOp, double(w.passes) / repeats, gap, 100.0 * gap / perOp, double(w.longestTurnNs) / 1e6, extra);
}

void numbersAndConfiguration(int repeats)
{
    Simulator sim({"--role", "device", "--demo", "--fill", "195", "--reply-delay", "0", "--gap", "0"});
    Window w(sim.pty());
    if (!w.waitFor([&] { return EngineInsideForTests::of(w.form->engine()).Link_state().keyReady; }, 10000))
        qFatal("the key was not found");
    w.waitFor([] { return false; }, 300);  // let the identification settle

    w.reset();
    QElapsedTimer t;
    t.start();
    // A read is over when its list has ended whole: the key's "READOK" of
    // the read before, which logs the same line, must not end the wait.
    const QString whole = QStringLiteral("В ключе: 200 номеров");
    for (int i = 0; i < repeats; ++i) {
        w.form->Guard([&] { w.form->numbersPage().Read_numbersClick(); });
        if (!w.waitFor([&] { return !w.form->Button_job_running() && w.form->findChild<QLabel*>(QStringLiteral("List_caption"))->text() == whole; }, 60000))
            qFatal("the number list did not arrive whole (%d rows): %s", w.form->findChild<QTableWidget*>(QStringLiteral("Numbers"))->rowCount(),
                   qPrintable(w.form->findChild<QPlainTextEdit*>(QStringLiteral("Log"))->toPlainText().right(400)));
    }
    report("number list, 200 records", repeats, t.nsecsElapsed(), w);

    w.reset();
    t.restart();
    for (int i = 0; i < repeats; ++i) {
        if (!w.run([&] { w.form->guardPage().N7Click(); }, QStringLiteral("Конфигурация записана"))
            || !w.run([&] { w.form->guardPage().N6Click(); }, QStringLiteral("Конфигурация считана")))
            qFatal("the configuration round trip did not finish");
    }
    report("configuration write + read", repeats, t.nsecsElapsed(), w);
}

void throughTheModem(int repeats)
{
    // The modem answers at once and the key calls in at once: what is left
    // is the configurator's own time, its pauses and the line's.
    Simulator sim({"--role", "modem", "--demo", "--fill", "195", "--reply-delay", "0", "--gap", "0",
                   "--connect-delay", "0"});
    Window w(sim.pty());
    if (!w.waitFor([&] { return EngineInsideForTests::of(w.form->engine()).Link_state().answering; }, 10000))
        qFatal("the modem was not found");
    w.waitFor([] { return false; }, 300);

    w.reset();
    QElapsedTimer t;
    t.start();
    w.form->findChild<QLineEdit*>(QStringLiteral("Number_device"))->setText(QStringLiteral("89001234567"));
    w.form->Guard([&] { w.form->numbersPage().ConnectClick(); });
    if (!w.waitFor([&] { return EngineInsideForTests::of(w.form->engine()).Link_state().keyReady; }, 30000))
        qFatal("the key did not join: %s", qPrintable(w.form->findChild<QPlainTextEdit*>(QStringLiteral("Log"))->toPlainText().right(400)));
    report("modem bring-up, key called in", 1, t.nsecsElapsed(), w);

    w.reset();
    t.restart();
    const QString whole = QStringLiteral("В ключе: 200 номеров");
    for (int i = 0; i < repeats; ++i) {
        w.form->Guard([&] { w.form->numbersPage().Read_numbersClick(); });
        if (!w.waitFor([&] { return !w.form->Button_job_running() && w.form->findChild<QLabel*>(QStringLiteral("List_caption"))->text() == whole; }, 60000))
            qFatal("the number list did not arrive whole through the modem: %s",
                   qPrintable(w.form->findChild<QPlainTextEdit*>(QStringLiteral("Log"))->toPlainText().right(400)));
    }
    report("number list through the modem", repeats, t.nsecsElapsed(), w);
}

void firmware()
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("image.bin"));
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the image");
    QByteArray bytes(15360, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + 5);
    f.write(bytes);
    f.close();

    Simulator sim({"--role", "bootloader", "--prompt-interval", "100", "--reply-delay", "0", "--gap", "0"});
    Window w(sim.pty());
    w.waitFor([&] { return EngineInsideForTests::of(w.form->engine()).Link_state().portOpen; }, 5000);
    w.form->findChild<QTreeWidget*>(QStringLiteral("TreeView"))->setCurrentItem(w.form->findChild<QTreeWidget*>(QStringLiteral("TreeView"))->topLevelItem(3));
    w.form->TreeViewClick();
    if (!w.waitFor([&] { return w.form->findChild<QToolButton*>(QStringLiteral("Open_FW"))->isEnabled(); }, 10000))
        qFatal("the bootloader was not found");
    w.dialogs->file = image;
    w.form->firmwarePage().Open_FWClick();
    w.reset();
    QElapsedTimer t;
    t.start();
    if (!w.run([&] { w.form->firmwarePage().ProgramClick(); }, QStringLiteral("Программирование завершено")))
        qFatal("the firmware update did not finish");
    const qint64 ns = t.nsecsElapsed();
    // The floor: 120 packets of 131 bytes and one reply byte each, 10 bits a
    // byte at 115200 baud.
    const double floorMs = 120.0 * 132 * 10 / 115200 * 1000;
    char extra[160];
    std::snprintf(extra, sizeof extra, "\n%34s line-rate floor at 115200 baud %.0f ms, ratio %.2f; per block %.1f ms, of it gap %.1f ms",
                  "", floorMs, double(ns) / 1e6 / floorMs, double(ns) / 1e6 / 120, double(w.gapNs) / 1e6 / 120);
    report("firmware 15360 bytes (120 blocks)", 1, ns, w, extra);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    numbersAndConfiguration(repeats);
    throughTheModem(repeats);
    firmware();
    return 0;
}
