// The web address type: libcurl's URL API reads the address, the value keeps what decisions use.
#include "http/WebAddress.h"

#include <memory>

#include "http/CurlLibrary.h"

namespace kf {

namespace {

// curl's own bound on a URL is 8 MB; an address this program judges is never near that.
constexpr std::size_t kMaxParsedBytes = 1 << 20;

struct UrlHandle {
    CURLU* url = nullptr;
    ~UrlHandle()
    {
        if (url != nullptr) {
            Curl().url_cleanup(url);
        }
    }
};

// One part of the parsed address; nullopt when curl has none or cannot give it.
std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;
    if (Curl().url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    std::string value(text);
    Curl().free(text);
    return value;
}

void LowerAscii(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

} // namespace

std::string WebAddress::Origin() const
{
    return scheme + "://" + host + ":" + std::to_string(port);
}

std::string WebAddress::Base() const
{
    const bool ownPort = port == (Secure() ? 443 : 80);
    return scheme + "://" + host + (ownPort ? std::string() : ":" + std::to_string(port));
}

bool SameOrigin(const WebAddress& one, const WebAddress& other)
{
    return one.scheme == other.scheme && one.host == other.host && one.port == other.port;
}

std::optional<WebAddress> ParseWebAddress(std::string_view address)
{
    if (address.empty() || address.size() > kMaxParsedBytes || address.find('\0') != std::string_view::npos
        || !LoadCurl()) {
        return std::nullopt;
    }
    UrlHandle handle {Curl().url()};
    if (handle.url == nullptr) {
        return std::nullopt;
    }
    // No scheme is guessed: an address without one is a reference, not an address. Other schemes
    // are read so that they can be refused by name.
    const std::string text(address);
    if (Curl().url_set(handle.url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE)
        != CURLUE_OK) {
        return std::nullopt;
    }
    WebAddress parsed;
    std::optional<std::string> scheme = Part(handle.url, CURLUPART_SCHEME);
    std::optional<std::string> host = Part(handle.url, CURLUPART_HOST);
    const std::optional<std::string> port = Part(handle.url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) {
        return std::nullopt;
    }
    LowerAscii(*scheme);
    if (*scheme != "http" && *scheme != "https") {
        return std::nullopt;
    }
    parsed.scheme = std::move(*scheme);
    LowerAscii(*host);
    while (!host->empty() && host->back() == '.') {
        host->pop_back();
    }
    if (host->empty()) {
        return std::nullopt;
    }
    parsed.host = std::move(*host);
    if (port->empty() || port->size() > 5 || port->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    parsed.port = std::stoi(*port);
    if (parsed.port < 1 || parsed.port > 65535) {
        return std::nullopt;
    }
    parsed.portGiven = Part(handle.url, CURLUPART_PORT).has_value();
    const std::optional<std::string> user = Part(handle.url, CURLUPART_USER);
    const std::optional<std::string> password = Part(handle.url, CURLUPART_PASSWORD);
    parsed.userInfo = user.has_value() || password.has_value();
    if ((user && user->find('\\') != std::string::npos)
        || (password && password->find('\\') != std::string::npos)) {
        return std::nullopt;
    }
    parsed.path = Part(handle.url, CURLUPART_PATH).value_or("/");
    if (parsed.path.empty()) {
        parsed.path = "/";
    }
    parsed.query = Part(handle.url, CURLUPART_QUERY).value_or("");
    return parsed;
}

} // namespace kf
