/* SeedFile.cpp: leaves the installed product's preferences file, seeded with
 * its two bandwidth settings, in the user's home directory. */
#include "Installer.h"

#include <cstdio>
#include <cstdlib>

static const char seedFileName[] = ".Kestrune_LumbrixSDK_60";
/* 10485800, not 10 MiB: the product reads these exact values. */
static const char seedText[] = "Bandwidth=10485800\n"
                               "MaxBandwidth=10485800\n";
enum { seedPathSize = 4096 };

/* Called by Extract once the pipeline has succeeded; whatever goes wrong here
 * leaves the installation's result as it is, so nothing is reported. */
void WriteSeedFile()
{
    const char *home = std::getenv("HOME");
    if (!home)
        return;
    char path[seedPathSize];
    int length = std::snprintf(path, sizeof path, "%s/%s", home, seedFileName);
    /* A cut path would name some other file. */
    if (length < 0 || length >= int(sizeof path))
        return;
    /* Created 0666 less the umask, or truncated when it exists. */
    FILE *seed = std::fopen(path, "we");
    if (!seed)
        return;
    std::fputs(seedText, seed);
    std::fclose(seed);
}
