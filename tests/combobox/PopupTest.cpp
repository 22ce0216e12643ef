/* PopupTest.cpp: the combo box's popup list driven by real pointer and key
 * input: posting under the widget, picking, taking the list down, the
 * callbacks around it, and that no grab outlives the posting. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "XTestSupport.h"

#include "DtComboBoxP.h"

#include <X11/ShellP.h>
#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>

#include <poll.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Item texts in list order, so the zero-based position a callback reports indexes straight into
// this array: "charlie" is position 2.
const char *const itemTexts[] = {"alpha",  "bravo",  "charlie", "delta", "echo",
                                 "foxtrot", "golf",  "hotel",   "india", "juliet",
                                 "kilo",   "lima"};
// The number of entries in itemTexts; the edge tests build from this and then add one more item.
const int itemTotal = 12;

/* What the combo box's callbacks saw, in the order they came. */
struct CallRecord {
    // Callback names in arrival order, so a test can check both which callbacks ran and their
    // sequence, e.g. {"activate", "menuPost"}.
    std::vector<std::string> order;
    // -1 until OnActivate runs, so a reason check can't pass without the callback.
    int activateReason = -1;
    // Starts as a non-null value that is never a real event, so EXPECT_EQ(nullptr, activateEvent)
    // passes only if the callback ran and reported no event.
    XEvent *activateEvent = reinterpret_cast<XEvent *>(1);
    // Filled in by OnActivate from ShellUp; the typed-text test uses it to prove the activate came
    // before the list went up.
    bool activatedWhilePosted = false;
    int menuPostReason = -1;
    // Same non-null starting value as activateEvent, so a null check proves the menu-post callback
    // reported no event.
    XEvent *menuPostEvent = reinterpret_cast<XEvent *>(1);
    int selectReason = -1;
    // Starts at a value no reported position takes, so a test expecting zero-based position 0
    // can't pass on the default.
    int selectPosition = -2;
    std::string selectText;
    // Must be set before the callbacks fire, because OnActivate and OnSelection call ShellUp on
    // it.
    Widget combo = nullptr;
};

// Converts an XmString to a std::string through its first segment; a null result from
// FirstSegmentText becomes "", and the buffer is released with XtFree.
std::string TextOf(XmString s)
{
    char *text = FirstSegmentText(s);
    std::string result = text ? text : "";
    XtFree(text);
    return result;
}

// Reads the Xt shell's own popped_up flag on the combo box's popup shell, which is separate from
// the combo box's poppedUp field; WaitUnposted waits on both.
bool ShellUp(Widget combo)
{
    Widget shell = ComboPart(combo)->popupShell;
    return reinterpret_cast<ShellWidget>(shell)->shell.popped_up;
}

// Records the activate reason and event, and whether the list was posted at that moment.
void OnActivate(Widget, XtPointer client, XtPointer call)
{
    auto *record = static_cast<CallRecord *>(client);
    auto *data = static_cast<XmAnyCallbackStruct *>(call);
    record->order.push_back("activate");
    record->activateReason = data->reason;
    record->activateEvent = data->event;
    record->activatedWhilePosted = ShellUp(record->combo);
}

// Records the menu-post reason and event; every posting test expects exactly one "menuPost" entry.
void OnMenuPost(Widget, XtPointer client, XtPointer call)
{
    auto *record = static_cast<CallRecord *>(client);
    auto *data = static_cast<XmAnyCallbackStruct *>(call);
    record->order.push_back("menuPost");
    record->menuPostReason = data->reason;
    record->menuPostEvent = data->event;
}

// Logs "select-while-posted" instead of "select" when the popup shell is still up, so tests can
// tell a pick reported during posting from one reported after the list came down.
void OnSelection(Widget, XtPointer client, XtPointer call)
{
    auto *record = static_cast<CallRecord *>(client);
    auto *data = static_cast<DtComboBoxSelectData *>(call);
    record->order.push_back(ShellUp(record->combo) ? "select-while-posted" : "select");
    record->selectReason = data->reason;
    record->selectPosition = data->item_position;
    record->selectText = TextOf(data->item);
}

// Counts how often one callback name appears in the record; WaitUntil polls it to wait for a
// select or activate to arrive.
int Count(const CallRecord &record, const std::string &name)
{
    int n = 0;
    for (const std::string &s : record.order)
        n += s == name;
    return n;
}

/* A window of another client on the same display: while any grab of the
 * test's own client survives, pointer and key events meant for it are
 * diverted, so it shows whether the grabs are really gone. */
class OtherClient {
public:
    // Opens a second connection to the default display, so its window belongs to a different
    // client than the test application; if the open fails, every later query in
    // ReceivesPointerAndKeyboard answers false.
    OtherClient()
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        XSetWindowAttributes attributes;
        // Override-redirect keeps a window manager from moving the window away from the fixed
        // point that Centre and ReceivesPointerAndKeyboard click on.
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | KeyPressMask;
        // A 100x100 window at (1170, 900); its centre (1220, 950) is the point that ClickAt and
        // Centre use.
        window = XCreateWindow(display, DefaultRootWindow(display), 1170, 900, 100, 100, 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWEventMask, &attributes);
        // Raised and synced so the window is mapped and on top before any test clicks into it.
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~OtherClient()
    {
        if (display)
            XCloseDisplay(display);
    }

    /* Clicks into the window and types into it; true when both arrived. */
    bool ReceivesPointerAndKeyboard()
    {
        // Without a connection there is nothing to receive input, so the check fails rather than
        // passing.
        if (!display)
            return false;
        XRaiseWindow(display, window);
        XSync(display, False);
        // Drops queued events from earlier tests, so only input caused by this click and key can
        // satisfy WaitFor.
        Discard();
        xtest::ClickAt(1220, 950);
        // If the application still held a pointer grab, the press would go to the application and
        // this would time out.
        if (!WaitFor(ButtonPress))
            return false;
        // Focus is moved explicitly because clicking does not give an override-redirect window the
        // keyboard focus; a surviving keyboard grab would still divert the key press.
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        xtest::PressKey(XK_k);
        return WaitFor(KeyPress);
    }

    /* Whether some other client holds the pointer grabbed: asks for a grab
     * itself and gives it straight back when it gets it. */
    bool PointerGrabbedElsewhere()
    {
        // Event mask 0 and no confine window or cursor: the grab only probes whether the server
        // would allow one.
        int status = XGrabPointer(display, window, False, 0, GrabModeAsync, GrabModeAsync, None,
                                  None, CurrentTime);
        if (status == GrabSuccess)
            XUngrabPointer(display, CurrentTime);
        XSync(display, False);
        // Only AlreadyGrabbed counts; other failure statuses, such as GrabNotViewable, are
        // reported as not grabbed.
        return status == AlreadyGrabbed;
    }

    /* A point inside the window, outside the application. */
    void Centre(int *x, int *y) const
    {
        *x = 1220;
        *y = 950;
    }

    // Reads and throws away every event already queued on this connection.
    void Discard()
    {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }

private:
    // Polls for up to five seconds for an event of the given type on this window.
    bool WaitFor(int type)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            // Lets the application process its own events on each round, so it keeps answering
            // while this client waits, e.g. to take down its list or release grabs.
            xtest::DrainEvents();
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == type && event.xany.window == window)
                    return true;
            }
            // Sleeps up to 20 ms or until this connection has data, so the loop checks the
            // deadline without spinning.
            struct pollfd pfd = {ConnectionNumber(display), POLLIN, 0};
            poll(&pfd, 1, 20);
        }
        return false;
    }

    Display *display = nullptr;
    Window window = 0;
};

/* Xvfb's keymap has no Select key, and Motif binds its virtual keys to
 * keycodes once, when the toolkit first meets the display: so before any test
 * runs, an unused keycode becomes the Select key a real keyboard would have. */
class SelectKeyEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Its own connection, changing the server's keymap before the toolkit binds virtual keys.
        display = XOpenDisplay(nullptr);
        // Nothing to do when the display can't be opened or already has a Select key.
        if (!display || XKeysymToKeycode(display, XK_Select) != 0)
            return;
        int low = 0, high = 0, perCode = 0;
        XDisplayKeycodes(display, &low, &high);
        KeySym *map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1,
                                          &perCode);
        // Searches from the highest keycode downward and stops at the first one whose keysyms are
        // all NoSymbol.
        for (int code = high; code >= low && !spare; --code) {
            bool unused = true;
            for (int i = 0; i < perCode; ++i)
                unused = unused && map[(code - low) * perCode + i] == NoSymbol;
            if (unused)
                spare = static_cast<KeyCode>(code);
        }
        XFree(map);
        if (!spare)
            return;
        KeySym select[] = {XK_Select};
        // Gives the spare keycode exactly one keysym, Select; XSync makes the change reach the
        // server before any test starts.
        XChangeKeyboardMapping(display, spare, 1, select, 1);
        XSync(display, False);
    }
    /* The key stays: the window manager answers every keymap change by
     * grabbing its keys anew, which only the end of the server should cut short. */
    void TearDown() override
    {
        if (!display)
            return;
        // Closes only the connection; the mapping is left in place, as the comment above explains.
        XCloseDisplay(display);
    }

private:
    // Kept open from SetUp until TearDown.
    Display *display = nullptr;
    KeyCode spare = 0;
};

// Registered during static initialisation, so gtest runs SetUp before the first test; gtest owns
// the environment object, and the pointer is kept only to hold the registration.
const ::testing::Environment *const selectKey =
    ::testing::AddGlobalTestEnvironment(new SelectKeyEnvironment);

struct RootBox {
    int x = 0, y = 0, width = 0, height = 0;
};

/* Where the server has a widget's window, in root coordinates. */
RootBox ServerBox(Widget w)
{
    Display *d = XtDisplay(w);
    RootBox box;
    Window child;
    // Translates the window's origin to root coordinates, so a position the window manager chose
    // is taken into account.
    XTranslateCoordinates(d, XtWindow(w), DefaultRootWindow(d), 0, 0, &box.x, &box.y, &child);
    XWindowAttributes attributes;
    XGetWindowAttributes(d, XtWindow(w), &attributes);
    box.width = attributes.width;
    // Size comes from the server's window attributes, not from the Xt core fields.
    box.height = attributes.height;
    return box;
}

/* Clicks a point of a widget (-1: its centre) where the server has it: Xt
 * learns a managed shell's place from the window manager only later. */
void ClickOn(Widget w, int x = -1, int y = -1)
{
    // A box at (100, 50) sized 80x20 with default arguments is clicked at (140, 60).
    RootBox box = ServerBox(w);
    xtest::ClickAt(box.x + (x < 0 ? box.width / 2 : x), box.y + (y < 0 ? box.height / 2 : y));
}

class PopupTest : public ::testing::Test {
protected:
    // One other client serves the whole suite, so its window stays mapped across all tests.
    static void SetUpTestSuite() { other = new OtherClient(); }
    static void TearDownTestSuite()
    {
        delete other;
        other = nullptr;
    }

    // Destroys each test's shell and drains events, so the destruction is processed before the
    // next test builds.
    void TearDown() override
    {
        if (shell)
            XtDestroyWidget(shell);
        // Without this, a destroy left pending could let the next test see the old windows.
        xtest::DrainEvents();
    }

    /* A managed shell holding a push button and, right of it, the combo box:
     * the list posted below the combo box never covers the button. */
    void Build(int type, int items, std::vector<Arg> extra = {})
    {
        // A 420x60 shell holding a horizontal row, so the button and the combo box sit side by
        // side.
        shell = xtest::CreateTestShell("popuptest", 420, 60);
        Widget row = XtVaCreateManagedWidget("row", xmRowColumnWidgetClass, shell,
                                             XmNorientation, XmHORIZONTAL, nullptr);
        button = XtVaCreateManagedWidget("other", xmPushButtonWidgetClass, row, nullptr);
        // Uses the first `items` texts; 0 builds an empty combo box.
        CreateCombo(row, type, std::vector<const char *>(itemTexts, itemTexts + items), extra);
        XtRealizeWidget(shell);
        // Waiting for the combo box to be viewable means later ServerBox and ClickOn calls see its
        // real place.
        ASSERT_TRUE(xtest::WaitForViewable(combo));
    }

    /* An override-redirect shell at a chosen place: nothing moves it. */
    void BuildAt(int x, int y, std::vector<Arg> extra = {})
    {
        // Override-redirect, so the window manager leaves the shell at (x, y), even off screen for
        // the "beyond" cases; BuildAt doesn't wait for mapping, and the edge test does that
        // itself.
        shell = XtVaAppCreateShell("edgetest", "VontaroTest", topLevelShellWidgetClass,
                                   xtest::OpenSession().display, XmNoverrideRedirect, True, XmNx,
                                   x, XmNy, y, nullptr);
        std::vector<const char *> texts(itemTexts, itemTexts + itemTotal);
        /* Wider than the combo box, so the list is too. */
        texts.push_back("an item long enough to make the list wider than the combo box");
        // The list gets itemTotal + 1 entries, so with the long extra item it is wider than the
        // combo box.
        CreateCombo(shell, COMBO_TYPE_TEXT, texts, extra);
        XtRealizeWidget(shell);
    }

    void CreateCombo(Widget parent, int type, const std::vector<const char *> &texts,
                     const std::vector<Arg> &extra)
    {
        std::vector<XmString> strings;
        for (const char *text : texts)
            strings.push_back(XmStringCreateLocalized(const_cast<char *>(text)));
        int items = static_cast<int>(strings.size());
        // Four fixed resources; any extra arguments go after them.
        std::vector<Arg> args(4);
        XtSetArg(args[0], DtNtype, type);
        XtSetArg(args[1], DtNarrowType, COMBO_ARROW_MOTIF);
        // An empty item list is passed as null with count 0 rather than as a pointer to an empty
        // vector.
        XtSetArg(args[2], DtNitems, items ? strings.data() : nullptr);
        XtSetArg(args[3], DtNitemCount, items);
        args.insert(args.end(), extra.begin(), extra.end());
        combo = QelDtCreateComboBox(parent, const_cast<char *>("combo"), args.data(),
                                    static_cast<Cardinal>(args.size()));
        for (XmString s : strings)
            XmStringFree(s);
        XtManageChild(combo);
        // Set before the callbacks are added, because they read record->combo.
        calls.combo = combo;
        // Every callback gets the fixture's CallRecord as client data, so the record lives as long
        // as the test does.
        XtAddCallback(combo, DtNactivateCallback, OnActivate, &calls);
        XtAddCallback(combo, DtNmenuPostCallback, OnMenuPost, &calls);
        XtAddCallback(combo, DtNselectionCallback, OnSelection, &calls);
    }

    // The combo box's instance part, read directly for fields such as list, textField, popupShell
    // and selectedPosition.
    DtComboBoxPart *Part() const { return ComboPart(combo); }

    // The text field's current string, e.g. "alpha" right after Build, released with XtFree once
    // copied.
    std::string Shown() const
    {
        char *value = XmTextFieldGetString(Part()->textField);
        std::string s = value;
        XtFree(value);
        return s;
    }

    /* Clicks the arrow and waits until the list is on screen. */
    bool PostByArrow()
    {
        ClickOn(Part()->arrowButton);
        // Both the shell's popped_up flag and the list's viewability are needed before item bounds
        // or server boxes are read.
        return xtest::WaitUntil([this] { return ShellUp(combo); }) &&
               xtest::WaitForViewable(Part()->list);
    }

    bool WaitUnposted()
    {
        // Waits until both the Xt shell flag and the combo box's own poppedUp are false, so no
        // half-finished take-down passes.
        return xtest::WaitUntil([this] { return !ShellUp(combo) && !Part()->poppedUp; });
    }

    /* Root point in the middle of the list's item at a one-based position. */
    void ItemPoint(int position, int *x, int *y)
    {
        Position bx = 0, by = 0;
        Dimension bw = 0, bh = 0;
        // XmListPosToBounds counts positions from 1 and returns bounds relative to the list.
        ASSERT_TRUE(XmListPosToBounds(Part()->list, position, &bx, &by, &bw, &bh));
        // With the list at root (300, 200) and an item at (2, 40) sized 100x18, the point is (352,
        // 249).
        RootBox list = ServerBox(Part()->list);
        *x = list.x + bx + bw / 2;
        *y = list.y + by + bh / 2;
    }

    /* Label form: clicks the label to post the list, then the item at a
     * one-based position; true once the pick has been reported. */
    bool PickThroughLabel(int position)
    {
        // In the label form there is no arrow; a click on the label posts the list.
        ClickOn(Part()->labelWidget);
        if (!xtest::WaitUntil([this] { return ShellUp(combo); }) ||
            !xtest::WaitForViewable(Part()->list))
            return false;
        int x = 0, y = 0;
        ItemPoint(position, &x, &y);
        // The pointer moves into the item first and events are drained, so the list handles the
        // pointer's arrival before the press, as it would with a real user.
        xtest::MovePointer(x, y);
        xtest::DrainEvents();
        xtest::ClickAt(x, y);
        // Succeeds only once a "select" entry arrives after the list is down; a select during
        // posting is logged under another name.
        return xtest::WaitUntil([this] { return Count(calls, "select") == 1; });
    }

    /* Label form: the string the label shows. */
    std::string LabelShows() const
    {
        XmString shown = nullptr;
        // Motif returns a copy of labelString here, which the caller must free.
        XtVaGetValues(Part()->labelWidget, XmNlabelString, &shown, nullptr);
        std::string text = TextOf(shown);
        XmStringFree(shown);
        return text;
    }

    /* Gives the application's window the keyboard focus as a user would. */
    void FocusTextField()
    {
        // A real click, so focus arrives through the same path as user input rather than being set
        // by a call.
        ClickOn(Part()->textField);
        ASSERT_TRUE(xtest::WaitUntil(
            [this] { return XmGetFocusWidget(Part()->textField) == Part()->textField; }));
    }

    // Shared by all tests in the suite and created in SetUpTestSuite.
    static OtherClient *other;
    Widget shell = nullptr;
    Widget combo = nullptr;
    Widget button = nullptr;
    CallRecord calls;
};

// Null until SetUpTestSuite runs.
OtherClient *PopupTest::other = nullptr;

TEST_F(PopupTest, ArrowPostsListUnderTheWidgetAndEscapeTakesItDown)
{
    Build(COMBO_TYPE_TEXT, itemTotal);
    // The text field takes the focus first, so the test can check that the focus comes back there
    // after Escape.
    FocusTextField();
    ASSERT_TRUE(PostByArrow());

    RootBox widget = ServerBox(combo);
    RootBox popup = ServerBox(Part()->popupShell);
    EXPECT_EQ(widget.x, popup.x);
    // The list overlaps the combo box's bottom margin: with the widget at y 20, height 30 and
    // marginHeight 2, the popup starts at y 48.
    EXPECT_EQ(widget.y + widget.height - Part()->marginHeight, popup.y);
    EXPECT_GE(popup.width, widget.width);
    // The popup's server height matches the popupHeight the combo box worked out.
    EXPECT_EQ(Part()->popupHeight, popup.height);
    Boolean poppedUp = False;
    XtVaGetValues(combo, DtNpoppedUp, &poppedUp, nullptr);
    EXPECT_TRUE(poppedUp);
    EXPECT_EQ(std::vector<std::string>{"menuPost"}, calls.order);
    EXPECT_EQ(COMBO_REASON_MENU_POST, calls.menuPostReason);
    // Posting from the arrow reports its menu-post callback with no event.
    EXPECT_EQ(nullptr, calls.menuPostEvent);

    xtest::PressKey(XK_Escape);
    ASSERT_TRUE(WaitUnposted());
    EXPECT_EQ(0, Count(calls, "select"));
    // Escape leaves the shown text at the first item, which is there from creation.
    EXPECT_EQ("alpha", Shown());
    EXPECT_TRUE(xtest::WaitUntil(
        [this] { return XmGetFocusWidget(Part()->textField) == Part()->textField; }));
    // The other client getting both the click and the key proves neither grab survived the
    // take-down.
    EXPECT_TRUE(other->ReceivesPointerAndKeyboard());
}

TEST_F(PopupTest, ClickOnItemPicksItOnceTheListIsDown)
{
    Build(COMBO_TYPE_TEXT, itemTotal);
    ASSERT_TRUE(PostByArrow());
    int x, y;
    // One-based list position 3 is "charlie", reported later as zero-based 2.
    ItemPoint(3, &x, &y);
    xtest::MovePointer(x, y);
    xtest::DrainEvents();
    xtest::ClickAt(x, y);

    // The select is logged as "select", not "select-while-posted", so the list was already down
    // when it was reported.
    ASSERT_TRUE(xtest::WaitUntil([this] { return Count(calls, "select") == 1; }));
    EXPECT_FALSE(ShellUp(combo));
    // Drains again so a late extra callback would show up in the order checked next.
    xtest::DrainEvents();
    EXPECT_EQ((std::vector<std::string>{"menuPost", "select"}), calls.order);
    EXPECT_EQ(COMBO_REASON_SELECT, calls.selectReason);
    EXPECT_EQ(2, calls.selectPosition);
    EXPECT_EQ("charlie", calls.selectText);
    EXPECT_EQ("charlie", Shown());
    EXPECT_EQ(2, Part()->selectedPosition);
    EXPECT_EQ("charlie", TextOf(Part()->selectedItem));
    EXPECT_TRUE(other->ReceivesPointerAndKeyboard());
}

TEST_F(PopupTest, BrowseSelectionWhilePostedShowsTheItemAndCallsNothing)
{
    Build(COMBO_TYPE_TEXT, itemTotal);
    ASSERT_TRUE(PostByArrow());
    // Down moves the list's browse selection from alpha to bravo; the text field follows while the
    // list stays up.
    xtest::PressKey(XK_Down);
    ASSERT_TRUE(xtest::WaitUntil([this] { return Shown() == "bravo"; }));
    EXPECT_TRUE(ShellUp(combo));
    EXPECT_EQ(1, Part()->selectedPosition);
    // Browsing fires no selection or activate callback, only the earlier menu post.
    EXPECT_EQ(std::vector<std::string>{"menuPost"}, calls.order);

    /* The list's activate key ends the posting with a pick. */
    xtest::PressKey(XK_Return);
    // After Return, the pick arrives as a plain "select" with zero-based position 1.
    ASSERT_TRUE(WaitUnposted());
    ASSERT_TRUE(xtest::WaitUntil([this] { return Count(calls, "select") == 1; }));
    EXPECT_EQ(1, calls.selectPosition);
    EXPECT_EQ(0, Count(calls, "select-while-posted"));
    EXPECT_TRUE(other->ReceivesPointerAndKeyboard());
}

/* Each way of taking the list down without a pick. */
enum class TakeDown { PressOnOtherWidget, PressOnOtherWidgetAfterVisitingList, PressOutsideApplication, Cancel };

// Runs the take-down test once for each TakeDown value.
class PopupTakeDownTest : public PopupTest, public ::testing::WithParamInterface<TakeDown> {};

TEST_P(PopupTakeDownTest, ListGoesDownWithoutPickAndNothingStaysGrabbed)
{
    Build(COMBO_TYPE_TEXT, itemTotal);
    ASSERT_TRUE(PostByArrow());
    switch (GetParam()) {
    case TakeDown::PressOnOtherWidget:
        // A press on the push button beside the combo box, outside the list.
        ClickOn(button);
        break;
    case TakeDown::PressOnOtherWidgetAfterVisitingList: {
        /* In and out again: the list itself now holds the pointer grab. */
        int x, y;
        ItemPoint(2, &x, &y);
        xtest::MovePointer(x, y);
        xtest::DrainEvents();
        // While the pointer is in the list, the other client can still grab the pointer.
        EXPECT_FALSE(other->PointerGrabbedElsewhere()) << "inside the list the pointer is free";
        RootBox away = ServerBox(button);
        xtest::MovePointer(away.x + away.width / 2, away.y + away.height / 2);
        xtest::DrainEvents();
        // Once the pointer is back outside the list, another grab blocks the other client's
        // attempt.
        EXPECT_TRUE(other->PointerGrabbedElsewhere()) << "leaving the list grabs it again";
        ClickOn(button);
        break;
    }
    case TakeDown::PressOutsideApplication: {
        /* Straight from the arrow: the pointer never entered the list. */
        int x, y;
        other->Centre(&x, &y);
        // The press lands on the other client's window, so it leaves the application entirely.
        xtest::ClickAt(x, y);
        break;
    }
    case TakeDown::Cancel:
        xtest::PressKey(XK_Escape);
        break;
    }
    ASSERT_TRUE(WaitUnposted());
    xtest::DrainEvents();
    // None of the four ways fires a select or activate callback.
    EXPECT_EQ(std::vector<std::string>{"menuPost"}, calls.order);
    EXPECT_EQ("alpha", Shown());
    // selectedPosition stays at 0, the first item, which it had before posting.
    EXPECT_EQ(0, Part()->selectedPosition);
    EXPECT_TRUE(other->ReceivesPointerAndKeyboard());
}

// Four instances, one per TakeDown value.
INSTANTIATE_TEST_SUITE_P(Ways, PopupTakeDownTest,
                         ::testing::Values(TakeDown::PressOnOtherWidget,
                                           TakeDown::PressOnOtherWidgetAfterVisitingList,
                                           TakeDown::PressOutsideApplication, TakeDown::Cancel));

TEST_F(PopupTest, PressOnScrollBarKeepsListPosted)
{
    Build(COMBO_TYPE_TEXT, itemTotal);
    ASSERT_TRUE(PostByArrow());
    Widget scrollBar = nullptr;
    // The list's parent is its scrolled window, which owns the vertical scroll bar.
    XtVaGetValues(XtParent(Part()->list), XmNverticalScrollBar, &scrollBar, nullptr);
    ASSERT_NE(nullptr, scrollBar);
    // With twelve items the scroll bar must be managed; otherwise there would be no arrow to
    // click.
    ASSERT_TRUE(XtIsManaged(scrollBar));
    Dimension width = 0, height = 0;
    XtVaGetValues(scrollBar, XmNwidth, &width, XmNheight, &height, nullptr);

    /* The lower arrow of the scroll bar: the list scrolls by one item. */
    ClickOn(scrollBar, width / 2, height - width / 2);
    ASSERT_TRUE(xtest::WaitUntil([this] {
        int top = 0;
        XtVaGetValues(Part()->list, XmNtopItemPosition, &top, nullptr);
        // The top item moves from position 1 to 2, so the press did reach the scroll bar.
        return top == 2;
    }));
    xtest::DrainEvents();
    EXPECT_TRUE(ShellUp(combo));
    EXPECT_TRUE(Part()->poppedUp);
    // A press inside the popup's scroll bar doesn't count as a press outside, so no extra callback
    // fires.
    EXPECT_EQ(std::vector<std::string>{"menuPost"}, calls.order);

    xtest::PressKey(XK_Escape);
    ASSERT_TRUE(WaitUnposted());
    EXPECT_TRUE(other->ReceivesPointerAndKeyboard());
}

TEST_F(PopupTest, EmptyListPostsNothingButReportsTypedTextFirst)
{
    // No items at all.
    Build(COMBO_TYPE_TEXT, 0);
    ClickOn(Part()->arrowButton);
    // With nothing to show, the arrow fires activate instead of posting the list.
    ASSERT_TRUE(xtest::WaitUntil([this] { return Count(calls, "activate") == 1; }));
    xtest::DrainEvents();
    EXPECT_EQ(std::vector<std::string>{"activate"}, calls.order);
    EXPECT_EQ(XmCR_ACTIVATE, calls.activateReason);
    // The activate callback reports reason XmCR_ACTIVATE and no event.
    EXPECT_EQ(nullptr, calls.activateEvent);
    EXPECT_FALSE(ShellUp(combo));
    // Neither the Xt shell nor the combo box's poppedUp flag shows a posting.
    EXPECT_FALSE(Part()->poppedUp);
    EXPECT_TRUE(other->ReceivesPointerAndKeyboard());
}

// name labels the test instance; reported says whether an activate must come before the menu post.
struct TypedCase {
    const char *name;
    const char *typed;   /* appended to the shown item */
    bool reported;
};

/* Test names carry the cases; gtest would otherwise print their raw bytes. */
template <typename Case>
void PrintCase(const Case &c, std::ostream *os)
{
    *os << c.name;
}
// gtest picks this overload when printing a TypedCase, so failures show the case name.
void PrintTo(const TypedCase &c, std::ostream *os) { PrintCase(c, os); }

class PopupTypedTextTest : public PopupTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(PopupTypedTextTest, TextThatDiffersFromTheItemIsReportedBeforePosting)
{
    Build(COMBO_TYPE_TEXT, itemTotal);
    FocusTextField();
    // Position 5 is just after "alpha", so typed text is appended to it.
    XmTextFieldSetInsertionPosition(Part()->textField, 5);
    xtest::TypeText(GetParam().typed);
    std::string expected = std::string("alpha") + GetParam().typed;
    // For typed "x" the text field must read "alphax" before the arrow is clicked.
    ASSERT_TRUE(xtest::WaitUntil([&] { return Shown() == expected; }));

    ASSERT_TRUE(PostByArrow());
    if (GetParam().reported) {
        EXPECT_EQ((std::vector<std::string>{"activate", "menuPost"}), calls.order);
        EXPECT_EQ(XmCR_ACTIVATE, calls.activateReason);
        EXPECT_EQ(nullptr, calls.activateEvent);
        // The activate came while the list was still down, before menuPost.
        EXPECT_FALSE(calls.activatedWhilePosted);
    } else {
        // Unchanged text leaves only the menu post: no activate.
        EXPECT_EQ(std::vector<std::string>{"menuPost"}, calls.order);
    }
    xtest::PressKey(XK_Escape);
    ASSERT_TRUE(WaitUnposted());
}

// The generator's lambda uses each case name as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Typed, PopupTypedTextTest,
                         ::testing::Values(TypedCase{"changed", "x", true},
                                           TypedCase{"unchanged", "", false}),
                         [](const auto &info) { return std::string(info.param.name); });

/* Placement at the screen edges (1280x1024). */
struct EdgeCase {
    const char *name;
    int shellX, shellY;
    // Off-screen combo boxes can't be clicked, so they are posted by calling the action directly.
    bool viaArrow;   /* false: the combo box lies off screen, posted by its action */
};

void PrintTo(const EdgeCase &c, std::ostream *os) { PrintCase(c, os); }

class PopupEdgeTest : public PopupTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(PopupEdgeTest, ListStaysOnScreen)
{
    const EdgeCase &edge = GetParam();
    BuildAt(edge.shellX, edge.shellY);

    Display *d = XtDisplay(combo);
    // Screen size read from the display rather than assumed.
    const int screenWidth = DisplayWidth(d, DefaultScreen(d));
    const int screenHeight = DisplayHeight(d, DefaultScreen(d));
    // The popup's full width is the larger of its computed popupWidth and the combo box's width.
    const int fullWidth = Part()->popupWidth > combo->core.width ? Part()->popupWidth
                                                                 : combo->core.width;
    const int fullHeight = Part()->popupHeight;
    // BuildAt's long item must make the list wider than the combo box, or the horizontal checks
    // test nothing.
    ASSERT_GT(fullWidth, combo->core.width);

    if (edge.viaArrow) {
        ASSERT_TRUE(xtest::WaitForViewable(combo));
        ASSERT_TRUE(PostByArrow());
    } else {
        // Lets the off-screen shell's realization be processed before the action runs.
        xtest::DrainEvents();
        // Posts through the ComboBoxActivate action with no event.
        XtCallActionProc(combo, "ComboBoxActivate", nullptr, nullptr, 0);
        ASSERT_TRUE(xtest::WaitForViewable(Part()->list));
    }
    RootBox widget = ServerBox(combo);
    const int comboX = widget.x;
    // Where the list starts when unclamped: the combo box's bottom minus its margin, as in the
    // first test.
    const int top = widget.y + widget.height - Part()->marginHeight;

    RootBox popup = ServerBox(Part()->popupShell);
    // A combo box starting on screen but too wide to fit keeps its x and is cut at the right edge:
    // with comboX 1050 and fullWidth 300, the width is 230.
    if (comboX + fullWidth > screenWidth && comboX < screenWidth) {
        EXPECT_EQ(comboX, popup.x);
        EXPECT_EQ(screenWidth - comboX, popup.width);
    } else if (comboX >= screenWidth) {
        // A combo box starting past the right edge keeps full width and is moved left: fullWidth
        // 300 gives x 980.
        EXPECT_EQ(screenWidth - fullWidth, popup.x);
        EXPECT_EQ(fullWidth, popup.width);
    }
    // Vertical rule matches: starting on screen, the list is cut at the bottom; starting past it,
    // it's moved up to screenHeight - fullHeight; otherwise it sits at top with full height.
    if (top + fullHeight > screenHeight && top < screenHeight) {
        EXPECT_EQ(top, popup.y);
        EXPECT_EQ(screenHeight - top, popup.height);
    } else if (top >= screenHeight) {
        EXPECT_EQ(screenHeight - fullHeight, popup.y);
        EXPECT_EQ(fullHeight, popup.height);
    } else {
        EXPECT_EQ(top, popup.y);
        EXPECT_EQ(fullHeight, popup.height);
    }
    // Whatever the case, the popup ends within the screen.
    EXPECT_LE(popup.x + popup.width, screenWidth);
    EXPECT_LE(popup.y + popup.height, screenHeight);

    xtest::PressKey(XK_Escape);
    ASSERT_TRUE(WaitUnposted());
}

// Three cases posted by the arrow near the edges, and two with the combo box beyond them, posted
// by the action.
INSTANTIATE_TEST_SUITE_P(
    Edges, PopupEdgeTest,
    ::testing::Values(EdgeCase{"nearRight", 1040, 200, true},
                      EdgeCase{"nearBottom", 100, 900, true},
                      EdgeCase{"nearBottomRight", 1040, 900, true},
                      EdgeCase{"beyondRight", 1300, 200, false},
                      EdgeCase{"beyondBottom", 100, 1040, false}),
    [](const auto &info) { return std::string(info.param.name); });

/* Label form: the combo box itself takes the focus and posts on its keys. */
struct KeyCase {
    const char *name;
    // The key pressed after Tab to post the list.
    KeySym key;
};

void PrintTo(const KeyCase &c, std::ostream *os) { PrintCase(c, os); }

class PopupLabelKeyTest : public PopupTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PopupLabelKeyTest, TabFocusesComboBoxAndKeyPostsList)
{
    Arg ring[1];
    // A red highlight colour, so the focus ring can be told apart from the other pixels.
    XtSetArg(ring[0], XmNhighlightColor, xtest::NamedPixel("#ff0000"));
    Build(COMBO_TYPE_LABEL, itemTotal, {ring[0]});
    /* The push button takes the focus first; Tab leads on to the combo box. */
    ClickOn(button);
    ASSERT_TRUE(xtest::WaitUntil([this] { return XmGetFocusWidget(button) == button; }));
    xtest::PressKey(XK_Tab);
    ASSERT_TRUE(xtest::WaitUntil([this] { return XmGetFocusWidget(combo) == combo; }));
    // Focus is shown once the top-left pixel of the combo box's window turns red.
    ASSERT_TRUE(xtest::WaitUntil([this] { return xtest::RgbAt(XtWindow(combo), 0, 0) == 0xff0000; }));
    int right = combo->core.width - 1, bottom = combo->core.height - 1;
    // The bottom-right pixel is red too, so the ring runs around the whole window.
    EXPECT_EQ(0xff0000UL, xtest::RgbAt(XtWindow(combo), right, bottom));

    Display *d = XtDisplay(combo);
    // Fails at once when the keymap has no keycode for the key; the Select case depends on
    // SelectKeyEnvironment.
    ASSERT_NE(0, XKeysymToKeycode(d, GetParam().key)) << "no key for " << GetParam().name;
    xtest::PressKey(GetParam().key);
    ASSERT_TRUE(xtest::WaitUntil([this] { return ShellUp(combo); }));
    EXPECT_EQ(std::vector<std::string>{"menuPost"}, calls.order);

    xtest::PressKey(XK_Escape);
    ASSERT_TRUE(WaitUnposted());
    EXPECT_TRUE(other->ReceivesPointerAndKeyboard());
}

// Each case names the key it presses.
INSTANTIATE_TEST_SUITE_P(Keys, PopupLabelKeyTest,
                         ::testing::Values(KeyCase{"osfDown", XK_Down},
                                           KeyCase{"osfSelect", XK_Select},
                                           KeyCase{"space", XK_space}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PopupTest, LabelClickPostsAndItemClickShowsItInTheLabel)
{
    Build(COMBO_TYPE_LABEL, itemTotal);
    // One-based position 4 is "delta", reported as zero-based 3.
    ASSERT_TRUE(PickThroughLabel(4));
    EXPECT_EQ(3, calls.selectPosition);
    EXPECT_EQ("delta", LabelShows());
    EXPECT_TRUE(other->ReceivesPointerAndKeyboard());
}

/* Label form with updateLabel False: however the current item changes, the
 * label keeps showing labelString, and selectedItem is that string. */
enum class ItemChange { Pick, Add, Set, Select };

struct UpdateLabelCase {
    const char *name;
    ItemChange change;
    // Zero-based, like the combo box's selectedPosition.
    int expectedPosition;          /* selectedPosition afterwards */
    const char *expectedCurrent;   /* the list's item at that position */
};

void PrintTo(const UpdateLabelCase &c, std::ostream *os) { PrintCase(c, os); }

class PopupFixedLabelTest : public PopupTest,
                            public ::testing::WithParamInterface<UpdateLabelCase> {
protected:
    // Reads the list's item at a zero-based position, or "" when the position is at or past the
    // item count.
    std::string ListItem(int position) const
    {
        XmStringTable items = nullptr;
        int count = 0;
        XtVaGetValues(Part()->list, XmNitems, &items, XmNitemCount, &count, nullptr);
        return position < count ? TextOf(items[position]) : std::string();
    }
};

TEST_P(PopupFixedLabelTest, LabelKeepsShowingLabelString)
{
    const UpdateLabelCase &c = GetParam();
    XmString label = XmStringCreateLocalized(const_cast<char *>("Choose a site"));
    Arg args[2];
    XtSetArg(args[0], DtNupdateLabel, False);
    XtSetArg(args[1], DtNlabelString, label);
    // updateLabel False and a fixed labelString go in as extra arguments after the four base ones.
    Build(COMBO_TYPE_LABEL, itemTotal, {args[0], args[1]});
    XmStringFree(label);
    ASSERT_EQ("Choose a site", LabelShows());

    XmString item = nullptr;
    switch (c.change) {
    case ItemChange::Pick:
        // Position 5 is "echo", zero-based 4.
        ASSERT_TRUE(PickThroughLabel(5));
        EXPECT_EQ("echo", calls.selectText);
        EXPECT_TRUE(other->ReceivesPointerAndKeyboard());
        break;
    case ItemChange::Add:
        item = XmStringCreateLocalized(const_cast<char *>("zulu"));
        // The case expects "zulu" to become the current item at zero-based position 0.
        QelDtComboBoxAddItem(combo, item, 1, True);
        break;
    case ItemChange::Set:
        item = XmStringCreateLocalized(const_cast<char *>("golf"));
        QelDtComboBoxSetItem(combo, item);
        break;
    case ItemChange::Select:
        item = XmStringCreateLocalized(const_cast<char *>("kilo"));
        QelDtComboBoxSelectItem(combo, item);
        break;
    }
    if (item)
        XmStringFree(item);
    xtest::DrainEvents();

    /* The current item did change ... */
    EXPECT_EQ(c.expectedPosition, Part()->selectedPosition);
    // Checks that the current item moved to the expected entry of the list itself.
    EXPECT_EQ(c.expectedCurrent, ListItem(Part()->selectedPosition));
    /* ... and the label did not follow it. */
    EXPECT_EQ("Choose a site", LabelShows());
    EXPECT_EQ("Choose a site", TextOf(Part()->selectedItem));
    // The label, selectedItem and labelString all stay at the fixed string.
    EXPECT_EQ("Choose a site", TextOf(Part()->labelString));
}

// picked, added, set and selected each change the current item in a different way.
INSTANTIATE_TEST_SUITE_P(
    Changes, PopupFixedLabelTest,
    ::testing::Values(UpdateLabelCase{"picked", ItemChange::Pick, 4, "echo"},
                      UpdateLabelCase{"added", ItemChange::Add, 0, "zulu"},
                      UpdateLabelCase{"set", ItemChange::Set, 6, "golf"},
                      UpdateLabelCase{"selected", ItemChange::Select, 10, "kilo"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
