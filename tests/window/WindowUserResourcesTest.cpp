/* WindowUserResourcesTest.cpp: the installer window built in-process with a
 * user resource file (found through XAPPLRESDIR) and a -xrm option that
 * change only the window's size. Both apply on top of the fallback table,
 * which keeps applying to everything else. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerWindow.h"
#include "PackageFixtures.h"

#include <string>

using installer_window::BoxOf;
using installer_window::Named;
using installer_window::StringResource;

namespace {

/* The user file sets the width, the option the height; no application
 * defaults file is on the search path. */
Widget BuildWithUserResources()
{
    static fixtures::TempDir area("user-resources");
    fixtures::MakeDirectories(area / "nodefaults");
    fixtures::WriteFile(area / "BrisvaleInstaller", "BrisvaleInstaller.width:\t600\n");
    return installer_window::ShownWithEnvironment({{"XAPPLRESDIR", area.Path() + "/"},
                                                   {"XFILESEARCHPATH", area / "nodefaults/%N"},
                                                   {"HOME", area.Path()},
                                                   {"XUSERFILESEARCHPATH", ""},
                                                   {"XENVIRONMENT", ""}},
                                                  {"-xrm", "BrisvaleInstaller.height: 380"});
}

TEST(WindowUserResources, SizeComesFromTheFileAndTheOption)
{
    Widget shell = BuildWithUserResources();
    Dimension width = 0, height = 0;
    String title = nullptr;
    XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, XmNtitle, &title, nullptr);
    EXPECT_EQ(600, width);
    EXPECT_EQ(380, height);
    EXPECT_STREQ("Vontaro 7 Installer", title);
    /* The pages are laid out in whatever size the shell has. */
    EXPECT_EQ(596, BoxOf(page1Form).width);
    EXPECT_EQ(376, BoxOf(page1Form).height);
}

TEST(WindowUserResources, FallbackTableStillAppliesToTheRest)
{
    BuildWithUserResources();
    struct Button {
        const char *path;
        const char *caption;
        bool sensitive;
    };
    const Button buttons[] = {
        {"*page1finish", "Finish", false},
        {"*page1accept", "Accept >", true},
        {"*page1back", "< Back", false},
        {"*page1cancel", "Cancel", true},
    };
    for (const Button &b : buttons) {
        Widget button = Named(b.path);
        ASSERT_NE(nullptr, button) << b.path;
        EXPECT_EQ(75, BoxOf(button).width) << b.path;
        EXPECT_EQ(b.caption, StringResource(button, XmNlabelString)) << b.path;
        EXPECT_EQ(b.sensitive, XtIsSensitive(button) != False) << b.path;
    }
    Widget card = Named("placeholder");
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(0xD0D0D0UL, xtest::RgbAt(XtWindow(card), 1, 100));
}

} // namespace
