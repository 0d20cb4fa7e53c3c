// Small pieces of HTML reading over cp936 text: character stepping, entity decoding and blank
// folding, shared by the page readers and the redirect reader.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/Text.h"

namespace kf::html {

// Bytes of the character that begins at `at`: a byte of 0x80 or above begins a double-byte
// character together with the byte after it (as the text primitives read cp936).
inline std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    return static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size() ? 2 : 1;
}

// ASCII letters folded to lower case; every other byte unchanged.
inline char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

inline bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Blank, tab, line feed, carriage return or form feed.
inline bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The first place at or after `from` (a character boundary) where `needle` stands on a character,
// ASCII letter case ignored; npos when there is none.
std::size_t FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0);

// True when `needle` stands in `text` at a character boundary (never inside a double-byte
// character). Linear in the text's size whatever it holds.
bool HoldsText(std::string_view text, std::string_view needle);

// Character references decoded: the named ones the engine's pages use (&amp; &lt; &gt; &quot;
// &apos; &nbsp; and a few punctuation names) and numeric ones (&#NNN; &#xHHH;), each character in
// the program's code page. A reference that is malformed, unknown or names no character stays as
// written. &nbsp; becomes a blank.
Text DecodeEntities(std::string_view text);

// Runs of blanks, tabs, line feeds, carriage returns and form feeds made one blank; the result
// trimmed of them at both ends.
Text FoldBlanks(std::string_view text);

// True for an address that begins with "http://" or "https://" (any letter case).
bool IsWebAddress(std::string_view address);

} // namespace kf::html
