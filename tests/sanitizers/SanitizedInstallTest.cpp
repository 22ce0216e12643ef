/* SanitizedInstallTest.cpp: the installer built with the address and
 * undefined-behaviour sanitizers, driven through its real window with the
 * keyboard alone, as nobody: a whole installation, a cancelled one and one
 * stopped by a failed check, each ended by the program itself so that the
 * leak check at its exit runs. Any sanitizer report fails the run (the
 * launcher reads the program's error output when the run ends). */
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

namespace {

/* Everything runs slower under the sanitizers. */
const int installTimeoutMs = 120000;

class SanitizedInstallTest : public e2e::PackageSuite {
protected:
    std::unique_ptr<InstallerRun> StartOnPage2()
    {
        StartOptions options;
        options.asNobody = true;
        auto run = std::make_unique<InstallerRun>(*package_, options);
        EXPECT_TRUE(run->WaitForWindow()) << run->Process().Stderr();
        e2e::Key(XK_Return);
        EXPECT_TRUE(run->WaitForPage(2)) << run->Process().Stderr();
        return run;
    }
};

/* Return on page 1 accepts the license; Return on page 2, where Finish has
 * the focus, installs into the suggested destination under HOME. */
TEST_F(SanitizedInstallTest, KeyboardInstallationUnpacksAndHandsOverWithoutReports)
{
    auto run = StartOnPage2();
    e2e::Key(XK_Return);
    LauncherRecord record;
    ASSERT_TRUE(run->WaitForRecord(&record, installTimeoutMs)) << run->Process().Stderr();
    const std::string destination = run->Home() + "/Vontaro7";
    EXPECT_EQ("inst", record.values["arg1"]);
    EXPECT_EQ(destination, record.values["cwd"]);
    EXPECT_EQ("present", record.values["seed"]);
    ASSERT_TRUE(run->Process().WaitExit(installTimeoutMs));
    EXPECT_EQ(0, run->Process().ExitStatus()) << run->Process().Stderr();
    std::string difference;
    EXPECT_TRUE(e2e::SameTree(package_->product, destination, &difference)) << difference;
}

/* Quitting runs the leak check at exit over everything the window built,
 * the combo box of page 2 included. */
TEST_F(SanitizedInstallTest, CancelOnPage2EndsWithStatus0AndNoReport)
{
    auto run = StartOnPage2();
    e2e::Key(XK_c);
    ASSERT_TRUE(run->Process().WaitExit(installTimeoutMs));
    EXPECT_EQ(0, run->Process().ExitStatus()) << run->Process().Stderr();
    EXPECT_FALSE(fixtures::PathExists(run->RecordPath()));
}

/* A home nobody may not write: the destination cannot be made, the error
 * dialog comes up, Return closes it and C ends the program. */
TEST_F(SanitizedInstallTest, FailedCheckShowsTheDialogAndQuittingLeavesNoReport)
{
    auto run = StartOnPage2();
    ASSERT_EQ(0, chown(run->Home().c_str(), 0, 0));
    e2e::Key(XK_Return);
    EXPECT_TRUE(run->WaitForError("Can not make directory " + run->Home() + "/Vontaro7"));
    ASSERT_TRUE(run->DismissError());
    ASSERT_TRUE(blackbox::FocusWindow(run->Shell()));
    e2e::Key(XK_c);
    ASSERT_TRUE(run->Process().WaitExit(installTimeoutMs));
    EXPECT_EQ(0, run->Process().ExitStatus()) << run->Process().Stderr();
    EXPECT_FALSE(fixtures::PathExists(run->Home() + "/Vontaro7"));
}

} // namespace
