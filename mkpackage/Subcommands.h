/* Subcommands.h: what mkpackage does, one routine for each form of its
 * command line; each returns mkpackage's exit status and has told of any
 * fault on the error output. mkpackage.cpp reads the command line and calls
 * them. policy holds --keep-set-id and --keep-world-writable: what would
 * be refused is packaged and accepted instead. */
#ifndef VONTARO_SUBCOMMANDS_H
#define VONTARO_SUBCOMMANDS_H

#include "MemberRules.h"

#include <string>

/* mkpackage [INSTALLER] PRODUCT_DIR OUTPUT (MakePackage.cpp). */
int MakePackage(const std::string &installer, std::string product, const std::string &output,
                const MemberPolicy &policy);

/* mkpackage --check PACKAGE and --list PACKAGE (CheckAndList.cpp). */
int CheckPackage(const std::string &path, const MemberPolicy &policy);
int ListPackage(const std::string &path);

/* mkpackage --extract PACKAGE DIR (ExtractPackage.cpp). */
int ExtractPackage(const std::string &path, const std::string &directory,
                   const MemberPolicy &policy);

#endif
