// One run's cookie jar: the file's cookies and this process's session cookies, and the changes
// the run made, which are what it saves.
#include "http/CookieJar.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "text/AsciiCase.h"

namespace kf {

namespace {

// The session cookies this process holds for each jar file, so that they outlive one run.
std::mutex sessionMutex;
// A function-local static, so the map is built on first use. Every reader and writer holds
// sessionMutex, since jars on different threads can be built and saved at once. Entries are keyed
// by the jar file's path as a string.
std::map<std::string, std::vector<JarCookie>>& SessionCookies()
{
    static std::map<std::string, std::vector<JarCookie>> cookies;
    return cookies;
}

} // namespace

// The file's cookies become both stored_ (the file as this jar last saw it) and the starting
// cookies_. The session cookies this process kept for the same path are then merged into cookies_
// only, so stored_ never holds them and they are not counted as changes.
CookieJar::CookieJar(std::filesystem::path file)
    : file_(std::move(file))
{
    const std::int64_t now = UnixNow();
    if (!file_.empty()) {
        JarReading reading = ReadCookieJar(file_, now);
        readError_ = std::move(reading.error);
        readWarning_ = std::move(reading.warning);
        notCookieFile_ = reading.notCookieFile;
        stored_ = std::move(reading.cookies);
        cookies_ = stored_;
    }
    const std::lock_guard lock(sessionMutex);
    const auto session = SessionCookies().find(file_.string());
    if (session != SessionCookies().end()) {
        for (const JarCookie& cookie : session->second) {
            MergeCookie(cookies_, cookie, now);
        }
    }
}

// False when the address gives no cookie target. No time is passed here, unlike HeaderFor, so this
// only asks whether some held cookie belongs to the host.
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

// Splits the header text at CRLF, the last line running to the end, and takes only lines whose
// name is set-cookie: in any case. For "Set-Cookie: a=1\r\nVary: x" only "a=1" is parsed.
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
        if (!ascii::StartsWithIgnoringCase(line, kName)) {
            continue;
        }
        if (std::optional<JarCookie> cookie
            = ParseSetCookie(TrimSpacesAndTabs(line.substr(kName.size())), *target, now)) {
            // The lock is taken per cookie, after parsing. changes_ keeps each parsed cookie in
            // arrival order so that Save can replay them onto the file.
            const std::lock_guard lock(mutex_);
            changes_.push_back(*cookie);
            MergeCookie(cookies_, std::move(*cookie), now);
        }
    }
}

std::vector<JarCookie> CookieJar::Cookies() const
{
    const std::lock_guard lock(mutex_);
    return cookies_;
}

// Snapshots the three lists under mutex_, then publishes the session cookies (expiry 0) to the
// process map before any file check, so they are kept even when the file is not written.
bool CookieJar::Save(std::string& error)
{
    std::vector<JarCookie> cookies;
    std::vector<JarCookie> changes;
    std::vector<JarCookie> stored;
    {
        const std::lock_guard lock(mutex_);
        cookies = cookies_;
        changes = changes_;
        stored = stored_;
    }
    {
        std::vector<JarCookie> session;
        std::copy_if(cookies.begin(), cookies.end(), std::back_inserter(session),
            [](const JarCookie& cookie) { return cookie.expires == 0; });
        const std::lock_guard lock(sessionMutex);
        SessionCookies()[file_.string()] = std::move(session);
    }
    if (file_.empty() || !readError_.empty() || notCookieFile_) {
        return true;
    }
    const std::int64_t now = UnixNow();
    const bool write = ChangesJarFile(stored, changes, now);
    if (write && !SaveCookieChanges(file_, changes, now, error)) {
        return false;
    }
    // Saved once (or nothing to save): a second save of this jar applies only what came after,
    // against the file as this save left it.
    const std::lock_guard lock(mutex_);
    // Receive only appends, so the first changes.size() entries are exactly the ones just saved.
    // Cookies received during the save stay for the next one.
    changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(changes.size()));
    if (write) {
        for (const JarCookie& cookie : changes) {
            MergeCookie(stored_, cookie, now);
        }
    }
    return true;
}

} // namespace kf
