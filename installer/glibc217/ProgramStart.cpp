/* ProgramStart.cpp: the portable image's start through __libc_start_main of
 * version GLIBC_2.2.5, the one every glibc since then exports (GLIBC_2.17 on
 * aarch64: BaseVersions.h).
 *
 * The start file of glibc 2.34 and later (Scrt1.o) calls __libc_start_main of
 * version 2.34 with no init routine, and that C library then runs the
 * program's constructors itself. An older C library runs only the init routine
 * it is given, so this definition passes one that runs them: _init, then the
 * init array. (The preinit array is run by the dynamic loader, before any
 * shared library's constructors, in every version.) A C library of 2.34 or
 * later calls a given init routine instead of running them itself, so the
 * constructors run once either way.
 *
 * Hidden: the start file's call binds to this definition inside the image.
 * Exported, the versioned call below would bind to the definition itself and
 * loop. */
#include "BaseVersions.h"

using MainRoutine = int (*)(int, char **, char **);
using InitRoutine = void (*)(int, char **, char **);
using ExitRoutine = void (*)();

extern "C" {
int OldLibcStartMain(MainRoutine main, int argc, char **argv, InitRoutine init, ExitRoutine fini,
                     ExitRoutine loaderFini, void *stackEnd);
/* From crti.o, and the bounds the linker gives the init array. */
void _init();
extern InitRoutine __init_array_start[];
extern InitRoutine __init_array_end[];
}
__asm__(".symver OldLibcStartMain, __libc_start_main@" GLIBC_BASE_VERSION);

static void RunConstructors(int argc, char **argv, char **environment)
{
    _init();
    for (InitRoutine *routine = __init_array_start; routine < __init_array_end; ++routine)
        (*routine)(argc, argv, environment);
}

/* The start file passes no init routine (the unnamed argument). */
extern "C" int __libc_start_main(MainRoutine main, int argc, char **argv, InitRoutine,
                                 ExitRoutine fini, ExitRoutine loaderFini, void *stackEnd)
{
    return OldLibcStartMain(main, argc, argv, RunConstructors, fini, loaderFini, stackEnd);
}
