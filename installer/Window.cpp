/* Window.cpp: builds the installer window while it is still unmapped: the
 * application shell, the card form with the three pages, the accelerator menu,
 * the error dialog and the progress bar's drawing resources. */
#include "Installer.h"
#include "ToolkitHome.h"

#include <X11/xpm.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

static const char kApplicationClass[] = "BrisvaleInstaller";
/* Border, title bar, window menu and minimize; no resize handles, no maximize. */
static const int kDecorations = 58;
static const char kProgressFontPattern[] = "-adobe-helvetica-medium-r-*-*-14-*-*-*-*-*-*-*";

static void MakeLogoPixmap();
static int AllocateLogoColour(Display *display, Colormap colormap, char *colorName,
                              XColor *colour, void *closure) noexcept;
static unsigned long TrueColourChannel(unsigned short *value, unsigned long mask);
static void CreateAcceleratorMenu(Widget cardForm);
static void CreateErrorDialog();
static void AddActivateCallback(Widget page, const char *name, XtCallbackProc handler);
static void RegisterCallbacks();
static void PrepareProgressDrawing();

void BuildInstallerWindow(int *argc, char **argv)
{
    SettleToolkitHome();
    /* Only the toolkit's standard options are recognised. */
    toplevel = XtVaAppInitialize(&appContext, kApplicationClass, nullptr, 0, argc,
                                 argv, resources,
                                 XmNmappedWhenManaged, False,
                                 XmNmwmDecorations, kDecorations,
                                 nullptr);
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
    RegisterCallbacks();
    PrepareProgressDrawing();
}

/* A colour the colour map cannot give exactly is replaced by the nearest one
 * found, so a crowded colour map still yields a logo. On failure the pixmap
 * stays None and the logo labels are empty. */
static void MakeLogoPixmap()
{
    XpmAttributes attributes = {};
    attributes.valuemask = XpmCloseness | XpmAllocColor | XpmColorClosure;
    attributes.closeness = 65536;
    attributes.alloc_color = AllocateLogoColour;
    attributes.color_closure = DefaultVisualOfScreen(XtScreen(toplevel));
    logoPixmap = None;
    XpmCreatePixmapFromData(XtDisplay(toplevel), XtWindow(toplevel),
                            const_cast<char **>(logoXpm), &logoPixmap, nullptr, &attributes);
}

/* Xpm's colour allocator for the logo. Asking the server for each of the
 * logo's colours in turn is the slowest part of the start-up; on a TrueColor
 * visual the pixel follows from the visual's masks, so it is worked out here
 * with the same result. Other visuals allocate from the colour map as usual,
 * and a failure there still falls back to the nearest colour. */
static int AllocateLogoColour(Display *display, Colormap colormap, char *colorName,
                              XColor *colour, void *closure) noexcept
{
    const Visual *visual = static_cast<const Visual *>(closure);
    if (colorName && !XParseColor(display, colormap, colorName, colour))
        return -1;
    if (visual->c_class != TrueColor)
        return XAllocColor(display, colormap, colour) ? 1 : 0;
    colour->pixel = TrueColourChannel(&colour->red, visual->red_mask) |
                    TrueColourChannel(&colour->green, visual->green_mask) |
                    TrueColourChannel(&colour->blue, visual->blue_mask);
    colour->flags = DoRed | DoGreen | DoBlue;
    return 1;
}

/* One channel's bits of a TrueColor pixel: the top bits of the 16-bit value,
 * moved to the mask's place. The value is set to the shade actually shown,
 * as the server's allocation would report it. */
static unsigned long TrueColourChannel(unsigned short *value, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & (1UL << shift)))
        ++shift;
    int bits = 0;
    while (bits < 16 && (mask & (1UL << (shift + bits))))
        ++bits;
    unsigned long level = static_cast<unsigned long>(*value) >> (16 - bits);
    unsigned long top = (1UL << bits) - 1;
    *value = static_cast<unsigned short>(level * 65535UL / top);
    return level << shift;
}

/* A popup of the card form that is never posted: its accelerators make the
 * keys Return, C, B, A and F work anywhere in the window. KeyAccelerator gets
 * the entry's index as client data. */
static void CreateAcceleratorMenu(Widget cardForm)
{
    const XmString noLabel = nullptr;
    const KeySym noMnemonic = 0;
    const XmString noAcceleratorText = nullptr;
    XmVaCreateSimplePopupMenu(cardForm, "dummypopup", KeyAccelerator,
                              XmVaPUSHBUTTON, noLabel, noMnemonic, "<Key>Return", noAcceleratorText,
                              XmVaPUSHBUTTON, noLabel, noMnemonic, "<Key>C", noAcceleratorText,
                              XmVaPUSHBUTTON, noLabel, noMnemonic, "<Key>B", noAcceleratorText,
                              XmVaPUSHBUTTON, noLabel, noMnemonic, "<Key>A", noAcceleratorText,
                              XmVaPUSHBUTTON, noLabel, noMnemonic, "<Key>F", noAcceleratorText,
                              nullptr);
}

/* Only OK remains; it hides the dialog through the message box's own
 * automatic unmanaging. */
static void CreateErrorDialog()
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

/* A page whose builder made no such button gets no callback rather than a
 * crash at start-up. */
static void AddActivateCallback(Widget page, const char *name, XtCallbackProc handler)
{
    Widget button = page ? XtNameToWidget(page, name) : nullptr;
    if (button)
        XtAddCallback(button, XmNactivateCallback, handler, nullptr);
}

static void RegisterCallbacks()
{
    AddActivateCallback(page1Form, "*page1accept", GoToPage2);
    AddActivateCallback(page1Form, "*page1cancel", Quit);
    AddActivateCallback(page2Form, "*page2back", GoToPage1);
    AddActivateCallback(page2Form, "*page2cancel", Quit);
    AddActivateCallback(page2Form, "*page2finish", Install);
    if (progressBar)
        XtAddCallback(progressBar, XmNexposeCallback, DrawProgress, nullptr);
}

/* Without the 14-pixel font the GC keeps the server's default font and
 * DrawProgress places the text by the bar's centre instead. */
static void PrepareProgressDrawing()
{
    Display *display = XtDisplay(toplevel);
    progressGC = XCreateGC(display, XtWindow(toplevel), 0, nullptr);
    progressFont = XLoadQueryFont(display, kProgressFontPattern);
    if (progressFont)
        XSetFont(display, progressGC, progressFont->fid);
}
