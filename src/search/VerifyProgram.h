// kestrelfind-verify seen from the programs that start it: where it is, the arguments it takes,
// and running it to its end. Finding it and running it are apart, so a window can start the
// program it found in a process of its own (QProcess) and stay responsive.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

inline constexpr std::string_view kVerifyProgramName = "kestrelfind-verify";

// The exit statuses of kestrelfind-verify.
inline constexpr int kVerifyPassed = 0; // the check was passed; the jar holds its cookies
inline constexpr int kVerifyClosed = 1; // the person closed the window before that
inline constexpr int kVerifyFailed = 2; // no window could be shown (or the jar could not be used)

// The folder of the running program's executable; empty when it cannot be told.
std::filesystem::path RunningProgramFolder();

// The places kestrelfind-verify is looked for, in order: beside the program in `programFolder`;
// for a program of the build tree (under its src folder), the build tree's own verify folder
// (fixed at build time); then
// the install's program folder. Never a folder found relative to where the program was copied.
std::vector<std::filesystem::path> VerifyProgramCandidates(const std::filesystem::path& programFolder);

// Whether a program may be run with the user's rights: a regular executable file that only its
// owner (the user or root) may change, in a folder that only its owner (the user or root) may
// change: not a shared folder such as /tmp, not one another user made.
bool IsTrustedProgram(const std::filesystem::path& program);

// The first candidate that is a trusted program; empty when none is.
std::filesystem::path FindVerifyProgram(const std::filesystem::path& programFolder);
// The same beside the running program.
std::filesystem::path FindVerifyProgram();

// The arguments for a check at `address` whose cookies go into `jar` (none: the default jar), met
// by a search of the engine at `engine` (none: the engine the searches use).
std::vector<std::string> VerifyArguments(
    const std::filesystem::path& jar, std::string_view address, std::string_view engine = {});

// How long a check may take before its window is ended as closed.
inline constexpr std::chrono::milliseconds kVerifyTimeLimit = std::chrono::minutes(15);

// Runs the program with the arguments, its standard streams those of this process, and waits for
// it. Its exit status; kVerifyFailed when it could not be started or did not exit by itself.
// Once `stopping` (when given) turns true, or after `limit`, the program is ended and the call
// gives kVerifyClosed. `environment` ("NAME=value") replaces or adds those variables of this
// process's for the program alone.
int RunVerifyProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
    const std::atomic<bool>* stopping = nullptr, std::chrono::milliseconds limit = kVerifyTimeLimit,
    const std::vector<std::string>& environment = {});

// The variables that make `proxy` (as curl's --proxy takes it; empty: none) the proxy of a
// program that reads the usual proxy variables, in place of those of this process.
std::vector<std::string> ProxyEnvironment(const std::string& proxy);

// A test seam: when set, RunVerifyProgram calls it with the program, its arguments and its time
// limit before it starts the program. Set it only while no check runs; the programs never set it.
using VerifyRunHook = std::function<void(const std::filesystem::path& program,
    const std::vector<std::string>& args, std::chrono::milliseconds limit)>;
void SetVerifyRunHook(VerifyRunHook hook);

} // namespace kf
