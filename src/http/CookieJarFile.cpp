// The jar's file: reading it with bounds, writing it by rename, and saving under a lock.
#include "http/CookieJarFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "text/AsciiCase.h"

namespace kf {

namespace {

std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        const auto tab = line.find('\t', from);
        fields.push_back(
            line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) {
            return fields;
        }
        from = tab + 1;
    }
}

std::optional<std::int64_t> ParseExpiry(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc {} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// One line of a jar file; none when it is no cookie the jar keeps.
std::optional<JarCookie> ParseJarLine(std::string_view line)
{
    JarCookie cookie;
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (line.starts_with(kHttpOnly)) {
        cookie.httpOnly = true;
        line.remove_prefix(kHttpOnly.size());
    }
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != 7) {
        return std::nullopt;
    }
    std::string_view domain = fields[0];
    if (domain.starts_with('.')) {
        domain.remove_prefix(1);
    }
    cookie.domain = ascii::LowerAscii(domain);
    const auto expires = ParseExpiry(fields[4]);
    const bool flagsValid
        = (fields[1] == "TRUE" || fields[1] == "FALSE") && (fields[3] == "TRUE" || fields[3] == "FALSE");
    if (!flagsValid || !expires) {
        return std::nullopt;
    }
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = std::string(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = *expires;
    cookie.name = std::string(fields[5]);
    cookie.value = std::string(fields[6]);
    if (!IsStorableCookie(cookie)) {
        return std::nullopt;
    }
    return cookie;
}

// The jar file's bytes; empty with `error` when it cannot be read within the limit.
std::string ReadBounded(const std::filesystem::path& file, JarReading& reading)
{
    BoundedRead read = ReadRegularFile(file, kMaxJarFileBytes);
    reading.missing = read.missing;
    reading.error = std::move(read.error);
    return std::move(read.bytes);
}

// The one warning for the skipped lines.
std::string SkippedLines(int count, int first, bool firstTooLong)
{
    const std::string why = firstTooLong ? " is too long" : " is no cookie the jar keeps";
    if (count == 1) {
        return "line " + std::to_string(first) + why + "; it is skipped";
    }
    return std::to_string(count) + " lines skipped (line " + std::to_string(first) + why + ")";
}

bool MakeFolder(const std::filesystem::path& file, std::string& error)
{
    const std::filesystem::path folder
        = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::error_code code;
    if (std::filesystem::exists(folder, code)) {
        return true;
    }
    std::filesystem::create_directories(folder, code);
    if (code) {
        error = folder.string() + ": " + code.message();
        return false;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, code);
    return true;
}

std::function<void()>& SaveBetweenReadAndWrite()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

BoundedRead ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    BoundedRead read;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just after.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            read.missing = true;
        } else {
            read.error = std::strerror(errno);
        }
        return read;
    }
    const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
    struct stat status { };
    if (::fstat(fd, &status) != 0) {
        read.error = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        read.error = "not a regular file";
    } else if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        read.error = tooLarge;
    } else {
        // A buffer of the file's size and one byte, to see the end; a file that grows while it is
        // read is followed in doubling steps, never past the limit and one byte.
        std::string& text = read.bytes;
        text.resize(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                read.error = std::strerror(errno);
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
            if (got > maxBytes) {
                read.error = tooLarge;
                break;
            }
            if (got == text.size()) {
                text.resize(std::min(text.size() * 2, maxBytes + 1));
            }
        }
        text.resize(got);
    }
    ::close(fd);
    if (!read.error.empty()) {
        read.bytes.clear();
    }
    return read;
}

JarReading ReadCookieJar(const std::filesystem::path& file, std::int64_t now)
{
    JarReading reading;
    const std::string text = ReadBounded(file, reading);
    int skipped = 0;
    int firstSkipped = 0;
    bool firstTooLong = false;
    std::size_t from = 0;
    int lineNumber = 0;
    while (from < text.size()) {
        auto end = text.find('\n', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + from, end - from);
        from = end + 1;
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const bool tooLong = line.size() > kMaxJarLineBytes;
        if (!tooLong
            && (line.find_first_not_of(" \t") == std::string_view::npos
                || (line.starts_with('#') && !line.starts_with("#HttpOnly_")))) {
            continue;
        }
        std::optional<JarCookie> cookie = tooLong ? std::nullopt : ParseJarLine(line);
        if (!cookie) {
            if (skipped++ == 0) {
                firstSkipped = lineNumber;
                firstTooLong = tooLong;
            }
            continue;
        }
        MergeCookie(reading.cookies, std::move(*cookie), now);
    }
    if (skipped > 0) {
        reading.warning = SkippedLines(skipped, firstSkipped, firstTooLong);
    }
    return reading;
}

std::string FormatCookieJar(const std::vector<JarCookie>& cookies)
{
    std::string text
        = "# Netscape HTTP Cookie File\n# Written by Kestrelfind: the search engine's cookies.\n\n";
    for (const JarCookie& cookie : cookies) {
        if (cookie.expires == 0) {
            continue;
        }
        text += (cookie.httpOnly ? "#HttpOnly_" : "");
        text += (cookie.includeSubdomains ? "." : "") + cookie.domain;
        text += cookie.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
        text += cookie.path;
        text += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
        text += std::to_string(cookie.expires) + "\t" + cookie.name + "\t" + cookie.value + "\n";
    }
    return text;
}

bool WriteCookieJar(
    const std::filesystem::path& file, const std::vector<JarCookie>& cookies, std::string& error)
{
    if (!MakeFolder(file, error)) {
        return false;
    }
    const std::filesystem::path folder
        = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const std::string text = FormatCookieJar(cookies);
    std::string temporary = (folder / (file.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data()); // mode 0600
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const bool complete = written == text.size() && ::fsync(fd) == 0;
    const int writeErrno = errno;
    if (::close(fd) != 0 || !complete) {
        error = temporary + ": " + std::strerror(complete ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        error = file.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds wait)
{
    if (!MakeFolder(file, error_)) {
        return;
    }
    std::filesystem::path lockFile = file;
    lockFile += ".lock";
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        error_ = lockFile.string() + ": " + std::strerror(errno);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            error_ = lockFile.string() + ": "
                + (errno == EWOULDBLOCK ? std::string("held by another program") : std::strerror(errno));
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FileLock::~FileLock()
{
    if (fd_ >= 0) {
        ::close(fd_); // ends the lock
    }
}

bool SaveCookieChanges(const std::filesystem::path& file, const std::vector<JarCookie>& changes,
    std::int64_t now, std::string& error)
{
    const FileLock lock(file);
    if (!lock.Held()) {
        error = lock.Error();
        return false;
    }
    JarReading reading = ReadCookieJar(file, now);
    if (!reading.error.empty()) {
        error = reading.error;
        return false;
    }
    if (const std::function<void()>& hook = SaveBetweenReadAndWrite(); hook) {
        hook();
    }
    for (const JarCookie& cookie : changes) {
        MergeCookie(reading.cookies, cookie, now);
    }
    return WriteCookieJar(file, reading.cookies, error);
}

void SetSaveBetweenReadAndWriteHook(std::function<void()> hook)
{
    SaveBetweenReadAndWrite() = std::move(hook);
}

} // namespace kf
