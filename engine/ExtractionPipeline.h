/* ExtractionPipeline.h: the pipeline "bunzip2 | tar xf -" that unpacks the
 * payload: which files run as its programs, and how they start. Free of X. */
#ifndef VONTARO_EXTRACTION_PIPELINE_H
#define VONTARO_EXTRACTION_PIPELINE_H

#include "ChildPipeline.h"

#include <string>

/* The files that run as the pipeline's programs, as the search path gave
 * them; an empty path for a program that was not found. */
struct ExtractionPrograms {
    std::string bunzip2;
    std::string tar;
    /* The first one missing is there on the search path, but only in
     * directories that another user can change (root's search). */
    bool onlyWhereOthersChange = false;
};

/* Looks bunzip2 and tar up in the absolute entries of PATH; as root, only in
 * directories that only root can change, judged with where a link there
 * leads (FindOnSearchPath's onlyRootChangeable). Returns null when both were
 * found, otherwise the name of the first one missing. Install calls
 * it among its checks, to name a missing program while page 2 still shows;
 * Extract and mkpackage --extract call it before they change into the
 * directory they unpack in, and start what it found. */
const char *FindExtractionPrograms(ExtractionPrograms *programs);

/* Starts the pipeline in the working directory, its input a pipe to the
 * caller, by exactly these files. The programs get the signal dispositions
 * and mask the installer was started with, except SIGPIPE: at its default
 * action and unblocked, so a program whose reader has gone ends. A program
 * that was not found fails to start with ENOENT. With ROOT_OWNS_WHAT_IT_MAKES
 * (the installer's), as root (effective uid 0) nothing another user could
 * change may come out of the archive: tar gets
 * TAR_OPTIONS set to rootTarOptions alone, whatever the caller's was, and
 * both programs the umask rootPipelineUmask, whatever the caller's (022
 * where root's effective group is neither root's nor staff, which would
 * own what tar makes). So every entry tar makes belongs to root, its group
 * is root's (or the set-group-ID directory's it is made in, which root's
 * walk has judged), it has the archive's mode without write for others and
 * without set-id bits, and a directory that exists keeps its owner, group
 * and mode. The command line stays "bunzip2 | tar xf -". A regular user's
 * programs, and those of ARCHIVE_AS_TAR_KEEPS_IT (mkpackage --extract, which
 * shows the archive as it is), get the environment and the umask as given. */
constexpr char rootTarOptions[] = "--no-same-owner --no-same-permissions --no-overwrite-dir";
constexpr mode_t rootPipelineUmask = 002;

enum ExtractionOwners { ARCHIVE_AS_TAR_KEEPS_IT, ROOT_OWNS_WHAT_IT_MAKES };
bool StartExtractionPipeline(const ExtractionPrograms &programs, ChildPipeline *pipeline,
                             ExtractionOwners owners = ARCHIVE_AS_TAR_KEEPS_IT);

#endif
