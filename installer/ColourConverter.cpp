/* ColourConverter.cpp: the conversion of colour resources from their text to
 * a pixel. On a TrueColor visual of the X.Org server a colour written as "#"
 * and hexadecimal digits, and black and white, are worked out here from the
 * visual, exactly as that server allocates them, without a round trip to the
 * server each; every other colour, visual and server goes to the toolkit's
 * own conversion, with its warnings. */
#include "Installer.h"
#include "TrueColour.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/StringDefs.h>
#include <X11/Xmu/CharSet.h>

/* The arguments of the toolkit's own colour conversion: the widget's screen
 * and colour map, so that the two conversions can stand in for each other. */
static XtConvertArgRec colourArgs[] = {
    {XtWidgetBaseOffset, reinterpret_cast<XtPointer>(XtOffsetOf(WidgetRec, core.screen)),
     sizeof(Screen *)},
    {XtWidgetBaseOffset, reinterpret_cast<XtPointer>(XtOffsetOf(WidgetRec, core.colormap)),
     sizeof(Colormap)},
};

static Boolean ConvertStringToPixel(Display *display, XrmValuePtr args, Cardinal *numArgs,
                                    XrmValuePtr from, XrmValuePtr to,
                                    XtPointer *closure) noexcept;
static bool ExactColour(Display *display, Colormap colormap, const char *text, XColor *colour);
static Boolean StorePixel(Pixel pixel, XrmValuePtr to);

/* Called before the toolkit's application context exists, which takes the
 * conversions registered by then; the toolkit must be initialised first, or
 * its own registration would replace this one. Colours this conversion works
 * out are not allocated, so there is nothing to free; the server frees those
 * the toolkit's conversion allocated when the connection ends. */
void InstallColourConverter()
{
    XtSetTypeConverter(XtRString, XtRPixel, ConvertStringToPixel, colourArgs,
                       XtNumber(colourArgs), XtCacheByDisplay, nullptr);
}

static Boolean ConvertStringToPixel(Display *display, XrmValuePtr args, Cardinal *numArgs,
                                    XrmValuePtr from, XrmValuePtr to,
                                    XtPointer *closure) noexcept
{
    if (*numArgs == XtNumber(colourArgs) && from->addr) {
        Screen *screen = *reinterpret_cast<Screen **>(args[0].addr);
        Colormap colormap = *reinterpret_cast<Colormap *>(args[1].addr);
        XColor colour;
        /* Only the default colour map's visual is known without asking. */
        if (colormap == DefaultColormapOfScreen(screen) &&
            ExactColour(display, colormap, from->addr, &colour) &&
            TrueColourPixel(display, DefaultVisualOfScreen(screen), &colour))
            return StorePixel(colour.pixel, to);
    }
    return XtCvtStringToPixel(display, args, numArgs, from, to, closure);
}

/* The exact colour of the text, where it is known without the server's
 * colour names: "#" with 3, 6, 9 or 12 hexadecimal digits (Xlib reads those
 * itself), black and white. Names are compared as the server compares them,
 * without regard to case and whatever the locale. */
static bool ExactColour(Display *display, Colormap colormap, const char *text, XColor *colour)
{
    if (text[0] == '#')
        return XParseColor(display, colormap, text, colour) != 0;
    unsigned short level;
    if (XmuCompareISOLatin1(text, "black") == 0)
        level = 0;
    else if (XmuCompareISOLatin1(text, "white") == 0)
        level = 0xffff;
    else
        return false;
    colour->red = colour->green = colour->blue = level;
    return true;
}

/* The toolkit's convention: into the caller's room when it gave one big
 * enough, else into a static the caller copies from. */
static Boolean StorePixel(Pixel pixel, XrmValuePtr to)
{
    static Pixel converted;
    if (to->addr) {
        if (to->size < sizeof(Pixel)) {
            to->size = sizeof(Pixel);
            return False;
        }
        *reinterpret_cast<Pixel *>(to->addr) = pixel;
    } else {
        converted = pixel;
        to->addr = reinterpret_cast<XPointer>(&converted);
    }
    to->size = sizeof(Pixel);
    return True;
}
