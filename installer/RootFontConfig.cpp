/* RootFontConfig.cpp: root's fonts come from the system's fontconfig file
 * alone, and root's font caches are written by root's rules, not the caller's. */
#include "Installer.h"

#include <fontconfig/fontconfig.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

/* The system's configuration, which includes its own conf.d. */
static const char systemConfiguration[] = "/etc/fonts/fonts.conf";

/* What points fontconfig at another configuration or another root; taken out
 * of the environment only while the configuration is made. */
static const char *const redirectingVariables[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH",
                                                   "FONTCONFIG_SYSROOT"};

namespace {

/* One variable taken out of the environment and put back as it was. */
class VariableSetAside {
public:
    explicit VariableSetAside(const char *name) : name_(name)
    {
        const char *value = getenv(name);
        if (value) {
            set_ = true;
            value_ = value;
            unsetenv(name);
        }
    }
    ~VariableSetAside()
    {
        if (set_)
            setenv(name_, value_.c_str(), 1);
    }
    VariableSetAside(const VariableSetAside &) = delete;
    VariableSetAside &operator=(const VariableSetAside &) = delete;

private:
    const char *name_;
    bool set_ = false;
    std::string value_;
};

} // namespace

/* Under su or sudo -E the caller's FONTCONFIG_FILE, XDG_CACHE_HOME and HOME
 * would choose the files root reads, the directories root lists into cache
 * files and where it writes them; under the caller's umask 000 root would
 * leave system caches that any user could rewrite. The home directory's
 * files and caches are off, the fonts are listed and every stale cache is
 * written now, and no rescan ever loads a configuration again: nothing that
 * Xft or Motif asks fontconfig later writes. */
void UseSystemFontConfiguration()
{
    if (geteuid() != 0 && geteuid() == getuid())
        return;
    mode_t callers = umask(022);
    umask(callers | 022);
    FcConfig *config = nullptr;
    {
        VariableSetAside file(redirectingVariables[0]), path(redirectingVariables[1]),
            root(redirectingVariables[2]);
        FcConfigEnableHome(FcFalse);
        config = FcConfigCreate();
        if (config) {
            FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8 *>(systemConfiguration),
                                 FcTrue);
            FcConfigSetRescanInterval(config, 0);
            FcConfigBuildFonts(config);
            FcConfigSetCurrent(config);
            FcConfigDestroy(config);
        }
    }
    umask(callers);
}
