/* WindowAppDefaultsTest.cpp: the installer window built in-process while an
 * application defaults file for BrisvaleInstaller is found through
 * XFILESEARCHPATH. The toolkit then ignores the whole fallback table: only
 * what the file says and what the code sets apply. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerWindow.h"
#include "PackageFixtures.h"

#include <string>

using installer_window::BoxOf;
using installer_window::Named;
using installer_window::StringResource;

namespace {

/* The defaults file sets the shell's size and title, and nothing of what
 * the fallback table sets for the buttons and colours. The home directory
 * holds no user resources. */
Widget BuildUnderDefaultsFile()
{
    static fixtures::TempDir area("app-defaults");
    fixtures::MakeDirectories(area / "home");
    fixtures::WriteFile(area / "BrisvaleInstaller", "BrisvaleInstaller.width: 420\n"
                                                    "BrisvaleInstaller.height: 330\n"
                                                    "BrisvaleInstaller.title: From the file\n");
    return installer_window::ShownWithEnvironment({{"XFILESEARCHPATH", area / "%N"},
                                                   {"HOME", area / "home"},
                                                   {"XAPPLRESDIR", ""},
                                                   {"XUSERFILESEARCHPATH", ""},
                                                   {"XENVIRONMENT", ""}});
}

TEST(WindowAppDefaults, ShellTakesSizeAndTitleFromTheFile)
{
    Widget shell = BuildUnderDefaultsFile();
    Dimension width = 0, height = 0;
    String title = nullptr;
    XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, XmNtitle, &title, nullptr);
    EXPECT_EQ(420, width);
    EXPECT_EQ(330, height);
    EXPECT_STREQ("From the file", title);
}

TEST(WindowAppDefaults, NoFallbackLineApplies)
{
    BuildUnderDefaultsFile();
    /* Every button of page 1 has its natural width, not the table's 75, and
     * its name for a caption. */
    for (const char *path : {"*page1finish", "*page1accept", "*page1back", "*page1cancel"}) {
        Widget button = Named(path);
        ASSERT_NE(nullptr, button) << path;
        XtWidgetGeometry preferred = {};
        XtQueryGeometry(button, nullptr, &preferred);
        EXPECT_NE(75, BoxOf(button).width) << path;
        EXPECT_EQ(preferred.width + 2 * preferred.border_width, BoxOf(button).width) << path;
        EXPECT_EQ(XtName(button), StringResource(button, XmNlabelString)) << path;
    }
    /* Back is sensitive without the table's line; the code makes Finish
     * insensitive itself. */
    EXPECT_TRUE(XtIsSensitive(Named("*page1back")));
    EXPECT_FALSE(XtIsSensitive(Named("*page1finish")));

    /* The card form's margin shows Motif's own background, not the grey. */
    Widget card = Named("placeholder");
    ASSERT_NE(nullptr, card);
    EXPECT_NE(0xD0D0D0UL, xtest::RgbAt(XtWindow(card), 1, 100));
}

} // namespace
