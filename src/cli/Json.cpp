// nlohmann-json's compact output, with every control character escaped one way.
#include "cli/Json.h"

#include "cli/Utf8.h"

namespace kf::cli {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscape(std::string& out, unsigned code)
{
    out += "\\u00";
    out += kHex[(code >> 4) & 0xF];
    out += kHex[code & 0xF];
}

unsigned HexValue(char c)
{
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// nlohmann writes \b \t \n \f \r and \u00xx for C0 and leaves DEL and C1 raw; here all of them
// become \u00XX. Outside strings the text is ASCII punctuation, digits and words, so raw DEL and
// C1 bytes can only stand inside strings.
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
