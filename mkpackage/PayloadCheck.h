/* PayloadCheck.h: finds the payload of a package file with the installer's own
 * reader and reads it without running the package: bunzip2 proves the stream
 * whole, mkpackage's own tar reader walks the archive. */
#ifndef VONTARO_PAYLOAD_CHECK_H
#define VONTARO_PAYLOAD_CHECK_H

#include "PackageReader.h"
#include "TarScanner.h"

#include <cstdio>
#include <string>

/* Where a verified payload lies and the figures of its archive that --check
 * prints. */
struct PayloadFigures {
    PayloadLocation location;
    unsigned long long archiveSize = 0;  /* the decompressed archive's bytes */
    unsigned long members = 0;
};

/* Finds the payload and makes sure it starts as a bzip2 stream. Returns the
 * package, which the caller closes, or null with *fault naming path. */
FILE *OpenPayload(const std::string &path, PayloadLocation *location, std::string *fault);

/* Runs the payload through bunzip2 into the scanner; bunzip2's status proves
 * the stream whole, the scanner reads the archive. */
bool ScanPayload(const std::string &path, FILE *package, const PayloadLocation &location,
                 TarScanner *scanner, std::string *fault);

/* OpenPayload, and everything --check verifies short of tar's own reading:
 * members the installer can unpack inside the destination and the launcher
 * at the root. --extract relies on it before it writes anything. */
FILE *OpenVerifiedPayload(const std::string &path, PayloadFigures *figures, std::string *fault);

#endif
