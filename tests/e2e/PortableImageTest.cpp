/* PortableImageTest.cpp: the installer image carries its toolkit with it. It
 * needs none of the Motif, Xt, Xmu, Xpm, JPEG or C++ runtime shared libraries,
 * only those the README lists for the smallest X workstation, and a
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
#include <sstream>
#include <string>
#include <vector>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

static const char hideScript[] = VONTARO_SOURCE_DIR "/tests/e2e/without-motif.sh";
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

/* A program of this build linked like any ordinary Motif program, against
 * the shared toolkit and C++ runtime: what the image is compared with. */
static const char sharedToolkitProgram[] = VONTARO_BUILD_DIR "/combobox-demo";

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
    /* The combo box demo links the toolkit dynamically: ldd shows the names
     * looked for when they are there. */
    fixtures::RunResult control = fixtures::Run({"ldd", sharedToolkitProgram});
    ASSERT_EQ(0, control.status) << control.err;

    static const struct {
        const char *library;
        bool inTestProgram;
    } libraries[] = {{"libXm.so", true},   {"libXt.so", true},       {"libXmu.so", false},
                     {"libXpm.so", false}, {"libjpeg.so", false},    {"libstdc++.so", true}};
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

/* The README's table of the image's run-time needs: (package, library) pairs
 * from the rows under its heading. */
static std::set<std::pair<std::string, std::string>> ReadmeRuntimeTable()
{
    std::set<std::pair<std::string, std::string>> rows;
    std::string readme = fixtures::ReadFile(VONTARO_SOURCE_DIR "/README.md");
    size_t at = readme.find("### What the installer image needs at run time");
    if (at == std::string::npos)
        return rows;
    size_t table = readme.find("| Debian package | Shared libraries |", at);
    if (table == std::string::npos)
        return rows;
    std::istringstream lines(readme.substr(table));
    std::string line;
    std::getline(lines, line); /* the heading row */
    std::getline(lines, line); /* the rule */
    while (std::getline(lines, line) && line.compare(0, 2, "| ") == 0) {
        std::istringstream cells(line.substr(2));
        std::string package, libraries;
        std::getline(cells, package, '|');
        std::getline(cells, libraries, '|');
        package = package.substr(0, package.find_last_not_of(' ') + 1);
        std::istringstream names(libraries);
        std::string name;
        while (names >> name) {
            if (name.back() == ',')
                name.pop_back();
            rows.insert({package, name});
        }
    }
    return rows;
}

/* The Debian package that holds the library the dynamic loader finds for a
 * name, or "" when dpkg knows none. */
static std::string PackageOfLibrary(const std::string &soname)
{
    fixtures::RunResult found = fixtures::Run({"sh", "-c",
        "ldconfig -p | awk -v n=\"$0\" '$1 == n && /x86-64/ { print $NF; exit }'", soname});
    std::string path = found.out.substr(0, found.out.find('\n'));
    if (path.empty())
        return "";
    char real[PATH_MAX];
    std::vector<std::string> candidates = {path};
    if (realpath(path.c_str(), real))
        candidates.push_back(real);
    /* The merged /usr: dpkg may know the file under either name. */
    for (size_t i = 0, n = candidates.size(); i < n; ++i)
        if (candidates[i].compare(0, 5, "/usr/") != 0)
            candidates.push_back("/usr" + candidates[i]);
    for (const std::string &candidate : candidates) {
        fixtures::RunResult owner = fixtures::Run({"dpkg", "-S", candidate});
        if (owner.status == 0)
            return owner.out.substr(0, owner.out.find(':'));
    }
    return "";
}

TEST_F(PortableImageTest, SharedLibrariesAreThoseTheReadmeNames)
{
    fixtures::RunResult dynamic = fixtures::Run({"readelf", "-d", VONTARO_BUILD_DIR "/installer"});
    ASSERT_EQ(0, dynamic.status) << dynamic.err;
    std::set<std::pair<std::string, std::string>> needed;
    std::istringstream lines(dynamic.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t open = line.find("(NEEDED)");
        if (open == std::string::npos)
            continue;
        size_t start = line.find('[', open), end = line.find(']', open);
        ASSERT_NE(std::string::npos, end) << line;
        std::string soname = line.substr(start + 1, end - start - 1);
        std::string package = PackageOfLibrary(soname);
        EXPECT_FALSE(package.empty()) << "no Debian package holds " << soname;
        needed.insert({package, soname});
    }
    ASSERT_FALSE(needed.empty()) << dynamic.out;
    std::set<std::pair<std::string, std::string>> listed = ReadmeRuntimeTable();
    ASSERT_FALSE(listed.empty()) << "README.md has no table of the image's run-time needs";
    EXPECT_EQ(listed, needed);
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
    std::vector<std::string> hidden = ToolkitLibraryFiles();
    ASSERT_FALSE(hidden.empty()) << "no libXm or libXt in " << libraryDirectory;

    e2e::TestPackage package;
    ASSERT_TRUE(package.built) << package.error;
    fixtures::TempDir area("portable");
    std::string destination = area / "Vontaro7";

    /* unshare and the script exec in turn, so the installer keeps the process
     * ID of the child that the run started, and so does the launcher. */
    StartOptions options;
    options.argv = {"unshare", "--mount", "--", "/bin/sh", hideScript, package.path};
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
        fixtures::Run({"nsenter", enter, "--", "env", "DISPLAY=:9999", sharedToolkitProgram});
    EXPECT_EQ(127, motifProgram.status) << motifProgram.out;
    EXPECT_TRUE(Contains(motifProgram.err, "error while loading shared libraries"))
        << motifProgram.err;
    /* Out here the same program loads and gets as far as the display. */
    fixtures::RunResult sameProgramHere =
        fixtures::Run({"env", "DISPLAY=:9999", sharedToolkitProgram});
    EXPECT_TRUE(Contains(sameProgramHere.err, "Can't open display")) << sameProgramHere.err;
    /* Nor did the installer load them any other way. */
    std::string maps = fixtures::ReadFile("/proc/" + pid + "/maps");
    EXPECT_FALSE(maps.empty());
    EXPECT_FALSE(Contains(maps, "libXm.so") || Contains(maps, "libXt.so")) << maps;

    /* Root is offered a destination under /usr/local first: type our own. */
    xtest::PressKey(XK_Return);
    ASSERT_TRUE(run.WaitForPage(2)) << run.Process().Stderr();
    ASSERT_TRUE(run.TypeDestination(destination));
    ASSERT_TRUE(run.Click("page2finish"));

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
