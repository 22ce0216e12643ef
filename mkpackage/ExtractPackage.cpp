/* ExtractPackage.cpp: --extract unpacks a package's payload into a directory
 * without a window, with the installer's own pipeline. */
#include "ChildPrograms.h"
#include "Descriptor.h"
#include "ErrorOutput.h"
#include "ExtractionTarget.h"
#include "PayloadCheck.h"
#include "PayloadFeed.h"
#include "StopSignal.h"
#include "Subcommands.h"

#include <fcntl.h>
#include <unistd.h>

/* The payload is verified first, with --check's rules, so that nothing is
 * written for a package that would reach outside DIR; then the installer's
 * own pipeline unpacks it in DIR. */
int ExtractPackage(const std::string &path, const std::string &directory)
{
    PayloadFigures figures;
    std::string fault;
    PackageStream package(OpenVerifiedPayload(path, &figures, &fault));
    if (!package.Get())
        return Fail(fault);

    ExtractionTarget target;
    if (!target.Prepare(directory, &fault))
        return Fail(fault);
    Descriptor start(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (chdir(target.Path().c_str()) != 0)
        return Fail(SystemError("cannot change into", directory));
    const char *const *const unpack[] = {bunzip2Command, tarExtractCommand};
    const PayloadLocation &location = figures.location;
    ChildPipeline pipeline;
    ChildMessages messages;
    bool started = messages.Start(&pipeline, unpack, 2, PIPE_TO_CALLER, PIPE_INHERIT);
    if (start.Get() >= 0 && fchdir(start.Get()) != 0)
        chdir("/");
    if (!started)
        return Fail(StartError(pipeline));
    progressLine.Start("unpacking");
    bool fed = FeedPayload(package.Get(), location, &pipeline, [](const char *, size_t) {},
                           [&location](off_t sent) { progressLine.Show(sent, location.size); });
    bool unpacked = EndPipeline(&pipeline);
    if (!fed)
        return Fail(path + ": the payload cannot be read");
    if (!unpacked)
        return Fail(path + ": bunzip2 or tar failed to unpack the payload into " + directory +
                    messages.FirstLine());
    if (stopSignal)
        return Fail("");
    progressLine.Clear();
    target.Keep();
    return 0;
}
