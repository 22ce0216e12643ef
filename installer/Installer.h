/* Installer.h: the installer's shared window state and the routines that the
 * pages, the navigation and the installation engine call across files. */
#ifndef VONTARO_INSTALLER_H
#define VONTARO_INSTALLER_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

/* ---- Shared globals, never freed: who sets each one, then who reads it ---- */

/* main, first statement. Element 0 names the package file: Install checks
 * it, and Extract opens it when Install kept no descriptor. */
extern char **savedArgv;
/* OpenRunningPackage, from main before the toolkit starts: the package file
 * the process started from, read-only and close-on-exec; -1 when it could not
 * be opened, and in programs that call Install without main;
 * refusedRunningPackage when root was started through the dynamic loader on
 * a file another user could change. Install reads the payload from this
 * file, once element 0 is found to name it still. */
extern int runningPackage;
constexpr int refusedRunningPackage = -2;
/* Install: the package file as it checked it, opened read-only and
 * close-on-exec while element 0 of savedArgv still named it (and named
 * runningPackage, when open); -1 until then. Extract reads the payload from
 * it, so the file checked is the file unpacked. */
extern int packageDescriptor;
/* BuildInstallerWindow, as the toolkit starts; main runs the event loop on
 * it, and Extract's event pump drains pending events through it. */
extern XtAppContext appContext;
/* BuildInstallerWindow; main maps it, MakeLogoPixmap, CreateErrorDialog and
 * PrepareProgressDrawing make their parts on it, KeyAccelerator asks it for
 * the focus widget and the display. */
extern Widget toplevel;
extern Widget errorDialog;        /* CreateErrorDialog ("ErrorDialog"); ShowError */
/* BuildLicensePage ("page1form"); ShownPage, GoToPage1, GoToPage2 */
extern Widget page1Form;
/* BuildDestinationPage ("page2form"); ShownPage, GoToPage1, GoToPage2, and
 * ShowProgressPage, Install's switch to page 3. */
extern Widget page2Form;
extern Widget page3Form;          /* BuildProgressPage ("page3form"); ShowProgressPage */
/* BuildLicensePage ("page1accept") and BuildDestinationPage ("page2finish"),
 * the pages' default buttons; ActivateDefault, FocusDefault */
extern Widget page1Default;
extern Widget page2Default;
/* BuildDestinationPage ("page2dircombobox"); DestinationTextField, through
 * which Install reads the destination and KeyAccelerator hands it its keys. */
extern Widget dirComboBox;
extern Widget page2DirLabel;      /* BuildDestinationPage ("page2dirlabel"); GoToPage2 raises it */
extern Widget page2Buttons;       /* BuildDestinationPage ("page2buttons"); GoToPage2 raises it */
/* BuildProgressPage ("page3progressbar"); Extract redraws it after every chunk
 * and watches its display's connection while it waits. */
extern Widget progressBar;
extern GC progressGC;             /* PrepareProgressDrawing; DrawProgress */
/* PrepareProgressDrawing, or null when the 14-pixel font is missing; DrawProgress */
extern XFontStruct *progressFont;
extern float progressPercent;     /* Extract after every chunk, 0 to 100; DrawProgress */
extern int lastFillWidth;         /* DrawProgress, the fill width it last drew; DrawProgress */
extern Pixmap logoPixmap;         /* MakeLogoPixmap, from logoXpm; CreatePageLogo, every page */

/* ---- Assets compiled into the program: logoXpm, licenseText, resources ---- */

#include "Assets.h"

/* ---- Start-up and error reporting ---- */

/* Opens /dev/null on each of the standard descriptors 0, 1 and 2 that the
 * installer was started without, before anything else takes their numbers:
 * otherwise the X connection becomes standard error and every warning
 * written there corrupts it. main calls it before the toolkit starts. */
void OpenMissingStandardStreams();
/* Opens runningPackage: /proc/self/exe, the file the kernel runs, unless the
 * process was started through the dynamic loader (AT_BASE is 0) or /proc is
 * not there; then element 0 of savedArgv, which root opens only when it and
 * the way to it pass OnlyRootCanChange. */
void OpenRunningPackage();
/* As root (effective uid 0, or one that is not the real uid): makes a
 * fontconfig configuration built from the system's file alone current, its
 * fonts and caches built at once under the caller's umask with 022 added,
 * so that neither the caller's environment nor their umask decides where
 * root's fontconfig reads and writes, or what it writes. The environment and
 * the umask are the caller's again afterwards. main calls it before the
 * toolkit starts. */
void UseSystemFontConfiguration();
/* Puts up the X error handler that lets pass the toolkit's writes to root
 * window properties refused to an untrusted client (BadAccess on
 * ChangeProperty of a root window), which the installer does not need; every
 * other protocol error ends the program as Xlib's default handler does. main
 * calls it before the toolkit opens the display. */
void PassRefusedRootProperties();
/* Initialises the toolkit and builds the whole window, unmapped; main maps it
 * afterwards. */
void BuildInstallerWindow(int *argc, char **argv);
/* Registers the conversion of colour resources that works TrueColor pixels
 * out without the server; BuildInstallerWindow calls it once, after
 * XtToolkitInitialize and before the application context is made. */
void InstallColourConverter();
/* Asks for the atoms the toolkit would ask for in several requests, in one
 * request; main has the language procedure call it as soon as the display is
 * open (TakeUpUserLocale). */
void InternToolkitAtoms(Display *display);
/* Makes logoPixmap on the realized shell, once, before the pages show it; on
 * failure it stays None and the logo labels are empty. */
void MakeLogoPixmap();
/* The modal error dialog "ErrorDialog" with only its OK button; made once by
 * BuildInstallerWindow, unmanaged until ShowError shows it. */
void CreateErrorDialog();
/* Shows a message (which may hold "\n" line breaks) in the modal error dialog
 * and returns at once. */
void ShowError(const char *message);

/* ---- Pages: each builds its widgets on the card form ---- */

/* A page form on the card form, attached on all four sides with offset 2 so
 * that the three pages share one rectangle; managing it shows the page. */
Widget CreatePageForm(const char *name, Widget cardForm, bool managed);
/* The logo label of a page, 10 pixels in from its left and top edges. */
Widget CreatePageLogo(const char *name, Widget pageForm);
/* The separator 40 pixels below the logo, across the page, over the buttons. */
Widget CreatePageSeparator(const char *name, Widget pageForm, Widget logo);

/* A push button of a page's button row. Its caption, mnemonic and size come
 * from the resources. */
struct RowButton {
    const char *name;         /* widget name, "pageNfinish" and so on */
    XtCallbackProc activate;  /* its activate callback, or null for none */
    bool insensitive;         /* made insensitive whatever the resources say */
};
/* A page's button row: its form and its four buttons, listed from the right. */
struct ButtonRow {
    const char *name;         /* the row's form, "pageNbuttons" */
    RowButton buttons[4];     /* from the right: Finish, Accept or Next, Back, Cancel */
    int defaultButton;        /* index of the page's default button */
    bool focusDefault;        /* the default takes the keyboard focus once the row is made */
};
/* What CreateButtonRow made that a page keeps. */
struct BuiltButtonRow {
    Widget row;
    Widget defaultButton;
};
/* The row under the separator, its buttons attached from its right edge,
 * each with its activate callback in place; the default button on top of the
 * row's stacking order. */
BuiltButtonRow CreateButtonRow(Widget pageForm, Widget separator, const ButtonRow &layout);

void BuildLicensePage(Widget cardForm);      /* page 1, managed, focus on Accept */
void BuildDestinationPage(Widget cardForm);  /* page 2, unmanaged */
/* The destinations page 2 suggests, the one its text field shows first. */
struct DestinationSuggestions {
    char homeEntry[4096];      /* the home directory's entry, composed here */
    const char *entries[3];    /* in the order shown; null for one left out */
};
/* Fills in the suggestions from HOME and what the user may write; the fonts
 * of a multibyte locale are chosen to show them too (UseLocaleFonts). */
void SuggestDestinations(DestinationSuggestions *suggestions);
void BuildProgressPage(Widget cardForm);     /* page 3, unmanaged */
/* The combo box's text field, where the destination is typed; null while
 * there is no combo box. Install reads it, KeyAccelerator hands it its keys. */
Widget DestinationTextField();

/* Expose callback of the progress bar; Extract also calls it with null data. */
void DrawProgress(Widget w, XtPointer clientData, XtPointer callData) noexcept;
/* Makes progressGC and loads progressFont, once, on the realized shell. */
void PrepareProgressDrawing();

/* ---- Navigation and keyboard ---- */

/* The page shown, as a bit so that a set of pages is a mask: page 1 when its
 * form is managed, otherwise page 2 when its form is, otherwise page 3. */
enum WizardPage : unsigned { Page1 = 1, Page2 = 2, Page3 = 4 };
WizardPage ShownPage();
/* Install's page switch, once every check has passed: page 3 for good. */
void ShowProgressPage();
void GoToPage1(Widget w, XtPointer clientData, XtPointer callData) noexcept;
void GoToPage2(Widget w, XtPointer clientData, XtPointer callData) noexcept;
void Quit(Widget w, XtPointer clientData, XtPointer callData) noexcept;
void ActivateDefault(Widget w, XtPointer clientData, XtPointer callData) noexcept;
void FocusDefault(Widget w, XtPointer clientData, XtPointer callData) noexcept;
/* The never-posted popup "dummypopup" on the card form, whose accelerators
 * are the wizard's keys. */
void CreateAcceleratorMenu(Widget cardForm);
/* Activate callback of the accelerator menu; client data is the entry index 0..4. */
void KeyAccelerator(Widget w, XtPointer clientData, XtPointer callData) noexcept;

/* ---- Installation engine ---- */

/* Activate callback of "page2finish": checks, extraction and hand-off. */
void Install(Widget w, XtPointer clientData, XtPointer callData) noexcept;
/* True from the moment Install starts root's walk, or the switch to page 3,
 * until it returns with a refusal; GoToPage1 and GoToPage2 do nothing then. */
bool InstallationRunning();
/* Unpacks the payload into the destination, which it takes over and frees with
 * XtFree. True when the pipeline ended with status 0. */
bool Extract(char *destination);
/* Dispatches the X events waiting and one due timer or input callback, and
 * sends what was drawn: Extract between chunks, Install during its walk
 * through root's existing destination. */
void PumpEvents();
/* Writes the preferences seed file into $HOME; every failure is silent. */
void WriteSeedFile();

#endif
