// The cookie jar: the Netscape cookies.txt format, Set-Cookie's rules and the matching that keeps
// every cookie to its own host.
#include "http/CookieJar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <system_error>

namespace kf {

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// A name or value that can go into a Cookie header as it is: printable ASCII without ";".
bool IsHeaderSafe(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != ';'; });
}

bool IsCookieName(std::string_view name)
{
    return !name.empty() && IsHeaderSafe(name) && name.find_first_of(" =,\t") == std::string_view::npos;
}

bool IsHostName(std::string_view host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
}

bool IsIpAddress(std::string_view host)
{
    return !host.empty()
        && std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool DomainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain) {
        return true;
    }
    return !IsIpAddress(host) && host.size() > domain.size() && host.ends_with(domain)
        && host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (!requestPath.starts_with(cookiePath)) {
        return false;
    }
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/')
        || requestPath[cookiePath.size()] == '/';
}

// The default path of a cookie: the request path up to its last "/" (not included), or "/".
std::string DefaultPath(std::string_view requestPath)
{
    const auto slash = requestPath.rfind('/');
    if (requestPath.empty() || requestPath[0] != '/' || slash == 0 || slash == std::string_view::npos) {
        return "/";
    }
    return std::string(requestPath.substr(0, slash));
}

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

std::optional<std::int64_t> ParseInteger(std::string_view text)
{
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

// One line of a jar file; none when it is no cookie line.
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
    cookie.domain = LowerAscii(domain);
    const auto expires = ParseInteger(fields[4]);
    const bool flagsValid
        = (fields[1] == "TRUE" || fields[1] == "FALSE") && (fields[3] == "TRUE" || fields[3] == "FALSE");
    if (!IsHostName(cookie.domain) || !flagsValid || !fields[2].starts_with('/') || !IsHeaderSafe(fields[2])
        || !expires || *expires < 0 || !IsCookieName(fields[5]) || !IsHeaderSafe(fields[6])) {
        return std::nullopt;
    }
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = std::string(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = *expires;
    cookie.name = std::string(fields[5]);
    cookie.value = std::string(fields[6]);
    return cookie;
}

bool Expired(const JarCookie& cookie, std::int64_t now)
{
    return cookie.expires != 0 && cookie.expires <= now;
}

int MonthOf(std::string_view word)
{
    static constexpr std::array<std::string_view, 12> kMonths
        = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3) {
        return -1;
    }
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (EqualsIgnoringCase(word.substr(0, 3), kMonths[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The session cookies this process holds for each jar file, so that they outlive one run.
std::mutex sessionMutex;
std::map<std::string, std::vector<JarCookie>>& SessionCookies()
{
    static std::map<std::string, std::vector<JarCookie>> cookies;
    return cookies;
}

} // namespace

std::int64_t UnixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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
        if (hour < 0 && token.find(':') != std::string_view::npos) {
            if (std::sscanf(std::string(token).c_str(), "%2d:%2d:%2d", &hour, &minute, &second) != 3) {
                return std::nullopt;
            }
            continue;
        }
        if (const auto number = ParseInteger(token); number && token.size() <= 4) {
            if (day < 0 && token.size() <= 2) {
                day = static_cast<int>(*number);
            } else if (year < 0) {
                year = static_cast<int>(*number);
            }
            continue;
        }
        if (month < 0) {
            month = MonthOf(token);
        }
    }
    if (year >= 0 && year < 70) {
        year += 2000;
    } else if (year >= 70 && year < 100) {
        year += 1900;
    }
    if (day < 1 || day > 31 || month < 0 || year < 1601 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59) {
        return std::nullopt;
    }
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&parts));
}

std::optional<CookieTarget> CookieTargetOf(std::string_view address)
{
    CookieTarget target;
    if (StartsWithIgnoringCase(address, "https://")) {
        target.secure = true;
        address.remove_prefix(8);
    } else if (StartsWithIgnoringCase(address, "http://")) {
        address.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    const auto authorityEnd = address.find_first_of("/?#");
    std::string_view authority = address.substr(0, authorityEnd);
    if (authority.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    target.host = LowerAscii(authority.substr(0, authority.find(':')));
    if (!IsHostName(target.host)) {
        return std::nullopt;
    }
    if (authorityEnd != std::string_view::npos && address[authorityEnd] == '/') {
        const std::string_view rest = address.substr(authorityEnd);
        target.path = std::string(rest.substr(0, rest.find_first_of("?#")));
    }
    return target;
}

bool CookieBelongsToHost(const JarCookie& cookie, std::string_view host)
{
    const std::string lower = LowerAscii(host);
    return cookie.includeSubdomains ? DomainMatches(lower, cookie.domain) : lower == cookie.domain;
}

std::optional<JarCookie> ParseSetCookie(std::string_view value, const CookieTarget& target, std::int64_t now)
{
    const auto semicolon = value.find(';');
    const std::string_view pair = value.substr(0, semicolon);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    JarCookie cookie;
    cookie.name = std::string(Trim(pair.substr(0, equals)));
    cookie.value = std::string(Trim(pair.substr(equals + 1)));
    if (!IsCookieName(cookie.name) || !IsHeaderSafe(cookie.value)) {
        return std::nullopt;
    }
    cookie.domain = target.host;
    cookie.path = DefaultPath(target.path);
    std::optional<std::int64_t> maxAge;
    std::optional<std::int64_t> expires;
    std::string_view attributes
        = semicolon == std::string_view::npos ? std::string_view {} : value.substr(semicolon + 1);
    while (!attributes.empty()) {
        const auto next = attributes.find(';');
        const std::string_view attribute = attributes.substr(0, next);
        attributes = next == std::string_view::npos ? std::string_view {} : attributes.substr(next + 1);
        const auto sign = attribute.find('=');
        const std::string_view name = Trim(attribute.substr(0, sign));
        const std::string_view data
            = sign == std::string_view::npos ? std::string_view {} : Trim(attribute.substr(sign + 1));
        if (EqualsIgnoringCase(name, "domain") && !data.empty()) {
            std::string domain = LowerAscii(data.starts_with('.') ? data.substr(1) : data);
            // A domain the answering host is not part of, or a bare top-level name, is refused.
            if (!IsHostName(domain) || !DomainMatches(target.host, domain)
                || (domain != target.host && domain.find('.') == std::string::npos)) {
                return std::nullopt;
            }
            cookie.domain = std::move(domain);
            cookie.includeSubdomains = true;
        } else if (EqualsIgnoringCase(name, "path") && data.starts_with('/') && IsHeaderSafe(data)) {
            cookie.path = std::string(data);
        } else if (EqualsIgnoringCase(name, "max-age")) {
            if (const auto seconds = ParseInteger(data)) {
                maxAge = seconds;
            }
        } else if (EqualsIgnoringCase(name, "expires")) {
            expires = ParseCookieDate(data);
        } else if (EqualsIgnoringCase(name, "secure")) {
            cookie.secure = true;
        } else if (EqualsIgnoringCase(name, "httponly")) {
            cookie.httpOnly = true;
        }
    }
    constexpr std::int64_t kFarFuture = 253402300799; // 9999-12-31
    if (maxAge) {
        cookie.expires = *maxAge <= 0 ? 1 : std::min(now + *maxAge, kFarFuture);
    } else if (expires) {
        cookie.expires = std::clamp<std::int64_t>(*expires, 1, kFarFuture);
    }
    return cookie;
}

void MergeCookie(std::vector<JarCookie>& cookies, JarCookie cookie, std::int64_t now)
{
    const auto same = std::find_if(cookies.begin(), cookies.end(), [&](const JarCookie& kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
    });
    if (Expired(cookie, now)) {
        if (same != cookies.end()) {
            cookies.erase(same);
        }
        return;
    }
    if (same != cookies.end()) {
        *same = std::move(cookie);
    } else if (cookies.size() < kMaxJarCookies) {
        cookies.push_back(std::move(cookie));
    }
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
    std::stable_sort(matching.begin(), matching.end(),
        [](const JarCookie* a, const JarCookie* b) { return a->path.size() > b->path.size(); });
    std::string header;
    for (const JarCookie* cookie : matching) {
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

JarReading ReadCookieJar(const std::filesystem::path& file, std::int64_t now)
{
    JarReading reading;
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        reading.missing = true;
        return reading;
    }
    if (error) {
        reading.error = error.message();
        return reading;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        reading.error = "not a regular file";
        return reading;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reading.error = std::strerror(errno);
        return reading;
    }
    std::string text;
    text.resize(kMaxJarFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        reading.error = "read error";
        return reading;
    }
    if (text.size() > kMaxJarFileBytes) {
        reading.error = "larger than " + std::to_string(kMaxJarFileBytes) + " bytes";
        return reading;
    }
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
        if (line.size() > kMaxJarLineBytes) {
            reading.error = "line " + std::to_string(lineNumber) + " is too long";
            reading.cookies.clear();
            return reading;
        }
        if (Trim(line).empty() || (line.starts_with('#') && !line.starts_with("#HttpOnly_"))) {
            continue;
        }
        std::optional<JarCookie> cookie = ParseJarLine(line);
        if (!cookie) {
            reading.error = "line " + std::to_string(lineNumber) + " is not a cookie";
            reading.cookies.clear();
            return reading;
        }
        MergeCookie(reading.cookies, std::move(*cookie), now);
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
    const std::filesystem::path folder
        = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::error_code code;
    if (!std::filesystem::exists(folder, code)) {
        std::filesystem::create_directories(folder, code);
        if (code) {
            error = folder.string() + ": " + code.message();
            return false;
        }
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, code);
    }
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

CookieJar::CookieJar(std::filesystem::path file)
    : file_(std::move(file))
{
    const std::int64_t now = UnixNow();
    if (!file_.empty()) {
        JarReading reading = ReadCookieJar(file_, now);
        readError_ = std::move(reading.error);
        cookies_ = std::move(reading.cookies);
    }
    const std::lock_guard lock(sessionMutex);
    const auto session = SessionCookies().find(file_.string());
    if (session != SessionCookies().end()) {
        for (const JarCookie& cookie : session->second) {
            MergeCookie(cookies_, cookie, now);
        }
    }
}

bool CookieJar::HoldsCookieFor(std::string_view address) const
{
    const auto target = CookieTargetOf(address);
    const std::lock_guard lock(mutex_);
    return target && std::any_of(cookies_.begin(), cookies_.end(), [&](const JarCookie& cookie) {
        return CookieBelongsToHost(cookie, target->host);
    });
}

std::string CookieJar::HeaderFor(std::string_view address) const
{
    const auto target = CookieTargetOf(address);
    if (!target) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    return CookieHeaderFor(cookies_, *target, UnixNow());
}

void CookieJar::Receive(std::string_view address, std::string_view headerText)
{
    const auto target = CookieTargetOf(address);
    if (!target) {
        return;
    }
    const std::int64_t now = UnixNow();
    std::size_t from = 0;
    while (from < headerText.size()) {
        auto end = headerText.find("\r\n", from);
        if (end == std::string_view::npos) {
            end = headerText.size();
        }
        const std::string_view line = headerText.substr(from, end - from);
        from = end + 2;
        constexpr std::string_view kName = "set-cookie:";
        if (!StartsWithIgnoringCase(line, kName)) {
            continue;
        }
        if (std::optional<JarCookie> cookie = ParseSetCookie(Trim(line.substr(kName.size())), *target, now)) {
            const std::lock_guard lock(mutex_);
            MergeCookie(cookies_, std::move(*cookie), now);
        }
    }
}

std::vector<JarCookie> CookieJar::Cookies() const
{
    const std::lock_guard lock(mutex_);
    return cookies_;
}

bool CookieJar::Save(std::string& error)
{
    const std::vector<JarCookie> cookies = Cookies();
    {
        std::vector<JarCookie> session;
        std::copy_if(cookies.begin(), cookies.end(), std::back_inserter(session),
            [](const JarCookie& cookie) { return cookie.expires == 0; });
        const std::lock_guard lock(sessionMutex);
        SessionCookies()[file_.string()] = std::move(session);
    }
    if (file_.empty() || !readError_.empty()) {
        return true;
    }
    return WriteCookieJar(file_, cookies, error);
}

} // namespace kf
