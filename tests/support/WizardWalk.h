/* WizardWalk.h: what the programs that walk the installer's wizard like a
 * user share (tools/demo-walk.cpp, bench/page-pictures.cpp): a step that must
 * succeed or end the walk, the list that a click posts, and typing a
 * destination. */
#ifndef VONTARO_TEST_WIZARD_WALK_H
#define VONTARO_TEST_WIZARD_WALK_H

#include "InstallerScreen.h"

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

/* Replaces the destination field's text as a user does: click, select all,
 * type (an empty text deletes the selection). */
void TypeDestination(const blackbox::InstallerScreen &screen, const std::string &text);

} // namespace walk

#endif
