/* UserLocale.cpp: the user's character type, taken up from the environment
 * through the toolkit's language procedure, with a silent fallback to "C";
 * the language of the resource files left as the toolkit has it. */
#include "UserLocale.h"

#include <X11/StringDefs.h>
#include <X11/Xlocale.h>
#include <X11/Xresource.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

/* What the program asks for as soon as the display is open, if anything. */
static DisplayOpenedProc displayOpened = nullptr;

/* The language handed back to Xt; Xt keeps a copy of its own. */
static std::string resourceFileLanguage;

/* The user's own resources as Xt reads them before it settles the language:
 * the server's RESOURCE_MANAGER property, or else ~/.Xdefaults (HOME, or the
 * password file's home when HOME is unset). */
static XrmDatabase UserDefaults(Display *display)
{
    if (const char *server = XResourceManagerString(display))
        return XrmGetStringDatabase(server);
    const char *home = std::getenv("HOME");
    if (!home) {
        const passwd *user = getpwuid(getuid());
        home = user ? user->pw_dir : "";
    }
    return XrmGetFileDatabase((std::string(home) + "/.Xdefaults").c_str());
}

/* The language that Xt names resource files by (%L in their search paths)
 * in a program without a language procedure: the xnlLanguage resource of the
 * user's own resources, looked up with the program's name and class, else
 * LANG, else none. Xt then reads neither -xnllanguage nor -xrm for it, so
 * neither counts here. The locale taken up for text does not enter it: a
 * packager's translated app-defaults file is found by the same name as it
 * always was. */
static const char *LanguageOfResourceFiles(Display *display)
{
    String name = nullptr, applicationClass = nullptr;
    XtGetApplicationNameAndClass(display, &name, &applicationClass);
    XrmName names[] = {XrmStringToQuark(name), XrmPermStringToQuark("xnlLanguage"), NULLQUARK};
    XrmClass classes[] = {XrmStringToQuark(applicationClass),
                          XrmPermStringToQuark("XnlLanguage"), NULLQUARK};
    XrmDatabase defaults = UserDefaults(display);
    XrmRepresentation type = NULLQUARK;
    XrmValue value = {0, nullptr};
    const char *language = nullptr;
    if (defaults && XrmQGetResource(defaults, names, classes, &type, &value) &&
        type == XrmPermStringToQuark(XtRString))
        language = value.addr;
    if (!language || !*language)
        language = std::getenv("LANG");
    resourceFileLanguage = language ? language : "";
    if (defaults)
        XrmDestroyDatabase(defaults);
    return resourceFileLanguage.c_str();
}

/* Xt calls this while it opens the display, before it reads the resources;
 * the language it returns names the resource files it looks for. The
 * language Xt offers (from -xnllanguage, or else the user's resources) is
 * not what it uses without a language procedure, so it is left aside. */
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
    return const_cast<char *>(LanguageOfResourceFiles(display));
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
