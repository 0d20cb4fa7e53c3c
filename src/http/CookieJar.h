// The engine's cookies, kept as a browser keeps them: read from a Netscape cookies.txt file (the
// format curl, wget and the browsers' export tools share) at the start of a run, updated from the
// answers' Set-Cookie lines, sent only to the hosts they belong to, and written back whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

struct JarCookie {
    std::string domain; // lower case, without a leading dot
    bool includeSubdomains = false; // false: the domain's host only
    std::string path = "/";
    bool secure = false; // sent over https only
    bool httpOnly = false;
    std::int64_t expires = 0; // Unix seconds; 0: a session cookie, kept only while the process runs
    std::string name;
    std::string value;
};

// The most bytes a jar file may hold, the longest line and the most cookies a jar keeps.
inline constexpr std::uintmax_t kMaxJarFileBytes = 4u * 1024 * 1024;
inline constexpr std::size_t kMaxJarLineBytes = 16 * 1024;
inline constexpr std::size_t kMaxJarCookies = 3000;

struct JarReading {
    std::vector<JarCookie> cookies; // unexpired ones, in file order
    bool missing = false; // no file there: an empty jar
    std::string error; // why the file could not be read; empty when it was (or was missing)
};

// Reads a jar file. A file that is not a cookie jar as a whole (garbage, a line too long, too big,
// a folder, no permission) gives an error and no cookies.
JarReading ReadCookieJar(const std::filesystem::path& file, std::int64_t now);

// The jar's text: a header comment, then one line per cookie with an expiry (session cookies are
// not written).
std::string FormatCookieJar(const std::vector<JarCookie>& cookies);

// Writes the text to a temporary file beside `file` (mode 0600), then renames it over `file`;
// the folder is made with mode 0700 when missing. On failure the old file is untouched and
// `error` says why.
bool WriteCookieJar(
    const std::filesystem::path& file, const std::vector<JarCookie>& cookies, std::string& error);

// The parts of an http(s) address a cookie is matched against.
struct CookieTarget {
    bool secure = false;
    std::string host; // lower case
    std::string path = "/";
};
std::optional<CookieTarget> CookieTargetOf(std::string_view address);

// Whether the cookie is one the host may receive (its domain, or a subdomain when allowed).
bool CookieBelongsToHost(const JarCookie& cookie, std::string_view host);

// The cookie one Set-Cookie value makes for an answer from `target`; none when it is malformed,
// holds a byte no header may carry, or names a domain the host is not part of.
std::optional<JarCookie> ParseSetCookie(std::string_view value, const CookieTarget& target, std::int64_t now);

// Adds or replaces (same name, domain and path) a cookie; an expired one removes its match.
void MergeCookie(std::vector<JarCookie>& cookies, JarCookie cookie, std::int64_t now);

// The Cookie header value for a request to `target`: the matching unexpired cookies, longer paths
// first, "name=value" joined by "; ". Empty when none matches.
std::string CookieHeaderFor(
    const std::vector<JarCookie>& cookies, const CookieTarget& target, std::int64_t now);

// An expiry date as Set-Cookie writes it ("Thu, 31-Dec-37 23:55:55 GMT", "Sun, 06 Nov 1994
// 08:49:37 GMT"), in Unix seconds; none when it is no date.
std::optional<std::int64_t> ParseCookieDate(std::string_view text);

// One run's jar, shared by the run's threads: the file's cookies plus the session cookies this
// process received for the same file earlier.
class CookieJar {
public:
    // Reads the file; an unreadable one leaves the jar empty and is not written back.
    explicit CookieJar(std::filesystem::path file);

    // Empty unless the file could not be read: then the line that says why.
    const std::string& ReadError() const { return readError_; }
    const std::filesystem::path& File() const { return file_; }

    bool HoldsCookieFor(std::string_view address) const;
    std::string HeaderFor(std::string_view address) const;
    // Takes every Set-Cookie line of an answer from `address`.
    void Receive(std::string_view address, std::string_view headerText);
    std::vector<JarCookie> Cookies() const;

    // Writes the jar back whole and keeps its session cookies for the next run of this process.
    // False (with `error`) when it could not be written; nothing is written for a jar whose file
    // could not be read, or when there is no file.
    bool Save(std::string& error);

private:
    std::filesystem::path file_;
    std::string readError_;
    mutable std::mutex mutex_;
    std::vector<JarCookie> cookies_; // guarded by mutex_
};

// The current time in Unix seconds.
std::int64_t UnixNow();

} // namespace kf
