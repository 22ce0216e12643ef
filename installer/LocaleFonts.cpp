/* LocaleFonts.cpp: the fonts of a multibyte locale, given to every widget in
 * place of the single 8-bit fallback font: in a UTF-8 locale the fallback
 * font's family and size as fontconfig finds them, drawn through Xft;
 * elsewhere the fallback font as the base of a font set that also covers the
 * locale's characters. */
#include "Installer.h"
#include "UserLocale.h"

#include <X11/Xft/Xft.h>
#include <Xm/Xm.h>
#include <langinfo.h>

#include <cstdlib>
#include <cstring>
#include <string>

/* Where the fallback table gives every widget its font. */
static const char fontListLine[] = "BrisvaleInstaller*fontList:";
/* Fonts for what the fallback font lacks, in every character set the locale
 * has: the fixed fonts of 13 pixels that most X servers carry, in any width,
 * so that a server with only its built-in "fixed" still covers ASCII. */
static const char coveringFonts[] = "-misc-fixed-medium-r-*--13-*-*-*-*-*-iso10646-1";
/* The fields of an XLFD name, counted from the empty one before its first
 * hyphen, that give the family and the size in pixels. */
static constexpr int xlfdFamilyField = 2;
static constexpr int xlfdPixelSizeField = 7;
/* The encoding in which Xft draws the locale's text as Motif hands it over. */
static const char utf8Codeset[] = "UTF-8";
/* The text by whose width an Xft font is compared with the fallback font:
 * the printable ASCII characters. */
static const char widthSample[] =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";

/* The font name the fallback table gives every widget, without the blanks
 * or tabs that follow the colon. */
static std::string FallbackFontName()
{
    for (String *line = resources; *line; ++line) {
        if (std::strncmp(*line, fontListLine, sizeof fontListLine - 1) == 0) {
            const char *value = *line + sizeof fontListLine - 1;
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

/* One field of an XLFD name; empty when the name has no such field. */
static std::string XlfdField(const std::string &name, int field)
{
    size_t start = 0;
    for (int i = 0; i < field; ++i) {
        start = name.find('-', start);
        if (start == std::string::npos)
            return std::string();
        ++start;
    }
    return name.substr(start, name.find('-', start) - start);
}

/* The font fontconfig finds for the family at the size in pixels (or the
 * font it takes for that family), opened for drawing through Xft; null where
 * fontconfig finds none. */
static XftFont *OpenXftFont(Display *display, const std::string &family, double pixelSize)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcResult result;
    FcPattern *match = XftFontMatch(display, DefaultScreen(display), pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;
    /* The font takes the match over; without a font it is ours to free. */
    XftFont *font = XftFontOpenPattern(display, match);
    if (!font)
        FcPatternDestroy(match);
    return font;
}

/* How wide the server's fallback font sets the sample text; 0 where the
 * server does not have that font. */
static int FallbackFontWidth(Display *display, const std::string &fallbackFont)
{
    XFontStruct *font = XLoadQueryFont(display, fallbackFont.c_str());
    if (!font)
        return 0;
    int width = XTextWidth(font, widthSample, sizeof widthSample - 1);
    XFreeFont(display, font);
    return width;
}

static int XftFontWidth(Display *display, XftFont *font)
{
    XGlyphInfo extents;
    XftTextExtents8(display, font, reinterpret_cast<const FcChar8 *>(widthSample),
                    sizeof widthSample - 1, &extents);
    return extents.xOff;
}

/* The fallback font's family at its size in pixels as fontconfig finds it,
 * opened for drawing through Xft. The pages are laid out for the fallback
 * font's widths: a face that sets text wider (fontconfig's default face
 * where it has no font of the family) is taken at the size at which it sets
 * the sample as wide, so that no line is cut off. Null where Xft could not
 * draw the locale's text as it should: outside a UTF-8 locale, on a server
 * without the RENDER extension, where fontconfig finds no font, or for a
 * name without a family or a size. */
static XftFont *OpenLocaleXftFont(Display *display, const std::string &fallbackFont)
{
    if (std::strcmp(nl_langinfo(CODESET), utf8Codeset) != 0 || !XftDefaultHasRender(display))
        return nullptr;
    std::string family = XlfdField(fallbackFont, xlfdFamilyField);
    int pixelSize = std::atoi(XlfdField(fallbackFont, xlfdPixelSizeField).c_str());
    if (family.empty() || family == "*" || pixelSize <= 0)
        return nullptr;
    XftFont *font = OpenXftFont(display, family, pixelSize);
    if (!font)
        return nullptr;
    int fallbackWidth = FallbackFontWidth(display, fallbackFont);
    int width = XftFontWidth(display, font);
    if (fallbackWidth > 0 && width > fallbackWidth) {
        XftFont *narrower =
            OpenXftFont(display, family, static_cast<double>(pixelSize) * fallbackWidth / width);
        if (narrower) {
            XftFontClose(display, font);
            font = narrower;
        }
    }
    return font;
}

/* A font set of the fallback font and the covering fonts. Character sets
 * that no font of the server has are left out silently: their characters
 * are drawn as the font's default glyph. */
static XFontSet CreateLocaleFontSet(Display *display, const std::string &fallbackFont)
{
    std::string baseNames = fallbackFont + "," + coveringFonts;
    char **missing = nullptr;
    int missingCount = 0;
    char *defaultText = nullptr;
    XFontSet fontSet =
        XCreateFontSet(display, baseNames.c_str(), &missing, &missingCount, &defaultText);
    if (missing)
        XFreeStringList(missing);
    return fontSet;
}

/* The rendition of the locale's text: the Xft font where there is one, else
 * the font set; null when the server has neither. */
static XmRendition CreateLocaleRendition(Widget shell, const std::string &fallbackFont)
{
    Arg args[2];
    if (XftFont *font = OpenLocaleXftFont(XtDisplay(shell), fallbackFont)) {
        XtSetArg(args[0], XmNfontType, XmFONT_IS_XFT);
        XtSetArg(args[1], XmNxftFont, font);
    } else if (XFontSet fontSet = CreateLocaleFontSet(XtDisplay(shell), fallbackFont)) {
        XtSetArg(args[0], XmNfontType, XmFONT_IS_FONTSET);
        XtSetArg(args[1], XmNfont, fontSet);
    } else {
        return nullptr;
    }
    return XmRenditionCreate(shell, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), args, 2);
}

void UseLocaleFonts(Widget shell)
{
    if (!IsMultibyteLocale())
        return;
    std::string fallbackFont = FallbackFontName();
    if (fallbackFont.empty() || !FallbackFontListInForce(shell, fallbackFont))
        return;
    XmRendition rendition = CreateLocaleRendition(shell, fallbackFont);
    /* Without any font of the set the toolkit's own fallback font remains. */
    if (!rendition)
        return;
    XmRenderTable fontList = XmRenderTableAddRenditions(nullptr, &rendition, 1, XmMERGE_NEW);
    XmRenditionFree(rendition);

    /* Put in place of the fallback line as a converted value: the widgets take
     * it as it is, and more specific font resources still win over it. */
    XrmDatabase database = XtDatabase(XtDisplay(shell));
    XrmValue value;
    value.size = sizeof fontList;
    value.addr = reinterpret_cast<XPointer>(&fontList);
    std::string specifier(fontListLine, sizeof fontListLine - 2);
    XrmPutResource(&database, specifier.c_str(), XmRFontList, &value);
}
