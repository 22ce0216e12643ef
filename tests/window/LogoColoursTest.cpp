/* LogoColoursTest.cpp: the logo pixmap, whose colours the start-up works out
 * itself on a TrueColor visual instead of asking the server for each: every
 * pixel must be exactly the pixel the server allocates for the image's colour
 * at that place. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerWindow.h"

#include <X11/Xutil.h>
#include <X11/xpm.h>

#include <vector>

TEST(LogoColours, EveryPixelIsWhatTheServerAllocatesForItsColour)
{
    Widget shell = installer_window::Shown();
    Display *display = XtDisplay(shell);
    ASSERT_EQ(TrueColor, DefaultVisualOfScreen(XtScreen(shell))->c_class)
        << "the test display must have a TrueColor visual";
    ASSERT_NE(static_cast<Pixmap>(None), logoPixmap);

    XpmImage image;
    XpmInfo info;
    ASSERT_EQ(XpmSuccess, XpmCreateXpmImageFromData(const_cast<char **>(logoXpm), &image, &info));
    Colormap colormap = DefaultColormapOfScreen(XtScreen(shell));
    std::vector<unsigned long> allocated(image.ncolors);
    for (unsigned int i = 0; i < image.ncolors; ++i) {
        XColor colour;
        ASSERT_TRUE(XParseColor(display, colormap, image.colorTable[i].c_color, &colour))
            << image.colorTable[i].c_color;
        ASSERT_TRUE(XAllocColor(display, colormap, &colour)) << image.colorTable[i].c_color;
        allocated[i] = colour.pixel;
    }

    XImage *shown = XGetImage(display, logoPixmap, 0, 0, image.width, image.height, AllPlanes,
                              ZPixmap);
    ASSERT_NE(nullptr, shown);
    int wrong = 0;
    for (unsigned int y = 0; y < image.height; ++y) {
        for (unsigned int x = 0; x < image.width; ++x) {
            unsigned int index = image.data[y * image.width + x];
            unsigned long pixel = XGetPixel(shown, x, y);
            if (pixel != allocated[index] && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << pixel
                              << ", the server gives " << allocated[index] << " for "
                              << image.colorTable[index].c_color;
        }
    }
    EXPECT_EQ(0, wrong);
    XDestroyImage(shown);
    XpmFreeXpmImage(&image);
    XpmFreeXpmInfo(&info);
}
