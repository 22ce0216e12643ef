/* DestinationPageSuggestionsTest.cpp: the destinations the combo box offers.
 * The lists are read from pages built by this program under chosen values of
 * HOME, as the superuser and (the program started again) as the unprivileged
 * user nobody; which entry a user sees first is also read from the real
 * installer's window. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Files.h"
#include "InstallerScreen.h"
#include "Launch.h"
#include "DtComboBox.h"
#include "Installer.h"
#include "InstallerWindow.h"
#include "XTestSupport.h"

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/TextF.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

/* Sets or removes HOME for one page build and restores it afterwards. */
class HomeSetting {
public:
    explicit HomeSetting(const char *value)
    {
        const char *old = std::getenv("HOME");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        if (value)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~HomeSetting()
    {
        if (hadOld_)
            setenv("HOME", old_.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

struct BuiltPage {
    std::vector<std::string> items;
    std::string shown;
};

/* Builds a fresh destination page on a shell of its own and reads the
 * combo box's list and its text field. */
BuiltPage BuildPage()
{
    Widget shell = xtest::CreateTestShell("destination", 489, 350);
    Widget card = XtVaCreateManagedWidget("placeholder", xmFormWidgetClass, shell, nullptr);
    BuildDestinationPage(card);
    BuiltPage page;
    Widget list = nullptr, textField = nullptr;
    XtVaGetValues(dirComboBox, DtNlist, &list, DtNtextField, &textField, nullptr);
    EXPECT_NE(nullptr, list);
    EXPECT_NE(nullptr, textField);
    if (list) {
        XmStringTable items = nullptr;
        int count = 0;
        XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
        for (int i = 0; i < count; ++i)
            page.items.push_back(installer_window::TextOf(items[i]));
    }
    if (textField) {
        char *value = XmTextFieldGetString(textField);
        page.shown = value ? value : "";
        XtFree(value);
    }
    XtDestroyWidget(shell);
    return page;
}

/* Started again with this variable set (as another user), the program builds
 * one page, prints the list one entry a line and the text field last after
 * "shown:", and exits before the tests run. */
const char kDumpVariable[] = "VONTARO_DESTINATION_DUMP";

const bool dumpChecked = [] {
    if (!std::getenv(kDumpVariable))
        return true;
    BuiltPage page = BuildPage();
    for (const std::string &item : page.items)
        std::printf("%s\n", item.c_str());
    std::printf("shown:%s\n", page.shown.c_str());
    std::exit(0);
}();

struct ListCase {
    const char *label;
    std::string home;  /* "-" : HOME unset */
    std::vector<std::string> expected;
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.label;
}

class DestinationListTest : public ::testing::TestWithParam<ListCase> {};

/* Built as the superuser, who may write to /usr/local: that entry comes first. */
TEST_P(DestinationListTest, OffersTheSuggestionsInOrderEndingWithOpt)
{
    if (access("/usr/local", W_OK) != 0)
        GTEST_SKIP() << "needs write permission on /usr/local";
    const ListCase &c = GetParam();
    xtest::OpenSession();
    HomeSetting home(c.home == "-" ? nullptr : c.home.c_str());
    BuiltPage page = BuildPage();
    EXPECT_EQ(c.expected, page.items);
    EXPECT_EQ(c.expected.front(), page.shown);
    ASSERT_FALSE(page.items.empty());
    EXPECT_EQ("/opt/Vontaro7", page.items.back());
}

/* The home entry is composed in 4096 bytes: HOME plus "/Vontaro7" plus the
 * terminating NUL must fit, or the home entry is left out whole. */
const std::string kFittingHome = "/" + std::string(4095 - 9 - 1, 'h');
const std::string kTooLongHome = "/" + std::string(4095 - 9, 'h');

INSTANTIATE_TEST_SUITE_P(
    Homes, DestinationListTest,
    ::testing::Values(
        ListCase{"Home", "/home/ada", {"/usr/local/Vontaro7", "/home/ada/Vontaro7", "/opt/Vontaro7"}},
        ListCase{"HomeIsUsrLocal", "/usr/local", {"/usr/local/Vontaro7", "/opt/Vontaro7"}},
        ListCase{"HomeIsOpt", "/opt", {"/usr/local/Vontaro7", "/opt/Vontaro7"}},
        ListCase{"HomeUnset", "-", {"/usr/local/Vontaro7", "/opt/Vontaro7"}},
        ListCase{"HomeFillsTheBuffer", kFittingHome,
                 {"/usr/local/Vontaro7", kFittingHome + "/Vontaro7", "/opt/Vontaro7"}},
        ListCase{"HomeTooLong", kTooLongHome, {"/usr/local/Vontaro7", "/opt/Vontaro7"}}),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.label); });

/* ---- The real installer: which entry a user sees in the text field ---- */

struct ShownCase {
    const char *label;
    bool asNobody;
    const char *home;  /* "$TMP": a fresh directory; null: HOME unset */
    const char *expected;  /* "$TMP" replaced as above */
};

void PrintTo(const ShownCase &c, std::ostream *os)
{
    *os << c.label;
}

class DestinationShownTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(DestinationShownTest, TextFieldShowsTheFirstSuggestion)
{
    const ShownCase &c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: runs the installer as root and as nobody";
    fixtures::TempDir dir;
    auto expand = [&](const char *text) {
        std::string s = text;
        if (s.compare(0, 4, "$TMP") == 0)
            s = dir.Path() + s.substr(4);
        return s;
    };
    fixtures::ProcessOptions options;
    options.argv = {VONTARO_BUILD_DIR "/installer"};
    options.asNobody = c.asNobody;
    if (c.home)
        options.setEnv = {{"HOME", expand(c.home)}};
    else
        options.unsetEnv = {"HOME"};
    fixtures::Process installer(options);
    ASSERT_TRUE(installer.Started()) << installer.Error();
    Window shell = blackbox::WaitForTopLevel({"Vontaro 7 Installer", "", "BrisvaleInstaller"});
    ASSERT_NE(0UL, shell) << installer.Stderr();

    blackbox::InstallerScreen screen(shell);
    ASSERT_TRUE(fixtures::WaitFor([&] { return screen.ShownPage() == 1; }));
    ASSERT_TRUE(blackbox::ClickWindow(screen.Button("page1accept")));
    ASSERT_TRUE(fixtures::WaitFor([&] { return screen.ShownPage() == 2; }));
    std::string error, shown;
    Window text = screen.DestinationField();
    ASSERT_NE(0UL, text);
    ASSERT_TRUE(blackbox::ReadTextField(text, &shown, 5000, &error)) << error;
    EXPECT_EQ(expand(c.expected), shown);
    EXPECT_TRUE(installer.Running()) << installer.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Users, DestinationShownTest,
    ::testing::Values(
        ShownCase{"SuperuserSeesUsrLocal", false, "$TMP", "/usr/local/Vontaro7"},
        ShownCase{"NobodySeesHome", true, "$TMP", "$TMP/Vontaro7"},
        ShownCase{"NobodyWithHomeUsrLocal", true, "/usr/local", "/usr/local/Vontaro7"},
        ShownCase{"NobodyWithoutHomeSeesUsrLocal", true, nullptr, "/usr/local/Vontaro7"}),
    [](const ::testing::TestParamInfo<ShownCase> &info) { return std::string(info.param.label); });

/* ---- The whole list as the unprivileged user sees it ---- */

struct NobodyListCase {
    const char *label;
    const char *home;  /* "$TMP": a fresh directory; null: HOME unset */
    std::vector<std::string> expected;  /* "$TMP" replaced as above */
};

void PrintTo(const NobodyListCase &c, std::ostream *os)
{
    *os << c.label;
}

class NobodyListTest : public ::testing::TestWithParam<NobodyListCase> {};

TEST_P(NobodyListTest, HomeComesBeforeUsrLocalAndOptComesLast)
{
    const NobodyListCase &c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the page as nobody";
    fixtures::TempDir dir;
    auto expand = [&](const std::string &text) {
        return text.compare(0, 4, "$TMP") == 0 ? dir.Path() + text.substr(4) : text;
    };
    char self[4096] = "";
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    fixtures::ProcessOptions options;
    options.argv = {self};
    options.asNobody = true;
    options.setEnv = {{kDumpVariable, "1"}};
    if (c.home)
        options.setEnv.push_back({"HOME", expand(c.home)});
    else
        options.unsetEnv = {"HOME"};
    fixtures::Process page(options);
    ASSERT_TRUE(page.Started()) << page.Error();
    ASSERT_TRUE(page.WaitExit(20000));
    ASSERT_EQ(0, page.ExitStatus()) << page.Stderr();

    std::string expected;
    for (const std::string &item : c.expected)
        expected += expand(item) + "\n";
    expected += "shown:" + expand(c.expected.front()) + "\n";
    EXPECT_EQ(expected, page.Stdout());
}

INSTANTIATE_TEST_SUITE_P(
    Nobody, NobodyListTest,
    ::testing::Values(
        NobodyListCase{"Home", "$TMP", {"$TMP/Vontaro7", "/usr/local/Vontaro7", "/opt/Vontaro7"}},
        NobodyListCase{"HomeIsUsrLocal", "/usr/local", {"/usr/local/Vontaro7", "/opt/Vontaro7"}},
        NobodyListCase{"HomeUnset", nullptr, {"/usr/local/Vontaro7", "/opt/Vontaro7"}}),
    [](const ::testing::TestParamInfo<NobodyListCase> &info) {
        return std::string(info.param.label);
    });

} // namespace
