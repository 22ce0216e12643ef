/* signal-recorder.cpp: the interpreter of the tests' wrapper scripts. A script
 * whose first line is "#!signal-recorder PROGRAM" is run as
 *     signal-recorder PROGRAM SCRIPT [ARGUMENTS...]
 * It appends the SigIgn and SigBlk lines of its own /proc status, which are
 * what the script was started with, to the file $VONTARO_SIGNAL_RECORD.NAME
 * (NAME: the script's last path component), then becomes PROGRAM with
 * SCRIPT as argument 0 and the same arguments: the script stands in for the
 * program. With "+PROGRAM" it becomes PROGRAM with the arguments PROGRAM,
 * SCRIPT and the same arguments: PROGRAM, a shell, runs the rest of the
 * script. Unlike a shell it changes no disposition first (shells set an
 * ignored SIGCHLD back to its default). */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: signal-recorder PROGRAM SCRIPT [ARGUMENTS...]\n");
        return 2;
    }
    const char *record = std::getenv("VONTARO_SIGNAL_RECORD");
    if (record) {
        const char *slash = std::strrchr(argv[2], '/');
        std::string path = std::string(record) + "." + (slash ? slash + 1 : argv[2]);
        FILE *status = std::fopen("/proc/self/status", "r");
        FILE *out = std::fopen(path.c_str(), "a");
        char line[256];
        while (status && out && std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "SigIgn:", 7) == 0 || std::strncmp(line, "SigBlk:", 7) == 0)
                std::fputs(line, out);
        if (status)
            std::fclose(status);
        if (out)
            std::fclose(out);
    }
    const char *program = argv[1][0] == '+' ? argv[1] + 1 : argv[1];
    if (argv[1][0] == '+') {
        argv[1] = const_cast<char *>(program);
        execv(program, argv + 1);
    } else {
        execv(program, argv + 2);
    }
    std::perror(program);
    return 127;
}
