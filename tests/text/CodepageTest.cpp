// Tests of the conversions between the program's text (cp936 with GB18030's four-byte forms) and
// UTF-8 / UTF-16.
#include "text/Codepage.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <random>
#include <string>

#include "text/RegexMatcher.h"
#include "text/TextOps.h"

namespace kf {
namespace {

using namespace std::string_literals;

TEST(Codepage, RoundTripsChineseAndAscii)
{
    EXPECT_EQ(Cp936("中文 abc"), "\xD6\xD0\xCE\xC4 abc");
    EXPECT_EQ(Cp936("#引号"), "#\xD2\xFD\xBA\xC5");
    EXPECT_EQ(Utf8FromCp936("\xD6\xD0\xCE\xC4 abc"), "中文 abc");
    EXPECT_EQ(Utf16FromCp936("\xD6\xD0"
                             "a"),
        u"中a");
    EXPECT_EQ(Cp936FromUtf16(u"文b"),
        "\xCE\xC4"
        "b");
    EXPECT_EQ(Cp936(""), "");
    EXPECT_EQ(Utf8FromCp936(""), "");
}

TEST(Codepage, MalformedBecomesQuestionMarks)
{
    const struct {
        const char* name;
        std::string utf8;
        Text text;
    } cases[] = {
        {"stray continuation byte",
            "a\xFF"
            "b",
            "a?b"},
        {"truncated sequence at the end", "a\xE4\xB8", "a?"},
        {"truncated sequence before ASCII",
            "\xF0\x9F\x98"
            "a",
            "?a"},
        {"overlong form, one mark per byte", "\xC0\xAF", "??"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"input ends at its first zero", "ab\0cd"s, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp936(c.utf8), c.text);
    }
    EXPECT_EQ(Cp936FromUtf16(u"x\xD800y"), "x?y"); // unpaired surrogate
    EXPECT_EQ(Cp936FromUtf16(u"x\xDC00\xD800"), "x??");
    EXPECT_EQ(Cp936FromUtf16(u"x\0y"s), "x");
}

// What cp936 lacks takes GB18030's four-byte form, and comes back intact both ways.
TEST(Codepage, CharactersBeyondCp936RoundTrip)
{
    const struct {
        const char* name;
        std::string utf8;
        Text text;
    } cases[] = {
        {"Korean", "한국어", "\x83\x36\x84\x33\x82\x37\xF4\x30\x83\x32\xEB\x35"},
        {"emoji, supplementary plane", "😀", "\x94\x39\xFC\x36"},
        {"rare CJK, extension A", "\xE3\x90\x80", "\x81\x39\xEE\x39"},
        {"rare CJK, extension B", "\xF0\xA0\x80\x80", "\x95\x32\x82\x36"},
        {"first and last four-byte characters", "\xC2\x80\xF4\x8F\xBF\xBF",
            "\x81\x30\x81\x30\xE3\x32\x9A\x35"},
        // Joiners and variation selectors are kept too (ICU's cp936 converter drops them).
        {"emoji sequence with joiner and variation selector", "❤️👨‍👧",
            "\x81\x37\xC5\x38\x84\x31\x82\x35\x94\x39\xD3\x38\x81\x36\xA4\x39\x94\x39\xD3\x37"},
        {"the replacement character itself", "\xEF\xBF\xBD", "\x84\x31\xA4\x37"},
        // GB18030 gives these a pair that cp936 spends on a private-use character, so they take
        // the four-byte form that character has in GB18030.
        {"pair taken by cp936", "\xE1\xB8\xBF\xE2\xBA\x81", "\x81\x35\xF4\x37\x83\x36\xC9\x34"},
        {"mixed with ASCII and Chinese", "标题 Title 한글😀 end",
            Cp936("标题 Title ") + "\x83\x36\x84\x33\x82\x38\x84\x37\x94\x39\xFC\x36 end"},
        // What cp936 holds keeps its cp936 bytes, also where GB18030 differs.
        {"euro sign and Chinese", "€中", "\x80\xD6\xD0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp936(c.utf8), c.text);
        EXPECT_EQ(Utf8FromCp936(c.text), c.utf8);
        const std::u16string utf16 = Utf16FromCp936(c.text);
        EXPECT_EQ(Cp936FromUtf16(utf16), c.text);
        // UTF-16 made independently of the code under test.
        UErrorCode error = U_ZERO_ERROR;
        std::u16string expected(c.utf8.size() + 1, u'\0');
        int32_t length = 0;
        u_strFromUTF8(expected.data(), static_cast<int32_t>(expected.size()), &length, c.utf8.data(),
            static_cast<int32_t>(c.utf8.size()), &error);
        expected.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(utf16, expected);
    }
}

// The ICU converter with the given name; unencodable input makes it stop.
struct Converter {
    explicit Converter(const char* name)
    {
        UErrorCode error = U_ZERO_ERROR;
        handle = ucnv_open(name, &error);
        EXPECT_TRUE(U_SUCCESS(error)) << name;
        ucnv_setFromUCallBack(handle, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    }
    ~Converter() { ucnv_close(handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The bytes of one character; empty when the converter has no form for it.
    std::string Encode(std::u16string_view units) const
    {
        char out[8];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length
            = ucnv_fromUChars(handle, out, 8, units.data(), static_cast<int32_t>(units.size()), &error);
        return U_SUCCESS(error) ? std::string(out, static_cast<std::size_t>(length)) : std::string();
    }

    UConverter* handle = nullptr;
};

bool IsFourByteForm(std::string_view bytes)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return bytes.size() == 4 && at(0) >= 0x81 && at(0) <= 0xFE && at(1) >= 0x30 && at(1) <= 0x39
        && at(2) >= 0x81 && at(2) <= 0xFE && at(3) >= 0x30 && at(3) <= 0x39;
}

TEST(Codepage, EveryCharacterHasExactlyOneForm)
{
    const Converter cp936("windows-936-2000");
    const Converter gb18030("gb18030");
    int heldByCp936 = 0;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const std::u16string unit(1, static_cast<char16_t>(c));
        const Text text = Cp936FromUtf16(unit);
        const std::string expected = cp936.Encode(unit);
        if (!expected.empty()) {
            ++heldByCp936;
            ASSERT_EQ(text, expected) << std::hex << "U+" << static_cast<unsigned>(c);
        } else {
            ASSERT_TRUE(IsFourByteForm(text)) << std::hex << "U+" << static_cast<unsigned>(c);
            // GB18030's own form, unless GB18030 gives a pair that cp936 reads as another character.
            const std::string standard = gb18030.Encode(unit);
            if (standard.size() == 2) {
                ASSERT_NE(Utf16FromCp936(standard), unit) << std::hex << "U+" << static_cast<unsigned>(c);
            } else {
                ASSERT_EQ(text, standard) << std::hex << "U+" << static_cast<unsigned>(c);
            }
        }
        ASSERT_EQ(Utf16FromCp936(text), unit) << std::hex << "U+" << static_cast<unsigned>(c);
    }
    EXPECT_GT(heldByCp936, 20000);

    // The supplementary planes in one piece: GB18030's forms, and back.
    std::string utf8;
    std::u16string utf16;
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
        utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    const Text text = Cp936(utf8);
    std::string standard(text.size() + 16, '\0');
    UErrorCode error = U_ZERO_ERROR;
    standard.resize(static_cast<std::size_t>(ucnv_fromUChars(gb18030.handle, standard.data(),
        static_cast<int32_t>(standard.size()), utf16.data(), static_cast<int32_t>(utf16.size()), &error)));
    EXPECT_TRUE(U_SUCCESS(error));
    EXPECT_EQ(text, standard);
    EXPECT_EQ(Cp936FromUtf16(utf16), text);
    EXPECT_EQ(Utf8FromCp936(text), utf8);
    EXPECT_EQ(Utf16FromCp936(text), utf16);
}

// A byte of 0x80 or above begins a two-byte step in the text primitives: a four-byte form is two
// steps, its digit bytes are never a candidate, and no cp936 character matches across its halves.
TEST(Codepage, TextPrimitivesKeepAlignmentOverFourByteForms)
{
    // "😀" is 94 39 FC 36 and "한" is 83 36 84 33.
    const Text text = Cp936("a😀9한3中");
    ASSERT_EQ(text, Cp936("a") + "\x94\x39\xFC\x36" + "9" + "\x83\x36\x84\x33" + "3" + Cp936("中"));
    const struct {
        const char* name;
        std::string needle;
        int position;
    } cases[] = {
        {"digit after the emoji, not the one inside it", "9", 6},
        {"digit after the Korean, not the ones inside it", "3", 11},
        {"the six is only inside the emoji", "6", -1},
        {"middle of the emoji", "\x39\xFC", -1},
        {"last byte of the emoji and the next digit", "69", -1},
        {"the whole emoji", "\x94\x39\xFC\x36", 2},
        {"the whole Korean character", Cp936("한"), 7},
        {"Chinese after them", Cp936("中"), 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindText(text, c.needle), c.position);
    }
    EXPECT_EQ(ReplaceText(text, "6", "x"), text);
    EXPECT_EQ(ReplaceText(text, "3", "x"), Cp936("a😀9한x中"));
    EXPECT_EQ(TextBetween(text, "9", "3"), Cp936("한"));
    EXPECT_EQ(LowerCase(text), text);

    // The matcher reads a four-byte form as one character and gives back its bytes.
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Search("a(.)(\\d)(.)(\\d)", text, true, false, true));
    ASSERT_EQ(matcher.MatchCount(), 1);
    EXPECT_EQ(matcher.SubMatchText(1, 1), Cp936("😀"));
    EXPECT_EQ(matcher.SubMatchText(1, 2), "9");
    EXPECT_EQ(matcher.SubMatchText(1, 3), Cp936("한"));
    EXPECT_EQ(matcher.SubMatchText(1, 4), "3");
}

TEST(Codepage, InvalidCp936BecomesReplacementCharacter)
{
    // A lead byte without a valid second byte; the second byte is read again on its own.
    EXPECT_EQ(Utf8FromCp936("a\x81 b"), "a\xEF\xBF\xBD b");
    // 0x80 and 0xFF are mapped as Windows maps them.
    EXPECT_EQ(Utf8FromCp936("\x80"), "€");
    EXPECT_EQ(Utf8FromCp936("\xFF"), "\xEF\xA3\xB5");
    EXPECT_EQ(Utf8FromCp936("ab\xD6"), "ab\xEF\xBF\xBD"); // lead byte at the very end
    EXPECT_EQ(Utf8FromCp936("ab\0\xD6\xD0"s), "ab");
}

TEST(Codepage, LargeInputConvertsWhole)
{
    std::string utf8;
    for (int i = 0; i < 200000; ++i) {
        utf8 += "中a";
    }
    const Text text = Cp936(utf8);
    EXPECT_EQ(text.size(), 600000u);
    EXPECT_EQ(Utf8FromCp936(text), utf8);
}

// The converter exactly as a caller would set it up: every undecodable sequence gives U+FFFD.
std::u16string IcuDecode(std::string_view bytes)
{
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-936-2000", &error);
    EXPECT_TRUE(U_SUCCESS(error));
    const auto callback = [](const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                              UConverterCallbackReason reason, UErrorCode* code) {
        if (reason <= UCNV_IRREGULAR) {
            *code = U_ZERO_ERROR;
            const UChar replacement = 0xFFFD;
            ucnv_cbToUWriteUChars(args, &replacement, 1, 0, code);
        }
    };
    ucnv_setToUCallBack(converter, callback, nullptr, nullptr, nullptr, &error);
    std::u16string out(bytes.size() * 2 + 4, u'\0');
    const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
        bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    ucnv_close(converter);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

TEST(Codepage, DecodingAgreesWithTheIcuConverter)
{
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 1; trail <= 0xFF; ++trail) {
            const std::string pair {static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(Utf16FromCp936(pair), IcuDecode(pair)) << std::hex << lead << " " << trail;
        }
    }
    // Random mixes of lead bytes, trail bytes, ASCII and the odd single bytes.
    std::mt19937 random(936);
    const std::string alphabet = "\x81\x90\xA1\xB0\xD6\xFE\x80\xFF\x40\x7F\xA1\xC4 a\n";
    for (int n = 0; n < 20000; ++n) {
        std::string bytes(1 + random() % 9, ' ');
        for (char& byte : bytes) {
            byte = alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(Utf16FromCp936(bytes), IcuDecode(bytes));
    }
}

} // namespace
} // namespace kf
