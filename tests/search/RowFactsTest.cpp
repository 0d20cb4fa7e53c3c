// The share code a row's title, abstract or address names, and whether its address is on the
// chosen site.
#include "search/RowFacts.h"

#include <gtest/gtest.h>

#include "text/Codepage.h"

namespace kf {
namespace {

TEST(RowFacts, ShareCodes)
{
    // The title and abstract are written here in UTF-8 and turned into Cp936 in the loop; the
    // address is passed as it stands.
    const struct {
        const char* title; // UTF-8
        const char* abstract;
        const char* address;
        const char* code;
    } cases[] = {
        {"", "链接: https://pan.baidu.com/s/1AbC 提取码: x7k2 复制这段内容", "", "x7k2"},
        {"", "提取码：X7K2", "", "X7K2"},
        {"", "提取码x7k2", "", "x7k2"},
        {"", "提取码:  \t x7k2。", "", "x7k2"},
        {"", "提取码：　ab12", "", "ab12"}, // an ideographic space
        {"", "密码: 1234", "", "1234"},
        {"", "访问码：q9w8", "", "q9w8"},
        {"", "提取密码：zz00", "", "zz00"},
        {"资源 提取码 abcd", "提取码 efgh", "", "abcd"}, // the title's first
        {"", "没有 提取码见评论", "", ""},
        {"", "提取码：abcde", "", ""}, // five is no code
        {"", "提取码：ab1", "", ""},
        {"", "提取码：网盘ab", "", ""},
        {"", "提取码 :ab12", "", ""}, // a blank before the colon
        {"", "密码错误 请重试", "", ""},
        {"", "", "https://pan.baidu.com/s/1AbC?pwd=k9m2", "k9m2"},
        {"", "", "https://pan.baidu.com/s/1AbC?from=x&PWD=k9m2#top", "k9m2"},
        {"", "", "https://pan.baidu.com/s/1AbC?pwd=k9m2x", ""},
        {"", "", "https://pan.baidu.com/s/1AbC#pwd=k9m2", ""},
        {"", "", "https://pan.baidu.com/s/1AbC#?pwd=k9m2", ""}, // a fragment is no query
        {"", "", "https://pan.baidu.com/s/1AbC?xpwd=k9m2", ""},
        {"", "提取码: x7k2", "https://pan.baidu.com/s/1?pwd=k9m2", "x7k2"},
        {"", "", "", ""},
    };
    // A code is exactly four letters or digits after a label, and its case is kept. The colon may
    // be ASCII or full-width, blanks (including an ideographic space) may follow it, but a blank
    // before it stops the match. The title is searched first, then the abstract, then the
    // address's pwd parameter. That parameter's name is matched with case ignored; it must be a
    // whole parameter of the query (not xpwd, not in the fragment) and exactly four characters
    // long.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " | " + c.abstract + " | " + c.address);
        EXPECT_EQ(ShareCode(Cp936(c.title), Cp936(c.abstract), c.address), c.code);
    }
}

TEST(RowFacts, OnTheChosenSite)
{
    const struct {
        const char* address;
        const char* domain;
        std::optional<bool> onSite;
    } cases[] = {
        {"https://pan.baidu.com/s/1", "pan.baidu.com", true},
        {"https://PAN.Baidu.com./s/1", "pan.baidu.com", true},
        {"https://a.b.pan.baidu.com:8443/s/1", "pan.baidu.com", true},
        {"http://user@pan.baidu.com/s/1", "pan.baidu.com", true},
        {"https://pan.baidu.com.evil.example/s/1", "pan.baidu.com", false},
        {"https://evilpan.baidu.com/s/1", "pan.baidu.com", false},
        {"https://baidu.com/s/1", "pan.baidu.com", false},
        {"https://evil.example/?u=pan.baidu.com", "pan.baidu.com", false},
        {"https://evil.example/pan.baidu.com", "pan.baidu.com", false},
        {"", "pan.baidu.com", std::nullopt},
        {"/link?url=abc", "pan.baidu.com", std::nullopt},
        {"https://pan.baidu.com/s/1", "", std::nullopt},
    };
    // Hosts are compared with case ignored and a trailing dot dropped. Subdomains match, but only
    // at a dot boundary, and the port and user part are ignored. The domain inside a path or query
    // never counts. An empty or relative address, or an empty domain, gives no answer (nullopt)
    // instead of false.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " on " + c.domain);
        EXPECT_EQ(IsOnSite(c.address, c.domain), c.onSite);
    }
}

TEST(RowFacts, TheSiteOfAQuery)
{
    // SiteDomainOf finds "site:" anywhere in the text, takes it up to the next blank and
    // lowercases it; text with no "site:" gives "".
    EXPECT_EQ(SiteDomainOf("http://www.baidu.com/s?wd=site:pan.baidu.com "), "pan.baidu.com");
    EXPECT_EQ(SiteDomainOf("site:Yun.Example.COM keyword"), "yun.example.com");
    EXPECT_EQ(SiteDomainOf("keyword only"), "");
    EXPECT_EQ(SiteDomainOf(""), "");
}

} // namespace
} // namespace kf
