// Ctrl-C, Ctrl-Break and a closed console window on Windows. The console runs
// its handler on a thread of its own: it only counts the request and queues
// the report into the event loop, as the signal handler does on Linux.

#include "cli/interrupts.h"

#include <QMetaObject>

#include <atomic>

#include <windows.h>

namespace cli {

namespace {
std::atomic<int> g_requests{0};
std::atomic<Interrupts*> g_listener{nullptr};

BOOL WINAPI onConsoleEvent(DWORD)
{
    if (++g_requests > 2)
        ::ExitProcess(130);
    if (Interrupts* listener = g_listener.load())
        QMetaObject::invokeMethod(listener, "requested", Qt::QueuedConnection);
    return TRUE;  // handled: the program winds down by itself
}
}  // namespace

Interrupts::Interrupts(QObject* parent) : QObject(parent)
{
    g_listener = this;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

Interrupts::~Interrupts()
{
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_listener = nullptr;
}

}  // namespace cli
