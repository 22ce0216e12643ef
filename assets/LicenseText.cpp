/*
 * Defines the license agreement text as one newline-terminated character array.
 */
#include "Installer.h"
const char licenseText[] = "License text to be written.\n";
