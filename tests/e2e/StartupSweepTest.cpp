/* StartupSweepTest.cpp: a real package started with every environment
 * variable and toolkit option that start-up reads, each given values of 1,
 * 1000, 5000 and 100000 bytes and odd bytes (line breaks, "%s" and other
 * conversions, bytes that are not UTF-8). Every run must either show a
 * working window or end at once with the toolkit's own message and a
 * non-zero status; none may die by a signal or hang. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

/* What a run may end in. */
enum class Outcome {
    Window,   /* a working window, for every value */
    Refusal,  /* the toolkit's message and a non-zero status, for every value */
    Either    /* the toolkit refuses some values and takes others */
};

/* One input of start-up: an environment variable or a toolkit option. */
struct StartupInput {
    const char *name;    /* the variable's name, or the option with its dash */
    bool option;
    const char *prefix;  /* put before every value, e.g. a resource name for -xrm */
    char fill;           /* the byte long values are made of */
    Outcome outcome;
    const char *locale = nullptr;  /* LC_ALL for the run; null: the C locale */
};

void PrintTo(const StartupInput &input, std::ostream *os)
{
    *os << input.name;
}

/* The values every input gets, before the prefix. */
std::vector<std::pair<std::string, std::string>> SweepValues(char fill)
{
    return {
        {"1 byte", std::string(1, fill)},
        {"1000 bytes", std::string(1000, fill)},
        {"5000 bytes", std::string(5000, fill)},
        {"100000 bytes", std::string(100000, fill)},
        {"line breaks", std::string("a\nb\n\n") + fill},
        {"conversions", "%s%s%s%n%d%1000000s%"},
        {"not UTF-8", "\xff\xfe\x80\xc3(\xed\xa0\x80"},
    };
}

/* The installer's window once it is viewable, or 0. One run at a time: the
 * previous run's window is gone before the next run starts. Found by its
 * class, or else by its title: with a name of 100000 bytes the window
 * carries no WM_CLASS at all. */
Window ShownInstallerWindow()
{
    blackbox::WindowMatch byClass, byTitle;
    byClass.wmClass = "BrisvaleInstaller";
    byTitle.wmName = "Vontaro 7 Installer";
    Window shown = blackbox::FindTopLevel(byClass);
    return shown ? shown : blackbox::FindTopLevel(byTitle);
}

class StartupSweepTest : public testing::TestWithParam<StartupInput> {
protected:
    static void SetUpTestSuite() { package_ = std::make_unique<e2e::TestPackage>(); }
    static void TearDownTestSuite() { package_.reset(); }
    static inline std::unique_ptr<e2e::TestPackage> package_;
};

TEST_P(StartupSweepTest, GivesAWorkingWindowOrTheToolkitsRefusal)
{
    ASSERT_TRUE(package_->built) << package_->error;
    const StartupInput &input = GetParam();
    for (const auto &value : SweepValues(input.fill)) {
        SCOPED_TRACE(value.first);
        std::string text = input.prefix + value.second;
        fixtures::TempDir home("sweep-home");
        fixtures::ProcessOptions options;
        options.argv = {package_->path};
        options.workingDirectory = package_->dir.Path();
        /* The swept variable replaces the home given here: of two entries
         * of one name a program sees only the first. */
        if (input.option || std::string(input.name) != "HOME")
            options.setEnv = {{"HOME", home.Path()}};
        options.unsetEnv = {"XAPPLRESDIR", "XFILESEARCHPATH", "XUSERFILESEARCHPATH",
                            "XENVIRONMENT"};
        if (input.locale)
            options.setEnv.push_back({"LC_ALL", input.locale});
        if (input.option) {
            options.argv.push_back(input.name);
            options.argv.push_back(text);
        } else {
            options.setEnv.push_back({input.name, text});
        }
        fixtures::Process installer(options);
        ASSERT_TRUE(installer.Started()) << installer.Error();

        /* Whichever comes first: the window, or the end of the program. */
        Window shell = 0;
        bool decided = fixtures::WaitFor(
            [&] {
                shell = ShownInstallerWindow();
                return shell != 0 || !installer.Running();
            },
            20000);
        ASSERT_TRUE(decided) << "neither a window nor an end: " << installer.Stderr();

        if (shell != 0) {
            EXPECT_NE(Outcome::Refusal, input.outcome);
            /* Working: it answers the window manager's close with status 0. */
            blackbox::SendDeleteWindow(shell);
            ASSERT_TRUE(installer.WaitExit(10000)) << "the window does not close";
            EXPECT_EQ(0, installer.TermSignal()) << installer.Stderr();
            EXPECT_EQ(0, installer.ExitStatus()) << installer.Stderr();
            EXPECT_TRUE(blackbox::WaitForGone(shell));
        } else {
            EXPECT_NE(Outcome::Window, input.outcome) << installer.Stderr();
            EXPECT_EQ(0, installer.TermSignal()) << installer.Stderr();
            EXPECT_TRUE(installer.Exited());
            EXPECT_NE(0, installer.ExitStatus());
            EXPECT_NE(std::string::npos, installer.Stderr().find("Error: ")) << installer.Stderr();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, StartupSweepTest,
    testing::Values(
        StartupInput{"HOME", false, "/", 'h', Outcome::Window},
        StartupInput{"LANG", false, "", 'l', Outcome::Window},
        StartupInput{"LC_ALL", false, "", 'l', Outcome::Window},
        StartupInput{"LC_CTYPE", false, "", 'l', Outcome::Window},
        StartupInput{"XENVIRONMENT", false, "/", 'e', Outcome::Window},
        StartupInput{"XAPPLRESDIR", false, "/", 'a', Outcome::Window},
        StartupInput{"XFILESEARCHPATH", false, "/%N%S%T%L:", 'f', Outcome::Window},
        StartupInput{"XUSERFILESEARCHPATH", false, "/%N%C%L:", 'u', Outcome::Window},
        StartupInput{"XBMLANGPATH", false, "/%B%M%H:", 'b', Outcome::Window},
        StartupInput{"XMICONSEARCHPATH", false, "/%B%M%H:", 'i', Outcome::Window},
        StartupInput{"XMICONBMSEARCHPATH", false, "/%B%M%H:", 'm', Outcome::Window},
        /* Xlib reads its locale files from there in a locale other than C. */
        StartupInput{"XLOCALEDIR", false, "/", 'x', Outcome::Window, "C.UTF-8"},
        /* No display of that name exists: the toolkit says so and ends. */
        StartupInput{"DISPLAY", false, "", 'd', Outcome::Refusal},
        StartupInput{"-xrm", true, "*page1accept.labelString: ", 'r', Outcome::Window},
        StartupInput{"-name", true, "", 'n', Outcome::Window},
        StartupInput{"-title", true, "", 't', Outcome::Window},
        /* Long runs of digits overflow to a size of zero, which the toolkit
         * refuses ("has zero width and/or height"); the rest is ignored. */
        StartupInput{"-geometry", true, "", '9', Outcome::Either},
        StartupInput{"-fn", true, "", 'f', Outcome::Window},
        StartupInput{"-bg", true, "", 'b', Outcome::Window}),
    [](const testing::TestParamInfo<StartupInput> &info) {
        std::string name;
        for (const char *c = info.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return (info.param.option ? "Option" : "Variable") + name;
    });

} // namespace
