/* TrueColour.h: the pixel of an exact colour on a TrueColor visual, worked out
 * from the visual's masks instead of asked of the server. */
#ifndef VONTARO_TRUE_COLOUR_H
#define VONTARO_TRUE_COLOUR_H

#include <X11/Xlib.h>

/* On a TrueColor visual the server allocates a colour by keeping the top bits
 * of each channel that the visual's mask has room for; this does the same:
 * it sets the colour's pixel, its channels to the shades actually shown (as
 * an allocation reports them) and its flags, and returns true. On any other
 * visual it changes nothing and returns false: the colour map must be asked. */
bool TrueColourPixel(const Visual *visual, XColor *colour);

#endif
