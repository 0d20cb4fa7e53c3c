// What kestrelfind-cli writes for each outcome of a run, in lines and in JSON, its exit codes, its
// progress display and the catalogue listing.
#include "cli/CliOutput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "JsonChecker.h"
#include "cli/CliMain.h"
#include "cli/CliOptions.h"
#include "text/Codepage.h"

namespace kf::cli {
namespace {

using test::JsonReader;
using test::JsonValue;
using Args = std::vector<std::string>;

// Splits on line feeds with getline, so a final line feed adds no empty last element: "a\nb\n"
// gives two lines, and empty text gives none. The line counts asserted below depend on this.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Splits at every tab and keeps empty fields: "a\t\tb" gives three fields, "x\t" gives "x" and "",
// and a line with no tab is one field. The loop returns only once no further tab is found.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // When no tab is left, npos as the length takes the rest of the line.
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// Each catalogue entry becomes one line of four tab-separated fields: its 1-based number, tab
// page, caption and domain. Entries 47 and 48 share a caption but have different domains, so
// captions need not be unique.
TEST(SiteList, TextHasOneLinePerEntry)
{
    const auto lines = Lines(SiteListText());
    ASSERT_EQ(lines.size(), 93u);
    EXPECT_EQ(lines[0], "1\t1\t百度网盘\tpan.baidu.com");
    EXPECT_EQ(lines[18], "19\t3\tQQ业务乐园\twww.qqywf.com");
    EXPECT_EQ(lines[46], "47\t5\t热片网\twww.repian.com");
    EXPECT_EQ(lines[47], "48\t5\t热片网\twww.repian.cc");
    EXPECT_EQ(lines[92], "93\t2\tT6T8外挂\twww.t6t8.com");
    // In the loop, the page field is not compared with the catalogue; only the spot checks above
    // pin it.
    const auto catalogue = SiteCatalogue();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const auto fields = Fields(lines[i]);
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[0], std::to_string(i + 1));
        EXPECT_EQ(fields[2], catalogue[i].caption);
        EXPECT_EQ(fields[3], catalogue[i].domain);
    }
}

// The literal prefix pins the compact form (no blanks) and the key order of the first entry.
// Parsing back then checks that every entry agrees with the catalogue.
TEST(SiteList, JsonReadsBackAsTheCatalogue)
{
    const std::string json = SiteListJson();
    ASSERT_EQ(json.back(), '\n');
    const std::string first = R"([{"number":1,"page":1,"caption":"百度网盘","domain":"pan.baidu.com"},)";
    EXPECT_EQ(json.substr(0, first.size()), first);
    const auto parsed = JsonReader::Parse(json);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->kind, JsonValue::Kind::Array);
    const auto catalogue = SiteCatalogue();
    ASSERT_EQ(parsed->items.size(), catalogue.size());
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const JsonValue& item = parsed->items[i];
        // Keys() keeps the order the keys were written in, so their order is part of the format.
        EXPECT_EQ(item.Keys(), (std::vector<std::string> {"number", "page", "caption", "domain"}));
        ASSERT_NE(item.Find("domain"), nullptr);
        EXPECT_EQ(item.Find("number")->number, catalogue[i].number);
        EXPECT_EQ(item.Find("page")->number, catalogue[i].page);
        EXPECT_EQ(item.Find("caption")->text, catalogue[i].caption);
        EXPECT_EQ(item.Find("domain")->text, catalogue[i].domain);
    }
}

// The user's sites are numbered on from the catalogue (94, 95) and all sit on tab page 7. In JSON
// only they carry a fifth key, "custom": true; catalogue entries keep four keys. The domain is
// written exactly as given.
TEST(SiteList, UsersSitesFollowTheCatalogueOnPageSeven)
{
    const std::vector<UserSite> mine {{"夸克网盘", "pan.quark.cn"}, {"例子", "xn--fsqu00a.xn--fiqs8s"}};
    const auto lines = Lines(SiteListText(mine));
    ASSERT_EQ(lines.size(), 95u);
    EXPECT_EQ(lines[92], "93\t2\tT6T8外挂\twww.t6t8.com");
    EXPECT_EQ(lines[93], "94\t7\t夸克网盘\tpan.quark.cn");
    EXPECT_EQ(lines[94], "95\t7\t例子\txn--fsqu00a.xn--fiqs8s");

    const auto parsed = JsonReader::Parse(SiteListJson(mine));
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->items.size(), 95u);
    EXPECT_EQ(parsed->items[0].Keys(), (std::vector<std::string> {"number", "page", "caption", "domain"}));
    const JsonValue& last = parsed->items[94];
    EXPECT_EQ(last.Keys(), (std::vector<std::string> {"number", "page", "caption", "domain", "custom"}));
    EXPECT_EQ(last.Find("number")->number, 95);
    EXPECT_EQ(last.Find("page")->number, 7);
    EXPECT_EQ(last.Find("caption")->text, "例子");
    EXPECT_EQ(last.Find("domain")->text, "xn--fsqu00a.xn--fiqs8s");
    EXPECT_EQ(last.Find("custom")->kind, JsonValue::Kind::Bool);
    EXPECT_TRUE(last.Find("custom")->boolean);
}

// RunCli gets no search function here and no terminal, so listing needs neither a search nor
// progress. Both forms must exit 0 with an empty stderr.
TEST(SiteList, ThroughTheProgram)
{
    for (const bool json : {false, true}) {
        std::ostringstream out;
        std::ostringstream err;
        const Args args = json ? Args {"--list-sites", "--json"} : Args {"--list-sites"};
        EXPECT_EQ(RunCli(args, out, err, false), 0);
        // The tests' config folder holds no sites file: the user's sites are the starters.
        EXPECT_EQ(out.str(), json ? SiteListJson(StarterSites()) : SiteListText(StarterSites()));
        EXPECT_EQ(err.str(), "");
    }
}

// CliRow fields hold text in the program's code page, so the UTF-8 test strings pass through
// Cp936. The outputs convert back, which lets the expectations below be written in UTF-8.
CliRow Row(int number, std::string_view title, std::string_view address, std::string_view link)
{
    CliRow row;
    row.number = number;
    row.title = Cp936(title);
    row.address = Cp936(address);
    row.link = Cp936(link);
    return row;
}

// A search that gives a fixed result, reports its rows to the sink and keeps the request.
struct FakeSearch {
    // Returned unchanged by every call.
    CliResult result;
    // A copy of the last request, checked after RunCli returns.
    CliRequest seen;
    int calls = 0;

    // The lambda captures this, so the FakeSearch must outlive the RunCli call that uses it. It
    // calls the sink as PageRead(n), then RowFilled with done counts 1 to n, then RunEnded once.
    // The progress expectations in the Progress tests rely on this order.
    SearchFunction Function()
    {
        return [this](const CliRequest& request, CliSink& sink) {
            ++calls;
            seen = request;
            sink.PageRead(static_cast<int>(result.rows.size()));
            int filled = 0;
            for (const CliRow& row : result.rows) {
                sink.RowFilled(row, ++filled, static_cast<int>(result.rows.size()));
            }
            sink.RunEnded();
            return result;
        };
    }
};

// exitCode is 0 for results and no_results and 1 for every other outcome. httpStatus is empty
// where no response arrived. message is UTF-8 and goes through Cp936 before it enters a CliResult.
struct OutcomeCase {
    CliOutcome outcome;
    std::string name;
    int exitCode;
    std::optional<int> httpStatus;
    std::string message; // UTF-8
};

// UnrecognisedPage's message has a second line, a path. It is passed through as plain text, so the
// program's output must keep its line feed.
const OutcomeCase kOutcomeCases[] = {
    {CliOutcome::Results, "results", 0, 200, ""},
    {CliOutcome::NoResults, "no_results", 0, 200, "未找到相关内容,请更改网盘或搜索其他内容！"},
    {CliOutcome::CannotConnect, "cannot_connect", 1, std::nullopt, "无法连接搜索引擎,请检查网络连接后重试！"},
    {CliOutcome::TimedOut, "timed_out", 1, std::nullopt, "搜索引擎响应超时,请稍后重试！"},
    {CliOutcome::Verification, "verification", 1, 302, "搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！"},
    {CliOutcome::HttpError, "http_error", 1, 503, "搜索引擎返回错误(HTTP 503),请稍后重试！"},
    {CliOutcome::KeywordTooLong, "keyword_too_long", 1, 414, "搜索内容太长,请缩短后重试！"},
    {CliOutcome::UnrecognisedPage, "unrecognised_page", 1, 200,
        "无法识别搜索引擎返回的页面,未能提取结果！\n/tmp/cache/kestrelfind/last-unrecognised-page.html"},
};

// The outcome names are the strings the JSON "outcome" key carries.
TEST(Outcomes, NamesAndExitCodes)
{
    for (const OutcomeCase& c : kOutcomeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutcomeName(c.outcome), c.name);
        EXPECT_EQ(ExitCodeFor(c.outcome), c.exitCode);
    }
}

// Each outcome through the program in both output forms: exit code, stdout, stderr.
TEST(Outcomes, ThroughTheProgram)
{
    for (const OutcomeCase& c : kOutcomeCases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(c.name + (json ? " json" : " text"));
            FakeSearch search;
            search.result.outcome = c.outcome;
            search.result.httpStatus = c.httpStatus;
            search.result.page = 3;
            search.result.message = Cp936(c.message);
            if (c.outcome == CliOutcome::Results) {
                search.result.countText = Cp936("1,230");
                search.result.rows
                    = {Row(1, "第一 <个>", "http://a.example/1", "http://www.baidu.com/link?url=1"),
                        Row(2, "two", "", "http://www.baidu.com/link?url=2")};
                search.result.notice = Cp936("有1条结果的真实地址未能获取,可稍后重试或开启秒搜索！");
            }
            // The keyword words "百度" and "a&b#c" are joined with one blank. "-s 1" must resolve to
            // FindSite(1), "-n 20" to count 20 and "-p 3" to page 3. With no -q, quick stays
            // false.
            Args args {"-s", "1", "-n", "20", "-p", "3", "百度", "a&b#c"};
            if (json) {
                args.push_back("--json");
            }
            std::ostringstream out;
            std::ostringstream err;
            // Terminal is false, so stderr holds no progress text and its content can be compared
            // exactly.
            EXPECT_EQ(RunCli(args, out, err, false, search.Function()), c.exitCode);
            ASSERT_EQ(search.calls, 1);
            EXPECT_EQ(search.seen.site, FindSite(1));
            EXPECT_EQ(search.seen.keyword, Cp936("百度 a&b#c"));
            EXPECT_EQ(search.seen.count, 20);
            EXPECT_EQ(search.seen.page, 3);
            EXPECT_FALSE(search.seen.quick);

            const bool rows = c.outcome == CliOutcome::Results;
            // A message gets a trailing line feed only when it is not empty. The notice is set
            // only in the Results case.
            const std::string message = c.message.empty() ? "" : c.message + "\n";
            const std::string notice = rows ? "有1条结果的真实地址未能获取,可稍后重试或开启秒搜索！\n" : "";
            // In JSON form stderr holds only the message and the notice, with no labels line. The
            // http_status key is always present and is null when the run had no status.
            if (json) {
                EXPECT_EQ(err.str(), message + notice);
                const auto parsed = JsonReader::Parse(out.str());
                ASSERT_TRUE(parsed.has_value()) << out.str();
                EXPECT_EQ(parsed->Find("outcome")->text, c.name);
                const JsonValue* status = parsed->Find("http_status");
                ASSERT_NE(status, nullptr);
                if (c.httpStatus) {
                    EXPECT_EQ(status->number, *c.httpStatus);
                } else {
                    EXPECT_EQ(status->kind, JsonValue::Kind::Null);
                }
                EXPECT_EQ(parsed->Find("results")->items.size(), rows ? 2u : 0u);
            } else {
                // Text form prints number, title and address, with the title's '<' and '>' kept as
                // they are. An empty address leaves a trailing tab, and the link is never printed.
                // Before the message, stderr's labels line shows the count only when there are
                // rows ("1,230个"); otherwise it shows 0. Both show page 3 from result.page.
                EXPECT_EQ(out.str(), rows ? "1\t第一 <个>\thttp://a.example/1\n2\ttwo\t\n" : "");
                EXPECT_EQ(err.str(),
                    (rows ? "结果约为：1,230个\t当前页数：3\n" : "结果约为：0\t当前页数：3\n") + message
                        + notice);
            }
        }
    }
}

TEST(ResultJson, FieldsInTheirOrder)
{
    CliResult result;
    result.outcome = CliOutcome::Results;
    result.httpStatus = 200;
    result.page = 2;
    result.countText = Cp936("29");
    result.rows = {
        Row(1, "say \"hi\"\t\\ 百度", "", "http://www.baidu.com/link?url=a&b"),
        [] {
            // The title is set after Row, so its bytes 0x80 and 0xFF bypass the conversion in Row.
            CliRow row = Row(2, "", "http://b.example/", "l");
            row.title = "bad \x80\xFF bytes";
            return row;
        }(),
    };
    const auto args = Args {"-s", "百度网盘", "-p", "2", "--json", "a&b", "#c", "中文"};
    const CliCommand command = ParseCommandLine(args);
    ASSERT_EQ(command.action, CliAction::Search) << command.error;
    const std::string json = ResultJson(command.request, command.keyword, result);
    ASSERT_EQ(json.back(), '\n');
    const std::string start
        = R"({"site":{"number":1,"page":1,"caption":"百度网盘","domain":"pan.baidu.com"},"engine":"baidu",)"
          R"("keyword":"a&b #c 中文","page":2,"count_text":"29","rows":2,"outcome":"results",)"
          R"("http_status":200,"retry_after":null,"results":[{"number":1,"title":"say \"hi\"\u0009\\ 百度",)";
    EXPECT_EQ(json.substr(0, start.size()), start);
    const auto parsed = JsonReader::Parse(json);
    ASSERT_TRUE(parsed.has_value()) << json;
    // The top-level keys must come in exactly this order.
    EXPECT_EQ(parsed->Keys(),
        (std::vector<std::string> {"site", "engine", "keyword", "page", "count_text", "rows", "outcome",
            "http_status", "retry_after", "results"}));
    EXPECT_EQ(parsed->Find("keyword")->text, "a&b #c 中文");
    EXPECT_EQ(parsed->Find("page")->number, 2);
    EXPECT_EQ(parsed->Find("count_text")->text, "29");
    EXPECT_EQ(parsed->Find("rows")->number, 2);
    EXPECT_EQ(parsed->Find("http_status")->number, 200);
    const auto& results = parsed->Find("results")->items;
    ASSERT_EQ(results.size(), 2u);
    // Every result carries all eight keys, snippet, date, code and on_site included, even when the
    // row never set them.
    EXPECT_EQ(results[0].Keys(),
        (std::vector<std::string> {
            "number", "title", "address", "link", "snippet", "date", "code", "on_site"}));
    EXPECT_EQ(results[0].Find("number")->number, 1);
    EXPECT_EQ(results[0].Find("title")->text, "say \"hi\"\t\\ 百度");
    EXPECT_EQ(results[0].Find("address")->text, "");
    EXPECT_EQ(results[0].Find("link")->text, "http://www.baidu.com/link?url=a&b");
    // Bytes that are no text in the program's code page still come out as valid UTF-8.
    EXPECT_EQ(results[1].Find("title")->text, Utf8FromCp936(result.rows[1].title));
    EXPECT_EQ(results[1].Find("address")->text, "http://b.example/");
}

// A row with what the page showed of it: its abstract, date, share code and on-site mark.
CliRow DetailedRow(int number, std::string_view title, std::string_view address, std::string_view abstract,
    std::string_view date, std::string_view code, std::optional<bool> onSite)
{
    // The link comes from the number: number 2 gives ".../link?url=2".
    CliRow row = Row(number, title, address, "http://www.baidu.com/link?url=" + std::to_string(number));
    row.abstract = Cp936(abstract);
    row.date = Cp936(date);
    row.code = Cp936(code);
    row.onSite = onSite;
    return row;
}

// Three rows that exercise quoting and blanks. Row 1 has a comma and quotes in its title and
// on-site true. Row 2 has a tab and CR LF in its abstract and on-site false. Row 3 is empty with
// on-site unknown. page stays at its default, which the CSV run's labels line shows as 0.
CliResult DetailedResult()
{
    CliResult result;
    result.outcome = CliOutcome::Results;
    result.httpStatus = 200;
    result.countText = "2";
    result.rows = {
        DetailedRow(1, "电影, \"合集\"", "https://pan.baidu.com/s/1",
            "链接: https://pan.baidu.com/s/1 提取码: x7k2", "2023-05-01", "x7k2", true),
        DetailedRow(2, "别处", "https://evil.example/", "3天前的内容\t多行\r\n文字", "3天前", "", false),
        DetailedRow(3, "没有地址", "", "", "", "", std::nullopt),
    };
    return result;
}

// on_site maps true and false to JSON booleans and an empty optional to null. An empty code is
// written as "".
TEST(ResultJson, EachRowsSnippetDateCodeAndSiteMark)
{
    const CliCommand command = ParseCommandLine(Args {"-s", "百度网盘", "--json", "电影"});
    ASSERT_EQ(command.action, CliAction::Search) << command.error;
    const auto parsed = JsonReader::Parse(ResultJson(command.request, command.keyword, DetailedResult()));
    ASSERT_TRUE(parsed.has_value());
    const auto& results = parsed->Find("results")->items;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].Find("snippet")->text, "链接: https://pan.baidu.com/s/1 提取码: x7k2");
    EXPECT_EQ(results[0].Find("date")->text, "2023-05-01");
    EXPECT_EQ(results[0].Find("code")->text, "x7k2");
    EXPECT_EQ(results[0].Find("on_site")->kind, JsonValue::Kind::Bool);
    EXPECT_TRUE(results[0].Find("on_site")->boolean);
    EXPECT_FALSE(results[1].Find("on_site")->boolean);
    EXPECT_EQ(results[1].Find("date")->text, "3天前");
    EXPECT_EQ(results[2].Find("code")->text, "");
    EXPECT_EQ(results[2].Find("on_site")->kind, JsonValue::Kind::Null);
}

TEST(RowLines, CsvAndTheLongFormThroughTheProgram)
{
    FakeSearch search;
    search.result = DetailedResult();
    {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli(Args {"-s", "1", "--csv", "电影"}, out, err, false, search.Function()), 0);
        // CSV has a header and CR LF line ends. A field holding a comma, a quote or a line break
        // is quoted, with quotes doubled: the title becomes "电影, ""合集""". Row 2's abstract keeps
        // its tab and CR LF inside quotes. There is no link column, and on_site is true, false or
        // empty.
        EXPECT_EQ(out.str(),
            "number,title,address,snippet,date,code,on_site\r\n"
            "1,\"电影, \"\"合集\"\"\",https://pan.baidu.com/s/1,链接: https://pan.baidu.com/s/1 提取码: x7k2,"
            "2023-05-01,x7k2,true\r\n"
            "2,别处,https://evil.example/,\"3天前的内容\t多行\r\n文字\",3天前,,false\r\n"
            "3,没有地址,,,,,\r\n");
        EXPECT_EQ(err.str(), "结果约为：2个\t当前页数：0\n");
    }
    {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli(Args {"-s", "1", "--long", "电影"}, out, err, false, search.Function()), 0);
        // The long form adds an indented line of date, two blanks and abstract, with the
        // abstract's tab, CR and LF each turned into a blank ("多行  文字" has two). A code line
        // appears only when the code is not empty. Row 3, with no date or abstract, gets no extra
        // line.
        EXPECT_EQ(out.str(),
            "1\t电影, \"合集\"\thttps://pan.baidu.com/s/1\n"
            "    2023-05-01  链接: https://pan.baidu.com/s/1 提取码: x7k2\n"
            "    提取码：x7k2\n"
            "2\t别处\thttps://evil.example/\n"
            "    3天前  3天前的内容 多行  文字\n"
            "3\t没有地址\t\n");
    }
    {
        // Without --long the lines stay the three fields scripts read.
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli(Args {"-s", "1", "电影"}, out, err, false, search.Function()), 0);
        EXPECT_EQ(out.str(),
            "1\t电影, \"合集\"\thttps://pan.baidu.com/s/1\n2\t别处\thttps://evil.example/\n3\t没有地址\t\n");
    }
    std::ostringstream out;
    std::ostringstream err;
    // The same FakeSearch serves every run. Asking for both forms is a usage error, so the exit
    // code is 2.
    EXPECT_EQ(RunCli(Args {"-s", "1", "--csv", "--json", "电影"}, out, err, false, search.Function()), 2);
    EXPECT_NE(err.str().find("--json and --csv cannot be used together"), std::string::npos);
}

// A tab becomes one blank, and CR and LF each become one blank: "multi\tline\r\ntitle" gives
// "multi line  title". Row 10 keeps its number, and an empty title and address leave empty fields.
TEST(RowLines, EveryRowIsOneLineOfThreeFields)
{
    CliResult result;
    result.rows = {Row(1, "multi\tline\r\ntitle", "http://a.example/", "x"), Row(10, "", "", "y")};
    EXPECT_EQ(RowLines(result), "1\tmulti line  title\thttp://a.example/\n10\t\t\n");
}

// True when the bytes hold a control character other than the line's own tabs and line feeds:
// a C0 byte, DEL, or a C1 control in UTF-8 (C2 80 to C2 9F).
bool HoldsControl(std::string_view bytes)
{
    // A C1 control is U+0080 to U+009F, which UTF-8 writes as 0xC2 followed by 0x80 to 0x9F. So
    // 0xC2 0xA0 (a no-break space) passes, as the last case below needs.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            return true;
        }
        if (c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
            return true;
        }
    }
    return false;
}

// Nothing a page or the engine wrote reaches the terminal as a control character.
TEST(ConsoleText, NoControlCharacterFromAPageIsWritten)
{
    // The C1 case goes through Cp936, so the program holds those characters converted from UTF-8.
    // The expected line drops ESC and BEL but keeps the printable bytes after them:
    // "a[2J]0;titlez".
    const struct {
        const char* name;
        Text in; // as the program holds it
        std::string line; // as a field of a line
    } cases[] = {
        {"ESC sequences and BEL", "a\x1B[2J\x1B]0;title\x07z", "a[2J]0;titlez"},
        {"DEL and other C0", "a\x7F\x01\x08z", "az"},
        {"C1 controls", Cp936("a\xC2\x80\xC2\x9B\xC2\x9Fz"), "az"},
        {"tab, CR and LF become blanks", "a\tb\r\nc", "a b  c"},
        {"text and the characters after C1", Cp936("网\xC2\xA0页"), "网\xC2\xA0页"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the second argument, line feeds become blanks too.
        EXPECT_EQ(ConsoleText(c.in), c.line);
        CliResult result;
        result.countText = c.in;
        CliRow row;
        row.number = 1;
        // The same text fills every field and the count, so both RowLines and LabelLine get it.
        row.title = row.address = row.link = c.in;
        result.rows = {row};
        const std::string lines = RowLines(result) + LabelLine(result);
        EXPECT_FALSE(HoldsControl(lines)) << lines;
        // A default CliRequest is enough to produce the JSON.
        const std::string json = ResultJson(CliRequest {}, "kw", result);
        EXPECT_FALSE(HoldsControl(json)) << json;
        const auto parsed = test::JsonReader::Parse(json);
        ASSERT_TRUE(parsed.has_value()) << json;
        // JSON keeps the text: its controls are escaped, not lost.
        EXPECT_EQ(parsed->Find("results")->items[0].Find("title")->text, Utf8FromCp936(c.in));
    }
    // A message keeps its line feeds.
    EXPECT_EQ(ConsoleText("one\x1B\ntwo", true), "one\ntwo");
}

// With no rows the count reads 0 even when countText is set. With rows it reads
// "结果约为：<countText>个". With an empty countText it reads "本页结果：<row count>个". The page comes from
// result.page in every case.
TEST(LabelLine, AsTheWindowsLabelsEndARun)
{
    CliResult result;
    result.page = 7;
    result.countText = Cp936("100,000,000");
    EXPECT_EQ(LabelLine(result), "结果约为：0\t当前页数：7\n");
    result.rows = {Row(1, "t", "", "")};
    EXPECT_EQ(LabelLine(result), "结果约为：100,000,000个\t当前页数：7\n");
    // A page without a count (the engine's pages since 2024): the rows it listed.
    result.countText.clear();
    EXPECT_EQ(LabelLine(result), "本页结果：1个\t当前页数：7\n");
    result.rows.push_back(Row(2, "u", "", ""));
    EXPECT_EQ(LabelLine(result), "本页结果：2个\t当前页数：7\n");
}

// The progress is drawn over itself on a terminal (carriage return, erase line) and wiped before
// the count line; elsewhere, and with --quiet, stderr holds no progress. Quick mode asks for the
// page but resolves nothing.
TEST(Progress, OnlyOnATerminalAndNotQuiet)
{
    // A carriage return, then ESC [K, which erases to the line's end, so each progress text
    // overwrites the one before.
    const std::string erase = "\r\x1b[K";
    // PageRead(10) draws 0/10, and each RowFilled draws i/10: eleven texts in all.
    std::string resolving = erase + "正在获取真实地址 0/10";
    for (int i = 1; i <= 10; ++i) {
        resolving += erase + "正在获取真实地址 " + std::to_string(i) + "/10";
    }
    struct Case {
        bool terminal;
        Args options;
        std::string progress;
        bool countLine;
    };
    // On a terminal the request text names the -p page, default 0. The final erase comes before
    // the count line. -q shows the request text but no resolving texts, even though FakeSearch
    // still calls RowFilled. --quiet writes nothing to stderr, count line included. Off a terminal
    // only the count line is written.
    const Case cases[] = {
        {true, {}, erase + "正在请求第 0 页…" + resolving + erase, true},
        {true, {"-p", "3"}, erase + "正在请求第 3 页…" + resolving + erase, true},
        {false, {}, "", true},
        {true, {"-q"}, erase + "正在请求第 0 页…" + erase, true},
        {true, {"--quiet"}, "", false},
        {false, {"--quiet"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "terminal " << c.terminal << testing::PrintToString(c.options));
        FakeSearch search;
        search.result.outcome = CliOutcome::Results;
        for (int i = 1; i <= 10; ++i) {
            search.result.rows.push_back(Row(i, "t", "http://a.example/", "l"));
        }
        Args args {"-s", "1", "x"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli(args, out, err, c.terminal, search.Function()), 0);
        // The label names the page the (fake) run ended on.
        EXPECT_EQ(err.str(), c.progress + (c.countLine ? "本页结果：10个\t当前页数：0\n" : ""));
        // stdout keeps its ten row lines whatever the terminal and quiet settings.
        EXPECT_EQ(Lines(out.str()).size(), 10u);
    }
}

TEST(Progress, EachTextReplacesTheLineAndTheEndClearsItOnce)
{
    std::ostringstream err;
    ProgressSink sink(err, true);
    // Called straight on ProgressSink, only the resolving texts appear: PageRead(n) writes 0/n and
    // RowFilled writes done/total, each after an erase. The request text seen in the program runs
    // comes from none of these calls.
    sink.PageRead(100);
    sink.RowFilled({}, 100, 100);
    sink.PageRead(9);
    // The first RunEnded writes one erase; the second writes nothing.
    sink.RunEnded();
    sink.RunEnded();
    EXPECT_EQ(err.str(),
        "\r\x1b[K正在获取真实地址 0/100\r\x1b[K正在获取真实地址 100/100\r\x1b[K正在获取真实地址 0/9\r\x1b[K");
    // Nothing shown, nothing to clear.
    std::ostringstream quiet;
    // A sink that drew nothing writes nothing when the run ends.
    ProgressSink idle(quiet, true);
    idle.RunEnded();
    EXPECT_EQ(quiet.str(), "");
}

} // namespace
} // namespace kf::cli
