/* startup-watch.cpp: measures how long a program takes from exec until its
 * window is up, for the start-up benchmark (bench/startup.sh).
 *
 *     startup-watch TITLE PROGRAM [ARGS...]
 *
 * Starts PROGRAM and waits for a window titled TITLE (its WM_NAME) to become
 * viewable, then prints the time from just before the exec to that moment in
 * milliseconds, kills the program and reaps it. The wait is driven by the
 * server's map and reparent notifications, not by polling, and is bounded:
 * after 30 seconds, or when the program ends first, it fails with status 1. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

static const int timeoutMs = 30000;

static long long NowNs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* The error handler keeps the watcher alive when a window it looks at is
 * destroyed between the notification and the question. */
static int IgnoreXError(Display *, XErrorEvent *) noexcept
{
    return 0;
}

static std::string WindowTitle(Display *display, Window window)
{
    XTextProperty property;
    std::string title;
    if (XGetWMName(display, window, &property) && property.value) {
        title.assign(reinterpret_cast<const char *>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

static bool Viewable(Display *display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

/* Every new top-level window (a client's shell, or a window manager's frame)
 * is watched for its own map and for the maps of its children, so the
 * client's window is seen however the window manager wraps it. */
static void WatchWindow(Display *display, Window window)
{
    XSelectInput(display, window, StructureNotifyMask | SubstructureNotifyMask);
}

static void StopChild(pid_t child)
{
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TITLE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup-watch: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    Window root = DefaultRootWindow(display);
    /* Listening starts before the program exists, so no notification is missed. */
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    long long start = NowNs();
    pid_t child = fork();
    if (child < 0) {
        std::perror("startup-watch: fork");
        return 2;
    }
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "startup-watch: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }

    /* Windows with the title that were mapped but not yet viewable (their
     * frame still unmapped): looked at again on every later notification. */
    std::set<Window> candidates;
    long long deadline = start + timeoutMs * 1000000LL;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            Window window = 0;
            if (event.type == CreateNotify && event.xcreatewindow.parent == root)
                WatchWindow(display, event.xcreatewindow.window);
            else if (event.type == MapNotify)
                window = event.xmap.window;
            else if (event.type == ReparentNotify)
                window = event.xreparent.window;
            if (window && WindowTitle(display, window) == title)
                candidates.insert(window);
            for (Window candidate : candidates) {
                if (Viewable(display, candidate)) {
                    long long end = NowNs();
                    std::printf("%.1f\n", (end - start) / 1e6);
                    StopChild(child);
                    XCloseDisplay(display);
                    return 0;
                }
            }
        }
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "startup-watch: %s ended before its window was up\n", argv[2]);
            return 1;
        }
        long long left = (deadline - NowNs()) / 1000000LL;
        if (left <= 0) {
            std::fprintf(stderr, "startup-watch: no window \"%s\" within %d ms\n", title.c_str(),
                         timeoutMs);
            StopChild(child);
            return 1;
        }
        /* Wakes for the next notification; the short cap notices a child that
         * ended without ever showing a window. */
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, left < 100 ? static_cast<int>(left) : 100);
    }
}
