/* WindowUserResourcesTest.cpp: the installer window built in-process with a
 * user resource file (found through XAPPLRESDIR) and a command-line -xrm
 * option that change only the window's size. Both apply on top of the
 * fallback table, which keeps applying to everything else. The toolkit
 * starts once a process, so the environment is set before the window is built. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerWindow.h"
#include "PackageFixtures.h"

#include <cstdlib>
#include <string>

using installer_window::BoxOf;
using installer_window::StringResource;

namespace {

/* A user file that sets the width; no application defaults file exists on
 * the search path. */
const fixtures::TempDir &ResourceArea()
{
    static fixtures::TempDir area("user-resources");
    static bool written = false;
    if (!written) {
        written = true;
        fixtures::MakeDirectories(area / "user");
        fixtures::MakeDirectories(area / "nodefaults");
        fixtures::WriteFile(area / "user/BrisvaleInstaller", "BrisvaleInstaller.width:\t600\n");
    }
    return area;
}

class WindowUserResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fixtures::TempDir &area = ResourceArea();
        setenv("XAPPLRESDIR", (area / "user/").c_str(), 1);
        setenv("XFILESEARCHPATH", (area / "nodefaults/%N").c_str(), 1);
        setenv("HOME", (area / "user").c_str(), 1);
        for (const char *name : {"XUSERFILESEARCHPATH", "XENVIRONMENT"})
            unsetenv(name);
        shell = installer_window::Shown({"-xrm", "BrisvaleInstaller.height: 380"});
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

TEST_F(WindowUserResources, SizeComesFromTheFileAndTheOption)
{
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

TEST_F(WindowUserResources, FallbackTableStillAppliesToTheRest)
{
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
        Widget button = Find(b.path);
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(75, Width(button)) << b.path;
        EXPECT_EQ(b.caption, StringResource(button, XmNlabelString)) << b.path;
        EXPECT_EQ(b.sensitive, XtIsSensitive(button) != False) << b.path;
    }
    Widget card = Find("placeholder");
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(0xD0D0D0UL, xtest::RgbAt(XtWindow(card), 1, 100));
}

} // namespace
