// The user's settings folder.
#include "sites/ConfigFiles.h"

#include <cstdlib>

namespace kf {

std::filesystem::path UserConfigFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "kestrelfind";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".config" / "kestrelfind";
    }
    return {};
}

} // namespace kf
