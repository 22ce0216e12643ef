/* PackageFixtures.cpp: package files and product directories for the tests. */
#include "PackageFixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fixtures {

std::string NoiseBytes(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    unsigned state = seed;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 16);
    }
    return bytes;
}

std::string Bzip2(const std::string &bytes)
{
    RunOptions options;
    options.input = bytes;
    // bzip2 reads the bytes on standard input and writes the compressed stream to standard output
    // (-c); a nonzero exit status throws with bzip2's error output.
    RunResult result = Run({"bzip2", "-9", "-c"}, options);
    if (result.status != 0)
        throw std::runtime_error("bzip2 failed: " + result.err);
    return result.out;
}

static void PutOctal(char *field, size_t width, unsigned long long value)
{
    char text[32];
    // Zero-padded octal of width - 1 digits plus the terminating NUL fills the field exactly: mode
    // 0644 in an 8-byte field becomes "0000644" and a NUL. A value needing width digits or more is
    // rejected rather than cut.
    int length = std::snprintf(text, sizeof text, "%0*llo", int(width - 1), value);
    if (length < 0 || size_t(length) >= width)
        throw std::runtime_error("value too large for a tar header field");
    std::memcpy(field, text, size_t(length) + 1);
}

std::string TarArchive(const std::vector<TarMember> &members)
{
    std::string archive;
    for (const TarMember &member : members) {
        // The header starts all zero, so every field left unset stays zero; a name longer than 100
        // bytes is cut to 100.
        char header[512] = {};
        std::strncpy(header, member.name.c_str(), 100);
        PutOctal(header + 100, 8, member.mode);
        PutOctal(header + 108, 8, member.uid);
        PutOctal(header + 116, 8, member.gid);
        // Links, devices, directories and FIFOs ('1' to '6') carry no data blocks; a type of '\0'
        // also counts as one without data, since strchr finds the string's terminator.
        bool hasData = !std::strchr("123456", member.type);
        // A declared size goes in even when it disagrees with the data that follows the header.
        PutOctal(header + 124, 12,
                 member.declaredSize >= 0 ? (unsigned long long)member.declaredSize
                                          : hasData ? member.content.size() : 0);
        PutOctal(header + 136, 12, 1700000000);
        header[156] = member.type;
        // Both link types keep their target in the 100-byte link name field instead of as data.
        if (member.type == '2' || member.type == '1')
            std::strncpy(header + 157, member.content.c_str(), 100);
        std::strncpy(header + 265, member.owner.c_str(), 32);
        // The eight bytes at 257 take "ustar", two spaces and a NUL; they end just before the
        // owner name at 265.
        std::memcpy(header + 257, "ustar  ", 8);
        // The checksum is summed with its own field counted as eight spaces, which alone add 256.
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char byte : header)
            sum += byte;
        // Six octal digits and a NUL fill bytes 148 to 154, and byte 155 keeps its space; a sum of
        // 256 would be written "000400".
        std::snprintf(header + 148, 8, "%06o", sum);
        archive.append(header, sizeof header);
        if (hasData) {
            archive += member.content;
            // Data is padded to a whole 512-byte block: 700 bytes get 324 zeros, an empty content
            // none.
            archive.append((512 - member.content.size() % 512) % 512, '\0');
        }
    }
    // Two zero blocks end the archive, then it is padded to a multiple of 10240 bytes: one member
    // of 100 bytes makes 512 + 512 + 1024 = 2048 bytes, padded to 10240.
    archive.append(1024, '\0');
    archive.append((10240 - archive.size() % 10240) % 10240, '\0');
    return archive;
}

std::string Trailer(unsigned long long payloadSize)
{
    return "\n" + std::to_string(payloadSize) + "\n";
}

void WritePackage(const std::string &path, const std::string &image, const std::string &payload,
                  const std::string &trailer)
{
    // The package is one executable file in which the payload follows the image and the trailer
    // follows the payload.
    WriteFile(path, image + payload + trailer, 0755);
}

/* A 64-bit little-endian field at a header offset. */
static void PutField(std::string *image, size_t at, unsigned long long value, size_t width)
{
    // The value goes lowest byte first into width bytes that must already exist in image; nothing
    // is resized.
    for (size_t i = 0; i < width; i++)
        (*image)[at + i] = char(value >> (8 * i));
}

std::string FakeImage(size_t count, unsigned machine)
{
    /* The ELF header, one PT_INTERP program header naming the interpreter,
     * the installer's mark, noise, and a section header table of one null
     * entry at the very end, where the image ends. */
    const size_t headerSize = 64, programHeaderSize = 56, sectionHeaderSize = 64;
    const std::string interpreter =
        machine == 183 /* EM_AARCH64 */ ? "/lib/ld-linux-aarch64.so.1" : "/lib64/ld-linux-x86-64.so.2";
    // The 64-byte ELF header and one 56-byte program header come first, all zero until set.
    std::string image(headerSize + programHeaderSize, '\0');
    // ELF magic, then 64-bit class, little-endian data and version 1.
    image.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
    PutField(&image, 16, 2, 2);                  /* e_type ET_EXEC */
    PutField(&image, 18, machine, 2);            /* e_machine */
    PutField(&image, 20, 1, 4);                  /* e_version */
    PutField(&image, 32, headerSize, 8);         /* e_phoff */
    // The section header table starts 64 bytes before the end, so its one entry is the image's
    // last bytes.
    PutField(&image, 40, count - sectionHeaderSize, 8);  /* e_shoff */
    PutField(&image, 52, headerSize, 2);         /* e_ehsize */
    PutField(&image, 54, programHeaderSize, 2);  /* e_phentsize */
    PutField(&image, 56, 1, 2);                  /* e_phnum */
    PutField(&image, 58, sectionHeaderSize, 2);  /* e_shentsize */
    PutField(&image, 60, 1, 2);                  /* e_shnum */
    PutField(&image, headerSize, 3, 4);          /* p_type PT_INTERP */
    // The interpreter string begins right after the program header, at offset 120, and its size
    // counts the NUL.
    PutField(&image, headerSize + 8, image.size(), 8);               /* p_offset */
    PutField(&image, headerSize + 32, interpreter.size() + 1, 8);    /* p_filesz */
    image += interpreter + '\0' + InstallerImageMark() + "\n";
    // Lines of 97 noise bytes, each seeded by the current length so every call builds the same
    // image, run past the table's offset; resize then cuts the overshoot.
    while (image.size() < count - sectionHeaderSize)
        image += NoiseBytes(97, unsigned(image.size())) + "\n";
    image.resize(count - sectionHeaderSize);
    return image + std::string(sectionHeaderSize, '\0');
}

std::string InstallerImageMark()
{
    return "VONTARO7-INSTALLER-IMAGE";
}

void WriteProduct(const std::string &directory, const std::vector<TarMember> &files)
{
    MakeDirectories(directory);
    for (const TarMember &file : files) {
        std::string path = directory + "/" + file.name;
        // The parent of each entry is made first, so a name like "a/b/c" needs no directory
        // members of its own.
        MakeDirectories(path.substr(0, path.rfind('/')));
        if (file.type == '5')
            MakeDirectories(path, file.mode);
        else if (file.type == '2')
            symlink(file.content.c_str(), path.c_str());
        else if (file.type == '6')
            mkfifo(path.c_str(), file.mode);
        else
            WriteFile(path, file.content, file.mode);
    }
}

RunResult MakePackage(const std::string &image, const std::string &product,
                      const std::string &output,
                      const std::vector<std::pair<std::string, std::string>> &setEnv)
{
    RunOptions options;
    options.setEnv = setEnv;
    // The run's status and output are returned for the test to check; nothing is thrown when
    // mkpackage fails.
    return Run({MkpackagePath(), image, product, output}, options);
}

std::string MkpackagePath()
{
    // The directories are string literals fixed at build time, joined to the name by literal
    // concatenation.
    return VONTARO_BUILD_DIR "/mkpackage";
}

std::string RecordingLauncherPath()
{
    return VONTARO_SOURCE_DIR "/tests/support/recording-vontar";
}

std::string SampleProductPath()
{
    return VONTARO_SOURCE_DIR "/examples/product";
}

} // namespace fixtures
