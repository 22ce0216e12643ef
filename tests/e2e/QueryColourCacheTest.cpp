/* QueryColourCacheTest.cpp: the installer image answers the colours that cannot change without
 * asking the server again; its first page must look exactly as the same image's that asks.
 *
 * Both images are packaged and shown each on a fresh private Xvfb (a colour map keeps traces
 * of earlier clients), 24-bit TrueColor and 8-bit PseudoColor, in the C locale and in C.UTF-8
 * (drawn through Xft on TrueColor), and their first pages compared pixel for pixel as the
 * screen shows them: on PseudoColor each pixel is read through the colour map while the
 * installer still holds its cells. */
#include "InstallerRun.h"
#include "PrivateServer.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/* The first page of a package on the server, once two looks in a row agree. */
std::vector<unsigned short> FirstPage(blackbox::PrivateServer &server, const std::string &package,
                                      const std::string &locale, std::string *error)
{
    fixtures::TempDir home("colour-cache-home");
    fixtures::ProcessOptions options;
    options.argv = {package};
    options.workingDirectory = home.Path();
    options.setEnv = {{"DISPLAY", server.Name()}, {"HOME", home.Path()}, {"LC_ALL", locale}};
    fixtures::Process installer(options);
    if (!installer.Started()) {
        *error = installer.Error();
        return {};
    }
    Window shell = server.WaitForShownWindow(installer, 20000 * e2e::slowdown);
    if (!shell) {
        *error = "no window: " + installer.Stderr();
        return {};
    }
    std::vector<unsigned short> last, seen;
    bool settled = fixtures::WaitFor(
        [&] {
            seen = server.ShownColours(shell);
            bool same = !seen.empty() && seen == last;
            last = seen;
            return same;
        },
        10000 * e2e::slowdown);
    if (!settled)
        *error = "the page never settled";
    return settled ? seen : std::vector<unsigned short>();
}

TEST(QueryColourCacheTest, FirstPageIsPixelForPixelThatOfTheImageThatAsksTheServer)
{
#if !VONTARO_PORTABLE_INSTALLER
    GTEST_SKIP() << "build/installer links the shared toolkit, which asks the server itself";
#else
    fixtures::TempDir dir("colour-cache-packages");
    e2e::WriteTestProduct(dir / "product");
    struct Image {
        const char *what, *path;
    };
    const Image images[] = {
        {"the installer", VONTARO_BUILD_DIR "/installer"},
        {"the image that asks the server", VONTARO_BUILD_DIR "/installer-without-colour-cache"},
    };
    std::vector<std::string> packages;
    for (const Image &image : images) {
        std::string package = dir / (std::string("package-") + std::to_string(packages.size()));
        fixtures::RunResult made = fixtures::MakePackage(image.path, dir / "product", package);
        ASSERT_EQ(0, made.status) << image.what << ": " << made.err;
        packages.push_back(package);
    }

    struct Case {
        int depth;
        const char *locale;
    };
    const Case cases[] = {{24, "C"}, {24, "C.UTF-8"}, {8, "C"}, {8, "C.UTF-8"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + "-bit screen, LC_ALL=" + c.locale);
        std::vector<unsigned short> pages[2];
        for (int i = 0; i < 2; ++i) {
            blackbox::PrivateServer server({}, "800x600x" + std::to_string(c.depth));
            ASSERT_TRUE(server.Up()) << "Xvfb did not start";
            int expectedClass = c.depth == 8 ? PseudoColor : TrueColor;
            Display *display = server.Connection();
            ASSERT_EQ(expectedClass, DefaultVisual(display, DefaultScreen(display))->c_class);
            std::string error;
            pages[i] = FirstPage(server, packages[size_t(i)], c.locale, &error);
            ASSERT_FALSE(pages[i].empty()) << images[i].what << ": " << error;
        }
        const std::vector<unsigned short> &cached = pages[0], &asked = pages[1];
        size_t differing = 0;
        for (size_t i = 0; i < cached.size() && i < asked.size(); ++i)
            differing += cached[i] != asked[i];
        EXPECT_EQ(asked.size(), cached.size());
        EXPECT_EQ(0u, differing) << "colour channels that differ";
    }
#endif
}

} // namespace
