// nlohmann-json's compact output, with every control character escaped one way.
#include "cli/Json.h"

#include "cli/Utf8.h"
#include "text/InvisibleCharacters.h"

namespace kf::cli {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscape(std::string& out, unsigned code)
{
    out += "\\u00";
    out += kHex[(code >> 4) & 0xF];
    out += kHex[code & 0xF];
}

void AppendWideEscape(std::string& out, unsigned code)
{
    out += "\\u";
    for (const int shift : {12, 8, 4, 0}) {
        out += kHex[(code >> shift) & 0xF];
    }
}

// The character of the three-byte UTF-8 sequence at `at`, when one is there; 0 otherwise.
unsigned ThreeByteCharacter(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at + 2 >= text.size() || (byte(at) & 0xF0) != 0xE0 || (byte(at + 1) & 0xC0) != 0x80
        || (byte(at + 2) & 0xC0) != 0x80) {
        return 0;
    }
    return ((byte(at) & 0x0Fu) << 12) | ((byte(at + 1) & 0x3Fu) << 6) | (byte(at + 2) & 0x3Fu);
}

unsigned HexValue(char c)
{
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// nlohmann writes \b \t \n \f \r and \u00xx for C0 and leaves DEL and C1 raw; here all of them
// become \u00XX, and the line and paragraph separators and the invisible format characters
// \uXXXX. Outside strings the text is ASCII punctuation, digits and words, so raw bytes other
// than ASCII can only stand inside strings.
std::string EscapeControls(const std::string& dumped)
{
    std::string out;
    out.reserve(dumped.size());
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto c = static_cast<unsigned char>(dumped[i]);
        if (c == '\\' && i + 1 < dumped.size()) {
            const char kind = dumped[++i];
            static constexpr std::string_view kShort = "btnfr";
            static constexpr unsigned kShortCodes[] = {0x08, 0x09, 0x0A, 0x0C, 0x0D};
            if (const auto at = kShort.find(kind); at != std::string_view::npos) {
                AppendEscape(out, kShortCodes[at]);
            } else if (kind == 'u' && i + 4 < dumped.size()) {
                unsigned code = 0;
                for (std::size_t k = 1; k <= 4; ++k) {
                    code = code * 16 + HexValue(dumped[i + k]);
                }
                i += 4;
                AppendEscape(out, code); // nlohmann escapes only C0 this way
            } else {
                out += '\\';
                out += kind;
            }
        } else if (const unsigned wide = ThreeByteCharacter(dumped, i);
                   wide != 0 && (IsLineOrParagraphSeparator(wide) || IsInvisibleFormatCharacter(wide))) {
            // The characters that break or reorder the line where the output is shown.
            AppendWideEscape(out, wide);
            i += 2;
        } else if (c == 0x7F) {
            AppendEscape(out, c);
        } else if (c == 0xC2 && i + 1 < dumped.size() && static_cast<unsigned char>(dumped[i + 1]) >= 0x80
            && static_cast<unsigned char>(dumped[i + 1]) <= 0x9F) {
            AppendEscape(out, static_cast<unsigned char>(dumped[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

Json JsonString(std::string_view text)
{
    return Json(ValidUtf8(text));
}

std::string JsonText(const Json& document)
{
    return EscapeControls(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void AppendJsonString(std::string& out, std::string_view text)
{
    out += JsonText(JsonString(text));
}

} // namespace kf::cli
