// The page stage of a search run: the home visit, the page request with its redirections, and
// what is kept of a page.
#include "search/PageFetch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "http/EngineIdentity.h"
#include "http/PublicSuffix.h"
#include "http/WebAddress.h"
#include "pages/HtmlText.h"
#include "pages/RedirectAddress.h"
#include "search/SearchCore.h"
#include "text/ReplaceFile.h"

namespace kf {

bool IsFailedTransport(TransportOutcome outcome)
{
    switch (outcome) {
    case TransportOutcome::NameNotResolved:
    case TransportOutcome::CannotConnect:
    case TransportOutcome::TlsFailure:
    case TransportOutcome::TimedOut:
    case TransportOutcome::Interrupted:
        return true;
    default:
        return false;
    }
}

namespace {

bool IsHttpAddress(std::string_view address)
{
    return html::StartsWithIgnoringAsciiCase(address, "http://")
        || html::StartsWithIgnoringAsciiCase(address, "https://");
}

// The most redirections a page request follows.
constexpr int kMaxPageRedirections = 10;

// One request of the page stage (the home visit or a hop of the page request): no redirection
// followed, the jar's cookies sent, the answer's cookies kept.
ExchangeResult AskEngine(const Text& address, const Text& referer, CookieJar& jar,
    std::chrono::steady_clock::time_point deadline, const std::optional<std::string>& proxy,
    std::uint64_t group)
{
    ExchangeRequest request;
    request.address = address;
    request.followRedirects = false;
    request.timeout = std::max<std::chrono::steady_clock::duration>(
        deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
    request.browser = BrowserHeaders {referer, jar.HeaderFor(address)};
    request.browserProxy = proxy;
    request.group = group;
    ExchangeResult answer = Exchange(request);
    jar.Receive(address, answer.headerText);
    return answer;
}

// The target of a redirection answer, made absolute; empty when the answer is none.
Text RedirectionTarget(const Text& address, const ExchangeResult& answer)
{
    if (answer.outcome != TransportOutcome::Completed || answer.status < 300 || answer.status >= 400) {
        return {};
    }
    const Text location = HeaderValue(answer.headerText, "Location");
    return location.empty() ? Text {} : AbsoluteAddress(address, location);
}

} // namespace

PageFetch FetchPage(const Text& pageAddress, const Text& referer, CookieJar& jar,
    std::chrono::steady_clock::time_point deadline, const std::function<bool()>& stopped,
    CheckAddressTest isCheckAddress, const std::optional<std::string>& proxy, std::uint64_t group)
{
    PageFetch fetch;
    Text address = pageAddress;
    for (int hop = 0;; ++hop) {
        fetch.answer = AskEngine(address, referer, jar, deadline, proxy, group);
        if (stopped()) {
            return fetch;
        }
        const Text target = RedirectionTarget(address, fetch.answer);
        if (target.empty() || !IsHttpAddress(target)) {
            return fetch;
        }
        if (isCheckAddress(target)) {
            fetch.verificationAddress = target;
            return fetch;
        }
        const std::optional<WebAddress> page = ParseWebAddress(pageAddress);
        if (!MayFollowPageRedirect(
                address, target, page ? std::string_view(page->host) : std::string_view {})) {
            fetch.leftEngine = true;
            return fetch;
        }
        if (hop == kMaxPageRedirections) {
            fetch.answer.outcome = TransportOutcome::TooManyRedirections;
            return fetch;
        }
        address = target;
    }
}

PageFetch VisitHome(const Text& home, CookieJar& jar, std::chrono::steady_clock::time_point deadline,
    CheckAddressTest isCheckAddress, const std::optional<std::string>& proxy, std::uint64_t group)
{
    PageFetch fetch;
    fetch.answer = AskEngine(home, home, jar, deadline, proxy, group);
    if (const Text target = RedirectionTarget(home, fetch.answer); isCheckAddress(target)) {
        fetch.verificationAddress = target;
    }
    return fetch;
}

Text RowLink(const Text& link, const Text& pageAddress)
{
    const std::size_t colon = link.find(':');
    const bool schemeLike = colon != Text::npos && colon > 0 && link.find_first_of("/?#") > colon
        && std::all_of(link.begin(), link.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+'
                   || c == '-' || c == '.';
           });
    if (link.empty()) {
        return link;
    }
    if (schemeLike) {
        // "host:port/..." names a host and a port, not a scheme: digits alone follow the colon.
        const std::size_t portEnd = std::min(link.find_first_of("/?#", colon), link.size());
        const bool port = portEnd > colon + 1
            && std::all_of(link.begin() + static_cast<std::ptrdiff_t>(colon) + 1,
                link.begin() + static_cast<std::ptrdiff_t>(portEnd),
                [](char c) { return c >= '0' && c <= '9'; });
        if (!port) {
            return link;
        }
        const Text withScheme = "http://" + link;
        const std::optional<WebAddress> target = ParseWebAddress(withScheme);
        const std::optional<WebAddress> page = ParseWebAddress(pageAddress);
        return target && page && target->host == page->host ? withScheme : link;
    }
    const Text absolute = AbsoluteAddress(pageAddress, link);
    return absolute.empty() ? link : absolute;
}

std::filesystem::path SaveUnrecognisedPage(const Bytes& body, const std::filesystem::path& folder)
{
    if (folder.empty()) {
        return {};
    }
    const std::filesystem::path target = folder / kUnrecognisedPageFile;
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (!ReplaceFileWith(target, text)) {
        return {};
    }
    return target;
}

bool MayFollowPageRedirect(std::string_view from, std::string_view to, std::string_view engineHost)
{
    const std::optional<WebAddress> source = ParseWebAddress(from);
    const std::optional<WebAddress> target = ParseWebAddress(to);
    return source && target && !target->userInfo && (target->Secure() || !source->Secure())
        && !engineHost.empty() && RegistrableDomain(target->host) == RegistrableDomain(engineHost);
}

} // namespace kf
