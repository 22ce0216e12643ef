/* MathBindings.cpp: pow, which the PNG library linked into the portable image
 * calls (for gamma correction), bound to the version glibc has exported since
 * 2.2.5. glibc 2.29 gave pow a new version that sets errno without the old
 * error-handling modes; both compute the same results. A hidden definition,
 * as in StatFamily.cpp; the compiler knows pow as a built-in routine and keeps
 * that declaration's default visibility, so it is hidden by name here. */
#include <math.h>

#include "BaseVersions.h"

extern "C" double OldPow(double base, double exponent) noexcept;
__asm__(".symver OldPow, pow@" GLIBC_BASE_VERSION);
__asm__(".hidden pow");

extern "C" double pow(double base, double exponent) noexcept
{
    return OldPow(base, exponent);
}
