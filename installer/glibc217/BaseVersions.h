/* BaseVersions.h: the versions the bindings of this directory bind to, for
 * each processor the portable image is built for: the first version glibc
 * gave each entry point there. On x86-64 that is GLIBC_2.2.5 (GLIBC_2.4 for
 * __fxstatat); aarch64 came to glibc with 2.17, so every entry point there
 * has GLIBC_2.17 as its first version. Also the layout version of struct stat
 * that __xstat and friends expect: 1 on x86-64 (_STAT_VER_LINUX), 0 on
 * aarch64, which has the kernel's own layout (_STAT_VER_KERNEL). */
#ifndef VONTARO_GLIBC217_BASE_VERSIONS_H
#define VONTARO_GLIBC217_BASE_VERSIONS_H

#if defined(__x86_64__)
#define GLIBC_BASE_VERSION "GLIBC_2.2.5"
#define GLIBC_FXSTATAT_VERSION "GLIBC_2.4"
#define GLIBC_STAT_LAYOUT 1
#elif defined(__aarch64__)
#define GLIBC_BASE_VERSION "GLIBC_2.17"
#define GLIBC_FXSTATAT_VERSION "GLIBC_2.17"
#define GLIBC_STAT_LAYOUT 0
#else
#error "the portable image's glibc bindings know x86-64 and aarch64 only"
#endif

#endif
