/* Windows.cpp: top-level windows, window trees, pixels, clicks and the
 * PRIMARY selection, seen from a private connection to the test display. */
#include "Windows.h"

#include "Files.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>

namespace blackbox {

namespace {

/* Frees what Xlib handed out when the holder goes out of scope. */
struct XFreeHolder {
    // Pass &data to an Xlib call that allocates; the destructor frees it on every return path.
    unsigned char *data = nullptr;
    ~XFreeHolder()
    {
        if (data)
            XFree(data);
    }
};

/* Traps X errors of the private connection (a window that vanished between
 * two requests is normal here) and restores the previous handler. */
int trappedErrors = 0;
int CountError(Display *, XErrorEvent *)
{
    ++trappedErrors;
    // Returning lets the program go on; Xlib's default handler would end it on the first error.
    return 0;
}
class ErrorTrap {
public:
    explicit ErrorTrap(Display *display) : display_(display)
    {
        // Syncing first makes errors of earlier requests reach the old handler instead of this
        // count. Traps nest: an inner one zeroes the shared count and, on leaving, puts CountError
        // back, so an outer Failed() counts only errors since then.
        XSync(display_, False);
        trappedErrors = 0;
        previous_ = XSetErrorHandler(CountError);
    }
    ~ErrorTrap()
    {
        // The sync delivers errors of this scope's requests to CountError before the old handler
        // returns.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    bool Failed()
    {
        // Replies and errors of requests still queued are collected before the count is read.
        XSync(display_, False);
        return trappedErrors != 0;
    }

private:
    Display *display_;
    int (*previous_)(Display *, XErrorEvent *);
};

/* What is known of a top-level window while they are searched. */
struct TopLevel {
    Window window = 0;
    std::string wmName;     /* WM_NAME (the title) */
    std::string instance;   /* WM_CLASS, first part: the program's resource name */
    std::string wmClass;    /* WM_CLASS, second part: the application class */
    Window transientFor = 0;
    bool viewable = false;  /* mapped, with every ancestor mapped */
};

Atom AtomOf(const char *name)
{
    // Atoms are interned on the shared test connection and created when missing.
    return XInternAtom(BlackBoxDisplay(), name, False);
}

bool ViewableOn(Display *display, Window w)
{
    XWindowAttributes attributes;
    // IsViewable needs the window and every ancestor mapped; a window that no longer exists is not
    // viewable.
    return XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable;
}

void CollectTopLevels(Display *display, Window w, std::vector<TopLevel> *found)
{
    XClassHint hint = {nullptr, nullptr};
    bool classed = XGetClassHint(display, w, &hint);
    std::string title = GetTextProperty(w, "WM_NAME");
    /* A client names itself by WM_CLASS, or at least by its title (a
     * resource name too long for the property leaves only the title). */
    if (classed || !title.empty()) {
        TopLevel top;
        top.window = w;
        top.instance = hint.res_name ? hint.res_name : "";
        top.wmClass = hint.res_class ? hint.res_class : "";
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        top.wmName = title;
        Window owner = 0;
        if (XGetTransientForHint(display, w, &owner))
            top.transientFor = owner;
        top.viewable = ViewableOn(display, w);
        found->push_back(top);
    }
    // The walk covers the whole tree, parents before their children, so a client is reached even
    // when it sits inside another window.
    for (Window child : ChildrenOf(w))
        CollectTopLevels(display, child, found);
}

bool Matches(const TopLevel &top, const WindowMatch &match)
{
    // An empty string or a zero transientFor matches anything: a match giving only wmClass accepts
    // any title and instance.
    return (match.wmName.empty() || match.wmName == top.wmName) &&
           (match.instance.empty() || match.instance == top.instance) &&
           (match.wmClass.empty() || match.wmClass == top.wmClass) &&
           (match.transientFor == 0 || match.transientFor == top.transientFor);
}

bool IsAtOrBelow(Display *display, Window w, Window ancestor)
{
    // Climbs parent by parent: true on reaching ancestor, even when ancestor is the root; false at
    // the root, for 0, or when a window is gone.
    while (w != 0) {
        if (w == ancestor)
            return true;
        Window root, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (w == root)
            return false;
        w = parent;
    }
    return false;
}

/* Reads a property of our window, following the INCR transfer that the
 * toolkit uses for large selection values. */
bool ReadSelectionProperty(Display *display, Window me, Atom property, long long deadline,
                           std::string *value)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    XFreeHolder data;
    // Deleting the property as it is read (True) is what tells an INCR owner to send its next
    // chunk; the length is counted in 32-bit units.
    if (XGetWindowProperty(display, me, property, 0, 0x1000000, True, AnyPropertyType, &type,
                           &format, &count, &after, &data.data) != Success)
        return false;
    // A plain reply is the value itself; INCR means it arrives in chunks.
    if (type != AtomOf("INCR")) {
        value->assign(reinterpret_cast<char *>(data.data), count);
        return true;
    }
    value->clear();
    for (;;) {
        XEvent event;
        // deadline is an absolute time on fixtures::NowMs's clock.
        long long left = deadline - fixtures::NowMs();
        if (left <= 0)
            return false;
        if (!XCheckTypedWindowEvent(display, me, PropertyNotify, &event)) {
            // With no event queued, wait at most 20 ms for data on the connection, then look
            // again.
            struct pollfd ready = {ConnectionNumber(display), POLLIN, 0};
            poll(&ready, 1, static_cast<int>(left < 20 ? left : 20));
            continue;
        }
        // Our own deletions also raise PropertyNotify; only a new value of this property is a
        // chunk.
        if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
            continue;
        XFreeHolder chunk;
        if (XGetWindowProperty(display, me, property, 0, 0x1000000, True, AnyPropertyType,
                               &type, &format, &count, &after, &chunk.data) != Success)
            return false;
        // An empty chunk ends the transfer.
        if (count == 0)
            return true;
        value->append(reinterpret_cast<char *>(chunk.data), count);
    }
}

void SetError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

} // namespace

Display *BlackBoxDisplay()
{
    // One connection, opened from DISPLAY on first use and kept for the life of the program;
    // without a server the program exits with status 2.
    static Display *display = nullptr;
    if (!display) {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "Black-box tests need an X server: run them through make test "
                                 "(tools/with-xserver.sh sets DISPLAY).\n");
            std::exit(2);
        }
    }
    return display;
}

Window FindTopLevel(const WindowMatch &match)
{
    Display *display = BlackBoxDisplay();
    std::vector<TopLevel> found;
    {
        // The trap covers the whole walk, since windows may vanish while it runs.
        ErrorTrap trap(display);
        CollectTopLevels(display, DefaultRootWindow(display), &found);
    }
    // The first viewable match in tree order wins; 0 when none is found.
    for (const TopLevel &top : found)
        if (top.viewable && Matches(top, match))
            return top.window;
    return 0;
}

Window WaitForTopLevel(const WindowMatch &match, int timeoutMs)
{
    Window found = 0;
    // 0 when no match is shown within timeoutMs.
    fixtures::WaitFor([&] { return (found = FindTopLevel(match)) != 0; }, timeoutMs);
    return found;
}

bool PlacementOf(Window w, Placement *placement)
{
    Display *display = BlackBoxDisplay();
    ErrorTrap trap(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, w, &attributes))
        return false;
    Window child;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    // attributes.x and y give the corner outside the border; adding border_width gives the inside
    // corner, from which XTranslateCoordinates also measures: at x 10 with a 2-pixel border,
    // inParent.x is 12.
    placement->inParent = {attributes.x + attributes.border_width,
                           attributes.y + attributes.border_width, attributes.width,
                           attributes.height};
    placement->onRoot = {x, y, attributes.width, attributes.height};
    placement->viewable = attributes.map_state == IsViewable;
    // An error trapped during either query also makes the placement fail.
    return !trap.Failed();
}

bool Viewable(Window w)
{
    Display *display = BlackBoxDisplay();
    ErrorTrap trap(display);
    return ViewableOn(display, w);
}

std::vector<Window> ChildrenOf(Window w)
{
    Display *display = BlackBoxDisplay();
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    ErrorTrap trap(display);
    // XQueryTree lists the children bottom of the stack first; a vanished window gives none.
    if (XQueryTree(display, w, &root, &parent, &children, &count))
        found.assign(children, children + count);
    if (children)
        XFree(children);
    return found;
}

bool WaitForViewable(Window w, int timeoutMs)
{
    return fixtures::WaitFor([&] { return Viewable(w); }, timeoutMs);
}

bool WaitForGone(Window w, int timeoutMs)
{
    // An unmapped window counts as gone, as does a destroyed one.
    return fixtures::WaitFor([&] { return !Viewable(w); }, timeoutMs);
}

std::string GetTextProperty(Window w, const char *property)
{
    Display *display = BlackBoxDisplay();
    ErrorTrap trap(display);
    XTextProperty text = {nullptr, 0, 0, 0};
    // The bytes come as stored, with no conversion; a missing property or window gives an empty
    // string.
    if (!XGetTextProperty(display, w, &text, AtomOf(property)) || !text.value)
        return "";
    std::string value(reinterpret_cast<char *>(text.value), text.nitems);
    XFree(text.value);
    return value;
}

std::vector<long> GetLongProperty(Window w, const char *property)
{
    Display *display = BlackBoxDisplay();
    ErrorTrap trap(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    XFreeHolder data;
    std::vector<long> values;
    // Only format-32 properties, which Xlib hands out as longs, and at most 1024 of them; anything
    // else gives an empty list.
    if (XGetWindowProperty(display, w, AtomOf(property), 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data.data) != Success ||
        format != 32 || !data.data)
        return values;
    const long *longs = reinterpret_cast<const long *>(data.data);
    values.assign(longs, longs + count);
    return values;
}

Window FrameOf(Window w)
{
    Display *display = BlackBoxDisplay();
    ErrorTrap trap(display);
    Window current = w;
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            return w;
        if (children)
            XFree(children);
        // The ancestor just below the root: a reparenting window manager's frame, else w itself; w
        // too when a query fails.
        if (parent == root || parent == 0)
            return current;
        current = parent;
    }
}

bool KeepOnScreen(Window client, int timeoutMs)
{
    Display *display = BlackBoxDisplay();
    int screenWidth = DisplayWidth(display, DefaultScreen(display));
    int screenHeight = DisplayHeight(display, DefaultScreen(display));
    // True only when the whole window lies inside the screen: on a 1024-wide screen a 100-wide
    // window at x 1000 is off.
    auto onScreen = [&](const Placement &place) {
        return place.onRoot.x >= 0 && place.onRoot.y >= 0 &&
               place.onRoot.x + place.onRoot.width <= screenWidth &&
               place.onRoot.y + place.onRoot.height <= screenHeight;
    };
    Placement place;
    if (!PlacementOf(client, &place))
        return false;
    if (onScreen(place))
        return true;
    {
        /* The window manager's frame adds a title bar and borders: leave room. */
        ErrorTrap trap(display);
        XMoveWindow(display, client, 40, 60);
    }
    // The move is asked once; the wait checks that the window really ends inside the screen.
    return fixtures::WaitFor([&] { return PlacementOf(client, &place) && onScreen(place); },
                             timeoutMs);
}

void SendDeleteWindow(Window client)
{
    Display *display = BlackBoxDisplay();
    ErrorTrap trap(display);
    XClientMessageEvent message = {};
    message.type = ClientMessage;
    message.window = client;
    message.message_type = AtomOf("WM_PROTOCOLS");
    message.format = 32;
    message.data.l[0] = static_cast<long>(AtomOf("WM_DELETE_WINDOW"));
    message.data.l[1] = CurrentTime;
    XSendEvent(display, client, False, NoEventMask, reinterpret_cast<XEvent *>(&message));
    XFlush(display);
}

bool FocusWindow(Window client, int timeoutMs)
{
    Display *display = BlackBoxDisplay();
    {
        ErrorTrap trap(display);
        // Raising the frame keeps other windows from covering the client.
        XRaiseWindow(display, FrameOf(client));
        XSetInputFocus(display, client, RevertToParent, CurrentTime);
    }
    /* The program moves the focus on to one of its own subwindows. */
    return fixtures::WaitFor(
        [&] {
            ErrorTrap trap(display);
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            // The focus counts as taken when it is on the client or any window inside it, never
            // PointerRoot.
            return focus != PointerRoot && IsAtOrBelow(display, focus, client);
        },
        timeoutMs);
}

Window WindowUnderPointer(Display *display)
{
    Window current = DefaultRootWindow(display);
    for (;;) {
        Window root, child = 0;
        int rootX, rootY, x, y;
        unsigned int mask;
        // Each step descends into the child holding the pointer until there is none: the deepest
        // window under it.
        if (!XQueryPointer(display, current, &root, &child, &rootX, &rootY, &x, &y, &mask) ||
            child == 0)
            return current;
        current = child;
    }
}

bool ClickWindow(Window w, int button, int x, int y)
{
    Display *display = BlackBoxDisplay();
    Placement place;
    if (!PlacementOf(w, &place) || !place.viewable)
        return false;
    // A negative x or y means the middle, in the window's own coordinates: 200 by 50 gives 100,
    // 25.
    int px = x < 0 ? place.onRoot.width / 2 : x, py = y < 0 ? place.onRoot.height / 2 : y;
    /* The press goes where the pointer is: make sure the server has it over
     * the window (a window that was just placed may still be moving). */
    bool over = fixtures::WaitFor(
        [&] {
            ErrorTrap trap(display);
            if (!PlacementOf(w, &place))
                return false;
            // The pointer is moved again on each try, to the window's current place, until the
            // window under it is w or inside w, for up to 2 seconds.
            XTestFakeMotionEvent(display, DefaultScreen(display), place.onRoot.x + px,
                                 place.onRoot.y + py, CurrentTime);
            XSync(display, False);
            return IsAtOrBelow(display, WindowUnderPointer(display), w);
        },
        2000);
    if (!over)
        return false;
    // Press and release follow at once, wherever the pointer now is.
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XSync(display, False);
    return true;
}

bool Capture(Window w, Image *image)
{
    Display *display = BlackBoxDisplay();
    ErrorTrap trap(display);
    XWindowAttributes attributes;
    // Only viewable windows are read, since XGetImage fails on unmapped ones.
    if (!XGetWindowAttributes(display, w, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage *shot = XGetImage(display, w, 0, 0, unsigned(attributes.width),
                             unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!shot)
        return false;
    image->width = attributes.width;
    image->height = attributes.height;
    // Raw pixel values, row by row: pixel (x, y) is at y * width + x.
    image->pixels.resize(size_t(image->width) * size_t(image->height));
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            image->pixels[size_t(y) * size_t(image->width) + size_t(x)] = XGetPixel(shot, x, y);
    XDestroyImage(shot);
    return !trap.Failed();
}

bool CaptureSettled(Window w, Image *image, int timeoutMs, const std::function<void()> &service)
{
    Image previous;
    bool havePrevious = false;
    return fixtures::WaitFor(
        [&] {
            // service runs before each capture, so the caller can act between captures.
            if (service)
                service();
            Image now;
            if (!Capture(w, &now))
                return false;
            // The first capture can never settle; the image is stored only when two captures in a
            // row are equal.
            bool settled = havePrevious && now == previous;
            previous = now;
            havePrevious = true;
            if (settled)
                *image = now;
            return settled;
        },
        timeoutMs);
}

bool ReadTextField(Window field, std::string *text, int timeoutMs, std::string *error)
{
    Display *display = BlackBoxDisplay();
    Placement place;
    if (!PlacementOf(field, &place) || !place.viewable) {
        SetError(error, "the text field is not shown");
        return false;
    }
    /* With the window focused first, the window manager passes every click
     * on; a triple click selects the whole line and the field takes over
     * PRIMARY. The clicks are paced 40 ms apart, inside the multi-click time. */
    Window top = FrameOf(field);
    // The focus result is not checked; the click that follows decides.
    FocusWindow(top, timeoutMs);
    if (!ClickWindow(field)) {
        SetError(error, "cannot click into the text field");
        return false;
    }
    // With the click from ClickWindow, two more press-release pairs make three; each press waits
    // 40 ms first.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(display, 1, True, 40);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XSync(display, False);
    if (!fixtures::WaitFor([&] { return XGetSelectionOwner(display, XA_PRIMARY) == field; },
                           timeoutMs)) {
        SetError(error, "the text field did not take the selection");
        return false;
    }
    // A 1x1 window, never mapped, created once and kept, receives the selection and its property
    // events.
    static Window me = 0;
    if (!me) {
        me = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(display, me, PropertyChangeMask);
    }
    /* The request reaches the program after the three clicks, so the answer
     * is the selection they made. */
    Atom property = AtomOf("VONTARO_PRIMARY");
    // UTF8_STRING is asked first; an owner refusing it answers with no property (0) and STRING is
    // tried. No answer at all, or a failed read, ends the attempts.
    for (const char *target : {"UTF8_STRING", "STRING"}) {
        XConvertSelection(display, XA_PRIMARY, AtomOf(target), property, me, CurrentTime);
        XEvent event;
        bool answered = fixtures::WaitFor(
            [&] { return XCheckTypedWindowEvent(display, me, SelectionNotify, &event) != 0; },
            timeoutMs);
        if (!answered)
            break;
        if (event.xselection.property == 0)
            continue;
        // Each wait and the read each get the whole timeoutMs.
        if (ReadSelectionProperty(display, me, property, fixtures::NowMs() + timeoutMs, text))
            return true;
        break;
    }
    SetError(error, "no answer to the request for the selection");
    return false;
}

} // namespace blackbox
