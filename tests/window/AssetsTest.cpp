/* AssetsTest.cpp: the data compiled into the installer: the logo image is a
 * well-formed XPM of the size the pages are laid out for and is exactly what
 * tools/make-logo writes; the license text fits the text area; the fallback
 * resource table is well-formed and holds exactly the installer's 52 lines. */
#include <gtest/gtest.h>

#include "Installer.h"

#include <X11/xpm.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads in 8 KiB chunks until fread returns 0, at end of file or on an error. Either way, the text
// read so far is returned.
std::string ReadAll(FILE *stream)
{
    std::string text;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, n);
    return text;
}

TEST(LogoXpm, HeaderColoursAndRowsAreWellFormed)
{
    // The values line gives width 104, height 218, 211 colours and 2 characters per pixel. The
    // index ranges of the loops below rest on these four numbers.
    EXPECT_STREQ("   104   218      211            2", logoXpm[0]);
    std::set<std::string> codes, colours;
    // Colour lines are entries 1 to 211. Each is a two-character code, then " c #", then six hex
    // digits: 12 characters in all.
    for (int i = 1; i <= 211; ++i) {
        std::string line = logoXpm[i];
        ASSERT_EQ(12u, line.size()) << line;
        EXPECT_EQ(" c #", line.substr(2, 4)) << line;
        // Everything from index 6 on must be a hex digit, so each colour is an RGB value rather
        // than a colour name.
        EXPECT_EQ(std::string::npos, line.find_first_not_of("0123456789ABCDEFabcdef", 6)) << line;
        codes.insert(line.substr(0, 2));
        colours.insert(line.substr(6));
    }
    // Set sizes equal to the line count show that no code and no colour is repeated.
    EXPECT_EQ(211u, codes.size()) << "pixel codes are unique";
    EXPECT_EQ(211u, colours.size()) << "colours are distinct";

    std::set<std::string> used;
    // Pixel rows follow the colour lines as entries 212 to 429. Each row holds 104 pixels of 2
    // characters each, 208 characters in all.
    for (int row = 0; row < 218; ++row) {
        std::string pixels = logoXpm[212 + row];
        ASSERT_EQ(208u, pixels.size()) << "row " << row;
        for (size_t i = 0; i < pixels.size(); i += 2) {
            std::string code = pixels.substr(i, 2);
            ASSERT_EQ(1u, codes.count(code)) << "row " << row;
            used.insert(code);
        }
    }
    // A colour that no pixel uses would leave this set smaller than the table.
    EXPECT_EQ(211u, used.size()) << "every colour of the table appears in the image";

    /* The Xpm library reads it as such. */
    XpmImage image;
    XpmInfo info;
    // A second, independent parse: the library must report the same four numbers as the values
    // line.
    ASSERT_EQ(XpmSuccess, XpmCreateXpmImageFromData(const_cast<char **>(logoXpm), &image, &info));
    EXPECT_EQ(104u, image.width);
    EXPECT_EQ(218u, image.height);
    EXPECT_EQ(211u, image.ncolors);
    EXPECT_EQ(2u, image.cpp);
    XpmFreeXpmImage(&image);
    XpmFreeXpmInfo(&info);
}

TEST(LogoXpm, IsWhatMakeLogoWrites)
{
    // popen runs the generator from the build directory and reads its standard output. pclose
    // returning 0 means it exited with status 0.
    FILE *generator = popen(VONTARO_BUILD_DIR "/make-logo", "r");
    ASSERT_NE(nullptr, generator);
    std::string generated = ReadAll(generator);
    ASSERT_EQ(0, pclose(generator));
    std::ifstream committed(VONTARO_SOURCE_DIR "/assets/LogoXpm.cpp");
    ASSERT_TRUE(committed.good());
    std::stringstream contents;
    contents << committed.rdbuf();
    // Compares byte for byte with the committed source, so a hand edit of that file or a change to
    // the generator both fail here.
    EXPECT_EQ(contents.str(), generated);
}

TEST(LicenseText, IsPlainAsciiInLinesOfAtMostFortyColumns)
{
    // The text must end with a newline so that the loop counts its last line.
    std::string text = licenseText;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    int line = 1, column = 0, lines = 0;
    for (char c : text) {
        if (c == '\n') {
            ++line;
            ++lines;
            column = 0;
            continue;
        }
        ASSERT_TRUE(c == '\t' || (c >= ' ' && c <= '~')) << "line " << line;
        // A tab advances to the next multiple of 8: from column 5 it reaches 8, and from column 8
        // it reaches 16. The column is counted after each character, so 40 is the last one
        // allowed.
        column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
        ASSERT_LE(column, 40) << "line " << line;
    }
    // Requiring at least 100 lines catches a text that has been cut short.
    EXPECT_GE(lines, 100);
}

TEST(FallbackResources, FiftyTwoResourceNamesOfTheInstallerClass)
{
    int count = 0;
    std::set<std::string> resourceNames;
    // The table ends at a null pointer, and that index becomes the count.
    for (; resources[count]; ++count) {
        std::string line = resources[count];
        size_t colon = line.find(':');
        ASSERT_NE(std::string::npos, colon) << line;
        std::string resourceName = line.substr(0, colon);
        // rfind at position 0 tests only for a prefix: the installer class followed by either a
        // tight '.' binding or a loose '*' binding.
        EXPECT_TRUE(resourceName.rfind("BrisvaleInstaller.", 0) == 0 ||
                    resourceName.rfind("BrisvaleInstaller*", 0) == 0)
            << line;
        // value is the first non-blank character after the colon. Its being greater than colon + 1
        // means at least one blank separates them, as in "height: 350".
        size_t value = line.find_first_not_of(" \t", colon + 1);
        ASSERT_NE(std::string::npos, value) << line;
        EXPECT_GT(value, colon + 1) << "white space after the colon: " << line;
        resourceNames.insert(resourceName);
    }
    EXPECT_EQ(52, count);
    // 52 distinct names among 52 lines means no resource name appears twice.
    EXPECT_EQ(52u, resourceNames.size()) << "no resource is given twice";
}

using ResourceLine = std::pair<std::string, std::string>;

/* The installer's fallback resources, in their order: what the window looks
 * like when no application defaults file exists. */
const std::vector<ResourceLine> expectedFallback = {
    {"BrisvaleInstaller.height", "350"},
    {"BrisvaleInstaller.width", "489"},
    {"BrisvaleInstaller.title", "Vontaro 7 Installer"},
    {"BrisvaleInstaller*background", "#D0D0D0"},
    {"BrisvaleInstaller*foreground", "black"},
    {"BrisvaleInstaller*fontList", "-adobe-helvetica-medium-r-*-*-12-*-*-*-*-*-*-*"},
    {"BrisvaleInstaller*topShadowColor", "white"},
    {"BrisvaleInstaller*XmPushButton.shadowThickness", "1"},
    {"BrisvaleInstaller*page1finish.labelString", "Finish"},
    {"BrisvaleInstaller*page1finish.mnemonic", "F"},
    {"BrisvaleInstaller*page1finish.width", "75"},
    {"BrisvaleInstaller*page1finish.marginHeight", "3"},
    {"BrisvaleInstaller*page1finish.sensitive", "False"},
    {"BrisvaleInstaller*page1accept.labelString", "Accept >"},
    {"BrisvaleInstaller*page1accept.mnemonic", "A"},
    {"BrisvaleInstaller*page1accept.width", "75"},
    {"BrisvaleInstaller*page1accept.marginHeight", "3"},
    {"BrisvaleInstaller*page1back.labelString", "< Back"},
    {"BrisvaleInstaller*page1back.mnemonic", "B"},
    {"BrisvaleInstaller*page1back.width", "75"},
    {"BrisvaleInstaller*page1back.marginHeight", "3"},
    {"BrisvaleInstaller*page1back.sensitive", "False"},
    {"BrisvaleInstaller*page1cancel.labelString", "Cancel"},
    {"BrisvaleInstaller*page1cancel.mnemonic", "C"},
    {"BrisvaleInstaller*page1cancel.width", "75"},
    {"BrisvaleInstaller*page1cancel.marginHeight", "3"},
    {"BrisvaleInstaller*page2finish.labelString", "Finish"},
    {"BrisvaleInstaller*page2finish.mnemonic", "F"},
    {"BrisvaleInstaller*page2finish.width", "75"},
    {"BrisvaleInstaller*page2finish.marginHeight", "3"},
    {"BrisvaleInstaller*page2finish.sensitive", "True"},
    {"BrisvaleInstaller*page2next.labelString", "Next >"},
    {"BrisvaleInstaller*page2next.mnemonic", "N"},
    {"BrisvaleInstaller*page2next.width", "75"},
    {"BrisvaleInstaller*page2next.marginHeight", "3"},
    {"BrisvaleInstaller*page2next.sensitive", "False"},
    {"BrisvaleInstaller*page2back.labelString", "< Back"},
    {"BrisvaleInstaller*page2back.mnemonic", "B"},
    {"BrisvaleInstaller*page2back.width", "75"},
    {"BrisvaleInstaller*page2back.marginHeight", "3"},
    {"BrisvaleInstaller*page2back.sensitive", "True"},
    {"BrisvaleInstaller*page2cancel.labelString", "Cancel"},
    {"BrisvaleInstaller*page2cancel.mnemonic", "C"},
    {"BrisvaleInstaller*page2cancel.width", "75"},
    {"BrisvaleInstaller*page2cancel.marginHeight", "3"},
    {"BrisvaleInstaller*page2email.background", "white"},
    {"BrisvaleInstaller*page2dirtextfield.background", "white"},
    {"BrisvaleInstaller*page2dircombobox*Text.background", "white"},
    {"BrisvaleInstaller*page2dirlabel.labelString", "Destination Directory"},
    {"BrisvaleInstaller*page3progresslabel.labelString", "Installing..."},
    {"BrisvaleInstaller*page3progressbar.height", "30"},
    {"BrisvaleInstaller*page3progressbar.foreground", "#3131ce"},
};

TEST(FallbackResources, EveryLineNamesItsResourceAndValue)
{
    std::vector<ResourceLine> lines;
    for (int i = 0; resources[i]; ++i) {
        std::string line = resources[i];
        size_t colon = line.find(':');
        ASSERT_NE(std::string::npos, colon) << line;
        // The value is trimmed of blanks on both sides. A line with nothing after the colon gives
        // an empty value, which no expected pair has.
        size_t first = line.find_first_not_of(" \t", colon + 1);
        size_t last = line.find_last_not_of(" \t");
        std::string value =
            first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
        lines.emplace_back(line.substr(0, colon), value);
    }
    // Equal sizes are asserted first so that the loop can index both vectors. Each pair must also
    // appear at the same position, so the order of lines counts.
    ASSERT_EQ(expectedFallback.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(expectedFallback[i], lines[i]) << "line " << i + 1;
}

} // namespace
