/* OtherUsersTest.cpp: installations that another user could reach into, seen
 * through the real window. Root refuses, before it makes anything, a
 * destination that another user could change before the launcher runs, and
 * makes its own destination writable by root alone whatever the umask; the
 * seed file is written only as a regular file (another user's link is not
 * followed, the user's own link is, a FIFO is passed over); a launcher path
 * that no longer names the launcher just unpacked is not run. The user
 * nobody is the other user. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

namespace {

const char seedName[] = ".Kestrune_LumbrixSDK_60";
const char seedContent[] = "Bandwidth=10485800\nMaxBandwidth=10485800\n";

std::string Expand(std::string text, const std::string &area)
{
    for (size_t at = text.find("{area}"); at != std::string::npos; at = text.find("{area}"))
        text.replace(at, 6, area);
    return text;
}

std::string ChangeableMessage(const std::string &destination)
{
    return "The destination directory " + destination +
           " can be changed by users other than root.\n"
           "As root, install into a directory that only root can change.";
}

/* A directory of root's with the given group and mode. */
void MakeRootDirectory(const std::string &path, mode_t mode, gid_t group = 0)
{
    fixtures::MakeDirectories(path, 0755);
    ASSERT_EQ(0, chown(path.c_str(), 0, group));
    ASSERT_EQ(0, chmod(path.c_str(), mode));
}

/* A symbolic link that belongs to nobody. */
void MakeNobodyLink(const std::string &target, const std::string &path)
{
    ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
    ASSERT_EQ(0, lchown(path.c_str(), fixtures::NobodyUid(), fixtures::NogroupGid()));
}

gid_t StaffGid()
{
    const struct group *staff = getgrnam("staff");
    return staff ? staff->gr_gid : gid_t(-1);
}

class OtherUsersTest : public e2e::PackageSuite {
protected:
    /* Starts the installer, walks to page 2, types the destination and
     * presses Finish. */
    static void FinishWith(InstallerRun &run, const std::string &destination)
    {
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
        ASSERT_TRUE(run.TypeDestination(destination));
        ASSERT_TRUE(run.Click("page2finish"));
    }
};

/* The area is a directory of root's that only root may change; {area} stands
 * for it. */
struct RootCase {
    const char *label;
    void (*prepare)(const std::string &area);
    const char *typed;             /* {area} replaced */
    const char *workingDirectory;  /* {area} replaced; the installer starts there */
    int umask;                     /* negative: the test's own */
    bool refused;
    const char *installedInto;     /* {area} replaced; where the product lands */
};

TEST_F(OtherUsersTest, RootRefusesDestinationsOtherUsersCouldChangeBeforeItMakesAnything)
{
    static const RootCase cases[] = {
        {"existing destination of another user",
         [](const std::string &area) { e2e::MakeNobodyDirectory(area + "/theirs"); },
         "{area}/theirs", "{area}", -1, true, nullptr},
        {"new destination in another user's directory",
         [](const std::string &area) { e2e::MakeNobodyDirectory(area + "/theirs"); },
         "{area}/theirs/Vontaro7", "{area}", -1, true, nullptr},
        {"destination reached through another user's link",
         [](const std::string &area) {
             MakeRootDirectory(area + "/mine", 0755);
             MakeNobodyLink(area + "/mine", area + "/their-link");
         },
         "{area}/their-link/Vontaro7", "{area}", -1, true, nullptr},
        {"root's link into another user's directory",
         [](const std::string &area) {
             e2e::MakeNobodyDirectory(area + "/theirs");
             ASSERT_EQ(0, symlink("theirs", (area + "/link").c_str()));
         },
         "{area}/link/Vontaro7", "{area}", -1, true, nullptr},
        {"relative destination from another user's working directory",
         [](const std::string &area) { e2e::MakeNobodyDirectory(area + "/theirs"); },
         "Vontaro7", "{area}/theirs", -1, true, nullptr},
        {"parent writable by every user, without the sticky bit",
         [](const std::string &area) { MakeRootDirectory(area + "/open", 0777); },
         "{area}/open/Vontaro7", "{area}", -1, true, nullptr},
        {"parent writable by a group that is neither root's nor staff",
         [](const std::string &area) {
             MakeRootDirectory(area + "/grouped", 0775, fixtures::NogroupGid());
         },
         "{area}/grouped/Vontaro7", "{area}", -1, true, nullptr},
        {"parent writable by every user, with the sticky bit",
         [](const std::string &area) { MakeRootDirectory(area + "/sticky", 01777); },
         "{area}/sticky/Vontaro7", "{area}", -1, false, "{area}/sticky/Vontaro7"},
        {"parent of root and staff, 2775",
         [](const std::string &area) { MakeRootDirectory(area + "/local", 02775, StaffGid()); },
         "{area}/local/Vontaro7", "{area}", -1, false, "{area}/local/Vontaro7"},
        {"relative destination from root's working directory",
         [](const std::string &) {}, "Vontaro7", "{area}", -1, false, "{area}/Vontaro7"},
        {"new destination under umask 000", [](const std::string &) {}, "{area}/Vontaro7",
         "{area}", 0, false, "{area}/Vontaro7"},
    };
    for (const RootCase &c : cases) {
        SCOPED_TRACE(c.label);
        if (std::string(c.label).find("staff") != std::string::npos && StaffGid() == gid_t(-1))
            continue;
        fixtures::TempDir scratch("e2e-root");
        std::string area = scratch.Path();
        c.prepare(area);
        if (HasFatalFailure())
            return;

        StartOptions options;
        options.workingDirectory = Expand(c.workingDirectory, area);
        options.umask = c.umask;
        InstallerRun run(*package_, options);
        std::string typed = Expand(c.typed, area);
        FinishWith(run, typed);
        if (HasFatalFailure())
            return;

        if (c.refused) {
            EXPECT_TRUE(run.WaitForError(ChangeableMessage(typed)));
            EXPECT_TRUE(run.DismissError());
            EXPECT_EQ(2, run.ShownPage());
            EXPECT_TRUE(run.Process().Running());
            EXPECT_FALSE(fixtures::PathExists(run.RecordPath()));
            /* Refused before anything was made or unpacked. */
            for (const char *made : {"/theirs/Vontaro7", "/theirs/vontar", "/mine/Vontaro7",
                                     "/open/Vontaro7", "/grouped/Vontaro7"})
                EXPECT_FALSE(fixtures::PathExists(area + made)) << made;
            continue;
        }
        std::string destination = Expand(c.installedInto, area);
        LauncherRecord record;
        EXPECT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
        EXPECT_EQ(destination, record.values["cwd"]);
        /* Made by root, writable by root alone (a set-group-ID parent passes
         * its bit on). */
        struct stat info;
        EXPECT_EQ(0, stat(destination.c_str(), &info));
        EXPECT_EQ(0755u, info.st_mode & 0777) << std::oct << (info.st_mode & 0777);
        EXPECT_TRUE(run.Process().WaitExit(10000));
    }
}

/* What stands at the seed file's name in the home directory, {home}, before
 * the installation; {area} is a directory of root's beside it. */
struct SeedCase {
    const char *label;
    bool asNobody;
    void (*prepare)(const std::string &home, const std::string &area);
    const char *seedTarget;   /* {area}: a file the seed must reach or must not */
    const char *expected;     /* that file afterwards; null: it must not exist */
};

TEST_F(OtherUsersTest, SeedFileIsWrittenOnlyAsARegularFileTheUserMayWriteThrough)
{
    static const SeedCase cases[] = {
        {"another user's link to a file of root's, root installing", false,
         [](const std::string &home, const std::string &area) {
             fixtures::WriteFile(area + "/precious", "precious\n", 0644);
             MakeNobodyLink(area + "/precious", home + "/" + seedName);
         },
         "{area}/precious", "precious\n"},
        {"another user's link to a missing file, root installing", false,
         [](const std::string &home, const std::string &area) {
             MakeNobodyLink(area + "/made-by-root", home + "/" + seedName);
         },
         "{area}/made-by-root", nullptr},
        {"the user's own link into their dotfiles", true,
         [](const std::string &home, const std::string &area) {
             e2e::MakeNobodyDirectory(area + "/dotfiles");
             fixtures::WriteFile(area + "/dotfiles/seed", "Bandwidth=1\n", 0644);
             ASSERT_EQ(0, chown((area + "/dotfiles/seed").c_str(), fixtures::NobodyUid(),
                                fixtures::NogroupGid()));
             MakeNobodyLink(area + "/dotfiles/seed", home + "/" + seedName);
         },
         "{area}/dotfiles/seed", seedContent},
        {"a FIFO", true,
         [](const std::string &home, const std::string &) {
             std::string fifo = home + "/" + seedName;
             ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
             ASSERT_EQ(0, chown(fifo.c_str(), fixtures::NobodyUid(), fixtures::NogroupGid()));
         },
         nullptr, nullptr},
    };
    for (const SeedCase &c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::TempDir scratch("e2e-seed");
        std::string area = scratch.Path();
        StartOptions options;
        options.asNobody = c.asNobody;
        InstallerRun run(*package_, options);
        c.prepare(run.Home(), area);
        if (HasFatalFailure())
            return;
        /* Root installs into a directory of its own, nobody into its home. */
        std::string destination = (c.asNobody ? run.Home() : area) + "/Vontaro7";
        FinishWith(run, destination);
        if (HasFatalFailure())
            return;

        LauncherRecord record;
        ASSERT_TRUE(run.WaitForRecord(&record)) << "no hand-off: " << run.Process().Stderr();
        EXPECT_EQ(destination, record.values["cwd"]);
        EXPECT_TRUE(run.Process().WaitExit(10000));
        if (c.seedTarget) {
            std::string target = Expand(c.seedTarget, area);
            bool exists = false;
            std::string content = fixtures::ReadFile(target, &exists);
            EXPECT_EQ(c.expected != nullptr, exists) << target;
            if (c.expected) {
                EXPECT_EQ(c.expected, content);
            }
        }
        struct stat info;
        ASSERT_EQ(0, lstat((run.Home() + "/" + seedName).c_str(), &info));
        EXPECT_FALSE(S_ISREG(info.st_mode)) << "the name was replaced by a file";
    }
}

/* The launcher path goes through a link of the user's that is turned to
 * another directory, holding another vontar, while tar unpacks: the launcher
 * path then names a file that was never unpacked, and it is not run. */
TEST_F(OtherUsersTest, LauncherPathThatNoLongerNamesTheUnpackedLauncherIsNotRun)
{
    fixtures::TempDir scratch("e2e-handoff");
    std::string area = scratch.Path(), work = area + "/work";
    e2e::MakeNobodyDirectory(work);
    e2e::MakeNobodyDirectory(work + "/first");
    e2e::MakeNobodyDirectory(work + "/second");
    std::string strangerRan = work + "/second-ran";
    fixtures::WriteFile(work + "/second/vontar",
                        "#!/bin/sh\necho \"$0\" >'" + strangerRan + "'\n", 0755);
    MakeNobodyLink("first", work + "/current");
    fixtures::RunResult realTar = fixtures::Run({"sh", "-c", "command -v tar"});
    ASSERT_EQ(0, realTar.status);
    fixtures::MakeDirectories(area + "/tools", 0755);
    fixtures::WriteFile(area + "/tools/tar",
                        "#!/bin/sh\n'" + realTar.out.substr(0, realTar.out.find('\n')) +
                            "' \"$@\"\nstatus=$?\nln -sfn second '" + work +
                            "/current'\nexit $status\n",
                        0755);

    StartOptions options;
    options.asNobody = true;
    options.workingDirectory = work;
    const char *path = getenv("PATH");
    options.setEnv = {{"PATH", area + "/tools:" + (path ? path : "/usr/bin:/bin")}};
    InstallerRun run(*package_, options);
    FinishWith(run, work + "/current");
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(run.WaitForError("Installation failed for unknown reason", 30000));
    ASSERT_TRUE(run.DismissError());
    EXPECT_EQ(3, run.ShownPage());
    EXPECT_TRUE(run.Process().Running());
    EXPECT_FALSE(fixtures::PathExists(strangerRan));
    EXPECT_FALSE(fixtures::PathExists(run.RecordPath()));
    /* The product is where tar unpacked it. */
    EXPECT_TRUE(fixtures::PathExists(work + "/first/vontar"));
}

} // namespace
