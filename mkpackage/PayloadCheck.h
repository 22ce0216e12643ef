/* PayloadCheck.h: finds the payload of a package file with the installer's own
 * reader and holds its members to the rules that --check, and --extract
 * before it unpacks, apply. */
#ifndef VONTARO_PAYLOAD_CHECK_H
#define VONTARO_PAYLOAD_CHECK_H

#include "MemberRules.h"
#include "PayloadReader.h"

#include <cstdio>
#include <string>

/* Finds the payload and makes sure it starts as a bzip2 stream. Returns the
 * package, which the caller closes, or null with *fault naming path. */
FILE *OpenPayload(const std::string &path, PayloadLocation *location, std::string *fault);

/* OpenPayload, and everything --check verifies: a sound series of bzip2
 * streams of a plain GNU tar archive, with nothing after the record that
 * ends it, whose members the installer can unpack inside the
 * destination, owned by 0, without set-ID files or files every user may
 * write unless policy keeps them, and the launcher at the root. --extract
 * relies on it before it writes anything. */
FILE *OpenVerifiedPayload(const std::string &path, const MemberPolicy &policy,
                          PayloadFigures *figures, std::string *fault);

#endif
