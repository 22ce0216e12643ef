/* InstallPathsTest.cpp: the path routines of the installation sequence: the
 * installer's own dirname, the parent part checked for write permission, the
 * search for the extraction programs and the launcher's path. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Dirname.h"
#include "Files.h"
#include "PathParts.h"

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
