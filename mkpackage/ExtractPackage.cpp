/* ExtractPackage.cpp: --extract unpacks a package's payload into a directory
 * without a window, through the installer's own extraction: its pipeline
 * "bunzip2 | tar xf -" and its payload copy. */
#include "ChildPrograms.h"
#include "Descriptor.h"
#include "ErrorOutput.h"
#include "ExtractionPipeline.h"
#include "ExtractionTarget.h"
#include "PayloadCheck.h"
#include "PayloadCopy.h"
#include "StopSignal.h"
#include "Subcommands.h"

#include <fcntl.h>
#include <unistd.h>

static void ShowUnpacking(void *, off_t sent, off_t size)
{
    progressLine.Show(static_cast<unsigned long long>(sent), static_cast<unsigned long long>(size));
}

/* Starts the installer's pipeline in the target directory, as the installer
 * starts it in the destination, and comes back to where mkpackage was. */
static bool StartInTarget(const ExtractionTarget &target, ChildPipeline *pipeline,
                          ChildMessages *messages, std::string *fault)
{
    ExtractionPrograms programs;
    FindExtractionPrograms(&programs);
    Descriptor start(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fchdir(target.Fd()) != 0) {
        *fault = SystemError("cannot change into", "the directory made for the unpacking");
        return false;
    }
    bool started =
        messages->Capture([&] { return StartExtractionPipeline(programs, pipeline); });
    /* Should the way back fail, nothing is lost: the package and the target
     * are open. */
    bool back = start.Get() >= 0 && fchdir(start.Get()) == 0;
    static_cast<void>(back);
    if (!started)
        *fault = StartError(*pipeline);
    return started;
}

/* The payload is verified first, with --check's rules, so that nothing is
 * written for a package that would reach outside DIR; then the installer's
 * own extraction unpacks it in DIR. */
int ExtractPackage(const std::string &path, const std::string &directory,
                   const MemberPolicy &policy)
{
    PayloadFigures figures;
    std::string fault;
    PackageStream package(OpenVerifiedPayload(path, policy, &figures, &fault));
    if (!package.Get())
        return Fail(fault);

    ExtractionTarget target;
    if (!target.Prepare(directory, &fault))
        return Fail(fault);
    ChildPipeline pipeline;
    ChildMessages messages;
    if (!StartInTarget(target, &pipeline, &messages, &fault))
        return Fail(fault);
    EndChildrenOnStop(pipeline);
    progressLine.Start("unpacking");
    CopyHooks hooks;
    hooks.chunkDone = ShowUnpacking;
    const PayloadLocation &location = figures.location;
    off_t sent = CopyPayload(fileno(package.Get()), location.offset, location.size,
                             pipeline.input, hooks);
    bool unpacked = EndPipeline(&pipeline);
    if (stopSignal)
        return Fail("");
    if (sent != location.size)
        return Fail(path + ": the payload cannot be read");
    if (!unpacked)
        return Fail(path + ": bunzip2 or tar failed to unpack the payload into " + directory +
                    messages.FirstLine());
    progressLine.Clear();
    if (!target.Keep(&fault))
        return Fail(fault);
    return 0;
}
