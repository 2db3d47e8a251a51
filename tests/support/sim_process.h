#pragma once
// The simulator as a separate process, for end-to-end tests: started with
// the given arguments, its pseudo-terminal read from its first line, and
// stopped again when the object goes.

#include <QProcess>
#include <QString>
#include <QStringList>

class SimProcess {
public:
    // Starts the simulator and waits (up to 10 s) for its "PTY <path>" line.
    explicit SimProcess(const QStringList& args = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // True once the pseudo-terminal is known; otherwise error() says why.
    bool started() const { return !ptyPath_.isEmpty(); }
    QString error() const { return error_; }
    QString ptyPath() const { return ptyPath_; }
    // The simulator's log (its stderr) so far.
    QString log();
    // Types a command on the simulator's stdin ("alarm", "drop").
    void command(const QString& word);
    // The process itself, for tests of its own start and end.
    QProcess& process() { return process_; }

    static constexpr int kStartTimeoutMs = 10000;

private:
    QProcess process_;
    QString ptyPath_;
    QString error_;
    QByteArray log_;
};
