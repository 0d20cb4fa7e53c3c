// Skin installation: the skin engine library found or written next to the program, then one skin applied.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kf {

// The skin engine library's file name in the program's directory.
inline constexpr char SkinEngineFileName[] = "SkinH_EL.dll";

// Where an installed program's library lies, relative to the program's directory: the package
// puts the program in <prefix>/bin and the library in <prefix>/lib/kestrelfind, so that a program
// in a system folder never has to write one there at run time.
inline constexpr char InstalledSkinEngineDirectory[] = "../lib/kestrelfind";

// Loads the library at `libraryPath` and calls its SkinH_AttachRes with the other six
// arguments. The default loads it with the platform's dynamic loader; failures are ignored.
using SkinAttachCall = std::function<void(const std::filesystem::path& libraryPath, const unsigned char* data,
    int length, const char* text, int a, int b, int c)>;

// What InstallSkin works with; each empty member takes the real one.
struct SkinInstallSeams {
    std::filesystem::path programDirectory; // empty: the directory of the running program
    SkinAttachCall attach; // empty: DefaultSkinAttach
};

// The directory that holds the running program's file; empty when it cannot be told.
std::filesystem::path ProgramDirectory();

// Makes sure there is a library to load and returns its path. An entry named SkinH_EL.dll next to
// the program (a file, a directory, a link) is used as it is; else an installed library, a regular
// file in InstalledSkinEngineDirectory, is used and nothing is written; else SkinEngineLibrary is
// written next to the program. When that write fails the path next to the program is returned all
// the same: loading it fails quietly and the program goes on without a skin. An empty directory
// means ProgramDirectory().
std::filesystem::path EnsureSkinEngineLibrary(const std::filesystem::path& programDirectory = {});

// EnsureSkinEngineLibrary, then hands a fresh copy of skin `number` (1 to 33; any other number:
// no data, length 0) to the SkinH_AttachRes of the library it found or wrote, with an empty text
// and three zeros.
void InstallSkin(int number, const SkinInstallSeams& seams = {});

// Loads the library file with the dynamic loader and calls its SkinH_AttachRes.
void DefaultSkinAttach(const std::filesystem::path& libraryPath, const unsigned char* data, int length,
    const char* text, int a, int b, int c);

} // namespace kf
