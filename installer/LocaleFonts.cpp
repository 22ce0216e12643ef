/* LocaleFonts.cpp: the fonts of a multibyte locale, given to every widget in
 * place of the single 8-bit fallback font: in a UTF-8 locale on a visual
 * where Xft draws legibly, the fallback font's family and size as fontconfig
 * finds them, drawn through Xft, and for the text that shows a path a face
 * that has the user's script; elsewhere the fallback font as the base of a
 * font set that also covers the locale's characters. */
#include "Installer.h"
#include "UserLocale.h"

#include <X11/Xft/Xft.h>
#include <Xm/Xm.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

/* Where the fallback table gives every widget its font. */
static const char fontListLine[] = "BrisvaleInstaller*fontList:";
/* The widgets that show a path as the user gives it: the destination field
 * and its list, which the combo box holds (the list in its popup shell). */
static const char pathFontListSpecifier[] = "BrisvaleInstaller*page2dircombobox*fontList";
/* Fonts for what the fallback font lacks, in every character set the locale
 * has: the fixed fonts of 13 pixels that most X servers carry, in any width,
 * so that a server with only its built-in "fixed" still covers ASCII. */
static const char coveringFonts[] = "-misc-fixed-medium-r-*--13-*-*-*-*-*-iso10646-1";
/* The fields of an XLFD name, counted from the empty one before its first
 * hyphen, that give the family and the size in pixels. */
static constexpr int xlfdFamilyField = 2;
static constexpr int xlfdPixelSizeField = 7;
/* A face made smaller to fit a line height: by at least this many pixels a
 * step, since rounded line heights may not follow a smaller one, and in at
 * most this many steps. */
static constexpr double heightFitStep = 0.5;
static constexpr int heightFitSteps = 20;
/* The encoding in which Xft draws the locale's text as Motif hands it over. */
static const char utf8Codeset[] = "UTF-8";
/* The text by whose width an Xft font is compared with the fallback font:
 * the printable ASCII characters, which every face chosen must have. */
static const char widthSample[] =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";

/* Set by UseLocaleFonts where it draws through Xft, never freed: the face of
 * every text and its font list, and where the text that shows a path needs
 * another face, that face and its font list (else null). */
static XftFont *textFace = nullptr;
static XmRenderTable textFontList = nullptr;
static XftFont *pathFace = nullptr;
static XmRenderTable pathFontList = nullptr;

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

/* The pattern fontconfig completes for the family at the size in pixels,
 * with the configuration's and Xft's defaults; null where it finds none. */
static FcPattern *MatchXftFace(Display *display, const std::string &family, double pixelSize,
                               const FcChar8 *language, FcCharSet *characters)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    if (language)
        FcPatternAddString(pattern, FC_LANG, language);
    if (characters)
        FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcResult result;
    FcPattern *match = XftFontMatch(display, DefaultScreen(display), pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

/* Opens a matched face for drawing through Xft; the font takes the match
 * over, and without a font it is freed here. */
static XftFont *OpenMatchedFace(Display *display, FcPattern *match)
{
    if (!match)
        return nullptr;
    XftFont *font = XftFontOpenPattern(display, match);
    if (!font)
        FcPatternDestroy(match);
    return font;
}

/* The same face as the font (its file and index, its rendering) at another
 * size in pixels; null where it cannot be opened. */
static XftFont *ResizeFace(Display *display, XftFont *font, double pixelSize)
{
    FcPattern *resized = FcPatternDuplicate(font->pattern);
    if (!resized)
        return nullptr;
    FcPatternDel(resized, FC_PIXEL_SIZE);
    FcPatternAddDouble(resized, FC_PIXEL_SIZE, pixelSize);
    return OpenMatchedFace(display, resized);
}

/* The font's size in pixels as it was opened. */
static double FacePixelSize(XftFont *font)
{
    double pixelSize = 0;
    FcPatternGetDouble(font->pattern, FC_PIXEL_SIZE, 0, &pixelSize);
    return pixelSize;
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

/* The pages are laid out for the fallback font's widths: a face that sets
 * the sample wider (fontconfig's default face where it has no font of the
 * family) is taken at the size at which it sets it as wide, so that no line
 * is cut off. The font given is closed when another replaces it. */
static XftFont *FitWidth(Display *display, XftFont *font, int fallbackWidth)
{
    int width = XftFontWidth(display, font);
    if (fallbackWidth <= 0 || width <= fallbackWidth)
        return font;
    XftFont *narrower = ResizeFace(display, font, FacePixelSize(font) * fallbackWidth / width);
    if (!narrower)
        return font;
    XftFontClose(display, font);
    return narrower;
}

/* A face of another script may stand higher or reach lower than the family's
 * face: it is made smaller until its lines are no taller, so that the text
 * fields and the list keep their heights. The font given is closed when
 * another replaces it. */
static XftFont *FitHeight(Display *display, XftFont *font, int height)
{
    for (int step = 0; step < heightFitSteps && font->ascent + font->descent > height; ++step) {
        double pixelSize = FacePixelSize(font);
        double smaller = pixelSize * height / (font->ascent + font->descent);
        if (smaller > pixelSize - heightFitStep)
            smaller = pixelSize - heightFitStep;
        if (smaller < 1)
            break;
        XftFont *reduced = ResizeFace(display, font, smaller);
        if (!reduced)
            break;
        XftFontClose(display, font);
        font = reduced;
    }
    return font;
}

/* Printable ASCII and every character of the suggested destinations: what
 * the pages show before the user types. Null where the suggestions are not
 * text in the locale. */
static FcCharSet *ShownCharacters()
{
    FcCharSet *characters = FcCharSetCreate();
    if (!characters)
        return nullptr;
    for (const char *c = widthSample; *c; ++c)
        FcCharSetAddChar(characters, static_cast<unsigned char>(*c));
    DestinationSuggestions suggestions;
    SuggestDestinations(&suggestions);
    for (const char *entry : suggestions.entries) {
        if (!entry)
            continue;
        std::mbstate_t state = {};
        size_t left = std::strlen(entry);
        while (left > 0) {
            wchar_t c;
            size_t length = std::mbrtowc(&c, entry, left, &state);
            if (length == 0 || length > left) {
                FcCharSetDestroy(characters);
                return nullptr;
            }
            FcCharSetAddChar(characters, static_cast<FcChar32>(c));
            entry += length;
            left -= length;
        }
    }
    return characters;
}

/* The face for the user's script: fontconfig's choice for the family, the
 * language of the locale's character type and the characters shown, which
 * ranks the characters above the family, so the family's face stays wherever
 * it has them all. Null where the face chosen still lacks one of them. */
static FcPattern *MatchScriptFace(Display *display, const std::string &family, double pixelSize)
{
    FcCharSet *characters = ShownCharacters();
    if (!characters)
        return nullptr;
    FcChar8 *language =
        FcLangNormalize(reinterpret_cast<const FcChar8 *>(std::setlocale(LC_CTYPE, nullptr)));
    FcPattern *match = MatchXftFace(display, family, pixelSize, language, characters);
    if (language)
        FcStrFree(language);
    FcCharSet *covered = nullptr;
    if (match && (FcPatternGetCharSet(match, FC_CHARSET, 0, &covered) != FcResultMatch ||
                  !FcCharSetIsSubset(characters, covered))) {
        FcPatternDestroy(match);
        match = nullptr;
    }
    FcCharSetDestroy(characters);
    return match;
}

/* Whether two matches name the same face: the same file and index. */
static bool SameFace(FcPattern *one, FcPattern *other)
{
    FcChar8 *oneFile = nullptr, *otherFile = nullptr;
    int oneIndex = 0, otherIndex = 0;
    return FcPatternGetString(one, FC_FILE, 0, &oneFile) == FcResultMatch &&
           FcPatternGetString(other, FC_FILE, 0, &otherFile) == FcResultMatch &&
           std::strcmp(reinterpret_cast<char *>(oneFile),
                       reinterpret_cast<char *>(otherFile)) == 0 &&
           FcPatternGetInteger(one, FC_INDEX, 0, &oneIndex) ==
               FcPatternGetInteger(other, FC_INDEX, 0, &otherIndex) &&
           oneIndex == otherIndex;
}

/* Whether Xft draws the locale's text legibly: in a UTF-8 locale, on a
 * server with the RENDER extension, and on a TrueColor or DirectColor default
 * visual. On other visuals (an 8-bit PseudoColor or StaticGray screen) Xft
 * fills each glyph's box instead of drawing the glyph. */
static bool XftDrawsLegibly(Display *display)
{
    int visualClass = DefaultVisual(display, DefaultScreen(display))->c_class;
    return std::strcmp(nl_langinfo(CODESET), utf8Codeset) == 0 &&
           (visualClass == TrueColor || visualClass == DirectColor) &&
           XftDefaultHasRender(display);
}

/* Opens the faces for the locale's text for drawing through Xft: textFace,
 * the fallback font's family at its size in pixels as fontconfig finds it,
 * fitted to the fallback font's widths; and where that face lacks a character
 * of the user's script that the suggestions show and another installed face
 * has them all, pathFace, that face, fitted to the same widths and no taller.
 * False, with neither face, where fontconfig finds no font, or for a name
 * without a family or a size. */
static bool OpenLocaleXftFaces(Display *display, const std::string &fallbackFont)
{
    std::string family = XlfdField(fallbackFont, xlfdFamilyField);
    int pixelSize = std::atoi(XlfdField(fallbackFont, xlfdPixelSizeField).c_str());
    if (family.empty() || family == "*" || pixelSize <= 0)
        return false;
    XftFont *font =
        OpenMatchedFace(display, MatchXftFace(display, family, pixelSize, nullptr, nullptr));
    if (!font)
        return false;
    int fallbackWidth = FallbackFontWidth(display, fallbackFont);
    textFace = FitWidth(display, font, fallbackWidth);

    FcPattern *scriptMatch = MatchScriptFace(display, family, pixelSize);
    if (!scriptMatch)
        return true;
    if (SameFace(scriptMatch, textFace->pattern)) {
        FcPatternDestroy(scriptMatch);
        return true;
    }
    if (XftFont *script = OpenMatchedFace(display, scriptMatch))
        pathFace = FitHeight(display, FitWidth(display, script, fallbackWidth),
                             textFace->ascent + textFace->descent);
    return true;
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

/* A font list of one rendition, the default one, of the font of that type. */
static XmRenderTable CreateFontList(Widget shell, XmFontType type, String resource,
                                    XtPointer font)
{
    Arg args[2];
    XtSetArg(args[0], XmNfontType, type);
    XtSetArg(args[1], resource, font);
    XmRendition rendition =
        XmRenditionCreate(shell, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), args, 2);
    XmRenderTable fontList = XmRenderTableAddRenditions(nullptr, &rendition, 1, XmMERGE_NEW);
    XmRenditionFree(rendition);
    return fontList;
}

/* Puts the font list in place for the widgets the specifier names, as a
 * converted value: the widgets take it as it is, and more specific font
 * resources still win over it. */
static void PutFontList(Widget shell, const char *specifier, XmRenderTable fontList)
{
    XrmDatabase database = XtDatabase(XtDisplay(shell));
    XrmValue value;
    value.size = sizeof fontList;
    value.addr = reinterpret_cast<XPointer>(&fontList);
    XrmPutResource(&database, specifier, XmRFontList, &value);
}

void UseLocaleFonts(Widget shell)
{
    if (!IsMultibyteLocale())
        return;
    std::string fallbackFont = FallbackFontName();
    if (fallbackFont.empty() || !FallbackFontListInForce(shell, fallbackFont))
        return;
    Display *display = XtDisplay(shell);
    if (XftDrawsLegibly(display) && OpenLocaleXftFaces(display, fallbackFont)) {
        textFontList = CreateFontList(shell, XmFONT_IS_XFT, XmNxftFont, textFace);
        if (pathFace)
            pathFontList = CreateFontList(shell, XmFONT_IS_XFT, XmNxftFont, pathFace);
    } else if (XFontSet fontSet = CreateLocaleFontSet(display, fallbackFont)) {
        textFontList = CreateFontList(shell, XmFONT_IS_FONTSET, XmNfont, fontSet);
    } else {
        /* Without any font of the set the toolkit's own fallback font remains. */
        return;
    }
    std::string specifier(fontListLine, sizeof fontListLine - 2);
    PutFontList(shell, specifier.c_str(), textFontList);
    if (pathFontList)
        PutFontList(shell, pathFontListSpecifier, pathFontList);
}

/* The Xft face a font list draws its default rendition with; null for a
 * rendition of another type. */
static XftFont *XftFaceOf(XmRenderTable fontList)
{
    XmRendition rendition =
        XmRenderTableGetRendition(fontList, const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
    if (!rendition)
        return nullptr;
    XftFont *face = nullptr;
    Arg args[1];
    XtSetArg(args[0], XmNxftFont, &face);
    XmRenditionRetrieve(rendition, args, 1);
    XmRenditionFree(rendition);
    return face;
}

/* Whether the face has a glyph for every character of the text but the
 * control characters (line breaks). Bytes that are no character in the
 * locale are passed over: no face has a glyph for them. */
static bool FaceHasText(Display *display, XftFont *face, const char *text)
{
    std::mbstate_t state = {};
    size_t left = std::strlen(text);
    while (left > 0) {
        wchar_t c;
        size_t length = std::mbrtowc(&c, text, left, &state);
        if (length == 0 || length > left) {
            state = {};
            length = 1;
        } else if (c >= 0x20 && !XftCharExists(display, face, static_cast<FcChar32>(c))) {
            return false;
        }
        text += length;
        left -= length;
    }
    return true;
}

void ChooseFontsForPathText(Widget label, const char *text)
{
    if (!pathFontList)
        return;
    XmRenderTable current = nullptr;
    XtVaGetValues(label, XmNrenderTable, &current, nullptr);
    XftFont *shown = current ? XftFaceOf(current) : nullptr;
    if (shown != textFace && shown != pathFace)
        return;
    bool textFaceWillDo = FaceHasText(XtDisplayOfObject(label), textFace, text);
    XftFont *wanted = textFaceWillDo ? textFace : pathFace;
    if (shown != wanted)
        XtVaSetValues(label, XmNrenderTable, textFaceWillDo ? textFontList : pathFontList,
                      nullptr);
}
