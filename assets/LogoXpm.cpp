/*
 * Defines the logo as XPM strings: size-and-colours header, colour entries, pixel rows.
 */
#include "Installer.h"
const char *const logoXpm[] = { "1 1 1 1", "a c #D0D0D0", "a" };
