// The process-wide cookie store: one libcurl share object whose cookie data every exchange uses.
#include "http/CookieStore.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "http/CookieRules.h"
#include "http/CurlLibrary.h"
#include "text/TextOps.h"

namespace kf {
namespace {

// One lock per kind of shared data; libcurl asks for them from any thread.
std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*)
{
    shareLocks[static_cast<std::size_t>(data)].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*)
{
    shareLocks[static_cast<std::size_t>(data)].unlock();
}

// Made once and kept for the life of the process: exchanges may still run while it ends.
CURLSH* share = nullptr;
std::once_flag shareReady;

bool HasControlBytes(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// The attributes of a cookie's data that the store keeps: path, expiry and the secure mark.
struct CookieAttributes {
    std::string path = "/";
    std::int64_t expires = 0; // 0: a session cookie
    bool secure = false;
};

CookieAttributes ReadAttributes(std::string_view attributes)
{
    CookieAttributes result;
    std::optional<std::string_view> maxAge;
    std::optional<std::int64_t> expires;
    while (!attributes.empty()) {
        const auto semicolon = attributes.find(';');
        const std::string_view item = TrimSpacesAndTabs(attributes.substr(0, semicolon));
        attributes
            = semicolon == std::string_view::npos ? std::string_view {} : attributes.substr(semicolon + 1);
        const auto equals = item.find('=');
        const Text key = LowerCase(TrimSpacesAndTabs(item.substr(0, equals)));
        const std::string_view value = equals == std::string_view::npos
            ? std::string_view {}
            : TrimSpacesAndTabs(item.substr(equals + 1));
        if (key == "path" && !value.empty() && value.front() == '/') {
            result.path = value;
        } else if (key == "secure") {
            result.secure = true;
        } else if (key == "max-age" && IsMaxAge(value)) {
            maxAge = value;
        } else if (key == "expires") {
            if (const auto date = ParseCookieDate(value)) {
                expires = date;
            }
        }
    }
    // The same life as the jar gives: capped, a Max-Age of 0 or less removes the cookie.
    result.expires = CookieExpiry(maxAge, expires, UnixNow());
    return result;
}

} // namespace

bool EnsureCurlReady()
{
    if (!LoadCurl())
        return false;
    std::call_once(shareReady, [] {
        const CurlLibrary& curl = Curl();
        share = curl.share_init();
        if (!share)
            return;
        curl.share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare);
        curl.share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
        curl.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    });
    return share != nullptr;
}

void AttachCookieStore(CURL* easy, bool sendStored)
{
    if (!EnsureCurlReady())
        return;
    Curl().easy_setopt(easy, CURLOPT_SHARE, share);
    // An empty cookie file name switches the handle's cookie engine on without reading a file.
    if (sendStored)
        Curl().easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

void StoreCookie(CURL* easy, std::string_view host, std::string_view name, std::string_view data)
{
    if (name.empty() || HasControlBytes(name) || HasControlBytes(data) || HasControlBytes(host)
        || host.empty() || !EnsureCurlReady())
        return;
    const auto semicolon = data.find(';');
    const std::string_view value = TrimSpacesAndTabs(data.substr(0, semicolon));
    const CookieAttributes attributes = ReadAttributes(
        semicolon == std::string_view::npos ? std::string_view {} : data.substr(semicolon + 1));
    // Netscape cookie-file line: domain, include-subdomains, path, secure, expiry, name, value.
    std::string line;
    line.append(host).append("\tFALSE\t").append(attributes.path);
    line.append(attributes.secure ? "\tTRUE\t" : "\tFALSE\t");
    line.append(std::to_string(attributes.expires)).append("\t");
    line.append(name).append("\t").append(value);
    Curl().easy_setopt(easy, CURLOPT_SHARE, share);
    Curl().easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
}

void ClearCookieStore()
{
    if (!EnsureCurlReady())
        return;
    CURL* easy = Curl().easy_init();
    if (!easy)
        return;
    Curl().easy_setopt(easy, CURLOPT_SHARE, share);
    Curl().easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    Curl().easy_cleanup(easy);
}

} // namespace kf
