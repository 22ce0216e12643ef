/* PrivateServer.cpp: a test's own Xvfb, started on a free display number,
 * and the questions a test asks of it. */
#include "PrivateServer.h"

#include "Files.h"

#include <X11/Xutil.h>

namespace blackbox {

PrivateServer::PrivateServer(const std::vector<std::string> &options, const std::string &screen)
{
    fixtures::ProcessOptions process;
    // -displayfd 1 has Xvfb pick a free display and write its number to descriptor 1, the
    // process's standard output; the caller's options follow the screen.
    process.argv = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen};
    process.argv.insert(process.argv.end(), options.begin(), options.end());
    server_ = std::make_unique<fixtures::Process>(process);
    /* Xvfb writes its display number once it accepts connections. */
    fixtures::WaitFor([&] { return server_->Stdout().find('\n') != std::string::npos; }, 20000);
    std::string number = server_->Stdout();
    // The first line gives the name, ":1" from "1\n"; when Xvfb wrote nothing within 20 seconds no
    // connection is tried, so Up() stays false.
    name_ = ":" + number.substr(0, number.find('\n'));
    if (!number.empty())
        display_ = XOpenDisplay(name_.c_str());
}

PrivateServer::~PrivateServer()
{
    // The connection is closed in the body, before server_ is destroyed with the other members.
    if (display_)
        XCloseDisplay(display_);
}

Window PrivateServer::WaitForShownWindow(fixtures::Process &program, int timeoutMs)
{
    Window shown = 0;
    // The assignment inside the test keeps the last ShownWindow result; a program that exits first
    // ends the wait, and 0 comes back when nothing was shown.
    fixtures::WaitFor([&] { return (shown = ShownWindow()) != 0 || !program.Running(); },
                      timeoutMs);
    return shown;
}

Window PrivateServer::ShownWindow(const std::string &windowClass)
{
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr, shown = 0;
    unsigned int count = 0;
    // With no window manager only the root's direct children are searched, in stacking order.
    if (!XQueryTree(display_, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes;
        XClassHint hint = {};
        // Windows that are not viewable or have no WM_CLASS are skipped; the first match ends the
        // loop.
        if (XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.map_state == IsViewable && XGetClassHint(display_, children[i], &hint)) {
            if (windowClass == hint.res_class)
                shown = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (children)
        XFree(children);
    return shown;
}

void PrivateServer::SendDeleteWindow(Window client)
{
    XClientMessageEvent message = {};
    message.type = ClientMessage;
    message.window = client;
    message.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    message.format = 32;
    message.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    message.data.l[1] = CurrentTime;
    // Sent with no event mask, the message goes to the client that made the window, as a window
    // manager's would; the flush sends it at once.
    XSendEvent(display_, client, False, NoEventMask, reinterpret_cast<XEvent *>(&message));
    XFlush(display_);
}

std::vector<unsigned short> PrivateServer::ShownColours(Window w)
{
    std::vector<unsigned short> shown;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, w, &attributes))
        return shown;
    // Raw pixel values are read first, then mapped to colours through the default colour map in
    // one XQueryColors call.
    XImage *image = XGetImage(display_, w, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (!image)
        return shown;
    std::vector<XColor> cells;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            XColor cell = {};
            cell.pixel = XGetPixel(image, x, y);
            cells.push_back(cell);
        }
    }
    XDestroyImage(image);
    XQueryColors(display_, DefaultColormap(display_, DefaultScreen(display_)), cells.data(),
                 static_cast<int>(cells.size()));
    // Three channels per pixel, row by row: a 2x1 window gives six values.
    for (const XColor &cell : cells) {
        shown.push_back(cell.red);
        shown.push_back(cell.green);
        shown.push_back(cell.blue);
    }
    return shown;
}

} // namespace blackbox
