/* Subcommands.h: what mkpackage does, one routine for each form of its
 * command line; each returns mkpackage's exit status and has told of any
 * fault on the error output. mkpackage.cpp reads the command line and calls
 * them. keepSetId is --keep-set-id: set-user-ID and set-group-ID files are
 * packaged and accepted instead of refused. */
#ifndef VONTARO_SUBCOMMANDS_H
#define VONTARO_SUBCOMMANDS_H

#include <string>

/* mkpackage [INSTALLER] PRODUCT_DIR OUTPUT (MakePackage.cpp). */
int MakePackage(const std::string &installer, std::string product, const std::string &output,
                bool keepSetId);

/* mkpackage --check PACKAGE and --list PACKAGE (CheckAndList.cpp). */
int CheckPackage(const std::string &path, bool keepSetId);
int ListPackage(const std::string &path);

/* mkpackage --extract PACKAGE DIR (ExtractPackage.cpp). */
int ExtractPackage(const std::string &path, const std::string &directory, bool keepSetId);

#endif
