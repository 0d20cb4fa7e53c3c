// Conversions between the program's text and UTF-8 / UTF-16, shared by the whole program.
//
// The program's text is code page 936 (windows-936-2000), extended to GB18030 for the characters
// that cp936 has no form for: each of those is written as its GB18030 four-byte sequence (bytes 1
// and 3 from 0x81, bytes 2 and 4 in 0x30-0x39), so a Korean title or an emoji survives while every
// character cp936 holds keeps its cp936 bytes. A byte of 0x80 or above still begins a two-byte
// step: a four-byte sequence is two such steps, and no cp936 character or ASCII byte can be found
// inside one.
#pragma once

#include <string>
#include <string_view>

#include "text/Text.h"

namespace kf {

// UTF-8 to text: constants (Cp936("搜索中...")) and every edge of the program that receives UTF-8.
// The HTTP layer's response conversion calls it under its own name, Utf8ToGbk (http/Conversions.h).
// Every malformed UTF-8 sequence becomes "?" and the conversion goes on. Input stops at its first
// zero byte.
Text Cp936(std::string_view utf8);

// Text to UTF-8. A byte sequence that is not valid text becomes U+FFFD.
std::string Utf8FromCp936(std::string_view text);

// Text to UTF-16 and back, for the window. An unpaired surrogate becomes "?"; input stops at its
// first zero.
std::u16string Utf16FromCp936(std::string_view text);
Text Cp936FromUtf16(std::u16string_view utf16);

} // namespace kf
