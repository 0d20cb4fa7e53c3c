// Finding and running kestrelfind-verify.
#include "search/VerifyProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>

extern char** environ;

namespace kf {

std::filesystem::path RunningProgramFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) {
        return {};
    }
    return self.parent_path();
}

std::vector<std::filesystem::path> VerifyProgramCandidates(const std::filesystem::path& programFolder)
{
    std::vector<std::filesystem::path> candidates;
    if (!programFolder.empty()) {
        candidates.push_back(programFolder / kVerifyProgramName);
        candidates.push_back(
            (programFolder.parent_path() / "verify" / kVerifyProgramName).lexically_normal());
    }
    const std::filesystem::path installed = std::filesystem::path(KF_INSTALL_BIN_DIR) / kVerifyProgramName;
    if (candidates.empty() || candidates.front() != installed) {
        candidates.push_back(installed);
    }
    return candidates;
}

std::filesystem::path FindVerifyProgram(const std::filesystem::path& programFolder)
{
    for (const std::filesystem::path& candidate : VerifyProgramCandidates(programFolder)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::filesystem::path FindVerifyProgram()
{
    return FindVerifyProgram(RunningProgramFolder());
}

std::vector<std::string> VerifyArguments(const std::filesystem::path& jar, std::string_view address)
{
    std::vector<std::string> args;
    if (!jar.empty()) {
        args.emplace_back("--cookies");
        args.push_back(jar.string());
    }
    // An address that starts with "-" is not read as an option.
    args.emplace_back("--");
    args.emplace_back(address);
    return args;
}

int RunVerifyProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
    const std::atomic<bool>* stopping)
{
    std::vector<std::string> strings {program.string()};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& arg : strings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return kVerifyFailed;
    }
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, stopping ? WNOHANG : 0);
        if (ended == child) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            return kVerifyFailed;
        }
        if (stopping && stopping->load(std::memory_order_acquire)) {
            // The one who waits has gone (the window is closing): the check window goes too.
            ::kill(child, SIGTERM);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
            return kVerifyClosed;
        }
        if (ended == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kVerifyFailed;
}

} // namespace kf
