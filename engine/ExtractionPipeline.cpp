/* ExtractionPipeline.cpp: finds the extraction programs on the search path
 * and starts them by those paths, with the signals a shell would give them. */
#include "ExtractionPipeline.h"

#include "InheritedSignals.h"
#include "PathParts.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>

static const char bunzip2Name[] = "bunzip2";
static const char tarName[] = "tar";

static const char *FirstMissing(const ExtractionPrograms &programs);

const char *FindExtractionPrograms(ExtractionPrograms *programs)
{
    const char *searchPath = std::getenv("PATH");
    programs->bunzip2 = FindOnSearchPath(bunzip2Name, searchPath);
    programs->tar = FindOnSearchPath(tarName, searchPath);
    return FirstMissing(*programs);
}

bool StartExtractionPipeline(const ExtractionPrograms &programs, ChildPipeline *pipeline)
{
    if (const char *missing = FirstMissing(programs)) {
        pipeline->failedProgram = missing;
        pipeline->startError = ENOENT;
        return false;
    }

    const char *const bunzip2Command[] = {programs.bunzip2.c_str(), nullptr};
    const char *const tarCommand[] = {programs.tar.c_str(), "xf", "-", nullptr};
    const char *const *const commands[] = {bunzip2Command, tarCommand};

    ChildSignals signals;
    signals.ignored = *InheritedIgnoredSignals();
    signals.blocked = *InheritedBlockedSignals();
    return StartPipeline(pipeline, commands, static_cast<int>(std::size(commands)),
                         pipeToCaller, pipeInherit, &signals);
}

/* The name of the first program without a path, or null. */
static const char *FirstMissing(const ExtractionPrograms &programs)
{
    if (programs.bunzip2.empty())
        return bunzip2Name;
    if (programs.tar.empty())
        return tarName;
    return nullptr;
}
