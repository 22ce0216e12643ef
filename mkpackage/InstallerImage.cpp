/* InstallerImage.cpp: an installer image is known by its ELF headers, where
 * they say it ends, and the mark the installer carries; the one installed
 * with mkpackage is found from mkpackage's own directory. */
#include "InstallerImage.h"

#include "PathParts.h"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

enum { searchChunk = 65536 };

bool ReadAt(int fd, void *buffer, size_t count, off_t at)
{
    char *bytes = static_cast<char *>(buffer);
    while (count > 0) {
        ssize_t got = pread(fd, bytes, count, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        bytes += got;
        count -= size_t(got);
        at += got;
    }
    return true;
}

/* An unsigned field of the header in the file's byte order. */
unsigned long long Field(const unsigned char *bytes, size_t width, bool bigEndian)
{
    unsigned long long value = 0;
    for (size_t i = 0; i < width; i++)
        value |= static_cast<unsigned long long>(bytes[bigEndian ? width - 1 - i : i]) << (8 * i);
    return value;
}

/* Whether the mark lies in the first end bytes; chunks overlap by the
 * mark's length so that a mark across two chunks is found. */
bool HoldsMark(int fd, off_t end, bool *readFailed)
{
    std::string mark = InstallerImageMark();
    std::vector<char> buffer(searchChunk + mark.size());
    size_t kept = 0;
    for (off_t at = 0; at < end;) {
        size_t want = size_t(std::min<off_t>(end - at, searchChunk));
        if (!ReadAt(fd, buffer.data() + kept, want, at)) {
            *readFailed = true;
            return false;
        }
        size_t filled = kept + want;
        if (memmem(buffer.data(), filled, mark.data(), mark.size()))
            return true;
        kept = std::min(filled, mark.size() - 1);
        std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
        at += off_t(want);
    }
    return false;
}

/* The directory that holds the running mkpackage, with a final slash; ""
 * when the system does not tell. */
std::string OwnDirectory()
{
    std::string self(PATH_MAX, '\0');
    ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        return "";
    self.resize(size_t(length));
    return self.substr(0, self.rfind('/') + 1);
}

} // namespace

/* mkpackage holds the mark in two parts, so that mkpackage itself does not
 * carry it whole and pass for an installer image. */
std::string InstallerImageMark()
{
    static const volatile char first[] = "VONTARO7-INSTALLER";
    static const volatile char second[] = "-IMAGE";
    std::string mark;
    for (const volatile char *part : {first, second}) {
        for (size_t i = 0; part[i]; i++)
            mark += part[i];
    }
    return mark;
}

ImageFault ReadInstallerImage(int fd, off_t fileSize, off_t *end)
{
    unsigned char header[sizeof(Elf64_Ehdr)] = {};
    if (fileSize < off_t(EI_NIDENT) || !ReadAt(fd, header, EI_NIDENT, 0))
        return fileSize < off_t(EI_NIDENT) ? IMAGE_NOT_ELF : IMAGE_UNREADABLE;
    bool wide = header[EI_CLASS] == ELFCLASS64;
    bool big = header[EI_DATA] == ELFDATA2MSB;
    size_t headerSize = wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (std::memcmp(header, ELFMAG, SELFMAG) != 0 ||
        (!wide && header[EI_CLASS] != ELFCLASS32) || (!big && header[EI_DATA] != ELFDATA2LSB) ||
        fileSize < off_t(headerSize))
        return IMAGE_NOT_ELF;
    if (!ReadAt(fd, header, headerSize, 0))
        return IMAGE_UNREADABLE;
    /* The fields after e_ident, at their offsets in either class. */
    size_t address = wide ? 8 : 4;
    unsigned long long type = Field(header + 16, 2, big);
    unsigned long long phoff = Field(header + 24 + address, address, big);
    unsigned long long shoff = Field(header + 24 + 2 * address, address, big);
    const unsigned char *sizes = header + 24 + 3 * address + 4;
    unsigned long long phentsize = Field(sizes + 2, 2, big), phnum = Field(sizes + 4, 2, big);
    unsigned long long shentsize = Field(sizes + 6, 2, big), shnum = Field(sizes + 8, 2, big);
    if (type != ET_EXEC && type != ET_DYN)
        return IMAGE_NOT_PROGRAM;

    /* Every program header lies inside the file, one of them PT_INTERP. */
    unsigned long long size = static_cast<unsigned long long>(fileSize);
    if (phentsize < 4 || phoff > size || phnum * phentsize > size - phoff)
        return IMAGE_NO_INTERPRETER;
    std::vector<unsigned char> table(size_t(phnum * phentsize));
    if (!table.empty() && !ReadAt(fd, table.data(), table.size(), off_t(phoff)))
        return IMAGE_UNREADABLE;
    bool interpreter = false;
    for (size_t i = 0; i < phnum; i++)
        interpreter = interpreter || Field(&table[i * phentsize], 4, big) == PT_INTERP;
    if (!interpreter)
        return IMAGE_NO_INTERPRETER;

    if (shnum == 0 || shentsize == 0 || shoff > size || shnum * shentsize > size - shoff)
        return IMAGE_CUT_SHORT;
    *end = off_t(shoff + shnum * shentsize);
    bool readFailed = false;
    if (!HoldsMark(fd, *end, &readFailed))
        return readFailed ? IMAGE_UNREADABLE : IMAGE_NO_MARK;
    return IMAGE_OK;
}

std::string InstalledImage()
{
    std::string directory = OwnDirectory();
    if (directory.empty())
        return "";
    std::string installed = directory + VONTARO_INSTALLED_IMAGE;
    return RealPath(installed);
}

std::string DefaultInstaller()
{
    std::string installed = InstalledImage();
    if (!installed.empty())
        return installed;
    std::string directory = OwnDirectory();
    return directory.empty() ? "installer" : directory + "installer";
}
