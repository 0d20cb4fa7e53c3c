// The remembered engine: one line, the engine's name, read with a bound and written by rename.
#include "app/EngineSetting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "engines/EngineId.h"
#include "sites/ConfigFiles.h"

namespace kf {

namespace {

// Longer than any engine's name and its line end; a bigger file is not ours.
constexpr std::size_t kMaxSettingBytes = 64;

std::string_view TrimLine(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return text;
}

} // namespace

std::filesystem::path EngineSettingPath()
{
    const std::filesystem::path folder = UserConfigFolder();
    return folder.empty() ? folder : folder / "engine";
}

int ReadEngineSetting(const std::filesystem::path& path)
{
    if (path.empty()) {
        return 0;
    }
    // Opened without blocking and looked at before reading: a FIFO or a device is not read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return 0;
    }
    std::array<char, kMaxSettingBytes + 1> buffer {};
    ssize_t got = -1;
    struct stat status { };
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && static_cast<std::uintmax_t>(status.st_size) <= kMaxSettingBytes) {
        do {
            got = ::read(fd, buffer.data(), buffer.size());
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got < 0 || static_cast<std::size_t>(got) > kMaxSettingBytes) {
        return 0;
    }
    const std::string_view name = TrimLine(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    for (std::size_t i = 0; i < AllEngines.size(); ++i) {
        if (EngineName(AllEngines[i]) == name) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

bool WriteEngineSetting(const std::filesystem::path& path, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= AllEngines.size()) {
        return false;
    }
    return ReplaceFileWith(path, std::string(EngineName(AllEngines[static_cast<std::size_t>(index)])) + "\n");
}

} // namespace kf
