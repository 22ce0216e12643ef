/* Stubs.cpp: placeholders while the installer is being written; each routine
 * moves to its own file. */
#include "Installer.h"

