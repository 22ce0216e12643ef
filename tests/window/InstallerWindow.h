/* InstallerWindow.h: builds the real installer window inside a test program,
 * the way main does, and shows it. The toolkit can be initialised once per
 * process, so every test of a program shares this one window. */
#ifndef VONTARO_TEST_INSTALLER_WINDOW_H
#define VONTARO_TEST_INSTALLER_WINDOW_H

#include "Installer.h"
#include "XTestSupport.h"

#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace installer_window {

/* What the window looked like when BuildInstallerWindow had returned, before
 * it was mapped. */
struct BuiltState {
    bool shellUnmapped = false;   /* the shell's window exists, unmapped */
    bool notReparented = false;   /* the window manager has not framed it */
    bool pageOneRealized = false; /* page 1's widgets have their windows */
    bool progressGCMade = false;
};

inline BuiltState &StateAfterBuild()
{
    static BuiltState state;
    return state;
}

/* Builds and maps the window on the first call, with extra toolkit options
 * (e.g. "-xrm", "*page1finish.sensitive: True"); later calls return the same
 * window and ignore the options. */
inline Widget Shown(const std::vector<std::string> &options = {})
{
    static bool built = false;
    if (built)
        return toplevel;
    built = true;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "These tests need an X server: run them through make test.\n");
        std::exit(2);
    }
    static std::vector<std::string> storage;
    storage.push_back("installer");
    storage.insert(storage.end(), options.begin(), options.end());
    static std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    static int argc = static_cast<int>(storage.size());
    savedArgv = argv.data();
    BuildInstallerWindow(&argc, argv.data());
    xtest::AdoptSession(appContext, toplevel);

    BuiltState &state = StateAfterBuild();
    XWindowAttributes attributes;
    state.shellUnmapped = XtIsRealized(toplevel) &&
                          XGetWindowAttributes(XtDisplay(toplevel), XtWindow(toplevel), &attributes) &&
                          attributes.map_state == IsUnmapped;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(XtDisplay(toplevel), XtWindow(toplevel), &root, &parent, &children, &count)) {
        state.notReparented = parent == root;
        XFree(children);
    }
    state.pageOneRealized = page1Default && XtIsRealized(page1Default);
    state.progressGCMade = progressGC != nullptr;

    XMapWindow(XtDisplay(toplevel), XtWindow(toplevel));
    xtest::WaitForViewable(page1Form);
    /* The server sent the window's exposures before it answered that the
     * window is viewable; handle them, so the widgets have drawn themselves
     * before a test reads their pixels. */
    xtest::DrainEvents();
    return toplevel;
}

/* Sets the environment the toolkit reads its resource files from (an empty
 * value unsets the variable), then builds the window as Shown does. Only the
 * first call of a process builds; the toolkit reads the files only then. */
inline Widget ShownWithEnvironment(const std::vector<std::pair<std::string, std::string>> &env,
                                   const std::vector<std::string> &options = {})
{
    if (!toplevel) {
        for (const auto &variable : env) {
            if (variable.second.empty())
                unsetenv(variable.first.c_str());
            else
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
    }
    return Shown(options);
}

/* A widget of the window by its path below the shell, e.g. "*page1back". */
inline Widget Named(const char *path)
{
    return XtNameToWidget(toplevel, path);
}

/* Text of a compound string, its line breaks written as "\n". */
inline std::string TextOf(XmString string)
{
    std::string result;
    XmStringContext context = nullptr;
    if (!XmStringInitContext(&context, string))
        return result;
    char *text = nullptr;
    XmStringCharSet charset = nullptr;
    XmStringDirection direction;
    Boolean separator = False;
    while (XmStringGetNextSegment(context, &text, &charset, &direction, &separator)) {
        result += text ? text : "";
        if (separator)
            result += "\n";
        XtFree(text);
        XtFree(charset);
    }
    XmStringFreeContext(context);
    return result;
}

/* Text of a compound string resource of a widget. */
inline std::string StringResource(Widget w, const char *resource)
{
    XmString string = nullptr;
    XtVaGetValues(w, resource, &string, nullptr);
    std::string text = string ? TextOf(string) : std::string();
    XmStringFree(string);
    return text;
}

/* Geometry of a widget relative to its parent, border included in the edges. */
struct Box {
    int x, y, width, height;
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
};

inline Box BoxOf(Widget w)
{
    Position x = 0, y = 0;
    Dimension width = 0, height = 0, border = 0;
    XtVaGetValues(w, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height,
                  XmNborderWidth, &border, nullptr);
    return {x, y, width + 2 * border, height + 2 * border};
}

} // namespace installer_window

#endif
