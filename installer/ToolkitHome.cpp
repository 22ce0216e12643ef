/* ToolkitHome.cpp: Motif's home directory, settled before the toolkit
 * starts, with a HOME that its path buffers cannot hold kept away from it. */
#include "ToolkitHome.h"

#include <Xm/XmP.h>

#include <cstring>

extern char **environ;

/* The longest home directory path Motif's 1024-byte path buffer holds. */
static constexpr size_t longestToolkitHome = 1023;
static const char homePrefix[] = "HOME=";
/* What Motif reads instead of an overlong HOME: no home directory. */
static char noHome[] = "HOME=";

static bool IsHomeEntry(const char *entry)
{
    return std::strncmp(entry, homePrefix, sizeof homePrefix - 1) == 0;
}

void SettleToolkitHome()
{
    /* getenv answers with the first HOME entry: when that is too long it is
     * swapped for an empty one while Motif reads it, and the very same entry
     * is put back in its place afterwards, so the home suggestion, the seed
     * file and every program started later see the environment unchanged. */
    char **home = environ;
    while (home && *home && !IsHomeEntry(*home))
        ++home;
    char *original = home ? *home : nullptr;
    bool hidden = original && std::strlen(original + sizeof homePrefix - 1) > longestToolkitHome;
    if (hidden)
        *home = noHome;
    XmeGetHomeDirName();
    if (hidden)
        *home = original;
}
