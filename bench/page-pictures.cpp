/* page-pictures.cpp: photographs every page of the installer as the server
 * shows it, pixel for pixel, so that two builds can be compared
 * (bench/compare-pages.sh): page 1, page 2, page 2 with the list posted, the
 * error dialog for an empty destination, and page 3 with the bar full and
 * the hand-off's error over it, in the locale LC_ALL names (C when it is
 * unset). Each pixel is written as the colour the screen shows for it, also on
 * a server whose colours come from a colour map. The package it makes of INSTALLER carries a
 * payload of one chunk whose launcher cannot be run, so that page 3 stays
 * up, the same at every run. Each picture is a binary PPM file in OUT_DIR.
 *
 *   page-pictures INSTALLER OUT_DIR */
#include "Files.h"
#include "InstallerScreen.h"
#include "Launch.h"
#include "PackageFixtures.h"
#include "Windows.h"
#include "WizardWalk.h"
#include "XTestSupport.h"

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using walk::GoToPage2;
using walk::PostList;
using walk::Require;
using walk::stepTimeoutMs;
using walk::TypeDestination;
using walk::WaitForErrorDialog;
using walk::WaitForInstallerWindow;

/* The colour the screen shows for a pixel: on a TrueColor screen the pixel's
 * own bytes, on others (8-bit PseudoColor) its cell in the default colour map. */
std::string ShownColour(unsigned long pixel)
{
    Display *display = blackbox::BlackBoxDisplay();
    int screen = DefaultScreen(display);
    std::string rgb;
    if (DefaultVisual(display, screen)->c_class == TrueColor) {
        rgb += static_cast<char>((pixel >> 16) & 0xff);
        rgb += static_cast<char>((pixel >> 8) & 0xff);
        rgb += static_cast<char>(pixel & 0xff);
        return rgb;
    }
    XColor cell = {};
    cell.pixel = pixel;
    XQueryColor(display, DefaultColormap(display, screen), &cell);
    rgb += static_cast<char>(cell.red >> 8);
    rgb += static_cast<char>(cell.green >> 8);
    rgb += static_cast<char>(cell.blue >> 8);
    return rgb;
}

/* Saves a window's pixels, once two captures in a row agree, as PPM. */
void Picture(const std::string &directory, const char *name, Window w)
{
    blackbox::Image image;
    Require(blackbox::CaptureSettled(w, &image), std::string("cannot capture ") + name);
    std::string path = directory + "/" + name + ".ppm";
    std::string bytes = "P6\n" + std::to_string(image.width) + " " +
                        std::to_string(image.height) + "\n255\n";
    std::map<unsigned long, std::string> shown;
    for (unsigned long pixel : image.pixels) {
        auto colour = shown.find(pixel);
        if (colour == shown.end())
            colour = shown.emplace(pixel, ShownColour(pixel)).first;
        bytes += colour->second;
    }
    fixtures::WriteFile(path, bytes);
    std::printf("saved %s\n", path.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: page-pictures INSTALLER OUT_DIR\n");
        return 2;
    }
    const std::string out = argv[2], package = out + "/package";
    bool exists = false;
    std::string image = fixtures::ReadFile(argv[1], &exists);
    Require(exists, std::string("cannot read ") + argv[1]);
    std::string payload = fixtures::Bzip2(
        fixtures::TarArchive({{"vontar", "#!/nonexistent/interpreter\n", 0755}}));
    fixtures::MakeDirectories(out + "/home");
    fixtures::WritePackage(package, image, payload, fixtures::Trailer(payload.size()));
    fixtures::ProcessOptions options;
    options.argv = {package};
    options.workingDirectory = out;
    options.setEnv = {{"HOME", out + "/home"}};
    /* The locale the pictures are taken in: the caller's LC_ALL, else C. */
    if (const char *locale = std::getenv("LC_ALL"))
        options.setEnv.push_back({"LC_ALL", locale});
    fixtures::Process installer(options);
    Require(installer.Started(), installer.Error());

    Window shell = WaitForInstallerWindow(installer);
    blackbox::InstallerScreen screen(shell);
    Picture(out, "page1", shell);

    GoToPage2(screen);
    Picture(out, "page2", shell);

    Window list = PostList(screen);
    Picture(out, "page2-list", list);
    xtest::PressKey(XK_Escape);
    Require(blackbox::WaitForGone(list, stepTimeoutMs), "the list stays open");

    TypeDestination(screen, "");
    Require(blackbox::ClickWindow(screen.Button("page2finish")), "cannot click Finish");
    Window dialog = WaitForErrorDialog(screen);
    Picture(out, "error-empty-destination", dialog);
    xtest::PressKey(XK_Return);
    Require(blackbox::WaitForGone(dialog, stepTimeoutMs), "the error dialog stays");
    Picture(out, "page2-after-error", shell);

    Require(blackbox::FocusWindow(shell), "the window does not take the focus");
    TypeDestination(screen, out + "/installed");
    Require(blackbox::ClickWindow(screen.Button("page2finish")), "cannot click Finish");
    dialog = WaitForErrorDialog(screen);
    Require(screen.ShownPage() == 3, "page 3 is not shown");
    Picture(out, "hand-off-error", dialog);
    Picture(out, "page3", shell);
    return 0; /* the installer is ended with its process group */
}
