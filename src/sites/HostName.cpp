// Reducing a typed site address to its host and checking it, with ICU's UTS #46 processing.
#include "sites/HostName.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <memory>

#include "http/WebAddress.h"

namespace kf {
namespace {

constexpr std::size_t kMaxDomain = 253;

bool IsAsciiBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr std::string_view kIdeographicSpace = "\u3000";

std::string_view TrimBlanks(std::string_view text)
{
    for (;;) {
        if (!text.empty() && IsAsciiBlank(text.front())) {
            text.remove_prefix(1);
        } else if (!text.empty() && IsAsciiBlank(text.back())) {
            text.remove_suffix(1);
        } else if (text.starts_with(kIdeographicSpace)) {
            text.remove_prefix(kIdeographicSpace.size());
        } else if (text.ends_with(kIdeographicSpace)) {
            text.remove_suffix(kIdeographicSpace.size());
        } else {
            return text;
        }
    }
}

bool HasBlank(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), IsAsciiBlank) || text.find(kIdeographicSpace) != text.npos;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool AllOf(std::string_view text, bool (*test)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

// The scheme at the start of `text` ("http" of "http://..."), lower case, or empty.
std::string SchemeOf(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == text.npos || colon == 0 || !IsLetter(text[0])) {
        return {};
    }
    const std::string_view name = text.substr(0, colon);
    const bool schemeCharacters = std::all_of(name.begin(), name.end(),
        [](char c) { return IsLetter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; });
    if (!schemeCharacters) {
        return {};
    }
    std::string scheme(name);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), Lower);
    return scheme;
}

struct IdnaDeleter {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One UTS #46 processor for the process; ICU's UIDNA is safe to share between threads.
const UIDNA* Idna()
{
    static const std::unique_ptr<UIDNA, IdnaDeleter> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ
                | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status);
        return std::unique_ptr<UIDNA, IdnaDeleter>(U_SUCCESS(status) ? opened : nullptr);
    }();
    return idna.get();
}

enum class IdnaDirection { ToAscii, ToUnicode };

// `name` converted by UTS #46; empty when ICU reports any error.
std::string ConvertName(std::string_view name, IdnaDirection direction)
{
    const UIDNA* idna = Idna();
    if (idna == nullptr || name.size() > kMaxAddressText) {
        return {};
    }
    // A label grows at most fourfold either way; the buffer is bounded by the input's bound.
    std::string out(name.size() * 4 + 16, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(name.size());
    const auto capacity = static_cast<int32_t>(out.size());
    const int32_t written = direction == IdnaDirection::ToAscii
        ? uidna_nameToASCII_UTF8(idna, name.data(), length, out.data(), capacity, &info, &status)
        : uidna_nameToUnicodeUTF8(idna, name.data(), length, out.data(), capacity, &info, &status);
    if (U_FAILURE(status) || info.errors != 0 || written < 0 || written > capacity) {
        return {};
    }
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// The checks on the ASCII form: labels, the last one's letters, the length.
HostProblem AsciiHostProblem(std::string_view domain)
{
    if (domain.empty() || domain.size() > kMaxDomain) {
        return HostProblem::Invalid;
    }
    std::size_t labels = 0;
    std::string_view last;
    for (std::size_t start = 0; start <= domain.size();) {
        const auto dot = std::min(domain.find('.', start), domain.size());
        last = domain.substr(start, dot - start);
        if (last.empty()) {
            return HostProblem::Invalid;
        }
        ++labels;
        start = dot + 1;
    }
    if (AllOf(last, IsDigit)) {
        // 192.168.0.1, 127.1 and a bare number all name a machine by its address.
        return HostProblem::IpAddress;
    }
    if (labels < 2) {
        return HostProblem::BareName;
    }
    if (!AllOf(last, IsLetter) && !last.starts_with("xn--")) {
        return HostProblem::Invalid;
    }
    return HostProblem::None;
}

} // namespace

HostCheck SiteHostFromText(std::string_view typed)
{
    if (typed.size() > kMaxAddressText) {
        return {{}, HostProblem::Invalid};
    }
    std::string_view text = TrimBlanks(typed);
    if (text.empty()) {
        return {{}, HostProblem::Empty};
    }
    if (HasBlank(text)) {
        return {{}, HostProblem::Blanks};
    }
    if (const auto separator = text.find("://"); separator != text.npos) {
        const std::string scheme = SchemeOf(text);
        if (scheme.size() != separator) {
            return {{}, HostProblem::Invalid};
        }
        if (scheme != "http" && scheme != "https") {
            return {{}, HostProblem::Scheme};
        }
        text.remove_prefix(separator + 3);
    } else if (const std::string scheme = SchemeOf(text); !scheme.empty()) {
        // "mailto:..." names a scheme; "example.com:8080" and "localhost:80" name a port.
        const std::string_view after = text.substr(scheme.size() + 1);
        const std::string_view port = after.substr(0, after.find('/'));
        if (scheme.find('.') == std::string::npos && !AllOf(port, IsDigit)) {
            return {{}, HostProblem::Scheme};
        }
    }
    // The host as the HTTP layer reads the address (a text without a scheme as an http address).
    const std::optional<WebAddress> address = ParseWebAddress("http://" + std::string(text));
    if (!address || address->userInfo) {
        return {{}, HostProblem::Invalid};
    }
    const std::string_view host = address->host;
    if (host.starts_with('[')) {
        return {{}, HostProblem::IpAddress};
    }
    if (address->portGiven) {
        return {{}, HostProblem::Port};
    }
    std::string domain = ConvertName(host, IdnaDirection::ToAscii);
    // A full stop typed in another script ("。") is a dot too, and may end the name.
    if (domain.ends_with('.')) {
        domain.pop_back();
    }
    if (const HostProblem problem = AsciiHostProblem(domain); problem != HostProblem::None) {
        return {{}, problem};
    }
    return {std::move(domain), HostProblem::None};
}

std::string_view HostProblemText(HostProblem problem)
{
    switch (problem) {
    case HostProblem::None:
        return {};
    case HostProblem::Empty:
        return "no domain";
    case HostProblem::Blanks:
        return "the domain holds a blank";
    case HostProblem::Scheme:
        return "only http and https addresses name a site";
    case HostProblem::Port:
        return "the domain has a port";
    case HostProblem::IpAddress:
        return "an IP address is not a domain";
    case HostProblem::BareName:
        return "a top-level name alone is not a site";
    case HostProblem::Invalid:
        break;
    }
    return "not a host name";
}

std::string HostForDisplay(std::string_view domain)
{
    if (domain.find("xn--") == domain.npos) {
        return std::string(domain);
    }
    std::string shown = ConvertName(domain, IdnaDirection::ToUnicode);
    return shown.empty() ? std::string(domain) : shown;
}

} // namespace kf
