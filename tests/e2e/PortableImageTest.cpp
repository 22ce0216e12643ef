/* PortableImageTest.cpp: the installer image carries its toolkit with it. It
 * needs none of the Motif, Xt, Xmu, Xpm or C++ runtime shared libraries, and a
 * package file installs through its window on a machine where libXm and libXt
 * cannot be loaded at all. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <glob.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

static const char hideScript[] = VONTARO_SOURCE_DIR "/tests/e2e/without-motif.sh";
/* The allocator that black-box runs preload; it drops itself from the
 * environment of the first program it is loaded into, here unshare, so the
 * installer behind the namespace gets it again explicitly. */
static const char lowHeapLibrary[] = VONTARO_BUILD_DIR "/tests/support/libblackbox_lowheap.so";
static const char libraryDirectory[] = "/usr/lib/x86_64-linux-gnu";

/* The real files behind every libXm.so* and libXt.so* name: what the
 * namespace covers. */
static std::vector<std::string> ToolkitLibraryFiles()
{
    std::set<std::string> files;
    for (const char *pattern : {"/libXm.so*", "/libXt.so*"}) {
        glob_t found;
        std::string full = std::string(libraryDirectory) + pattern;
        if (glob(full.c_str(), 0, nullptr, &found) == 0) {
            for (size_t i = 0; i < found.gl_pathc; ++i) {
                char real[PATH_MAX];
                if (realpath(found.gl_pathv[i], real))
                    files.insert(real);
            }
        }
        globfree(&found);
    }
    return std::vector<std::string>(files.begin(), files.end());
}

static std::string OwnProgram()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    path[length] = '\0';
    return path;
}

static bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

/* Every test here is about the portable image; a build that links
 * build/installer against the shared toolkit on purpose has none to test. */
class PortableImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VONTARO_PORTABLE_INSTALLER)
            GTEST_SKIP() << "build/installer is linked against the shared toolkit in this "
                            "build (VONTARO_PORTABLE_INSTALLER=OFF)";
    }
};

TEST_F(PortableImageTest, ImageNeedsNoSharedToolkitOrCxxRuntime)
{
    fixtures::RunResult installer = fixtures::Run({"ldd", VONTARO_BUILD_DIR "/installer"});
    ASSERT_EQ(0, installer.status) << installer.err;
    /* This test program links the toolkit dynamically: ldd shows the names
     * looked for when they are there. */
    fixtures::RunResult control = fixtures::Run({"ldd", OwnProgram()});
    ASSERT_EQ(0, control.status) << control.err;

    static const struct {
        const char *library;
        bool inTestProgram;
    } libraries[] = {{"libXm.so", true},   {"libXt.so", true},       {"libXmu.so", false},
                     {"libXpm.so", false}, {"libstdc++.so", true}};
    for (const auto &entry : libraries) {
        SCOPED_TRACE(entry.library);
        EXPECT_FALSE(Contains(installer.out, entry.library)) << installer.out;
        if (entry.inTestProgram) {
            EXPECT_TRUE(Contains(control.out, entry.library)) << control.out;
        }
    }
    /* What every X workstation has stays shared. */
    EXPECT_TRUE(Contains(installer.out, "libX11.so")) << installer.out;
}

TEST_F(PortableImageTest, PackageInstallsWhereMotifAndXtCannotBeLoaded)
{
    if (geteuid() != 0)
        FAIL() << "this test must run as root: it hides libXm and libXt in a private mount "
                  "namespace (unshare --mount), which an ordinary user cannot make";
    fixtures::RunResult probe = fixtures::Run({"unshare", "--mount", "--", "/bin/sh", hideScript,
                                               "true"});
    ASSERT_EQ(0, probe.status) << "cannot make a mount namespace without libXm and libXt: "
                               << probe.err;
    ASSERT_TRUE(fixtures::PathExists(lowHeapLibrary)) << lowHeapLibrary;
    std::vector<std::string> hidden = ToolkitLibraryFiles();
    ASSERT_FALSE(hidden.empty()) << "no libXm or libXt in " << libraryDirectory;

    e2e::TestPackage package;
    ASSERT_TRUE(package.built) << package.error;
    fixtures::TempDir area("portable");
    std::string destination = area / "Vontaro7";

    /* unshare and the script exec in turn, so the installer keeps the process
     * ID of the child that the run started, and so does the launcher. */
    StartOptions options;
    options.argv = {"unshare", "--mount", "--", "/bin/sh", hideScript,
                    "env", std::string("LD_PRELOAD=") + lowHeapLibrary, package.path};
    InstallerRun run(package, options);
    ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
    std::string pid = std::to_string(run.Process().Pid());

    /* The running installer lives in a namespace of its own, in which the
     * toolkit's shared objects are empty and a program that needs them fails
     * to load, while the same files and program are fine out here. */
    std::string enter = "--mount=/proc/" + pid + "/ns/mnt";
    char ownNamespace[PATH_MAX] = "", itsNamespace[PATH_MAX] = "";
    ASSERT_GT(readlink("/proc/self/ns/mnt", ownNamespace, sizeof ownNamespace - 1), 0);
    ASSERT_GT(readlink(("/proc/" + pid + "/ns/mnt").c_str(), itsNamespace,
                       sizeof itsNamespace - 1), 0);
    EXPECT_STRNE(ownNamespace, itsNamespace);
    for (const std::string &file : hidden) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(fixtures::ReadFile(file).empty());
        fixtures::RunResult size = fixtures::Run({"nsenter", enter, "--", "wc", "-c", file});
        ASSERT_EQ(0, size.status) << size.err;
        EXPECT_EQ("0 " + file + "\n", size.out);
    }
    fixtures::RunResult motifProgram =
        fixtures::Run({"nsenter", enter, "--", OwnProgram(), "--gtest_list_tests"});
    EXPECT_EQ(127, motifProgram.status) << motifProgram.out;
    EXPECT_TRUE(Contains(motifProgram.err, "error while loading shared libraries"))
        << motifProgram.err;
    fixtures::RunResult sameProgramHere = fixtures::Run({OwnProgram(), "--gtest_list_tests"});
    EXPECT_EQ(0, sameProgramHere.status) << sameProgramHere.err;
    /* Nor did the installer load them any other way. */
    std::string maps = fixtures::ReadFile("/proc/" + pid + "/maps");
    EXPECT_FALSE(maps.empty());
    EXPECT_FALSE(Contains(maps, "libXm.so") || Contains(maps, "libXt.so")) << maps;

    /* Root is offered a destination under /usr/local first: type our own. */
    xtest::PressKey(XK_Return);
    ASSERT_TRUE(run.WaitForPage(2)) << run.Process().Stderr();
    ASSERT_TRUE(run.TypeDestination(destination));
    ASSERT_TRUE(blackbox::ClickWidget(run.Shell(), "page2finish"));

    LauncherRecord record;
    ASSERT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
    EXPECT_EQ(pid, record.values["pid"]);
    EXPECT_EQ("1", record.values["argc"]); /* arguments after argument 0 */
    EXPECT_EQ(destination + "/vontar", record.values["arg0"]);
    EXPECT_EQ("inst", record.values["arg1"]);
    EXPECT_EQ(destination, record.values["cwd"]);
    EXPECT_EQ("present", record.values["seed"]);
    ASSERT_TRUE(run.Process().WaitExit(10000));
    EXPECT_EQ(0, run.Process().ExitStatus());
    std::string difference;
    EXPECT_TRUE(e2e::SameTree(package.product, destination, &difference)) << difference;
}
