/* Windows.h: the one window finder of the black-box tests. It looks at a
 * running program the way a user or the system can: its top-level windows and
 * their properties, the tree of its windows with their places and whether they
 * are shown, their pixels, clicks through XTest, and the text a user can
 * select and paste (PRIMARY). Nothing reaches into the program's widgets.
 *
 * The helpers use a private connection to $DISPLAY of their own, so they never
 * steal events from a toolkit session of the test; input goes through XTest
 * (XTestSupport.h). */
#ifndef VONTARO_TEST_WINDOWS_H
#define VONTARO_TEST_WINDOWS_H

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace blackbox {

/* The private connection (opened on first use; the program exits with a
 * message when there is no display). */
Display *BlackBoxDisplay();

/* ---- Top-level windows ---- */

/* A client's top-level window, a window carrying WM_CLASS or a title found
 * anywhere under the root (also inside the window manager's frames), is
 * looked for by these: every non-empty (non-zero) field must match exactly. */
struct WindowMatch {
    std::string wmName;
    std::string instance;
    std::string wmClass;
    Window transientFor = 0;
};
/* A viewable top-level window that matches now, or 0. (Toolkit programs also
 * own an unmapped window with the same WM_CLASS, the client leader; it is
 * never returned.) */
Window FindTopLevel(const WindowMatch &match);
/* Waits at most timeoutMs for one. */
Window WaitForTopLevel(const WindowMatch &match, int timeoutMs = 10000);

/* ---- Windows of a program ---- */

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
/* A window's place: in its parent's coordinates (inside the border) and in
 * the root's; whether it is viewable. False when the window is gone. */
struct Placement {
    Rect inParent;
    Rect onRoot;
    bool viewable = false;
};
bool PlacementOf(Window w, Placement *placement);
bool Viewable(Window w);
/* The children of a window, bottom of the stacking order first; empty when
 * it is gone. */
std::vector<Window> ChildrenOf(Window w);
/* Waits until the window is viewable, or no longer viewable (or gone). */
bool WaitForViewable(Window w, int timeoutMs = 5000);
bool WaitForGone(Window w, int timeoutMs = 5000);

/* A text property (WM_NAME...) as a string, "" when absent; a format-32
 * property as an array of values (_MOTIF_WM_HINTS...), empty when absent. */
std::string GetTextProperty(Window w, const char *property);
std::vector<long> GetLongProperty(Window w, const char *property);

/* The window manager's frame around a client window: its ancestor that is a
 * child of the root (the window itself when it is not reparented). */
Window FrameOf(Window w);
/* Moves a top-level window that reaches past an edge of the screen back
 * onto it, as a user would drag it, and waits until it is there: only what is
 * on the screen can be captured. */
bool KeepOnScreen(Window client, int timeoutMs = 5000);
/* Sends WM_DELETE_WINDOW, as the window manager's Close does. */
void SendDeleteWindow(Window client);
/* Gives the keyboard focus to the window and raises its frame, then waits
 * until the server reports the focus at or below it. */
bool FocusWindow(Window client, int timeoutMs = 5000);

/* ---- Input and output as a user has them ---- */

/* The deepest window under the pointer on a connection: the one a button
 * press reaches. */
Window WindowUnderPointer(Display *display);

/* Clicks at a point of the window (its centre by default), once the server
 * has the pointer over it; false when the window is gone or not shown. */
bool ClickWindow(Window w, int button = 1, int x = -1, int y = -1);

/* The pixels of a window's area as the server shows them. */
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;  /* row by row */
    unsigned long At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool operator==(const Image &other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};
bool Capture(Window w, Image *image);
/* A capture taken once two in a row agree: the program has finished drawing.
 * service, when given, runs before each look: the event loop of a window of
 * this very process, which draws only while its events are handled. */
bool CaptureSettled(Window w, Image *image, int timeoutMs = 5000,
                    const std::function<void()> &service = nullptr);

/* Selects the whole text of a one-line text field with a triple click and
 * reads it from the PRIMARY selection, as a user would copy it to paste it
 * elsewhere. The click gives the field the keyboard focus. */
bool ReadTextField(Window field, std::string *text, int timeoutMs = 5000,
                   std::string *error = nullptr);

} // namespace blackbox

#endif
