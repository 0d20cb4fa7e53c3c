// The cookie rules: what the jar keeps, Set-Cookie's rules, the eviction of a full jar and the
// matching that keeps every cookie to its own host.
#include "http/CookieRules.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <tuple>

#include "http/PublicSuffix.h"
#include "http/WebAddress.h"
#include "text/AsciiCase.h"

namespace kf {

// Only spaces and tabs are dropped, never other whitespace: "  a b\t" gives "a b"; an all-blank
// text gives an empty view.
std::string_view TrimSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

namespace {

// A name or value that can go into a Cookie header as it is: printable ASCII without ";".
bool IsHeaderSafe(std::string_view text)
{
    // The range keeps out control bytes, DEL and every byte from 0x80 on, whether char is signed
    // or not; an empty text passes.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != ';'; });
}

bool IsCookieName(std::string_view name)
{
    // Besides the header-safe bytes, a name may hold no space, "=", "," or tab, and must not be
    // empty.
    return !name.empty() && IsHeaderSafe(name) && name.find_first_of(" =,\t") == std::string_view::npos;
}

bool IsBracketedIpv6(std::string_view host)
{
    // "[]" fails on size; inside the brackets only lower-case hex digits, ":" and "." are allowed,
    // with no further check of the address's shape.
    return host.size() > 2 && host.front() == '[' && host.back() == ']'
        && std::all_of(host.begin() + 1, host.end() - 1,
            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'; });
}

// A lower-case host name without empty labels, or an address literal.
bool IsHostName(std::string_view host)
{
    // Tested first, since "[" and ":" would fail the host-name characters below.
    if (IsBracketedIpv6(host)) {
        return true;
    }
    // Upper case fails here, so a host must be lower-cased before this test; a dotted IPv4 literal
    // passes as digits and dots.
    return !host.empty() && host.size() <= 253 && host.front() != '.'
        && host.find("..") == std::string_view::npos && std::all_of(host.begin(), host.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
           });
}

bool DomainMatches(std::string_view host, std::string_view domain)
{
    // Equality is the only way an address literal matches. Otherwise, for example, host
    // "a.example.com" and domain "example.com" match because the byte before the suffix is ".";
    // "badexample.com" does not.
    if (host == domain) {
        return true;
    }
    return !IsAddressLiteral(host) && host.size() > domain.size() && host.ends_with(domain)
        && host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    // "/a" matches "/a" and "/a/b" but not "/ab"; a cookie path "/a/" matches "/a/b" through its
    // own slash.
    if (!requestPath.starts_with(cookiePath)) {
        return false;
    }
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/')
        || requestPath[cookiePath.size()] == '/';
}

// The default path of a cookie: the request path up to its last "/" (not included), or "/".
std::string DefaultPath(std::string_view requestPath)
{
    // "/a/b" gives "/a"; "/a" (last slash at 0), "" and "a" give "/".
    const auto slash = requestPath.rfind('/');
    if (requestPath.empty() || requestPath[0] != '/' || slash == 0 || slash == std::string_view::npos) {
        return "/";
    }
    return std::string(requestPath.substr(0, slash));
}

std::optional<std::int64_t> ParseInteger(std::string_view text)
{
    // At most 18 characters, so at most 18 digits: value * 10 + digit stays below the int64 limit.
    // A leading "+" or any non-digit fails.
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
        if (text.empty()) {
            return std::nullopt;
        }
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Only the first three letters count, in any case, so "November" and "NOV" both give 10; the index
// is zero-based, as tm_mon wants.
int MonthOf(std::string_view word)
{
    static constexpr std::array<std::string_view, 12> kMonths
        = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3) {
        return -1;
    }
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (ascii::EqualsIgnoringCase(word.substr(0, 3), kMonths[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

std::int64_t UnixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Tokens are split at spaces, tabs, ",", "-" and "/" and may come in any order; the first of each
// kind wins.
std::optional<std::int64_t> ParseCookieDate(std::string_view text)
{
    // The tokens of the date in any order, as browsers read it: a time, a day, a month, a year.
    int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::strchr(" \t,-/", text[i]) != nullptr) {
            ++i;
        }
        std::size_t end = i;
        while (end < text.size() && std::strchr(" \t,-/", text[end]) == nullptr) {
            ++end;
        }
        const std::string_view token = text.substr(i, end - i);
        i = end;
        if (token.empty()) {
            continue;
        }
        // The first token with ":" must scan as three numbers of up to two digits, or the whole
        // date is refused.
        if (hour < 0 && token.find(':') != std::string_view::npos) {
            if (std::sscanf(std::string(token).c_str(), "%2d:%2d:%2d", &hour, &minute, &second) != 3) {
                return std::nullopt;
            }
            continue;
        }
        // More than four digits: the year counts as 10000 and is later given kLastCookieDate + 1.
        if (token.size() > 4 && token.find_first_not_of("0123456789") == std::string_view::npos) {
            if (year < 0) {
                year = 10000; // a year too large to read: past any date written with four digits
            }
            continue;
        }
        // Tokens never hold "-" here, because it is a separator. A number of one or two digits
        // fills the day first, then the year: in "Sun, 06 Nov 1994 08:49:37 GMT", 06 is the day
        // and 1994 the year; in "31-Dec-37", 31 is the day and 37 the year.
        if (const auto number = ParseInteger(token); number && token.size() <= 4) {
            if (day < 0 && token.size() <= 2) {
                day = static_cast<int>(*number);
            } else if (year < 0) {
                year = static_cast<int>(*number);
            }
            continue;
        }
        // A word that names no month leaves month at -1, so "Thu" does not stop a later "Nov" from
        // setting it.
        if (month < 0) {
            month = MonthOf(token);
        }
    }
    // Two-digit years are read as 2000 to 2069 for 0 to 69 and 1900 to 1999 for 70 to 99: 37 gives
    // 2037, 94 gives 1994.
    if (year >= 0 && year < 70) {
        year += 2000;
    } else if (year >= 70 && year < 100) {
        year += 1900;
    }
    // Every part must be present and in range, and a year before 1601 is refused.
    if (day < 1 || day > 31 || month < 0 || year < 1601 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59) {
        return std::nullopt;
    }
    if (year > 9999) {
        return kLastCookieDate + 1;
    }
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC.
    return static_cast<std::int64_t>(timegm(&parts));
}

bool IsMaxAge(std::string_view text)
{
    // Only one leading "-" is allowed; "-" alone, "" and "+5" fail.
    text.remove_prefix(text.starts_with('-') ? 1 : 0);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::int64_t CookieExpiry(
    std::optional<std::string_view> maxAge, std::optional<std::int64_t> expires, std::int64_t now)
{
    const std::int64_t latest = now + kMaxCookieLifeSeconds;
    if (maxAge && IsMaxAge(*maxAge)) {
        // "-5", "0" and "000" all give a life of zero or less.
        if (maxAge->starts_with('-') || maxAge->find_first_not_of('0') == std::string_view::npos) {
            return 1; // a life of 0 or less: long past, the cookie is removed
        }
        // More digits than a number holds is a life longer than any: the longest.
        const std::optional<std::int64_t> seconds = ParseInteger(*maxAge);
        // With now 1000, "60" gives 1060. A value ParseInteger cannot hold (over 18 characters) or
        // one past the cap gives the latest expiry.
        return seconds && *seconds < kMaxCookieLifeSeconds ? now + *seconds : latest;
    }
    if (expires) {
        // A past or epoch Expires becomes 1 (expired); one more than 400 days away becomes the
        // latest. The max with 1 keeps the clamp range valid.
        return std::clamp<std::int64_t>(*expires, 1, std::max<std::int64_t>(latest, 1));
    }
    return 0;
}

bool Expired(const JarCookie& cookie, std::int64_t now)
{
    // An expiry equal to now already counts as expired.
    return cookie.expires != 0 && cookie.expires <= now;
}

bool IsStorableCookie(const JarCookie& cookie)
{
    // A public suffix is refused only for a cookie of its subdomains; a host-only cookie on such a
    // name is kept, which matches ApplyDomain.
    return IsHostName(cookie.domain) && !(cookie.includeSubdomains && IsPublicSuffix(cookie.domain))
        && cookie.path.starts_with('/') && cookie.path.size() <= kMaxCookiePathBytes
        && IsHeaderSafe(cookie.path) && IsCookieName(cookie.name) && IsHeaderSafe(cookie.value)
        && cookie.name.size() + cookie.value.size() <= kMaxCookieBytes && cookie.expires >= 0;
}

std::optional<CookieTarget> CookieTargetOf(std::string_view address)
{
    // A user name before the host is never the engine's own address: no cookie goes there.
    std::optional<WebAddress> parsed = ParseWebAddress(address);
    // A host that fails IsHostName gives no target, so cookies are neither set from nor sent to
    // it.
    if (!parsed || parsed->userInfo || !IsHostName(parsed->host)) {
        return std::nullopt;
    }
    CookieTarget target;
    target.secure = parsed->Secure();
    target.host = std::move(parsed->host);
    target.path = std::move(parsed->path);
    return target;
}

bool CookieBelongsToHost(const JarCookie& cookie, std::string_view host)
{
    // Stored domains are lower case, so the host is lowered before comparing.
    const std::string lower = ascii::LowerAscii(host);
    return cookie.includeSubdomains ? DomainMatches(lower, cookie.domain) : lower == cookie.domain;
}

namespace {

// The Domain attribute's effect on a cookie from `host`: false when it must be refused. A public
// suffix is taken only as the host's own name, and then for the host alone.
bool ApplyDomain(JarCookie& cookie, std::string_view data, std::string_view host)
{
    // One leading dot is dropped. With host "a.example.com", ".Example.com" becomes "example.com"
    // and is taken for the subdomains too; "other.com" fails, and then ParseSetCookie refuses the
    // whole cookie.
    std::string domain = ascii::LowerAscii(data.starts_with('.') ? data.substr(1) : data);
    if (!IsHostName(domain) || !DomainMatches(host, domain)) {
        return false;
    }
    if (IsPublicSuffix(domain)) {
        // A suffix equal to the host leaves the cookie host-only, as ParseSetCookie set it.
        return domain == host;
    }
    cookie.domain = std::move(domain);
    cookie.includeSubdomains = true;
    return true;
}

} // namespace

std::optional<JarCookie> ParseSetCookie(std::string_view value, const CookieTarget& target, std::int64_t now)
{
    const auto semicolon = value.find(';');
    const std::string_view pair = value.substr(0, semicolon);
    // Without "=" in the first part there is no cookie; name and value are checked only later, by
    // IsStorableCookie.
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    JarCookie cookie;
    cookie.name = std::string(TrimSpacesAndTabs(pair.substr(0, equals)));
    cookie.value = std::string(TrimSpacesAndTabs(pair.substr(equals + 1)));
    // Without attributes the cookie is host-only, with the request's default path.
    cookie.domain = target.host;
    cookie.path = DefaultPath(target.path);
    std::optional<std::string_view> maxAge;
    std::optional<std::int64_t> expires;
    std::string_view attributes
        = semicolon == std::string_view::npos ? std::string_view {} : value.substr(semicolon + 1);
    // Attribute names are read in any case and their values trimmed. A later Path, Max-Age or
    // Expires replaces an earlier one, an invalid one is ignored, and unknown attributes are
    // skipped.
    while (!attributes.empty()) {
        const auto next = attributes.find(';');
        const std::string_view attribute = attributes.substr(0, next);
        attributes = next == std::string_view::npos ? std::string_view {} : attributes.substr(next + 1);
        const auto sign = attribute.find('=');
        const std::string_view name = TrimSpacesAndTabs(attribute.substr(0, sign));
        const std::string_view data = sign == std::string_view::npos
            ? std::string_view {}
            : TrimSpacesAndTabs(attribute.substr(sign + 1));
        if (ascii::EqualsIgnoringCase(name, "domain") && !data.empty()) {
            if (!ApplyDomain(cookie, data, target.host)) {
                return std::nullopt;
            }
        } else if (ascii::EqualsIgnoringCase(name, "path") && data.starts_with('/') && IsHeaderSafe(data)) {
            cookie.path = std::string(data);
        } else if (ascii::EqualsIgnoringCase(name, "max-age")) {
            if (IsMaxAge(data)) {
                maxAge = data;
            }
        } else if (ascii::EqualsIgnoringCase(name, "expires")) {
            if (const auto date = ParseCookieDate(data)) {
                expires = date;
            }
        } else if (ascii::EqualsIgnoringCase(name, "secure")) {
            cookie.secure = true;
        } else if (ascii::EqualsIgnoringCase(name, "httponly")) {
            cookie.httpOnly = true;
        }
    }
    // Max-Age wins over Expires whatever their order in the header.
    cookie.expires = CookieExpiry(maxAge, expires, now);
    if (!IsStorableCookie(cookie)) {
        return std::nullopt;
    }
    return cookie;
}

void MergeCookie(std::vector<JarCookie>& cookies, JarCookie cookie, std::int64_t now)
{
    // A cookie the jar does not keep removes nothing, even when it has expired.
    if (!IsStorableCookie(cookie)) {
        return;
    }
    const auto same = std::find_if(cookies.begin(), cookies.end(), [&](const JarCookie& kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
    });
    if (same != cookies.end()) {
        // Erasing and then appending keeps the vector ordered from least to most recently set,
        // which the eviction below relies on.
        cookies.erase(same); // a replaced cookie becomes the most recently set
    }
    if (Expired(cookie, now)) {
        return;
    }
    const auto ofDomain = [&](const JarCookie& kept) { return kept.domain == cookie.domain; };
    // Expired cookies are swept only when a limit is reached.
    if (static_cast<std::size_t>(std::count_if(cookies.begin(), cookies.end(), ofDomain))
            >= kMaxCookiesPerDomain
        || cookies.size() >= kMaxJarCookies) {
        std::erase_if(cookies, [&](const JarCookie& kept) { return Expired(kept, now); });
    }
    if (static_cast<std::size_t>(std::count_if(cookies.begin(), cookies.end(), ofDomain))
        >= kMaxCookiesPerDomain) {
        // The first cookie of the domain is its least recently set; removing it brings the domain
        // under kMaxCookiesPerDomain.
        cookies.erase(std::find_if(cookies.begin(), cookies.end(), ofDomain));
    }
    // Checked after the domain's eviction, which may already have freed a place.
    if (cookies.size() >= kMaxJarCookies) {
        cookies.erase(cookies.begin());
    }
    cookies.push_back(std::move(cookie));
}

bool SameAsStored(const JarCookie& stored, const JarCookie& received, std::int64_t now)
{
    const auto identity = [](const JarCookie& c) {
        // Everything but the expiry must be equal.
        return std::tie(c.name, c.domain, c.path, c.value, c.includeSubdomains, c.secure, c.httpOnly);
    };
    if (identity(stored) != identity(received)) {
        return false;
    }
    if (stored.expires == received.expires) {
        return true;
    }
    if (stored.expires == 0 || received.expires == 0) {
        return false; // a session cookie made persistent, or the other way round
    }
    // A stored expiry 400 days ahead and a new one 30 seconds later differ by 30: the same cookie.
    // With only 12 hours left the change is written.
    const std::int64_t moved = received.expires - stored.expires;
    return moved >= -kExpirySlackSeconds && moved <= kExpirySlackSeconds
        && stored.expires - now > kExpirySlackHorizonSeconds;
}

bool ChangesJarFile(
    const std::vector<JarCookie>& stored, const std::vector<JarCookie>& changes, std::int64_t now)
{
    if (changes.empty()) {
        return false;
    }
    // The changes are replayed on a copy through MergeCookie, so evictions and removals happen
    // here exactly as in a save.
    std::vector<JarCookie> after = stored;
    for (const JarCookie& cookie : changes) {
        MergeCookie(after, cookie, now);
    }
    using Key = std::tuple<std::string_view, std::string_view, std::string_view>;
    const auto keyOf = [](const JarCookie& c) { return Key {c.name, c.domain, c.path}; };
    // The keys are views into `stored`, which outlives the map; for a repeated key emplace keeps
    // the first cookie.
    std::map<Key, const JarCookie*> written;
    for (const JarCookie& cookie : stored) {
        if (cookie.expires != 0) {
            written.emplace(keyOf(cookie), &cookie);
        }
    }
    std::size_t kept = 0;
    // Every persistent cookie after the merge must match a written one; session cookies are never
    // written, so they are skipped.
    for (const JarCookie& cookie : after) {
        if (cookie.expires == 0) {
            continue;
        }
        const auto match = written.find(keyOf(cookie));
        if (match == written.end() || !SameAsStored(*match->second, cookie, now)) {
            return true;
        }
        ++kept;
    }
    // Fewer matches than written cookies means one was removed: with three stored and one expired
    // by a change, 2 differs from 3.
    return kept != written.size();
}

std::string CookieHeaderFor(
    const std::vector<JarCookie>& cookies, const CookieTarget& target, std::int64_t now)
{
    std::vector<const JarCookie*> matching;
    for (const JarCookie& cookie : cookies) {
        if (!Expired(cookie, now) && CookieBelongsToHost(cookie, target.host)
            && PathMatches(target.path, cookie.path) && (!cookie.secure || target.secure)) {
            matching.push_back(&cookie);
        }
    }
    // The sort is stable, so cookies with paths of equal length keep their order of setting.
    std::stable_sort(matching.begin(), matching.end(),
        [](const JarCookie* a, const JarCookie* b) { return a->path.size() > b->path.size(); });
    std::string header;
    for (const JarCookie* cookie : matching) {
        if (!header.empty()) {
            header += "; ";
        }
        // Names and values are joined without escaping; IsStorableCookie has already kept ";" and
        // control bytes out of them.
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

} // namespace kf
