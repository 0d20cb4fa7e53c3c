// Finding and running kestrelfind-verify.
#include "search/VerifyProgram.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace kf {

namespace {

// Asks the child to end, and makes it after a few seconds.
void EndChild(pid_t child)
{
    ::kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 150; ++i) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
}

} // namespace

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
        // The build tree's programs are under its src folder (tests elsewhere in the tree have none).
        const std::filesystem::path buildTree = std::filesystem::path(KF_BUILD_DIR) / "src";
        const auto [treeEnd, folderAt]
            = std::mismatch(buildTree.begin(), buildTree.end(), programFolder.begin(), programFolder.end());
        if (treeEnd == buildTree.end()) {
            candidates.push_back(std::filesystem::path(KF_BUILD_VERIFY_DIR) / kVerifyProgramName);
        }
    }
    const std::filesystem::path installed = std::filesystem::path(KF_INSTALL_BIN_DIR) / kVerifyProgramName;
    if (std::find(candidates.begin(), candidates.end(), installed) == candidates.end()) {
        candidates.push_back(installed);
    }
    return candidates;
}

namespace {

// Owned by the user or root, and writable by nobody else.
bool OnlyOwnerMayChange(const struct stat& info)
{
    return (info.st_uid == ::geteuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool IsTrustedProgram(const std::filesystem::path& program)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(program, error);
    struct stat file { };
    struct stat folder { };
    return !error && ::stat(real.c_str(), &file) == 0 && S_ISREG(file.st_mode) && OnlyOwnerMayChange(file)
        && ::access(real.c_str(), X_OK) == 0 && ::stat(real.parent_path().c_str(), &folder) == 0
        && OnlyOwnerMayChange(folder);
}

std::filesystem::path FindVerifyProgram(const std::filesystem::path& programFolder)
{
    for (const std::filesystem::path& candidate : VerifyProgramCandidates(programFolder)) {
        if (IsTrustedProgram(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::filesystem::path FindVerifyProgram()
{
    return FindVerifyProgram(RunningProgramFolder());
}

std::vector<std::string> VerifyArguments(
    const std::filesystem::path& jar, std::string_view address, std::string_view engine)
{
    std::vector<std::string> args;
    if (!jar.empty()) {
        args.emplace_back("--cookies");
        args.push_back(jar.string());
    }
    if (!engine.empty()) {
        args.emplace_back("--engine");
        args.emplace_back(engine);
    }
    // An address that starts with "-" is not read as an option.
    args.emplace_back("--");
    args.emplace_back(address);
    return args;
}

namespace {

VerifyRunHook& RunHook()
{
    static VerifyRunHook hook;
    return hook;
}

} // namespace

void SetVerifyRunHook(VerifyRunHook hook)
{
    RunHook() = std::move(hook);
}

std::vector<std::string> ProxyEnvironment(const std::string& proxy)
{
    std::vector<std::string> variables;
    for (const char* name :
        {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        variables.push_back(std::string(name) + "=" + proxy);
    }
    return variables;
}

int RunVerifyProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
    const std::atomic<bool>* stopping, std::chrono::milliseconds limit,
    const std::vector<std::string>& environment)
{
    if (const VerifyRunHook& hook = RunHook(); hook) {
        hook(program, args, limit);
    }
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                [name](const std::string& own) { return own.starts_with(name); })) {
            variables.emplace_back(text);
        }
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> strings {program.string()};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& arg : strings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (const int failed = ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data());
        failed != 0) {
        std::fprintf(stderr, "kestrelfind: cannot start %s: %s\n", program.c_str(), std::strerror(failed));
        return kVerifyFailed;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            return kVerifyFailed;
        }
        // The one who waits has gone (the window is closing), or the check took too long: the
        // check window goes, as if closed.
        if ((stopping && stopping->load(std::memory_order_acquire))
            || std::chrono::steady_clock::now() >= deadline) {
            EndChild(child);
            return kVerifyClosed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kVerifyFailed;
}

} // namespace kf
