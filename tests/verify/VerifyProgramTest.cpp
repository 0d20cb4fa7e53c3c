// kestrelfind-verify and kestrelfind-cli --verify as processes on a display of their own (Xvfb):
// the check page of the engine simulator passed, the window closed by the person, no display.
// Qt WebEngine runs as root only without its sandbox: the children get the switch from here.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "EngineSimulator.h"
#include "cli/ChildProcess.h"
#include "http/CookieJar.h"
#include "http/CoolDown.h"
#include "http/EngineIdentity.h"
#include "support/HttplibServer.h"
#include "support/TempDirectory.h"
#include "support/X11Child.h"
#include "verify/WindowCloser.h"

namespace kf::verify {
namespace {

using namespace std::chrono_literals;
using test::ChildResult;

// Bounds a hung child; a check passes in a second or two.
constexpr auto kChildTimeout = 90s;
const std::string kTitle = "完成安全验证 - Kestrelfind";

// An Xvfb server for the whole program.
class XvfbDisplay : public ::testing::Environment {
public:
    void SetUp() override
    {
        server_ = std::make_unique<test::XvfbServer>();
        ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
        display_ = server_->Display();
    }
    void TearDown() override { server_.reset(); }
    static const std::string& Display() { return display_; }

private:
    std::unique_ptr<test::XvfbServer> server_;
    static inline std::string display_;
};

// The environment of a child that shows windows on the test's display. No session bus: one the
// desktop's packages would start (D-Bus's autolaunch) writes into the home folder.
std::vector<std::string> WindowEnvironment(std::vector<std::string> more = {})
{
    std::vector<std::string> environment = {"DISPLAY=" + XvfbDisplay::Display(), "QT_QPA_PLATFORM=xcb",
        "WAYLAND_DISPLAY=", "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kestrelfind-test-bus"};
    if (const std::string asan = test::X11ChildAsanOptions(); !asan.empty()) {
        environment.push_back(asan);
    }
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned FileMode(const std::filesystem::path& file)
{
    struct stat info { };
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// A jar in a folder of its own: one cookie for the simulator's host, one for another domain, mode
// 0644 (kept when the check writes it back), and a pause after a check in force.
struct TestJar {
    test::TempDirectory folder;
    std::filesystem::path file = folder.path() / "cookies.txt";
    std::string text = "# Netscape HTTP Cookie File\n"
                       "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tseed\t1\n"
                       ".other.example\tTRUE\t/\tFALSE\t4102444800\tkeep\t2\n";

    TestJar()
    {
        std::ofstream(file, std::ios::binary) << text;
        ::chmod(file.c_str(), 0644);
        RecordVerification(file, "http://127.0.0.1:1/static/captcha/index.html");
    }
    bool Paused() const { return CurrentCoolDown(file, std::chrono::minutes(10)).remainingSeconds > 0; }
};

std::string CheckAddress(const sim::EngineSimulator& simulator, bool selfPressing, const std::string& search,
    const std::string& more = "")
{
    return simulator.BaseUrl() + "/static/captcha/index.html?ak=kestrel" + (selfPressing ? "&auto=1" : "")
        + more + "&backurl=" + sim::PercentEncode(simulator.BaseUrl() + search);
}

// A web browser for the child: a program named xdg-open that notes the addresses it is given.
struct FakeBrowser {
    test::TempDirectory folder;
    std::filesystem::path opened = folder.path() / "opened.txt";

    FakeBrowser()
    {
        const std::filesystem::path program = folder.path() / "xdg-open";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    std::string Path() const
    {
        const char* path = std::getenv("PATH");
        return "PATH=" + folder.path().string() + ":" + (path ? path : "/usr/bin:/bin");
    }
};

std::size_t CountTargets(const sim::EngineSimulator& simulator, const std::string& prefix)
{
    const std::vector<std::string> targets = simulator.RequestTargets();
    return static_cast<std::size_t>(std::count_if(
        targets.begin(), targets.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
}

const std::string kSearch = "/s?wd=site%3Aexample.com%20abc&pn=0&rn=10&ie=utf-8";

ChildResult RunVerify(const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    ChildResult result = test::RunChild(KF_VERIFY_PROGRAM, args, environment, kChildTimeout);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    return result;
}

TEST(VerifyProgram, PassesTheSelfPressingCheckAndKeepsItsCookie)
{
    sim::SimulatorOptions options;
    options.outcome = sim::PageOutcome::CheckLoopSelfPressing;
    sim::EngineSimulator simulator(options);
    ASSERT_GT(simulator.Start(), 0);
    TestJar jar;
    ASSERT_TRUE(jar.Paused());

    // A home of its own, to see that the window keeps nothing on disk there.
    test::TempDirectory home;
    const ChildResult run = RunVerify({"--cookies", jar.file.string(), "--engine", simulator.BaseUrl(),
                                          CheckAddress(simulator, true, kSearch)},
        WindowEnvironment(
            {"HOME=" + home.path().string(), "XDG_CACHE_HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME="}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
    const std::string text = ReadFile(jar.file);
    EXPECT_NE(text.find("127.0.0.1\tFALSE\t/\tFALSE\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\tkf_check_pass\tpassed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tseed\t1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(".other.example\tTRUE\t/\tFALSE\t4102444800\tkeep\t2\n"), std::string::npos) << text;
    EXPECT_EQ(FileMode(jar.file), 0644u); // replaced with the mode it had
    EXPECT_FALSE(jar.Paused());
    // The check was shown, and it ended where the search it sent the window back to arrived.
    EXPECT_GE(CountTargets(simulator, "/static/captcha/"), 1u);
    EXPECT_EQ(CountTargets(simulator, "/s?"), 1u);
}

// The other pass shape: the check page's button leads to a pass address of the engine's host, whose
// answer sets the cookie and redirects to the search. The check ends only once that search page
// has arrived, with the cookie of the hop before it in the jar.
TEST(VerifyProgram, PassesACheckWhosePassAddressSetsTheCookie)
{
    sim::SimulatorOptions options;
    options.outcome = sim::PageOutcome::CheckLoopPassAddress;
    sim::EngineSimulator simulator(options);
    ASSERT_GT(simulator.Start(), 0);
    TestJar jar;
    const ChildResult run = RunVerify({"--cookies", jar.file.string(), "--engine", simulator.BaseUrl(),
                                          CheckAddress(simulator, true, kSearch, "&pass=1")},
        WindowEnvironment());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(CountTargets(simulator, "/pass?"), 1u);
    EXPECT_EQ(CountTargets(simulator, "/s?"), 1u);
    EXPECT_NE(ReadFile(jar.file).find("\tkf_check_pass\tpassed\n"), std::string::npos) << ReadFile(jar.file);
    EXPECT_FALSE(jar.Paused());
}

// A help link to another host neither ends the check nor leaves the window: it opens in the
// person's browser, and the check goes on until it is passed.
TEST(VerifyProgram, AHelpLinkToAnotherHostDoesNotEndTheCheck)
{
    sim::SimulatorOptions options;
    options.outcome = sim::PageOutcome::CheckLoop;
    sim::EngineSimulator simulator(options);
    ASSERT_GT(simulator.Start(), 0);
    TestJar jar;
    FakeBrowser browser;
    const ChildResult run = RunVerify({"--cookies", jar.file.string(), "--engine", simulator.BaseUrl(),
                                          CheckAddress(simulator, true, kSearch, "&help=1")},
        WindowEnvironment({browser.Path()}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(CountTargets(simulator, "/help"), 0u);
    EXPECT_EQ(ReadFile(browser.opened), "http://localhost:" + std::to_string(simulator.Port()) + "/help\n");
    EXPECT_NE(ReadFile(jar.file).find("\tkf_check_pass\tpassed\n"), std::string::npos) << ReadFile(jar.file);
}

// The window asks as the searches do, with the jar's cookies, and takes cookies set by an answer.
TEST(VerifyProgram, PresentsTheSearchesIdentity)
{
    std::mutex mutex;
    httplib::Headers seen;
    test::HttplibServer server([&](httplib::Server& s) {
        s.Get("/static/captcha/check.html", [&](const httplib::Request& req, httplib::Response& res) {
            {
                const std::lock_guard lock(mutex);
                seen = req.headers;
            }
            res.set_header("Set-Cookie", "answer=yes; Max-Age=3600; Path=/");
            res.set_content(
                "<html><body>check<script>setTimeout(function () { location.href = '/s?wd=x'; }, 200);"
                "</script></body></html>",
                "text/html; charset=utf-8");
        });
        s.Get("/s", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>results</body></html>", "text/html; charset=utf-8");
        });
    });
    TestJar jar;
    const ChildResult run = RunVerify({"--cookies", jar.file.string(), "--engine", server.Base(),
                                          server.Base() + "/static/captcha/check.html"},
        WindowEnvironment());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::lock_guard lock(mutex);
    const auto header = [&](const char* name) {
        const auto found = seen.find(name);
        return found == seen.end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(header("User-Agent"), EngineUserAgent());
    EXPECT_EQ(header("Accept-Language"), kEngineAcceptLanguage);
    EXPECT_EQ(header("Cookie"), "seed=1");
    EXPECT_NE(ReadFile(jar.file).find("\tanswer\tyes\n"), std::string::npos) << ReadFile(jar.file);
}

// A check page that opens pop-up windows (by script, and by a link to a new window it clicks
// itself) gets none: no pop-up page is loaded, and the check goes on to its end in its own window.
TEST(VerifyProgram, RefusesPopUpWindows)
{
    std::mutex mutex;
    std::vector<std::string> paths;
    test::HttplibServer server([&](httplib::Server& s) {
        s.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
            {
                const std::lock_guard lock(mutex);
                paths.push_back(req.path);
            }
            if (req.path == "/static/captcha/check.html") {
                res.set_content(
                    "<html><body>check<a id=\"pop\" href=\"/popup-link\" target=\"_blank\">help</a>"
                    "<script>window.open('/popup-script', 'help', 'width=300,height=200');"
                    "document.getElementById('pop').click();"
                    "setTimeout(function () { location.href = '/s?wd=x'; }, 500);</script>"
                    "</body></html>",
                    "text/html; charset=utf-8");
                return;
            }
            res.set_content("<html><body>page</body></html>", "text/html; charset=utf-8");
        });
    });
    TestJar jar;
    const ChildResult run = RunVerify({"--cookies", jar.file.string(), "--engine", server.Base(),
                                          server.Base() + "/static/captcha/check.html"},
        WindowEnvironment());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/s"), 1) << ::testing::PrintToString(paths);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/popup-script"), 0) << ::testing::PrintToString(paths);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/popup-link"), 0) << ::testing::PrintToString(paths);
}

TEST(VerifyProgram, ClosedByThePersonLeavesTheJarAlone)
{
    sim::SimulatorOptions options;
    options.outcome = sim::PageOutcome::CheckLoop;
    sim::EngineSimulator simulator(options);
    ASSERT_GT(simulator.Start(), 0);
    TestJar jar;
    ClosedWindow closer;
    std::thread closing([&] { closer = CloseWindowOnceShown(XvfbDisplay::Display(), kTitle, 60s, 1500ms); });
    const ChildResult run = RunVerify({"--cookies", jar.file.string(), "--engine", simulator.BaseUrl(),
                                          CheckAddress(simulator, false, kSearch)},
        WindowEnvironment());
    closing.join();
    EXPECT_TRUE(closer.closed);
    EXPECT_EQ(closer.width, 800);
    EXPECT_EQ(closer.height, 600);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(ReadFile(jar.file), jar.text);
    EXPECT_EQ(FileMode(jar.file), 0644u);
    EXPECT_TRUE(jar.Paused());
}

TEST(VerifyProgram, WithoutADisplayOneLineAndStatus2)
{
    struct Case {
        const char* name;
        std::vector<std::string> environment;
    };
    const Case cases[] = {
        {"no DISPLAY", {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}},
        {"no DISPLAY, xcb", {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"}},
        {"a display nobody serves", {"DISPLAY=:9437", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestJar jar;
        const ChildResult run = RunVerify({"--cookies", jar.file.string(), "--engine", "http://127.0.0.1:1",
                                              "http://127.0.0.1:1/static/captcha/index.html"},
            c.environment);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("kestrelfind-verify: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(ReadFile(jar.file), jar.text);
        EXPECT_EQ(FileMode(jar.file), 0644u);
        EXPECT_TRUE(jar.Paused());
    }
}

// A check address off the engine's registrable domain (each engine's check path on another host)
// is refused before anything else: one line, status 2, no window, no request, the jar untouched.
TEST(VerifyProgram, ACheckOffTheEnginesDomainIsRefused)
{
    sim::EngineSimulator simulator;
    ASSERT_GT(simulator.Start(), 0);
    const std::string port = simulator.BaseUrl().substr(simulator.BaseUrl().rfind(':'));
    for (const std::string path :
        {"/static/captcha/index.html", "/turing/captcha/challenge", "/antispider/"}) {
        SCOPED_TRACE(path);
        TestJar jar;
        const ChildResult run = RunVerify({"--cookies", jar.file.string(), "--engine", simulator.BaseUrl(),
                                              "http://localhost" + port + path},
            WindowEnvironment());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("kestrelfind-verify: the check's address ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(ReadFile(jar.file), jar.text);
        EXPECT_TRUE(jar.Paused());
    }
    EXPECT_TRUE(simulator.RequestTargets().empty());
}

// A jar that cannot be read is not written over: the window does not open at all.
TEST(VerifyProgram, AnUnreadableJarIsLeftAlone)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "cookies.txt";
    std::filesystem::create_directories(file);
    const ChildResult run = RunVerify({"--cookies", file.string(), "--engine", "http://127.0.0.1:1",
                                          "http://127.0.0.1:1/static/captcha/index.html"},
        WindowEnvironment());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("kestrelfind-verify: cannot read the cookie jar ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

// A file that is no cookie jar (a document given by mistake) is never written: one line, status 2,
// no window.
TEST(VerifyProgram, AFileThatIsNoJarIsLeftAlone)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "notes.md";
    const std::string prose = "# Notes\n\nCall the bank on Monday.\n";
    std::ofstream(file, std::ios::binary) << prose;
    const ChildResult run = RunVerify({"--cookies", file.string(), "--engine", "http://127.0.0.1:1",
                                          "http://127.0.0.1:1/static/captcha/index.html"},
        WindowEnvironment());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err,
        "kestrelfind-verify: " + file.string()
            + " is no cookie file: it is left as it is and no check is made for it\n");
    EXPECT_EQ(ReadFile(file), prose);
}

// Lines the jar cannot take (a 17,000-byte cookie, a value not ASCII, garbage) are skipped with one
// warning: the check runs, and the jar is written back with every line and the pass cookie.
TEST(VerifyProgram, AJarWithLinesItCannotTakeStillServes)
{
    sim::SimulatorOptions options;
    options.outcome = sim::PageOutcome::CheckLoopSelfPressing;
    sim::EngineSimulator simulator(options);
    ASSERT_GT(simulator.Start(), 0);
    TestJar jar;
    std::ofstream(jar.file, std::ios::app)
        << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tbig\t" << std::string(17000, 'x') << "\n"
        << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tzh\t\xE4\xB8\xAD\n"
        << "not a cookie\x01\n";
    const ChildResult run = RunVerify({"--cookies", jar.file.string(), "--engine", simulator.BaseUrl(),
                                          CheckAddress(simulator, true, kSearch)},
        WindowEnvironment());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("3 lines skipped (line 4 is too long)"), std::string::npos) << run.err;
    // The lines it did not take are written back as they were, in their place.
    const std::string text = ReadFile(jar.file);
    EXPECT_NE(text.find("\tbig\t" + std::string(17000, 'x')
                  + "\n127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tzh\t"
                    "\xE4\xB8\xAD\nnot a cookie\x01\n"),
        std::string::npos)
        << text.substr(0, 200);
    const JarReading after = ReadCookieJar(jar.file, UnixNow());
    EXPECT_EQ(after.warning.rfind("3 lines skipped (line ", 0), 0u) << after.warning;
    std::vector<std::string> names;
    for (const JarCookie& cookie : after.cookies) {
        names.push_back(cookie.name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"keep", "kf_check_pass", "seed"}));
}

// An engine of 百度's shape whose check leads to a pass page of the engine's host: its search page
// (/s) sends a visitor without the pass cookie to the check (/static/captcha/index.html), whose
// page goes on by itself to the pass page (/pass); with the pass cookie the search finds nothing.
// The pass page sets the pass cookie. Slow: its answer is held until the test releases it (or
// kHoldLimit passes), so a check that ends before that page has finished loading saves no pass
// cookie. Failing: it redirects to itself without end, a load that fails.
class CheckEndEngine {
public:
    enum class Pass { Slow, Failing };
    static constexpr auto kHoldLimit = 3s;

    explicit CheckEndEngine(Pass pass)
        : server_([this, pass](httplib::Server& s) {
            s.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
                Record(req);
                res.set_header("Set-Cookie", "BAIDUID=1; Max-Age=3600; Path=/");
                res.set_content("<html><body>home</body></html>", "text/html; charset=utf-8");
            });
            s.Get("/s", [this](const httplib::Request& req, httplib::Response& res) {
                Record(req);
                if (req.get_header_value("Cookie").find("kf_pass=1") == std::string::npos) {
                    res.status = 302;
                    res.set_header("Location", CheckAddress());
                    return;
                }
                res.set_content("<html><body><div class=\"nors\"><p>抱歉没有找到与“<em>kw</em>”相关的网页。"
                                "</p></div></body></html>",
                    "text/html; charset=utf-8");
            });
            s.Get("/static/captcha/index.html", [this](const httplib::Request& req, httplib::Response& res) {
                Record(req);
                res.set_content("<html><body>check<script>setTimeout(function () { location.href = "
                                "'/pass'; }, 200);</script></body></html>",
                    "text/html; charset=utf-8");
            });
            s.Get("/pass", [this, pass](const httplib::Request& req, httplib::Response& res) {
                Record(req);
                if (pass == Pass::Failing) {
                    res.status = 302;
                    res.set_header("Location", "/pass");
                    return;
                }
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait_for(lock, kHoldLimit, [this] { return released_; });
                }
                res.set_header("Set-Cookie", "kf_pass=1; Max-Age=3600; Path=/");
                res.set_content("<html><body>passed</body></html>", "text/html; charset=utf-8");
            });
        })
    {
    }
    ~CheckEndEngine() { Release(); }

    std::string Base() const { return server_.Base(); }
    std::string CheckAddress() const
    {
        return Base()
            + "/static/captcha/index.html?ak=kestrel&backurl=" + sim::PercentEncode(Base() + "/s?wd=kw");
    }
    void Release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    int Count(const std::string& path)
    {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(paths_.begin(), paths_.end(), path));
    }
    bool WaitForRequests(const std::string& path, int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(
            lock, limit, [&] { return std::count(paths_.begin(), paths_.end(), path) >= count; });
    }

private:
    void Record(const httplib::Request& req)
    {
        const std::lock_guard lock(mutex_);
        paths_.push_back(req.path);
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> paths_;
    bool released_ = false;
    test::HttplibServer server_; // last: stopped before the members its handlers use
};

// The check ends once a page of the engine's host outside the check has finished loading: not
// when the check's own page has loaded, not when the navigation to the engine's page starts (its
// cookie has not arrived then), not when that page's load fails (the window stays until the person
// closes it). The same for kestrelfind-verify and for kestrelfind-cli --verify, which starts it.
TEST(CheckEnd, OnlyAFinishedLoadOfTheEnginesPageEndsTheCheck)
{
    using Pass = CheckEndEngine::Pass;
    const struct {
        const char* name;
        bool cli;
        Pass pass;
        int exitCode;
        bool passCookie; // the jar holds the pass page's cookie afterwards
        int searches; // the search page's requests: the CLI searches once more after a pass
    } cases[] = {
        {"kestrelfind-verify, slow pass page", false, Pass::Slow, 0, true, 0},
        {"kestrelfind-verify, failing pass page", false, Pass::Failing, 1, false, 0},
        {"kestrelfind-cli --verify, slow pass page", true, Pass::Slow, 0, true, 2},
        {"kestrelfind-cli --verify, failing pass page", true, Pass::Failing, 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckEndEngine engine(c.pass);
        test::TempDirectory folder;
        const std::filesystem::path jar = folder.path() / "cookies.txt";
        // A failing pass page leaves the window open: it is closed once the load has failed (the
        // browser gives up after 20 redirects) and a second more has passed.
        ClosedWindow closer;
        std::thread closing;
        if (c.pass == Pass::Failing) {
            closing = std::thread([&] {
                engine.WaitForRequests("/pass", 20, 60s);
                closer = CloseWindowOnceShown(XvfbDisplay::Display(), kTitle, 10s, 1000ms);
            });
        }
        const ChildResult run = c.cli
            ? test::RunChild(KF_CLI_PROGRAM, {"--verify", "--cookies", jar.string(), "-s", "1", "kw"},
                WindowEnvironment(
                    {"KESTRELFIND_ENGINE_URL=" + engine.Base(), "KESTRELFIND_COOLDOWN_MINUTES=10"}),
                kChildTimeout)
            : RunVerify({"--cookies", jar.string(), "--engine", engine.Base(), engine.CheckAddress()},
                WindowEnvironment());
        engine.Release();
        if (closing.joinable()) {
            closing.join();
        }
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_GE(engine.Count("/pass"), 1);
        EXPECT_EQ(ReadFile(jar).find("\tkf_pass\t1\n") != std::string::npos, c.passCookie) << ReadFile(jar);
        EXPECT_EQ(engine.Count("/s"), c.searches);
    }
}

// kestrelfind-cli --verify while the pause after a check holds: without --verify, the message and
// the line that names the option; nothing is written on the standard output.
TEST(CliVerifyProgram, ThePauseWithoutTheOptionNamesIt)
{
    sim::SimulatorOptions options;
    options.outcome = sim::PageOutcome::CheckLoopSelfPressing;
    sim::EngineSimulator simulator(options);
    ASSERT_GT(simulator.Start(), 0);
    TestJar jar;
    const ChildResult run = test::RunChild(KF_CLI_PROGRAM, {"--cookies", jar.file.string(), "-s", "1", "kw"},
        WindowEnvironment(
            {"KESTRELFIND_ENGINE_URL=" + simulator.BaseUrl(), "KESTRELFIND_COOLDOWN_MINUTES=10"}),
        kChildTimeout);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--verify"), std::string::npos) << run.err;
    EXPECT_TRUE(jar.Paused());
}

// kestrelfind-cli --verify against each engine and each shape of its check: the search meets the
// check, the window solves it (the simulator's check passes itself), the engine's pause is lifted
// and the search runs once more and writes its row. The simulator serves all three engines.
TEST(CliVerifyProgram, SolvesEachEnginesCheckAndSearchesAgain)
{
    const struct {
        const char* name;
        sim::PageOutcome outcome;
        std::string engine; // -e
        std::string keyword;
        std::string checkPath; // the check page's path; empty: shown in place of the results
        std::string searchPath;
        std::size_t searches; // the search, the window's loads of it, the search once more
        std::string passPath; // a pass address of the engine's host, requested once; empty: none
        std::string pauseSuffix; // the engine's pause file
    } cases[] = {
        {"百度", sim::PageOutcome::CheckLoopSelfPressing, "baidu", "kw", "/static/captcha/", "/s?", 3, "",
            ""},
        {"百度, a pass address that sets the cookie", sim::PageOutcome::CheckLoopPassAddress, "baidu", "kw",
            "/static/captcha/", "/s?", 3, "/pass?", ""},
        {"必应", sim::PageOutcome::CheckLoopSelfPressing, "bing", "kw", "/turing/captcha/", "/search?", 3, "",
            ".bing"},
        // 必应 shows its check in place of its results, at the search's own address: the window shows
        // that page, and the same page loaded again after the check (now with results) ends it.
        {"必应, the check in place of the results", sim::PageOutcome::Results, "bing", "kw @checkhere", "",
            "/search?", 4, "", ".bing"},
        {"搜狗", sim::PageOutcome::CheckLoopSelfPressing, "sogou", "kw", "/antispider/", "/web?", 3, "",
            ".sogou"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimulatorOptions options;
        options.outcome = c.outcome;
        sim::EngineSimulator simulator(options);
        ASSERT_GT(simulator.Start(), 0);
        test::TempDirectory folder;
        const std::filesystem::path jar = folder.path() / "cookies.txt";
        const std::string base = simulator.BaseUrl();
        const ChildResult run = test::RunChild(KF_CLI_PROGRAM,
            {"--verify", "--cookies", jar.string(), "-e", c.engine, "-s", "1", c.keyword},
            WindowEnvironment({"KESTRELFIND_ENGINE_URL=" + base, "KESTRELFIND_BING_URL=" + base,
                "KESTRELFIND_SOGOU_URL=" + base, "KESTRELFIND_COOLDOWN_MINUTES=10"}),
            kChildTimeout);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind("1\t", 0), 0u) << run.out;
        EXPECT_NE(ReadFile(jar).find("\tkf_check_pass\tpassed\n"), std::string::npos) << ReadFile(jar);
        if (!c.checkPath.empty()) {
            EXPECT_GE(CountTargets(simulator, c.checkPath), 1u);
        }
        EXPECT_EQ(CountTargets(simulator, c.searchPath), c.searches);
        if (!c.passPath.empty()) {
            EXPECT_EQ(CountTargets(simulator, c.passPath), 1u);
        }
        EXPECT_EQ(CurrentCoolDown(jar, std::chrono::minutes(10), c.pauseSuffix).remainingSeconds, 0);
    }
}

} // namespace
} // namespace kf::verify

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kf::verify::XvfbDisplay);
    return RUN_ALL_TESTS();
}
