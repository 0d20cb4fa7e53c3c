// The folder of the user's own settings; its small files are written with ReplaceFileWith.
#pragma once

#include <filesystem>

#include "text/ReplaceFile.h"

namespace kf {

// `$XDG_CONFIG_HOME/kestrelfind` when that variable holds an absolute path, else
// `~/.config/kestrelfind`; empty when neither is known.
std::filesystem::path UserConfigFolder();

} // namespace kf
