/* ThreadBindings.cpp: the thread routines the statically linked C++ runtime
 * calls, bound to the versions glibc has exported since 2.2.5. Until 2.34 they
 * live in libpthread.so.0 (which the image therefore names as needed); from
 * 2.34 on libc.so.6 exports the same versions. Hidden definitions, as in
 * StatFamily.cpp: they catch the runtime's calls and are not exported. */
#include <pthread.h>

#include "BaseVersions.h"

extern "C" {
int OldPthreadOnce(pthread_once_t *control, void (*routine)());
int OldPthreadKeyCreate(pthread_key_t *key, void (*destructor)(void *)) noexcept;
}
__asm__(".symver OldPthreadOnce, pthread_once@" GLIBC_BASE_VERSION);
__asm__(".symver OldPthreadKeyCreate, __pthread_key_create@" GLIBC_BASE_VERSION);

/* Not noexcept: the routine it runs may throw, and the exception passes. */
extern "C" int pthread_once(pthread_once_t *control, void (*routine)())
{
    return OldPthreadOnce(control, routine);
}

extern "C" int __pthread_key_create(pthread_key_t *key, void (*destructor)(void *)) noexcept
{
    return OldPthreadKeyCreate(key, destructor);
}

/* glibc 2.32 and later tell the C++ runtime through this flag that the
 * process has one thread, so that reference counts may skip atomic
 * operations. A glibc without it has no such flag: 0 keeps the atomic
 * operations always, which is right whatever the number of threads. */
extern "C" {
char __libc_single_threaded = 0;
}
