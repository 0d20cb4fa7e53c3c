// Runs a program with stdout or stderr on a pseudo-terminal (raw mode, so bytes arrive as
// written) and the other stream on a pipe; a child that outlives the time-out is killed. A signal
// may be sent to the child once the terminal shows a given text.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"

namespace kf::test {

// All fields keep their defaults when setup fails before the child starts. exitCode stays -1 when
// the child ends by a signal.
struct TerminalResult {
    bool timedOut = false;
    int exitCode = -1;
    int signal = 0; // the signal that ended the child, 0 when it exited
    std::string terminal; // what the child wrote to the terminal
    std::string piped; // what it wrote to the other stream
};

enum class OnTerminal { Stdout, Stderr };

inline TerminalResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::string>& environment, OnTerminal which,
    std::chrono::milliseconds timeout = std::chrono::seconds(30), std::string_view signalOnText = {},
    int signalToSend = 0)
{
    TerminalResult result;
    int master = -1;
    int slave = -1;
    // Raw mode turns off echo, line editing and output translation, so "\n" is not read back as
    // "\r\n".
    termios raw {};
    ::cfmakeraw(&raw);
    winsize size {24, 100, 0, 0};
    if (::openpty(&master, &slave, nullptr, &raw, &size) != 0) {
        return result;
    }
    int pipeFds[2];
    // The pipe ends are close-on-exec, but dup2 clears that flag on the copy. Only the child's
    // chosen stream survives execve.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(master);
        ::close(slave);
        return result;
    }
    std::vector<std::string> envStrings;
    // An entry in `environment` replaces any inherited entry whose name, up to and including '=',
    // is the same. For example, "LANG=C" drops the inherited LANG.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool replaced = false;
        for (const std::string& extra : environment) {
            replaced = replaced || text.substr(0, text.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
        }
        if (!replaced) {
            envStrings.emplace_back(text);
        }
    }
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    // envp and argv point into envStrings and argStrings, which must stay unchanged until execve.
    std::vector<char*> envp;
    for (std::string& entry : envStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argStrings {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    // In the child, setsid starts a new session. The slave and the pipe's write end then become
    // the chosen streams, and _exit(127) runs only when execve fails.
    if (child == 0) {
        ::setsid();
        const int terminalFd = which == OnTerminal::Stdout ? STDOUT_FILENO : STDERR_FILENO;
        const int pipedFd = which == OnTerminal::Stdout ? STDERR_FILENO : STDOUT_FILENO;
        ::dup2(slave, terminalFd);
        ::dup2(pipeFds[1], pipedFd);
        ::close(slave);
        ::close(master);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(master);
        ::close(pipeFds[0]);
        return result;
    }
    // The parent has closed its slave and write end, so reads end once the child's copies are gone
    // rather than hanging.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{master, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.terminal, &result.piped};
    // `open` counts the streams still being read. The loop ends when both are closed or the
    // deadline passes.
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The child is killed at the deadline, and waitpid below still reaps it.
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        // A failed poll, such as one interrupted by a signal, retries with the time left
        // recomputed.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) {
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(got));
                // The whole terminal text so far is searched, so a match split across reads is
                // still found. Zeroing signalToSend sends the signal at most once.
                if (signalToSend != 0 && k == 0 && result.terminal.find(signalOnText) != std::string::npos) {
                    ::kill(child, signalToSend);
                    signalToSend = 0;
                }
            } else {
                // The terminal reads EIO once the child and its copies have closed it.
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace kf::test
