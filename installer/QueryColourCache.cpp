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
#include <vector>

#include <X11/Xlib.h>
/* XESetCloseDisplay, to forget a display when it closes; last, for its min and max macros. */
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
 * allocated read-only. A handful of each, so they are looked for one by one. */
struct Answer {
    Colormap colormap;
    XColor colour;
};
struct Allocation {
    Colormap colormap;
    unsigned long pixel;
    int count;
};

struct DisplayColours {
    Display *display;
    std::vector<Answer> answers;
    std::vector<Allocation> held;
};

/* One entry per open display; an entry goes when its display is closed. */
std::vector<DisplayColours> displays;

int ForgetDisplay(Display *display, XExtCodes *) noexcept
{
    for (auto entry = displays.begin(); entry != displays.end(); ++entry) {
        if (entry->display == display) {
            displays.erase(entry);
            break;
        }
    }
    return 0;
}

DisplayColours &ColoursOf(Display *display)
{
    for (DisplayColours &entry : displays) {
        if (entry.display == display)
            return entry;
    }
    /* Told when the display closes, so that a later display at the same address starts
     * afresh. */
    if (XExtCodes *codes = XAddExtension(display))
        XESetCloseDisplay(display, codes->extension, ForgetDisplay);
    displays.push_back(DisplayColours{display, {}, {}});
    return displays.back();
}

Answer *FindAnswer(DisplayColours &colours, Colormap colormap, unsigned long pixel)
{
    for (Answer &answer : colours.answers) {
        if (answer.colormap == colormap && answer.colour.pixel == pixel)
            return &answer;
    }
    return nullptr;
}

Allocation *FindAllocation(DisplayColours &colours, Colormap colormap, unsigned long pixel)
{
    for (Allocation &allocation : colours.held) {
        if (allocation.colormap == colormap && allocation.pixel == pixel)
            return &allocation;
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

bool Unchanging(DisplayColours &colours, Colormap colormap, unsigned long pixel)
{
    int screen = DefaultMapScreen(colours.display, colormap);
    if (screen < 0)
        return false;
    int visualClass = DefaultVisual(colours.display, screen)->c_class;
    if (visualClass == TrueColor || visualClass == StaticColor || visualClass == StaticGray)
        return true;
    if (pixel == BlackPixel(colours.display, screen) || pixel == WhitePixel(colours.display, screen))
        return true;
    return FindAllocation(colours, colormap, pixel) != nullptr;
}

/* A read-only allocation in a default colour map: its cell keeps its colour while held. */
void Hold(Display *display, Colormap colormap, unsigned long pixel)
{
    if (DefaultMapScreen(display, colormap) < 0)
        return;
    DisplayColours &colours = ColoursOf(display);
    if (Allocation *allocation = FindAllocation(colours, colormap, pixel))
        ++allocation->count;
    else
        colours.held.push_back(Allocation{colormap, pixel, 1});
}

/* Forgets what is no longer known to stay as the server said. */
void ForgetChangeable(DisplayColours &colours, Colormap colormap)
{
    for (auto answer = colours.answers.begin(); answer != colours.answers.end();) {
        if (answer->colormap == colormap &&
            !Unchanging(colours, colormap, answer->colour.pixel))
            answer = colours.answers.erase(answer);
        else
            ++answer;
    }
}

} // namespace

extern "C" int __wrap_XQueryColor(Display *display, Colormap colormap, XColor *colour) noexcept
{
    DisplayColours &colours = ColoursOf(display);
    if (Unchanging(colours, colormap, colour->pixel)) {
        if (const Answer *known = FindAnswer(colours, colormap, colour->pixel)) {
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
    if (Unchanging(colours, colormap, colour->pixel))
        colours.answers.push_back(Answer{colormap, *colour});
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
    if (DefaultMapScreen(display, colormap) >= 0) {
        DisplayColours &colours = ColoursOf(display);
        for (int i = 0; i < count; ++i) {
            Allocation *allocation = FindAllocation(colours, colormap, pixels[i]);
            if (allocation && --allocation->count == 0)
                colours.held.erase(colours.held.begin() + (allocation - colours.held.data()));
        }
        /* With planes, cells besides those listed go too (read-write ones, never counted
         * as held): nothing only held in this map is relied on any more. */
        if (planes != 0) {
            for (auto held = colours.held.begin(); held != colours.held.end();)
                held = held->colormap == colormap ? colours.held.erase(held) : held + 1;
        }
        ForgetChangeable(colours, colormap);
    }
    return __real_XFreeColors(display, colormap, pixels, count, planes);
}
