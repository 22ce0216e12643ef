/* DestinationPageSuggestionsTest.cpp: the destinations the combo box offers.
 * The lists are read from pages built in this program under chosen values of
 * HOME; which entry a user sees first is read from the real installer, run
 * as the superuser and as the unprivileged user nobody. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "BlackBox.h"
#include "DtComboBox.h"
#include "Installer.h"
#include "InstallerWindow.h"
#include "XTestSupport.h"

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/TextF.h>

#include <unistd.h>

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
    blackbox::TempDir dir;
    auto expand = [&](const char *text) {
        std::string s = text;
        if (s.compare(0, 4, "$TMP") == 0)
            s = dir.Path() + s.substr(4);
        return s;
    };
    blackbox::ProcessOptions options;
    options.argv = {VONTARO_BUILD_DIR "/installer"};
    options.asNobody = c.asNobody;
    if (c.home)
        options.setEnv = {{"HOME", expand(c.home)}};
    else
        options.unsetEnv = {"HOME"};
    blackbox::Process installer(options);
    ASSERT_TRUE(installer.Started()) << installer.Error();
    Window shell = blackbox::WaitForTopLevel({"Vontaro 7 Installer", "", "BrisvaleInstaller"});
    ASSERT_NE(0UL, shell) << installer.Stderr();

    ASSERT_TRUE(blackbox::ClickWidget(shell, "page1accept"));
    ASSERT_TRUE(blackbox::WaitForWidget(shell, "page2dircombobox.Text", true));
    std::string error, shown;
    blackbox::WidgetTree tree = blackbox::GetWidgetTree(shell, 5000, &error);
    const blackbox::WidgetNode *text = tree.Find("page2dircombobox.Text");
    ASSERT_NE(nullptr, text) << error;
    ASSERT_TRUE(blackbox::ReadTextField(shell, *text, &shown, 5000, &error)) << error;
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

} // namespace
