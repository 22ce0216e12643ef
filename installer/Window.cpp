/* Window.cpp: builds the installer window while it is still unmapped: the
 * application shell, then in order the logo pixmap, the card form with the
 * accelerator menu and the three pages, the error dialog and the progress
 * bar's drawing resources, each made by the file of its concern. Where the
 * toolkit allows it, the start-up spares the server questions whose answers
 * it can know itself or ask all at once: over a remote display each costs a
 * round trip on the network. */
#include "Installer.h"
#include "ToolkitHome.h"
#include "UserLocale.h"

#include <Xm/Form.h>
#include <Xm/MwmUtil.h>
#include <Xm/Xm.h>

static const char applicationClass[] = "BrisvaleInstaller";
/* No resize handles and no maximize button: the pages are laid out for one size. */
static constexpr long decorations =
    MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU | MWM_DECOR_MINIMIZE;

void BuildInstallerWindow(int *argc, char **argv)
{
    SettleToolkitHome();
    /* The colour conversion is in place before the shell's colours are converted. */
    XtToolkitInitialize();
    InstallColourConverter();
    /* Only the toolkit's standard options are recognised. */
    toplevel = XtVaAppInitialize(&appContext, applicationClass, nullptr, 0, argc,
                                 argv, resources,
                                 XmNmappedWhenManaged, False,
                                 XmNmwmDecorations, decorations,
                                 nullptr);
    UseLocaleFonts(toplevel);
    /* The shell's window exists from here on as a drawable for the logo and the
     * progress GC; it stays unmapped until main maps it, complete. */
    XtRealizeWidget(toplevel);
    MakeLogoPixmap();

    Widget cardForm = XtVaCreateManagedWidget("placeholder", xmFormWidgetClass, toplevel,
                                              nullptr);
    CreateAcceleratorMenu(cardForm);
    BuildLicensePage(cardForm);
    BuildDestinationPage(cardForm);
    BuildProgressPage(cardForm);
    CreateErrorDialog();
    PrepareProgressDrawing();
}
