#pragma once
// Where the command-line tool's texts go: messages (the log lines the window
// shows, and the tool's own) on stderr, results (probe's word, a list as CSV,
// settings) on stdout, and a progress line on stderr that is drawn only when
// stderr is a terminal. Everything is written in UTF-8. A result that cannot
// be written is an error the tool reports; a message that cannot be written
// (a closed terminal) is lost and nothing else.

#include "engine/engine_report.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace cli {

class Terminal {
public:
    Terminal(std::FILE* out = stdout, std::FILE* err = stderr);

    // One line on stderr.
    void message(const QString& line);
    // Bytes on stdout, as they are, flushed at once. False when they could
    // not be written (a full disk, a closed pipe): then, and for every later
    // result, outputError() says why.
    bool result(const QByteArray& bytes);
    bool resultLine(const QString& line) { return result(line.toUtf8() + '\n'); }
    bool outputFailed() const { return !outputError_.isEmpty(); }
    // "Не удается записать результат в стандартный вывод: нет места на диске".
    QString outputError() const { return outputError_; }
    // The progress line, redrawn in place (terminals only).
    void progress(const QString& text);
    // Leaves the progress line, if one is drawn.
    void endProgress();
    bool drawsProgress() const { return progressAllowed_; }

private:
    std::FILE* out_;
    std::FILE* err_;
    bool progressAllowed_;
    bool progressShown_ = false;
    QString outputError_;
};

// The engine's reports for the tool: log lines, error texts and messages go
// to stderr, each as it comes; what the window shows on its controls is not
// printed.
class CliReport : public SilentReport {
public:
    explicit CliReport(Terminal& terminal) : terminal_(terminal) {}

    void logLine(const QString& text) override;
    void message(const QString& text) override;
    void error(const QString& text) override;

private:
    Terminal& terminal_;
};

}  // namespace cli
