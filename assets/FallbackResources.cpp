/*
 * Defines the fallback resource table, holding only its null terminating entry.
 */
#include "Installer.h"
String resources[] = { nullptr };
