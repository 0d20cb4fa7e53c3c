// The cool-down file: one line, "<Unix seconds> <address>".
#include "http/CoolDown.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "http/CookieJar.h"
#include "http/EngineIdentity.h"

namespace kf {

std::chrono::seconds CoolDownSetting()
{
    static const std::chrono::seconds setting = [] {
        const char* text = std::getenv("KESTRELFIND_COOLDOWN_MINUTES");
        constexpr long kDefault = 10;
        if (text == nullptr || *text == '\0') {
            return std::chrono::seconds(kDefault * 60);
        }
        char* end = nullptr;
        const long minutes = std::strtol(text, &end, 10);
        if (*end != '\0' || minutes < 0 || minutes > 10080) {
            return std::chrono::seconds(kDefault * 60);
        }
        return std::chrono::seconds(minutes * 60);
    }();
    return setting;
}

std::filesystem::path CoolDownFile(const std::filesystem::path& jar)
{
    std::filesystem::path file = jar;
    file += ".cooldown";
    return file;
}

bool RecordVerification(const std::filesystem::path& jar, const std::string& address)
{
    if (jar.empty()) {
        return false;
    }
    const std::filesystem::path file = CoolDownFile(jar);
    std::error_code error;
    if (!file.parent_path().empty() && !std::filesystem::exists(file.parent_path(), error)) {
        std::filesystem::create_directories(file.parent_path(), error);
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, error);
    }
    std::filesystem::path temporary = file;
    temporary += ".partial";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string line = std::to_string(UnixNow()) + " " + PrintableAscii(address) + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

CoolDown CurrentCoolDown(const std::filesystem::path& jar, std::chrono::seconds length)
{
    CoolDown pause;
    if (jar.empty() || length.count() <= 0) {
        return pause;
    }
    std::ifstream in(CoolDownFile(jar));
    std::string line;
    if (!in || !std::getline(in, line) || line.size() > 8192) {
        return pause;
    }
    char* end = nullptr;
    const long long moment = std::strtoll(line.c_str(), &end, 10);
    if (end == line.c_str() || moment <= 0) {
        return pause;
    }
    const std::int64_t now = UnixNow();
    if (moment > now + length.count()) {
        return pause; // a moment far ahead: a clock set back, no pause to keep
    }
    const std::int64_t since = std::max<std::int64_t>(0, now - moment);
    if (since >= length.count()) {
        return pause;
    }
    pause.remainingSeconds = length.count() - since;
    if (*end == ' ') {
        pause.address = PrintableAscii(end + 1);
    }
    return pause;
}

void LiftCoolDown(const std::filesystem::path& jar)
{
    if (!jar.empty()) {
        std::error_code error;
        std::filesystem::remove(CoolDownFile(jar), error);
    }
}

} // namespace kf
