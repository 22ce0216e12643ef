/* ToolkitHome.h: keeps a home directory path too long for the toolkit's
 * buffers away from the toolkit. */
#ifndef VONTARO_TOOLKIT_HOME_H
#define VONTARO_TOOLKIT_HOME_H

/* Lets Motif settle on the home directory it uses for its icon and bitmap
 * search. Motif reads HOME once and keeps what it read, and later copies it
 * into a path buffer of 1024 bytes; a HOME longer than that buffer holds is
 * hidden from that one read, so Motif goes on without a home directory. The
 * environment is left exactly as it was. BuildInstallerWindow calls it before
 * the toolkit starts. */
void SettleToolkitHome();

#endif
