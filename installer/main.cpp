/* main.cpp: the installer's entry point: build the window unmapped, show it
 * complete in one step, then leave everything to the toolkit's event loop. */
#include "InheritedSignals.h"
#include "Installer.h"
#include "UserLocale.h"

/* The mark by which mkpackage knows an installer image from any other
 * program. Kept by the link that drops unreferenced sections, and by strip,
 * as it is retained and lies in an allocated section. */
[[gnu::used, gnu::retain]] static const char imageMark[] = "VONTARO7-INSTALLER-IMAGE";

int main(int argc, char **argv)
{
    savedArgv = argv;
    OpenMissingStandardStreams();
    /* Before the toolkit runs: the file unpacked is the one started, and
     * root's fonts are the system's. */
    OpenRunningPackage();
    UseSystemFontConfiguration();
    /* Before the toolkit runs: the programs started later get these back. */
    RecordInheritedSignals();
    PassRefusedRootProperties();
    TakeUpUserLocale(InternToolkitAtoms);
    BuildInstallerWindow(&argc, argv);
    XMapWindow(XtDisplay(toplevel), XtWindow(toplevel));
    XtAppMainLoop(appContext);
    return 0;
}
