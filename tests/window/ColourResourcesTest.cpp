/* ColourResourcesTest.cpp: the colours of the resources, which the start-up
 * works out itself on a TrueColor visual where it can: each must be exactly
 * the pixel the server allocates for that colour, got without a request to
 * the server; any other colour still goes through the toolkit's own
 * conversion, which refuses a colour that does not exist with its warning. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "InstallerWindow.h"

#include <X11/StringDefs.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> warnings;

void RecordWarning(String name, String type, String, String, String *, Cardinal *)
{
    warnings.push_back(std::string(name) + " " + type);
}

class ColourResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell = installer_window::Shown();
        display = XtDisplay(shell);
        ASSERT_EQ(TrueColor, DefaultVisualOfScreen(XtScreen(shell))->c_class)
            << "the test display must have a TrueColor visual";
        warnings.clear();
        XtAppSetWarningMsgHandler(appContext, RecordWarning);
    }
    void TearDown() override { XtAppSetWarningMsgHandler(appContext, nullptr); }

    /* The toolkit's conversion of the text for the shell; the requests it
     * sent to the server go to *requests. */
    bool Convert(const char *colourName, Pixel *pixel, unsigned long *requests)
    {
        XrmValue from = {static_cast<unsigned int>(std::strlen(colourName) + 1),
                         const_cast<XPointer>(colourName)};
        XrmValue to = {sizeof(Pixel), reinterpret_cast<XPointer>(pixel)};
        unsigned long before = NextRequest(display);
        bool converted = XtConvertAndStore(shell, XtRString, &from, XtRPixel, &to);
        *requests = NextRequest(display) - before;
        return converted;
    }

    /* What the server allocates for the colour by name. */
    Pixel Allocated(const char *colourName)
    {
        XColor shown, exact;
        EXPECT_TRUE(XAllocNamedColor(display, DefaultColormapOfScreen(XtScreen(shell)), colourName,
                                     &shown, &exact))
            << colourName;
        return shown.pixel;
    }

    Widget shell = nullptr;
    Display *display = nullptr;
};

/* Each text appears here for the first time in the process, so that no
 * conversion cache answers for it. */
TEST_F(ColourResourcesTest, ColoursWorkedOutLocallyAreThePixelsTheServerAllocates)
{
    const char *const local[] = {"#123456", "#fff", "#0a0B0c", "#123456789abc", "#FEDCBA",
                                 "BLACK", "wHite"};
    for (const char *colourName : local) {
        Pixel pixel = 0;
        unsigned long requests = 0;
        ASSERT_TRUE(Convert(colourName, &pixel, &requests)) << colourName;
        EXPECT_EQ(0UL, requests) << colourName << " was asked of the server";
        EXPECT_EQ(Allocated(colourName), pixel) << colourName;
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ColourResourcesTest, OtherColoursGoToTheToolkitsConversion)
{
    const char *const named[] = {"navy", "light slate grey", "rgb:40/80/c0", "XtDefaultForeground"};
    for (const char *colourName : named) {
        Pixel pixel = 0;
        unsigned long requests = 0;
        ASSERT_TRUE(Convert(colourName, &pixel, &requests)) << colourName;
        if (std::strcmp(colourName, "XtDefaultForeground") == 0)
            EXPECT_EQ(BlackPixelOfScreen(XtScreen(shell)), pixel);
        else
            EXPECT_EQ(Allocated(colourName), pixel) << colourName;
    }
    EXPECT_TRUE(warnings.empty());
}

/* A malformed "#" form or an unknown name is not guessed at: the toolkit's
 * conversion refuses it and says so, as it did before. */
TEST_F(ColourResourcesTest, AColourThatDoesNotExistIsRefusedWithTheToolkitsWarning)
{
    const char *const wrong[] = {"#12345", "#12g456", "#", "no such colour", "blackish"};
    for (const char *colourName : wrong) {
        warnings.clear();
        Pixel pixel = 0;
        unsigned long requests = 0;
        EXPECT_FALSE(Convert(colourName, &pixel, &requests)) << colourName;
        EXPECT_FALSE(warnings.empty()) << colourName << " gave no warning";
    }
}

} // namespace
