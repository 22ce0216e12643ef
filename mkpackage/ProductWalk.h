/* ProductWalk.h: walks a product directory once, checking each entry on the
 * very file it opened and archiving it from that same descriptor, so that
 * nothing changes between the check and the archive. */
#ifndef VONTARO_PRODUCT_WALK_H
#define VONTARO_PRODUCT_WALK_H

#include "MemberRules.h"
#include "PayloadWriter.h"

#include <string>

/* The product must have an executable launcher at its root and hold only
 * regular files, directories and symbolic links that the installer can
 * unpack inside the destination. Names are sorted by bytes within each
 * directory, each directory followed by its contents. With writer null the
 * walk only adds up the archive's size for the progress line (*bytes).
 * Times are clamped to clamp unless it is negative.
 * Called by MakePackage. */
bool WalkProduct(const std::string &product, const MemberPolicy &policy, long long clamp,
                 PayloadWriter *writer, unsigned long long *bytes, std::string *fault);

/* Whether the product is a directory mkpackage can read; false with a fault
 * that says what is wrong and what to do. MakePackage asks before it makes
 * anything. */
bool ProductDirectoryReadable(const std::string &product, std::string *fault);

#endif
