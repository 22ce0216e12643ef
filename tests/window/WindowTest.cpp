/* WindowTest.cpp: the installer window built by the real start-up code on the
 * test server: the widget tree, the license page's layout from the widgets'
 * real geometry, the logo, and the error dialog. The window is built with a
 * resource that asks for Finish to be sensitive, which the page must refuse. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerWindow.h"

#include <X11/IntrinsicP.h>
#include <X11/Xatom.h>
#include <Xm/MessageB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>

#include <cstring>
#include <string>

using installer_window::Box;
using installer_window::BoxOf;
using installer_window::StringResource;

namespace {

// Each test gets the window from installer_window::Shown with an -xrm entry that asks for Finish
// to be sensitive. The tests then read the start-up code's globals (page1Form, page2Form,
// page3Form, page1Default, progressBar, errorDialog, logoPixmap, licenseText) directly rather than
// looking them up.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell = installer_window::Shown({"-xrm", "*page1finish.sensitive: True"});
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test touches
        // page 1 after a failed build.
        ASSERT_NE(nullptr, page1Form);
        ASSERT_TRUE(XtIsManaged(page1Form));
    }

    // Looks a path up below toplevel, not below shell. A missing widget records a non-fatal
    // failure naming the path but still returns null, so callers that use the result follow it
    // with ASSERT_NE.
    static Widget Find(const char *path)
    {
        Widget w = XtNameToWidget(toplevel, path);
        EXPECT_NE(nullptr, w) << path;
        return w;
    }

    // Set by SetUp; the error dialog test walks this shell's popup list.
    Widget shell = nullptr;
};

TEST_F(WindowTest, IsBuiltCompletelyBeforeItIsMapped)
{
    // Reads the state recorded during the build and expects all four of its flags to be set.
    const installer_window::BuiltState &state = installer_window::StateAfterBuild();
    EXPECT_TRUE(state.shellUnmapped);
    EXPECT_TRUE(state.notReparented);
    EXPECT_TRUE(state.pageOneRealized);
    EXPECT_TRUE(state.progressGCMade);
}

TEST_F(WindowTest, ShellHasFallbackSizeTitleAndColours)
{
    Dimension width = 0, height = 0;
    String title = nullptr;
    XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, XmNtitle, &title, nullptr);
    // The size and title come from the fallback table; WindowAppDefaultsTest and
    // WindowUserResourcesTest show other sources replacing them.
    EXPECT_EQ(489, width);
    EXPECT_EQ(350, height);
    EXPECT_STREQ("Vontaro 7 Installer", title);

    String name = nullptr, appClass = nullptr;
    // The class is what Xt uses to find the BrisvaleInstaller resource files that the other window
    // tests write.
    XtGetApplicationNameAndClass(XtDisplay(shell), &name, &appClass);
    EXPECT_STREQ("BrisvaleInstaller", appClass);

    /* Page 1 fills the card form but for a 2-pixel margin; the margin shows
     * the grey of the card form. */
    Box page = BoxOf(page1Form);
    // Offsets of 2 on each side give 489 - 2 * 2 = 485 and 350 - 2 * 2 = 346.
    EXPECT_EQ(2, page.x);
    EXPECT_EQ(2, page.y);
    EXPECT_EQ(485, page.width);
    EXPECT_EQ(346, page.height);
    Widget card = Find("placeholder");
    // Pixel (1, 100) of the card lies left of page 1, which starts at x 2. Pixel (300, 5) lies
    // inside page 1's own window.
    EXPECT_EQ(0xD0D0D0UL, xtest::RgbAt(XtWindow(card), 1, 100));
    EXPECT_EQ(0xD0D0D0UL, xtest::RgbAt(XtWindow(page1Form), 300, 5));
}

TEST_F(WindowTest, WindowManagerHintsAskForFixedSizeDecorations)
{
    Display *display = XtDisplay(shell);
    // With only_if_exists True, the call returns None when the atom was never interned, so the
    // ASSERT fails if nothing ever set Motif hints.
    Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", True);
    ASSERT_NE(static_cast<Atom>(None), hints);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // Asks for at most five longs. Format-32 data comes back from Xlib as an array of long, and
    // element 2 is the decorations field of the Motif hints.
    ASSERT_EQ(Success, XGetWindowProperty(display, XtWindow(shell), hints, 0, 5, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data));
    ASSERT_GE(count, 3UL);
    long decorations = reinterpret_cast<long *>(data)[2];
    // The property data belongs to the caller and is freed before the check, so a failing EXPECT
    // leaks nothing.
    XFree(data);
    EXPECT_EQ(58, decorations);
}

TEST_F(WindowTest, CardFormCarriesAcceleratorMenuAndThreePages)
{
    Widget card = Find("placeholder");
    ASSERT_NE(nullptr, card);
    // All three pages share the card form as parent; only page 1 is managed, as SetUp asserts.
    EXPECT_EQ(card, XtParent(page1Form));
    EXPECT_EQ(card, XtParent(page3Form));
    EXPECT_FALSE(XtIsManaged(page3Form));
    ASSERT_NE(nullptr, page2Form);
    EXPECT_EQ(card, XtParent(page2Form));
    EXPECT_FALSE(XtIsManaged(page2Form));

    struct Entry {
        const char *name;
        const char *accelerator;
    };
    const Entry entries[] = {{"button_0", "<Key>Return"}, {"button_1", "<Key>C"},
                             {"button_2", "<Key>B"},      {"button_3", "<Key>A"},
                             {"button_4", "<Key>F"}};
    // Five buttons, button_0 to button_4 under dummypopup, must carry Return, C, B, A and F in
    // that order, each with an activate callback.
    for (const Entry &entry : entries) {
        Widget button = XtNameToWidget(card, (std::string("*dummypopup.") + entry.name).c_str());
        ASSERT_NE(nullptr, button) << entry.name;
        String accelerator = nullptr;
        XtVaGetValues(button, XmNaccelerator, &accelerator, nullptr);
        EXPECT_STREQ(entry.accelerator, accelerator) << entry.name;
        /* The gadget hands out a copy of its accelerator. */
        XtFree(const_cast<char *>(accelerator));
        EXPECT_EQ(XtCallbackHasSome, XtHasCallbacks(button, XmNactivateCallback)) << entry.name;
    }
}

TEST_F(WindowTest, OnlyAcceptAndCancelAreUsable)
{
    struct Button {
        const char *path;
        bool sensitive;
        bool hasCallback;
        const char *caption;
    };
    const Button buttons[] = {
        /* Finish stays insensitive although the window was built with a
         * resource that makes it sensitive. */
        {"*page1finish", false, false, "Finish"},
        {"*page1accept", true, true, "Accept >"},
        {"*page1back", false, false, "< Back"},
        {"*page1cancel", true, true, "Cancel"},
    };
    for (const Button &b : buttons) {
        Widget w = Find(b.path);
        ASSERT_NE(nullptr, w);
        // Comparing with != False turns the Boolean into a bool, so it can be matched against the
        // table's flag.
        EXPECT_EQ(b.sensitive, XtIsSensitive(w) != False) << b.path;
        EXPECT_EQ(b.hasCallback ? XtCallbackHasSome : XtCallbackHasNone,
                  XtHasCallbacks(w, XmNactivateCallback))
            << b.path;
        EXPECT_EQ(b.caption, StringResource(w, XmNlabelString)) << b.path;
    }
    // Accept is the page's default button and holds keyboard focus, so Return activates it.
    EXPECT_EQ(Find("*page1accept"), page1Default);
    EXPECT_EQ(page1Default, XmGetFocusWidget(shell));
}

TEST_F(WindowTest, LicensePageLayout)
{
    Box logo = BoxOf(Find("*page1logo"));
    Box top = BoxOf(Find("*page1toplabel"));
    Box bottom = BoxOf(Find("*page1bottomlabel"));
    Box area = BoxOf(Find("*page1licenseSW"));
    Box separator = BoxOf(Find("*page1separator"));
    Box row = BoxOf(Find("*page1buttons"));
    Box page = BoxOf(page1Form);

    // These values match the 104 x 218 logo image that make-logo writes.
    EXPECT_EQ(10, logo.x);
    EXPECT_EQ(10, logo.y);
    EXPECT_EQ(104, logo.width);
    EXPECT_EQ(218, logo.height);

    EXPECT_EQ(logo.Right() + 10, top.x);
    EXPECT_EQ(10, top.y);
    EXPECT_EQ(page.width - 10, top.Right());

    EXPECT_EQ(logo.Right() + 10, bottom.x);
    EXPECT_EQ(logo.Bottom(), bottom.y);
    // The bottom label stops 15 pixels from the page's right edge, while the top label stops at
    // 10. Through the next checks, the license area inherits the 15.
    EXPECT_EQ(page.width - 15, bottom.Right());

    EXPECT_EQ(logo.Right() + 10, area.x);
    EXPECT_EQ(top.Bottom(), area.y);
    EXPECT_EQ(bottom.Right(), area.Right());
    // The scrolled area fills the gap from the top label's bottom to the bottom label's top.
    EXPECT_EQ(bottom.y, area.Bottom());

    EXPECT_EQ(10, separator.x);
    EXPECT_EQ(logo.Bottom() + 40, separator.y);
    EXPECT_EQ(page.width - 10, separator.Right());

    EXPECT_EQ(10, row.x);
    EXPECT_EQ(separator.Bottom() + 10, row.y);
    EXPECT_EQ(page.width - 10, row.Right());
    EXPECT_EQ(page.height - 10, row.Bottom());

    Box finish = BoxOf(Find("*page1finish"));
    Box accept = BoxOf(Find("*page1accept"));
    Box back = BoxOf(Find("*page1back"));
    Box cancel = BoxOf(Find("*page1cancel"));
    // From the right edge: Finish, 20 pixels, Accept, then Back touching Accept, 20 pixels,
    // Cancel. All four sit at the top of the row and are 75 wide, the width that
    // WindowAppDefaultsTest calls the fallback table's.
    EXPECT_EQ(row.width - 10, finish.Right());
    EXPECT_EQ(finish.x - 20, accept.Right());
    EXPECT_EQ(accept.x, back.Right());
    EXPECT_EQ(back.x - 20, cancel.Right());
    for (const Box &b : {finish, accept, back, cancel}) {
        EXPECT_EQ(0, b.y);
        EXPECT_EQ(75, b.width);
    }
}

TEST_F(WindowTest, HintsBreakIntoTwoLines)
{
    struct Hint {
        const char *path;
        const char *text;
    };
    const Hint hints[] = {
        {"*page1toplabel", "Installation and use of the Vontaro 7 requires\n"
                           "acceptance of the following terms and conditions:"},
        {"*page1bottomlabel", "Click \"Accept\" to accept the terms of the license agreement\n"
                              "and continue with the Vontaro 7 Setup program."},
    };
    for (const Hint &hint : hints) {
        Widget label = Find(hint.path);
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(hint.text, StringResource(label, XmNlabelString));
        XmString string = nullptr;
        // Getting a label's labelString returns a copy, which is freed after the line count.
        XtVaGetValues(label, XmNlabelString, &string, nullptr);
        // Two lines means the "\n" in each text became a separator in the compound string.
        EXPECT_EQ(2, XmStringLineCount(string)) << hint.path;
        XmStringFree(string);
    }
}

TEST_F(WindowTest, LicenseAreaIsReadOnlyAndScrollsOnlyVertically)
{
    Widget text = Find("*page1license");
    ASSERT_NE(nullptr, text);
    Boolean editable = True, cursorVisible = True;
    int editMode = -1;
    XtVaGetValues(text, XmNeditable, &editable, XmNeditMode, &editMode,
                  XmNcursorPositionVisible, &cursorVisible, nullptr);
    EXPECT_FALSE(editable);
    EXPECT_EQ(XmMULTI_LINE_EDIT, editMode);
    EXPECT_FALSE(cursorVisible);
    // XmTextGetString allocates the returned text, so it is freed with XtFree.
    char *value = XmTextGetString(text);
    EXPECT_STREQ(licenseText, value);
    XtFree(value);

    Widget window = XtParent(text);
    Widget horizontal = nullptr, vertical = nullptr;
    XtVaGetValues(window, XmNhorizontalScrollBar, &horizontal, XmNverticalScrollBar, &vertical,
                  nullptr);
    ASSERT_NE(nullptr, vertical);
    EXPECT_TRUE(XtIsManaged(vertical));
    // The horizontal bar exists but is unmanaged; the next block shows that even a 300-character
    // line does not bring it in.
    ASSERT_NE(nullptr, horizontal);
    EXPECT_FALSE(XtIsManaged(horizontal));

    /* A line far wider than the area still brings no horizontal scroll bar. */
    std::string wide(300, 'w');
    // The temporary string lives until the end of the full expression, so the pointer stays valid
    // for the call. The const_cast only suits the char * parameter.
    XmTextSetString(text, const_cast<char *>((wide + "\n" + licenseText).c_str()));
    // Lets the text widget and the scrolled window process the change before the managed states
    // are read.
    xtest::DrainEvents();
    EXPECT_FALSE(XtIsManaged(horizontal));
    EXPECT_TRUE(XtIsManaged(vertical));
    // Restores the text the window was built with.
    XmTextSetString(text, const_cast<char *>(licenseText));
}

TEST_F(WindowTest, LogoLabelsShowTheLogoImage)
{
    ASSERT_NE(static_cast<Pixmap>(None), logoPixmap);
    for (const char *path : {"*page1logo", "*page3logo"}) {
        Widget logo = Find(path);
        ASSERT_NE(nullptr, logo);
        Pixmap shown = None;
        XtVaGetValues(logo, XmNlabelPixmap, &shown, nullptr);
        EXPECT_EQ(logoPixmap, shown) << path;
    }
    /* The first and the last colour of the image: the top of the band and
     * the mark's lowest shade. */
    Window logo = XtWindow(Find("*page1logo"));
    // Row 0 uses the band's first colour, 0x0A123E in make-logo, at both the left column 0 and the
    // right column 103.
    EXPECT_EQ(0x0A123EUL, xtest::RgbAt(logo, 0, 0));
    EXPECT_EQ(0x0A123EUL, xtest::RgbAt(logo, 103, 0));
    // In the XPM array, entry 0 is the header and entries 1 to 211 are the colours, so 211 is the
    // last. Each colour line holds a 2-character code, a space, "c", a space, then "#RRGGBB", so
    // '#' is at index 5 and the hex digits start at 6.
    std::string lastColour = logoXpm[211];
    ASSERT_EQ('#', lastColour[5]);
    unsigned long mark = std::stoul(lastColour.substr(6), nullptr, 16);
    bool found = false;
    for (int x = 0; x < 104 && !found; ++x)
        found = xtest::RgbAt(logo, x, 191) == mark;
    EXPECT_TRUE(found) << "the mark's lowest shade appears on row 191";
}

TEST_F(WindowTest, ProgressPageLaysOutTheBarRightOfTheLogo)
{
    /* Shown beside page 1 for a moment, so the form lays it out. */
    XtManageChild(page3Form);
    // Managing the page only asks for layout; the geometry is read once the bar's window is
    // viewable.
    xtest::WaitForViewable(progressBar);
    Box page = BoxOf(page3Form);
    Box logo = BoxOf(Find("*page3logo"));
    Box caption = BoxOf(Find("*page3progresslabel"));
    Box frame = BoxOf(Find("*page3progressframe"));
    Box bar = BoxOf(progressBar);
    Dimension barHeight = 0;
    XtVaGetValues(progressBar, XmNheight, &barHeight, nullptr);
    std::string captionText = StringResource(Find("*page3progresslabel"), XmNlabelString);
    // Unmanaged before any check, so page 1 is again the only managed page whatever the results.
    XtUnmanageChild(page3Form);

    EXPECT_EQ(485, page.width);
    EXPECT_EQ(10, logo.x);
    EXPECT_EQ(10, logo.y);
    EXPECT_EQ(124, caption.x);
    EXPECT_EQ(10, caption.y);
    EXPECT_EQ("Installing...", captionText);
    EXPECT_EQ(124, frame.x);
    EXPECT_EQ(caption.Bottom(), frame.y);
    // The frame spans 475 - 124 = 351 pixels, ending 10 from the page's 485-pixel width, and the
    // bar inside it is 349 wide.
    EXPECT_EQ(475, frame.Right());
    EXPECT_EQ(349, bar.width);
    EXPECT_EQ(30, barHeight);
    // The bar draws itself from its expose callback.
    EXPECT_EQ(XtCallbackHasSome, XtHasCallbacks(progressBar, XmNexposeCallback));
}

class ErrorDialogTest : public WindowTest {
protected:
    void TearDown() override
    {
        // Hides a dialog a test left showing, then drains events so the unmap is processed.
        if (errorDialog && XtIsManaged(errorDialog))
            XtUnmanageChild(errorDialog);
        xtest::DrainEvents();
    }
};

TEST_F(ErrorDialogTest, IsModalWithOnlyOk)
{
    ASSERT_NE(nullptr, errorDialog);
    EXPECT_STREQ("ErrorDialog", XtName(errorDialog));
    EXPECT_FALSE(XtIsManaged(errorDialog));
    String title = nullptr;
    // The title is set on the dialog's parent shell, not on the message box.
    XtVaGetValues(XtParent(errorDialog), XmNtitle, &title, nullptr);
    EXPECT_STREQ("Error", title);
    unsigned char style = 0;
    Boolean noResize = False;
    XtVaGetValues(errorDialog, XmNdialogStyle, &style, XmNnoResize, &noResize, nullptr);
    EXPECT_EQ(XmDIALOG_FULL_APPLICATION_MODAL, style);
    EXPECT_TRUE(noResize);
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(errorDialog, XmDIALOG_HELP_BUTTON)));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(errorDialog, XmDIALOG_CANCEL_BUTTON)));
    EXPECT_TRUE(XtIsManaged(XmMessageBoxGetChild(errorDialog, XmDIALOG_OK_BUTTON)));
}

TEST_F(ErrorDialogTest, ShowsLinesAndSecondCallReplacesText)
{
    ShowError("first line\nsecond line\nthird line");
    ASSERT_TRUE(xtest::WaitForViewable(errorDialog));
    Widget message = XmMessageBoxGetChild(errorDialog, XmDIALOG_MESSAGE_LABEL);
    XmString string = nullptr;
    XtVaGetValues(errorDialog, XmNmessageString, &string, nullptr);
    EXPECT_EQ(3, XmStringLineCount(string));
    XmStringFree(string);
    EXPECT_EQ("first line\nsecond line\nthird line", StringResource(errorDialog, XmNmessageString));

    /* The label is as tall as three lines of its font. */
    Dimension threeLines = 0;
    // Measured while the three-line text is shown, to compare with the one-line height below.
    XtVaGetValues(message, XmNheight, &threeLines, nullptr);

    // A second call while the dialog is managed replaces the text in the same widget, so the
    // message label shrinks.
    ShowError("another failure");
    xtest::DrainEvents();
    EXPECT_TRUE(XtIsManaged(errorDialog));
    EXPECT_EQ("another failure", StringResource(errorDialog, XmNmessageString));
    Dimension oneLine = 0;
    XtVaGetValues(message, XmNheight, &oneLine, nullptr);
    EXPECT_LT(oneLine, threeLines);

    /* Still one dialog: the shell holds exactly one dialog shell. */
    int dialogs = 0;
    // Reading core.popup_list needs IntrinsicP.h. XtNameToWidget finds ErrorDialog as a child of
    // each popup shell that holds one.
    WidgetList popups = shell->core.popup_list;
    for (Cardinal i = 0; i < shell->core.num_popups; ++i)
        if (XtNameToWidget(popups[i], "ErrorDialog"))
            ++dialogs;
    EXPECT_EQ(1, dialogs);

    /* OK, clicked for real, hides it. */
    Widget ok = XmMessageBoxGetChild(errorDialog, XmDIALOG_OK_BUTTON);
    // A real pointer click through the server. WaitUntil then polls until the OK callback has
    // unmanaged the dialog.
    xtest::ClickWidget(ok);
    EXPECT_TRUE(xtest::WaitUntil([] { return !XtIsManaged(errorDialog); }));
}

} // namespace
