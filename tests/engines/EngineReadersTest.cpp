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
    std::ifstream file(
        std::string(KF_TEST_SOURCE_DIR) + "/tests/engines/fixtures/engines/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return Utf8ToGbk(bytes.str());
}

struct ExpectedRow {
    std::string title; // UTF-8
    std::string link;
    std::string realAddress;
};

void ExpectRows(const PageReading& reading, const std::vector<ExpectedRow>& expected)
{
    ASSERT_EQ(reading.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(Utf8FromCp936(reading.rows[i].title), expected[i].title);
        if (!expected[i].link.empty()) {
            EXPECT_EQ(reading.rows[i].link, expected[i].link);
        }
        EXPECT_EQ(reading.rows[i].realAddress, expected[i].realAddress);
    }
}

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
    EXPECT_EQ(reading.countText, "69,100");
    EXPECT_FALSE(reading.holdsVerificationMarker);
    EXPECT_FALSE(reading.holdsNoResultMarker);
}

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
    EXPECT_EQ(reading.countText, "");
}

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
    for (const ResultRow& row : reading.rows) {
        EXPECT_EQ(row.link.rfind("https://www.bing.com/ck/a?!&&p=", 0), 0U) << row.link;
    }
    EXPECT_EQ(reading.countText, "12,900,000");
}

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
    ASSERT_EQ(reading.rows.size(), 2U);
    EXPECT_EQ(reading.rows[0].realAddress, "");
    EXPECT_EQ(reading.rows[1].realAddress, "http://a/b");
}

TEST(BingReader, TheCheckShownInPlaceOfTheResults)
{
    const PageReading reading = Engine(EngineId::Bing).readPage(EnginePage("bing-captcha-en.html"));
    EXPECT_TRUE(reading.rows.empty());
    EXPECT_TRUE(reading.holdsVerificationMarker);
    EXPECT_FALSE(reading.holdsNoResultMarker);
}

TEST(SogouReader, TakesTheRealAddressFromTheBlocksDataUrl)
{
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
            // The engine's translation card, whose heading and data-url are its front page, is
            // no result.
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
    EXPECT_EQ(reading.countText, "18,266");
    EXPECT_FALSE(reading.holdsVerificationMarker);
    EXPECT_FALSE(reading.holdsNoResultMarker);
}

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
    EXPECT_EQ(reading.countText, "19,200");
}

// 搜狗's block forms and its own cards, in the shapes its pages give them: the older div.rb with
// h3.pt and a badge after the link, the link around the heading, and each kind of card with the
// address it carries; an address that leads nowhere is never a row's.
TEST(SogouReader, BlockFormsAndTheEnginesOwnCards)
{
    struct Case {
        std::string name;
        std::string block; // UTF-8, one block of the page
        std::vector<ExpectedRow> rows;
    };
    const std::vector<Case> cases = {
        {"div.rb with h3.pt and a badge",
            "<div class=\"rb\" id=\"rb_0\"><h3 class=\"pt\"><a "
            "href=\"http://www.example.cn/\">例子<em>官网</em>"
            "</a><i class=\"sogou-official\">官网</i><script>document.write('广告')</script></h3>"
            "<div class=\"ft\">摘要</div></div>",
            {{"例子官网", "http://www.example.cn/", ""}}},
        {"the link around the heading",
            "<div class=\"vrwrap\"><a class=\"special-title\" href=\"/link?url=abc\"><h3 "
            "class=\"vr-title\">外层 链接</h3></a><i data-url=\"https://a.example/x\"></i></div>",
            {{"外层 链接", "/link?url=abc", "https://a.example/x"}}},
        {"map card: placeholder data-url, redirection heading",
            "<div class=\"vrwrap\" id=\"sogou_vr_30010098_wrap_3\"><h3 class=\"vr-title\"><a "
            "href=\"/link?url=map1\">北京 - 搜狗地图</a></h3><div "
            "data-url=\"https://www.sogo.com/data_is_json/\">"
            "</div></div>",
            {}},
        {"news card: the engine's front page",
            "<div class=\"vrwrap\" id=\"sogou_vr_11013201_wrap_4\"><h3><a href=\"http://www.sogou.com\">"
            "资讯</a></h3><div data-url=\"http://www.sogou.com/\"></div></div>",
            {}},
        {"微信 card: a counter data-url, the article in the heading",
            "<div class=\"vrwrap\" id=\"sogou_vr_11002601_wrap_5\"><h3><a "
            "href=\"http://mp.weixin.qq.com/s?src=11&amp;ver=1\">文章</a></h3><div "
            "data-url=\"http://mp.weixin.qq.com/count/click?id=9\"></div></div>",
            {{"文章", "http://mp.weixin.qq.com/s?src=11&ver=1", ""}}},
        {"微信 card: a counter in the heading and nothing else",
            "<div class=\"vrwrap\" id=\"sogou_vr_11002601_wrap_6\"><h3><a "
            "href=\"https://mp.weixin.qq.com/count/click?id=9\">计数</a></h3></div>",
            {}},
        {"百科 card: direct heading",
            "<div class=\"vrwrap\" id=\"sogou_vr_30010461_7\"><h3><a "
            "href=\"https://baike.sogou.com/v1.htm\">词 - 搜狗百科</a></h3></div>",
            {{"词 - 搜狗百科", "https://baike.sogou.com/v1.htm", ""}}},
        {"图片/视频 card: data-url is the destination",
            "<div class=\"vrwrap\" id=\"sogou_vr_30010218_wrap_8\"><h3><a href=\"/link?url=v\">视频</a></h3>"
            "<div data-url=\"https://v.example.com/play/1\"></div></div>",
            {{"视频", "/link?url=v", "https://v.example.com/play/1"}}},
        {"问答 card: placeholder in a scheme-relative heading",
            "<div class=\"vrwrap\" id=\"sogou_vr_30010005_wrap_9\"><h3><a href=\"//www.sogou.com/\">问答</a>"
            "</h3></div>",
            {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRows(
            Engine(EngineId::Sogou).readPage(Cp936("<div class=\"results\">" + c.block + "</div>")), c.rows);
    }
}

// 必应's answer box at the top that holds a result of the page: the result is listed once, where
// the page lists it outside the box; a result only the box holds stays. A result twice outside any
// box is listed once, the fragment aside.
TEST(BingReader, AnswerBoxAndRepeatedResults)
{
    const std::string page
        = "<ol id=\"b_results\">"
          "<li class=\"b_ans b_top b_topborder\"><div class=\"b_algo\"><h2><a "
          "href=\"https://a.example/x#:~:text=word\">甲 (box)</a></h2></div>"
          "<div class=\"b_algo\"><h2><a href=\"https://only.example/\">只在盒中</a></h2></div></li>"
          "<li class=\"b_algo\"><h2><a href=\"https://b.example/\">乙</a></h2></li>"
          "<li class=\"b_algo\"><h2><a href=\"https://a.example/x\">甲</a></h2></li>"
          "<li class=\"b_algo\"><h2><a href=\"https://b.example/#top\">乙 again</a></h2></li>"
          "</ol>";
    ExpectRows(Engine(EngineId::Bing).readPage(Cp936(page)),
        {
            {"只在盒中", "https://only.example/", ""},
            {"乙", "https://b.example/", ""},
            {"甲", "https://a.example/x", ""},
        });
}

// Every real page the fixtures hold beyond those read above, each with the rows its reader must
// give (title and real address, in page order), written from the page's markup.
TEST(EngineReaders, RealPagesOfEveryEngine)
{
    struct PageCase {
        EngineId engine;
        std::string file; // under fixtures/
        std::vector<ExpectedRow> rows;
        bool check = false;
        bool noResult = false;
    };
    const std::vector<PageCase> pages = {
        // 百度's news search (tn=news, 2025): result-op blocks whose real address is in mu.
        {EngineId::Baidu, "baidu-news-2025.html",
            {
                {"西昌电力:12月3日获融资买入187.24万元", "",
                    "https://stock.10jqka.com.cn/20251204/c672950145.shtml"},
                {"西昌市拉平南红山吹工作室(个体工商户)成立 注册资本30万人民币", "",
                    "https://baijiahao.baidu.com/s?id=1850473765617990220&wfr=spider&for=pc"},
                {"外地“雪假”连休9天!西昌人求给“太阳假”一个名分", "",
                    "https://baijiahao.baidu.com/s?id=1850440771203766675&wfr=spider&for=pc"},
                {"西昌市高草回族乡人民政府西昌市高草回族乡高草村4组新址新建...", "",
                    "http://www.ccgp.gov.cn/cggg/dfgg/cjgg/202512/t20251203_25840274.htm"},
                {"途经西昌!高铁旅游计次票上新", "",
                    "https://baijiahao.baidu.com/s?id=1850285344009270316&wfr=spider&for=pc"},
                {"西昌市人民医院2025年医养中心物业服务采购项目(二次)中标(成交...", "",
                    "http://www.ccgp.gov.cn/cggg/dfgg/zbgg/202512/t20251203_25840248.htm"},
                {"外地户籍迁入成都后如何补缴居民养老保险?西昌青山机场能否增设...", "",
                    "https://baijiahao.baidu.com/s?id=1850490472549723468&wfr=spider&for=pc"},
                {"西昌车牌开头是什么字母或数字", "", "https://www.autohome.com.cn/ask/20939165.html"},
                {"「冬季暖阳 凉山不凉」这一次,必须来凉山玩一趟了!", "",
                    "https://baijiahao.baidu.com/s?id=1849986971922927298&wfr=spider&for=pc"},
                {"西昌市凯佳臻选食品有限公司成立 注册资本10万人民币", "",
                    "https://baijiahao.baidu.com/s?id=1850470491139264176&wfr=spider&for=pc"},
            }},
        {EngineId::Baidu, "baidu-news-2025-2.html",
            {
                {"打造成都新名片 簽下新年第一單", "",
                    "http://sc.people.com.cn/BIG5/n2/2024/0130/c345167-40731551.html"},
                {"200条措施发布 成都青白江进入营商环境6.0时代", "",
                    "https://baijiahao.baidu.com/s?id=1789071982220184457&wfr=spider&for=pc"},
                {"穿越成都三千年", "",
                    "https://baijiahao.baidu.com/s?id=1778446906619418594&wfr=spider&for=pc"},
                {"四川4地共同发布15年规划!正在征求意见→", "",
                    "https://baijiahao.baidu.com/s?id=1775365506245127793&wfr=spider&for=pc"},
                {"你不知道的“成都省”:三百年的传承", "",
                    "https://www.thepaper.cn/newsDetail_forward_24252549"},
                {"成都:迈向3万亿的城市进化之路|出圈", "",
                    "https://baijiahao.baidu.com/s?id=1758706054722893887&wfr=spider&for=pc"},
                {"2023,成都这样拼!", "",
                    "http://baijiahao.baidu.com/s?id=1753807979754473835&wfr=spider&for=pc"},
                {"教单身男女谈恋爱 成都“牵手大师”年入200万", "",
                    "https://news.cctv.com/kuaikan/m/a/index.shtml?id=ARTISpCVMhRtfrTexctjfVJM160822"},
                {"2024年元旦 郎朗夫人吉娜·爱丽丝 将助阵保利“颂”成都新声音乐会", "",
                    "https://www.1905.com/news/20231228/1654534.shtml"},
                {"“硬核”成都 科创驱动的万亿城市增速第一!", "",
                    "https://finance.eastmoney.com/a/202312122931569576.html"},
            }},
        // 必应's check in place of the results, English and Chinese.
        {EngineId::Bing, "engines/bing-captcha-en-2.html", {}, true},
        {EngineId::Bing, "engines/bing-captcha-zh.html", {}, true},
    };
    for (const PageCase& page : pages) {
        SCOPED_TRACE(page.file);
        std::ifstream file(
            std::string(KF_TEST_SOURCE_DIR) + "/tests/engines/fixtures/" + page.file, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        ASSERT_FALSE(bytes.str().empty());
        const PageReading reading = Engine(page.engine).readPage(Utf8ToGbk(bytes.str()));
        ExpectRows(reading, page.rows);
        EXPECT_EQ(reading.holdsVerificationMarker, page.check);
        EXPECT_EQ(reading.holdsNoResultMarker, page.noResult);
    }
}

TEST(EngineReaders, MarkersAndHostileInput)
{
    struct Case {
        EngineId engine;
        std::string page; // UTF-8
        std::size_t rows;
        bool check;
        bool noResult;
    };
    const std::string deep = std::string(100000, '<') + "<div class=\"vrwrap\">" + std::string(300000, 'x');
    std::string nested;
    std::string siblings;
    for (int i = 0; i < 5000; ++i) {
        nested += "<li class=\"b_algo\"><div><h2><a href=\"http://a/" + std::to_string(i) + "\">t</a>";
        siblings += "<li class=\"b_algo\"><h2><a href=\"http://a/" + std::to_string(i) + "\">t</a></h2></li>";
    }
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
        SCOPED_TRACE(std::string(EngineName(c.engine)) + ": " + c.page.substr(0, 80));
        const PageReading reading = Engine(c.engine).readPage(Cp936(c.page));
        EXPECT_EQ(reading.rows.size(), c.rows);
        EXPECT_EQ(reading.holdsVerificationMarker, c.check);
        EXPECT_EQ(reading.holdsNoResultMarker, c.noResult);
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
