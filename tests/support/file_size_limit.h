#pragma once
// A disk that fills up after a few bytes, with no disk to fill: the soft limit
// on the size of the files a process writes (RLIMIT_FSIZE). A write past it
// fails with EFBIG, as one to a full disk fails with ENOSPC, at the same
// point of the save. The signal the kernel also sends then (SIGXFSZ, which
// would end the process) is ignored while the limit holds.

#include <csignal>
#include <sys/resource.h>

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
