/* ExtractionPipeline.cpp: finds the extraction programs on the search path
 * and starts them by those paths, with the signals a shell would give them. */
#include "ExtractionPipeline.h"

#include "InheritedSignals.h"
#include "PathParts.h"
#include "RootOnlyObject.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

static const char bunzip2Name[] = "bunzip2";
static const char tarName[] = "tar";

static const char tarOptionsName[] = "TAR_OPTIONS";

static const char *FirstMissing(const ExtractionPrograms &programs);
static std::vector<char *> RootEnvironment(std::string *tarOptions);

const char *FindExtractionPrograms(ExtractionPrograms *programs)
{
    const char *searchPath = std::getenv("PATH");
    bool asRoot = geteuid() == 0, bunzip2PassedOver = false, tarPassedOver = false;
    programs->bunzip2 = FindOnSearchPath(bunzip2Name, searchPath, asRoot, &bunzip2PassedOver);
    programs->tar = FindOnSearchPath(tarName, searchPath, asRoot, &tarPassedOver);
    const char *missing = FirstMissing(*programs);
    // The flag follows whichever program FirstMissing names: bunzip2's passed-over flag if bunzip2
    // is missing, otherwise tar's if tar is missing; with both found it is false.
    programs->onlyWhereOthersChange =
        missing == bunzip2Name ? bunzip2PassedOver : missing == tarName && tarPassedOver;
    return missing;
}

bool StartExtractionPipeline(const ExtractionPrograms &programs, ChildPipeline *pipeline,
                             ExtractionOwners owners)
{
    // A program that was not found is reported like a failed start with ENOENT, and no child is
    // started.
    if (const char *missing = FirstMissing(programs)) {
        pipeline->failedProgram = missing;
        pipeline->startError = ENOENT;
        return false;
    }

    const char *const bunzip2Command[] = {programs.bunzip2.c_str(), nullptr};
    // tar reads the archive from standard input ("-"), which is bunzip2's output.
    const char *const tarCommand[] = {programs.tar.c_str(), "xf", "-", nullptr};
    const char *const *const commands[] = {bunzip2Command, tarCommand};

    ChildSignals signals;
    // These sets already leave SIGPIPE out, so both programs get it at its default action and
    // unblocked.
    signals.ignored = *InheritedIgnoredSignals();
    signals.blocked = *InheritedBlockedSignals();
    ChildSetup setup;
    std::string tarOptions;
    std::vector<char *> environment;
    // When either condition fails, setup keeps its null environment and negative umask, so the
    // programs get the caller's own.
    if (owners == ROOT_OWNS_WHAT_IT_MAKES && geteuid() == 0) {
        environment = RootEnvironment(&tarOptions);
        setup.environment = environment.data();
        // Both programs get umask 002 when TrustedGroup(getegid()) holds; otherwise 002 | 020,
        // which is 022, so files in that group get no group write.
        setup.umask = TrustedGroup(getegid()) ? rootPipelineUmask : rootPipelineUmask | 020;
    }
    // The first program reads a new pipe whose write end goes to pipeline->input; the last one
    // writes to the caller's standard output.
    return StartPipeline(pipeline, commands, static_cast<int>(std::size(commands)),
                         pipeToCaller, pipeInherit, &signals, &setup);
}

/* The caller's environment with every TAR_OPTIONS taken out and root's put
 * in; tarOptions holds its text while the vector is used. */
static std::vector<char *> RootEnvironment(std::string *tarOptions)
{
    // sizeof counts the terminating NUL, so this is 11, the length of "TAR_OPTIONS".
    const size_t nameLength = sizeof tarOptionsName - 1;
    std::vector<char *> environment;
    for (char **variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, tarOptionsName, nameLength) != 0 ||
            (*variable)[nameLength] != '=')
            environment.push_back(*variable);
    *tarOptions = std::string(tarOptionsName) + "=" + rootTarOptions;
    // This points into *tarOptions, so that string must stay unchanged while the vector is in use.
    environment.push_back(tarOptions->data());
    // The closing null marks the end of the environment list.
    environment.push_back(nullptr);
    return environment;
}

/* The name of the first program without a path, or null. */
static const char *FirstMissing(const ExtractionPrograms &programs)
{
    // bunzip2 is checked first, so when both are missing bunzip2 is named.
    if (programs.bunzip2.empty())
        return bunzip2Name;
    if (programs.tar.empty())
        return tarName;
    return nullptr;
}
