/* DialogMessage.h: what a message dialog shows, as plain text with its line
 * breaks: printed by the extraction driver, compared by the engine's tests. */
#ifndef VONTARO_DIALOG_MESSAGE_H
#define VONTARO_DIALOG_MESSAGE_H

#include <X11/Intrinsic.h>

#include <string>

/* The dialog's message string with each separator turned back into "\n";
 * empty when it has none. Whether the dialog is shown is the caller's
 * question. */
std::string DialogMessage(Widget dialog);

#endif
