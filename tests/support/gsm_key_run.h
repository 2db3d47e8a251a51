#pragma once
// The built gsm-key as a process, for the command line's end-to-end tests:
// one run with its exit status, stdout and stderr; the simulator started as
// those tests want it; and a pseudo-terminal whose far end a test plays
// itself. The test target defines GSMKEY_TOOL, the tool's path.

#include "support/sim_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

struct Run {
    int status = -1;  // the exit status; -2 when the tool was killed by a signal
    QByteArray out;
    QString err;
    qint64 ms = 0;
    QStringList errLines() const { return err.split(u'\n', Qt::SkipEmptyParts); }
};

// How a run is set up beyond its arguments.
struct RunSetup {
    QString program = QStringLiteral(GSMKEY_TOOL);
    int timeoutMs = 60000;
    QString stdoutFile;                // stdout goes to this file ("/dev/full") instead of a pipe
    std::function<void()> inChild;     // runs in the child before the tool starts (limits, umask)
};

inline Run gsmKey(const QStringList& args, const RunSetup& setup)
{
    QProcess p;
    p.setProgram(setup.program);
    p.setArguments(args);
    if (!setup.stdoutFile.isEmpty())
        p.setStandardOutputFile(setup.stdoutFile);
    if (setup.inChild)
        p.setChildProcessModifier(setup.inChild);
    QElapsedTimer clock;
    clock.start();
    p.start();
    Run r;
    // The simulator's log is read meanwhile (its pipe must not fill up).
    while (p.state() != QProcess::NotRunning && clock.elapsed() < setup.timeoutMs) {
        p.waitForFinished(20);
        QCoreApplication::processEvents();
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("(did not end) ") + QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    r.ms = clock.elapsed();
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline Run gsmKey(const QStringList& args, const QString& program = QStringLiteral(GSMKEY_TOOL), int timeoutMs = 60000)
{
    RunSetup setup;
    setup.program = program;
    setup.timeoutMs = timeoutMs;
    return gsmKey(args, setup);
}

// Starts gsm-key in the background, for a test that acts while it runs
// (Ctrl-C, a kill, a pulled cable); false when it did not start.
inline bool startGsmKey(QProcess& p, const QStringList& args)
{
    p.setProgram(QStringLiteral(GSMKEY_TOOL));
    p.setArguments(args);
    p.start();
    return p.waitForStarted();
}

// The run is evaluated once.
#define CHECK_RUN(run, expected)                                                                                  \
    do {                                                                                                          \
        const Run checked_ = (run);                                                                               \
        QVERIFY2(checked_.status == (expected),                                                                   \
                 qPrintable(QStringLiteral("status %1, stderr:\n%2").arg(checked_.status).arg(checked_.err)));     \
    } while (false)

inline const QString kModemArgs = QStringLiteral("--modem --device-number 89001234567");

inline QStringList withPort(const SimProcess& sim, const QStringList& args, bool modem = false)
{
    QStringList all{QStringLiteral("--port"), sim.ptyPath()};
    if (modem)
        all << kModemArgs.split(u' ');
    return all + args;
}

// The simulator answering quickly, its key joining a modem's server soon.
inline SimProcess* startSim(const QStringList& args)
{
    return new SimProcess(QStringList{"--gap", "20", "--reply-delay", "5", "--connect-delay", "200"} + args);
}

// Waits up to ms until the running tool has written text on channel; what
// it wrote meanwhile is added to seen.
inline bool waitForText(QProcess& p, QProcess::ProcessChannel channel, const QString& text, int ms, QByteArray& seen)
{
    const QByteArray wanted = text.toUtf8();
    return QTest::qWaitFor([&] {
        seen += channel == QProcess::StandardError ? p.readAllStandardError() : p.readAllStandardOutput();
        return seen.contains(wanted);
    }, ms);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A pseudo-terminal whose far end the test plays.
struct OwnLine {
    OwnLine()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
            path = QString::fromLocal8Bit(::ptsname(master));
            ::fcntl(master, F_SETFL, O_NONBLOCK);
        }
    }
    ~OwnLine()
    {
        if (master >= 0)
            ::close(master);
    }
    OwnLine(const OwnLine&) = delete;
    OwnLine& operator=(const OwnLine&) = delete;
    // Everything written to the line so far.
    QByteArray read()
    {
        char buffer[512];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            received.append(buffer, int(n));
        return received;
    }
    void write(const QByteArray& bytes) { [[maybe_unused]] const ssize_t n = ::write(master, bytes.constData(), size_t(bytes.size())); }
    int master = -1;
    QString path;
    QByteArray received;
};
