// The window's settings file and keyword history: their lines, their bounds, unreadable files.
#include "app/WindowMemory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/TempDirectory.h"

namespace kf {
namespace {

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowChoices, LinesInRangeAreReadAndTheRestLeftOut)
{
    const struct {
        const char* text;
        WindowChoices expected;
    } cases[] = {
        {"", {}},
        {"site=3\ncount=30\nquick=1\nengine=bing\n", {3, "", 2, true, 1}},
        {"user-site=pan.quark.cn\r\ncount=100\r\n", {0, "pan.quark.cn", 9, false, std::nullopt}},
        // The last of two sites wins; values out of range or of another form are left out.
        {"site=3\nuser-site=a.example\n", {0, "a.example", 0, false, std::nullopt}},
        {"site=0\nsite=94\nsite=-1\nsite=3x\ncount=15\ncount=110\nquick=yes\nengine=google\n", {}},
        {"user-site=a b\nuser-site=\nuser-site=a/b\n", {}},
        {"site = 3\n=\nsite\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWindowChoices(c.text), c.expected);
    }
    for (const WindowChoices& choices :
        {WindowChoices {3, "", 2, true, 2}, WindowChoices {0, "pan.quark.cn", 0, false, std::nullopt}}) {
        EXPECT_EQ(ParseWindowChoices(WindowChoicesText(choices)), choices);
    }
    EXPECT_EQ(WindowChoicesText({93, "", 9, false, 0}), "site=93\ncount=100\nquick=0\nengine=baidu\n");
}

TEST(KeywordHistory, NewestFirstWithoutRepeatsOrBlanksAtMostFifty)
{
    std::vector<std::string> keywords;
    for (const char* keyword : {"alpha", "beta", "alpha", "  ", "\t\xE3\x80\x80", "", "gamma"}) {
        keywords = WithKeyword(keywords, keyword);
    }
    EXPECT_EQ(keywords, (std::vector<std::string> {"gamma", "alpha", "beta"}));
    EXPECT_EQ(WithKeyword(keywords, "two\nlines").front(), "two lines");
    EXPECT_EQ(WithKeyword(keywords, std::string(kMaxKeptKeywordBytes + 1, 'x')), keywords);
    for (int i = 0; i < 60; ++i) {
        keywords = WithKeyword(keywords, "k" + std::to_string(i));
    }
    ASSERT_EQ(keywords.size(), kMaxKeywords);
    EXPECT_EQ(keywords.front(), "k59");
    EXPECT_EQ(keywords.back(), "k10");

    EXPECT_EQ(ParseKeywords("b\r\na\n\n  \nb\na"), (std::vector<std::string> {"b", "a"}));
    std::string many;
    for (int i = 0; i < 80; ++i) {
        many += "w" + std::to_string(i) + "\n";
    }
    const std::vector<std::string> read = ParseKeywords(many);
    ASSERT_EQ(read.size(), kMaxKeywords);
    EXPECT_EQ(read.back(), "w49");
    EXPECT_EQ(ParseKeywords(KeywordsText({"x y", "中文"})), (std::vector<std::string> {"x y", "中文"}));
}

// A file that is there but cannot be read is neither used nor written; a missing one is made.
TEST(WindowFile, AFileThatCannotBeReadIsIgnoredAndKept)
{
    const test::TempDirectory folder;
    const std::filesystem::path missing = folder.path() / "sub" / "window.conf";
    WindowFile fresh(missing, 64);
    EXPECT_TRUE(fresh.writable());
    EXPECT_EQ(fresh.text(), "");
    EXPECT_TRUE(fresh.Write("count=20\n"));
    EXPECT_EQ(FileText(missing), "count=20\n");
    EXPECT_EQ(WindowFile(missing, 64).text(), "count=20\n");

    const std::filesystem::path big = folder.path() / "big";
    std::ofstream(big) << std::string(65, 'x');
    const std::filesystem::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path directory = folder.path() / "directory";
    std::filesystem::create_directory(directory);
    for (const auto& path : {big, fifo, directory}) {
        SCOPED_TRACE(path.string());
        WindowFile file(path, 64);
        EXPECT_FALSE(file.writable());
        EXPECT_EQ(file.text(), "");
        EXPECT_FALSE(file.Write("count=20\n"));
    }
    EXPECT_EQ(FileText(big), std::string(65, 'x'));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

} // namespace
} // namespace kf
