// Times one start of a windowed program on an X display (Xvfb in
// bench/startup.sh): from the launch to its first top-level window mapped, and
// to that window's first paint, then its peak memory after a second of running.
// Prints one line: "MAP_MS PAINT_MS PEAK_KIB".
//
// The first paint is seen on the screen itself: the root window is painted a
// colour no Qt window draws (magenta) before the launch. A Qt window has no
// background of its own on X11, so once mapped it shows the root's colour
// until the program has painted it; the probe reads the window's middle pixel
// every 0.25 ms until it is no longer magenta.
//
// Usage: startup_probe PROGRAM [ARGS...]

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kGiveUpMs = 20000;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A window can go away between two looks; its errors end no run.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The window's middle pixel, or `fallback` when it cannot be read.
unsigned long middlePixel(Display* display, Window window, unsigned long fallback)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable)
        return fallback;
    XImage* image = XGetImage(display, window, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return fallback;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

int fail(pid_t child, const char* why)
{
    std::fprintf(stderr, "startup_probe: %s\n", why);
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_probe PROGRAM [ARGS...]\n");
        return 2;
    }
    // A display server started just before may take a moment to accept.
    Display* display = XOpenDisplay(nullptr);
    for (int i = 0; !display && i < 40; ++i) {
        usleep(50000);
        display = XOpenDisplay(nullptr);
    }
    if (!display)
        return fail(0, "no X display");
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    XColor magenta{};
    magenta.red = 0xFFFF;
    magenta.blue = 0xFFFF;
    if (!XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &magenta))
        return fail(0, "cannot allocate the root's colour");
    XSetWindowBackground(display, root, magenta.pixel);
    XClearWindow(display, root);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0)
        return fail(0, "fork failed");
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[1], argv + 1);
        _exit(127);
    }

    // The first top-level window mapped on the display.
    Window window = 0;
    double mapped = 0;
    while (!window) {
        const double left = kGiveUpMs - (nowMs() - start);
        if (left <= 0)
            return fail(child, "no window within 20 s");
        if (!XPending(display)) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 50);
            if (waitpid(child, nullptr, WNOHANG) == child)
                return fail(0, "the program ended before its window showed");
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
            window = event.xmap.window;
            mapped = nowMs() - start;
        }
    }

    double painted = 0;
    while (middlePixel(display, window, magenta.pixel) == magenta.pixel) {
        if (nowMs() - start > kGiveUpMs)
            return fail(child, "the window was not painted within 20 s");
        usleep(250);
    }
    painted = nowMs() - start;

    // Peak memory takes in the first second of running, as a user sees it.
    sleep(1);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    std::printf("%.1f %.1f %ld\n", mapped, painted, usage.ru_maxrss);
    XCloseDisplay(display);
    return 0;
}
