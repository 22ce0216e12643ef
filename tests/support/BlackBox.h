/* BlackBox.h: helpers for black-box tests that run a real program (the
 * installer, a package file, a demo) as a child process on the test display and
 * observe it as a user would: its process and exit status, its captured output,
 * its top-level windows and their properties, and its widget tree, read through
 * the editres protocol that every Motif shell answers.
 *
 * Typical use:
 *
 *     blackbox::ProcessOptions options;
 *     options.argv = {VONTARO_BUILD_DIR "/installer"};
 *     options.setEnv = {{"HOME", home}};
 *     options.unsetEnv = {"XAPPLRESDIR"};
 *     options.dragTexts = true;                       // to read the error dialog's text
 *     blackbox::Process installer(options);           // killed when it goes out of scope
 *     ASSERT_TRUE(installer.Started()) << installer.Error();
 *     Window shell = blackbox::WaitForTopLevel({"Vontaro 7 Installer"}, 10000);
 *     ASSERT_NE(0UL, shell);
 *     blackbox::WidgetTree tree = blackbox::GetWidgetTree(shell);
 *     const blackbox::WidgetNode *accept = tree.Find("page1accept");
 *     blackbox::ClickWidget(shell, *accept);          // XTest click at its centre
 *     ASSERT_TRUE(blackbox::WaitForWidget(shell, "page2finish", true));
 *     tree = blackbox::GetWidgetTree(shell);          // page 2 has its windows now
 *     std::string text;                               // the destination shown
 *     blackbox::ReadTextField(shell, *tree.Find("page2dircombobox.Text"), &text);
 *     ...
 *     tree = blackbox::GetWidgetTree(shell);
 *     std::string message;                            // text of the error dialog
 *     blackbox::ReadTextByDrag(shell, *tree.Find("ErrorDialog.Message"), &message);
 *     blackbox::SendDeleteWindow(shell);
 *     ASSERT_TRUE(installer.WaitExit(5000));
 *     EXPECT_EQ(0, installer.ExitStatus());
 *
 * A tree is a snapshot: fetch it again after the program has created, realized
 * or managed widgets (a widget that had no window yet shows window 0).
 *
 * Window and editres helpers use a private connection to $DISPLAY of their own,
 * so they never steal events from the test's toolkit session; input goes through
 * XTest (XTestSupport.h), which opens the test's session on first use.
 *
 * What editres gives on 64-bit systems: the widget tree always; geometry of
 * widgets with windows always (measured through the server); geometry of
 * gadgets and resource values only while the program's heap lies low, which
 * ProcessOptions::lowHeap (on by default) arranges. Texts are read as a user
 * would copy them: ReadTextField (selection) and ReadTextByDrag (drag and
 * drop). A program built with the address sanitizer keeps its heap high and
 * refuses preloads: start it with lowHeap false and use windows and keys. */
#ifndef VONTARO_BLACKBOX_H
#define VONTARO_BLACKBOX_H

#include <X11/Xlib.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

namespace blackbox {

/* ------------------------------------------------------------------------ */
/* Child processes                                                          */
/* ------------------------------------------------------------------------ */

struct ProcessOptions {
    /* argv[0] is the program: an absolute or relative path (relative to the
     * working directory below), or a bare name searched in the test's PATH. */
    std::vector<std::string> argv;
    /* Directory the child starts in; empty: the test's own. */
    std::string workingDirectory;
    /* Variables set (or replaced) in the child's environment, on top of the
     * test's own environment (which carries DISPLAY). */
    std::vector<std::pair<std::string, std::string>> setEnv;
    /* Variables removed from the child's environment (e.g. "HOME", "PATH"). */
    std::vector<std::string> unsetEnv;
    /* Run as user nobody, group nogroup, no supplementary groups (the test
     * must run as root). Files the child reads must be world-readable. */
    bool asNobody = false;
    /* Preloads a small allocator (tests/support/LowHeap.cpp) that keeps the
     * program's heap below 2 GiB. Editres sends widget ids as 32 bits, so
     * without it only the widget tree and the widgets' own windows are
     * reachable; geometry of gadgets and resource values need it. The
     * allocator removes itself from the environment of the program's own
     * children (shell, bunzip2, tar, launcher). */
    bool lowHeap = true;
    /* For toolkit programs whose texts a test reads with ReadTextByDrag:
     * appends the toolkit option -xrm "*dragInitiatorProtocolStyle:
     * XmDRAG_DYNAMIC" to argv (the toolkit removes it before the program sees
     * its arguments). Dragging in Motif's other styles grabs the server, and
     * the XTest input that moves the drag would then wait for ever. */
    bool dragTexts = false;
    /* Signals the program starts with ignored, as under nohup or "trap ''". */
    std::vector<int> ignoreSignals;
    /* Signals the program starts with blocked (its whole signal mask). */
    std::vector<int> blockSignals;
};

/* A running child. Its stdin is /dev/null; stdout and stderr go to files in a
 * private temporary directory (world-writable for a child run as nobody is not
 * needed: the files are opened before privileges are dropped). The child
 * leads a process group of its own; the destructor kills that group if the
 * child still runs (SIGKILL), reaps the child and removes the files. */
class Process {
public:
    explicit Process(const ProcessOptions &options);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    /* False when the child could not be started (fork failed, or asNobody
     * without root); Error() says why. A failed exec shows as exit status 127
     * with the reason in Stderr(). */
    bool Started() const { return pid_ > 0; }
    const std::string &Error() const { return error_; }
    pid_t Pid() const { return pid_; }

    /* True while the child has not ended (reaps it when it has). */
    bool Running();
    /* Waits at most timeoutMs for the child to end; true when it has ended. */
    bool WaitExit(int timeoutMs = 5000);
    /* After the end: whether it exited normally and its status, or the
     * signal that ended it (0 when none). */
    bool Exited() const { return ended_ && WIFEXITED(status_); }
    int ExitStatus() const { return Exited() ? WEXITSTATUS(status_) : -1; }
    int TermSignal() const { return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

    /* Sends a signal to the child (nothing once it has ended). */
    void Signal(int signalNumber);

    /* Everything the child has written so far, and the files' paths. */
    std::string Stdout() const;
    std::string Stderr() const;
    const std::string &StdoutPath() const { return stdoutPath_; }
    const std::string &StderrPath() const { return stderrPath_; }

private:
    void Reap(bool block);

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string error_, captureDir_, stdoutPath_, stderrPath_;
};

/* ------------------------------------------------------------------------ */
/* Top-level windows                                                        */
/* ------------------------------------------------------------------------ */

/* The private connection the window and editres helpers use (opened on first
 * use from $DISPLAY; the program exits with a message when there is none). */
Display *BlackBoxDisplay();

/* A client's top-level window: the window carrying WM_CLASS, found anywhere
 * under the root, also inside the window manager's frames. */
struct TopLevel {
    Window window = 0;
    std::string wmName;     /* WM_NAME (the title) */
    std::string instance;   /* WM_CLASS, first part: the program's name */
    std::string wmClass;    /* WM_CLASS, second part: the application class */
    bool viewable = false;  /* mapped, with every ancestor mapped */
};
std::vector<TopLevel> ListTopLevels();

/* What to look for: every non-empty field must match exactly. */
struct WindowMatch {
    std::string wmName;
    std::string instance;
    std::string wmClass;
};
/* Waits at most timeoutMs for a viewable top-level window that matches;
 * returns it, or 0. (Toolkit programs also own an unmapped window with the
 * same WM_CLASS, the client leader; it is never returned.) */
Window WaitForTopLevel(const WindowMatch &match, int timeoutMs = 10000);
/* True when a viewable top-level window matches now. */
bool TopLevelShown(const WindowMatch &match);

/* Waits until the window is viewable (true) or the bound passes. */
bool WaitForViewable(Window w, int timeoutMs = 5000);
/* Waits until the window is no longer viewable, or no longer exists. */
bool WaitForGone(Window w, int timeoutMs = 5000);

/* Properties: a text property (WM_NAME, WM_ICON_NAME...) as a string, "" when
 * absent; a format-32 property as an array of values (e.g. _MOTIF_WM_HINTS:
 * flags, functions, decorations, input mode, status), empty when absent. */
std::string GetTextProperty(Window w, const char *property);
std::vector<long> GetLongProperty(Window w, const char *property);

/* Geometry of a window in root coordinates (outside the border excluded: x/y
 * is the window's own top-left pixel); false when the window is gone. */
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
bool RootGeometry(Window w, Rect *rect);
/* The window manager's frame around a client window: its ancestor that is a
 * child of the root (the window itself when it is not reparented). */
Window FrameOf(Window w);

/* Sends WM_DELETE_WINDOW, as the window manager's Close does. */
void SendDeleteWindow(Window client);
/* Gives the keyboard focus to the window (XSetInputFocus) and raises its
 * frame, then waits until the server reports the focus inside it. */
bool FocusWindow(Window client, int timeoutMs = 5000);

/* ------------------------------------------------------------------------ */
/* Widgets, through the editres protocol                                    */
/* ------------------------------------------------------------------------ */

/* One widget of a program's widget tree. */
struct WidgetNode {
    std::vector<unsigned long> ids;  /* editres ids, from the root widget down to it */
    std::string name;                /* widget name, e.g. "page1accept" */
    std::string widgetClass;         /* class name, e.g. "XmPushButton" */
    unsigned long window = 0;        /* X window; 0 unrealized, 2 a gadget/object */
    std::string path;                /* names from the root, dot-separated */
};

struct WidgetTree {
    std::vector<WidgetNode> nodes;
    std::string toolkit;  /* "Xt" */
    /* Finds a widget by its name, or by a dotted tail of its path
     * ("page2dircombobox.Text", "ErrorDialog_popup.ErrorDialog"). The first
     * match in tree order; null when none. */
    const WidgetNode *Find(const std::string &namePath) const;
    std::vector<const WidgetNode *> FindAll(const std::string &namePath) const;
};

/* Asks the program that owns the shell window for its widget tree (all its
 * shells, popups included). An empty tree on failure; error (if given) says why. */
WidgetTree GetWidgetTree(Window shell, int timeoutMs = 5000, std::string *error = nullptr);

/* Geometry of a widget as the program sees it: root coordinates of its
 * top-left corner (outside the border), its size, and whether it is mapped
 * (managed and realized, or a gadget of a mapped parent). */
struct WidgetGeometry {
    bool mapped = false;
    int x = 0, y = 0, width = 0, height = 0, borderWidth = 0;
};
bool GetGeometry(Window shell, const WidgetNode &widget, WidgetGeometry *geometry,
                 int timeoutMs = 5000, std::string *error = nullptr);

/* Reads one resource of a widget as text, converted by the program's toolkit
 * (editres GetValues). On 64-bit systems libXt can only convert values of up
 * to 32 bits: numbers and flags ("width" gives "48", "sensitive" "1");
 * strings, compound strings and pixels give "bad size" and false. Read the
 * texts of labels and text fields with ReadTextByDrag / ReadTextField. */
bool GetValue(Window shell, const WidgetNode &widget, const char *resource, std::string *value,
              int timeoutMs = 5000, std::string *error = nullptr);

/* Reads the text a label (widget or gadget: "labelString", e.g. the
 * "Message" of "ErrorDialog") or a text shows, as a user would copy it: drags
 * it with mouse button 2 into a multi-line text of the test's own session
 * and reads what arrived. Line breaks come back as "\n". The program must
 * have been started with dragTexts (otherwise its drag grabs the server and
 * the test hangs until ctest's timeout) and, for gadgets, with lowHeap (their
 * geometry comes from editres). */
bool ReadTextByDrag(Window shell, const WidgetNode &widget, std::string *text,
                    int timeoutMs = 5000, std::string *error = nullptr);

/* Reads the whole text of a text field (XmTextField, e.g. the combo box's
 * "Text"): triple-clicks it, which selects everything and gives it the
 * keyboard focus, and reads the PRIMARY selection. */
bool ReadTextField(Window shell, const WidgetNode &widget, std::string *text,
                   int timeoutMs = 5000, std::string *error = nullptr);

/* Convenience: looks the widget up by name (fresh tree each call) and reads
 * its geometry / a resource. */
bool GetGeometry(Window shell, const std::string &namePath, WidgetGeometry *geometry,
                 int timeoutMs = 5000);
bool GetValue(Window shell, const std::string &namePath, const char *resource,
              std::string *value, int timeoutMs = 5000);
/* Waits until the named widget exists and is mapped (wantMapped true) or is
 * missing or unmapped (false). */
bool WaitForWidget(Window shell, const std::string &namePath, bool wantMapped,
                   int timeoutMs = 5000);

/* ------------------------------------------------------------------------ */
/* Input (XTest, through the test's session of XTestSupport.h)              */
/* ------------------------------------------------------------------------ */

/* Clicks at the centre of a widget of the program (its geometry read through
 * editres); false when the geometry cannot be read or the widget is unmapped. */
bool ClickWidget(Window shell, const WidgetNode &widget, int button = 1);
bool ClickWidget(Window shell, const std::string &namePath, int button = 1);
/* Key presses go to the focused window: call FocusWindow first, then
 * xtest::PressKey / xtest::TypeText. */

/* ------------------------------------------------------------------------ */
/* Files and conditions                                                     */
/* ------------------------------------------------------------------------ */

/* Waits at most timeoutMs for a path to exist; for other conditions use
 * WaitFor below or xtest::WaitUntil (which also runs the test's toolkit). */
bool WaitForFile(const std::string &path, int timeoutMs = 5000);
/* Polls cond() every 10 ms until it holds or the bound passes. */
template <typename Cond> bool WaitFor(Cond cond, int timeoutMs = 5000);

/* Creates a fresh temporary directory (mode 0755, so a child run as nobody can
 * read it) and removes it with everything inside when it goes out of scope. */
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &Path() const { return path_; }
    /* Writes a file below the directory (mode 0644) and returns its path. */
    std::string WriteFile(const std::string &name, const std::string &contents);

private:
    std::string path_;
};

/* Reads a whole file; "" when it cannot be read. */
std::string ReadFile(const std::string &path);

/* ---- implementation of the template ---- */
void SleepMs(int ms);
long long NowMs();
template <typename Cond> bool WaitFor(Cond cond, int timeoutMs)
{
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        if (cond())
            return true;
        if (NowMs() >= deadline)
            return false;
        SleepMs(10);
    }
}

} // namespace blackbox

#endif
