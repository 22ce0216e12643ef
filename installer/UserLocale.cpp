/* UserLocale.cpp: the user's character type, taken up from the environment
 * through the toolkit's language procedure, with a silent fallback to "C". */
#include "UserLocale.h"

#include <X11/Xlocale.h>

#include <cstdlib>
#include <cstring>

/* What the program asks for as soon as the display is open, if anything. */
static DisplayOpenedProc displayOpened = nullptr;

/* Xt calls this while it opens the display, before it reads the resources;
 * the language it returns names the resource files it looks for. */
static String LocaleFromEnvironment(Display *display, String, XtPointer)
{
    const char *locale = setlocale(LC_CTYPE, "");
    if (!locale || !XSupportsLocale())
        setlocale(LC_CTYPE, "C");
    /* Input methods (XMODIFIERS) belong to the user's locale; one that is not
     * running leaves Xlib's own, which composes characters as the locale
     * wants. The C locale keeps the toolkit's defaults, as it always had. */
    else if (std::strcmp(setlocale(LC_CTYPE, nullptr), "C") != 0)
        XSetLocaleModifiers("");
    if (displayOpened)
        displayOpened(display);
    return setlocale(LC_CTYPE, nullptr);
}

void TakeUpUserLocale(DisplayOpenedProc onDisplayOpened)
{
    displayOpened = onDisplayOpened;
    XtSetLanguageProc(nullptr, LocaleFromEnvironment, nullptr);
}

bool IsMultibyteLocale()
{
    return MB_CUR_MAX > 1;
}

bool IsLocaleText(const char *text)
{
    return !IsMultibyteLocale() || std::mbstowcs(nullptr, text, 0) != static_cast<size_t>(-1);
}
