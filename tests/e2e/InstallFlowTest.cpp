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

/* The logo of a page: its window 10 pixels in from the page's left and top. */
static Window LogoOf(Window page)
{
    for (Window w : blackbox::ChildrenOf(page)) {
        blackbox::Placement placement;
        if (blackbox::PlacementOf(w, &placement) && placement.inParent.x == 10 &&
            placement.inParent.y == 10)
            return w;
    }
    return 0;
}

/* After the last chunk the installer waits for bunzip2 and tar to finish what
 * it sent them; here tar holds on for up to a minute once it has unpacked
 * everything. Meanwhile the window stays alive: page 3's logo, painted over
 * and exposed as another window over it would leave it, is drawn again at
 * once, like the logo page 2 showed. */
TEST_F(InstallFlowTest, WindowIsRepaintedWhileTheUnpackersFinishAfterTheLastChunk)
{
    fixtures::TempDir area("e2e-drain");
    std::string unpacked = area / "records/unpacked", release = area / "records/release";
    e2e::MakeNobodyDirectory(area / "records", 0777);
    fixtures::MakeDirectories(area / "tools", 0755);
    fixtures::RunResult realTar = fixtures::Run({"sh", "-c", "command -v tar"});
    ASSERT_EQ(0, realTar.status);
    fixtures::WriteFile(area / "tools/tar",
                        "#!/bin/sh\n'" + realTar.out.substr(0, realTar.out.find('\n')) +
                            "' \"$@\"\nstatus=$?\n: >'" + unpacked +
                            "'\ni=0\nwhile [ ! -e '" + release +
                            "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
                            "exit $status\n",
                        0755);
    const char *path = getenv("PATH");
    StartOptions options;
    options.asNobody = true;
    options.setEnv = {{"PATH", area / "tools" + ":" + (path ? path : "/usr/bin:/bin")}};
    InstallerRun run(*package_, options);
    ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
    e2e::Key(XK_Return);
    ASSERT_TRUE(run.WaitForPage(2));
    blackbox::Image logo;
    ASSERT_TRUE(blackbox::CaptureSettled(LogoOf(run.Screen().Page(2)), &logo));
    e2e::Key(XK_Return);

    /* tar has read its input to the end: every chunk has been sent. */
    ASSERT_TRUE(fixtures::WaitForFile(unpacked, 30000 * e2e::slowdown));
    Window pageLogo = LogoOf(run.Screen().Page(3));
    blackbox::Placement placement;
    ASSERT_TRUE(blackbox::PlacementOf(pageLogo, &placement));
    Display *display = blackbox::BlackBoxDisplay();
    GC black = XCreateGC(display, pageLogo, 0, nullptr);
    XSetForeground(display, black, BlackPixel(display, DefaultScreen(display)));
    XFillRectangle(display, pageLogo, black, 0, 0, unsigned(placement.inParent.width),
                   unsigned(placement.inParent.height));
    XFreeGC(display, black);
    XClearArea(display, pageLogo, 0, 0, 0, 0, True);
    XSync(display, False);
    blackbox::Image shown;
    EXPECT_TRUE(fixtures::WaitFor(
        [&] { return blackbox::Capture(pageLogo, &shown) && shown == logo; },
        5000 * e2e::slowdown))
        << "page 3 was not drawn again while tar finished";
    EXPECT_TRUE(run.Process().Running());

    fixtures::WriteFile(release, "");
    std::string destination = run.Home() + "/Vontaro7";
    ExpectHandOff(run, destination + "/vontar", destination);
}
