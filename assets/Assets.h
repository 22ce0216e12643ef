/* Assets.h: the data compiled into the installer: the logo image, the license
 * text and the fallback resource table. */
#ifndef VONTARO_ASSETS_H
#define VONTARO_ASSETS_H

#include <X11/Intrinsic.h>

extern const char *const logoXpm[];   /* 104 x 218 XPM logo */
extern const char licenseText[];      /* license agreement, lines of at most 40 columns */
extern String resources[];            /* fallback resource table, 52 lines and a null entry */

#endif
