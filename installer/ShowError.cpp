/* ShowError.cpp: the modal error dialog and ShowError, which reports a
 * failure of the installation in it. Called by Install and Extract; the
 * wizard stays where it was. */
#include "CompoundString.h"
#include "Installer.h"
#include "UserLocale.h"

#include <Xm/MessageB.h>

/* Only OK remains; it hides the dialog through the message box's own
 * automatic unmanaging. The style and the fixed size are given at creation:
 * set afterwards, the fixed size makes the dialog shell read its window
 * manager hints back from the server. */
void CreateErrorDialog()
{
    Arg args[2];
    Cardinal n = 0;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL); n++;
    XtSetArg(args[n], XmNnoResize, True); n++;
    errorDialog = XmCreateErrorDialog(toplevel, const_cast<char *>("ErrorDialog"), args, n);
    XtVaSetValues(XtParent(errorDialog), XmNtitle, "Error", nullptr);
    XtUnmanageChild(XmMessageBoxGetChild(errorDialog, XmDIALOG_HELP_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(errorDialog, XmDIALOG_CANCEL_BUTTON));
}

void ShowError(const char *message)
{
    ChooseFontsForPathText(XmMessageBoxGetChild(errorDialog, XmDIALOG_MESSAGE_LABEL), message);
    CompoundString text(message);
    XtVaSetValues(errorDialog, XmNmessageString, text.Get(), nullptr);
    /* Managing a dialog that is already up only replaces its text. */
    XtManageChild(errorDialog);
}
