/* SeedFileTest.cpp: the preferences seed file in the home directory: its
 * exact bytes, its permissions, the silent cases, and what else may stand at
 * its name. */
#include <gtest/gtest.h>

#include "Installer.h"
#include "PackageFixtures.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

using fixtures::TempDir;

namespace {

const char seedName[] = ".Kestrune_LumbrixSDK_60";
const char seedBytes[] = "Bandwidth=10485800\nMaxBandwidth=10485800\n";

/* Runs WriteSeedFile in a child process under the given HOME, as nobody when
 * asked (and the test runs as root), with the given umask. */
void WriteSeedInChild(const char *home, bool asNobody, mode_t mask)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        umask(mask);
        if (asNobody && geteuid() == 0) {
            const struct passwd *nobody = getpwnam("nobody");
            if (!nobody || setgroups(0, nullptr) != 0 ||
                setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
                _exit(3);
        }
        /* A writer that blocks ends the child, which fails the test. */
        alarm(20);
        WriteSeedFile();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

struct SeedCase {
    const char *name;
    /* HOME from the test's directory; null: HOME unset. */
    std::function<std::string(const std::string &dir)> home;
    bool asNobody;
    /* Whether the file appears in the test's directory. */
    bool written;
};

/* Test names show the case's name rather than its bytes. */
void PrintTo(const SeedCase &c, std::ostream *os)
{
    *os << c.name;
}

class SeedFileTest : public testing::TestWithParam<SeedCase> {};

TEST_P(SeedFileTest, WritesExactlyTheTwoLinesOrNothing)
{
    const SeedCase &c = GetParam();
    TempDir dir("seed");
    /* Other settings that a rewrite must not keep. */
    fixtures::WriteFile(dir / seedName, "Colour=blue\nBandwidth=1\nMaxBandwidth=2\nFont=large\n", 0600);
    std::string before = fixtures::ReadFile(dir / seedName);
    std::string home = c.home ? c.home(dir.Path()) : std::string();

    WriteSeedInChild(c.home ? home.c_str() : nullptr, c.asNobody, 022);

    std::string after = fixtures::ReadFile(dir / seedName);
    if (c.written)
        EXPECT_EQ(seedBytes, after);
    else
        EXPECT_EQ(before, after);
}

INSTANTIATE_TEST_SUITE_P(
    Homes, SeedFileTest,
    testing::Values(
        SeedCase{"PlainHome", [](const std::string &d) { return d; }, false, true},
        SeedCase{"TrailingSlash", [](const std::string &d) { return d + "/"; }, false, true},
        SeedCase{"Unset", nullptr, false, false},
        SeedCase{"UnwritableHome", [](const std::string &d) { return d; }, true, false},
        SeedCase{"HomeIsAFile", [](const std::string &d) { return d + "/" + seedName; }, false, false}),
    [](const testing::TestParamInfo<SeedCase> &info) { return std::string(info.param.name); });

TEST(SeedFile, NewFileTakesPermissionsFromUmaskAndHas41Bytes)
{
    for (mode_t mask : {mode_t(022), mode_t(077)}) {
        TempDir dir("seedmode");
        WriteSeedInChild(dir.Path().c_str(), false, mask);
        struct stat info;
        ASSERT_EQ(0, stat((dir / seedName).c_str(), &info));
        EXPECT_EQ(0666 & ~mask, info.st_mode & 07777);
        EXPECT_EQ(41, info.st_size);
    }
}

/* HOME "" names the root directory, which an ordinary user cannot write. */
TEST(SeedFile, EmptyHomeWritesNothingForAnOrdinaryUser)
{
    std::string rootSeed = std::string("/") + seedName;
    if (fixtures::PathExists(rootSeed))
        GTEST_SKIP() << rootSeed << " exists already";
    WriteSeedInChild("", true, 022);
    EXPECT_FALSE(fixtures::PathExists(rootSeed));
}

/* A path that does not fit the 4096-byte buffer is not cut to a shorter one
 * that names some other file in the home directory. */
TEST(SeedFile, HomeTooLongForThePathIsSkipped)
{
    TempDir dir("seedlong");
    std::string home = dir.Path();
    while (home.size() + 201 < 4096 - 10)
        home += "/" + std::string(200, 'd');
    home += "/" + std::string(4096 - 10 - home.size() - 1, 'e');
    fixtures::MakeDirectories(home);
    ASSERT_TRUE(fixtures::PathExists(home));
    ASSERT_GT(home.size() + 1 + sizeof seedName, size_t(4096));

    WriteSeedInChild(home.c_str(), false, 022);
    fixtures::RunResult listing = fixtures::Run({"ls", "-A", home});
    EXPECT_EQ("", listing.out);
}

/* What may stand at the seed file's name besides a regular file. Only a
 * regular file is written: one the name holds, or one reached through a link
 * that the user owns in a directory the user owns. The rest is passed over
 * without blocking. Run as nobody, whose files the test makes with chown. */
struct StandingCase {
    const char *label;
    /* Makes what stands at the name in home, with other files in area. */
    void (*prepare)(const std::string &home, const std::string &area);
    bool homeIsNobodys;
    const char *written;  /* the file below area that gets the seed, or null */
};

void OwnByNobody(const std::string &path)
{
    const struct passwd *nobody = getpwnam("nobody");
    ASSERT_TRUE(nobody);
    ASSERT_EQ(0, lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid));
}

TEST(SeedFile, OnlyARegularFileIsWrittenAndOnlyTheUsersOwnLinksAreFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "runs the writer as nobody among files of two users, which needs root";
    static const StandingCase cases[] = {
        {"own link to own file", [](const std::string &home, const std::string &area) {
             fixtures::WriteFile(area + "/target", "old\n", 0666);
             ASSERT_EQ(0, symlink((area + "/target").c_str(), (home + "/" + seedName).c_str()));
             OwnByNobody(home + "/" + seedName);
         }, true, "target"},
        {"own link to a missing file", [](const std::string &home, const std::string &area) {
             ASSERT_EQ(0, symlink((area + "/created").c_str(), (home + "/" + seedName).c_str()));
             OwnByNobody(home + "/" + seedName);
         }, true, "created"},
        {"root's link to a file nobody may write",
         [](const std::string &home, const std::string &area) {
             fixtures::WriteFile(area + "/target", "old\n", 0666);
             ASSERT_EQ(0, symlink((area + "/target").c_str(), (home + "/" + seedName).c_str()));
         }, true, nullptr},
        {"own link in root's directory", [](const std::string &home, const std::string &area) {
             fixtures::WriteFile(area + "/target", "old\n", 0666);
             ASSERT_EQ(0, symlink((area + "/target").c_str(), (home + "/" + seedName).c_str()));
             OwnByNobody(home + "/" + seedName);
         }, false, nullptr},
        {"own link to a FIFO", [](const std::string &home, const std::string &area) {
             ASSERT_EQ(0, mkfifo((area + "/fifo").c_str(), 0666));
             chmod((area + "/fifo").c_str(), 0666);
             ASSERT_EQ(0, symlink((area + "/fifo").c_str(), (home + "/" + seedName).c_str()));
             OwnByNobody(home + "/" + seedName);
         }, true, nullptr},
        {"FIFO", [](const std::string &home, const std::string &) {
             ASSERT_EQ(0, mkfifo((home + "/" + seedName).c_str(), 0666));
             OwnByNobody(home + "/" + seedName);
         }, true, nullptr},
        {"directory", [](const std::string &home, const std::string &) {
             ASSERT_EQ(0, mkdir((home + "/" + seedName).c_str(), 0777));
             OwnByNobody(home + "/" + seedName);
         }, true, nullptr},
    };
    for (const StandingCase &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir home("seedhome"), area("seedarea");
        chmod(area.Path().c_str(), 0777);
        c.prepare(home.Path(), area.Path());
        if (c.homeIsNobodys)
            OwnByNobody(home.Path());
        else
            chmod(home.Path().c_str(), 0777);
        std::string before = fixtures::ReadFile(area / "target");

        WriteSeedInChild(home.Path().c_str(), true, 022);

        struct stat info;
        ASSERT_EQ(0, lstat((home / seedName).c_str(), &info));
        EXPECT_FALSE(S_ISREG(info.st_mode)) << "the name was replaced by a file";
        if (c.written) {
            EXPECT_EQ(seedBytes, fixtures::ReadFile(area / c.written));
        } else {
            EXPECT_EQ(before, fixtures::ReadFile(area / "target"));
            EXPECT_FALSE(fixtures::PathExists(area / "created"));
        }
    }
}

} // namespace
