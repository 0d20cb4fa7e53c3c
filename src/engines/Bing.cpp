// 必应: the request with q, first and count, the result blocks (li.b_algo with its h2), the real
// address inside the engine's click-through link, and its check.
#include <array>
#include <string>

#include "engines/Engine.h"
#include "http/EngineIdentity.h"
#include "pages/BlockReader.h"
#include "text/AsciiCase.h"
#include "text/Codepage.h"

namespace kf {

namespace {

Text BingPageAddress(const EngineQuery& query, std::int64_t offset, int count)
{
    return query.base + "/search?q=" + FormEncode(Utf8FromCp936(query.siteQuery))
        + "&first=" + std::to_string(offset + 1) + "&count=" + std::to_string(count);
}

constexpr BlockRules kRules {
    "b_algo",
    "h2",
    "",
    "sb_count",
    "b_no",
    "",
    "captcha_header",
    "turnstile-widget",
};

// Base64url (RFC 4648 section 5) without padding; empty when a byte is outside its alphabet.
std::string DecodeBase64Url(std::string_view text)
{
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '-' || c == '+') {
            value = 62;
        } else if (c == '_' || c == '/') {
            value = 63;
        } else if (c == '=') {
            break;
        } else {
            return {};
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return out;
}

} // namespace

Text RealAddressOfBingLink(std::string_view link)
{
    const AddressParts parts = PartsOfAddress(link);
    const bool relative = link.substr(0, 6) == "/ck/a?";
    if (!relative && parts.path != "/ck/a") {
        return {};
    }
    const std::size_t query = link.find('?');
    if (query == std::string_view::npos) {
        return {};
    }
    // The value of u, which begins with "a1" and the address in base64url.
    std::string_view rest = link.substr(query + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("&#");
        const std::string_view pair = rest.substr(0, end);
        if (ascii::StartsWithIgnoringCase(pair, "u=a1")) {
            const std::string address = DecodeBase64Url(pair.substr(4));
            if (address.find('\0') != std::string::npos) {
                return {};
            }
            return Cp936(address);
        }
        if (end == std::string_view::npos || rest[end] == '#') {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return {};
}

namespace {

PageReading ReadBingPage(std::string_view pageAsFetched)
{
    BlockReading blocks = ReadBlocks(pageAsFetched, kRules);
    for (ResultRow& row : blocks.rows) {
        if (row.realAddress.empty()) {
            row.realAddress = RealAddressOfBingLink(row.link);
        }
    }
    return PageReadingOf(std::move(blocks), PageForm::Blocks);
}

// The engine mostly shows its check in place of the results (the page's markers); a redirection
// to its check goes to one of these paths.
bool IsBingCheckAddress(std::string_view address)
{
    const std::string_view path = PartsOfAddress(address).path;
    return path.substr(0, 16) == "/turing/captcha/" || path.substr(0, 11) == "/challenge/";
}

constexpr EngineEntry kBing {
    EngineId::Bing,
    "必应",
    "https://cn.bing.com",
    "KESTRELFIND_BING_URL",
    50,
    ".bing",
    BingPageAddress,
    ReadBingPage,
    IsBingCheckAddress,
    "/search",
    false,
};

} // namespace

const EngineEntry& BingEngine()
{
    return kBing;
}

} // namespace kf
