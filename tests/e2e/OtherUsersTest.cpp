/* OtherUsersTest.cpp: installations that another user could reach into, seen
 * through the real window. Root refuses, before it makes anything, a
 * destination that another user could change before the launcher runs, by
 * its owners, modes and access lists on the way and inside it, and makes its
 * own destination writable by root alone whatever the umask; the seed file
 * is written only as a regular file (another user's link is not followed,
 * the user's own link is, a FIFO is passed over); a launcher path that no
 * longer names the launcher just unpacked is not run, nor, as root, a
 * launcher another user could change; root's tar gives what it unpacks to
 * root without write for others, whatever the archive, the umask and
 * TAR_OPTIONS say, and root runs bunzip2 and tar only from directories only
 * root can change; the package unpacked is the one started, whatever is
 * renamed over its name meanwhile, and as root it is one only root can
 * change; while root walks an existing destination, page 2 stays. The user
 * nobody is the other user. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <grp.h>
#include <signal.h>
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
         "{area}/listed/Vontaro7", "{area}", -1, true, nullptr},
        {"parent of another group whose own group entry is masked",
         [](const std::string &area) {
             MakeRootDirectory(area + "/listed", 0755, fixtures::NogroupGid());
             SetAccessList(area + "/listed", {"-m", "g::rwx,m::r-x"});
         },
         "{area}/listed/Vontaro7", "{area}", -1, true, nullptr},
        {"existing destination holding a directory whose access list masks another user's write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/app", 0755);
             MakeRootDirectory(area + "/app/bin", 0755);
             SetAccessList(area + "/app/bin", {"-m", "u:nobody:rwx,m::r-x"});
         },
         "{area}/app", "{area}", -1, true, nullptr},
        {"existing destination holding a set-group-ID directory of another group",
         [](const std::string &area) {
             MakeRootDirectory(area + "/app", 0755);
             MakeRootDirectory(area + "/app/share", 02755, fixtures::NogroupGid());
         },
         "{area}/app", "{area}", -1, true, nullptr},
        {"missing directory climbed out of by '..' into another user's directory",
         [](const std::string &area) { e2e::MakeNobodyDirectory(area + "/theirs"); },
         "{area}/gone/../theirs/Vontaro7", "{area}", -1, true, nullptr},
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
 * checks no modes would make it: root's tar unpacks it without that write,
 * so that no other user could rewrite it in place before the exec, and it
 * runs (group write stays, for root's group). */
/* A package made by hand as a packager's own tools would: the installer
 * image, the product tarred by real tar as the given owner and bzip2'd, and
 * the trailer; mkpackage's checks are not asked. */
void WriteHandMadePackage(const std::string &packagePath, const std::string &product,
                          const std::string &owner)
{
    fixtures::RunResult archive =
        fixtures::Run({"tar", "-C", product, "--owner=" + owner, "--group=" + owner,
                       "--numeric-owner", "-cf", "-", "README", "bin", "share", "vontar"});
    ASSERT_EQ(0, archive.status) << archive.err;
    std::string payload = fixtures::Bzip2(archive.out);
    fixtures::WritePackage(packagePath, fixtures::ReadFile(VONTARO_BUILD_DIR "/installer"),
                           payload, fixtures::Trailer(payload.size()));
}

TEST_F(OtherUsersTest, RootDoesNotRunALauncherOtherUsersCouldChange)
{
    fixtures::TempDir scratch("e2e-open-launcher");
    std::string area = scratch.Path(), product = area + "/product";
    e2e::WriteTestProduct(product);
    ASSERT_EQ(0, chmod((product + "/vontar").c_str(), 0777));
    std::string packagePath = area + "/setup.run";
    WriteHandMadePackage(packagePath, product, "0");
    if (HasFatalFailure())
        return;

    StartOptions options;
    options.argv = {packagePath};
    options.workingDirectory = area;
    InstallerRun run(*package_, options);
    std::string destination = area + "/Vontaro7";
    FinishWith(run, destination);
    if (HasFatalFailure())
        return;

    LauncherRecord record;
    EXPECT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
    EXPECT_EQ(destination, record.values["cwd"]);
    struct stat info;
    ASSERT_EQ(0, stat((destination + "/vontar").c_str(), &info));
    EXPECT_EQ(0775u, info.st_mode & 07777) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(0u, info.st_uid);
    EXPECT_EQ(0u, info.st_gid);
    EXPECT_TRUE(fixtures::PathExists(destination + "/share/data.bin"));
}

/* What root's tar makes or changes, each entry of the tree below top
 * (top itself included) that fails: owned by root, its group root's, no
 * write for others, group write only for root's group, no set-id bit. */
std::vector<std::string> EntriesOthersCouldChange(const std::string &top)
{
    std::vector<std::string> failing;
    fixtures::RunResult listed = fixtures::Run({"find", top});
    size_t start = 0;
    while (start < listed.out.size()) {
        size_t end = listed.out.find('\n', start);
        std::string path = listed.out.substr(start, end - start);
        start = end == std::string::npos ? listed.out.size() : end + 1;
        struct stat info;
        if (path.empty() || lstat(path.c_str(), &info) != 0)
            continue;
        bool groupWriteAllowed = info.st_gid == 0;
        if (info.st_uid != 0 || info.st_gid != 0 ||
            (!S_ISLNK(info.st_mode) &&
             ((info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && !groupWriteAllowed) ||
              (info.st_mode & (S_ISUID | S_ISGID)))))
            failing.push_back(path + " " + std::to_string(info.st_uid) + ":" +
                              std::to_string(info.st_gid) + " " +
                              std::to_string(info.st_mode & 07777));
    }
    return failing;
}

/* A payload whose members belong to uid and gid 65534 (nobody, nogroup),
 * with a file every user may write, a directory every user may write and a
 * set-user-ID program, made by hand: as root, everything tar makes belongs
 * to root and its group, no other user may write it and group write is
 * root's group's alone, whatever the caller's umask, and the caller's
 * TAR_OPTIONS do not reach tar. An existing directory of another group is
 * left as it is, without the archive's group write. */
struct ArchiveCase {
    const char *label;
    int umask;
    bool existingDirectoryOfAnotherGroup;
};

TEST_F(OtherUsersTest, RootUnpacksNothingAnotherUserCouldChangeWhateverTheArchiveSays)
{
    static const ArchiveCase cases[] = {
        {"new destination, umask 000", 0, false},
        {"new destination, umask 002", 002, false},
        {"existing destination holding root:nogroup bin 0755, umask 002", 002, true},
    };
    fixtures::TempDir scratch("e2e-archive-owners");
    std::string product = scratch.Path() + "/product", packagePath = scratch.Path() + "/setup.run";
    e2e::WriteTestProduct(product);
    ASSERT_EQ(0, chmod((product + "/README").c_str(), 0666));
    ASSERT_EQ(0, chmod((product + "/share").c_str(), 0777));
    ASSERT_EQ(0, chmod((product + "/bin").c_str(), 0775));
    ASSERT_EQ(0, chmod((product + "/bin/tool").c_str(), 04775));
    WriteHandMadePackage(packagePath, product, "65534");
    if (HasFatalFailure())
        return;
    for (const ArchiveCase &c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::TempDir areaDir("e2e-archive-area");
        std::string area = areaDir.Path(), destination = area + "/Vontaro7";
        std::string ran = area + "/tar-options-ran";
        if (c.existingDirectoryOfAnotherGroup)
            MakeRootDirectory(destination + "/bin", 0755, fixtures::NogroupGid());
        if (HasFatalFailure())
            return;

        StartOptions options;
        options.argv = {packagePath};
        options.workingDirectory = area;
        options.umask = c.umask;
        options.setEnv = {{"TAR_OPTIONS", "--same-owner --same-permissions --checkpoint=1 "
                                          "--checkpoint-action=exec='touch " + ran + "'"}};
        InstallerRun run(*package_, options);
        FinishWith(run, destination);
        if (HasFatalFailure())
            return;

        LauncherRecord record;
        EXPECT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
        EXPECT_EQ(destination, record.values["cwd"]);
        EXPECT_TRUE(run.Process().WaitExit(10000));
        EXPECT_FALSE(fixtures::PathExists(ran));
        struct stat info;
        ASSERT_EQ(0, stat((destination + "/bin/tool").c_str(), &info));
        EXPECT_EQ(0775u, info.st_mode & 07777) << std::oct << (info.st_mode & 07777);
        if (c.existingDirectoryOfAnotherGroup) {
            ASSERT_EQ(0, stat((destination + "/bin").c_str(), &info));
            EXPECT_EQ(fixtures::NogroupGid(), info.st_gid);
            EXPECT_EQ(0755u, info.st_mode & 07777) << std::oct << (info.st_mode & 07777);
            ASSERT_EQ(0, chown((destination + "/bin").c_str(), 0, 0));
        }
        std::vector<std::string> failing = EntriesOthersCouldChange(destination);
        EXPECT_TRUE(failing.empty()) << failing.size() << " entries, first " << failing[0];
    }
}

/* A directory of nobody's holding bunzip2 and tar of theirs: scripts that
 * leave a mark and run the real programs. */
void WriteNobodysPrograms(const std::string &directory, const std::string &mark)
{
    e2e::MakeNobodyDirectory(directory);
    for (const char *name : {"bunzip2", "tar"}) {
        fixtures::RunResult real = fixtures::Run({"sh", "-c", std::string("command -v ") + name});
        ASSERT_EQ(0, real.status);
        std::string path = directory + "/" + name;
        fixtures::WriteFile(path,
                            "#!/bin/sh\necho " + std::string(name) + " >>'" + mark + "'\nexec '" +
                                real.out.substr(0, real.out.find('\n')) + "' \"$@\"\n",
                            0755);
        ASSERT_EQ(0, chown(path.c_str(), fixtures::NobodyUid(), fixtures::NogroupGid()));
    }
}

/* The search path as root: {theirs} is a directory of nobody's holding their
 * bunzip2 and tar, {area} a directory of root's, {path} the test's PATH. */
struct SearchPathCase {
    const char *label;
    void (*prepare)(const std::string &area);
    const char *path;
    const char *missing;  /* null: installs with the system's programs */
};

TEST_F(OtherUsersTest, RootRunsBunzip2AndTarOnlyFromDirectoriesOnlyRootCanChange)
{
    static const SearchPathCase cases[] = {
        {"another user's directory first on the search path", [](const std::string &) {},
         "{theirs}:{path}", nullptr},
        {"root's directory whose programs are links into another user's directory",
         [](const std::string &area) {
             fixtures::MakeDirectories(area + "/links", 0755);
             for (const char *name : {"bunzip2", "tar"})
                 ASSERT_EQ(0, symlink((area + "/theirs/" + name).c_str(),
                                      (area + "/links/" + name).c_str()));
         },
         "{area}/links:{path}", nullptr},
        {"root's programs in a sticky directory every user may write",
         [](const std::string &area) {
             MakeRootDirectory(area + "/sticky", 01777);
             for (const char *name : {"bunzip2", "tar"})
                 fixtures::WriteFile(area + "/sticky/" + name,
                                     fixtures::ReadFile(area + "/theirs/" + name), 0755);
         },
         "{area}/sticky:{path}", nullptr},
        {"only another user's directory", [](const std::string &) {}, "{theirs}", "bunzip2"},
    };
    const char *testPath = getenv("PATH");
    for (const SearchPathCase &c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::TempDir scratch("e2e-search-path");
        std::string area = scratch.Path(), mark = area + "/ran";
        WriteNobodysPrograms(area + "/theirs", mark);
        c.prepare(area);
        if (HasFatalFailure())
            return;
        std::string path = Expand(c.path, area);
        for (size_t at = path.find("{theirs}"); at != std::string::npos; at = path.find("{theirs}"))
            path.replace(at, 8, area + "/theirs");
        size_t at = path.find("{path}");
        if (at != std::string::npos)
            path.replace(at, 6, testPath ? testPath : "/usr/bin:/bin");

        StartOptions options;
        options.workingDirectory = area;
        options.setEnv = {{"PATH", path}};
        InstallerRun run(*package_, options);
        std::string destination = area + "/Vontaro7";
        FinishWith(run, destination);
        if (HasFatalFailure())
            return;
        if (c.missing) {
            EXPECT_TRUE(run.WaitForError(
                "The program " + std::string(c.missing) +
                " is on the search path (PATH) only where users other than root can change it.\n"
                "As root, the installer runs it only from a directory that only root can "
                "change."));
            EXPECT_TRUE(run.DismissError());
            EXPECT_EQ(2, run.ShownPage());
            EXPECT_FALSE(fixtures::PathExists(destination + "/vontar"));
        } else {
            LauncherRecord record;
            EXPECT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
            EXPECT_EQ(destination, record.values["cwd"]);
        }
        EXPECT_FALSE(fixtures::PathExists(mark)) << fixtures::ReadFile(mark);
    }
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

/* How root starts a package that is not in a place only root can change: by
 * its path with element 0 naming another package (`exec -a`), or through the
 * dynamic loader. Neither package is unpacked; a start through the loader
 * from a place only root can change installs. {area} is a directory of
 * root's, the package is {area}/dir/setup.run and the other package
 * {area}/other.run. */
struct StartCase {
    const char *label;
    bool throughLoader;
    bool elementZeroIsTheOther;
    bool nobodysDirectory;
    bool nobodysFile;
    bool refused;
};

TEST_F(OtherUsersTest, RootUnpacksOnlyTheFileThatRunsAndOnlyOneOnlyRootCanChange)
{
    static const StartCase cases[] = {
        {"by its path, element 0 naming another package", false, true, false, false, true},
        {"through the loader, from another user's directory", true, false, true, false, true},
        {"through the loader, another user's file in root's directory", true, false, false,
         true, true},
        {"through the loader, root's file in root's directory", true, false, false, false, false},
    };
    e2e::TestPackage substitute(
        2000, "#!/bin/sh\necho substitute >\"$VONTARO_RECORD-substitute\"\n");
    ASSERT_TRUE(substitute.built) << substitute.error;
    std::string loader = DynamicLoader();
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.throughLoader && loader.empty())
            continue;
        fixtures::TempDir scratch("e2e-started");
        std::string area = scratch.Path(), directory = area + "/dir";
        if (c.nobodysDirectory)
            e2e::MakeNobodyDirectory(directory);
        else
            fixtures::MakeDirectories(directory, 0755);
        std::string package = directory + "/setup.run", other = area + "/other.run";
        fixtures::WriteFile(package, fixtures::ReadFile(package_->path), 0755);
        fixtures::WriteFile(other, fixtures::ReadFile(substitute.path), 0755);
        if (c.nobodysFile) {
            ASSERT_EQ(0, chown(package.c_str(), fixtures::NobodyUid(), fixtures::NogroupGid()));
        }

        StartOptions options;
        options.workingDirectory = area;
        std::string elementZero = c.elementZeroIsTheOther ? other : package;
        if (c.throughLoader)
            options.argv = {loader, package};
        else
            options.argv = {"bash", "-c", "exec -a \"$1\" \"$2\"", "bash", elementZero, package};
        InstallerRun run(*package_, options);
        std::string destination = area + "/Vontaro7";
        FinishWith(run, destination);
        if (HasFatalFailure())
            return;

        if (c.refused) {
            EXPECT_TRUE(run.WaitForError("unable to find location of executable " + elementZero +
                                         " to self-extract.  Please run \n" + elementZero +
                                         " with an absolute path (e.g. ./" + elementZero + ")\n"));
            EXPECT_TRUE(run.DismissError());
            EXPECT_EQ(2, run.ShownPage());
            EXPECT_FALSE(fixtures::PathExists(destination + "/vontar"));
            EXPECT_FALSE(fixtures::PathExists(run.RecordPath()));
        } else {
            LauncherRecord record;
            EXPECT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
            EXPECT_EQ(destination, record.values["cwd"]);
        }
        EXPECT_FALSE(fixtures::PathExists(run.RecordPath() + "-substitute"));
    }
}

/* An existing destination of root's with many entries, so that root's walk
 * through it services the window many times. */
void WriteManyEntries(const std::string &destination)
{
    MakeRootDirectory(destination, 0755);
    for (int d = 0; d < 20; ++d) {
        std::string directory = destination + "/d" + std::to_string(d);
        MakeRootDirectory(directory, 0755);
        for (int f = 0; f < 100; ++f)
            fixtures::WriteFile(directory + "/f" + std::to_string(f), "", 0644);
    }
}

/* What a user does while root's walk through an existing destination runs:
 * the installer is stopped before Finish is pressed, the input after it is
 * queued, and all of it reaches the installer at the walk's first service of
 * the window. Back, B, A, F and Return change nothing and the installation
 * goes on; Cancel, C and the window manager's close end the installer with
 * status 0 before anything is unpacked. */
enum class DuringWalk { NavigationKeysAndBack, Cancel, KeyC, WindowManagerClose };

TEST_F(OtherUsersTest, PageTwoStaysWhileRootWalksAnExistingDestination)
{
    for (DuringWalk during : {DuringWalk::Cancel, DuringWalk::KeyC,
                              DuringWalk::WindowManagerClose, DuringWalk::NavigationKeysAndBack}) {
        SCOPED_TRACE(int(during));
        fixtures::TempDir scratch("e2e-walk");
        std::string destination = scratch.Path() + "/app";
        WriteManyEntries(destination);
        if (HasFatalFailure())
            return;

        InstallerRun run(*package_, StartOptions());
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
        ASSERT_TRUE(run.TypeDestination(destination));
        run.Settle();
        ASSERT_EQ(0, kill(run.Process().Pid(), SIGSTOP));
        bool sent = run.Click("page2finish");
        switch (during) {
        case DuringWalk::NavigationKeysAndBack:
            for (KeySym key : {XK_b, XK_a, XK_f, XK_Return})
                e2e::Key(key);
            sent = sent && run.Click("page2back");
            break;
        case DuringWalk::Cancel:
            sent = sent && run.Click("page2cancel");
            break;
        case DuringWalk::KeyC:
            e2e::Key(XK_c);
            break;
        case DuringWalk::WindowManagerClose:
            blackbox::SendDeleteWindow(run.Shell());
            break;
        }
        ASSERT_EQ(0, kill(run.Process().Pid(), SIGCONT));
        ASSERT_TRUE(sent);

        if (during == DuringWalk::NavigationKeysAndBack) {
            LauncherRecord record;
            EXPECT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
            EXPECT_EQ(destination, record.values["cwd"]);
            continue;
        }
        ASSERT_TRUE(run.Process().WaitExit(10000));
        EXPECT_TRUE(run.Process().Exited());
        EXPECT_EQ(0, run.Process().ExitStatus());
        EXPECT_FALSE(fixtures::PathExists(destination + "/vontar"));
        EXPECT_FALSE(fixtures::PathExists(run.RecordPath()));
    }
}

} // namespace
