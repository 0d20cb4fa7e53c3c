// The conversation with the engine as the engine sees it: the raw requests of a run against a
// loopback engine (the keyword's encoding, a browser's headers in a browser's order, the cookie
// jar, the first visit to the home page), the engine's check met at the door, and the pause after it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ContentCoding.h"
#include "EngineSimulator.h"
#include "http/CookieJar.h"
#include "http/CoolDown.h"
#include "http/EngineIdentity.h"
#include "http/Exchange.h"
#include "search/SearchCore.h"
#include "support/RawRequest.h"
#include "support/ScriptedServer.h"
#include "support/TempDirectory.h"
#include "text/Codepage.h"

namespace kf {
namespace {

using namespace std::chrono_literals;
using test::FormDecode;
using test::QueryValue;
using test::RawRequest;
using test::ScriptedServer;

constexpr std::string_view kDomain = "pan.baidu.com";

class QuietFrontEnd final : public SearchFrontEnd {
public:
    explicit QuietFrontEnd(bool quick)
        : quick_(quick)
    {
    }
    bool StopRequested() override { return false; }
    void ShowCaption(const Text&) override { }
    void PageFetched(const Text&) override { }
    void PageRead(const Text&, int) override { }
    // Every callback is a no-op and StopRequested always answers false, so a run ends only on what
    // the engine sends; the quick flag is the one choice this front end passes on.
    bool QuickMode() override { return quick_; }
    void RowFilled(const SearchRow&, bool, int) override { }

private:
    bool quick_;
};

std::string HomeAnswer()
{
    return "HTTP/1.1 200 OK\r\nSet-Cookie: BAIDUID=7F3A:FG=1; max-age=31536000; path=/; domain=127.0.0.1\r\n"
           "Content-Length: 4\r\n\r\nhome";
}

// A small engine: the home page sets its visitor cookie, /s answers `page`, /link answers a 302
// to a real address, anything else 404.
test::Script Engine(std::string page)
{
    // Serves one connection's requests in turn; the lambda holds its own copy of the page, so the
    // caller's string need not outlive the server.
    return [page](test::Peer& peer) {
        for (;;) {
            const std::string target = peer.ReadRequest();
            // An empty target means the peer closed or sent nothing more, so the script ends.
            if (target.empty()) {
                return;
            }
            std::string answer;
            // Only the bare root counts as the home page; every other target is matched by prefix
            // below.
            if (target == "/") {
                answer = HomeAnswer();
            } else if (target.starts_with("/s")) {
                answer = page;
            } else if (target.starts_with("/link")) {
                // Every link redirects to the same address and sets a second cookie; that cookie
                // is how the jar test sees a link's cookie join the jar.
                answer = "HTTP/1.1 302 Found\r\nLocation: http://pan.baidu.com/result/1.html\r\n"
                         "Set-Cookie: H_PS_645EC=9; Max-Age=600; path=/\r\nContent-Length: 0\r\n\r\n";
            } else {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
            // A failed send means the connection is gone, so serving stops rather than reading
            // again.
            if (!peer.Send(answer)) {
                return;
            }
        }
    };
}

std::string ResultsPage(const ScriptedServer& server, int rows)
{
    // The page holds all `rows` results, and each row link goes through the server's /link and its
    // 302.
    sim::SimulatorOptions options;
    options.total = rows;
    options.redirect = sim::RedirectStyle::Status302;
    return test::scripts::Response(
        sim::ResultPage(server.Self(), "site:" + std::string(kDomain) + " kw", 0, rows, options));
}

std::string NoResultPage()
{
    // A page with the engine's no-result block: runs against it end as NoResults after the one
    // page request, which keeps the request counts small.
    return test::scripts::Response(
        "<html><body><div class=\"nors\"><p>抱歉没有找到与“<em>kw</em>”相关的网页。</p></div></body></html>");
}

class EngineConversation : public ::testing::Test {
protected:
    SearchQuery Query(const ScriptedServer& server, std::string_view keywordUtf8) const
    {
        SearchQuery query;
        // The prefix points at the scripted server, and the keyword is put through Cp936, so the
        // test's UTF-8 text reaches the core in that code page.
        query.prefix = server.Base() + "/s?wd=site:" + std::string(kDomain) + " ";
        query.keyword = Cp936(keywordUtf8);
        // This count is what appears as rn=10 in every page request the tests check.
        query.resultCountText = "10";
        return query;
    }

    SearchReport Run(const ScriptedServer& server, std::string_view keyword, bool quick = true)
    {
        // Quick defaults to true, so only the results page is asked unless a test wants the link
        // requests too.
        QuietFrontEnd frontEnd(quick);
        return RunSearchCore(Query(server, keyword), frontEnd, options_);
    }

    // The jar holds the engine's visitor cookie: a run goes straight to the page.
    void SeedEngineCookie() { SeedJar("127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tBAIDUID\tx\n"); }

    void SeedJar(const std::string& lines)
    {
        // The folder is made first; the stream then truncates any earlier jar and writes the
        // Netscape header before the lines.
        std::filesystem::create_directories(jar_.parent_path());
        std::ofstream(jar_) << "# Netscape HTTP Cookie File\n" << lines;
    }

    test::TempDirectory folder_;
    // Declared after folder_ and before options_, so members are built in that order and the
    // lambda below can read jar_.
    std::filesystem::path jar_ = folder_.path() / "state" / "cookies.txt";
    // The immediately invoked lambda fills the options once per test; a zero coolDown keeps a
    // check in one run from pausing the next.
    SearchOptions options_ = [this] {
        SearchOptions options;
        options.cookieJar = jar_;
        options.cacheFolder = folder_.path() / "cache";
        options.pageTimeout = 5s;
        options.redirectTimeout = 5s;
        options.coolDown = 0s;
        return options;
    }();
};

TEST_F(EngineConversation, KeywordsArriveExactlyAsTyped)
{
    // The keywords hold the form's reserved characters (%, &, =, +), multi-byte text, an emoji, a
    // tab and a CR LF pair; each must come back from the wd value exactly as typed.
    const std::string keywords[] = {
        "C++",
        "50%",
        "50%off",
        "a&b=c",
        "a&rn=100",
        "中文 关键词",
        "한국어",
        "\xF0\x9F\xA6\x85 kestrel", // an emoji
        "https://x.example/a?b",
        "tab\there",
        "line\r\nX-Injected: 1",
        "*-._~!'()",
    };
    for (const std::string& keyword : keywords) {
        SCOPED_TRACE(keyword);
        // A fresh server for each keyword, so each run's requests are counted alone.
        ScriptedServer server(Engine(NoResultPage()));
        // The seeded visitor cookie skips the home visit, which is why exactly one request is
        // expected.
        SeedEngineCookie();
        const SearchReport report = Run(server, keyword);
        // A keyword holding an https address still goes to the plain http engine it was sent to.
        EXPECT_EQ(report.outcome, SearchOutcome::NoResults);
        const auto requests = test::ParsedRequests(server);
        ASSERT_EQ(requests.size(), 1u);
        const std::string& target = requests[0].target;
        EXPECT_TRUE(target.starts_with("/s?wd=")) << target;
        // The tail must stay the core's own pn, rn and ie: a keyword such as "a&rn=100" may not
        // add a key of its own.
        EXPECT_TRUE(target.ends_with("&pn=0&rn=10&ie=utf-8")) << target;
        EXPECT_EQ(FormDecode(QueryValue(target, "wd")), "site:" + std::string(kDomain) + " " + keyword);
        // Only the form's own characters stand in the value: the query keeps exactly its three keys.
        EXPECT_EQ(
            QueryValue(target, "wd")
                .find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-._%+"),
            std::string::npos);
        // Still 10 even for the keyword "a&rn=100", whose text stays encoded inside wd.
        EXPECT_EQ(QueryValue(target, "rn"), "10");
        // The CR LF keyword is percent-encoded, so no extra header line can appear in the request
        // head.
        EXPECT_EQ(requests[0].Header("X-Injected"), "");
    }
}

TEST(FormEncoding, EncodesAsABrowsersFormDoes)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"site:pan.baidu.com C++", "site%3Apan.baidu.com+C%2B%2B"},
        {"50%", "50%25"},
        {"a&b=c", "a%26b%3Dc"},
        {"*-._~", "*-._%7E"},
        {"\xE4\xB8\xAD", "%E4%B8%AD"},
        {"\t\r\n", "%09%0D%0A"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A space becomes '+', and other reserved bytes become uppercase %XX: ':' gives %3A and
        // '+' gives %2B. The bytes '*', '-', '.' and '_' stay as they are, '~' becomes %7E, each
        // UTF-8 byte is encoded alone, and empty input stays empty.
        EXPECT_EQ(FormEncode(c.in), c.out) << c.in;
    }
}

TEST_F(EngineConversation, EveryRequestSpeaksAsABrowserInItsOrder)
{
    ScriptedServer server;
    // The script is set after the server is built because the page's links need the server's own
    // address.
    server.SetScript(Engine(ResultsPage(server, 3)));
    SeedJar("127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tBAIDUID\tabc\n");
    ::chmod(jar_.c_str(), 0640);
    constexpr unsigned seededMode = 0640;
    // Quick mode off, so each row's link is also requested: the page plus three links.
    const SearchReport report = Run(server, "kw", false);
    ASSERT_EQ(report.outcome, SearchOutcome::Results);
    ASSERT_EQ(report.rows.size(), 3u);
    EXPECT_EQ(report.rows[0].address, "http://pan.baidu.com/result/1.html");

    const auto requests = test::ParsedRequests(server);
    ASSERT_EQ(requests.size(), 4u); // the page and three links
    // The page's full address, expected as the Referer of every link request.
    const std::string page = server.Base() + requests[0].target;
    const std::vector<std::string> order
        = {"Host", "User-Agent", "Accept", "Accept-Language", "Accept-Encoding", "Referer", "Cookie"};
    for (const RawRequest& request : requests) {
        SCOPED_TRACE(request.target);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.Names(), order);
        EXPECT_EQ(request.Header("Host"), server.Self());
        EXPECT_EQ(request.Header("User-Agent"), std::string(kChromeUserAgent));
        EXPECT_EQ(
            request.Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        EXPECT_EQ(request.Header("Accept-Language"), "zh-CN,zh;q=0.9");
        // Only the offer of gzip is checked; other codings may be listed beside it.
        EXPECT_NE(request.Header("Accept-Encoding").find("gzip"), std::string::npos);
        // Every byte of the request head must be printable ASCII, CR or LF, so raw multi-byte text
        // never lands in a header.
        for (const char c : request.head) {
            EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n') << static_cast<int>(c);
        }
    }
    // The page comes from the engine's home; each link from the page as it was asked for.
    EXPECT_EQ(requests[0].Header("Referer"), server.Base() + "/");
    EXPECT_EQ(requests[0].Header("Cookie"), "BAIDUID=abc");
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].Header("Referer"), page);
        // Compared by prefix because the first link's 302 adds its cookie after BAIDUID for the
        // links that follow.
        EXPECT_TRUE(requests[i].Header("Cookie").starts_with("BAIDUID=abc")) << requests[i].Header("Cookie");
    }
    // The links' cookie joined the jar, written back whole with the mode the file had.
    const JarReading written = ReadCookieJar(jar_, UnixNow());
    ASSERT_TRUE(written.error.empty()) << written.error;
    // Two cookies: the seeded one plus H_PS_645EC, which each of the three link redirects set but
    // the jar keeps once.
    ASSERT_EQ(written.cookies.size(), 2u);
    EXPECT_EQ(written.cookies[1].name, "H_PS_645EC");
    struct stat info { };
    ASSERT_EQ(::stat(jar_.c_str(), &info), 0);
    // The rewrite keeps the file's 0640, not the 0600 that a newly made jar gets.
    EXPECT_EQ(info.st_mode & 0777, seededMode);
}

TEST_F(EngineConversation, ACompressedPageIsReadAsItsText)
{
    ScriptedServer server;
    const std::string page = ResultsPage(server, 4);
    // The body starts after the first blank line; the +4 skips the CR LF CR LF.
    const std::string body = page.substr(page.find("\r\n\r\n") + 4);
    const std::string packed = sim::EncodeBody(body, sim::ContentCoding::Gzip);
    ASSERT_FALSE(packed.empty());
    // A smaller packed body shows real compression, so reading four rows from it proves the page
    // was decoded.
    ASSERT_LT(packed.size(), body.size());
    server.SetScript(test::scripts::Fixed("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                          "Content-Encoding: gzip\r\nContent-Length: "
        + std::to_string(packed.size()) + "\r\n\r\n" + packed));
    SeedEngineCookie();
    const SearchReport report = Run(server, "kw");
    EXPECT_EQ(report.outcome, SearchOutcome::Results);
    EXPECT_EQ(report.rows.size(), 4u);
    const auto requests = test::ParsedRequests(server);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].Header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(EngineConversation, AFirstRunVisitsTheHomePageAndSendsItsCookie)
{
    ScriptedServer server(Engine(NoResultPage()));
    // Cookies of other hosts are in the jar; none of them is sent here.
    SeedJar("other.example\tFALSE\t/\tFALSE\t4102444800\tforeign\t1\n"
            ".example.com\tTRUE\t/\tFALSE\t4102444800\tdomain\t2\n"
            "127.0.0.2\tFALSE\t/\tFALSE\t4102444800\tneighbour\t3\n");
    EXPECT_EQ(Run(server, "kw").outcome, SearchOutcome::NoResults);
    auto requests = test::ParsedRequests(server);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/");
    // Even the home visit names the home as its Referer.
    EXPECT_EQ(requests[0].Header("Referer"), server.Base() + "/");
    EXPECT_EQ(requests[0].Header("Cookie"), "");
    EXPECT_TRUE(requests[1].target.starts_with("/s?wd="));
    // The page request already sends the cookie the home page just set.
    EXPECT_EQ(requests[1].Header("Cookie"), "BAIDUID=7F3A:FG=1");

    // The next run has the cookie: straight to the page.
    EXPECT_EQ(Run(server, "kw").outcome, SearchOutcome::NoResults);
    requests = test::ParsedRequests(server);
    // Requests add up across runs on the same server: 2 from the first run plus 1 from the second,
    // with no second home visit.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[2].target.starts_with("/s?wd="));
    EXPECT_EQ(requests[2].Header("Cookie"), "BAIDUID=7F3A:FG=1");
    // Four cookies: the three other hosts' lines kept and written back, plus the visitor cookie.
    EXPECT_EQ(ReadCookieJar(jar_, UnixNow()).cookies.size(), 4u);
}

TEST_F(EngineConversation, TheJarIsWrittenForItsOwnerOnly)
{
    ScriptedServer server(Engine(NoResultPage()));
    // With no folder beforehand, the run itself makes the folder and the jar, so their modes are
    // the ones the code chooses.
    ASSERT_FALSE(std::filesystem::exists(jar_.parent_path()));
    EXPECT_EQ(Run(server, "kw").outcome, SearchOutcome::NoResults);
    struct stat info { };
    ASSERT_EQ(::stat(jar_.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(jar_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const JarReading written = ReadCookieJar(jar_, UnixNow());
    ASSERT_EQ(written.cookies.size(), 1u);
    EXPECT_EQ(written.cookies[0].name, "BAIDUID");
    // The domain is the one named in the home page's Set-Cookie.
    EXPECT_EQ(written.cookies[0].domain, "127.0.0.1");
    // Nothing but the jar and its lock file (kept: removing it would race another save) is left
    // in the folder, no temporary file.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(jar_.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted, so the comparison doesn't depend on the order the directory is listed in.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(
        names, (std::vector<std::string> {jar_.filename().string(), jar_.filename().string() + ".lock"}));
}

TEST_F(EngineConversation, AJarThatCannotBeReadOrWrittenDoesNotStopASearch)
{
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool rewritten; // lines skipped, the rest used and written back with the run's cookie
    } cases[] = {
        // No cookie file at all: never written.
        {"garbage",
            [](const std::filesystem::path& jar) {
                std::ofstream(jar) << "\x01\x02 not a cookie jar\n\xFF\xFE";
            },
            false},
        {"a line too long",
            [](const std::filesystem::path& jar) {
                // The value alone is kMaxJarLineBytes long, so the whole line is over the limit
                // whatever the other fields add.
                std::ofstream(jar) << "127.0.0.1\tFALSE\t/\tFALSE\t0\tlong\t"
                                   << std::string(kMaxJarLineBytes, 'x') << "\n";
            },
            true},
        {"a folder in its place",
            [](const std::filesystem::path& jar) { std::filesystem::create_directories(jar); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the earlier case's file or folder before this case makes its own.
        std::filesystem::remove_all(jar_);
        std::filesystem::create_directories(jar_.parent_path());
        c.make(jar_);
        // Zero when there is no regular file, as in the folder case, so one comparison at the end
        // serves all three cases.
        const auto before = std::filesystem::is_regular_file(jar_) ? std::filesystem::file_size(jar_) : 0;
        ScriptedServer server(Engine(NoResultPage()));
        EXPECT_EQ(Run(server, "kw").outcome, SearchOutcome::NoResults);
        // The home visit, then the page; an unreadable jar is left as it was.
        EXPECT_EQ(server.RequestCount(), 2);
        if (c.rewritten) {
            // The line it skipped is written back as it was, beside the run's cookie.
            const JarReading after = ReadCookieJar(jar_, UnixNow());
            // The skipped line is still written back raw, which is why reading it again gives the
            // same warning.
            EXPECT_EQ(after.warning, "line 1 is too long; it is skipped");
            ASSERT_EQ(after.cookies.size(), 1u);
            EXPECT_EQ(after.cookies[0].name, "BAIDUID");
            // Growth shows the skipped line was kept beside the added visitor cookie.
            EXPECT_GT(std::filesystem::file_size(jar_), before);
        } else {
            EXPECT_EQ(std::filesystem::is_regular_file(jar_) ? std::filesystem::file_size(jar_) : 0, before);
        }
    }
    // A jar whose folder cannot be made: the search goes on all the same.
    std::filesystem::remove_all(jar_);
    // A regular file stands where the jar's folder must go, so the folder can't be made.
    std::ofstream(folder_.path() / "file") << "x";
    options_.cookieJar = folder_.path() / "file" / "cookies.txt";
    ScriptedServer server(Engine(NoResultPage()));
    EXPECT_EQ(Run(server, "kw").outcome, SearchOutcome::NoResults);
}

TEST_F(EngineConversation, ARedirectionToTheCheckEndsAtTheDoor)
{
    ScriptedServer check(test::scripts::Fixed(test::scripts::Response("check page")));
    const std::string targets[] = {
        "http://" + check.Self() + "/static/captcha/tuxing.html?ak=1&backurl=x",
    };
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // atHome: with an empty jar the home visit itself is redirected; otherwise the seeded
        // cookie skips home and the page request is. Either way the run ends after one request.
        for (const bool atHome : {false, true}) {
            SCOPED_TRACE(atHome ? "home visit" : "page request");
            ScriptedServer server(test::scripts::Fixed(
                "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n"));
            std::filesystem::remove_all(jar_);
            if (!atHome) {
                SeedEngineCookie();
            }
            const SearchReport report = Run(server, "kw");
            EXPECT_EQ(report.outcome, SearchOutcome::Verification);
            EXPECT_EQ(report.verificationAddress, target);
            EXPECT_EQ(OutcomeMessage(report), Cp936("搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！"));
            EXPECT_EQ(server.RequestCount(), 1);
        }
    }
    // The check server is never asked: the redirect's address is reported, not followed.
    EXPECT_EQ(check.RequestCount(), 0);
}

// A check's host or path on a host outside the engine's domain is no check of the engine: the
// redirection is one away from the engine, not followed, and no pause is kept for it.
TEST_F(EngineConversation, ACheckAddressOffTheEnginesDomainIsNoCheck)
{
    // A long pause: had the run taken any of these redirects for a check, a .cooldown file would
    // be left in the jar's folder for the loop below to find.
    options_.coolDown = 600s;
    const std::string targets[] = {
        "https://wappass.baidu.com/static/captcha/tuxing.html?&logid=1",
        "http://localhost:9/static/captcha/index.html",
        "http://localhost:9/antispider/?from=x",
        "http://localhost:9/turing/captcha/challenge",
        "http://127.0.0.1.evil.example/static/captcha/",
    };
    for (const EngineId engine : AllEngines) {
        for (const std::string& target : targets) {
            SCOPED_TRACE(target);
            // Removes the whole folder, so a pause file from an earlier case can't be counted
            // against this one.
            std::filesystem::remove_all(jar_.parent_path());
            ScriptedServer server(test::scripts::Fixed(
                "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n"));
            SeedEngineCookie();
            SearchQuery query = Query(server, "kw");
            query.engine = engine;
            SearchOptions options = options_;
            // Each engine in AllEngines is pointed at the same scripted server.
            options.engineAddresses[static_cast<std::size_t>(engine)] = server.Base();
            QuietFrontEnd frontEnd(true);
            const SearchReport report = RunSearchCore(query, frontEnd, options);
            // The redirect is neither followed nor taken as a check, so the run ends as an
            // unrecognised page after its single request.
            EXPECT_EQ(report.outcome, SearchOutcome::UnrecognisedPage);
            EXPECT_TRUE(report.verificationAddress.empty());
            EXPECT_EQ(server.RequestCount(), 1);
            for (const auto& entry : std::filesystem::directory_iterator(jar_.parent_path())) {
                EXPECT_NE(entry.path().extension(), ".cooldown") << entry.path();
            }
        }
    }
}

TEST_F(EngineConversation, OtherRedirectionsOfThePageAreFollowed)
{
    ScriptedServer server;
    const std::string page = ResultsPage(server, 2);
    server.SetScript([page](test::Peer& peer) {
        // Answers request after request until the peer closes.
        for (std::string target = peer.ReadRequest(); !target.empty(); target = peer.ReadRequest()) {
            // Only the first request begins with "/s?" and gets the 301; its target
            // "/moved/s?wd=x" doesn't match, so the follow-up gets the page, for two requests in
            // all.
            const bool moved = target.starts_with("/s?");
            if (!peer.Send(moved
                        ? "HTTP/1.1 301 Moved\r\nLocation: /moved/s?wd=x\r\nContent-Length: 0\r\n\r\n"
                        : page)) {
                return;
            }
        }
    });
    SeedEngineCookie();
    const SearchReport report = Run(server, "kw");
    EXPECT_EQ(report.outcome, SearchOutcome::Results);
    EXPECT_EQ(report.rows.size(), 2u);
    const auto requests = test::ParsedRequests(server);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/moved/s?wd=x");
    // The followed request still carries the jar's cookie for the same host.
    EXPECT_EQ(requests[1].Header("Cookie"), "BAIDUID=x");
}

// A redirection of the page to another domain is not followed: the run ends as an unrecognised
// page, whose answer is kept for the person to look at.
TEST_F(EngineConversation, ARedirectionAwayFromTheEngineIsNotFollowed)
{
    // other.example is another domain; localhost is another name for the host, though it too is
    // loopback.
    const std::string targets[] = {"http://other.example/s?wd=x", "http://localhost:9/s?wd=x"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // Cleared so the saved page found below belongs to this case.
        std::filesystem::remove_all(options_.cacheFolder);
        ScriptedServer server(test::scripts::Fixed(
            "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 10\r\n\r\nmoved away"));
        SeedEngineCookie();
        const SearchReport report = Run(server, "kw");
        EXPECT_EQ(report.outcome, SearchOutcome::UnrecognisedPage);
        EXPECT_EQ(test::ParsedRequests(server).size(), 1u);
        ASSERT_FALSE(report.savedPagePath.empty());
        std::ifstream saved(report.savedPagePath, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "moved away");
    }
}

// A row whose link has no scheme is the page's own: it is resolved against the page's address.
TEST_F(EngineConversation, ARowLinkWithoutASchemeIsThePagesOwn)
{
    ScriptedServer server;
    sim::SimulatorOptions simulated;
    simulated.total = 2;
    simulated.redirect = sim::RedirectStyle::Status302;
    std::string page
        = sim::ResultPage(server.Self(), "site:" + std::string(kDomain) + " kw", 0, 2, simulated);
    for (std::size_t at = page.find("http://" + server.Self()); at != std::string::npos;
         at = page.find("http://" + server.Self(), at)) {
        page.erase(at, ("http://" + server.Self()).size());
    }
    // Guards the setup: at least one relative link must remain.
    ASSERT_NE(page.find("href=\"/link?"), std::string::npos);
    server.SetScript(Engine(test::scripts::Response(page)));
    SeedEngineCookie();
    // Quick mode off, so each resolved link is requested and followed to its address.
    const SearchReport report = Run(server, "kw", false);
    EXPECT_EQ(report.outcome, SearchOutcome::Results);
    ASSERT_EQ(report.rows.size(), 2u);
    for (const SearchRow& row : report.rows) {
        // rfind from position 0 is a starts-with test: the relative link was made absolute on the
        // page's base.
        EXPECT_EQ(row.link.rfind(server.Base() + "/link?", 0), 0u) << row.link;
        EXPECT_EQ(row.address, "http://pan.baidu.com/result/1.html");
    }
}

TEST(PageRedirects, StayWithTheEnginesDomain)
{
    const struct {
        const char* from;
        const char* to;
        const char* engine;
        bool follow;
    } cases[] = {
        {"https://www.baidu.com/s?wd=a", "https://www.baidu.com/s?wd=b", "www.baidu.com", true},
        {"https://www.baidu.com/s?wd=a", "https://m.baidu.com/s?wd=a", "www.baidu.com", true},
        {"http://www.baidu.com/s?wd=a", "https://www.baidu.com/s?wd=a", "www.baidu.com", true},
        {"http://127.0.0.1:5/s", "http://127.0.0.1:6/s", "127.0.0.1", true},
        {"http://[::1]:5/s", "http://[::1]:5/t", "[::1]", true},
        // Never from https to http, never to another domain.
        {"https://www.baidu.com/s?wd=a", "http://www.baidu.com/s?wd=a", "www.baidu.com", false},
        {"https://www.baidu.com/s", "https://www.baidu.com.evil.example/s", "www.baidu.com", false},
        {"https://www.baidu.com/s", "https://evilbaidu.com/s", "www.baidu.com", false},
        {"https://www.example.co.uk/s", "https://other.co.uk/s", "www.example.co.uk", false},
        {"https://me.github.io/s", "https://you.github.io/s", "me.github.io", false},
        {"http://127.0.0.1:5/s", "http://localhost:5/s", "127.0.0.1", false},
        {"http://127.0.0.1:5/s", "ftp://127.0.0.1/s", "127.0.0.1", false},
    };
    for (const auto& c : cases) {
        // Per the cases: a change of subdomain within the engine's domain, an http to https
        // upgrade, a new port on the same address, and an IPv6 literal are followed. A downgrade,
        // a host that only starts with the engine's name, a sibling under a shared suffix such as
        // co.uk, another name for loopback, and a non-http scheme are not.
        EXPECT_EQ(MayFollowPageRedirect(c.from, c.to, c.engine), c.follow) << c.from << " -> " << c.to;
    }
}

TEST_F(EngineConversation, AfterACheckTheEngineIsLeftAloneForAWhile)
{
    // A relative Location on the engine's own host, so this redirect counts as its check.
    ScriptedServer server(test::scripts::Fixed("HTTP/1.1 302 Found\r\nLocation: /static/captcha/a.html\r\n"
                                               "Content-Length: 0\r\n\r\n"));
    SeedEngineCookie();
    // Ten minutes is 600 seconds, the figure the first report gives.
    options_.coolDown = 10min;
    const SearchReport first = Run(server, "kw");
    EXPECT_EQ(first.outcome, SearchOutcome::Verification);
    // The first run met the check itself, so it isn't reported as cooling down.
    EXPECT_FALSE(first.coolingDown);
    EXPECT_EQ(first.retryAfterSeconds, 600);
    EXPECT_EQ(server.RequestCount(), 1);

    // The pause from the first run is still on, so the second run is answered without asking the
    // server; the count stays at 1.
    const SearchReport second = Run(server, "kw");
    EXPECT_EQ(second.outcome, SearchOutcome::Verification);
    EXPECT_TRUE(second.coolingDown);
    // Between 590 and 600 allows for seconds spent between the runs.
    EXPECT_GT(second.retryAfterSeconds, 590);
    EXPECT_LE(second.retryAfterSeconds, 600);
    // The kept pause remembers the check's address, made absolute on the engine's base.
    EXPECT_EQ(second.verificationAddress, server.Base() + "/static/captcha/a.html");
    EXPECT_EQ(OutcomeMessage(second), Cp936("搜索引擎要求安全验证,请约10分钟后重试！"));
    EXPECT_EQ(server.RequestCount(), 1);

    // A shorter pause has less left; once lifted the engine is asked again.
    EXPECT_LE(CurrentCoolDown(jar_, 1min).remainingSeconds, 60);
    LiftCoolDown(jar_);
    // After the lift the engine is asked again (count 2), meets the check once more and keeps a
    // new pause.
    EXPECT_EQ(Run(server, "kw").outcome, SearchOutcome::Verification);
    EXPECT_EQ(server.RequestCount(), 2);

    // Without a pause nothing is kept.
    LiftCoolDown(jar_);
    options_.coolDown = 0s;
    EXPECT_EQ(Run(server, "kw").retryAfterSeconds, 0);
    // With a zero coolDown there is no retry time and no pause file.
    EXPECT_FALSE(std::filesystem::exists(CoolDownFile(jar_)));
}

TEST(CoolDownMessage, GivesTheMinutesLeftRoundedUp)
{
    const struct {
        std::int64_t seconds;
        const char* message;
    } cases[] = {
        {600, "搜索引擎要求安全验证,请约10分钟后重试！"},
        {541, "搜索引擎要求安全验证,请约10分钟后重试！"},
        {540, "搜索引擎要求安全验证,请约9分钟后重试！"},
        {1, "搜索引擎要求安全验证,请约1分钟后重试！"},
    };
    // Minutes are seconds over 60, rounded up: 541 seconds is about 9.02 and gives 10, 540 is
    // exactly 9, and 1 second gives 1.
    for (const auto& c : cases) {
        SearchReport report;
        report.outcome = SearchOutcome::Verification;
        // A report built by hand, with no run; coolingDown selects the message that names the
        // minutes left.
        report.coolingDown = true;
        report.retryAfterSeconds = c.seconds;
        EXPECT_EQ(OutcomeMessage(report), Cp936(c.message)) << c.seconds;
    }
}

} // namespace
} // namespace kf
