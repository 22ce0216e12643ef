/* InstallPathsTest.cpp: the path routines of the installation sequence: the
 * installer's own dirname, the parent part checked for write permission, the
 * search for the extraction programs, the launcher's path, and the walks that
 * tell whether only root can change a destination and what it holds. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Dirname.h"
#include "Files.h"
#include "NobodyAccess.h"
#include "PathParts.h"
#include "RootOnlyPath.h"
#include "RootOnlyTree.h"

#include <grp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

struct CutCase {
    const char *path;
    const char *dirnameResult;
    const char *parentPart;
};

TEST(InstallPaths, DirnameCutsAtTheLastSlashOnlyAndTheRootStandsInForNothing)
{
    static const CutCase cases[] = {
        {"/opt/Vontaro7", "/opt", "/opt"},
        {"/opt/Vontaro7/", "/opt/Vontaro7", "/opt/Vontaro7"},
        {"Vontaro7", "Vontaro7", "Vontaro7"},
        {"   ", "   ", "   "},
        {"~/Vontaro7", "~", "~"},
        {"a/b/c", "a/b", "a/b"},
        {"/Vontaro7", "", "/"},
        {"/", "", "/"},
        {"//x", "/", "/"},
    };
    for (const CutCase &c : cases) {
        std::string text(c.path);
        char *result = dirname(text.data());
        EXPECT_EQ(text.data(), result) << c.path;
        EXPECT_STREQ(c.dirnameResult, result) << c.path;
        EXPECT_EQ(c.parentPart, ParentPart(c.path)) << c.path;
    }
}

/* The root itself, however written, and what only looks like it. */
TEST(InstallPaths, TheRootDirectoryIsRecognisedHoweverItIsWritten)
{
    for (const char *root : {"/", "//", "/.", "/..", "/opt/..", "/usr/../.", "/./"})
        EXPECT_TRUE(IsRootDirectory(root)) << root;
    for (const char *other : {"/Vontaro7", "/opt", "/usr/..x", "", "/no-such-directory/.."})
        EXPECT_FALSE(IsRootDirectory(other)) << other;
}

TEST(InstallPaths, LauncherPathIsAbsoluteAndNamesTheDestinationOnce)
{
    EXPECT_EQ("/opt/Vontaro7/vontar", LauncherPath("/opt/Vontaro7", "/home/u"));
    EXPECT_EQ("/opt/Vontaro7//vontar", LauncherPath("/opt/Vontaro7/", "/home/u"));
    EXPECT_EQ("/home/u/Vontaro7/vontar", LauncherPath("Vontaro7", "/home/u"));
    EXPECT_EQ("/home/u/   /vontar", LauncherPath("   ", "/home/u"));
    EXPECT_EQ("/home/u/~/V/vontar", LauncherPath("~/V", "/home/u"));
    EXPECT_EQ("/V/vontar", LauncherPath("V", "/"));
}

/* A scratch tree of search directories with files of chosen modes. */
class SearchPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = scratch_.Path();
        for (const char *dir : {"/a", "/b", "/c"})
            ASSERT_EQ(0, mkdir((root_ + dir).c_str(), 0755));
        AddFile("/a/bunzip2", 0644);        /* not executable */
        AddFile("/b/bunzip2", 0755);
        ASSERT_EQ(0, mkdir((root_ + "/a/tar").c_str(), 0755)); /* a directory */
        AddFile("/c/tar", 0755);
    }
    void AddFile(const char *name, mode_t mode)
    {
        fixtures::WriteFile(root_ + name, "#!/bin/sh\n", mode);
    }
    fixtures::TempDir scratch_{"searchpath"};
    std::string root_;
};

TEST_F(SearchPathTest, FindsTheFirstExecutableRegularFileInAbsoluteEntries)
{
    std::string path = root_ + "/a:" + root_ + "/b:" + root_ + "/c";
    EXPECT_EQ(root_ + "/b/bunzip2", FindOnSearchPath("bunzip2", path.c_str()));
    EXPECT_EQ(root_ + "/c/tar", FindOnSearchPath("tar", path.c_str()));
    EXPECT_EQ("", FindOnSearchPath("gzip", path.c_str()));

    /* Only the non-executable file and the directory are on this path. */
    std::string onlyA = root_ + "/a";
    EXPECT_EQ("", FindOnSearchPath("bunzip2", onlyA.c_str()));
    EXPECT_EQ("", FindOnSearchPath("tar", onlyA.c_str()));
}

TEST_F(SearchPathTest, RelativeAndEmptyEntriesAreNotSearched)
{
    ASSERT_EQ(0, chdir((root_ + "/b").c_str()));
    EXPECT_EQ("", FindOnSearchPath("bunzip2", ":.:b"));
    EXPECT_EQ("", FindOnSearchPath("bunzip2", ""));
    ASSERT_EQ(0, chdir("/"));
}

TEST(InstallPaths, AnUnsetSearchPathMeansTheSystemDefault)
{
    EXPECT_NE("", FindOnSearchPath("sh", nullptr));
}

/* A tree of directories and links of root's and of nobody's; every path is
 * walked from the tree's root, which only root can change. */
TEST(InstallPaths, OnlyRootCanChangeWalksEveryDirectoryAndLinkOnTheWay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "makes files of another user, which needs root";
    fixtures::TempDir tree("rootonly");
    std::string t = tree.Path();
    auto directory = [&t](const char *name, mode_t mode, bool nobodys, gid_t group = 0) {
        std::string path = t + "/" + name;
        ASSERT_EQ(0, mkdir(path.c_str(), 0700));
        ASSERT_EQ(0, chmod(path.c_str(), mode));
        ASSERT_EQ(0, chown(path.c_str(), nobodys ? fixtures::NobodyUid() : 0, group));
    };
    auto link = [&t](const char *target, const char *name, bool nobodys) {
        std::string path = t + "/" + name;
        ASSERT_EQ(0, symlink(target, path.c_str()));
        if (nobodys) {
            ASSERT_EQ(0, lchown(path.c_str(), fixtures::NobodyUid(), fixtures::NogroupGid()));
        }
    };
    directory("safe", 0755, false);
    directory("theirs", 0755, true);
    directory("safe/theirs", 0755, true);
    directory("open", 0777, false);
    directory("sticky", 01777, false);
    directory("grouped", 0775, false, fixtures::NogroupGid());
    const struct group *staff = getgrnam("staff");
    if (staff)
        directory("staffed", 02775, false, staff->gr_gid);
    link("safe", "to-safe", false);
    link(t.c_str(), "to-tree", false);
    link("theirs", "to-theirs", false);
    link("safe", "their-link", true);
    link("loop-b", "loop-a", false);
    link("loop-a", "loop-b", false);
    fixtures::WriteFile(t + "/file", "not a directory\n");

    static const struct {
        const char *path;  /* below the tree */
        bool onlyRoot;
    } cases[] = {
        {"", true},
        {"safe", true},
        {"safe/new", true},
        {"safe/missing/deeper", true},
        {"./safe//new/", true},
        {"file/below", true},        /* fails where it is used */
        {"safe/missing/../new", false},       /* ".." climbs out of what is missing */
        {"safe/missing/../../theirs/new", false},
        {"theirs", false},
        {"theirs/new", false},
        {"safe/theirs", false},
        {"theirs/../safe/new", false},  /* passes through their directory */
        {"safe/../safe/new", true},
        {"open/new", false},
        {"sticky/new", true},
        {"grouped/new", false},
        {"to-safe/new", true},
        {"to-tree/safe/new", true},
        {"to-theirs/new", false},
        {"their-link/new", false},
        {"loop-a/new", false},
    };
    for (const auto &c : cases) {
        std::string path = t + (c.path[0] ? "/" : "") + c.path;
        EXPECT_EQ(c.onlyRoot, OnlyRootCanChange(path.c_str())) << c.path;
    }
    if (staff) {
        EXPECT_TRUE(OnlyRootCanChange((t + "/staffed/new").c_str()));
    }

    /* A relative path starts from the working directory, which is walked too. */
    ASSERT_EQ(0, chdir((t + "/theirs").c_str()));
    EXPECT_FALSE(OnlyRootCanChange("new"));
    EXPECT_FALSE(OnlyRootCanChange("../safe/new"));
    ASSERT_EQ(0, chdir((t + "/safe").c_str()));
    EXPECT_TRUE(OnlyRootCanChange("new"));
    EXPECT_TRUE(OnlyRootCanChange("../sticky/new"));
    EXPECT_FALSE(OnlyRootCanChange(""));
    ASSERT_EQ(0, chdir("/"));
}

/* The walk through what a destination holds goes to every level without
 * following links, and calls its hook as it goes, so that a window stays
 * alive through a large tree. */
TEST(InstallPaths, WalkInsideADestinationJudgesEveryLevelAndCallsItsHookAsItGoes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "makes files of another user, which needs root";
    fixtures::TempDir tree("rootonly-inside");
    std::string t = tree.Path(), deep = t + "/a/b/c";
    fixtures::MakeDirectories(deep, 0755);
    const int files = 5 * treeServiceInterval;
    for (int i = 0; i < files; ++i)
        fixtures::WriteFile(deep + "/file" + std::to_string(i), "x", 0644);
    fixtures::TempDir theirs("rootonly-theirs");
    ASSERT_EQ(0, chown(theirs.Path().c_str(), fixtures::NobodyUid(), fixtures::NogroupGid()));
    ASSERT_EQ(0, symlink(theirs.Path().c_str(), (t + "/a/to-theirs").c_str()));

    int calls = 0;
    TreeWalkHooks hooks;
    hooks.entriesWalked = [](void *closure) { ++*static_cast<int *>(closure); };
    hooks.closure = &calls;
    EXPECT_TRUE(OnlyRootCanChangeInside(t.c_str(), hooks));
    EXPECT_LE(files / treeServiceInterval, calls);

    ASSERT_EQ(0, chown((deep + "/file7").c_str(), fixtures::NobodyUid(), 0));
    EXPECT_FALSE(OnlyRootCanChangeInside(t.c_str(), TreeWalkHooks()));
    ASSERT_EQ(0, chown((deep + "/file7").c_str(), 0, 0));
    ASSERT_EQ(0, chmod((t + "/a/b").c_str(), 01777));
    EXPECT_FALSE(OnlyRootCanChangeInside(t.c_str(), TreeWalkHooks()));
    EXPECT_FALSE(OnlyRootCanChangeInside((t + "/missing").c_str(), TreeWalkHooks()));
}
