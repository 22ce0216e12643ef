/* RefusedRootProperties.cpp: the installer's X error handler, which lets pass
 * the toolkit's writes to the root window that a server refuses an untrusted
 * client (ssh -X), and ends the program on every other protocol error. */
#include "Installer.h"

#include <X11/Xproto.h>

/* Xlib's own handler, which prints the error and exits with status 1. */
static XErrorHandler previousHandler = nullptr;

static bool IsRootWindow(Display *display, XID window)
{
    for (int screen = 0; screen < ScreenCount(display); screen++)
        if (RootWindow(display, screen) == window)
            return true;
    return false;
}

/* The toolkit shares state between its programs through properties of the
 * root window, and writes them when it starts: the default virtual key
 * bindings when it finds none (_MOTIF_DEFAULT_BINDINGS, missing where no
 * Motif window manager runs), the eight cut buffers (CUT_BUFFER0 to 7, which
 * a multi-line text widget makes sure exist by appending nothing to each, for
 * the license text) and its drag window (_MOTIF_DRAG_WINDOW, written from a
 * second connection when the first text field registers as a drop site). The
 * SECURITY extension refuses an untrusted client every change to the root
 * window's properties with BadAccess. The installer needs none of them: the
 * toolkit keeps its bindings all the same, the text fields exchange text
 * through selections, and only drag and drop is lost. The installer itself
 * writes no root window property, so nothing it needs is refused this way. */
static int PassRefusedRootProperty(Display *display, XErrorEvent *error) noexcept
{
    if (error->error_code == BadAccess && error->request_code == X_ChangeProperty &&
        IsRootWindow(display, error->resourceid))
        return 0;
    return previousHandler(display, error);
}

void PassRefusedRootProperties()
{
    /* Before any display is open XSetErrorHandler hands back Xlib's default
     * handler, the one that would otherwise be in place. The toolkit's own
     * handlers, set for a moment around some of its requests, put this one
     * back afterwards. */
    previousHandler = XSetErrorHandler(PassRefusedRootProperty);
}
