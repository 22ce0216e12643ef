/* OtherUsersTest.cpp: installations that another user could reach into, seen
 * through the real window. Root refuses, before it makes anything, a
 * destination that another user could change before the launcher runs, and
 * makes its own destination writable by root alone whatever the umask. The
 * user nobody is the other user. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

namespace {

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

} // namespace
