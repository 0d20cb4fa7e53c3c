// What a child program that opens an X display needs in the environment under the sanitizers.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kf::test {

// An Xvfb server on a display number it picks itself, stopped and reaped on scope exit.
class XvfbServer {
public:
    XvfbServer()
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Ends with the test program, even one that is killed or exits without unwinding.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                "1280x1024x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~XvfbServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":<number>", or empty when the server did not start.
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The inherited AddressSanitizer options, as an environment entry, for a child that shows windows
// on X (kestrelfind-verify); empty when no sanitizer options are set. Two reports that come from
// the system's libraries, not from ours, are turned off: libxkbcommon-x11 hands strndup a counted
// buffer without a terminating zero, which the strict string checks report although strndup
// reads no further than its count; Qt WebEngine's Chromium frees objects with a sized delete of
// another type, and keeps allocations it never frees (the leak check is off for such a child).
inline std::string X11ChildAsanOptions()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options == nullptr || *options == '\0') {
        return {};
    }
    return std::string("ASAN_OPTIONS=") + options
        + ":strict_string_checks=0:new_delete_type_mismatch=0:detect_leaks=0";
}

} // namespace kf::test
