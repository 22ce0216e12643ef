/* Navigation.cpp: moving between the wizard's pages, the default button of
 * each page and the keyboard accelerators of the hidden accelerator menu. */
#include "Installer.h"

#include <Xm/Xm.h>

#include <stdint.h>
#include <stdlib.h>

/* Entries of the accelerator menu, in the order the start-up creates them. */
enum AcceleratorEntry { ReturnEntry, CancelEntry, BackEntry, AcceptEntry, FinishEntry };

/* Called by Accept and the A key: the text field keeps what was typed on the
 * page, and the frame's title label must be drawn over the frame again. */
void GoToPage2(Widget, XtPointer, XtPointer) noexcept
{
    XtManageChild(page2Form);
    XtUnmanageChild(page1Form);
    XRaiseWindow(XtDisplay(page2DirLabel), XtWindow(page2DirLabel));
    XRaiseWindow(XtDisplay(page2Buttons), XtWindow(page2Buttons));
    FocusDefault(nullptr, nullptr, nullptr);
}

void GoToPage1(Widget, XtPointer, XtPointer) noexcept
{
    XtManageChild(page1Form);
    XtUnmanageChild(page2Form);
    FocusDefault(nullptr, nullptr, nullptr);
}

void Quit(Widget, XtPointer, XtPointer) noexcept
{
    exit(0);
}

/* The default button of the page shown; page 3 has none. */
static Widget ShownPageDefault()
{
    if (XtIsManaged(page1Form))
        return page1Default;
    if (XtIsManaged(page2Form))
        return page2Default;
    return nullptr;
}

/* Return: the default button's callbacks run directly, so the button does
 * not flash; page 3 has no default and nothing happens there. */
void ActivateDefault(Widget, XtPointer, XtPointer) noexcept
{
    if (Widget button = ShownPageDefault())
        XtCallCallbacks(button, XmNactivateCallback, nullptr);
}

/* Called after every page switch: the page's default button takes the focus,
 * wherever the user had left it. */
void FocusDefault(Widget, XtPointer, XtPointer) noexcept
{
    if (Widget button = ShownPageDefault())
        XmProcessTraversal(button, XmTRAVERSE_CURRENT);
}

/* The menu's accelerators catch their keys anywhere on the card form, before
 * the focused widget sees them; the destination field gets its keys back. */
void KeyAccelerator(Widget, XtPointer clientData, XtPointer) noexcept
{
    Widget textField = nullptr;
    if (dirComboBox)
        XtVaGetValues(dirComboBox, "textField", &textField, nullptr);
    if (textField && XmGetFocusWidget(toplevel) == textField) {
        XEvent *keyPress = XtLastEventProcessed(XtDisplay(toplevel));
        if (keyPress)
            XtDispatchEventToWidget(textField, keyPress);
        return;
    }

    bool page1Shown = XtIsManaged(page1Form);
    bool page2Shown = !page1Shown && XtIsManaged(page2Form);
    switch (static_cast<int>(reinterpret_cast<intptr_t>(clientData))) {
    case ReturnEntry:
        ActivateDefault(nullptr, nullptr, nullptr);
        break;
    case CancelEntry:
        if (page1Shown || page2Shown)
            Quit(nullptr, nullptr, nullptr);
        break;
    case BackEntry:
        if (page2Shown)
            GoToPage1(nullptr, nullptr, nullptr);
        break;
    case AcceptEntry:
        if (page1Shown)
            GoToPage2(nullptr, nullptr, nullptr);
        break;
    case FinishEntry:
        if (page2Shown)
            Install(nullptr, nullptr, nullptr);
        break;
    default:
        break;
    }
}
