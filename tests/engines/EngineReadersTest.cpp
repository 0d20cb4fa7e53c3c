// The readers of 必应's and 搜狗's result pages on real pages saved from both engines (see
// fixtures/engines/README.md): every title and address as the page gives it, the count, the
// check and no-result markers, 必应's click-through links and hostile input.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "http/Conversions.h"
#include "pages/BlockReader.h"
#include "text/Codepage.h"

namespace kf {
namespace {

// A saved page as the search run has it: its UTF-8 bytes converted as a fetched page is.
Text EnginePage(const std::string& name)
{
    // Binary mode hands the fixture's bytes over unchanged, so line ends and multibyte characters
    // reach the reader exactly as saved.
    std::ifstream file(
        std::string(KF_TEST_SOURCE_DIR) + "/tests/engines/fixtures/engines/" + name, std::ios::binary);
    // Reading through rdbuf takes the whole file in one step; if the file cannot be opened the
    // stream stays empty.
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // EXPECT rather than ASSERT: a missing or empty fixture is reported here, and the calling test
    // goes on with an empty page, so its row checks fail too.
    EXPECT_FALSE(bytes.str().empty()) << name;
    // Converting from UTF-8 gives the page in the code page that readPage works on, the same bytes
    // a fetched page would carry.
    return Utf8ToGbk(bytes.str());
}

// Title is UTF-8 and is compared after converting the row's title back. An empty link means the
// link is not checked. An empty realAddress is still compared, so it requires the reader to give
// no real address.
struct ExpectedRow {
    std::string title; // UTF-8
    std::string link;
    std::string realAddress;
};

// Checks the count first with ASSERT, so the loop below never indexes past the end of either
// vector.
void ExpectRows(const PageReading& reading, const std::vector<ExpectedRow>& expected)
{
    ASSERT_EQ(reading.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Numbers rows from 1 in failure output, matching the order of the expected list.
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(Utf8FromCp936(reading.rows[i].title), expected[i].title);
        // Skipping empty expected links lets tests on click-through pages check the real address
        // alone and test the long links separately.
        if (!expected[i].link.empty()) {
            EXPECT_EQ(reading.rows[i].link, expected[i].link);
        }
        EXPECT_EQ(reading.rows[i].realAddress, expected[i].realAddress);
    }
}

// A saved Bing page where the anchor sits inside the heading. All ten rows come with their links,
// and none has a real address because these links are direct.
TEST(BingReader, ReadsTheHeadingAnchorFormOfARealPage)
{
    const PageReading reading = Engine(EngineId::Bing).readPage(EnginePage("bing-results-cn-zh-2.html"));
    ExpectRows(reading,
        {
            {"机器学习简介 - 菜鸟教程", "https://www.runoob.com/ml/ml-intro.html", ""},
            {"机器学习入门基础（万字总结）（建议收藏！！！）-CSDN博客",
                "https://blog.csdn.net/m0_65121454/article/details/128178708", ""},
            {"机器学习算法 - 一文搞懂ML（机器学习） - 知乎", "https://zhuanlan.zhihu.com/p/677008092", ""},
            {"机器学习（多领域交叉学科）_百度百科",
                "https://baike.baidu.com/item/%E6%9C%BA%E5%99%A8%E5%AD%A6%E4%B9%A0/217599", ""},
            {"一文搞懂机器学习、深度学习、神经网络、大模型的联系和区别",
                "https://zhuanlan.zhihu.com/p/1950925339443332541", ""},
            {"机器学习教程", "https://acgpp.github.io/simple-ml-code/", ""},
            {"机器学习教程 | 菜鸟教程", "https://www.runoob.com/ml/ml-tutorial.html", ""},
            {"人工智能导论 (6)——机器学习 (Machine Learning) - CSDN博客",
                "https://blog.csdn.net/hustlei/article/details/121803226", ""},
            {"什么是机器学习？ | Machine Learning | Google for Developers",
                "https://developers.google.cn/machine-learning/intro-to-ml/what-is-ml?hl=zh-cn", ""},
            {"机器学习：别再只知道名字，看完这篇真正了解它！",
                "https://cloud.tencent.com/developer/article/2504954", ""},
        });
    // The count is kept as the text the page shows, thousands separators included, not as a
    // number.
    EXPECT_EQ(reading.countText, "69,100");
    EXPECT_FALSE(reading.holdsVerificationMarker);
    EXPECT_FALSE(reading.holdsNoResultMarker);
}

// A Bing page where the anchor wraps the heading and no result count is shown.
TEST(BingReader, ReadsTheAnchorThatWrapsTheHeading)
{
    const PageReading reading
        = Engine(EngineId::Bing).readPage(EnginePage("bing-results-cn-zh-nocount.html"));
    ExpectRows(reading,
        {
            {"去四川雅安想玩两天有什么路线景点美食住宿推荐？ - 知乎",
                "https://www.zhihu.com/question/330467493", ""},
            {"雅安这地方怎么样？ - 知乎", "https://www.zhihu.com/question/48715782", ""},
            {"演员黄杨钿甜父亲已辟谣，真实性如何？ - 知乎",
                "https://www.zhihu.com/question/1906853715559823213", ""},
            {"华为的慈善事业做得怎么样？ - 知乎", "https://www.zhihu.com/question/9179682083", ""},
            {"演员黄杨钿甜戴 230 万耳环，网友质疑其父亲曾为公务员 ...",
                "https://www.zhihu.com/question/1906306855669602018", ""},
        });
    // With no count on the page, countText stays empty rather than taking some other number from
    // the page.
    EXPECT_EQ(reading.countText, "");
}

// On this page every link is a click-through link. The expected links are left empty so that the
// real address is checked alone, and the loop below checks the link shape.
TEST(BingReader, TakesTheRealAddressOutOfTheClickThroughLink)
{
    const PageReading reading = Engine(EngineId::Bing).readPage(EnginePage("bing-results-ck-en.html"));
    ExpectRows(reading,
        {
            {"打招呼用 Hello 跟用 Hi 或者用 Hey 的区别是什么？ - 知乎", "",
                "https://www.zhihu.com/question/21949948"},
            {"hello和hi的区别用法 - 百度知道", "",
                "https://zhidao.baidu.com/question/2150406640507608748.html"},
            {"Hi和Hello有什么区别? - 百度知道", "", "https://zhidao.baidu.com/question/47148622.html"},
            {"美国所有的州的缩写 - 百度知道", "", "https://zhidao.baidu.com/question/119470782.html"},
            {"颜文字表情符号大全（带注解），可复制 - 百度知道", "",
                "https://zhidao.baidu.com/question/340148054692521645.html"},
            {"美国各州名称及缩写 - 百度知道", "",
                "https://zhidao.baidu.com/question/596112047463409485.html"},
            {"知乎", "", "https://www.zhihu.com/topic/19550228/top-answers"},
            {"发现 - 知乎", "", "https://www.zhihu.com/explore"},
            {"话题广场 - 知乎", "", "https://www.zhihu.com/topics"},
            {"海信电视的hi投屏怎么用 - 百度知道", "",
                "https://zhidao.baidu.com/question/1059396974165206939.html"},
        });
    // rfind with position 0 checks only the start, so this asserts that every link begins with the
    // click-through prefix.
    for (const ResultRow& row : reading.rows) {
        EXPECT_EQ(row.link.rfind("https://www.bing.com/ck/a?!&&p=", 0), 0U) << row.link;
    }
    EXPECT_EQ(reading.countText, "12,900,000");
}

// Only a /ck/a path, absolute or relative, whose u parameter starts with "a1" followed by valid
// base64url gives a real address. Every other case gives an empty string.
TEST(BingReader, ClickThroughLinks)
{
    struct Case {
        std::string link;
        std::string real;
    };
    const std::vector<Case> cases = {
        // "https://example.com/a?b=1" in base64url, without padding.
        {"https://cn.bing.com/ck/a?!&&p=ab&u=a1aHR0cHM6Ly9leGFtcGxlLmNvbS9hP2I9MQ&ntb=1",
            "https://example.com/a?b=1"},
        {"/ck/a?u=a1aHR0cHM6Ly9leGFtcGxlLmNvbS9hP2I9MQ", "https://example.com/a?b=1"},
        // Other engines' or other paths' u, a u without a1, a broken value, none.
        {"https://cn.bing.com/search?u=a1aHR0cHM6Ly9leGFtcGxlLmNvbS9hP2I9MQ", ""},
        {"https://cn.bing.com/ck/a?u=aHR0cHM6Ly9leGFtcGxlLmNvbS9hP2I9MQ", ""},
        {"https://cn.bing.com/ck/a?u=a1a$$$", ""},
        {"https://cn.bing.com/ck/a?p=1", ""},
        {"https://cn.bing.com/ck/a", ""},
    };
    // Each case is traced by its link, so a failure names the input that broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(RealAddressOfBingLink(c.link), c.real);
    }
    // A decoded address that is no web address, or holds a control character, is no real address.
    const PageReading reading
        = Engine(EngineId::Bing)
              .readPage(Cp936(
                  "<ol id=\"b_results\"><li class=\"b_algo\"><h2><a "
                  "href=\"/ck/a?u=a1L2ltYWdlcy9zZWFyY2g\">相对</a></h2></li>"
                  "<li class=\"b_algo\"><h2><a href=\"/ck/a?u=a1aHR0cDovL2EvCmI\">控制</a></h2></li></ol>"));
    // Both blocks still make rows when their real address is refused; only the realAddress field
    // is affected.
    ASSERT_EQ(reading.rows.size(), 2U);
    // The first block's u value decodes to something that is not a web address, so the row keeps
    // no real address.
    EXPECT_EQ(reading.rows[0].realAddress, "");
    EXPECT_EQ(reading.rows[1].realAddress, "http://a/b");
}

// On a check page the verification marker is set without the no-result marker; the two flags are
// read independently.
TEST(BingReader, TheCheckShownInPlaceOfTheResults)
{
    // The fixture is converted like a fetched page, so the captcha text is searched in code-page
    // bytes.
    const PageReading reading = Engine(EngineId::Bing).readPage(EnginePage("bing-captcha-en.html"));
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_TRUE(reading.holdsVerificationMarker);
    EXPECT_FALSE(reading.holdsNoResultMarker);
}

// Sogou's newer page: the real address comes from the block's data-url. Where a row's link is
// already a web address, as in the encyclopedia and translation rows, it equals the real address.
TEST(SogouReader, TakesTheRealAddressFromTheBlocksDataUrl)
{
    // Rows whose expected link is empty are not checked on their link, only on title and real
    // address.
    const PageReading reading = Engine(EngineId::Sogou).readPage(EnginePage("sogou-results-2025.html"));
    ExpectRows(reading,
        {
            {"Tiki下载_Tiki1.33.17安卓版下载_里诺软件站",
                "/link?url=DSOYnZeCC_qqNtBHfbBtzv1A__-2MlhXqQj6-G41yrydfGhcDk6qDQ..",
                "http://www.lenosoft.com/down/1735.htm"},
            {"Tikiapp免费下载_Tiki安卓最新版1.6.8下载-多特软件站安卓网", "",
                "https://m.duote.com/android/1119250.html"},
            {"Tikiapp下载_Tiki安卓版下载v1.12.22_3DM手游", "",
                "https://shouyou.3dmgame.com/android/16088.html"},
            {"Tikiapp下载安装-Tiki软件下载v1.27.10安装包-JZ5U绿色下载站", "",
                "https://www.jz5u.com/Soft/94755.html"},
            {"Tiki - 搜狗百科", "https://baike.sogou.com/v69141906.htm?ch=frombaikevr&fromTitle=Tiki",
                "https://baike.sogou.com/v69141906.htm?ch=frombaikevr&fromTitle=Tiki"},
            {"tiki_搜狗翻译", "http://www.sogou.com", "http://www.sogou.com"},
            {"TikiAPP正版下载-TikiAPP最新版下载 - Iefans", "", "https://www.iefans.net/soft/v1464143.html"},
            {"Tiki下载_Tiki安卓版下载v1.9.22_咖绿茵手游站", "", "https://www.kalvin.cn/android/2334.html"},
            {"Tiki视频聊天手机版下载_Tiki视频聊天安卓版下载 - 91手游网", "",
                "https://www.91danji.com/az/320513.html"},
            {"Tiki最新版下载-官方版最新V1.33.2安卓版手机软件下载-佩琪手游网", "",
                "https://www.pi7.com/rj/v237509.html"},
            {"Tiki视频聊天软件下载_Tiki视频聊天安卓官方下载_牛游戏网",
                "/link?url=hedJjaC291MLnLJG6MtLnhxQwNT0YJHPgWGBLN1rLcjm46I21ulPwNM7Xe6uZ5eq",
                "https://shouji.newyx.net/android/104504.html"},
        });
    // Sogou's count is also kept as page text with its separators.
    EXPECT_EQ(reading.countText, "18,266");
    EXPECT_FALSE(reading.holdsVerificationMarker);
    EXPECT_FALSE(reading.holdsNoResultMarker);
}

// An older Sogou page without data-url, so every real address is empty. The fifth row keeps an
// empty title, which shows that a heading with no text of its own still makes a row.
TEST(SogouReader, ReadsAPageWithoutDataUrlAndItsHighlightComments)
{
    const PageReading reading = Engine(EngineId::Sogou).readPage(EnginePage("sogou-results-2021.html"));
    ExpectRows(reading,
        {
            {"字典 新华字典在线字典 汉语字典 查字典 查字典", "http://xh.5156edu.com", ""},
            {"字典_在线新华字典", "/link?url=44aejrzSKwVQJPJOVp91EOXD0mlUZJWXbhhp9J6i36M.", ""},
            {"字典,在线字典", "/link?url=44aejrzSKwVUJ3ECfLG4tQkbr1xib4HE-jyT09K_gW8.", ""},
            {"字典 - 搜狗百科", "", ""},
            // The heading's text is written by the page's script: the page itself gives none.
            {"", "", ""},
            {"在线汉字字典", "/link?url=DSOYnZeCC_r7vR09Uz32ZDYQAi_hCUWq06jqesMEqQY.", ""},
            {"新华字典在线查字,支持部首拼音笔画多种查字法 - 911查询", "", ""},
            {"字典_搜狗汉语", "//hanyu.sogou.com/result?query=%E5%AD%97%E5%85%B8&mzid=70231006", ""},
            {"安卓版字典_热门应用免费下载_搜狗下载", "http://as.sogou.com/so?query=%E5%AD%97%E5%85%B8", ""},
            {"在线新华字典/查字典/汉语字典", "/link?url=44aejrzSKwVkdY9lsp8WqyaS1WOKB8Vz", ""},
            {"字典 - 汉语字典 - 在线新华字典", "", ""},
            {"漢典", "/link?url=DSOYnZeCC_rSAqBBv1ayusGmJDC9xDjx", ""},
            {"字典|新华字典|在线字典|汉语字典|查字典 - 查字典 - 查字典", "", ""},
        });
    // The count is read the same way from this older layout.
    EXPECT_EQ(reading.countText, "19,200");
}

// Each case gives a page, the row count it must yield and the two marker flags. The pages cover
// markers, adverts, broken markup and very large or repetitive input.
TEST(EngineReaders, MarkersAndHostileInput)
{
    struct Case {
        EngineId engine;
        std::string page; // UTF-8
        std::size_t rows;
        bool check;
        bool noResult;
    };
    // 100000 stray '<' characters, then an unclosed result block followed by 300000 bytes of text.
    // The reader must get through this and return no row and no marker.
    const std::string deep = std::string(100000, '<') + "<div class=\"vrwrap\">" + std::string(300000, 'x');
    std::string nested;
    std::string siblings;
    // 5000 results each way. In nested no tag is ever closed, so each block sits inside the one
    // before. In siblings every block is closed.
    for (int i = 0; i < 5000; ++i) {
        nested += "<li class=\"b_algo\"><div><h2><a href=\"http://a/" + std::to_string(i) + "\">t</a>";
        siblings += "<li class=\"b_algo\"><h2><a href=\"http://a/" + std::to_string(i) + "\">t</a></h2></li>";
    }
    // Pages are given in UTF-8 and converted below, so the Chinese marker text arrives in
    // code-page bytes.
    const std::vector<Case> cases = {
        {EngineId::Bing,
            "<ol id=\"b_results\"><li class=\"b_no\"><h1>没有与此相关的结果: "
            "<strong>x</strong></h1></li></ol>",
            0, false, true},
        {EngineId::Bing, "<div id=\"b_notificationContainer\"></div>", 0, false, false},
        {EngineId::Sogou,
            "<div class=\"content-box\"><form id=\"seccodeForm\"><input id=\"seccodeInput\"></form></div>", 0,
            true, false},
        {EngineId::Sogou, "<div class=\"b404-box\" id=\"noresult_part1_container\"><p>呀！</p></div>", 0,
            false, true},
        // An advert outside a result block, a block without a heading, an unterminated tag.
        {EngineId::Sogou,
            "<div class=\"biz_rb\"><h3><a href=\"/ad\">广告</a></h3></div><div "
            "class=\"vrwrap\"><p>x</p></div>"
            "<div class=\"vrwrap\"><h3><a href=\"/link?url=a\">一</a></h3><div "
            "data-url=\"javascript:x\"></div></div>"
            "<div class=\"vrwrap\"><h3><a href=\"/link?url=b",
            1, false, false},
        {EngineId::Sogou, deep, 0, false, false},
        // Blocks inside a block are one block; the rows end at the most a page gives.
        {EngineId::Bing, nested, 1, false, false},
        {EngineId::Bing, siblings, kMaxRowsPerPage, false, false},
    };
    for (const Case& c : cases) {
        // Only the first 80 bytes of the page go into the trace, so the generated pages of several
        // hundred kilobytes do not flood the output.
        SCOPED_TRACE(std::string(EngineName(c.engine)) + ": " + c.page.substr(0, 80));
        // Cp936 converts the UTF-8 case text the same way a fetched page is converted.
        const PageReading reading = Engine(c.engine).readPage(Cp936(c.page));
        EXPECT_EQ(reading.rows.size(), c.rows);
        EXPECT_EQ(reading.holdsVerificationMarker, c.check);
        EXPECT_EQ(reading.holdsNoResultMarker, c.noResult);
        // None of these pages yields a real address. In the Sogou advert case the one row's
        // data-url is a javascript: address.
        for (const ResultRow& row : reading.rows) {
            EXPECT_EQ(row.realAddress, ""); // a javascript: address is none
        }
    }
    // A compressed body a scraper saved as text: no rows, no markers.
    for (const EngineId engine : {EngineId::Bing, EngineId::Sogou}) {
        const PageReading reading = Engine(engine).readPage(EnginePage("bing-undecoded-body.html"));
        EXPECT_TRUE(reading.rows.empty());
        EXPECT_FALSE(reading.holdsVerificationMarker);
    }
}

} // namespace
} // namespace kf
