// UTF-8 at the console's edge, decoded by ICU's strict macros: overlong forms, surrogates and
// values above U+10FFFF are ill-formed, and each byte of an ill-formed sequence counts on its own.
#include "cli/Utf8.h"

#include <unicode/utf8.h>

namespace kf::cli {

std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at)
{
    const std::size_t start = at;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    auto offset = static_cast<std::int64_t>(at);
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) {
        // ICU skips the longest ill-formed part; the console replaces its bytes one by one.
        at = start + 1;
        return std::nullopt;
    }
    at = static_cast<std::size_t>(offset);
    return static_cast<char32_t>(c);
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (!NextCodePoint(text, at)) {
            return false;
        }
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t c)
{
    std::uint8_t bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

std::string ValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        if (NextCodePoint(text, at)) {
            out.append(text.substr(start, at - start));
        } else {
            AppendUtf8(out, U'\uFFFD');
        }
    }
    return out;
}

} // namespace kf::cli
