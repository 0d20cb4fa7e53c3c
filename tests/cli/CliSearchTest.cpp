// kestrelfind-cli on the search core, against the engine simulator: the same rows and the same
// request as the window's run, and every outcome's exit code and message.
#include "cli/CliSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EngineSimulator.h"
#include "JsonChecker.h"
#include "cli/CliMain.h"
#include "http/Exchange.h"
#include "search/RunSearch.h"
#include "sites/SiteCatalogue.h"
#include "support/LoopbackListener.h"
#include "support/RecordingWindow.h"
#include "support/ScriptedServer.h"
#include "support/TempDirectory.h"
#include "text/Codepage.h"

namespace kf::cli {
namespace {

using namespace std::chrono_literals;
using test::ChildResult;
using test::JsonReader;
using test::JsonValue;

// Only bounds a hung child; the runs themselves are short.
constexpr auto kChildTimeout = 30s;

// Each test gets a started simulator and a fresh cache folder. XDG_CACHE_HOME points at that
// folder for the in-process window run and for the children. TearDown restores the variable's
// earlier value, or unsets it if it had none.
class CliSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Unless Start returns a positive value, the test stops here.
        ASSERT_GT(simulator_.Start(), 0);
        // The child inherits this process's environment first, so the cache folder is set here.
        if (const char* cache = std::getenv("XDG_CACHE_HOME")) {
            savedCacheHome_ = cache;
        }
        // The third argument 1 overwrites any value already set.
        setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1);
    }
    void TearDown() override
    {
        // Idle connections from in-process runs are closed before the simulator stops.
        CloseIdleConnections();
        simulator_.Stop();
        if (savedCacheHome_) {
            setenv("XDG_CACHE_HOME", savedCacheHome_->c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
    }

    ChildResult RunProgram(const std::vector<std::string>& args)
    {
        // Children get the simulator as their engine and the same cache folder, so the saved page
        // path is known.
        const std::vector<std::string> environment {
            "KESTRELFIND_ENGINE_URL=" + simulator_.BaseUrl(), "XDG_CACHE_HOME=" + cache_.path().string()};
        ChildResult result = test::RunChild(KF_CLI_PROGRAM, args, environment, kChildTimeout);
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    // The window's run for site 1 with the same keyword, count, page and mode.
    test::RecordingWindow& RunWindow(const std::string& keywordUtf8, int count, int page, bool quick)
    {
        // The window's own prefix for the site, on the simulator instead of the engine.
        SelectSite(globals_, FindSite(1)->domain);
        // SelectSite has set the prefix for site 1's domain. That prefix starts with
        // EngineAddress(), and only that part is swapped for the simulator's base: EngineAddress()
        // + "/s?..." becomes BaseUrl() + "/s?...".
        const Text prefix = globals_.SiteQueryPrefix.Get();
        globals_.SiteQueryPrefix.Set(simulator_.BaseUrl() + prefix.substr(EngineAddress().size()));
        globals_.CurrentPage = page;
        // Each call replaces the window, so a returned reference holds only until the next
        // RunWindow.
        window_ = std::make_unique<test::RecordingWindow>();
        window_->SetText(Control::KeywordBox, Cp936(keywordUtf8));
        window_->SetText(Control::CountBox, std::to_string(count));
        window_->SetChecked(quick);
        RunControl control;
        // The same cache folder the children use.
        control.options.cacheFolder = cache_.path();
        RunSearch(globals_, *window_, control);
        // The simulator's few threads are then free for the next console run.
        CloseIdleConnections();
        return *window_;
    }

    // savedCacheHome_ stays empty when XDG_CACHE_HOME was unset, so TearDown knows to unset it.
    sim::EngineSimulator simulator_;
    test::TempDirectory cache_;
    Globals globals_;
    std::unique_ptr<test::RecordingWindow> window_;
    std::optional<std::string> savedCacheHome_;
};

TEST_F(CliSearch, JsonRowsEqualTheWindowRun)
{
    // Words starting with '@' are passed on to the simulator. "@2021" gives a page without a
    // count, as the count_text check below shows.
    const struct {
        std::vector<std::string> words;
        int count;
        int page;
        bool quick;
    } cases[] = {
        {{"kestrel"}, 10, 0, false},
        {{"kestrel"}, 20, 1, true},
        {{"kw", "@2021"}, 10, 1, false},
        {{"kw", "@2021"}, 10, 0, true},
        {{"kw", "@2016", "@302"}, 20, 0, false},
        {{"kw", "@crlf", "@script"}, 10, 2, false},
        {{"a&b", "#c", "网盘", "资源"}, 10, 0, true},
    };
    for (const auto& c : cases) {
        std::string keyword;
        for (const std::string& word : c.words) {
            // Words are joined with single blanks, as the program joins them.
            keyword += (keyword.empty() ? "" : " ") + word;
        }
        SCOPED_TRACE(keyword + " count " + std::to_string(c.count) + " page " + std::to_string(c.page));

        std::vector<std::string> args {
            "--json", "-s", "1", "-n", std::to_string(c.count), "-p", std::to_string(c.page)};
        if (c.quick) {
            args.push_back("-q");
        }
        args.insert(args.end(), c.words.begin(), c.words.end());
        // Cleared before each run, so SearchTargets holds only that run's requests.
        simulator_.ClearRecord();
        const ChildResult console = RunProgram(args);
        std::vector<std::string> consoleTargets = simulator_.SearchTargets();

        simulator_.ClearRecord();
        test::RecordingWindow& window = RunWindow(keyword, c.count, c.page, c.quick);
        std::vector<std::string> windowTargets = simulator_.SearchTargets();

        // The same requests on the wire: the page's first, then the links (side by side, so in any order).
        ASSERT_FALSE(windowTargets.empty());
        ASSERT_FALSE(consoleTargets.empty());
        // The first target is the result page's request and must match as is. The redirect
        // requests after it run side by side, so only their sorted lists are compared.
        EXPECT_EQ(consoleTargets.front(), windowTargets.front());
        std::sort(consoleTargets.begin() + 1, consoleTargets.end());
        std::sort(windowTargets.begin() + 1, windowTargets.end());
        EXPECT_EQ(consoleTargets, windowTargets);

        EXPECT_EQ(console.exitCode, 0) << console.err;
        const auto parsed = JsonReader::Parse(console.out);
        ASSERT_TRUE(parsed.has_value()) << console.out;
        EXPECT_EQ(parsed->Find("outcome")->text, "results");
        EXPECT_EQ(parsed->Find("http_status")->number, 200);
        const auto rows = window.Rows();
        const JsonValue* results = parsed->Find("results");
        ASSERT_NE(results, nullptr);
        ASSERT_EQ(results->items.size(), rows.size());
        ASSERT_FALSE(rows.empty());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const JsonValue& row = results->items[i];
            // The window holds its number as text, and the JSON as a double.
            EXPECT_EQ(std::to_string(static_cast<int>(row.Find("number")->number)), rows[i].number);
            EXPECT_EQ(row.Find("title")->text, Utf8FromCp936(rows[i].title));
            EXPECT_EQ(row.Find("address")->text, Utf8FromCp936(rows[i].address));
            EXPECT_FALSE(row.Find("link")->text.empty());
        }
        // The window's count label says what the JSON holds: the page's count, or when the page
        // gives none (the 2021 form) the rows it listed.
        EXPECT_EQ(parsed->Find("rows")->number, static_cast<double>(rows.size()));
        const std::string countText = parsed->Find("count_text")->text;
        // count_text is empty exactly when the second word is "@2021".
        EXPECT_EQ(countText.empty(), c.words.size() > 1 && c.words[1] == "@2021");
        const std::string label = countText.empty() ? "本页结果：" + std::to_string(rows.size()) + "个"
                                                    : "结果约为：" + countText + "个";
        EXPECT_EQ(Cp936(label), window.Caption(Control::CountLabel));
    }
}

TEST_F(CliSearch, EveryOutcomeHasItsExitCodeAndMessage)
{
    // The verification message is followed by this hint line naming --verify.
    const std::string kHint = std::string(kVerifyHint) + "\n";
    // The unrecognised page is saved under the cache folder, and the message's second line names
    // this path.
    const std::string saved = (cache_.path() / "kestrelfind" / "last-unrecognised-page.html").string();
    const struct {
        const char* keyword;
        int exitCode;
        const char* outcome;
        std::string message;
    } cases[] = {
        {"kw", 0, "results", ""},
        {"none", 0, "no_results", "未找到相关内容,请更改网盘或搜索其他内容！\n"},
        // The check's message is followed by the line that names --verify.
        {"kw @verify", 1, "verification", "搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！\n" + kHint},
        {"kw @captcha", 1, "verification", "搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！\n" + kHint},
        {"kw @503", 1, "http_error", "搜索引擎返回错误(HTTP 503),请稍后重试！\n"},
        {"kw @404", 1, "http_error", "搜索引擎返回错误(HTTP 404),请稍后重试！\n"},
        // Refused as too long: trying again cannot help, so the message does not ask for it.
        {"kw @414", 1, "keyword_too_long", "搜索内容太长,请缩短后重试！\n"},
        {"kw @431", 1, "keyword_too_long", "搜索内容太长,请缩短后重试！\n"},
        {"kw @unknown", 1, "unrecognised_page", "无法识别搜索引擎返回的页面,未能提取结果！\n" + saved + "\n"},
        {"kw @blank", 1, "unrecognised_page", "无法识别搜索引擎返回的页面,未能提取结果！\n" + saved + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        // With -q and no terminal, stderr's first line is the labels line and the rest is the
        // message. stdout is empty for failures and for no_results, and holds rows otherwise.
        const ChildResult text = RunProgram({"-q", "-s", "1", c.keyword});
        EXPECT_EQ(text.exitCode, c.exitCode);
        // The labels' line, then the message.
        const std::size_t labels = text.err.find('\n');
        ASSERT_NE(labels, std::string::npos) << text.err;
        EXPECT_EQ(text.err.substr(labels + 1), c.message);
        EXPECT_EQ(text.out.empty(), c.exitCode != 0 || std::string(c.outcome) == "no_results");

        const ChildResult json = RunProgram({"--json", "-q", "-s", "1", c.keyword});
        EXPECT_EQ(json.exitCode, c.exitCode);
        // In JSON form stderr is exactly the message, with no labels line.
        EXPECT_EQ(json.err, c.message);
        const auto parsed = JsonReader::Parse(json.out);
        ASSERT_TRUE(parsed.has_value()) << json.out;
        EXPECT_EQ(parsed->Find("outcome")->text, c.outcome);
    }
}

// Outcomes that need a server of their own, through the core call with a short time-out.
TEST_F(CliSearch, UnreachableAndSilentEngines)
{
    test::LoopbackListener silent;
    ASSERT_NE(silent.Port(), 0);
    const int closed = test::ClosedLoopbackPort();
    ASSERT_NE(closed, 0);
    const struct {
        const char* name;
        int port;
        CliOutcome outcome;
        Text message;
    } cases[] = {
        {"closed port", closed, CliOutcome::CannotConnect, Cp936("无法连接搜索引擎,请检查网络连接后重试！")},
        {"silent server", silent.Port(), CliOutcome::TimedOut, Cp936("搜索引擎响应超时,请稍后重试！")},
    };
    // Ignores progress and counts RunEnded, which must be called exactly once even when the run
    // fails.
    struct Sink : CliSink {
        int ended = 0;
        void PageRead(int) override { }
        void RowFilled(const CliRow&, int, int) override { }
        void RunEnded() override { ++ended; }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliRequest request;
        request.site = FindSite(1);
        // The prefix ends in a blank, and the keyword follows it.
        request.queryPrefix = "http://127.0.0.1:" + std::to_string(c.port) + "/s?wd=site:pan.baidu.com ";
        request.keyword = "kw";
        request.page = 3;
        SearchOptions options;
        options.pageTimeout = 1s;
        Sink sink;
        const CliResult result = RunCliSearchWith(request, sink, options);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(result.httpStatus.has_value());
        EXPECT_TRUE(result.rows.empty());
        // The page comes from the request even when no page arrived.
        EXPECT_EQ(result.page, 3);
        EXPECT_EQ(ExitCodeFor(result.outcome), 1);
        EXPECT_EQ(sink.ended, 1);
    }
}

// Rows whose redirect request fails keep an empty address; the notice names how many.
TEST_F(CliSearch, RowsThatLostTheirAddressAreCounted)
{
    sim::SimulatorOptions options;
    options.total = 10;
    // With these options row 3 still gets a redirect answer, but one without an address. Below,
    // row 3 keeps an empty address and no notice results.
    options.unresolvedResults = {3, 6};
    sim::EngineSimulator engine(options);
    ASSERT_GT(engine.Start(), 0);
    struct Sink : CliSink {
        std::vector<int> filled;
        int rowCount = -1;
        void PageRead(int rows) override { rowCount = rows; }
        void RowFilled(const CliRow& row, int done, int) override
        {
            // Rows are reported in order and each row's number equals the done count, so filled
            // reads 1 to 10.
            EXPECT_EQ(row.number, done);
            filled.push_back(row.number);
        }
        void RunEnded() override { }
    };
    CliRequest request;
    request.site = FindSite(1);
    request.queryPrefix = engine.BaseUrl() + "/s?wd=site:pan.baidu.com ";
    request.keyword = "kw";
    Sink sink;
    const CliResult result = RunCliSearch(request, sink);
    EXPECT_EQ(result.outcome, CliOutcome::Results);
    EXPECT_EQ(sink.rowCount, 10);
    EXPECT_EQ(sink.filled, (std::vector<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(result.rows.size(), 10u);
    // A redirect page without the address markers is an answer, not a failed request: no notice.
    EXPECT_TRUE(result.rows[2].address.empty());
    EXPECT_EQ(result.rows[0].address, sim::RealAddress("pan.baidu.com", 1));
    EXPECT_TRUE(result.notice.empty());

    // Every link answered 503: all ten rows lost their address, and the notice says so.
    test::ScriptedServer failing;
    // The first request gets a ten-row result page, and every later request gets a 503. So all ten
    // redirect requests fail, the notice names ten, and the outcome is still Results with exit 0.
    failing.SetScript(test::scripts::PageAndOthers(
        test::scripts::Response(sim::ResultPage(failing.Self(), "site:pan.baidu.com kw", 0, 10, options)),
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"));
    request.queryPrefix = failing.Base() + "/s?wd=site:pan.baidu.com ";
    Sink again;
    const CliResult lost = RunCliSearch(request, again);
    EXPECT_EQ(lost.outcome, CliOutcome::Results);
    ASSERT_EQ(lost.rows.size(), 10u);
    for (const CliRow& row : lost.rows) {
        EXPECT_TRUE(row.address.empty());
        // The engine's link is kept when the address is lost.
        EXPECT_FALSE(row.link.empty());
    }
    EXPECT_EQ(lost.notice, Cp936("有10条结果的真实地址未能获取,可稍后重试或开启秒搜索！"));
    EXPECT_TRUE(lost.message.empty());
    EXPECT_EQ(ExitCodeFor(lost.outcome), 0);
    // Closes the idle connections this in-process run left open.
    CloseIdleConnections();
}

// kestrelfind-cli against a loopback engine whose page tries to move rows, inject, flood and send
// the program elsewhere: rows from their own blocks, no control byte out, at most a hundred rows,
// no request to the host a link names.
TEST_F(CliSearch, WhateverThePageHoldsTheOutputStaysClean)
{
    test::ScriptedServer other(test::scripts::Fixed(std::string(test::scripts::kOkResponse)));
    test::ScriptedServer engine;
    // The count text holds an ESC sequence and a C1 byte pair, which the labels line must drop.
    std::string page = "<html><body><div class=\"nums\">百度为您找到相关结果约1\x1B[2J2\xC2\x9B个</div>\n";
    const auto block = [&page](const std::string& title, const std::string& href) {
        page += "<div class=\"result\"><h3 class=\"t\"><a href=\"" + href + "\" title=\"" + title
            + "\" target=\"_blank\">" + title + "</a></h3></div>\n";
    };
    // 150 blocks follow. Block 2 has control bytes in its title and an href with an encoded CR LF
    // and a header line after it. Block 3 links to the other server.
    block("One costs 5€", engine.Base() + "/link?id=1");
    block("T\x1B]0;owned\x07wo\x7F\xC2\x85", engine.Base() + "/link?id=2&#13;&#10;X-Injected: 1");
    block("Three", other.Base() + "/private");
    for (int n = 4; n <= 150; ++n) {
        block("Row " + std::to_string(n), engine.Base() + "/link?id=" + std::to_string(n));
    }
    page += "</body></html>\n";
    engine.SetScript([&page](test::Peer& peer) {
        for (std::string target = peer.ReadRequest(); !target.empty(); target = peer.ReadRequest()) {
            // The text after "id=", such as "2&#13;&#10;X-Injected: 1". Only its leading digits go
            // into the Location, which gets an ESC appended.
            const std::string id = target.substr(target.find("id=") + 3);
            const std::string answer = target.starts_with("/s")
                ? test::scripts::Response(page)
                : "HTTP/1.1 302 Found\r\nLocation: http://real.example/"
                    + id.substr(0, id.find_first_not_of("0123456789")) + "\x1B\r\nContent-Length: 0\r\n\r\n";
            if (!peer.Send(answer)) {
                return;
            }
        }
    });
    const std::vector<std::string> environment {
        "KESTRELFIND_ENGINE_URL=" + engine.Base(), "XDG_CACHE_HOME=" + cache_.path().string()};
    const ChildResult text
        = test::RunChild(KF_CLI_PROGRAM, {"-s", "1", "-n", "10", "kw"}, environment, kChildTimeout);
    ASSERT_TRUE(text.started);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const ChildResult json
        = test::RunChild(KF_CLI_PROGRAM, {"--json", "-s", "1", "-n", "10", "kw"}, environment, kChildTimeout);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // Scans all four outputs for control bytes with the same test as HoldsControl.
    for (const std::string* output : {&text.out, &text.err, &json.out, &json.err}) {
        for (std::size_t i = 0; i < output->size(); ++i) {
            const auto c = static_cast<unsigned char>((*output)[i]);
            EXPECT_TRUE((c >= 0x20 || c == '\t' || c == '\n') && c != 0x7F) << i << ": " << *output;
            EXPECT_FALSE(
                c == 0xC2 && i + 1 < output->size() && static_cast<unsigned char>((*output)[i + 1]) <= 0x9F)
                << *output;
        }
    }
    // text.out ends with a line feed, so each line is taken up to the next one.
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.out.size();) {
        const std::size_t end = text.out.find('\n', from);
        lines.push_back(text.out.substr(from, end - from));
        from = end + 1;
    }
    // 150 blocks give 100 rows, capped at a hundred, even with -n 10.
    ASSERT_EQ(lines.size(), 100u);
    // The address is the 302's Location with its ESC removed; the € sign is kept.
    EXPECT_EQ(lines[0], "1\tOne costs 5€\thttp://real.example/1");
    // ESC, BEL, DEL and the C1 pair are dropped from the title; the printable bytes stay.
    EXPECT_EQ(lines[1], "2\tT]0;ownedwo\thttp://real.example/2");
    // Row 3's link is not requested, so its address stays the link as written and the other server
    // gets no request.
    EXPECT_EQ(lines[2], "3\tThree\t" + other.Base() + "/private");
    EXPECT_EQ(lines[99], "100\tRow 100\thttp://real.example/100");
    // The ESC and the C2 9B pair are gone from the count; "[2J" stays.
    EXPECT_EQ(text.err, "结果约为：1[2J2个\t当前页数：0\n");
    const auto parsed = JsonReader::Parse(json.out);
    ASSERT_TRUE(parsed.has_value()) << json.out;
    EXPECT_EQ(parsed->Find("results")->items.size(), 100u);
    EXPECT_EQ(other.RequestCount(), 0);
    // No request carried row 2's header line as a header of its own.
    for (const std::string& request : engine.Requests()) {
        EXPECT_EQ(request.find("\nX-Injected"), std::string::npos) << request;
    }
}

} // namespace
} // namespace kf::cli
