// What kestrelfind-verify decides without its window: the command line, the engine's domain and
// its cookies, the address that ends the check, the jar's update; the cookies as Qt's; finding
// and running the program; the simulator's check loop.
#include "verify/VerifyCore.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QNetworkCookie>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "EngineSimulator.h"
#include "engines/Engine.h"
#include "http/CoolDown.h"
#include "http/EngineIdentity.h"
#include "search/VerifyProgram.h"
#include "sites/SiteCatalogue.h"
#include "support/TempDirectory.h"
#include "verify/CookieConversion.h"

namespace kf::verify {
namespace {

using Args = std::vector<std::string>;

JarCookie Cookie(std::string domain, std::string name, std::string value, std::int64_t expires = 4102444800,
    bool subdomains = false)
{
    JarCookie cookie;
    cookie.domain = std::move(domain);
    cookie.includeSubdomains = subdomains;
    cookie.expires = expires;
    cookie.name = std::move(name);
    cookie.value = std::move(value);
    return cookie;
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(VerifyCommandLine, Arguments)
{
    struct Case {
        Args args;
        std::string jar; // expected, when usable
        std::string address;
        std::string error; // a part of the expected error, empty when usable
    };
    const std::string check = "https://wappass.baidu.com/static/captcha/tuxing.html?ak=1";
    const Case cases[] = {
        {{"--cookies", "/tmp/j.txt", check}, "/tmp/j.txt", check, ""},
        {{"--cookies=/tmp/k.txt", "--", check}, "/tmp/k.txt", check, ""},
        {{"--engine", "http://127.0.0.1:8", "--", "http://127.0.0.1:8/s?wd=a"}, "",
            "http://127.0.0.1:8/s?wd=a", ""},
        {{}, "", "", "no address"},
        {{check, check}, "", "", "more than one"},
        {{"--cookies"}, "", "", "needs a value"},
        {{"--bogus", check}, "", "", "unknown option '--bogus'"},
        {{"file:///etc/passwd"}, "", "", "not an http(s) address"},
        {{"javascript:alert(1)"}, "", "", "not an http(s) address"},
        {{"http://"}, "", "", "not an http(s) address"},
        // Where a browser and curl read different hosts, the address is none.
        {{"https://www.baidu.com\\@evil.example/static/captcha/"}, "", "", "not an http(s) address"},
        {{"--engine", "https://www.baidu.com", check}, "", check, ""},
        {{"--engine=http://[::1]:8", "http://[::1]:8/static/captcha/x"}, "",
            "http://[::1]:8/static/captcha/x", ""},
        {{"--engine", "file:///x", check}, "", "", "not an http(s) engine address"},
        {{check, "--engine"}, "", "", "needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        const VerifyCommand command = ParseVerifyArguments(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(command.error, "");
            EXPECT_EQ(command.address, c.address);
            const auto engine = std::find_if(c.args.begin(), c.args.end(),
                [](const std::string& arg) { return arg.rfind("--engine", 0) == 0; });
            EXPECT_EQ(command.engine,
                engine == c.args.end()      ? EngineAddress()
                    : *engine == "--engine" ? *(engine + 1)
                                            : engine->substr(9));
            if (!c.jar.empty()) {
                EXPECT_EQ(command.jar, c.jar);
            } else {
                EXPECT_EQ(command.jar, DefaultCookieJarPath());
            }
        } else {
            EXPECT_NE(command.error.find(c.error), std::string::npos) << command.error;
        }
    }
    EXPECT_TRUE(ParseVerifyArguments({"--help"}).help);
}

TEST(VerifyCommandLine, ACheckOffTheEnginesDomainIsRefused)
{
    const struct {
        Args args;
        bool refused;
    } cases[] = {
        {{"--engine", "https://www.sogou.com", "https://elsewhere.example/antispider/x"}, true},
        {{"--engine", "https://www.baidu.com", "https://elsewhere.example/static/captcha/x"}, true},
        {{"--engine", "https://cn.bing.com", "https://elsewhere.example/turing/captcha/x"}, true},
        {{"--engine", "http://127.0.0.1:8", "https://wappass.baidu.com/static/captcha/x"}, true},
        {{"--engine", "http://127.0.0.1:8", "http://127.0.0.2:8/antispider"}, true},
        {{"--engine", "https://www.baidu.com", "https://www.baidu.com.evil.example/static/captcha/"}, true},
        {{"--engine", "https://www.baidu.com", "https://wappass.baidu.com/static/captcha/x"}, false},
        {{"--engine", "https://www.sogou.com", "http://WWW.Sogou.COM./antispider/x"}, false},
        {{"--engine", "http://127.0.0.1:8", "http://127.0.0.1:9/antispider"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const VerifyCommand command = ParseVerifyArguments(c.args);
        // A refusal is one line and no usage text; it comes before the jar is looked for.
        EXPECT_EQ(!command.refusal.empty(), c.refused) << command.refusal;
        EXPECT_EQ(command.refusal.find('\n'), std::string::npos);
    }
}

TEST(VerifyDecisions, EngineDomain)
{
    const std::pair<const char*, const char*> hosts[] = {
        {"www.baidu.com", "baidu.com"},
        {"wappass.baidu.com", "baidu.com"},
        {"WWW.Baidu.COM.", "baidu.com"},
        {"baidu.com", "baidu.com"},
        {"127.0.0.1", "127.0.0.1"},
        {"localhost", "localhost"},
        {"www.example.com.cn", "example.com.cn"},
        {"a.b.example.co.uk", "example.co.uk"},
        {"a.b.c.example.org", "example.org"},
        // By the public suffix list, not by counting labels.
        {"a.b.me.github.io", "me.github.io"},
        {"www.example.ac.jp", "example.ac.jp"},
        {"co.uk", "co.uk"},
        {"[::1]", "[::1]"},
        {"", ""},
    };
    for (const auto& [host, domain] : hosts) {
        EXPECT_EQ(EngineDomainOfHost(host), domain) << host;
    }
    EXPECT_EQ(EngineDomainOfAddress("https://wappass.baidu.com:443/static/captcha/x"), "baidu.com");
    EXPECT_EQ(EngineDomainOfAddress("http://127.0.0.1:4000/s"), "127.0.0.1");
    EXPECT_EQ(EngineDomainOfAddress("ftp://www.baidu.com/"), "");
}

TEST(VerifyDecisions, CookiesOfTheEngineDomain)
{
    const std::vector<JarCookie> jar = {
        Cookie("baidu.com", "BAIDUID", "1", 4102444800, true),
        Cookie("www.baidu.com", "H_PS", "2"),
        Cookie("notbaidu.com", "X", "3"),
        Cookie("baidu.com.evil.example", "Y", "4"),
        Cookie("127.0.0.1", "Z", "5"),
    };
    const std::vector<JarCookie> engine = EngineCookies(jar, "baidu.com");
    ASSERT_EQ(engine.size(), 2u);
    EXPECT_EQ(engine[0].name, "BAIDUID");
    EXPECT_EQ(engine[1].name, "H_PS");
    EXPECT_EQ(EngineCookies(jar, "127.0.0.1").size(), 1u);
    EXPECT_TRUE(EngineCookies(jar, "").empty());
}

TEST(VerifyDecisions, WhatEachNavigationOfTheCheckIs)
{
    using enum CheckNavigation;
    const std::string wappass = "https://wappass.baidu.com/static/captcha/tuxing.html?ak=1&backurl=x";
    const std::string baidu = "https://www.baidu.com";
    const std::string local = "http://127.0.0.1:4000/static/captcha/index.html?ak=k&backurl=x";
    const std::string engine = "http://127.0.0.1:4000";
    const struct {
        std::string address, check, engine;
        CheckNavigation kind;
    } cases[] = {
        // The engine's search host outside the check: the check ends once it has arrived.
        {"https://www.baidu.com/s?wd=abc", wappass, baidu, EnginePage},
        {"https://WWW.baidu.com:443/pass?backurl=x", wappass, baidu, EnginePage},
        {"http://127.0.0.1:4000/s?wd=site%3Aa.com+b", local, engine, EnginePage},
        {"http://127.0.0.1:4000/pass?backurl=y", local, engine, EnginePage},
        // The check's own host and paths.
        {"https://wappass.baidu.com/static/captcha/tuxing.html?ak=2", wappass, baidu, CheckPage},
        {"https://WAPPASS.baidu.com/passport/?login", wappass, baidu, CheckPage},
        {"http://127.0.0.1:4000/static/captcha/index.html?backurl=z", local, engine, CheckPage},
        {"https://www.baidu.com/static/captcha/other", wappass, baidu, CheckPage},
        {"http://127.0.0.1:5000/static/check.html?x", "http://127.0.0.1:5000/static/check.html", engine,
            CheckPage},
        // Any other host, port or scheme: a help link, an advert, another site.
        {"http://localhost:4000/help", local, engine, Elsewhere},
        {"http://127.0.0.1:4001/s?wd=a", local, engine, Elsewhere},
        {"https://help.baidu.com/", wappass, baidu, Elsewhere},
        {"http://www.baidu.com/s?wd=a", wappass, baidu, Elsewhere},
        {"https://evil.example/s?wd=a", wappass, baidu, Elsewhere},
        {"about:blank", wappass, baidu, Elsewhere},
        {"data:text/html,hi", wappass, baidu, Elsewhere},
        {"chrome-error://chromewebdata/", wappass, baidu, Elsewhere},
        {"javascript:void(0)", wappass, baidu, Elsewhere},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyNavigation(c.address, c.check, c.engine), c.kind) << c.address;
    }
    EXPECT_EQ(OriginOf("http://[::1]:8123/s"), "http://[::1]:8123");
    EXPECT_EQ(OriginOf("HTTPS://Www.Baidu.com/"), "https://www.baidu.com:443");
}

TEST(VerifyDecisions, EveryEnginesCheck)
{
    using enum CheckNavigation;
    const std::string bing = "https://cn.bing.com";
    const std::string sogou = "https://www.sogou.com";
    const std::string bingCheck = "https://cn.bing.com/turing/captcha/challenge?q=x";
    const std::string sogouCheck = "http://www.sogou.com/antispider/?from=%2Fweb%3Fquery%3Dx";
    // 必应 shows its check at the search's own address.
    const std::string inPlace = "https://cn.bing.com/search?q=site%3Aa.com+b&first=1&count=10";
    const struct {
        std::string address, check, engine;
        CheckNavigation kind;
    } cases[] = {
        {"https://cn.bing.com/turing/captcha/challenge?x", bingCheck, bing, CheckPage},
        {"https://cn.bing.com/search?q=b", bingCheck, bing, EnginePage},
        {"http://www.sogou.com/antispider/thank.php", sogouCheck, sogou, CheckPage},
        {"https://www.sogou.com/web?query=x", sogouCheck, sogou, EnginePage},
        // Another engine's check paths are a check's on the engine's own hosts.
        {"https://cn.bing.com/antispider/?x", bingCheck, bing, CheckPage},
        // Off the engine's hosts a check's path is any other page.
        {"https://elsewhere.example/antispider/x", sogouCheck, sogou, Elsewhere},
        {"https://elsewhere.example/turing/captcha/x", bingCheck, bing, Elsewhere},
        // In place: the search pages are the engine's; their text tells whether the check is
        // still there (PageHoldsCheck). Its own paths stay the check's.
        {inPlace, inPlace, bing, EnginePage},
        {"https://cn.bing.com/search?q=other", inPlace, bing, EnginePage},
        {"https://cn.bing.com/turing/captcha/challenge", inPlace, bing, CheckPage},
        {"https://www.bing.com/search?q=b", inPlace, bing, Elsewhere},
        // A check of its own page on the engine's host is never in place.
        {"http://127.0.0.1:5000/static/check.html", "http://127.0.0.1:5000/static/check.html",
            "http://127.0.0.1:5000", CheckPage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyNavigation(c.address, c.check, c.engine), c.kind) << c.address;
    }
}

TEST(VerifyDecisions, APageThatStillHoldsTheCheckDoesNotEndIt)
{
    // The text the search judges the engine's pages by: 必应's check shown in place, then its
    // results; 百度's page with its check's marker.
    const std::string bing = "https://cn.bing.com";
    EXPECT_TRUE(PageHoldsCheck("<html><body><div class=\"captcha_header\">Verify</div><div "
                               "id=\"turnstile-widget\"></div></body></html>",
        bing));
    EXPECT_FALSE(PageHoldsCheck("<html><body><span class=\"sb_count\">10 results</span><li class=\"b_algo\">"
                                "<h2><a href=\"https://a.example/\">A</a></h2></li></body></html>",
        bing));
    EXPECT_FALSE(PageHoldsCheck("", bing));
}

TEST(VerifyJar, ASolvedCheckLiftsThePauseOfItsEngineOnly)
{
    test::TempDirectory folder;
    const std::filesystem::path jar = folder.path() / "cookies.txt";
    const std::string bing(EngineBaseAddress(EngineId::Bing));
    const struct {
        std::string engineAddress;
        std::vector<std::string> lifted; // the suffixes whose pause is gone
    } cases[] = {
        {bing + "/", {".bing"}},
        {"", {""}},
        {"http://127.0.0.1:1", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engineAddress);
        for (const char* suffix : {"", ".bing", ".sogou"}) {
            ASSERT_TRUE(RecordVerification(jar, "http://check/", suffix));
        }
        std::string error;
        ASSERT_TRUE(SaveCheckCookies(jar, CookieChanges {}, "127.0.0.1", UnixNow(), error, c.engineAddress))
            << error;
        for (const char* suffix : {"", ".bing", ".sogou"}) {
            const bool lifted = std::find(c.lifted.begin(), c.lifted.end(), suffix) != c.lifted.end();
            EXPECT_EQ(CurrentCoolDown(jar, std::chrono::minutes(10), suffix).remainingSeconds == 0, lifted)
                << "'" << suffix << "'";
        }
    }
}

TEST(VerifyJar, ChangesForTheEngineDomainOnlyInTheirOrder)
{
    const std::int64_t now = 1'800'000'000;
    CookieChanges changes;
    changes.Added(Cookie("baidu.com", "PASS", "1", now + 100, true));
    changes.Added(Cookie("wappass.baidu.com", "TMP", "t", now + 100));
    changes.Removed(Cookie("wappass.baidu.com", "TMP", "t", now + 100));
    changes.Added(Cookie("Other.example", "ADS", "x", now + 100));
    changes.Removed(Cookie("baidu.com", "OLD", "o", now + 100, true));
    changes.Added(Cookie("baidu.com", "PASS", "2", now + 200, true));
    // A cookie of the check's session outlives the check window, for the searches after it.
    changes.Added(Cookie("www.baidu.com", "SESSION", "s", 0));

    std::vector<JarCookie> jar
        = {Cookie("baidu.com", "OLD", "o", now + 50, true), Cookie("other.example", "KEEP", "k", now + 50)};
    changes.ApplyTo(jar, "baidu.com", now);
    ASSERT_EQ(jar.size(), 3u);
    EXPECT_EQ(jar[0].name, "KEEP");
    EXPECT_EQ(jar[1].name, "PASS");
    EXPECT_EQ(jar[1].value, "2");
    EXPECT_EQ(jar[1].expires, now + 200);
    EXPECT_EQ(jar[2].name, "SESSION");
    EXPECT_EQ(jar[2].expires, now + kCheckSessionSeconds);
}

TEST(VerifyJar, SavedWholeWithItsModeAndThePauseLifted)
{
    test::TempDirectory folder;
    const std::filesystem::path jar = folder.path() / "state" / "cookies.txt";
    std::filesystem::create_directories(jar.parent_path());
    std::ofstream(jar) << "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tseed\t1\n";
    std::filesystem::permissions(jar,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
            | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    ASSERT_TRUE(RecordVerification(jar, "http://127.0.0.1:9/static/captcha/index.html"));
    ASSERT_GT(CurrentCoolDown(jar, std::chrono::minutes(10)).remainingSeconds, 0);

    CookieChanges changes;
    changes.Added(Cookie("127.0.0.1", "pass", "ok", UnixNow() + 3600));
    std::string error;
    ASSERT_TRUE(SaveCheckCookies(jar, changes, "127.0.0.1", UnixNow(), error)) << error;
    const std::string text = ReadFile(jar);
    EXPECT_NE(text.find("127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tseed\t1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tpass\tok\n"), std::string::npos) << text;
    struct stat info { };
    ASSERT_EQ(::stat(jar.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u); // the mode the user gave it
    EXPECT_EQ(CurrentCoolDown(jar, std::chrono::minutes(10)).remainingSeconds, 0);
}

TEST(VerifyJar, AnUnreadableJarIsLeftAlone)
{
    test::TempDirectory folder;
    // A folder in the jar's place cannot be read: nothing is written, the pause stays.
    const std::filesystem::path jar = folder.path() / "cookies.txt";
    std::filesystem::create_directories(jar);
    ASSERT_TRUE(RecordVerification(jar, "http://127.0.0.1:9/static/captcha/index.html"));
    CookieChanges changes;
    changes.Added(Cookie("127.0.0.1", "pass", "ok", UnixNow() + 3600));
    std::string error;
    EXPECT_FALSE(SaveCheckCookies(jar, changes, "127.0.0.1", UnixNow(), error));
    EXPECT_NE(error, "");
    EXPECT_TRUE(std::filesystem::is_directory(jar));
    EXPECT_GT(CurrentCoolDown(jar, std::chrono::minutes(10)).remainingSeconds, 0);

    // A file that is no jar is not written either.
    const std::filesystem::path notes = folder.path() / "notes.txt";
    const std::string prose = "this is not a cookie jar\n\x01\x02\n";
    std::ofstream(notes, std::ios::binary) << prose;
    EXPECT_FALSE(SaveCheckCookies(notes, changes, "127.0.0.1", UnixNow(), error));
    EXPECT_NE(error.find("notes.txt is no cookie file"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(notes), prose);

    // In a jar, lines that are no cookies are skipped and kept: the pass cookie is saved all the same.
    const std::filesystem::path garbled = folder.path() / "garbled.txt";
    const std::string text = "# Netscape HTTP Cookie File\nthis is no cookie\n\x01\x02\n";
    std::ofstream(garbled, std::ios::binary) << text;
    ASSERT_TRUE(SaveCheckCookies(garbled, changes, "127.0.0.1", UnixNow(), error)) << error;
    EXPECT_EQ(ReadFile(garbled).rfind(text, 0), 0u) << ReadFile(garbled);
    EXPECT_NE(ReadFile(garbled).find("\tpass\tok\n"), std::string::npos) << ReadFile(garbled);
}

TEST(VerifyCookies, JarAndStoreCookiesBothWays)
{
    JarCookie domainWide = Cookie("baidu.com", "BAIDUID", "AB:FG=1", 4102444800, true);
    domainWide.path = "/";
    domainWide.secure = true;
    domainWide.httpOnly = true;
    const StoreCookie stored = ToStoreCookie(domainWide);
    EXPECT_EQ(stored.cookie.domain(), ".baidu.com");
    EXPECT_EQ(stored.origin, QUrl("https://baidu.com/"));
    EXPECT_TRUE(stored.cookie.isSecure());
    EXPECT_TRUE(stored.cookie.isHttpOnly());
    std::optional<JarCookie> back = ToJarCookie(stored.cookie);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->domain, "baidu.com");
    EXPECT_TRUE(back->includeSubdomains);
    EXPECT_EQ(back->expires, 4102444800);
    EXPECT_EQ(back->value, "AB:FG=1");
    EXPECT_TRUE(back->secure && back->httpOnly);

    // A host-only cookie takes its host from the origin; the store reports it without a dot.
    const StoreCookie hostOnly = ToStoreCookie(Cookie("127.0.0.1", "seed", "1"));
    EXPECT_EQ(hostOnly.cookie.domain(), "");
    EXPECT_EQ(hostOnly.origin, QUrl("http://127.0.0.1/"));
    QNetworkCookie reported("pass", "ok");
    reported.setDomain("127.0.0.1");
    back = ToJarCookie(reported);
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->includeSubdomains);
    EXPECT_EQ(back->expires, 0); // a session cookie

    QNetworkCookie tab("a", "x\ty");
    tab.setDomain(".baidu.com");
    EXPECT_FALSE(ToJarCookie(tab).has_value());
    EXPECT_FALSE(ToJarCookie(QNetworkCookie("a", "b")).has_value()); // no domain
}

// What the conversion accepts from the store is what the jar keeps and reads back the same; what
// the jar could not read back (a value not ASCII, past 4,096 bytes, a public suffix's cookie) is
// refused here, not written.
TEST(VerifyCookies, WhatTheConversionAcceptsIsReadBackTheSame)
{
    const auto cookie = [](const QByteArray& name, const QByteArray& value, const QString& domain) {
        QNetworkCookie made(name, value);
        made.setDomain(domain);
        made.setPath(QStringLiteral("/"));
        made.setExpirationDate(QDateTime::fromSecsSinceEpoch(4102444800, Qt::UTC));
        return made;
    };
    const struct {
        QNetworkCookie cookie;
        bool kept;
    } cases[] = {
        {cookie("BAIDUID", "AB:FG=1", QStringLiteral(".baidu.com")), true},
        {cookie("long", QByteArray(4096 - 4, 'x'), QStringLiteral("www.baidu.com")), true},
        {cookie("quoted", "\"a b, c\"", QStringLiteral("127.0.0.1")), true},
        {cookie("too", QByteArray(4096 - 2, 'x'), QStringLiteral("www.baidu.com")), false},
        {cookie("zh", "\xE4\xB8\xAD", QStringLiteral(".baidu.com")), false},
        {cookie("wide", "1", QStringLiteral(".com.cn")), false},
        {cookie("bad;", "1", QStringLiteral(".baidu.com")), false},
    };
    std::vector<JarCookie> accepted;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cookie.name().toStdString());
        const std::optional<JarCookie> jar = ToJarCookie(c.cookie);
        EXPECT_EQ(jar.has_value(), c.kept);
        if (jar) {
            accepted.push_back(*jar);
        }
    }
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "cookies.txt";
    std::string error;
    ASSERT_TRUE(WriteCookieJar(file, accepted, error)) << error;
    const JarReading reading = ReadCookieJar(file, UnixNow());
    EXPECT_TRUE(reading.warning.empty()) << reading.warning;
    ASSERT_EQ(reading.cookies.size(), accepted.size());
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        EXPECT_EQ(FormatCookieJar({reading.cookies[i]}), FormatCookieJar({accepted[i]}));
    }
}

// A jar at its limit of 3,000 cookies still takes the check's pass cookie: the least recently set
// makes room.
TEST(VerifyJar, AFullJarTakesThePassCookie)
{
    test::TempDirectory folder;
    const std::filesystem::path jar = folder.path() / "cookies.txt";
    std::vector<JarCookie> full;
    for (std::size_t i = 0; i < kMaxJarCookies; ++i) {
        full.push_back(Cookie("site" + std::to_string(i / 40) + ".example", "c" + std::to_string(i), "1"));
    }
    std::string error;
    ASSERT_TRUE(WriteCookieJar(jar, full, error)) << error;
    CookieChanges changes;
    changes.Added(Cookie("127.0.0.1", "pass", "ok", UnixNow() + 3600));
    ASSERT_TRUE(SaveCheckCookies(jar, changes, "127.0.0.1", UnixNow(), error)) << error;
    const JarReading after = ReadCookieJar(jar, UnixNow());
    EXPECT_EQ(after.cookies.size(), kMaxJarCookies);
    EXPECT_EQ(after.cookies.back().name, "pass");
    EXPECT_EQ(after.cookies.front().name, "c1");
}

TEST(VerifyProgramLookup, CandidatesAndTheFirstTrustedOne)
{
    test::TempDirectory root;
    const std::filesystem::path cli = root.path() / "cli";
    const std::filesystem::path verify = root.path() / "verify";
    std::filesystem::create_directories(cli);
    std::filesystem::create_directories(verify);
    std::filesystem::permissions(root.path(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(cli, std::filesystem::perms::owner_all);
    // Beside the program, then the install's folder; never ../verify of wherever it was copied.
    const std::vector<std::filesystem::path> candidates = VerifyProgramCandidates(cli);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], cli / "kestrelfind-verify");
    EXPECT_EQ(candidates.back().filename(), "kestrelfind-verify");
    EXPECT_TRUE(candidates.back().is_absolute());

    const auto makeProgram = [](const std::filesystem::path& file, std::filesystem::perms mode) {
        std::ofstream(file) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(file, mode);
    };
    using std::filesystem::perms;
    makeProgram(verify / "kestrelfind-verify", perms::owner_all);
    EXPECT_NE(FindVerifyProgram(cli), verify / "kestrelfind-verify");
    makeProgram(cli / "kestrelfind-verify", perms::owner_read);
    EXPECT_NE(FindVerifyProgram(cli), cli / "kestrelfind-verify"); // not executable
    makeProgram(cli / "kestrelfind-verify", perms::owner_all | perms::others_write);
    EXPECT_NE(FindVerifyProgram(cli), cli / "kestrelfind-verify"); // others may change it
    makeProgram(cli / "kestrelfind-verify", perms::owner_all);
    EXPECT_EQ(FindVerifyProgram(cli), cli / "kestrelfind-verify");
    // A folder others may write, a shared temporary folder for example: refused.
    std::filesystem::permissions(cli, perms::all | perms::sticky_bit);
    EXPECT_FALSE(IsTrustedProgram(cli / "kestrelfind-verify"));
    EXPECT_NE(FindVerifyProgram(cli), cli / "kestrelfind-verify");
    std::filesystem::permissions(cli, perms::owner_all);
    EXPECT_EQ(RunningProgramFolder().filename(), "verify");
    // A program of the build tree (kestrelfind-cli in src/cli) finds the build tree's own; a test
    // program elsewhere in the tree does not.
    const std::filesystem::path build = RunningProgramFolder().parent_path().parent_path();
    const std::filesystem::path own = build / "src" / "verify" / "kestrelfind-verify";
    const std::vector<std::filesystem::path> inTree = VerifyProgramCandidates(build / "src" / "cli");
    EXPECT_NE(std::find(inTree.begin(), inTree.end(), own), inTree.end());
    const std::vector<std::filesystem::path> test = VerifyProgramCandidates(RunningProgramFolder());
    EXPECT_EQ(std::find(test.begin(), test.end(), own), test.end());
}

TEST(VerifyProgramLookup, RunsAndWaits)
{
    EXPECT_EQ(VerifyArguments("/j.txt", "-x"), (Args {"--cookies", "/j.txt", "--", "-x"}));
    EXPECT_EQ(VerifyArguments({}, "http://a/"), (Args {"--", "http://a/"}));
    EXPECT_EQ(VerifyArguments({}, "http://a/", "http://[::1]:8"),
        (Args {"--engine", "http://[::1]:8", "--", "http://a/"}));
    EXPECT_EQ(RunVerifyProgram("/bin/sh", {"-c", "exit 1"}), kVerifyClosed);
    EXPECT_EQ(RunVerifyProgram("/bin/sh", {"-c", "exit 0"}), kVerifyPassed);
    EXPECT_EQ(RunVerifyProgram("/bin/sh", {"-c", "kill -9 $$"}), kVerifyFailed);
    // A program that cannot be started is a failure, and stderr says why.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunVerifyProgram("/nonexistent/kestrelfind-verify", {}), kVerifyFailed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot start /nonexistent/kestrelfind-verify: "),
        std::string::npos);
    // A check window that never ends is ended after the limit, as closed; one that ignores the
    // request to end is made to.
    EXPECT_EQ(RunVerifyProgram("/bin/sh", {"-c", "sleep 30"}, nullptr, std::chrono::milliseconds(200)),
        kVerifyClosed);
    EXPECT_EQ(RunVerifyProgram(
                  "/bin/sh", {"-c", "trap '' TERM; exec sleep 30"}, nullptr, std::chrono::milliseconds(200)),
        kVerifyClosed);
}

TEST(SimulatorCheckLoop, RedirectsUntilThePassCookie)
{
    for (const bool selfPressing : {false, true}) {
        sim::SimulatorOptions options;
        options.outcome
            = selfPressing ? sim::PageOutcome::CheckLoopSelfPressing : sim::PageOutcome::CheckLoop;
        sim::EngineSimulator simulator(options);
        ASSERT_GT(simulator.Start(), 0);
        httplib::Client client("127.0.0.1", simulator.Port());
        const std::string search = "/s?wd=site%3Aexample.com%20abc&pn=0&rn=10&ie=utf-8";
        const auto checked = client.Get(search);
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->status, 302);
        const std::string location = checked->get_header_value("Location");
        EXPECT_EQ(location.rfind(simulator.BaseUrl() + "/static/captcha/index.html?", 0), 0u) << location;
        EXPECT_NE(location.find("&backurl="), std::string::npos) << location;
        EXPECT_EQ(location.find("auto=1") != std::string::npos, selfPressing);

        // The client hands the header over with its value decoded once: the backurl is encoded again.
        const std::size_t backurl = location.find("backurl=") + 8;
        const auto page
            = client.Get(location.substr(simulator.BaseUrl().size(), backurl - simulator.BaseUrl().size())
                + sim::PercentEncode(location.substr(backurl)));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200) << page->body;
        EXPECT_NE(page->body.find("document.cookie = \"kf_check_pass=passed"), std::string::npos);
        EXPECT_EQ(page->body.find("setTimeout") != std::string::npos, selfPressing);

        const auto wrong = client.Get(search, {{"Cookie", "a=1; kf_check_pass=nope"}});
        ASSERT_TRUE(wrong);
        EXPECT_EQ(wrong->status, 302);
        const auto passed = client.Get(search, {{"Cookie", "a=1; kf_check_pass=passed"}});
        ASSERT_TRUE(passed);
        EXPECT_EQ(passed->status, 200);
        EXPECT_NE(passed->body.find("abc</em> 相关结果 第 1 条"), std::string::npos)
            << passed->body.substr(0, 2000);
    }
    // The other pass shape: the page's button goes to /pass, whose answer sets the cookie and
    // redirects to the search.
    {
        sim::SimulatorOptions options;
        options.outcome = sim::PageOutcome::CheckLoopPassAddress;
        sim::EngineSimulator simulator(options);
        ASSERT_GT(simulator.Start(), 0);
        httplib::Client client("127.0.0.1", simulator.Port());
        const auto checked = client.Get("/s?wd=abc");
        ASSERT_TRUE(checked);
        EXPECT_NE(checked->get_header_value("Location").find("auto=1&pass=1"), std::string::npos);
        const auto page = client.Get("/static/captcha/index.html?auto=1&pass=1&help=1&backurl=x");
        ASSERT_TRUE(page);
        EXPECT_NE(page->body.find("location.href = \"/pass?backurl=\""), std::string::npos);
        EXPECT_EQ(page->body.find("document.cookie"), std::string::npos);
        EXPECT_NE(page->body.find("href=\"http://localhost:" + std::to_string(simulator.Port()) + "/help\""),
            std::string::npos);
        const auto pass
            = client.Get("/pass?backurl=" + sim::PercentEncode(simulator.BaseUrl() + "/s?wd=abc"));
        ASSERT_TRUE(pass);
        EXPECT_EQ(pass->status, 302);
        EXPECT_EQ(pass->get_header_value("Location"), simulator.BaseUrl() + "/s?wd=abc");
        EXPECT_EQ(pass->get_header_value("Set-Cookie").rfind("kf_check_pass=passed;", 0), 0u);
    }
    // The keyword chooses the loop for one search.
    EXPECT_EQ(sim::ChoicesFor("abc @checkpass", {}).outcome, sim::PageOutcome::CheckLoopPassAddress);
    EXPECT_EQ(sim::ChoicesFor("abc @check", {}).outcome, sim::PageOutcome::CheckLoop);
    EXPECT_EQ(sim::ChoicesFor("abc @CheckAuto", {}).outcome, sim::PageOutcome::CheckLoopSelfPressing);
    EXPECT_EQ(
        sim::PercentEncode("http://h:1/s?wd=a b&x=é"), "http%3A%2F%2Fh%3A1%2Fs%3Fwd%3Da%20b%26x%3D%C3%A9");
    EXPECT_TRUE(sim::CarriesCheckPass("kf_check_pass=passed"));
    EXPECT_FALSE(sim::CarriesCheckPass("xkf_check_pass=passed; kf_check_pass=passedx"));
}

} // namespace
} // namespace kf::verify
