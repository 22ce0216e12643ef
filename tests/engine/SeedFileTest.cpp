/* SeedFileTest.cpp: the preferences seed file in the home directory: its
 * exact bytes, its permissions, and the silent cases. */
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

} // namespace
