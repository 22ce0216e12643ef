/* minimal-shell.cpp: the yardstick of the start-up benchmark: the least a
 * Motif program does before its window is up. It takes up the user's locale
 * as the installer does, initialises the toolkit, puts an empty form into a
 * 489 x 350 application shell, maps it and waits in the event loop until it
 * is killed or closed. */
#include "UserLocale.h"

#include <Xm/Form.h>
#include <Xm/Xm.h>

int main(int argc, char **argv)
{
    TakeUpUserLocale();
    XtAppContext app;
    Widget shell = XtVaAppInitialize(&app, "MinimalShell", nullptr, 0, &argc, argv, nullptr,
                                     XmNwidth, 489, XmNheight, 350, XmNtitle, "Minimal Shell",
                                     nullptr);
    XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    XtRealizeWidget(shell);
    XtAppMainLoop(app);
    return 0;
}
