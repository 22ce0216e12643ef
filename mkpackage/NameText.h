/* NameText.h: names as mkpackage shows them in messages and in --list: the
 * bytes decoded as UTF-8, with control characters and invalid bytes escaped
 * as tar escapes them, so that any name shows on one line, unchanged where
 * it is printable. */
#ifndef VONTARO_NAME_TEXT_H
#define VONTARO_NAME_TEXT_H

#include <string>

/* U+0000 to U+001F, U+007F and U+0080 to U+009F, and bytes that are not
 * UTF-8, as "\ooo" per byte ("\n", "\t" and the other C escapes where tar
 * uses them); a backslash as "\\". */
std::string Printable(const std::string &name);

#endif
