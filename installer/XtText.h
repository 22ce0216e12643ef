/* XtText.h: holds text that the toolkit handed out (a text field's value) and
 * frees it with XtFree when the holder goes out of scope; Release hands it on
 * to a new owner, which frees it. */
#ifndef VONTARO_XT_TEXT_H
#define VONTARO_XT_TEXT_H

#include "Holder.h"

#include <X11/Intrinsic.h>

using XtText = Holder<char *, XtFree>;

#endif
