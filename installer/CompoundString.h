/* CompoundString.h: holds a Motif compound string made from a NUL-terminated
 * text and frees it when the holder goes out of scope. */
#ifndef VONTARO_COMPOUND_STRING_H
#define VONTARO_COMPOUND_STRING_H

#include "Holder.h"

#include <Xm/Xm.h>

class CompoundString : public Holder<XmString, XmStringFree> {
public:
    /* "\n" in the text becomes a line break; a null text is taken as empty. */
    explicit CompoundString(const char *text)
        : Holder(XmStringCreateLtoR(const_cast<char *>(text ? text : ""),
                                    const_cast<char *>(XmSTRING_DEFAULT_CHARSET)))
    {
    }
};

#endif
