/* demo-walk.cpp: walks the installer's wizard like a user, on the X server
 * named by DISPLAY: page 1, page 2 with the combo box list posted, the error
 * dialog for an empty destination, then an installation into
 * INSTALL_DIR/Vontaro7 (DEMO_DIR/installed/Vontaro7 by default) seen on
 * page 3. The installer's home is HOME_DIR (DEMO_DIR/home by default), which
 * page 2 suggests. Each step waits for what it needs to see before it acts,
 * and saves a picture of what it saw as PNG files in DEMO_DIR. Reports what
 * the launcher said.
 *
 *   demo-walk PACKAGE DEMO_DIR [INSTALL_DIR [HOME_DIR]] */
#include "Files.h"
#include "InstallerScreen.h"
#include "Launch.h"
#include "Windows.h"
#include "WizardWalk.h"
#include "XTestSupport.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using walk::GoToPage2;
using walk::PostList;
using walk::Require;
using walk::stepTimeoutMs;
using walk::TypeDestination;
using walk::WaitForErrorDialog;
using walk::WaitForInstallerWindow;

/* Saves what the screen shows of a window and its frame, cropped to them;
 * with a posted list, to the frame and the list together, should the list
 * reach beyond the window. */
void Photograph(const std::string &demo, const char *name, Window client, Window list = 0)
{
    blackbox::Placement frame;
    Require(blackbox::PlacementOf(blackbox::FrameOf(client), &frame), "the window is gone");
    int left = frame.onRoot.x, top = frame.onRoot.y;
    int right = left + frame.onRoot.width, bottom = top + frame.onRoot.height;
    blackbox::Placement posted;
    if (list) {
        Require(blackbox::PlacementOf(list, &posted), "the list is gone");
        left = std::min(left, posted.onRoot.x);
        top = std::min(top, posted.onRoot.y);
        right = std::max(right, posted.onRoot.x + posted.onRoot.width);
        bottom = std::max(bottom, posted.onRoot.y + posted.onRoot.height);
    }
    std::string geometry = std::to_string(right - left) + "x" + std::to_string(bottom - top) +
                           "+" + std::to_string(left) + "+" + std::to_string(top);
    std::string path = demo + "/" + name + ".png";
    fixtures::RunResult shot =
        fixtures::Run({"import", "-window", "root", "-crop", geometry, "+repage", path});
    Require(shot.status == 0, "cannot save " + path + ": " + shot.err);
    std::printf("saved %s\n", path.c_str());
}

/* A bunzip2 that takes its input at about 1 MB a second, so that page 3 can
 * be seen at work. */
void WriteSlowBunzip2(const std::string &directory)
{
    fixtures::RunResult real = fixtures::Run({"sh", "-c", "command -v bunzip2"});
    Require(real.status == 0, "bunzip2 is not installed");
    std::string path = real.out.substr(0, real.out.find('\n'));
    fixtures::MakeDirectories(directory);
    fixtures::WriteFile(directory + "/bunzip2",
                        "#!/bin/sh\n"
                        "perl -e 'while (sysread(STDIN, my $b, 65536)) { syswrite(STDOUT, $b); "
                        "select(undef, undef, undef, 0.06) }' |\n"
                        "    exec '" + path + "' \"$@\"\n",
                        0755);
}

/* The installer started as a user would start it from the demo directory,
 * with the home given and the slow bunzip2 first on its search path. */
fixtures::ProcessOptions InstallerOptions(const std::string &package, const std::string &demo,
                                          const std::string &home)
{
    fixtures::MakeDirectories(home);
    fixtures::MakeDirectories(demo + "/installed");
    WriteSlowBunzip2(demo + "/slow-path");
    fixtures::ProcessOptions options;
    options.argv = {package};
    options.workingDirectory = demo;
    const char *path = std::getenv("PATH");
    options.setEnv = {{"HOME", home},
                      {"PATH", demo + "/slow-path:" + (path ? path : "/usr/bin:/bin")}};
    return options;
}

/* Waits for the installer's window and photographs page 1. */
Window ShowLicensePage(const fixtures::Process &installer, const std::string &demo)
{
    Window shell = WaitForInstallerWindow(installer);
    blackbox::Image settled;
    Require(blackbox::CaptureSettled(shell, &settled), "page 1 is not drawn");
    Photograph(demo, "page1-license", shell);
    return shell;
}

/* Accept has the focus: on to page 2, and open the list of suggestions. */
void ShowDestinationPage(const blackbox::InstallerScreen &screen, const std::string &demo)
{
    GoToPage2(screen);
    Window list = PostList(screen);
    blackbox::Image settled;
    Require(blackbox::CaptureSettled(list, &settled), "the list is not drawn");
    Photograph(demo, "page2-destination", screen.Shell(), list);
    xtest::PressKey(XK_Escape);
    Require(blackbox::WaitForGone(list, stepTimeoutMs), "the list stays open");
}

/* An empty destination: Finish explains in the error dialog. */
void ShowEmptyDestinationError(const blackbox::InstallerScreen &screen, const std::string &demo)
{
    TypeDestination(screen, "");
    Require(blackbox::ClickWindow(screen.Button("page2finish")), "cannot click Finish");
    Window dialog = WaitForErrorDialog(screen);
    blackbox::Image settled;
    Require(blackbox::CaptureSettled(dialog, &settled), "the error dialog is not drawn");
    Photograph(demo, "error-empty-destination", dialog);
    xtest::PressKey(XK_Return);
    Require(blackbox::WaitForGone(dialog, stepTimeoutMs), "the error dialog stays");
}

/* Page 3's bar filled on the left, not yet on the right. */
bool ShowsSomeProgress(const blackbox::InstallerScreen &screen)
{
    Window bar = screen.ProgressBar();
    blackbox::Image shown;
    if (screen.ShownPage() != 3 || !bar || !blackbox::Capture(bar, &shown) || shown.width == 0)
        return false;
    int middle = shown.height / 2;
    return shown.At(0, middle) != shown.At(shown.width - 1, middle);
}

/* The installation, seen once the bar shows some progress. */
void ShowInstallation(const blackbox::InstallerScreen &screen, const std::string &demo,
                      const std::string &destination)
{
    Require(blackbox::FocusWindow(screen.Shell()), "the window does not take the focus");
    TypeDestination(screen, destination);
    Require(blackbox::ClickWindow(screen.Button("page2finish")), "cannot click Finish");
    Require(fixtures::WaitFor([&] { return ShowsSomeProgress(screen); }, stepTimeoutMs),
            "page 3 shows no progress");
    Photograph(demo, "page3-progress", screen.Shell());
}

/* What was installed and what the launcher said; the walk's exit status. */
int ReportInstallation(fixtures::Process &installer, const std::string &destination)
{
    Require(installer.WaitExit(120000), "the installation did not end");
    std::printf("\nInstalled into %s:\n", destination.c_str());
    std::fflush(stdout);
    fixtures::RunResult listing = fixtures::Run({"ls", "-l", destination});
    std::printf("%s\nThe launcher reported:\n%s", listing.out.c_str(), installer.Stdout().c_str());
    return installer.Exited() && installer.ExitStatus() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: demo-walk PACKAGE DEMO_DIR [INSTALL_DIR [HOME_DIR]]\n");
        return 2;
    }
    const std::string package = argv[1], demo = argv[2];
    const std::string destination =
        (argc >= 4 ? std::string(argv[3]) : demo + "/installed") + "/Vontaro7";
    const std::string home = argc == 5 ? std::string(argv[4]) : demo + "/home";
    fixtures::Process installer(InstallerOptions(package, demo, home));
    Require(installer.Started(), installer.Error());

    blackbox::InstallerScreen screen(ShowLicensePage(installer, demo));
    ShowDestinationPage(screen, demo);
    ShowEmptyDestinationError(screen, demo);
    ShowInstallation(screen, demo, destination);
    return ReportInstallation(installer, destination);
}
