/* KeyboardTest.cpp: the wizard's keys and endings through the real window:
 * what Return, C, B, A and F do on each page, the destination field keeping
 * its own typing, the focus after page changes, the title label over the
 * frame, the keys during a running extraction, and the ways the installer
 * ends. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

class KeyboardTest : public e2e::PackageSuite {
protected:
    /* An installer as nobody, whose suggested destination is in its own home,
     * with its window up on page 1. */
    std::unique_ptr<InstallerRun> StartOnPage1(const e2e::TestPackage &package,
                                               const StartOptions &extra = StartOptions())
    {
        StartOptions options = extra;
        options.asNobody = true;
        auto run = std::make_unique<InstallerRun>(package, options);
        EXPECT_TRUE(run->WaitForWindow()) << run->Process().Stderr();
        return run;
    }

    static void ExpectInstalledInto(InstallerRun &run, const std::string &destination)
    {
        LauncherRecord record;
        ASSERT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
        EXPECT_EQ(destination + "/vontar", record.values["arg0"]);
        EXPECT_EQ(destination, record.values["cwd"]);
        EXPECT_EQ(std::to_string(run.Process().Pid()), record.values["pid"]);
        ASSERT_TRUE(run.Process().WaitExit(10000));
        EXPECT_EQ(0, run.Process().ExitStatus());
    }

};

TEST_F(KeyboardTest, OnPage1OnlyAcceptAndReturnMoveOn)
{
    auto run = StartOnPage1(*package_);
    e2e::Key(XK_f);
    e2e::Key(XK_b);
    EXPECT_EQ(1, run->ShownPage());
    EXPECT_FALSE(run->ErrorShown());

    e2e::Key(XK_a);
    EXPECT_TRUE(run->WaitForPage(2));
    EXPECT_FALSE(run->PageMapped(1));
}

TEST_F(KeyboardTest, OnPage2WithTheFocusOnAButtonTheLettersActLikeTheButtons)
{
    auto run = StartOnPage1(*package_);
    e2e::Key(XK_Return);
    ASSERT_TRUE(run->WaitForPage(2));

    e2e::Key(XK_a);
    EXPECT_EQ(2, run->ShownPage());
    e2e::Key(XK_b);
    EXPECT_TRUE(run->WaitForPage(1));
    /* Going back put the focus on Accept: the space bar presses it. */
    e2e::Key(XK_space);
    ASSERT_TRUE(run->WaitForPage(2));

    e2e::Key(XK_f);
    ExpectInstalledInto(*run, run->Home() + "/Vontaro7");
}

TEST_F(KeyboardTest, TheDestinationFieldTakesItsKeysAndPageChangesKeepTextAndFocusOnFinish)
{
    auto run = StartOnPage1(*package_);
    e2e::Key(XK_Return);
    ASSERT_TRUE(run->WaitForPage(2));
    std::string typed = run->Home() + "/Vontaro7fcab";

    ASSERT_TRUE(blackbox::ClickWindow(run->Screen().DestinationField()));
    e2e::Key(XK_End);
    e2e::Type("fcab");
    e2e::Key(XK_Return);
    EXPECT_EQ(2, run->ShownPage());
    EXPECT_FALSE(run->ErrorShown());
    EXPECT_TRUE(run->Process().Running());
    EXPECT_FALSE(fixtures::PathExists(typed));
    EXPECT_FALSE(fixtures::PathExists(run->RecordPath()));

    /* Back with the mouse, forward with the keyboard; the focus was in the field. */
    ASSERT_TRUE(run->Click("page2back"));
    ASSERT_TRUE(run->WaitForPage(1));
    e2e::Key(XK_a);
    ASSERT_TRUE(run->WaitForPage(2));

    /* Keys that are no accelerators reach the focused widget: were that the
     * field, the installation would go elsewhere. Return on Finish installs
     * into the text typed before going back. */
    e2e::Type("q");
    e2e::Key(XK_Return);
    ExpectInstalledInto(*run, typed);
}

/* True when the title's window lies above the frame's among their siblings:
 * the frame is the page's window that holds the combo box, the title the
 * window without children that overlaps it. */
static bool LabelAboveFrame(const blackbox::InstallerScreen &screen)
{
    std::vector<Window> children = blackbox::ChildrenOf(screen.Page(2));
    auto frameAt = std::find_if(children.begin(), children.end(), [&](Window child) {
        std::vector<Window> inside = blackbox::ChildrenOf(child);
        return inside.size() == 1 && blackbox::ChildrenOf(inside[0]).size() == 2;
    });
    blackbox::Placement frame, other;
    if (frameAt == children.end() || !blackbox::PlacementOf(*frameAt, &frame))
        return false;
    auto labelAt = std::find_if(children.begin(), children.end(), [&](Window child) {
        return child != *frameAt && blackbox::ChildrenOf(child).empty() &&
               blackbox::PlacementOf(child, &other) &&
               other.inParent.x < frame.inParent.x + frame.inParent.width &&
               frame.inParent.x < other.inParent.x + other.inParent.width &&
               other.inParent.y < frame.inParent.y + frame.inParent.height &&
               frame.inParent.y < other.inParent.y + other.inParent.height;
    });
    return labelAt != children.end() && labelAt > frameAt;
}

TEST_F(KeyboardTest, TheTitleLabelIsAboveTheFrameEachTimePage2IsShown)
{
    auto run = StartOnPage1(*package_);
    for (int shown = 0; shown < 3; ++shown) {
        SCOPED_TRACE(shown);
        e2e::Key(XK_a);
        ASSERT_TRUE(run->WaitForPage(2));
        EXPECT_TRUE(LabelAboveFrame(run->Screen()));
        e2e::Key(XK_b);
        ASSERT_TRUE(run->WaitForPage(1));
    }
}

TEST_F(KeyboardTest, DuringTheExtractionNoKeyActsAndTheInstallationCompletes)
{
    /* A payload larger than the pipe holds, and a bunzip2 that takes it slowly
     * until the test opens the gate, so the installer services its window
     * between chunks for as long as the test needs. */
    e2e::TestPackage bigPackage(2 * 1024 * 1024);
    ASSERT_TRUE(bigPackage.built) << bigPackage.error;
    fixtures::TempDir tools("e2e-slow");
    fixtures::RunResult real = fixtures::Run({"sh", "-c", "command -v bunzip2"});
    std::string realBunzip2 = real.out.substr(0, real.out.find('\n'));
    std::string gate = tools / "gate";
    fixtures::WriteFile(tools / "bunzip2",
                        "#!/bin/sh\n"
                        "# Passes the input on slowly until the gate file exists.\n"
                        ": >'" + gate + ".started'\n"
                        "{\n"
                        "    while [ ! -e '" + gate + "' ]; do\n"
                        "        dd bs=4096 count=1 status=none || exit 1\n"
                        "        sleep 0.05\n"
                        "    done\n"
                        "    cat\n"
                        "} | '" + realBunzip2 + "' \"$@\"\n",
                        0755);
    chmod(tools.Path().c_str(), 0777);

    StartOptions options;
    options.setEnv = {{"PATH", tools.Path() + ":" + std::string(getenv("PATH"))}};
    auto run = StartOnPage1(bigPackage, options);
    e2e::Key(XK_Return);
    ASSERT_TRUE(run->WaitForPage(2));
    e2e::Key(XK_Return);
    ASSERT_TRUE(fixtures::WaitForFile(gate + ".started", 10000));
    ASSERT_TRUE(run->WaitForPage(3));

    /* Any key that acted would leave a trace: another page, a second
     * installation refused with a message, or the end of the process. */
    static const KeySym keys[] = {XK_Return, XK_f, XK_b, XK_a, XK_c, XK_F, XK_C};
    for (KeySym key : keys)
        e2e::Key(key);
    EXPECT_EQ(3, run->ShownPage());
    EXPECT_FALSE(run->ErrorShown());
    EXPECT_TRUE(run->Process().Running());
    EXPECT_FALSE(fixtures::PathExists(run->RecordPath()));

    fixtures::WriteFile(gate, "");
    std::string destination = run->Home() + "/Vontaro7";
    ExpectInstalledInto(*run, destination);
    std::string difference;
    EXPECT_TRUE(e2e::SameTree(bigPackage.product, destination, &difference)) << difference;
}

/* The ways the installer ends by the user's choice: all with status 0. */
enum class Ending { CancelOnPage1, CancelOnPage2, KeyCOnPage1, KeyCOnPage2, WindowManagerClose };

TEST_F(KeyboardTest, CancelTheCKeyAndTheWindowManagersCloseEndWithStatus0)
{
    static const struct {
        const char *label;
        Ending ending;
    } cases[] = {
        {"Cancel on page 1", Ending::CancelOnPage1},
        {"Cancel on page 2", Ending::CancelOnPage2},
        {"C on page 1", Ending::KeyCOnPage1},
        {"C on page 2", Ending::KeyCOnPage2},
        {"window manager's close", Ending::WindowManagerClose},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto run = StartOnPage1(*package_);
        if (c.ending == Ending::CancelOnPage2 || c.ending == Ending::KeyCOnPage2) {
            e2e::Key(XK_Return);
            ASSERT_TRUE(run->WaitForPage(2));
        }
        switch (c.ending) {
        case Ending::CancelOnPage1:
            ASSERT_TRUE(run->Click("page1cancel"));
            break;
        case Ending::CancelOnPage2:
            ASSERT_TRUE(run->Click("page2cancel"));
            break;
        case Ending::KeyCOnPage1:
        case Ending::KeyCOnPage2:
            e2e::Key(XK_c);
            break;
        case Ending::WindowManagerClose:
            blackbox::SendDeleteWindow(run->Shell());
            break;
        }
        ASSERT_TRUE(run->Process().WaitExit(10000));
        EXPECT_TRUE(run->Process().Exited());
        EXPECT_EQ(0, run->Process().ExitStatus());
        EXPECT_FALSE(fixtures::PathExists(run->RecordPath()));
    }
}

TEST_F(KeyboardTest, AFailedExtractionKeepsPage3WithItsMessageAndStartsNoLauncher)
{
    /* A trailer that is right for a payload that is not bzip2 data. */
    fixtures::TempDir dir("e2e-damaged");
    std::string path = dir / "vontaro7-setup";
    std::string payload = fixtures::NoiseBytes(30000, 3);
    fixtures::WritePackage(path, fixtures::ReadFile(VONTARO_BUILD_DIR "/installer"), payload,
                           fixtures::Trailer(payload.size()));
    StartOptions options;
    options.argv = {path};
    auto run = StartOnPage1(*package_, options);
    e2e::Key(XK_Return);
    ASSERT_TRUE(run->WaitForPage(2));
    e2e::Key(XK_Return);

    EXPECT_TRUE(run->WaitForError(
        "Installation failed.  Perhaps the destination directory is unwriteable or you\n"
        "are out of disk space?\n",
        30000));
    EXPECT_EQ(3, run->ShownPage());
    EXPECT_TRUE(run->Process().Running());
    EXPECT_FALSE(fixtures::PathExists(run->Home() + "/.Kestrune_LumbrixSDK_60"));
    EXPECT_FALSE(fixtures::PathExists(run->RecordPath()));

    /* Nothing on page 3 starts a second installation or ends the program. */
    e2e::Key(XK_Return);
    e2e::Key(XK_c);
    EXPECT_EQ(3, run->ShownPage());
    EXPECT_TRUE(run->Process().Running());
}
