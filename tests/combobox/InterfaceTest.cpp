/* InterfaceTest.cpp: the combo box's programmatic interface on the real
 * server: adding, deleting, setting and selecting items, resources changed at
 * run time, and what the synthetic resources answer. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "XTestSupport.h"

#include "DtComboBoxP.h"

#include <X11/ShellP.h>
#include <X11/keysym.h>
#include <Xm/ArrowB.h>
#include <Xm/DrawnB.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/TextF.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Copies the first segment's text of a compound string into a std::string and frees the buffer
// FirstSegmentText returned. A null result gives an empty string, so callers can compare results
// without checking for null.
std::string TextOf(XmString s)
{
    char *text = FirstSegmentText(s);
    std::string result = text ? text : "";
    XtFree(text);
    return result;
}

/* A compound string the test owns for one statement or one scope. */
struct Str {
    // Owned compound string, freed by the destructor when the scope ends. Copying is deleted so
    // two objects can never free the same string.
    XmString s;
    explicit Str(const std::string &text)
        : s(XmStringCreateLocalized(const_cast<char *>(text.c_str())))
    {
    }
    ~Str() { XmStringFree(s); }
    Str(const Str &) = delete;
    Str &operator=(const Str &) = delete;
};

// Callback that counts its calls in the int passed as client data. The int must outlive the
// registration, so the fixture's member or a test's local is used while that test runs.
void CountCall(Widget, XtPointer client, XtPointer)
{
    ++*static_cast<int *>(client);
}

class InterfaceTest : public ::testing::Test {
protected:
    // Destroying the shell also destroys the combo box, its child. Events still queued are then
    // drained, so nothing from this test is handled during the next one.
    void TearDown() override
    {
        if (shell)
            XtDestroyWidget(shell);
        xtest::DrainEvents();
    }

    // Builds a shell and a combo box of the given form and arrow kind. Items and their count are
    // passed only when texts is non-empty, and the extra args are placed last in the list. The
    // test frees its strings right after creation. The selection counter is attached only after
    // creation, so only selections made by the test body are counted. The ASSERT at the end
    // returns from Make alone, and the calling test continues.
    void Make(int type, const Texts &texts, std::vector<Arg> extra = {},
              int arrowType = COMBO_ARROW_MOTIF)
    {
        shell = xtest::CreateTestShell("interfacetest", 320, 80);
        std::vector<XmString> strings;
        for (const std::string &t : texts)
            strings.push_back(XmStringCreateLocalized(const_cast<char *>(t.c_str())));
        // Slots 0 and 1 always hold the form and the arrow kind; further args are appended after
        // them.
        std::vector<Arg> args(2);
        XtSetArg(args[0], DtNtype, type);
        XtSetArg(args[1], DtNarrowType, arrowType);
        if (!texts.empty()) {
            args.emplace_back();
            XtSetArg(args.back(), DtNitems, strings.data());
            args.emplace_back();
            XtSetArg(args.back(), DtNitemCount, static_cast<int>(strings.size()));
        }
        args.insert(args.end(), extra.begin(), extra.end());
        combo = QelDtCreateComboBox(shell, const_cast<char *>("combo"), args.data(),
                                    static_cast<Cardinal>(args.size()));
        for (XmString s : strings)
            XmStringFree(s);
        XtManageChild(combo);
        XtAddCallback(combo, DtNselectionCallback, CountCall, &selections);
        XtRealizeWidget(shell);
        ASSERT_TRUE(xtest::WaitForViewable(combo));
    }

    // Gives tests direct access to the widget's private part. That lets them check fields, such as
    // selectedPosition, that resources do not expose one to one.
    DtComboBoxPart *Part() const { return ComboPart(combo); }

    // Adds one item through QelDtComboBoxAddItem. The temporary string is freed as soon as the
    // call returns.
    void Add(const std::string &text, int position, Boolean unique)
    {
        Str item(text);
        QelDtComboBoxAddItem(combo, item.s, position, unique);
    }

    // Sets a single int resource with one XtSetValues call.
    void SetInt(const char *name, int value)
    {
        Arg arg;
        XtSetArg(arg, name, value);
        XtSetValues(combo, &arg, 1);
    }

    // Reads the inner list's own items rather than the combo box's resources. The table belongs to
    // the list, so only the texts copied by TextOf are kept.
    Texts ListTexts() const
    {
        XmStringTable items = nullptr;
        int count = 0;
        XtVaGetValues(Part()->list, XmNitems, &items, XmNitemCount, &count, nullptr);
        Texts texts;
        for (int i = 0; i < count; ++i)
            texts.push_back(TextOf(items[i]));
        return texts;
    }

    /* What the widget shows: the text field's value or the label's string. */
    std::string Shown() const
    {
        // The text field's value is an allocated copy, freed after it is copied. In the label form
        // the label string fetched from the label is freed the same way.
        if (Part()->type == COMBO_TYPE_TEXT) {
            char *value = XmTextFieldGetString(Part()->textField);
            std::string s = value;
            XtFree(value);
            return s;
        }
        XmString label = nullptr;
        XtVaGetValues(Part()->labelWidget, XmNlabelString, &label, nullptr);
        std::string s = TextOf(label);
        XmStringFree(label);
        return s;
    }

    // Returns the list's selected positions, which are 1-based. The vector is empty when
    // XmListGetSelectedPos reports no selection; in that case positions is still null when it is
    // passed to XtFree.
    std::vector<int> ListSelection() const
    {
        int *positions = nullptr;
        int count = 0;
        std::vector<int> result;
        if (XmListGetSelectedPos(Part()->list, &positions, &count))
            result.assign(positions, positions + count);
        XtFree(reinterpret_cast<char *>(positions));
        return result;
    }

    // Set by Make and destroyed in TearDown; it stays null if a test never calls Make.
    Widget shell = nullptr;
    Widget combo = nullptr;
    // Count of DtNselectionCallback calls made after Make returns.
    int selections = 0;
};

/* The destination page's sequence: an empty text form filled with three
 * suggestions added at positions 1, 2 and 3. */
TEST_F(InterfaceTest, InstallerSequenceShowsTheFirstSuggestion)
{
    // An empty text form. Its text field, created along with the widget, is named "Text". A field
    // made later by switching forms is named "ComboBoxTextField" instead.
    Make(COMBO_TYPE_TEXT, {});
    Widget text = nullptr;
    XtVaGetValues(combo, DtNtextField, &text, nullptr);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("Text", XtName(text));
    EXPECT_EQ("", Shown());
    EXPECT_EQ(nullptr, Part()->selectedItem);

    const Texts suggestions = {"/home/user/Kestrune", "/opt/Kestrune", "/usr/local/Kestrune"};
    // Each position is one past the current count, so the items are appended in order. The first
    // item stays the one shown after every add.
    for (int i = 0; i < 3; ++i) {
        Add(suggestions[i], i + 1, True);
        EXPECT_EQ(suggestions[0], Shown()) << "after adding " << suggestions[i];
    }
    EXPECT_EQ(suggestions, ListTexts());
    int position = -1, count = -1;
    XmString selected = nullptr;
    XmStringTable items = nullptr;
    XtVaGetValues(combo, DtNselectedPosition, &position, DtNitemCount, &count,
                  DtNselectedItem, &selected, DtNitems, &items, nullptr);
    // selectedPosition is 0-based: 0 names the first item, which the list would call position 1.
    EXPECT_EQ(0, position);
    EXPECT_EQ(3, count);
    ASSERT_NE(nullptr, items);
    // Pointer equality: the selected item is the string held in the item table itself, not a
    // separate copy.
    EXPECT_EQ(items[0], selected);
    // Adding items makes one current without selecting anything in the list, and without firing
    // the selection callback.
    EXPECT_TRUE(ListSelection().empty());
    XtVaGetValues(combo, DtNtextField, &text, nullptr);
    EXPECT_STREQ("Text", XtName(text));
    EXPECT_EQ(0, selections);
}

// current and expectedCurrent are 0-based indexes. position follows XmList numbering, where 0
// appends and 1 inserts at the front. unique True refuses an item that is already present.
struct AddCase {
    const char *name;
    Texts initial;
    int current;
    const char *added;
    int position;
    Boolean unique;
    Texts expected;
    int expectedCurrent;
};

// In inFrontOfCurrent, "z" goes in at position 1 in front of a, b, c. The index stays 0, so the
// current item, and the text shown, become "z". In atTheEnd, "d" is appended and index 1 still
// names "b".
const AddCase addCases[] = {
    {"duplicateUnique", {"a", "b", "c"}, 0, "b", 0, True, {"a", "b", "c"}, 0},
    {"duplicateNotUnique", {"a", "b", "c"}, 0, "b", 0, False, {"a", "b", "c", "b"}, 0},
    {"inFrontOfCurrent", {"a", "b", "c"}, 0, "z", 1, True, {"z", "a", "b", "c"}, 0},
    {"atTheEnd", {"a", "b", "c"}, 1, "d", 0, True, {"a", "b", "c", "d"}, 1},
    {"intoEmpty", {}, 0, "a", 1, True, {"a"}, 0},
};

/* Test names carry the cases; gtest would otherwise print their raw bytes. */
template <typename Case>
void PrintCase(const Case &c, std::ostream *os)
{
    *os << c.name;
}
// Overload found by gtest's printer for AddCase parameters.
void PrintTo(const AddCase &c, std::ostream *os) { PrintCase(c, os); }

class AddItemTest : public InterfaceTest,
                    public ::testing::WithParamInterface<std::tuple<int, AddCase>> {};

// Each case runs on both forms, through the tuple built by Combine.
TEST_P(AddItemTest, ListAndShownItemFollow)
{
    const int type = std::get<0>(GetParam());
    const AddCase &c = std::get<1>(GetParam());
    Make(type, c.initial);
    // With no items there is no valid position to set, so the intoEmpty case leaves the current
    // position alone.
    if (!c.initial.empty())
        SetInt(DtNselectedPosition, c.current);
    Add(c.added, c.position, c.unique);
    EXPECT_EQ(c.expected, ListTexts());
    EXPECT_EQ(c.expectedCurrent, Part()->selectedPosition);
    // The text shown and the stored selected item must both name the item at the expected index.
    EXPECT_EQ(c.expected[c.expectedCurrent], Shown());
    EXPECT_EQ(c.expected[c.expectedCurrent], TextOf(Part()->selectedItem));
    EXPECT_EQ(static_cast<int>(c.expected.size()), Part()->itemCount);
}

// current and expectedCurrent are 0-based indexes, while position uses the list's numbering.
struct DeleteCase {
    const char *name;
    Texts initial;
    int current;
    int position;   /* 1 is the first, 0 the last */
    Texts expected;
    int expectedCurrent;
};

/* The current item stays current when another goes; when it goes itself,
 * the item that takes its place (or the new last one) becomes current. */
const DeleteCase deleteCases[] = {
    {"beforeCurrent", {"a", "b", "c", "d"}, 2, 1, {"b", "c", "d"}, 1},
    {"theCurrent", {"a", "b", "c", "d"}, 1, 2, {"a", "c", "d"}, 1},
    {"theCurrentLast", {"a", "b", "c", "d"}, 3, 0, {"a", "b", "c"}, 2},
    {"afterCurrent", {"a", "b", "c", "d"}, 0, 3, {"a", "b", "d"}, 0},
    {"theOnlyItem", {"a"}, 0, 1, {}, 0},
};

void PrintTo(const DeleteCase &c, std::ostream *os) { PrintCase(c, os); }

class DeletePosTest : public InterfaceTest,
                      public ::testing::WithParamInterface<std::tuple<int, DeleteCase>> {};

// In beforeCurrent, current 2 ("c") is set and position 1 ("a") is deleted. That leaves b, c, d
// with current 1, still "c". In theCurrentLast, deleting "d" at index 3 moves current to 2, "c",
// the new last item.
TEST_P(DeletePosTest, CurrentPositionStaysValid)
{
    const int type = std::get<0>(GetParam());
    const DeleteCase &c = std::get<1>(GetParam());
    Make(type, c.initial);
    // Sets the current item before the delete so the test can see how the position is adjusted.
    SetInt(DtNselectedPosition, c.current);
    QelDtComboBoxDeletePos(combo, c.position);
    EXPECT_EQ(c.expected, ListTexts());
    EXPECT_EQ(c.expectedCurrent, Part()->selectedPosition);
    if (!c.expected.empty()) {
        EXPECT_EQ(c.expected[c.expectedCurrent], Shown());
        EXPECT_EQ(c.expected[c.expectedCurrent], TextOf(Part()->selectedItem));
    } else if (type == COMBO_TYPE_TEXT) {
        EXPECT_EQ("", Shown());
        EXPECT_EQ(nullptr, Part()->selectedItem);
    } else {
        // Once the list is empty, the label form shows the string "ComboBox".
        EXPECT_EQ("ComboBox", Shown());
    }
    /* The item shown next is read from the list at the current position. */
    Add("fresh", 0, True);
    // "fresh" is appended, because position 0 means the end. After an empty list it is the only
    // item, at index 0, so it is shown. Otherwise the current item shown before the add stays
    // shown.
    EXPECT_EQ(c.expected.empty() ? std::string("fresh") : c.expected[c.expectedCurrent],
              Shown());
}

// Gives the form's part of a test name, as in text_atTheEnd.
std::string FormName(int type)
{
    return type == COMBO_TYPE_TEXT ? "text" : "label";
}

// Two forms times five cases give ten tests, each named after its form and case.
INSTANTIATE_TEST_SUITE_P(Cases, AddItemTest,
                         ::testing::Combine(::testing::Values(COMBO_TYPE_TEXT, COMBO_TYPE_LABEL),
                                            ::testing::ValuesIn(addCases)),
                         [](const auto &info) {
                             return FormName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Two forms times five cases again, named the same way as the add tests.
INSTANTIATE_TEST_SUITE_P(Cases, DeletePosTest,
                         ::testing::Combine(::testing::Values(COMBO_TYPE_TEXT, COMBO_TYPE_LABEL),
                                            ::testing::ValuesIn(deleteCases)),
                         [](const auto &info) {
                             return FormName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The warning is compared with the captured text exactly. It is nullptr when no warning is
// expected.
struct FindCase {
    const char *name;
    bool select;   /* QelDtComboBoxSelectItem, else QelDtComboBoxSetItem */
    const char *item;
    int expectedCurrent;   /* -1: not found, nothing changes */
    const char *warning;
};

const FindCase findCases[] = {
    {"setFound", false, "c", 2, nullptr},
    {"selectFound", true, "c", 2, nullptr},
    {"setMissing", false, "zz", -1,
     "DtComboBoxWidget: Unable to find item to set (DtComboBoxSetItem)."},
    {"selectMissing", true, "zz", -1,
     "DtComboBoxWidget: Unable to find item to select (XmComboBoxSelectItem)."},
};

void PrintTo(const FindCase &c, std::ostream *os) { PrintCase(c, os); }

class FindItemTest : public InterfaceTest, public ::testing::WithParamInterface<FindCase> {};

// Twelve items make the list scroll. Setting "c" makes index 2 current and scrolls the list so
// position 3 is its top item. Selecting "c" marks list position 3 instead.
TEST_P(FindItemTest, ItemBecomesCurrentOrWarns)
{
    const FindCase &c = GetParam();
    Make(COMBO_TYPE_TEXT, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    /* Selected in the list beforehand, so a select must clear it. */
    SetInt(DtNselectedPosition, 1);
    ASSERT_EQ(std::vector<int>{2}, ListSelection());

    // Captures only the warnings raised while the capture object exists.
    xtest::WarningCapture warnings;
    Str item(c.item);
    if (c.select)
        QelDtComboBoxSelectItem(combo, item.s);
    else
        QelDtComboBoxSetItem(combo, item.s);
    // Lets any work that arrives as events finish before the checks.
    xtest::DrainEvents();

    // A missing item changes nothing: "b" stays current and stays selected in the list.
    if (c.expectedCurrent < 0) {
        EXPECT_EQ(std::vector<std::string>{c.warning}, warnings.Messages());
        EXPECT_EQ(1, Part()->selectedPosition);
        EXPECT_EQ("b", Shown());
        EXPECT_EQ(std::vector<int>{2}, ListSelection());
    } else {
        EXPECT_TRUE(warnings.Messages().empty());
        EXPECT_EQ(c.expectedCurrent, Part()->selectedPosition);
        EXPECT_EQ(c.item, Shown());
        EXPECT_EQ(c.item, TextOf(Part()->selectedItem));
        if (c.select) {
            EXPECT_EQ(std::vector<int>{c.expectedCurrent + 1}, ListSelection());
        } else {
            int top = 0;
            XtVaGetValues(Part()->list, XmNtopItemPosition, &top, nullptr);
            EXPECT_EQ(c.expectedCurrent + 1, top);
            EXPECT_EQ(top, Part()->topItemPosition);
        }
    }
    // Neither call fires the selection callback or posts the popup list.
    EXPECT_EQ(0, selections);
    EXPECT_FALSE(Part()->poppedUp);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindItemTest, ::testing::ValuesIn(findCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Passes the shell as the new text field value, which can be any widget. The widget warns and
// keeps its own field.
TEST_F(InterfaceTest, SettingTextFieldIsRefused)
{
    Make(COMBO_TYPE_TEXT, {"a"});
    Widget before = Part()->textField;
    xtest::WarningCapture warnings;
    Arg arg;
    XtSetArg(arg, DtNtextField, shell);
    XtSetValues(combo, &arg, 1);
    EXPECT_EQ(std::vector<std::string>{"DtComboButtonWidget: Unable to set textField resource."},
              warnings.Messages());
    Widget after = nullptr;
    XtVaGetValues(combo, DtNtextField, &after, nullptr);
    EXPECT_EQ(before, after);
}

struct InvalidCase {
    const char *resource;
    int value;
    const char *warning;
    int corrected;
};

// In the selectedPosition case, 7 is past the three items and reads back as 0. Alignment 3 reads
// back as 1 and orientation 2 as 1, each with its warning.
TEST_F(InterfaceTest, InvalidValuesAreCorrectedWithWarnings)
{
    const InvalidCase cases[] = {
        {DtNalignment, 3,
         "DtComboButtonWidget: Invalid alignment resource (defaulting to XmALIGNMENT_CENTER).", 1},
        {DtNorientation, 2,
         "DtComboButtonWidget: Invalid orientation resource (defaulting to XmRIGHT).", 1},
        {DtNselectedPosition, 7,
         "DtComboButtonWidget: Invalid selectedPosition resource (defaulting to 0).", 0},
    };
    Make(COMBO_TYPE_LABEL, {"a", "b", "c"});
    for (const InvalidCase &c : cases) {
        xtest::WarningCapture warnings;
        // selectedPosition is read back into an int. The other two are set and read as single
        // bytes, because XtGetValues writes as many bytes as the resource holds.
        if (std::string(c.resource) == DtNselectedPosition) {
            SetInt(c.resource, c.value);
            int value = -1;
            XtVaGetValues(combo, c.resource, &value, nullptr);
            EXPECT_EQ(c.corrected, value) << c.resource;
        } else {
            Arg arg;
            XtSetArg(arg, c.resource, static_cast<unsigned char>(c.value));
            XtSetValues(combo, &arg, 1);
            unsigned char value = 0;
            XtVaGetValues(combo, c.resource, &value, nullptr);
            EXPECT_EQ(c.corrected, value) << c.resource;
        }
        EXPECT_EQ(std::vector<std::string>{c.warning}, warnings.Messages()) << c.resource;
    }
    // None of the rejected values changed the item shown.
    EXPECT_EQ("a", Shown());
}

// A label string set directly shows at once and is reported as the selected item. It lasts only
// until another item is made current.
TEST_F(InterfaceTest, LabelStringShowsAtOnceUntilTheCurrentItemChanges)
{
    Make(COMBO_TYPE_LABEL, {"a", "b", "c"});
    EXPECT_EQ("a", Shown());
    {
        // The Str object frees its string when the block ends, before the checks below.
        Str label("Pick one");
        Arg arg;
        XtSetArg(arg, DtNlabelString, label.s);
        XtSetValues(combo, &arg, 1);
    }
    /* The caller's string is gone: the widget shows its own copy. */
    EXPECT_EQ("Pick one", Shown());
    EXPECT_EQ("Pick one", TextOf(Part()->selectedItem));
    Str b("b");
    QelDtComboBoxSetItem(combo, b.s);
    EXPECT_EQ("b", Shown());
}

// sameCall lists args given in the same XtSetValues call as the switch. horizontal, vertical and
// shadow are the values expected afterwards.
struct SwitchCase {
    const char *name;
    std::vector<std::pair<const char *, int>> sameCall;
    int horizontal, vertical, shadow;
};

void PrintTo(const SwitchCase &c, std::ostream *os) { PrintCase(c, os); }

class SwitchToLabelTest : public InterfaceTest,
                          public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchToLabelTest, LabelFormMadeAndTextFieldKeptForTheWayBack)
{
    const SwitchCase &c = GetParam();
    // The text form has no label yet, so switching makes the label and separator.
    Make(COMBO_TYPE_TEXT, {"a", "b"});
    Widget text = Part()->textField;

    std::vector<Arg> args(1);
    XtSetArg(args[0], DtNtype, COMBO_TYPE_LABEL);
    for (const auto &extra : c.sameCall) {
        args.emplace_back();
        XtSetArg(args.back(), extra.first, extra.second);
    }
    // The switch and any extra args go in a single XtSetValues call.
    XtSetValues(combo, args.data(), static_cast<Cardinal>(args.size()));

    Widget label = XtNameToWidget(combo, "ComboBoxLabel");
    Widget separator = XtNameToWidget(combo, "ComboBoxSeparator");
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, separator);
    EXPECT_TRUE(XtIsManaged(label));
    EXPECT_TRUE(XtIsManaged(separator));
    EXPECT_FALSE(XtIsManaged(text));
    // With no extra args the label form reads 1, 2 and shadow 2. Values given in the same call,
    // such as 5 and 6, take their place.
    EXPECT_EQ(c.horizontal, Part()->horizontalSpacing);
    EXPECT_EQ(c.vertical, Part()->verticalSpacing);
    EXPECT_EQ(c.shadow, reinterpret_cast<XmManagerWidget>(combo)->manager.shadow_thickness);
    EXPECT_EQ("a", Shown());
    /* Laid out anew: label, then separator, then arrow. */
    EXPECT_LE(label->core.x + label->core.width, separator->core.x);
    EXPECT_LE(separator->core.x + separator->core.width, Part()->arrowButton->core.x);

    // Going back reuses the field the widget had at creation, rather than making a new one.
    SetInt(DtNtype, COMBO_TYPE_TEXT);
    EXPECT_EQ(text, Part()->textField);
    EXPECT_TRUE(XtIsManaged(text));
    EXPECT_FALSE(XtIsManaged(label));
    EXPECT_FALSE(XtIsManaged(separator));
    EXPECT_EQ(0, Part()->horizontalSpacing);
    EXPECT_EQ(0, Part()->verticalSpacing);
    // The text form reads spacings 0 and shadow 1 again.
    EXPECT_EQ(1, reinterpret_cast<XmManagerWidget>(combo)->manager.shadow_thickness);
    // No field named as a switch would name it was made.
    EXPECT_EQ(nullptr, XtNameToWidget(combo, "ComboBoxTextField"));
    EXPECT_EQ("a", Shown());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchToLabelTest,
    ::testing::Values(SwitchCase{"alone", {}, 1, 2, 2},
                      SwitchCase{"withSpacings",
                                 {{DtNhorizontalSpacing, 5}, {DtNverticalSpacing, 6}}, 5, 6, 2},
                      SwitchCase{"withShadow", {{DtNshadowThickness, 3}}, 1, 2, 3}),
    [](const auto &info) { return std::string(info.param.name); });

// Starts from the label form, which has no text field. The switch to text must therefore create
// one.
TEST_F(InterfaceTest, SwitchToTextFormMakesAnEditableFieldThatRelays)
{
    Make(COMBO_TYPE_LABEL, {"a", "b"});
    EXPECT_EQ(nullptr, Part()->textField);
    // Index 1, "b", is current before the switch, so the new field must show it.
    SetInt(DtNselectedPosition, 1);
    SetInt(DtNtype, COMBO_TYPE_TEXT);

    Widget text = nullptr;
    XtVaGetValues(combo, DtNtextField, &text, nullptr);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("ComboBoxTextField", XtName(text));
    EXPECT_TRUE(XtIsManaged(text));
    EXPECT_FALSE(XtIsManaged(Part()->labelWidget));
    EXPECT_FALSE(XtIsManaged(Part()->separator));
    EXPECT_EQ("b", Shown());
    EXPECT_EQ(1, reinterpret_cast<XmManagerWidget>(combo)->manager.shadow_thickness);

    int activations = 0;
    XtAddCallback(combo, DtNactivateCallback, CountCall, &activations);
    ASSERT_TRUE(xtest::WaitForViewable(text));
    // A real click gives the field focus, and Return must then reach the combo box's activate
    // callback exactly once.
    xtest::ClickWidget(text);
    ASSERT_TRUE(xtest::WaitUntil([&] { return XmGetFocusWidget(text) == text; }));
    xtest::PressKey(XK_Return);
    EXPECT_TRUE(xtest::WaitUntil([&] { return activations == 1; }));
}

// from and to are the arrow kinds before and after the change. drawn tells whether the new arrow
// is a drawn button.
struct ArrowCase {
    const char *name;
    int from, to;
    bool drawn;
};

void PrintTo(const ArrowCase &c, std::ostream *os) { PrintCase(c, os); }

class ArrowTypeTest : public InterfaceTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowTypeTest, ArrowIsReplacedByTheOtherKindAndStillPosts)
{
    const ArrowCase &c = GetParam();
    Make(COMBO_TYPE_TEXT, {"a", "b"}, {}, c.from);
    // The events are drained so the work of replacing the arrow completes before the children are
    // inspected.
    SetInt(DtNarrowType, c.to);
    xtest::DrainEvents();
    Widget arrow = Part()->arrowButton;
    ASSERT_NE(nullptr, arrow);
    /* The old arrow is gone: one arrow child is left. */
    int arrows = 0;
    // Children are matched by name, skipping any still flagged as being destroyed. Exactly one
    // live arrow must be left.
    CompositeWidget parent = reinterpret_cast<CompositeWidget>(combo);
    for (Cardinal i = 0; i < parent->composite.num_children; ++i)
        arrows += std::string(XtName(parent->composite.children[i])) == "ComboBoxArrow" &&
                  !parent->composite.children[i]->core.being_destroyed;
    EXPECT_EQ(1, arrows);
    EXPECT_STREQ("ComboBoxArrow", XtName(arrow));
    EXPECT_EQ(c.drawn, XmIsDrawnButton(arrow) != 0);
    EXPECT_EQ(!c.drawn, XmIsArrowButton(arrow) != 0);
    EXPECT_TRUE(XtIsManaged(arrow));

    ASSERT_TRUE(xtest::WaitForViewable(arrow));
    // Calls the arrow's activate callbacks directly, not by clicking. That must post the popup
    // list.
    XtCallCallbacks(arrow, XmNactivateCallback, nullptr);
    EXPECT_TRUE(xtest::WaitUntil([&] { return Part()->poppedUp; }));
    // The cancel action run on the list takes the popup down again at once.
    XtCallActionProc(Part()->list, "ComboBoxKbdCancel", nullptr, nullptr, 0);
    EXPECT_FALSE(Part()->poppedUp);
}

// Both directions are covered: from Motif arrow to drawn button and back.
INSTANTIATE_TEST_SUITE_P(Cases, ArrowTypeTest,
                         ::testing::Values(ArrowCase{"motifToDrawn", COMBO_ARROW_MOTIF,
                                                     COMBO_ARROW_DRAWN, true},
                                           ArrowCase{"drawnToMotif", COMBO_ARROW_DRAWN,
                                                     COMBO_ARROW_MOTIF, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InterfaceTest, ListAndTextResourcesAreForwarded)
{
    // Twelve items let a visible count of 3 shrink the popup and leave room for top item position
    // 4 to scroll.
    Make(COMBO_TYPE_TEXT, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    Dimension heightBefore = Part()->popupHeight;
    Arg args[6];
    XtSetArg(args[0], DtNvisibleItemCount, 3);
    XtSetArg(args[1], DtNlistSpacing, 4);
    XtSetArg(args[2], DtNlistMarginWidth, 5);
    XtSetArg(args[3], DtNtopItemPosition, 4);
    XtSetArg(args[4], DtNcolumns, 8);
    XtSetArg(args[5], DtNmaxLength, 5);
    // List and text field resources all go in a single call on the combo box.
    XtSetValues(combo, args, 6);

    int visible = 0, top = 0;
    Dimension spacing = 0, marginWidth = 0;
    XtVaGetValues(Part()->list, XmNvisibleItemCount, &visible, XmNlistSpacing, &spacing,
                  XmNlistMarginWidth, &marginWidth, XmNtopItemPosition, &top, nullptr);
    EXPECT_EQ(3, visible);
    EXPECT_EQ(4, spacing);
    EXPECT_EQ(5, marginWidth);
    EXPECT_EQ(4, top);
    // The stored popup height must follow the popup shell's real height.
    EXPECT_EQ(Part()->popupShell->core.height, Part()->popupHeight);
    EXPECT_LT(Part()->popupHeight, heightBefore);

    // XmNcolumns is read into a short and XmNmaxLength into an int, each matching its resource's
    // size.
    short columns = 0;
    int maxLength = 0;
    XtVaGetValues(Part()->textField, XmNcolumns, &columns, XmNmaxLength, &maxLength, nullptr);
    EXPECT_EQ(8, columns);
    EXPECT_EQ(5, maxLength);
}

/* One XtSetValues on the combo box and what the list (and the label) then
 * carry. A field left at its "unset" value is not part of the call. */
struct ForwardCase {
    const char *name;
    int type;                   /* form at creation */
    Texts items;                /* empty: items not set */
    int itemCount;              /* -1: itemCount not set */
    Texts expectedItems;        /* what the list holds afterwards */
    const char *listFont;       /* nullptr: listFontList not set */
    int listMarginHeight;       /* -1: not set */
    int stringDirection;        /* -1: not set */
    int switchType;             /* -1: type not set in the same call */
    bool labelMadeEarlier;      /* went to the label form and back before the call */
};

void PrintTo(const ForwardCase &c, std::ostream *os) { PrintCase(c, os); }

// Every forward case starts from these three items.
const Texts threeItems = {"a", "b", "c"};

// In itemsWithShorterCount, the list takes only "p" and "q", so two items remain. In
// itemsAloneKeepTheCount, three new strings go in with no count, and the count of 3 already held
// applies to them.
const ForwardCase forwardCases[] = {
    {"itemsWithCount", COMBO_TYPE_TEXT, {"p", "q", "r", "s"}, 4, {"p", "q", "r", "s"},
     nullptr, -1, -1, -1, false},
    /* The count given is the count the list takes, however long the table. */
    {"itemsWithShorterCount", COMBO_TYPE_TEXT, {"p", "q", "r", "s"}, 2, {"p", "q"}, nullptr,
     -1, -1, -1, false},
    /* New items alone go with the count the combo box already has. */
    {"itemsAloneKeepTheCount", COMBO_TYPE_LABEL, {"x", "y", "z"}, -1, {"x", "y", "z"}, nullptr,
     -1, -1, -1, false},
    {"listFontList", COMBO_TYPE_TEXT, {}, -1, threeItems,
     "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso8859-1", -1, -1, -1, false},
    {"listMarginHeight", COMBO_TYPE_TEXT, {}, -1, threeItems, nullptr, 7, -1, -1, false},
    {"stringDirectionToList", COMBO_TYPE_TEXT, {}, -1, threeItems, nullptr, -1,
     XmSTRING_DIRECTION_R_TO_L, -1, false},
    /* The label made by the switch takes the combo box's new direction. */
    {"stringDirectionToNewLabel", COMBO_TYPE_TEXT, {}, -1, threeItems, nullptr, -1,
     XmSTRING_DIRECTION_R_TO_L, COMBO_TYPE_LABEL, false},
    /* A label kept from an earlier visit to the label form is given it as well. */
    {"stringDirectionToKeptLabel", COMBO_TYPE_TEXT, {}, -1, threeItems, nullptr, -1,
     XmSTRING_DIRECTION_R_TO_L, COMBO_TYPE_LABEL, true},
};

// Expected once for each case that changes the direction.
const char managerDirectionNotice[] =
    "Cannot change XmNlayoutDirection or XmNstringDirection after initialization.";

class ForwardTest : public InterfaceTest, public ::testing::WithParamInterface<ForwardCase> {
protected:
    /* The warnings without the name and class lines Motif puts before its own. */
    static std::vector<std::string> WarningTexts(const xtest::WarningCapture &warnings)
    {
        // Suppose the message is "name line\nclass line\n   Cannot change...\n". Trailing spaces
        // and newlines are cut first. Then everything up to the first non-space after the last
        // newline goes, leaving "Cannot change...". A message with no newline is only trimmed. One
        // made only of spaces and newlines becomes empty.
        std::vector<std::string> texts;
        for (std::string message : warnings.Messages()) {
            size_t end = message.find_last_not_of(" \n");
            message.erase(end == std::string::npos ? 0 : end + 1);
            size_t lineStart = message.rfind('\n');
            if (lineStart != std::string::npos)
                message.erase(0, message.find_first_not_of(' ', lineStart + 1));
            texts.push_back(message);
        }
        return texts;
    }

    /* The first font of a font list; the list keeps its own copy of the
     * list it is given, which still names the same loaded font. */
    static Font FirstFont(XmFontList fonts)
    {
        // Returns 0 for a null list or a context that cannot be made. Otherwise it returns the
        // font ID of the first entry, which stays equal across copies of the list.
        XmFontContext context = nullptr;
        if (!fonts || !XmFontListInitFontContext(&context, fonts))
            return 0;
        XmStringCharSet charset = nullptr;
        XFontStruct *font = nullptr;
        Font id = 0;
        if (XmFontListGetNextFont(context, &charset, &font) && font)
            id = font->fid;
        XtFree(charset);
        XmFontListFreeFontContext(context);
        return id;
    }
};

TEST_P(ForwardTest, ListTakesWhatTheComboBoxWasGiven)
{
    const ForwardCase &c = GetParam();
    // The combo box starts from the same three items in every case.
    Make(c.type, threeItems);

    std::vector<XmString> strings;
    for (const std::string &t : c.items)
        strings.push_back(XmStringCreateLocalized(const_cast<char *>(t.c_str())));
    XmFontList font = nullptr;
    if (c.listFont) {
        XmFontListEntry entry = XmFontListEntryLoad(
            XtDisplay(combo), const_cast<char *>(c.listFont), XmFONT_IS_FONT,
            const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
        ASSERT_NE(nullptr, entry);
        font = XmFontListAppendEntry(nullptr, entry);
        XmFontListEntryFree(&entry);
        XmFontList before = nullptr;
        XtVaGetValues(Part()->list, XmNfontList, &before, nullptr);
        // The case font must differ from the list's first font, or the check made later would
        // prove nothing.
        ASSERT_NE(FirstFont(font), FirstFont(before)) << "the list starts with another font";
    }
    // Visits the label form and returns, so a label widget exists but is unmanaged before the
    // call.
    if (c.labelMadeEarlier) {
        SetInt(DtNtype, COMBO_TYPE_LABEL);
        SetInt(DtNtype, COMBO_TYPE_TEXT);
        ASSERT_NE(nullptr, Part()->labelWidget);
    }
    Widget labelBefore = Part()->labelWidget;
    unsigned char directionBefore = XmSTRING_DIRECTION_DEFAULT;
    XtVaGetValues(Part()->list, XmNstringDirection, &directionBefore, nullptr);
    // The list starts left to right, so reading right to left later can only come from the call.
    ASSERT_EQ(XmSTRING_DIRECTION_L_TO_R, directionBefore);

    std::vector<Arg> args;
    // Adds an arg only for the fields the case sets. Fields left at -1, nullptr or empty are left
    // out of the call.
    auto add = [&args](const char *name, XtArgVal value) {
        args.emplace_back();
        XtSetArg(args.back(), name, value);
    };
    if (!strings.empty())
        add(DtNitems, reinterpret_cast<XtArgVal>(strings.data()));
    if (c.itemCount >= 0)
        add(DtNitemCount, c.itemCount);
    if (font)
        add(DtNlistFontList, reinterpret_cast<XtArgVal>(font));
    if (c.listMarginHeight >= 0)
        add(DtNlistMarginHeight, c.listMarginHeight);
    if (c.stringDirection >= 0)
        add(XmNstringDirection, c.stringDirection);
    if (c.switchType >= 0)
        add(DtNtype, c.switchType);

    // Only the warnings from this one call and the events after it are captured.
    xtest::WarningCapture warnings;
    XtSetValues(combo, args.data(), static_cast<Cardinal>(args.size()));
    xtest::DrainEvents();
    /* The list is the combo box's own: the caller's strings can go. */
    for (XmString s : strings)
        XmStringFree(s);
    /* XmManager notes any change of direction after creation, and keeps the
     * new value; the list and the label must take it without a word. */
    std::vector<std::string> expectedWarnings;
    if (c.stringDirection >= 0)
        expectedWarnings.push_back(managerDirectionNotice);
    EXPECT_EQ(expectedWarnings, WarningTexts(warnings));

    EXPECT_EQ(c.expectedItems, ListTexts());
    int count = -1;
    XtVaGetValues(combo, DtNitemCount, &count, nullptr);
    EXPECT_EQ(static_cast<int>(c.expectedItems.size()), count);
    // Every case expects the first item in the list to be the one shown.
    EXPECT_EQ(c.expectedItems[0], Shown());

    if (font) {
        XmFontList listFont = nullptr;
        XtVaGetValues(Part()->list, XmNfontList, &listFont, nullptr);
        EXPECT_EQ(FirstFont(font), FirstFont(listFont));
        // The font list is freed only after the comparison. The list is read back again just
        // before it is freed.
        XmFontListFree(font);
    }
    if (c.listMarginHeight >= 0) {
        Dimension margin = 0;
        XtVaGetValues(Part()->list, XmNlistMarginHeight, &margin, nullptr);
        EXPECT_EQ(c.listMarginHeight, margin);
        XtVaGetValues(combo, DtNlistMarginHeight, &margin, nullptr);
        EXPECT_EQ(c.listMarginHeight, margin);
    }
    if (c.stringDirection >= 0) {
        unsigned char direction = XmSTRING_DIRECTION_DEFAULT;
        XtVaGetValues(combo, XmNstringDirection, &direction, nullptr);
        // This is an ASSERT because the list and label checks mean nothing unless the combo box
        // itself changed.
        ASSERT_EQ(c.stringDirection, direction) << "the combo box keeps its new direction";
        direction = XmSTRING_DIRECTION_DEFAULT;
        XtVaGetValues(Part()->list, XmNstringDirection, &direction, nullptr);
        EXPECT_EQ(c.stringDirection, direction);
        // A label exists only in the cases that switch forms or went to the label form earlier.
        if (Part()->labelWidget) {
            direction = XmSTRING_DIRECTION_DEFAULT;
            XtVaGetValues(Part()->labelWidget, XmNstringDirection, &direction, nullptr);
            EXPECT_EQ(c.stringDirection, direction);
        }
    }
    if (c.switchType >= 0) {
        ASSERT_NE(nullptr, Part()->labelWidget);
        EXPECT_TRUE(XtIsManaged(Part()->labelWidget));
        // After an earlier visit the kept label is reused. Otherwise the switch made a new one.
        EXPECT_EQ(c.labelMadeEarlier, Part()->labelWidget == labelBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ForwardTest, ::testing::ValuesIn(forwardCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InterfaceTest, SelectedPositionAndItemSetTheCurrentItem)
{
    Make(COMBO_TYPE_TEXT, {"a", "b", "c", "d"});
    // Index 2 is "c" and shows as list position 3.
    SetInt(DtNselectedPosition, 2);
    EXPECT_EQ("c", Shown());
    EXPECT_EQ(std::vector<int>{3}, ListSelection());
    {
        // Setting the selected item by value finds "d" and makes index 3 current.
        Str d("d");
        Arg arg;
        XtSetArg(arg, DtNselectedItem, d.s);
        XtSetValues(combo, &arg, 1);
    }
    EXPECT_EQ("d", Shown());
    EXPECT_EQ(3, Part()->selectedPosition);
    /* Borrowed from the list, not the caller's string that is gone. */
    EXPECT_EQ("d", TextOf(Part()->selectedItem));
    EXPECT_EQ(std::vector<int>{4}, ListSelection());
    // Setting either resource fires no selection callback.
    EXPECT_EQ(0, selections);
}

TEST_F(InterfaceTest, GetHooksReadTheListAndCopyTheLabelString)
{
    // The label form, with five items, so that the label string can be read later.
    Make(COMBO_TYPE_LABEL, {"a", "b", "c", "d", "e"});
    /* Changed behind the combo box's back: the hooks must ask the list. */
    XmString f = XmStringCreateLocalized(const_cast<char *>("f"));
    // Position 0 appends "f", bringing the list to six items that the combo box was not told
    // about.
    XmListAddItem(Part()->list, f, 0);
    XmStringFree(f);
    XmFontListEntry entry = XmFontListEntryLoad(XtDisplay(combo), const_cast<char *>("fixed"),
                                                XmFONT_IS_FONT,
                                                const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
    XmFontList font = XmFontListAppendEntry(nullptr, entry);
    XmFontListEntryFree(&entry);
    // Changes list resources directly on the list. The combo box's own values can therefore come
    // only from asking the list.
    XtVaSetValues(Part()->list, XmNvisibleItemCount, 4, XmNlistSpacing, 3,
                  XmNlistMarginHeight, 6, XmNlistMarginWidth, 7, XmNtopItemPosition, 2,
                  XmNfontList, font, nullptr);

    int count = 0, visible = 0, top = 0;
    XmStringTable items = nullptr;
    XmFontList listFont = nullptr;
    Dimension spacing = 0, marginHeight = 0, marginWidth = 0, arrowSize = 0;
    // Every value comes from one get on the combo box, including the arrow size.
    XtVaGetValues(combo, DtNitemCount, &count, DtNitems, &items, DtNvisibleItemCount, &visible,
                  DtNtopItemPosition, &top, DtNlistSpacing, &spacing, DtNlistMarginHeight,
                  &marginHeight, DtNlistMarginWidth, &marginWidth, DtNlistFontList, &listFont,
                  DtNarrowSize, &arrowSize, nullptr);
    XmStringTable listItems = nullptr;
    XmFontList ownFont = nullptr;
    XtVaGetValues(Part()->list, XmNitems, &listItems, XmNfontList, &ownFont, nullptr);
    EXPECT_EQ(6, count);
    // The combo box's items are the list's own table, compared by pointer.
    EXPECT_EQ(listItems, items);
    EXPECT_EQ(4, visible);
    EXPECT_EQ(2, top);
    EXPECT_EQ(3, spacing);
    EXPECT_EQ(6, marginHeight);
    EXPECT_EQ(7, marginWidth);
    EXPECT_EQ(ownFont, listFont);
    // The arrow size reported matches the arrow button's current height.
    EXPECT_EQ(Part()->arrowButton->core.height, arrowSize);
    EXPECT_GT(arrowSize, 0);

    /* The copy outlives the widget's own string, which the next item replaces. */
    XmString first = nullptr, second = nullptr;
    // Each get returns a separate string, which this test frees below.
    XtVaGetValues(combo, DtNlabelString, &first, nullptr);
    XtVaGetValues(combo, DtNlabelString, &second, nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(XmStringCompare(first, Part()->labelString));
    Str c("c");
    // Making "c" current replaces the widget's label string. The two strings fetched earlier must
    // still read "a".
    QelDtComboBoxSetItem(combo, c.s);
    EXPECT_EQ("c", TextOf(Part()->labelString));
    EXPECT_EQ("a", TextOf(first));
    EXPECT_EQ("a", TextOf(second));
    /* Both are the caller's to free. */
    XmStringFree(first);
    XmStringFree(second);
    XmFontListFree(font);
}

} // namespace
