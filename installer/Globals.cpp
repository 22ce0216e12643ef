/* Globals.cpp: the installer's shared window state; Installer.h says who sets
 * and who reads each of them. */
#include "Installer.h"

/* The program's arguments, the package file as the process started, and as
 * Install checked it. */
char **savedArgv = nullptr;
int runningPackage = -1;
int packageDescriptor = -1;

/* The toolkit, the window and its error dialog. */
XtAppContext appContext = nullptr;
Widget toplevel = nullptr;
Widget errorDialog = nullptr;
Pixmap logoPixmap = None;

/* The pages, whose forms tell which one is shown, and their default buttons. */
Widget page1Form = nullptr;
Widget page2Form = nullptr;
Widget page3Form = nullptr;
Widget page1Default = nullptr;
Widget page2Default = nullptr;

/* What the installation and the navigation reach on the destination page. */
Widget dirComboBox = nullptr;
Widget page2DirLabel = nullptr;
Widget page2Buttons = nullptr;

/* The progress bar and what draws it. */
Widget progressBar = nullptr;
GC progressGC = nullptr;
XFontStruct *progressFont = nullptr;
float progressPercent = 0.0f;
int lastFillWidth = 0;
