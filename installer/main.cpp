#include "Installer.h"
int main(int argc, char **argv)
{
    savedArgv = argv;
    BuildInstallerWindow(&argc, argv);
    return 0;
}
