// kestrelfind-cli runs that share one cookie jar at the same time, as processes: each saves only
// the cookies it set, into the jar as it is then, so no run's cookies are lost to another's save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "http/CookieJar.h"
#include "support/HttplibServer.h"
#include "support/TempDirectory.h"

namespace kf::cli {
namespace {

using namespace std::chrono_literals;

constexpr auto kChildTimeout = 30s;

// An engine whose home page gives every visitor a cookie of its own (v1, v2, ...) and whose search
// page answers only once `gate` searches are waiting for it, or once the test opens it: the runs
// are then all in flight at once, each with the jar read and none saved yet. The gate waits at
// most kGateLimit; Met() says whether it was reached.
class GatedEngine {
public:
    static constexpr auto kGateLimit = std::chrono::seconds(20);

    explicit GatedEngine(int gate)
        : gate_(gate)
        , server_([this](httplib::Server& s) {
            s.Get("/", [this](const httplib::Request&, httplib::Response& res) {
                res.set_header("Set-Cookie", "v" + std::to_string(++visitors_) + "=1; max-age=86400; path=/");
                res.set_content("<html><body>home</body></html>", "text/html; charset=utf-8");
            });
            s.Get("/s", [this](const httplib::Request&, httplib::Response& res) {
                {
                    std::unique_lock lock(mutex_);
                    ++waiting_;
                    changed_.notify_all();
                    if (changed_.wait_for(lock, kGateLimit, [this] { return waiting_ >= gate_ || open_; })) {
                        met_ = true;
                    }
                }
                res.set_content("<html><body><div class=\"nors\"><p>抱歉没有找到与“<em>kw</em>”相关的网页。"
                                "</p></div></body></html>",
                    "text/html; charset=utf-8");
            });
        })
    {
    }
    ~GatedEngine() { Open(); }
    std::string Base() const { return server_.Base(); }

    bool WaitForSearches(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGateLimit, [&] { return waiting_ >= count; });
    }
    void Open()
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool Met()
    {
        const std::lock_guard lock(mutex_);
        return met_;
    }

private:
    const int gate_;
    std::atomic<int> visitors_ {0};
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
    bool met_ = false;
    test::HttplibServer server_; // last: stopped before the gate's members go
};

std::vector<std::string> JarNames(const std::filesystem::path& jar)
{
    std::vector<std::string> names;
    for (const JarCookie& cookie : ReadCookieJar(jar, UnixNow()).cookies) {
        names.push_back(cookie.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct SharedJar : ::testing::Test {
    test::TempDirectory folder;
    std::filesystem::path jar = folder.path() / "cookies.txt";

    std::future<test::ChildResult> Search(const std::string& engine)
    {
        const std::vector<std::string> args = {"--cookies", jar.string(), "-s", "1", "kw"};
        const std::vector<std::string> environment = {"KESTRELFIND_ENGINE_URL=" + engine,
            "XDG_CACHE_HOME=" + (folder.path() / "cache").string(), "HOME=" + folder.path().string()};
        return std::async(std::launch::async,
            [=] { return test::RunChild(KF_CLI_PROGRAM, args, environment, kChildTimeout); });
    }
};

// Two searches at once: both read an empty jar, both get a cookie, and both wait for their page
// until the other one waits too; both cookies are kept.
TEST_F(SharedJar, TwoSearchesAtOnceKeepBothCookies)
{
    GatedEngine engine(2);
    auto first = Search(engine.Base());
    auto second = Search(engine.Base());
    const test::ChildResult one = first.get();
    const test::ChildResult two = second.get();
    EXPECT_TRUE(engine.Met());
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(two.exitCode, 0) << two.err;
    EXPECT_EQ(JarNames(jar), (std::vector<std::string> {"v1", "v2"}));
}

// A search that gets a cookie writes the jar; the next one, which sends that cookie and gets none,
// leaves the file as it was (the same inode and time of change: not written again).
TEST_F(SharedJar, ASearchThatGetsNoCookieLeavesTheJarUntouched)
{
    GatedEngine engine(1);
    const test::ChildResult first = Search(engine.Base()).get();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(JarNames(jar), (std::vector<std::string> {"v1"}));
    struct stat before { };
    ASSERT_EQ(::stat(jar.c_str(), &before), 0);
    const test::ChildResult second = Search(engine.Base()).get();
    ASSERT_EQ(second.exitCode, 0) << second.err;
    struct stat after { };
    ASSERT_EQ(::stat(jar.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(JarNames(jar), (std::vector<std::string> {"v1"}));
}

// The check passed (its cookie saved as kestrelfind-verify saves it) while a search is in flight:
// the search's save at its end keeps the pass cookie.
TEST_F(SharedJar, TheCheckPassedDuringASearchKeepsItsCookie)
{
    GatedEngine engine(2);
    auto search = Search(engine.Base());
    ASSERT_TRUE(engine.WaitForSearches(1));
    JarCookie pass;
    pass.domain = "127.0.0.1";
    pass.name = "pass";
    pass.value = "ok";
    pass.expires = UnixNow() + 3600;
    std::string error;
    ASSERT_TRUE(SaveCookieChanges(jar, {pass}, UnixNow(), error)) << error;
    engine.Open();
    const test::ChildResult run = search.get();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(JarNames(jar), (std::vector<std::string> {"pass", "v1"}));
}

std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A jar that curl wrote and the user annotated, with cookies of other sites that the jar's rules
// do not take (a 5,000-byte value, a non-ASCII value) and a session cookie: a run that received a
// cookie saves it, and every line of the file is still there, in its order.
TEST_F(SharedJar, ACurlJarKeepsEveryLineAfterARunThatGotACookie)
{
    const std::string later = std::to_string(UnixNow() + 30 * 86400);
    const std::vector<std::string> lines = {
        "# Netscape HTTP Cookie File",
        "# https://curl.se/docs/http-cookies.html",
        "# This file was generated by libcurl! Edit at your own risk.",
        "",
        "# my note: the forum login, keep it",
        ".forum.example\tTRUE\t/\tFALSE\t0\tsessionid\ts3ss10n",
        "forum.example\tFALSE\t/\tFALSE\t" + later + "\tbig\t" + std::string(5000, 'b'),
        "forum.example\tFALSE\t/\tFALSE\t" + later + "\twide\t\xE4\xB8\xAD\xE6\x96\x87",
        "#HttpOnly_.forum.example\tTRUE\t/\tTRUE\t" + later + "\ttoken\tt0k3n",
    };
    std::string before;
    for (const std::string& line : lines) {
        before += line + "\n";
    }
    std::ofstream(jar, std::ios::binary) << before;

    GatedEngine engine(1);
    const test::ChildResult run = Search(engine.Base()).get();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string after = FileText(jar);
    EXPECT_EQ(after.rfind(before, 0), 0u) << after; // every line, in place
    EXPECT_NE(after.find("\tv1\t1\n", before.size()), std::string::npos) << after; // and the new cookie
    EXPECT_EQ(JarNames(jar), (std::vector<std::string> {"sessionid", "token", "v1"}));
}

// A file that is no cookie jar (a mistyped --cookies) is left byte for byte; the run goes on and
// says so once on stderr, naming the file.
TEST_F(SharedJar, AProseFileGivenAsTheJarIsLeftAsItIs)
{
    jar = folder.path() / "notes.md";
    const std::string prose = "# Notes\n\nThe meeting moved to Thursday.\n\n- buy\tmilk\n- call Li\n";
    std::ofstream(jar, std::ios::binary) << prose;
    ::chmod(jar.c_str(), 0644);
    struct stat before { };
    ASSERT_EQ(::stat(jar.c_str(), &before), 0);

    GatedEngine engine(1);
    const test::ChildResult run = Search(engine.Base()).get();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FileText(jar), prose);
    struct stat after { };
    ASSERT_EQ(::stat(jar.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    std::size_t told = 0;
    for (std::size_t at = run.err.find(jar.string()); at != std::string::npos;
         at = run.err.find(jar.string(), at + 1)) {
        ++told;
    }
    EXPECT_EQ(told, 1u) << run.err;
    EXPECT_NE(run.err.find("no cookie file"), std::string::npos) << run.err;
}

} // namespace
} // namespace kf::cli
