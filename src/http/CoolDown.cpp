// The cool-down file: one line, "<Unix seconds> <address>".
#include "http/CoolDown.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "http/CookieJarFile.h"
#include "http/EngineIdentity.h"
#include "text/ReplaceFile.h"

namespace kf {

namespace {

// The most bytes the cool-down file holds: a moment and an address.
constexpr std::size_t kMaxCoolDownBytes = 16 * 1024;

} // namespace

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

std::filesystem::path CoolDownFile(const std::filesystem::path& jar, std::string_view engine)
{
    std::filesystem::path file = jar;
    file += engine;
    file += ".cooldown";
    return file;
}

bool RecordVerification(const std::filesystem::path& jar, const std::string& address, std::string_view engine)
{
    if (jar.empty()) {
        return false;
    }
    const std::filesystem::path file = CoolDownFile(jar, engine);
    // Under the file's lock, as the jar: a lift by another program is never half seen.
    const FileLock lock(file);
    if (!lock.Held()) {
        return false;
    }
    const std::string line = std::to_string(UnixNow()) + " " + PrintableAscii(address) + "\n";
    if (!ReplaceFileWith(file, line)) {
        return false;
    }
    return true;
}

namespace {

// The file's first line: read only from a regular file (never a FIFO, a device or a folder), no
// more than kMaxCoolDownBytes; empty when there is none.
std::string ReadCoolDownLine(const std::filesystem::path& file)
{
    const std::string text = ReadRegularFile(file, kMaxCoolDownBytes).bytes;
    return text.substr(0, text.find('\n'));
}

} // namespace

CoolDown CurrentCoolDown(
    const std::filesystem::path& jar, std::chrono::seconds length, std::string_view engine)
{
    CoolDown pause;
    if (jar.empty() || length.count() <= 0) {
        return pause;
    }
    const std::string line = ReadCoolDownLine(CoolDownFile(jar, engine));
    if (line.empty()) {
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

void LiftCoolDown(const std::filesystem::path& jar, std::string_view engine)
{
    if (!jar.empty()) {
        const std::filesystem::path file = CoolDownFile(jar, engine);
        const FileLock lock(file);
        std::error_code error;
        std::filesystem::remove(file, error);
    }
}

} // namespace kf
