/* GeometryTest.cpp: the combo box's layout on the real X server: the size it
 * asks for, where its children go in both orientations and forms, a widget
 * squeezed below its decorations, its children's geometry requests, and what
 * it paints itself (drawn arrow, frame shadow, focus ring), read back as pixels. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "XTestSupport.h"

#include "DtComboBoxP.h"

#include <Xm/BulletinB.h>
#include <Xm/PushB.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

/* A resizable shell holding a bulletin board, which grants its children the
 * sizes they ask for; the combo boxes of a test go on the board. */
class ComboGeometry : public ::testing::Test {
protected:
    Widget shell = nullptr;
    Widget board = nullptr;

    void SetUp() override
    {
        shell = xtest::CreateTestShell("combogeometry", 300, 100);
        XtVaSetValues(shell, XmNallowShellResize, True, nullptr);
        board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell,
                                        XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    }
    void TearDown() override
    {
        XtDestroyWidget(shell);
        xtest::DrainEvents();
    }
    Widget Create(std::vector<Arg> args)
    {
        static XmString items[3];
        if (!items[0]) {
            items[0] = XmStringCreateLocalized(const_cast<char *>("short"));
            items[1] = XmStringCreateLocalized(const_cast<char *>("a rather longer item"));
            items[2] = XmStringCreateLocalized(const_cast<char *>("mid item"));
        }
        args.push_back({DtNitems, reinterpret_cast<XtArgVal>(items)});
        args.push_back({DtNitemCount, 3});
        return XtCreateManagedWidget("combo", dtComboBoxWidgetClass, board, args.data(),
                                     static_cast<Cardinal>(args.size()));
    }
    void Show(Widget w)
    {
        XtRealizeWidget(shell);
        ASSERT_TRUE(xtest::WaitForViewable(w));
    }
};

Widget Content(Widget combo)
{
    DtComboBoxPart *part = ComboPart(combo);
    return part->type == COMBO_TYPE_TEXT ? part->textField : part->labelWidget;
}

struct ArrowRuleCase {
    int contentHeight;
    int arrowWidth;
};

TEST(ComboArrowRule, IsNineTwentiethsAtLeastThirteen)
{
    const ArrowRuleCase cases[] = {{0, 13}, {20, 13}, {28, 13}, {29, 13}, {30, 13},
                                   {31, 13}, {40, 18}, {41, 18}, {100, 45}};
    for (const ArrowRuleCase &c : cases)
        EXPECT_EQ(c.arrowWidth, ArrowWidthFor(c.contentHeight)) << "height " << c.contentHeight;
}

/* A combo box at its preferred size, then made larger by its parent. */
struct LayoutCase {
    const char *name;
    unsigned char type;
    unsigned char arrowType;
    unsigned char orientation;
    int arrowSpacing;
    int x0;         /* left edge of the content row: st + mw + hs */
    int y0;         /* top edge of the content row: st + mh + vs */
    int extraW;     /* preferred width beyond content, arrow and separator */
    int extraH;     /* preferred height beyond content */
};

std::ostream &operator<<(std::ostream &out, const LayoutCase &c)
{
    return out << c.name;
}

const LayoutCase layoutCases[] = {
    /* The installer's combo box: st 1, margins 2, spacings 0. */
    {"InstallerTextRight", COMBO_TYPE_TEXT, COMBO_ARROW_MOTIF, COMBO_ARROW_RIGHT, 0, 3, 3, 6, 6},
    {"TextLeftWithSpacing", COMBO_TYPE_TEXT, COMBO_ARROW_DRAWN, COMBO_ARROW_LEFT, 4, 3, 3, 10, 6},
    /* Label form: st 2, margins 2, spacings 1 and 2. */
    {"LabelRight", COMBO_TYPE_LABEL, COMBO_ARROW_DRAWN, COMBO_ARROW_RIGHT, 0, 5, 6, 10, 12},
    {"LabelLeftWithSpacing", COMBO_TYPE_LABEL, COMBO_ARROW_MOTIF, COMBO_ARROW_LEFT, 3, 5, 6, 13,
     12},
};

class ComboLayout : public ComboGeometry, public ::testing::WithParamInterface<LayoutCase> {
protected:
    /* Checks where the children are for the combo box's current size. */
    void ExpectRow(Widget combo, const LayoutCase &c)
    {
        DtComboBoxPart *part = ComboPart(combo);
        Widget content = Content(combo);
        Widget arrow = part->arrowButton;
        Widget separator = c.type == COMBO_TYPE_LABEL ? part->separator : nullptr;
        int W = combo->core.width, H = combo->core.height;
        int aw = ArrowWidthFor(content->core.height);
        int sepW = separator ? separator->core.width : 0;
        int innerH = H - 2 * c.y0;

        EXPECT_EQ(aw, arrow->core.width);
        EXPECT_EQ(std::max<int>(content->core.height, 13), arrow->core.height);
        EXPECT_EQ(c.y0 + (innerH - content->core.height) / 2, content->core.y);
        EXPECT_EQ(c.y0 + (innerH - arrow->core.height) / 2, arrow->core.y);
        if (c.orientation == COMBO_ARROW_RIGHT) {
            EXPECT_EQ(c.x0, content->core.x);
            EXPECT_EQ(W - c.x0 - aw, arrow->core.x);
            if (separator) {
                EXPECT_EQ(arrow->core.x - sepW, separator->core.x);
            }
        } else {
            EXPECT_EQ(c.x0, arrow->core.x);
            if (separator) {
                EXPECT_EQ(c.x0 + aw, separator->core.x);
            }
            EXPECT_EQ(c.x0 + aw + sepW + c.arrowSpacing, content->core.x);
        }
        if (separator) {
            /* The whole height inside the frame shadow, spacing ignored. */
            int top = c.y0 - part->verticalSpacing;
            EXPECT_EQ(top, separator->core.y);
            EXPECT_EQ(H - 2 * top, separator->core.height);
        }
    }
};

TEST_P(ComboLayout, PreferredSizeAndPlacesInBothSizes)
{
    const LayoutCase &c = GetParam();
    Widget combo = Create({{DtNtype, c.type},
                           {DtNarrowType, c.arrowType},
                           {DtNorientation, c.orientation},
                           {DtNarrowSpacing, c.arrowSpacing}});
    Show(combo);
    DtComboBoxPart *part = ComboPart(combo);
    Widget content = Content(combo);
    int sepW = c.type == COMBO_TYPE_LABEL ? part->separator->core.width : 0;
    int aw = ArrowWidthFor(content->core.height);
    EXPECT_EQ(content->core.width + aw + sepW + c.extraW, combo->core.width);
    EXPECT_EQ(content->core.height + c.extraH, combo->core.height);
    ExpectRow(combo, c);

    /* Larger than preferred: the text field takes the width, the label stays
     * at the size that fits its widest item; everything stays centred. */
    int W = combo->core.width + 40, H = combo->core.height + 11;
    XtResizeWidget(combo, static_cast<Dimension>(W), static_cast<Dimension>(H), 0);
    if (c.type == COMBO_TYPE_TEXT) {
        EXPECT_EQ(W - aw - c.extraW, content->core.width);
    } else {
        EXPECT_EQ(part->labelFitWidth, content->core.width);
        EXPECT_EQ(part->labelFitHeight, content->core.height);
    }
    ExpectRow(combo, c);
    EXPECT_EQ(W, part->drawnWidth);
    EXPECT_EQ(H, part->drawnHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboLayout, ::testing::ValuesIn(layoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ComboGeometry, LabelFitsWidestAndTallestItem)
{
    Widget combo = Create({{DtNtype, COMBO_TYPE_LABEL}});
    DtComboBoxPart *part = ComboPart(combo);
    XmFontList fonts = nullptr;
    XtVaGetValues(part->labelWidget, XmNfontList, &fonts, nullptr);
    Dimension widest = 0, tallest = 0;
    for (int i = 0; i < part->itemCount; i++) {
        Dimension width = 0, height = 0;
        XmStringExtent(fonts, part->items[i], &width, &height);
        widest = std::max(widest, width);
        tallest = std::max(tallest, height);
    }
    EXPECT_EQ(widest + 4, part->labelFitWidth);
    EXPECT_EQ(tallest, part->labelFitHeight);
}

TEST_F(ComboGeometry, LabelOfEmptyItemsKeepsAWindowableSize)
{
    XmString empty = XmStringCreateLocalized(const_cast<char *>(""));
    XmString items[] = {empty, empty};
    Widget combo = XtVaCreateManagedWidget("combo", dtComboBoxWidgetClass, board, DtNtype,
                                           COMBO_TYPE_LABEL, DtNitems, items, DtNitemCount, 2,
                                           nullptr);
    XmStringFree(empty);
    Show(combo);
    Widget label = ComboPart(combo)->labelWidget;
    EXPECT_GE(label->core.width, 1);
    EXPECT_GE(label->core.height, 1);
}

/* Squeezed below its decorations, every child keeps a real size. */
TEST_F(ComboGeometry, SqueezedComboBoxKeepsChildrenAtLeastOnePixel)
{
    Widget label = Create({{DtNtype, COMBO_TYPE_LABEL}});
    Widget text = Create({{DtNtype, COMBO_TYPE_TEXT}});
    Show(text);
    for (Widget combo : {label, text}) {
        SCOPED_TRACE(ComboPart(combo)->type == COMBO_TYPE_TEXT ? "text form" : "label form");
        XtResizeWidget(combo, 16, 8, 0);
        DtComboBoxPart *part = ComboPart(combo);
        Widget content = Content(combo);
        EXPECT_EQ(1, content->core.width);
        if (part->type == COMBO_TYPE_LABEL) {
            EXPECT_EQ(1, content->core.height);
            EXPECT_EQ(1, part->separator->core.height);
        }
        EXPECT_GE(part->arrowButton->core.width, 13);
        EXPECT_GE(part->arrowButton->core.height, 13);
    }
    xtest::DrainEvents();
}

/* The text field may change its size; the combo box follows it. */
TEST_F(ComboGeometry, TextFieldWidthRequestIsGrantedAndLaidOut)
{
    Widget growing = Create({{DtNtype, COMBO_TYPE_TEXT}, {DtNarrowType, COMBO_ARROW_MOTIF}});
    Widget fixed = Create({{DtNtype, COMBO_TYPE_TEXT}, {DtNrecomputeSize, False}, {XmNy, 60}});
    Show(growing);

    Widget text = ComboPart(growing)->textField;
    XtVaSetValues(text, XmNwidth, 300, nullptr);
    int aw = ArrowWidthFor(text->core.height);
    EXPECT_EQ(300, text->core.width);
    EXPECT_EQ(300 + aw + 6, growing->core.width);
    EXPECT_EQ(growing->core.width - 3 - aw, ComboPart(growing)->arrowButton->core.x);

    /* A query only asks: nothing changes. */
    XtWidgetGeometry query = {};
    query.request_mode = CWWidth | XtCWQueryOnly;
    query.width = 120;
    XtWidgetGeometry reply = {};
    EXPECT_EQ(XtGeometryYes, XtMakeGeometryRequest(text, &query, &reply));
    EXPECT_EQ(300, text->core.width);
    EXPECT_EQ(300 + aw + 6, growing->core.width);

    /* Without recomputeSize the combo box keeps its size, and the text field
     * its slot in it. */
    Widget fixedText = ComboPart(fixed)->textField;
    Dimension width = fixed->core.width, slot = fixedText->core.width;
    XtVaSetValues(fixedText, XmNwidth, 300, nullptr);
    EXPECT_EQ(width, fixed->core.width);
    EXPECT_EQ(slot, fixedText->core.width);
}

TEST_F(ComboGeometry, OtherChildrenAreRefusedTheirRequests)
{
    Widget combo = Create({{DtNtype, COMBO_TYPE_LABEL}});
    Show(combo);
    DtComboBoxPart *part = ComboPart(combo);
    for (Widget child : {part->arrowButton, part->labelWidget, part->separator}) {
        SCOPED_TRACE(XtName(child));
        Dimension width = child->core.width, height = child->core.height;
        EXPECT_EQ(XtGeometryNo, XtMakeResizeRequest(child, width + 50, height + 5, nullptr,
                                                    nullptr));
        EXPECT_EQ(width, child->core.width);
        EXPECT_EQ(height, child->core.height);
    }
    /* A request of the text field that asks for no size is refused as well. */
    Widget text = Create({{DtNtype, COMBO_TYPE_TEXT}, {XmNy, 60}});
    XtWidgetGeometry move = {};
    move.request_mode = CWX;
    move.x = 40;
    EXPECT_EQ(XtGeometryNo, XtMakeGeometryRequest(ComboPart(text)->textField, &move, nullptr));
}

struct Point {
    int x, y;
};

TEST_F(ComboGeometry, DrawnArrowIsPaintedAtItsPoints)
{
    Widget combo = Create({{DtNtype, COMBO_TYPE_TEXT}, {DtNarrowType, COMBO_ARROW_DRAWN}});
    Show(combo);
    /* A text field 20 high gives an arrow 13 wide and 20 high. */
    XtVaSetValues(ComboPart(combo)->textField, XmNheight, 20, nullptr);
    Widget arrow = ComboPart(combo)->arrowButton;
    ASSERT_EQ(13, arrow->core.width);
    ASSERT_EQ(20, arrow->core.height);
    Pixel foreground = 0, background = 0;
    XtVaGetValues(arrow, XmNforeground, &foreground, XmNbackground, &background, nullptr);
    ASSERT_NE(foreground, background);

    /* Outline (6,12) (2,8) (5,8) (5,4) (7,4) (7,8) (10,8), filled; bar (1,15)-(11,15). */
    const Point inked[] = {{6, 12}, {2, 8}, {5, 8}, {5, 4}, {7, 4},  {7, 8},  {10, 8},
                           {6, 6},  {6, 10}, {4, 9}, {1, 15}, {6, 15}, {11, 15}};
    const Point bare[] = {{1, 8},  {11, 8}, {4, 5},  {8, 5},  {6, 3},  {4, 7},
                          {6, 13}, {6, 14}, {0, 15}, {12, 15}, {6, 16}, {6, 19}};
    Window window = XtWindow(arrow);
    ASSERT_TRUE(xtest::WaitUntil([&] {
        return xtest::PixelAt(window, 1, 15) == foreground &&
               xtest::PixelAt(window, 6, 12) == foreground;
    }));
    for (const Point &p : inked)
        EXPECT_EQ(foreground, xtest::PixelAt(window, p.x, p.y)) << p.x << "," << p.y;
    for (const Point &p : bare)
        EXPECT_EQ(background, xtest::PixelAt(window, p.x, p.y)) << p.x << "," << p.y;
}

struct ShadowCase {
    const char *name;
    int shadowThickness;
    bool drawn;
};

TEST_F(ComboGeometry, FrameShadowIsDrawnOnlyWithThickness)
{
    const ShadowCase cases[] = {{"thickness 1", 1, true}, {"thickness 0", 0, false}};
    std::vector<Widget> combos;
    int y = 0;
    for (const ShadowCase &c : cases) {
        /* Spacing keeps the text field clear of the band that is read. */
        combos.push_back(Create({{DtNtype, COMBO_TYPE_TEXT},
                                 {XmNshadowThickness, c.shadowThickness},
                                 {DtNhorizontalSpacing, 3},
                                 {DtNverticalSpacing, 3},
                                 {XmNy, y}}));
        y += 60;
    }
    Show(combos.back());
    for (size_t i = 0; i < combos.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        Widget combo = combos[i];
        Pixel top = 0, bottom = 0, background = 0;
        XtVaGetValues(combo, XmNtopShadowColor, &top, XmNbottomShadowColor, &bottom,
                      XmNbackground, &background, nullptr);
        ASSERT_NE(top, background);
        ASSERT_NE(bottom, background);
        Window window = XtWindow(combo);
        int W = combo->core.width, H = combo->core.height;
        const Point left = {2, H / 2}, topSide = {W / 2, 2}, right = {W - 3, H / 2},
                    bottomSide = {W / 2, H - 3};
        Pixel expectTop = cases[i].drawn ? top : background;
        Pixel expectBottom = cases[i].drawn ? bottom : background;
        ASSERT_TRUE(xtest::WaitUntil(
            [&] { return xtest::PixelAt(window, left.x, left.y) == expectTop; }));
        EXPECT_EQ(expectTop, xtest::PixelAt(window, topSide.x, topSide.y));
        EXPECT_EQ(expectBottom, xtest::PixelAt(window, right.x, right.y));
        EXPECT_EQ(expectBottom, xtest::PixelAt(window, bottomSide.x, bottomSide.y));
        /* Margin band outside the frame, spacing inside it: background. */
        EXPECT_EQ(background, xtest::PixelAt(window, 1, H / 2));
        EXPECT_EQ(background, xtest::PixelAt(window, 3, H / 2));
    }
}

/* The focus ring fills the margin band while the combo box itself has the focus. */
class ComboFocusRing : public ComboGeometry {
protected:
    Widget button = nullptr;

    void GiveShellFocus()
    {
        button = XtVaCreateManagedWidget("other", xmPushButtonWidgetClass, board, XmNx, 0,
                                         XmNy, 70, nullptr);
        XtRealizeWidget(shell);
        ASSERT_TRUE(xtest::WaitForViewable(button));
        xtest::ClickWidget(button);
        ASSERT_TRUE(xtest::WaitUntil([&] { return XmGetFocusWidget(button) == button; }));
    }
    /* The four bands, sampled at the middle of each side of a widget W x H. */
    static std::vector<Point> RingPoints(int W, int H)
    {
        return {{0, H / 2}, {1, H / 2}, {W - 1, H / 2}, {W - 2, H / 2},
                {W / 2, 0}, {W / 2, 1}, {W / 2, H - 1}, {W / 2, H - 2}};
    }
    static bool RingIs(Widget combo, int W, int H, Pixel pixel)
    {
        for (const Point &p : RingPoints(W, H))
            if (xtest::PixelAt(XtWindow(combo), p.x, p.y) != pixel)
                return false;
        return true;
    }
};

TEST_F(ComboFocusRing, DrawnWhileLabelFormHoldsFocusAndErasedAtOldSize)
{
    Widget combo = Create({{DtNtype, COMBO_TYPE_LABEL}});
    GiveShellFocus();
    Pixel highlight = 0, background = 0;
    XtVaGetValues(combo, XmNhighlightColor, &highlight, XmNbackground, &background, nullptr);
    ASSERT_NE(highlight, background);
    int W = combo->core.width, H = combo->core.height;
    EXPECT_TRUE(RingIs(combo, W, H, background));

    XmProcessTraversal(combo, XmTRAVERSE_CURRENT);
    ASSERT_TRUE(xtest::WaitUntil([&] { return XmGetFocusWidget(combo) == combo; }));
    EXPECT_TRUE(xtest::WaitUntil([&] { return RingIs(combo, W, H, highlight); }));

    /* Wider: the old right band is background again, the new one is drawn. */
    XtResizeWidget(combo, static_cast<Dimension>(W + 30), static_cast<Dimension>(H), 0);
    EXPECT_TRUE(xtest::WaitUntil([&] { return RingIs(combo, W + 30, H, highlight); }));
    EXPECT_EQ(background, xtest::PixelAt(XtWindow(combo), W - 1, H / 2));
    EXPECT_EQ(background, xtest::PixelAt(XtWindow(combo), W - 2, H / 2));

    XmProcessTraversal(button, XmTRAVERSE_CURRENT);
    EXPECT_TRUE(xtest::WaitUntil([&] { return RingIs(combo, W + 30, H, background); }));
}

TEST_F(ComboFocusRing, TextFormPassesFocusToTextFieldWithoutRing)
{
    Widget combo = Create({{DtNtype, COMBO_TYPE_TEXT}});
    GiveShellFocus();
    Pixel background = 0;
    XtVaGetValues(combo, XmNbackground, &background, nullptr);
    XmProcessTraversal(combo, XmTRAVERSE_CURRENT);
    Widget text = ComboPart(combo)->textField;
    ASSERT_TRUE(xtest::WaitUntil([&] { return XmGetFocusWidget(combo) == text; }));
    /* Expose repaints the frame and would draw a ring held by the combo box. */
    XClearArea(XtDisplay(combo), XtWindow(combo), 0, 0, 0, 0, True);
    xtest::DrainEvents();
    EXPECT_TRUE(RingIs(combo, combo->core.width, combo->core.height, background));
}

/* The label form holding the focus, with and without a frame shadow: the ring
 * is drawn either way, and a relayout clears the shadow bands only when there
 * are any. A band of width or height 0 would clear to the window's edge. */
struct RingShadowCase {
    const char *name;
    int shadowThickness;   /* -1: the label form's own 2 */
    bool shadowDrawn;
};

std::ostream &operator<<(std::ostream &out, const RingShadowCase &c)
{
    return out << c.name;
}

class ComboRingShadow : public ComboFocusRing,
                        public ::testing::WithParamInterface<RingShadowCase> {};

TEST_P(ComboRingShadow, RingDrawnAndOnlyShadowBandsCleared)
{
    const RingShadowCase &c = GetParam();
    Widget combo = Create({{DtNtype, COMBO_TYPE_LABEL}});
    if (c.shadowThickness >= 0)
        XtVaSetValues(combo, XmNshadowThickness, c.shadowThickness, nullptr);
    GiveShellFocus();
    DtComboBoxPart *part = ComboPart(combo);
    ASSERT_EQ(c.shadowDrawn,
              reinterpret_cast<XmManagerWidget>(combo)->manager.shadow_thickness > 0);
    Pixel highlight = 0, background = 0, top = 0, bottom = 0;
    XtVaGetValues(combo, XmNhighlightColor, &highlight, XmNbackground, &background,
                  XmNtopShadowColor, &top, XmNbottomShadowColor, &bottom, nullptr);
    ASSERT_NE(top, background);
    ASSERT_NE(bottom, background);

    XmProcessTraversal(combo, XmTRAVERSE_CURRENT);
    ASSERT_TRUE(xtest::WaitUntil([&] { return XmGetFocusWidget(combo) == combo; }));
    int W = combo->core.width, H = combo->core.height;
    EXPECT_TRUE(xtest::WaitUntil([&] { return RingIs(combo, W, H, highlight); }));

    /* Just inside the ring: the shadow when there is one, else spacing. */
    Window window = XtWindow(combo);
    const Point leftBand = {part->marginWidth, H / 2}, topBand = {W / 2, part->marginHeight};
    const Point bottomBand = {W / 2, H - 1 - part->marginHeight};
    EXPECT_EQ(c.shadowDrawn ? top : background, xtest::PixelAt(window, leftBand.x, leftBand.y));
    EXPECT_EQ(c.shadowDrawn ? top : background, xtest::PixelAt(window, topBand.x, topBand.y));
    EXPECT_EQ(c.shadowDrawn ? bottom : background,
              xtest::PixelAt(window, bottomBand.x, bottomBand.y));

    /* Marks where the shadow would be, then lays the widget out again at the
     * same size: only real shadow bands are cleared (and repainted). */
    const Pixel mark = xtest::NamedPixel("#ff00ff");
    ASSERT_NE(mark, background);
    GC gc = XCreateGC(XtDisplay(combo), window, 0, nullptr);
    XSetForeground(XtDisplay(combo), gc, mark);
    for (const Point &p : {leftBand, topBand})
        XDrawPoint(XtDisplay(combo), window, gc, p.x, p.y);
    XFreeGC(XtDisplay(combo), gc);
    XtVaSetValues(combo, DtNorientation, COMBO_ARROW_LEFT, nullptr);
    xtest::DrainEvents();
    ASSERT_EQ(W, combo->core.width);
    ASSERT_EQ(H, combo->core.height);
    EXPECT_EQ(c.shadowDrawn ? top : mark, xtest::PixelAt(window, leftBand.x, leftBand.y));
    EXPECT_EQ(c.shadowDrawn ? top : mark, xtest::PixelAt(window, topBand.x, topBand.y));
    EXPECT_TRUE(RingIs(combo, W, H, highlight));
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboRingShadow,
                         ::testing::Values(RingShadowCase{"shadow", -1, true},
                                           RingShadowCase{"noShadow", 0, false}),
                         [](const ::testing::TestParamInfo<RingShadowCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
