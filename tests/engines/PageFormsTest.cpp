// Reading result pages of every form: stored fixtures in each form, the outcome pages, the
// markers, and the pattern reader against a whole-page search of both patterns.
#include "engines/PageForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pages/Extraction.h"
#include "pages/HtmlText.h"
#include "pages/RedirectAddress.h"
#include "text/Codepage.h"
#include "text/RegexMatcher.h"

namespace kf {
namespace {

// A fixture as the search run has it: the UTF-8 file converted as a fetched page is.
Text Fixture(const std::string& name)
{
    // Reads from tests/engines/fixtures, which is not the folder the engine reader tests use, and
    // converts the file with Cp936 as a fetched page is converted.
    std::ifstream file(std::string(KF_TEST_SOURCE_DIR) + "/tests/engines/fixtures/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // EXPECT lets a missing fixture report and carry on with an empty page, so the later checks
    // fail as well.
    EXPECT_FALSE(bytes.str().empty()) << name;
    return Cp936(bytes.str());
}

// Puts a CR before every LF, even one that already follows a CR: "a\nb" becomes "a\r\nb" and
// "\r\n" becomes "\r\r\n". The cases use it to break the pattern form's exact line ends.
std::string WithCrLf(std::string_view page)
{
    std::string out;
    for (const char c : page) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Unlike the engine tests, all three fields are code-page Text and all are compared exactly. An
// empty link or real address therefore asserts that there is none.
struct Row {
    Text title;
    Text link;
    Text realAddress;
};

void ExpectRows(const std::vector<ResultRow>& actual, const std::vector<Row>& expected)
{
    // ASSERT on the size keeps the indexed loop within both vectors.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(actual[i].title, expected[i].title);
        EXPECT_EQ(actual[i].link, expected[i].link);
        EXPECT_EQ(actual[i].realAddress, expected[i].realAddress);
    }
}

// For each fixture the test checks the form chosen, the rows, the count and the cleaned page. The
// early form keeps titles raw, entities and tags included, while the heading forms decode
// entities, drop tags and fold blanks.
TEST(PageForms, EachFormOfFixtures)
{
    // Loaded once because the CR LF case reuses the same bytes.
    const Text form2013 = Fixture("form2013.html");
    const struct {
        const char* name;
        Text page;
        PageForm form;
        std::vector<Row> rows;
        Text count;
    } cases[] = {
        {"early form: the patterns, byte for byte", form2013, PageForm::Patterns,
            {
                {Cp936("网盘资源第一"), "http://www.baidu.com/link?url=AAA111", ""},
                {"Second&amp;<EM>Caps</EM>title", "http://www.baidu.com/link?url=BBB222", ""},
                {Cp936("第三网盘"), "http://www.baidu.com/link?url=CCC333", ""},
            },
            "1,230"},
        {"early form in CR LF: the headings read it", WithCrLf(form2013), PageForm::Headings,
            {
                {Cp936("网盘 资源 第一"), "http://www.baidu.com/link?url=AAA111", ""},
                {"Second & Caps title", "http://www.baidu.com/link?url=BBB222", ""},
                {Cp936("第三 网盘"), "http://www.baidu.com/link?url=CCC333", ""},
            },
            "1,230"},
        {"2016 form: no data-nolog anchor, titles found by the pattern, rows from the headings",
            Fixture("form2016.html"), PageForm::Headings,
            {
                {Cp936("网盘资源 下载 - 第一"), "http://www.baidu.com/link?url=K1&wd=&eqid=e1", ""},
                {Cp936("Tom & Jerry <全集> 全集 高清"), "http://www.baidu.com/link?url=K3", ""},
                {Cp936("第五 结果"), "http://www.baidu.com/link?url=K5", ""},
            },
            "29"},
        {"2021 form: real addresses from mu, adverts left out", Fixture("form2021.html"),
            PageForm::HeadingsWithRealAddress,
            {
                {Cp936("网盘 第一 & 更多"), "http://www.baidu.com/link?url=L1",
                    "https://real.example/one?a=1&b=2"},
                // The Korean and the emoji are what the page conversion makes of them.
                {Cp936("한국어 제목 😀 two"), "http://www.baidu.com/link?url=L2", "http://real.example/two"},
                {Cp936("第三 无 mu"), "http://www.baidu.com/link?url=L3", ""},
                {Cp936("第四 && ftp"), "http://www.baidu.com/link?url=L4", ""},
            },
            ""},
        {"verification page", Fixture("verification.html"), PageForm::None, {}, ""},
        {"no-result page", Fixture("noresult.html"), PageForm::None, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageReading reading = ReadResultPage(c.page);
        // Compares form names rather than enum values, so a failure prints readable names.
        EXPECT_EQ(PageFormName(reading.form), PageFormName(c.form));
        ExpectRows(reading.rows, c.rows);
        EXPECT_EQ(reading.countText, c.count);
        // Whichever form wins, the reading carries the same cleaned page that CleanResultPage
        // gives on its own.
        EXPECT_EQ(reading.cleanedPage, CleanResultPage(c.page));
    }
}

TEST(PageForms, TheEarlyFormStandsWheneverItGivesALink)
{
    // The 2016 fixture's titles match TitlePattern; one data-nolog link makes the pattern rows
    // stand, paired by position, even though the headings would give more.
    Text page = Fixture("form2016.html");
    // One data-nolog anchor in the shape LinkPattern expects is enough for the pattern form to be
    // chosen, even though the headings would give more rows.
    page += "<a data-nolog href=\"http://e/only\"\ntarget=\"_blank\">x</a>\n";
    const PageReading reading = ReadResultPage(page);
    EXPECT_EQ(reading.form, PageForm::Patterns);
    ASSERT_EQ(reading.rows.size(), 1u);
    // The pattern form keeps &nbsp; undecoded in the title; compare the heading form's decoded
    // titles above.
    EXPECT_EQ(reading.rows[0].title, Cp936("网盘资源下载&nbsp;-&nbsp;第一"));
    EXPECT_EQ(reading.rows[0].link, "http://e/only");

    // Titles without any link, and no heading with an href: the titles stand without links.
    const Text titlesOnly = "<h3>\"\n\ntarget=\"_blank\"\n\n>only <em>a</em> title</a></h3>\n";
    // The heading holds no anchor start tag, so the heading reader finds no href. The pattern
    // titles are then used even though no link was found.
    const PageReading fallback = ReadResultPage(titlesOnly);
    EXPECT_EQ(fallback.form, PageForm::Patterns);
    // The title's tags and blanks are both removed, so "only <em>a</em> title" becomes
    // "onlyatitle".
    ExpectRows(fallback.rows, {{"onlyatitle", "", ""}});

    // The list of forms starts with the patterns; every entry has a name of its own.
    ASSERT_FALSE(PageForms().empty());
    // The patterns form comes first in the list.
    EXPECT_EQ(PageForms().front().form, PageForm::Patterns);
    // Each entry's name must be exactly what PageFormName gives for its form.
    for (const PageFormEntry& entry : PageForms()) {
        EXPECT_EQ(PageFormName(entry.form), entry.name);
    }
}

// These cases call ReadHeadingRows directly on ASCII text, with no code-page conversion or
// cleaning, so each checks one rule of the heading reader.
TEST(PageForms, HeadingRules)
{
    const struct {
        const char* name;
        Text page;
        std::vector<Row> rows;
    } cases[] = {
        {"blanks and line ends inside tags",
            "<H3\r\n class=t\r\n><A\r\n HREF\r\n =\r\n \"u1\"\r\n>T</A\r\n></H3\r\n>", {{"T", "u1", ""}}},
        {"single, double and no quotes",
            "<h3><a href='a'>1</a></h3><h3><a href=\"b\">2</a></h3><h3><a href=c>3</a></h3>",
            {{"1", "a", ""}, {"2", "b", ""}, {"3", "c", ""}}},
        {"entities in href, title and mu",
            "<div mu=\"http://r.example/?a=1&amp;b=2\"><h3><a href=\"l?x=1&amp;y=&#50;\">A&lt;B&gt; "
            "&quot;C&quot; "
            "&#x41;&#66;&bogus; &amp</a></h3></div>",
            {{"A<B> \"C\" AB&bogus; &amp", "l?x=1&y=2", "http://r.example/?a=1&b=2"}}},
        {"tags removed first, then entities", "<h3><a href=u>&lt;em&gt;x<em>y</em>&lt;/em&gt;</a></h3>",
            {{"<em>xy</em>", "u", ""}}},
        {"white space folded and trimmed", "<h3><a href=u>\r\n  a \t\n b&nbsp;&nbsp;c  </a></h3>",
            {{"a b c", "u", ""}}},
        {"first anchor without href: no row", "<h3><a name=x>t</a><a href=u>v</a></h3>", {}},
        {"no anchor: no row", "<h3>plain heading</h3>", {}},
        {"h3 only: an anchor outside a heading is no row", "<h4><a href=u>t</a></h4><a href=v>w</a>", {}},
        {"advert by data-tuiguang",
            "<div data-tuiguang=\"1\"><h3><a href=u>ad</a></h3></div><h3><a href=v>r</a></h3>",
            {{"r", "v", ""}}},
        {"advert by class",
            "<div class=\"x EC_result\"><h3><a href=u>ad</a></h3></div>"
            "<div class='ec_tuiguang_pp'><h3><a href=u>ad</a></h3></div>",
            {}},
        {"mu from the nearest block, only a web address",
            "<div mu=\"https://outer/\"><div mu=\"javascript:x\"><h3><a href=u>t</a></h3></div>"
            "<h3><a href=v>w</a></h3></div><h3><a href=x>y</a></h3>",
            {{"t", "u", ""}, {"w", "v", "https://outer/"}, {"y", "x", ""}}},
        {"a closed block takes its mu along", "<div mu=\"http://a/\"></div><h3><a href=u>t</a></h3>",
            {{"t", "u", ""}}},
        {"script, style and comments hold no heading",
            "<script>document.write('<h3><a href=s>x</a></h3>')</script><style>h3{}</style>"
            "<!-- <h3><a href=c>y</a></h3> --><h3><a href=u>t</a></h3>",
            {{"t", "u", ""}}},
        {"a heading closed by its block", "<div><h3><a href=u>t</div><p>outside</p>", {{"t", "u", ""}}},
        {"a heading cut off by the next heading", "<h3><a href=u>t<h3><a href=v>w</a></h3>",
            {{"t", "u", ""}, {"w", "v", ""}}},
        // "<" is never the second byte of a character: a lead byte before it stands alone.
        {"a '<' after a lead byte begins a tag", "<h3><a href=u>\xB0<b>x</a></h3>", {{"\xB0x", "u", ""}}},
        {"unterminated tag ends the page", "<h3><a href=u>t</a></h3><h3><a href=\"v", {{"t", "u", ""}}},
        {"empty page", "", {}},
    };
    // The case name in the trace tells which rule failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRows(ReadHeadingRows(c.page), c.rows);
    }
}

// Markers are searched in code-page bytes on character boundaries and never in UTF-8. The nors
// marker must be a whole class name, not part of a longer one and not loose text.
TEST(PageForms, PageMarkers)
{
    // Kept in code-page bytes so it can be placed after a lone lead byte or after a whole
    // character.
    const Text verify = Cp936("百度安全验证");
    const struct {
        const char* name;
        Text page;
        bool verification;
        bool noResult;
    } cases[] = {
        {"verification fixture", Fixture("verification.html"), true, false},
        {"no-result fixture", Fixture("noresult.html"), false, true},
        {"result fixture", Fixture("form2021.html"), false, false},
        {"verification title only", Cp936("<title>百度安全验证</title>"), true, false},
        {"code request only", Cp936("<p>请输入验证码</p>"), true, false},
        {"no-result words only", Cp936("<p>抱歉没有找到与“x”相关的网页</p>"), false, true},
        {"class nors only", "<div class=\"content nors\"></div>", false, true},
        {"class nors unquoted", "<div class=nors>", false, true},
        {"a longer class is not nors", "<div class=\"norsx honors\">nors</div>", false, false},
        {"the word outside a class", "<p class=\"x\">nors</p>", false, false},
        {"marker inside double-byte characters", "\xB0" + verify, false, false},
        {"marker after whole characters", Cp936("网") + verify, true, false},
        {"marker in utf-8", "百度安全验证 没有找到与", false, false},
    };
    // ReadResultPage is run whole, so the flags come from the same path a real page takes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageReading reading = ReadResultPage(c.page);
        EXPECT_EQ(reading.holdsVerificationMarker, c.verification);
        EXPECT_EQ(reading.holdsNoResultMarker, c.noResult);
    }
}

// A Hangul title written as numeric references must come out as the same text that converting the
// UTF-8 title gives, and must convert back to the original UTF-8.
TEST(PageForms, KoreanTitleThroughTheProgramsCodePage)
{
    // A numeric reference becomes the character in the program's code page, as the page
    // conversion writes it.
    const auto rows = ReadHeadingRows("<h3><a href=u>&#xD55C;&#44397;</a></h3>");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, Cp936("한국"));
    EXPECT_EQ(Utf8FromCp936(rows[0].title), "한국");
    // The second row of the 2021 fixture holds Korean and an emoji. It converts back to the UTF-8
    // title that the fixture case above lists.
    const PageReading reading = ReadResultPage(Fixture("form2021.html"));
    ASSERT_GE(reading.rows.size(), 2u);
    EXPECT_EQ(Utf8FromCp936(reading.rows[1].title), "한국어 제목 😀 two");
}

// A page of heading blocks, one for each (title attribute, title, href).
Text HeadingPage(const std::vector<std::array<std::string, 3>>& blocks)
{
    // Builds a page in the 2021 shape: a content_left container with one result div per block.
    // Each block's h3 anchor carries the href, a title attribute and a target. The attribute is
    // separate from the shown title, so a case can put awkward bytes in either one.
    std::string page = "<html><body><div id=\"content_left\">\n";
    for (const auto& [attribute, title, href] : blocks) {
        page += "<div class=\"result c-container\"><h3 class=\"t\"><a href=\"" + href + "\" title=\""
            + attribute + "\" target=\"_blank\">" + title + "</a></h3></div>\n";
    }
    // Conversion happens once at the end, so a UTF-8 € in a case becomes the single code-page byte
    // checked at the top of the next test.
    return Cp936(page + "</div></body></html>\n");
}

// Whatever a page holds, each row comes from its own block, with no control character.
TEST(PageForms, RowsComeFromTheirOwnBlocks)
{
    // The euro sign is the single byte 0x80 of the converted page.
    ASSERT_EQ(Cp936("€"), "\x80");
    // A copy of the 2013 fixture with the link of block 1 removed. The other links must stay with
    // their own titles and not shift up by one.
    std::string form2013 = Fixture("form2013.html");
    const std::size_t anchor = form2013.find("<a data-nolog href=\"http://www.baidu.com/link?url=AAA111\"");
    ASSERT_NE(anchor, std::string::npos);
    // The erase runs from the anchor through its closing "</a>", which is where the + 4 comes
    // from.
    form2013.erase(anchor, form2013.find("</a>", anchor) + 4 - anchor);
    // The euro byte 0x80 is not a lead byte. A reader that paired it with the next byte would
    // swallow the closing quote or the '<' after it, and rows would cross into the next block.
    const struct {
        const char* name;
        Text page;
        std::vector<Row> rows;
    } cases[] = {
        {"a euro sign before a quote and before a tag",
            HeadingPage({{"First", "First", "http://e.example/1"},
                {"Costs 5€", "Second", "http://e.example/2"}, {"Third", "Third", "http://e.example/3"},
                {"Fourth", "Fourth costs 9€", "http://e.example/4"}}),
            {{"First", "http://e.example/1", ""}, {"Second", "http://e.example/2", ""},
                {"Third", "http://e.example/3", ""}, {Cp936("Fourth costs 9€"), "http://e.example/4", ""}}},
        {"the early form with no link in block 1", form2013,
            {{Cp936("网盘资源第一"), "", ""},
                {"Second&amp;<EM>Caps</EM>title", "http://www.baidu.com/link?url=BBB222", ""},
                {Cp936("第三网盘"), "http://www.baidu.com/link?url=CCC333", ""}}},
        {"tab, CR and LF in links, raw and as references",
            HeadingPage({{"a", "One", "http://e.example/a\tb\r\nc"},
                {"b", "Two", "http://e.example/&#13;&#10;x&#9;y"},
                {"c", "Three", "http://e.example/p q\x01r\x7F"}}),
            {{"One", "http://e.example/abc", ""}, {"Two", "http://e.example/xy", ""},
                {"Three", "http://e.example/p%20q%01r%7F", ""}}},
        {"a scheme in upper case", HeadingPage({{"a", "One", "HTTP://e.example/A"}}),
            {{"One", "http://e.example/A", ""}}},
        {"control characters, DEL and private-use glyphs in titles",
            HeadingPage({{"a", "O\x1B[31mne\x7F\xC2\x85\xC2\x9B", "http://e.example/1"},
                {"b", "\xEE\x80\x80T\xEF\xA3\xBFwo&#27;&#133;&#146;", "http://e.example/2"}}),
            {{"O[31mne", "http://e.example/1", ""}, {Cp936("Two…’"), "http://e.example/2", ""}}},
        {"a C1 control in a link", HeadingPage({{"a", "One", "http://e.example/\xC2\x85x"}}),
            {{"One", "http://e.example/%C2%85x", ""}}},
    };
    // ReadResultPage is used, so the form is chosen as for a real page.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRows(ReadResultPage(c.page).rows, c.rows);
    }
}

// 250 blocks in the heading form and in the early form. Both must be cut to kMaxRowsPerPage, with
// the last kept link being block 100, so the first hundred are kept in page order.
TEST(PageForms, APageGivesAtMostAHundredRows)
{
    std::vector<std::array<std::string, 3>> blocks;
    std::string early;
    for (int n = 1; n <= 250; ++n) {
        const std::string number = std::to_string(n);
        blocks.push_back({"t", "Title " + number, "http://e.example/" + number});
        // Each early-form block is a heading in exactly the shape TitlePattern expects, followed
        // by a data-nolog link in LinkPattern's shape.
        early += "<h3><a href=\"x\"\n\ntarget=\"_blank\"\n\n>T" + number
            + "</a></h3>\n<a data-nolog href=\"http://e.example/" + number + "\"\ntarget=\"_blank\">s</a>\n";
    }
    for (const Text& page : {HeadingPage(blocks), Text(early)}) {
        const PageReading reading = ReadResultPage(page);
        // ASSERT stops before back() can be read from a short result.
        ASSERT_EQ(reading.rows.size(), kMaxRowsPerPage);
        EXPECT_EQ(reading.rows.back().link, "http://e.example/100");
    }
}

// Expected cleaning of addresses. Tab, CR, LF and the blanks and controls at either end are
// dropped. Space and controls inside are percent-escaped. Only the scheme is lowercased, code-page
// bytes pass unchanged, and an empty address stays empty.
TEST(PageForms, PageAddresses)
{
    const struct {
        Text in;
        Text out;
    } cases[] = {
        {" \x01http://e.example/a\tb\nc\rd \x02", "http://e.example/abcd"},
        {"http://e.example/a b\x1B\x7F", "http://e.example/a%20b%1B%7F"},
        {"HtTpS://E.example/Path", "https://E.example/Path"},
        {Cp936("http://e.example/网页"), Cp936("http://e.example/网页")},
        {Cp936("http://e.example/\xC2\x9B"), "http://e.example/%C2%9B"},
        {"\x80\xB0\xA1", "\x80\xB0\xA1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(PageAddress(c.in), c.out);
    }
}

// An address counts as on the engine host only if it is absolute and its host matches
// case-insensitively. The port must match, and a port equal to the address's own scheme default
// counts as no port. An address whose real host comes after '@' does not count.
TEST(PageForms, OnlyTheEngineHostIsRequested)
{
    const std::string engine = "https://www.baidu.com/s?wd=x";
    const struct {
        const char* address;
        bool onEngine;
    } cases[] = {
        {"http://www.baidu.com/link?url=1", true},
        {"https://WWW.baidu.com/link?url=1", true},
        {"http://www.baidu.com:80/link", true},
        {"http://www.baidu.com:8080/link", false},
        {"http://intranet.example/", false},
        {"http://127.0.0.1:6379/", false},
        {"/link?url=1", false},
        {"", false},
        {"http://www.baidu.com@evil.example/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(OnEngineHost(c.address, engine), c.onEngine);
    }
    // With explicit ports on both sides the ports must be equal; with no engine address nothing is
    // on its host.
    EXPECT_TRUE(OnEngineHost("http://127.0.0.1:4000/link", "http://127.0.0.1:4000/s?wd=x"));
    EXPECT_FALSE(OnEngineHost("http://127.0.0.1:4001/link", "http://127.0.0.1:4000/s?wd=x"));
    EXPECT_FALSE(OnEngineHost("http://127.0.0.1:4000/link", ""));
}

// Both patterns searched over the whole cleaned page; each title takes the first link that matches
// between its own match and the next title's.
std::vector<Row> WholePageRows(std::string_view cleaned)
{
    // Reference reader for the pattern tests: each pattern is searched once over the whole page
    // and the matches are paired by position.
    RegexMatcher titles;
    RegexMatcher links;
    titles.Search(TitlePattern, cleaned);
    links.Search(LinkPattern, cleaned);
    // MatchText fills in where match i begins. Match numbers start at 1.
    const auto place = [](const RegexMatcher& matcher, int i) {
        int position = -1;
        matcher.MatchText(i, &position);
        return position;
    };
    std::vector<Row> rows;
    // Takes at most the first 100 titles, the same cap the page reader uses.
    for (int i = 1; i <= std::min(titles.MatchCount(), 100); ++i) {
        const int start = place(titles, i);
        // The last title's stretch runs to the end of the page, so a link far after every title
        // still pairs with it.
        const int end = i < titles.MatchCount() ? place(titles, i + 1) : std::numeric_limits<int>::max();
        Text link;
        // Only the first link in the title's own stretch counts. A link before the first title is
        // never paired.
        for (int k = 1; k <= links.MatchCount(); ++k) {
            if (place(links, k) >= start && place(links, k) < end) {
                // Group 1 holds the address, and CleanTitle below works on group 1 of the title
                // match.
                link = links.SubMatchText(k, 1);
                break;
            }
        }
        rows.push_back({CleanTitle(titles.SubMatchText(i, 1)), link, ""});
    }
    return rows;
}

TEST(PageForms, PatternReaderGivesTheWholePageMatches)
{
    // Random pages from the pieces the patterns care about, so quotes, line ends, openings and
    // end tags meet in every order, overlapping and chained.
    const std::vector<std::string> pieces = {"\"", "\n", "\n\n", "\r\n", "target=\"_blank\"",
        "TARGET=\"_BLANK\"", ">", "</a></h3>", "</A></H3>", "<adata-nologhref=\"", "<ADATA-NOLOGHREF=\"", "x",
        "<em>", "</em>", "\xB0\xD9", "\xB0", "\"\n\ntarget=\"_blank\"\n\n>", "\"\ntarget=\"_blank\""};
    // Fixed seed, so every run builds the same 600 pages and a failure can be reproduced.
    std::mt19937 random(12);
    std::size_t rowsSeen = 0;
    std::size_t linksSeen = 0;
    for (int round = 0; round < 600; ++round) {
        std::string page;
        // From 0 to 39 pieces per page, so empty pages are among the cases too.
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            page += pieces[random() % pieces.size()];
        }
        // PrintToString escapes the control and high bytes, so the failing page can be read in the
        // output.
        SCOPED_TRACE(testing::PrintToString(page));
        bool foundLink = false;
        const auto rows = ReadPatternRows(page, &foundLink);
        const auto expected = WholePageRows(page);
        // ASSERTs end the test at the first page that differs, instead of repeating failures for
        // hundreds of pages.
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(rows[i].title, expected[i].title);
            ASSERT_EQ(rows[i].link, expected[i].link);
            linksSeen += rows[i].link.empty() ? 0 : 1;
        }
        rowsSeen += rows.size();
        RegexMatcher links;
        links.Search(LinkPattern, page);
        // foundLink follows the whole-page search: it is set whenever any link matches, even one
        // that no title takes.
        ASSERT_EQ(foundLink, links.MatchCount() > 0);
    }
    // The pieces make matches often enough for the comparison to mean something.
    EXPECT_GT(rowsSeen, 100u);
    EXPECT_GT(linksSeen, 10u);
    // And the fixtures.
    for (const char* name : {"form2013.html", "form2016.html", "form2021.html"}) {
        SCOPED_TRACE(name);
        // The fixtures are cleaned first; ReadPatternRows is given the cleaned text, and the
        // reference reader is given the same text.
        const Text cleaned = CleanResultPage(Fixture(name));
        // Called without the foundLink argument here.
        const auto rows = ReadPatternRows(cleaned);
        const auto expected = WholePageRows(cleaned);
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(rows[i].title, expected[i].title);
            EXPECT_EQ(rows[i].link, expected[i].link);
        }
    }
}

// Pages whose stretches are searched in several groups: long titles, links missing from some
// blocks, runs of links without titles, links only far after the titles.
TEST(PageForms, PatternReaderOnLongPagesEqualsTheWholePageSearch)
{
    // The 300-byte filler spreads titles and links apart, so the pages grow past the size checked
    // below.
    const std::string filler(300, 'f');
    // Titles in the exact shape TitlePattern expects, padded with up to 1999 extra bytes in the
    // mixed page.
    const auto title = [](int n, std::size_t length) {
        return "<h3><a href=\"x\"\n\ntarget=\"_blank\"\n\n>T" + std::to_string(n) + std::string(length, 't')
            + "</a></h3>\n";
    };
    const auto link = [](int n) {
        return "<a data-nolog href=\"http://e.example/" + std::to_string(n) + "\"\ntarget=\"_blank\">s</a>\n";
    };
    std::mt19937 random(19);
    std::vector<std::pair<const char*, std::string>> pages;
    std::string mixed;
    // 400 blocks. About three in four get a link. About one in fifty is followed by a run of 300
    // links, numbered 0 downwards, with no title.
    for (int n = 1; n <= 400; ++n) {
        mixed += title(n, random() % 2000) + filler + "\n";
        if (random() % 4 != 0) {
            mixed += link(n) + filler + "\n";
        }
        if (random() % 50 == 0) {
            for (int k = 0; k < 300; ++k) {
                mixed += link(-k) + filler + "\n";
            }
        }
    }
    pages.emplace_back("long titles, some blocks without a link", mixed);
    // 20 titles, then 2000 filler lines, then 3000 links. Only the last title can pair, with the
    // first link after it.
    std::string linksLater;
    for (int n = 1; n <= 20; ++n) {
        linksLater += title(n, 10) + filler + "\n";
    }
    for (int k = 0; k < 2000; ++k) {
        linksLater += filler + "\n";
    }
    for (int k = 0; k < 3000; ++k) {
        linksLater += link(k) + filler + "\n";
    }
    pages.emplace_back("links only far after the titles", linksLater);
    // Links with no title at all: no rows, but foundLink must still be set.
    std::string noTitles;
    for (int k = 0; k < 3000; ++k) {
        noTitles += filler + "\n" + link(k);
    }
    pages.emplace_back("links and no title", noTitles);
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        // Each page must pass 256 KiB, so a change to the generators that shrank them would fail
        // here instead of testing a short page.
        ASSERT_GT(page.size(), 256u * 1024);
        bool foundLink = false;
        const auto rows = ReadPatternRows(page, &foundLink);
        const auto expected = WholePageRows(page);
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(rows[i].title, expected[i].title);
            EXPECT_EQ(rows[i].link, expected[i].link);
        }
        RegexMatcher links;
        links.Search(LinkPattern, page);
        EXPECT_EQ(foundLink, links.MatchCount() > 0);
    }
}

// Entity decoding: named entities, including &nbsp; as a plain space, and decimal or hex
// references are decoded. References to zero, surrogates, values past the Unicode range,
// overflowing numbers and empty numbers stay as written, and so do unknown or unterminated names.
TEST(PageForms, HtmlTextPieces)
{
    const struct {
        Text in;
        Text decoded;
    } entities[] = {
        {"&amp;&lt;&gt;&quot;&apos;&nbsp;", "&<>\"' "},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#0;&#xD800;&#x110000;&#99999999;&#;&#x;", "&#0;&#xD800;&#x110000;&#99999999;&#;&#x;"},
        {"&unknown;&amp", "&unknown;&amp"},
        {"&hellip;", Cp936("…")},
        {"\xB0&amp;", "\xB0&"}, // no character has "&" for its second byte
        {"\xB0\xA1&amp;", "\xB0\xA1&"},
        // 128 to 159 name what Windows-1252 has there, never a C1 control.
        {"&#146;&#150;&#128;&#x93;", Cp936("’–€“")},
    };
    // The input is the trace, so a failing case names itself.
    for (const auto& c : entities) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(html::DecodeEntities(c.in), c.decoded);
    }
    // Runs of blanks, CR and LF fold to one space and both ends are trimmed.
    EXPECT_EQ(html::FoldBlanks("  a \r\n\t b  "), "a b");
    // Folding leaves the two-byte characters around the blank intact.
    EXPECT_EQ(html::FoldBlanks(Cp936("网 \n页")), Cp936("网 页"));
    // The count's byte search is exact only while its marker holds no ASCII letter.
    for (const char c : CountFallbackMarker()) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x80);
    }
}

} // namespace
} // namespace kf
