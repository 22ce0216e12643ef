/* StandardStreams.cpp: gives the installer the three standard streams that
 * every program expects, whatever it was started with. */
#include "Descriptor.h"
#include "Installer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void OpenMissingStandardStreams()
{
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; stream++) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        /* The lowest free number is this one, as the ones below are open;
         * should the system give another, the stream gets a copy of it. */
        int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != stream) {
            Descriptor spare(opened);
            dup2(spare.Get(), stream);
        }
    }
}
