/* InstallSequenceTest.cpp: the checks of the installation sequence, run on the
 * real window in a child process of the test (the toolkit starts once per
 * process), mostly as user nobody so that the permission checks refuse where
 * root would pass. Each case types nothing: it sets the destination field and
 * calls Install as Finish does, then reads the error dialog's message, the
 * shown page and the field back from the widgets. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "DialogMessage.h"
#include "DtComboBox.h"
#include "Installer.h"
#include "PackageFixtures.h"
#include "PackageReader.h"

#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

/* What the child saw after Install returned. */
struct Outcome {
    bool finished = false;
    std::string message;     /* the error dialog's text, "" when it was not shown */
    int page = 0;            /* the page shown: 1, 2, 3, or 0 */
    std::string destination; /* the field's text afterwards */
};

/* The error dialog's compound string as text, with its line breaks. */
static std::string DialogText()
{
    if (!XtIsManaged(errorDialog))
        return "";
    return DialogMessage(errorDialog);
}

static void WriteAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

struct ChildSetup {
    std::string packageArg;   /* element 0 of the argument vector */
    std::string workingDirectory;
    std::string destination;
    std::vector<std::pair<std::string, std::string>> setEnv;
    bool asNobody = true;
    int umaskBits = -1;       /* -1: the test's own umask */
};

/* Runs in the child: builds the window, shows page 2, puts the destination in
 * the field and calls Install as the Finish button does. */
[[noreturn]] static void RunInstallInChild(const ChildSetup &setup, int reportFd)
{
    if (setup.asNobody) {
        struct passwd *user = getpwnam("nobody");
        struct group *group = getgrnam("nogroup");
        if (!user || !group || setgroups(0, nullptr) != 0 ||
            setresgid(group->gr_gid, group->gr_gid, group->gr_gid) != 0 ||
            setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0)
            _exit(3);
    }
    if (chdir(setup.workingDirectory.c_str()) != 0)
        _exit(4);
    for (const auto &set : setup.setEnv)
        setenv(set.first.c_str(), set.second.c_str(), 1);
    if (setup.umaskBits >= 0)
        umask(static_cast<mode_t>(setup.umaskBits));

    static std::string arg0;
    arg0 = setup.packageArg;
    static char *argv[] = {arg0.data(), nullptr};
    int argc = 1;
    savedArgv = argv;
    BuildInstallerWindow(&argc, argv);
    GoToPage2(nullptr, nullptr, nullptr);
    Widget textField = nullptr;
    XtVaGetValues(dirComboBox, DtNtextField, &textField, nullptr);
    if (!textField)
        _exit(5);
    XmTextFieldSetString(textField, const_cast<char *>(setup.destination.c_str()));

    Install(nullptr, nullptr, nullptr);

    int page = XtIsManaged(page1Form) ? 1 : XtIsManaged(page2Form) ? 2
                                         : XtIsManaged(page3Form) ? 3 : 0;
    char *text = XmTextFieldGetString(textField);
    std::string report = std::to_string(page) + "\n" + std::string(text ? text : "") + "\n" +
                         DialogText();
    XtFree(text);
    WriteAll(reportFd, report);
    _exit(0);
}

static Outcome RunInstall(const ChildSetup &setup)
{
    Outcome outcome;
    int report[2];
    if (pipe(report) != 0)
        return outcome;
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        RunInstallInChild(setup, report[1]);
    }
    close(report[1]);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        struct pollfd ready = {report[0], POLLIN, 0};
        if (poll(&ready, 1, 30000) <= 0) {
            kill(child, SIGKILL);
            break;
        }
        ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, size_t(n));
    }
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return outcome;
    size_t first = bytes.find('\n');
    size_t second = bytes.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return outcome;
    outcome.finished = true;
    outcome.page = std::stoi(bytes.substr(0, first));
    outcome.destination = bytes.substr(first + 1, second - first - 1);
    outcome.message = bytes.substr(second + 1);
    return outcome;
}

static void Replace(std::string *text, const std::string &key, const std::string &value)
{
    for (size_t at = text->find(key); at != std::string::npos; at = text->find(key, at + value.size()))
        text->replace(at, key.size(), value);
}

/* A package good enough for every check, files and directories of the cases
 * under one scratch area: {area}/open belongs to nobody; {area}/locked is
 * root's with {area}/locked/mine belonging to nobody. */
class InstallSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "runs the checks as nobody, which needs root";
        std::string payload = fixtures::Bzip2(fixtures::TarArchive({{"vontar", "#!/bin/sh\n", 0755}}));
        package_ = area_ / "vontaro7-setup";
        fixtures::WritePackage(package_, fixtures::FakeImage(), payload, fixtures::Trailer(payload.size()));
        MakeOwned(area_ / "open", true);
        MakeOwned(area_ / "locked", false);
        MakeOwned(area_ / "locked/mine", true);
        MakeOwned(area_ / "home", true);
    }
    static void MakeOwned(const std::string &path, bool nobody)
    {
        fixtures::MakeDirectories(path, 0755);
        if (nobody) {
            struct passwd *user = getpwnam("nobody");
            struct group *group = getgrnam("nogroup");
            ASSERT_TRUE(user && group);
            ASSERT_EQ(0, chown(path.c_str(), user->pw_uid, group->gr_gid));
        }
    }
    std::string Expand(std::string text) const
    {
        Replace(&text, "{area}", area_.Path());
        Replace(&text, "{package}", package_);
        return text;
    }

    fixtures::TempDir area_{"install-checks"};
    std::string package_;
};

struct RefusedCase {
    const char *label;
    const char *packageArg;       /* {package}: the good package */
    const char *workingDirectory;
    const char *destination;
    const char *message;
    const char *mustNotExist;     /* or null */
    bool asNobody;
    int umaskBits;                /* keepUmask: the test's own */
};

const int keepUmask = -1;

TEST_F(InstallSequenceTest, EachFailedCheckShowsItsMessageAndKeepsPage2AndTheText)
{
    static const RefusedCase cases[] = {
        {"empty destination", "{package}", "{area}", "",
         "You must specify a destination directory.", nullptr, true, keepUmask},
        {"package named through the search path", "vontaro7-setup", "{area}/open",
         "{area}/open/V7",
         "unable to find location of executable vontaro7-setup to self-extract.  Please run \n"
         "vontaro7-setup with an absolute path (e.g. ./vontaro7-setup)\n",
         "{area}/open/V7", true, keepUmask},
        {"package that can be executed but not read", "{area}/execute-only", "{area}",
         "{area}/open/V7",
         "unable to read {area}/execute-only.  Please do chmod 0500 {area}/execute-only and "
         "try again\n",
         "{area}/open/V7", true, keepUmask},
        {"package without a size in its trailer", "{area}/no-size", "{area}", "{area}/open/V7",
         nullptr /* the reader's text */, "{area}/open/V7", true, keepUmask},
        {"bunzip2 missing from the search path", "{package}", "{area}", "{area}/open/V7",
         "The program bunzip2 was not found on the search path (PATH).\n"
         "It is needed to unpack the installation; please install it and try again.",
         "{area}/open/V7", true, keepUmask},
        {"two missing levels", "{package}", "{area}", "{area}/open/one/two",
         "Can not make directory {area}/open/one/two", "{area}/open/one", true, keepUmask},
        {"new directory where nobody may write", "{package}", "{area}", "{area}/locked/new",
         "Can not make directory {area}/locked/new", nullptr, true, keepUmask},
        {"writable destination in a parent nobody may write", "{package}", "{area}",
         "{area}/locked/mine", "You do not have write permission for the destination directory.",
         nullptr, true, keepUmask},
        {"tilde is not the home directory", "{package}", "{area}/locked", "~/Vontaro7",
         "Can not make directory ~/Vontaro7", "{area}/home/Vontaro7", true, keepUmask},
        {"blanks only, relative to a directory nobody may write", "{package}", "{area}/locked",
         "   ", "Can not make directory    ", nullptr, true, keepUmask},
        {"no slash: the existing directory is its own parent part", "{package}", "{area}",
         "locked", "You do not have write permission for the destination directory.", nullptr,
         true, keepUmask},
        /* As root, in a directory only root can change. */
        {"path too long for the messages", "{package}", "{area}", "{area}/locked/{long}",
         "The destination directory name is too long: it may have at most 996 characters.",
         "{dest}", false, keepUmask},
        /* As root, where nobody could change it: the message leaves out the path. */
        {"path too long for the message refusing root", "{package}", "{area}",
         "{area}/open/{long}",
         "The destination directory can be changed by users other than root.\n"
         "As root, install into a directory that only root can change.",
         "{dest}", false, keepUmask},
        {"package path too long for its message", "/{longpackage}/vontaro7-setup", "{area}",
         "{area}/open/V7",
         "unable to find location of executable to self-extract: its path is too\n"
         "long to show.  Please run it with a shorter absolute path.\n",
         "{area}/open/V7", true, keepUmask},
        /* The directory is made, but a umask that takes the owner's write bit
         * leaves nobody unable to write the probe into it. */
        {"new directory made without write permission", "{package}", "{area}",
         "{area}/open/V7", "Can not write to directory {area}/open/V7", "{area}/open/V7/test",
         true, 0277},
    };

    fixtures::WriteFile(area_ / "execute-only", fixtures::ReadFile(package_), 0111);
    fixtures::WritePackage(area_ / "no-size", fixtures::FakeImage(), "abc", "\nsize\n");
    fixtures::MakeDirectories(area_ / "tools", 0755);
    fixtures::RunResult tar = fixtures::Run({"sh", "-c", "command -v tar"});
    ASSERT_EQ(0, symlink(tar.out.substr(0, tar.out.find('\n')).c_str(),
                         (area_ / "tools/tar").c_str()));
    /* 997 characters in all below the root's directory: one more than fits. */
    std::string parent = area_ / "locked/";
    std::string longTail(200, 'd');
    while (parent.size() + longTail.size() < 997)
        longTail += "/" + std::string(std::min<size_t>(200, 997 - parent.size() - longTail.size() - 1), 'e');

    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.label);
        ChildSetup setup;
        setup.packageArg = Expand(c.packageArg);
        Replace(&setup.packageArg, "{longpackage}", std::string(600, 'p'));
        setup.workingDirectory = Expand(c.workingDirectory);
        setup.destination = Expand(c.destination);
        Replace(&setup.destination, "{long}", longTail);
        setup.asNobody = c.asNobody;
        setup.umaskBits = c.umaskBits;
        setup.setEnv = {{"HOME", area_ / "home"}};
        if (std::string(c.label).find("bunzip2") != std::string::npos)
            setup.setEnv.push_back({"PATH", area_ / "tools"});
        if (std::string(c.label) == "path too long for the messages") {
            ASSERT_EQ(997u, setup.destination.size());
            fixtures::MakeDirectories(setup.destination.substr(0, setup.destination.rfind('/')));
        }

        Outcome outcome = RunInstall(setup);
        ASSERT_TRUE(outcome.finished);
        std::string expected = c.message ? Expand(c.message) : PackageFaultText(PACKAGE_NO_SIZE);
        EXPECT_EQ(expected, outcome.message);
        EXPECT_EQ(2, outcome.page);
        EXPECT_EQ(setup.destination, outcome.destination);
        if (c.mustNotExist) {
            std::string path = Expand(c.mustNotExist);
            Replace(&path, "{dest}", setup.destination);
            EXPECT_FALSE(fixtures::PathExists(path)) << path;
        }
    }
}

/* Destinations that pass every check and fail only in the extraction: the
 * progress page stays with the extraction's message, and the installer goes
 * on running (no launcher replaces it). */
TEST_F(InstallSequenceTest, DestinationsThatPassTheChecksButCannotTakeTheProductStayOnPage3)
{
    fixtures::MakeDirectories(area_ / "open/readonly", 0755); /* root's, in nobody's directory */
    fixtures::WriteFile(area_ / "open/plainfile", "not a directory\n", 0644);
    static const struct {
        const char *label;
        const char *destination;
        const char *message;
    } cases[] = {
        {"existing directory nobody may write, in a writable parent",
         "{area}/open/readonly",
         "Installation failed.  Perhaps the destination directory is unwriteable or you\n"
         "are out of disk space?\n"},
        {"existing file that is not a directory", "{area}/open/plainfile",
         "Can not change into the destination directory {area}/open/plainfile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ChildSetup setup;
        setup.packageArg = package_;
        setup.workingDirectory = area_.Path();
        setup.destination = Expand(c.destination);
        setup.setEnv = {{"HOME", area_ / "home"}};
        Outcome outcome = RunInstall(setup);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(Expand(c.message), outcome.message);
        EXPECT_EQ(3, outcome.page);
        EXPECT_FALSE(fixtures::PathExists(area_ / "home/.Kestrune_LumbrixSDK_60"));
        EXPECT_FALSE(fixtures::PathExists(setup.destination + "/test"));
    }
}
