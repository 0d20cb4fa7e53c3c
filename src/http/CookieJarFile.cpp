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
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

#include "text/AsciiCase.h"
#include "text/ReplaceFile.h"

namespace kf {

namespace {

// Splits at every tab and keeps empty fields, so n tabs give n + 1 fields. "a\t\tb" gives "a", ""
// and "b", and an empty line gives one empty field.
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

// The whole text must be one integer that fits in 64 bits. from_chars takes an optional leading
// minus; "12x", "" or an overflowing number give none.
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
    // Fields are domain, subdomain flag, path, secure flag, expiry, name and value. The flag alone
    // sets includeSubdomains; a leading dot on the domain is only dropped, and the domain is
    // lowered. IsStorableCookie has the last word.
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

// A zero byte: no text file holds one, a binary file nearly always does.
bool HoldsBinaryBytes(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// A line in the shape of the format's cookie lines (seven fields, the flags TRUE or FALSE and a
// number for the expiry), whether or not the jar takes its cookie: a file that holds one is a
// cookie file, even when its only cookies are beyond the jar's rules.
bool LooksLikeCookieLine(std::string_view line)
{
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (line.starts_with(kHttpOnly)) {
        line.remove_prefix(kHttpOnly.size());
    }
    const std::vector<std::string_view> fields = SplitTabs(line);
    const auto flag = [](std::string_view field) { return field == "TRUE" || field == "FALSE"; };
    return fields.size() == 7 && flag(fields[1]) && flag(fields[3]) && !fields[4].empty()
        && fields[4].find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsJarHeader(std::string_view line)
{
    return line.starts_with("# Netscape HTTP Cookie File") || line.starts_with("# HTTP Cookie File");
}

// The inverse of ParseJarLine: the leading dot is written exactly when includeSubdomains holds.
// For example.com with subdomains, path /, not secure, expiry 100 and a=b, this gives
// ".example.com\tTRUE\t/\tFALSE\t100\ta\tb" and a line feed.
std::string FormatCookieLine(const JarCookie& cookie)
{
    std::string line = cookie.httpOnly ? "#HttpOnly_" : "";
    line += (cookie.includeSubdomains ? "." : "") + cookie.domain;
    line += cookie.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.expires) + "\t" + cookie.name + "\t" + cookie.value + "\n";
    return line;
}

// A session cookie of the file set again as a session cookie of this run: the run's lives in the
// process only, and the file keeps its own.
bool SessionKept(const JarCookie& inFile, const JarCookie& current)
{
    return inFile.expires == 0 && current.expires == 0;
}

using CookieKey = std::tuple<std::string_view, std::string_view, std::string_view>;
// A cookie's identity in the file is its name, domain and path. The key views the cookie's own
// strings, so it is valid only while that cookie lives.
CookieKey KeyOf(const JarCookie& cookie)
{
    return {cookie.name, cookie.domain, cookie.path};
}

// An empty function unless SetSaveBetweenReadAndWriteHook set one. SaveCookieChanges calls it
// after rereading the file under the lock and before merging, so a caller can act between that
// read and the write.
std::function<void()>& SaveBetweenReadAndWrite()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

// Any failure clears the bytes. A missing file sets missing with no error. The size is checked
// with fstat first, then again on the bytes actually read.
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
        // Example: with a limit of 100, a 40-byte file gets a 41-byte buffer; 40 bytes, then a
        // read of 0, end the loop. Had the file grown, filling 41 bytes resizes to min(82, 101) =
        // 82, and getting past 100 bytes is an error.
        text.resize(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            // A read cut short by a signal is retried. Any other failure keeps its message and
            // ends the loop as end of file does.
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

// Every line is kept, with its cookie if it has one, so JarFileText can later rewrite the file
// around its other lines. Blank lines and comments other than #HttpOnly_ ones pass without a
// warning, and only such comments can be the header. Over-long lines are never parsed and count as
// skipped.
JarReading ReadCookieJar(const std::filesystem::path& file, std::int64_t now)
{
    JarReading reading;
    const std::string text = ReadBounded(file, reading);
    int skipped = 0;
    int firstSkipped = 0;
    bool firstTooLong = false;
    bool header = false;
    bool cookieLines = false;
    std::size_t from = 0;
    int lineNumber = 0;
    while (from < text.size()) {
        auto end = text.find('\n', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        // The line is stored with its carriage return, so a rewrite puts back its own bytes; only
        // the view drops it. A final line feed makes no extra empty line, since from then equals
        // the size.
        JarLine& kept = reading.lines.emplace_back(JarLine {text.substr(from, end - from), std::nullopt});
        std::string_view line = kept.text;
        from = end + 1;
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const bool tooLong = line.size() > kMaxJarLineBytes;
        if (!tooLong
            && (line.find_first_not_of(" \t") == std::string_view::npos
                || (line.starts_with('#') && !line.starts_with("#HttpOnly_")))) {
            header = header || IsJarHeader(line);
            continue;
        }
        kept.cookie = tooLong ? std::nullopt : ParseJarLine(line);
        cookieLines = cookieLines || kept.cookie || LooksLikeCookieLine(line);
        if (!kept.cookie) {
            if (skipped++ == 0) {
                firstSkipped = lineNumber;
                firstTooLong = tooLong;
            }
            continue;
        }
        MergeCookie(reading.cookies, *kept.cookie, now);
    }
    if (skipped > 0) {
        reading.warning = SkippedLines(skipped, firstSkipped, firstTooLong);
    }
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    // A zero byte makes the file no cookie file outright. Otherwise a file that is not blank needs
    // a header or at least one cookie-shaped line. A missing or empty file is blank, so it is not
    // marked.
    reading.notCookieFile = HoldsBinaryBytes(text) || (!header && !cookieLines && !blank);
    return reading;
}

// Only cookies with a nonzero expiry are written, so session cookies never reach the file.
std::string FormatCookieJar(const std::vector<JarCookie>& cookies)
{
    std::string text
        = "# Netscape HTTP Cookie File\n# Written by Kestrelfind: the search engine's cookies.\n\n";
    for (const JarCookie& cookie : cookies) {
        if (cookie.expires != 0) {
            text += FormatCookieLine(cookie);
        }
    }
    return text;
}

// A blank file is written afresh. Otherwise each line is copied in order, but a cookie line is
// dropped when its cookie is gone, when it differs without having been set this run, or when it
// was set this run (unless both are session cookies). A second line with an already written key is
// dropped too. Example: a line with expiry 100 for a cookie set this run to 200 is dropped, and
// the new line is appended.
std::string JarFileText(const std::vector<JarLine>& lines, const std::vector<JarCookie>& cookies,
    const std::vector<JarCookie>& changes)
{
    const bool blank = std::all_of(lines.begin(), lines.end(),
        [](const JarLine& line) { return line.text.find_first_not_of(" \t\r") == std::string::npos; });
    if (blank) {
        return FormatCookieJar(cookies);
    }
    std::set<CookieKey> changed;
    for (const JarCookie& cookie : changes) {
        changed.insert(KeyOf(cookie));
    }
    std::map<CookieKey, const JarCookie*> current;
    for (const JarCookie& cookie : cookies) {
        current.emplace(KeyOf(cookie), &cookie);
    }
    // A cookie line stays where it is while the cookie is the one it holds and was not set again.
    std::set<CookieKey> written;
    std::string text;
    for (const JarLine& line : lines) {
        if (line.cookie) {
            const CookieKey key = KeyOf(*line.cookie);
            const auto now = current.find(key);
            const bool held = now != current.end()
                && (changed.contains(key) ? SessionKept(*line.cookie, *now->second)
                                          : *now->second == *line.cookie);
            if (!held || !written.insert(key).second) {
                continue;
            }
        }
        text += line.text;
        text += '\n';
    }
    // A cookie whose line was dropped above is not in written, so it lands here with its current
    // values.
    for (const JarCookie& cookie : cookies) {
        if (cookie.expires != 0 && !written.contains(KeyOf(cookie))) {
            text += FormatCookieLine(cookie);
        }
    }
    return text;
}

// Replaces the whole file with FormatCookieJar's text, so none of the file's other lines survive.
bool WriteCookieJar(
    const std::filesystem::path& file, const std::vector<JarCookie>& cookies, std::string& error)
{
    return ReplaceFileWith(file, FormatCookieJar(cookies), error);
}

// The lock is taken on a separate file, the jar's name plus .lock, created 0600 without following
// a link, so the jar itself can be replaced while the lock is held. Folders are made first. A
// non-blocking flock is retried every 10 ms until wait has passed.
FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds wait)
{
    if (!MakePrivateFolders(file.parent_path().empty() ? "." : file.parent_path(), error_)) {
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

// Closing the descriptor releases the flock.
FileLock::~FileLock()
{
    if (fd_ >= 0) {
        ::close(fd_); // ends the lock
    }
}

// The file is read again under the lock, not taken from the constructor's reading, so cookies
// other programs saved meanwhile stay. The run's changes are then merged in order and the lines
// are rebuilt. An unreadable file, a file that is no cookie file, or a result that is too large
// each return false and leave the file as it was.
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
    if (reading.notCookieFile) {
        error = file.string() + " is no cookie file; it is not written";
        return false;
    }
    if (const std::function<void()>& hook = SaveBetweenReadAndWrite(); hook) {
        hook();
    }
    for (const JarCookie& cookie : changes) {
        MergeCookie(reading.cookies, cookie, now);
    }
    const std::string text = JarFileText(reading.lines, reading.cookies, changes);
    // The size is checked on the finished text, since merging and appending can take a file that
    // was within the limit past it.
    if (text.size() > kMaxJarFileBytes) {
        error = file.string() + ": would be larger than " + std::to_string(kMaxJarFileBytes) + " bytes";
        return false;
    }
    return ReplaceFileWith(file, text, error);
}

void SetSaveBetweenReadAndWriteHook(std::function<void()> hook)
{
    SaveBetweenReadAndWrite() = std::move(hook);
}

} // namespace kf
