/* make-logo: writes the installer's logo, a 104 x 218 XPM image, as the C++
 * source assets/LogoXpm.cpp on standard output.
 *
 * The picture is a vertical gradient band, deep blue at the top to teal at the
 * bottom, one colour per step, with a silver "V7" mark in its lower half. The
 * page layout expects exactly 211 colours; the program checks that count and
 * that every colour is used before it writes anything. */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const int kWidth = 104;
const int kHeight = 218;
const int kColours = 211;
const int kBandShades = 200; /* gradient steps of the band */
const int kMarkShades = kColours - kBandShades;

struct Rgb {
    int r, g, b;
};

struct Segment {
    double x0, y0, x1, y1;
};

/* The strokes of the mark, in image coordinates: a "V" and a "7". */
const Segment kMark[] = {
    {14, 128, 31, 188}, /* V, left stroke */
    {31, 188, 48, 128}, /* V, right stroke */
    {56, 130, 90, 130}, /* 7, top bar */
    {90, 130, 68, 188}, /* 7, diagonal */
};
const double kStrokeHalfWidth = 4.5;
const int kMarkTop = 124;
const int kMarkBottom = 193;

int Mix(int from, int to, int step, int steps)
{
    return from + (to - from) * step / (steps - 1);
}

Rgb BandColour(int shade)
{
    /* Green runs over 200 values, so each of the 200 steps differs. */
    return {Mix(0x0A, 0x3C, shade, kBandShades), Mix(0x12, 0xDA, shade, kBandShades),
            Mix(0x3E, 0xB8, shade, kBandShades)};
}

Rgb MarkColour(int shade)
{
    /* Silver, brightest at the top of the mark. */
    return {Mix(0xFA, 0xB4, shade, kMarkShades), Mix(0xFC, 0xC0, shade, kMarkShades),
            Mix(0xFF, 0xCE, shade, kMarkShades)};
}

double DistanceToSegment(double px, double py, const Segment &s)
{
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double t = ((px - s.x0) * dx + (py - s.y0) * dy) / (dx * dx + dy * dy);
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    double cx = s.x0 + t * dx - px, cy = s.y0 + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

bool InMark(int x, int y)
{
    for (const Segment &s : kMark)
        if (DistanceToSegment(x + 0.5, y + 0.5, s) <= kStrokeHalfWidth)
            return true;
    return false;
}

/* Index into the colour table of a pixel: band shades first, then mark shades. */
int ColourIndex(int x, int y)
{
    if (InMark(x, y)) {
        int shade = (y - kMarkTop) * kMarkShades / (kMarkBottom - kMarkTop + 1);
        return kBandShades + shade;
    }
    return y * kBandShades / kHeight;
}

/* Two characters per pixel from a 16 x 16 alphabet without quotes or backslashes. */
std::string PixelCode(int index)
{
    static const char kFirst[] = "abcdefghijklmnop";
    static const char kSecond[] = "ABCDEFGHIJKLMNOP";
    return std::string{kFirst[index / 16], kSecond[index % 16]};
}

int Fail(const char *why)
{
    std::fprintf(stderr, "make-logo: %s\n", why);
    return 1;
}

} // namespace

int main()
{
    std::vector<Rgb> table;
    for (int i = 0; i < kBandShades; ++i)
        table.push_back(BandColour(i));
    for (int i = 0; i < kMarkShades; ++i)
        table.push_back(MarkColour(i));

    std::map<int, int> distinct;
    for (const Rgb &c : table)
        ++distinct[(c.r << 16) | (c.g << 8) | c.b];
    if (static_cast<int>(distinct.size()) != kColours)
        return Fail("the colour table has duplicate colours");

    std::vector<int> pixels(kWidth * kHeight);
    std::vector<bool> used(kColours, false);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int index = ColourIndex(x, y);
            pixels[y * kWidth + x] = index;
            used[index] = true;
        }
    for (bool u : used)
        if (!u)
            return Fail("a colour of the table is never used");

    std::printf("/* LogoXpm.cpp: the installer's logo, shown on every page.\n"
                " * Written by tools/make-logo; change that program, not this file. */\n"
                "#include \"Assets.h\"\n\n"
                "const char *const logoXpm[] = {\n");
    std::printf("    \"%6d%6d%9d%13d\",\n", kWidth, kHeight, kColours, 2);
    for (int i = 0; i < kColours; ++i)
        std::printf("    \"%s c #%02X%02X%02X\",\n", PixelCode(i).c_str(), table[i].r, table[i].g,
                    table[i].b);
    for (int y = 0; y < kHeight; ++y) {
        std::string row;
        for (int x = 0; x < kWidth; ++x)
            row += PixelCode(pixels[y * kWidth + x]);
        std::printf("    \"%s\"%s\n", row.c_str(), y + 1 < kHeight ? "," : "");
    }
    std::printf("};\n");
    return 0;
}
