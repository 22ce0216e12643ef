/* XTestSupport.h: helpers for in-process tests on the private X server: open
 * the toolkit, wait for conditions with a bound, drive widgets through the
 * XTest extension, read pixels and capture toolkit warnings. */
#ifndef VONTARO_XTEST_SUPPORT_H
#define VONTARO_XTEST_SUPPORT_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace xtest {

/* The toolkit session of a test program: one application context, one display
 * and a realized application shell, opened once per process. */
struct Session {
    XtAppContext app = nullptr;
    Display *display = nullptr;
    Widget shell = nullptr;
};

/* Opens the toolkit on $DISPLAY once per process (later calls return the same
 * session). Fails the whole program with a clear message when no display. */
Session &OpenSession(const char *appClass = "VontaroTest", String *fallback = nullptr);

/* Makes the helpers use a toolkit session that the code under test opened
 * itself (the installer's own initialisation), instead of opening one. Call it
 * before any other helper; later calls return the session already in use. */
Session &AdoptSession(XtAppContext app, Widget shell);

/* Creates a new, unrealized top-level shell of the session for one test. */
Widget CreateTestShell(const char *name, int width, int height);

/* Dispatches every event that is pending now, after a round trip to the server. */
void DrainEvents();

/* Processes events until cond() holds or timeoutMs passes; true when it held.
 * Blocks on the display connection between events, never sleeps blindly. */
bool WaitUntil(const std::function<bool()> &cond, int timeoutMs = 5000);

/* Waits until the widget's window is mapped and viewable and its first
 * expose has been handled. */
bool WaitForViewable(Widget w, int timeoutMs = 5000);

/* Root coordinates of a point inside a widget. */
void RootPoint(Widget w, int x, int y, int *rootX, int *rootY);

/* XTest input. Each call ends with XSync so the server has the events. */
void MovePointer(int rootX, int rootY);
void PressButton(int button);
void ReleaseButton(int button);
void ClickAt(int rootX, int rootY, int button = 1);
void ClickWidget(Widget w, int x = -1, int y = -1, int button = 1); /* -1: centre */
/* Presses and releases a key; shift is added when the keysym needs it. */
void PressKey(KeySym keysym, unsigned int modifiers = 0);
void TypeText(const char *text);

/* Pixel value of a window at (x, y) and the same as 0xRRGGBB. */
unsigned long PixelAt(Window window, int x, int y);
unsigned long RgbAt(Window window, int x, int y);
/* Pixel value of a colour name in the default colour map, for comparisons. */
unsigned long NamedPixel(const char *name);

/* Collects toolkit warnings (XtWarning, XtAppWarningMsg) while it lives. */
class WarningCapture {
public:
    WarningCapture();
    ~WarningCapture();
    const std::vector<std::string> &Messages() const;
    bool Contains(const std::string &text) const;
};

} // namespace xtest

#endif
