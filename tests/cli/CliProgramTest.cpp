// The built kestrelfind-cli run as a process: exit codes and what goes to stdout and to stderr.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "JsonChecker.h"
#include "cli/CliOutput.h"
#include "sites/UserSites.h"
#include "support/LoopbackListener.h"
#include "support/TempDirectory.h"

namespace kf::cli {
namespace {

using namespace std::chrono_literals;
using test::ChildResult;
using test::JsonReader;

// Generous: it only bounds a hung child, the runs themselves take milliseconds.
constexpr auto kChildTimeout = 30s;

ChildResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment = {})
{
    // KF_CLI_PROGRAM names the built program. A child that fails to start or times out is marked
    // as a failure, but its result is still returned so the caller's checks also report.
    ChildResult result = test::RunChild(KF_CLI_PROGRAM, args, environment, kChildTimeout);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    return result;
}

// stdout must equal HelpText() exactly, so the program and the in-process text agree. Each listed
// line starts with "\n", so each must begin a line of that text.
TEST(Program, HelpListsTheOptions)
{
    const ChildResult run = RunProgram({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, HelpText());
    EXPECT_EQ(run.err, "");
    // The option list, line for line as the manual page has it.
    const std::string optionLines[] = {
        "kestrelfind-cli [options] KEYWORD...\n",
        "\n  -s, --site SITE     the site: its number (1-93), its caption (e.g. 百度网盘), or its domain;\n",
        "\n  -n, --count N       results per page, 10 to 100 (the window's choices), default 10\n",
        "\n  -p, --page N        the engine's page counter, default 0\n",
        "\n  -q, --quick         quick-search mode: no redirect requests\n",
        "\n      --verify        when the engine asks for a check, solve it in a window "
        "(kestrelfind-verify)\n",
        "\n      --json          one JSON object on stdout (below)\n",
        "\n      --list-sites    the catalogue, then your sites: number, tab page, caption, domain;\n",
        "\n  -h, --help, --version\n",
    };
    for (const std::string& line : optionLines) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    }
}

TEST(Program, Version)
{
    const ChildResult run = RunProgram({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // The version comes from the KF_PROJECT_VERSION macro through string literal concatenation.
    EXPECT_EQ(run.out, "kestrelfind-cli " KF_PROJECT_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// Each case must exit 2, write nothing to stdout, start stderr with "kestrelfind-cli: " plus the
// error, and hold the line pointing to --help. Errors are matched as prefixes, so "--count must be
// one of" accepts any list after it.
TEST(Program, UsageErrorsGoToStderrWithExitCodeTwo)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{}, "missing --site"}, {{"-s", "100", "x"}, "no site numbered '100'"},
        {{"-s", "ftp://pan.quark.cn/", "x"},
            "site 'ftp://pan.quark.cn/' is neither a listed site nor a host name: only http and https "
            "addresses name a site"},
        {{"-s", "192.168.1.1", "x"},
            "site '192.168.1.1' is neither a listed site nor a host name: an IP address is not a domain"},
        {{"--count", "15", "-s", "1", "x"}, "--count must be one of"},
        {{"-s", "1", "\xFF"}, "the keyword is not valid UTF-8 text"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        // Keywords of nothing but blanks are no keyword.
        {{"-s", "1", "   "}, "missing KEYWORD"}, {{"-s", "1", " ", "\t"}, "missing KEYWORD"},
        {{"-s", "1", "\xE3\x80\x80"}, "missing KEYWORD"}, // the ideographic space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ChildResult run = RunProgram(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        // rfind from position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(run.err.rfind("kestrelfind-cli: " + c.error, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nTry 'kestrelfind-cli --help' for more information.\n"), std::string::npos);
    }
}

TEST(Program, ListSites)
{
    const ChildResult text = RunProgram({"--list-sites"});
    EXPECT_EQ(text.exitCode, 0);
    // The tests' config folder holds no sites file: the user's sites are the starters.
    EXPECT_EQ(text.out, SiteListText(StarterSites()));
    EXPECT_EQ(text.err, "");
    const ChildResult json = RunProgram({"--list-sites", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    const auto parsed = JsonReader::Parse(json.out);
    ASSERT_TRUE(parsed.has_value());
    // The catalogue's 93 entries plus the starter sites make 99 items, so there are six starters.
    EXPECT_EQ(parsed->items.size(), 99u);
}

// The user's sites come from the config folder's sites.tsv: listed after the catalogue, named by
// -s, shown in the JSON's site object; a skipped line is one warning on stderr.
TEST(Program, UsersSitesFile)
{
    test::TempDirectory config;
    std::filesystem::create_directories(config.path() / "kestrelfind");
    const std::filesystem::path file = config.path() / "kestrelfind" / "sites.tsv";
    std::ofstream(file) << "夸克网盘\tpan.quark.cn\n# comment\nbroken\n例子\t例子.中国\n";
    const std::string warning = "kestrelfind-cli: " + file.string()
        + ":3: no tab between the caption and the domain; "
          "the line is skipped\n";
    // A closed port makes each search fail quickly (exit 1). JSON still starts with the site
    // object, which the cases check.
    const int port = test::ClosedLoopbackPort();
    const std::vector<std::string> environment {"XDG_CONFIG_HOME=" + config.path().string(),
        "KESTRELFIND_ENGINE_URL=http://127.0.0.1:" + std::to_string(port)};

    // With a sites file present, only its two valid entries follow the catalogue; the starters do
    // not appear.
    const ChildResult list = RunProgram({"--list-sites"}, environment);
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, SiteListText({{"夸克网盘", "pan.quark.cn"}, {"例子", "xn--fsqu00a.xn--fiqs8s"}}));
    EXPECT_EQ(list.err, warning);

    // A file site can be named by caption, by domain, by an https address on its host, or by
    // number (95). An unlisted host name becomes a site with null number and page, its domain as
    // caption, and custom true. A catalogue site carries no custom key.
    const struct {
        std::string site;
        std::string siteJson;
    } cases[] = {
        {"夸克网盘", R"({"number":94,"page":7,"caption":"夸克网盘","domain":"pan.quark.cn","custom":true})"},
        {"pan.quark.cn",
            R"({"number":94,"page":7,"caption":"夸克网盘","domain":"pan.quark.cn","custom":true})"},
        {"https://pan.quark.cn/s/x",
            R"({"number":94,"page":7,"caption":"夸克网盘","domain":"pan.quark.cn","custom":true})"},
        {"95", R"({"number":95,"page":7,"caption":"例子","domain":"xn--fsqu00a.xn--fiqs8s","custom":true})"},
        {"www.example.org",
            R"({"number":null,"page":null,"caption":"www.example.org","domain":"www.example.org","custom":true})"},
        {"百度网盘", R"({"number":1,"page":1,"caption":"百度网盘","domain":"pan.baidu.com"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        const ChildResult run = RunProgram({"--json", "-s", c.site, "x"}, environment);
        EXPECT_EQ(run.exitCode, 1); // the engine cannot be reached
        // A prefix test: stdout must start with the site object.
        EXPECT_EQ(run.out.rfind("{\"site\":" + c.siteJson + ",", 0), 0u) << run.out;
        // The catalogue's sites do not read the file.
        EXPECT_EQ(run.err.find(warning) != std::string::npos, c.site != "百度网盘") << run.err;
    }

    // A domain with a port is refused as a usage error before any search, so the exit code is 2
    // and stdout is empty.
    const ChildResult refused = RunProgram({"-s", "pan.quark.cn:8080", "x"}, environment);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(
        refused.err.find("kestrelfind-cli: site 'pan.quark.cn:8080' is neither a listed site nor a host "
                         "name: the domain has a port\n"),
        std::string::npos)
        << refused.err;
}

// The engine address from the environment is a closed loopback port: the run cannot connect,
// exits 1 and says so on stderr; stdout holds only the rows (none) or the JSON object.
TEST(Program, EngineThatCannotBeReached)
{
    const int port = test::ClosedLoopbackPort();
    ASSERT_NE(port, 0);
    const std::vector<std::string> environment {
        "KESTRELFIND_ENGINE_URL=http://127.0.0.1:" + std::to_string(port)};
    const std::string message = "无法连接搜索引擎,请检查网络连接后重试！\n";

    // Text form leaves stdout empty. stderr has the labels line, with count 0 and page 2 from -p,
    // then the message.
    const ChildResult text = RunProgram({"-s", "1", "-p", "2", "百度", "a&b"}, environment);
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "结果约为：0\t当前页数：2\n" + message);

    // JSON form writes no labels line to stderr, only the message. The keyword words are joined as
    // "百度 a&b", and http_status is null because no response came.
    const ChildResult json = RunProgram({"--json", "-s", "百度网盘", "百度", "a&b"}, environment);
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(json.err, message);
    const auto parsed = JsonReader::Parse(json.out);
    ASSERT_TRUE(parsed.has_value()) << json.out;
    EXPECT_EQ(parsed->Find("outcome")->text, "cannot_connect");
    EXPECT_EQ(parsed->Find("keyword")->text, "百度 a&b");
    EXPECT_EQ(parsed->Find("http_status")->kind, test::JsonValue::Kind::Null);
    EXPECT_TRUE(parsed->Find("results")->items.empty());
}

} // namespace
} // namespace kf::cli
