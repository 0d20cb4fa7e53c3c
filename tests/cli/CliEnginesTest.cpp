// kestrelfind-cli with each engine against the simulator, which serves all three on one port: the
// request's path and keyword, the rows and the count, consecutive pages where one holds fewer
// results than the count, no request for an address the page carries, and the outcomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EngineSimulator.h"
#include "JsonChecker.h"
#include "support/TempDirectory.h"

namespace kf::cli {
namespace {

using namespace std::chrono_literals;
using test::ChildResult;
using test::JsonReader;
using test::JsonValue;

constexpr auto kChildTimeout = 30s;

class CliEngines : public ::testing::Test {
protected:
    void Start(sim::SimulatorOptions options = {})
    {
        simulator_ = std::make_unique<sim::EngineSimulator>(std::move(options));
        ASSERT_GT(simulator_->Start(), 0);
    }
    void TearDown() override
    {
        if (simulator_) {
            simulator_->Stop();
        }
    }

    ChildResult Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--cookies", (home_.path() / "jar.txt").string()});
        const std::string base = simulator_->BaseUrl();
        const std::vector<std::string> environment {"KESTRELFIND_ENGINE_URL=" + base,
            "KESTRELFIND_BING_URL=" + base, "KESTRELFIND_SOGOU_URL=" + base,
            "KESTRELFIND_COOLDOWN_MINUTES=10", "HOME=" + home_.path().string(),
            "XDG_CACHE_HOME=" + (home_.path() / "cache").string(),
            "XDG_STATE_HOME=" + (home_.path() / "state").string(),
            "XDG_CONFIG_HOME=" + (home_.path() / "config").string()};
        ChildResult result = test::RunChild(KF_CLI_PROGRAM, args, environment, kChildTimeout);
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    JsonValue RunJson(const std::vector<std::string>& args, int exitCode)
    {
        std::vector<std::string> all {"--json"};
        all.insert(all.end(), args.begin(), args.end());
        const ChildResult result = Run(all);
        EXPECT_EQ(result.exitCode, exitCode) << result.err;
        const auto parsed = JsonReader::Parse(result.out);
        EXPECT_TRUE(parsed.has_value()) << result.out;
        return parsed.value_or(JsonValue {});
    }

    // The requests of the engine's pages and links, without home visits.
    std::vector<std::string> Targets(std::string_view prefix)
    {
        std::vector<std::string> found;
        for (const std::string& target : simulator_->SearchTargets()) {
            if (target.rfind(prefix, 0) == 0) {
                found.push_back(target);
            }
        }
        return found;
    }

    test::TempDirectory home_;
    std::unique_ptr<sim::EngineSimulator> simulator_;
};

TEST_F(CliEngines, EachEngineIsAskedInItsOwnFormAndGivesItsRows)
{
    Start();
    struct Case {
        std::string engine;
        std::string count;
        std::vector<std::string> pages; // the page requests, in order
        std::string linkPath; // the engine's own link requests
        std::vector<std::string> links; // those the run made in normal mode
    };
    // site 1 is pan.baidu.com; the keyword in two scripts, with characters a form encodes.
    const std::string encoded = "site%3Apan.baidu.com+%E4%B8%AD%E6%96%87+a%26b%2Bc";
    const std::vector<Case> cases = {
        {"baidu", "20", {"/s?wd=" + encoded + "&pn=0&rn=20&ie=utf-8"}, "/link?id=", {}},
        {"bing", "20", {"/search?q=" + encoded + "&first=1&count=20"}, "/ck/a", {}},
        // Ten a page: two pages for twenty; every fourth block carries no data-url.
        {"sogou", "20",
            {"/web?query=" + encoded + "&page=1&ie=utf8", "/web?query=" + encoded + "&page=2&ie=utf8"},
            "/link?url=",
            {"/link?url=hedJ4_pan.baidu.com", "/link?url=hedJ8_pan.baidu.com",
                "/link?url=hedJ12_pan.baidu.com", "/link?url=hedJ16_pan.baidu.com",
                "/link?url=hedJ20_pan.baidu.com"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        simulator_->ClearRecord();
        // 百度's rows come from its redirect pages; the form with mu carries most addresses.
        const JsonValue json = RunJson(
            {"-s", "1", "-e", c.engine, "-n", c.count, "中文", c.engine == "baidu" ? "a&b+c @2021" : "a&b+c"},
            0);
        EXPECT_EQ(json.Find("engine")->text, c.engine);
        EXPECT_EQ(json.Find("outcome")->text, "results");
        const JsonValue* results = json.Find("results");
        ASSERT_NE(results, nullptr);
        ASSERT_EQ(results->items.size(), 20U);
        for (std::size_t i = 0; i < results->items.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            EXPECT_EQ(
                results->items[i].Find("address")->text, "http://pan.baidu.com/result/" + number + ".html");
            const std::string title = results->items[i].Find("title")->text;
            EXPECT_NE(title.find("相关结果"), std::string::npos) << title;
            EXPECT_NE(title.find("第 " + number + " 条"), std::string::npos) << title;
        }
        if (c.engine != "baidu") {
            // Made side by side: in any order.
            std::vector<std::string> links = Targets(c.linkPath);
            std::sort(links.begin(), links.end());
            std::vector<std::string> expected = c.links;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(links, expected);
            EXPECT_EQ(Targets(c.pages.front().substr(0, 4)), c.pages);
            EXPECT_FALSE(json.Find("count_text")->text.empty());
        }
    }
}

// Titles that carry direction overrides, isolates and line separators (here from the keyword,
// which the engine repeats in its titles) reach neither the lines nor the JSON: the overrides go,
// a separator becomes a blank.
TEST_F(CliEngines, TitlesLoseDirectionControlsOnEachEngine)
{
    Start();
    const std::string keyword = "\u202Eevil\u2066txt\u2069\u2028exe\u200B";
    const auto holdsInvisible = [](const std::string& text) {
        for (const char* bad : {"\u202E", "\u2066", "\u2069", "\u2028", "\u200B"}) {
            if (text.find(bad) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    for (const std::string engine : {"baidu", "bing", "sogou"}) {
        SCOPED_TRACE(engine);
        const ChildResult plain = Run({"-s", "1", "-e", engine, "-n", "10", keyword});
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        EXPECT_NE(plain.out.find("eviltxt"), std::string::npos) << plain.out;
        EXPECT_FALSE(holdsInvisible(plain.out)) << plain.out;

        const ChildResult json = Run({"--json", "-s", "1", "-e", engine, "-n", "10", keyword});
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_FALSE(holdsInvisible(json.out)) << json.out; // the keyword too goes as escapes
        const auto parsed = JsonReader::Parse(json.out);
        ASSERT_TRUE(parsed.has_value()) << json.out;
        EXPECT_EQ(parsed->Find("keyword")->text, keyword);
        const JsonValue* results = parsed->Find("results");
        ASSERT_NE(results, nullptr);
        ASSERT_FALSE(results->items.empty());
        for (const JsonValue& row : results->items) {
            const std::string title = row.Find("title")->text;
            EXPECT_NE(title.find("eviltxt"), std::string::npos) << title;
            EXPECT_FALSE(holdsInvisible(title)) << title;
        }
    }
}

TEST_F(CliEngines, ConsecutivePagesUntilTheCountIsMetOrTheEngineHasNoMore)
{
    sim::SimulatorOptions options;
    options.total = 25;
    Start(options);
    struct Case {
        std::string engine;
        std::string count;
        std::string page;
        std::size_t rows;
        std::vector<std::string> asked; // the offsets or page numbers, in order
        std::size_t firstRow;
    };
    const std::vector<Case> cases = {
        // 必应 gives at most 50 a request; past its last result it gives its last page again.
        {"bing", "100", "0", 25, {"1", "51"}, 1},
        {"bing", "20", "1", 5, {"21"}, 21},
        // 搜狗 gives ten a page: the fourth page holds nothing.
        {"sogou", "50", "0", 25, {"1", "2", "3", "4"}, 1},
        {"sogou", "20", "1", 5, {"3", "4"}, 21},
        {"baidu", "100", "0", 25, {"0"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine + " -n " + c.count + " -p " + c.page);
        simulator_->ClearRecord();
        const JsonValue json
            = RunJson({"-s", "1", "-e", c.engine, "-n", c.count, "-p", c.page, "-q", "kw"}, 0);
        const JsonValue* results = json.Find("results");
        ASSERT_NE(results, nullptr);
        ASSERT_EQ(results->items.size(), c.rows);
        // 百度's early form shows the title without its blanks.
        std::string title = results->items.front().Find("title")->text;
        std::erase(title, ' ');
        EXPECT_EQ(title, "kw相关结果第" + std::to_string(c.firstRow) + "条");
        EXPECT_EQ(simulator_->PageNumbers(), c.asked);
        EXPECT_EQ(json.Find("count_text")->text, "25");
    }
}

TEST_F(CliEngines, OutcomesOfEachEngine)
{
    Start();
    struct Case {
        std::string engine;
        std::string keyword;
        std::string outcome;
        int exitCode;
        std::string checkPath; // a verification's address holds it
    };
    const std::vector<Case> cases = {
        {"bing", "none", "no_results", 0, ""},
        {"sogou", "none", "no_results", 0, ""},
        {"bing", "@503", "http_error", 1, ""},
        {"sogou", "@404", "http_error", 1, ""},
        {"bing", "@unknown", "unrecognised_page", 1, ""},
        {"sogou", "@blank", "unrecognised_page", 1, ""},
        // 必应's check in place of the results, and behind a redirection; 搜狗's behind one.
        {"bing", "@verify", "verification", 1, "/search?q="},
        {"bing", "@check", "verification", 1, "/turing/captcha/challenge?"},
        {"sogou", "@check", "verification", 1, "/antispider/?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine + " " + c.keyword);
        // Each engine's pause after its check is its own: a fresh jar for every case.
        std::filesystem::remove_all(home_.path());
        std::filesystem::create_directories(home_.path());
        const JsonValue json = RunJson({"-s", "1", "-e", c.engine, c.keyword}, c.exitCode);
        EXPECT_EQ(json.Find("outcome")->text, c.outcome);
        if (c.outcome == "verification") {
            // The check's address is kept with the engine's pause, beside the jar.
            std::ifstream file(home_.path() / ("jar.txt." + c.engine + ".cooldown"));
            const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_NE(line.find(simulator_->BaseUrl() + c.checkPath), std::string::npos) << line;
            EXPECT_EQ(json.Find("retry_after")->number, 600);
            // The check itself is never asked for: the search stops at the redirection.
            EXPECT_TRUE(Targets("/turing/").empty());
            EXPECT_TRUE(Targets("/antispider/").empty());
        }
    }
}

// A redirection to a check's path on another host is a page redirect off the engine: the page is
// unrecognised, no pause is kept and the other host is not asked.
TEST_F(CliEngines, ACheckPathOnAnotherHostIsNoCheck)
{
    Start();
    for (const std::string engine : {"baidu", "bing", "sogou"}) {
        SCOPED_TRACE(engine);
        std::filesystem::remove_all(home_.path());
        std::filesystem::create_directories(home_.path());
        simulator_->ClearRecord();
        const JsonValue json = RunJson({"-s", "1", "-e", engine, "@foreigncheck"}, 1);
        EXPECT_EQ(json.Find("outcome")->text, "unrecognised_page");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
            EXPECT_NE(entry.path().extension(), ".cooldown") << entry.path();
        }
        EXPECT_TRUE(Targets("/static/captcha/").empty());
        EXPECT_TRUE(Targets("/turing/").empty());
        EXPECT_TRUE(Targets("/antispider/").empty());
    }
}

// Rows whose heading links to another scheme or to an address beyond 8,192 bytes keep their title
// and have no address, in the lines and in JSON alike, and the notice counts them.
TEST_F(CliEngines, RowsCarryWebAddressesOnly)
{
    Start();
    const auto isWebAddress = [](const std::string& text) {
        return text.empty()
            || ((text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) && text.size() <= 8192);
    };
    for (const std::string engine : {"baidu", "bing", "sogou"}) {
        SCOPED_TRACE(engine);
        const std::vector<std::string> args {"-s", "1", "-e", engine, "-n", "10", "kw @badlinks @2021"};
        const JsonValue json = RunJson(args, 0);
        int missing = 0;
        const JsonValue* results = json.Find("results");
        ASSERT_NE(results, nullptr);
        ASSERT_EQ(results->items.size(), 10U);
        for (std::size_t i = 0; i < results->items.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            const JsonValue& row = results->items[i];
            EXPECT_NE(row.Find("title")->text.find("第 " + number + " 条"), std::string::npos);
            EXPECT_TRUE(isWebAddress(row.Find("address")->text)) << row.Find("address")->text.substr(0, 80);
            EXPECT_TRUE(isWebAddress(row.Find("link")->text)) << row.Find("link")->text.substr(0, 80);
            // A row the page named a bad address for is empty, or has the address its engine link
            // answered with; every other row has its own.
            const bool bad = i + 1 == 1 || i + 1 == 2 || i + 1 == 3 || i + 1 == 5;
            const std::string real = "http://pan.baidu.com/result/" + number + ".html";
            if (bad) {
                EXPECT_TRUE(row.Find("address")->text.empty() || row.Find("address")->text == real) << number;
                missing += row.Find("address")->text.empty() ? 1 : 0;
            } else {
                EXPECT_EQ(row.Find("address")->text, real);
            }
        }
        const ChildResult plain = Run(args);
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        std::istringstream lines(plain.out);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            const std::string address = line.substr(line.rfind('\t') + 1);
            EXPECT_TRUE(isWebAddress(address)) << line.substr(0, 80);
        }
        EXPECT_EQ(count, 10);
        for (const char* scheme : {"javascript:", "file:", "data:"}) {
            EXPECT_EQ(plain.out.find(scheme), std::string::npos) << scheme;
        }
        // Rows whose engine link answered without an address are not counted (an answer, not a
        // failure); every row whose own link or address was refused is.
        EXPECT_GT(missing, 0);
        EXPECT_NE(plain.err.find("条结果的真实地址未能获取"), std::string::npos) << plain.err;
    }
}

// Past the last of 25 results each engine ends the results: 百度 and 搜狗 with a page of no
// result and no notice, 必应 with its last page again under a count below the page asked for.
TEST_F(CliEngines, PastTheLastPageTheResultsEnd)
{
    sim::SimulatorOptions options;
    options.total = 25;
    Start(options);
    for (const std::string engine : {"baidu", "bing", "sogou"}) {
        SCOPED_TRACE(engine);
        const JsonValue json = RunJson({"-s", "1", "-e", engine, "-n", "10", "-p", "3", "-q", "kw"}, 0);
        EXPECT_EQ(json.Find("outcome")->text, "no_more_results");
        EXPECT_TRUE(json.Find("results")->items.empty());
        const ChildResult plain = Run({"-s", "1", "-e", engine, "-n", "10", "-p", "3", "-q", "kw"});
        EXPECT_EQ(plain.exitCode, 0);
        EXPECT_EQ(plain.out, "");
        EXPECT_NE(plain.err.find("已经没有更多结果了！"), std::string::npos) << plain.err;
        EXPECT_FALSE(
            std::filesystem::exists(home_.path() / "cache" / "kestrelfind" / "last-unrecognised-page.html"));
        // The last page itself still has its rows.
        EXPECT_EQ(
            RunJson({"-s", "1", "-e", engine, "-n", "10", "-p", "2", "-q", "kw"}, 0).Find("outcome")->text,
            "results");
    }
    // The first page with no result and no notice stays a page that cannot be read.
    EXPECT_EQ(RunJson({"-s", "1", "-e", "sogou", "@blank"}, 1).Find("outcome")->text, "unrecognised_page");
}

TEST_F(CliEngines, EachEngineKeepsItsOwnPauseAfterACheck)
{
    Start();
    EXPECT_EQ(RunJson({"-s", "1", "-e", "sogou", "@check"}, 1).Find("outcome")->text, "verification");
    EXPECT_TRUE(std::filesystem::exists(home_.path() / "jar.txt.sogou.cooldown"));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "jar.txt.cooldown"));
    simulator_->ClearRecord();
    // 搜狗 is left alone; 必应 and 百度 are asked.
    EXPECT_EQ(RunJson({"-s", "1", "-e", "sogou", "kw"}, 1).Find("outcome")->text, "verification");
    EXPECT_TRUE(Targets("/web").empty());
    EXPECT_EQ(RunJson({"-s", "1", "-e", "bing", "-q", "kw"}, 0).Find("outcome")->text, "results");
    EXPECT_EQ(RunJson({"-s", "1", "-q", "kw"}, 0).Find("outcome")->text, "results");
    EXPECT_EQ(Targets("/search").size(), 1U);
    EXPECT_EQ(Targets("/s?").size(), 1U);
}

TEST_F(CliEngines, AnUnknownEngineIsAUsageError)
{
    Start();
    for (const std::string engine : {"google", "bingo", "必应网", ""}) {
        SCOPED_TRACE(engine);
        const ChildResult result = Run({"-s", "1", "--engine", engine, "kw"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.empty());
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "kestrelfind-cli: --engine must be one of baidu, bing, sogou, not '" + engine + "'");
        EXPECT_TRUE(simulator_->RequestTargets().empty());
    }
}

} // namespace
} // namespace kf::cli
