/* StartEnvironmentTest.cpp: whole installations through the real window from
 * the environments that desktops and scripts start a package in: signals
 * ignored or blocked (nohup, "trap ''", a script's background job, SIGCHLD
 * ignored), a search path with relative entries while programs called bunzip2
 * and tar wait in the destination, home directories of every length, standard
 * streams closed. The
 * unpacking programs are wrapped by scripts on PATH that record the signals
 * they started with before they run the real ones. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

namespace {

const char seedContent[] = "Bandwidth=10485800\nMaxBandwidth=10485800\n";

/* The largest value one environment variable can carry: the kernel takes
 * strings of at most 128 KiB, "HOME=" and the terminator included. */
const size_t largestHome = 131072 - sizeof "HOME=";

struct StartEnvironment {
    const char *label;
    std::vector<int> ignored;   /* signals the installer starts with ignored */
    std::vector<int> blocked;   /* its signal mask */
    const char *path;           /* PATH; {bin} is the directory of the wrappers */
    bool trapsInDestination;    /* executables called bunzip2 and tar in the destination */
    size_t homeLength;          /* 0: an ordinary home; otherwise HOME is this long */
    bool homeExists;            /* the long HOME is a real directory */
};

/* A signal set as /proc shows it: bit n-1 for signal n. */
unsigned long long Mask(const std::vector<int> &signals, int without = 0)
{
    unsigned long long mask = 0;
    for (int signalNumber : signals)
        if (signalNumber != without)
            mask |= 1ull << (signalNumber - 1);
    return mask;
}

unsigned long long Hex(const std::string &text)
{
    return text.empty() ? ~0ull : std::stoull(text, nullptr, 16);
}

/* The interpreter of the recording scripts (tests/support/signal-recorder.cpp),
 * where nobody, who runs the installer here, can reach it. */
std::string SignalRecorder()
{
    return fixtures::ReachableByNobody(VONTARO_SIGNAL_RECORDER);
}

/* A script on PATH that records the signals it was started with and then
 * becomes the real program. */
void WriteRecordingProgram(const std::string &bin, const std::string &name)
{
    fixtures::RunResult found = fixtures::Run({"sh", "-c", "command -v " + name});
    std::string real = found.out.substr(0, found.out.find('\n'));
    ASSERT_FALSE(real.empty()) << name << " is not installed";
    fixtures::WriteFile(bin + "/" + name,
                        "#!" + SignalRecorder() + " " + real + "\n", 0755);
}

/* The SigIgn and SigBlk masks a recording program wrote. */
void ReadSignals(const std::string &path, unsigned long long *ignored,
                 unsigned long long *blocked)
{
    std::string text = fixtures::ReadFile(path);
    auto field = [&text](const char *key) {
        size_t at = text.find(key);
        if (at == std::string::npos)
            return std::string();
        at += std::string(key).size();
        while (at < text.size() && (text[at] == '\t' || text[at] == ' '))
            ++at;
        return text.substr(at, text.find('\n', at) - at);
    };
    *ignored = Hex(field("SigIgn:"));
    *blocked = Hex(field("SigBlk:"));
}

/* The signals this test runs with ignored: a started program inherits them
 * on top of those a case ignores (a test runner may leave some ignored,
 * among them signals the C library keeps for itself and cannot reset). */
unsigned long long OwnIgnoredSignals()
{
    unsigned long long ignored = 0, blocked = 0;
    ReadSignals("/proc/self/status", &ignored, &blocked);
    return ignored;
}

/* A path of exactly length bytes below base, made of directories of at most
 * 200 bytes each. */
std::string LongPath(const std::string &base, size_t length)
{
    std::string path = base;
    while (path.size() < length) {
        size_t part = std::min<size_t>(200, length - path.size() - 1);
        if (part == 0) {
            path += 'h';
            break;
        }
        path += "/" + std::string(part, 'h');
    }
    return path;
}

/* The test product's recording launcher, wrapped so that the signals it
 * starts with are recorded before its shell runs it. */
std::string WrappedLauncher()
{
    return "#!" + SignalRecorder() + " +/bin/sh\n" +
           fixtures::ReadFile(fixtures::RecordingLauncherPath());
}

class StartEnvironmentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        package_ = std::make_unique<e2e::TestPackage>(20000, WrappedLauncher());
    }
    static void TearDownTestSuite() { package_.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(package_->built) << package_->error;
        if (geteuid() != 0)
            GTEST_SKIP() << "runs the installer as nobody, which needs root";
    }
    static inline std::unique_ptr<e2e::TestPackage> package_;
};

TEST_F(StartEnvironmentTest, EveryStartEnvironmentInstallsAndPassesItsSignalsOn)
{
    const StartEnvironment cases[] = {
        {"plain start", {}, {}, "{bin}:/usr/bin:/bin", false, 0, false},
        {"under nohup: SIGHUP ignored", {SIGHUP}, {}, "{bin}:/usr/bin:/bin", false, 0, false},
        {"background job of a script: SIGINT and SIGQUIT ignored", {SIGINT, SIGQUIT}, {},
         "{bin}:/usr/bin:/bin", false, 0, false},
        {"SIGCHLD ignored", {SIGCHLD}, {}, "{bin}:/usr/bin:/bin", false, 0, false},
        {"SIGCHLD ignored and blocked, SIGHUP ignored", {SIGCHLD, SIGHUP}, {SIGCHLD},
         "{bin}:/usr/bin:/bin", false, 0, false},
        {"SIGPIPE ignored and blocked", {SIGPIPE}, {SIGPIPE}, "{bin}:/usr/bin:/bin", false, 0,
         false},
        {"signals blocked", {}, {SIGHUP, SIGINT, SIGTERM, SIGUSR1}, "{bin}:/usr/bin:/bin", false,
         0, false},
        {"dot first on PATH, programs in the destination", {}, {}, ".:{bin}:/usr/bin:/bin", true,
         0, false},
        {"empty entry on PATH, programs in the destination", {}, {}, ":{bin}::/usr/bin:/bin",
         true, 0, false},
        {"HOME of 900 bytes", {}, {}, "{bin}:/usr/bin:/bin", false, 900, true},
        {"HOME of 1100 bytes", {}, {}, "{bin}:/usr/bin:/bin", false, 1100, true},
        {"HOME of 5000 bytes", {}, {}, "{bin}:/usr/bin:/bin", false, 5000, false},
        {"HOME of 128 KiB", {SIGHUP}, {}, "{bin}:/usr/bin:/bin", false, largestHome, false},
    };
    for (const StartEnvironment &c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::TempDir area("e2e-start");
        std::string bin = area / "bin", records = area / "records", spot = area / "spot";
        fixtures::MakeDirectories(bin, 0755);
        e2e::MakeNobodyDirectory(records, 0777);
        e2e::MakeNobodyDirectory(spot);
        std::string recordBase = records + "/signals";
        WriteRecordingProgram(bin, "bunzip2");
        WriteRecordingProgram(bin, "tar");
        std::string searchPath = c.path;
        searchPath.replace(searchPath.find("{bin}"), 5, bin);

        std::string home;
        if (c.homeLength > 0) {
            home = LongPath(area.Path() + "/home", c.homeLength);
            ASSERT_EQ(c.homeLength, home.size());
            if (c.homeExists) {
                fixtures::MakeDirectories(home, 0755);
                e2e::MakeNobodyDirectory(home);
            }
        }

        StartOptions options;
        options.asNobody = true;
        options.ignoredSignals = c.ignored;
        options.blockedSignals = c.blocked;
        options.setEnv = {{"PATH", searchPath}, {"VONTARO_SIGNAL_RECORD", recordBase}};
        if (!home.empty())
            options.setEnv.push_back({"HOME", home});
        InstallerRun run(*package_, options);
        if (home.empty())
            home = run.Home();
        /* The home suggestion is left out when it does not fit its entry. */
        bool homeSuggested = home.size() + sizeof "/Vontaro7" <= 1024 &&
                             (c.homeLength == 0 || c.homeExists);
        std::string destination = homeSuggested ? home + "/Vontaro7" : spot + "/Vontaro7";
        std::string trapRecord = area / "trap-ran";
        if (c.trapsInDestination) {
            e2e::MakeNobodyDirectory(destination);
            for (const char *name : {"bunzip2", "tar"})
                fixtures::WriteFile(destination + "/" + name,
                                    "#!/bin/sh\necho \"$0\" >>'" + trapRecord + "'\nexit 1\n",
                                    0755);
        }

        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
        if (homeSuggested) {
            e2e::Key(XK_Return);
        } else {
            ASSERT_TRUE(run.TypeDestination(destination));
            ASSERT_TRUE(run.Click("page2finish"));
        }

        LauncherRecord record;
        ASSERT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
        EXPECT_EQ(std::to_string(run.Process().Pid()), record.values["pid"]);
        EXPECT_EQ("1", record.values["argc"]);
        EXPECT_EQ(destination + "/vontar", record.values["arg0"]);
        EXPECT_EQ("inst", record.values["arg1"]);
        EXPECT_EQ(destination, record.values["cwd"]);
        /* The launcher gets the signals as the installer got them, SIGPIPE
         * alone at its default action and unblocked. */
        unsigned long long launcherIgnored = 0, launcherBlocked = 0;
        ReadSignals(recordBase + ".vontar", &launcherIgnored, &launcherBlocked);
        EXPECT_EQ((Mask(c.ignored) | OwnIgnoredSignals()) & ~Mask({SIGPIPE}), launcherIgnored);
        EXPECT_EQ(Mask(c.blocked, SIGPIPE), launcherBlocked);
        bool seedWritable = c.homeLength == 0 || c.homeExists;
        EXPECT_EQ(seedWritable ? "present" : "absent", record.values["seed"]);
        if (seedWritable) {
            EXPECT_EQ(seedContent, record.seed);
        }
        ASSERT_TRUE(run.Process().WaitExit(10000));
        EXPECT_EQ(0, run.Process().ExitStatus()) << run.Process().Stderr();

        /* bunzip2 and tar as a shell pipeline would run them: the found ones,
         * with the installer's signals, SIGPIPE at default and unblocked. */
        for (const char *name : {"bunzip2", "tar"}) {
            SCOPED_TRACE(name);
            unsigned long long ignored = 0, blocked = 0;
            ReadSignals(recordBase + "." + name, &ignored, &blocked);
            EXPECT_EQ((Mask(c.ignored) | OwnIgnoredSignals()) & ~Mask({SIGPIPE}), ignored);
            EXPECT_EQ(Mask(c.blocked, SIGPIPE), blocked);
        }
        EXPECT_FALSE(fixtures::PathExists(trapRecord)) << fixtures::ReadFile(trapRecord);

        for (const char *file : {"README", "share/data.bin", "bin/tool", "vontar"})
            EXPECT_EQ(fixtures::ReadFile(package_->product + "/" + file),
                      fixtures::ReadFile(destination + "/" + file))
                << file;
    }
}

} // namespace

namespace {

/* Started with standard streams closed and an option the toolkit warns about
 * on standard error: the installer opens what is missing before the display,
 * so the warning cannot land in the X connection, and installs as usual. */
TEST_F(StartEnvironmentTest, ClosedStandardStreamsStillGiveAWindowThatInstalls)
{
    struct ClosedCase {
        const char *label;
        const char *redirections;  /* for the shell's exec */
    };
    static const ClosedCase cases[] = {
        {"standard error closed", "2>&-"},
        {"all three closed", "0<&- 1>&- 2>&-"},
    };
    for (const ClosedCase &c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::TempDir area("e2e-closed");
        e2e::MakeNobodyDirectory(area / "records", 0777);
        StartOptions options;
        options.asNobody = true;
        options.argv = {"/bin/sh", "-c",
                        std::string("exec ") + c.redirections + " \"$0\" -bg nosuchcolour",
                        package_->path};
        options.setEnv = {{"VONTARO_SIGNAL_RECORD", area / "records/signals"}};
        InstallerRun run(*package_, options);
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
        e2e::Key(XK_Return);

        LauncherRecord record;
        ASSERT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
        EXPECT_EQ(run.Home() + "/Vontaro7", record.values["cwd"]);
        EXPECT_EQ(std::string(seedContent), record.seed);
        ASSERT_TRUE(run.Process().WaitExit(10000));
        EXPECT_EQ(0, run.Process().ExitStatus());
    }
}

} // namespace
