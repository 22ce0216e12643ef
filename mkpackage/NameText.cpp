/* NameText.cpp: names made printable on one line, in tar's escapes. */
#include "NameText.h"

#include <cstdio>
#include <cstring>

/* The length of the UTF-8 sequence at text, 0 when it is not one, and its
 * code point. Overlong forms, surrogates and values past U+10FFFF are not. */
static size_t DecodeUtf8(const unsigned char *text, size_t left, unsigned long *point)
{
    unsigned char lead = text[0];
    // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // continuation byte or one from 0xf8 up gives 0.
    size_t length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3
                                   : (lead & 0xf8) == 0xf0 ? 4 : 0;
    // A sequence cut off by the end of the name is not one.
    if (length == 0 || length > left)
        return 0;
    static const unsigned long leadMask[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    *point = lead & leadMask[length];
    for (size_t i = 1; i < length; i++) {
        if ((text[i] & 0xc0) != 0x80)
            return 0;
        *point = *point << 6 | (text[i] & 0x3f);
    }
    // For example, C0 80 decodes to 0, below 0x80, so that overlong form is refused.
    if (*point < smallest[length] || *point > 0x10ffff || (*point >= 0xd800 && *point <= 0xdfff))
        return 0;
    return length;
}

static void AppendOctal(std::string *text, unsigned char byte)
{
    char octal[5];
    // A backslash and three octal digits, plus the terminator, fill the 5 bytes.
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    *text += octal;
}

std::string Printable(const std::string &name)
{
    static const char named[] = "\a\b\f\n\r\t\v\\";
    static const char letters[] = "abfnrtv\\";
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(name.data());
    std::string text;
    for (size_t at = 0; at < name.size();) {
        unsigned long point = 0;
        size_t length = DecodeUtf8(bytes + at, name.size() - at, &point);
        // Point 0 is left out because strchr would find the terminator of named for it; only
        // one-byte characters are looked up.
        const char *special = point && length == 1 ? std::strchr(named, int(point)) : nullptr;
        if (special) {
            text += '\\';
            text += letters[special - named];
        } else if (length == 0 || point < 0x20 || (point >= 0x7f && point <= 0x9f)) {
            for (size_t i = 0; i < (length ? length : 1); i++)
                AppendOctal(&text, bytes[at + i]);
        } else {
            text.append(name, at, length);
        }
        at += length ? length : 1;
    }
    return text;
}
