/* PortableImageTest.cpp: the installer image carries its toolkit with it. It
 * needs none of the Motif, Xt, Xmu, Xpm, JPEG, PNG or C++ runtime shared
 * libraries, only those the README lists, which every X desktop has; it
 * imports no glibc symbol version above GLIBC_2.17, and exports nothing of the
 * libraries linked into it; and a package file installs through its window on
 * a machine where libXm and libXt cannot be loaded at all. The guard of the
 * floor and of the README's table is shown to fail, naming the culprit, on a
 * program with one import above the floor and one library too many. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <glob.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

static const char hideScript[] = VONTARO_SOURCE_DIR "/tests/e2e/without-motif.sh";
/* The processor this build is for, as the system names it: its library
 * directory, ldconfig's tag and its dynamic loader. The README's table names
 * x86-64's loader; an aarch64 image needs aarch64's in its place. */
#if defined(__aarch64__)
static const char libraryDirectory[] = "/usr/lib/aarch64-linux-gnu";
static const char ldconfigTag[] = "AArch64";
static const char loaderName[] = "ld-linux-aarch64.so.1";
#elif defined(__x86_64__)
static const char libraryDirectory[] = "/usr/lib/x86_64-linux-gnu";
static const char ldconfigTag[] = "x86-64";
static const char loaderName[] = "ld-linux-x86-64.so.2";
#else
#error "the portable image is built for x86-64 and aarch64 only"
#endif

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

/* A program linked like the image, with getrandom (glibc 2.25) and libpng. */
static const char aboveFloorProgram[] = VONTARO_BUILD_DIR "/above-glibc-floor";
static const char imagePath[] = VONTARO_BUILD_DIR "/installer";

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
 * from the rows under its heading, with this processor's loader. */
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
            if (name == "ld-linux-x86-64.so.2")
                name = loaderName;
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
        "ldconfig -p | awk -v n=\"$0\" -v tag=\"$1\" '$1 == n && index($0, tag) { print $NF; exit }'",
        soname, ldconfigTag});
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

/* The NEEDED entries of a program's dynamic section, each with the Debian
 * package that holds it (or "" when dpkg knows none). */
static std::set<std::pair<std::string, std::string>> NeededLibraries(const char *program)
{
    std::set<std::pair<std::string, std::string>> needed;
    fixtures::RunResult dynamic = fixtures::Run({"readelf", "-d", program});
    EXPECT_EQ(0, dynamic.status) << dynamic.err;
    std::istringstream lines(dynamic.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t open = line.find("(NEEDED)");
        if (open == std::string::npos)
            continue;
        size_t start = line.find('[', open), end = line.find(']', open);
        EXPECT_NE(std::string::npos, end) << line;
        if (end == std::string::npos)
            continue;
        std::string soname = line.substr(start + 1, end - start - 1);
        needed.insert({PackageOfLibrary(soname), soname});
    }
    return needed;
}

/* The guard of the README's table: a line for each library the program needs
 * that the table does not list (or lists under another package), and for each
 * library the table lists that the program does not need. */
static std::vector<std::string> DifferencesFromTable(
    const std::set<std::pair<std::string, std::string>> &needed,
    const std::set<std::pair<std::string, std::string>> &listed)
{
    std::vector<std::string> differences;
    for (const auto &library : needed)
        if (!listed.count(library))
            differences.push_back(library.second + " (" +
                                  (library.first.empty() ? "no Debian package" : library.first) +
                                  ") is needed but not in the README's table");
    for (const auto &library : listed)
        if (!needed.count(library))
            differences.push_back(library.second + " (" + library.first +
                                  ") is in the README's table but not needed");
    return differences;
}

static std::string Lines(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += item + "\n";
    return text;
}

TEST_F(PortableImageTest, SharedLibrariesAreThoseTheReadmeNames)
{
    std::set<std::pair<std::string, std::string>> needed = NeededLibraries(imagePath);
    ASSERT_FALSE(needed.empty());
    std::set<std::pair<std::string, std::string>> listed = ReadmeRuntimeTable();
    ASSERT_FALSE(listed.empty()) << "README.md has no table of the image's run-time needs";
    EXPECT_EQ(listed, needed) << Lines(DifferencesFromTable(needed, listed));
}

/* A glibc version name's numbers: GLIBC_2.2.5 gives {2, 2, 5}; a name that is
 * not of that form (GLIBC_PRIVATE) gives none. */
static std::vector<int> GlibcVersionNumbers(const std::string &version)
{
    std::vector<int> numbers;
    const std::string prefix = "GLIBC_";
    if (version.compare(0, prefix.size(), prefix) != 0)
        return numbers;
    std::istringstream parts(version.substr(prefix.size()));
    std::string part;
    while (std::getline(parts, part, '.')) {
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            return {};
        numbers.push_back(std::stoi(part));
    }
    return numbers;
}

/* A version the program needs of a shared library, with the imports that ask
 * for it. */
struct VersionNeed {
    std::string file;
    std::string version;
    std::vector<std::string> imports;
};

/* The loader refuses a program when a library lacks a version named in the
 * program's version needs (.gnu.version_r), so the guard reads these, as
 * readelf -V shows them, and the imports of each version from the dynamic
 * symbol table (objdump -T: undefined symbols marked "(VERSION)"). */
static std::vector<VersionNeed> VersionNeeds(const char *program)
{
    std::vector<VersionNeed> needs;
    fixtures::RunResult versions = fixtures::Run({"readelf", "-V", "-W", program});
    EXPECT_EQ(0, versions.status) << versions.err;
    fixtures::RunResult symbols = fixtures::Run({"objdump", "-T", "-w", program});
    EXPECT_EQ(0, symbols.status) << symbols.err;
    size_t section = versions.out.find("Version needs section");
    if (section == std::string::npos)
        return needs;
    std::istringstream lines(versions.out.substr(section));
    std::string line, file;
    while (std::getline(lines, line)) {
        size_t at = line.find("File: ");
        if (at != std::string::npos) {
            std::istringstream(line.substr(at + 6)) >> file;
            continue;
        }
        at = line.find("Name: ");
        if (at == std::string::npos)
            continue;
        VersionNeed need = {file, "", {}};
        std::istringstream(line.substr(at + 6)) >> need.version;
        std::istringstream imports(symbols.out);
        std::string symbol;
        while (std::getline(imports, symbol)) {
            size_t mark = symbol.find("(" + need.version + ")");
            if (symbol.find("*UND*") == std::string::npos || mark == std::string::npos)
                continue;
            std::string name;
            std::istringstream(symbol.substr(mark + need.version.size() + 2)) >> name;
            need.imports.push_back(name);
        }
        needs.push_back(need);
    }
    return needs;
}

/* Each import of a need, as name@version (file), or the bare version when no
 * import asks for it. */
static void NameImports(const VersionNeed &need, std::vector<std::string> *names)
{
    for (const std::string &import : need.imports)
        names->push_back(import + "@" + need.version + " (" + need.file + ")");
    if (need.imports.empty())
        names->push_back(need.version + " (" + need.file + ")");
}

/* The guard of the glibc floor: every import of a glibc version above
 * GLIBC_2.17 (or of one that is not numbered, GLIBC_PRIVATE). */
static std::vector<std::string> ImportsAboveFloor(const char *program)
{
    static const std::vector<int> floor = {2, 17};
    std::vector<std::string> breaches;
    for (const VersionNeed &need : VersionNeeds(program)) {
        if (need.version.compare(0, 5, "GLIBC") != 0)
            continue;
        std::vector<int> numbers = GlibcVersionNumbers(need.version);
        if (numbers.empty() || numbers > floor)
            NameImports(need, &breaches);
    }
    return breaches;
}

TEST_F(PortableImageTest, ImageImportsNoGlibcVersionAboveTheFloor)
{
    std::vector<std::string> breaches = ImportsAboveFloor(imagePath);
    EXPECT_TRUE(breaches.empty()) << "imports above GLIBC_2.17:\n" << Lines(breaches);
    /* The guard reads real versions: the image does import some. */
    fixtures::RunResult versions = fixtures::Run({"readelf", "-V", "-W", imagePath});
    EXPECT_TRUE(Contains(versions.out, "Name: GLIBC_2.17")) << versions.out;
}

/* The X and font libraries version none of their symbols: a version asked
 * of any library but glibc's ties the image to that library's release (this
 * libpng asks zlib for ZLIB_1.2.9, which older desktops do not have). */
TEST_F(PortableImageTest, ImageAsksNoOtherLibraryForAVersion)
{
    std::vector<std::string> named;
    for (const VersionNeed &need : VersionNeeds(imagePath))
        if (need.version.compare(0, 5, "GLIBC") != 0)
            NameImports(need, &named);
    EXPECT_TRUE(named.empty()) << "versioned imports from other libraries:\n" << Lines(named);
}

/* The guard, on a program linked like the image but for one import above the
 * floor and one shared library outside the table, names exactly those; the
 * program itself runs, and with it the image's glibc bindings. */
TEST_F(PortableImageTest, GuardNamesTheImportAndLibraryThatBreakTheRules)
{
    EXPECT_EQ(std::vector<std::string>{"getrandom@GLIBC_2.25 (libc.so.6)"},
              ImportsAboveFloor(aboveFloorProgram));
    std::set<std::pair<std::string, std::string>> needed = NeededLibraries(aboveFloorProgram);
    std::vector<std::string> differences = DifferencesFromTable(needed, ReadmeRuntimeTable());
    std::string named = Lines(differences);
    EXPECT_TRUE(Contains(named, "libpng16.so.16 (libpng16-16) is needed but not in the README's "
                                "table")) << named;
    /* Everything else the program needs is in the table, as the image's is. */
    EXPECT_EQ(1u, std::count_if(differences.begin(), differences.end(), [](const std::string &d) {
                  return Contains(d, "is needed but");
              })) << named;

    fixtures::RunResult run = fixtures::Run({aboveFloorProgram});
    EXPECT_EQ(0, run.status) << run.err;
}

/* What the archives linked into the image define, and the C library routines
 * the image defines for itself, are not exported: a shared library that calls
 * them (FreeType calls libpng; all of them call stat) keeps its own. */
TEST_F(PortableImageTest, ImageExportsNothingOfWhatItCarries)
{
    fixtures::RunResult symbols = fixtures::Run({"objdump", "-T", "-w", imagePath});
    ASSERT_EQ(0, symbols.status) << symbols.err;
    static const std::set<std::string> ownRoutines = {"stat", "lstat", "fstat", "fstatat",
        "pthread_once", "__pthread_key_create", "__libc_single_threaded", "__libc_start_main",
        "_dl_find_object", "pow"};
    static const char *const carriedPrefixes[] = {"png_", "Xm", "_Xm", "Xt", "_Xt", "Xpm",
                                                  "jpeg_", "_ZNSt", "_ZSt"};
    std::istringstream lines(symbols.out);
    std::string line;
    int exported = 0;
    while (std::getline(lines, line)) {
        if (line.find("*UND*") != std::string::npos || line.find(" g ") == std::string::npos)
            continue;
        std::string name = line.substr(line.find_last_of(" \t") + 1);
        ++exported;
        EXPECT_FALSE(ownRoutines.count(name)) << "the image exports " << name;
        for (const char *prefix : carriedPrefixes)
            EXPECT_NE(0u, name.compare(0, strlen(prefix), prefix)) << "the image exports " << name;
    }
    /* The reading works: the image does export the C library's data it copies. */
    EXPECT_GT(exported, 0) << symbols.out;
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
