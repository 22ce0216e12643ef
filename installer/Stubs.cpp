/* Stubs.cpp: placeholders while the installer is being written; each routine
 * moves to its own file. */
#include "Installer.h"

char **savedArgv;
XtAppContext appContext;
Widget toplevel, errorDialog, page1Form, page2Form, page3Form, page1Default, page2Default,
    dirComboBox, page2DirLabel, page2Buttons, progressBar;
GC progressGC;
XFontStruct *progressFont;
float progressPercent;
int lastFillWidth;
Pixmap logoPixmap;

void BuildInstallerWindow(int *, char **) {}
void ShowError(const char *) {}
void BuildLicensePage(Widget) {}
void BuildDestinationPage(Widget) {}
void BuildProgressPage(Widget) {}
void DrawProgress(Widget, XtPointer, XtPointer) {}
bool Extract(char *) { return false; }
void WriteSeedFile() {}
