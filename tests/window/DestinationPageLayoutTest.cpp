/* DestinationPageLayoutTest.cpp: page 2 of the real installer window, shown by
 * a click on Accept: where the logo, the framed combo box with its title and
 * the buttons really are, and what the combo box holds. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "DtComboBox.h"
#include "InstallerWindow.h"

#include <X11/IntrinsicP.h>
#include <Xm/TextF.h>

#include <vector>

using installer_window::Box;
using installer_window::BoxOf;

namespace {

class DestinationPageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installer_window::Shown();
        if (!XtIsManaged(page2Form)) {
            xtest::ClickWidget(page1Default);
            ASSERT_TRUE(xtest::WaitUntil([] { return XtIsManaged(page2Form); }));
        }
        ASSERT_TRUE(xtest::WaitForViewable(page2Default));
    }

    static Widget Find(const char *path)
    {
        Widget w = XtNameToWidget(page2Form, path);
        EXPECT_NE(nullptr, w) << path;
        return w;
    }

    /* Position of a window among its siblings, bottom of the stack first. */
    static int StackingIndex(Widget w)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        int index = -1;
        if (XQueryTree(XtDisplay(w), XtWindow(XtParent(w)), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i)
                if (children[i] == XtWindow(w))
                    index = static_cast<int>(i);
            XFree(children);
        }
        return index;
    }
};

TEST_F(DestinationPageLayoutTest, GlobalsNameThePageWidgets)
{
    EXPECT_STREQ("page2form", XtName(page2Form));
    EXPECT_STREQ("page2finish", XtName(page2Default));
    EXPECT_STREQ("page2dircombobox", XtName(dirComboBox));
    EXPECT_EQ(dtComboBoxWidgetClass, XtClass(dirComboBox));
    EXPECT_STREQ("page2dirlabel", XtName(page2DirLabel));
    EXPECT_STREQ("page2buttons", XtName(page2Buttons));
}

TEST_F(DestinationPageLayoutTest, LogoFrameAndTitleSitWhereThePageSays)
{
    Box page = BoxOf(page2Form);
    Box logo = BoxOf(Find("page2logo"));
    Box frame = BoxOf(Find("page2frame1"));
    Box title = BoxOf(page2DirLabel);

    EXPECT_EQ(10, logo.x);
    EXPECT_EQ(10, logo.y);
    EXPECT_EQ(logo.Right() + 10, frame.x);
    EXPECT_EQ(20, frame.y);
    EXPECT_EQ(page.width - 10, frame.Right());
    /* 45 pixels are asked for; the frame grows when the combo box and the
     * margins need more. */
    EXPECT_GE(frame.height, 45);

    /* The title lies on the frame's top border, above the frame's window. */
    EXPECT_EQ(frame.y - 10, title.y);
    EXPECT_EQ(10, title.y);
    EXPECT_EQ(frame.x + 5, title.x);
    EXPECT_GT(StackingIndex(page2DirLabel), StackingIndex(Find("page2frame1")));

    /* The combo box fills the frame inside its etched border and 7-pixel margin. */
    Dimension shadow = 0;
    XtVaGetValues(Find("page2frame1"), XmNshadowThickness, &shadow, nullptr);
    Box combo = BoxOf(dirComboBox);
    int inset = shadow + 7;
    EXPECT_EQ(inset, combo.x);
    EXPECT_EQ(inset, combo.y);
    EXPECT_EQ(frame.width - inset, combo.Right());
    EXPECT_EQ(frame.height - inset, combo.Bottom());

    Box separator = BoxOf(Find("page2separator"));
    EXPECT_EQ(10, separator.x);
    EXPECT_EQ(logo.Bottom() + 40, separator.y);
    EXPECT_EQ(page.width - 10, separator.Right());
}

TEST_F(DestinationPageLayoutTest, ButtonsLineUpFromTheRight)
{
    Box page = BoxOf(page2Form);
    Box separator = BoxOf(Find("page2separator"));
    Box row = BoxOf(page2Buttons);
    EXPECT_EQ(10, row.x);
    EXPECT_EQ(separator.Bottom() + 10, row.y);
    EXPECT_EQ(page.width - 10, row.Right());
    EXPECT_EQ(page.height - 10, row.Bottom());

    Box finish = BoxOf(Find("page2buttons.page2finish"));
    Box next = BoxOf(Find("page2buttons.page2next"));
    Box back = BoxOf(Find("page2buttons.page2back"));
    Box cancel = BoxOf(Find("page2buttons.page2cancel"));
    EXPECT_EQ(row.width - 10, finish.Right());
    EXPECT_EQ(finish.x - 20, next.Right());
    EXPECT_EQ(next.x, back.Right());
    EXPECT_EQ(back.x - 20, cancel.Right());
    for (const Box &b : {finish, next, back, cancel})
        EXPECT_EQ(0, b.y);

    EXPECT_TRUE(XtIsSensitive(Find("page2buttons.page2finish")));
    EXPECT_FALSE(XtIsSensitive(Find("page2buttons.page2next")));
    EXPECT_TRUE(XtIsSensitive(Find("page2buttons.page2back")));
    EXPECT_TRUE(XtIsSensitive(Find("page2buttons.page2cancel")));
}

TEST_F(DestinationPageLayoutTest, ComboBoxIsAnEditableWhiteFieldWithAMotifArrow)
{
    unsigned char type = 0xff, arrowType = 0xff;
    Widget textField = nullptr;
    XtVaGetValues(dirComboBox, DtNtype, &type, DtNarrowType, &arrowType, DtNtextField,
                  &textField, nullptr);
    EXPECT_EQ(COMBO_TYPE_TEXT, type);
    EXPECT_EQ(COMBO_ARROW_MOTIF, arrowType);
    ASSERT_NE(nullptr, textField);
    EXPECT_STREQ("Text", XtName(textField));
    EXPECT_TRUE(XmTextFieldGetEditable(textField));
    Pixel background = 0;
    XtVaGetValues(textField, XmNbackground, &background, nullptr);
    EXPECT_EQ(xtest::NamedPixel("white"), background);
    Widget arrow = XtNameToWidget(dirComboBox, "ComboBoxArrow");
    ASSERT_NE(nullptr, arrow);
    EXPECT_STREQ("XmArrowButton", XtClass(arrow)->core_class.class_name);
}

} // namespace
