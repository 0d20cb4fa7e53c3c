// The search core through the window's run: how every run ends, the page forms in both modes, and
// redirect requests made side by side against loopback engines.
#include "search/SearchCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "EngineSimulator.h"
#include "engines/Baidu.h"
#include "engines/Engine.h"
#include "http/Exchange.h"
#include "search/RunSearch.h"
#include "support/LoopbackListener.h"
#include "support/RecordingWindow.h"
#include "support/ScriptedServer.h"
#include "support/TempDirectory.h"
#include "text/Codepage.h"

namespace kf {
namespace {

using namespace std::chrono_literals;
using enum Control;

// This domain goes into every prefix and into the real addresses the engines redirect to.
constexpr const char* Domain = "pan.baidu.com";

// The file is read as raw bytes, so an empty or binary page is compared exactly.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the window shows at the end of a run, all of it.
struct EndState {
    std::vector<test::Row> rows;
    std::vector<Text> captions;
    std::vector<Text> reminders;
    std::vector<Text> labelsAtReminder;
    Text pageLabel;
    Text countLabel;
    bool previous = false;
    bool next = false;
    bool start = false;
    bool list = false;
    bool operator==(const EndState&) const = default;
};

EndState EndStateOf(test::RecordingWindow& window)
{
    return {window.Rows(), window.StartCaptions(), window.Reminders(), window.LabelsAtReminder(),
        window.Caption(PageLabel), window.Caption(CountLabel), window.Enabled(PreviousButton),
        window.Enabled(NextButton), window.Enabled(StartButton), window.Enabled(ResultList)};
}

// One run of the window against `prefix`, with the keyword and count given.
struct WindowRun {
    // RunSearch runs to completion before Run returns, so the window can be read right after it.
    Globals globals;
    test::RecordingWindow window;
    test::TempDirectory cache;
    RunControl control;

    WindowRun(const Text& prefix, const Text& keyword, const Text& count = "10")
    {
        globals.SiteQueryPrefix.Set(prefix);
        window.SetText(KeywordBox, keyword);
        window.SetText(CountBox, count);
        // Each run keeps unrecognised pages in its own temporary folder.
        control.options.cacheFolder = cache.path();
        // Loopback answers come at once; only a test of a silent server shortens these.
        control.options.pageTimeout = 10s;
        control.options.redirectTimeout = 10s;
    }
    void Run(int page = 0)
    {
        // Run(1) asks for the second page, which is sent as pn=10 with the count of 10.
        globals.CurrentPage = page;
        RunSearch(globals, window, control);
    }
};

// The end of every run that gives no rows: only the message differs.
void ExpectEndsWithoutRows(test::RecordingWindow& window, const Text& message)
{
    EXPECT_TRUE(window.Rows().empty());
    EXPECT_EQ(window.Reminders(), std::vector<Text> {message});
    EXPECT_EQ(window.LabelsAtReminder(), std::vector<Text> {Cp936("当前页数：0|结果约为：0")});
    EXPECT_EQ(window.Caption(PageLabel), Cp936("当前页数：0"));
    EXPECT_EQ(window.Caption(CountLabel), Cp936("结果约为：0"));
    EXPECT_FALSE(window.Enabled(PreviousButton));
    EXPECT_FALSE(window.Enabled(NextButton));
    EXPECT_TRUE(window.Enabled(StartButton));
    EXPECT_TRUE(window.Enabled(ResultList));
    EXPECT_EQ(window.Caption(StartButton), Cp936("继续搜索"));
    const std::vector<Text> captions = {Cp936("搜索中..."), Cp936("创建标题..."), Cp936("创建地址..."),
        Cp936("获取结果..."), Cp936("继续搜索")};
    EXPECT_EQ(window.StartCaptions(), captions);
}

class SearchOutcomes : public ::testing::Test {
protected:
    // Each test here drops idle kept-alive connections so none is carried into the next test.
    void TearDown() override { CloseIdleConnections(); }
};

TEST_F(SearchOutcomes, EveryPageOutcomeHasItsMessage)
{
    sim::EngineSimulator simulator;
    ASSERT_GT(simulator.Start(), 0);
    const Text enginePrefix = simulator.BaseUrl() + "/s?wd=site:" + Domain + " ";

    // A server that sends the page request on to the simulator's verification address.
    test::ScriptedServer forwarder(test::scripts::Fixed("HTTP/1.1 302 Found\r\nLocation: "
        + simulator.BaseUrl() + "/static/captcha/index.html?ak=1\r\nContent-Length: 0\r\n\r\n"));
    // The listener accepts connections but never answers, which ends in the timeout message once
    // the one-second page timeout (set below) runs out.
    test::LoopbackListener silent;
    ASSERT_NE(silent.Port(), 0);
    const int closedPort = test::ClosedLoopbackPort();
    ASSERT_NE(closedPort, 0);
    // A server that closes without sending a byte gives the same message as a closed port.
    test::ScriptedServer closesAtOnce(test::scripts::SendAndClose(""));
    // The cut page promises 5000 bytes and closes after a few. The run treats it as unrecognised
    // and saves only what arrived.
    test::ScriptedServer cutPage(
        test::scripts::SendAndClose("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<html><body>half"));
    const auto local = [](int port) { return "http://127.0.0.1:" + std::to_string(port) + "/s?wd=site:x "; };

    // The words after "kw" in the keyword choose how the simulator answers.
    const Text unrecognised = Cp936("无法识别搜索引擎返回的页面,未能提取结果！");
    const struct {
        const char* name;
        Text prefix;
        Text keyword;
        Text message;
        bool savesPage;
        std::optional<std::string> savedBody;
    } cases[] = {
        {"closed port", local(closedPort), "kw", Cp936("无法连接搜索引擎,请检查网络连接后重试！"), false, {}},
        {"closed before any answer", local(closesAtOnce.Port()), "kw",
            Cp936("无法连接搜索引擎,请检查网络连接后重试！"), false, {}},
        {"silent server", local(silent.Port()), "kw", Cp936("搜索引擎响应超时,请稍后重试！"), false, {}},
        {"redirect to the captcha path", local(forwarder.Port()), "kw",
            Cp936("搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！"), false, {}},
        {"verification page", enginePrefix, "kw @verify",
            Cp936("搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！"), false, {}},
        {"503", enginePrefix, "kw @503", Cp936("搜索引擎返回错误(HTTP 503),请稍后重试！"), false, {}},
        {"404", enginePrefix, "kw @404", Cp936("搜索引擎返回错误(HTTP 404),请稍后重试！"), false, {}},
        {"engine's no-result page", enginePrefix, "none", Cp936("未找到相关内容,请更改网盘或搜索其他内容！"),
            false, {}},
        {"unrelated page", enginePrefix, "kw @unknown", unrecognised, true, sim::UnrecognisedPage()},
        {"empty body", enginePrefix, "kw @blank", unrecognised, true, std::string()},
        {"page cut off after its status", local(cutPage.Port()), "kw", unrecognised, true,
            std::string("<html><body>half")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRun run(c.prefix, c.keyword);
        run.control.options.pageTimeout = 1s;
        run.Run();
        // The saved page always has the same name, so a later unrecognised page replaces an
        // earlier one.
        const auto saved = run.cache.path() / "last-unrecognised-page.html";
        // When the page is saved, the message gains a newline and the saved file's path.
        ExpectEndsWithoutRows(run.window, c.savesPage ? c.message + "\n" + Cp936(saved.string()) : c.message);
        EXPECT_EQ(std::filesystem::exists(saved), c.savesPage);
        if (c.savedBody) {
            EXPECT_EQ(ReadFile(saved), *c.savedBody);
        }
    }
    CloseIdleConnections();
}

// The first run makes a folder two levels deep. The second run's empty page replaces the first
// page, so the folder holds one empty file.
TEST_F(SearchOutcomes, UnrecognisedPageReplacesTheLastOneAndStandsAloneWhenItCannotBeKept)
{
    sim::EngineSimulator simulator;
    ASSERT_GT(simulator.Start(), 0);
    const Text prefix = simulator.BaseUrl() + "/s?wd=site:" + Domain + " ";
    const Text message = Cp936("无法识别搜索引擎返回的页面,未能提取结果！");

    // Two runs into one folder that does not exist yet: it is made, the second page replaces the first.
    test::TempDirectory root;
    const auto folder = root.path() / "deeper" / "kestrelfind";
    {
        WindowRun run(prefix, "kw @unknown");
        run.control.options.cacheFolder = folder;
        run.Run();
        WindowRun again(prefix, "kw @blank");
        again.control.options.cacheFolder = folder;
        again.Run();
        ExpectEndsWithoutRows(
            again.window, message + "\n" + Cp936((folder / "last-unrecognised-page.html").string()));
        EXPECT_EQ(ReadFile(folder / "last-unrecognised-page.html"), "");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    }
    // A cache folder that is a file: nothing can be kept, the message stands alone.
    {
        // A plain file stands where the folder's parent should be, so the folder cannot be made
        // and the message comes without a path.
        const auto blocker = root.path() / "file";
        std::ofstream(blocker) << "x";
        WindowRun run(prefix, "kw @unknown");
        run.control.options.cacheFolder = blocker / "kestrelfind";
        run.Run();
        ExpectEndsWithoutRows(run.window, message);
    }
    CloseIdleConnections();
}

// Typing the words of a verification page as the keyword does not make the run take its result
// page for a check.
TEST_F(SearchOutcomes, VerificationWordsInTheKeywordStillGiveRows)
{
    sim::EngineSimulator simulator;
    ASSERT_GT(simulator.Start(), 0);
    WindowRun run(simulator.BaseUrl() + "/s?wd=site:" + Domain + " ", Cp936("百度安全验证 请输入验证码"));
    run.window.SetChecked(true);
    run.Run();
    EXPECT_FALSE(run.window.Rows().empty());
    EXPECT_TRUE(run.window.Reminders().empty());
    CloseIdleConnections();
}

// The wappass.baidu.com host counts whatever its case or port, but not with a user part, as part
// of a longer host, or with a backslash before an "@". The /static/captcha/ path counts on the
// engine's own host, and only at the start of the path: not in a query or fragment, not as
// "captchas", and not nested under another segment. A bare host with no scheme, and the empty
// input, never count.
TEST(SearchCoreAddresses, VerificationAddresses)
{
    const struct {
        const char* address;
        bool verification;
    } cases[] = {
        {"https://wappass.baidu.com/static/captcha/tuxing.html?ak=1", true},
        {"http://WAPPASS.Baidu.COM:443/", true},
        {"https://user@wappass.baidu.com", false},
        {"https://wappass.baidu.com.evil.example/static/captcha/", false},
        {"https://wappass.baidu.com\\@evil.example/", false},
        {"http://127.0.0.1:8080/static/captcha/index.html", true},
        {"http://www.baidu.com/s?wd=/static/captcha/", false},
        {"http://www.baidu.com/s#/static/captcha/", false},
        {"http://wappass.baidu.com.example.org/", false},
        {"http://www.baidu.com/static/captchas/", false},
        {"http://www.baidu.com/link/static/captcha/", false}, // the check's path inside another
        {"wappass.baidu.com", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string_view engine
            = std::string_view(c.address).find("127.0.0.1") != std::string_view::npos
            ? "http://127.0.0.1:8080"
            : "https://www.baidu.com";
        EXPECT_EQ(IsEngineCheckAddress(BaiduEngine(), c.address, engine), c.verification);
    }
}

// The folder is XDG_CACHE_HOME/kestrelfind when that variable holds an absolute path; otherwise it
// is HOME/.cache/kestrelfind, and with neither variable set it is empty.
TEST(SearchCoreAddresses, CacheFolderFollowsTheEnvironment)
{
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            // The final 1 makes setenv overwrite the current value.
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    };
    const auto cacheHome = saved("XDG_CACHE_HOME");
    const auto home = saved("HOME");
    const struct {
        const char* name;
        const char* cacheHome;
        const char* home;
        std::filesystem::path folder;
    } cases[] = {
        {"cache home set", "/tmp/kf-cache", "/home/u", "/tmp/kf-cache/kestrelfind"},
        {"cache home relative", "relative", "/home/u", "/home/u/.cache/kestrelfind"},
        {"cache home empty", "", "/home/u", "/home/u/.cache/kestrelfind"},
        {"cache home unset", nullptr, "/home/u", "/home/u/.cache/kestrelfind"},
        {"nothing known", nullptr, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restore("XDG_CACHE_HOME", c.cacheHome ? std::optional<std::string>(c.cacheHome) : std::nullopt);
        restore("HOME", c.home ? std::optional<std::string>(c.home) : std::nullopt);
        EXPECT_EQ(UserCacheFolder(), c.folder);
    }
    // Both variables are restored to what they were, so later tests see the environment unchanged.
    restore("XDG_CACHE_HOME", cacheHome);
    restore("HOME", home);
}

// A loopback engine whose result page is the simulator's page in the chosen form and whose links
// answer after a delay: a 302 to the real address, a 503, or an answer cut off. It records how
// many link requests were in flight at once.
class LinkEngine {
public:
    // The page is built once, from the simulator with the given form, row count and 302 links, and
    // every /s request gets that same page.
    LinkEngine(sim::PageStyle style, int rows, std::set<int> answer503, std::set<int> cut,
        std::chrono::milliseconds delay)
        : answer503_(std::move(answer503))
        , cut_(std::move(cut))
        , delay_(delay)
    {
        sim::SimulatorOptions options;
        options.total = rows;
        options.style = style;
        options.redirect = sim::RedirectStyle::Status302;
        page_ = test::scripts::Response(
            sim::ResultPage(server_.Self(), std::string("site:") + Domain + " kw", 0, rows, options));
        server_.SetScript([this](test::Peer& peer) { Serve(peer); });
    }

    Text Prefix() const { return server_.Base() + "/s?wd=site:" + Domain + " "; }
    int Peak() const { return peak_.load(); }
    int LinkRequests() const { return linkRequests_.load(); }
    test::ScriptedServer& Server() { return server_; }

private:
    // Serve handles the requests of one connection in turn; an empty target means the connection
    // has ended.
    void Serve(test::Peer& peer)
    {
        for (;;) {
            const std::string target = peer.ReadRequest();
            if (target.empty()) {
                return;
            }
            if (target.starts_with("/s")) {
                if (!peer.Send(page_)) {
                    return;
                }
                continue;
            }
            const int id = std::atoi(target.c_str() + target.find("id=") + 3);
            ++linkRequests_;
            // The compare-exchange loop raises peak_ to this count unless another request has
            // already raised it higher. On failure it reloads the current peak into peak.
            const int now = ++inFlight_;
            int peak = peak_.load();
            while (now > peak && !peak_.compare_exchange_weak(peak, now)) { }
            // A false return from Pause means the server is stopping, so the request is left
            // unanswered.
            const bool stillServing = peer.Pause(delay_);
            // The count drops before the answer goes out, so it measures only requests waiting out
            // their delay.
            --inFlight_;
            if (!stillServing) {
                return;
            }
            // A cut link promises 500 bytes, sends four and stops sending, so its answer arrives
            // short.
            if (cut_.contains(id)) {
                peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\nhalf");
                peer.EndSending();
                return;
            }
            const std::string answer = answer503_.contains(id)
                ? "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"
                : "HTTP/1.1 302 Found\r\nLocation: " + sim::RealAddress(Domain, id)
                    + "\r\nContent-Length: 0\r\n\r\n";
            if (!peer.Send(answer)) {
                return;
            }
        }
    }

    test::ScriptedServer server_;
    std::string page_;
    const std::set<int> answer503_;
    const std::set<int> cut_;
    const std::chrono::milliseconds delay_;
    // These counters are atomic because Serve can run for several connections at once.
    std::atomic<int> inFlight_ {0};
    std::atomic<int> peak_ {0};
    std::atomic<int> linkRequests_ {0};
};

TEST(SearchConcurrency, SideBySideEndsAsOneAfterAnother)
{
    const struct {
        const char* name;
        sim::PageStyle style;
        int rows;
        std::set<int> answer503;
        std::set<int> cut;
    } cases[] = {
        {"10 rows, early form", sim::PageStyle::Patterns, 10, {2, 5}, {7}},
        {"10 rows, 2021 form", sim::PageStyle::Blocks2021, 10, {4, 5}, {8}},
        {"100 rows, early form, none failing", sim::PageStyle::Patterns, 100, {}, {}},
        {"100 rows, early form", sim::PageStyle::Patterns, 100, {1, 9, 50, 99}, {10, 100}},
        {"100 rows, 2021 form", sim::PageStyle::Blocks2021, 100, {4, 8, 60}, {12, 100}},
        {"the last row fails", sim::PageStyle::Patterns, 10, {10}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows whose link is asked for: every row of the early form, the rows without mu of the 2021 form.
        std::vector<int> requested;
        // In the early form every row is requested. In the 2021 form, rows whose real address is
        // on the page are not.
        for (int n = 1; n <= c.rows; ++n) {
            if (c.style != sim::PageStyle::Blocks2021 || !sim::CarriesRealAddress(n)) {
                requested.push_back(n);
            }
        }
        // Only requested rows can fail. For example, "10 rows, early form" fails 2 and 5 (503) and
        // 7 (cut), giving 3: those rows end with an empty address, and the reminder carries 3.
        int failing = 0;
        for (const int n : requested) {
            failing += c.answer503.contains(n) || c.cut.contains(n) ? 1 : 0;
        }

        std::optional<EndState> sequential;
        // Each case runs first with one request at a time, whose end state is kept, and then with
        // the full concurrency, which must end the same way.
        for (const int concurrency : {1, kMaxConcurrentResolutions}) {
            SCOPED_TRACE(concurrency);
            // Each run gets a fresh engine whose links wait 10 ms, so side-by-side requests really
            // overlap.
            LinkEngine engine(c.style, c.rows, c.answer503, c.cut, 10ms);
            WindowRun run(engine.Prefix(), "kw", std::to_string(c.rows));
            run.control.options.concurrency = concurrency;
            run.Run();
            const EndState end = EndStateOf(run.window);

            // A lost address never drops its row: all rows stay, numbered in page order.
            ASSERT_EQ(end.rows.size(), static_cast<std::size_t>(c.rows));
            for (int n = 1; n <= c.rows; ++n) {
                SCOPED_TRACE(n);
                const auto& row = end.rows[static_cast<std::size_t>(n - 1)];
                const bool lost = std::ranges::find(requested, n) != requested.end()
                    && (c.answer503.contains(n) || c.cut.contains(n));
                EXPECT_EQ(row.address, lost ? Text {} : Text(sim::RealAddress(Domain, n)));
                EXPECT_EQ(row.number, std::to_string(n));
                EXPECT_FALSE(row.title.empty());
            }
            if (failing > 0) {
                EXPECT_EQ(end.reminders,
                    std::vector<Text> {Cp936("有") + std::to_string(failing)
                        + Cp936("条结果的真实地址未能获取,可稍后重试或开启秒搜索！")});
            } else {
                EXPECT_TRUE(end.reminders.empty());
            }
            // Next is enabled only if the last row has an address, which is what the "last row
            // fails" case checks.
            EXPECT_EQ(end.next, !end.rows.back().address.empty());
            // Exactly one request is made for each requested row, with no retry of a failed one.
            EXPECT_EQ(engine.LinkRequests(), static_cast<int>(requested.size()));
            EXPECT_LE(engine.Peak(), concurrency);
            if (concurrency == 1) {
                sequential = end;
            } else {
                // The whole end state must match the sequential run, including the reminder and
                // the caption order.
                EXPECT_EQ(end, *sequential);
                // With 50 or more requests, at least two must actually have been in flight
                // together.
                if (requested.size() >= 50) {
                    EXPECT_GT(engine.Peak(), 1);
                }
            }
            CloseIdleConnections();
        }
    }
}

// Links are answered side by side, but the two captions of each row still come in row order: 4 +
// 20 × 2 + 1 = 45 captions.
TEST(SearchConcurrency, CaptionsStayInRowOrder)
{
    LinkEngine engine(sim::PageStyle::Patterns, 20, {}, {}, 5ms);
    WindowRun run(engine.Prefix(), "kw", "20");
    run.Run();
    std::vector<Text> captions
        = {Cp936("搜索中..."), Cp936("创建标题..."), Cp936("创建地址..."), Cp936("获取结果...")};
    for (int i = 0; i < 20; ++i) {
        captions.push_back(Cp936("匹配地址中..."));
        captions.push_back(Cp936("匹配标题中..."));
    }
    captions.push_back(Cp936("继续搜索"));
    EXPECT_EQ(run.window.StartCaptions(), captions);
    CloseIdleConnections();
}

// Each form of the simulator's page, in both modes, through the whole run.
TEST(SearchForms, EveryFormInBothModes)
{
    // With 25 results and Run(1), the run shows results 11 to 20, numbered 1 to 10.
    sim::EngineSimulator simulator([] {
        sim::SimulatorOptions options;
        options.total = 25;
        return options;
    }());
    ASSERT_GT(simulator.Start(), 0);
    const Text prefix = simulator.BaseUrl() + "/s?wd=site:" + Domain + " ";
    // Each word selects a page form from the simulator; linkSuffix is what that form appends to
    // each link.
    const struct {
        const char* word;
        bool headings; // titles as the heading forms show them
        bool realAddressOnPage; // the 2021 form: mu on every row but every fourth
        const char* linkSuffix;
    } forms[] = {
        {"@patterns", false, false, ""},
        // The pattern rules find nothing once lines end in CR LF; the heading rules read the page.
        {"@crlf", true, false, ""},
        {"@2016 @302", true, false, "&r=302"},
        {"@2021 @script", true, true, "&r=script"},
        {"@2021 @markers", true, true, ""},
    };
    for (const auto& form : forms) {
        for (const bool quick : {true, false}) {
            SCOPED_TRACE(std::string(form.word) + (quick ? " quick" : " normal"));
            const std::string keyword = std::string("kw ") + form.word;
            WindowRun run(prefix, keyword);
            run.window.SetChecked(quick);
            simulator.ClearRecord();
            run.Run(1);
            const auto rows = run.window.Rows();
            ASSERT_EQ(rows.size(), 10u);
            int withoutRealAddress = 0;
            for (int i = 0; i < 10; ++i) {
                const int n = 11 + i;
                SCOPED_TRACE(n);
                // mu marks a row whose real address is on the page itself, so it needs no request
                // in either mode.
                const bool mu = form.realAddressOnPage && sim::CarriesRealAddress(n);
                withoutRealAddress += mu ? 0 : 1;
                const Text link = simulator.BaseUrl() + "/link?id=" + std::to_string(n) + "&site=" + Domain
                    + form.linkSuffix;
                // Quick mode keeps the link unless the page already gives the real address; normal
                // mode always ends with the real address.
                const Text expected = quick && !mu ? link : Text(sim::RealAddress(Domain, n));
                EXPECT_EQ(rows[static_cast<std::size_t>(i)].address, expected);
                EXPECT_EQ(rows[static_cast<std::size_t>(i)].number, std::to_string(i + 1));
                EXPECT_EQ(rows[static_cast<std::size_t>(i)].title,
                    Cp936(form.headings ? sim::HeadingTitle(keyword, n) : sim::ShownTitle(keyword, n)));
            }
            // The page, then one request for each row that the page leaves without its real address.
            EXPECT_EQ(simulator.SearchTargets().size(),
                quick ? 1u : 1u + static_cast<std::size_t>(withoutRealAddress));
            // Only pn=10 is requested for the page, and the label shows page 1.
            EXPECT_EQ(simulator.PageNumbers(), std::vector<std::string> {"10"});
            EXPECT_EQ(run.window.Caption(PageLabel), Cp936("当前页数：1"));
            EXPECT_TRUE(run.window.Reminders().empty());
        }
    }
    CloseIdleConnections();
}

// The run's requests share kept-alive connections: a normal run of 100 rows opens no more than one
// connection per request in flight plus the page's, and the next run's page request reuses one.
TEST(SearchConnections, RunsReuseKeptAliveConnections)
{
    // Idle connections are dropped first, so the simulator counts only this test's connections.
    CloseIdleConnections();
    // There are enough results for 100 rows, and each answer waits 2 ms, so the link requests
    // overlap.
    sim::EngineSimulator simulator([] {
        sim::SimulatorOptions options;
        options.total = 1000;
        options.delayMs = 2;
        return options;
    }());
    ASSERT_GT(simulator.Start(), 0);
    WindowRun run(simulator.BaseUrl() + "/s?wd=site:" + Domain + " ", "kw", "100");
    run.Run();
    ASSERT_EQ(run.window.Rows().size(), 100u);
    // The 101 requests are the page plus one link request for each of the 100 rows.
    ASSERT_EQ(simulator.SearchTargets().size(), 101u);
    const std::vector<int> firstRun = simulator.ClientPorts();
    // The number of connections never exceeds the requests in flight plus one.
    EXPECT_LE(simulator.ConnectionCount(), static_cast<std::size_t>(kMaxConcurrentResolutions + 1));

    simulator.ClearRecord();
    // In quick mode the second run makes only the page request, and its client port must be one
    // the first run used, so a kept-alive connection was reused.
    run.window.SetChecked(true); // quick mode: the page request alone
    run.Run();
    const std::vector<int> secondRun = simulator.ClientPorts();
    ASSERT_EQ(secondRun.size(), 1u);
    EXPECT_NE(std::find(firstRun.begin(), firstRun.end(), secondRun[0]), firstRun.end());
    CloseIdleConnections();
}

// The header names of one recorded request, in order.
std::vector<std::string> HeaderNames(const std::string& request)
{
    std::vector<std::string> names;
    std::size_t from = request.find("\r\n");
    while (from != std::string::npos && from + 2 < request.size()) {
        from += 2;
        const std::size_t end = request.find("\r\n", from);
        // When no CR LF follows, end is npos and substr takes the rest of the request.
        const std::string line = request.substr(from, end - from);
        if (line.empty()) {
            break;
        }
        names.push_back(line.substr(0, line.find(':')));
        from = end;
    }
    return names;
}

// An engine that answers its result page with a page of the test's making and each /link?id=N
// with a 302 to http://real.example/N (or to a Location the test gives).
class PageEngine {
public:
    explicit PageEngine(std::string location = {})
        : location_(std::move(location))
    {
        server_.SetScript([this](test::Peer& peer) {
            for (;;) {
                const std::string target = peer.ReadRequest();
                if (target.empty()) {
                    return;
                }
                std::string answer;
                if (target.starts_with("/s")) {
                    answer = test::scripts::Response(page_);
                } else {
                    // The link number is the digits after "id="; with no "id=" it is "0".
                    const std::size_t id = target.find("id=");
                    const std::string number = id == std::string::npos
                        ? "0"
                        : target.substr(id + 3, target.find_first_not_of("0123456789", id + 3) - id - 3);
                    // A Location given at construction replaces the numbered real address for
                    // every link.
                    answer = "HTTP/1.1 302 Found\r\nLocation: "
                        + (location_.empty() ? "http://real.example/" + number : location_)
                        + "\r\nContent-Length: 0\r\n\r\n";
                }
                if (!peer.Send(answer)) {
                    return;
                }
            }
        });
    }
    // The page is set after construction, because building it needs Link, which needs the server's
    // base.
    void SetPage(std::string page) { page_ = std::move(page); }
    // The prefix has no "site:" part, so the keyword follows "wd=" directly.
    Text Prefix() const { return server_.Base() + "/s?wd="; }
    std::string Link(int n) const { return server_.Base() + "/link?id=" + std::to_string(n); }
    test::ScriptedServer& Server() { return server_; }

private:
    test::ScriptedServer server_;
    std::string location_;
    std::string page_;
};

// The title and href are inserted raw, with no escaping, so whatever a test writes reaches the
// page as written.
std::string Headings(const std::vector<std::pair<std::string, std::string>>& blocks)
{
    std::string page = "<html><body>\n";
    for (const auto& [title, href] : blocks) {
        page += "<div class=\"result\"><h3 class=\"t\"><a href=\"" + href + "\" title=\"" + title
            + "\" target=\"_blank\">" + title + "</a></h3></div>\n";
    }
    return page + "</body></html>\n";
}

// Whatever the page holds: rows from their own blocks, no header line from it, no request to a
// host it names, at most a hundred rows.
TEST(SearchHostilePages, RowsRequestsAndHeadersStayTheProgramsOwn)
{
    // This server counts every request it gets; its address appears on a page and must never be
    // requested.
    test::ScriptedServer other(test::scripts::Fixed(std::string(test::scripts::kOkResponse)));
    const std::string elsewhere = other.Base() + "/private?id=9";
    struct Expected {
        std::string title; // UTF-8
        std::string address;
    };
    const struct Case {
        const char* name;
        std::function<std::string(const PageEngine&)> page;
        std::vector<Expected> rows;
        int linkRequests;
        std::string location;
    } cases[] = {
        {"a euro sign in a title attribute",
            [](const PageEngine& e) {
                // Titles with the euro sign must come through to the rows unchanged, in their
                // Cp936 form.
                return Headings({{"One", e.Link(1)}, {"Costs 5€", e.Link(2)}, {"Three", e.Link(3)},
                    {"Fourth costs 9€", e.Link(4)}});
            },
            {{"One", "http://real.example/1"}, {"Costs 5€", "http://real.example/2"},
                {"Three", "http://real.example/3"}, {"Fourth costs 9€", "http://real.example/4"}},
            4, ""},
        {"a link with a header of its own, raw and as references",
            [](const PageEngine& e) {
                // The links carry extra text after the id, either raw or as character references.
                // The rows still get the real addresses, and no request gains the X-Injected
                // header.
                return Headings({{"One", e.Link(1) + "&#13;&#10;X-Injected: one"},
                    {"Two", e.Link(2) + "\r\nX-Injected: two"}, {"Three", e.Link(3) + "\t&#9;"}});
            },
            {{"One", "http://real.example/1"}, {"Two", "http://real.example/2"},
                {"Three", "http://real.example/3"}},
            3, ""},
        {"links to another host are not requested",
            [&elsewhere](const PageEngine& e) {
                // Links to other hosts stay as the rows' addresses without any request, so only
                // one link request is made.
                return Headings({{"One", e.Link(1)}, {"Two", elsewhere}, {"Three", "http://10.0.0.1/x"}});
            },
            {{"One", "http://real.example/1"}, {"Two", elsewhere}, {"Three", "http://10.0.0.1/x"}}, 1, ""},
        {"a Location with a tab",
            [](const PageEngine& e) {
                // The tab in the Location does not survive into the row's address.
                return Headings({{"One", e.Link(1)}});
            },
            {{"One", "http://real.example/tabbed"}}, 1, "http://real.example/tab\tbed"},
        {"a title with terminal controls",
            [](const PageEngine& e) {
                // The ESC, BEL and C1 control bytes are dropped from the title, while the
                // printable text around them stays.
                return Headings({{"O\x1B]0;x\x07ne\xC2\x9B", e.Link(1)}});
            },
            {{"O]0;xne", "http://real.example/1"}}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageEngine engine(c.location);
        engine.SetPage(c.page(engine));
        WindowRun run(engine.Prefix(), "kw");
        run.window.SetChecked(false);
        run.Run();
        const auto rows = run.window.Rows();
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(rows[i].title, Cp936(c.rows[i].title));
            EXPECT_EQ(rows[i].address, c.rows[i].address);
        }
        const std::vector<std::string> requests = engine.Server().Requests();
        // Requests are the page request plus exactly the expected number of link requests.
        ASSERT_EQ(requests.size(), 1u + static_cast<std::size_t>(c.linkRequests));
        // Every request carries the page request's headers and no other: none comes from the page.
        std::vector<std::string> fixed = HeaderNames(requests.front());
        // Link requests may also carry Referer, the one header the page request does not have.
        fixed.push_back("Referer");
        for (const std::string& request : requests) {
            SCOPED_TRACE(request);
            for (const std::string& name : HeaderNames(request)) {
                EXPECT_NE(std::ranges::find(fixed, name), fixed.end()) << name;
            }
            EXPECT_EQ(request.find("\nX-Injected"), std::string::npos);
        }
        EXPECT_EQ(other.RequestCount(), 0);
        CloseIdleConnections();
    }
}

// A keyword goes into the page's address as it stands, and so into the Referer: its line ends
// never end a header line there.
TEST(SearchHostilePages, AKeywordFormsNoHeaderLine)
{
    PageEngine engine;
    engine.SetPage(Headings({{"One", engine.Link(1)}}));
    // The keyword holds CR LF and LF CR pairs, each followed by text shaped like a header.
    WindowRun run(engine.Prefix(), "kw\r\nX-Injected: 1\n\rX-Other: 2");
    run.window.SetChecked(false);
    run.Run();
    ASSERT_EQ(run.window.Rows().size(), 1u);
    const std::vector<std::string> requests = engine.Server().Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        for (const std::string& name : HeaderNames(request)) {
            EXPECT_TRUE(name != "X-Injected" && name != "X-Other") << name;
        }
        // No request has a line starting with "X-", after either LF or CR.
        EXPECT_EQ(request.find("\nX-"), std::string::npos);
        EXPECT_EQ(request.find("\rX-"), std::string::npos);
    }
    CloseIdleConnections();
}

TEST(SearchHostilePages, APageGivesAtMostAHundredRowsAndRequests)
{
    PageEngine engine;
    std::vector<std::pair<std::string, std::string>> blocks;
    // The page has 400 result blocks, four times the cap.
    for (int n = 1; n <= 400; ++n) {
        blocks.emplace_back("T" + std::to_string(n), engine.Link(n));
    }
    engine.SetPage(Headings(blocks));
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick);
        WindowRun run(engine.Prefix(), "kw", "10");
        run.window.SetChecked(quick);
        // The server is shared by both runs, so only this run's requests are counted.
        const int before = engine.Server().RequestCount();
        run.Run();
        ASSERT_EQ(run.window.Rows().size(), 100u);
        EXPECT_EQ(run.window.Rows().back().address, quick ? engine.Link(100) : "http://real.example/100");
        // Quick mode makes the page request alone; normal mode makes the page request plus 100
        // link requests, one per kept row.
        EXPECT_EQ(engine.Server().RequestCount() - before, quick ? 1 : 101);
    }
    CloseIdleConnections();
}

} // namespace
} // namespace kf
