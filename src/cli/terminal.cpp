/*
 * Sends messages and the progress line to stderr and results to stdout, flushing after each write.
 * A message first erases any drawn progress line, and the first failed result write is remembered
 * so that every later result fails too.
 */
#include "cli/terminal.h"

#include "engine/files/file_io.h"
#include "engine/values/texts.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
// The Windows runtime spells these _isatty and _fileno; the macros let the constructor use one
// spelling on both platforms.
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace cli {

Terminal::Terminal(std::FILE* out, std::FILE* err)
    : out_(out), err_(err), progressAllowed_(::isatty(::fileno(err)) == 1)
{
}

void Terminal::message(const QString& line)
{
    // Erased first, or the message would be appended to the progress text.
    endProgress();
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), err_);
    std::fflush(err_);
}

bool Terminal::result(const QByteArray& bytes)
{
    if (outputFailed())
        return false;
    // Cleared so that a stale errno is never reported; a failed write that sets none is reported
    // as EIO.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out_) == std::size_t(bytes.size())
        && std::fflush(out_) == 0)
        return true;
    outputError_ = texts::kCannotWriteStdout
                       .arg(files::reason(errno != 0 ? errno : EIO));
    return false;
}

void Terminal::progress(const QString& text)
{
    if (!progressAllowed_)
        return;
    // Back to the start of the line and clear it, then the new text.
    const QByteArray bytes = "\r\033[K" + text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), err_);
    std::fflush(err_);
    progressShown_ = true;
}

void Terminal::endProgress()
{
    if (!progressShown_)
        return;
    progressShown_ = false;
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
}

void CliReport::logLine(const QString& text) { terminal_.message(text); }

void CliReport::message(const QString& text) { terminal_.message(text); }

void CliReport::error(const QString& text) { terminal_.message(text); }

}  // namespace cli
