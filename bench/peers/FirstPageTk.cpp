/* FirstPageTk.cpp: the installer's first page written with Tk, a peer of the
 * start-up benchmarks: a 489 x 350 window with the logo, the hints, the
 * scrolled read-only license and the four buttons. The logo's XPM rows are
 * put into a Tk photo image; the widgets are made by a Tcl script. */
#include "Assets.h"

#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Runs after main has created the photo image "logo" and the global variable "license", both of
// which the script uses. The text widget is 40 columns wide with no wrapping. Buttons are packed
// from the right, so Finish lands rightmost and the on-screen order is Cancel, Back, Accept,
// Finish.
static const char pageScript[] = R"(
wm title . "First Page Tk"
wm geometry . 489x350
wm resizable . 0 0
label .logo -image logo -borderwidth 0
label .top -justify left -anchor w -text "Installation and use of the Vontaro 7 requires\nacceptance of the following terms and conditions:"
frame .area
text .area.text -wrap none -width 40 -height 10 -yscrollcommand {.area.bar set}
scrollbar .area.bar -command {.area.text yview}
.area.text insert end $license
.area.text configure -state disabled
pack .area.bar -side right -fill y
pack .area.text -side left -fill both -expand 1
label .bottom -justify left -anchor w -text "Click \"Accept\" to accept the terms of the license agreement\nand continue with the Vontaro 7 Setup program."
frame .separator -height 2 -borderwidth 1 -relief sunken
frame .row
button .row.cancel -text Cancel -underline 0 -width 8 -command exit
button .row.back -text "< Back" -underline 2 -width 8 -state disabled
button .row.accept -text "Accept >" -underline 0 -width 8 -default active
button .row.finish -text Finish -underline 0 -width 8 -state disabled
pack .row.finish .row.accept .row.back .row.cancel -side right -padx 5
grid .logo -row 0 -column 0 -rowspan 3 -sticky n -padx 10 -pady 10
grid .top -row 0 -column 1 -sticky w -pady {10 0}
grid .area -row 1 -column 1 -sticky nsew -padx {0 10}
grid .bottom -row 2 -column 1 -sticky w
grid .separator -row 3 -column 0 -columnspan 2 -sticky ew -padx 10
grid .row -row 4 -column 0 -columnspan 2 -sticky e -padx 10 -pady 10
grid rowconfigure . 1 -weight 1
grid columnconfigure . 1 -weight 1
focus .row.accept
)";

/* Puts the XPM logo (colours given as #RRGGBB) into the photo image "logo". */
static bool MakeLogo(Tcl_Interp *interp)
{
    // The header gives width, height, colour count and characters per pixel; anything short of all
    // four fails.
    int width = 0, height = 0, colours = 0, perPixel = 0;
    if (std::sscanf(logoXpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4)
        return false;
    // Maps each pixel key of perPixel characters to 0xRRGGBB. For "a c #D0D0D0" with perPixel 1:
    // key "a"; '#' is found after the key, and strtoul on "D0D0D0" in base 16 gives 0xD0D0D0. A
    // colour line without '#' takes the fixed fallback instead. Searching past the key keeps a '#'
    // used as a pixel character from being read as the colour.
    std::map<std::string, unsigned> table;
    for (int i = 1; i <= colours; ++i) {
        const char *line = logoXpm[i];
        const char *hash = std::strchr(line + perPixel, '#');
        table[std::string(line, size_t(perPixel))] =
            hash ? unsigned(std::strtoul(hash + 1, nullptr, 16)) : 0xd0d0d0u;
    }
    // Four bytes per pixel (red, green, blue, alpha), sized in size_t so width * height * 4 cannot
    // overflow int.
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Pixel rows follow the header and the colour lines, so row y is string 1 + colours + y.
        const char *row = logoXpm[1 + colours + y];
        for (int x = 0; x < width; ++x) {
            // operator[] inserts 0 for a key absent from the colour lines, so such pixels come out
            // black.
            unsigned rgb = table[std::string(row + x * perPixel, size_t(perPixel))];
            unsigned char *pixel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            pixel[0] = (rgb >> 16) & 0xff;
            pixel[1] = (rgb >> 8) & 0xff;
            pixel[2] = rgb & 0xff;
            // Every pixel is fully opaque.
            pixel[3] = 0xff;
        }
    }
    // The photo must exist before Tk_FindPhoto can return its handle.
    if (Tcl_Eval(interp, "image create photo logo") != TCL_OK)
        return false;
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, "logo");
    // Pitch is width * 4 bytes; pixel size is 4; red, green, blue and alpha sit at offsets 0 to 3.
    Tk_PhotoImageBlock block = {pixels.data(), width, height, width * 4, 4, {0, 1, 2, 3}};
    // COMPOSITE_SET replaces the photo's pixels rather than blending over them.
    return photo &&
           Tk_PhotoPutBlock(interp, photo, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) ==
               TCL_OK;
}

int main(int, char **argv)
{
    // Called before the interpreter is made, so Tcl can locate its library.
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    // Short-circuiting makes MakeLogo run only once Tk is initialised, since photo images belong
    // to Tk. Any failure prints the interpreter's result.
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK || !MakeLogo(interp)) {
        std::fprintf(stderr, "first-page-tk: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    // Set as a global before the script runs, because the script inserts $license into the text
    // widget.
    Tcl_SetVar(interp, "license", licenseText, TCL_GLOBAL_ONLY);
    if (Tcl_Eval(interp, pageScript) != TCL_OK) {
        std::fprintf(stderr, "first-page-tk: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    /* Until the window is closed or the program killed. */
    Tk_MainLoop();
    // Reached once Tk_MainLoop returns, when no main window remains.
    return 0;
}
