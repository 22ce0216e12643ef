/* TrueColour.cpp: works out the pixel of an exact colour on a TrueColor visual
 * the way the server allocates it, for the logo and the resources' colours. */
#include "TrueColour.h"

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

bool TrueColourPixel(const Visual *visual, XColor *colour)
{
    if (!visual || visual->c_class != TrueColor)
        return false;
    colour->pixel = TrueColourChannel(&colour->red, visual->red_mask) |
                    TrueColourChannel(&colour->green, visual->green_mask) |
                    TrueColourChannel(&colour->blue, visual->blue_mask);
    colour->flags = DoRed | DoGreen | DoBlue;
    return true;
}
