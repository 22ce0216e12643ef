/* StartupTest.cpp: the real build/installer started as a child process on the
 * test display: its window's size, title, colours and decorations, how resource
 * files and command-line options change them, the window manager's close, and
 * start-up without a display. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Files.h"
#include "InstallerScreen.h"
#include "Launch.h"
#include "XTestSupport.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kInstaller[] = VONTARO_BUILD_DIR "/installer";
const char kTitle[] = "Vontaro 7 Installer";

/* Starts the installer with extra arguments and environment, away from any
 * resource file of the machine or the user. */
fixtures::ProcessOptions InstallerOptions(const fixtures::TempDir &home,
                                          std::vector<std::string> arguments = {})
{
    fixtures::ProcessOptions options;
    options.argv = {kInstaller};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.setEnv = {{"HOME", home.Path()}};
    options.unsetEnv = {"XAPPLRESDIR", "XFILESEARCHPATH", "XUSERFILESEARCHPATH",
                        "XENVIRONMENT"};
    return options;
}

/* The width of a button's window. */
int WidthOf(Window w)
{
    blackbox::Placement place;
    return w && blackbox::PlacementOf(w, &place) ? place.inParent.width : -1;
}

Window WaitForInstaller(const std::string &title = kTitle)
{
    blackbox::WindowMatch match;
    match.wmName = title;
    match.wmClass = "BrisvaleInstaller";
    return blackbox::WaitForTopLevel(match, 15000);
}

TEST(Startup, WindowHasFallbackSizeTitleColoursAndDecorations)
{
    fixtures::TempDir home;
    fixtures::Process installer(InstallerOptions(home));
    ASSERT_TRUE(installer.Started()) << installer.Error();
    Window shell = WaitForInstaller();
    ASSERT_NE(0UL, shell) << installer.Stderr();

    blackbox::Placement place;
    ASSERT_TRUE(blackbox::PlacementOf(shell, &place));
    EXPECT_EQ(489, place.onRoot.width);
    EXPECT_EQ(350, place.onRoot.height);
    EXPECT_EQ(kTitle, blackbox::GetTextProperty(shell, "WM_NAME"));

    std::vector<long> hints = blackbox::GetLongProperty(shell, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u);
    EXPECT_EQ(58, hints[2]);

    /* Grey in the card form's margin and between the page's widgets. */
    EXPECT_EQ(0xD0D0D0UL, xtest::RgbAt(shell, 1, 1));
    EXPECT_EQ(0xD0D0D0UL, xtest::RgbAt(shell, 400, 8));

    /* When it is first seen, the window is complete and shows page 1 with its
     * four buttons, sized by the fallback table. */
    blackbox::InstallerScreen screen(shell);
    EXPECT_EQ(1, screen.ShownPage());
    for (const char *name : {"page1cancel", "page1back", "page1accept", "page1finish"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(75, WidthOf(screen.Button(name)));
    }
}

/* Options and user resources apply on top of the fallback table. */
struct Override {
    const char *what;
    std::vector<std::string> arguments;
    const char *userResources; /* file named after the class in XAPPLRESDIR, or null */
    int width, height;
};

void PrintTo(const Override &o, std::ostream *os)
{
    *os << o.what;
}

class StartupOverride : public ::testing::TestWithParam<Override> {};

TEST_P(StartupOverride, ChangesTheWindowSizeAndKeepsTheRest)
{
    const Override &o = GetParam();
    fixtures::TempDir home;
    fixtures::ProcessOptions options = InstallerOptions(home, o.arguments);
    if (o.userResources) {
        home.WriteFile("BrisvaleInstaller", o.userResources);
        options.setEnv.push_back({"XAPPLRESDIR", home.Path() + "/"});
        options.unsetEnv = {"XFILESEARCHPATH", "XUSERFILESEARCHPATH", "XENVIRONMENT"};
    }
    fixtures::Process installer(options);
    ASSERT_TRUE(installer.Started()) << installer.Error();
    Window shell = WaitForInstaller();
    ASSERT_NE(0UL, shell) << installer.Stderr();
    blackbox::Placement place;
    ASSERT_TRUE(blackbox::PlacementOf(shell, &place));
    EXPECT_EQ(o.width, place.onRoot.width);
    EXPECT_EQ(o.height, place.onRoot.height);

    /* The pages are laid out in whatever size the shell has. */
    blackbox::InstallerScreen screen(shell);
    blackbox::Placement page;
    ASSERT_TRUE(blackbox::PlacementOf(screen.Page(1), &page));
    EXPECT_EQ(o.width - 4, page.inParent.width);
    EXPECT_EQ(o.height - 4, page.inParent.height);
    /* The rest of the fallback table still applies. */
    EXPECT_EQ(75, WidthOf(screen.Button("page1cancel")));
    EXPECT_EQ(0xD0D0D0UL, xtest::RgbAt(shell, 1, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupOverride,
    ::testing::Values(
        Override{"xrm", {"-xrm", "BrisvaleInstaller.width: 560", "-xrm", "installer.height: 380"},
                 nullptr, 560, 380},
        Override{"geometry", {"-geometry", "520x400"}, nullptr, 520, 400},
        Override{"userfile", {}, "BrisvaleInstaller.width:\t600\n", 600, 350}),
    [](const ::testing::TestParamInfo<Override> &info) { return std::string(info.param.what); });

TEST(Startup, ApplicationDefaultsFileReplacesTheWholeFallbackTable)
{
    fixtures::TempDir home;
    home.WriteFile("BrisvaleInstaller", "BrisvaleInstaller.width: 420\n"
                                        "BrisvaleInstaller.height: 330\n"
                                        "BrisvaleInstaller.title: From the defaults file\n");
    fixtures::ProcessOptions options = InstallerOptions(home);
    options.setEnv.push_back({"XFILESEARCHPATH", home.Path() + "/%N"});
    options.unsetEnv = {"XAPPLRESDIR", "XUSERFILESEARCHPATH", "XENVIRONMENT"};
    fixtures::Process installer(options);
    ASSERT_TRUE(installer.Started()) << installer.Error();
    Window shell = WaitForInstaller("From the defaults file");
    ASSERT_NE(0UL, shell) << installer.Stderr();
    blackbox::Placement place;
    ASSERT_TRUE(blackbox::PlacementOf(shell, &place));
    EXPECT_EQ(420, place.onRoot.width);
    EXPECT_EQ(330, place.onRoot.height);

    /* No fallback line applies: the buttons keep their natural width and the
     * background is not the table's grey. (That Back is sensitive then is read
     * from the widget in WindowTest.) */
    blackbox::InstallerScreen screen(shell);
    int acceptWidth = WidthOf(screen.Button("page1accept"));
    EXPECT_GT(acceptWidth, 0);
    EXPECT_NE(75, acceptWidth);
    EXPECT_NE(0xD0D0D0UL, xtest::RgbAt(shell, 1, 1));
}

TEST(Startup, WindowManagerCloseEndsWithStatusZero)
{
    fixtures::TempDir home;
    fixtures::Process installer(InstallerOptions(home));
    ASSERT_TRUE(installer.Started()) << installer.Error();
    Window shell = WaitForInstaller();
    ASSERT_NE(0UL, shell) << installer.Stderr();
    blackbox::SendDeleteWindow(shell);
    ASSERT_TRUE(installer.WaitExit(10000));
    EXPECT_TRUE(installer.Exited());
    EXPECT_EQ(0, installer.ExitStatus());
}

TEST(Startup, UnopenableDisplayIsReportedByTheToolkit)
{
    fixtures::TempDir home;
    fixtures::ProcessOptions options = InstallerOptions(home);
    options.setEnv.push_back({"DISPLAY", ":9999"});
    fixtures::Process installer(options);
    ASSERT_TRUE(installer.Started()) << installer.Error();
    ASSERT_TRUE(installer.WaitExit(10000));
    EXPECT_TRUE(installer.Exited());
    EXPECT_NE(0, installer.ExitStatus());
    EXPECT_NE(std::string::npos, installer.Stderr().find("Can't open display")) << installer.Stderr();
}

} // namespace
