/* QueryColourCache.cpp: the installer image's answers to XQueryColor for colours that cannot
 * change, so that drawing a string through Xft does not wait for the server every time.
 *
 * Motif's Xft drawing asks the server the RGB of the pixels it draws with, twice for every
 * string, and keeps nothing. The image is linked with --wrap=XQueryColor (and the allocation
 * calls below), so the toolkit linked into it calls __wrap_XQueryColor. A colour is answered
 * from this cache only when the server has answered for it once and it cannot have changed
 * since: a pixel of a default colour map whose visual is static (TrueColor, StaticColor,
 * StaticGray), the screen's BlackPixel and WhitePixel, or a pixel the installer holds
 * allocated read-only in a default colour map (counted through XAllocColor, XAllocNamedColor
 * and XFreeColors). Every other question, and every XQueryColors, goes to the server. */
#include <X11/Xlib.h>
/* XESetCloseDisplay, to forget a display when it closes. */
#include <X11/Xlibint.h>

extern "C" {
int __real_XQueryColor(Display *display, Colormap colormap, XColor *colour);
Status __real_XAllocColor(Display *display, Colormap colormap, XColor *colour);
Status __real_XAllocNamedColor(Display *display, Colormap colormap, const char *name,
                               XColor *screenColour, XColor *exactColour);
int __real_XFreeColors(Display *display, Colormap colormap, unsigned long *pixels, int count,
                       unsigned long planes);
}

namespace {

/* A cell of a colour map: what the server said of it, or how often the installer holds it
 * allocated read-only. Kept for the installer's display (one at a time: the window's) in
 * tables of fixed size, searched one by one; what does not fit is asked of the server. */
struct Answer {
    Colormap colormap;
    XColor colour;
};
struct Allocation {
    Colormap colormap;
    unsigned long pixel;
    int count;
};

const int answerRoom = 64, allocationRoom = 256;

struct DisplayColours {
    Display *display;
    int answerCount, allocationCount;
    Answer answers[answerRoom];
    Allocation held[allocationRoom];
};

DisplayColours colours;

int ForgetDisplay(Display *display, XExtCodes *) noexcept
{
    if (colours.display == display)
        colours.display = nullptr;
    return 0;
}

/* The tables for this display, started afresh for a display not seen before. */
DisplayColours &ColoursOf(Display *display)
{
    if (colours.display != display) {
        colours.display = display;
        colours.answerCount = colours.allocationCount = 0;
        /* Told when the display closes, so that a later display at the same address starts
         * afresh. */
        if (XExtCodes *codes = XAddExtension(display))
            XESetCloseDisplay(display, codes->extension, ForgetDisplay);
    }
    return colours;
}

Answer *FindAnswer(Colormap colormap, unsigned long pixel)
{
    for (int i = 0; i < colours.answerCount; ++i) {
        if (colours.answers[i].colormap == colormap && colours.answers[i].colour.pixel == pixel)
            return &colours.answers[i];
    }
    return nullptr;
}

Allocation *FindAllocation(Colormap colormap, unsigned long pixel)
{
    for (int i = 0; i < colours.allocationCount; ++i) {
        if (colours.held[i].colormap == colormap && colours.held[i].pixel == pixel)
            return &colours.held[i];
    }
    return nullptr;
}

/* The screen whose default colour map this is, or -1. */
int DefaultMapScreen(Display *display, Colormap colormap)
{
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        if (DefaultColormap(display, screen) == colormap)
            return screen;
    }
    return -1;
}

bool Unchanging(Display *display, Colormap colormap, unsigned long pixel)
{
    int screen = DefaultMapScreen(display, colormap);
    if (screen < 0)
        return false;
    int visualClass = DefaultVisual(display, screen)->c_class;
    if (visualClass == TrueColor || visualClass == StaticColor || visualClass == StaticGray)
        return true;
    if (pixel == BlackPixel(display, screen) || pixel == WhitePixel(display, screen))
        return true;
    return colours.display == display && FindAllocation(colormap, pixel) != nullptr;
}

/* A read-only allocation in a default colour map: its cell keeps its colour while held. */
void Hold(Display *display, Colormap colormap, unsigned long pixel)
{
    if (DefaultMapScreen(display, colormap) < 0)
        return;
    ColoursOf(display);
    if (Allocation *allocation = FindAllocation(colormap, pixel))
        ++allocation->count;
    else if (colours.allocationCount < allocationRoom)
        colours.held[colours.allocationCount++] = Allocation{colormap, pixel, 1};
}

/* Forgets the answers for this map that are no longer known to stay as the server said. */
void ForgetChangeable(Display *display, Colormap colormap)
{
    int kept = 0;
    for (int i = 0; i < colours.answerCount; ++i) {
        const Answer &answer = colours.answers[i];
        if (answer.colormap != colormap || Unchanging(display, colormap, answer.colour.pixel))
            colours.answers[kept++] = answer;
    }
    colours.answerCount = kept;
}

} // namespace

extern "C" int __wrap_XQueryColor(Display *display, Colormap colormap, XColor *colour) noexcept
{
    ColoursOf(display);
    if (Unchanging(display, colormap, colour->pixel)) {
        if (const Answer *known = FindAnswer(colormap, colour->pixel)) {
            colour->red = known->colour.red;
            colour->green = known->colour.green;
            colour->blue = known->colour.blue;
            colour->flags = known->colour.flags;
            return 1;
        }
    }
    /* Xlib sets the flags only from a reply: an error (a pixel outside the map) leaves them
     * as they were, and nothing is kept. */
    const char flags = colour->flags;
    colour->flags = 0;
    int status = __real_XQueryColor(display, colormap, colour);
    if (colour->flags == 0) {
        colour->flags = flags;
        return status;
    }
    if (Unchanging(display, colormap, colour->pixel) && colours.answerCount < answerRoom)
        colours.answers[colours.answerCount++] = Answer{colormap, *colour};
    return status;
}

extern "C" Status __wrap_XAllocColor(Display *display, Colormap colormap, XColor *colour) noexcept
{
    Status status = __real_XAllocColor(display, colormap, colour);
    if (status)
        Hold(display, colormap, colour->pixel);
    return status;
}

extern "C" Status __wrap_XAllocNamedColor(Display *display, Colormap colormap, const char *name,
                                          XColor *screenColour, XColor *exactColour) noexcept
{
    Status status = __real_XAllocNamedColor(display, colormap, name, screenColour, exactColour);
    if (status)
        Hold(display, colormap, screenColour->pixel);
    return status;
}

extern "C" int __wrap_XFreeColors(Display *display, Colormap colormap, unsigned long *pixels,
                                  int count, unsigned long planes) noexcept
{
    if (DefaultMapScreen(display, colormap) >= 0 && colours.display == display) {
        /* With planes, cells besides those listed go too (read-write ones, never counted as
         * held): nothing only held in this map is relied on any more. */
        int kept = 0;
        for (int i = 0; i < colours.allocationCount; ++i) {
            Allocation allocation = colours.held[i];
            if (allocation.colormap == colormap) {
                if (planes != 0)
                    continue;
                for (int j = 0; j < count; ++j)
                    allocation.count -= pixels[j] == allocation.pixel;
                if (allocation.count <= 0)
                    continue;
            }
            colours.held[kept++] = allocation;
        }
        colours.allocationCount = kept;
        ForgetChangeable(display, colormap);
    }
    return __real_XFreeColors(display, colormap, pixels, count, planes);
}
