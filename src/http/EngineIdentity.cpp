// The browser identity toward the search engine and the places its state is kept.
#include "http/EngineIdentity.h"

#include <cstdlib>

namespace kf {

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string FirstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        std::string value = Environment(name);
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

} // namespace

Text PrintableAscii(std::string_view value)
{
    Text out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(c);
        }
    }
    return out;
}

const Text& EngineUserAgent()
{
    static const Text agent = [] {
        Text chosen = PrintableAscii(Environment("KESTRELFIND_USER_AGENT"));
        if (chosen.find_first_not_of(' ') == Text::npos) {
            chosen = Text(kChromeUserAgent);
        }
        return chosen;
    }();
    return agent;
}

std::string FormEncode(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '*' || c == '-' || c == '.' || c == '_';
        if (plain) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string EnvironmentProxyFor(bool secure)
{
    return secure ? FirstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                  : FirstSet({"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
}

std::string EnvironmentNoProxy()
{
    return FirstSet({"no_proxy", "NO_PROXY"});
}

std::filesystem::path DefaultCookieJarPath()
{
    if (const std::string chosen = Environment("KESTRELFIND_COOKIES"); !chosen.empty()) {
        return chosen;
    }
    if (const std::string state = Environment("XDG_STATE_HOME"); !state.empty() && state[0] == '/') {
        return std::filesystem::path(state) / "kestrelfind" / "cookies.txt";
    }
    if (const std::string home = Environment("HOME"); !home.empty()) {
        return std::filesystem::path(home) / ".local" / "state" / "kestrelfind" / "cookies.txt";
    }
    return {};
}

} // namespace kf
