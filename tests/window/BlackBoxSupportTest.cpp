/* BlackBoxSupportTest.cpp: the black-box helpers drive a real Motif program,
 * run as a child process: this test program started again in demo mode. The
 * tests find its window, read its widget tree and resources through editres,
 * click and type through XTest, and see it exit. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "BlackBox.h"
#include "XTestSupport.h"

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>

#include <unistd.h>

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
    std::printf("uid:%d cwd:%s home:%s extra:%s\n", static_cast<int>(getuid()), cwd,
                home ? home : "(unset)", extra ? extra : "(unset)");
    std::fflush(stdout);

    /* Runs before main: the arguments (toolkit options among them) come
     * from the kernel's copy. */
    static std::string cmdline = blackbox::ReadFile("/proc/self/cmdline");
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

blackbox::ProcessOptions DemoOptions()
{
    blackbox::ProcessOptions options;
    options.argv = {"/proc/self/exe"};
    char self[PATH_MAX] = "";
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        options.argv = {self};
    }
    options.setEnv = {{kDemoVariable, "1"}};
    options.dragTexts = true;
    return options;
}

TEST(BlackBoxSupport, FindsWindowReadsWidgetsClicksAndClosesLikeTheWindowManager)
{
    blackbox::Process demo(DemoOptions());
    ASSERT_TRUE(demo.Started()) << demo.Error();
    Window shell = blackbox::WaitForTopLevel(kDemoWindow);
    ASSERT_NE(0UL, shell) << demo.Stderr();
    EXPECT_EQ("Black Box Demo", blackbox::GetTextProperty(shell, "WM_NAME"));
    EXPECT_NE(shell, blackbox::FrameOf(shell)) << "mwm reparents the window into its frame";

    std::string error;
    blackbox::WidgetTree tree = blackbox::GetWidgetTree(shell, 5000, &error);
    ASSERT_FALSE(tree.nodes.empty()) << error;
    EXPECT_EQ("Xt", tree.toolkit);
    const blackbox::WidgetNode *button = tree.Find("form.pressme");
    ASSERT_NE(nullptr, button);
    EXPECT_EQ("blackboxdemo.form.pressme", button->path);
    EXPECT_EQ("XmPushButton", button->widgetClass);
    EXPECT_NE(nullptr, tree.Find("ErrorDialog_popup.ErrorDialog"));
    EXPECT_EQ(nullptr, tree.Find("ssme")) << "a name matches whole path elements only";

    /* The button's geometry agrees with the X window behind it. */
    blackbox::WidgetGeometry geometry;
    ASSERT_TRUE(blackbox::GetGeometry(shell, *button, &geometry, 5000, &error)) << error;
    EXPECT_TRUE(geometry.mapped);
    blackbox::Rect formRect, buttonRect;
    ASSERT_TRUE(blackbox::RootGeometry(tree.Find("form")->window, &formRect));
    ASSERT_TRUE(blackbox::RootGeometry(button->window, &buttonRect));
    EXPECT_EQ(formRect.x + 10, geometry.x);
    EXPECT_EQ(formRect.y + 10, geometry.y);
    EXPECT_EQ(buttonRect.width, geometry.width);
    std::string value;
    ASSERT_TRUE(blackbox::GetValue(shell, *button, "width", &value, 5000, &error)) << error;
    EXPECT_EQ(std::to_string(geometry.width), value);

    ASSERT_TRUE(blackbox::ReadTextField(shell, *tree.Find("entry"), &value, 5000, &error))
        << error;
    EXPECT_EQ("typed", value);
    ASSERT_TRUE(blackbox::ReadTextByDrag(shell, *tree.Find("caption"), &value, 5000, &error))
        << error;
    EXPECT_EQ("Two\nlines", value);

    ASSERT_TRUE(blackbox::ClickWidget(shell, *button));
    ASSERT_TRUE(blackbox::WaitFor([&] { return demo.Stdout().find("pressed\n") != std::string::npos; }));
    ASSERT_TRUE(blackbox::WaitForWidget(shell, "ErrorDialog", true));
    tree = blackbox::GetWidgetTree(shell);
    ASSERT_TRUE(blackbox::ReadTextByDrag(shell, *tree.Find("ErrorDialog.Message"), &value, 5000, &error))
        << error;
    EXPECT_EQ("Pressed\nonce", value);

    blackbox::SendDeleteWindow(shell);
    ASSERT_TRUE(demo.WaitExit(5000));
    EXPECT_TRUE(demo.Exited());
    EXPECT_EQ(0, demo.ExitStatus());
    EXPECT_FALSE(blackbox::TopLevelShown(kDemoWindow));
}

TEST(BlackBoxSupport, RunsAsNobodyWithItsOwnEnvironmentAndTakesKeys)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a program as nobody";
    blackbox::TempDir dir;
    blackbox::ProcessOptions options = DemoOptions();
    options.workingDirectory = dir.Path();
    options.setEnv.push_back({"DEMO_EXTRA", "here"});
    options.unsetEnv = {"HOME"};
    options.asNobody = true;
    blackbox::Process demo(options);
    ASSERT_TRUE(demo.Started()) << demo.Error();
    Window shell = blackbox::WaitForTopLevel(kDemoWindow);
    ASSERT_NE(0UL, shell) << demo.Stderr();
    EXPECT_EQ("uid:65534 cwd:" + dir.Path() + " home:(unset) extra:here\n", demo.Stdout());
    EXPECT_TRUE(demo.Running());

    ASSERT_TRUE(blackbox::ClickWidget(shell, "entry"));
    ASSERT_TRUE(blackbox::FocusWindow(shell));
    xtest::PressKey(XK_End);
    xtest::TypeText("/x\n");
    ASSERT_TRUE(demo.WaitExit(5000)) << demo.Stderr();
    EXPECT_EQ(3, demo.ExitStatus());
    EXPECT_NE(std::string::npos, demo.Stdout().find("entered:typed/x\n"));
}

TEST(BlackBoxSupport, ReportsAFailedStartAndAKillingSignal)
{
    blackbox::ProcessOptions options;
    options.argv = {"/nonexistent/program"};
    blackbox::Process missing(options);
    ASSERT_TRUE(missing.Started()) << missing.Error();
    ASSERT_TRUE(missing.WaitExit(5000));
    EXPECT_EQ(127, missing.ExitStatus());
    EXPECT_NE(std::string::npos, missing.Stderr().find("exec"));

    options.argv = {"sleep", "60"};
    blackbox::Process sleeper(options);
    ASSERT_TRUE(sleeper.Started()) << sleeper.Error();
    EXPECT_FALSE(sleeper.WaitExit(50));
    sleeper.Signal(SIGTERM);
    ASSERT_TRUE(sleeper.WaitExit(5000));
    EXPECT_FALSE(sleeper.Exited());
    EXPECT_EQ(SIGTERM, sleeper.TermSignal());
}

} // namespace
