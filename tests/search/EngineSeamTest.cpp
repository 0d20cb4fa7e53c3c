// The engines' entries seen from the core: names and captions, the order of the offer at a check,
// each engine's page request, its check's addresses, and the site taken from the query prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/Engine.h"
#include "search/SearchTexts.h"
#include "text/Codepage.h"

namespace kf {
namespace {

// Each case ties an engine to its name, its caption, the engine NextEngine gives for it, and the
// offer caption for switching to that next engine; captions are compared in their Cp936 form.
TEST(EngineSeam, NamesCaptionsAndTheNextEngine)
{
    const struct {
        EngineId engine;
        const char* name;
        const char* caption;
        EngineId next;
        const char* offer;
    } cases[] = {
        {EngineId::Baidu, "baidu", "百度", EngineId::Bing, "改用必应搜索"},
        {EngineId::Bing, "bing", "必应", EngineId::Sogou, "改用搜狗搜索"},
        {EngineId::Sogou, "sogou", "搜狗", EngineId::Baidu, "改用百度搜索"},
    };
    // Each lookup must round-trip both ways, and NextEngine cycles Baidu to Bing to Sogou and back
    // to Baidu.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EngineName(c.engine), c.name);
        EXPECT_EQ(EngineFromName(c.name), c.engine);
        EXPECT_EQ(EngineCaption(c.engine), Cp936(c.caption));
        EXPECT_EQ(EngineFromCaption(Cp936(c.caption)), c.engine);
        EXPECT_EQ(NextEngine(c.engine), c.next);
        // OtherEngineCaption is keyed by the engine being offered (c.next), not by the engine in
        // use: for Baidu the offer is the one that names Bing.
        EXPECT_EQ(OtherEngineCaption(c.next), Cp936(c.offer));
        EXPECT_EQ(Engine(c.engine).id, c.engine);
    }
    // Lookups are exact: a different case ("Baidu"), an unknown name, a trailing blank or newline,
    // and the empty input all give no engine, by name or by caption.
    for (const std::string other : {"", "Baidu", "google", "百度 ", "bing\n"}) {
        EXPECT_FALSE(EngineFromName(other).has_value()) << other;
        EXPECT_FALSE(EngineFromCaption(Cp936(other)).has_value()) << other;
    }
}

TEST(EngineSeam, EachEnginesPageRequest)
{
    // The keyword holds a blank and an ampersand, so the expected value shows how each is escaped.
    EngineQuery query;
    query.base = "https://engine.example";
    query.prefix = "https://engine.example/s?wd=site:pan.baidu.com ";
    query.keyword = Cp936("红隼 a&b");
    // siteQuery is the prefix's "site:pan.baidu.com " followed by the keyword, which is the text
    // every engine puts in its query parameter.
    query.siteQuery = SitePartOfPrefix(query.prefix) + query.keyword;
    query.countText = "20";
    // The colon becomes %3A, blanks become +, the ampersand becomes %26, and the keyword's
    // non-ASCII characters appear percent-escaped.
    const std::string value = "site%3Apan.baidu.com+%E7%BA%A2%E9%9A%BC+a%26b";
    const struct {
        EngineId engine;
        std::int64_t offset;
        int count;
        std::string address;
    } cases[] = {
        {EngineId::Baidu, 40, 20, "https://engine.example/s?wd=" + value + "&pn=40&rn=20&ie=utf-8"},
        {EngineId::Bing, 0, 50, "https://engine.example/search?q=" + value + "&first=1&count=50"},
        {EngineId::Bing, 50, 30, "https://engine.example/search?q=" + value + "&first=51&count=30"},
        {EngineId::Sogou, 0, 10, "https://engine.example/web?query=" + value + "&page=1&ie=utf8"},
        {EngineId::Sogou, 90, 10, "https://engine.example/web?query=" + value + "&page=10&ie=utf8"},
    };
    // Each engine maps the offset differently: Baidu passes it as pn with the count as rn (40 and
    // 20 give pn=40&rn=20); Bing's first is offset + 1 (50 gives 51); Sogou's page is offset /
    // count + 1 (90 / 10 + 1 = 10).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Engine(c.engine).pageAddress(query, c.offset, c.count), c.address);
    }
    // The fixed page sizes the engines report: Baidu 0, Bing 50, Sogou 10.
    EXPECT_EQ(Engine(EngineId::Baidu).pageSize, 0);
    EXPECT_EQ(Engine(EngineId::Bing).pageSize, 50);
    EXPECT_EQ(Engine(EngineId::Sogou).pageSize, 10);
}

TEST(EngineSeam, ChecksAddressesAndPrefixes)
{
    const struct {
        const char* address;
        bool baidu, bing, sogou;
    } cases[] = {
        {"https://wappass.baidu.com/static/captcha/tuxing.html?ak=1", true, false, false},
        {"http://127.0.0.1:9/static/captcha/index.html", true, false, false},
        {"https://cn.bing.com/turing/captcha/challenge?q=x", false, true, false},
        {"https://www.bing.com/challenge/verify?partner=7", false, true, false},
        {"http://www.sogou.com/antispider/?from=%2Fweb%3Fquery%3Dx", false, false, true},
        {"https://www.sogou.com/web?query=antispider", false, false, false},
        {"https://cn.bing.com/search?q=/turing/captcha/", false, false, false},
        {"not an address /antispider/", false, false, false},
    };
    // A check is recognised by its path alone: /static/captcha/ for Baidu, even on a loopback
    // host; /turing/captcha/ or /challenge/ for Bing; /antispider/ for Sogou. The same words in a
    // query string, or in text that is not an address, do not count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Engine(EngineId::Baidu).isCheckAddress(c.address), c.baidu);
        EXPECT_EQ(Engine(EngineId::Bing).isCheckAddress(c.address), c.bing);
        EXPECT_EQ(Engine(EngineId::Sogou).isCheckAddress(c.address), c.sogou);
        // IsCheckAddressOfAnyEngine is the OR of the three engines' answers.
        EXPECT_EQ(IsCheckAddressOfAnyEngine(c.address), c.baidu || c.bing || c.sogou);
    }
    // The /search and /web paths are search pages on any host; a Bing check path is not.
    EXPECT_TRUE(IsEngineSearchPage("https://cn.bing.com/search?q=x"));
    EXPECT_TRUE(IsEngineSearchPage("http://127.0.0.1:8/web?query=x"));
    EXPECT_FALSE(IsEngineSearchPage("https://cn.bing.com/turing/captcha/challenge"));
    // SitePartOfPrefix keeps the text from "site:" through its trailing blank, and BaseOfAddress
    // keeps scheme, host and port; an address with no path comes back unchanged.
    EXPECT_EQ(SitePartOfPrefix("http://127.0.0.1:8/s?wd=site:a.example "), "site:a.example ");
    EXPECT_EQ(BaseOfAddress("http://127.0.0.1:8/s?wd=site:a.example "), "http://127.0.0.1:8");
    EXPECT_EQ(BaseOfAddress("https://cn.bing.com"), "https://cn.bing.com");
}

} // namespace
} // namespace kf
