/* WindowAppDefaultsTest.cpp: the installer window built in-process while an
 * application defaults file for BrisvaleInstaller is found through
 * XFILESEARCHPATH. The toolkit then ignores the whole fallback table: only
 * what the file says and the code itself sets apply. The toolkit starts once
 * a process, so the environment is set before the window is built. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerWindow.h"
#include "PackageFixtures.h"

#include <cstdlib>
#include <string>

using installer_window::StringResource;

namespace {

/* A defaults file that sets the shell's size and title, and nothing of
 * what the fallback table sets for the buttons and colours. */
const fixtures::TempDir &ResourceArea()
{
    static fixtures::TempDir area("app-defaults");
    static bool written = false;
    if (!written) {
        written = true;
        fixtures::MakeDirectories(area / "defaults");
        fixtures::MakeDirectories(area / "home");
        fixtures::WriteFile(area / "defaults/BrisvaleInstaller",
                            "BrisvaleInstaller.width: 420\n"
                            "BrisvaleInstaller.height: 330\n"
                            "BrisvaleInstaller.title: From the defaults file\n");
    }
    return area;
}

class WindowAppDefaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fixtures::TempDir &area = ResourceArea();
        setenv("XFILESEARCHPATH", (area / "defaults/%N").c_str(), 1);
        setenv("HOME", (area / "home").c_str(), 1);
        for (const char *name : {"XAPPLRESDIR", "XUSERFILESEARCHPATH", "XENVIRONMENT"})
            unsetenv(name);
        shell = installer_window::Shown();
        ASSERT_NE(nullptr, page1Form);
    }

    static int Width(Widget w)
    {
        Dimension width = 0;
        XtVaGetValues(w, XmNwidth, &width, nullptr);
        return width;
    }

    static Widget Find(const char *path)
    {
        Widget w = XtNameToWidget(toplevel, path);
        EXPECT_NE(nullptr, w) << path;
        return w;
    }

    Widget shell = nullptr;
};

TEST_F(WindowAppDefaults, ShellTakesSizeAndTitleFromTheFile)
{
    Dimension width = 0, height = 0;
    String title = nullptr;
    XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, XmNtitle, &title, nullptr);
    EXPECT_EQ(420, width);
    EXPECT_EQ(330, height);
    EXPECT_STREQ("From the defaults file", title);
}

TEST_F(WindowAppDefaults, NoFallbackLineApplies)
{
    /* Every button of page 1 has its natural width, not the table's 75, and
     * no caption of the table. */
    for (const char *path : {"*page1finish", "*page1accept", "*page1back", "*page1cancel"}) {
        Widget button = Find(path);
        ASSERT_NE(nullptr, button);
        XtWidgetGeometry preferred = {};
        XtQueryGeometry(button, nullptr, &preferred);
        EXPECT_NE(75, Width(button)) << path;
        EXPECT_EQ(preferred.width, Width(button)) << path;
        EXPECT_EQ(XtName(button), StringResource(button, XmNlabelString)) << path;
    }
    /* Back is sensitive without the table's line; Finish is made insensitive
     * by the code as well, so it stays so. */
    EXPECT_TRUE(XtIsSensitive(Find("*page1back")));
    EXPECT_FALSE(XtIsSensitive(Find("*page1finish")));

    /* The card form's margin shows Motif's own background, not the grey. */
    Widget card = Find("placeholder");
    ASSERT_NE(nullptr, card);
    EXPECT_NE(0xD0D0D0UL, xtest::RgbAt(XtWindow(card), 1, 100));
    Pixel background = 0;
    XtVaGetValues(card, XmNbackground, &background, nullptr);
    EXPECT_NE(xtest::NamedPixel("#D0D0D0"), background);
}

} // namespace
