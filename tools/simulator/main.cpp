// gsm-key-simulator: plays the far end of the configurator's serial line on
// a pseudo-terminal: the key on the cable, a GSM modem with the key behind
// it, or the key's bootloader. Prints "PTY <path>" first, then logs the
// traffic on stderr until SIGTERM, SIGINT or the end of stdin.

#include "burst_pacer.h"
#include "line_faults.h"
#include "options.h"
#include "pty_line.h"
#include "roles.h"
#include "wire_text.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <QStringList>

#include <iterator>
#include <map>
#include <random>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// onSignal writes to this pipe so that a poll blocked in run wakes at once. main makes both of its
// ends non-blocking.
int g_wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t g_stop = 0;

// Sets g_stop and writes one byte to the wake pipe. The write is a plain system call, and if the
// pipe is full the byte is simply lost.
void onSignal(int)
{
    g_stop = 1;
    const char c = 'x';
    [[maybe_unused]] const ssize_t n = ::write(g_wakePipe[1], &c, 1);
}

// Drives one role over the pseudo-terminal. Each loop turn runs what is due: cable pulls, late
// pieces, stray words and role timers. It passes the role's bursts through LineFaults and the
// BurstPacer, then sleeps in poll until there is input or the next due time.
class Runner {
public:
    Runner(const sim::Options& options, sim::PtyLine& line)
        : options_(options)
        , line_(line)
        , role_(sim::makeRole(options))
        , pacer_(options.replyDelayMs, options.gapMs)
        , faults_(sim::FaultShares{options.corruptShare, options.lateShare, options.silentShare, options.lateMs, options.seed,
                                   options.damageShare, options.twiceShare, options.mishearShare})
        , unplugRng_(options.seed + 1)
        , strayRng_(options.seed + 3)
    {
        clock_.start();
        scheduleUnplug();
        // The first stray word is due strayEveryMs after start. A value of -1 means no stray words
        // at all.
        strayAt_ = options.strayEveryMs > 0 ? options.strayEveryMs : -1;
    }

    int run()
    {
        log(QStringLiteral("playing the %1 on %2").arg(QLatin1String(sim::roleName(options_.role)), line_.path()));
        // In the background a read from the terminal would stop the
        // process, so --ignore-stdin leaves stdin alone altogether.
        const bool stdinOpen = !options_.ignoreStdin;
        QByteArray typed;
        while (!g_stop) {
            step();
            // The stdin entry is last, so a count of 2 leaves it out of the poll.
            pollfd fds[3] = {{line_.fd(), POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            const nfds_t count = stdinOpen ? 3 : 2;
            const int ready = ::poll(fds, count, timeout());
            if (ready < 0 && errno != EINTR) {
                log(QStringLiteral("poll failed"));
                return 1;
            }
            // A timeout, or a poll interrupted by a signal, just loops back to step.
            if (ready <= 0)
                continue;
            if (fds[0].revents & (POLLERR | POLLNVAL)) {
                log(QStringLiteral("the pseudo-terminal failed"));
                return 1;
            }
            if (fds[0].revents & POLLIN)
                received(line_.readAvailable());
            else if (fds[0].revents & POLLHUP)
                ::usleep(50'000);  // no reader on the other side just now; do not spin
            if (stdinOpen && (fds[2].revents & (POLLIN | POLLHUP))) {
                char buf[256];
                const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
                if (n > 0) {
                    typed.append(buf, n);
                    // Each complete line typed on stdin is one operator command. A partial line
                    // waits in typed for the rest.
                    for (qsizetype nl; (nl = typed.indexOf('\n')) >= 0;) {
                        const QString word = QString::fromLocal8Bit(typed.left(nl)).trimmed();
                        typed.remove(0, nl + 1);
                        if (!operatorCommand(word))
                            return 0;
                    }
                } else if (n == 0 || errno != EINTR) {
                    log(QStringLiteral("stdin closed, stopping"));
                    return 0;
                }
            }
        }
        log(QStringLiteral("stopped by a signal"));
        return 0;
    }

private:
    qint64 now() const { return clock_.elapsed(); }

    void log(const QString& text)
    {
        std::fprintf(stderr, "[%9.3f] %s\n", double(now()) / 1000.0, text.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    void collect()
    {
        for (const QString& n : role_->takeNotes())
            log(QStringLiteral("   ") + n);
        for (const QByteArray& b : role_->takeBursts()) {
            // Each burst is drawn for faults once, as it leaves the role. A burst becomes a list
            // frame by its leading bytes alone.
            const sim::LineFaults::Outcome out = faults_.apply(b, sim::LineFaults::isListFrame(b));
            if (out.kind != sim::LineFaults::Kind::None)
                log(QStringLiteral("   fault: %1: %2").arg(QLatin1String(sim::LineFaults::kindName(out.kind)), sim::wireText(b)));
            for (const sim::LineFaults::Piece& piece : out.pieces) {
                // Unpaced pieces wait in unpaced_, and delayed paced ones wait in late_ until
                // lineEvents hands them on. The rest go to the pacer at once.
                if (!piece.paced)
                    unpaced_.emplace(now() + piece.delayMs, piece.bytes);
                else if (piece.delayMs > 0)
                    late_.emplace(now() + piece.delayMs, piece.bytes);
                else
                    pacer_.queue(piece.bytes);
            }
        }
    }

    // The next pull of the cable, as the options ask.
    void scheduleUnplug()
    {
        // A fixed unplugEveryMs wins over a random pick between unplugMinMs and unplugMaxMs. With
        // neither, unplugAt_ stays -1 and the cable is never pulled on its own.
        qint64 in = -1;
        if (options_.unplugEveryMs > 0)
            in = options_.unplugEveryMs;
        else if (options_.unplugMinMs >= 0)
            in = std::uniform_int_distribution<int>(options_.unplugMinMs, options_.unplugMaxMs)(unplugRng_);
        unplugAt_ = in < 0 ? -1 : now() + in;
    }

    void unplug(int forMs)
    {
        line_.unplug();
        // A negative duration means an immediate replug. unplugAt_ is cleared so that no new pull
        // is due until the replug calls scheduleUnplug.
        replugAt_ = now() + std::max(forMs, 0);
        unplugAt_ = -1;
        log(QStringLiteral("cable pulled for %1 ms").arg(forMs));
    }

    // Runs the cable's and the late answers' times that are due.
    void lineEvents()
    {
        // The plugged() check keeps an already pulled cable from being pulled a second time.
        if (unplugAt_ >= 0 && now() >= unplugAt_ && line_.plugged())
            unplug(options_.unplugForMs);
        if (replugAt_ >= 0 && now() >= replugAt_) {
            replugAt_ = -1;
            QString error;
            if (line_.replug(&error)) {
                log(QStringLiteral("cable back on %1").arg(line_.path()));
            } else {
                log(QStringLiteral("cable cannot come back: %1").arg(error));
                // A failed replug stops the run loop at its next check of g_stop.
                g_stop = 1;
            }
            scheduleUnplug();
        }
        // The map is keyed by due time, so begin() is always the earliest entry, and entries with
        // equal times keep their insertion order.
        while (!late_.empty() && late_.begin()->first <= now()) {
            pacer_.queue(late_.begin()->second);
            late_.erase(late_.begin());
        }
        // The second piece of an answer split close goes out at its time,
        // whatever went just before it (it may even come inside the gap).
        while (!unpaced_.empty() && unpaced_.begin()->first <= now()) {
            put(unpaced_.begin()->second);
            unpaced_.erase(unpaced_.begin());
        }
        if (strayAt_ >= 0 && now() >= strayAt_) {
            static const char* const words[] = {"READOK\r\n", "\r\nOK\r\n", "\r\nERROR\r\n", "CONFW\r\n",
                                                "\r\nCLOSED\r\n", "\r\n+IPD,", "+IPD,8:", ">", "!", "@"};
            // The stray-word generator alone picks the word, so the draws for faults and cable
            // pulls are left as they were.
            const QByteArray word(words[strayRng_() % std::size(words)]);
            log(QStringLiteral("   fault: stray word"));
            put(word);
            strayAt_ = now() + options_.strayEveryMs;
        }
    }

    void put(const QByteArray& bytes)
    {
        // A false return means no one holds the other end; the bytes are lost and only logged.
        if (line_.write(bytes))
            log(QStringLiteral("-> ") + sim::wireText(bytes));
        else
            log(QStringLiteral("-> (nobody reads the line, dropped) ") + sim::wireText(bytes));
    }

    // Runs what is due and puts out the answers whose time has come.
    void step()
    {
        // Line events come first so that late pieces reach the pacer. Then the role's timers run
        // and their bursts are collected. Only after that does the pacer release what is due.
        lineEvents();
        role_->advanceTo(now());
        collect();
        while (const std::optional<QByteArray> burst = pacer_.take(now()))
            put(*burst);
    }

    void received(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        const qint64 t = now();
        // The role and the pacer are moved to the arrival time before the bytes are handed on, so
        // timers due before the input run first.
        role_->advanceTo(t);
        pacer_.inputAt(t);
        log(QStringLiteral("<- ") + sim::wireText(bytes));
        const sim::LineFaults::Heard heard = faults_.hear(bytes);
        if (heard.kind != sim::LineFaults::Kind::None)
            log(QStringLiteral("   fault: heard %1: %2").arg(QLatin1String(sim::LineFaults::kindName(heard.kind)), sim::wireText(heard.bytes)));
        // A write lost entirely never reaches the role.
        if (!heard.bytes.isEmpty())
            role_->receive(heard.bytes);
        collect();
    }

    // False when the operator asked to stop.
    bool operatorCommand(const QString& word)
    {
        if (word.isEmpty())
            return true;
        if (word == QLatin1String("quit"))
            return false;
        if (word.startsWith(QLatin1String("unplug"))) {
            bool ok = false;
            // For example, "unplug 500" gives " 500", which is trimmed to 500. A bare "unplug"
            // fails toInt and only logs the usage.
            const int ms = word.mid(6).trimmed().toInt(&ok);
            if (ok && ms >= 0 && line_.plugged())
                unplug(ms);
            else
                log(QStringLiteral("\"unplug MS\" needs milliseconds and a plugged cable"));
            return true;
        }
        if (word.startsWith(QLatin1String("dump "))) {
            dump(word.mid(5).trimmed());
            return true;
        }
        // The role's timers are brought up to date before its command runs, so its answers follow
        // anything already due.
        role_->advanceTo(now());
        if (!role_->operatorCommand(word))
            log(QStringLiteral("unknown command \"%1\" (alarm, drop, unplug MS, dump FILE, quit)").arg(word));
        collect();
        return true;
    }

    // The role's state to a file, whole or not at all.
    void dump(const QString& path)
    {
        QSaveFile f(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit. A failure
        // leaves any existing file as it was.
        if (f.open(QIODevice::WriteOnly) && f.write(role_->stateText()) >= 0 && f.commit())
            log(QStringLiteral("state written to %1").arg(path));
        else
            log(QStringLiteral("cannot write the state to %1: %2").arg(path, f.errorString()));
    }

    // Returns the milliseconds until the earliest pending time, capped at 1000 and never below 0;
    // entries of -1 are skipped. For example, due times 1200 and 1500 at now 1000 give 200. The
    // unplug time counts only while the cable is plugged.
    int timeout() const
    {
        qint64 next = -1;
        const qint64 late = late_.empty() ? -1 : late_.begin()->first;
        const qint64 unpaced = unpaced_.empty() ? -1 : unpaced_.begin()->first;
        for (const qint64 t : {role_->nextEventAt(), pacer_.nextAt(), late, unpaced, strayAt_, line_.plugged() ? unplugAt_ : -1,
                               replugAt_})
            if (t >= 0 && (next < 0 || t < next))
                next = t;
        if (next < 0)
            return 1000;
        return int(std::clamp<qint64>(next - now(), 0, 1000));
    }

    // Both are held by reference. main keeps the options and the line alive for as long as the
    // Runner runs.
    const sim::Options& options_;
    sim::PtyLine& line_;
    std::unique_ptr<sim::Role> role_;
    sim::BurstPacer pacer_;
    sim::LineFaults faults_;
    std::mt19937 unplugRng_;
    std::multimap<qint64, QByteArray> late_;  // answers held back, by when they go out
    std::multimap<qint64, QByteArray> unpaced_;  // pieces that go out at their time, unpaced
    std::mt19937 strayRng_;
    qint64 strayAt_ = -1;                      // when the next stray word goes out
    qint64 unplugAt_ = -1;
    qint64 replugAt_ = -1;
    QElapsedTimer clock_;
};

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(sim::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    sim::Options options;
    const QString problem = sim::parseOptions(args, options);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "gsm-key-simulator: %s (see --help)\n", problem.toLocal8Bit().constData());
        return 2;
    }

    sim::PtyLine line;
    QString error;
    // A link is made only when one was asked for. A failure to open or to link ends the program
    // with exit code 1 before anything is printed to stdout.
    if (!line.open(&error) || (!options.link.isEmpty() && !line.link(options.link, &error))) {
        std::fprintf(stderr, "gsm-key-simulator: %s\n", error.toLocal8Bit().constData());
        return 1;
    }

    // The wake pipe exists before the handlers are installed, so onSignal always has a write end.
    if (::pipe(g_wakePipe) != 0)
        return 1;
    for (const int fd : g_wakePipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // No SA_RESTART is set, so a signal makes poll return EINTR, which run treats as a plain
    // wake-up.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed pipe or socket fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The path is printed and flushed before the run starts, so a program reading stdout learns it
    // at once.
    std::printf("PTY %s\n", line.path().toLocal8Bit().constData());
    std::fflush(stdout);

    Runner runner(options, line);
    return runner.run();
}
