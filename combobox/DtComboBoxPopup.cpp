/* DtComboBoxPopup.cpp: the combo box's interaction: its actions, keyboard
 * navigability, posting the list under the widget with menu-like grabs,
 * taking it down, and the callbacks a pick or the text field fires. */
#include "DtComboBoxP.h"
#include "XtText.h"

#include <X11/ShellP.h>
#include <Xm/List.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>

#include <cstring>

/* Motif's grab and shell helpers; they are exported by libXm but its
 * installed headers do not declare them. */
extern "C" {
int _XmGrabPointer(Widget widget, int ownerEvents, unsigned int eventMask, int pointerMode,
                   int keyboardMode, Window confineTo, Cursor cursor, Time time);
int _XmGrabKeyboard(Widget widget, int ownerEvents, int pointerMode, int keyboardMode,
                    Time time);
void _XmAddGrab(Widget widget, Boolean exclusive, Boolean springLoaded);
void _XmRemoveGrab(Widget widget);
Boolean _XmShellIsExclusive(Widget widget);
}

/* Set while a pointer button that went down in a posted list has not come up;
 * one flag for every combo box, as only one list can be posted at a time. */
static int listButtonDown = 0;

static void UnpostItemList(Widget combo);
static void ReportTypedText(DtComboBoxPart *part);

/* ---- helpers ---- */

/* Xt's own record of whether the shell is popped up, which stays right even
 * when the pick callbacks run in the middle of taking the list down. */
static Boolean ShellIsPoppedUp(Widget shell)
{
    return shell && reinterpret_cast<ShellWidget>(shell)->shell.popped_up;
}

static Window WindowOrNone(Widget w)
{
    return (w && XtIsRealized(w)) ? XtWindow(w) : None;
}

/* Position and size of the popup: under the widget, over its bottom margin
 * band; narrowed at the right screen edge and shortened at the bottom. A
 * widget whose left edge lies beyond the right screen edge (or whose bottom
 * lies below the screen) would leave no room at all: the list then keeps its
 * full size and ends at that screen edge instead, so it stays usable. */
static void PlacePopup(int rootX, int rootY, int wantWidth, int wantHeight, int screenWidth,
                       int screenHeight, int *x, int *y, int *width, int *height)
{
    struct Axis {
        int origin, want, screen;
        int *place, *size;
    } axes[] = {{rootX, wantWidth, screenWidth, x, width},
                {rootY, wantHeight, screenHeight, y, height}};
    for (Axis &a : axes) {
        int size = a.want > 0 ? a.want : 1;
        int place = a.origin;
        if (place + size > a.screen)
            size = a.screen - place;
        if (size <= 0) {
            size = a.want > a.screen ? a.screen : a.want;
            if (size <= 0)
                size = 1;
            place = a.screen - size;
        }
        *a.place = place;
        *a.size = size;
    }
}

/* ---- navigability ---- */

XmNavigability ComboWidgetNavigable(Widget w) noexcept
{
    XmManagerWidget manager = reinterpret_cast<XmManagerWidget>(w);
    if (!w->core.sensitive || !w->core.ancestor_sensitive || !manager->manager.traversal_on)
        return XmNOT_NAVIGABLE;
    XmNavigationType navigation = manager->manager.navigation_type;
    if (navigation == XmSTICKY_TAB_GROUP || navigation == XmEXCLUSIVE_TAB_GROUP ||
        (navigation == XmTAB_GROUP && !_XmShellIsExclusive(w))) {
        /* The text form hands the focus on to its text field; the label form
         * takes it itself and shows the focus ring. */
        return IsTextForm(ComboPart(w)) ? XmDESCENDANTS_TAB_NAVIGABLE : XmTAB_NAVIGABLE;
    }
    return XmDESCENDANTS_NAVIGABLE;
}

/* ---- posting and taking down ---- */

/* The arrow's activateCallback and the work of ComboBoxActivate; w is the
 * arrow (or whatever asked), combo the combo box. */
void PostItemList(Widget, XtPointer combo, XtPointer) noexcept
{
    Widget cb = static_cast<Widget>(combo);
    DtComboBoxPart *part = ComboPart(cb);
    if (ShellIsPoppedUp(part->popupShell))
        return;

    XmStringTable items;
    int count;
    ReadListItems(part->list, &items, &count);
    if (IsTextForm(part))
        ReportTypedText(part);
    if (!items || count <= 0)
        return;

    Display *display = XtDisplay(cb);
    int screen = DefaultScreen(display);
    int screenWidth = DisplayWidth(display, screen);
    int screenHeight = DisplayHeight(display, screen);

    if (XtHasCallbacks(cb, DtNmenuPostCallback) == XtCallbackHasSome) {
        XmAnyCallbackStruct data = {COMBO_REASON_MENU_POST, nullptr};
        XtCallCallbacks(cb, DtNmenuPostCallback, &data);
    }

    Position rootX = 0, rootY = 0;
    XtTranslateCoords(cb, 0, 0, &rootX, &rootY);
    int top = rootY + static_cast<int>(cb->core.height) - static_cast<int>(part->marginHeight);
    int wantWidth = part->popupWidth > cb->core.width ? part->popupWidth : cb->core.width;
    int x, y, width, height;
    PlacePopup(rootX, top, wantWidth, part->popupHeight, screenWidth, screenHeight, &x, &y,
               &width, &height);
    XtVaSetValues(part->popupShell, XmNx, static_cast<Position>(x), XmNy,
                  static_cast<Position>(y), XmNwidth, static_cast<Dimension>(width), XmNheight,
                  static_cast<Dimension>(height), nullptr);

    part->poppedUp = True;
    XtPopup(part->popupShell, XtGrabNone);
    Cursor cursor = XmGetMenuCursor(display);
    _XmGrabPointer(part->popupShell, True, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                   cursor, CurrentTime);
    _XmGrabKeyboard(part->list, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    _XmAddGrab(part->popupShell, True, True);
    XDefineCursor(display, XtWindow(part->popupShell), cursor);
}

/* Takes the list down and releases every grab that posting made. A list
 * already down is left alone: Xt warns about removing a grab it does not hold. */
static void UnpostItemList(Widget combo)
{
    DtComboBoxPart *part = ComboPart(combo);
    if (!ShellIsPoppedUp(part->popupShell))
        return;
    part->poppedUp = False;
    XtPopdown(part->popupShell);
    XtUngrabPointer(part->popupShell, CurrentTime);
    XtUngrabKeyboard(part->list, CurrentTime);
    _XmRemoveGrab(part->popupShell);
    if (IsTextForm(part))
        XmProcessTraversal(part->textField, XmTRAVERSE_CURRENT);
}

/* ---- typed text ---- */

/* Called before posting in the text form: text the user typed that differs
 * from the current item is reported as an activation, so it is not lost
 * silently when a pick replaces it. */
static void ReportTypedText(DtComboBoxPart *part)
{
    XmStringTable items;
    int count;
    ReadListItems(part->list, &items, &count);
    char *value = nullptr;
    XtVaGetValues(part->textField, XmNvalue, &value, nullptr);
    XtText typed(value);
    bool hasCurrent = items && part->selectedPosition >= 0 && part->selectedPosition < count;
    XtText current(hasCurrent ? FirstSegmentText(items[part->selectedPosition]) : nullptr);

    if (current.Get() && typed.Get() && std::strcmp(current.Get(), typed.Get()) == 0)
        return;
    if (!current.Get() && !typed.Get())
        return;
    XmAnyCallbackStruct data = {XmCR_ACTIVATE, nullptr};
    XtCallCallbacks(part->textField, XmNactivateCallback, &data);
}

/* The text of the first text segment as a new string the caller frees with
 * XtFree, or NULL when the string has none. */
char *FirstSegmentText(XmString string)
{
    XmStringContext context = nullptr;
    if (!string || !XmStringInitContext(&context, string))
        return nullptr;
    Holder<XmStringContext, XmStringFreeContext> walk(context);
    for (;;) {
        unsigned int length = 0;
        XtPointer value = nullptr;
        XmStringComponentType type = XmStringGetNextTriple(walk.Get(), &length, &value);
        XtText component(static_cast<char *>(value));
        if (type == XmSTRING_COMPONENT_END)
            return nullptr;
        if (type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT) {
            /* The component's bytes carry no terminator of their own. */
            char *text = XtMalloc(length + 1);
            if (length)
                std::memcpy(text, component.Get(), length);
            text[length] = '\0';
            return text;
        }
    }
}

/* ---- event handlers and list callbacks ---- */

/* With the exclusive spring-loaded grab, Xt hands presses anywhere else in
 * the application to the shell, and the pointer grab brings those outside it;
 * only the list and its scroll bars keep the list posted. */
void OnShellPress(Widget shell, XtPointer combo, XEvent *event, Boolean *) noexcept
{
    Widget cb = static_cast<Widget>(combo);
    DtComboBoxPart *part = ComboPart(cb);
    Widget horizontal = nullptr, vertical = nullptr;
    XtVaGetValues(XtParent(part->list), XmNhorizontalScrollBar, &horizontal,
                  XmNverticalScrollBar, &vertical, nullptr);
    Window keep[] = {WindowOrNone(part->list), WindowOrNone(horizontal), WindowOrNone(vertical)};
    if (!ShellIsPoppedUp(shell))
        return;
    for (Window w : keep)
        if (w != None && event->xbutton.window == w)
            return;
    UnpostItemList(cb);
}

/* Runs before the list's own translations, so a release takes the list down
 * before the list reports its selection. Only crossings the pointer really
 * made count: the crossings that a grab itself produces (ours here, or another
 * client's) would otherwise answer each grab with an ungrab and back, forever. */
void OnListEvent(Widget list, XtPointer combo, XEvent *event, Boolean *) noexcept
{
    DtComboBoxPart *part = ComboPart(static_cast<Widget>(combo));
    switch (event->type) {
    case ButtonPress:
        listButtonDown = 1;
        break;
    case ButtonRelease:
        UnpostItemList(static_cast<Widget>(combo));
        listButtonDown = 0;
        break;
    case EnterNotify:
        /* Inside the list the pointer is free, so the list tracks it itself. */
        if (event->xcrossing.mode == NotifyNormal && !listButtonDown)
            XtUngrabPointer(part->popupShell, CurrentTime);
        break;
    case LeaveNotify:
        if (event->xcrossing.mode == NotifyNormal && ShellIsPoppedUp(part->popupShell) &&
            !listButtonDown)
            _XmGrabPointer(list, True, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                           XmGetMenuCursor(XtDisplay(list)), CurrentTime);
        break;
    case FocusOut:
        if (ShellIsPoppedUp(part->popupShell)) {
            _XmGrabKeyboard(list, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            XtSetKeyboardFocus(list, None);
        }
        break;
    default:
        break;
    }
}

/* The list's defaultActionCallback and browseSelectionCallback. A browse
 * selection while posted only changes the shown item; the pick is reported
 * once the list is down. */
void OnListSelect(Widget list, XtPointer combo, XtPointer callData) noexcept
{
    Widget cb = static_cast<Widget>(combo);
    DtComboBoxPart *part = ComboPart(cb);
    XmListCallbackStruct *pick = static_cast<XmListCallbackStruct *>(callData);

    part->selectedPosition = pick->item_position - 1;
    XmStringTable items;
    int count;
    ReadListItems(list, &items, &count);
    XmString shown = nullptr;
    if (items && part->selectedPosition >= 0 && part->selectedPosition < count)
        shown = items[part->selectedPosition];
    if (IsTextForm(part))
        ShowItemInText(part, shown);
    else
        ShowItemInLabel(part, shown, False);

    if (pick->reason == XmCR_DEFAULT_ACTION)
        UnpostItemList(cb);
    if (!ShellIsPoppedUp(part->popupShell) &&
        XtHasCallbacks(cb, DtNselectionCallback) == XtCallbackHasSome) {
        DtComboBoxSelectData data = {COMBO_REASON_SELECT, pick->event, pick->item,
                                     part->selectedPosition};
        XtCallCallbacks(cb, DtNselectionCallback, &data);
    }
}

/* ---- relays from the text field ---- */

static void RelayTo(XtPointer combo, const char *callbackName, XtPointer callData)
{
    Widget cb = static_cast<Widget>(combo);
    if (XtHasCallbacks(cb, callbackName) == XtCallbackHasSome)
        XtCallCallbacks(cb, callbackName, callData);
}

void RelayLosingFocus(Widget, XtPointer combo, XtPointer callData) noexcept
{
    RelayTo(combo, DtNlosingFocusCallback, callData);
}

void RelayActivate(Widget, XtPointer combo, XtPointer callData) noexcept
{
    RelayTo(combo, DtNactivateCallback, callData);
}

void RelayFocus(Widget, XtPointer combo, XtPointer callData) noexcept
{
    RelayTo(combo, DtNfocusCallback, callData);
}

/* ---- actions, which the class's action table names ---- */

void ComboBoxFocusIn(Widget w, XEvent *, String *, Cardinal *) noexcept
{
    PaintFocusRing(w, False);
}

void ComboBoxFocusOut(Widget w, XEvent *, String *, Cardinal *) noexcept
{
    PaintFocusRing(w, True);
}

/* Bound on the combo box and, with a parameter, on the label of the label
 * form; only the parameter's presence tells the two apart. */
void ComboBoxActivate(Widget w, XEvent *, String *, Cardinal *numParams) noexcept
{
    Widget combo = (numParams && *numParams > 0) ? XtParent(w) : w;
    PostItemList(ComboPart(combo)->arrowButton, combo, nullptr);
}

/* Bound on the list, whose userData is its combo box. */
void ComboBoxKbdCancel(Widget w, XEvent *, String *, Cardinal *) noexcept
{
    XtPointer combo = nullptr;
    XtVaGetValues(w, XmNuserData, &combo, nullptr);
    if (combo)
        UnpostItemList(static_cast<Widget>(combo));
}
