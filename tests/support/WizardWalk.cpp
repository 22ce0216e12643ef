/* WizardWalk.cpp: the steps the wizard's walkers share. */
#include "WizardWalk.h"

#include "Files.h"
#include "Windows.h"
#include "XTestSupport.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace walk {

// program_invocation_short_name is the last path component of the name the process was started
// with, so the message names the walker itself. exit(1) ends the walk at once, and the caller
// never sees a failed step.
void Require(bool done, const std::string &what)
{
    if (done)
        return;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

// Only direct children of the root are counted; under a reparenting window manager these are
// frames rather than client windows. The sort lets NewOnRoot binary-search an earlier snapshot.
std::vector<Window> ShownOnRoot()
{
    std::vector<Window> shown;
    for (Window w : blackbox::ChildrenOf(DefaultRootWindow(blackbox::BlackBoxDisplay())))
        if (blackbox::Viewable(w))
            shown.push_back(w);
    std::sort(shown.begin(), shown.end());
    return shown;
}

// When several windows appeared, the loop keeps the last one, which is the largest id because
// ShownOnRoot sorts. 0 means nothing new is viewable yet, and WaitFor callers treat that as a
// reason to keep waiting.
Window NewOnRoot(const std::vector<Window> &before)
{
    Window appeared = 0;
    for (Window w : ShownOnRoot())
        if (!std::binary_search(before.begin(), before.end(), w))
            appeared = w;
    return appeared;
}

// Title and class must both match exactly. The window is then focused so that later PressKey calls
// reach it.
Window WaitForInstallerWindow(const fixtures::Process &installer)
{
    blackbox::WindowMatch match;
    match.wmName = "Vontaro 7 Installer";
    match.wmClass = "BrisvaleInstaller";
    Window shell = blackbox::WaitForTopLevel(match, stepTimeoutMs);
    Require(shell != 0, "the installer's window did not appear:\n" + installer.Stderr());
    Require(blackbox::FocusWindow(shell), "the window does not take the focus");
    return shell;
}

// The key goes to whatever has the focus, so this step depends on the focus set by
// WaitForInstallerWindow.
void GoToPage2(const blackbox::InstallerScreen &screen)
{
    xtest::PressKey(XK_Return);
    Require(fixtures::WaitFor([&] { return screen.ShownPage() == 2; }, stepTimeoutMs),
            "page 2 did not come");
}

Window PostList(const blackbox::InstallerScreen &screen)
{
    // The snapshot is taken before the click so that the list, a new window on the root, can be
    // told apart from windows already shown.
    std::vector<Window> before = ShownOnRoot();
    Require(blackbox::ClickWindow(screen.ListArrow()), "cannot click the arrow");
    Window list = 0;
    // The lambda stores what it finds in list, so the window is still available after the wait
    // returns.
    Require(fixtures::WaitFor([&] { return (list = NewOnRoot(before)) != 0; }, stepTimeoutMs),
            "the list did not open");
    return list;
}

Window WaitForErrorDialog(const blackbox::InstallerScreen &screen)
{
    Window dialog = 0;
    Require(fixtures::WaitFor([&] { return (dialog = screen.ErrorDialog()) != 0; }, stepTimeoutMs),
            "no error dialog");
    Require(blackbox::FocusWindow(dialog), "the error dialog does not take the focus");
    return dialog;
}

void TypeDestination(const blackbox::InstallerScreen &screen, const std::string &text)
{
    // End and then Shift+Home select from the end of the one-line field back to its start, so
    // typing replaces everything. With empty text, BackSpace deletes the selection, because
    // TypeText of an empty string presses nothing.
    Require(blackbox::ClickWindow(screen.DestinationField()), "cannot click the destination field");
    xtest::PressKey(XK_End);
    xtest::PressKey(XK_Home, ShiftMask);
    if (text.empty())
        xtest::PressKey(XK_BackSpace);
    else
        xtest::TypeText(text.c_str());
}

} // namespace walk
