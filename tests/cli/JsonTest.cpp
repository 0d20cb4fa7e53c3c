// The JSON text's escaping and structure, and the UTF-8 checks at the console's edge.
#include "cli/Json.h"

#include <gtest/gtest.h>

#include <string>

#include "JsonChecker.h"
#include "cli/Utf8.h"

namespace kf::cli {
namespace {

using namespace std::string_literals;
using test::JsonReader;

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

TEST(Utf8, WellFormedSequencesAtTheirBounds)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true}, {"plain ASCII \x7F", true}, {"\xC2\x80", true}, // U+0080, the first two-byte character
        {"\xC1\xBF", false}, // overlong U+007F
        {"\xC0\xAF", false}, // overlong "/"
        {"\xE0\xA0\x80", true}, // U+0800
        {"\xE0\x9F\xBF", false}, // overlong U+07FF
        {"\xED\x9F\xBF", true}, // U+D7FF
        {"\xED\xA0\x80", false}, // a surrogate
        {"\xEF\xBF\xBF", true}, // U+FFFF
        {"\xF0\x90\x80\x80", true}, // U+10000
        {"\xF0\x8F\xBF\xBF", false}, // overlong U+FFFF
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false}, {"\x80", false}, // a lone continuation byte
        {"\xE4\xB8", false}, // cut short
        {"\xE4\xB8\xAD\xE6\x96\x87", true}, // 中文
        {"\xFF", false}, {"a\0b"s, true}, // NUL is a character; the keyword check refuses it separately
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(IsValidUtf8(c.text), c.valid);
        const std::string repaired = ValidUtf8(c.text);
        EXPECT_TRUE(IsValidUtf8(repaired));
        if (c.valid) {
            EXPECT_EQ(repaired, c.text);
        } else {
            EXPECT_NE(repaired.find(kReplacement), std::string::npos);
        }
    }
}

TEST(Utf8, EveryBadByteBecomesOneReplacementCharacter)
{
    EXPECT_EQ(ValidUtf8("a\xE4\xB8"
                        "b"),
        "a" + kReplacement + kReplacement + "b");
    EXPECT_EQ(ValidUtf8("\xED\xA0\x80"), kReplacement + kReplacement + kReplacement);
    EXPECT_EQ(ValidUtf8("\xFF\xE4\xB8\xAD"), kReplacement + "\xE4\xB8\xAD");
}

TEST(JsonString, Escaping)
{
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\path\\", "\"C:\\\\path\\\\\""},
        {"\n\t\r", "\"\\u000A\\u0009\\u000D\""},
        {"\x01\x1F", "\"\\u0001\\u001F\""},
        {"a\0b"s, "\"a\\u0000b\""},
        // DEL and the C1 controls are legal in JSON, but escaped no terminal acts on them.
        {"\x7F\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0", "\"\\u007F\\u0080\\u009B\\u009F\xC2\xA0\""},
        {"</script> /", "\"</script> /\""}, // legal as they are
        {"百度网盘 & # ?", "\"百度网盘 & # ?\""},
        {"한국어 \xF0\x9F\x98\x80", "\"한국어 \xF0\x9F\x98\x80\""},
        {"\xFF", "\"" + kReplacement + "\""},
        {"x\xC0\xAFy", "\"x" + kReplacement + kReplacement + "y\""},
        {"\"\xE4\xB8", "\"\\\"" + kReplacement + kReplacement + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::string out = "prefix:";
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, "prefix:" + c.json);
        // What is written reads back as the text it came from (with its bad bytes replaced).
        const auto parsed = JsonReader::Parse(c.json);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->text, ValidUtf8(c.text));
    }
}

TEST(JsonString, EveryControlCharacterReadsBack)
{
    std::string all;
    for (int c = 0; c < 0x20; ++c) {
        all += static_cast<char>(c);
    }
    std::string out;
    AppendJsonString(out, all);
    EXPECT_EQ(out.find_first_of(all), std::string::npos);
    const auto parsed = JsonReader::Parse(out);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->text, all);
}

TEST(JsonText, CompactWithKeysInTheirOrder)
{
    Json document = Json::object();
    document["a"] = Json::array({1, JsonString("x"), nullptr, Json::object()});
    document["b"] = Json::object();
    document["b"]["c"] = -5;
    document["b"]["d"] = 2147483647;
    document["e"] = Json::array();
    document["f\""] = JsonString("");
    document["g"] = JsonString("\x1B[31m\n\xC2\x85");
    EXPECT_EQ(JsonText(document),
        R"({"a":[1,"x",null,{}],"b":{"c":-5,"d":2147483647},"e":[],"f\"":"","g":"\u001B[31m\u000A\u0085"})");
    const auto parsed = JsonReader::Parse(JsonText(document));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Keys(), (std::vector<std::string> {"a", "b", "e", "f\"", "g"}));
}

// The reader the other tests rely on refuses what is not JSON.
TEST(JsonChecker, RefusesInvalidDocuments)
{
    const std::string invalid[] = {
        "",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "\"raw\ttab\"",
        "\"bad \xFF byte\"",
        "\"lone \\uD800 surrogate\"",
        "\"unknown \\x escape\"",
        "01",
        "1 2",
        "nul",
    };
    for (const std::string& text : invalid) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(JsonReader::Parse(text).has_value());
    }
    const auto pair = JsonReader::Parse(" {\"k\": [true, false, -1.5e2, \"\\ud83d\\ude00\"]} ");
    ASSERT_TRUE(pair.has_value());
    const auto* k = pair->Find("k");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->items.size(), 4u);
    EXPECT_EQ(k->items[2].number, -150.0);
    EXPECT_EQ(k->items[3].text, "\xF0\x9F\x98\x80");
}

} // namespace
} // namespace kf::cli
