// Fuzz target for the header handling of an HTTP exchange: the received cookies read from a raw
// response header text and stored, the completed request header text, the request-target
// encoding and the exchange plan of an address, and that no header line comes from an address or
// the cookies.
#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "http/CookieStore.h"
#include "http/Exchange.h"
#include "http/HttpWorker.h"
#include "text/TextOps.h"

namespace {

bool IsInside(std::string_view whole, std::string_view part)
{
    return whole.find(part) != std::string_view::npos;
}

// What may stand in a URL as it goes to libcurl: printable ASCII without blanks.
bool IsUrlSafe(std::string_view text)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

// Case-insensitive search of the bytes, whatever character they belong to.
bool ContainsBytes(std::string_view text, std::string_view needle)
{
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < needle.size() && fold(text[at + k]) == fold(needle[k]))
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

void CheckReceivedCookies(std::string_view headerText, std::string_view address)
{
    std::vector<kf::ReceivedCookie> cookies;
    const kf::Text received = kf::ReadReceivedCookies(headerText, &cookies);
    KF_FUZZ_CHECK(!kf::fuzz::HasZeroByte(received));
    KF_FUZZ_CHECK(received.empty() || received.back() == ';');
    KF_FUZZ_CHECK(kf::ReadReceivedCookies(headerText, nullptr) == received);
    const std::string_view header = kf::TextView(headerText);
    for (const auto& cookie : cookies) {
        KF_FUZZ_CHECK(IsInside(header, cookie.name) && IsInside(header, cookie.data));
        KF_FUZZ_CHECK(cookie.name.find("\r\n") == std::string::npos);
        KF_FUZZ_CHECK(cookie.data.find("\r\n") == std::string::npos);
    }
    if (cookies.empty())
        return;

    // Store them the way the worker does, then empty the store so runs stay independent.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return;
    const kf::Text host = kf::UrlHost(address);
    for (const auto& cookie : cookies)
        kf::StoreCookie(easy.get(), host, cookie.name, cookie.data);
    kf::ClearCookieStore();
}

void CheckRequestHeaders(std::string_view headers, std::string_view address, bool post, std::size_t bodySize,
    std::string_view cookies)
{
    const kf::Text completed = kf::CompleteHeaderText(headers, address, post, bodySize, cookies);
    KF_FUZZ_CHECK(!kf::fuzz::HasZeroByte(completed));
    // The default lines go after the caller's text, so they are looked for as bytes: a caller's
    // text that ends in half a character would otherwise take their first byte with it.
    KF_FUZZ_CHECK(ContainsBytes(completed, "Accept-Language"));
    if (kf::FindText(headers, "RefererNo", 1, true) <= 0)
        KF_FUZZ_CHECK(ContainsBytes(completed, "Referer"));
    if (kf::TextView(cookies).find_first_not_of("\r\n") != std::string_view::npos)
        KF_FUZZ_CHECK(IsInside(completed, "Cookie: "));
    const kf::Text agent = kf::UserAgentFor(headers);
    KF_FUZZ_CHECK(!kf::fuzz::HasZeroByte(agent));
}

// No header line from content: with the program's own header texts, whatever an address (which
// holds a page's link or a keyword) and the cookies hold, every line of the completed text, cut
// where the exchange cuts it, is a line of the program's text or one of the default lines, and no
// line holds a carriage return or a line feed that a server could read as the end of a line.
void CheckNoHeaderLineFromContent(
    std::string_view address, bool post, std::size_t bodySize, std::string_view cookies)
{
    static constexpr std::string_view kProgramTexts[]
        = {"", "RefererNo\r\n", "User-Agent: kf\r\nAccept: */*\r\n"};
    static constexpr std::string_view kDefaultNames[]
        = {"Accept: ", "Referer: ", "Accept-Language: ", "Content-Type: ", "Content-Length: ", "Cookie: "};
    for (const std::string_view program : kProgramTexts) {
        const kf::Text completed = kf::CompleteHeaderText(program, address, post, bodySize, cookies);
        std::size_t from = 0;
        while (from < completed.size()) {
            std::size_t end = completed.find("\r\n", from);
            if (end == std::string::npos)
                end = completed.size();
            const std::string_view line = std::string_view(completed).substr(from, end - from);
            from = end + 2;
            if (line.empty() || line == "RefererNo")
                continue;
            KF_FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
            const bool programs = IsInside(program, std::string(line) + "\r\n");
            const bool isDefault = std::any_of(std::begin(kDefaultNames), std::end(kDefaultNames),
                [&line](std::string_view name) { return line.starts_with(name); });
            KF_FUZZ_CHECK(programs || isDefault);
        }
    }
}

void CheckAddress(std::string_view address, std::string_view cookies, bool follow, std::string_view proxy)
{
    const std::string encoded = kf::EncodeRequestTarget(address);
    KF_FUZZ_CHECK(IsUrlSafe(encoded) && encoded.size() <= 3 * address.size());
    const kf::ExchangePlan plan = kf::PlanExchange(address, cookies, follow, proxy);
    if (!plan.valid)
        return;
    KF_FUZZ_CHECK(IsUrlSafe(plan.url));
    KF_FUZZ_CHECK(plan.url.rfind(plan.secure ? "https://" : "http://", 0) == 0);
    KF_FUZZ_CHECK(!plan.host.empty() && plan.url.find(plan.host) != std::string::npos);
    // TLS only for an address that itself begins with "https://"; redirections only when asked.
    const bool https = address.size() >= 8 && kf::LowerCase(address.substr(0, 8)) == "https://";
    KF_FUZZ_CHECK(plan.secure == https);
    KF_FUZZ_CHECK(plan.follow == follow);
}

// The headers of a request that speaks as a browser: whatever the Referer (a page's address) and
// the Cookie (the jar's) hold, the same names in the same order, each one line of printable ASCII.
void CheckBrowserHeaders(std::string_view referer, std::string_view cookie)
{
    const std::vector<std::string> lines
        = kf::BrowserHeaderLines(kf::BrowserHeaders {kf::Text(referer), kf::Text(cookie)}, "gzip, deflate");
    KF_FUZZ_CHECK(lines.size() >= 4 && lines.size() <= 6);
    const char* const names[] = {"User-Agent: ", "Accept: ", "Accept-Language: ", "Accept-Encoding: "};
    for (std::size_t i = 0; i < std::size(names); ++i)
        KF_FUZZ_CHECK(lines[i].rfind(names[i], 0) == 0);
    for (std::size_t i = std::size(names); i < lines.size(); ++i)
        KF_FUZZ_CHECK(lines[i].rfind("Referer: ", 0) == 0 || lines[i].rfind("Cookie: ", 0) == 0);
    for (const std::string& line : lines) {
        KF_FUZZ_CHECK(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; }));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool post = input.ConsumeBool();
    const bool follow = input.ConsumeBool();
    const auto bodySize = input.ConsumeIntegralInRange<std::size_t>(0, 1 << 20);
    const std::string address = input.ConsumeRandomLengthString(256);
    const std::string cookies = input.ConsumeRandomLengthString(128);
    const std::string proxy = input.ConsumeRandomLengthString(32);
    const std::string requestHeaders = input.ConsumeRandomLengthString(512);
    const std::string responseHeaders = input.ConsumeRemainingBytesAsString();

    CheckReceivedCookies(responseHeaders, address);
    CheckRequestHeaders(requestHeaders, address, post, bodySize, cookies);
    CheckNoHeaderLineFromContent(address, post, bodySize, cookies);
    CheckAddress(address, cookies, follow, proxy);
    CheckBrowserHeaders(address, cookies);
    return 0;
}
