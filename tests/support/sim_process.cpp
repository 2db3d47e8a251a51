/*
 * Runs the simulator executable named by the GSMKEY_SIMULATOR build definition as a child process.
 * It reads the first stdout line for the pseudo-terminal path and gathers stderr into log_
 * whenever the log is asked for. The destructor stops the process and, when the current test
 * failed, prints that log.
 */
#include "support/sim_process.h"

#include <QDeadlineTimer>
#include <QTest>

SimProcess::SimProcess(const QStringList& args)
{
    process_.setProgram(QStringLiteral(GSMKEY_SIMULATOR));
    process_.setArguments(args);
    process_.start();
    if (!process_.waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(QStringLiteral(GSMKEY_SIMULATOR), process_.errorString());
        return;
    }
    QByteArray out;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // Polls in slices of 1 to 100 ms until a newline arrives, the deadline passes or the process
    // stops running.
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || process_.state() != QProcess::Running) {
            log_ += process_.readAllStandardError();
            error_ = QStringLiteral("the simulator gave no \"PTY\" line within %1 ms (stdout \"%2\", stderr \"%3\")")
                         .arg(kStartTimeoutMs)
                         .arg(QString::fromLocal8Bit(out), QString::fromLocal8Bit(log_));
            return;
        }
        process_.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(100, deadline.remainingTime()))));
        out += process_.readAllStandardOutput();
    }
    const QByteArray first = out.left(out.indexOf('\n'));
    if (!first.startsWith("PTY /")) {
        error_ = QStringLiteral("unexpected first line from the simulator: \"%1\"").arg(QString::fromLocal8Bit(first));
        return;
    }
    // mid(4) drops "PTY " and keeps the path from its slash, e.g. "PTY /dev/pts/3" gives
    // "/dev/pts/3".
    ptyPath_ = QString::fromLocal8Bit(first.mid(4));
}

SimProcess::~SimProcess()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    if (QTest::currentTestFailed())
        qWarning().noquote() << "simulator log:\n" << log();
    process_.terminate();
    // Ask first, force only when the process is still there after 3 s.
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QString SimProcess::log()
{
    log_ += process_.readAllStandardError();
    return QString::fromLocal8Bit(log_);
}

void SimProcess::command(const QString& word)
{
    process_.write(word.toLocal8Bit() + '\n');
    process_.waitForBytesWritten(1000);
}
