/* PrivateServer.h: an X server of the test's own, for what the shared one is
 * not: another depth, its built-in fonts alone, no RENDER extension. It runs
 * no window manager: a program's window, once shown, is a viewable child of
 * the root. The test's connection to it asks what a user's would.
 *
 *     blackbox::PrivateServer server({}, "1280x1024x16");
 *     ASSERT_TRUE(server.Up());
 *     options.setEnv = {{"DISPLAY", server.Name()}};
 */
#ifndef VONTARO_TEST_PRIVATE_SERVER_H
#define VONTARO_TEST_PRIVATE_SERVER_H

#include "Launch.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

namespace blackbox {

class PrivateServer {
public:
    /* Xvfb with screen 0 as given (WIDTHxHEIGHTxDEPTH) and these options more. */
    explicit PrivateServer(const std::vector<std::string> &options,
                           const std::string &screen = "800x600x24");
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    /* True once the server accepts connections and the test has one. */
    bool Up() const { return display_ != nullptr; }
    /* The display name, ":N". */
    const std::string &Name() const { return name_; }
    Display *Connection() const { return display_; }

    /* The viewable window of that class (WM_CLASS) among the root's
     * children, or 0. */
    Window ShownWindow(const std::string &windowClass = "BrisvaleInstaller");
    /* The installer's window once the program has shown it; 0 when the
     * program ends first or nothing is shown within timeoutMs. */
    Window WaitForShownWindow(fixtures::Process &program, int timeoutMs);
    /* What the window manager's Close sends. */
    void SendDeleteWindow(Window client);
    /* The window's pixels as the screen shows them, three 16-bit channels
     * each, read through the default colour map (on PseudoColor while the
     * program still holds its cells); empty when the window is gone. */
    std::vector<unsigned short> ShownColours(Window w);

private:
    std::unique_ptr<fixtures::Process> server_;
    std::string name_;
    Display *display_ = nullptr;
};

} // namespace blackbox

#endif
