/* InstallerScreen.h: the installer's main window and its error dialog as a
 * user sees them, found in the program's window tree by what a user can tell
 * apart: the page shown, the row of four buttons at its foot (named here by
 * the caption a user reads there), the framed destination field with its
 * arrow, the progress bar, and the dialog titled "Error" over the window. No widget names or internals are read from the program. */
#ifndef VONTARO_TEST_INSTALLER_SCREEN_H
#define VONTARO_TEST_INSTALLER_SCREEN_H

#include "Windows.h"

#include <string>

namespace blackbox {

class InstallerScreen {
public:
    explicit InstallerScreen(Window shell) : shell_(shell) {}
    Window Shell() const { return shell_; }

    /* The window of page n (1 to 3), shown or not; 0 while the page has never
     * been shown and so has no window yet. */
    Window Page(int n) const;
    /* The page shown now: 1, 2, 3, or 0 for none. */
    int ShownPage() const;

    /* A button of pages 1 and 2 by its place in the row, from the left:
     * "page1cancel", "page1back", "page1accept", "page1finish", "page2cancel",
     * "page2back", "page2next", "page2finish". 0 when that page has no window. */
    Window Button(const std::string &name) const;
    /* Page 2's destination field and the arrow beside it; page 3's bar. */
    Window DestinationField() const;
    Window ListArrow() const;
    Window ProgressBar() const;

    /* The error dialog while it is up (a viewable window titled "Error" that
     * belongs to the main window), or 0. */
    Window ErrorDialog() const;

private:
    Window shell_;
};

} // namespace blackbox

#endif
