/* Window.cpp: builds the installer window while it is still unmapped: the
 * application shell and the logo pixmap, then the card form with the
 * accelerator menu and the three pages, the error dialog and the progress
 * bar's drawing resources, each made by the file of its concern. */
#include "Installer.h"
#include "ToolkitHome.h"

#include <X11/xpm.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

static const char kApplicationClass[] = "BrisvaleInstaller";
/* Border, title bar, window menu and minimize; no resize handles, no maximize. */
static const int kDecorations = 58;

static void MakeLogoPixmap();
static int AllocateLogoColour(Display *display, Colormap colormap, char *colorName,
                              XColor *colour, void *closure) noexcept;
static unsigned long TrueColourChannel(unsigned short *value, unsigned long mask);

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
