/* startup-watch.cpp: measures how long a program takes from exec until its
 * window is up, and until its first page is drawn, for the start-up
 * benchmarks (bench/startup.sh, bench/remote-display.sh).
 *
 *     startup-watch [--record PICTURE | --drawn PICTURE] TITLE PROGRAM [ARGS...]
 *
 * Starts PROGRAM and waits for a window titled TITLE (its WM_NAME) to become
 * viewable, then prints the time from just before the exec to that moment in
 * milliseconds, kills the program and reaps it. The wait is driven by the
 * server's map and reparent notifications, not by polling, and is bounded:
 * after 30 seconds, or when the program ends first, it fails with status 1.
 *
 * With --drawn it goes on after the viewable window: on every DAMAGE event of
 * the root window it reads the window's pixels and compares them with
 * PICTURE, and prints two times, to the viewable window and to the first
 * moment the pixels equal the picture. With --record it writes PICTURE: the
 * window's pixels once nothing has been drawn on the screen for a second. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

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

/* A window's pixels as a picture file holds them: its size, then every pixel
 * value row by row. Two pictures are equal when these bytes are. */
static bool ReadPixels(Display *display, Window window, std::string *picture)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        attributes.map_state != IsViewable)
        return false;
    XImage *image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    char head[64];
    std::snprintf(head, sizeof head, "%d %d\n", attributes.width, attributes.height);
    picture->assign(head);
    picture->reserve(picture->size() + size_t(attributes.width) * attributes.height * 4);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            for (int shift = 24; shift >= 0; shift -= 8)
                picture->push_back(static_cast<char>((pixel >> shift) & 0xff));
        }
    }
    XDestroyImage(image);
    return true;
}

enum class Mode { Viewable, Drawn, Record };

/* After the viewable window: waits for the picture (Drawn) or for a second
 * without drawing (Record), woken by the root window's DAMAGE events. */
static int WatchDrawing(Display *display, Window window, Mode mode, const char *pictureFile,
                        long long start, long long viewable, long long deadline)
{
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "startup-watch: the server has no DAMAGE extension\n");
        return 1;
    }
    std::string expected, seen;
    if (mode == Mode::Drawn) {
        std::ifstream in(pictureFile, std::ios::binary);
        expected.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (expected.empty()) {
            std::fprintf(stderr, "startup-watch: cannot read the picture %s\n", pictureFile);
            return 1;
        }
    }
    Damage damage = XDamageCreate(display, DefaultRootWindow(display),
                                  XDamageReportNonEmpty);
    XSync(display, False);
    const int quietMs = 1000;
    long long lastDrawn = NowNs();
    bool look = true;  /* the page may be complete already */
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify)
                look = true;
        }
        if (look) {
            look = false;
            /* Drawing after the subtraction raises a new event. */
            XDamageSubtract(display, damage, None, None);
            long long now = NowNs();
            lastDrawn = now;
            if (mode == Mode::Drawn && ReadPixels(display, window, &seen) && seen == expected) {
                std::printf("%.1f %.1f\n", (viewable - start) / 1e6, (now - start) / 1e6);
                return 0;
            }
        }
        long long now = NowNs();
        if (mode == Mode::Record && now - lastDrawn >= quietMs * 1000000LL) {
            if (!ReadPixels(display, window, &seen)) {
                std::fprintf(stderr, "startup-watch: cannot read the window's pixels\n");
                return 1;
            }
            std::ofstream out(pictureFile, std::ios::binary | std::ios::trunc);
            out.write(seen.data(), static_cast<std::streamsize>(seen.size()));
            std::printf("%.1f\n", (viewable - start) / 1e6);
            return out.good() ? 0 : 1;
        }
        if (now >= deadline) {
            std::fprintf(stderr, "startup-watch: the page was not drawn as recorded within %d ms\n",
                         timeoutMs);
            return 1;
        }
        long long left = (deadline - now) / 1000000LL;
        if (mode == Mode::Record)
            left = quietMs - (now - lastDrawn) / 1000000LL;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left < 1 ? 1 : left));
    }
}

int main(int argc, char **argv)
{
    Mode mode = Mode::Viewable;
    const char *pictureFile = nullptr;
    if (argc > 2 && (std::strcmp(argv[1], "--drawn") == 0 || std::strcmp(argv[1], "--record") == 0)) {
        mode = argv[1][2] == 'd' ? Mode::Drawn : Mode::Record;
        pictureFile = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup-watch [--record PICTURE | --drawn PICTURE] TITLE "
                             "PROGRAM [ARGS...]\n");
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
                    int status = 0;
                    if (mode == Mode::Viewable)
                        std::printf("%.1f\n", (end - start) / 1e6);
                    else
                        status = WatchDrawing(display, candidate, mode, pictureFile, start, end,
                                              deadline);
                    StopChild(child);
                    XCloseDisplay(display);
                    return status;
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
