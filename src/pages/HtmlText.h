// Small pieces of HTML reading over cp936 text: character stepping, entity decoding and blank
// folding, shared by the page readers and the redirect reader.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/AsciiCase.h"
#include "text/Text.h"

namespace kf::html {

// True for a byte that can begin a character of more than one byte: 0x81 to 0xFE. The single
// bytes 0x80 (the euro sign) and 0xFF are characters of their own.
inline bool IsLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

// True for a byte that can follow a lead byte in one character: 0x40 to 0xFE but 0x7F, or a digit
// (the second and fourth bytes of a four-byte sequence). No byte of HTML's markup (blanks, quotes,
// "<", "=", ">", "/", "!", "?", "-", "&", ";") is one of them.
inline bool IsTrailByte(unsigned char byte)
{
    return (byte >= 0x30 && byte <= 0x39) || (byte >= 0x40 && byte <= 0xFE && byte != 0x7F);
}

// Bytes of the character step that begins at `at`: a lead byte and the trail byte after it make
// two; every other byte (ASCII, 0x80, 0xFF, a lead byte without its trail) is one. A GB18030
// four-byte sequence is two such steps.
inline std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    return at + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[at]))
            && IsTrailByte(static_cast<unsigned char>(text[at + 1]))
        ? 2
        : 1;
}

// The text layer's ASCII case helpers (text/AsciiCase.h), under the names the page readers use.
using ascii::LowerAscii;
inline constexpr auto& EqualsIgnoringAsciiCase = ascii::EqualsIgnoringCase;
inline constexpr auto& StartsWithIgnoringAsciiCase = ascii::StartsWithIgnoringCase;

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
// the program's code page. As in HTML, the numbers 128 to 159 name the characters Windows-1252
// puts there (&#146; is ’, &#128; €), not C1 controls. A reference that is malformed, unknown or
// names no character stays as written. &nbsp; becomes a blank.
Text DecodeEntities(std::string_view text);

// Runs of blanks, tabs, line feeds, carriage returns and form feeds made one blank; the result
// trimmed of them at both ends.
Text FoldBlanks(std::string_view text);

// A title as the list shows it: without C0 and C1 control characters, DEL, and the characters of
// the private-use area U+E000 to U+F8FF (icon-font glyphs that show as empty boxes).
Text ShownTitle(std::string_view title);

// True for an address that begins with "http://" or "https://" (any letter case).
bool IsWebAddress(std::string_view address);

} // namespace kf::html
