/* InstallerRun.h: what the end-to-end tests share: package files built from a
 * small product whose launcher records the hand-off, and one running installer
 * driven through its real window like a user would. */
#ifndef VONTARO_E2E_INSTALLER_RUN_H
#define VONTARO_E2E_INSTALLER_RUN_H

#include "BlackBox.h"
#include "PackageFixtures.h"
#include "XTestSupport.h"

#include <X11/keysym.h>
#include <grp.h>
#include <pwd.h>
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

/* The ids of user nobody and group nogroup, for files a test prepares. */
inline uid_t NobodyUid()
{
    struct passwd *user = getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}
inline gid_t NogroupGid()
{
    struct group *group = getgrnam("nogroup");
    return group ? group->gr_gid : 65534;
}
/* A directory owned by nobody, for destinations and homes it may write. */
inline void MakeNobodyDirectory(const std::string &path, mode_t mode = 0755)
{
    fixtures::MakeDirectories(path, 0755);
    chmod(path.c_str(), mode);
    (void)!chown(path.c_str(), NobodyUid(), NogroupGid());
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
    std::vector<int> ignoreSignals;    /* started with these ignored */
    std::vector<int> blockSignals;     /* started with these blocked */
};

/* One installer on the test display, killed at the end of the test. Every run
 * gets its own resource name, so its window is told apart from the windows of
 * other tests running at the same time. */
class InstallerRun {
public:
    InstallerRun(const TestPackage &package, StartOptions options)
        : work_("e2e-run")
    {
        static int runs = 0;
        name_ = "vontaroe2e" + std::to_string(getpid()) + "x" + std::to_string(++runs);
        home_ = work_ / "home";
        MakeNobodyDirectory(home_);
        MakeNobodyDirectory(work_ / "records", 0777);
        recordPath_ = work_ / "records/record";

        blackbox::ProcessOptions process;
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
        process.ignoreSignals = options.ignoreSignals;
        process.blockSignals = options.blockSignals;
        process.dragTexts = true;
        process_ = std::make_unique<blackbox::Process>(process);
    }

    /* Waits for the window with page 1 and gives it the keyboard focus. */
    bool WaitForWindow()
    {
        if (!process_->Started())
            return false;
        blackbox::WindowMatch match;
        match.instance = name_;
        shell_ = blackbox::WaitForTopLevel(match, 20000);
        return shell_ != 0 && blackbox::WaitForWidget(shell_, "page1form", true, 10000) &&
               blackbox::FocusWindow(shell_);
    }

    blackbox::Process &Process() { return *process_; }
    Window Shell() const { return shell_; }
    const std::string &Home() const { return home_; }
    const std::string &RecordPath() const { return recordPath_; }
    std::string WorkPath(const std::string &name) const { return work_ / name; }

    /* Page n is shown when its form is mapped. */
    bool WaitForPage(int page, int timeoutMs = 10000)
    {
        return blackbox::WaitForWidget(shell_, "page" + std::to_string(page) + "form", true,
                                       timeoutMs);
    }
    bool PageMapped(int page)
    {
        blackbox::WidgetGeometry geometry;
        return blackbox::GetGeometry(shell_, "page" + std::to_string(page) + "form", &geometry) &&
               geometry.mapped;
    }
    /* The shown page as the program sees it now: 1, 2, 3, or 0 for none. The
     * question travels behind every input sent before, so it answers after the
     * program has handled them. */
    int ShownPage()
    {
        for (int page = 1; page <= 3; ++page)
            if (PageMapped(page))
                return page;
        return 0;
    }

    /* Replaces the text of the destination field by typing, as a user would:
     * click into it, select everything, type over the selection. The text
     * itself is proven by where the launcher is found afterwards. */
    bool TypeDestination(const std::string &text)
    {
        if (!blackbox::ClickWidget(shell_, "page2dircombobox.Text"))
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
        blackbox::WidgetGeometry geometry;
        return blackbox::GetGeometry(shell_, "ErrorDialog", &geometry) && geometry.mapped;
    }
    /* Waits for the error dialog and reads its message as a user would copy
     * it; "" when no dialog came. */
    std::string WaitForError(int timeoutMs = 10000)
    {
        if (!blackbox::WaitForWidget(shell_, "ErrorDialog", true, timeoutMs))
            return "";
        blackbox::WidgetTree tree = blackbox::GetWidgetTree(shell_);
        const blackbox::WidgetNode *message = tree.Find("ErrorDialog.Message");
        std::string text, error;
        if (!message || !blackbox::ReadTextByDrag(shell_, *message, &text, 5000, &error))
            ADD_FAILURE() << "cannot read the error dialog: " << error;
        return text;
    }
    /* Dismisses the error dialog with its OK button. */
    bool DismissError()
    {
        return blackbox::ClickWidget(shell_, "ErrorDialog.OK") &&
               blackbox::WaitForWidget(shell_, "ErrorDialog", false, 5000);
    }
    /* The destination field's whole text, read through the selection; this
     * puts the keyboard focus into the field. */
    std::string Destination()
    {
        blackbox::WidgetTree tree = blackbox::GetWidgetTree(shell_);
        const blackbox::WidgetNode *field = tree.Find("page2dircombobox.Text");
        std::string text, error;
        if (!field || !blackbox::ReadTextField(shell_, *field, &text, 5000, &error))
            ADD_FAILURE() << "cannot read the destination field: " << error;
        return text;
    }

    /* The launcher's record, once it has written all of it. */
    bool WaitForRecord(LauncherRecord *record, int timeoutMs = 30000)
    {
        if (!blackbox::WaitForFile(recordPath_, timeoutMs))
            return false;
        *record = ParseRecord(fixtures::ReadFile(recordPath_));
        return true;
    }

private:
    fixtures::TempDir work_;
    std::string name_, home_, recordPath_;
    std::unique_ptr<blackbox::Process> process_;
    Window shell_ = 0;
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
