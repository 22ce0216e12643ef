/* StatFamily.cpp: stat, fstat, lstat and fstatat for the portable image, as
 * calls of the versioned entry points that every glibc since 2.2.5 exports.
 * The C library exports these four names only since 2.33; before, its headers
 * turned each call into __xstat and friends with the layout version of
 * struct stat. Compiled with hidden visibility: the definitions bind the
 * image's own calls (and those of the toolkit archives linked into it) and are
 * not exported, so the shared libraries keep their own. */
#include <sys/stat.h>

#include "BaseVersions.h"

/* The layout of struct stat this processor has always used. */
static constexpr int statLayout = GLIBC_STAT_LAYOUT;

extern "C" {
int __xstat(int layout, const char *path, struct stat *status) noexcept;
int __lxstat(int layout, const char *path, struct stat *status) noexcept;
int __fxstat(int layout, int descriptor, struct stat *status) noexcept;
int __fxstatat(int layout, int directory, const char *path, struct stat *status,
               int flags) noexcept;
}
__asm__(".symver __xstat, __xstat@" GLIBC_BASE_VERSION);
__asm__(".symver __lxstat, __lxstat@" GLIBC_BASE_VERSION);
__asm__(".symver __fxstat, __fxstat@" GLIBC_BASE_VERSION);
__asm__(".symver __fxstatat, __fxstatat@" GLIBC_FXSTATAT_VERSION);

extern "C" int stat(const char *path, struct stat *status) noexcept
{
    return __xstat(statLayout, path, status);
}

extern "C" int lstat(const char *path, struct stat *status) noexcept
{
    return __lxstat(statLayout, path, status);
}

extern "C" int fstat(int descriptor, struct stat *status) noexcept
{
    return __fxstat(statLayout, descriptor, status);
}

extern "C" int fstatat(int directory, const char *path, struct stat *status, int flags) noexcept
{
    return __fxstatat(statLayout, directory, path, status, flags);
}
