/* BlackBoxSupportTest.cpp: the launcher and the window finder drive a real
 * Motif program, run as a child process: this test program started again in
 * demo mode. The tests find its windows, click and type through XTest, read
 * its text field through the selection, start it as nobody with a chosen
 * environment and signal state, and see it exit. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Files.h"
#include "Launch.h"
#include "Windows.h"
#include "XTestSupport.h"

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kDemoVariable[] = "VONTARO_BLACKBOX_DEMO";

/* ---- The demo program, run in the child ---- */

Widget demoDialog;

void ShowPressed(Widget, XtPointer, XtPointer) noexcept
{
    std::printf("pressed\n");
    std::fflush(stdout);
    XmString text = XmStringCreateLtoR(const_cast<char *>("Pressed\nonce"), XmSTRING_DEFAULT_CHARSET);
    XtVaSetValues(demoDialog, XmNmessageString, text, nullptr);
    XmStringFree(text);
    XtManageChild(demoDialog);
}

void ExitWithEntry(Widget w, XtPointer, XtPointer) noexcept
{
    char *value = XmTextFieldGetString(w);
    std::printf("entered:%s\n", value);
    XtFree(value);
    std::exit(3);
}

/* Reports who and where it runs, then shows a button, a text field, a label
 * and (when the button is pressed) an error dialog. */
int RunDemo()
{
    char cwd[PATH_MAX] = "";
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    const char *home = std::getenv("HOME");
    const char *extra = std::getenv("DEMO_EXTRA");
    mode_t mask = umask(0);
    umask(mask);
    std::printf("uid:%d cwd:%s home:%s extra:%s umask:%03o\n", static_cast<int>(getuid()), cwd,
                home ? home : "(unset)", extra ? extra : "(unset)", unsigned(mask));
    std::fflush(stdout);

    /* Runs before main: the arguments (toolkit options among them) come
     * from the kernel's copy. */
    static std::string cmdline = fixtures::ReadFile("/proc/self/cmdline");
    static char name[] = "blackboxdemo";
    std::vector<char *> args = {name};
    for (size_t at = cmdline.find('\0'); at != std::string::npos && at + 1 < cmdline.size();
         at = cmdline.find('\0', at + 1))
        args.push_back(&cmdline[at + 1]);
    int argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    char **argv = args.data();
    XtAppContext app;
    Widget shell = XtVaAppInitialize(&app, "BlackBoxDemo", nullptr, 0, &argc, argv, nullptr,
                                     XmNtitle, "Black Box Demo", nullptr);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, XmNwidth, 300,
                                          XmNheight, 120, nullptr);
    Widget button = XtVaCreateManagedWidget(
        "pressme", xmPushButtonWidgetClass, form, XmNleftAttachment, XmATTACH_FORM,
        XmNleftOffset, 10, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, nullptr);
    XtAddCallback(button, XmNactivateCallback, ShowPressed, nullptr);
    Widget entry = XtVaCreateManagedWidget(
        "entry", xmTextFieldWidgetClass, form, XmNvalue, "typed", XmNleftAttachment,
        XmATTACH_FORM, XmNleftOffset, 10, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
        button, XmNtopOffset, 10, nullptr);
    XtAddCallback(entry, XmNactivateCallback, ExitWithEntry, nullptr);
    XmString caption = XmStringCreateLtoR(const_cast<char *>("Two\nlines"), XmSTRING_DEFAULT_CHARSET);
    XtVaCreateManagedWidget("caption", xmLabelWidgetClass, form, XmNlabelString, caption,
                            XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, button,
                            XmNleftOffset, 20, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset,
                            10, nullptr);
    XmStringFree(caption);
    demoDialog = XmCreateErrorDialog(shell, const_cast<char *>("ErrorDialog"), nullptr, 0);
    XtRealizeWidget(shell);
    XtAppMainLoop(app);
    return 0;
}

/* The test program doubles as the demo: started with the variable set, it
 * runs the demo before GoogleTest's main. */
const bool demoChecked = [] {
    if (std::getenv(kDemoVariable))
        std::exit(RunDemo());
    return true;
}();

/* ---- Tests ---- */

const blackbox::WindowMatch kDemoWindow = {"Black Box Demo", "blackboxdemo", "BlackBoxDemo"};

fixtures::ProcessOptions DemoOptions()
{
    fixtures::ProcessOptions options;
    char self[PATH_MAX] = "";
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0)
        self[length] = '\0';
    options.argv = {self};
    options.setEnv = {{kDemoVariable, "1"}};
    return options;
}

/* The demo's form holds the button at its top left, the label right of it
 * and the text field below it: sorted from the top, then from the left. */
std::vector<Window> DemoParts(Window shell)
{
    std::vector<Window> card = blackbox::ChildrenOf(shell);
    std::vector<Window> parts = card.size() == 1 ? blackbox::ChildrenOf(card[0]) : card;
    auto place = [](Window w) {
        blackbox::Placement p;
        blackbox::PlacementOf(w, &p);
        return std::make_pair(p.inParent.y, p.inParent.x);
    };
    std::sort(parts.begin(), parts.end(), [&](Window a, Window b) { return place(a) < place(b); });
    return parts;
}
enum DemoPart { Button, Caption, Entry };

/* The hexadecimal signal set of a line ("SigIgn:\t...") of /proc/PID/status. */
unsigned long long SignalSet(const std::string &status, const std::string &field)
{
    size_t at = status.find(field + ":");
    return at == std::string::npos ? ~0ULL
                                   : std::strtoull(status.c_str() + at + field.size() + 1,
                                                   nullptr, 16);
}

TEST(BlackBoxSupport, FindsWindowsClicksReadsTheSelectionAndClosesLikeTheWindowManager)
{
    fixtures::Process demo(DemoOptions());
    ASSERT_TRUE(demo.Started()) << demo.Error();
    Window shell = blackbox::WaitForTopLevel(kDemoWindow);
    ASSERT_NE(0UL, shell) << demo.Stderr();
    EXPECT_EQ("Black Box Demo", blackbox::GetTextProperty(shell, "WM_NAME"));
    EXPECT_NE(shell, blackbox::FrameOf(shell)) << "mwm reparents the window into its frame";

    std::vector<Window> parts = DemoParts(shell);
    ASSERT_EQ(3u, parts.size());
    blackbox::Placement form, button;
    ASSERT_TRUE(blackbox::PlacementOf(blackbox::ChildrenOf(shell)[0], &form));
    ASSERT_TRUE(blackbox::PlacementOf(parts[Button], &button));
    EXPECT_TRUE(button.viewable);
    EXPECT_EQ(10, button.inParent.x);
    EXPECT_EQ(10, button.inParent.y);
    EXPECT_EQ(form.onRoot.x + 10, button.onRoot.x);

    std::string value, error;
    ASSERT_TRUE(blackbox::ReadTextField(parts[Entry], &value, 5000, &error)) << error;
    EXPECT_EQ("typed", value);

    /* The click reaches the button: the program says so and shows its dialog,
     * a top-level window of its own that belongs to the main window. */
    ASSERT_TRUE(blackbox::ClickWindow(parts[Button]));
    ASSERT_TRUE(fixtures::WaitFor([&] { return demo.Stdout().find("pressed\n") != std::string::npos; }));
    blackbox::WindowMatch dialogMatch;
    dialogMatch.transientFor = shell;
    Window dialog = blackbox::WaitForTopLevel(dialogMatch);
    ASSERT_NE(0UL, dialog);
    blackbox::Image shown;
    ASSERT_TRUE(blackbox::CaptureSettled(dialog, &shown));
    blackbox::Placement dialogPlace;
    ASSERT_TRUE(blackbox::PlacementOf(dialog, &dialogPlace));
    EXPECT_EQ(dialogPlace.onRoot.width, shown.width);
    EXPECT_EQ(dialogPlace.onRoot.height, shown.height);

    blackbox::SendDeleteWindow(shell);
    ASSERT_TRUE(demo.WaitExit(5000));
    EXPECT_TRUE(demo.Exited());
    EXPECT_EQ(0, demo.ExitStatus());
    EXPECT_EQ(0UL, blackbox::FindTopLevel(kDemoWindow));
}

TEST(BlackBoxSupport, RunsAsNobodyWithItsOwnEnvironmentMaskAndSignalsAndTakesKeys)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a program as nobody";
    fixtures::TempDir dir;
    fixtures::ProcessOptions options = DemoOptions();
    options.workingDirectory = dir.Path();
    options.setEnv.push_back({"DEMO_EXTRA", "here"});
    options.unsetEnv = {"HOME"};
    options.asNobody = true;
    options.umask = 027;
    options.ignoredSignals = {SIGHUP, SIGCHLD};
    options.blockedSignals = {SIGUSR1};
    fixtures::Process demo(options);
    ASSERT_TRUE(demo.Started()) << demo.Error();
    Window shell = blackbox::WaitForTopLevel(kDemoWindow);
    ASSERT_NE(0UL, shell) << demo.Stderr();
    EXPECT_EQ("uid:65534 cwd:" + dir.Path() + " home:(unset) extra:here umask:027\n",
              demo.Stdout());
    std::string status = fixtures::ReadFile("/proc/" + std::to_string(demo.Pid()) + "/status");
    /* The 31 standard signals: the C library's own real-time ones cannot be
     * reset, and keep what the test program inherited (make ignores some). */
    const unsigned long long standard = (1ULL << 31) - 1;
    EXPECT_EQ((1ULL << (SIGHUP - 1)) | (1ULL << (SIGCHLD - 1)),
              SignalSet(status, "SigIgn") & standard);
    EXPECT_EQ(1ULL << (SIGUSR1 - 1), SignalSet(status, "SigBlk") & standard);

    std::vector<Window> parts = DemoParts(shell);
    ASSERT_EQ(3u, parts.size());
    ASSERT_TRUE(blackbox::ClickWindow(parts[Entry]));
    ASSERT_TRUE(blackbox::FocusWindow(shell));
    xtest::PressKey(XK_End);
    xtest::TypeText("/x\n");
    ASSERT_TRUE(demo.WaitExit(5000)) << demo.Stderr();
    EXPECT_EQ(3, demo.ExitStatus());
    EXPECT_NE(std::string::npos, demo.Stdout().find("entered:typed/x\n"));
}

TEST(BlackBoxSupport, ReportsAFailedStartAKillingSignalAndWhatARunToItsEndLeft)
{
    fixtures::ProcessOptions options;
    options.argv = {"/nonexistent/program"};
    fixtures::Process missing(options);
    ASSERT_TRUE(missing.Started()) << missing.Error();
    ASSERT_TRUE(missing.WaitExit(5000));
    EXPECT_EQ(127, missing.ExitStatus());
    EXPECT_NE(std::string::npos, missing.Stderr().find("exec"));

    options.argv = {"sleep", "60"};
    fixtures::Process sleeper(options);
    ASSERT_TRUE(sleeper.Started()) << sleeper.Error();
    EXPECT_FALSE(sleeper.WaitExit(50));
    sleeper.Signal(SIGTERM);
    ASSERT_TRUE(sleeper.WaitExit(5000));
    EXPECT_FALSE(sleeper.Exited());
    EXPECT_EQ(SIGTERM, sleeper.TermSignal());

    fixtures::RunOptions input;
    input.input = "one\ntwo\n";
    fixtures::RunResult run =
        fixtures::Run({"sh", "-c", "tr a-z A-Z; echo warned >&2; exit 4"}, input);
    EXPECT_EQ(4, run.status);
    EXPECT_EQ("ONE\nTWO\n", run.out);
    EXPECT_EQ("warned\n", run.err);
    EXPECT_EQ(128 + SIGKILL, fixtures::Run({"sh", "-c", "kill -KILL $$"}).status);
}

} // namespace

/* Programs run in the C locale whatever the developer's own is; a test that
 * chooses a locale gets exactly its choice, over the developer's stronger
 * variables. */
TEST(BlackBoxSupport, StartsProgramsInTheCLocaleUnlessTheTestChoosesOne)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> set;
        const char *seen;  /* LC_ALL/LC_CTYPE/LANG as the program sees them */
    } cases[] = {
        {{}, "C/yy_YY.UTF-8/-"},
        {{{"LANG", "de_DE.UTF-8"}}, "-/-/de_DE.UTF-8"},
        {{{"LC_CTYPE", "de_DE.UTF-8"}}, "-/de_DE.UTF-8/-"},
        {{{"LC_ALL", "C.UTF-8"}}, "C.UTF-8/yy_YY.UTF-8/-"},
    };
    const char *report = "echo \"${LC_ALL--}/${LC_CTYPE--}/${LANG--}\"";
    /* The developer's own settings, which no case may see; put back after. */
    std::vector<std::pair<std::string, const char *>> own;
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        own.push_back({value ? value : "", value ? name : nullptr});
    }
    setenv("LC_ALL", "xx_XX.UTF-8", 1);
    setenv("LC_CTYPE", "yy_YY.UTF-8", 1);
    unsetenv("LANG");
    for (const Case &c : cases) {
        fixtures::RunOptions options;
        options.setEnv = c.set;
        fixtures::RunResult run = fixtures::Run({"sh", "-c", report}, options);
        EXPECT_EQ(std::string(c.seen) + "\n", run.out) << c.set.size();
    }
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (size_t i = 0; i < own.size(); ++i) {
        if (own[i].second)
            setenv(names[i], own[i].first.c_str(), 1);
        else
            unsetenv(names[i]);
    }
}
