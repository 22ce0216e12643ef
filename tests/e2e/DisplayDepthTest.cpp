/* DisplayDepthTest.cpp: the installer's colours on TrueColor displays of every
 * depth and channel width (15, 16, 24 and 30 bits): the window's background,
 * a colour the user gives, and the logo are drawn with the very pixels the
 * server allocates for those colours, as a program that asks the server for
 * each would draw them. Each depth runs on an Xvfb of the test's own. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Assets.h"
#include "InstallerRun.h"
#include "PrivateServer.h"

#include <X11/Xutil.h>
#include <X11/xpm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int depths[] = {15, 16, 24, 30};

/* The pixels of a drawable as the server holds them. */
bool CaptureDrawable(Display *display, Drawable drawable, int width, int height,
                     blackbox::Image *image)
{
    XImage *shown = XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!shown)
        return false;
    image->width = width;
    image->height = height;
    image->pixels.clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->pixels.push_back(XGetPixel(shown, x, y));
    XDestroyImage(shown);
    return true;
}

/* The window once two captures in a row agree: the installer has drawn it. */
bool CaptureWindowSettled(Display *display, Window window, blackbox::Image *image)
{
    blackbox::Image previous;
    return fixtures::WaitFor(
        [&] {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, window, &attributes) ||
                !CaptureDrawable(display, window, attributes.width, attributes.height, image))
                return false;
            bool settled = *image == previous;
            previous = *image;
            return settled;
        },
        10000 * e2e::slowdown);
}

/* The pixel the server allocates for the colour. */
unsigned long Allocated(Display *display, const char *colourName)
{
    Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    XColor colour;
    EXPECT_TRUE(XParseColor(display, colormap, colourName, &colour)) << colourName;
    EXPECT_TRUE(XAllocColor(display, colormap, &colour)) << colourName;
    return colour.pixel;
}

/* The pixel most of the image shows. */
unsigned long MostCommonPixel(const blackbox::Image &image)
{
    std::map<unsigned long, int> counts;
    for (unsigned long pixel : image.pixels)
        ++counts[pixel];
    auto most = counts.begin();
    for (auto i = counts.begin(); i != counts.end(); ++i)
        if (i->second > most->second)
            most = i;
    return most->first;
}

/* The fewest pixels by which the part of the window at any place within
 * reach of its top left corner differs from the picture. */
int FewestDifferences(const blackbox::Image &window, const blackbox::Image &picture, int reach)
{
    int fewest = picture.width * picture.height;
    for (int top = 0; top <= reach && top + picture.height <= window.height; ++top) {
        for (int left = 0; left <= reach && left + picture.width <= window.width; ++left) {
            int differences = 0;
            for (int y = 0; y < picture.height && differences < fewest; ++y)
                for (int x = 0; x < picture.width; ++x)
                    differences += window.At(left + x, top + y) != picture.At(x, y);
            if (differences < fewest)
                fewest = differences;
        }
    }
    return fewest;
}

class DisplayDepthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { package_ = std::make_unique<e2e::TestPackage>(); }
    static void TearDownTestSuite() { package_.reset(); }
    void SetUp() override { ASSERT_TRUE(package_->built) << package_->error; }

    /* Starts the installer on the server with these options, captures its
     * first page once drawn, then closes it as the window manager would: it
     * ends with status 0 and prints nothing. */
    void ShowFirstPage(blackbox::PrivateServer &server, const std::vector<std::string> &options,
                       blackbox::Image *page)
    {
        fixtures::TempDir home("depth-home");
        fixtures::ProcessOptions process;
        process.argv = {package_->path};
        process.argv.insert(process.argv.end(), options.begin(), options.end());
        process.workingDirectory = package_->dir.Path();
        process.setEnv = {{"DISPLAY", server.Name()}, {"HOME", home.Path()}};
        fixtures::Process installer(process);
        ASSERT_TRUE(installer.Started()) << installer.Error();
        Window shell = 0;
        ASSERT_TRUE(fixtures::WaitFor(
            [&] { return (shell = server.ShownWindow()) != 0 || !installer.Running(); },
            20000 * e2e::slowdown));
        ASSERT_NE(0u, shell) << installer.Stderr();
        ASSERT_TRUE(CaptureWindowSettled(server.Connection(), shell, page));
        server.SendDeleteWindow(shell);
        ASSERT_TRUE(installer.WaitExit(10000 * e2e::slowdown)) << "the window does not close";
        EXPECT_EQ(0, installer.ExitStatus()) << installer.Stderr();
        EXPECT_EQ("", installer.Stderr());
    }

    static inline std::unique_ptr<e2e::TestPackage> package_;
};

} // namespace

/* The fallback background, and a user's -bg, which are written as "#" and
 * hexadecimal digits: most of the window shows the server's pixel for them. */
TEST_F(DisplayDepthTest, BackgroundIsThePixelTheServerAllocates)
{
    struct Case {
        std::vector<std::string> options;
        const char *background;
    } cases[] = {{{}, "#D0D0D0"}, {{"-bg", "#3a7"}, "#3a7"}};
    for (int depth : depths) {
        blackbox::PrivateServer server({}, "1280x1024x" + std::to_string(depth));
        ASSERT_TRUE(server.Up()) << "Xvfb did not start";
        for (const Case &c : cases) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", background " + c.background);
            blackbox::Image page;
            ASSERT_NO_FATAL_FAILURE(ShowFirstPage(server, c.options, &page));
            EXPECT_EQ(Allocated(server.Connection(), c.background), MostCommonPixel(page));
        }
    }
}

/* The logo on the first page is, pixel for pixel, the pixmap Xpm makes from
 * the same image when it asks the server for every colour. */
TEST_F(DisplayDepthTest, LogoIsThePixmapXpmMakesWithTheServersColours)
{
    for (int depth : depths) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        blackbox::PrivateServer server({}, "1280x1024x" + std::to_string(depth));
        ASSERT_TRUE(server.Up()) << "Xvfb did not start";
        Display *display = server.Connection();
        XpmAttributes attributes = {};
        attributes.valuemask = XpmCloseness;
        attributes.closeness = 65536;
        Pixmap pixmap = None, mask = None;
        ASSERT_EQ(XpmSuccess,
                  XpmCreatePixmapFromData(display, DefaultRootWindow(display),
                                          const_cast<char **>(logoXpm), &pixmap, &mask,
                                          &attributes));
        EXPECT_EQ(static_cast<Pixmap>(None), mask);
        blackbox::Image logo;
        ASSERT_TRUE(CaptureDrawable(display, pixmap, attributes.width, attributes.height, &logo));
        XFreePixmap(display, pixmap);

        blackbox::Image page;
        ASSERT_NO_FATAL_FAILURE(ShowFirstPage(server, {}, &page));
        /* The logo sits 10 pixels in from the page's corner. */
        EXPECT_EQ(0, FewestDifferences(page, logo, 40));
    }
}
