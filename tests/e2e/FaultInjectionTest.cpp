/* FaultInjectionTest.cpp: damaged packages, failing or missing unpacking
 * programs, unwritable places and hostile destination names, each met through
 * the real window: the message the user is shown, the installer still running
 * on the page where the fault showed (or the hand-off where the fault must
 * not stop the installation), and nothing written outside the destination.
 * Every case runs in a tree of its own holding HOME, TMPDIR, the working
 * directory, the package, any wrapper programs and the destination's parent;
 * the tree is listed before and after, the destination left out. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"
#include "PackageReader.h"

#include <X11/Xatom.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using e2e::InstallerRun;
using e2e::StartOptions;

static const char failedMessage[] =
    "Installation failed.  Perhaps the destination directory is unwriteable or you\n"
    "are out of disk space?\n";
static const char seedFileName[] = ".Kestrune_LumbrixSDK_60";

/* A package built by mkpackage, taken apart again so that cases can damage
 * its payload or trailer. */
struct SplitPackage {
    explicit SplitPackage(size_t noiseBytes) : built(noiseBytes)
    {
        image = fixtures::ReadFile(VONTARO_BUILD_DIR "/installer");
        std::string whole = fixtures::ReadFile(built.path);
        if (!built.built || whole.compare(0, image.size(), image) != 0)
            return;
        std::string rest = whole.substr(image.size());
        size_t leading = rest.rfind('\n', rest.size() - 2);
        if (leading == std::string::npos)
            return;
        payload = rest.substr(0, leading);
        trailer = rest.substr(leading);
        usable = trailer == fixtures::Trailer(payload.size());
    }
    e2e::TestPackage built;
    std::string image, payload, trailer;
    bool usable = false;
};

/* One case's tree. */
struct Scene {
    Scene() : root("e2e-fault")
    {
        for (const char *name : {"pkg", "tmp", "work", "tools"})
            fixtures::MakeDirectories(root / name, 0755);
        e2e::MakeNobodyDirectory(root / "home");
        e2e::MakeNobodyDirectory(root / "out");
        package = root / "pkg/vontaro7-setup";
        destination = root / "out/Vontaro7";
        path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    }
    std::string operator/(const std::string &name) const { return root / name; }

    fixtures::TempDir root;
    std::string package, destination, path;
    bool asNobody = false;
    /* Whether the destination is pasted into the field instead of typed:
     * a newline cannot be typed, Return activates the field. */
    bool pasteDestination = false;
    /* Paths a fault could create outside the destination, and paths below the
     * destination where a stripped member name must land. */
    std::vector<std::string> mustNotExist, mustExistInside;
    /* The product the destination must hold after a hand-off, when known. */
    std::string product;
};

/* Where the fault shows. */
enum class Outcome {
    RefusedOnPage2,  /* a check refuses Finish; the destination page stays */
    FailedOnPage3,   /* the extraction fails; the progress page stays */
    HandedOff        /* the installation goes through to the launcher */
};

struct FaultCase {
    const char *label;
    void (*prepare)(Scene &, const SplitPackage &small, const SplitPackage &large);
    Outcome outcome;
    std::string message;   /* the error dialog's text, {destination} replaced; "" for a hand-off */
    bool seedWritten;      /* after a hand-off */
};

/* Every entry below root but the skipped subtree: path, type, mode, owner and,
 * for files, size. Sorted, since directory order may change. */
static void ListInto(const std::string &root, const std::string &relative,
                     const std::string &skip, std::vector<std::string> *entries)
{
    std::string directory = relative.empty() ? root : root + "/" + relative;
    DIR *stream = opendir(directory.c_str());
    if (!stream)
        return;
    while (struct dirent *entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = relative.empty() ? name : relative + "/" + name;
        std::string full = root + "/" + path;
        if (full == skip)
            continue;
        struct stat info;
        if (lstat(full.c_str(), &info) != 0)
            continue;
        char line[64];
        snprintf(line, sizeof line, " mode %o uid %u", unsigned(info.st_mode),
                 unsigned(info.st_uid));
        std::string description = path + line;
        if (S_ISREG(info.st_mode))
            description += " size " + std::to_string(info.st_size);
        entries->push_back(description);
        if (S_ISDIR(info.st_mode))
            ListInto(root, path, skip, entries);
    }
    closedir(stream);
}
static std::vector<std::string> ListTree(const Scene &scene)
{
    std::vector<std::string> entries;
    ListInto(scene.root.Path(), "", scene.destination, &entries);
    std::sort(entries.begin(), entries.end());
    return entries;
}

/* Where the test's own search path finds a program; "" when nowhere. */
static std::string RealProgram(const char *program)
{
    fixtures::RunResult found =
        fixtures::Run({"sh", "-c", std::string("command -v ") + program});
    return found.status == 0 ? found.out.substr(0, found.out.find('\n')) : "";
}

/* A wrapper program on the scene's search path in place of a real one. */
static void WriteWrapper(Scene &scene, const char *program, const std::string &body)
{
    std::string real = RealProgram(program);
    ASSERT_FALSE(real.empty()) << program << " is not installed";
    std::string script = "#!/bin/sh\nreal='" + real + "'\n" + body;
    fixtures::WriteFile(scene / "tools" + "/" + program, script, 0755);
    scene.path = scene / "tools" + ":" + scene.path;
}

/* A search path that holds only the given program, linked to the real one. */
static void OnlyOnPath(Scene &scene, const char *program)
{
    std::string real = RealProgram(program);
    ASSERT_EQ(0, symlink(real.c_str(), (scene / "tools/" + program).c_str()));
    scene.path = scene / "tools";
}

/* A package of the given tar members, well formed around them, with the
 * recording launcher at the archive's root. */
static void WriteArchivePackage(Scene &scene, const SplitPackage &small,
                                std::vector<fixtures::TarMember> members)
{
    members.insert(members.begin(),
                   {"vontar", fixtures::ReadFile(fixtures::RecordingLauncherPath()), 0775, '0'});
    std::string payload = fixtures::Bzip2(fixtures::TarArchive(members));
    fixtures::WritePackage(scene.package, small.image, payload,
                           fixtures::Trailer(payload.size()));
}

static void WriteIntact(Scene &scene, const SplitPackage &package)
{
    fixtures::WritePackage(scene.package, package.image, package.payload, package.trailer);
    scene.product = package.built.product;
}

/* A payload that ends at a newline followed by something that is no number:
 * the last bytes of a payload cut short with its trailer lost. */
static void WriteCutWithoutTrailer(Scene &scene, const SplitPackage &small, const SplitPackage &)
{
    const std::string &payload = small.payload;
    size_t cut = std::string::npos;
    for (size_t at = payload.size() / 2; at + 2 < payload.size(); ++at) {
        unsigned char next = payload[at + 1];
        if (payload[at] == '\n' && !isdigit(next) && !isspace(next) && next != '+' &&
            next != '-') {
            cut = at + 3;
            break;
        }
    }
    ASSERT_NE(std::string::npos, cut) << "no newline in the payload's second half";
    fixtures::WritePackage(scene.package, small.image, payload.substr(0, cut), "");
}

static const std::vector<FaultCase> &Cases()
{
    static const std::vector<FaultCase> cases = {
        {"payload cut short, trailer still giving the full size",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             fixtures::WritePackage(scene.package, small.image,
                                    small.payload.substr(0, small.payload.size() / 2),
                                    small.trailer);
         },
         Outcome::FailedOnPage3, failedMessage, false},
        {"payload cut short, trailer lost", WriteCutWithoutTrailer, Outcome::RefusedOnPage2,
         PackageFaultText(PACKAGE_NO_SIZE), false},
        {"trailer giving more bytes than the whole file",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             fixtures::WritePackage(
                 scene.package, small.image, small.payload,
                 fixtures::Trailer(small.image.size() + small.payload.size() + 1));
         },
         Outcome::RefusedOnPage2, PackageFaultText(PACKAGE_SIZE_TOO_LARGE), false},
        {"a line of text appended after the trailer",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             fixtures::WritePackage(scene.package, small.image, small.payload,
                                    small.trailer + "signed-off-by: release\n");
         },
         Outcome::RefusedOnPage2, PackageFaultText(PACKAGE_NO_SIZE), false},
        {"a second size line appended after the trailer",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             fixtures::WritePackage(scene.package, small.image, small.payload,
                                    small.trailer + "\n12\n");
         },
         Outcome::FailedOnPage3, failedMessage, false},
        {"payload that is a tar archive but not bzip2",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             std::string archive = fixtures::TarArchive({{"README", "not compressed\n"}});
             fixtures::WritePackage(scene.package, small.image, archive,
                                    fixtures::Trailer(archive.size()));
         },
         Outcome::FailedOnPage3, failedMessage, false},
        {"bzip2 data that holds no tar archive",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             std::string text;
             for (int line = 0; line < 200; ++line)
                 text += "Vontaro 7 release notes, line " + std::to_string(line) + "\n";
             std::string payload = fixtures::Bzip2(text);
             fixtures::WritePackage(scene.package, small.image, payload,
                                    fixtures::Trailer(payload.size()));
         },
         Outcome::FailedOnPage3, failedMessage, false},
        {"members climbing out through dot-dot names",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteArchivePackage(scene, small,
                                 {{"../escaped", "out\n"}, {"sub/../../escaped-deep", "out\n"}});
             scene.mustNotExist = {scene / "out/escaped", scene / "out/escaped-deep"};
         },
         Outcome::FailedOnPage3, failedMessage, false},
        {"symbolic links leading out, with files written through them",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteArchivePackage(scene, small,
                                 {{"up", "..", 0777, '2'},
                                  {"up/escaped-link", "out\n"},
                                  {"outside", scene / "out", 0777, '2'},
                                  {"outside/escaped-absolute-link", "out\n"}});
             scene.mustNotExist = {scene / "out/escaped-link",
                                   scene / "out/escaped-absolute-link"};
         },
         Outcome::FailedOnPage3, failedMessage, false},
        {"member with an absolute name lands inside the destination",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             std::string canary = scene / "escaped-absolute";
             WriteArchivePackage(scene, small, {{canary, "inside\n"}});
             scene.mustNotExist = {canary};
             scene.mustExistInside = {canary.substr(1)};
         },
         Outcome::HandedOff, "", true},
        {"destination that exists but cannot be written",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteIntact(scene, small);
             fixtures::MakeDirectories(scene.destination, 0755); /* root's */
             scene.asNobody = true;
         },
         Outcome::FailedOnPage3, failedMessage, false},
        {"destination that exists as a plain file",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteIntact(scene, small);
             fixtures::WriteFile(scene.destination, "a file, not a directory\n");
         },
         Outcome::FailedOnPage3, "Can not change into the destination directory {destination}",
         false},
        {"file-size limit reached while unpacking",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteIntact(scene, small);
             WriteWrapper(scene, "tar", "ulimit -c 0\nulimit -f 16\nexec \"$real\" \"$@\"\n");
         },
         Outcome::FailedOnPage3, failedMessage, false},
        {"pipeline killed half-way through the payload",
         [](Scene &scene, const SplitPackage &, const SplitPackage &large) {
             WriteIntact(scene, large);
             /* Takes the first 40 kB, then dies as if killed, while the
              * installer still has most of the payload to write. */
             WriteWrapper(scene, "bunzip2",
                          "head -c 40000 | \"$real\" \"$@\"\nkill -KILL $$\n");
         },
         Outcome::FailedOnPage3, failedMessage, false},
        {"bunzip2 missing from the search path",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteIntact(scene, small);
             OnlyOnPath(scene, "tar");
         },
         Outcome::RefusedOnPage2,
         "The program bunzip2 was not found on the search path (PATH).\n"
         "It is needed to unpack the installation; please install it and try again.",
         false},
        {"tar missing from the search path",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteIntact(scene, small);
             OnlyOnPath(scene, "bunzip2");
         },
         Outcome::RefusedOnPage2,
         "The program tar was not found on the search path (PATH).\n"
         "It is needed to unpack the installation; please install it and try again.",
         false},
        {"home directory that cannot be written",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteIntact(scene, small);
             ASSERT_EQ(0, chown((scene / "home").c_str(), 0, 0));
             scene.asNobody = true;
         },
         Outcome::HandedOff, "", false},
        {"destination named with quotes, blanks and shell commands",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteIntact(scene, small);
             scene.destination = scene / "out/ x 'q' \"dq\" $(touch canary1) `touch canary2`;"
                                         "touch canary3 & | < > * ? [a] \\ $HOME !! # ~";
             for (const char *canary : {"canary1", "canary2", "canary3"}) {
                 scene.mustNotExist.push_back(scene / "work/" + canary);
                 scene.mustNotExist.push_back(scene.destination + "/" + canary);
                 scene.mustNotExist.push_back(scene / "out/" + canary);
             }
         },
         Outcome::HandedOff, "", true},
        {"destination with a newline in its name, pasted into the field",
         [](Scene &scene, const SplitPackage &small, const SplitPackage &) {
             WriteIntact(scene, small);
             scene.destination = scene / "out/first line\nsecond line $(touch canary4)";
             scene.pasteDestination = true;
             scene.mustNotExist = {scene / "out/first line", scene / "work/canary4",
                                   scene.destination + "/canary4"};
         },
         Outcome::HandedOff, "", true},
    };
    return cases;
}

class FaultInjectionTest : public ::testing::TestWithParam<size_t> {
protected:
    static void SetUpTestSuite()
    {
        small_ = std::make_unique<SplitPackage>(20000);
        /* Several bzip2 blocks and several pipe buffers' worth of payload. */
        large_ = std::make_unique<SplitPackage>(400000);
    }
    static void TearDownTestSuite()
    {
        small_.reset();
        large_.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(small_->usable && large_->usable) << small_->built.error << large_->built.error;
        if (geteuid() != 0)
            GTEST_SKIP() << "runs the installer as root and as nobody, which needs root";
    }
    static std::unique_ptr<SplitPackage> small_, large_;
};
std::unique_ptr<SplitPackage> FaultInjectionTest::small_, FaultInjectionTest::large_;

/* Types any printable ASCII text: Latin-1 keysyms are the characters' codes. */
static void TypeVerbatim(const std::string &text)
{
    for (char c : text)
        e2e::Key(KeySym(static_cast<unsigned char>(c)));
}

/* The test session offers a text as the PRIMARY selection, as a terminal
 * would after the user selected it; converted tells when a program took it. */
namespace paste {
static std::string text;
static bool converted = false;

static Boolean Convert(Widget widget, Atom *, Atom *target, Atom *type, XtPointer *value,
                unsigned long *length, int *format) noexcept
{
    Display *display = XtDisplay(widget);
    Atom targets = XInternAtom(display, "TARGETS", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom textAtom = XInternAtom(display, "TEXT", False);
    if (*target == targets) {
        Atom *offered = reinterpret_cast<Atom *>(XtMalloc(4 * sizeof(Atom)));
        offered[0] = targets;
        offered[1] = utf8;
        offered[2] = XA_STRING;
        offered[3] = textAtom;
        *type = XA_ATOM;
        *value = offered;
        *length = 4;
        *format = 32;
        return True;
    }
    if (*target != utf8 && *target != XA_STRING && *target != textAtom)
        return False;
    char *bytes = XtMalloc(text.size() + 1);
    memcpy(bytes, text.c_str(), text.size() + 1);
    *type = *target == textAtom ? XA_STRING : *target;
    *value = bytes;
    *length = text.size();
    *format = 8;
    converted = true;
    return True;
}
} // namespace paste

/* Pastes a text into the program's destination field with a middle click, the
 * way a user brings in a text selected elsewhere. */
static bool PasteDestination(InstallerRun &run, const std::string &text)
{
    xtest::Session &session = xtest::OpenSession();
    paste::text = text;
    paste::converted = false;
    if (!XtOwnSelection(session.shell, XA_PRIMARY, CurrentTime, paste::Convert, nullptr,
                        nullptr)) {
        ADD_FAILURE() << "the test cannot own the selection";
        return false;
    }
    xtest::DrainEvents();
    Window field = run.Screen().DestinationField();
    if (!field || !blackbox::ClickWindow(field, 2))
        return false;
    bool taken = xtest::WaitUntil([] { return paste::converted; }, 5000);
    xtest::DrainEvents();
    return taken;
}

TEST_P(FaultInjectionTest, ShowsItsMessageKeepsRunningAndWritesOnlyTheDestination)
{
    const FaultCase &c = Cases()[GetParam()];
    SCOPED_TRACE(c.label);
    Scene scene;
    c.prepare(scene, *small_, *large_);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(fixtures::PathExists(scene.package));
    /* Root installs only where no other user can change the way to the
     * destination: its destinations' parent is root's. */
    if (!scene.asNobody) {
        ASSERT_EQ(0, chown((scene / "out").c_str(), 0, 0));
    }
    std::vector<std::string> before = ListTree(scene);

    StartOptions options;
    options.argv = {scene.package};
    options.workingDirectory = scene / "work";
    options.setEnv = {{"HOME", scene / "home"}, {"TMPDIR", scene / "tmp"}, {"PATH", scene.path}};
    options.asNobody = scene.asNobody;
    /* The run's own package is not used: argv names the scene's. */
    InstallerRun run(small_->built, options);
    ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
    e2e::Key(XK_Return);
    ASSERT_TRUE(run.WaitForPage(2));
    if (scene.pasteDestination) {
        ASSERT_TRUE(run.TypeDestination(""));
        /* Whether the field kept the newline shows in where the product lands. */
        ASSERT_TRUE(PasteDestination(run, scene.destination)) << "the paste was not taken";
    } else {
        /* The parent's path through the shared typing, the name verbatim. */
        size_t slash = scene.destination.rfind('/');
        ASSERT_TRUE(run.TypeDestination(scene.destination.substr(0, slash + 1)));
        TypeVerbatim(scene.destination.substr(slash + 1));
    }
    ASSERT_TRUE(run.Click("page2finish"));

    bool seedWritten = false;
    if (c.outcome == Outcome::HandedOff) {
        e2e::LauncherRecord record;
        ASSERT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
        /* Read whole: a destination may hold a newline, which splits its record line. */
        std::string text = fixtures::ReadFile(run.RecordPath());
        EXPECT_NE(std::string::npos, text.find("\narg0=" + scene.destination + "/vontar\n"))
            << text;
        EXPECT_EQ("inst", record.values["arg1"]);
        EXPECT_NE(std::string::npos, text.find("\ncwd=" + scene.destination + "\n")) << text;
        EXPECT_EQ(c.seedWritten ? "present" : "absent", record.values["seed"]);
        EXPECT_TRUE(run.Process().WaitExit(10000));
        if (!scene.product.empty()) {
            std::string difference;
            EXPECT_TRUE(e2e::SameTree(scene.product, scene.destination, &difference))
                << difference;
        }
        seedWritten = c.seedWritten;
    } else {
        std::string message = c.message;
        size_t at = message.find("{destination}");
        if (at != std::string::npos)
            message.replace(at, 13, scene.destination);
        EXPECT_TRUE(run.WaitForError(message, 60000)) << run.Process().Stderr();
        ASSERT_TRUE(run.DismissError());
        EXPECT_EQ(c.outcome == Outcome::RefusedOnPage2 ? 2 : 3, run.ShownPage());
        EXPECT_TRUE(run.Process().Running());
        EXPECT_FALSE(fixtures::PathExists(run.RecordPath())) << "the launcher was started";
        if (c.outcome == Outcome::RefusedOnPage2) {
            EXPECT_FALSE(fixtures::PathExists(scene.destination)) << "created before refusing";
        }
    }

    for (const std::string &path : scene.mustNotExist) {
        EXPECT_FALSE(fixtures::PathExists(path)) << path;
    }
    for (const std::string &path : scene.mustExistInside) {
        EXPECT_TRUE(fixtures::PathExists(scene.destination + "/" + path)) << path;
    }

    std::vector<std::string> after = ListTree(scene);
    if (seedWritten) {
        auto seed = std::find_if(after.begin(), after.end(), [](const std::string &entry) {
            return entry.compare(0, 5 + sizeof seedFileName, "home/" + std::string(seedFileName) +
                                                                 " ") == 0;
        });
        ASSERT_NE(after.end(), seed) << "no seed file in the home directory";
        after.erase(seed);
    }
    std::vector<std::string> added, removed;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::back_inserter(removed));
    EXPECT_TRUE(added.empty() && removed.empty())
        << "outside the destination, added: " << testing::PrintToString(added)
        << " removed: " << testing::PrintToString(removed);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultInjectionTest, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             std::string name;
                             bool upper = true;
                             for (const char *p = Cases()[info.param].label; *p; ++p) {
                                 if (isalnum(static_cast<unsigned char>(*p))) {
                                     name += upper ? char(toupper(*p)) : *p;
                                     upper = false;
                                 } else {
                                     upper = true;
                                 }
                             }
                             return name;
                         });
