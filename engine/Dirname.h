/* Dirname.h: the installer's own dirname, defined static in every file that
 * includes it, so that it never takes the place of the C library's routine
 * for anybody else and no file outside sees it. */
#ifndef VONTARO_DIRNAME_H
#define VONTARO_DIRNAME_H

#include <string.h>

/* Cuts the string in place at its last slash and returns it; a string
 * without a slash comes back unchanged. Unlike the C library's routine it
 * never answers "." and keeps trailing slashes in mind: "/opt/Vontaro7/"
 * gives "/opt/Vontaro7". */
static inline char *dirname(char *path)
{
    char *slash = strrchr(path, '/');
    if (slash)
        *slash = '\0';
    return path;
}

#endif
