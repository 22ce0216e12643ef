/* ImageMachine.h: names the processor an installer image is for, so that a
 * vendor sees which machines a package starts on. */
#ifndef VONTARO_IMAGE_MACHINE_H
#define VONTARO_IMAGE_MACHINE_H

#include <string>

/* The processor named by the e_machine field of the ELF header at the start
 * of the open file fd, read in the header's own byte order: "x86-64",
 * "aarch64", another common name, or "ELF machine N" for the rest. The
 * file's position does not move. Empty when no ELF header can be read. */
std::string ImageMachineName(int fd);

#endif
