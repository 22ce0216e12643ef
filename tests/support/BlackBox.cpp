/* BlackBox.cpp: child processes, top-level windows and an editres client for
 * black-box tests on the private X server. */
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "BlackBox.h"
#include "NobodyAccess.h"
#include "XTestSupport.h"

#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <Xm/Display.h>
#include <Xm/Text.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

// The parent's environment, walked entry by entry in the Process constructor to build the child's
// environment before fork.
extern char **environ;

namespace blackbox {

namespace {

/* ---- small holders ---- */

struct XFreeHolder {
    // Buffer handed back by XGetWindowProperty. The destructor frees it with XFree on every return
    // path, so the property readers below can return early without leaking it.
    unsigned char *data = nullptr;
    ~XFreeHolder()
    {
        if (data)
            XFree(data);
    }
};

/* Traps X errors of the private connection (a window that vanished between
 * two requests is normal here) and restores the previous handler. */
int trappedErrors = 0;
// Handler installed by ErrorTrap. It only counts and returns 0, so a BadWindow or similar error
// does not end the test process. The counter is one global, reset by each new trap.
int CountError(Display *, XErrorEvent *)
{
    ++trappedErrors;
    return 0;
}
// The constructor syncs before swapping handlers, so errors of earlier requests still reach the
// previous handler. The destructor syncs before restoring, so errors of requests made inside the
// scope are counted here and not passed on.
class ErrorTrap {
public:
    explicit ErrorTrap(Display *d) : display_(d)
    {
        XSync(display_, False);
        trappedErrors = 0;
        previous_ = XSetErrorHandler(CountError);
    }
    ~ErrorTrap()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    // X errors arrive asynchronously. Without the round trip, an error caused by the last request
    // would not yet be counted.
    bool Failed()
    {
        XSync(display_, False);
        return trappedErrors != 0;
    }

private:
    Display *display_;
    int (*previous_)(Display *, XErrorEvent *);
};

// Deletes depth first, children before their directory. lstat means a symbolic link is unlinked,
// not followed. A path that does not exist returns quietly, and failures of rmdir or unlink are
// ignored.
void RemoveTree(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR *dir = opendir(path.c_str())) {
            while (struct dirent *entry = readdir(dir)) {
                if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
                    continue;
                RemoveTree(path + "/" + entry->d_name);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// mkdtemp rewrites the XXXXXX in place, so it needs a writable NUL-terminated copy. Returns ""
// with errno set on failure. The chmod widens the usual 0700 of mkdtemp to 0755, so a child
// dropped to nobody can still reach files inside.
std::string MakeTempDir(const char *prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return "";
    chmod(buffer.data(), 0755);
    return buffer.data();
}

/* A waitable descriptor for the child's end, where the kernel has pidfd. */
int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // -1 when the kernel lacks the call or it fails; WaitExit then falls back to sleeping in 10 ms
    // steps.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Time, files                                                              */
/* ------------------------------------------------------------------------ */

long long NowMs()
{
    // steady_clock is not moved by wall-clock changes. Its epoch is arbitrary, so these values
    // only make sense as differences, such as deadlines.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls through WaitFor until the path exists; only existence is checked, not readability or
// complete contents.
bool WaitForFile(const std::string &path, int timeoutMs)
{
    return WaitFor([&] { return access(path.c_str(), F_OK) == 0; }, timeoutMs);
}

// A missing file and an empty file both give "", so callers cannot tell them apart.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// A failure is recorded as a non-fatal test failure and leaves path_ empty; the destructor then
// removes nothing.
TempDir::TempDir() : path_(MakeTempDir("vontaro-test"))
{
    if (path_.empty())
        ADD_FAILURE() << "cannot create a temporary directory: " << std::strerror(errno);
}

TempDir::~TempDir()
{
    if (!path_.empty())
        RemoveTree(path_);
}

// Truncates any existing file of that name. The 0644 mode lets a child running as nobody read the
// file.
std::string TempDir::WriteFile(const std::string &name, const std::string &contents)
{
    std::string path = path_ + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    out.close();
    chmod(path.c_str(), 0644);
    return path;
}

/* ------------------------------------------------------------------------ */
/* Child processes                                                          */
/* ------------------------------------------------------------------------ */

Process::Process(const ProcessOptions &options)
{
    // Each early return leaves error_ set and no child started, so Running and WaitExit report
    // nothing to wait for.
    if (options.argv.empty()) {
        error_ = "no program given";
        return;
    }
    uid_t uid = 0;
    gid_t gid = 0;
    // Switching to another user needs effective root. The ids are looked up here, before fork,
    // because getpwnam and getgrnam are not async-signal-safe.
    if (options.asNobody) {
        if (geteuid() != 0) {
            error_ = "running a program as nobody needs root";
            return;
        }
        struct passwd *user = getpwnam("nobody");
        struct group *group = getgrnam("nogroup");
        if (!user || !group) {
            error_ = "user nobody or group nogroup unknown";
            return;
        }
        uid = user->pw_uid;
        gid = group->gr_gid;
    }
    captureDir_ = MakeTempDir("vontaro-blackbox");
    if (captureDir_.empty()) {
        error_ = std::string("cannot create the capture directory: ") + std::strerror(errno);
        return;
    }
    stdoutPath_ = captureDir_ + "/stdout";
    stderrPath_ = captureDir_ + "/stderr";

    /* Everything the child needs is prepared here: after fork only
     * async-signal-safe calls are made. */
    std::vector<std::string> environment;
    // Every variable named in unsetEnv or setEnv is removed, and the setEnv pairs are appended
    // after the loop. A set value therefore replaces an inherited one instead of duplicating it:
    // an inherited FOO=1 with setEnv {FOO, 2} leaves only FOO=2.
    for (char **entry = environ; *entry; ++entry) {
        std::string line = *entry;
        // A line without '=' makes find return npos, so the whole line counts as the name.
        std::string name = line.substr(0, line.find('='));
        bool dropped = false;
        for (const std::string &unset : options.unsetEnv)
            dropped = dropped || unset == name;
        for (const auto &set : options.setEnv)
            dropped = dropped || set.first == name;
        // With lowHeap, any inherited LD_PRELOAD is dropped and the low-heap library below takes
        // its place.
        dropped = dropped || (options.lowHeap && name == "LD_PRELOAD");
        if (!dropped)
            environment.push_back(line);
    }
    for (const auto &set : options.setEnv)
        environment.push_back(set.first + "=" + set.second);
    if (options.lowHeap) {
        std::string library = VONTARO_LOWHEAP_LIBRARY;
        // The library must be loadable by the unprivileged child, so it goes through the same
        // ReachableByNobody mapping as the program path.
        if (options.asNobody)
            library = fixtures::ReachableByNobody(library);
        environment.push_back("LD_PRELOAD=" + library);
    }
    // envp and argv point into the strings of environment and args. Those vectors must not be
    // resized after this point, or the pointers handed to execve would dangle.
    std::vector<char *> envp, argv;
    for (std::string &line : environment)
        envp.push_back(&line[0]);
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    /* The build tree may be out of nobody's reach; the program then runs from
     * a private copy, under the copy's name. */
    if (options.asNobody)
        args[0] = fixtures::ReachableByNobody(args[0]);
    // -xrm is the standard Xt option for one resource line. It makes the program start drags in
    // the dynamic style, matching the drop zone further down.
    if (options.dragTexts) {
        args.push_back("-xrm");
        args.push_back("*dragInitiatorProtocolStyle: XmDRAG_DYNAMIC");
    }
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    // The path is resolved in the parent because execve, unlike execvp, is async-signal-safe. An
    // empty PATH entry means the current directory, as in a shell. If no directory holds an
    // executable of that name, the bare name stays and execve fails in the child, which reports
    // it.
    std::string program = args[0];
    /* A bare name is searched in the test's PATH, as a shell would. */
    if (program.find('/') == std::string::npos) {
        const char *path = std::getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin:/bin");
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) {
                program = candidate;
                break;
            }
        }
    }

    // The originals carry O_CLOEXEC, but the copies dup2 makes on 0, 1 and 2 do not, so only the
    // standard descriptors reach the new program.
    int out = open(stdoutPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0) {
        error_ = "cannot open the capture files";
        for (int fd : {out, err, in})
            if (fd >= 0)
                close(fd);
        return;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Makes the child the leader of a new process group, which the destructor kills as a whole
        // through the negative pid.
        setpgid(0, 0);
        // Writes the failing step and the errno text to the captured stderr, then leaves with
        // status 127. A test thus sees both the status and the reason through Stderr().
        auto fail = [](const char *what) {
            const char *reason = std::strerror(errno);
            (void)!write(2, what, std::strlen(what));
            (void)!write(2, ": ", 2);
            (void)!write(2, reason, std::strlen(reason));
            (void)!write(2, "\n", 1);
            _exit(127);
        };
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            fail("blackbox: chdir");
        if (options.asNobody) {
            // The order matters: supplementary groups and the group ids can only be changed while
            // still root, so they go before setresuid.
            if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                setresuid(uid, uid, uid) != 0)
                fail("blackbox: dropping privileges");
        }
        execve(program.c_str(), argv.data(), envp.data());
        fail("blackbox: exec");
    }
    // The parent closes its descriptors whether or not fork worked; the child keeps its own
    // copies.
    close(out);
    close(err);
    close(in);
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    pid_ = pid;
}

Process::~Process()
{
    // If the child has not reached setpgid yet, the group kill finds no group. The second kill
    // aimed at the pid covers that case. Reap(true) then blocks until the zombie is collected.
    if (pid_ > 0 && !ended_) {
        /* The child leads a process group of its own: whatever it started
         * (an extraction pipeline, a launcher) goes with it. */
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        Reap(true);
    }
    if (!captureDir_.empty())
        RemoveTree(captureDir_);
}

// The status is recorded once. Afterwards ended_ short-circuits every call, so a reused pid is
// never waited on. With WNOHANG a running child makes waitpid return 0, which leaves ended_ false,
// and so does any error other than EINTR.
void Process::Reap(bool block)
{
    if (pid_ <= 0 || ended_)
        return;
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
        ended_ = true;
        status_ = status;
    }
}

// Reaps without blocking first, so a child that has just exited is reported as stopped.
bool Process::Running()
{
    Reap(false);
    return pid_ > 0 && !ended_;
}

// With a pidfd, poll wakes as soon as the child exits. Without one, the loop sleeps min(left, 10)
// ms per round; a 25 ms timeout, for example, sleeps 10, 10, then 5. Returns false at once if no
// child was ever started.
bool Process::WaitExit(int timeoutMs)
{
    if (pid_ <= 0)
        return false;
    Reap(false);
    if (ended_)
        return true;
    int fd = OpenPidFd(pid_);
    long long deadline = NowMs() + timeoutMs;
    while (!ended_) {
        long long left = deadline - NowMs();
        if (left <= 0)
            break;
        if (fd >= 0) {
            struct pollfd pfd = {fd, POLLIN, 0};
            poll(&pfd, 1, static_cast<int>(left));
        } else {
            SleepMs(left < 10 ? static_cast<int>(left) : 10);
        }
        Reap(false);
    }
    if (fd >= 0)
        close(fd);
    return ended_;
}

// Unlike the destructor, this signals only the child, not its process group. It does nothing once
// the child has been reaped, so a recycled pid is never hit.
void Process::Signal(int signalNumber)
{
    if (Running())
        kill(pid_, signalNumber);
}

// The child may still be writing, so this returns whatever has reached the file so far.
std::string Process::Stdout() const
{
    return ReadFile(stdoutPath_);
}

std::string Process::Stderr() const
{
    return ReadFile(stderrPath_);
}

/* ------------------------------------------------------------------------ */
/* Top-level windows                                                        */
/* ------------------------------------------------------------------------ */

Display *BlackBoxDisplay()
{
    // One connection is shared by the whole test process and opened on first use. It exits with
    // status 2 instead of failing a test, because no black-box test can run without it.
    static Display *display = nullptr;
    if (!display) {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "Black-box tests need an X server: run them through make test "
                                 "(tools/with-xserver.sh sets DISPLAY).\n");
            std::exit(2);
        }
    }
    return display;
}

namespace {

// only_if_exists is False, so the atom is created when the server does not know it yet.
Atom AtomOf(const char *name)
{
    return XInternAtom(BlackBoxDisplay(), name, False);
}

// Also false for a window that no longer exists: XGetWindowAttributes then returns 0, and the
// error goes to the caller's trap.
bool WindowViewable(Display *d, Window w)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
}

// Any window carrying WM_CLASS counts as a top level, wherever it sits, including inside
// window-manager frames. The walk continues below a match. Each window is listed before its
// children, and siblings in the order XQueryTree returns them.
void CollectTopLevels(Display *d, Window w, std::vector<TopLevel> *found)
{
    XClassHint hint = {nullptr, nullptr};
    if (XGetClassHint(d, w, &hint)) {
        TopLevel top;
        top.window = w;
        top.instance = hint.res_name ? hint.res_name : "";
        top.wmClass = hint.res_class ? hint.res_class : "";
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        top.wmName = GetTextProperty(w, "WM_NAME");
        top.viewable = WindowViewable(d, w);
        found->push_back(top);
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        CollectTopLevels(d, children[i], found);
    if (children)
        XFree(children);
}

// An empty field of the match accepts any value; a match with only wmClass "Foo" accepts every
// instance and every name of that class.
bool Matches(const TopLevel &top, const WindowMatch &match)
{
    return (match.wmName.empty() || match.wmName == top.wmName) &&
           (match.instance.empty() || match.instance == top.instance) &&
           (match.wmClass.empty() || match.wmClass == top.wmClass);
}

// Returns the first viewable match in traversal order, or 0 when there is none; 0 is never a
// window id.
Window FindShown(const WindowMatch &match)
{
    for (const TopLevel &top : ListTopLevels())
        if (top.viewable && Matches(top, match))
            return top.window;
    return 0;
}

} // namespace

// Windows can vanish between XQueryTree and the queries that follow. The trap absorbs those
// errors, and such windows are simply skipped.
std::vector<TopLevel> ListTopLevels()
{
    Display *d = BlackBoxDisplay();
    std::vector<TopLevel> found;
    ErrorTrap trap(d);
    CollectTopLevels(d, DefaultRootWindow(d), &found);
    return found;
}

bool TopLevelShown(const WindowMatch &match)
{
    return FindShown(match) != 0;
}

Window WaitForTopLevel(const WindowMatch &match, int timeoutMs)
{
    Window found = 0;
    // The assignment inside the predicate keeps the window from the successful attempt; on timeout
    // found stays 0.
    WaitFor([&] { return (found = FindShown(match)) != 0; }, timeoutMs);
    return found;
}

// Each poll gets its own trap, since the window may not exist yet or may be destroyed between
// polls.
bool WaitForViewable(Window w, int timeoutMs)
{
    Display *d = BlackBoxDisplay();
    return WaitFor(
        [&] {
            ErrorTrap trap(d);
            return WindowViewable(d, w);
        },
        timeoutMs);
}

// A destroyed window also counts as gone, because WindowViewable is false for it.
bool WaitForGone(Window w, int timeoutMs)
{
    Display *d = BlackBoxDisplay();
    return WaitFor(
        [&] {
            ErrorTrap trap(d);
            return !WindowViewable(d, w);
        },
        timeoutMs);
}

// Returns the raw bytes of the property, nitems of them for the usual 8-bit format, with no
// conversion of encoding. Returns "" when the property is absent or the window is gone.
std::string GetTextProperty(Window w, const char *property)
{
    Display *d = BlackBoxDisplay();
    ErrorTrap trap(d);
    XTextProperty text = {nullptr, 0, 0, 0};
    if (!XGetTextProperty(d, w, &text, AtomOf(property)) || !text.value)
        return "";
    std::string value(reinterpret_cast<char *>(text.value), text.nitems);
    XFree(text.value);
    return value;
}

// For format 32, Xlib hands each item back in a C long, so reading longs is correct even where
// long has 64 bits. At most 1024 items are read, and properties of any other format give an empty
// vector.
std::vector<long> GetLongProperty(Window w, const char *property)
{
    Display *d = BlackBoxDisplay();
    ErrorTrap trap(d);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    XFreeHolder data;
    std::vector<long> values;
    if (XGetWindowProperty(d, w, AtomOf(property), 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data.data) != Success ||
        format != 32 || !data.data)
        return values;
    const long *longs = reinterpret_cast<const long *>(data.data);
    values.assign(longs, longs + count);
    return values;
}

// x and y are the window's inside corner, within its border, in root coordinates; width and height
// exclude the border. Failed() catches errors the Xlib return values do not show.
bool RootGeometry(Window w, Rect *rect)
{
    Display *d = BlackBoxDisplay();
    ErrorTrap trap(d);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes))
        return false;
    Window child;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return false;
    rect->x = x;
    rect->y = y;
    rect->width = attributes.width;
    rect->height = attributes.height;
    return !trap.Failed();
}

// Climbs until it reaches the window whose parent is the root. Under a reparenting window manager
// that is the frame, otherwise w itself. If a query fails, w is returned.
Window FrameOf(Window w)
{
    Display *d = BlackBoxDisplay();
    ErrorTrap trap(d);
    Window current = w;
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, current, &root, &parent, &children, &count))
            return w;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return current;
        current = parent;
    }
}

// The same message a window manager sends when a window is closed. With an event mask of 0,
// XSendEvent delivers it to the client that created the window. Flushing sends it right away,
// without a round trip.
void SendDeleteWindow(Window client)
{
    Display *d = BlackBoxDisplay();
    ErrorTrap trap(d);
    XClientMessageEvent message = {};
    message.type = ClientMessage;
    message.window = client;
    message.message_type = AtomOf("WM_PROTOCOLS");
    message.format = 32;
    message.data.l[0] = static_cast<long>(AtomOf("WM_DELETE_WINDOW"));
    message.data.l[1] = CurrentTime;
    XSendEvent(d, client, False, NoEventMask, reinterpret_cast<XEvent *>(&message));
    XFlush(d);
}

bool FocusWindow(Window client, int timeoutMs)
{
    Display *d = BlackBoxDisplay();
    {
        ErrorTrap trap(d);
        // Raising the frame instead of the client matters under a window manager, where the client
        // is a child of the frame and raising it would not lift the frame.
        XRaiseWindow(d, FrameOf(client));
        XSetInputFocus(d, client, RevertToParent, CurrentTime);
    }
    /* The program moves the focus on to one of its own subwindows; any
     * window at or below the client counts. */
    return WaitFor(
        [&] {
            ErrorTrap trap(d);
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            // Walks up from the focused window. Meeting client means the focus is inside it.
            // Reaching a child of the root, PointerRoot or None means the focus is elsewhere.
            while (focus != 0 && focus != PointerRoot) {
                if (focus == client)
                    return true;
                Window root, parent, *children = nullptr;
                unsigned int count = 0;
                if (!XQueryTree(d, focus, &root, &parent, &children, &count))
                    return false;
                if (children)
                    XFree(children);
                if (parent == root)
                    return false;
                focus = parent;
            }
            return false;
        },
        timeoutMs);
}

/* ------------------------------------------------------------------------ */
/* Editres client                                                           */
/* ------------------------------------------------------------------------ */

namespace {

/* Opcodes and reply types of the editres protocol, version 5. */
enum { kSendWidgetTree = 0, kGetGeometry = 3, kGetValues = 5 };
// Reply types in the second byte of an answer header; only kFormatted carries data, the others
// carry a reason.
enum { kFormatted = 0, kUnformatted = 1, kProtocolMismatch = 2 };
/* Window field of a tree entry: 0 unrealized, 2 an object without a window. */
const unsigned long kObjectWindow = 2;
// Sent in the client message. A program speaking another version answers with kProtocolMismatch
// and its own version.
const long kProtocolVersion = 5;

/* Big-endian request and reply streams. */
class Writer {
public:
    // Bytes go most significant first, so Put32(0x01020304) appends 01 02 03 04.
    void Put8(unsigned v) { bytes.push_back(static_cast<unsigned char>(v & 0xff)); }
    void Put16(unsigned v)
    {
        Put8(v >> 8);
        Put8(v);
    }
    void Put32(unsigned long v)
    {
        Put16(static_cast<unsigned>((v >> 16) & 0xffff));
        Put16(static_cast<unsigned>(v & 0xffff));
    }
    // A 16-bit length followed by the bytes, with no terminator.
    void PutString(const std::string &s)
    {
        Put16(static_cast<unsigned>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // A widget is sent as the count of its ids followed by each id as 32 bits, the same form
    // GetWidget reads.
    void PutWidget(const WidgetNode &w)
    {
        Put16(static_cast<unsigned>(w.ids.size()));
        for (unsigned long id : w.ids)
            Put32(id);
    }
    std::vector<unsigned char> bytes;
};

// Each getter returns false once the data runs out. A failed getter may already have consumed part
// of a field, so callers stop at the first false.
class Reader {
public:
    Reader(const unsigned char *data, size_t size) : data_(data), size_(size) {}
    bool Get8(unsigned *v)
    {
        if (pos_ + 1 > size_)
            return false;
        *v = data_[pos_++];
        return true;
    }
    bool Get16(unsigned *v)
    {
        unsigned hi, lo;
        if (!Get8(&hi) || !Get8(&lo))
            return false;
        *v = (hi << 8) | lo;
        return true;
    }
    // Two's complement: 0xFFFE becomes -2, and 0x7FFF stays 32767.
    bool GetSigned16(int *v)
    {
        unsigned u;
        if (!Get16(&u))
            return false;
        *v = u >= 0x8000 ? static_cast<int>(u) - 0x10000 : static_cast<int>(u);
        return true;
    }
    bool Get32(unsigned long *v)
    {
        unsigned hi, lo;
        if (!Get16(&hi) || !Get16(&lo))
            return false;
        *v = (static_cast<unsigned long>(hi) << 16) | lo;
        return true;
    }
    bool GetString(std::string *s)
    {
        unsigned length;
        // The length is checked against the rest of the buffer before copying, so a lying length
        // fails instead of reading past the end.
        if (!Get16(&length) || pos_ + length > size_)
            return false;
        s->assign(reinterpret_cast<const char *>(data_ + pos_), length);
        pos_ += length;
        return true;
    }
    bool GetWidget(std::vector<unsigned long> *ids)
    {
        unsigned count;
        if (!Get16(&count))
            return false;
        // Cleared first; when a later id fails, ids holds only the ones read before the failure.
        ids->clear();
        for (unsigned i = 0; i < count; ++i) {
            unsigned long id;
            if (!Get32(&id))
                return false;
            ids->push_back(id);
        }
        return true;
    }

private:
    const unsigned char *data_;
    size_t size_;
    size_t pos_ = 0;
};

/* Reads a property of our window, following the INCR transfer that the
 * toolkit uses for large selection values. */
bool ReadSelectionProperty(Display *d, Window me, Atom property, long long deadline,
                           std::vector<unsigned char> *value)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    XFreeHolder data;
    // Delete is True here and for every chunk. Deleting the property is what tells the owner of an
    // INCR transfer to send the next chunk. The first read of an INCR transfer carries only the
    // size announcement, which is dropped.
    if (XGetWindowProperty(d, me, property, 0, 0x1000000, True, AnyPropertyType, &type, &format,
                           &count, &after, &data.data) != Success)
        return false;
    if (type != AtomOf("INCR")) {
        value->assign(data.data, data.data + count);
        return true;
    }
    value->clear();
    for (;;) {
        XEvent event;
        long long left = deadline - NowMs();
        if (left <= 0)
            return false;
        // Waits on the connection in steps of at most 20 ms, so the deadline is checked often even
        // when nothing arrives.
        if (!XCheckTypedWindowEvent(d, me, PropertyNotify, &event)) {
            struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
            poll(&pfd, 1, static_cast<int>(left < 20 ? left : 20));
            continue;
        }
        // Only a new value of our property is a chunk; the deletions made by this loop also raise
        // PropertyNotify and are skipped here.
        if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
            continue;
        XFreeHolder chunk;
        if (XGetWindowProperty(d, me, property, 0, 0x1000000, True, AnyPropertyType, &type,
                               &format, &count, &after, &chunk.data) != Success)
            return false;
        // A zero-length chunk ends an INCR transfer.
        if (count == 0)
            return true;
        value->insert(value->end(), chunk.data, chunk.data + count);
    }
}

/* One request to the program: we own a selection holding the request, send
 * the program the editres client message, serve its request for the command,
 * then fetch its answer from the same selection once it has taken it over. */
bool Transact(Window shell, unsigned opcode, const Writer &body, int timeoutMs,
              std::vector<unsigned char> *reply, std::string *error)
{
    Display *d = BlackBoxDisplay();
    // One hidden helper window serves every request of the process. It is 1×1 at -10,-10 and never
    // mapped. Its PropertyChangeMask serves both the timestamp trick and INCR reads.
    static Window me = 0;
    static unsigned serial = 0;
    if (!me) {
        me = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(d, me, PropertyChangeMask);
    }
    // The serial fits the single header byte and wraps after 255. Answers carrying another serial
    // are skipped further down.
    serial = (serial + 1) & 0xff;
    char selectionName[64];
    // The pid in the name keeps test processes running side by side from competing for the same
    // selection.
    std::snprintf(selectionName, sizeof selectionName, "VontaroEditres%ld", static_cast<long>(getpid()));
    Atom selection = AtomOf(selectionName);
    Atom commandTarget = AtomOf("EditresCommand");
    Atom protocolType = AtomOf("EditresProtocol");
    Atom valueTarget = AtomOf("EditresClientVal");
    Atom replyProperty = AtomOf("VONTARO_EDITRES_REPLY");

    // Header: serial, opcode and a 32-bit body length, then the body. The empty body of
    // kSendWidgetTree gives six bytes: serial, 00, 00 00 00 00.
    Writer request;
    request.Put8(serial);
    request.Put8(opcode);
    request.Put32(body.bytes.size());
    request.bytes.insert(request.bytes.end(), body.bytes.begin(), body.bytes.end());

    /* A fresh server timestamp for the selection, from a property change of
     * our own (older notices of the window are passed over). */
    Atom timeProperty = AtomOf("VONTARO_EDITRES_TIME");
    // A zero-length replace still raises PropertyNotify, and its time field is the server time the
    // selection needs. XWindowEvent blocks until that notice arrives.
    XChangeProperty(d, me, timeProperty, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(""), 0);
    XEvent event;
    do
        XWindowEvent(d, me, PropertyChangeMask, &event);
    while (event.xproperty.atom != timeProperty || event.xproperty.state != PropertyNewValue);
    Time now = event.xproperty.time;
    // Ownership can be refused, and XSetSelectionOwner does not report that, so the owner is read
    // back.
    XSetSelectionOwner(d, selection, me, now);
    if (XGetSelectionOwner(d, selection) != me) {
        *error = "cannot own the editres selection";
        return false;
    }
    {
        ErrorTrap trap(d);
        XClientMessageEvent message = {};
        message.type = ClientMessage;
        message.window = shell;
        message.message_type = AtomOf("Editres");
        message.format = 32;
        // Time, selection, serial and version, the four values the program needs to fetch the
        // request and tag its answer.
        message.data.l[0] = static_cast<long>(now);
        message.data.l[1] = static_cast<long>(selection);
        message.data.l[2] = static_cast<long>(serial);
        message.data.l[3] = kProtocolVersion;
        XSendEvent(d, shell, False, NoEventMask, reinterpret_cast<XEvent *>(&message));
        if (trap.Failed()) {
            *error = "the program's window is gone";
            return false;
        }
    }

    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        long long left = deadline - NowMs();
        if (left <= 0) {
            *error = "the program did not answer the editres request";
            return false;
        }
        // Events not handled below are read and dropped. Checking XPending first keeps the loop
        // from blocking past the deadline.
        if (!XPending(d)) {
            struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
            poll(&pfd, 1, static_cast<int>(left < 20 ? left : 20));
            continue;
        }
        XNextEvent(d, &event);
        // Only the command target is served; any other target is answered with property 0, which
        // tells the requestor that the conversion was refused.
        if (event.type == SelectionRequest && event.xselectionrequest.selection == selection) {
            XSelectionRequestEvent &asked = event.xselectionrequest;
            XSelectionEvent answer = {};
            answer.type = SelectionNotify;
            answer.requestor = asked.requestor;
            answer.selection = asked.selection;
            answer.target = asked.target;
            answer.time = asked.time;
            answer.property = 0;
            ErrorTrap trap(d);
            if (asked.target == commandTarget && asked.property != 0) {
                XChangeProperty(d, asked.requestor, asked.property, protocolType, 8,
                                PropModeReplace, request.bytes.data(),
                                static_cast<int>(request.bytes.size()));
                answer.property = asked.property;
            }
            XSendEvent(d, asked.requestor, False, NoEventMask,
                       reinterpret_cast<XEvent *>(&answer));
        } else if (event.type == SelectionClear && event.xselectionclear.selection == selection) {
            /* The program owns the selection now: its answer is ready. */
            XConvertSelection(d, selection, valueTarget, replyProperty, me, CurrentTime);
        } else if (event.type == SelectionNotify && event.xselection.selection == selection) {
            // Property 0 in SelectionNotify means the program refused the conversion to
            // EditresClientVal.
            if (event.xselection.property == 0) {
                *error = "the program refused to hand over its editres answer";
                return false;
            }
            std::vector<unsigned char> data;
            if (!ReadSelectionProperty(d, me, replyProperty, deadline, &data)) {
                *error = "cannot read the editres answer";
                return false;
            }
            Reader header(data.data(), data.size());
            unsigned replySerial = 0, type = 0;
            unsigned long length = 0;
            // The six-byte header is serial, type and body length. The length is checked against
            // the data before the body is copied.
            if (!header.Get8(&replySerial) || !header.Get8(&type) || !header.Get32(&length) ||
                data.size() < 6 + length) {
                *error = "malformed editres answer";
                return false;
            }
            // Deadline still applies; the loop keeps waiting for the answer to the current serial.
            if (replySerial != serial)
                continue; /* an answer to an earlier request that timed out */
            reply->assign(data.begin() + 6, data.begin() + 6 + static_cast<long>(length));
            if (type == kFormatted)
                return true;
            Reader body(reply->data(), reply->size());
            if (type == kProtocolMismatch) {
                unsigned version = 0;
                body.Get8(&version);
                *error = "the program speaks editres version " + std::to_string(version);
            } else {
                std::string message;
                body.GetString(&message);
                *error = "editres: " + message;
                // The added hint names the lowHeap process option.
                if (message.find("no longer exists") != std::string::npos)
                    *error += " (its widgets lie above 4 GiB: start it with lowHeap)";
            }
            return false;
        }
    }
}

// Lets every public call take a null error pointer when the caller does not want the reason.
void SetError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

} // namespace

// The first match in tree order, or null when nothing matches.
const WidgetNode *WidgetTree::Find(const std::string &namePath) const
{
    std::vector<const WidgetNode *> all = FindAll(namePath);
    return all.empty() ? nullptr : all.front();
}

// Matches whole dot-separated trailing components. "ok" matches "top.form.ok" and "ok" itself, but
// not "top.form.nook".
std::vector<const WidgetNode *> WidgetTree::FindAll(const std::string &namePath) const
{
    std::vector<const WidgetNode *> found;
    for (const WidgetNode &node : nodes) {
        const std::string &path = node.path;
        if (path == namePath ||
            (path.size() > namePath.size() &&
             path.compare(path.size() - namePath.size(), namePath.size(), namePath) == 0 &&
             path[path.size() - namePath.size() - 1] == '.'))
            found.push_back(&node);
    }
    return found;
}

// Answer layout: a count, then per widget its ids, name, class and window, then a toolkit string.
// Any malformed entry empties the whole result and sets the error. A failed read of the toolkit
// string alone is not treated as malformed.
WidgetTree GetWidgetTree(Window shell, int timeoutMs, std::string *error)
{
    WidgetTree tree;
    std::vector<unsigned char> reply;
    std::string why;
    if (!Transact(shell, kSendWidgetTree, Writer(), timeoutMs, &reply, &why)) {
        SetError(error, why);
        return tree;
    }
    Reader in(reply.data(), reply.size());
    unsigned count = 0;
    bool ok = in.Get16(&count);
    std::map<unsigned long, std::string> names;
    for (unsigned i = 0; ok && i < count; ++i) {
        WidgetNode node;
        ok = in.GetWidget(&node.ids) && in.GetString(&node.name) &&
             in.GetString(&node.widgetClass) && in.Get32(&node.window);
        // The last id of a node is the widget itself; mapping it to the name lets ancestor ids be
        // named when paths are built.
        if (ok && !node.ids.empty()) {
            names[node.ids.back()] = node.name;
            tree.nodes.push_back(node);
        }
    }
    if (ok)
        in.GetString(&tree.toolkit);
    if (!ok) {
        SetError(error, "malformed widget tree");
        tree.nodes.clear();
        return tree;
    }
    // ids [A, B, C] named top, form and ok give the path "top.form.ok". An id with no entry of its
    // own in the answer shows up as "?".
    for (WidgetNode &node : tree.nodes) {
        for (unsigned long id : node.ids) {
            if (!node.path.empty())
                node.path += '.';
            node.path += names.count(id) ? names[id] : "?";
        }
    }
    return tree;
}

bool GetGeometry(Window shell, const WidgetNode &widget, WidgetGeometry *geometry, int timeoutMs,
                 std::string *error)
{
    /* A widget with a window of its own is measured through the server: it
     * needs no widget id, so it works for any program. */
    if (widget.window > kObjectWindow) {
        Display *d = BlackBoxDisplay();
        ErrorTrap trap(d);
        XWindowAttributes attributes;
        Window child;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(d, widget.window, &attributes) ||
            !XTranslateCoordinates(d, widget.window, DefaultRootWindow(d), 0, 0, &x, &y,
                                   &child) ||
            trap.Failed()) {
            SetError(error, "the widget's window is gone");
            return false;
        }
        geometry->mapped = attributes.map_state == IsViewable;
        geometry->borderWidth = attributes.border_width;
        // Subtracting the border turns the inside corner into the outer one; ClickWidget adds it
        // back. An inside corner at 100,50 with border 2 gives x 98, and a width of 80 then gives
        // a click at 98 + 2 + 40 = 140.
        geometry->x = x - attributes.border_width;
        geometry->y = y - attributes.border_width;
        geometry->width = attributes.width;
        geometry->height = attributes.height;
        return true;
    }
    // Request: a count of widgets, here one, then the widget. Answer: a count, the widget, a
    // failed byte, then either an error text or mapped, x, y, width, height and border.
    Writer body;
    body.Put16(1);
    body.PutWidget(widget);
    std::vector<unsigned char> reply;
    std::string why;
    if (!Transact(shell, kGetGeometry, body, timeoutMs, &reply, &why)) {
        SetError(error, why);
        return false;
    }
    Reader in(reply.data(), reply.size());
    unsigned count = 0, failed = 0, mapped = 0, width = 0, height = 0, border = 0;
    std::vector<unsigned long> ids;
    // count < 1 rejects an empty answer before the first entry is read.
    if (!in.Get16(&count) || count < 1 || !in.GetWidget(&ids) || !in.Get8(&failed)) {
        SetError(error, "malformed geometry answer");
        return false;
    }
    if (failed) {
        std::string message;
        in.GetString(&message);
        SetError(error, "editres: " + message);
        return false;
    }
    int x = 0, y = 0;
    if (!in.Get8(&mapped) || !in.GetSigned16(&x) || !in.GetSigned16(&y) || !in.Get16(&width) ||
        !in.Get16(&height) || !in.Get16(&border)) {
        SetError(error, "malformed geometry answer");
        return false;
    }
    geometry->mapped = mapped != 0;
    geometry->x = x;
    geometry->y = y;
    geometry->width = static_cast<int>(width);
    geometry->height = static_cast<int>(height);
    geometry->borderWidth = static_cast<int>(border);
    return true;
}

bool GetValue(Window shell, const WidgetNode &widget, const char *resource, std::string *value,
              int timeoutMs, std::string *error)
{
    // Request: the resource name, a widget count of one, then the widget.
    Writer body;
    body.PutString(resource);
    body.Put16(1);
    body.PutWidget(widget);
    std::vector<unsigned char> reply;
    std::string why;
    if (!Transact(shell, kGetValues, body, timeoutMs, &reply, &why)) {
        SetError(error, why);
        return false;
    }
    /* The answer: a count of values (one) and the value as text. The toolkit
     * says "NoValue" for an unknown resource and "bad size N" for a type it
     * cannot turn into text; numbers come as "48 (HorizontalDimension)". */
    Reader in(reply.data(), reply.size());
    unsigned count = 0;
    std::string text;
    if (!in.Get16(&count) || count < 1 || !in.GetString(&text)) {
        SetError(error, "malformed values answer");
        return false;
    }
    // compare with a fixed length is safe on texts shorter than nine characters; they simply do
    // not match.
    if (text == "NoValue" || text.compare(0, 9, "bad size ") == 0) {
        SetError(error, std::string("editres cannot read ") + resource + ": " + text);
        return false;
    }
    // The type is stripped only when everything before " (" is digits or minus signs. "48
    // (HorizontalDimension)" becomes "48", while "a (b)" stays as it is.
    size_t typeStart = text.find(" (");
    if (typeStart != std::string::npos && typeStart > 0 && text.back() == ')' &&
        text.find_first_not_of("-0123456789") == typeStart)
        text.erase(typeStart);
    *value = text;
    return true;
}

// Each call fetches a fresh tree, so it costs two editres round trips, and the reason for a
// failure is not passed on.
bool GetGeometry(Window shell, const std::string &namePath, WidgetGeometry *geometry,
                 int timeoutMs)
{
    WidgetTree tree = GetWidgetTree(shell, timeoutMs);
    const WidgetNode *node = tree.Find(namePath);
    return node && GetGeometry(shell, *node, geometry, timeoutMs);
}

bool GetValue(Window shell, const std::string &namePath, const char *resource,
              std::string *value, int timeoutMs)
{
    WidgetTree tree = GetWidgetTree(shell, timeoutMs);
    const WidgetNode *node = tree.Find(namePath);
    return node && GetValue(shell, *node, resource, value, timeoutMs);
}

// Each attempt gets only the time left, so a slow editres answer cannot run far past the deadline.
// A widget missing from the tree counts as unmapped, so wantMapped false is also met when the
// widget is absent.
bool WaitForWidget(Window shell, const std::string &namePath, bool wantMapped, int timeoutMs)
{
    long long deadline = NowMs() + timeoutMs;
    return WaitFor(
        [&] {
            int left = static_cast<int>(deadline - NowMs());
            if (left <= 0)
                return false;
            WidgetGeometry geometry;
            bool mapped = GetGeometry(shell, namePath, &geometry, left) && geometry.mapped;
            return mapped == wantMapped;
        },
        timeoutMs);
}

bool ClickWidget(Window shell, const WidgetNode &widget, int button)
{
    WidgetGeometry geometry;
    // Only a mapped widget is clicked; otherwise no input is faked and false is returned.
    if (!GetGeometry(shell, widget, &geometry) || !geometry.mapped)
        return false;
    xtest::ClickAt(geometry.x + geometry.borderWidth + geometry.width / 2,
                   geometry.y + geometry.borderWidth + geometry.height / 2, button);
    return true;
}

bool ClickWidget(Window shell, const std::string &namePath, int button)
{
    // Uses the default timeout of the declaration and fetches a fresh tree on every call.
    WidgetTree tree = GetWidgetTree(shell);
    const WidgetNode *node = tree.Find(namePath);
    return node && ClickWidget(shell, *node, button);
}

/* ------------------------------------------------------------------------ */
/* Texts of labels and text fields                                          */
/* ------------------------------------------------------------------------ */

namespace {

/* The drop zone lives on a toolkit connection of its own, so that its display
 * resources can be set before Motif reads them: receiving in the dynamic
 * style keeps the dragging program from grabbing the server, which would
 * block the XTest input of the drag. */
struct DropZone {
    // Both are set once by OpenDropZone and kept for the rest of the process.
    XtAppContext app = nullptr;
    Display *display = nullptr;
};

DropZone &OpenDropZone()
{
    // Opened once per process; a later call returns the same connection.
    static DropZone zone;
    if (zone.display)
        return zone;
    BlackBoxDisplay(); /* fails clearly when there is no display */
    XtToolkitInitialize();
    zone.app = XtCreateApplicationContext();
    int argc = 0;
    // A null display name makes Xt use DISPLAY, the same server as BlackBoxDisplay.
    zone.display = XtOpenDisplay(zone.app, nullptr, "blackboxdropzone", "BlackBoxDropZone",
                                 nullptr, 0, &argc, nullptr);
    XrmDatabase database = XtDatabase(zone.display);
    XrmPutLineResource(&database, "*dragReceiverProtocolStyle: XmDRAG_DYNAMIC");
    return zone;
}

// Each round syncs, dispatches every pending Xt event and then tests cond, waiting at most 20 ms
// on the connection between rounds. A timeout of 0 still gives exactly one pumping pass, which is
// how the unmap at the end is flushed.
bool PumpUntil(DropZone &zone, const std::function<bool()> &cond, int timeoutMs)
{
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        XSync(zone.display, False);
        while (XtAppPending(zone.app))
            XtAppProcessEvent(zone.app, XtIMAll);
        if (cond())
            return true;
        long long left = deadline - NowMs();
        if (left <= 0)
            return false;
        struct pollfd pfd = {ConnectionNumber(zone.display), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(left < 20 ? left : 20));
    }
}

} // namespace

bool ReadTextByDrag(Window shell, const WidgetNode &widget, std::string *text, int timeoutMs,
                    std::string *error)
{
    WidgetGeometry source;
    std::string why;
    // An empty why means editres succeeded but the widget was not mapped, so that is reported
    // instead.
    if (!GetGeometry(shell, widget, &source, timeoutMs, &why) || !source.mapped) {
        SetError(error, why.empty() ? "the widget is not mapped" : why);
        return false;
    }
    DropZone &zone = OpenDropZone();
    Display *d = zone.display;
    Screen *screen = DefaultScreenOfDisplay(d);
    /* A multi-line text at the bottom right of the screen, away from the
     * program's windows. It is made once and only unmapped between reads:
     * Motif finishes a drop transfer after the text has arrived, and
     * destroying the receiver under it crashes the toolkit. */
    static Widget zoneShell = nullptr, field = nullptr;
    if (!zoneShell) {
        // 320 px in from the right edge and 160 px up from the bottom, with a 300×120 size, leaves
        // a 20 px margin on the right and 40 px at the bottom.
        zoneShell = XtVaAppCreateShell("dropzone", "BlackBoxDropZone", topLevelShellWidgetClass,
                                       d, XmNx, WidthOfScreen(screen) - 320, XmNy,
                                       HeightOfScreen(screen) - 160, XmNwidth, 300, XmNheight,
                                       120, nullptr);
        field = XtVaCreateManagedWidget("dropzonetext", xmTextWidgetClass, zoneShell,
                                        XmNeditMode, XmMULTI_LINE_EDIT, XmNwidth, 300,
                                        XmNheight, 120, nullptr);
        XtRealizeWidget(zoneShell);
    } else {
        // Cleared so that filled only turns true for text dropped in this read.
        XmTextSetString(field, const_cast<char *>(""));
        XtMapWidget(zoneShell);
    }
    // Any non-empty text counts as the drop having arrived. XmTextGetString's result is freed with
    // XtFree on every call.
    auto filled = [&] {
        char *value = XmTextGetString(field);
        bool any = value && *value;
        XtFree(value);
        return any;
    };
    bool ok = PumpUntil(
        zone,
        [&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(d, XtWindow(field), &attributes) &&
                   attributes.map_state == IsViewable;
        },
        timeoutMs);
    if (!ok) {
        SetError(error, "the drop zone did not appear");
    } else {
        // The drag starts from the middle of the source widget, taking the border into account as
        // ClickWidget does.
        int fromX = source.x + source.borderWidth + source.width / 2;
        int fromY = source.y + source.borderWidth + source.height / 2;
        Window child;
        int toX = 0, toY = 0;
        // 150,60 is the middle of the 300×120 field, turned into root coordinates for XTest.
        XTranslateCoordinates(d, XtWindow(field), DefaultRootWindow(d), 150, 60, &toX, &toY,
                              &child);
        XTestFakeMotionEvent(d, DefaultScreen(d), fromX, fromY, CurrentTime);
        // Pressing button 2 over the source starts the drag; its release at the end performs the
        // drop.
        XTestFakeButtonEvent(d, 2, True, CurrentTime);
        /* Several steps, so that both toolkits see the drag move and enter
         * the drop site. */
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            // Linear steps: from 100,100 to 900,700, step 4 of 8 lands at 500,400.
            XTestFakeMotionEvent(d, DefaultScreen(d), fromX + (toX - fromX) * i / steps,
                                 fromY + (toY - fromY) * i / steps, CurrentTime);
            // A 20 ms pump with a predicate that is never true, so the zone's toolkit can handle
            // each motion before the next one.
            PumpUntil(zone, [] { return false; }, 20);
        }
        XTestFakeButtonEvent(d, 2, False, CurrentTime);
        ok = PumpUntil(zone, filled, timeoutMs);
        if (ok) {
            char *value = XmTextGetString(field);
            *text = value ? value : "";
            XtFree(value);
        } else {
            SetError(error, "nothing was dropped");
        }
    }
    XtUnmapWidget(zoneShell);
    // A single pass with timeout 0, so the unmap reaches the server before returning.
    PumpUntil(zone, [] { return true; }, 0);
    return ok;
}

bool ReadTextField(Window shell, const WidgetNode &widget, std::string *text, int timeoutMs,
                   std::string *error)
{
    WidgetGeometry field;
    std::string why;
    if (!GetGeometry(shell, widget, &field, timeoutMs, &why) || !field.mapped) {
        SetError(error, why.empty() ? "the text field is not mapped" : why);
        return false;
    }
    Display *d = BlackBoxDisplay();
    // The field's selection is read back through the standard PRIMARY selection.
    Atom primary = XA_PRIMARY;
    /* With the window focused first, the window manager passes every click
     * on; a triple click selects the whole line, and the field takes over
     * PRIMARY. */
    FocusWindow(shell, timeoutMs);
    // The result is not used; the round trip lets the program settle the focus change before the
    // clicks arrive.
    GetWidgetTree(shell, timeoutMs);
    int x = field.x + field.borderWidth + field.width / 2;
    int y = field.y + field.borderWidth + field.height / 2;
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    /* The clicks are paced 40 ms apart, well inside the multi-click time:
     * clicks with equal timestamps do not count as a repeat. */
    for (int i = 0; i < 3; ++i) {
        XTestFakeButtonEvent(d, 1, True, i == 0 ? CurrentTime : 40);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XSync(d, False);
    // The owner can only be compared when the widget has a window of its own; for a windowless
    // object this wait is skipped.
    if (widget.window > kObjectWindow &&
        !WaitFor([&] { return XGetSelectionOwner(d, primary) == widget.window; }, timeoutMs)) {
        SetError(error, "the text field did not take the selection (owner " +
                            std::to_string(XGetSelectionOwner(d, primary)) + ", field " +
                            std::to_string(widget.window) + ")");
        return false;
    }
    /* An editres round trip: the program has handled all three clicks once
     * it answers. */
    if (GetWidgetTree(shell, timeoutMs, &why).nodes.empty()) {
        SetError(error, why);
        return false;
    }
    // A helper window separate from the one Transact uses; it too is made once per process and
    // never mapped.
    static Window me = 0;
    if (!me) {
        me = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(d, me, PropertyChangeMask);
    }
    Atom property = AtomOf("VONTARO_PRIMARY");
    // UTF8_STRING is tried first and STRING second. A refusal, meaning property 0, moves on to the
    // next target, while a timeout or a failed read ends the attempt.
    for (const char *target : {"UTF8_STRING", "STRING"}) {
        XConvertSelection(d, primary, AtomOf(target), property, me, CurrentTime);
        XEvent event;
        bool answered = WaitFor(
            [&] { return XCheckTypedWindowEvent(d, me, SelectionNotify, &event) != 0; },
            timeoutMs);
        if (!answered)
            break;
        if (event.xselection.property == 0)
            continue;
        std::vector<unsigned char> value;
        if (!ReadSelectionProperty(d, me, property, NowMs() + timeoutMs, &value))
            break;
        text->assign(value.begin(), value.end());
        return true;
    }
    SetError(error, "the text field did not hand over its text");
    return false;
}

} // namespace blackbox
