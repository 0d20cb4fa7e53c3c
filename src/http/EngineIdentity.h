// How the program presents itself to the search engine: a current desktop browser's headers, the
// browser's form encoding of a query value, the proxies the environment names, and where the
// engine's cookies are kept.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace kf {

// One current desktop Chrome on Windows, as it names itself.
inline constexpr std::string_view kChromeUserAgent
    = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/156.0.0.0 Safari/537.36";
inline constexpr std::string_view kEngineAccept
    = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
inline constexpr std::string_view kEngineAcceptLanguage = "zh-CN,zh;q=0.9";

// kChromeUserAgent, or KESTRELFIND_USER_AGENT when that is set and not blank (read once), with
// every byte outside printable ASCII dropped.
const Text& EngineUserAgent();

// The bytes a header value may hold: printable ASCII; every other byte is dropped.
Text PrintableAscii(std::string_view value);

// A value as a browser's form encodes it (application/x-www-form-urlencoded): ASCII letters,
// digits and "*-._" as they are, the blank as "+", every other byte as "%XX" (upper-case hex).
std::string FormEncode(std::string_view bytes);

// The proxy the environment names for an address: https_proxy / HTTPS_PROXY for "https://"
// addresses, http_proxy / HTTP_PROXY for the others, then all_proxy / ALL_PROXY; lower case
// first. Empty when none is set.
std::string EnvironmentProxyFor(bool secure);
// no_proxy / NO_PROXY: the hosts reached without the proxy, in curl's syntax.
std::string EnvironmentNoProxy();

// The cookie jar: KESTRELFIND_COOKIES when set, else `$XDG_STATE_HOME/kestrelfind/cookies.txt`
// when that variable holds an absolute path, else `$HOME/.local/state/kestrelfind/cookies.txt`;
// empty when none is known.
std::filesystem::path DefaultCookieJarPath();

} // namespace kf
