/* InstallerImage.h: tells an installer image from any other file: what
 * mkpackage puts at the head of a package, and what a package must begin
 * with; and where the image installed with mkpackage is. */
#ifndef VONTARO_INSTALLER_IMAGE_H
#define VONTARO_INSTALLER_IMAGE_H

#include <sys/types.h>

#include <string>

/* Why a file is not an installer image. */
enum ImageFault {
    IMAGE_OK,
    IMAGE_UNREADABLE,       /* a read failed: errno tells why */
    IMAGE_NOT_ELF,          /* no ELF header */
    IMAGE_NOT_PROGRAM,      /* an ELF file, but not an executable or a position-independent one */
    IMAGE_NO_INTERPRETER,   /* no program interpreter: not a dynamically linked program */
    IMAGE_CUT_SHORT,        /* its section header table lies beyond the file's end */
    IMAGE_NO_MARK           /* a program, but without the installer image's mark */
};

/* Reads the ELF image at the start of the open file fd, of fileSize bytes:
 * an ELF file of type ET_EXEC or ET_DYN with a PT_INTERP header, holding
 * the installer's mark before its end, which is where its section header
 * table ends. Fills *end and returns IMAGE_OK, or tells what it lacks. */
ImageFault ReadInstallerImage(int fd, off_t fileSize, off_t *end);

/* The installer image's mark, which the installer's main carries. */
std::string InstallerImageMark();

/* The installer image installed with mkpackage, VONTARO_INSTALLED_IMAGE
 * from mkpackage's own directory, as a real path, so that a staged or moved
 * installation finds its own; "" when there is none there, as in a build
 * tree. */
std::string InstalledImage();

/* The image mkpackage packages when INSTALLER is left out: the installed
 * one, else the one the build puts beside mkpackage. */
std::string DefaultInstaller();

#endif
