// The share code and the on-site test of a row.
#include "search/RowFacts.h"

#include <array>

#include "http/WebAddress.h"
#include "pages/HtmlText.h"
#include "text/AsciiCase.h"
#include "text/Codepage.h"

namespace kf {

namespace {

// Titles and abstracts are bounded already; an address is searched this far at most.
constexpr std::size_t kMaxScanBytes = 64 * 1024;

bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text must be exactly four ASCII letters or digits.
bool IsFourAlnum(std::string_view text)
{
    if (text.size() != 4) {
        return false;
    }
    for (const char c : text) {
        if (!IsAsciiAlnum(c)) {
            return false;
        }
    }
    return true;
}

// `at` moves past `literal` only when the text matches there.
bool SkipLiteral(std::string_view text, std::size_t& at, std::string_view literal)
{
    if (text.substr(at, literal.size()) != literal) {
        return false;
    }
    at += literal.size();
    return true;
}

// The code after the keyword that ends at `at`, or empty.
Text CodeAfter(std::string_view text, std::size_t at)
{
    // The Cp936 forms of the full-width colon and the ideographic space are built once and reused
    // on every call.
    static const Text wideColon = Cp936("：");
    static const Text ideographicSpace = Cp936("　");
    // At most one colon is taken, ASCII before full-width, and it may be absent.
    if (!SkipLiteral(text, at, ":")) {
        SkipLiteral(text, at, wideColon);
    }
    // This skips any mix of spaces, tabs and ideographic spaces.
    for (bool moved = true; moved;) {
        moved = false;
        if (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
            ++at;
            moved = true;
        } else if (SkipLiteral(text, at, ideographicSpace)) {
            moved = true;
        }
    }
    // Near the end of the text the slice is shorter than four bytes, so IsFourAlnum rejects it.
    const std::string_view code = text.substr(at, 4);
    // A fifth letter or digit means a longer token, and the code is refused. For example, "提取码:
    // ab12x" gives nothing, while "提取码：AB12。" gives AB12.
    const bool followed = at + 4 < text.size() && IsAsciiAlnum(text[at + 4]);
    return IsFourAlnum(code) && !followed ? Text(code) : Text {};
}

Text CodeInText(std::string_view text)
{
    // "提取密码" ends in "密码", which finds it.
    static const std::array<Text, 3> kKeywords {Cp936("提取码"), Cp936("密码"), Cp936("访问码")};
    text = text.substr(0, kMaxScanBytes);
    // The loop steps by html::CharacterLength, so keywords are tried only at the positions that
    // step lands on.
    for (std::size_t at = 0; at < text.size(); at += html::CharacterLength(text, at)) {
        for (const Text& keyword : kKeywords) {
            // A keyword that has no valid code after it does not stop the search; later keywords
            // and later positions are still tried.
            if (text.compare(at, keyword.size(), keyword) == 0) {
                Text code = CodeAfter(text, at + keyword.size());
                if (!code.empty()) {
                    return code;
                }
            }
        }
    }
    return {};
}

Text CodeInAddress(std::string_view address)
{
    // The query as a request sends it: never the fragment, whatever it holds.
    const std::optional<WebAddress> parsed = ParseWebAddress(address.substr(0, kMaxScanBytes));
    if (!parsed) {
        return {};
    }
    // The query is split on '&', the key is matched in any letter case, and the value is not
    // percent-decoded. For example, "a=1&PWD=x9Y2" gives x9Y2.
    std::string_view rest = parsed->query;
    while (!rest.empty()) {
        const std::size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        if (ascii::StartsWithIgnoringCase(pair, "pwd=") && IsFourAlnum(pair.substr(4))) {
            return Text(pair.substr(4));
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return {};
}

// The host is lowercased and its trailing dots are dropped, so "Pan.Example.COM." becomes
// "pan.example.com".
std::string LowerHost(std::string_view host)
{
    std::string out;
    for (const char c : host) {
        out.push_back(ascii::LowerAscii(c));
    }
    while (!out.empty() && out.back() == '.') {
        out.pop_back();
    }
    return out;
}

} // namespace

// The title is tried first, then the abstract, and only after both the address.
Text ShareCode(std::string_view title, std::string_view abstract, std::string_view address)
{
    for (const std::string_view text : {title, abstract}) {
        Text code = CodeInText(text);
        if (!code.empty()) {
            return code;
        }
    }
    return CodeInAddress(address);
}

Text SiteDomainOf(std::string_view prefixOrQuery)
{
    // Only the first "site:" counts. Its domain ends at a space, a tab, '&' or '/', so "foo
    // site:Example.com/x" gives example.com.
    const std::size_t at = html::FindIgnoringCase(prefixOrQuery, "site:");
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view rest = prefixOrQuery.substr(at + 5);
    const std::size_t end = rest.find_first_of(" \t&/");
    return LowerHost(rest.substr(0, end));
}

std::optional<bool> IsOnSite(std::string_view address, std::string_view domain)
{
    const std::string wanted = LowerHost(domain);
    const std::optional<WebAddress> parsed = ParseWebAddress(address);
    // The result is unknown, not false, when the address does not parse or the domain is empty
    // after trimming.
    if (!parsed || wanted.empty()) {
        return std::nullopt;
    }
    const std::string& have = parsed->host;
    if (have == wanted) {
        return true;
    }
    // A longer host matches only as a subdomain, with a dot before the suffix: a.b.com is on
    // b.com, but ab.com is not.
    return have.size() > wanted.size()
        && have.compare(have.size() - wanted.size(), wanted.size(), wanted) == 0
        && have[have.size() - wanted.size() - 1] == '.';
}

} // namespace kf
