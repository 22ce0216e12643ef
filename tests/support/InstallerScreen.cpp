/* InstallerScreen.cpp: finds the parts of the installer's window that a user
 * works with, from the shape of its window tree. */
#include "InstallerScreen.h"

#include <algorithm>

namespace blackbox {

namespace {

/* Window widths, for sorting a row from the left and a pair by size. */
int LeftOf(Window w)
{
    Placement place;
    return PlacementOf(w, &place) ? place.inParent.x : 0;
}
int WidthOf(Window w)
{
    Placement place;
    return PlacementOf(w, &place) ? place.inParent.width : 0;
}

/* The page's button row: a child holding four windows side by side, of one
 * height and level with each other (their widths follow their captions when
 * no resource sizes them). */
Window ButtonRowOf(Window page)
{
    for (Window child : ChildrenOf(page)) {
        std::vector<Window> buttons = ChildrenOf(child);
        if (buttons.size() != 4)
            continue;
        Placement first, other;
        bool inRow = PlacementOf(buttons[0], &first);
        for (Window button : buttons)
            inRow = inRow && PlacementOf(button, &other) &&
                    other.inParent.y == first.inParent.y &&
                    other.inParent.height == first.inParent.height;
        if (inRow)
            return child;
    }
    return 0;
}

/* A frame of the page: a child with exactly one child, which holds the given
 * number of windows (the combo box's field and arrow, or none in the bar). */
Window FramedChildOf(Window page, size_t grandchildren)
{
    for (Window child : ChildrenOf(page)) {
        std::vector<Window> inside = ChildrenOf(child);
        if (inside.size() == 1 && ChildrenOf(inside[0]).size() == grandchildren)
            return inside[0];
    }
    return 0;
}

/* The card form's children: the page windows that exist so far. */
std::vector<Window> PageWindows(Window shell)
{
    std::vector<Window> card = ChildrenOf(shell);
    return card.size() == 1 ? ChildrenOf(card[0]) : std::vector<Window>();
}

/* Which page a page window carries: 1 the license (its button row without a
 * framed field), 2 the destination (a frame holding the field and its arrow),
 * 3 the progress (a frame holding the bar, no buttons); 0 none of these. */
int PageShape(Window page)
{
    bool row = ButtonRowOf(page) != 0;
    if (row && FramedChildOf(page, 2))
        return 2;
    if (row)
        return 1;
    return FramedChildOf(page, 0) ? 3 : 0;
}

} // namespace

Window InstallerScreen::Page(int n) const
{
    for (Window page : PageWindows(shell_))
        if (PageShape(page) == n)
            return page;
    return 0;
}

int InstallerScreen::ShownPage() const
{
    for (Window page : PageWindows(shell_))
        if (Viewable(page))
            return PageShape(page);
    return 0;
}

Window InstallerScreen::Button(const std::string &name) const
{
    static const char *const captions[] = {"cancel", "back", "accept", "finish",
                                           "cancel", "back", "next", "finish"};
    for (int page = 1; page <= 2; ++page) {
        for (int place = 0; place < 4; ++place) {
            if (name != "page" + std::to_string(page) + captions[(page - 1) * 4 + place])
                continue;
            Window row = ButtonRowOf(Page(page));
            if (!row)
                return 0;
            std::vector<Window> buttons = ChildrenOf(row);
            std::sort(buttons.begin(), buttons.end(),
                      [](Window a, Window b) { return LeftOf(a) < LeftOf(b); });
            return buttons.size() == 4 ? buttons[size_t(place)] : 0;
        }
    }
    return 0;
}

/* The combo box holds the field and, narrower, the arrow. */
static bool ComboBoxParts(Window page, Window *field, Window *arrow)
{
    Window comboBox = FramedChildOf(page, 2);
    std::vector<Window> parts = comboBox ? ChildrenOf(comboBox) : std::vector<Window>();
    if (parts.size() != 2)
        return false;
    bool firstWider = WidthOf(parts[0]) > WidthOf(parts[1]);
    *field = firstWider ? parts[0] : parts[1];
    *arrow = firstWider ? parts[1] : parts[0];
    return true;
}

Window InstallerScreen::DestinationField() const
{
    Window field = 0, arrow = 0;
    return ComboBoxParts(Page(2), &field, &arrow) ? field : 0;
}

Window InstallerScreen::ListArrow() const
{
    Window field = 0, arrow = 0;
    return ComboBoxParts(Page(2), &field, &arrow) ? arrow : 0;
}

Window InstallerScreen::ProgressBar() const
{
    return FramedChildOf(Page(3), 0);
}

Window InstallerScreen::ErrorDialog() const
{
    WindowMatch match;
    match.wmName = "Error";
    match.transientFor = shell_;
    return FindTopLevel(match);
}

} // namespace blackbox
