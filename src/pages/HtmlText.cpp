// Entity decoding, blank folding and character-aligned search over cp936 text.
#include "pages/HtmlText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>

#include "text/Codepage.h"

namespace kf::html {

namespace {

struct NamedReference {
    std::string_view name;
    std::string_view utf8;
};

// The names the engine's pages carry in titles and addresses; the spaces become blanks so that
// folding treats them as the white space they are.
constexpr std::array<NamedReference, 20> kNamedReferences = {{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", " "},
    {"ensp", " "},
    {"emsp", " "},
    {"thinsp", " "},
    {"middot", "·"},
    {"hellip", "…"},
    {"mdash", "—"},
    {"ndash", "–"},
    {"lsquo", "‘"},
    {"rsquo", "’"},
    {"ldquo", "“"},
    {"rdquo", "”"},
    {"times", "×"},
    {"copy", "©"},
    {"reg", "®"},
}};

std::string Utf8FromCodePoint(std::uint32_t c)
{
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

// What HTML makes of the numbers 128 to 159 in a character reference: the character Windows-1252
// has there; the five numbers it leaves free stay the C1 controls they name.
std::uint32_t FromWindows1252(std::uint32_t value)
{
    static constexpr std::array<std::uint16_t, 32> kCharacters
        = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
            0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return value >= 0x80 && value <= 0x9F ? kCharacters[value - 0x80] : value;
}

int DigitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (hex && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (hex && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The reference that begins with the "&" at `at`: its text in the program's code page and its
// length in bytes, or false when nothing decodable stands there.
bool DecodeReference(std::string_view text, std::size_t at, Text& decoded, std::size_t& length)
{
    constexpr std::size_t kLongestName = 8;
    const std::string_view rest = text.substr(at + 1);
    if (!rest.empty() && rest[0] == '#') {
        const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
        std::size_t i = hex ? 2 : 1;
        const std::size_t digitsStart = i;
        std::uint32_t value = 0;
        // Seven decimal or six hexadecimal digits reach past the last code point; more are not
        // read, so the value never overflows.
        const std::size_t maxDigits = hex ? 6 : 7;
        while (i < rest.size() && i - digitsStart < maxDigits && DigitValue(rest[i], hex) >= 0) {
            value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(DigitValue(rest[i], hex));
            ++i;
        }
        if (i == digitsStart || i >= rest.size() || rest[i] != ';') {
            return false;
        }
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        value = FromWindows1252(value);
        decoded = value < 0x80 ? Text(1, static_cast<char>(value)) : Cp936(Utf8FromCodePoint(value));
        length = 1 + i + 1;
        return !decoded.empty();
    }
    const std::size_t semicolon = rest.substr(0, kLongestName + 1).find(';');
    if (semicolon == std::string_view::npos || semicolon == 0) {
        return false;
    }
    const std::string_view name = rest.substr(0, semicolon);
    for (const NamedReference& reference : kNamedReferences) {
        if (reference.name == name) {
            decoded = reference.utf8.size() == 1 ? Text(reference.utf8) : Cp936(reference.utf8);
            length = 1 + semicolon + 1;
            return true;
        }
    }
    return false;
}

} // namespace

std::size_t FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from)
{
    if (needle.empty() || needle.size() > text.size()) {
        return std::string_view::npos;
    }
    const char first = LowerAscii(needle[0]);
    const std::size_t last = text.size() - needle.size();
    for (std::size_t at = from; at <= last; at += CharacterLength(text, at)) {
        if (LowerAscii(text[at]) == first
            && EqualsIgnoringAsciiCase(text.substr(at, needle.size()), needle)) {
            return at;
        }
    }
    return std::string_view::npos;
}

bool HoldsText(std::string_view text, std::string_view needle)
{
    if (needle.empty() || needle.size() > text.size()) {
        return false;
    }
    // A byte search finds the candidates fast (the markers are Chinese, so their first byte is
    // common in a page and a skip table beats a search for it); one boundary walk, only ever
    // forward, tells whether a candidate begins a character.
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    std::size_t boundary = 0;
    std::size_t from = 0;
    while (from + needle.size() <= text.size()) {
        const auto hit = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), searcher);
        if (hit == text.end()) {
            return false;
        }
        const auto at = static_cast<std::size_t>(hit - text.begin());
        while (boundary < at) {
            boundary += CharacterLength(text, boundary);
        }
        if (boundary == at) {
            return true;
        }
        from = at + 1;
    }
    return false;
}

Text DecodeEntities(std::string_view text)
{
    Text out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            Text decoded;
            std::size_t length = 0;
            if (DecodeReference(text, i, decoded, length)) {
                out += decoded;
                i += length;
                continue;
            }
        }
        const std::size_t length = CharacterLength(text, i);
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

Text FoldBlanks(std::string_view text)
{
    Text out;
    out.reserve(text.size());
    bool pendingBlank = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = CharacterLength(text, i);
        if (length == 1 && IsHtmlSpace(text[i])) {
            pendingBlank = !out.empty();
            ++i;
            continue;
        }
        if (pendingBlank) {
            out.push_back(' ');
            pendingBlank = false;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

Text ShownTitle(std::string_view title)
{
    title = TextView(title);
    const auto dropped
        = [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF); };
    // Most titles hold nothing to drop: they are kept byte for byte.
    const std::u16string characters = Utf16FromCp936(title);
    if (std::none_of(characters.begin(), characters.end(), dropped)) {
        return Text(title);
    }
    std::u16string kept;
    kept.reserve(characters.size());
    std::copy_if(characters.begin(), characters.end(), std::back_inserter(kept),
        [&dropped](char16_t c) { return !dropped(c); });
    return Cp936FromUtf16(kept);
}

bool IsWebAddress(std::string_view address)
{
    return StartsWithIgnoringAsciiCase(address, "http://")
        || StartsWithIgnoringAsciiCase(address, "https://");
}

} // namespace kf::html
