/* PayloadReader.h: reads a package's payload without running anything: the
 * series of bzip2 streams is decompressed by libbz2 on several threads, the
 * archive read by libarchive, and the same decompressed bytes pass through
 * the raw header scan on their way, so that a form libarchive would read
 * otherwise than GNU tar is refused. */
#ifndef VONTARO_PAYLOAD_READER_H
#define VONTARO_PAYLOAD_READER_H

#include "PackageReader.h"

#include <functional>
#include <string>

/* One member as GNU tar will create it. */
struct PayloadMember {
    std::string name;
    std::string linkTarget;       /* symbolic links, and hard links ('1') */
    char type = '0';              /* '0' file, '1' hard link, '2' symbolic link,
                                   * '3' and '4' devices, '5' directory, '6' FIFO */
    unsigned long long mode = 0;  /* permission bits */
    unsigned long long size = 0;
    long long uid = 0, gid = 0;
    std::string owner, group;     /* the user and group names, "" when none */
};

/* The figures of a payload read to its end. */
struct PayloadFigures {
    PayloadLocation location;
    unsigned long long archiveSize = 0;  /* the decompressed archive's bytes */
    unsigned long members = 0;
};

/* The visitor returns false, with a fault, to stop the reading. */
using MemberVisitor = std::function<bool(const PayloadMember &, std::string *fault)>;

/* Reads the payload at figures->location of the open package to its end,
 * handing each member to visit, and fills in the figures. False, with *fault
 * (without the package's name), when the stream, the archive or a visitor
 * refuses, or when a stop signal came. */
bool ReadPayload(FILE *package, PayloadFigures *figures, const MemberVisitor &visit,
                 std::string *fault);

#endif
