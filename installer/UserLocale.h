/* UserLocale.h: the user's locale for text: the character type the installer
 * takes up from the environment, and what follows from it for the text it
 * shows and reads. */
#ifndef VONTARO_USER_LOCALE_H
#define VONTARO_USER_LOCALE_H

#include <X11/Intrinsic.h>

/* Called with the display that the toolkit has just opened. */
typedef void (*DisplayOpenedProc)(Display *display);

/* Makes the toolkit take up the character type (LC_CTYPE) of the user's
 * locale from the environment when it opens the display; every other category
 * stays "C", so numbers and messages are as they always were. A locale that
 * the C library or the X library does not support falls back to "C" without a
 * word. The same language procedure then calls onDisplayOpened, if given: the
 * earliest point at which the program can ask the server anything, before the
 * toolkit's own set-up asks. The language it hands back, by which the toolkit
 * finds resource files (%L in their search paths), is the one the toolkit uses
 * in a program without a language procedure, whatever locale was taken up:
 * the xnlLanguage resource of the user's own resources (RESOURCE_MANAGER or
 * ~/.Xdefaults), else LANG, else none. main calls it once, before the toolkit
 * starts. */
void TakeUpUserLocale(DisplayOpenedProc onDisplayOpened = nullptr);

/* True when a character of the locale may take more than one byte (UTF-8, the
 * East Asian encodings): text then needs more than one 8-bit font to be shown. */
bool IsMultibyteLocale();

/* True when the text is a valid string of characters in the locale's
 * encoding, so that a text field holds and hands back exactly these bytes.
 * Every byte string is valid in a single-byte locale. */
bool IsLocaleText(const char *text);

/* In a multibyte locale, turns the fallback font of every widget into fonts
 * that show the locale's characters: in a UTF-8 locale on a TrueColor or
 * DirectColor default visual, the fallback font's face as fontconfig finds it,
 * drawn through Xft; and where that face lacks letters of the suggested
 * destinations and fontconfig finds a face with all of them, that face for the
 * destination field and its list alone. Elsewhere, or where Xft cannot draw,
 * a font set based on that same font, together with fonts that cover the
 * locale's characters. Font resources of the user or of the packager stay as
 * they are; in a single-byte locale nothing changes. BuildInstallerWindow
 * calls it right after the toolkit has started, before any widget is made. */
void UseLocaleFonts(Widget shell);

/* Gives a label about to show a text that may name a path the face that has
 * the text's letters: the destination field's face where the face of every
 * other text lacks one of them, else that face; the whole label in one face.
 * A label whose fonts are not those UseLocaleFonts chose, and every label
 * where it chose no face of its own for the destination field, is left as it
 * is. ShowError calls it before it shows a message. */
void ChooseFontsForPathText(Widget label, const char *text);

#endif
