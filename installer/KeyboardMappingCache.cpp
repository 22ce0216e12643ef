/* KeyboardMappingCache.cpp: the installer image answers the toolkit's questions about a few
 * keys' symbols from the whole keyboard mapping the toolkit has just read, not the server.
 *
 * Xt reads the whole mapping once when the display's keysym tables are built, and again on
 * every keyboard MappingNotify; Motif then asks the server once for each key of its virtual
 * bindings (about 34 round trips at start-up). The image is linked with
 * --wrap=XGetKeyboardMapping: a question for the whole range goes to the server and its answer
 * is kept; a question for keys inside it is answered from that answer. */
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
/* XESetCloseDisplay, to forget a display when it closes; last, for its min and max macros. */
#include <X11/Xlibint.h>

extern "C" KeySym *__real_XGetKeyboardMapping(Display *display, KeyCode first, int count,
                                              int *perKeycode);

namespace {

/* The mapping of the installer's display (one at a time: the window's). */
struct DisplayKeys {
    Display *display;
    int perKeycode;
    KeySym *keysyms;  /* min_keycode to max_keycode, as the server last said */
};

DisplayKeys kept = {nullptr, 0, nullptr};

void Forget() noexcept
{
    std::free(kept.keysyms);
    kept = DisplayKeys{nullptr, 0, nullptr};
}

int ForgetDisplay(Display *display, XExtCodes *) noexcept
{
    if (kept.display == display)
        Forget();
    return 0;
}

void Keep(Display *display, const KeySym *keysyms, int count, int perKeycode)
{
    size_t size = size_t(count) * size_t(perKeycode) * sizeof(KeySym);
    KeySym *copy = static_cast<KeySym *>(std::malloc(size));
    if (kept.display != display) {
        Forget();
        /* Told when the display closes, so that a later display at the same address starts
         * afresh. */
        if (XExtCodes *codes = XAddExtension(display))
            XESetCloseDisplay(display, codes->extension, ForgetDisplay);
    }
    std::free(kept.keysyms);
    kept = DisplayKeys{display, copy ? perKeycode : 0, copy};
    if (copy)
        std::memcpy(copy, keysyms, size);
}

} // namespace

extern "C" KeySym *__wrap_XGetKeyboardMapping(Display *display, KeyCode first, int count,
                                              int *perKeycode) noexcept
{
    const int lowest = display->min_keycode, highest = display->max_keycode;
    if (first == lowest && count == highest - lowest + 1) {
        KeySym *keysyms = __real_XGetKeyboardMapping(display, first, count, perKeycode);
        if (keysyms)
            Keep(display, keysyms, count, *perKeycode);
        return keysyms;
    }
    if (kept.display != display || kept.perKeycode <= 0 || count <= 0 || first < lowest ||
        first + count - 1 > highest)
        return __real_XGetKeyboardMapping(display, first, count, perKeycode);
    /* The caller frees the answer with XFree, as Xlib's own. */
    size_t size = size_t(count) * size_t(kept.perKeycode) * sizeof(KeySym);
    KeySym *answer = static_cast<KeySym *>(std::malloc(size));
    if (!answer)
        return __real_XGetKeyboardMapping(display, first, count, perKeycode);
    std::memcpy(answer, kept.keysyms + size_t(first - lowest) * size_t(kept.perKeycode), size);
    *perKeycode = kept.perKeycode;
    return answer;
}
