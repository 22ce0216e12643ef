/* XTestSupport.cpp: in-process test helpers on the private X server. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "XTestSupport.h"
#include "Windows.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <Xm/Xm.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace xtest {

namespace {

// The one toolkit session of the process. A non-null display marks it as opened, and from then on
// OpenSession and AdoptSession both return it unchanged.
Session session;
// Set only while a WarningCapture lives; while it is null, warnings are printed to stderr instead.
std::vector<std::string> *capturedWarnings = nullptr;

// Installed as the application's warning handler. A null message is stored or printed as an empty
// string.
void CaptureWarning(String message)
{
    if (capturedWarnings)
        capturedWarnings->push_back(message ? message : "");
    else
        std::fprintf(stderr, "Warning: %s\n", message ? message : "");
}

// Gives the milliseconds left until the deadline, clamped to 0 once it has passed. Callers can
// therefore use 0 as the expiry test and hand the value to poll without it ever being negative.
int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

Session &OpenSession(const char *appClass, String *fallback)
{
    if (session.display)
        return session;
    // With no server available, the program exits with status 2 instead of failing each test
    // separately.
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "These tests need an X server: run them through make test "
                             "(tools/with-xserver.sh sets DISPLAY).\n");
        std::exit(2);
    }
    // These are static so that argc and argv outlive the call, since the toolkit is handed their
    // addresses. The argv array ends with a null after its one name.
    static int argc = 1;
    static char name[] = "vontaro-test";
    static char *argv[] = {name, nullptr};
    // The shell is 10 by 10 and not mapped when managed. It is realized so the session owns a
    // window, but it never appears on screen.
    session.shell = XtVaAppInitialize(&session.app, appClass, nullptr, 0, &argc, argv, fallback,
                                      XmNmappedWhenManaged, False, XmNwidth, 10, XmNheight, 10,
                                      nullptr);
    session.display = XtDisplay(session.shell);
    XtRealizeWidget(session.shell);
    // The handler is set after initialisation, so warnings raised inside XtVaAppInitialize itself
    // still go to the default handler.
    XtAppSetWarningHandler(session.app, CaptureWarning);
    XSync(session.display, False);
    return session;
}

// Neither realizes the shell nor syncs. It only records what the caller already opened and routes
// that session's warnings through CaptureWarning.
Session &AdoptSession(XtAppContext app, Widget shell)
{
    if (session.display)
        return session;
    session.app = app;
    session.display = XtDisplay(shell);
    session.shell = shell;
    XtAppSetWarningHandler(session.app, CaptureWarning);
    return session;
}

Widget CreateTestShell(const char *name, int width, int height)
{
    Session &s = OpenSession();
    return XtVaAppCreateShell(name, "VontaroTest", topLevelShellWidgetClass, s.display,
                              XmNwidth, width, XmNheight, height, nullptr);
}

// XSync flushes the requests and waits for the server's reply, so events those requests caused are
// already queued when XtAppPending looks. The loop then dispatches until nothing is pending,
// timers included.
void DrainEvents()
{
    Session &s = OpenSession();
    XSync(s.display, False);
    while (XtAppPending(s.app))
        XtAppProcessEvent(s.app, XtIMAll);
}

// The condition is tested after each drain. A condition that already holds returns true without
// any wait, and a timeoutMs of 0 still tests it once.
bool WaitUntil(const std::function<bool()> &cond, int timeoutMs)
{
    Session &s = OpenSession();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DrainEvents();
        if (cond())
            return true;
        int left = RemainingMs(deadline);
        if (left == 0)
            return false;
        /* Wake on the next event from the server, or at least every 20 ms so
         * conditions that do not come with an event (timers, children) are seen. */
        struct pollfd pfd = {ConnectionNumber(s.display), POLLIN, 0};
        poll(&pfd, 1, left < 20 ? left : 20);
    }
}

// An unrealized widget has no window yet, so it counts as not viewable and no window is queried.
bool WaitForViewable(Widget w, int timeoutMs)
{
    return WaitUntil(
        [w] {
            if (!XtIsRealized(w))
                return false;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(XtDisplay(w), XtWindow(w), &attributes))
                return false;
            return attributes.map_state == IsViewable;
        },
        timeoutMs);
}

/* A gadget has no window of its own: it draws in its parent's, at its x and y
 * there. Gives the object that owns the window and moves (x, y) into it. */
static Widget WindowedHost(Widget w, int *x, int *y)
{
    // Example: for a gadget at (10, 5) inside a form and the point (3, 4), the loop adds the
    // gadget's offset to give (13, 9). It then returns the form, whose window that point now
    // refers to.
    while (w && !XtIsWidget(w)) {
        Position gx = 0, gy = 0;
        XtVaGetValues(w, XmNx, &gx, XmNy, &gy, nullptr);
        *x += gx;
        *y += gy;
        w = XtParent(w);
    }
    return w;
}

void RootPoint(Widget w, int x, int y, int *rootX, int *rootY)
{
    /* Ask the server where a realized widget is: the toolkit learns of the
     * window manager's placement only when the ConfigureNotify arrives. */
    int hx = x, hy = y;
    Widget host = WindowedHost(w, &hx, &hy);
    if (host && XtIsRealized(host)) {
        Display *d = XtDisplay(host);
        Window child;
        if (XTranslateCoordinates(d, XtWindow(host), DefaultRootWindow(d), hx, hy, rootX, rootY,
                                  &child))
            return;
    }
    // This fallback runs when the host is unrealized or the server translation fails. It uses the
    // toolkit's own idea of the position, which can lag behind the window manager's placement.
    Position px = 0, py = 0;
    XtTranslateCoords(w, static_cast<Position>(x), static_cast<Position>(y), &px, &py);
    *rootX = px;
    *rootY = py;
}

void MovePointer(int rootX, int rootY)
{
    Display *d = OpenSession().display;
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
    XSync(d, False);
}

void PressButton(int button)
{
    Display *d = OpenSession().display;
    XTestFakeButtonEvent(d, static_cast<unsigned>(button), True, CurrentTime);
    XSync(d, False);
}

void ReleaseButton(int button)
{
    Display *d = OpenSession().display;
    XTestFakeButtonEvent(d, static_cast<unsigned>(button), False, CurrentTime);
    XSync(d, False);
}

void ClickAt(int rootX, int rootY, int button)
{
    MovePointer(rootX, rootY);
    PressButton(button);
    ReleaseButton(button);
}

void ClickWidget(Widget w, int x, int y, int button)
{
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    // A negative x or y means the centre. For a 75 by 25 widget the default point is (37, 12),
    // since integer division rounds down.
    int px = x < 0 ? width / 2 : x, py = y < 0 ? height / 2 : y;
    int rx, ry;
    RootPoint(w, px, py, &rx, &ry);
    MovePointer(rx, ry);
    /* The press goes where the pointer is: make sure the server has it over
     * the widget (a window that was just placed may still be moving). */
    int hx = px, hy = py;
    Widget host = WindowedHost(w, &hx, &hy);
    if (host && XtIsRealized(host)) {
        // The wait lasts at most 2000 ms. Each failed look recomputes the root point, because the
        // window may have moved, and moves the pointer again. The press below follows whether or
        // not the wait succeeded.
        WaitUntil(
            [&] {
                Display *d = XtDisplay(host);
                Window root, child;
                int rootX, rootY, winX, winY;
                unsigned int mask;
                if (!XQueryPointer(d, XtWindow(host), &root, &child, &rootX, &rootY, &winX,
                                   &winY, &mask))
                    return false;
                // Both must hold: the pointer is at the exact point in the host's window, and no
                // other window, such as a child or an overlapping window, is the deepest under it.
                if (winX == hx && winY == hy && blackbox::WindowUnderPointer(d) == XtWindow(host))
                    return true;
                RootPoint(w, px, py, &rx, &ry);
                MovePointer(rx, ry);
                return false;
            },
            2000);
    }
    PressButton(button);
    ReleaseButton(button);
}

void PressKey(KeySym keysym, unsigned int modifiers)
{
    Display *d = OpenSession().display;
    // A keysym that has no key in the current keymap gives keycode 0. The test is marked failed
    // and nothing is pressed.
    KeyCode code = XKeysymToKeycode(d, keysym);
    if (code == 0) {
        ADD_FAILURE_AT(__FILE__, __LINE__);
        return;
    }
    /* A keysym found only in the shifted column needs Shift held. */
    bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != keysym &&
                   XkbKeycodeToKeysym(d, code, 0, 1) == keysym;
    // Only group 0 is consulted. Example: XK_A is level 1 of the key whose level 0 is XK_a, so
    // Shift is added; XK_a itself sits at level 0 and gets no Shift.
    if (shifted)
        modifiers |= ShiftMask;
    // Modifiers are pressed in the order Shift, Control, Alt and released in reverse order, around
    // the single key press and release.
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    if (modifiers & ShiftMask)
        XTestFakeKeyEvent(d, shift, True, CurrentTime);
    if (modifiers & ControlMask)
        XTestFakeKeyEvent(d, control, True, CurrentTime);
    if (modifiers & Mod1Mask)
        XTestFakeKeyEvent(d, alt, True, CurrentTime);
    /* The server holds the press back 2 ms: Motif takes two key presses with
     * the same timestamp for one event and drops the second. */
    XTestFakeKeyEvent(d, code, True, 2);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (modifiers & Mod1Mask)
        XTestFakeKeyEvent(d, alt, False, CurrentTime);
    if (modifiers & ControlMask)
        XTestFakeKeyEvent(d, control, False, CurrentTime);
    if (modifiers & ShiftMask)
        XTestFakeKeyEvent(d, shift, False, CurrentTime);
    // One sync covers the whole sequence, so the server has processed every fake event before the
    // call returns.
    XSync(d, False);
}

void TypeText(const char *text)
{
    // Each character becomes one PressKey. The characters in the switch have keysym names that
    // differ from the character itself. The rest go through XStringToKeysym, using the character
    // as the name; an uppercase letter gets Shift from PressKey.
    for (const char *p = text; *p; ++p) {
        KeySym sym;
        switch (*p) {
        case ' ': sym = XK_space; break;
        case '/': sym = XK_slash; break;
        case '.': sym = XK_period; break;
        case '-': sym = XK_minus; break;
        case '_': sym = XK_underscore; break;
        case '~': sym = XK_asciitilde; break;
        case '\n': sym = XK_Return; break;
        default: {
            char one[2] = {*p, 0};
            sym = XStringToKeysym(one);
        }
        }
        PressKey(sym);
    }
}

unsigned long PixelAt(Window window, int x, int y)
{
    Display *d = OpenSession().display;
    // Reads a 1 by 1 image at the point, across all planes. ~0UL stands for a failed read.
    XImage *image = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0UL;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

unsigned long RgbAt(Window window, int x, int y)
{
    Display *d = OpenSession().display;
    XColor color;
    color.pixel = PixelAt(window, x, y);
    XQueryColor(d, DefaultColormap(d, DefaultScreen(d)), &color);
    // XColor channels are 16-bit, and keeping each channel's top byte packs them as 0xRRGGBB.
    // Example: red 0xFFFF, green 0x8080 and blue 0 give 0xFF8000.
    return ((color.red >> 8) << 16) | ((color.green >> 8) << 8) | (color.blue >> 8);
}

unsigned long NamedPixel(const char *name)
{
    Display *d = OpenSession().display;
    XColor exact, screen;
    // screen receives the colour the server actually allocated, and its pixel is what PixelAt
    // reads back. The result is ~0UL when the name cannot be looked up or allocated.
    if (!XAllocNamedColor(d, DefaultColormap(d, DefaultScreen(d)), name, &screen, &exact))
        return ~0UL;
    return screen.pixel;
}

// Opens the session first so the warning handler is installed before anything is collected. Once
// the capture is destroyed, warnings go to stderr again.
WarningCapture::WarningCapture()
{
    OpenSession();
    capturedWarnings = new std::vector<std::string>();
}

WarningCapture::~WarningCapture()
{
    delete capturedWarnings;
    capturedWarnings = nullptr;
}

const std::vector<std::string> &WarningCapture::Messages() const
{
    // The reference is valid only while this capture lives, because the destructor frees the list.
    return *capturedWarnings;
}

bool WarningCapture::Contains(const std::string &text) const
{
    // Matches whole messages only; a message that merely contains the text does not count.
    for (const std::string &m : *capturedWarnings)
        if (m == text)
            return true;
    return false;
}

} // namespace xtest
