/* TrueColourTest.cpp: the TrueColor pixels the start-up works out without the
 * server, against what the X.Org server's AllocColor gives, for every 16-bit
 * level of every channel at the depths and channel widths servers run with:
 * 5 bits a channel (15), 5-6-5 (16), 8 (24) and 10 (30). */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "PrivateServer.h"
#include "TrueColour.h"

#include <string>

TEST(TrueColour, EveryGreyLevelIsWhatTheServerAllocatesAtEveryDepth)
{
    for (int depth : {15, 16, 24, 30}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        blackbox::PrivateServer server({}, "640x480x" + std::to_string(depth));
        ASSERT_TRUE(server.Up()) << "Xvfb did not start";
        Display *display = server.Connection();
        Visual *visual = DefaultVisual(display, DefaultScreen(display));
        Colormap colormap = DefaultColormap(display, DefaultScreen(display));
        ASSERT_EQ(TrueColor, visual->c_class);
        ASSERT_EQ(depth, DefaultDepth(display, DefaultScreen(display)));
        int wrong = 0;
        for (unsigned long level = 0; level <= 0xffff; ++level) {
            unsigned short grey = static_cast<unsigned short>(level);
            XColor local = {}, allocated = {};
            local.red = local.green = local.blue = grey;
            allocated.red = allocated.green = allocated.blue = grey;
            ASSERT_TRUE(TrueColourPixel(display, visual, &local)) << level;
            ASSERT_TRUE(XAllocColor(display, colormap, &allocated)) << level;
            bool same = local.pixel == allocated.pixel && local.red == allocated.red &&
                        local.green == allocated.green && local.blue == allocated.blue;
            if (!same && ++wrong <= 5)
                ADD_FAILURE() << "grey " << std::hex << level << ": pixel " << local.pixel
                              << " shades " << local.red << "," << local.green << ","
                              << local.blue << "; the server gives " << allocated.pixel
                              << " shades " << allocated.red << "," << allocated.green << ","
                              << allocated.blue;
        }
        EXPECT_EQ(0, wrong);
    }
}
