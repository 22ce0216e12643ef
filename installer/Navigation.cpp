/* Navigation.cpp: which wizard page is shown and every move between pages:
 * Accept and Back, the switch to the progress page, Cancel, and the default
 * button of the page shown. */
#include "Installer.h"

#include <Xm/Xm.h>

#include <stdlib.h>

/* Page 1 is looked at first, then page 2; the forms are the only record of
 * the page shown. */
WizardPage ShownPage()
{
    if (XtIsManaged(page1Form))
        return Page1;
    if (XtIsManaged(page2Form))
        return Page2;
    return Page3;
}

/* Called by Accept and the A key: the text field keeps what was typed on the
 * page, and the frame's title label must be drawn over the frame again. Once
 * Install has begun, page 2 stays until page 3 replaces it, or until Install
 * returns with a refusal: the window is serviced during root's walk. */
void GoToPage2(Widget, XtPointer, XtPointer) noexcept
{
    if (InstallationRunning())
        return;
    XtManageChild(page2Form);
    XtUnmanageChild(page1Form);
    XRaiseWindow(XtDisplay(page2DirLabel), XtWindow(page2DirLabel));
    XRaiseWindow(XtDisplay(page2Buttons), XtWindow(page2Buttons));
    FocusDefault(nullptr, nullptr, nullptr);
}

void GoToPage1(Widget, XtPointer, XtPointer) noexcept
{
    if (InstallationRunning())
        return;
    XtManageChild(page1Form);
    XtUnmanageChild(page2Form);
    FocusDefault(nullptr, nullptr, nullptr);
}

/* Page 3 is never left: it stays until the launcher replaces the process. */
void ShowProgressPage()
{
    XtUnmanageChild(page2Form);
    XtManageChild(page3Form);
}

void Quit(Widget, XtPointer, XtPointer) noexcept
{
    exit(0);
}

/* The default button of the page shown; page 3 has none. */
static Widget ShownPageDefault()
{
    switch (ShownPage()) {
    case Page1:
        return page1Default;
    case Page2:
        return page2Default;
    default:
        return nullptr;
    }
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
