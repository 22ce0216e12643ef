/* LogoPixmap.cpp: makes logoPixmap, the one pixmap the three logo labels
 * show, from the logo image compiled into the program. */
#include "Installer.h"

#include <X11/xpm.h>

static int AllocateLogoColour(Display *display, Colormap colormap, char *colorName,
                              XColor *colour, void *closure) noexcept;
static unsigned long TrueColourChannel(unsigned short *value, unsigned long mask);

/* A colour the colour map cannot give exactly is replaced by the nearest one
 * found, so a crowded colour map still yields a logo. On failure the pixmap
 * stays None and the logo labels are empty. */
void MakeLogoPixmap()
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
