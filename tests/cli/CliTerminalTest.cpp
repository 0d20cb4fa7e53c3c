// kestrelfind-cli at a terminal and in scripts, as processes: colour and progress through a
// pseudo-terminal and none through a pipe, --open with a recording browser, the time-out on a
// silent server, and the proxy named on the command line.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EngineSimulator.h"
#include "JsonChecker.h"
#include "TerminalChild.h"
#include "support/RawRequest.h"
#include "support/ScriptedServer.h"
#include "support/TempDirectory.h"

namespace kf::cli {
namespace {

using namespace std::chrono_literals;
using test::OnTerminal;
using test::TerminalResult;

constexpr auto kChildTimeout = 30s;

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An engine of three results (or as `options` say) and a jar and cache of the test's own.
class CliTerminal : public ::testing::Test {
protected:
    void StartEngine(sim::SimulatorOptions options = {})
    {
        if (!options.total) {
            options.total = 3;
        }
        engine_ = std::make_unique<sim::EngineSimulator>(options);
        ASSERT_GT(engine_->Start(), 0);
    }
    void TearDown() override
    {
        if (engine_) {
            engine_->Stop();
        }
    }

    std::vector<std::string> Environment(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> environment {"KESTRELFIND_ENGINE_URL=" + (engine_ ? engine_->BaseUrl() : ""),
            "KESTRELFIND_COOKIES=" + (folder_.path() / "cookies.txt").string(),
            "XDG_CACHE_HOME=" + folder_.path().string(), "NO_COLOR=", "BROWSER=false", "TERM=xterm"};
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            environment.push_back(name + std::string("="));
        }
        // An entry of `more` replaces the one of the same name.
        std::erase_if(environment, [&more](const std::string& entry) {
            return std::any_of(more.begin(), more.end(), [&entry](const std::string& other) {
                return other.substr(0, other.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
            });
        });
        environment.insert(environment.end(), more.begin(), more.end());
        return environment;
    }

    TerminalResult OnTerminal(const std::vector<std::string>& args, OnTerminal which,
        const std::vector<std::string>& more = {}) const
    {
        TerminalResult run = test::RunOnTerminal(KF_CLI_PROGRAM, args, Environment(more), which);
        EXPECT_FALSE(run.timedOut);
        return run;
    }

    test::ChildResult Piped(
        const std::vector<std::string>& args, const std::vector<std::string>& more = {}) const
    {
        test::ChildResult run = test::RunChild(KF_CLI_PROGRAM, args, Environment(more), kChildTimeout);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        return run;
    }

    test::TempDirectory folder_;
    std::unique_ptr<sim::EngineSimulator> engine_;
};

TEST_F(CliTerminal, ColourAtATerminalNoneThroughAPipeOrWithNoColor)
{
    StartEngine();
    const std::string address = sim::RealAddress("pan.baidu.com", 2);
    // The number dim, the title bold, the address blue and underlined inside an OSC 8 link.
    const std::string colouredAddress
        = "\x1b]8;;" + address + "\x1b\\\x1b[34;4m" + address + "\x1b[0m\x1b]8;;\x1b\\\n";
    const TerminalResult coloured = OnTerminal({"-s", "1", "kw"}, OnTerminal::Stdout);
    EXPECT_EQ(coloured.exitCode, 0) << coloured.piped;
    EXPECT_NE(coloured.terminal.find("\x1b[2m2\x1b[0m\t\x1b[1m"), std::string::npos) << coloured.terminal;
    EXPECT_NE(coloured.terminal.find(colouredAddress), std::string::npos) << coloured.terminal;
    EXPECT_EQ(std::count(coloured.terminal.begin(), coloured.terminal.end(), '\n'), 3);

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        bool colour;
    };
    const Case cases[] = {
        {{"-s", "1", "kw"}, {"NO_COLOR=1"}, false},
        {{"-s", "1", "kw"}, {"TERM=dumb"}, false}, // a terminal that shows escapes as text
        {{"-s", "1", "--color=always", "kw"}, {"TERM=dumb"}, true},
        {{"-s", "1", "--color=never", "kw"}, {}, false},
        {{"-s", "1", "--color", "always", "kw"}, {"NO_COLOR=1"}, true}, // asked for in so many words
        {{"-s", "1", "--json", "--color=always", "kw"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + testing::PrintToString(c.environment));
        const TerminalResult run = OnTerminal(c.args, OnTerminal::Stdout, c.environment);
        EXPECT_EQ(run.exitCode, 0) << run.piped;
        EXPECT_EQ(run.terminal.find('\x1b') != std::string::npos, c.colour) << run.terminal;
    }
    // Through a pipe: the plain lines under auto, colour only when asked for.
    const test::ChildResult piped = Piped({"-s", "1", "kw"});
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
    EXPECT_NE(piped.out.find("2\t"), std::string::npos);
    EXPECT_NE(Piped({"-s", "1", "--color=always", "kw"}).out.find(colouredAddress), std::string::npos);
}

TEST_F(CliTerminal, ProgressOnATerminalClearedBeforeTheResults)
{
    StartEngine();
    const TerminalResult run = OnTerminal({"-s", "1", "-p", "0", "kw"}, OnTerminal::Stderr);
    EXPECT_EQ(run.exitCode, 0);
    const std::string& err = run.terminal;
    const auto asking = err.find("\r\x1b[K正在请求第 0 页…");
    const auto resolved = err.find("\r\x1b[K正在获取真实地址 3/3");
    const auto cleared = err.rfind("\r\x1b[K");
    const auto label = err.find("结果约为");
    ASSERT_NE(asking, std::string::npos) << err;
    ASSERT_NE(resolved, std::string::npos) << err;
    ASSERT_NE(label, std::string::npos) << err;
    EXPECT_LT(asking, resolved);
    EXPECT_EQ(cleared, label - 4); // the line is cleared, then the count line is written
    EXPECT_EQ(std::count(run.piped.begin(), run.piped.end(), '\n'), 3);

    // --quiet: neither progress nor the count line.
    const TerminalResult quiet = OnTerminal({"-s", "1", "--quiet", "kw"}, OnTerminal::Stderr);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.terminal, "");
    EXPECT_EQ(quiet.piped, run.piped);

    // Through a pipe: the count line alone.
    const test::ChildResult piped = Piped({"-s", "1", "kw"});
    EXPECT_EQ(piped.err.find("正在"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find('\x1b'), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("结果约为"), std::string::npos) << piped.err;
}

TEST_F(CliTerminal, OpenGivesTheResultToTheBrowser)
{
    sim::SimulatorOptions options;
    options.unresolvedResults = {3};
    StartEngine(options);
    const std::filesystem::path record = folder_.path() / "opened.txt";
    const std::filesystem::path browser = folder_.path() / "browser.sh";
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    const std::string named = "BROWSER=" + browser.string();

    const test::ChildResult opened = Piped({"-s", "1", "--open", "2", "kw"}, {named});
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(ReadAll(record), sim::RealAddress("pan.baidu.com", 2) + "\n");
    EXPECT_EQ(std::count(opened.out.begin(), opened.out.end(), '\n'), 3); // the listing first
    // "%s" in BROWSER is where the address goes.
    std::filesystem::remove(record);
    EXPECT_EQ(
        Piped({"-s", "1", "--open=1", "kw"}, {"BROWSER=" + browser.string() + " --new %s"}).exitCode, 0);
    EXPECT_EQ(ReadAll(record), "--new\n" + sim::RealAddress("pan.baidu.com", 1) + "\n");
    std::filesystem::remove(record);

    struct Case {
        std::string open;
        int exitCode;
        std::string lastLine;
    };
    const Case cases[] = {
        {"4", 2,
            "kestrelfind-cli: --open 4: the page has 3 results\n"
            "Try 'kestrelfind-cli --help' for more information.\n"},
        {"3", 1, "kestrelfind-cli: result 3 has no http(s) address to open\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        const test::ChildResult run = Piped({"-s", "1", "--open", c.open, "kw"}, {named});
        EXPECT_EQ(run.exitCode, c.exitCode);
        ASSERT_GE(run.err.size(), c.lastLine.size());
        EXPECT_EQ(run.err.substr(run.err.size() - c.lastLine.size()), c.lastLine);
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
        EXPECT_FALSE(std::filesystem::exists(record));
    }
    // A browser that fails is told.
    const test::ChildResult failed = Piped({"-s", "1", "--open", "1", "kw"}, {"BROWSER=false"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("cannot open result 1 in a browser"), std::string::npos) << failed.err;
}

// The browser of --open inherits the user's proxy variables, not the one --proxy names (nor its
// password); no_proxy still sends the engine's requests around --proxy's.
TEST_F(CliTerminal, TheProxyOptionStaysOutOfTheBrowsersEnvironment)
{
    StartEngine();
    const std::filesystem::path record = folder_.path() / "environment.txt";
    const std::filesystem::path browser = folder_.path() / "browser.sh";
    std::ofstream(browser) << "#!/bin/sh\nenv | grep -iE '^(all|https?|no)_proxy=' | LC_ALL=C sort > '"
                           << record.string() << "'\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    // In the order of their bytes.
    const std::vector<std::string> users
        = {"ALL_PROXY=http://all.example:3", "HTTPS_PROXY=http://upper.example:4",
            "HTTP_PROXY=http://upper.example:1", "NO_PROXY=", "all_proxy=http://all.example:5",
            "http_proxy=http://lower.example:2", "https_proxy=http://lower.example:6", "no_proxy=127.0.0.1"};
    std::vector<std::string> environment = users;
    environment.push_back("BROWSER=" + browser.string());
    const test::ChildResult run
        = Piped({"-s", "1", "--proxy", "http://joe:s3cret@127.0.0.1:9", "--open", "1", "kw"}, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
    std::string expected;
    for (const std::string& entry : users) {
        expected += entry + "\n";
    }
    EXPECT_EQ(ReadAll(record), expected);
}

// Ctrl-C or a TERM while the progress shows: the line is cleared and the signal ends the program.
TEST_F(CliTerminal, AStopSignalClearsTheProgressLine)
{
    test::ScriptedServer silent([](test::Peer& peer) { peer.HoldUntilClosed(); });
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string asking = "正在请求第 0 页…";
        const TerminalResult run = test::RunOnTerminal(KF_CLI_PROGRAM, {"-s", "1", "--timeout", "30", "kw"},
            Environment({"KESTRELFIND_ENGINE_URL=" + silent.Base()}), OnTerminal::Stderr, kChildTimeout,
            asking, signal);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, signal);
        ASSERT_NE(run.terminal.find(asking), std::string::npos) << run.terminal;
        EXPECT_TRUE(run.terminal.ends_with(asking + "\r\x1b[K")) << run.terminal;
    }
}

TEST_F(CliTerminal, ASilentEngineTimesOutAfterTheGivenSeconds)
{
    test::ScriptedServer silent([](test::Peer& peer) { peer.HoldUntilClosed(); });
    const auto start = std::chrono::steady_clock::now();
    const test::ChildResult run
        = Piped({"-s", "1", "--timeout", "1", "--json", "kw"}, {"KESTRELFIND_ENGINE_URL=" + silent.Base()});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitCode, 1);
    // Ended by the one-second limit, far short of the default minute (how far short depends on
    // the build: a sanitizer's takes longer to start).
    EXPECT_LT(elapsed, 15s);
    const auto parsed = test::JsonReader::Parse(run.out);
    ASSERT_TRUE(parsed.has_value()) << run.out;
    ASSERT_NE(parsed->Find("outcome"), nullptr);
    EXPECT_EQ(parsed->Find("outcome")->text, "timed_out");
}

TEST_F(CliTerminal, TheProxyOptionOverridesTheEnvironments)
{
    StartEngine();
    // The environment names a proxy where nothing listens; --proxy names the one that answers.
    test::ScriptedServer proxy([](test::Peer& peer) {
        while (!peer.ReadRequest().empty()
            && peer.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")) { }
    });
    const std::string deadProxy = "http_proxy=http://127.0.0.1:9";
    const test::ChildResult run = Piped({"-s", "1", "--proxy", proxy.Base(), "--json", "kw"},
        {"KESTRELFIND_ENGINE_URL=http://engine.invalid", deadProxy, "ALL_PROXY=http://127.0.0.1:9"});
    const auto requests = test::ParsedRequests(proxy);
    ASSERT_FALSE(requests.empty()) << run.err;
    EXPECT_TRUE(requests.front().target.starts_with("http://engine.invalid/")) << requests.front().target;
    EXPECT_EQ(requests.front().Header("Host"), "engine.invalid");

    // An empty --proxy is none at all, as with curl: the engine is asked directly.
    const test::ChildResult direct = Piped({"-s", "1", "--proxy=", "kw"}, {deadProxy});
    EXPECT_EQ(direct.exitCode, 0) << direct.err;
    EXPECT_EQ(std::count(direct.out.begin(), direct.out.end(), '\n'), 3);
}

} // namespace
} // namespace kf::cli
