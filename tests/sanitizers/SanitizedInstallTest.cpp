/* SanitizedInstallTest.cpp: the installer built with the address and
 * undefined-behaviour sanitizers, driven through its real window with the
 * keyboard alone: a whole installation, a cancelled one and one stopped by a
 * failed check. Any sanitizer report, leaks at exit included, fails the run.
 *
 * Only the keyboard and the X window tree are used: the sanitizer's heap lies
 * far above the addresses that the editres protocol can name, so the widget
 * lookups of the other end-to-end tests are not available here. */
#include <gtest/gtest.h>

#include "PackageFixtures.h"
#include "XTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char installerClass[] = "BrisvaleInstaller";
/* Everything runs slower under the sanitizers. */
const int startTimeoutMs = 60000;
const int stepTimeoutMs = 30000;
const int installTimeoutMs = 120000;

/* What the sanitizer runtimes print when they find something. */
const char *const reportMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                   "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer"};

uid_t NobodyUid()
{
    struct passwd *user = getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}

gid_t NogroupGid()
{
    struct group *group = getgrnam("nogroup");
    return group ? group->gr_gid : 65534;
}

bool HasClass(Display *display, Window window, const char *wanted)
{
    XClassHint hint = {nullptr, nullptr};
    if (!XGetClassHint(display, window, &hint))
        return false;
    bool same = hint.res_class && std::string(hint.res_class) == wanted;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return same;
}

bool Viewable(Display *display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

/* Calls visit on the window and every window below it. */
template <typename Visit> void WalkTree(Display *display, Window window, Visit visit)
{
    visit(window);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    std::vector<Window> below(children, children + count);
    if (children)
        XFree(children);
    for (Window child : below)
        WalkTree(display, child, visit);
}

/* The installer's viewable top-level windows: its main window, and its error
 * dialog while that is up. Windows of other programs are not of its class. */
std::vector<Window> InstallerWindows()
{
    Display *display = xtest::OpenSession().display;
    std::vector<Window> found;
    /* Windows vanish while the tree is walked; such errors are expected. */
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    WalkTree(display, DefaultRootWindow(display), [&](Window w) {
        if (HasClass(display, w, installerClass) && Viewable(display, w))
            found.push_back(w);
    });
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

/* The windows inside the main window that are mapped now: they change when
 * the wizard shows another page. */
std::set<Window> MappedInside(Window window)
{
    Display *display = xtest::OpenSession().display;
    std::set<Window> mapped;
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    WalkTree(display, window, [&](Window w) {
        if (Viewable(display, w))
            mapped.insert(w);
    });
    XSync(display, False);
    XSetErrorHandler(previous);
    return mapped;
}

/* A page change hides windows that were mapped before it. */
bool SomeHidden(const std::set<Window> &before, const std::set<Window> &now)
{
    return std::any_of(before.begin(), before.end(), [&](Window w) { return !now.count(w); });
}

/* A package made from a small product whose launcher records the hand-off,
 * in a directory every user may read. */
class SanitizedInstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "runs the installer as nobody, which needs root";
        product_ = dir_ / "product";
        fixtures::WriteProduct(product_, {{"README", "Vontaro 7 test product\n", 0644},
                                          {"share/data.bin", fixtures::NoiseBytes(200000, 3), 0644},
                                          {"vontar", fixtures::ReadFile(fixtures::RecordingLauncherPath()),
                                           0775}});
        package_ = dir_ / "vontaro7-setup";
        fixtures::RunResult made = fixtures::MakePackage(VONTARO_BUILD_DIR "/installer", product_, package_);
        ASSERT_EQ(0, made.status) << made.err;
        home_ = dir_ / "home";
        fixtures::MakeDirectories(home_, 0755);
        ASSERT_EQ(0, chown(home_.c_str(), NobodyUid(), NogroupGid()));
    }

    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    /* Starts the package file as nobody with HOME and the launcher's record
     * file set; its output goes to files beside the package. */
    void Start()
    {
        std::vector<std::string> args = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                         "--clear-groups", package_};
        std::vector<std::string> env;
        for (char **entry = environ; *entry; ++entry) {
            std::string line = *entry;
            if (line.rfind("HOME=", 0) != 0 && line.rfind("VONTARO_RECORD=", 0) != 0)
                env.push_back(line);
        }
        env.push_back("HOME=" + home_);
        env.push_back("VONTARO_RECORD=" + RecordPath());

        std::vector<char *> argv, envp;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int failed = posix_spawnp(&pid_, "setpriv", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(0, failed);
    }

    /* Waits for the main window and gives it the keyboard focus. */
    Window WaitForMainWindow()
    {
        std::vector<Window> windows;
        bool shown = xtest::WaitUntil(
            [&] {
                windows = InstallerWindows();
                return windows.size() == 1 || Exited();
            },
            startTimeoutMs);
        if (!shown || windows.size() != 1) {
            ADD_FAILURE() << "the installer's window did not appear\n" << Errors();
            return 0;
        }
        Focus(windows[0]);
        return windows[0];
    }

    /* Gives a window of the installer the keyboard focus, as a click would. */
    void Focus(Window window)
    {
        Display *display = xtest::OpenSession().display;
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        bool focused = xtest::WaitUntil(
            [&] {
                Window focus;
                int revert;
                XGetInputFocus(display, &focus, &revert);
                return focus == window;
            },
            stepTimeoutMs);
        EXPECT_TRUE(focused) << "the installer's window did not take the focus";
    }

    /* Presses a key and waits until the main window shows another page. */
    void PressAndWaitForPageChange(Window main, KeySym key)
    {
        std::set<Window> before = MappedInside(main);
        xtest::PressKey(key);
        EXPECT_TRUE(xtest::WaitUntil([&] { return SomeHidden(before, MappedInside(main)) || Exited(); },
                                     stepTimeoutMs))
            << "no page change after the key\n" << Errors();
    }

    bool Exited()
    {
        if (pid_ <= 0)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return true;
    }

    /* Waits for the end of the installer (or of the launcher that replaced
     * it) and gives its exit status; -1 when it did not end in time. */
    int WaitForExit(int timeoutMs)
    {
        if (!xtest::WaitUntil([&] { return Exited(); }, timeoutMs))
            return -1;
        return status_;
    }

    std::string Errors() { return fixtures::ReadFile(dir_ / "err"); }
    std::string RecordPath() { return home_ + "/record"; }

    /* The sanitizer reports in the program's error output, or "". */
    std::string Reports()
    {
        std::string err = Errors();
        for (const char *mark : reportMarks) {
            if (err.find(mark) != std::string::npos)
                return err;
        }
        return std::string();
    }

    fixtures::TempDir dir_{"sanitized-install"};
    std::string product_, package_, home_;
    pid_t pid_ = -1;
    int status_ = -1;
};

/* Return on page 1 accepts the license; Return on page 2, where Finish has
 * the focus, installs into the suggested destination under HOME. */
TEST_F(SanitizedInstallTest, KeyboardInstallationUnpacksAndHandsOverWithoutReports)
{
    Start();
    Window main = WaitForMainWindow();
    ASSERT_NE(0UL, main);
    PressAndWaitForPageChange(main, XK_Return);
    xtest::PressKey(XK_Return);

    EXPECT_EQ(0, WaitForExit(installTimeoutMs)) << Errors();
    EXPECT_EQ("", Reports());
    const std::string destination = home_ + "/Vontaro7";
    EXPECT_EQ(fixtures::ReadFile(product_ + "/share/data.bin"),
              fixtures::ReadFile(destination + "/share/data.bin"));
    bool recorded = false;
    std::string record = fixtures::ReadFile(RecordPath(), &recorded);
    ASSERT_TRUE(recorded) << "the launcher did not run\n" << Errors();
    EXPECT_NE(std::string::npos, record.find("arg1=inst\n")) << record;
    EXPECT_NE(std::string::npos, record.find("cwd=" + destination + "\n")) << record;
    EXPECT_NE(std::string::npos, record.find("seed=present\n")) << record;
}

/* Quitting runs the leak check at exit over everything the window built,
 * the combo box of page 2 included. */
TEST_F(SanitizedInstallTest, CancelOnPage2EndsWithStatus0AndNoReport)
{
    Start();
    Window main = WaitForMainWindow();
    ASSERT_NE(0UL, main);
    PressAndWaitForPageChange(main, XK_Return);
    xtest::PressKey(XK_c);

    EXPECT_EQ(0, WaitForExit(stepTimeoutMs)) << Errors();
    EXPECT_EQ("", Reports());
    EXPECT_FALSE(fixtures::PathExists(RecordPath()));
}

/* A home nobody may not write: the destination cannot be made, the error
 * dialog comes up, Return closes it and C ends the program. */
TEST_F(SanitizedInstallTest, FailedCheckShowsTheDialogAndQuittingLeavesNoReport)
{
    ASSERT_EQ(0, chown(home_.c_str(), 0, 0));
    Start();
    Window main = WaitForMainWindow();
    ASSERT_NE(0UL, main);
    PressAndWaitForPageChange(main, XK_Return);
    xtest::PressKey(XK_Return);
    std::vector<Window> windows;
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
            windows = InstallerWindows();
            return windows.size() == 2 || Exited();
        },
        stepTimeoutMs))
        << "no error dialog\n" << Errors();
    ASSERT_EQ(2u, windows.size()) << Errors();
    Window dialog = windows[0] == main ? windows[1] : windows[0];
    Focus(dialog);
    xtest::PressKey(XK_Return);
    EXPECT_TRUE(xtest::WaitUntil([&] { return InstallerWindows().size() == 1 || Exited(); }, stepTimeoutMs))
        << "the error dialog stays\n" << Errors();
    Focus(main);
    xtest::PressKey(XK_c);

    EXPECT_EQ(0, WaitForExit(stepTimeoutMs)) << Errors();
    EXPECT_EQ("", Reports());
    EXPECT_FALSE(fixtures::PathExists(home_ + "/Vontaro7"));
}

} // namespace
