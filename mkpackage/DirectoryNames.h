/* DirectoryNames.h: the names in a directory that is open as a descriptor,
 * read without changing that descriptor's position. */
#ifndef VONTARO_DIRECTORY_NAMES_H
#define VONTARO_DIRECTORY_NAMES_H

#include <string>
#include <vector>

/* The names in the directory, "." and ".." left out, sorted by bytes. Reads
 * a duplicate of the descriptor, which stays the caller's. False with a
 * fault naming the directory as shown when it cannot be read to its end.
 * The product walk lists every directory it archives with it, and --extract
 * every directory it removes after a failure. */
bool ListDirectory(int directory, const std::string &shown, std::vector<std::string> *names,
                   std::string *fault);

#endif
