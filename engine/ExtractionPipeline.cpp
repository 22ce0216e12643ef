/* ExtractionPipeline.cpp: finds the extraction programs once and starts them
 * by those paths, with the signals a shell would give them. */
#include "ExtractionPipeline.h"

#include "InheritedSignals.h"
#include "PathParts.h"

#include <cerrno>
#include <cstdlib>
#include <string>

enum { programCount = 2 };
static const char *const programNames[programCount] = {"bunzip2", "tar"};

/* The paths found by the last search, until a pipeline is started from them. */
static std::string foundPaths[programCount];
static bool pathsKept = false;

const char *FindExtractionPrograms()
{
    const char *missing = nullptr;
    for (int i = 0; i < programCount; i++) {
        foundPaths[i] = FindOnSearchPath(programNames[i], std::getenv("PATH"));
        if (foundPaths[i].empty() && !missing)
            missing = programNames[i];
    }
    pathsKept = true;
    return missing;
}

bool StartExtractionPipeline(ChildPipeline *pipeline)
{
    if (!pathsKept)
        FindExtractionPrograms();
    pathsKept = false;
    for (int i = 0; i < programCount; i++) {
        if (foundPaths[i].empty()) {
            pipeline->failedProgram = programNames[i];
            pipeline->startError = ENOENT;
            return false;
        }
    }

    const char *const bunzip2Command[] = {foundPaths[0].c_str(), nullptr};
    const char *const tarCommand[] = {foundPaths[1].c_str(), "xf", "-", nullptr};
    const char *const *const programs[programCount] = {bunzip2Command, tarCommand};

    ChildSignals signals;
    signals.ignored = *InheritedIgnoredSignals();
    signals.blocked = *InheritedBlockedSignals();
    return StartPipeline(pipeline, programs, programCount, PIPE_TO_CALLER, PIPE_INHERIT, &signals);
}
