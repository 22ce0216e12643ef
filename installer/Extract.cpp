/* Extract.cpp: streams the payload of the package file through "bunzip2 | tar
 * xf -" into the destination, keeping the progress bar and the window alive
 * until the pipeline has ended. */
#include "ExtractionPipeline.h"
#include "Installer.h"
#include "PackageReader.h"
#include "PayloadCopy.h"
#include "XtText.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

static const char failedMessage[] =
    "Installation failed.  Perhaps the destination directory is unwriteable or you\n"
    "are out of disk space?\n";
static const char noDirectoryMessage[] = "Can not change into the destination directory ";
static const char noProgramMessage[] = "Can not start the program ";
static const char noProgramAdvice[] = "Please make sure that bunzip2 and tar are installed.";
static const char shortReadMessage[] =
    "Installation failed: the package file could not be read to its end.";

static CopyHooks WindowHooks();
static void ShowChunkProgress(void *, off_t sent, off_t payloadSize);
static void ServiceWindow(void *);

/* Called by Install with page 3 shown and the destination in place. */
bool Extract(char *destination)
{
    /* Install hands the destination over; it is freed on every path. */
    XtText owned(destination);

    /* The file Install checked; without one, element 0 is opened before the
     * change of directory, where a relative package path still names it. */
    PayloadLocation location;
    PackageFault fault = PACKAGE_OK;
    PackageStream package(packageDescriptor >= 0
                              ? LocatePayloadInFile(packageDescriptor, &location, &fault)
                              : LocatePayload(savedArgv[0], &location, &fault));
    if (!package.Get()) {
        ShowError(PackageFaultText(fault));
        return false;
    }

    /* Looked up as Install's check found them, before the change of
     * directory; the pipeline runs exactly these files. */
    ExtractionPrograms programs;
    FindExtractionPrograms(&programs);

    /* The pipeline unpacks into its working directory: nothing starts unless
     * that is the destination. */
    if (chdir(owned.Get()) != 0) {
        ShowError((noDirectoryMessage + std::string(owned.Get())).c_str());
        return false;
    }

    ChildPipeline pipeline;
    if (!StartExtractionPipeline(programs, &pipeline, ROOT_OWNS_WHAT_IT_MAKES)) {
        std::string message = noProgramMessage + std::string(pipeline.failedProgram) +
                              " that unpacks the product: " +
                              std::strerror(pipeline.startError) + ".\n" + noProgramAdvice;
        ShowError(message.c_str());
        return false;
    }
    CopyHooks hooks = WindowHooks();
    off_t sent = CopyPayload(fileno(package.Get()), ftello(package.Get()), location.size,
                             pipeline.input, hooks);
    bool unpacked = FinishPipelineServiced(&pipeline, hooks);
    /* A package cut short also makes the unpackers fail: the cause is told. */
    if (sent != location.size) {
        ShowError(shortReadMessage);
        return false;
    }
    if (!unpacked) {
        ShowError(failedMessage);
        return false;
    }
    package.Close();
    WriteSeedFile();
    return true;
}

/* The window kept alive from the first chunk to the pipeline's end: after
 * every chunk, the trailer's too, the progress is updated, the bar redrawn
 * and the window serviced; while the copy waits for bunzip2, and while
 * bunzip2 and tar finish after the last chunk, input on the X connection
 * wakes the wait and the window is serviced. */
static CopyHooks WindowHooks()
{
    CopyHooks hooks;
    hooks.chunkDone = ShowChunkProgress;
    hooks.waited = ServiceWindow;
    if (progressBar)
        hooks.watched = ConnectionNumber(XtDisplay(progressBar));
    return hooks;
}

static void ShowChunkProgress(void *, off_t sent, off_t payloadSize)
{
    progressPercent = float(double(sent) / double(payloadSize) * 100.0);
    DrawProgress(progressBar, nullptr, nullptr);
    PumpEvents();
}

static void ServiceWindow(void *)
{
    PumpEvents();
}

/* Dispatches the X events that are waiting, then runs one due timer or input
 * callback. XtAppNextEvent is asked only when an X event is queued: with only
 * a timer due it would wait for the next X event and stall the copy. What was
 * drawn is sent at once, as the extraction may sleep next: XtAppPending sends
 * what the bar and the events drew, so only the callback's drawing is left. */
void PumpEvents()
{
    XtInputMask pending = XtAppPending(appContext);
    while (pending & XtIMXEvent) {
        XEvent event;
        XtAppNextEvent(appContext, &event);
        XtDispatchEvent(&event);
        pending = XtAppPending(appContext);
    }
    if (pending) {
        XtAppProcessEvent(appContext, pending);
        if (progressBar)
            XFlush(XtDisplay(progressBar));
    }
}
