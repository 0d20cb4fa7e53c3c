// Reading a redirect answer: the marker cut, the Location header and the moves a page makes.
#include "pages/RedirectAddress.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpWorker.h"
#include "pages/Extraction.h"
#include "pages/HtmlText.h"
#include "text/Codepage.h"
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

// The attributes of one tag after its name, as HTML reads them: a name, then optionally "=" and a
// value in single or double quotes or without quotes (up to white space).
struct TagAttribute {
    std::string_view name;
    std::string_view value;
};

std::vector<TagAttribute> TagAttributes(std::string_view tag)
{
    std::vector<TagAttribute> attributes;
    std::size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (IsHtmlSpace(tag[i]) || tag[i] == '/')) {
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < tag.size() && !IsHtmlSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') {
            ++i;
        }
        if (i == nameStart) {
            if (i < tag.size()) {
                ++i; // a "=" where a name should be: skipped
            }
            continue;
        }
        TagAttribute attribute {tag.substr(nameStart, i - nameStart), {}};
        std::size_t k = i;
        while (k < tag.size() && IsHtmlSpace(tag[k])) {
            ++k;
        }
        if (k < tag.size() && tag[k] == '=') {
            ++k;
            while (k < tag.size() && IsHtmlSpace(tag[k])) {
                ++k;
            }
            if (k < tag.size() && (tag[k] == '"' || tag[k] == '\'')) {
                const std::size_t close = tag.find(tag[k], k + 1);
                const std::size_t valueEnd = close == std::string_view::npos ? tag.size() : close;
                attribute.value = tag.substr(k + 1, valueEnd - k - 1);
                k = valueEnd == tag.size() ? valueEnd : valueEnd + 1;
            } else {
                const std::size_t valueStart = k;
                while (k < tag.size() && !IsHtmlSpace(tag[k])) {
                    ++k;
                }
                attribute.value = tag.substr(valueStart, k - valueStart);
            }
            i = k;
        }
        attributes.push_back(attribute);
    }
    return attributes;
}

// The address of a refresh's content ("5; url=…", "0;URL='…'", "0, …"), or empty.
std::string_view RefreshContentAddress(std::string_view content)
{
    std::size_t at = 0;
    while (at < content.size() && IsHtmlSpace(content[at])) {
        ++at;
    }
    while (at < content.size() && ((content[at] >= '0' && content[at] <= '9') || content[at] == '.')) {
        ++at;
    }
    while (at < content.size() && IsHtmlSpace(content[at])) {
        ++at;
    }
    if (at >= content.size() || (content[at] != ';' && content[at] != ',')) {
        return {};
    }
    ++at;
    while (at < content.size() && IsHtmlSpace(content[at])) {
        ++at;
    }
    if (html::StartsWithIgnoringAsciiCase(content.substr(at), "url")) {
        std::size_t k = at + 3;
        while (k < content.size() && IsHtmlSpace(content[k])) {
            ++k;
        }
        if (k < content.size() && content[k] == '=') {
            at = k + 1;
            while (at < content.size() && IsHtmlSpace(content[at])) {
                ++at;
            }
        }
    }
    std::string_view address = content.substr(at);
    if (!address.empty() && (address.front() == '"' || address.front() == '\'')) {
        const std::size_t close = address.find(address.front(), 1);
        address = address.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    }
    return TrimSpaces(address);
}

// The address of one meta tag's refresh (the tag's text after "<meta"), or empty.
Text MetaRefreshAddress(std::string_view tag)
{
    std::optional<std::string_view> equiv;
    std::optional<std::string_view> content;
    // The first of two attributes of one name counts, as in a browser.
    for (const TagAttribute& attribute : TagAttributes(tag)) {
        if (!equiv && html::EqualsIgnoringAsciiCase(attribute.name, "http-equiv")) {
            equiv = attribute.value;
        } else if (!content && html::EqualsIgnoringAsciiCase(attribute.name, "content")) {
            content = attribute.value;
        }
    }
    if (!equiv || !content || !html::EqualsIgnoringAsciiCase(TrimSpaces(*equiv), "refresh")) {
        return {};
    }
    Text address(TrimSpaces(html::DecodeEntities(RefreshContentAddress(*content))));
    return Counts(address) ? address : Text {};
}

// The body without its HTML comments: a refresh or a script inside one does not count. Inside a
// script or style element "<!--" begins no comment (old pages hide their scripts in one).
Text WithoutComments(std::string_view body)
{
    Text out;
    out.reserve(body.size());
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t open = body.find('<', at);
        if (open == std::string_view::npos) {
            out.append(body.substr(at));
            break;
        }
        out.append(body.substr(at, open - at));
        const std::string_view rest = body.substr(open);
        if (rest.starts_with("<!--")) {
            const std::size_t close = body.find("-->", open + 4);
            at = close == std::string_view::npos ? body.size() : close + 3;
            continue;
        }
        std::string_view element;
        for (const std::string_view raw : {std::string_view("script"), std::string_view("style")}) {
            if (html::StartsWithIgnoringAsciiCase(rest.substr(1), raw)) {
                element = raw;
            }
        }
        if (element.empty()) {
            out.push_back('<');
            at = open + 1;
            continue;
        }
        // The element's text up to its end tag, as it stands.
        const std::string endTag = "</" + std::string(element);
        const std::size_t end = html::FindIgnoringCase(body, endTag, open + 1 + element.size());
        const std::size_t stop = end == std::string_view::npos ? body.size() : end + endTag.size();
        out.append(body.substr(open, stop - open));
        at = stop;
    }
    return out;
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

void AppendPercentEncoded(unsigned char byte, Text& out)
{
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

bool IsDigitByte(unsigned char byte)
{
    return byte >= 0x30 && byte <= 0x39;
}

// The C1 control (U+0080 to U+009F) that the GB18030 four-byte sequence at `at` stands for, or 0.
char16_t FourByteControlAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    if (text.size() - at < 4 || !html::IsLeadByte(byte(0)) || !IsDigitByte(byte(1))
        || !html::IsLeadByte(byte(2)) || !IsDigitByte(byte(3))) {
        return 0;
    }
    const std::u16string character = Utf16FromCp936(text.substr(at, 4));
    return character.size() == 1 && character[0] >= 0x80 && character[0] <= 0x9F ? character[0] : 0;
}

// The port of a planned exchange's URL ("scheme://host:port/...").
int PlannedPort(const ExchangePlan& plan)
{
    const std::size_t colon = plan.url.find(':', plan.url.find("://") + 3);
    return colon == std::string::npos ? 0 : std::atoi(plan.url.c_str() + colon + 1);
}

bool OnOwnSchemePort(const ExchangePlan& plan)
{
    return PlannedPort(plan) == (plan.secure ? 443 : 80);
}

ExchangePlan PlanFor(std::string_view address)
{
    // The HTTP layer puts "http://" before an address without an http or https scheme.
    const Text withScheme = address.starts_with("http://") || address.starts_with("https://")
        ? Text(address)
        : "http://" + Text(address);
    return PlanExchange(withScheme, {}, false, {});
}

} // namespace

Text PageAddress(std::string_view address)
{
    address = TextView(address);
    const auto isEdge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!address.empty() && isEdge(address.front())) {
        address.remove_prefix(1);
    }
    while (!address.empty() && isEdge(address.back())) {
        address.remove_suffix(1);
    }
    Text out;
    out.reserve(address.size());
    std::size_t i = 0;
    while (i < address.size()) {
        const auto byte = static_cast<unsigned char>(address[i]);
        if (byte == '\t' || byte == '\r' || byte == '\n') {
            ++i;
        } else if (byte <= 0x20 || byte == 0x7F) {
            AppendPercentEncoded(byte, out);
            ++i;
        } else if (const char16_t control = FourByteControlAt(address, i); control != 0) {
            AppendPercentEncoded(0xC2, out);
            AppendPercentEncoded(static_cast<unsigned char>(control), out);
            i += 4;
        } else {
            const std::size_t length = html::CharacterLength(address, i);
            out.append(address.substr(i, length));
            i += length;
        }
    }
    // The scheme, when the address begins with one, in lower case: "HTTP://" is "http://".
    if (HasScheme(out)) {
        for (std::size_t k = 0; out[k] != ':'; ++k) {
            out[k] = html::LowerAscii(out[k]);
        }
    }
    return out;
}

bool OnEngineHost(std::string_view address, std::string_view engineAddress)
{
    const ExchangePlan target = PlanFor(TextView(address));
    const ExchangePlan engine = PlanFor(TextView(engineAddress));
    if (!target.valid || !engine.valid || target.host != engine.host) {
        return false;
    }
    return PlannedPort(target) == PlannedPort(engine) || (OnOwnSchemePort(target) && OnOwnSchemePort(engine));
}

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

namespace {

Text AddressInAnswer(std::string_view link, int status, std::string_view location, std::string_view body)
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
    const Text uncommented = WithoutComments(body);
    address = AddressFromScript(uncommented);
    if (address.empty()) {
        address = AddressFromMetaRefresh(uncommented);
    }
    return address;
}

} // namespace

Text RealAddressFromRedirect(
    std::string_view link, int status, std::string_view location, std::string_view body)
{
    Text address = PageAddress(AddressInAnswer(link, status, location, body));
    return Counts(address) ? address : Text {};
}

} // namespace kf
