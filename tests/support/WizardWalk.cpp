/* WizardWalk.cpp: the steps the wizard's walkers share. */
#include "WizardWalk.h"

#include "Windows.h"
#include "XTestSupport.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace walk {

void Require(bool done, const std::string &what)
{
    if (done)
        return;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

std::vector<Window> ShownOnRoot()
{
    std::vector<Window> shown;
    for (Window w : blackbox::ChildrenOf(DefaultRootWindow(blackbox::BlackBoxDisplay())))
        if (blackbox::Viewable(w))
            shown.push_back(w);
    std::sort(shown.begin(), shown.end());
    return shown;
}

Window NewOnRoot(const std::vector<Window> &before)
{
    Window appeared = 0;
    for (Window w : ShownOnRoot())
        if (!std::binary_search(before.begin(), before.end(), w))
            appeared = w;
    return appeared;
}

void TypeDestination(const blackbox::InstallerScreen &screen, const std::string &text)
{
    Require(blackbox::ClickWindow(screen.DestinationField()), "cannot click the destination field");
    xtest::PressKey(XK_End);
    xtest::PressKey(XK_Home, ShiftMask);
    if (text.empty())
        xtest::PressKey(XK_BackSpace);
    else
        xtest::TypeText(text.c_str());
}

} // namespace walk
