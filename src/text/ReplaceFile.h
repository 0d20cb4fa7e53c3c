// The one way the programs write a file: a new file made beside it, written, synced and renamed
// over it, so that a reader sees the old contents or the new ones and never a part; and the one way
// they make a folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kf {

// Makes the folder and every missing folder above it, each with mode 0700 whatever the umask; a
// folder that is already there is left as it is. False with `error` when one cannot be made.
bool MakePrivateFolders(const std::filesystem::path& folder, std::string& error);

// Replaces the file at `path` with `text`: a temporary file made with mkstemp in the same folder
// (mode 0600, or the mode of the file it replaces), written, fsynced, renamed over the file, and
// the folder fsynced. A symbolic link at `path` is followed to the file it names (through a chain
// of links, at most 40): that file is replaced and the links stay. The folder of `path` is made
// (MakePrivateFolders) when missing. On failure the old file is as it was, no temporary file is left, and
// `error` says why.
bool ReplaceFileWith(const std::filesystem::path& path, std::string_view text, std::string& error);
bool ReplaceFileWith(const std::filesystem::path& path, std::string_view text);

} // namespace kf
