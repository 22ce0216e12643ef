/* UntrustedClientTest.cpp: the installer as an untrusted client of a server
 * with the SECURITY extension, as ssh -X without trusted forwarding makes it:
 * its window comes up and the installation reaches the launcher, with mwm and
 * without a window manager, while a protocol error of another kind still ends
 * it as Xlib's own handler does. The server is the test program's own: it
 * admits only clients with its cookie; the test's connections and the window
 * manager are trusted, the installer gets an untrusted cookie. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerRun.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using e2e::InstallerRun;
using e2e::LauncherRecord;
using e2e::StartOptions;

namespace {

/* 16 random bytes in hex, as xauth takes a cookie. */
std::string RandomCookie()
{
    std::random_device random;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 32; ++i)
        hex += digits[random() & 15];
    return hex;
}

/* Xvfb with the SECURITY extension that admits clients with its cookie only.
 * It never resets, so what earlier clients left on the root window stays, as
 * on a workstation's server. */
class SecureServer {
public:
    SecureServer() : files_("secure-server")
    {
        /* The server takes every cookie of its file, whatever display the
         * entry names: its number is known only once it runs. */
        std::string cookie = RandomCookie();
        std::string serverAuthority = files_ / "server";
        fixtures::Run({"xauth", "-f", serverAuthority, "add", ":0", ".", cookie});
        fixtures::ProcessOptions process;
        process.argv = {"Xvfb", "-displayfd", "1", "-auth", serverAuthority,
                        "+extension", "SECURITY", "-noreset", "-nolisten", "tcp",
                        "-screen", "0", "1280x1024x24"};
        server_ = std::make_unique<fixtures::Process>(process);
        /* Xvfb writes its display number once it accepts connections. */
        fixtures::WaitFor([&] { return server_->Stdout().find('\n') != std::string::npos; },
                          20000);
        std::string number = server_->Stdout();
        if (number.empty())
            return;
        name_ = ":" + number.substr(0, number.find('\n'));
        trusted_ = files_ / "trusted";
        untrusted_ = files_ / "untrusted";
        fixtures::Run({"xauth", "-f", trusted_, "add", name_, ".", cookie});
        /* What ssh -X hands a remote program; it never expires. */
        fixtures::RunOptions generate;
        generate.setEnv = {{"XAUTHORITY", trusted_}};
        fixtures::RunResult made = fixtures::Run(
            {"xauth", "-f", untrusted_, "generate", name_, ".", "untrusted", "timeout", "0"},
            generate);
        /* The installers run as nobody. */
        up_ = made.status == 0 && chmod(untrusted_.c_str(), 0644) == 0;
        error_ = made.err;
    }

    bool Up() const { return up_; }
    const std::string &Error() const { return error_; }
    const std::string &Name() const { return name_; }
    const std::string &TrustedAuthority() const { return trusted_; }
    const std::string &UntrustedAuthority() const { return untrusted_; }

private:
    fixtures::TempDir files_;
    std::unique_ptr<fixtures::Process> server_;
    std::string name_, trusted_, untrusted_, error_;
    bool up_ = false;
};

/* The toolkit's properties of the root window that an untrusted client is
 * refused to write: the default virtual key bindings, written where no Motif
 * window manager has, and the drag window. */
const char bindingsProperty[] = "_MOTIF_DEFAULT_BINDINGS";
const char dragWindowProperty[] = "_MOTIF_DRAG_WINDOW";

bool RootHas(const char *property)
{
    Display *display = blackbox::BlackBoxDisplay();
    int count = 0;
    Atom *atoms = XListProperties(display, DefaultRootWindow(display), &count);
    Atom wanted = XInternAtom(display, property, False);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || atoms[i] == wanted;
    if (atoms)
        XFree(atoms);
    return found;
}

void DeleteFromRoot(const char *property)
{
    Display *display = blackbox::BlackBoxDisplay();
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False));
    XSync(display, False);
}

} // namespace

class UntrustedClientTest : public e2e::PackageSuite {
protected:
    /* Before anything in this program opens a display: every connection of
     * the test is a trusted client of the secure server. */
    static void SetUpTestSuite()
    {
        e2e::PackageSuite::SetUpTestSuite();
        server_ = std::make_unique<SecureServer>();
        setenv("DISPLAY", server_->Name().c_str(), 1);
        setenv("XAUTHORITY", server_->TrustedAuthority().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        server_.reset();
        e2e::PackageSuite::TearDownTestSuite();
    }
    void SetUp() override
    {
        e2e::PackageSuite::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(server_->Up()) << "the secure server did not start: " << server_->Error();
        /* The test's own toolkit session (the reference dialog), as trusted
         * as any, made the drag window and may have written the bindings. */
        e2e::OpenReferenceSession();
        DeleteFromRoot(dragWindowProperty);
    }

    /* Starts mwm, trusted, and waits until it manages the screen. */
    void StartWindowManager()
    {
        fixtures::ProcessOptions options;
        options.argv = {"mwm"};
        options.setEnv = {{"HOME", windowManagerHome_.Path()}};
        windowManager_ = std::make_unique<fixtures::Process>(options);
        Window root = DefaultRootWindow(blackbox::BlackBoxDisplay());
        ASSERT_TRUE(fixtures::WaitFor(
            [&] { return !blackbox::GetLongProperty(root, "_MOTIF_WM_INFO").empty(); }, 20000))
            << windowManager_->Stderr();
    }

    /* Options for an installer run as nobody with the untrusted cookie. */
    static StartOptions Untrusted()
    {
        StartOptions options;
        options.asNobody = true;
        options.setEnv = {{"XAUTHORITY", server_->UntrustedAuthority()}};
        return options;
    }

    /* Page 1, page 2 and Finish on the suggested destination, by keys: the
     * launcher runs there, and the installer printed nothing. */
    static void InstallIntoTheSuggestion()
    {
        InstallerRun run(*package_, Untrusted());
        ASSERT_TRUE(run.WaitForWindow()) << run.Process().Stderr();
        e2e::Key(XK_Return);
        ASSERT_TRUE(run.WaitForPage(2));
        e2e::Key(XK_Return);
        LauncherRecord record;
        ASSERT_TRUE(run.WaitForRecord(&record)) << run.Process().Stderr();
        std::string destination = run.Home() + "/Vontaro7";
        EXPECT_EQ(destination, record.values["cwd"]);
        std::string difference;
        EXPECT_TRUE(e2e::SameTree(package_->product, destination, &difference)) << difference;
        ASSERT_TRUE(run.Process().WaitExit(10000 * e2e::slowdown));
        EXPECT_EQ(0, run.Process().ExitStatus());
        EXPECT_EQ("", run.Process().Stderr());
    }

    static inline std::unique_ptr<SecureServer> server_;
    fixtures::TempDir windowManagerHome_{"mwm-home"};
    std::unique_ptr<fixtures::Process> windowManager_;
};

/* mwm has put the bindings on the root window; the installer's drag window
 * is refused. */
TEST_F(UntrustedClientTest, WithMwmTheInstallationReachesTheLauncher)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    ASSERT_TRUE(RootHas(bindingsProperty));
    ASSERT_NO_FATAL_FAILURE(InstallIntoTheSuggestion());
    EXPECT_FALSE(RootHas(dragWindowProperty)) << "the installer was not an untrusted client";
}

/* No window manager, and no Motif program has put its bindings on the root
 * window: the installer's bindings and its drag window are both refused. */
TEST_F(UntrustedClientTest, WithoutWindowManagerTheInstallationReachesTheLauncher)
{
    DeleteFromRoot(bindingsProperty);
    ASSERT_NO_FATAL_FAILURE(InstallIntoTheSuggestion());
    EXPECT_FALSE(RootHas(bindingsProperty)) << "the installer was not an untrusted client";
    EXPECT_FALSE(RootHas(dragWindowProperty)) << "the installer was not an untrusted client";
}

/* A request refused for another reason still ends the program with Xlib's
 * message and status 1: a shell depth the screen has no visual for. */
TEST_F(UntrustedClientTest, AnyOtherProtocolErrorEndsTheProgramAsBefore)
{
    StartOptions options = Untrusted();
    options.argv = {package_->path, "-xrm", "BrisvaleInstaller.depth: 7"};
    InstallerRun run(*package_, options);
    ASSERT_TRUE(run.Process().WaitExit(20000 * e2e::slowdown)) << "the installer does not end";
    EXPECT_EQ(1, run.Process().ExitStatus());
    EXPECT_EQ(0u, run.Process().Stderr().find(
                      "X Error of failed request:  BadMatch (invalid parameter attributes)\n"
                      "  Major opcode of failed request:  1 (X_CreateWindow)\n"))
        << run.Process().Stderr();
}
