/* ShowError.cpp: reports a failure of the installation in the modal error
 * dialog. Called by Install and Extract; the wizard stays where it was. */
#include "CompoundString.h"
#include "Installer.h"

#include <Xm/MessageB.h>

void ShowError(const char *message)
{
    CompoundString text(message);
    XtVaSetValues(errorDialog, XmNmessageString, text.get(), nullptr);
    /* Managing a dialog that is already up only replaces its text. */
    XtManageChild(errorDialog);
}
