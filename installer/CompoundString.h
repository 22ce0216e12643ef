/* CompoundString.h: holds a Motif compound string made from a NUL-terminated
 * text and frees it when the holder goes out of scope. */
#ifndef VONTARO_COMPOUND_STRING_H
#define VONTARO_COMPOUND_STRING_H

#include <Xm/Xm.h>

class CompoundString {
public:
    /* "\n" in the text becomes a line break; a null text is taken as empty. */
    explicit CompoundString(const char *text)
        : string_(XmStringCreateLtoR(const_cast<char *>(text ? text : ""),
                                     const_cast<char *>(XmSTRING_DEFAULT_CHARSET)))
    {
    }
    ~CompoundString() { XmStringFree(string_); }
    CompoundString(const CompoundString &) = delete;
    CompoundString &operator=(const CompoundString &) = delete;

    XmString get() const { return string_; }

private:
    XmString string_;
};

#endif
