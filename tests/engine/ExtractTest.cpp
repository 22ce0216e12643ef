/* ExtractTest.cpp: Extract in process, on a real progress bar and real child
 * programs: the bytes that reach bunzip2, the progress after every chunk, the
 * window serviced in the middle of an extraction, and every failure. */
#include <gtest/gtest.h>

#include "DialogMessage.h"
#include "Installer.h"
#include "PackageFixtures.h"
#include "PackageReader.h"
#include "XTestSupport.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/DrawingA.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using fixtures::TempDir;

namespace {

const char seedName[] = ".Kestrune_LumbrixSDK_60";
const char seedBytes[] = "Bandwidth=10485800\nMaxBandwidth=10485800\n";
const char failedMessage[] =
    "Installation failed.  Perhaps the destination directory is unwriteable or you\n"
    "are out of disk space?\n";
const char launcherScript[] = "#!/bin/sh\necho launched\n";

/* Values of progressPercent seen once per event pump: an input source that is
 * always ready (/dev/null) is serviced once each time Extract pumps. */
std::vector<float> pumpedPercents;
int alwaysReady = -1;
XtInputId pumpWatch = 0;

void NotePump(XtPointer, int *, XtInputId *) noexcept
{
    pumpedPercents.push_back(progressPercent);
}

/* Percentages seen by the bar's expose callback and by a key handler. */
std::vector<float> exposePercents, keyPercents;

void DrawAndNoteExpose(Widget w, XtPointer clientData, XtPointer callData) noexcept
{
    exposePercents.push_back(progressPercent);
    DrawProgress(w, clientData, callData);
}

void NoteKey(Widget, XtPointer, XEvent *, Boolean *) noexcept
{
    keyPercents.push_back(progressPercent);
}

std::string FindProgram(const char *name)
{
    fixtures::RunResult found = fixtures::Run({"sh", "-c", std::string("command -v ") + name});
    std::string path = found.out.substr(0, found.out.find('\n'));
    return path.empty() ? name : path;
}

/* A product archive whose bzip2 payload is at least `minimum` bytes and whose
 * size leaves `remainder` bytes in its last 8192-byte chunk. The noise file
 * is grown or shrunk until the compressed size lands there. */
std::string PayloadWithRemainder(size_t minimum, size_t remainder)
{
    long long noise = (long long)minimum;
    unsigned seed = 3;
    for (int attempt = 0; attempt < 2000; attempt++) {
        std::string payload = fixtures::Bzip2(fixtures::TarArchive({
            {"vontar", launcherScript, 0775},
            {"data", "", 0755, '5'},
            {"data/noise.bin", fixtures::NoiseBytes(size_t(noise), seed), 0644},
        }));
        long long error = (long long)remainder - (long long)(payload.size() % 8192);
        if (error > 4096)
            error -= 8192;
        if (error <= -4096)
            error += 8192;
        if (error == 0 && payload.size() >= minimum)
            return payload;
        /* The size wobbles by a few dozen bytes from one noise length to the
         * next while it grows: scan upwards from a little below the aim; after
         * passing it, try other noise from a little below again. */
        if (error > 64) {
            noise += error * 2 / 3;
        } else if (error < 0) {
            noise += error - 40;
            seed++;
        } else {
            noise += 1;
        }
        if (noise < (long long)minimum)
            noise += 8192;
    }
    ADD_FAILURE() << "no payload of the wanted size found";
    return std::string();
}

std::string ProductPayload(size_t noise)
{
    return fixtures::Bzip2(fixtures::TarArchive({
        {"vontar", launcherScript, 0775},
        {"data", "", 0755, '5'},
        {"data/noise.bin", fixtures::NoiseBytes(noise, 5), 0644},
        {"README", "Read me.\n", 0644},
    }));
}

class ExtractTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xtest::Session &session = xtest::OpenSession();
        appContext = session.app;
        toplevel = xtest::CreateTestShell("extract", 420, 40);
        progressBar = XtVaCreateManagedWidget("page3progressbar", xmDrawingAreaWidgetClass,
                                              toplevel, XmNwidth, 400, XmNheight, 20, nullptr);
        XtAddCallback(progressBar, XmNexposeCallback, DrawAndNoteExpose, nullptr);
        XtAddEventHandler(progressBar, KeyPressMask, False, NoteKey, nullptr);
        errorDialog = XmCreateErrorDialog(toplevel, const_cast<char *>("ErrorDialog"), nullptr, 0);
        XtRealizeWidget(toplevel);
        XtMapWidget(toplevel);
        progressGC = XCreateGC(session.display, XtWindow(toplevel), 0, nullptr);
        ASSERT_TRUE(xtest::WaitForViewable(progressBar));
        alwaysReady = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }

    void SetUp() override
    {
        savedDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        savedPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
        savedHome = getenv("HOME") ? getenv("HOME") : "";
        realBunzip2 = FindProgram("bunzip2");
        realTar = FindProgram("tar");
        work.reset(new TempDir("extract"));
        home = *work / "home";
        destination = *work / "destination";
        bin = *work / "bin";
        for (const std::string &d : {home, destination, bin})
            mkdir(d.c_str(), 0755);
        setenv("HOME", home.c_str(), 1);
        setenv("VONTARO_PIPE_RECORD", (*work / "received").c_str(), 1);

        /* A bunzip2 first on PATH that keeps what it is fed and how its
         * signals were set up, then hands the bytes to the real one. */
        fixtures::WriteFile(bin + "/bunzip2",
                            "#!/bin/sh\n"
                            "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status >\"$VONTARO_PIPE_RECORD.sigign\"\n"
                            "tee \"$VONTARO_PIPE_RECORD\" | " + realBunzip2 + "\n",
                            0755);
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);

        XmString empty = XmStringCreateLocalized(const_cast<char *>(""));
        XtVaSetValues(errorDialog, XmNmessageString, empty, nullptr);
        XmStringFree(empty);
        XtUnmanageChild(errorDialog);
        xtest::DrainEvents();
        progressPercent = 0;
        lastFillWidth = -1;
        pumpedPercents.clear();
        exposePercents.clear();
        keyPercents.clear();
    }

    void TearDown() override
    {
        if (pumpWatch)
            XtRemoveInput(pumpWatch);
        pumpWatch = 0;
        if (fchdir(savedDirectory) != 0)
            ADD_FAILURE() << "cannot return to the test's directory";
        close(savedDirectory);
        setenv("PATH", savedPath.c_str(), 1);
        setenv("HOME", savedHome.c_str(), 1);
        unsetenv("VONTARO_PIPE_RECORD");
        work.reset();
    }

public:
    /* Runs Extract on the package with the destination, as Install would. */
    bool RunExtract(const std::string &package, const std::string &target)
    {
        static std::string packagePath;
        static char *argv[2];
        packagePath = package;
        argv[0] = packagePath.data();
        savedArgv = argv;
        pumpWatch = XtAppAddInput(appContext, alwaysReady, XtPointer(XtInputReadMask), NotePump,
                                  nullptr);
        bool result = Extract(XtNewString(target.c_str()));
        XtRemoveInput(pumpWatch);
        pumpWatch = 0;
        return result;
    }

    std::string ShownMessage()
    {
        if (!XtIsManaged(errorDialog))
            return std::string();
        return DialogMessage(errorDialog);
    }

    std::string WorkingDirectory()
    {
        char buffer[4096];
        return getcwd(buffer, sizeof buffer) ? buffer : "";
    }

    std::string Package(const std::string &payload, const std::string &trailer)
    {
        std::string path = *work / "package";
        fixtures::WritePackage(path, fixtures::FakeImage(), payload, trailer);
        return path;
    }

    std::unique_ptr<TempDir> work;
    std::string home, destination, bin, realBunzip2, realTar, savedPath, savedHome;
    int savedDirectory = -1;
};

/* ---- Success: exact bytes, chunk accounting, hand-off state ---- */

struct SuccessCase {
    const char *name;
    std::function<std::string()> payload;
    bool relativePackagePath;
    bool homeUnset;
};

/* Test names show the case's name rather than its bytes. */
void PrintTo(const SuccessCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExtractSuccessTest : public ExtractTest, public testing::WithParamInterface<SuccessCase> {};

TEST_P(ExtractSuccessTest, SendsExactlyThePayloadAndEndsAtOneHundred)
{
    const SuccessCase &c = GetParam();
    std::string payload = c.payload();
    ASSERT_FALSE(payload.empty());
    std::string trailer = fixtures::Trailer(payload.size());
    std::string package = Package(payload, trailer);
    std::string packageArgument = package;
    if (c.relativePackagePath) {
        ASSERT_EQ(0, chdir(work->Path().c_str()));
        packageArgument = "package";
    }
    if (c.homeUnset)
        unsetenv("HOME");

    ASSERT_TRUE(RunExtract(packageArgument, destination)) << ShownMessage();

    EXPECT_EQ("", ShownMessage());
    EXPECT_EQ(payload, fixtures::ReadFile(*work / "received"));
    EXPECT_EQ(launcherScript, fixtures::ReadFile(destination + "/vontar"));
    EXPECT_EQ(0, access((destination + "/vontar").c_str(), X_OK));
    EXPECT_EQ(destination, WorkingDirectory());
    bool seedExists = false;
    std::string seed = fixtures::ReadFile(home + "/" + seedName, &seedExists);
    EXPECT_EQ(!c.homeUnset, seedExists);
    if (!c.homeUnset) {
        EXPECT_EQ(seedBytes, seed);
    }

    /* One pump per chunk read, trailer chunks included; the payload bytes
     * sent so far over S after each. */
    size_t total = payload.size() + trailer.size();
    std::vector<float> expected;
    for (size_t read = 8192;; read += 8192) {
        double sent = double(std::min(read, payload.size()));
        expected.push_back(float(sent / double(payload.size()) * 100.0));
        if (read >= total)
            break;
    }
    EXPECT_EQ(expected, pumpedPercents);
    ASSERT_FALSE(pumpedPercents.empty());
    EXPECT_EQ(100.0f, pumpedPercents.back());
    EXPECT_EQ(100.0f, progressPercent);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, ExtractSuccessTest,
    testing::Values(
        SuccessCase{"Ordinary", [] { return ProductPayload(30000); }, false, false},
        /* The last chunk holds only the trailer: nothing written, yet one more pump. */
        SuccessCase{"MultipleOfChunk", [] { return PayloadWithRemainder(40000, 0); }, false, false},
        /* The trailer begins in one chunk and ends in the next. */
        SuccessCase{"TrailerAcrossChunks", [] { return PayloadWithRemainder(40000, 8189); }, false,
                    false},
        /* Found before the change of directory. */
        SuccessCase{"RelativePackagePath", [] { return ProductPayload(1000); }, true, false},
        SuccessCase{"HomeUnset", [] { return ProductPayload(1000); }, false, true}),
    [](const testing::TestParamInfo<SuccessCase> &info) { return std::string(info.param.name); });

TEST_F(ExtractTest, ChildrenStartWithDefaultPipeSignalAndItIsRestored)
{
    struct sigaction before;
    sigaction(SIGPIPE, nullptr, &before);
    ASSERT_EQ(SIG_DFL, before.sa_handler);

    std::string payload = ProductPayload(100000);
    ASSERT_TRUE(RunExtract(Package(payload, fixtures::Trailer(payload.size())), destination))
        << ShownMessage();

    std::string mask = fixtures::ReadFile(*work / "received.sigign");
    ASSERT_FALSE(mask.empty());
    unsigned long long ignored = std::stoull(mask, nullptr, 16);
    EXPECT_EQ(0u, ignored & (1ull << (SIGPIPE - 1))) << "SigIgn " << mask;

    struct sigaction after;
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(SIG_DFL, after.sa_handler);
}

/* ---- The window is serviced while the copy is under way ---- */

/* bunzip2 waits at a gate until the test has made a real Expose on the bar
 * and a real key press; by then Extract is blocked on a full pipe with most
 * of the payload unsent, so both must be dispatched by its own pump. */
TEST_F(ExtractTest, ExposeAndKeyPressAreDispatchedDuringExtraction)
{
    std::string gate = *work / "gate";
    ASSERT_EQ(0, mkfifo(gate.c_str(), 0600));
    setenv("VONTARO_GATE", gate.c_str(), 1);
    fixtures::WriteFile(bin + "/bunzip2",
                        "#!/bin/sh\ntimeout 60 head -n 1 \"$VONTARO_GATE\" >/dev/null\nexec " +
                            realBunzip2 + "\n",
                        0755);
    std::string payload = ProductPayload(1 << 20);
    std::string package = Package(payload, fixtures::Trailer(payload.size()));

    Display *display = XtDisplay(progressBar);
    int rootX = 0, rootY = 0;
    xtest::RootPoint(progressBar, 0, 0, &rootX, &rootY);
    XSetInputFocus(display, XtWindow(progressBar), RevertToParent, CurrentTime);
    XSync(display, False);
    exposePercents.clear();

    pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        /* The gate opens for writing once bunzip2 waits at it; a minute at most. */
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 6000; tries++) {
            fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                usleep(10000);
        }
        Display *own = XOpenDisplay(nullptr);
        if (fd < 0 || !own)
            _exit(2);
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        Window cover = XCreateWindow(own, DefaultRootWindow(own), rootX, rootY, 400, 20, 0,
                                     CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect, &attributes);
        XMapRaised(own, cover);
        XSync(own, False);
        XUnmapWindow(own, cover);
        KeyCode key = XKeysymToKeycode(own, XK_a);
        XTestFakeKeyEvent(own, key, True, CurrentTime);
        XTestFakeKeyEvent(own, key, False, CurrentTime);
        XSync(own, False);
        XCloseDisplay(own);
        ssize_t written = write(fd, "go\n", 3);
        close(fd);
        _exit(written == 3 ? 0 : 3);
    }

    bool result = RunExtract(package, destination);
    int status = 0;
    ASSERT_EQ(helper, waitpid(helper, &status, 0));
    unsetenv("VONTARO_GATE");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "helper status " << status;
    EXPECT_TRUE(result) << ShownMessage();

    ASSERT_FALSE(exposePercents.empty());
    EXPECT_GT(exposePercents.front(), 0.0f);
    EXPECT_LT(exposePercents.front(), 100.0f);
    ASSERT_FALSE(keyPercents.empty());
    EXPECT_GT(keyPercents.front(), 0.0f);
    EXPECT_LT(keyPercents.front(), 100.0f);
}

/* A timer that falls due while no X event arrives must not stall the copy. */
TEST_F(ExtractTest, DueTimerWithoutXEventsDoesNotStallTheCopy)
{
    int fired = 0;
    XtAppAddTimeOut(
        appContext, 0, [](XtPointer data, XtIntervalId *) { ++*static_cast<int *>(data); },
        &fired);
    std::string payload = ProductPayload(200000);
    EXPECT_TRUE(RunExtract(Package(payload, fixtures::Trailer(payload.size())), destination));
    EXPECT_EQ(1, fired);
}

/* The package file ends early, cut while the copy reads it: its own message,
 * although bunzip2 then fails too on the stream cut short. Far more payload
 * than the pipe holds, so most of it is still to be read when bunzip2's
 * wrapper cuts the file before it reads anything. */
TEST_F(ExtractTest, PackageCutShortWhileReadIsReportedAsSuchThoughTheUnpackingFailsToo)
{
    std::string payload = ProductPayload(4 << 20);
    std::string package = Package(payload, fixtures::Trailer(payload.size()));
    size_t cut = fixtures::FakeImage().size() + payload.size() / 2;
    fixtures::WriteFile(bin + "/bunzip2",
                        "#!/bin/sh\ntruncate -s " + std::to_string(cut) + " '" + package +
                            "'\nexec " + realBunzip2 + "\n",
                        0755);

    EXPECT_FALSE(RunExtract(package, destination));

    EXPECT_EQ("Installation failed: the package file could not be read to its end.",
              ShownMessage());
    struct stat info;
    ASSERT_EQ(0, stat(package.c_str(), &info));
    EXPECT_EQ(off_t(cut), info.st_size) << "the package was not cut";
    EXPECT_FALSE(fixtures::PathExists(home + "/" + seedName));
}

/* ---- Failures: the message, the result, the files, no seed file ---- */

struct FailureCase {
    const char *name;
    /* Prepares the package, the destination and PATH; returns the package path. */
    std::function<std::string(ExtractTest &, std::string *target)> prepare;
    std::function<std::string(const std::string &target)> message;
    bool entersDestination;  /* the working directory is the destination afterwards */
    bool pipelineStarts;
};

/* Test names show the case's name rather than its bytes. */
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExtractFailureTest : public ExtractTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ExtractFailureTest, ShowsTheMessageAndWritesNoSeedFile)
{
    const FailureCase &c = GetParam();
    std::string target = destination;
    std::string package = c.prepare(*this, &target);
    std::string before = WorkingDirectory();

    EXPECT_FALSE(RunExtract(package, target));

    EXPECT_EQ(c.message(target), ShownMessage());
    EXPECT_FALSE(fixtures::PathExists(home + "/" + seedName));
    EXPECT_EQ(c.pipelineStarts, fixtures::PathExists(*work / "received"));
    EXPECT_EQ(c.entersDestination ? target : before, WorkingDirectory());
    if (!c.pipelineStarts) {
        /* Nothing unpacked anywhere: neither in the destination nor here. */
        EXPECT_FALSE(fixtures::PathExists(destination + "/vontar"));
        EXPECT_FALSE(fixtures::PathExists(WorkingDirectory() + "/vontar"));
    } else {
        EXPECT_EQ(100.0f, progressPercent);
    }
}

std::string ChdirMessage(const std::string &target)
{
    return "Can not change into the destination directory " + target;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExtractFailureTest,
    testing::Values(
        /* bunzip2 gives up at once; the later writes meet a closed pipe. */
        FailureCase{"NotBzip2",
                    [](ExtractTest &t, std::string *) {
                        std::string junk = fixtures::NoiseBytes(1 << 20, 9);
                        return t.Package(
                            junk, fixtures::Trailer(junk.size()));
                    },
                    [](const std::string &) { return std::string(failedMessage); }, true, true},
        /* Cut after the archive's end: tar alone would report success. */
        FailureCase{"TruncatedStream",
                    [](ExtractTest &t, std::string *) {
                        std::string payload = ProductPayload(50000);
                        payload.resize(payload.size() - 40);
                        return t.Package(
                            payload, fixtures::Trailer(payload.size()));
                    },
                    [](const std::string &) { return std::string(failedMessage); }, true, true},
        FailureCase{"Bzip2OfNotTar",
                    [](ExtractTest &t, std::string *) {
                        std::string payload = fixtures::Bzip2(std::string(30000, 'x'));
                        return t.Package(
                            payload, fixtures::Trailer(payload.size()));
                    },
                    [](const std::string &) { return std::string(failedMessage); }, true, true},
        /* tar may not write more than 16 blocks of 512 bytes: a full disk. */
        FailureCase{"DiskFull",
                    [](ExtractTest &t, std::string *) {
                        ExtractTest &f = t;
                        fixtures::WriteFile(f.bin + "/tar",
                                            "#!/bin/sh\nulimit -f 16\nexec " + f.realTar +
                                                " \"$@\"\n",
                                            0755);
                        std::string payload = ProductPayload(100000);
                        return f.Package(payload, fixtures::Trailer(payload.size()));
                    },
                    [](const std::string &) { return std::string(failedMessage); }, true, true},
        FailureCase{"Bunzip2Missing",
                    [](ExtractTest &t, std::string *) {
                        ExtractTest &f = t;
                        std::string payload = ProductPayload(1000);
                        std::string only = *f.work / "onlytar";
                        mkdir(only.c_str(), 0755);
                        symlink(f.realTar.c_str(), (only + "/tar").c_str());
                        setenv("PATH", only.c_str(), 1);
                        return f.Package(payload, fixtures::Trailer(payload.size()));
                    },
                    [](const std::string &) {
                        return std::string("Can not start the program bunzip2 that unpacks the "
                                           "product: No such file or directory.\nPlease make "
                                           "sure that bunzip2 and tar are installed.");
                    }, true, false},
        FailureCase{"DestinationIsAFile",
                    [](ExtractTest &t, std::string *target) {
                        ExtractTest &f = t;
                        *target = *f.work / "plain-file";
                        fixtures::WriteFile(*target, "not a directory\n");
                        std::string payload = ProductPayload(1000);
                        return f.Package(payload, fixtures::Trailer(payload.size()));
                    },
                    ChdirMessage, false, false},
        /* Install creates the destination; Extract never makes one. */
        FailureCase{"DestinationMissing",
                    [](ExtractTest &t, std::string *target) {
                        ExtractTest &f = t;
                        *target = *f.work / "missing";
                        std::string payload = ProductPayload(1000);
                        return f.Package(payload, fixtures::Trailer(payload.size()));
                    },
                    ChdirMessage, false, false},
        FailureCase{"MalformedTrailer",
                    [](ExtractTest &t, std::string *) {
                        return t.Package(ProductPayload(1000),
                                                                           "\n-7\n");
                    },
                    [](const std::string &) {
                        return std::string(PackageFaultText(PACKAGE_NEGATIVE_SIZE));
                    }, false, false},
        FailureCase{"EmptyPayload",
                    [](ExtractTest &t, std::string *) {
                        return t.Package("", "\n0\n");
                    },
                    [](const std::string &) {
                        return std::string(PackageFaultText(PACKAGE_EMPTY_PAYLOAD));
                    }, false, false},
        FailureCase{"PackageMissing",
                    [](ExtractTest &t, std::string *) {
                        return *t.work / "no-such-package";
                    },
                    [](const std::string &) {
                        return std::string(PackageFaultText(PACKAGE_UNREADABLE));
                    }, false, false}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

/* As an ordinary user, into a directory that user cannot write: the real
 * extraction driver run as nobody. */
TEST(ExtractAsNobody, UnwritableDestinationFailsWithoutSeedFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the driver as nobody";
    TempDir work("nobody");
    std::string destination = work / "destination", home = work / "home";
    mkdir(destination.c_str(), 0755);
    mkdir(home.c_str(), 0777);
    chmod(home.c_str(), 0777);
    std::string payload = ProductPayload(1000);
    fixtures::WritePackage(work / "package", fixtures::FakeImage(), payload,
                           fixtures::Trailer(payload.size()));

    fixtures::RunOptions options;
    options.asNobody = true;
    options.setEnv = {{"HOME", home}};
    fixtures::RunResult run =
        fixtures::Run({VONTARO_BUILD_DIR "/extract-driver", work / "package", destination}, options);

    EXPECT_EQ(1, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("result=0\n"));
    EXPECT_NE(std::string::npos, run.out.find(std::string("message:\n") + failedMessage)) << run.out;
    EXPECT_FALSE(fixtures::PathExists(destination + "/vontar"));
    EXPECT_FALSE(fixtures::PathExists(home + "/" + seedName));
}

} // namespace
