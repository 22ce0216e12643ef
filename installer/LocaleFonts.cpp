/* LocaleFonts.cpp: the fonts of a multibyte locale: the fallback font taken
 * as the base of a font set that also covers the locale's characters, given
 * to every widget in place of the single 8-bit font. */
#include "Installer.h"
#include "UserLocale.h"

#include <Xm/Xm.h>

#include <cstring>
#include <string>

/* Where the fallback table gives every widget its font. */
static const char kFontListLine[] = "BrisvaleInstaller*fontList:";
/* Fonts for what the fallback font lacks, in every character set the locale
 * has: the fixed fonts of 13 pixels that most X servers carry, in any width,
 * so that a server with only its built-in "fixed" still covers ASCII. */
static const char kCoveringFonts[] = "-misc-fixed-medium-r-*--13-*-*-*-*-*-iso10646-1";

/* The font name the fallback table gives every widget, without the blanks
 * or tabs that follow the colon. */
static std::string FallbackFontName()
{
    for (String *line = resources; *line; ++line) {
        if (std::strncmp(*line, kFontListLine, sizeof kFontListLine - 1) == 0) {
            const char *value = *line + sizeof kFontListLine - 1;
            return value + std::strspn(value, " \t");
        }
    }
    return std::string();
}

/* The font list every widget gets unless a more specific resource names
 * another: the value of the fallback line, or what replaced it. */
static bool FallbackFontListInForce(Widget shell, const std::string &fallbackFont)
{
    XrmDatabase database = XtDatabase(XtDisplay(shell));
    XrmQuark names[] = {XrmStringToQuark(XtName(shell)), XrmStringToQuark(XmNfontList),
                        NULLQUARK};
    XrmQuark classes[] = {XrmStringToQuark("BrisvaleInstaller"),
                          XrmStringToQuark(XmCFontList), NULLQUARK};
    XrmRepresentation type;
    XrmValue value;
    if (!XrmQGetResource(database, names, classes, &type, &value))
        return false;
    return type == XrmStringToQuark(XmRString) && value.addr &&
           fallbackFont == static_cast<const char *>(value.addr);
}

/* A font set of the fallback font and the covering fonts. Character sets
 * that no font of the server has are left out silently: their characters
 * are drawn as the font's default glyph. */
static XFontSet CreateLocaleFontSet(Display *display, const std::string &fallbackFont)
{
    std::string baseNames = fallbackFont + "," + kCoveringFonts;
    char **missing = nullptr;
    int missingCount = 0;
    char *defaultText = nullptr;
    XFontSet fontSet =
        XCreateFontSet(display, baseNames.c_str(), &missing, &missingCount, &defaultText);
    if (missing)
        XFreeStringList(missing);
    return fontSet;
}

void UseLocaleFonts(Widget shell)
{
    if (!IsMultibyteLocale())
        return;
    std::string fallbackFont = FallbackFontName();
    if (fallbackFont.empty() || !FallbackFontListInForce(shell, fallbackFont))
        return;
    XFontSet fontSet = CreateLocaleFontSet(XtDisplay(shell), fallbackFont);
    /* Without any font of the set the toolkit's own fallback font remains. */
    if (!fontSet)
        return;

    Arg args[2];
    XtSetArg(args[0], XmNfontType, XmFONT_IS_FONTSET);
    XtSetArg(args[1], XmNfont, fontSet);
    XmRendition rendition =
        XmRenditionCreate(shell, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), args, 2);
    XmRenderTable fontList = XmRenderTableAddRenditions(nullptr, &rendition, 1, XmMERGE_NEW);
    XmRenditionFree(rendition);

    /* Put in place of the fallback line as a converted value: the widgets take
     * it as it is, and more specific font resources still win over it. */
    XrmDatabase database = XtDatabase(XtDisplay(shell));
    XrmValue value;
    value.size = sizeof fontList;
    value.addr = reinterpret_cast<XPointer>(&fontList);
    std::string specifier(kFontListLine, sizeof kFontListLine - 2);
    XrmPutResource(&database, specifier.c_str(), XmRFontList, &value);
}
