/* TrueColour.h: the pixel of an exact colour on a TrueColor visual, worked out
 * from the visual as the X.Org server allocates it instead of asked of it. */
#ifndef VONTARO_TRUE_COLOUR_H
#define VONTARO_TRUE_COLOUR_H

#include <X11/Xlib.h>

/* On a TrueColor visual of the X.Org Foundation's server, works out what that
 * server's AllocColor gives for the colour: per channel the level whose shade
 * is nearest the colour's, as the server rounds it. Sets the colour's pixel,
 * its channels to the shades the server reports and its flags, and returns
 * true. On any other visual, or another vendor's server, whose rounding is
 * not known, it changes nothing and returns false: the server must be asked. */
bool TrueColourPixel(Display *display, const Visual *visual, XColor *colour);

#endif
