/* ClassTest.cpp: creating combo boxes on the real X server: the children of
 * each form, the choice shown at creation, the spacings and frame the form
 * decides, the size a new combo box takes, and the corrections (with their
 * warnings) of invalid resources. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "XTestSupport.h"

#include "DtComboBoxP.h"

#include <Xm/BulletinB.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/TextF.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

/* A compound string for the length of a test. */
struct Text {
    // Text owns its string and frees it once; copying is deleted so that two objects never free
    // the same string.
    XmString string;
    explicit Text(const char *text) : string(XmStringCreateLocalized(const_cast<char *>(text))) {}
    ~Text() { XmStringFree(string); }
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
};

/* The text a label shows now. */
std::string LabelText(Widget label)
{
    XmString shown = nullptr;
    XtVaGetValues(label, XmNlabelString, &shown, nullptr);
    // text stays null when the string has no segment in the default tag, and the result is then
    // empty.
    char *text = nullptr;
    XmStringGetLtoR(shown, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text);
    std::string result = text ? text : "";
    XtFree(text);
    XmStringFree(shown);
    return result;
}

std::string TextOf(XmString string)
{
    char *text = nullptr;
    if (!string || !XmStringGetLtoR(string, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text))
        return "<none>";
    std::string result = text;
    XtFree(text);
    return result;
}

/* A bulletin board in a test shell, to hold the combo boxes of one test. */
class ComboClass : public ::testing::Test {
protected:
    Widget shell = nullptr;
    Widget board = nullptr;
    // The strings are declared before items, which points at them, so they are made first.
    Text alpha{"alpha"}, bravo{"bravo"}, charlie{"charlie"};
    XmString items[3] = {alpha.string, bravo.string, charlie.string};

    void SetUp() override
    {
        shell = xtest::CreateTestShell("comboclass", 400, 120);
        // The board has no margins, so the combo boxes sit at its origin.
        board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell,
                                        XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    }
    void TearDown() override
    {
        // Destroying the shell destroys the board and every combo box in it; pending events are
        // handled before the next test.
        XtDestroyWidget(shell);
        xtest::DrainEvents();
    }
    // args is taken by value and its array lives for the whole creation call.
    Widget Create(std::vector<Arg> args)
    {
        return XtCreateManagedWidget("combo", dtComboBoxWidgetClass, board, args.data(),
                                     static_cast<Cardinal>(args.size()));
    }
    // Only the array is passed; each test gives DtNitemCount itself.
    Arg ItemsArg() { return {DtNitems, reinterpret_cast<XtArgVal>(items)}; }
};

// The text form makes a managed text field named "Text", empty at first, with no selected item and
// no label, but with an arrow.
TEST_F(ComboClass, TextFormStartsEmptyWithItsTextField)
{
    Widget combo = Create({{DtNtype, COMBO_TYPE_TEXT}});
    Widget text = XtNameToWidget(combo, "Text");
    ASSERT_NE(nullptr, text);
    EXPECT_TRUE(XmIsTextField(text));
    EXPECT_TRUE(XtIsManaged(text));

    char *value = XmTextFieldGetString(text);
    EXPECT_STREQ("", value);
    XtFree(value);
    Widget textField = nullptr;
    // The non-null start makes the check fail if the getter leaves selected untouched.
    XmString selected = reinterpret_cast<XmString>(1);
    XtVaGetValues(combo, DtNtextField, &textField, DtNselectedItem, &selected, nullptr);
    EXPECT_EQ(text, textField);
    EXPECT_EQ(nullptr, selected);
    EXPECT_EQ(nullptr, XtNameToWidget(combo, "Label"));
    EXPECT_NE(nullptr, XtNameToWidget(combo, "ComboBoxArrow"));
}

// The item in the field is the first segment only, while selectedItem stays the whole two-segment
// string.
TEST_F(ComboClass, TextFormShowsFirstSegmentOfCurrentItem)
{
    /* Two segments: only the first reaches the text field. */
    XmString first = XmStringCreate(const_cast<char *>("/opt"), const_cast<char *>("tagA"));
    XmString second = XmStringCreate(const_cast<char *>("/vontaro"), const_cast<char *>("tagB"));
    XmString joined = XmStringConcat(first, second);
    XmString list[] = {alpha.string, joined};
    Widget combo = Create({{DtNtype, COMBO_TYPE_TEXT},
                           {DtNitems, reinterpret_cast<XtArgVal>(list)},
                           {DtNitemCount, 2},
                           {DtNselectedPosition, 1}});
    char *value = XmTextFieldGetString(ComboPart(combo)->textField);
    EXPECT_STREQ("/opt", value);
    XtFree(value);
    EXPECT_TRUE(XmStringCompare(joined, ComboPart(combo)->selectedItem));
    // The test's strings are freed only after the comparisons that read the widget's selected
    // item.
    XmStringFree(joined);
    XmStringFree(second);
    XmStringFree(first);
}

// The label form has a "Label" and a vertical "ComboBoxSeparator", and DtNtextField reads null.
TEST_F(ComboClass, LabelFormHasLabelAndSeparatorButNoTextField)
{
    Widget combo = Create({{DtNtype, COMBO_TYPE_LABEL}});
    Widget label = XtNameToWidget(combo, "Label");
    Widget separator = XtNameToWidget(combo, "ComboBoxSeparator");
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, separator);
    EXPECT_TRUE(XmIsLabel(label));
    unsigned char orientation = 0;
    XtVaGetValues(separator, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(XmVERTICAL, orientation);
    // Started non-null so that an untouched value cannot pass as null.
    Widget textField = reinterpret_cast<Widget>(1);
    XtVaGetValues(combo, DtNtextField, &textField, nullptr);
    EXPECT_EQ(nullptr, textField);
    EXPECT_EQ(nullptr, XtNameToWidget(combo, "Text"));
}

// The popup shell is realized with the combo box; the list, named "List", holds the combo box as
// its user data, takes the count and visible count given, and popupWidth and popupHeight match the
// shell's core size.
TEST_F(ComboClass, PopupListIsBuiltAndRealizedWithTheComboBox)
{
    Widget combo = Create({ItemsArg(), {DtNitemCount, 3}, {DtNvisibleItemCount, 5}});
    DtComboBoxPart *part = ComboPart(combo);
    Widget shell = XtNameToWidget(combo, "ComboBoxMenuShell");
    ASSERT_NE(nullptr, shell);
    EXPECT_EQ(shell, part->popupShell);
    EXPECT_TRUE(XtIsRealized(shell));
    EXPECT_EQ(part->popupFrame, XtNameToWidget(shell, "ComboBoxRowColumn"));
    Widget list = nullptr;
    XtVaGetValues(combo, DtNlist, &list, nullptr);
    ASSERT_NE(nullptr, list);
    EXPECT_STREQ("List", XtName(list));
    EXPECT_TRUE(XmIsList(list));
    XtPointer userData = nullptr;
    int count = 0, visible = 0;
    XtVaGetValues(list, XmNuserData, &userData, XmNitemCount, &count, XmNvisibleItemCount,
                  &visible, nullptr);
    EXPECT_EQ(combo, static_cast<Widget>(userData));
    EXPECT_EQ(3, count);
    EXPECT_EQ(5, visible);
    EXPECT_EQ(shell->core.width, part->popupWidth);
    EXPECT_EQ(shell->core.height, part->popupHeight);
    EXPECT_GT(part->popupHeight, 1);
}

/* Before QelDtInitComboBox the popup shell keeps the toolkit's visual and
 * depth (a depth of 0 would break the list's graphics contexts); afterwards it
 * takes the ones given. */
TEST_F(ComboClass, PopupShellTakesVisualOnlyOnceOneIsGiven)
{
    // Before QelDtInitComboBox the popup shell takes the screen's default depth.
    Widget before = Create({ItemsArg(), {DtNitemCount, 3}});
    Widget shellBefore = ComboPart(before)->popupShell;
    EXPECT_TRUE(XtIsRealized(shellBefore));
    EXPECT_EQ(DefaultDepthOfScreen(XtScreen(before)), shellBefore->core.depth);

    Screen *screen = XtScreen(shell);
    // The values given are the screen's defaults, the same depth the first box already got.
    QelDtInitComboBox(DefaultVisualOfScreen(screen), DefaultDepthOfScreen(screen));
    Widget after = Create({ItemsArg(), {DtNitemCount, 3}});
    Visual *visual = nullptr;
    int depth = 0;
    XtVaGetValues(ComboPart(after)->popupShell, XmNvisual, &visual, XmNdepth, &depth, nullptr);
    EXPECT_EQ(DefaultVisualOfScreen(screen), visual);
    EXPECT_EQ(DefaultDepthOfScreen(screen), depth);
}

/* An initial selectedItem picks its item; one not in the list only warns. */
TEST_F(ComboClass, InitialSelectedItemIsLookedUp)
{
    // charlie is found by its string: selectedPosition counts from 0 and reads 2, while
    // XmListPosSelected counts from 1 and checks 3.
    Widget found = Create({{DtNtype, COMBO_TYPE_TEXT}, ItemsArg(), {DtNitemCount, 3},
                           {DtNselectedItem, reinterpret_cast<XtArgVal>(charlie.string)}});
    char *value = XmTextFieldGetString(ComboPart(found)->textField);
    EXPECT_STREQ("charlie", value);
    XtFree(value);
    EXPECT_EQ(2, ComboPart(found)->selectedPosition);
    EXPECT_TRUE(XmListPosSelected(ComboPart(found)->list, 3));

    Text zulu("zulu");
    xtest::WarningCapture warnings;
    // With an item that is not in the list, only the warning comes; the label shows the item at
    // position 1, bravo, and no list item is selected.
    Widget missing = Create({{DtNtype, COMBO_TYPE_LABEL}, ItemsArg(), {DtNitemCount, 3},
                             {DtNselectedPosition, 1},
                             {DtNselectedItem, reinterpret_cast<XtArgVal>(zulu.string)}});
    EXPECT_TRUE(warnings.Contains(
        "DtComboBoxWidget: Unable to find item to select (XmComboBoxSelectItem)."));
    EXPECT_EQ("bravo", LabelText(ComboPart(missing)->labelWidget));
    int *positions = nullptr;
    int selectedCount = 0;
    // XmListGetSelectedPos returns false when nothing is selected; positions is freed either way.
    EXPECT_FALSE(XmListGetSelectedPos(ComboPart(missing)->list, &positions, &selectedCount));
    XtFree(reinterpret_cast<char *>(positions));
}

/* What the label form shows at creation, and what its label string becomes. */
struct LabelCase {
    const char *name;
    const char *labelString;   /* nullptr: not given */
    bool withItems;
    bool updateLabel;
    int selectedPosition;
    const char *shown;
    const char *labelStringAfter;
};

std::ostream &operator<<(std::ostream &out, const LabelCase &c)
{
    return out << c.name;
}

// ItemReplacesLabelString: with updateLabel, position 2 shows charlie and the label string becomes
// charlie; FixedLabel keeps "Choose" shown and as selectedItem despite position 1; without a label
// string the default "ComboBox" is shown.
const LabelCase labelCases[] = {
    {"Default", nullptr, false, true, 0, "ComboBox", "ComboBox"},
    {"LabelStringWithoutItems", "Choose", false, true, 0, "Choose", "Choose"},
    {"ItemReplacesLabelString", "Choose", true, true, 2, "charlie", "charlie"},
    {"ItemWithoutLabelString", nullptr, true, true, 1, "bravo", "bravo"},
    {"FixedLabel", "Choose", true, false, 1, "Choose", "Choose"},
};

class ComboLabelForm : public ComboClass, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(ComboLabelForm, ShowsChoiceAtCreation)
{
    const LabelCase &c = GetParam();
    XmString given = c.labelString ? XmStringCreateLocalized(const_cast<char *>(c.labelString))
                                   : nullptr;
    // A null DtNlabelString counts as not given.
    std::vector<Arg> args = {{DtNtype, COMBO_TYPE_LABEL},
                             {DtNupdateLabel, c.updateLabel},
                             {DtNselectedPosition, c.selectedPosition},
                             {DtNlabelString, reinterpret_cast<XtArgVal>(given)}};
    if (c.withItems) {
        args.push_back(ItemsArg());
        args.push_back({DtNitemCount, 3});
    }
    Widget combo = Create(args);
    /* The caller's string is the caller's: the widget works on its own copy. */
    if (given)
        XmStringFree(given);
    DtComboBoxPart *part = ComboPart(combo);
    EXPECT_EQ(c.shown, LabelText(XtNameToWidget(combo, "Label")));
    EXPECT_EQ(c.labelStringAfter, TextOf(part->labelString));
    EXPECT_EQ(c.shown, TextOf(part->selectedItem));
    if (!c.updateLabel) {
        // Without updateLabel, selectedItem is the label string itself, not a copy.
        EXPECT_EQ(part->labelString, part->selectedItem);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboLabelForm, ::testing::ValuesIn(labelCases),
                         [](const ::testing::TestParamInfo<LabelCase> &info) {
                             return std::string(info.param.name);
                         });

/* The spacings a form gives when none are set, and that set ones stay. */
struct SpacingCase {
    const char *name;
    unsigned char type;
    // Each spacing is pushed only when 0 or more, so -1 leaves it unset.
    int horizontal;   /* -1: not given */
    int vertical;
    Dimension expectHorizontal;
    Dimension expectVertical;
};

std::ostream &operator<<(std::ostream &out, const SpacingCase &c)
{
    return out << c.name;
}

// Unset spacings give 0 and 0 in the text form and 1 and 2 in the label form; a given 0 is kept,
// and each spacing defaults on its own.
const SpacingCase spacingCases[] = {
    {"TextUnset", COMBO_TYPE_TEXT, -1, -1, 0, 0},
    {"LabelUnset", COMBO_TYPE_LABEL, -1, -1, 1, 2},
    {"TextGiven", COMBO_TYPE_TEXT, 4, 5, 4, 5},
    {"LabelGivenZero", COMBO_TYPE_LABEL, 0, 0, 0, 0},
    {"LabelOnlyVertical", COMBO_TYPE_LABEL, -1, 6, 1, 6},
};

class ComboSpacing : public ComboClass, public ::testing::WithParamInterface<SpacingCase> {};

TEST_P(ComboSpacing, UnsetSpacingsTakeTheFormsValues)
{
    const SpacingCase &c = GetParam();
    std::vector<Arg> args = {{DtNtype, c.type}};
    if (c.horizontal >= 0)
        args.push_back({DtNhorizontalSpacing, c.horizontal});
    if (c.vertical >= 0)
        args.push_back({DtNverticalSpacing, c.vertical});
    Widget combo = Create(args);
    Dimension horizontal = 0, vertical = 0;
    XtVaGetValues(combo, DtNhorizontalSpacing, &horizontal, DtNverticalSpacing, &vertical,
                  nullptr);
    EXPECT_EQ(c.expectHorizontal, horizontal);
    EXPECT_EQ(c.expectVertical, vertical);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboSpacing, ::testing::ValuesIn(spacingCases),
                         [](const ::testing::TestParamInfo<SpacingCase> &info) {
                             return std::string(info.param.name);
                         });

// The label form sets its shadow thickness to 2 whatever is given, here 5.
TEST_F(ComboClass, LabelFormFrameIsTwoWhateverIsGiven)
{
    Widget combo = Create({{DtNtype, COMBO_TYPE_LABEL}, {XmNshadowThickness, 5}});
    Dimension thickness = 0;
    Pixel top = 0, background = 0;
    XtVaGetValues(combo, XmNshadowThickness, &thickness, XmNtopShadowColor, &top,
                  XmNbackground, &background, nullptr);
    EXPECT_EQ(2, thickness);
    // The pixel checks below can tell shadow from background only when the two colours differ.
    ASSERT_NE(top, background);

    XtRealizeWidget(shell);
    ASSERT_TRUE(xtest::WaitForViewable(combo));
    /* Across the left side at mid-height: margin, two pixels of shadow, then
     * the horizontal spacing. */
    Window window = XtWindow(combo);
    int y = combo->core.height / 2;
    // The shadow is drawn after the window becomes viewable, so the first pixel is polled.
    ASSERT_TRUE(xtest::WaitUntil([&] { return xtest::PixelAt(window, 2, y) == top; }));
    EXPECT_EQ(top, xtest::PixelAt(window, 3, y));
    // The pixel after the two shadow pixels is the horizontal spacing's background.
    EXPECT_EQ(background, xtest::PixelAt(window, 4, y));
}

TEST_F(ComboClass, GivenSizeGivesWayToPreferredSize)
{
    // A size of 520 by 90 is given and gives way to the preferred size.
    Widget combo = Create({{DtNtype, COMBO_TYPE_TEXT},
                           {DtNarrowType, COMBO_ARROW_MOTIF},
                           {XmNwidth, 520},
                           {XmNheight, 90}});
    Widget text = ComboPart(combo)->textField;
    // The arrow's width comes from the text field's height, and the combo box adds 6 to the text
    // field's width plus the arrow width and 6 to its height.
    int aw = ArrowWidthFor(text->core.height);
    EXPECT_EQ(text->core.width + aw + 6, combo->core.width);
    EXPECT_EQ(text->core.height + 6, combo->core.height);
}

TEST_F(ComboClass, ListKeepsItsOwnFontListUnlessOneIsGiven)
{
    Widget plain = XmCreateScrolledList(board, const_cast<char *>("plain"), nullptr, 0);
    XmFontList plainFonts = nullptr;
    XtVaGetValues(plain, XmNfontList, &plainFonts, nullptr);
    Text sample("Wg");
    Dimension plainWidth = 0, plainHeight = 0;
    // "Wg" reaches above and below the baseline, so its extent gives the font's full height.
    XmStringExtent(plainFonts, sample.string, &plainWidth, &plainHeight);

    // Without DtNlistFontList the list measures text as a plain scrolled list does.
    Widget byDefault = Create({});
    XmFontList fonts = nullptr;
    XtVaGetValues(ComboPart(byDefault)->list, XmNfontList, &fonts, nullptr);
    ASSERT_NE(nullptr, fonts);
    Dimension width = 0, height = 0;
    XmStringExtent(fonts, sample.string, &width, &height);
    EXPECT_EQ(plainWidth, width);
    EXPECT_EQ(plainHeight, height);

    // The test needs this font on the X server and stops when it is missing.
    XFontStruct *font = XLoadQueryFont(XtDisplay(shell), "-*-helvetica-bold-r-*-*-24-*-*-*-*-*-*-*");
    ASSERT_NE(nullptr, font);
    XmFontList large = XmFontListCreate(font, const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
    Widget given = Create({{DtNlistFontList, reinterpret_cast<XtArgVal>(large)}});
    XtVaGetValues(ComboPart(given)->list, XmNfontList, &fonts, nullptr);
    XmStringExtent(fonts, sample.string, &width, &height);
    EXPECT_GT(height, plainHeight);

    /* The list keeps a copy of the font list, not of the font: the font goes
     * only once the widget that draws with it is gone. */
    XmFontListFree(large);
    XtDestroyWidget(given);
    XFreeFont(XtDisplay(shell), font);
}

TEST_F(ComboClass, ArrowSizeReadsTheArrowsHeight)
{
    // The 77 given is not kept: DtNarrowSize reads the arrow's actual height.
    Widget combo = Create({{DtNtype, COMBO_TYPE_TEXT}, {DtNarrowSize, 77}});
    Dimension size = 0;
    XtVaGetValues(combo, DtNarrowSize, &size, nullptr);
    Widget arrow = XtNameToWidget(combo, "ComboBoxArrow");
    ASSERT_NE(nullptr, arrow);
    EXPECT_EQ(arrow->core.height, size);
    EXPECT_NE(77, size);
}

TEST_F(ComboClass, ArrowKindFollowsArrowType)
{
    Widget motif = Create({{DtNarrowType, COMBO_ARROW_MOTIF}});
    // COMBO_ARROW_MOTIF makes an arrow button; another value, 7 here, makes a drawn button;
    // neither takes keyboard traversal.
    Widget drawn = Create({{DtNarrowType, 7}});
    EXPECT_TRUE(XmIsArrowButton(XtNameToWidget(motif, "ComboBoxArrow")));
    EXPECT_TRUE(XmIsDrawnButton(XtNameToWidget(drawn, "ComboBoxArrow")));
    for (Widget combo : {motif, drawn}) {
        Boolean traversal = True;
        XtVaGetValues(XtNameToWidget(combo, "ComboBoxArrow"), XmNtraversalOn, &traversal,
                      nullptr);
        EXPECT_FALSE(traversal);
    }
    unsigned char direction = 0;
    Pixel foreground = 0;
    XtVaGetValues(XtNameToWidget(motif, "ComboBoxArrow"), XmNarrowDirection, &direction,
                  XmNforeground, &foreground, nullptr);
    // The arrow button points down and its foreground is the combo box's background.
    EXPECT_EQ(XmARROW_DOWN, direction);
    EXPECT_EQ(motif->core.background_pixel, foreground);
}

/* Invalid resources at creation: the exact warning and the corrected value. */
struct InvalidCase {
    const char *name;
    const char *resource;
    int value;
    int itemCount;
    const char *warning;   /* nullptr: none expected */
    int corrected;
};

std::ostream &operator<<(std::ostream &out, const InvalidCase &c)
{
    return out << c.name;
}

// Bad alignment and orientation become 1, a count of -1 becomes 0, and a position past the end or
// below 0 becomes 0; a position with no items, or the last valid one, is kept with no warning.
const InvalidCase invalidCases[] = {
    {"Alignment", DtNalignment, 3, 0,
     "DtComboButtonWidget: Invalid alignment resource (defaulting to XmALIGNMENT_CENTER).", 1},
    {"Orientation", DtNorientation, 2, 0,
     "DtComboButtonWidget: Invalid orientation resource (defaulting to XmRIGHT).", 1},
    {"ItemCount", DtNitemCount, -1, -1,
     "DtComboButtonWidget: Invalid itemCount resource (defaulting to 0).", 0},
    {"SelectedPositionPastEnd", DtNselectedPosition, 7, 3,
     "DtComboButtonWidget: Invalid selectedPosition resource (defaulting to 0).", 0},
    {"SelectedPositionNegative", DtNselectedPosition, -1, 3,
     "DtComboButtonWidget: Invalid selectedPosition resource (defaulting to 0).", 0},
    {"SelectedPositionWithoutItems", DtNselectedPosition, 7, 0, nullptr, 7},
    {"SelectedPositionLast", DtNselectedPosition, 2, 3, nullptr, 2},
};

class ComboInvalid : public ComboClass, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(ComboInvalid, IsCorrectedWithItsWarning)
{
    const InvalidCase &c = GetParam();
    // The resource under test comes first; for ItemCount the count of -1 is given here, and
    // itemCount -1 adds neither items nor a second count.
    std::vector<Arg> args = {{c.resource, c.value}, {DtNtype, COMBO_TYPE_TEXT}};
    if (c.itemCount > 0)
        args.push_back(ItemsArg());
    if (c.itemCount != -1)
        args.push_back({DtNitemCount, c.itemCount});
    xtest::WarningCapture warnings;
    Widget combo = Create(args);

    if (c.warning)
        EXPECT_EQ(std::vector<std::string>{c.warning}, warnings.Messages());
    else
        EXPECT_TRUE(warnings.Messages().empty());

    DtComboBoxPart *part = ComboPart(combo);
    // The field is chosen by comparing the resource name's text.
    int now = c.resource == std::string(DtNalignment)     ? part->alignment
              : c.resource == std::string(DtNorientation) ? part->orientation
              : c.resource == std::string(DtNitemCount)   ? part->itemCount
                                                          : part->selectedPosition;
    EXPECT_EQ(c.corrected, now);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboInvalid, ::testing::ValuesIn(invalidCases),
                         [](const ::testing::TestParamInfo<InvalidCase> &info) {
                             return std::string(info.param.name);
                         });

// With three items the count is valid, so only three warnings come, in this order.
TEST_F(ComboClass, ValidationOrderIsAlignmentOrientationCountPosition)
{
    xtest::WarningCapture warnings;
    Create({{DtNalignment, 9}, {DtNorientation, 4}, {DtNselectedPosition, 5}, ItemsArg(),
            {DtNitemCount, 3}});
    std::vector<std::string> expected = {
        "DtComboButtonWidget: Invalid alignment resource (defaulting to XmALIGNMENT_CENTER).",
        "DtComboButtonWidget: Invalid orientation resource (defaulting to XmRIGHT).",
        "DtComboButtonWidget: Invalid selectedPosition resource (defaulting to 0).",
    };
    EXPECT_EQ(expected, warnings.Messages());
}

} // namespace
