/* OtherUsersTest.cpp: installations that another user could reach into, seen
 * through the real window. Root refuses, before it makes anything, a
 * destination that another user could change before the launcher runs, by
 * its owners, modes and access lists on the way and inside it, and makes its
 * own destination writable by root alone whatever the umask; the seed file
 * is written only as a regular file (another user's link is not followed,
 * the user's own link is, a FIFO is passed over); a launcher path that no
 * longer names the launcher just unpacked is not run, nor, as root, a
 * launcher another user could change; the package unpacked is the one
 * started, whatever is renamed over its name meanwhile. The user nobody is
 * the other user. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

/* setfacl with the given arguments on path. */
void SetAccessList(const std::string &path, const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"setfacl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path);
    fixtures::RunResult set = fixtures::Run(argv);
    ASSERT_EQ(0, set.status) << set.err;
}

/* What getfacl shows of the directory's default access list. */
std::string DefaultAccessList(const std::string &path)
{
    return fixtures::Run({"getfacl", "--omit-header", "--default", path}).out;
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
        {"existing destination holding a directory of another user's",
         [](const std::string &area) {
             MakeRootDirectory(area + "/app", 0755);
             MakeRootDirectory(area + "/app/share", 0755);
             e2e::MakeNobodyDirectory(area + "/app/share/lib");
         },
         "{area}/app", "{area}", -1, true, nullptr},
        {"existing destination holding a file every user may write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/app", 0755);
             fixtures::WriteFile(area + "/app/README", "old\n", 0666);
         },
         "{area}/app", "{area}", -1, true, nullptr},
        {"existing destination holding another user's link",
         [](const std::string &area) {
             MakeRootDirectory(area + "/app", 0755);
             MakeNobodyLink("/etc", area + "/app/bin");
         },
         "{area}/app", "{area}", -1, true, nullptr},
        {"existing destination that every user may write, with the sticky bit",
         [](const std::string &area) { MakeRootDirectory(area + "/app", 01777); },
         "{area}/app", "{area}", -1, true, nullptr},
        {"existing destination holding a directory whose access list lets another user write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/app", 0755);
             MakeRootDirectory(area + "/app/share", 0755);
             SetAccessList(area + "/app/share", {"-m", "u:nobody:rwx"});
         },
         "{area}/app", "{area}", -1, true, nullptr},
        {"existing destination whose default access list lets another user write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/app", 0755);
             SetAccessList(area + "/app", {"-d", "-m", "u:nobody:rwx,m::r-x"});
         },
         "{area}/app", "{area}", -1, true, nullptr},
        {"parent whose access list lets another user write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/listed", 0755);
             SetAccessList(area + "/listed", {"-m", "u:nobody:rwx"});
         },
         "{area}/listed/Vontaro7", "{area}", -1, true, nullptr},
        {"parent whose access list lets another group write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/listed", 0755);
             SetAccessList(area + "/listed", {"-m", "g:nogroup:rwx"});
         },
         "{area}/listed/Vontaro7", "{area}", -1, true, nullptr},
        {"parent of another group whose access list lets root's group alone write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/listed", 0755, fixtures::NogroupGid());
             SetAccessList(area + "/listed", {"-m", "g::r-x,g:root:rwx"});
         },
         "{area}/listed/Vontaro7", "{area}", -1, false, "{area}/listed/Vontaro7"},
        {"parent whose access list lets another user read only",
         [](const std::string &area) {
             MakeRootDirectory(area + "/listed", 0755);
             SetAccessList(area + "/listed", {"-m", "u:nobody:r-x"});
         },
         "{area}/listed/Vontaro7", "{area}", -1, false, "{area}/listed/Vontaro7"},
        {"parent whose access list masks another user's write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/listed", 0755);
             SetAccessList(area + "/listed", {"-m", "u:nobody:rwx,m::r-x"});
         },
         "{area}/listed/Vontaro7", "{area}", -1, false, "{area}/listed/Vontaro7"},
        {"new destination in a parent whose default access list lets another user write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/listed", 0755);
             SetAccessList(area + "/listed", {"-d", "-m", "u:nobody:rwx"});
         },
         "{area}/listed/Vontaro7", "{area}", -1, false, "{area}/listed/Vontaro7"},
        {"existing destination of root's holding root's files",
         [](const std::string &area) {
             MakeRootDirectory(area + "/app", 0755);
             MakeRootDirectory(area + "/app/share", 02775);
             fixtures::WriteFile(area + "/app/share/old", "old\n", 0664);
             ASSERT_EQ(0, symlink("/etc", (area + "/app/etc").c_str()));
         },
         "{area}/app", "{area}", -1, false, "{area}/app"},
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
                                     "/open/Vontaro7", "/grouped/Vontaro7", "/app/vontar",
                                     "/app/share/lib/vontar", "/listed/Vontaro7"})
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
        /* Nothing made in it takes another user's entries from its parent. */
        EXPECT_EQ("", DefaultAccessList(destination));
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

/* A payload whose launcher every user may write, as a packager's tool that
 * checks no modes would make it: root unpacks it and runs nothing, since
 * another user could rewrite the launcher in place before the exec. The
 * package is the installer image, a bzip2 tar archive made by tar and the
 * trailer. */
TEST_F(OtherUsersTest, RootDoesNotRunALauncherOtherUsersCouldChange)
{
    fixtures::TempDir scratch("e2e-open-launcher");
    std::string area = scratch.Path(), product = area + "/product";
    e2e::WriteTestProduct(product);
    ASSERT_EQ(0, chmod((product + "/vontar").c_str(), 0777));
    fixtures::RunResult archive =
        fixtures::Run({"tar", "-C", product, "--owner=0", "--group=0", "--numeric-owner", "-cf",
                       "-", "README", "bin", "share", "vontar"});
    ASSERT_EQ(0, archive.status) << archive.err;
    std::string payload = fixtures::Bzip2(archive.out);
    std::string packagePath = area + "/setup.run";
    fixtures::WritePackage(packagePath, fixtures::ReadFile(VONTARO_BUILD_DIR "/installer"),
                           payload, fixtures::Trailer(payload.size()));

    StartOptions options;
    options.argv = {packagePath};
    options.workingDirectory = area;
    InstallerRun run(*package_, options);
    std::string destination = area + "/Vontaro7";
    FinishWith(run, destination);
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(run.WaitForError("The installed launcher " + destination +
                                     "/vontar can be changed by users other than root.\n"
                                     "As root, the installer runs only a launcher that only root "
                                     "can change.",
                                 30000));
    ASSERT_TRUE(run.DismissError());
    EXPECT_EQ(3, run.ShownPage());
    EXPECT_TRUE(run.Process().Running());
    EXPECT_FALSE(fixtures::PathExists(run.RecordPath()));
    /* Unpacked as the payload has it. */
    struct stat info;
    ASSERT_EQ(0, stat((destination + "/vontar").c_str(), &info));
    EXPECT_EQ(0777u, info.st_mode & 0777) << std::oct << (info.st_mode & 0777);
    EXPECT_TRUE(fixtures::PathExists(destination + "/share/data.bin"));
}

/* The dynamic loader's path, or "" where none of the usual ones is there. */
std::string DynamicLoader()
{
    for (const char *loader : {"/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1",
                               "/lib/ld-linux.so.2"})
        if (access(loader, X_OK) == 0)
            return loader;
    return "";
}

/* Root starts ./setup.run from a directory another user owns; while the
 * window is open, that user renames another package over the name. Neither
 * package is unpacked: the name no longer names the file that was started.
 * The same through the dynamic loader, which is how a package on a noexec
 * mount is started. */
TEST_F(OtherUsersTest, PackageRenamedOverWhileTheWindowIsOpenIsNeverUnpacked)
{
    e2e::TestPackage substitute(
        2000, "#!/bin/sh\necho substitute >\"$VONTARO_RECORD-substitute\"\n");
    ASSERT_TRUE(substitute.built) << substitute.error;
    std::string loader = DynamicLoader();
    for (bool throughLoader : {false, true}) {
        SCOPED_TRACE(throughLoader ? "through the dynamic loader" : "by its path");
        if (throughLoader && loader.empty())
            continue;
        fixtures::TempDir scratch("e2e-renamed");
        std::string area = scratch.Path(), work = area + "/work";
        e2e::MakeNobodyDirectory(work);
        std::string package = work + "/setup.run";
        fixtures::WriteFile(package, fixtures::ReadFile(package_->path), 0755);

        StartOptions options;
        options.workingDirectory = work;
        options.argv = {"./setup.run"};
        if (throughLoader)
            options.argv.insert(options.argv.begin(), loader);
        InstallerRun run(*package_, options);
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        fixtures::WriteFile(work + "/other.run", fixtures::ReadFile(substitute.path), 0755);
        ASSERT_EQ(0, rename((work + "/other.run").c_str(), package.c_str()));
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
        std::string destination = area + "/Vontaro7";
        ASSERT_TRUE(run.TypeDestination(destination));
        ASSERT_TRUE(run.Click("page2finish"));

        EXPECT_TRUE(run.WaitForError(
            "unable to find location of executable ./setup.run to self-extract.  Please run \n"
            "./setup.run with an absolute path (e.g. ././setup.run)\n"));
        ASSERT_TRUE(run.DismissError());
        EXPECT_EQ(2, run.ShownPage());
        EXPECT_FALSE(fixtures::PathExists(destination + "/vontar"));
        EXPECT_FALSE(fixtures::PathExists(run.RecordPath() + "-substitute"));
        EXPECT_FALSE(fixtures::PathExists(run.RecordPath()));
    }
}

} // namespace
