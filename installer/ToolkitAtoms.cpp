/* ToolkitAtoms.cpp: asks the server in one request, right after the display
 * has opened, for the atoms that the toolkit would otherwise ask for in
 * several requests, a round trip each, while the window is built and first
 * shown. */
#include "Installer.h"
#include "UserLocale.h"

#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <iterator>

/* The names the toolkit linked into the installer asks for after the display
 * has opened (the remote display benchmark, bench/README.md, shows where).
 * Xlib keeps the atoms it has learnt and answers later requests for these
 * names from that cache. The toolkit creates each of them anyway: none of its
 * requests for them is a mere question whether the atom exists. */
static const char *const toolkitAtomNames[] = {
    /* Motif's display object: its own table, asked for in one request. */
    "ATOM_PAIR", "AVERAGE_WIDTH", "PIXEL_SIZE", "RESOLUTION_Y", "WM_DELETE_WINDOW",
    "_MOTIF_DRAG_ATOMS", "_MOTIF_DRAG_INITIATOR_INFO", "_MOTIF_DRAG_PROXY_WINDOW",
    "_MOTIF_DRAG_RECEIVER_INFO", "_MOTIF_DRAG_TARGETS", "_MOTIF_DRAG_WINDOW", "CLIPBOARD",
    "CLIP_TEMPORARY", "COMPOUND_TEXT", "DELETE", "INCR", "INSERT_SELECTION", "LENGTH",
    "LINK_SELECTION", "MULTIPLE", "NULL", "TARGETS", "TEXT", "TIMESTAMP", "XmTRANSFER_FAILURE",
    "XmTRANSFER_SUCCESS", "WM_STATE", "_MOTIF_ATOM_0", "_MOTIF_CLIP_DATA_DELETE",
    "_MOTIF_CLIP_DATA_REQUEST", "_MOTIF_CLIP_HEADER", "_MOTIF_CLIP_LOCK_ACCESS_VALID",
    "_MOTIF_CLIP_MESSAGE", "_MOTIF_CLIP_NEXT_ID", "_MOTIF_CLIP_TIME", "_MOTIF_CLIPBOARD_TARGETS",
    "_MOTIF_DESTINATION", "_MOTIF_DRAG_OFFSET", "_MOTIF_DEFERRED_CLIPBOARD_TARGETS",
    "_MOTIF_DROP", "_MOTIF_EXPORT_TARGETS", "_MOTIF_LOSE_SELECTION", "_MOTIF_BINDINGS",
    "_MOTIF_WM_HINTS", "_MOTIF_WM_INFO", "_MOTIF_WM_MENU", "_MOTIF_WM_MESSAGES",
    "_MOTIF_WM_OFFSET", "WM_PROTOCOLS",
    /* Asked for one by one: the virtual key bindings' default property, and
     * the shells' window manager properties when they are realized. */
    "_MOTIF_DEFAULT_BINDINGS", "WM_LOCALE_NAME", "WM_CLIENT_LEADER",
    /* The text widgets' selection target UTF8_STRING, and the editres
     * protocol's atoms, asked for at the first event. */
    "UTF8_STRING", "Editres", "EditresCommand", "EditresProtocol", "EditresClientVal",
};

/* In a single-byte locale: the name of the locale's encoding as the text
 * widgets ask for it (STRING), and the font's registry property that the
 * list reads when it draws its items with the fallback font, with the name
 * of its value, which Xlib then knows without asking. */
static const char *const singleByteAtomNames[] = {"STRING", "CHARSET_REGISTRY", "ISO8859"};

/* Motif's name for the encoding of a UTF-8 locale, asked for when the first
 * text widget is made. */
static const char utf8EncodingName[] = "UTF-8";

/* Xlib's cache holds 64 atoms, and the start-up asks for nearly as many: only
 * the names the toolkit will ask for in this locale are put in, since once
 * the cache is full each new name pushes out an older one, which then costs
 * a round trip when it is asked for again. */
void InternToolkitAtoms(Display *display)
{
    constexpr int maxNames =
        static_cast<int>(std::size(toolkitAtomNames) + std::size(singleByteAtomNames)) + 1;
    char *names[maxNames];
    int count = 0;
    for (const char *name : toolkitAtomNames)
        names[count++] = const_cast<char *>(name);
    /* Motif's table also names the colour customization of the default screen. */
    char customizeData[32];
    std::snprintf(customizeData, sizeof customizeData, "Customize Data:%d",
                  DefaultScreen(display));
    names[count++] = customizeData;
    /* The language procedure has set the character type by now. */
    if (!IsMultibyteLocale()) {
        for (const char *name : singleByteAtomNames)
            names[count++] = const_cast<char *>(name);
    } else if (std::strcmp(nl_langinfo(CODESET), utf8EncodingName) == 0) {
        names[count++] = const_cast<char *>(utf8EncodingName);
    }
    Atom atoms[maxNames];
    XInternAtoms(display, names, count, False, atoms);
}
