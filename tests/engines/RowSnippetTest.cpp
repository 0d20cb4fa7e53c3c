// Each row's abstract and date on every stored page of every engine, written from reading the
// pages; the date and abstract text rules on their own; bounded reading of hostile input.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "engines/PageForms.h"
#include "http/Conversions.h"
#include "pages/Snippet.h"
#include "text/Codepage.h"

namespace kf {
namespace {

// Reads a fixture whole, relative to the source tree's fixtures folder. A missing or unreadable
// file gives an empty string, which is reported as a failure naming the path but still returned,
// so the caller goes on and fails on its row count instead.
std::string FileText(const std::string& path)
{
    // Binary mode stops line endings from being translated, so the reader gets the stored bytes
    // unchanged.
    std::ifstream file(std::string(KF_TEST_SOURCE_DIR) + "/tests/engines/fixtures/" + path, std::ios::binary);
    std::ostringstream bytes;
    // Streaming the buffer copies the whole file in one step; if the file never opened, nothing is
    // inserted and the text stays empty.
    bytes << file.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << path;
    return bytes.str();
}

// One row's expected outcome, in UTF-8 for readability; an empty field means the row must come out
// with none.
struct Shown {
    std::string abstract; // UTF-8, as a person reads it under the title
    // In the form ShownDate gives: zero-padded YYYY-MM-DD for full dates, relative texts such as
    // "3天前" kept as written, empty when the row has no date.
    std::string date;
};

// One stored page, the engine that reads it and its expected rows in page order; the number of
// rows read must match exactly.
struct PageCase {
    const char* file; // under fixtures/
    EngineId engine;
    // Rows are compared by position, so a row missing from this list shifts every later
    // comparison.
    std::vector<Shown> rows;
};

// What the page conversion makes of a text (characters outside the code page stay as it makes
// them), back in UTF-8.
std::string AsConverted(const std::string& utf8)
{
    // Passes expected text through the same conversion the fixture goes through at reading time,
    // so an emoji in a Bing abstract compares equal whatever GBK makes of it.
    return Utf8FromCp936(Utf8ToGbk(utf8));
}

// Built once on first call as a function-local static and kept for the process's lifetime.
const std::vector<PageCase>& PageCases()
{
    static const std::vector<PageCase> cases = {
        {"engines/bing-results-cn-zh-2.html", EngineId::Bing,
            {
                {"机器学习简介 机器学习（Machine "
                 "Learning）是人工智能（AI）的一个分支，它使计算机系统能够利用数据和算法自动学习和改进其性能"
                 "。 机器学习是一个不断发展的领域，它正在改变我们与技术的互动 …",
                    ""},
                {"目录 前言 1机器学习概述 1.1机器学习简介 1.1.1机器学习背景 1.1.2机器学习简介 "
                 "1.1.3机器学习简史 1.1.4机器学习主要流派 1.2机器学习、人工智能和数据挖掘 "
                 "1.2.1什么是人工智能 1.2.2什么是数据挖 …",
                    ""},
                {"人工智能的目标是让计算机能够执行需要人类智能才能完成的复杂任务。 "
                 "机器学习（ML）：作为人工智能的一个子领域，机器学习是实现人工智能目标的一种方法。 "
                 "它研究如何通过 …",
                    "2024-01-10"},
                {"机器学习（Machine Learning, "
                 "ML）起源于人工智能领域，旨在赋予计算机通过经验自动改进性能的能力。 "
                 "1959年，亚瑟·塞缪尔首次提出“机器学习”一词，定义为“让计算机在未显式编程的情况下具备学习 …",
                    ""},
                {"在人工智能（AI）技术快速发展的背景下， 机器学习（Machine Learning）、深度学习（Deep "
                 "Learning）、**神经网络（Neural Network）和大模型（Large Model）**成为热门词汇。 然 …",
                    "2025-09-15"},
                {"机器学习教程 欢迎来到机器学习教程！ "
                 "本教程旨在通过实践的方式，帮助你理解和掌握机器学习的基本算法和应用。 特点 📝 详细的理论讲解 "
                 "💻 完整的代码实现 🔍 丰富的实例分析 📊 直观的可视 …",
                    "2025-06-06"},
                {"机器学习（Machine "
                 "Learning）是人工智能（AI）的一个分支，它使计算机系统能够利用数据和算法自动学习和改进其性能"
                 "。 机器学习是让机器通过经验（数据）来做决策和预测。 机器学习已经广泛应用 …",
                    ""},
                {"深度学习作为机器学习算法中的一个新兴技术，通常与深度神经网络有关联，是一种特殊的机器学习算"
                 "法。 深度学习是使用多层人工神经网络进行学习的模型。 深度强调多层，但是没有 …",
                    "2021-12-08"},
                {"机器学习可以预测天气、估计出行时间、推荐歌曲、自动补全句子、总结文章，以及生成前所未见的图"
                 "片。 简单来说，机器学习是指 训练 一段称为 模型 的软件，使其能够根据数据做出 …",
                    "2026-01-27"},
                {"概述 机器学习是人工智能的核心驱动力，掌握其关键概念至关重要。 "
                 "本文梳理机器学习领域中一些最核心、最重要的概念，例如监督学习、无监督学习、强化学习的区别，"
                 "以及模型评估、 …",
                    "2025-03-15"},
            }},
        {"engines/bing-results-cn-zh-nocount.html", EngineId::Bing,
            {
                {"四川雅安想玩两天有什么路线景点美食住宿推荐？ 雅安2天1夜行程 第一天：成都 "
                 "—上里古镇——野生动物园。 晚上住碧峰峡。碧峰峡景区外面很多住宿可以选择。",
                    ""},
                {"要去雅安读大学，先问问雅安，古称雅州，位于成都西南150公里左右。 "
                 "这里是四川版图的地理中心，有长达2000年的历史，也是茶马古道中的重要一站，保留 …",
                    ""},
                {"演员黄杨钿甜父亲已辟谣，真实性如何？ 一位自称为黄杨钿甜爸爸的用户在社交平台发文。 "
                 "该博文声明称，耳环并非正品，并非网上所说的天价，并表示涉及他本 …",
                    ""},
                {"造谣它雅安地震捐款1.2亿 我没有找到HW雅安的捐款公告，只找到了当时的报道，HW捐了3000部手机。",
                    ""},
                {"公务员家庭出身演员被指戴百万耳环，雅安市政府：已有相关部门介入。 "
                 "公务员家庭出身演员被指戴百万耳环 雅安市政府：已有相关部门介入_手机新浪网 连日 …",
                    ""},
            }},
        {"engines/bing-results-ck-en.html", EngineId::Bing,
            {
                {"也是从那时起，我开始明白hello、hi和hey的本质区别。 先说hey。 朋友间，用hey最显亲近。 "
                 "男女间，永远只hi不hey的话， 俩人基本没戏。 外国人发信息，有时还喜欢多添几个y，用heyyyy。 …",
                    ""},
                {"比如，电话里我们接到不熟悉人电话，我们不会说hi，那是打招呼，一般我们用hello，你好。2、使用"
                 "范围，hi一般用于熟悉人，hello一般用于所有人。3、词义方面，Hello是 …",
                    "2024-09-15"},
                {"Hi和Hello的区别如下： 1、汉语解释方面. "
                 "hello的意思是你好，hi的意思只是打招呼。比如，电话里我们接到不熟悉人电话，我们不会说hi，那是"
                 "打招呼，一般我们用hello，你好。 2、使用范 …",
                    ""},
                {"美国所有的州的缩写美国各州州名以及缩写：阿拉巴马州 Alabama AL阿拉斯加州 Alaska "
                 "AK亚利桑那州 Arizona AZ 阿肯色州 Arkansas AR 加利福尼亚州 California CA 科罗拉多 …",
                    "2009-10-01"},
                {"颜文字表情符号大全（带注解），可复制常用的颜文字：【汗】 Σ( ° °|||)︴【不屑】 (￣_,￣ "
                 ")【愣住】 (°ー°〃)【擦】 凸 ...",
                    "2024-10-07"},
                {"11. 夏威夷州（Hawaii），缩写为HI 12. 爱达荷州（Idaho），缩写为ID 13. "
                 "伊利诺伊州（Illinois），缩写为IL 14. 印第安纳州（Indiana），缩写为IN 15. "
                 "爱荷华州（Iowa），缩 …",
                    "2024-12-10"},
                {"知乎是中文互联网知名的可信赖问答社区，致力于构建一个人人都可以便捷接入的知识分享网络，让人"
                 "们便捷地与世界分享知识、经验和见解，发现更大的世界。",
                    ""},
                {"知乎，中文互联网高质量的问答社区和创作者聚集的原创内容平台，于 2011 年 1 "
                 "月正式上线，以「让人们更好的分享知识、经验和见解，找到自己的解答」为品牌使命。知乎凭借认真"
                 "、专业 …",
                    ""},
                {"话题广场是知乎的一个栏目，汇集了各种话题和讨论内容。", ""},
                {"海信电视hi投屏的使用教程. 一、明确答案. "
                 "在海信电视上使用hi投屏功能，首先需要确保电视与移动设备连接至同一网络。之后，按照以下步骤操"
                 "作： 1. 打开海信电视，进入主界 …",
                    "2024-09-23"},
            }},
        {"engines/sogou-results-2025.html", EngineId::Sogou,
            {
                {"【Tikiapp介绍】Tikiapp（里诺下载站提供下载）是一款非常实用的社交软件，这款软件有着海量的用"
                 "户资源，还有着非常丰富的各种交友功能，让用户的交...",
                    "2025-05-07"},
                {"多特软件站安卓下载为您提供Tiki 1.6.8安卓版，手机版下载，Tiki "
                 "1.6.8apk免费下载安装到手机.同时支持便捷的电脑端一键安装功能！",
                    "2025-01-06"},
                {"《Tiki》是一款真实有趣的视频聊天软件，通过Tiki，你可以和全世界年轻人面对面聊天。软件自带美"
                 "颜效果，让你自己情不自禁爱上镜头里的自己，更有装...",
                    "2023-11-01"},
                {"Tiki是一款好用的社交聊天软件，Tiki软件采用了用户可以通过这款软件与陌生人进行一对一的视频聊"
                 "天，让你自己情不自禁爱上镜头里的自己，质量也是百...",
                    "2024-06-08"},
                {"Tiki是一个强大的多语种维基/内容管理系统/协同工作组件，Tiki用来建立和管理你的wiki，文件/"
                 "图片库，内容管理系统，博客，跟踪/"
                 "表格，论坛，目录，投票，调查，测验，通讯，日历，常见问题...",
                    "2025-06-18"},
                // The translation card (its addresses the engine's front page) is no row.
                {"tikiapp是一款专为年轻人打造的实时视频社交软件，致力于为用户提供真实、有趣的交友体验。这款软"
                 "件以其独特的ar视讯和avatar社交模式，打破了传统...",
                    "2024-10-17"},
                {"咖绿茵手游站提供Tiki下载 "
                 "现在的年轻人无论是喜欢游戏、科技、还是娱乐的，都会在这些方面有一些涉猎，对于火爆网络的短视"
                 "频来说，更是吸引了亿...",
                    "2024-12-23"},
                {"Tiki视频聊天app是一款非常有趣的实时视频聊天客户端应用，在Tiki上行随机匹配，一对一双向进行60"
                 "秒视频聊天，不喜欢可立马结束对话，确认好感可添...",
                    "2025-04-26"},
                {"tiki是一款真实且有趣的视频聊天社交应用，专注于为年轻人提供充满魔力的交友体验。通过tiki，用"
                 "户可以轻松与全球各地的年轻人进行实时视频聊天，打...",
                    "2024-11-06"},
                {"Tikiapp是一款视频聊天交友软件。Tiki没有复杂的功能，操作也非常简单。用户登陆后，和同时在线的"
                 "用户进行随机匹配。视频聊天有60秒的时间限制，只有双方互加为好友之后，...",
                    "2025-05-24"},
            }},
        {"engines/sogou-results-2021.html", EngineId::Sogou,
            {
                // A look-up form and link rows, no text block.
                {"", "2021-11-05"},
                {"在线新华字典提供字典在线查字功能，可按偏旁部首查字、按拼音查字、按笔画数查字，新华字典在线"
                 "查字简单易用，收录齐全，为您提供优质的字典在线查字...",
                    "2021-09-16"},
                {"在线字典，在线新华字典，康熙字典，姓名学字典，全面提供汉字读音，拼写、解释等相关信息。",
                    "2018-11-12"},
                {"《字典》是为字词提供音韵、意思解释、例句、用法等等的工具书，是中国独有的概念。《字典》以收"
                 "字为主，也会收词，具有以沟通为主，帮助对文字的理解、翻译及五笔以及以知识为主，针对某事物来"
                 "寻获知识的两大功能。字典属工具书类。第一部字典性质的《 "
                 "尔雅》的这个名称它很明显就明确了字典的功能。“尔”也写作“迩”是接...",
                    "2020-11-05"},
                // The article's text stands in a hidden element the page's script shows.
                {"", "2021-10-16"},
                {"最全的在线汉字字典，可以查汉字的意思、读音、解释、部首、笔画、拼音、五笔编码、英文翻译等.."
                 ".",
                    "2019-01-09"},
                {"现代汉语词典，新华字典部首查字，新华词典，新华字典在线查询，新华字典电子版，新华字典拼音查"
                 "字，新华字典在线查笔画",
                    "1天前"},
                {"[zì diǎn] 释义： "
                 "以字为单位，按一定次序排列单字，注明每个字的形、音、义或其他属性，供人查阅参考的工具书。有"
                 "时人们也把词典叫字典。 例句：有不会写的字，可以向字典求教。",
                    ""},
                // A table of apps, its address line's date under it.
                {"", "2021-11-05"},
                {"新华字典在线查字收录简体汉字、繁体汉字共3万多个，提供汉字的拼音、笔画、部首、五笔86/"
                 "98编码、仓颉、郑码、电码、汉字笔顺编号、四角号码、...",
                    "2021-11-04"},
                {"本字典旨在提供在线汉字查询服务，您输入要查询的汉字，比如：“天”字，点击查询，结果会显示该字"
                 "的拼音，组词，笔画，部首，部首笔画，总笔画，笔顺编码，Unicode，基...",
                    "2021-10-28"},
                {"漢典 | 漢語字典， 漢語詞典， 康熙字典， 說文解字， 音韻方言， 字源字形， 異體字",
                    "2021-10-23"},
                {"查字典集合在线汉语字典，包括汉语词典，成语词典，英语词典等在线查询工具，是学生查询学习资料"
                 "的好帮手。",
                    "2021-11-02"},
            }},
        // 百度's forms: no page of 百度 is stored; these are made after the forms' shapes.
        {"form2013.html", EngineId::Baidu, {{"关于 网盘 的结果。", ""}, {"", ""}, {"", ""}}},
        {"form2016.html", EngineId::Baidu, {{"摘要 网盘", ""}, {"", ""}, {"", ""}}},
        {"form2021.html", EngineId::Baidu, {{"", ""}, {"", ""}, {"", ""}, {"", ""}}},
        {"form2024.html", EngineId::Baidu,
            {
                {"链接: https://pan.baidu.com/s/1AbCdEf 提取码: x7k2 & 复制这段内容后打开百度网盘手机App",
                    "2023-05-01"},
                {"资源分享，网盘下载， 密码：AB12", "3天前"},
                {"", ""},
                {"早年的 摘要 文字", "2016-03-09"},
            }},
    };
    return cases;
}

// Each page is converted, read by its engine, and every row's abstract and date is compared
// against the list.
TEST(RowSnippets, EveryRowOfEveryStoredPage)
{
    for (const PageCase& page : PageCases()) {
        SCOPED_TRACE(page.file);
        // Fixtures are UTF-8, so they are converted to GBK before reading; the results come back
        // in CP936 and are turned into UTF-8 only for comparison.
        const PageReading reading = Engine(page.engine).readPage(Utf8ToGbk(FileText(page.file)));
        // ASSERT ends the whole test on a count mismatch, so the loop never indexes past the rows
        // read. Later pages are then left unchecked.
        ASSERT_EQ(reading.rows.size(), page.rows.size());
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            // Rows are numbered from 1 in the trace to match the order of the expected list.
            SCOPED_TRACE("row " + std::to_string(i + 1));
            // Only the abstract goes through AsConverted.
            EXPECT_EQ(Utf8FromCp936(reading.rows[i].abstract), AsConverted(page.rows[i].abstract));
            // The date is compared with the plain expected text, with no round trip. Every
            // expected date must therefore convert back unchanged.
            EXPECT_EQ(Utf8FromCp936(reading.rows[i].date), page.rows[i].date);
        }
    }
}

// ShownDate alone. Chinese, ISO, slash, dot and English-month forms come out as YYYY-MM-DD, such
// as "- 2025-5-7" giving "2025-05-07". Relative texts pass through unchanged. Impossible months,
// partial dates, five-digit years and a date followed by other words give empty.
TEST(RowSnippets, DatesAsShown)
{
    const struct {
        const char* shown; // UTF-8
        const char* date;
    } cases[] = {
        {"2023年5月1日", "2023-05-01"},
        {"2023-05-01", "2023-05-01"},
        {"- 2025-5-7", "2025-05-07"},
        {"2023/5/1", "2023-05-01"},
        {"2023.12.31", "2023-12-31"},
        {"May 1, 2023", "2023-05-01"},
        {"Sep 15, 2024", "2024-09-15"},
        {"september 9, 2024", "2024-09-09"},
        {"1 May 2023", "2023-05-01"},
        {"3天前", "3天前"},
        {"2小时前", "2小时前"},
        {"15 分钟前", "15 分钟前"},
        {"昨天", "昨天"},
        {"3 days ago", "3 days ago"},
        // Not dates, or impossible ones.
        {"", ""},
        {"百度知道", ""},
        {"2023年13月1日", ""},
        {"2023-5", ""},
        {"20230501", ""},
        {"May 2023", ""},
        {"3天", ""},
        {"12345年5月1日", ""},
        {"2023年5月1日 之后", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The input is turned into CP936 first because ShownDate works on the page's code page.
        // Its result is turned back into UTF-8 for comparison.
        EXPECT_EQ(Utf8FromCp936(ShownDate(Cp936(c.shown))), c.date);
    }
}

// MakeSnippet alone. It decodes entities, collapses runs of whitespace into one space and trims.
// It takes a date that leads the text, with its separator, off into the date, drops control
// characters whether literal or written as references, and keeps a text that is only a date.
TEST(RowSnippets, TheAbstractsTextRules)
{
    const struct {
        const char* markup; // UTF-8, the abstract element's text as the page writes it
        // The date element's text, empty when the row has none; a date found here wins over one
        // leading the abstract.
        const char* dateText;
        const char* abstract;
        // From "2023年5月1日&ensp;&#0183;&ensp;正文" the leading date and its dot separator are taken
        // out, leaving abstract "正文" and date "2023-05-01".
        const char* date;
    } cases[] = {
        {"  关于&nbsp;网盘\n\t的 &amp; 结果 &lt;b&gt;", "", "关于 网盘 的 & 结果 <b>", ""},
        {"2023年5月1日&ensp;&#0183;&ensp;正文", "", "正文", "2023-05-01"},
        {"2016年3月9日 - 正文", "", "正文", "2016-03-09"},
        {"3天前 · 正文", "", "正文", "3天前"},
        // The date element's date stands; the one leading the text still leaves it.
        {"2020-01-02 — 正文", "- 2021-9-16", "正文", "2021-09-16"},
        // A text that is a date and nothing more stays the abstract.
        {"2023年5月1日", "", "2023年5月1日", "2023-05-01"},
        // A date inside the text is part of it.
        {"发布于 2023年5月1日 的帖子", "", "发布于 2023年5月1日 的帖子", ""},
        {"&#1;控制&#x7f;字符\x01", "", "控制字符", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        // Both texts are given in CP936, the form the engines pass on from a page.
        const Snippet snippet = MakeSnippet(Cp936(c.markup), Cp936(c.dateText));
        EXPECT_EQ(Utf8FromCp936(snippet.abstract), c.abstract);
        EXPECT_EQ(Utf8FromCp936(snippet.date), c.date);
    }
}

// Abstracts are cut at a character limit on a character's boundary, and reading stays bounded
// however broken the markup is.
TEST(RowSnippets, AtMostFiveHundredCharactersOfAnyPage)
{
    // 2,000 characters of two bytes and of one in one abstract: 500 characters stand, cut on a
    // character's boundary.
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        // Each "网a" is one two-byte and one one-byte character, so 1000 pairs make 2000 characters
        // in 3000 bytes.
        text += "网a";
    }
    // A one-row page in the shape the Bing reader takes as a row: title link, caption paragraph
    // with the text, attribution cite.
    const std::string page = "<ol><li class=\"b_algo\"><h2><a href=\"https://a.example/\">t</a></h2>"
                             "<div class=\"b_caption\"><p>"
        + text + "</p><div class=\"b_attribution\"><cite>a.example</cite></div></div></li></ol>";
    const PageReading reading = Engine(EngineId::Bing).readPage(Cp936(page));
    ASSERT_EQ(reading.rows.size(), 1U);
    std::string expected;
    // 250 pairs are the first 500 characters (750 bytes). A cut by bytes at 500 would have kept
    // only 333 pairs and a third of a pair, ending in a split or wrong character.
    for (int i = 0; i < 250; ++i) {
        expected += "网a";
    }
    EXPECT_EQ(Utf8FromCp936(reading.rows[0].abstract), expected);

    // Unclosed, deeply nested and endless abstracts: bounded, and each row keeps its own.
    std::string hostile
        = "<div class=\"vrwrap\"><h3><a href=\"/link?url=1\">one</a></h3><p class=\"space-txt\">";
    // 5000 unclosed spans and divs, each opening another text block inside the paragraph, followed
    // by 200,000 bytes with no closing tag at all.
    for (int i = 0; i < 5000; ++i) {
        hostile += "<span class=\"cite-date\"><div class=\"space-txt\">x";
    }
    hostile += std::string(200000, 'y');
    // The page is given unconverted: it is all ASCII, whose bytes are the same in CP936.
    const PageReading sogou = Engine(EngineId::Sogou).readPage(hostile);
    ASSERT_EQ(sogou.rows.size(), 1U);
    // All characters here are one byte, so the byte size equals the character count and this
    // checks the character limit.
    EXPECT_LE(sogou.rows[0].abstract.size(), kMaxAbstractCharacters);
    // The 5000 date spans hold only "x", which is no date, so the row ends with none.
    EXPECT_EQ(sogou.rows[0].date, "");
}

// The hidden span and the baike-sign link are left out of the first row's text. The second row has
// no text block inside its own block, and the text block after it, outside any row, is not taken
// as its abstract.
TEST(RowSnippets, HiddenPartsAndOtherBlocksStayOut)
{
    const PageReading reading
        = Engine(EngineId::Sogou)
              .readPage(Cp936("<div class=\"vrwrap\"><h3><a href=\"/a\">一</a></h3>"
                              "<div class=\"space-txt\">看得见<span style=\"DISPLAY: none\">藏起来</span>"
                              "<a class=\"baike-sign\">详情</a></div></div>"
                              "<div class=\"vrwrap\"><h3><a href=\"/b\">二</a></h3></div>"
                              "<div class=\"space-txt\">块外的文字</div>"));
    ASSERT_EQ(reading.rows.size(), 2U);
    EXPECT_EQ(Utf8FromCp936(reading.rows[0].abstract), "看得见");
    // Compared raw, since an empty text is the same in either code page.
    EXPECT_EQ(reading.rows[1].abstract, "");
}

} // namespace
} // namespace kf
