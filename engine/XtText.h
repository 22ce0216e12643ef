/* XtText.h: holds text that the X toolkit handed out (a text field's value,
 * a compound string's segment) and frees it with XtFree when the holder goes
 * out of scope; Release hands it on to a new owner, which frees it. For the
 * installer and the combo box, which link the toolkit; the engine's own code
 * is free of X and does not use it. */
#ifndef VONTARO_XT_TEXT_H
#define VONTARO_XT_TEXT_H

#include "Holder.h"

#include <X11/Intrinsic.h>

using XtText = Holder<char *, XtFree>;

#endif
