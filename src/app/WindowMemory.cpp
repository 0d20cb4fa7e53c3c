// The window's settings file and keyword history: bounded reads, whole-file writes.
#include "app/WindowMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engines/EngineId.h"
#include "sites/ConfigFiles.h"
#include "sites/SiteCatalogue.h"

namespace kf {

namespace {

enum class ReadState { Missing, Read, Unreadable };

// Reads a regular file of at most `maxBytes`. Opened without blocking and looked at first: a
// FIFO or a device is not read.
ReadState ReadSmallFile(
    const std::filesystem::path& path, std::size_t maxBytes, std::string& text, int& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return errno == ENOENT || errno == ENOTDIR ? ReadState::Missing : ReadState::Unreadable;
    }
    struct stat status { };
    const bool known = ::fstat(fd, &status) == 0;
    if (!known || !S_ISREG(status.st_mode) || static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        error = !known ? errno : !S_ISREG(status.st_mode) ? EINVAL : EFBIG;
        ::close(fd);
        return ReadState::Unreadable;
    }
    text.assign(maxBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t now = ::read(fd, text.data() + got, text.size() - got);
        if (now < 0 && errno == EINTR) {
            continue;
        }
        if (now < 0) {
            error = errno;
            ::close(fd);
            text.clear();
            return ReadState::Unreadable;
        }
        if (now == 0) {
            break;
        }
        got += static_cast<std::size_t>(now);
    }
    ::close(fd);
    if (got > maxBytes) {
        // It grew while it was read.
        error = EFBIG;
        text.clear();
        return ReadState::Unreadable;
    }
    text.resize(got);
    return ReadState::Read;
}

std::optional<int> WholeNumber(std::string_view text)
{
    int value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Lines without their line end and a carriage return before it.
template<typename Each> void ForEachLine(std::string_view text, Each each)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        each(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

// A plain host name's letters: nothing that could break a line or the file.
bool IsDomainText(std::string_view domain)
{
    return !domain.empty() && domain.size() <= 253 && std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_' || c == ':';
    });
}

bool IsBlankUtf8(std::string_view text)
{
    while (!text.empty()) {
        if (text.front() == ' ' || text.front() == '\t') {
            text.remove_prefix(1);
        } else if (text.starts_with("\xE3\x80\x80")) { // the ideographic space
            text.remove_prefix(3);
        } else {
            return false;
        }
    }
    return true;
}

std::filesystem::path StateFolder()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return std::filesystem::path(state) / "kestrelfind";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "state" / "kestrelfind";
    }
    return {};
}

} // namespace

std::filesystem::path WindowSettingsPath()
{
    const std::filesystem::path folder = UserConfigFolder();
    return folder.empty() ? folder : folder / "window.conf";
}

std::string WindowChoicesText(const WindowChoices& choices)
{
    std::string text;
    if (choices.site >= 1 && choices.site <= SiteCount) {
        text += "site=" + std::to_string(choices.site) + "\n";
    } else if (IsDomainText(choices.userSite)) {
        text += "user-site=" + choices.userSite + "\n";
    }
    text += "count=" + std::to_string((std::clamp(choices.countIndex, 0, 9) + 1) * 10) + "\n";
    text += std::string("quick=") + (choices.quick ? "1" : "0") + "\n";
    if (choices.engine && *choices.engine >= 0
        && static_cast<std::size_t>(*choices.engine) < AllEngines.size()) {
        text += "engine=" + std::string(EngineName(AllEngines[static_cast<std::size_t>(*choices.engine)]))
            + "\n";
    }
    return text;
}

WindowChoices ParseWindowChoices(std::string_view text)
{
    WindowChoices choices;
    ForEachLine(text, [&choices](std::string_view line) {
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "site") {
            if (const auto number = WholeNumber(value); number && *number >= 1 && *number <= SiteCount) {
                choices.site = *number;
                choices.userSite.clear();
            }
        } else if (key == "user-site") {
            if (IsDomainText(value)) {
                choices.userSite = std::string(value);
                choices.site = 0;
            }
        } else if (key == "count") {
            if (const auto count = WholeNumber(value);
                count && *count >= 10 && *count <= 100 && *count % 10 == 0) {
                choices.countIndex = *count / 10 - 1;
            }
        } else if (key == "quick") {
            if (value == "0" || value == "1") {
                choices.quick = value == "1";
            }
        } else if (key == "engine") {
            for (std::size_t i = 0; i < AllEngines.size(); ++i) {
                if (EngineName(AllEngines[i]) == value) {
                    choices.engine = static_cast<int>(i);
                }
            }
        }
    });
    return choices;
}

WindowFile::WindowFile(std::filesystem::path path, std::size_t maxBytes)
    : path_(std::move(path))
{
    if (path_.empty()) {
        writable_ = false;
        return;
    }
    int error = 0;
    if (ReadSmallFile(path_, maxBytes, text_, error) == ReadState::Unreadable) {
        writable_ = false;
        std::fprintf(stderr, "kestrelfind: %s ignored and left as it is: %s\n", path_.c_str(),
            error == EFBIG        ? "larger than it can be"
                : error == EINVAL ? "not a regular file"
                                  : std::strerror(error));
    }
}

bool WindowFile::Write(std::string_view text) const
{
    return writable_ && ReplaceFileWith(path_, text);
}

std::filesystem::path KeywordHistoryPath()
{
    const std::filesystem::path folder = StateFolder();
    return folder.empty() ? folder : folder / "keywords";
}

std::vector<std::string> ParseKeywords(std::string_view text)
{
    std::vector<std::string> keywords;
    ForEachLine(text, [&keywords](std::string_view line) {
        if (keywords.size() < kMaxKeywords && line.size() <= kMaxKeptKeywordBytes && !IsBlankUtf8(line)
            && std::find(keywords.begin(), keywords.end(), line) == keywords.end()) {
            keywords.emplace_back(line);
        }
    });
    return keywords;
}

std::string KeywordsText(const std::vector<std::string>& keywords)
{
    std::string text;
    for (const std::string& keyword : keywords) {
        text += keyword + "\n";
    }
    return text;
}

std::vector<std::string> WithKeyword(std::vector<std::string> keywords, std::string keyword)
{
    std::replace(keyword.begin(), keyword.end(), '\n', ' ');
    std::replace(keyword.begin(), keyword.end(), '\r', ' ');
    if (IsBlankUtf8(keyword) || keyword.size() > kMaxKeptKeywordBytes) {
        return keywords;
    }
    std::erase(keywords, keyword);
    keywords.insert(keywords.begin(), std::move(keyword));
    if (keywords.size() > kMaxKeywords) {
        keywords.resize(kMaxKeywords);
    }
    return keywords;
}

} // namespace kf
