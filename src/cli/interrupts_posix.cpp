/*
 * Turns SIGINT, SIGTERM and SIGHUP into requests for the event loop through a Unix socket pair.
 * The handler counts each signal and writes one byte to one end, and a notifier on the other end
 * emits requested() once per byte it reads. The destructor puts back default handling before it
 * closes the pair.
 */
#include "cli/interrupts.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cli {

namespace {
int g_pair[2] = {-1, -1};
volatile std::sig_atomic_t g_requests = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int)
{
    // Only async-signal-safe calls here.
    g_requests = g_requests + 1;
    // The third request makes the count 3 and ends the process here, without the loop.
    if (g_requests > 2)
        ::_exit(130);
    // errno is put back so the interrupted code still sees its own value.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pair[0], &byte, 1);
    errno = saved;
}
}  // namespace

Interrupts::Interrupts(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pair) != 0)
        return;  // without the pair the signals keep their default: the program ends at once
    for (int fd : g_pair)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(g_pair[0], F_SETFL, ::fcntl(g_pair[0], F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // Two requests that came before the loop got here are still two.
        char buffer[16];
        // Reads at most 16 bytes at a time; the notifier fires again for any left over.
        const ssize_t n = ::read(g_pair[1], buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i)
            emit requested();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Reads and writes cut short by a signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &sa, nullptr);
}

Interrupts::~Interrupts()
{
    if (!notifier_)
        return;
    // Default handling comes back first, so a late signal cannot write to a closed descriptor.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &sa, nullptr);
    delete notifier_;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

}  // namespace cli
