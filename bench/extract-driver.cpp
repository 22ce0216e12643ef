/* extract-driver.cpp: runs the installer's extraction alone: a window with the
 * progress bar, then Extract on a package into a destination. Used by the
 * extraction benchmark and by tests that must run it as another user.
 *
 *   extract-driver PACKAGE DESTINATION
 *
 * Prints "result=1" or "result=0", the X requests made during the extraction
 * (all of them, and the drawing requests alone), the processor time of the
 * driver during Extract and of the children Extract waited for, the driver's
 * context switches during Extract, the peak resident size, and, after a line
 * "message:", what the error dialog was given. Exit status 0 when Extract
 * reported success. */
#include "DialogMessage.h"
#include "Installer.h"

#include <Xm/DrawingA.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstring>

/* Drawing requests counted while Extract runs: the driver's own definitions
 * of the Xlib drawing calls count and pass on to the library's. */
static bool countDrawing = false;
static unsigned long drawingRequests = 0;

template <typename Call>
static Call NextDefinition(Call, const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

#define COUNTED_DRAWING_CALL(name, parameters, arguments)                         \
    extern "C" int name parameters                                                \
    {                                                                             \
        static auto library = NextDefinition(&name, #name);                       \
        if (countDrawing)                                                         \
            drawingRequests++;                                                    \
        return library arguments;                                                 \
    }

COUNTED_DRAWING_CALL(XFillRectangle,
                     (Display * d, Drawable w, GC gc, int x, int y, unsigned width, unsigned height),
                     (d, w, gc, x, y, width, height))
COUNTED_DRAWING_CALL(XDrawRectangle,
                     (Display * d, Drawable w, GC gc, int x, int y, unsigned width, unsigned height),
                     (d, w, gc, x, y, width, height))
COUNTED_DRAWING_CALL(XDrawString,
                     (Display * d, Drawable w, GC gc, int x, int y, const char *text, int length),
                     (d, w, gc, x, y, text, length))
COUNTED_DRAWING_CALL(XDrawImageString,
                     (Display * d, Drawable w, GC gc, int x, int y, const char *text, int length),
                     (d, w, gc, x, y, text, length))
COUNTED_DRAWING_CALL(XDrawLine, (Display * d, Drawable w, GC gc, int x1, int y1, int x2, int y2),
                     (d, w, gc, x1, y1, x2, y2))
COUNTED_DRAWING_CALL(XClearArea,
                     (Display * d, Window w, int x, int y, unsigned width, unsigned height,
                      Bool exposures),
                     (d, w, x, y, width, height, exposures))
COUNTED_DRAWING_CALL(XCopyArea,
                     (Display * d, Drawable from, Drawable to, GC gc, int x, int y, unsigned width,
                      unsigned height, int toX, int toY),
                     (d, from, to, gc, x, y, width, height, toX, toY))

static double Seconds(const struct timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

/* User plus system time of the process itself or of its waited-for children. */
static double ProcessorSeconds(const struct rusage &usage)
{
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: extract-driver PACKAGE DESTINATION\n");
        return 2;
    }
    /* Extract reads the package path from element 0, as the installer's own. */
    static char *packageArgv[] = {argv[1], nullptr};
    savedArgv = packageArgv;

    int toolkitArgc = 1;
    toplevel = XtVaAppInitialize(&appContext, "VontaroExtractDriver", nullptr, 0, &toolkitArgc,
                                 argv, nullptr, XmNwidth, 420, XmNheight, 40, nullptr);
    progressBar = XtVaCreateManagedWidget("page3progressbar", xmDrawingAreaWidgetClass, toplevel,
                                          XmNwidth, 400, XmNheight, 20, nullptr);
    XtAddCallback(progressBar, XmNexposeCallback, DrawProgress, nullptr);
    errorDialog = XmCreateErrorDialog(toplevel, const_cast<char *>("ErrorDialog"), nullptr, 0);
    XtRealizeWidget(toplevel);

    Display *display = XtDisplay(toplevel);
    progressGC = XCreateGC(display, XtWindow(toplevel), 0, nullptr);
    progressFont = XLoadQueryFont(display, "fixed");
    if (progressFont)
        XSetFont(display, progressGC, progressFont->fid);
    lastFillWidth = -1;
    XSync(display, False);
    while (XtAppPending(appContext))
        XtAppProcessEvent(appContext, XtIMAll);

    unsigned long firstRequest = NextRequest(display);
    countDrawing = true;
    struct timespec started, ended;
    struct rusage selfBefore, selfAfter, children;
    getrusage(RUSAGE_SELF, &selfBefore);
    clock_gettime(CLOCK_MONOTONIC, &started);
    bool result = Extract(XtNewString(argv[2]));
    clock_gettime(CLOCK_MONOTONIC, &ended);
    getrusage(RUSAGE_SELF, &selfAfter);
    /* bunzip2 and tar are the only children, and Extract has waited for both. */
    getrusage(RUSAGE_CHILDREN, &children);
    countDrawing = false;
    /* The extraction alone: the driver's own toolkit start-up is not part of it. */
    double seconds = double(ended.tv_sec - started.tv_sec) +
                     double(ended.tv_nsec - started.tv_nsec) / 1e9;
    unsigned long requests = NextRequest(display) - firstRequest;

    std::printf("result=%d\nextract_seconds=%.3f\nrequests=%lu\ndrawing_requests=%lu\n"
                "cpu_self_seconds=%.4f\ncpu_children_seconds=%.4f\n"
                "voluntary_switches=%ld\ninvoluntary_switches=%ld\nmaxrss_kb=%ld\nmessage:\n",
                result ? 1 : 0, seconds, requests, drawingRequests,
                ProcessorSeconds(selfAfter) - ProcessorSeconds(selfBefore),
                ProcessorSeconds(children), selfAfter.ru_nvcsw - selfBefore.ru_nvcsw,
                selfAfter.ru_nivcsw - selfBefore.ru_nivcsw, selfAfter.ru_maxrss);
    if (!result)
        std::fputs(DialogMessage(errorDialog).c_str(), stdout);
    std::fflush(stdout);
    return result ? 0 : 1;
}
