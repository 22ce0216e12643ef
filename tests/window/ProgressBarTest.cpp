/* ProgressBarTest.cpp: DrawProgress on the real progress page of the real
 * window, and on a bar of a chosen width; what it draws is compared pixel by
 * pixel with a reference drawing made in a pixmap. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerWindow.h"

#include <Xm/DrawingA.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/* The bar's pixels. */
class Image {
public:
    Image(Display *display, Drawable d, int width, int height)
        : image_(XGetImage(display, d, 0, 0, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), AllPlanes, ZPixmap))
    {
    }
    ~Image()
    {
        if (image_)
            XDestroyImage(image_);
    }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    bool Valid() const { return image_ != nullptr; }
    unsigned long At(int x, int y) const { return XGetPixel(image_, x, y); }

private:
    XImage *image_;
};

struct BarColours {
    Pixel fill, background, white;
};

class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installer_window::Shown();
        if (!XtIsManaged(page3Form)) {
            XtManageChild(page3Form);
            XtUnmanageChild(page1Form);
        }
        ASSERT_TRUE(xtest::WaitForViewable(progressBar));
        display = XtDisplay(progressBar);
    }

    static BarColours ColoursOf(Widget bar)
    {
        BarColours c{};
        XtVaGetValues(bar, XmNforeground, &c.fill, XmNbackground, &c.background, nullptr);
        c.white = WhitePixelOfScreen(XtScreen(bar));
        return c;
    }

    static void SizeOf(Widget bar, int *width, int *height)
    {
        Dimension w = 0, h = 0;
        XtVaGetValues(bar, XmNwidth, &w, XmNheight, &h, nullptr);
        *width = w;
        *height = h;
    }

    /* Paints the bar in a colour DrawProgress never uses, so that anything it
     * draws, or leaves alone, shows. */
    void PaintMarker(Widget bar)
    {
        GC gc = XCreateGC(display, XtWindow(bar), 0, nullptr);
        XSetForeground(display, gc, xtest::NamedPixel("#00FF00"));
        XFillRectangle(display, XtWindow(bar), gc, 0, 0, 2000, 200);
        XFreeGC(display, gc);
        XSync(display, False);
    }

    /* Draws what the bar should show into a pixmap of its size: background,
     * fill, and the text at (x, y) in white with the progress GC's font. */
    Pixmap Reference(Widget bar, int fillWidth, const char *text, int x, int y)
    {
        int width, height;
        SizeOf(bar, &width, &height);
        BarColours c = ColoursOf(bar);
        Pixmap pixmap = XCreatePixmap(display, XtWindow(bar), static_cast<unsigned>(width),
                                      static_cast<unsigned>(height),
                                      static_cast<unsigned>(DefaultDepthOfScreen(XtScreen(bar))));
        XSetForeground(display, progressGC, c.background);
        XFillRectangle(display, pixmap, progressGC, 0, 0, static_cast<unsigned>(width),
                       static_cast<unsigned>(height));
        XSetForeground(display, progressGC, c.fill);
        if (fillWidth > 0)
            XFillRectangle(display, pixmap, progressGC, 0, 0, static_cast<unsigned>(fillWidth),
                           static_cast<unsigned>(height));
        XSetForeground(display, progressGC, c.white);
        XDrawString(display, pixmap, progressGC, x, y, text, static_cast<int>(std::strlen(text)));
        return pixmap;
    }

    /* Number of pixels in which the bar differs from the reference. */
    int Differences(Widget bar, Pixmap reference)
    {
        int width, height;
        SizeOf(bar, &width, &height);
        XSync(display, False);
        Image shown(display, XtWindow(bar), width, height);
        Image wanted(display, reference, width, height);
        if (!shown.Valid() || !wanted.Valid())
            return -1;
        int differences = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (shown.At(x, y) != wanted.At(x, y))
                    ++differences;
        return differences;
    }

    /* Where the text is centred with the 14-pixel font. */
    static void CentredText(Widget bar, const char *text, int *x, int *y)
    {
        int width, height;
        SizeOf(bar, &width, &height);
        int textWidth = XTextWidth(progressFont, text, static_cast<int>(std::strlen(text)));
        *x = (width - textWidth) / 2;
        *y = progressFont->ascent + (height - progressFont->ascent - progressFont->descent) / 2;
    }

    void Draw(Widget bar, float percent)
    {
        progressPercent = percent;
        DrawProgress(bar, nullptr, nullptr);
        XSync(display, False);
    }

    Display *display = nullptr;
};

TEST_F(ProgressBarTest, RealBarIsFilledInTheResourcesColour)
{
    int width, height;
    SizeOf(progressBar, &width, &height);
    EXPECT_EQ(349, width);
    EXPECT_EQ(30, height);
    BarColours c = ColoursOf(progressBar);
    EXPECT_EQ(xtest::NamedPixel("#3131ce"), c.fill);
    EXPECT_EQ(xtest::NamedPixel("#D0D0D0"), c.background);
    ASSERT_NE(nullptr, progressFont) << "the 14-pixel Helvetica is installed on the test server";

    lastFillWidth = 0;
    Draw(progressBar, 50.0f);
    EXPECT_EQ(174, lastFillWidth);
    int x, y;
    CentredText(progressBar, "50%", &x, &y);
    Pixmap reference = Reference(progressBar, 174, "50%", x, y);
    EXPECT_EQ(0, Differences(progressBar, reference));
    XFreePixmap(display, reference);
}

TEST_F(ProgressBarTest, ZeroPercentDrawsNothing)
{
    lastFillWidth = 0;
    PaintMarker(progressBar);
    Draw(progressBar, 0.0f);
    unsigned long marker = xtest::NamedPixel("#00FF00");
    EXPECT_EQ(marker, xtest::PixelAt(XtWindow(progressBar), 0, 0));
    EXPECT_EQ(marker, xtest::PixelAt(XtWindow(progressBar), 174, 15));
    EXPECT_EQ(marker, xtest::PixelAt(XtWindow(progressBar), 348, 29));
    EXPECT_EQ(0, lastFillWidth);
}

TEST_F(ProgressBarTest, FirstPixelOfFillShowsZeroPercent)
{
    /* 0.29 % of 349 pixels is just over one pixel. */
    lastFillWidth = 0;
    Draw(progressBar, 0.29f);
    EXPECT_EQ(1, lastFillWidth);
    int x, y;
    CentredText(progressBar, "0%", &x, &y);
    Pixmap reference = Reference(progressBar, 1, "0%", x, y);
    EXPECT_EQ(0, Differences(progressBar, reference));
    XFreePixmap(display, reference);
}

TEST_F(ProgressBarTest, HundredPercentFillsTheBarWithCentredText)
{
    lastFillWidth = 0;
    PaintMarker(progressBar);
    Draw(progressBar, 100.0f);
    EXPECT_EQ(349, lastFillWidth);
    int x, y;
    CentredText(progressBar, "100%", &x, &y);
    Pixmap reference = Reference(progressBar, 349, "100%", x, y);
    EXPECT_EQ(0, Differences(progressBar, reference));
    XFreePixmap(display, reference);

    /* The text is in the middle: as many fill pixels left of its first white
     * column as right of its last, within one. */
    int width, height;
    SizeOf(progressBar, &width, &height);
    Image shown(display, XtWindow(progressBar), width, height);
    unsigned long white = WhitePixelOfScreen(XtScreen(progressBar));
    int first = width, last = -1;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (shown.At(column, row) == white) {
                first = std::min(first, column);
                last = std::max(last, column);
            }
    ASSERT_LE(first, last);
    EXPECT_LE(std::abs(first - (width - 1 - last)), 2);
}

TEST_F(ProgressBarTest, UnchangedFillIgnoresExpose)
{
    lastFillWidth = 0;
    Draw(progressBar, 60.0f);
    int fill = lastFillWidth;
    BarColours c = ColoursOf(progressBar);
    ASSERT_EQ(c.fill, xtest::PixelAt(XtWindow(progressBar), 1, 1));

    /* A real expose: the server clears the bar to its background and the
     * toolkit calls DrawProgress, which finds the fill unchanged. */
    XClearArea(display, XtWindow(progressBar), 0, 0, 0, 0, True);
    xtest::DrainEvents();
    xtest::DrainEvents();
    EXPECT_EQ(fill, lastFillWidth);
    EXPECT_EQ(c.background, xtest::PixelAt(XtWindow(progressBar), 1, 1));

    /* Once the fill grows, the whole bar is drawn again. */
    Draw(progressBar, 61.0f);
    EXPECT_EQ(c.fill, xtest::PixelAt(XtWindow(progressBar), 1, 1));
}

TEST_F(ProgressBarTest, ExposeDrawsWhenTheFillHasChanged)
{
    progressPercent = 80.0f;
    lastFillWidth = 0;
    XClearArea(display, XtWindow(progressBar), 0, 0, 0, 0, True);
    ASSERT_TRUE(xtest::WaitUntil([] { return lastFillWidth == 279; }));
    XSync(display, False);
    EXPECT_EQ(ColoursOf(progressBar).fill, xtest::PixelAt(XtWindow(progressBar), 278, 1));
    EXPECT_EQ(ColoursOf(progressBar).background, xtest::PixelAt(XtWindow(progressBar), 279, 1));
}

/* A bar of its own, 200 pixels wide, in the installer's colours. */
class NarrowBarTest : public ProgressBarTest {
protected:
    void SetUp() override
    {
        ProgressBarTest::SetUp();
        testShell = xtest::CreateTestShell("narrowbar", 200, 30);
        bar = XtVaCreateManagedWidget("page3progressbar", xmDrawingAreaWidgetClass, testShell,
                                      XmNwidth, 200, XmNheight, 30,
                                      XmNforeground, xtest::NamedPixel("#3131ce"),
                                      XmNbackground, xtest::NamedPixel("#D0D0D0"),
                                      nullptr);
        XtRealizeWidget(testShell);
        ASSERT_TRUE(xtest::WaitForViewable(bar));
        savedFont = progressFont;
        savedGC = progressGC;
    }
    void TearDown() override
    {
        progressFont = savedFont;
        progressGC = savedGC;
        XtDestroyWidget(testShell);
        xtest::DrainEvents();
    }

    Widget testShell = nullptr;
    Widget bar = nullptr;
    XFontStruct *savedFont = nullptr;
    GC savedGC = nullptr;
};

TEST_F(NarrowBarTest, TruncatesBothFillAndPercentage)
{
    lastFillWidth = 0;
    Draw(bar, 37.9f);
    EXPECT_EQ(75, lastFillWidth);
    int x, y;
    CentredText(bar, "37%", &x, &y);
    Pixmap reference = Reference(bar, 75, "37%", x, y);
    EXPECT_EQ(0, Differences(bar, reference));
    XFreePixmap(display, reference);
    BarColours c = ColoursOf(bar);
    EXPECT_EQ(c.fill, xtest::PixelAt(XtWindow(bar), 74, 0));
    EXPECT_EQ(c.background, xtest::PixelAt(XtWindow(bar), 75, 0));
}

TEST_F(NarrowBarTest, WithoutTheFontTextStartsAtTheCentre)
{
    /* As start-up leaves it when the 14-pixel font is missing: a GC with the
     * server's default font and no font structure. */
    progressGC = XCreateGC(display, XtWindow(toplevel), 0, nullptr);
    progressFont = nullptr;
    lastFillWidth = 0;
    Draw(bar, 37.9f);
    Pixmap reference = Reference(bar, 75, "37%", 100, 15);
    EXPECT_EQ(0, Differences(bar, reference));
    XFreePixmap(display, reference);
    /* Nothing white left of the centre. */
    unsigned long white = WhitePixelOfScreen(XtScreen(bar));
    for (int row = 0; row < 30; ++row)
        for (int column = 0; column < 100; ++column)
            ASSERT_NE(white, xtest::PixelAt(XtWindow(bar), column, row)) << column << "," << row;
    XFreeGC(display, progressGC);
}

TEST_F(NarrowBarTest, OutOfRangeShareNeitherWrapsNorCrashes)
{
    /* Beyond 100 % the bar is shown full, below 0 % empty. */
    lastFillWidth = 0;
    Draw(bar, 250.0f);
    EXPECT_EQ(200, lastFillWidth);
    EXPECT_EQ(ColoursOf(bar).fill, xtest::PixelAt(XtWindow(bar), 199, 0));
    Draw(bar, -5.0f);
    EXPECT_EQ(0, lastFillWidth);
    EXPECT_EQ(ColoursOf(bar).background, xtest::PixelAt(XtWindow(bar), 0, 0));
}

TEST_F(NarrowBarTest, BarWithoutWindowIsPaintedByItsFirstExpose)
{
    Widget later = xtest::CreateTestShell("laterbar", 200, 30);
    Widget unrealized = XtVaCreateManagedWidget("page3progressbar", xmDrawingAreaWidgetClass,
                                                later, XmNwidth, 200, XmNheight, 30,
                                                XmNforeground, xtest::NamedPixel("#3131ce"),
                                                nullptr);
    XtAddCallback(unrealized, XmNexposeCallback, DrawProgress, nullptr);
    lastFillWidth = 0;
    Draw(unrealized, 50.0f);
    EXPECT_EQ(0, lastFillWidth) << "nothing could be drawn yet";
    XtRealizeWidget(later);
    ASSERT_TRUE(xtest::WaitUntil([] { return lastFillWidth == 100; }));
    XSync(display, False);
    EXPECT_EQ(xtest::NamedPixel("#3131ce"), xtest::PixelAt(XtWindow(unrealized), 50, 2));
    XtDestroyWidget(later);
}

} // namespace
