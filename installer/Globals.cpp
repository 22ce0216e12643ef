/* Globals.cpp: the installer's shared window state; Installer.h says who sets
 * and who reads each of them. */
#include "Installer.h"

char **savedArgv = nullptr;
XtAppContext appContext = nullptr;
Widget toplevel = nullptr;
Widget errorDialog = nullptr;
Widget page1Form = nullptr;
Widget page2Form = nullptr;
Widget page3Form = nullptr;
Widget page1Default = nullptr;
Widget page2Default = nullptr;
Widget dirComboBox = nullptr;
Widget page2DirLabel = nullptr;
Widget page2Buttons = nullptr;
Widget progressBar = nullptr;
GC progressGC = nullptr;
XFontStruct *progressFont = nullptr;
float progressPercent = 0.0f;
int lastFillWidth = 0;
Pixmap logoPixmap = None;
