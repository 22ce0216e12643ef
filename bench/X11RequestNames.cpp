/* X11RequestNames.cpp: the names of the core protocol's requests and of the
 * extension requests a Motif program makes at start-up, and which core
 * requests are answered with a reply. */
#include "X11RequestNames.h"

#include <cstring>
#include <iterator>

/* Indexed by major opcode; the core protocol numbers its requests 1 to 119
 * and 127. */
static const char *const kCoreNames[] = {
    nullptr, "CreateWindow", "ChangeWindowAttributes", "GetWindowAttributes",
    "DestroyWindow", "DestroySubwindows", "ChangeSaveSet", "ReparentWindow", "MapWindow",
    "MapSubwindows", "UnmapWindow", "UnmapSubwindows", "ConfigureWindow", "CirculateWindow",
    "GetGeometry", "QueryTree", "InternAtom", "GetAtomName", "ChangeProperty",
    "DeleteProperty", "GetProperty", "ListProperties", "SetSelectionOwner",
    "GetSelectionOwner", "ConvertSelection", "SendEvent", "GrabPointer", "UngrabPointer",
    "GrabButton", "UngrabButton", "ChangeActivePointerGrab", "GrabKeyboard", "UngrabKeyboard",
    "GrabKey", "UngrabKey", "AllowEvents", "GrabServer", "UngrabServer", "QueryPointer",
    "GetMotionEvents", "TranslateCoordinates", "WarpPointer", "SetInputFocus",
    "GetInputFocus", "QueryKeymap", "OpenFont", "CloseFont", "QueryFont", "QueryTextExtents",
    "ListFonts", "ListFontsWithInfo", "SetFontPath", "GetFontPath", "CreatePixmap",
    "FreePixmap", "CreateGC", "ChangeGC", "CopyGC", "SetDashes", "SetClipRectangles",
    "FreeGC", "ClearArea", "CopyArea", "CopyPlane", "PolyPoint", "PolyLine", "PolySegment",
    "PolyRectangle", "PolyArc", "FillPoly", "PolyFillRectangle", "PolyFillArc", "PutImage",
    "GetImage", "PolyText8", "PolyText16", "ImageText8", "ImageText16", "CreateColormap",
    "FreeColormap", "CopyColormapAndFree", "InstallColormap", "UninstallColormap",
    "ListInstalledColormaps", "AllocColor", "AllocNamedColor", "AllocColorCells",
    "AllocColorPlanes", "FreeColors", "StoreColors", "StoreNamedColor", "QueryColors",
    "LookupColor", "CreateCursor", "CreateGlyphCursor", "FreeCursor", "RecolorCursor",
    "QueryBestSize", "QueryExtension", "ListExtensions", "ChangeKeyboardMapping",
    "GetKeyboardMapping", "ChangeKeyboardControl", "GetKeyboardControl", "Bell",
    "ChangePointerControl", "GetPointerControl", "SetScreenSaver", "GetScreenSaver",
    "ChangeHosts", "ListHosts", "SetAccessControl", "SetCloseDownMode", "KillClient",
    "RotateProperties", "ForceScreenSaver", "SetPointerMapping", "GetPointerMapping",
    "SetModifierMapping", "GetModifierMapping"};

// Major opcodes of core requests answered with a reply. CoreRequestHasReply scans this list
// linearly, so its order does not matter. Any opcode missing from it, 127 included, reads as
// having no reply.
static const int kRepliedCore[] = {3,  14, 15, 16, 17, 20, 21, 23, 26, 31,  38,  39,  40,
                                   43, 44, 47, 48, 49, 50, 52, 73, 83, 84,  85,  86,  87,
                                   91, 92, 97, 98, 99, 101, 103, 106, 108, 110, 116, 117,
                                   118, 119};

/* Minor opcodes of the extensions seen in a Motif program's start-up. */
struct MinorName {
    // Compared exactly, case included, with the extension name the caller passes.
    const char *extension;
    // The same minor number recurs across extensions, so a lookup must match both this and the
    // extension.
    int minor;
    // Appended after "EXTENSION:" to form the logged name.
    const char *name;
};
// Searched linearly, and the first entry matching both extension and minor wins. Each (extension,
// minor) pair therefore appears at most once.
static const MinorName kMinorNames[] = {
    {"BIG-REQUESTS", 0, "Enable"},
    {"XKEYBOARD", 0, "UseExtension"},
    {"XKEYBOARD", 1, "SelectEvents"},
    {"XKEYBOARD", 4, "GetState"},
    {"XKEYBOARD", 6, "GetControls"},
    {"XKEYBOARD", 8, "GetMap"},
    {"XKEYBOARD", 10, "GetCompatMap"},
    {"XKEYBOARD", 17, "GetNames"},
    {"XKEYBOARD", 21, "PerClientFlags"},
    {"RENDER", 0, "QueryVersion"},
    {"RENDER", 1, "QueryPictFormats"},
    {"RENDER", 4, "CreatePicture"},
    {"RENDER", 7, "FreePicture"},
    {"RENDER", 17, "CreateGlyphSet"},
    {"RENDER", 20, "AddGlyphs"},
    {"RENDER", 23, "CompositeGlyphs8"},
    {"RENDER", 26, "FillRectangles"},
    {"SHAPE", 0, "QueryVersion"},
    {"MIT-SHM", 0, "QueryVersion"},
    {"XFIXES", 0, "QueryVersion"},
    {"XInputExtension", 47, "XIQueryVersion"},
    {"Generic_Event_Extension", 0, "QueryVersion"},
};

// Example: 20 gives kCoreNames[20], "GetProperty"; 0, negative numbers and numbers past the
// table's end give "Core" plus the number, so 120 gives "Core120".
std::string CoreRequestName(int opcode)
{
    // Checked before the table because 127 lies beyond the table's last entry.
    if (opcode == 127)
        return "NoOperation";
    // Index 0 holds a null pointer, hence opcode > 0: building a std::string from it would be
    // undefined.
    if (opcode > 0 && opcode < static_cast<int>(std::size(kCoreNames)))
        return kCoreNames[opcode];
    // Example: -1 gives "Core-1".
    return "Core" + std::to_string(opcode);
}

// Example: 20 (GetProperty) is listed and gives true; 18 (ChangeProperty) is not and gives false.
bool CoreRequestHasReply(int opcode)
{
    for (int replied : kRepliedCore)
        if (replied == opcode)
            return true;
    return false;
}

// Example: ("RENDER", 1) gives "RENDER:QueryPictFormats", while ("RENDER", 2) has no entry and
// gives "RENDER:2".
std::string ExtensionRequestName(const std::string &extension, int minor)
{
    // std::string compares with the entry's C string by content.
    for (const MinorName &known : kMinorNames)
        if (extension == known.extension && minor == known.minor)
            return extension + ":" + known.name;
    // Unknown pairs keep the minor number, so distinct requests stay distinct in the log.
    return extension + ":" + std::to_string(minor);
}
