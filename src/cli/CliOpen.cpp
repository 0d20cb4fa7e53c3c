// Handing an address to the user's browser, as terminal programs do: BROWSER, else xdg-open.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliMain.h"

extern char** environ;

namespace kf::cli {

namespace {

// Runs the command to its end; true when it exited with status 0.
bool RunToEnd(std::vector<std::string> words)
{
    if (words.empty()) {
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One entry of BROWSER: its words split at blanks, "%s" replaced by the address, or the address
// added as the last word. The address is one word whatever it holds; no shell reads it.
std::vector<std::string> CommandFor(const std::string& entry, const std::string& address)
{
    std::vector<std::string> words;
    std::istringstream split(entry);
    bool placed = false;
    for (std::string word; split >> word;) {
        if (const auto at = word.find("%s"); at != std::string::npos) {
            word.replace(at, 2, address);
            placed = true;
        }
        words.push_back(word);
    }
    if (!placed && !words.empty()) {
        words.push_back(address);
    }
    return words;
}

} // namespace

bool OpenInBrowser(const std::string& address)
{
    const char* browser = std::getenv("BROWSER");
    if (browser != nullptr && *browser != '\0') {
        std::istringstream entries(browser);
        for (std::string entry; std::getline(entries, entry, ':');) {
            if (RunToEnd(CommandFor(entry, address))) {
                return true;
            }
        }
        return false;
    }
    return RunToEnd({"xdg-open", address});
}

} // namespace kf::cli
