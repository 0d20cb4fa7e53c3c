// Linked into every test program: before main, the environment is made the same whatever the
// calling shell holds. Every variable the programs read is cleared or set: the proxies and
// no_proxy, every KESTRELFIND_* (the engines' addresses, the browser identity, the jar), BROWSER
// and the XDG folders and HOME, which move to a new folder of this process, removed at its end.
// A child program a test starts inherits this environment. A test never touches the user's own
// jar, sites, settings or caches; when that folder cannot be made, the program stops at once.
//
// The jar there starts with one cookie for 127.0.0.1, the host every loopback engine of the tests
// answers on: a run then goes straight to the page request, as a run with the engine's cookie
// does, and a test sees only the requests it is about. The tests of the first visit to the home
// page use jars of their own. No pause is kept after a check unless a test asks for one.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

std::string stateFolder;
pid_t owner = 0;

// Only the process that made the folder removes it (a forked child that exits does not).
void RemoveStateFolder()
{
    if (getpid() == owner) {
        std::error_code error;
        std::filesystem::remove_all(stateFolder, error);
    }
}

[[noreturn]] void Stop(const std::string& why)
{
    std::fprintf(stderr, "test environment: %s; the tests do not run\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// The names of the inherited variables that the programs (or the libraries they use: libcurl,
// Qt, the desktop's browser opener) read and that a test does not set itself.
bool ReadByThePrograms(const std::string& name)
{
    static const char* const kNames[]
        = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "no_proxy",
            "NO_PROXY", "ftp_proxy", "FTP_PROXY", "BROWSER", "NO_COLOR", "HOME"};
    for (const char* known : kNames) {
        if (name == known) {
            return true;
        }
    }
    return name.starts_with("KESTRELFIND_") || name.starts_with("XDG_");
}

void ClearInheritedVariables()
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        std::string name = equals == nullptr ? std::string(*entry)
                                             : std::string(*entry, static_cast<std::size_t>(equals - *entry));
        if (ReadByThePrograms(name)) {
            names.push_back(std::move(name));
        }
    }
    for (const std::string& name : names) {
        unsetenv(name.c_str());
    }
}

// A folder of the state folder, made with mode 0700; stops when it cannot be made.
std::filesystem::path Folder(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || ::chmod(path.c_str(), 0700) != 0) {
        Stop("cannot make the folder " + path.string() + (error ? ": " + error.message() : ""));
    }
    return path;
}

const bool environmentReady = [] {
    ClearInheritedVariables();
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        Stop("no temporary folder: " + error.message());
    }
    std::string pattern = (temporary / ("kf-test-state-" + std::to_string(getpid()) + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        Stop("cannot make a folder like " + pattern + ": " + std::strerror(errno));
    }
    stateFolder = pattern;
    owner = getpid();
    std::atexit(RemoveStateFolder);
    const std::filesystem::path root(stateFolder);
    setenv("HOME", Folder(root / "home").c_str(), 1);
    setenv("XDG_STATE_HOME", root.c_str(), 1);
    // No sites file there: the window and the CLI start with the starter sites.
    setenv("XDG_CONFIG_HOME", Folder(root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", Folder(root / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", Folder(root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Folder(root / "runtime").c_str(), 1);
    const std::filesystem::path jar = Folder(root / "kestrelfind") / "cookies.txt";
    std::ofstream(jar) << "# Netscape HTTP Cookie File\n"
                          "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tkf_test_visitor\t1\n";
    if (!std::filesystem::is_regular_file(jar, error)) {
        Stop("cannot write " + jar.string());
    }
    setenv("KESTRELFIND_COOLDOWN_MINUTES", "0", 1);
    return true;
}();

} // namespace
