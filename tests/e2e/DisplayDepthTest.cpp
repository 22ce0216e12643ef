/* DisplayDepthTest.cpp: the installer's colours on TrueColor displays of every
 * depth and channel width (15, 16, 24 and 30 bits): the window's background,
 * a colour the user gives, and the logo are drawn with the very pixels the
 * server allocates for those colours, as a program that asks the server for
 * each would draw them. And the text of a UTF-8 locale on every visual: drawn
 * through Xft only where Xft draws it legibly, elsewhere (8-bit PseudoColor)
 * exactly as on a server without RENDER. Each display runs on an Xvfb of the
 * test's own. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Assets.h"
#include "InstallerRun.h"
#include "PrivateServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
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

/* The colours a server's default colour map holds before any client comes:
 * the cells of a PseudoColor or GrayScale map that no client can allocate
 * (RENDER takes some for its own drawing). None on other visuals. */
std::vector<XColor> ColoursHeldByTheServer(Display *display)
{
    std::vector<XColor> held;
    int screen = DefaultScreen(display);
    Visual *visual = DefaultVisual(display, screen);
    if (visual->c_class != PseudoColor && visual->c_class != GrayScale)
        return held;
    Colormap colormap = DefaultColormap(display, screen);
    std::vector<bool> free(size_t(visual->map_entries), false);
    std::vector<unsigned long> taken;
    unsigned long pixel = 0;
    while (XAllocColorCells(display, colormap, False, nullptr, 0, &pixel, 1)) {
        free[pixel] = true;
        taken.push_back(pixel);
    }
    if (!taken.empty())
        XFreeColors(display, colormap, taken.data(), static_cast<int>(taken.size()), 0);
    for (int cell = 0; cell < visual->map_entries; ++cell) {
        if (!free[size_t(cell)]) {
            XColor colour = {};
            colour.pixel = static_cast<unsigned long>(cell);
            held.push_back(colour);
        }
    }
    if (!held.empty())
        XQueryColors(display, colormap, held.data(), static_cast<int>(held.size()));
    return held;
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
        Window shell = server.WaitForShownWindow(installer, 20000 * e2e::slowdown);
        ASSERT_NE(0u, shell) << installer.Stderr();
        ASSERT_TRUE(CaptureWindowSettled(server.Connection(), shell, page));
        server.SendDeleteWindow(shell);
        ASSERT_TRUE(installer.WaitExit(10000 * e2e::slowdown)) << "the window does not close";
        EXPECT_EQ(0, installer.ExitStatus()) << installer.Stderr();
        EXPECT_EQ("", installer.Stderr());
    }

    /* Starts the installer in the locale with the home on the server,
     * records pages 1 and 2 as the screen shows them, each once drawn (Return
     * takes the default button, Accept, as it has the focus), then closes it:
     * it ends with status 0. (Once the logo has filled an 8-bit colour map,
     * the toolkit warns that the progress bar's colour has no cell left, as
     * it does for any program that made such a pixmap first.) */
    void ShowTwoPages(blackbox::PrivateServer &server, const std::string &locale,
                      const std::string &home, std::vector<unsigned short> pages[2])
    {
        fixtures::ProcessOptions process;
        process.argv = {package_->path};
        process.workingDirectory = package_->dir.Path();
        process.setEnv = {{"DISPLAY", server.Name()}, {"HOME", home}, {"LC_ALL", locale}};
        fixtures::Process installer(process);
        ASSERT_TRUE(installer.Started()) << installer.Error();
        Window shell = server.WaitForShownWindow(installer, 20000 * e2e::slowdown);
        ASSERT_NE(0u, shell) << installer.Stderr();
        /* A page is drawn once two looks in a row agree and differ from the
         * page left. */
        auto settled = [&](std::vector<unsigned short> *page,
                           const std::vector<unsigned short> &left) {
            std::vector<unsigned short> last;
            return fixtures::WaitFor(
                [&] {
                    *page = server.ShownColours(shell);
                    bool same = !page->empty() && *page == last && *page != left;
                    last = *page;
                    return same;
                },
                10000 * e2e::slowdown);
        };
        ASSERT_TRUE(settled(&pages[0], {})) << "page 1 is never drawn";
        Display *display = server.Connection();
        XSetInputFocus(display, shell, RevertToParent, CurrentTime);
        KeyCode returnKey = XKeysymToKeycode(display, XK_Return);
        XTestFakeKeyEvent(display, returnKey, True, CurrentTime);
        XTestFakeKeyEvent(display, returnKey, False, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(settled(&pages[1], pages[0])) << "page 2 is never drawn";
        server.SendDeleteWindow(shell);
        ASSERT_TRUE(installer.WaitExit(10000 * e2e::slowdown)) << "the window does not close";
        EXPECT_EQ(0, installer.ExitStatus()) << installer.Stderr();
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

/* Xft draws anti-aliased text on TrueColor and DirectColor visuals; on an
 * 8-bit PseudoColor one it fills every glyph's box. There the pages of a
 * UTF-8 locale are, pixel for pixel as the screen shows them, those the
 * installer shows on a server without RENDER (its fonts of the server);
 * elsewhere they are drawn through Xft, unlike those. Each page is taken on a
 * fresh server: a colour map keeps traces of earlier clients. The server
 * without RENDER is given the colours that RENDER holds in the other's
 * colour map first, so that both maps have the same room for the
 * installer's colours. */
TEST_F(DisplayDepthTest, TextOfAUtf8LocaleIsDrawnThroughXftOnlyWhereXftDrawsIt)
{
    struct Case {
        const char *what, *screen;
        std::vector<std::string> options;
        int visualClass;
        bool throughXft;
    } cases[] = {
        {"8-bit PseudoColor", "1280x1024x8", {}, PseudoColor, false},
        {"24-bit TrueColor", "1280x1024x24", {}, TrueColor, true},
        {"24-bit DirectColor", "1280x1024x24", {"-cc", "5"}, DirectColor, true},
    };
    fixtures::TempDir home("depth-home");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned short> pages[2][2];
        std::vector<XColor> heldByRender;
        for (int withoutRender = 0; withoutRender < 2; ++withoutRender) {
            std::vector<std::string> options = c.options;
            if (withoutRender)
                options.insert(options.end(), {"-extension", "RENDER"});
            blackbox::PrivateServer server(options, c.screen);
            ASSERT_TRUE(server.Up()) << "Xvfb did not start";
            Display *display = server.Connection();
            ASSERT_EQ(c.visualClass, DefaultVisual(display, DefaultScreen(display))->c_class);
            if (!withoutRender) {
                heldByRender = ColoursHeldByTheServer(display);
            } else {
                for (XColor colour : heldByRender)
                    ASSERT_TRUE(XAllocColor(display, DefaultColormap(display, 0), &colour));
                XSync(display, False);
                ASSERT_EQ(heldByRender.size(), ColoursHeldByTheServer(display).size());
            }
            ASSERT_NO_FATAL_FAILURE(
                ShowTwoPages(server, "C.UTF-8", home.Path(), pages[withoutRender]));
        }
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE("page " + std::to_string(page + 1));
            EXPECT_EQ(pages[1][page].size(), pages[0][page].size());
            EXPECT_EQ(!c.throughXft, pages[0][page] == pages[1][page]);
        }
    }
}
