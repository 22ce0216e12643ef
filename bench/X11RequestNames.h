/* X11RequestNames.h: the names of X protocol requests, for the delaying
 * proxy's log of round trips. */
#ifndef VONTARO_X11_REQUEST_NAMES_H
#define VONTARO_X11_REQUEST_NAMES_H

#include <string>

/* The core request of this major opcode, e.g. "GetProperty"; "Core%d" for a
 * number the core protocol does not define. */
std::string CoreRequestName(int opcode);

/* True when the core request of this opcode is answered with a reply. */
bool CoreRequestHasReply(int opcode);

/* An extension request: "RENDER:QueryPictFormats" where the minor opcode is
 * known here, "NAME:%d" otherwise. */
std::string ExtensionRequestName(const std::string &extension, int minor);

#endif
