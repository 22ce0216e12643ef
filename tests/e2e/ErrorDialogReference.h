/* ErrorDialogReference.h: tells which message a running installer's error
 * dialog shows by its pixels. The installer's own window code builds the same
 * dialog in the test process, shows the expected message in it, and the two
 * dialogs are compared pixel by pixel, each with the keyboard focus in it. */
#ifndef VONTARO_E2E_ERROR_DIALOG_REFERENCE_H
#define VONTARO_E2E_ERROR_DIALOG_REFERENCE_H

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

namespace e2e {

/* Builds the reference window once and makes the test's toolkit session
 * (XTestSupport.h) the reference's own, so that a test program holds one
 * toolkit session only. Called before the test gives any input. */
void OpenReferenceSession();

/* Success when the dialog window (the top-level titled "Error") shows exactly
 * the message; otherwise what differs. Leaves the keyboard focus in it. */
::testing::AssertionResult DialogShowsMessage(Window dialog, const std::string &message);

} // namespace e2e

#endif
