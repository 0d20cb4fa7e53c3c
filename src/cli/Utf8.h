// Strict UTF-8 decoding for the console's edge: what comes in is checked, what goes out is valid.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kf::cli {

// Decodes the character at `at` and moves `at` past it. A byte that does not begin a well-formed
// sequence (overlong forms, surrogates and values above U+10FFFF are not well-formed) gives
// nothing and `at` moves by that one byte. `at` must be inside `text`.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at);

bool IsValidUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// Appends `c` (at most U+10FFFF, not a surrogate) in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

} // namespace kf::cli
