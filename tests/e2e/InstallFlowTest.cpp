/* InstallFlowTest.cpp: whole installations through the real window, by
 * keyboard and by mouse, and what the installed launcher finds when the
 * installer hands over to it: same process, exact arguments, the destination
 * as working directory, the seed file already written, the product unpacked
 * byte for byte. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

static const char seedContent[] = "Bandwidth=10485800\nMaxBandwidth=10485800\n";

class InstallFlowTest : public e2e::PackageSuite {
protected:
    /* Everything the launcher must find when the installation went through. */
    static void ExpectHandOff(InstallerRun &run, const std::string &launcher,
                              const std::string &directory,
                              const std::string &pipeSignal = "default")
    {
        LauncherRecord record;
        ASSERT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
        EXPECT_EQ(std::to_string(run.Process().Pid()), record.values["pid"]);
        EXPECT_EQ("1", record.values["argc"]); /* arguments after argument 0 */
        EXPECT_EQ(launcher, record.values["arg0"]);
        EXPECT_EQ("inst", record.values["arg1"]);
        EXPECT_EQ(directory, record.values["cwd"]);
        EXPECT_EQ(pipeSignal, record.values["sigpipe"]);
        EXPECT_EQ("present", record.values["seed"]);
        EXPECT_EQ(seedContent, record.seed);
        ASSERT_TRUE(run.Process().WaitExit(10000));
        EXPECT_EQ(0, run.Process().ExitStatus());

        std::string difference;
        EXPECT_TRUE(e2e::SameTree(package_->product, directory, &difference)) << difference;
    }

};

TEST_F(InstallFlowTest, KeyboardOnlyReturnThenReturnInstallsIntoTheSuggestedDirectory)
{
    StartOptions options;
    options.asNobody = true;
    InstallerRun run(*package_, options);
    ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();

    e2e::Key(XK_Return);
    ASSERT_TRUE(run.WaitForPage(2));
    std::string destination = run.Home() + "/Vontaro7";
    e2e::Key(XK_Return);

    ExpectHandOff(run, destination + "/vontar", destination);
}

TEST_F(InstallFlowTest, MouseOnlyAcceptThenFinishInstallsIntoTheSuggestedDirectory)
{
    StartOptions options;
    options.asNobody = true;
    InstallerRun run(*package_, options);
    ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();

    ASSERT_TRUE(run.Click("page1accept"));
    ASSERT_TRUE(run.WaitForPage(2));
    std::string destination = run.Home() + "/Vontaro7";
    ASSERT_TRUE(run.Click("page2finish"));

    ExpectHandOff(run, destination + "/vontar", destination);
}

/* Destinations that are not a plain absolute path. The installer starts in a
 * directory that nobody owns; {work} stands for it. */
struct DestinationCase {
    const char *label;
    const char *typed;     /* as typed; {work} replaced */
    const char *launcher;  /* the launcher's argument 0 */
    const char *directory; /* where the product lands and the launcher starts */
};

static std::string Expand(const char *text, const std::string &work)
{
    std::string result(text);
    for (size_t at = result.find("{work}"); at != std::string::npos; at = result.find("{work}"))
        result.replace(at, 6, work);
    return result;
}

TEST_F(InstallFlowTest, RelativeBlankAndSlashEndedDestinationsHandOffToTheInstalledLauncher)
{
    static const DestinationCase cases[] = {
        /* Extract changes into the destination before the hand-off: the launcher
         * path must still name the file that was just unpacked. */
        {"relative", "Vontaro7rel", "{work}/Vontaro7rel/vontar", "{work}/Vontaro7rel"},
        {"blanks only", "   ", "{work}/   /vontar", "{work}/   "},
        /* Its own parent part: the directory itself, which nobody may write. */
        {"trailing slash", "{work}/locked/mine/", "{work}/locked/mine//vontar",
         "{work}/locked/mine"},
    };
    for (const DestinationCase &c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::TempDir area("e2e-area");
        std::string work = area / "work";
        e2e::MakeNobodyDirectory(work);
        fixtures::MakeDirectories(work + "/locked", 0755);
        e2e::MakeNobodyDirectory(work + "/locked/mine");

        StartOptions options;
        options.asNobody = true;
        options.workingDirectory = work;
        InstallerRun run(*package_, options);
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
        ASSERT_TRUE(run.TypeDestination(Expand(c.typed, work)));
        ASSERT_TRUE(run.Click("page2finish"));

        ExpectHandOff(run, Expand(c.launcher, work), Expand(c.directory, work));
    }
}

TEST_F(InstallFlowTest, DirectoryDirectlyBelowTheRootIsCheckedAgainstTheRoot)
{
    /* As root, so that the root directory is writable. */
    std::string destination = "/vontaro-e2e-" + std::to_string(getpid());
    InstallerRun run(*package_, StartOptions());
    ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
    e2e::Key(XK_Return);
    ASSERT_TRUE(run.WaitForPage(2));
    ASSERT_TRUE(run.TypeDestination(destination));
    ASSERT_TRUE(run.Click("page2finish"));

    ExpectHandOff(run, destination + "/vontar", destination);
    fixtures::Run({"rm", "-rf", destination});
}

/* The root directory is never a destination, however it is written. As root,
 * who may write it; a tar that unpacks nothing stands first on PATH, so a
 * refusal that failed could not unpack over the machine either. */
TEST_F(InstallFlowTest, RootDirectoryItselfIsRefusedHoweverItIsWritten)
{
    fixtures::TempDir guard("e2e-guard");
    std::string guardRan = guard / "tar-ran";
    fixtures::WriteFile(guard / "tar",
                        "#!/bin/sh\necho \"$0\" >>'" + guardRan + "'\ncat >/dev/null\nexit 1\n",
                        0755);
    for (const char *destination : {"/", "//", "/.", "/..", "/opt/..", "/usr/../."}) {
        SCOPED_TRACE(destination);
        StartOptions options;
        options.setEnv = {{"PATH", guard.Path() + ":/usr/bin:/bin"}};
        InstallerRun run(*package_, options);
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
        ASSERT_TRUE(run.TypeDestination(destination));
        ASSERT_TRUE(run.Click("page2finish"));

        EXPECT_TRUE(
            run.WaitForError("You do not have write permission for the destination directory."));
        EXPECT_FALSE(fixtures::PathExists(guardRan));
        EXPECT_FALSE(fixtures::PathExists("/vontar"));
        EXPECT_FALSE(fixtures::PathExists(run.RecordPath()));
        EXPECT_TRUE(run.Process().Running());
    }
}

/* The extraction ignores SIGPIPE for itself while it writes; the launcher,
 * like the unpacking programs, starts with it at its default action whatever
 * the installer was started with. */
TEST_F(InstallFlowTest, LauncherStartsWithDefaultPipeSignalEvenWhenTheInstallerInheritedItIgnored)
{
    StartOptions options;
    options.asNobody = true;
    options.argv = {"/bin/sh", "-c", "trap '' PIPE; exec \"$0\"", package_->path};
    InstallerRun run(*package_, options);
    ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();

    e2e::Key(XK_Return);
    ASSERT_TRUE(run.WaitForPage(2));
    e2e::Key(XK_Return);

    std::string destination = run.Home() + "/Vontaro7";
    ExpectHandOff(run, destination + "/vontar", destination);
}
