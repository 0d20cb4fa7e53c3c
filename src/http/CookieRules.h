// The rules every cookie of the jar follows, whether it comes from a Set-Cookie line, a line of the
// jar file or the check window's cookie store: what is accepted, the limits, the eviction when the
// jar is full, and which host gets which cookie.
#pragma once

#include <cstdint>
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

    friend bool operator==(const JarCookie&, const JarCookie&) = default;
};

// The limits of one cookie and of the jar, the same for every way a cookie comes in (the ones
// browsers keep): name and value together, the path, the cookies of one domain and of the jar.
inline constexpr std::size_t kMaxCookieBytes = 4096;
inline constexpr std::size_t kMaxCookiePathBytes = 1024;
inline constexpr std::size_t kMaxCookiesPerDomain = 50;
inline constexpr std::size_t kMaxJarCookies = 3000;

// Whether the jar keeps the cookie: a domain that is a host name (or an address literal) and not a
// public suffix for a cookie of its subdomains, a path starting with "/", a name and a value of
// printable ASCII without ";" within the limits, an expiry not before the epoch. Every cookie the
// jar takes passes here, so every cookie it writes is one its reader takes back.
bool IsStorableCookie(const JarCookie& cookie);

// The parts of an http(s) address a cookie is matched against.
struct CookieTarget {
    bool secure = false;
    std::string host; // lower case; an IPv6 literal in brackets
    std::string path = "/";
};
std::optional<CookieTarget> CookieTargetOf(std::string_view address);

// Whether the cookie is one the host may receive (its domain, or a subdomain when allowed).
bool CookieBelongsToHost(const JarCookie& cookie, std::string_view host);

// The text without the spaces and tabs around it, as a header's parts are read.
std::string_view TrimSpacesAndTabs(std::string_view text);

// The cookie one Set-Cookie value makes for an answer from `target`; none when it is malformed,
// holds a byte no header may carry, is past the limits, or names a domain the host is not part of
// or a public suffix.
std::optional<JarCookie> ParseSetCookie(std::string_view value, const CookieTarget& target, std::int64_t now);

// Adds or replaces (same name, domain and path) a cookie, which becomes the most recently set one;
// an expired one removes its match, one the jar does not keep changes nothing. When its domain or
// the jar is full, the expired cookies go first, then the least recently set of its domain or of
// the jar: the newest cookie always gets in.
void MergeCookie(std::vector<JarCookie>& cookies, JarCookie cookie, std::int64_t now);

// How far a cookie set again may move its expiry and still count as the one the jar file holds,
// and how far ahead the stored expiry must then be. Engines set their visitor cookie again with
// an expiry a year from now on many answers: rewriting (and syncing) the file for a few seconds of
// a year is no change worth the disk's time. The stored expiry is never more than the slack behind
// the newest one a server gave, and only a cookie with more than a day left gets any slack, so at
// most a minute of a long life is lost; a shorter-lived cookie is always written.
inline constexpr std::int64_t kExpirySlackSeconds = 60;
inline constexpr std::int64_t kExpirySlackHorizonSeconds = 24 * 60 * 60;

// Whether `received` is the cookie the jar file holds as `stored`: the same name, domain, path,
// value and flags, and the same expiry, or both expiries within kExpirySlackSeconds of each other
// with the stored one more than kExpirySlackHorizonSeconds after `now`.
bool SameAsStored(const JarCookie& stored, const JarCookie& received, std::int64_t now);

// Whether the run's changes, applied in order to the cookies read from the jar file, change what
// the file holds (its cookies with an expiry; session cookies are never written): a cookie
// added, removed (expired, or evicted from a full jar) or not SameAsStored. The order of the
// cookies (which are the least recently set) is not counted: a cookie set again unchanged keeps
// its place in the file.
bool ChangesJarFile(
    const std::vector<JarCookie>& stored, const std::vector<JarCookie>& changes, std::int64_t now);

// The Cookie header value for a request to `target`: the matching unexpired cookies, longer paths
// first, "name=value" joined by "; ". Empty when none matches.
std::string CookieHeaderFor(
    const std::vector<JarCookie>& cookies, const CookieTarget& target, std::int64_t now);

// The longest life a cookie gets, counted from when it is set (400 days, as current browsers
// cap it): a Max-Age or an Expires further away gives this life.
inline constexpr std::int64_t kMaxCookieLifeSeconds = 400LL * 24 * 60 * 60;

// The last moment a date of four-digit year names (9999-12-31 23:59:59): ParseCookieDate gives one
// second after it for a date whose year is too large to read.
inline constexpr std::int64_t kLastCookieDate = 253402300799;

// Whether a Max-Age value is one a browser takes: digits, with a "-" before them or not.
bool IsMaxAge(std::string_view text);

// A cookie's expiry set at `now` from its Max-Age value (which wins) or its Expires moment: 1
// (long past: the cookie is removed) for a Max-Age of 0 or less or a moment past, 0 (a session
// cookie) for neither, and never more than kMaxCookieLifeSeconds after `now`: a Max-Age of more
// digits than a number holds gives that life too.
std::int64_t CookieExpiry(
    std::optional<std::string_view> maxAge, std::optional<std::int64_t> expires, std::int64_t now);

// An expiry date as Set-Cookie writes it ("Thu, 31-Dec-37 23:55:55 GMT", "Sun, 06 Nov 1994
// 08:49:37 GMT"), in Unix seconds; none when it is no date. A year of more than four digits gives
// kLastCookieDate + 1.
std::optional<std::int64_t> ParseCookieDate(std::string_view text);

// Whether the cookie's expiry has passed (never for a session cookie).
bool Expired(const JarCookie& cookie, std::int64_t now);

// The current time in Unix seconds.
std::int64_t UnixNow();

} // namespace kf
