// gsm-key-soak: runs the engine's jobs against the simulated key for many
// cycles while the simulator injects faults on the line, and counts what
// went wrong per kind of fault: crashes, hangs, numbers lost or invented,
// blocks that differ from what was written, sanitizer reports.
//
// The parent starts one simulator per kind of fault and one child process
// (this program with --child) per batch, so a crash or a hang of the engine
// is counted and the run goes on. After each batch the simulator writes
// what the key holds ("dump FILE") and the parent compares it with what the
// job reported. A job that ends without success (no answer, link lost) is
// no fault; a report that disagrees with the key is.

#include "soak_child.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <random>

namespace {

constexpr int kHangMs = 30000;  // no line from a batch this long: a hang
constexpr int kDone = 0;        // ops::Outcome::Done

struct Truth {
    bool ok = false;
    QByteArray block;
    QByteArray image;  // the bootloader: what it received
    QList<QPair<QByteArray, int>> numbers;  // stored digits (without the first), apartment
};

struct BatchResult;

struct Counts {
    int cycles = 0;
    int unfinished = 0;  // jobs that ended without success (no fault)
    int crashes = 0;
    int hangs = 0;
    int lost = 0;
    int invented = 0;
    int blocks = 0;
    int images = 0;  // received images that differ from the file
    int notRecovered = 0;
    int unstarted = 0;   // jobs that could not even start on a line with no fault of its own
    int sanitizer = 0;
    int frames = 0;
    int injected = 0;  // faults the simulator put on the line
    QStringList notes;
    QStringList whyUnfinished;

    // Counts what a batch of the named job did to the process: a crash, a
    // hang, a sanitizer report, or an end without success that is no fault.
    void count(const BatchResult& r, const QString& job, bool success);
};

struct BatchResult {
    bool crashed = false;
    bool hung = false;
    bool sanitizer = false;
    QMap<QByteArray, int> steps;  // step name -> outcome
    QList<QPair<QByteArray, int>> numbers;
    QByteArray block;
    QByteArray tail;  // the batch's last lines, for the notes of a hang or a crash
    bool done(const char* step) const { return steps.value(step, -1) == kDone; }
};

void Counts::count(const BatchResult& r, const QString& job, bool success)
{
    crashes += r.crashed;
    hangs += r.hung;
    sanitizer += r.sanitizer;
    if (r.hung || r.crashed)
        notes << QStringLiteral("cycle %1 (%2): %3 after: %4").arg(cycles).arg(job, r.hung ? "hang" : "crash", QString::fromUtf8(r.tail));
    const bool endedEarly = !success && !r.crashed && !r.hung;
    unfinished += endedEarly;
    // Why a job ended early is no fault, but worth a look: the first few.
    if (endedEarly && whyUnfinished.size() < 5)
        whyUnfinished << QStringLiteral("cycle %1 (%2) ended early: %3").arg(cycles).arg(job, QString::fromUtf8(r.tail));
}

class Simulator {
public:
    Simulator(const QString& program, const QStringList& args, const QString& dir)
        : dir_(dir)
    {
        link_ = dir + QStringLiteral("/ttyKEY");
        p_.setProgram(program);
        p_.setArguments(args + QStringList{"--link", link_});
        p_.start();
        QByteArray first;
        const QDeadlineTimer limit(10000);
        while (!first.contains('\n') && !limit.hasExpired() && p_.waitForReadyRead(200))
            first += p_.readAllStandardOutput();
        ok_ = first.startsWith("PTY ");
    }
    ~Simulator()
    {
        p_.write("quit\n");
        if (!p_.waitForFinished(3000)) {
            p_.kill();
            p_.waitForFinished(3000);
        }
    }
    bool ok() const { return ok_; }
    QString link() const { return link_; }
    void command(const QByteArray& line)
    {
        p_.write(line + '\n');
        p_.waitForBytesWritten(1000);
    }
    QByteArray log()
    {
        log_ += p_.readAllStandardError();
        return log_;
    }
    // Pulls the cable for `ms`.
    void unplug(int ms)
    {
        command("unplug " + QByteArray::number(ms));
        ++unplugs_;
    }
    // Waits until every pulled cable is back.
    void waitPlugged()
    {
        const QDeadlineTimer limit(20000);
        while (!limit.hasExpired() && log().count("cable back") < unplugs_)
            p_.waitForReadyRead(100);
    }
    Truth dump()
    {
        Truth t;
        const QString path = dir_ + QStringLiteral("/state-%1.txt").arg(++dumps_);
        command("dump " + path.toLocal8Bit());
        const QDeadlineTimer limit(5000);
        while (!QFile::exists(path) && !limit.hasExpired())
            p_.waitForReadyRead(20);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return t;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("block "))
                t.block = QByteArray::fromHex(line.mid(6));
            else if (line.startsWith("image "))
                t.image = QByteArray::fromHex(line.split(' ').value(2));
            else if (!line.isEmpty() && line[0] >= '0' && line[0] <= '9') {
                const QList<QByteArray> w = line.split(' ');
                t.numbers << qMakePair(w.value(0), w.value(1).toInt());
            }
        }
        f.remove();
        t.ok = true;
        return t;
    }

private:
    QProcess p_;
    QString dir_;
    QString link_;
    QByteArray log_;
    bool ok_ = false;
    int dumps_ = 0;
    int unplugs_ = 0;
};

BatchResult runBatch(const QStringList& args, const std::function<void(qint64)>& tick)
{
    BatchResult r;
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));  // the window's batches
    child.setProcessEnvironment(env);
    child.setArguments(QStringList{"--child"} + args);
    child.start();
    QElapsedTimer since;
    since.start();
    QElapsedTimer total;
    total.start();
    QByteArray out;
    bool ended = false;
    while (!ended) {
        if (child.state() == QProcess::NotRunning)
            break;
        child.waitForReadyRead(100);
        tick(total.elapsed());
        const QByteArray fresh = child.readAllStandardOutput();
        if (!fresh.isEmpty())
            since.restart();
        out += fresh;
        ended = out.contains("\nEND\n") || out.startsWith("END\n");
        if (since.elapsed() > kHangMs) {
            r.hung = true;
            child.kill();
            break;
        }
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(3000);
        r.hung = true;
    }
    out += child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    r.sanitizer = err.contains("ERROR: AddressSanitizer") || err.contains("runtime error:")
                  || err.contains("ERROR: LeakSanitizer");
    r.crashed = !r.hung && (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0);
    const QByteArrayList lines = out.trimmed().split('\n');
    r.tail = lines.mid(std::max<qsizetype>(0, lines.size() - 6)).join(" | ");
    for (const QByteArray& line : lines) {
        const QList<QByteArray> w = line.split(' ');
        if (w[0] == "STEP" && w.size() == 3)
            r.steps[w[1]] = w[2].toInt();
        else if (w[0] == "NUMBER" && w.size() == 3)
            r.numbers << qMakePair(w[1].mid(1), w[2].toInt());
        else if (w[0] == "BLOCK" && w.size() == 2)
            r.block = QByteArray::fromHex(w[1]);
    }
    return r;
}

using Pairs = QList<QPair<QByteArray, int>>;

// What `got` holds that `truth` does not, counting repeats.
int extra(const Pairs& got, const Pairs& truth)
{
    QMap<QPair<QByteArray, int>, int> left;
    for (const auto& p : truth)
        ++left[p];
    int n = 0;
    for (const auto& p : got) {
        if (left.value(p) > 0)
            --left[p];
        else
            ++n;
    }
    return n;
}

QByteArray randomBlock(std::mt19937& rng)
{
    QByteArray b(60, '\0');
    for (char& c : b)
        c = char(rng() & 0xFF);
    b[0] = char(9973 & 0xFF);  // the key's password stays, or it refuses the block
    b[1] = char(9973 >> 8);
    return b;
}

Pairs randomList(std::mt19937& rng, int size)
{
    QSet<int> picked;
    while (picked.size() < size)
        picked.insert(int(rng() % 80));
    Pairs list;
    for (const int i : picked)
        list << qMakePair(QByteArray::number(9000000000LL + i * 7919LL), int(rng() % 999) + 1);
    return list;
}

QStringList listArgs(const Pairs& list)
{
    QStringList a;
    for (const auto& p : list)
        a << QStringLiteral("--number") << QStringLiteral("8%1:%2").arg(QString::fromLatin1(p.first)).arg(p.second);
    return a;
}

void check(Counts& c, const QString& job, const BatchResult& r, const Truth& before, const Truth& after,
           const QByteArray& block, const Pairs& target)
{
    const auto note = [&](const QString& what) {
        if (c.notes.size() < 20)
            c.notes << QStringLiteral("cycle %1 (%2): %3").arg(c.cycles).arg(job, what);
    };
    if (!after.ok) {
        note(QStringLiteral("no state from the simulator"));
        return;
    }
    if ((job == QLatin1String("read") && r.done("read")) || (job == QLatin1String("window-backup") && r.done("backup"))) {
        const int lost = extra(after.numbers, r.numbers), inv = extra(r.numbers, after.numbers);
        c.lost += lost;
        c.invented += inv;
        if (lost || inv) {
            const auto firstOf = [](const Pairs& a, const Pairs& b) {
                for (const auto& p : a)
                    if (!b.contains(p))
                        return QStringLiteral("%1 %2").arg(QString::fromLatin1(p.first.toHex(' '))).arg(p.second);
                return QString();
            };
            note(QStringLiteral("read reported %1 numbers, the key holds %2; held, not reported: %3; reported, not held: %4")
                     .arg(r.numbers.size())
                     .arg(after.numbers.size())
                     .arg(firstOf(after.numbers, r.numbers), firstOf(r.numbers, after.numbers)));
        }
    }
    if (job == QLatin1String("config")) {
        bool bad = false;
        if (r.done("write"))
            bad = after.block != block || (r.done("readconf") && r.block != after.block);
        else
            bad = after.block != block && after.block != before.block;
        if (!r.done("write") && r.done("readconf"))
            bad = true;
        if (bad) {
            ++c.blocks;
            note(QStringLiteral("block differs (write %1, read %2)").arg(r.steps.value("write", -1)).arg(r.steps.value("readconf", -1)));
        }
    }
    if (job == QLatin1String("sync") || job == QLatin1String("window-sync")) {
        if (r.done("sync")) {
            const int lost = extra(target, after.numbers), inv = extra(after.numbers, target);
            c.lost += lost;
            c.invented += inv;
            if (lost || inv)
                note(QStringLiteral("sync said done, %1 missing and %2 extra in the key").arg(lost).arg(inv));
        } else {
            // Half-way: nothing beyond the old list and the file, and
            // nothing that both hold gone.
            Pairs allowed = before.numbers + target;
            int inv = 0;
            for (const auto& p : after.numbers)
                if (!allowed.contains(p))
                    ++inv;
            int lost = 0;
            for (const auto& p : target)
                if (before.numbers.contains(p) && !after.numbers.contains(p))
                    ++lost;
            c.lost += lost;
            c.invented += inv;
            if (lost || inv)
                note(QStringLiteral("sync stopped, %1 lost and %2 invented").arg(lost).arg(inv));
        }
    }
}

// Firmware through a fresh bootloader per cycle, the cable pulled at a
// random point: a transfer that reports success left the file in the key,
// one that stopped left only blocks of the file.
void firmwareCycles(Counts& c, const QString& simulator, int cycles, std::mt19937& rng)
{
    for (int i = 0; i < cycles; ++i) {
        ++c.cycles;
        QTemporaryDir dir;
        QByteArray file(1 + int(rng() % 4096), '\0');
        for (char& b : file)
            b = char(rng() & 0xFF);
        // An image opens with its reset vector, a jump instruction: a byte no
        // text holds, so that a short random image is never taken for text.
        file[0] = char(0x02);
        const QString path = dir.filePath(QStringLiteral("image.bin"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            return;
        f.close();
        Simulator sim(simulator, {"--role", "bootloader", "--prompt-interval", "200"}, dir.path());
        if (!sim.ok())
            return;
        qint64 unplugAt = qint64(rng() % 5000);
        const int unplugFor = 100 + int(rng() % 2901);  // 0.1 to 3 s
        const BatchResult r = runBatch({"firmware", "--port", sim.link(), "--image", path}, [&](qint64 ms) {
            if (unplugAt >= 0 && ms >= unplugAt) {
                sim.unplug(unplugFor);
                unplugAt = -1;
            }
        });
        if (unplugAt >= 0)
            sim.unplug(unplugFor);
        sim.waitPlugged();
        const bool done = r.done("firmware");
        c.count(r, QStringLiteral("firmware"), done);
        const Truth t = sim.dump();
        const qsizetype whole = (file.size() + 127) / 128 * 128;
        bool bad = !t.ok;
        if (done)
            bad = bad || t.image.size() != whole || t.image.left(file.size()) != file;
        else
            bad = bad || t.image.size() > whole || t.image.left(std::min(t.image.size(), file.size())) != file.left(std::min(t.image.size(), file.size()));
        if (bad) {
            ++c.images;
            c.notes << QStringLiteral("cycle %1 (firmware): %2 bytes sent, the bootloader holds %3 (job %4)")
                           .arg(c.cycles)
                           .arg(file.size())
                           .arg(t.image.size())
                           .arg(r.steps.value("firmware", -1));
        }
        c.injected += int(sim.log().count("cable pulled"));
        std::fprintf(stderr, "soak: firmware %d/%d %lld bytes%s\n", i + 1, cycles, qlonglong(file.size()), done ? "" : " (not finished)");
    }
}

const char kUsage[] =
    "Usage: gsm-key-soak [--cycles N] [--corrupt-cycles N] [--share P] [--seed N] [--kinds K,K...] [--simulator PATH]\n"
    "Runs the engine's jobs (and the window's) against the simulator with faults on the line and counts\n"
    "what went wrong per kind of fault; exits 1 when a count of a fault is not 0.\n"
    "  --cycles N          cycles per kind of fault (default 30)\n"
    "  --corrupt-cycles N  reads of a full key with damaged frames (default: as --cycles)\n"
    "  --share P           share of the number-list frames damaged (default 0.05)\n"
    "  --seed N            seed of the faults and of the lists and blocks written (default 1)\n"
    "  --kinds K,K...      unplug, corrupt, late, silent, firmware, modem, window, readok (default all)\n"
    "  --simulator PATH    the simulator program (default the one built beside)\n";

int runParent(const QStringList& args)
{
    if (args.contains(QLatin1String("--help")) || args.size() % 2 != 0) {
        std::fputs(kUsage, args.contains(QLatin1String("--help")) ? stdout : stderr);
        return args.contains(QLatin1String("--help")) ? 0 : 2;
    }
    int cycles = 30;
    int corruptCycles = -1;  // reads of a full key with damaged frames; -1: as many as cycles
    double share = 0.05;
    unsigned seed = 1;
    QStringList kinds{"unplug", "corrupt", "late", "silent", "firmware", "modem", "window", "readok"};
    QString simulator = QStringLiteral(GSMKEY_SIMULATOR);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cycles"))
            cycles = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--corrupt-cycles"))
            corruptCycles = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--share"))
            share = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--kinds"))
            kinds = args[i + 1].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--simulator"))
            simulator = args[i + 1];
    }
    std::mt19937 rng(seed);
    QMap<QString, Counts> table;
    for (const QString& kind : kinds) {
        if (kind == QLatin1String("firmware")) {
            firmwareCycles(table[kind], simulator, cycles, rng);
            continue;
        }
        QTemporaryDir dir;
        const bool modem = kind == QLatin1String("modem");
        // A pulled cable: under the engine's jobs, and under the window's.
        const bool unplugs = kind == QLatin1String("unplug") || kind == QLatin1String("window");
        QStringList simArgs{"--role", modem ? "modem" : "device", "--seed", QString::number(seed), "--fill",
                            kind == QLatin1String("corrupt") ? "200" : "30"};
        if (modem)  // the key's connection drops at a random point of the job
            simArgs << "--connect-delay" << "300" << "--drop-random" << "300:6000";
        if (kind == QLatin1String("corrupt"))
            simArgs << "--corrupt-share" << QString::number(share);
        else if (kind == QLatin1String("late"))
            simArgs << "--late-share" << QString::number(share) << "--late" << "40000";
        else if (kind == QLatin1String("silent"))
            simArgs << "--silent-share" << QString::number(share);
        else if (kind == QLatin1String("readok"))  // the key's end of a list late, as a slow one says it
            simArgs << "--readok" << "late" << "--readok-late" << "900";
        Simulator sim(simulator, simArgs, dir.path());
        Counts& c = table[kind];
        if (!sim.ok()) {
            std::fprintf(stderr, "soak: the simulator did not start for %s\n", qPrintable(kind));
            return 1;
        }
        const int kindCycles = kind == QLatin1String("corrupt") && corruptCycles >= 0 ? corruptCycles : cycles;
        for (int i = 0; i < kindCycles; ++i) {
            ++c.cycles;
            // Damage touches number-list frames only: that kind reads a full key.
            const QStringList jobs = kind == QLatin1String("corrupt") ? QStringList{"read"}
                                     : modem                          ? QStringList{"read", "sync"}
                                     : kind == QLatin1String("window") ? QStringList{"window-sync", "window-backup"}
                                                                       : QStringList{"read", "config", "sync"};
            const QString job = jobs[i % jobs.size()];
            const Truth before = sim.dump();
            QStringList childArgs{job, "--port", sim.link()};
            const QByteArray block = randomBlock(rng);
            const Pairs target = randomList(rng, 20 + int(rng() % 30));
            if (job == QLatin1String("config"))
                childArgs << "--block" << QString::fromLatin1(block.toHex());
            if (job == QLatin1String("sync") || job == QLatin1String("window-sync"))
                childArgs << listArgs(target);
            if (modem)
                childArgs << "--via" << "modem";
            // A pulled cable at a random point of the batch, out for a random while.
            qint64 unplugAt = unplugs ? qint64(rng() % 4000) : -1;
            const int unplugFor = 100 + int(rng() % 2901);  // 0.1 to 3 s
            const BatchResult r = runBatch(childArgs, [&](qint64 ms) {
                if (unplugAt >= 0 && ms >= unplugAt) {
                    sim.unplug(unplugFor);
                    unplugAt = -1;
                }
            });
            if (unplugAt >= 0)  // the batch ended first: pull it now
                sim.unplug(unplugFor);
            sim.waitPlugged();
            const bool success = job == QLatin1String("config")          ? r.done("readconf")
                                 : job == QLatin1String("window-sync")   ? r.done("sync")
                                 : job == QLatin1String("window-backup") ? r.done("backup")
                                                                         : r.done(job.toLatin1().constData());
            c.count(r, job, success);
            // On a line that loses nothing, every job gets as far as the
            // key: one that could not connect met something left over from
            // the job before (a late answer to the last program).
            const bool cleanLine = kind == QLatin1String("readok") || modem;
            if (cleanLine && !r.crashed && !r.hung && !r.done("connect")) {
                ++c.unstarted;
                c.notes << QStringLiteral("cycle %1 (%2) could not start: %3").arg(c.cycles).arg(job, QString::fromUtf8(r.tail));
            }
            const Truth after = sim.dump();
            check(c, job, r, before, after, block, target);
            if (!success && unplugs) {
                // The port is back: a next job completes.
                const BatchResult again = runBatch({"read", "--port", sim.link()}, [](qint64) {});
                if (!again.done("read")) {
                    ++c.notRecovered;
                    c.notes << QStringLiteral("cycle %1: the read after the cable came back ended %2%3: %4")
                                   .arg(c.cycles)
                                   .arg(again.steps.value("read", -1))
                                   .arg(again.hung ? " (hang)" : again.crashed ? " (crash)" : "", QString::fromUtf8(again.tail));
                }
                check(c, QStringLiteral("read"), again, after, sim.dump(), {}, {});
            }
            std::fprintf(stderr, "soak: %s %d/%d %s%s\n", qPrintable(kind), i + 1, kindCycles, qPrintable(job), success ? "" : " (not finished)");
        }
        const QByteArray log = sim.log();
        c.frames = int(log.count("+IPD,"));
        c.injected = int(log.count("   fault: ") + log.count("cable pulled") + log.count("connection dropped"));
    }

    std::printf("%-8s %6s %10s %7s %5s %5s %8s %6s %6s %11s %9s %9s %6s %8s\n", "fault", "cycles", "unfinished", "crashes", "hangs",
                "lost", "invented", "blocks", "images", "unrecovered", "unstarted", "sanitizer", "frames", "injected");
    int faults = 0;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const Counts& c = it.value();
        std::printf("%-8s %6d %10d %7d %5d %5d %8d %6d %6d %11d %9d %9d %6d %8d\n", qPrintable(it.key()), c.cycles, c.unfinished,
                    c.crashes, c.hangs, c.lost, c.invented, c.blocks, c.images, c.notRecovered, c.unstarted, c.sanitizer, c.frames,
                    c.injected);
        faults += c.crashes + c.hangs + c.lost + c.invented + c.blocks + c.images + c.notRecovered + c.unstarted + c.sanitizer;
    }
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        for (const QString& n : it.value().notes)
            std::printf("%s: %s\n", qPrintable(it.key()), qPrintable(n));
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        for (const QString& n : it.value().whyUnfinished)
            std::fprintf(stderr, "soak: %s: %s\n", qPrintable(it.key()), qPrintable(n));
    return faults == 0 ? 0 : 1;
}

int childMain(const QStringList& args)
{
    soak::ChildJob job;
    const QString kind = args.value(0);
    job.kind = kind == QLatin1String("config")          ? soak::ChildJob::Kind::Config
               : kind == QLatin1String("sync")          ? soak::ChildJob::Kind::Sync
               : kind == QLatin1String("firmware")      ? soak::ChildJob::Kind::Firmware
               : kind == QLatin1String("window-sync")   ? soak::ChildJob::Kind::WindowSync
               : kind == QLatin1String("window-backup") ? soak::ChildJob::Kind::WindowBackup
                                                        : soak::ChildJob::Kind::Read;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--port"))
            job.port = args[i + 1];
        else if (args[i] == QLatin1String("--image"))
            job.image = args[i + 1];
        else if (args[i] == QLatin1String("--via"))
            job.modem = args[i + 1] == QLatin1String("modem");
        else if (args[i] == QLatin1String("--block"))
            job.block = QByteArray::fromHex(args[i + 1].toLatin1());
        else if (args[i] == QLatin1String("--number")) {
            const QStringList p = args[i + 1].split(QLatin1Char(':'));
            job.numbers << KeyNumber{p.value(0), p.value(1).toInt()};
        }
    }
    if (job.kind == soak::ChildJob::Kind::WindowSync || job.kind == soak::ChildJob::Kind::WindowBackup)
        return soak::runWindowChild(job);
    return soak::runChild(job);
}

} // namespace

int main(int argc, char** argv)
{
    // The window's batches need the widgets (headless: the parent sets the
    // offscreen platform for its children); everything else the core alone.
    const bool window = argc > 2 && QByteArray(argv[1]) == "--child" && QByteArray(argv[2]).startsWith("window-");
    std::unique_ptr<QCoreApplication> app = window ? std::make_unique<QApplication>(argc, argv)
                                                   : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return childMain(args.mid(1));
    return runParent(args);
}
