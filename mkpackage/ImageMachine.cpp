/* ImageMachine.cpp: the processor of an installer image, from its ELF
 * header, for mkpackage --check. */
#include "ImageMachine.h"

#include <elf.h>
#include <unistd.h>

#include <cstring>

namespace {
struct MachineName {
    unsigned machine;
    const char *name;
};
/* The machines Linux X workstations run on; any other is named by number. */
constexpr MachineName machineNames[] = {
    {EM_X86_64, "x86-64"}, {EM_AARCH64, "aarch64"}, {EM_386, "i386"},
    {EM_ARM, "arm"},       {EM_RISCV, "riscv"},     {EM_PPC64, "ppc64"},
    {EM_PPC, "ppc"},       {EM_S390, "s390"},       {EM_MIPS, "mips"},
    {EM_LOONGARCH, "loongarch"},
};
}

std::string ImageMachineName(int fd)
{
    /* e_ident and e_type come before e_machine in both ELF classes. */
    unsigned char header[EI_NIDENT + 4];
    if (pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) ||
        std::memcmp(header, ELFMAG, SELFMAG) != 0)
        return {};
    const unsigned char *field = header + EI_NIDENT + 2;
    unsigned machine = header[EI_DATA] == ELFDATA2MSB ? unsigned(field[0]) << 8 | field[1]
                                                      : unsigned(field[1]) << 8 | field[0];
    for (const MachineName &known : machineNames)
        if (known.machine == machine)
            return known.name;
    return "ELF machine " + std::to_string(machine);
}
