/* ShowError.cpp: the modal error dialog and ShowError, which reports a
 * failure of the installation in it. Called by Install and Extract; the
 * wizard stays where it was. */
#include "CompoundString.h"
#include "Installer.h"

#include <Xm/MessageB.h>

/* Only OK remains; it hides the dialog through the message box's own
 * automatic unmanaging. */
void CreateErrorDialog()
{
    errorDialog = XmCreateErrorDialog(toplevel, const_cast<char *>("ErrorDialog"), nullptr, 0);
    XtVaSetValues(XtParent(errorDialog), XmNtitle, "Error", nullptr);
    XtVaSetValues(errorDialog,
                  XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL,
                  XmNnoResize, True,
                  nullptr);
    XtUnmanageChild(XmMessageBoxGetChild(errorDialog, XmDIALOG_HELP_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(errorDialog, XmDIALOG_CANCEL_BUTTON));
}

void ShowError(const char *message)
{
    CompoundString text(message);
    XtVaSetValues(errorDialog, XmNmessageString, text.Get(), nullptr);
    /* Managing a dialog that is already up only replaces its text. */
    XtManageChild(errorDialog);
}
