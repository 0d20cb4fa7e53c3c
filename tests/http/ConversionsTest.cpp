// Utf8ToGbk and Big5ToSimplifiedGbk, and Utf8ToGbk against ICU's direct converter.
#include "http/Conversions.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "text/Codepage.h"

namespace kf {
namespace {

// The Big5 (code page 950) bytes of a UTF-8 text, made with ICU's own table.
std::string Big5(const std::string& utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* big5 = ucnv_open("windows-950-2000", &status);
    UConverter* unicode = ucnv_open("UTF-8", &status);
    std::string out(utf8.size() * 2 + 8, '\0');
    char* target = out.data();
    const char* source = utf8.data();
    ucnv_convertEx(big5, unicode, &target, out.data() + out.size(), &source, utf8.data() + utf8.size(),
        nullptr, nullptr, nullptr, nullptr, true, true, &status);
    ucnv_close(big5);
    ucnv_close(unicode);
    EXPECT_TRUE(U_SUCCESS(status));
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

TEST(Conversions, Utf8ToGbk)
{
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"ASCII", "Hello, world! <a href=\"x\">", "Hello, world! <a href=\"x\">"},
        {"empty", "", ""},
        {"Simplified sentence", "我们在网上搜索资料。", Cp936("我们在网上搜索资料。")},
        {"emoji keeps its GB18030 form", "a😀b",
            "a\x94\x39\xFC\x36"
            "b"},
        {"Korean title", "<em>한국</em> 뉴스", "<em>\x83\x36\x84\x33\x82\x37\xF4\x30</em> " + Cp936("뉴스")},
        {"malformed goes on",
            "a\xff\xfe"
            "b中",
            "a??b" + Cp936("中")},
        {"stops at zero", std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToGbk(c.in), c.out);
    }
}

TEST(Conversions, Big5ToSimplifiedGbk)
{
    EXPECT_EQ(Big5ToSimplifiedGbk("ASCII only 123"), "ASCII only 123");
    EXPECT_EQ(Big5ToSimplifiedGbk(""), "");

    const std::string traditional = Big5("資料庫連線測試，歡迎光臨。");
    const Text simplified = Big5ToSimplifiedGbk(traditional);
    EXPECT_EQ(simplified, Cp936("资料库连线测试，欢迎光临。"));
    EXPECT_EQ(simplified.size(), traditional.size());

    // Bytes that are no Big5 character become "?" and the rest of the text still comes.
    EXPECT_EQ(Big5ToSimplifiedGbk(Big5("開") + "\xff" + Big5("門")), Cp936("开") + "?" + Cp936("门"));
    // A Big5 character that cp936 lacks (the hyphenation point A1 45) takes its GB18030 form.
    EXPECT_EQ(Big5ToSimplifiedGbk(Big5("開") + "\xA1\x45" + Big5("門")),
        Cp936("开") + "\x81\x36\xA6\x34" + Cp936("门"));
}

// ICU's direct converter (ucnv_convertEx, UTF-8 to windows-936-2000, "?" for what it cannot
// convert), as the reference for every input whose characters cp936 holds.
std::string IcuDirect(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* gbk = ucnv_open("windows-936-2000", &status);
    UConverter* unicode = ucnv_open("UTF-8", &status);
    ucnv_setSubstChars(gbk, "?", 1, &status);
    std::string out(utf8.size() * 2 + 8, '\0');
    char* target = out.data();
    const char* source = utf8.data();
    ucnv_convertEx(gbk, unicode, &target, out.data() + out.size(), &source, utf8.data() + utf8.size(),
        nullptr, nullptr, nullptr, nullptr, true, true, &status);
    ucnv_close(gbk);
    ucnv_close(unicode);
    EXPECT_TRUE(U_SUCCESS(status));
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

TEST(Conversions, Utf8ToGbkGivesIcusBytesForWhatCp936Holds)
{
    // One abstract line of the benchmark page, and parts of a result page.
    const std::string filler
        = "        <div class=\"c-abstract\">\t关于搜索引擎的结果摘要，包含一些中文内容、"
          "English words 和数字 12345。<span class=\"c-showurl\">www.example.com/path/"
          "page.html</span></div>\n";
    const struct {
        const char* name;
        std::string in;
    } cases[] = {
        {"benchmark page line", filler},
        {"result page parts",
            "<h3 class=\"t\"><a\r\n href=\"http://x/link?url=1\" target=\"_blank\"><em>网盘</em>资源"
            "&nbsp;下载</a></h3>\r\n百度为您找到相关结果约29个"},
        {"punctuation and symbols", "“引号”《书名》【括号】…—·：；！？（）￥€°±×÷№§"},
        {"Greek, Cyrillic, kana, box drawing", "αβγΩ АБВя ぁアヴ ─│┌┐ ⅰⅱⅲ ①②"},
        {"private-use characters cp936 holds", "\xEE\x80\x80\xEE\x97\xA5\xEF\xA3\xB5"},
        {"Chinese at every word offset", "a中bb中ccc中dddd中eeeee中ffffff中ggggggg中hhhhhhhh中iiiiiiiii中"},
        {"non-ASCII last", "12345678中"},
        {"malformed between",
            "中\xFF文\xE4\xB8"
            "a\xC0\xAF\xED\xA0\x80字\x80"},
        {"truncated at the end", "中文\xE4\xB8"},
        {"two-byte lead before ASCII",
            "\xC3"
            "a\xDF"},
        {"every ASCII byte",
            [] {
                std::string ascii;
                for (char c = 1; c > 0; ++c)
                    ascii += c;
                return ascii;
            }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToGbk(c.in), IcuDirect(c.in));
    }

    // Every character cp936 holds, each after a run of ASCII of another length.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* gbk = ucnv_open("windows-936-2000", &status);
    ucnv_setFromUCallBack(gbk, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string held;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const UChar unit = static_cast<UChar>(c);
        char bytes[4];
        status = U_ZERO_ERROR;
        // ICU drops the default-ignorable characters (U+200B and the like) that cp936 lacks.
        if (ucnv_fromUChars(gbk, bytes, 4, &unit, 1, &status) == 0 || U_FAILURE(status))
            continue;
        held.append(c % 11, 'x');
        if (c < 0x800) {
            held += static_cast<char>(0xC0 | (c >> 6));
        } else {
            held += static_cast<char>(0xE0 | (c >> 12));
            held += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        held += static_cast<char>(0x80 | (c & 0x3F));
    }
    ucnv_close(gbk);
    EXPECT_GT(held.size(), 100000u);
    const Text ours = Utf8ToGbk(held);
    const std::string icu = IcuDirect(held);
    const auto differ = std::mismatch(ours.begin(), ours.end(), icu.begin(), icu.end());
    EXPECT_TRUE(differ.first == ours.end() && differ.second == icu.end())
        << "first difference at byte " << (differ.first - ours.begin()) << ": "
        << testing::PrintToString(ours.substr(static_cast<std::size_t>(differ.first - ours.begin()), 16))
        << " against "
        << testing::PrintToString(icu.substr(static_cast<std::size_t>(differ.second - icu.begin()), 16));

    // Random mixes of ASCII, Chinese and broken pieces; broken pieces joined to their neighbours
    // make only characters that cp936 holds.
    const std::string pieces[]
        = {"a", " ", "<", "中", "文", "，", "\x80", "\xBF", "\xFF", "\xC0", "\xE4\xB8", "\xED\xA0"};
    std::mt19937 random(936);
    for (int n = 0; n < 5000; ++n) {
        std::string in;
        for (int k = 1 + static_cast<int>(random() % 24); k > 0; --k)
            in += pieces[random() % std::size(pieces)];
        ASSERT_EQ(Utf8ToGbk(in), IcuDirect(in)) << testing::PrintToString(in);
    }
}

} // namespace
} // namespace kf
