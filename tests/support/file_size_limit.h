#pragma once
// Writes that fail, for the tests of saving. A disk that fills up after a few
// bytes, with no disk to fill: the soft limit on the size of the files a
// process writes (RLIMIT_FSIZE). A write past it fails with EFBIG, as one to
// a full disk fails with ENOSPC, at the same point of the save. The signal
// the kernel also sends then (SIGXFSZ, which would end the process) is
// ignored while the limit holds. And a device that is always full.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// In this process, while the object lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// For a child process, from its start (QProcess::setChildProcessModifier):
// an ignored signal stays ignored across exec.
inline void limitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A device that is always full, like /dev/full. Root makes one of its own in
// the test's folder: a save that wrongly replaced the device (a rename over
// it) would replace only that one, never the system's. Empty on failure.
inline QString fullDevice(const QTemporaryDir& dir)
{
    if (::geteuid() != 0)
        return QStringLiteral("/dev/full");
    const QString path = dir.filePath(QStringLiteral("full"));
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0 ? path : QString();
}
