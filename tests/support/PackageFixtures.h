/* PackageFixtures.h: package files for tests: made by the real mkpackage from
 * a product directory, or put together byte by byte from an image, a payload
 * and a trailer, so that damaged and malformed packages can be made too. */
#ifndef VONTARO_PACKAGE_FIXTURES_H
#define VONTARO_PACKAGE_FIXTURES_H

#include "Files.h"
#include "Launch.h"

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace fixtures {

/* Deterministic bytes that bzip2 hardly shrinks (a linear congruential series). */
std::string NoiseBytes(size_t count, unsigned seed = 1);
std::string Bzip2(const std::string &bytes);

/* A tar member written by TarArchive. Type '0' file, '5' directory, '2'
 * symbolic link and '1' hard link (content is the target), '6' FIFO; any
 * other type carries its content as data (a pax header 'x', a long name 'L').
 * Names are taken exactly, so absolute names and ".." can be written; a
 * declared size, when not negative, goes into the header in place of the
 * content's. WriteProduct makes files, directories, links and FIFOs. */
struct TarMember {
    std::string name;
    std::string content;
    mode_t mode = 0644;
    char type = '0';
    unsigned uid = 0, gid = 0;
    std::string owner = "";
    long long declaredSize = -1;
};
std::string TarArchive(const std::vector<TarMember> &members);

/* "\n<size>\n", the trailer that mkpackage writes. */
std::string Trailer(unsigned long long payloadSize);
/* image + payload + trailer, mode 0755. */
void WritePackage(const std::string &path, const std::string &image, const std::string &payload,
                  const std::string &trailer);
/* A stand-in for the installer image, count bytes (at least 300): an ELF
 * program header, the installer's mark and bytes with newlines in them,
 * which the payload search must not be misled by, up to its section header
 * table, where it ends as an image does. It is an x86-64 program, or one for
 * the ELF machine given (EM_AARCH64 names aarch64's loader; any other machine
 * keeps x86-64's). */
std::string FakeImage(size_t count = 3000, unsigned machine = 62 /* EM_X86_64 */);
/* The mark by which mkpackage knows an installer image. */
std::string InstallerImageMark();

/* A product directory: files written with their modes, directories on the way
 * created. "vontar" is a file like any other here. */
void WriteProduct(const std::string &directory, const std::vector<TarMember> &files);
/* Runs build/mkpackage IMAGE PRODUCT OUTPUT. */
RunResult MakePackage(const std::string &image, const std::string &product,
                      const std::string &output,
                      const std::vector<std::pair<std::string, std::string>> &setEnv = {});

/* Paths of the built and source programs the tests use. */
std::string MkpackagePath();
std::string RecordingLauncherPath();
std::string SampleProductPath();

} // namespace fixtures

#endif
