/* LogoPixmap.cpp: makes logoPixmap, the one pixmap the three logo labels
 * show, from the logo image compiled into the program. */
#include "Holder.h"
#include "Installer.h"
#include "TrueColour.h"

#include <X11/xpm.h>
#include <Xm/Xm.h>

/* The name under which the logo's image is known to Motif's pixmap cache. */
static char logoImageName[] = "vontaro_logo";

static int AllocateLogoColour(Display *display, Colormap colormap, char *colorName,
                              XColor *colour, void *closure) noexcept;
static void DestroyImage(XImage *image);

/* Xpm turns the image data into an image in the screen's format, then Motif
 * makes the pixmap from it: a pixmap Motif made itself is in its cache with
 * its size, so the logo labels do not ask the server for that size. A colour
 * the colour map cannot give exactly is replaced by the nearest one found, so
 * a crowded colour map still yields a logo; on a TrueColor visual every colour
 * is exact and Xpm need not read the colour map for the nearest. On failure
 * the pixmap stays None and the logo labels are empty. */
void MakeLogoPixmap()
{
    Screen *screen = XtScreen(toplevel);
    Visual *visual = DefaultVisualOfScreen(screen);
    XpmAttributes attributes = {};
    attributes.valuemask = XpmAllocColor | XpmColorClosure;
    attributes.alloc_color = AllocateLogoColour;
    attributes.color_closure = visual;
    if (visual->c_class != TrueColor) {
        attributes.valuemask |= XpmCloseness;
        attributes.closeness = 65536;
    }
    logoPixmap = None;
    XImage *made = nullptr;
    int status = XpmCreateImageFromData(XtDisplay(toplevel), const_cast<char **>(logoXpm), &made,
                                        nullptr, &attributes);
    if (status < 0 || !made)
        return;
    Holder<XImage *, DestroyImage> image(made);
    if (!XmInstallImage(image.Get(), logoImageName))
        return;
    /* The image stays installed, Motif's, for as long as the pixmap lives: the
     * process. */
    int depth = image.Release()->depth;
    Pixmap pixmap = XmGetPixmapByDepth(screen, logoImageName, BlackPixelOfScreen(screen),
                                       WhitePixelOfScreen(screen), depth);
    if (pixmap != XmUNSPECIFIED_PIXMAP)
        logoPixmap = pixmap;
}

/* Xpm's colour allocator for the logo. Asking the server for each of the
 * logo's colours in turn is the slowest part of the start-up; on a TrueColor
 * visual of the X.Org server the pixel follows from the visual, so it is
 * worked out here with the same result. Other visuals and servers allocate
 * from the colour map as usual, and a failure there still falls back to the
 * nearest colour. */
static int AllocateLogoColour(Display *display, Colormap colormap, char *colorName,
                              XColor *colour, void *closure) noexcept
{
    const Visual *visual = static_cast<const Visual *>(closure);
    if (colorName && !XParseColor(display, colormap, colorName, colour))
        return -1;
    if (TrueColourPixel(display, visual, colour))
        return 1;
    return XAllocColor(display, colormap, colour) ? 1 : 0;
}

/* XDestroyImage is a macro of Xlib's; the holder needs a routine. */
static void DestroyImage(XImage *image)
{
    XDestroyImage(image);
}
