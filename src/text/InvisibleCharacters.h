// The characters a title or a caption loses when it is read: the invisible format characters,
// which reorder or hide what a line shows (direction marks, embeddings, overrides and isolates,
// zero-width spaces and joiners, the word joiner and the byte order mark), and the line and
// paragraph separators, which become a blank.
#pragma once

namespace kf {

constexpr bool IsInvisibleFormatCharacter(char32_t c)
{
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069)
        || c == 0xFEFF;
}

constexpr bool IsLineOrParagraphSeparator(char32_t c)
{
    return c == 0x2028 || c == 0x2029;
}

} // namespace kf
