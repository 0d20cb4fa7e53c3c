// Reading a redirect answer: the marker cut, the Location header and the moves a page makes.
#include "search/RedirectAddress.h"

#include <algorithm>
#include <array>
#include <vector>

#include "search/Extraction.h"
#include "search/HtmlText.h"
#include "text/TextOps.h"

namespace kf {

namespace {

using html::IsHtmlSpace;

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && IsHtmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsHtmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool HasScheme(std::string_view reference)
{
    if (reference.empty()
        || !((reference[0] >= 'a' && reference[0] <= 'z') || (reference[0] >= 'A' && reference[0] <= 'Z'))) {
        return false;
    }
    for (std::size_t i = 1; i < reference.size(); ++i) {
        const char c = reference[i];
        if (c == ':') {
            return true;
        }
        const bool schemeCharacter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!schemeCharacter) {
            return false;
        }
    }
    return false;
}

// RFC 3986 5.2.4 over a path that begins with "/".
std::string RemoveDotSegments(std::string_view path)
{
    std::vector<std::string_view> segments;
    std::size_t i = 1;
    bool endsInDirectory = path.size() <= 1;
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view segment = path.substr(i, end - i);
        const bool last = end == path.size();
        if (segment == ".") {
            endsInDirectory = last;
        } else if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
            endsInDirectory = last;
        } else {
            segments.push_back(segment);
            endsInDirectory = false;
        }
        i = end + 1;
    }
    std::string out;
    for (const std::string_view segment : segments) {
        out += '/';
        out += segment;
    }
    if (out.empty() || endsInDirectory) {
        out += '/';
    }
    return out;
}

// The path part of a reference (up to "?" or "#") and what follows it.
void SplitPath(std::string_view reference, std::string_view& path, std::string_view& rest)
{
    const std::size_t end = reference.find_first_of("?#");
    path = reference.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view {} : reference.substr(end);
}

bool Counts(std::string_view address)
{
    return html::IsWebAddress(address);
}

// Finds the quoted texts of one body. Places are asked for in increasing order, so the closing
// quote found for one place is reused for the next, and no byte is searched twice for a quote
// character: many openings without a closing quote cost one pass, not one pass each.
class QuotedTexts {
public:
    explicit QuotedTexts(std::string_view text)
        : text_(text)
    {
    }

    // The quoted text that begins at `at` (after blanks), or empty when no quote stands there.
    std::string_view At(std::size_t at)
    {
        while (at < text_.size() && IsHtmlSpace(text_[at])) {
            ++at;
        }
        if (at >= text_.size() || (text_[at] != '"' && text_[at] != '\'')) {
            return {};
        }
        const int which = text_[at] == '"' ? 0 : 1;
        if (next_[which] <= at) {
            next_[which] = text_.find(text_[at], at + 1);
        }
        const std::size_t end = next_[which];
        return end == std::string_view::npos ? std::string_view {} : text_.substr(at + 1, end - at - 1);
    }

private:
    std::string_view text_;
    std::size_t next_[2] = {0, 0};
};

// A script string's escaped slashes ("https:\/\/...") as the browser reads them.
Text ScriptString(std::string_view text)
{
    return ReplaceText(text, "\\/", "/");
}

// Every place where `needle` stands (any ASCII letter case, on a character), in order, until
// `visit` (given the position after the place) says it is done.
template<typename Visit> bool ForEachPlace(std::string_view text, std::string_view needle, Visit visit)
{
    for (std::size_t at = html::FindIgnoringCase(text, needle); at != std::string_view::npos;
         at = html::FindIgnoringCase(text, needle, at + 1)) {
        if (visit(at + needle.size())) {
            return true;
        }
    }
    return false;
}

Text AddressFromScript(std::string_view body)
{
    Text address;
    const auto take = [&address](Text candidate) {
        if (Counts(candidate)) {
            address = std::move(candidate);
            return true;
        }
        return false;
    };
    // location.replace("…")
    QuotedTexts replaced(body);
    if (ForEachPlace(body, "location.replace(",
            [&](std::size_t after) { return take(ScriptString(replaced.At(after))); })) {
        return address;
    }
    // location.href="…" and window.location="…": an assignment, not a comparison.
    constexpr std::array<std::string_view, 2> assignments = {"location.href", "window.location"};
    for (const std::string_view target : assignments) {
        QuotedTexts assigned(body);
        if (ForEachPlace(body, target, [&](std::size_t after) {
                while (after < body.size() && IsHtmlSpace(body[after])) {
                    ++after;
                }
                if (after + 1 >= body.size() || body[after] != '=' || body[after + 1] == '=') {
                    return false;
                }
                return take(ScriptString(assigned.At(after + 1)));
            })) {
            return address;
        }
    }
    return {};
}

// The address of one meta tag's refresh, or empty.
Text MetaRefreshAddress(std::string_view tag)
{
    constexpr auto npos = std::string_view::npos;
    if (html::FindIgnoringCase(tag, "http-equiv") == npos || html::FindIgnoringCase(tag, "refresh") == npos) {
        return {};
    }
    const std::size_t url = html::FindIgnoringCase(tag, "url");
    if (url == npos) {
        return {};
    }
    std::size_t at = url + 3;
    while (at < tag.size() && IsHtmlSpace(tag[at])) {
        ++at;
    }
    if (at >= tag.size() || tag[at] != '=') {
        return {};
    }
    ++at;
    while (at < tag.size() && IsHtmlSpace(tag[at])) {
        ++at;
    }
    std::string_view value;
    if (at < tag.size() && (tag[at] == '\'' || tag[at] == '"')) {
        const std::size_t close = tag.find(tag[at], at + 1);
        value = tag.substr(at + 1, close == std::string_view::npos ? tag.size() - at - 1 : close - at - 1);
    } else {
        // The content attribute's own quote ends an address written without quotes.
        const std::size_t close = tag.find_first_of("\"'", at);
        value = tag.substr(at, close == std::string_view::npos ? tag.size() - at : close - at);
    }
    Text address(TrimSpaces(html::DecodeEntities(value)));
    return Counts(address) ? address : Text {};
}

Text AddressFromMetaRefresh(std::string_view body)
{
    // Tags one after the other: each byte is read once.
    std::size_t start = 0;
    while (true) {
        const std::size_t found = html::FindIgnoringCase(body, "<meta", start);
        if (found == std::string_view::npos) {
            return {};
        }
        const std::size_t after = found + 5;
        const std::size_t end = body.find('>', after);
        if (end == std::string_view::npos) {
            return {};
        }
        Text address = MetaRefreshAddress(body.substr(after, end - after));
        if (!address.empty()) {
            return address;
        }
        start = end + 1;
    }
}

} // namespace

Text AbsoluteAddress(std::string_view base, std::string_view reference)
{
    base = TextView(base);
    reference = TrimSpaces(TextView(reference));
    if (!html::IsWebAddress(base) || reference.empty()) {
        return {};
    }
    if (HasScheme(reference)) {
        return Text(reference);
    }
    const std::size_t schemeEnd = base.find("://");
    const std::string_view scheme = base.substr(0, schemeEnd);
    const std::size_t authorityStart = schemeEnd + 3;
    const std::size_t authorityEnd = std::min(base.find_first_of("/?#", authorityStart), base.size());
    const std::string_view origin = base.substr(0, authorityEnd);
    std::string_view basePath;
    std::string_view baseRest;
    SplitPath(base.substr(authorityEnd), basePath, baseRest);

    if (reference.substr(0, 2) == "//") {
        return Text(scheme) + ":" + Text(reference);
    }
    if (reference.front() == '#') {
        return Text(base.substr(0, std::min(base.find('#'), base.size()))) + Text(reference);
    }
    if (reference.front() == '?') {
        return Text(origin) + (basePath.empty() ? "/" : Text(basePath)) + Text(reference);
    }
    std::string_view path;
    std::string_view rest;
    SplitPath(reference, path, rest);
    std::string merged;
    if (path.front() == '/') {
        merged = path;
    } else {
        const std::size_t slash = basePath.rfind('/');
        merged = slash == std::string_view::npos ? "/" : std::string(basePath.substr(0, slash + 1));
        merged += path;
    }
    return Text(origin) + RemoveDotSegments(merged) + Text(rest);
}

Text RealAddressFromRedirect(
    std::string_view link, int status, std::string_view location, std::string_view body)
{
    body = TextView(body);
    Text address = RealAddressFromRedirectPage(body);
    if (Counts(address)) {
        return address;
    }
    if (status >= 300 && status <= 399) {
        address = AbsoluteAddress(link, location);
        if (Counts(address)) {
            return address;
        }
    }
    address = AddressFromScript(body);
    if (!address.empty()) {
        return address;
    }
    return AddressFromMetaRefresh(body);
}

} // namespace kf
