/* InstallerRun.h: what the end-to-end tests share: package files built from a
 * small product whose launcher records the hand-off, and one running installer
 * driven through its real window like a user would. */
#ifndef VONTARO_E2E_INSTALLER_RUN_H
#define VONTARO_E2E_INSTALLER_RUN_H

#include "ErrorDialogReference.h"
#include "Files.h"
#include "InstallerScreen.h"
#include "Launch.h"
#include "NobodyAccess.h"
#include "PackageFixtures.h"
#include "XTestSupport.h"

#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

/* Keys for the installer's window, which has the keyboard focus. */
inline void Key(KeySym keysym, unsigned int modifiers = 0)
{
    xtest::PressKey(keysym, modifiers);
}
inline void Type(const std::string &text)
{
    xtest::TypeText(text.c_str());
}

/* The product the packages carry: a few files in a subdirectory and the
 * recording launcher (or the launcher given). noiseBytes makes the payload
 * larger than the pipe's buffer when the extraction has to run for a while. */
inline void WriteTestProduct(const std::string &directory, size_t noiseBytes = 20000,
                             const std::string &launcher = std::string())
{
    fixtures::WriteProduct(
        directory, {{"README", "Vontaro 7 test product\n", 0644},
                    {"share/data.bin", fixtures::NoiseBytes(noiseBytes, 7), 0644},
                    {"bin/tool", "#!/bin/sh\necho tool\n", 0755},
                    {"vontar",
                     launcher.empty() ? fixtures::ReadFile(fixtures::RecordingLauncherPath())
                                      : launcher,
                     0775}});
}

/* A package file in a directory that every user may read. */
struct TestPackage {
    explicit TestPackage(size_t noiseBytes = 20000, const std::string &launcher = std::string())
        : dir("e2e-package")
    {
        product = dir / "product";
        WriteTestProduct(product, noiseBytes, launcher);
        path = dir / "vontaro7-setup";
        fixtures::RunResult made =
            fixtures::MakePackage(VONTARO_BUILD_DIR "/installer", product, path);
        built = made.status == 0 && fixtures::PathExists(path);
        error = made.err;
    }
    fixtures::TempDir dir;
    std::string product, path, error;
    bool built = false;
};

/* A directory owned by nobody, for destinations and homes it may write. */
inline void MakeNobodyDirectory(const std::string &path, mode_t mode = 0755)
{
    fixtures::MakeDirectories(path, 0755);
    chmod(path.c_str(), mode);
    (void)!chown(path.c_str(), fixtures::NobodyUid(), fixtures::NogroupGid());
}

/* The record the launcher leaves: "key=value" lines, "seed:" lines kept in order. */
struct LauncherRecord {
    std::map<std::string, std::string> values;
    std::string seed;
};
inline LauncherRecord ParseRecord(const std::string &text)
{
    LauncherRecord record;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.compare(0, 5, "seed:") == 0) {
            record.seed += line.substr(5) + "\n";
        } else {
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                record.values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        start = end + 1;
    }
    return record;
}

/* How an installer is started for one test. */
struct StartOptions {
    std::vector<std::string> argv;     /* empty: the package path alone */
    std::string workingDirectory;      /* empty: the package's directory */
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    bool asNobody = false;
    int umask = -1;                    /* negative: the test's own */
    std::vector<int> ignoredSignals, blockedSignals;
};

/* The steps of a run are slower in the sanitizer build: the bounds grow with it. */
#if defined(__SANITIZE_ADDRESS__)
constexpr int slowdown = 4;
#else
constexpr int slowdown = 1;
#endif

/* One installer on the test display, killed at the end of the test. Every run
 * gets its own resource name, so its window is told apart from the windows of
 * other tests running at the same time. */
class InstallerRun {
public:
    InstallerRun(const TestPackage &package, StartOptions options)
        : work_("e2e-run")
    {
        OpenReferenceSession();
        static int runs = 0;
        name_ = "vontaroe2e" + std::to_string(getpid()) + "x" + std::to_string(++runs);
        home_ = work_ / "home";
        MakeNobodyDirectory(home_);
        MakeNobodyDirectory(work_ / "records", 0777);
        recordPath_ = work_ / "records/record";

        fixtures::ProcessOptions process;
        process.argv = options.argv.empty() ? std::vector<std::string>{package.path} : options.argv;
        process.workingDirectory =
            options.workingDirectory.empty() ? package.dir.Path() : options.workingDirectory;
        process.setEnv = {{"HOME", home_}, {"VONTARO_RECORD", recordPath_},
                          {"RESOURCE_NAME", name_}};
        for (const auto &set : options.setEnv) {
            bool replaced = false;
            for (auto &existing : process.setEnv)
                if (existing.first == set.first) {
                    existing.second = set.second;
                    replaced = true;
                }
            if (!replaced)
                process.setEnv.push_back(set);
        }
        process.unsetEnv = options.unsetEnv;
        process.asNobody = options.asNobody;
        process.umask = options.umask;
        process.ignoredSignals = options.ignoredSignals;
        process.blockedSignals = options.blockedSignals;
        process_ = std::make_unique<fixtures::Process>(process);
    }

    /* Waits for the window with page 1 and gives it the keyboard focus. */
    bool WaitForWindow()
    {
        if (!process_->Started())
            return false;
        blackbox::WindowMatch match;
        match.instance = name_;
        match.wmClass = "BrisvaleInstaller";
        screen_ = blackbox::InstallerScreen(blackbox::WaitForTopLevel(match, 20000 * slowdown));
        return screen_.Shell() != 0 && WaitForPage(1) && blackbox::FocusWindow(screen_.Shell());
    }

    fixtures::Process &Process() { return *process_; }
    const blackbox::InstallerScreen &Screen() const { return screen_; }
    Window Shell() const { return screen_.Shell(); }
    const std::string &Home() const { return home_; }
    const std::string &RecordPath() const { return recordPath_; }
    std::string WorkPath(const std::string &name) const { return work_ / name; }

    /* Waits until the program has handled the input sent so far: it has gone
     * back to sleep, and neither its CPU time nor its count of wake-ups moves
     * for a while (/proc). Questions whose answer must not change after some
     * input (a key that must do nothing) ask after this. */
    void Settle()
    {
        std::string last;
        long long stableSince = fixtures::NowMs();
        fixtures::WaitFor(
            [&] {
                std::string now = ActivityOf(process_->Pid());
                if (now != last) {
                    last = now;
                    stableSince = fixtures::NowMs();
                }
                return fixtures::NowMs() - stableSince >= 200 * slowdown;
            },
            10000 * slowdown);
    }

    /* Page n is shown when its window is viewable. */
    bool PageMapped(int page) { return ShownPage() == page; }
    bool WaitForPage(int page, int timeoutMs = 10000)
    {
        return fixtures::WaitFor([&] { return screen_.ShownPage() == page; }, timeoutMs * slowdown);
    }
    int ShownPage()
    {
        Settle();
        return screen_.ShownPage();
    }

    /* Clicks a button of pages 1 and 2 ("page2finish"...) where a user sees it. */
    bool Click(const std::string &button)
    {
        Window w = screen_.Button(button);
        return w != 0 && blackbox::ClickWindow(w);
    }

    /* Replaces the text of the destination field by typing, as a user would:
     * click into it, select everything, type over the selection. The text
     * itself is proven by where the launcher is found afterwards. */
    bool TypeDestination(const std::string &text)
    {
        Window field = screen_.DestinationField();
        if (!field || !blackbox::ClickWindow(field))
            return false;
        Key(XK_End);
        /* Shift+Home selects back to the start; typing replaces the selection. */
        Key(XK_Home, ShiftMask);
        if (text.empty())
            Key(XK_Delete);
        else
            Type(text);
        return true;
    }

    bool ErrorShown()
    {
        Settle();
        return screen_.ErrorDialog() != 0;
    }
    /* Waits for the error dialog and tells whether it shows exactly the
     * expected message (compared by its pixels). */
    ::testing::AssertionResult WaitForError(const std::string &expected, int timeoutMs = 10000)
    {
        Window dialog = 0;
        if (!fixtures::WaitFor([&] { return (dialog = screen_.ErrorDialog()) != 0; },
                               timeoutMs * slowdown))
            return ::testing::AssertionFailure() << "no error dialog came up";
        return DialogShowsMessage(dialog, expected);
    }
    /* Dismisses the error dialog with its OK button, which has the keyboard
     * focus in the dialog: Return presses it. */
    bool DismissError()
    {
        Window dialog = screen_.ErrorDialog();
        if (!dialog || !blackbox::FocusWindow(dialog))
            return false;
        Key(XK_Return);
        return blackbox::WaitForGone(dialog, 5000 * slowdown);
    }
    /* The destination field's whole text, read through the selection; this
     * puts the keyboard focus into the field. */
    std::string Destination()
    {
        std::string text, error;
        Window field = screen_.DestinationField();
        if (!field || !blackbox::ReadTextField(field, &text, 5000 * slowdown, &error))
            ADD_FAILURE() << "cannot read the destination field: " << error;
        return text;
    }

    /* The launcher's record, once it has written all of it. */
    bool WaitForRecord(LauncherRecord *record, int timeoutMs = 30000)
    {
        if (!fixtures::WaitForFile(recordPath_, timeoutMs * slowdown))
            return false;
        *record = ParseRecord(fixtures::ReadFile(recordPath_));
        return true;
    }

private:
    /* The run time (schedstat) and the context switches of a process: they
     * change whenever it wakes up to work. "" once it is gone. */
    static std::string ActivityOf(pid_t pid)
    {
        std::string proc = "/proc/" + std::to_string(pid);
        std::string status = fixtures::ReadFile(proc + "/status");
        size_t switches = status.find("voluntary_ctxt_switches");
        return fixtures::ReadFile(proc + "/schedstat") +
               (switches == std::string::npos ? "" : status.substr(switches));
    }

    fixtures::TempDir work_;
    std::string name_, home_, recordPath_;
    std::unique_ptr<fixtures::Process> process_;
    blackbox::InstallerScreen screen_{0};
};

/* True when the two trees hold the same files with the same bytes. */
inline bool SameTree(const std::string &left, const std::string &right, std::string *difference)
{
    fixtures::RunResult diff = fixtures::Run({"diff", "-r", "--no-dereference", left, right});
    *difference = diff.out + diff.err;
    return diff.status == 0;
}

/* A suite that shares one test package among its tests. Its tests start the
 * installer as nobody, which only root can do. */
class PackageSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { package_ = std::make_unique<TestPackage>(); }
    static void TearDownTestSuite() { package_.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(package_->built) << package_->error;
        if (geteuid() != 0)
            GTEST_SKIP() << "runs the installer as nobody, which needs root";
    }
    static inline std::unique_ptr<TestPackage> package_;
};

} // namespace e2e

#endif
