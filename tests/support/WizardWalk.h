/* WizardWalk.h: what the programs that walk the installer's wizard like a
 * user share (tools/demo-walk.cpp, bench/page-pictures.cpp): a step that must
 * succeed or end the walk, and the steps of the walk itself: the window
 * coming up, page 2, the list that a click posts, typing a destination, and
 * the error dialog. */
#ifndef VONTARO_TEST_WIZARD_WALK_H
#define VONTARO_TEST_WIZARD_WALK_H

#include "InstallerScreen.h"
#include "Launch.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace walk {

/* Ends the walk with status 1 and "PROGRAM: what" on stderr unless done. */
void Require(bool done, const std::string &what);

/* The viewable windows directly on the root, sorted; a posted list is a new one. */
std::vector<Window> ShownOnRoot();
/* A window shown on the root that was not in before, or 0. */
Window NewOnRoot(const std::vector<Window> &before);

/* How long the walk waits for each thing it expects to see. */
constexpr int stepTimeoutMs = 20000;

/* The installer's window, shown and given the focus. */
Window WaitForInstallerWindow(const fixtures::Process &installer);

/* Return on page 1, which takes the walk to page 2 (Accept has the focus). */
void GoToPage2(const blackbox::InstallerScreen &screen);

/* Clicks the arrow and gives the list it posts; PressKey(XK_Escape) and
 * WaitForGone close it again. */
Window PostList(const blackbox::InstallerScreen &screen);

/* Replaces the destination field's text as a user does: click, select all,
 * type (an empty text deletes the selection). */
void TypeDestination(const blackbox::InstallerScreen &screen, const std::string &text);

/* The error dialog, once it is shown, given the focus. */
Window WaitForErrorDialog(const blackbox::InstallerScreen &screen);

} // namespace walk

#endif
