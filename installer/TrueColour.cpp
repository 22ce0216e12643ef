/* TrueColour.cpp: works out the pixel of an exact colour on a TrueColor visual
 * the way the X.Org server allocates it, for the logo and the resources' colours. */
#include "TrueColour.h"

#include <cstring>

/* The server whose colour rounding this file repeats. */
static const char roundingVendor[] = "The X.Org Foundation";

/* A 16-bit value as the server keeps it: cut to the visual's significant
 * bits per colour, then spread over 16 bits again. */
static unsigned long Significant(unsigned long value, int significantBits)
{
    unsigned long top = (1UL << significantBits) - 1;
    return (value >> (16 - significantBits)) * 65535UL / top;
}

/* The shade of a channel's level, as the server's colour map lists it: the
 * level spread over 16 bits, then kept to the significant bits. */
static unsigned long LevelShade(unsigned long level, unsigned long top, int significantBits)
{
    return Significant(level * 65535UL / top, significantBits);
}

/* The first level whose shade is at least the wanted one (top + 1 where none
 * is); the shades rise with the level. */
static unsigned long FirstLevelFrom(unsigned long wanted, unsigned long top, int significantBits)
{
    unsigned long low = 0, high = top + 1;
    while (low < high) {
        unsigned long middle = low + (high - low) / 2;
        if (LevelShade(middle, top, significantBits) < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

/* One channel's bits of a TrueColor pixel: the lowest level whose shade is
 * nearest the value, moved to the mask's place, as the server picks it from
 * its colour map. The value is set to that shade, as the allocation reports it. */
static unsigned long TrueColourChannel(unsigned short *value, unsigned long mask,
                                       int significantBits)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & (1UL << shift)))
        ++shift;
    int bits = 0;
    while (bits < 16 && (mask & (1UL << (shift + bits))))
        ++bits;
    unsigned long top = (1UL << bits) - 1;
    unsigned long wanted = Significant(*value, significantBits);
    /* The first level at or above the wanted shade, unless the one below it is
     * as near or nearer: then the first level of that lower shade. */
    unsigned long level = FirstLevelFrom(wanted, top, significantBits);
    if (level > 0) {
        unsigned long below = LevelShade(level - 1, top, significantBits);
        if (level > top || wanted - below <= LevelShade(level, top, significantBits) - wanted)
            level = FirstLevelFrom(below, top, significantBits);
    }
    *value = static_cast<unsigned short>(LevelShade(level, top, significantBits));
    return level << shift;
}

bool TrueColourPixel(Display *display, const Visual *visual, XColor *colour)
{
    if (!visual || visual->c_class != TrueColor)
        return false;
    int significantBits = visual->bits_per_rgb;
    if (significantBits < 1 || significantBits > 16 ||
        std::strcmp(ServerVendor(display), roundingVendor) != 0)
        return false;
    colour->pixel = TrueColourChannel(&colour->red, visual->red_mask, significantBits) |
                    TrueColourChannel(&colour->green, visual->green_mask, significantBits) |
                    TrueColourChannel(&colour->blue, visual->blue_mask, significantBits);
    colour->flags = DoRed | DoGreen | DoBlue;
    return true;
}
