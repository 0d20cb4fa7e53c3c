// The cookie jar: the cookies.txt format both ways, Set-Cookie's rules, and which host gets which
// cookie.
#include "http/CookieJar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "http/CoolDown.h"
#include "support/TempDirectory.h"

namespace kf {
namespace {

constexpr std::int64_t kNow = 1797000000; // 2026-12-11

CookieTarget Target(std::string_view address)
{
    const auto target = CookieTargetOf(address);
    EXPECT_TRUE(target.has_value()) << address;
    return target.value_or(CookieTarget {});
}

TEST(CookieJar, ReadsSetCookieAsABrowserDoes)
{
    const struct {
        std::string address, header;
        bool kept;
        std::string domain;
        bool subdomains;
        std::string path;
        std::int64_t expires;
        bool secure;
    } cases[] = {
        // The engine's own visitor cookie: a two-digit year, max-age wins over expires.
        {"https://www.baidu.com/",
            "BAIDUID=AB:FG=1; expires=Thu, 31-Dec-37 23:55:55 GMT; max-age=2147483647; "
            "path=/; domain=.baidu.com",
            true, "baidu.com", true, "/", kNow + kMaxCookieLifeSeconds, false},
        {"https://www.baidu.com/", "BAIDUID=AB; expires=Thu, 31-Dec-37 23:55:55 GMT; domain=baidu.com", true,
            "baidu.com", true, "/", kNow + kMaxCookieLifeSeconds, false},
        {"https://www.baidu.com/s?wd=x", "H_PS=1; Secure; HttpOnly", true, "www.baidu.com", false, "/", 0,
            true},
        {"http://www.baidu.com/a/b/c?x", "p=1", true, "www.baidu.com", false, "/a/b", 0, false},
        {"http://www.baidu.com/a/b", "p=1; path=/x", true, "www.baidu.com", false, "/x", 0, false},
        {"http://127.0.0.1:8080/", "v=1; Max-Age=60; domain=127.0.0.1", true, "127.0.0.1", true, "/",
            kNow + 60, false},
        {"http://www.baidu.com/", "gone=1; Max-Age=0", true, "www.baidu.com", false, "/", 1, false},
        // Refused: another domain, a bare top-level name, a byte no header may carry, no name.
        {"https://www.baidu.com/", "x=1; domain=evil.example", false, "", false, "", 0, false},
        {"https://www.baidu.com/", "x=1; domain=com", false, "", false, "", 0, false},
        {"https://www.baidu.com/", "x=1; domain=w.baidu.com", false, "", false, "", 0, false},
        {"http://127.0.0.1/", "x=1; domain=0.0.1", false, "", false, "", 0, false},
        {"https://www.baidu.com/", "x=a\rb", false, "", false, "", 0, false},
        {"https://www.baidu.com/", "x=\xE4\xB8\xAD", false, "", false, "", 0, false},
        {"https://www.baidu.com/", "=1", false, "", false, "", 0, false},
        {"https://www.baidu.com/", "novalue", false, "", false, "", 0, false},
        // Public suffixes by the list: refused as a domain, kept as the host's own name only.
        {"https://www.example.co.uk/", "x=1; domain=co.uk", false, "", false, "", 0, false},
        {"https://me.github.io/", "x=1; domain=github.io", false, "", false, "", 0, false},
        {"https://www.example.co.uk/", "x=1; domain=example.co.uk", true, "example.co.uk", true, "/", 0,
            false},
        {"http://localhost:80/", "x=1; domain=localhost", true, "localhost", false, "/", 0, false},
        // The limits: name and value together at most 4,096 bytes.
        {"https://www.baidu.com/", "n=" + std::string(kMaxCookieBytes - 1, 'v'), true, "www.baidu.com", false,
            "/", 0, false},
        {"https://www.baidu.com/", "n=" + std::string(kMaxCookieBytes, 'v'), false, "", false, "", 0, false},
        {"https://www.baidu.com/", "n=v; path=/" + std::string(kMaxCookiePathBytes, 'p'), false, "", false,
            "", 0, false},
        // An IPv6 literal is a host of its own.
        {"http://[::1]:8123/s", "v=1", true, "[::1]", false, "/", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.substr(0, 80));
        const auto cookie = ParseSetCookie(c.header, Target(c.address), kNow);
        ASSERT_EQ(cookie.has_value(), c.kept);
        if (!cookie) {
            continue;
        }
        EXPECT_EQ(cookie->domain, c.domain);
        EXPECT_EQ(cookie->includeSubdomains, c.subdomains);
        EXPECT_EQ(cookie->path, c.path);
        EXPECT_EQ(cookie->expires, c.expires);
        EXPECT_EQ(cookie->secure, c.secure);
    }
}

TEST(CookieJar, SendsEachCookieOnlyToItsOwnHosts)
{
    std::vector<JarCookie> jar;
    const auto add
        = [&jar](std::string domain, bool subdomains, std::string path, bool secure, std::string name) {
              JarCookie cookie;
              cookie.domain = std::move(domain);
              cookie.includeSubdomains = subdomains;
              cookie.path = std::move(path);
              cookie.secure = secure;
              cookie.expires = kNow + 100;
              cookie.name = std::move(name);
              cookie.value = "1";
              MergeCookie(jar, cookie, kNow);
          };
    add("baidu.com", true, "/", false, "domain");
    add("www.baidu.com", false, "/", false, "host");
    add("www.baidu.com", false, "/s", false, "deeper");
    add("www.baidu.com", false, "/", true, "secure");
    add("evilbaidu.com", true, "/", false, "lookalike");
    add("127.0.0.1", false, "/", false, "loopback");
    JarCookie expired;
    expired.domain = "www.baidu.com";
    expired.name = "old";
    expired.expires = kNow - 1;
    jar.push_back(expired);

    const struct {
        std::string address, header;
    } cases[] = {
        {"https://www.baidu.com/s?wd=x", "deeper=1; domain=1; host=1; secure=1"},
        {"http://www.baidu.com/", "domain=1; host=1"},
        {"http://www.baidu.com/sx", "domain=1; host=1"},
        {"http://pan.baidu.com/", "domain=1"},
        {"http://baidu.com/", "domain=1"},
        {"http://evil.example/?baidu.com", ""},
        {"http://www.baidu.com.evil.example/", ""},
        {"http://127.0.0.1:9/", "loopback=1"},
        {"http://127.0.0.2/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CookieHeaderFor(jar, Target(c.address), kNow), c.header) << c.address;
    }
    EXPECT_TRUE(CookieBelongsToHost(jar[0], "PAN.baidu.com"));
    EXPECT_FALSE(CookieBelongsToHost(jar[0], "xbaidu.com"));

    // Same name, domain and path replaces; an expired one removes.
    add("www.baidu.com", false, "/", false, "host");
    EXPECT_EQ(std::count_if(jar.begin(), jar.end(), [](const JarCookie& c) { return c.name == "host"; }), 1);
    // The replaced one is now the most recently set.
    ASSERT_EQ(jar.back().name, "host");
    JarCookie removal = jar.back();
    removal.expires = 1;
    MergeCookie(jar, removal, kNow);
    EXPECT_EQ(CookieHeaderFor(jar, Target("http://www.baidu.com/"), kNow), "domain=1");
}

TEST(CookieJar, ReadsAndWritesTheNetscapeFormat)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "cookies.txt";
    // As curl writes it: comments, #HttpOnly_, a session cookie (0), an expired one, CR LF.
    std::ofstream(file) << "# Netscape HTTP Cookie File\r\n# https://curl.se/docs/http-cookies.html\r\n\r\n"
                           "#HttpOnly_.baidu.com\tTRUE\t/\tFALSE\t2145916555\tBAIDUID\tAB:FG=1\r\n"
                           "www.baidu.com\tFALSE\t/s\tTRUE\t0\tsession\tv\r\n"
                           "www.baidu.com\tFALSE\t/\tFALSE\t1000\texpired\tv\r\n";
    const JarReading reading = ReadCookieJar(file, kNow);
    ASSERT_TRUE(reading.error.empty()) << reading.error;
    ASSERT_EQ(reading.cookies.size(), 2u);
    EXPECT_TRUE(reading.cookies[0].httpOnly);
    EXPECT_EQ(reading.cookies[0].domain, "baidu.com");
    EXPECT_TRUE(reading.cookies[0].includeSubdomains);
    EXPECT_EQ(reading.cookies[0].value, "AB:FG=1");
    EXPECT_TRUE(reading.cookies[1].secure);
    EXPECT_EQ(reading.cookies[1].expires, 0);

    // Written back: the persistent cookie only, read again as it was.
    std::string error;
    ASSERT_TRUE(WriteCookieJar(file, reading.cookies, error)) << error;
    const JarReading again = ReadCookieJar(file, kNow);
    ASSERT_EQ(again.cookies.size(), 1u);
    EXPECT_EQ(FormatCookieJar(again.cookies), FormatCookieJar(reading.cookies));
    EXPECT_NE(FormatCookieJar(again.cookies)
                  .find("#HttpOnly_.baidu.com\tTRUE\t/\tFALSE\t2145916555\tBAIDUID\tAB:FG=1\n"),
        std::string::npos);

    // A line the jar does not keep is skipped with one warning; the rest of the jar is read.
    const struct {
        const char* name;
        std::string text;
    } broken[] = {
        {"six fields", "www.baidu.com\tFALSE\t/\tFALSE\t0\tname\n"},
        {"a flag that is none", "www.baidu.com\tYES\t/\tFALSE\t0\tn\tv\n"},
        {"a value with a semicolon", "www.baidu.com\tFALSE\t/\tFALSE\t0\tn\tv;x=1\n"},
        {"a bad domain", "www.baidu.com/\tFALSE\t/\tFALSE\t0\tn\tv\n"},
        {"a public suffix for its subdomains", ".co.uk\tTRUE\t/\tFALSE\t0\tn\tv\n"},
        {"a line too long", std::string(kMaxJarLineBytes + 1, '#') + "\n"},
        {"a cookie past the limit",
            "www.baidu.com\tFALSE\t/\tFALSE\t0\tn\t" + std::string(17000, 'v') + "\n"},
        {"a value not ASCII", "www.baidu.com\tFALSE\t/\tFALSE\t0\tn\t\xE4\xB8\xAD\n"},
        {"binary", std::string("\0\x01\x02\xFF\n", 5)},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << "127.0.0.1\tFALSE\t/\tFALSE\t0\tgood\t1\n"
            << c.text << "127.0.0.1\tFALSE\t/\tFALSE\t0\tafter\t2\n";
        const JarReading bad = ReadCookieJar(file, kNow);
        EXPECT_TRUE(bad.error.empty()) << bad.error;
        EXPECT_EQ(bad.warning.rfind("line 2 ", 0), 0u) << bad.warning;
        ASSERT_EQ(bad.cookies.size(), 2u);
        EXPECT_EQ(bad.cookies[1].name, "after");
    }
    // What is no file of cookies at all gives an error and no cookies; a missing file is an empty jar.
    EXPECT_TRUE(ReadCookieJar(folder.path() / "none.txt", kNow).missing);
    EXPECT_FALSE(ReadCookieJar(folder.path(), kNow).error.empty());
    const std::filesystem::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadCookieJar(fifo, kNow).error, "not a regular file"); // no writer: would block
    std::filesystem::resize_file(file, kMaxJarFileBytes + 1);
    EXPECT_FALSE(ReadCookieJar(file, kNow).error.empty());
}

// Whatever the Set-Cookie parser accepts, the jar writes and its reader takes back the same.
TEST(CookieJar, EveryAcceptedCookieIsReadBackTheSame)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "cookies.txt";
    const std::pair<std::string, std::string> answers[] = {
        {"https://www.baidu.com/s", "BAIDUID=AB:FG=1; max-age=3600; domain=.baidu.com; HttpOnly"},
        {"https://www.baidu.com/a/b", "long=" + std::string(kMaxCookieBytes - 4, 'x') + "; max-age=60"},
        {"https://www.baidu.com/", "q=\"quoted, with spaces\"; max-age=60; secure; path=/x"},
        {"http://[::1]:8123/", "six=1; max-age=60"},
        {"http://127.0.0.1:1/", "ip=1; max-age=60; domain=127.0.0.1"},
        {"http://localhost/", "local=1; max-age=60; domain=localhost"},
        {"https://www.example.co.uk/", "uk=1; max-age=60; domain=example.co.uk"},
        {"https://www.baidu.com/", "empty=; max-age=60"},
        {"https://www.baidu.com/",
            "n=" + std::string(kMaxCookieBytes - 1, 'v') + "; max-age=60; path=/"
                + std::string(kMaxCookiePathBytes - 1, 'p')},
    };
    std::vector<JarCookie> accepted;
    for (const auto& [address, header] : answers) {
        const auto cookie = ParseSetCookie(header, Target(address), kNow);
        ASSERT_TRUE(cookie.has_value()) << header.substr(0, 80);
        accepted.push_back(*cookie);
    }
    std::string error;
    ASSERT_TRUE(WriteCookieJar(file, accepted, error)) << error;
    const JarReading reading = ReadCookieJar(file, kNow);
    EXPECT_TRUE(reading.error.empty() && reading.warning.empty()) << reading.error << reading.warning;
    ASSERT_EQ(reading.cookies.size(), accepted.size());
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        SCOPED_TRACE(accepted[i].name);
        const JarCookie& back = reading.cookies[i];
        EXPECT_EQ(std::tie(back.domain, back.includeSubdomains, back.path, back.secure, back.httpOnly,
                      back.expires, back.name, back.value),
            std::tie(accepted[i].domain, accepted[i].includeSubdomains, accepted[i].path, accepted[i].secure,
                accepted[i].httpOnly, accepted[i].expires, accepted[i].name, accepted[i].value));
    }
}

// A full domain or a full jar makes room: the expired first, then the least recently set, so the
// newest cookie always gets in.
TEST(CookieJar, AFullJarTakesTheNewestCookie)
{
    std::vector<JarCookie> jar;
    const auto cookie = [](std::string domain, std::string name, std::int64_t expires) {
        JarCookie made;
        made.domain = std::move(domain);
        made.name = std::move(name);
        made.value = "1";
        made.expires = expires;
        return made;
    };
    for (std::size_t i = 0; i < kMaxJarCookies; ++i) {
        MergeCookie(jar,
            cookie("site" + std::to_string(i % 100) + ".example", "c" + std::to_string(i),
                i == 500 ? kNow + 1 : kNow + 1000),
            kNow);
    }
    ASSERT_EQ(jar.size(), kMaxJarCookies);
    // Later: cookie 500 has expired, so it goes first; then the oldest, c0.
    MergeCookie(jar, cookie("www.baidu.com", "pass", kNow + 5000), kNow + 10);
    MergeCookie(jar, cookie("www.baidu.com", "pass2", kNow + 5000), kNow + 10);
    ASSERT_EQ(jar.size(), kMaxJarCookies);
    const auto has = [&](const std::string& name) {
        return std::any_of(jar.begin(), jar.end(), [&](const JarCookie& c) { return c.name == name; });
    };
    EXPECT_TRUE(has("pass"));
    EXPECT_TRUE(has("pass2"));
    EXPECT_FALSE(has("c500"));
    EXPECT_FALSE(has("c0"));
    EXPECT_TRUE(has("c1"));

    // One domain keeps its 50 most recently set; a replaced cookie counts as set anew.
    std::vector<JarCookie> domain;
    for (std::size_t i = 0; i < kMaxCookiesPerDomain; ++i) {
        MergeCookie(domain, cookie("www.baidu.com", "d" + std::to_string(i), kNow + 1000), kNow);
    }
    MergeCookie(domain, cookie("www.baidu.com", "d0", kNow + 2000), kNow);
    MergeCookie(domain, cookie("other.example", "o", kNow + 1000), kNow);
    MergeCookie(domain, cookie("www.baidu.com", "new", kNow + 1000), kNow);
    EXPECT_EQ(domain.size(), kMaxCookiesPerDomain + 1);
    EXPECT_EQ(domain.back().name, "new");
    EXPECT_TRUE(std::any_of(domain.begin(), domain.end(), [](const JarCookie& c) { return c.name == "d0"; }));
    EXPECT_FALSE(
        std::any_of(domain.begin(), domain.end(), [](const JarCookie& c) { return c.name == "d1"; }));
}

// A save applies this run's changes to the file as it is then, under a lock another save waits for.
TEST(CookieJar, SavesOnlyItsOwnChangesUnderALock)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "cookies.txt";
    std::ofstream(file) << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tgone\t1\n";
    CookieJar jar(file);
    jar.Receive("http://127.0.0.1:1/",
        "HTTP/1.1 200 OK\r\nSet-Cookie: mine=1; max-age=3600\r\n"
        "Set-Cookie: gone=; max-age=0\r\n\r\n");
    // Meanwhile another program saved its own cookie (and the one this run removes).
    std::ofstream(file, std::ios::trunc) << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tgone\t1\n"
                                            "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\ttheirs\t2\n";
    {
        const FileLock other(file);
        ASSERT_TRUE(other.Held()) << other.Error();
        const FileLock waiting(file, std::chrono::milliseconds(50));
        EXPECT_FALSE(waiting.Held());
    }
    std::string error;
    ASSERT_TRUE(jar.Save(error)) << error;
    const JarReading reading = ReadCookieJar(file, UnixNow());
    std::vector<std::string> names;
    for (const JarCookie& cookie : reading.cookies) {
        names.push_back(cookie.name);
    }
    EXPECT_EQ(names, (std::vector<std::string> {"theirs", "mine"}));
}

// Two saves that truly overlap: the first is held between its read of the file and its write
// while the second one runs. The second must wait for the first's lock and read the file only once
// the first has written it, so both cookies are kept; a second save that read the file meanwhile
// would have written it without the first's cookie, or the first without the second's.
TEST(CookieJar, ASaveWaitsForTheSaveInProgress)
{
    test::TempDirectory folder;
    ASSERT_FALSE(folder.path().empty());
    const std::filesystem::path file = folder.path() / "cookies.txt";
    const std::int64_t now = UnixNow();
    const auto named = [now](const std::string& name) {
        JarCookie cookie;
        cookie.domain = "127.0.0.1";
        cookie.name = name;
        cookie.value = "1";
        cookie.expires = now + 3600;
        return cookie;
    };
    std::mutex mutex;
    std::condition_variable changed;
    int reads = 0; // saves that have read the file
    int readsWhileHeld = -1; // saves that read it while the first was held between read and write
    bool secondSaved = false;
    std::string secondError;
    std::thread second;
    SetSaveBetweenReadAndWriteHook([&] {
        std::unique_lock lock(mutex);
        if (++reads != 1) {
            changed.notify_all();
            return;
        }
        // The first save: the second starts now and has a second to read the file too.
        second = std::thread(
            [&] { secondSaved = SaveCookieChanges(file, {named("second")}, now, secondError); });
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return reads > 1; });
        readsWhileHeld = reads - 1;
    });
    struct ResetHook {
        ~ResetHook() { SetSaveBetweenReadAndWriteHook({}); }
    } resetHook;
    std::string error;
    EXPECT_TRUE(SaveCookieChanges(file, {named("first")}, now, error)) << error;
    ASSERT_TRUE(second.joinable());
    second.join();
    EXPECT_EQ(readsWhileHeld, 0);
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(secondSaved) << secondError;
    std::vector<std::string> names;
    for (const JarCookie& cookie : ReadCookieJar(file, now).cookies) {
        names.push_back(cookie.name);
    }
    EXPECT_EQ(names, (std::vector<std::string> {"first", "second"}));
}

struct FileIdentity {
    ino_t inode = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::filesystem::path& file)
{
    struct stat status { };
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return {status.st_ino, std::int64_t {status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec};
}

// A moment as Set-Cookie's Expires writes it.
std::string HttpDate(std::int64_t moment)
{
    const auto seconds = static_cast<std::time_t>(moment);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A save writes the file only when the run changed what it holds: a cookie set again as it is
// (its expiry moved by at most a minute, with more than a day left) leaves it untouched, as does
// a run that got no cookie or only session cookies; anything else is written.
TEST(CookieJar, WritesTheFileOnlyWhenTheRunChangedIt)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "cookies.txt";
    const std::int64_t now = UnixNow();
    // A fixed expiry within a cookie's longest life, on a whole minute.
    const std::int64_t fixed = (now + 200 * 24 * 3600) / 60 * 60;
    const std::string stored = "127.0.0.1\tFALSE\t/\tFALSE\t" + std::to_string(fixed)
        + "\tfixed\tv1\n"
          "127.0.0.1\tFALSE\t/\tFALSE\t"
        + std::to_string(now + 31536000) + "\tyear\tv\n127.0.0.1\tFALSE\t/\tFALSE\t"
        + std::to_string(now + 3600) + "\tshort\tv\n";
    const struct {
        const char* name;
        std::vector<std::string> setCookies;
        bool written;
        std::string line; // a line the file holds afterwards; empty: none checked
        std::string gone = {}; // a part of a line the file no longer holds; empty: none checked
    } cases[] = {
        {"no cookie", {}, false, ""},
        {"the same cookie, the same expiry", {"fixed=v1; expires=" + HttpDate(fixed) + ""}, false, ""},
        {"expiry 30 s later", {"fixed=v1; expires=" + HttpDate(fixed + 30) + ""}, false, ""},
        {"expiry 30 s earlier", {"fixed=v1; expires=" + HttpDate(fixed - 30) + ""}, false, ""},
        {"a year from now again", {"year=v; max-age=31536000"}, false, ""},
        {"a new session cookie", {"session=1"}, false, ""},
        {"an unknown cookie removed", {"none=; max-age=0"}, false, ""},
        {"set again and a session cookie", {"year=v; max-age=31536000", "session=1"}, false, ""},
        {"expiry 2 minutes later", {"fixed=v1; expires=" + HttpDate(fixed + 120) + ""}, true,
            "\t" + std::to_string(fixed + 120) + "\tfixed\tv1\n"},
        {"a short-lived cookie set again 10 s later", {"short=v; max-age=3610"}, true, "\tshort\tv\n"},
        {"another value", {"fixed=v2; expires=" + HttpDate(fixed) + ""}, true, "\tfixed\tv2\n",
            "\tfixed\tv1\n"},
        {"made secure", {"fixed=v1; expires=" + HttpDate(fixed) + "; secure"}, true,
            "127.0.0.1\tFALSE\t/\tTRUE\t" + std::to_string(fixed) + "\tfixed\tv1\n"},
        {"made HttpOnly", {"fixed=v1; expires=" + HttpDate(fixed) + "; HttpOnly"}, true,
            "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t" + std::to_string(fixed) + "\tfixed\tv1\n"},
        {"for the subdomains", {"fixed=v1; expires=" + HttpDate(fixed) + "; domain=127.0.0.1"}, true,
            ".127.0.0.1\tTRUE\t/\tFALSE\t" + std::to_string(fixed) + "\tfixed\tv1\n"},
        {"another path", {"fixed=v1; expires=" + HttpDate(fixed) + "; path=/x"}, true,
            "127.0.0.1\tFALSE\t/x\tFALSE\t" + std::to_string(fixed) + "\tfixed\tv1\n"},
        {"removed", {"fixed=; max-age=0"}, true, "\tyear\tv\n", "\tfixed\t"},
        {"made a session cookie", {"fixed=v1"}, true, "\tshort\tv\n", "\tfixed\t"},
        {"a new cookie", {"new=1; max-age=600"}, true, "\tnew\t1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::trunc) << stored;
        const FileIdentity before = IdentityOf(file);
        CookieJar jar(file);
        std::string answer = "HTTP/1.1 200 OK\r\n";
        for (const std::string& line : c.setCookies) {
            answer += "Set-Cookie: " + line + "\r\n";
        }
        jar.Receive("http://127.0.0.1:1/", answer + "\r\n");
        std::string error;
        ASSERT_TRUE(jar.Save(error)) << error;
        EXPECT_EQ(IdentityOf(file) != before, c.written);
        const std::string text = FileText(file);
        if (!c.written) {
            EXPECT_EQ(text, stored);
        }
        if (!c.line.empty()) {
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        }
        if (!c.gone.empty()) {
            EXPECT_EQ(text.find(c.gone), std::string::npos) << text;
        }
        EXPECT_EQ(text.find("session"), std::string::npos) << text;
    }

    // Moves within the slack are measured from the file's expiry, so the file is never more than
    // the slack behind what the server last said; a second save of the same jar counts the same.
    std::ofstream(file, std::ios::trunc) << stored;
    const FileIdentity before = IdentityOf(file);
    CookieJar jar(file);
    std::string error;
    for (const int later : {40, 59, 60}) {
        jar.Receive("http://127.0.0.1:1/",
            "HTTP/1.1 200 OK\r\nSet-Cookie: fixed=v1; expires=" + HttpDate(fixed + later) + "\r\n\r\n");
        ASSERT_TRUE(jar.Save(error)) << error;
        EXPECT_EQ(IdentityOf(file), before) << later;
    }
    jar.Receive("http://127.0.0.1:1/",
        "HTTP/1.1 200 OK\r\nSet-Cookie: fixed=v1; expires=" + HttpDate(fixed + 61) + "\r\n\r\n");
    ASSERT_TRUE(jar.Save(error)) << error;
    EXPECT_NE(IdentityOf(file), before);
    EXPECT_NE(FileText(file).find("\t" + std::to_string(fixed + 61) + "\tfixed\tv1\n"), std::string::npos);
}

// Files are read into a buffer of their size, within a bound checked before and while reading.
TEST(CookieJar, ReadsFilesWithinTheirBound)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "f";
    const struct {
        const char* name;
        std::size_t size;
        bool read;
    } cases[] = {{"empty", 0, true}, {"one byte", 1, true}, {"at the bound", 4096, true},
        {"past the bound", 4097, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::trunc | std::ios::binary) << std::string(c.size, 'x');
        const BoundedRead read = ReadRegularFile(file, 4096);
        EXPECT_FALSE(read.missing);
        EXPECT_EQ(read.error.empty(), c.read) << read.error;
        EXPECT_EQ(read.bytes, c.read ? std::string(c.size, 'x') : std::string());
    }
    // A file whose size says less than it holds (as a growing file does) is read to its end
    // within the bound, and refused past it.
    const std::filesystem::path growing = "/proc/self/status";
    ASSERT_EQ(std::filesystem::file_size(growing), 0u);
    const BoundedRead whole = ReadRegularFile(growing, 64 * 1024);
    EXPECT_TRUE(whole.error.empty()) << whole.error;
    EXPECT_EQ(whole.bytes.rfind("Name:", 0), 0u);
    EXPECT_NE(whole.bytes.find("\nPid:"), std::string::npos);
    const BoundedRead cut = ReadRegularFile(growing, 64);
    EXPECT_EQ(cut.error, "larger than 64 bytes");
    EXPECT_TRUE(cut.bytes.empty());
    EXPECT_TRUE(ReadRegularFile(folder.path() / "none", 4096).missing);
    EXPECT_EQ(ReadRegularFile(folder.path(), 4096).error, "not a regular file");
}

// The cool-down file is read only as a regular file within its bound (a FIFO would block a
// reader forever) and saved by rename as every file is: a link there stays, its target replaced.
TEST(CoolDownFile, ReadWithBoundsAndReplacedOnSave)
{
    test::TempDirectory folder;
    const std::filesystem::path jar = folder.path() / "cookies.txt";
    const std::filesystem::path file = CoolDownFile(jar);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(CurrentCoolDown(jar, std::chrono::minutes(10)).remainingSeconds, 0);
    std::filesystem::remove(file);
    std::ofstream(file) << UnixNow() << " http://127.0.0.1/" << std::string(20000, 'x') << "\n";
    EXPECT_EQ(CurrentCoolDown(jar, std::chrono::minutes(10)).remainingSeconds, 0);
    std::filesystem::remove(file);

    const std::filesystem::path elsewhere = folder.path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "kept\n";
    std::filesystem::create_symlink(elsewhere, file);
    ASSERT_TRUE(RecordVerification(jar, "http://127.0.0.1:1/static/captcha/index.html"));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    std::ifstream kept(elsewhere);
    EXPECT_NE(
        std::string(std::istreambuf_iterator<char>(kept), {}).find(" http://127.0.0.1:1/static/captcha/"),
        std::string::npos);
    const CoolDown pause = CurrentCoolDown(jar, std::chrono::minutes(10));
    EXPECT_GT(pause.remainingSeconds, 0);
    EXPECT_EQ(pause.address, "http://127.0.0.1:1/static/captcha/index.html");
    LiftCoolDown(jar);
    EXPECT_EQ(CurrentCoolDown(jar, std::chrono::minutes(10)).remainingSeconds, 0);
}

TEST(CookieJar, ReadsTheDatesSetCookieWrites)
{
    const struct {
        std::string text;
        std::int64_t value; // -1: none
    } cases[] = {
        {"Thu, 31-Dec-37 23:55:55 GMT", 2145916555},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Fri, 01 Jan 2100 00:00:00 GMT", 4102444800},
        {"Fri, 31 Dec 9999 23:59:59 GMT", kLastCookieDate},
        {"Sat, 01 Jan 10000 00:00:00 GMT", kLastCookieDate + 1},
        {"Mon, 01 Jan 99999999999999999999 00:00:00 GMT", kLastCookieDate + 1},
        {"yesterday", -1},
        {"Sun, 06 Nov 1994 25:49:37 GMT", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const auto value = ParseCookieDate(c.text);
        EXPECT_EQ(value.value_or(-1), c.value) << c.text;
    }
}

// A cookie lives at most 400 days from when it is set: a Max-Age or an Expires further away, or
// too large to read, gives 400 days, never a session cookie or a refusal.
TEST(CookieJar, CapsACookiesLifeAt400Days)
{
    constexpr std::int64_t kLongest = kNow + kMaxCookieLifeSeconds;
    const struct {
        std::string attributes;
        std::int64_t expires; // 0: a session cookie; 1: removed at once
    } cases[] = {
        {"max-age=3600", kNow + 3600},
        {"max-age=34559999", kNow + kMaxCookieLifeSeconds - 1},
        {"max-age=34560000", kLongest},
        {"max-age=34560001", kLongest},
        {"max-age=2147483648", kLongest},
        {"max-age=999999999999999999", kLongest}, // 18 digits
        {"max-age=9999999999999999999", kLongest}, // 19 digits: past a 64-bit number
        {"max-age=" + std::string(400, '9'), kLongest},
        {"max-age=0", 1},
        {"max-age=000", 1},
        {"max-age=-1", 1},
        {"max-age=-99999999999999999999999", 1},
        {"max-age=12abc", 0}, // not a number: no Max-Age at all
        {"max-age=", 0},
        {"expires=Fri, 01 Jan 2100 00:00:00 GMT", kLongest},
        {"expires=Fri, 31 Dec 9999 23:59:59 GMT", kLongest},
        {"expires=Sat, 01 Jan 10000 00:00:00 GMT", kLongest},
        {"expires=Sat, 01 Jan 275760 00:00:00 GMT", kLongest},
        {"expires=Thu, 17 Dec 2026 00:00:00 GMT", 1797465600}, // within the cap: as given
        {"expires=Sun, 06 Nov 1994 08:49:37 GMT", 784111777}, // past: removes its match
        {"expires=never", 0},
        {"max-age=60; expires=Sat, 01 Jan 10000 00:00:00 GMT", kNow + 60},
        {"expires=Sat, 01 Jan 10000 00:00:00 GMT; max-age=" + std::string(30, '9'), kLongest},
        {"expires=Sat, 01 Jan 10000 00:00:00 GMT; expires=nonsense", kLongest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes.substr(0, 80));
        const auto cookie = ParseSetCookie("id=1; " + c.attributes, Target("https://www.baidu.com/"), kNow);
        ASSERT_TRUE(cookie.has_value());
        EXPECT_EQ(cookie->expires, c.expires);
    }
}

// A jar as curl writes it, with the user's notes and lines of other programs: a save writes every
// line it took no cookie from back as it was, in its place, and its session cookies too.
TEST(CookieJar, ASaveKeepsEveryLineItDidNotTake)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "cookies.txt";
    const std::int64_t now = UnixNow();
    const std::string later = std::to_string(now + 86400);
    const std::string big = "127.0.0.1\tFALSE\t/\tFALSE\t" + later + "\tbig\t" + std::string(5000, 'b');
    const std::string wide = "127.0.0.1\tFALSE\t/\tFALSE\t" + later + "\twide\t\xE4\xB8\xAD\xE6\x96\x87";
    const std::string before = "# Netscape HTTP Cookie File\r\n"
                               "# https://curl.se/docs/http-cookies.html\r\n"
                               "# This file was generated by libcurl! Edit at your own risk.\r\n"
                               "\r\n"
                               "# my note: the forum's login\n"
                               ".forum.example\tTRUE\t/\tFALSE\t0\tsession\tabc\n"
        + big + "\n" + wide + "\n" + "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t" + later
        + "\tchanged\told\n"
          "127.0.0.1\tFALSE\t/\tFALSE\t"
        + later + "\tremoved\tx\n" + "127.0.0.1\tFALSE\t/\tFALSE\t1000\texpired\tx\n"
        + "some other program's line\n" + "127.0.0.1\tFALSE\t/\tFALSE\t" + later
        + "\tkept\ty"; // no line feed

    std::ofstream(file, std::ios::binary) << before;
    const auto set = [&](const std::string& header) {
        return *ParseSetCookie(header, Target("http://127.0.0.1:1/"), now);
    };
    std::string error;
    ASSERT_TRUE(SaveCookieChanges(file,
        {set("changed=new; max-age=3600; HttpOnly"), set("removed=; max-age=0"), set("added=1; max-age=60"),
            set("run=1")},
        now, error))
        << error;
    const std::string after = "# Netscape HTTP Cookie File\r\n"
                              "# https://curl.se/docs/http-cookies.html\r\n"
                              "# This file was generated by libcurl! Edit at your own risk.\r\n"
                              "\r\n"
                              "# my note: the forum's login\n"
                              ".forum.example\tTRUE\t/\tFALSE\t0\tsession\tabc\n"
        + big + "\n" + wide + "\n" + "some other program's line\n" + "127.0.0.1\tFALSE\t/\tFALSE\t" + later
        + "\tkept\ty\n" + "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t" + std::to_string(now + 3600)
        + "\tchanged\tnew\n" + "127.0.0.1\tFALSE\t/\tFALSE\t" + std::to_string(now + 60) + "\tadded\t1\n";
    EXPECT_EQ(FileText(file), after);

    // Read again, the file gives the same cookies; a save of nothing new leaves it byte for byte.
    const JarReading reading = ReadCookieJar(file, now);
    EXPECT_FALSE(reading.notCookieFile);
    std::vector<std::string> names;
    for (const JarCookie& cookie : reading.cookies) {
        names.push_back(cookie.name);
    }
    EXPECT_EQ(names, (std::vector<std::string> {"session", "kept", "changed", "added"}));
    ASSERT_TRUE(SaveCookieChanges(file, {set("kept=y; max-age=86400")}, now, error)) << error;
    EXPECT_NE(FileText(file).find("some other program's line\n#HttpOnly_"), std::string::npos);

    // A session cookie of the file set again as a session cookie of this run stays as it was.
    ASSERT_TRUE(SaveCookieChanges(file,
        {*ParseSetCookie("session=other; domain=forum.example", Target("https://www.forum.example/"), now),
            set("added=2; max-age=60")},
        now, error))
        << error;
    EXPECT_NE(FileText(file).find(".forum.example\tTRUE\t/\tFALSE\t0\tsession\tabc\n"), std::string::npos);
    EXPECT_EQ(FileText(file).find("\tother"), std::string::npos);
}

// What is no cookie file (a document given by mistake, binary bytes) is read as holding no
// cookies and never written; an empty file or one of blank lines is a jar to fill.
TEST(CookieJar, NeverWritesAFileThatIsNoJar)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "notes.md";
    const struct {
        const char* name;
        std::string text;
        bool cookieFile;
    } cases[] = {
        {"prose", "# Notes\n\nBuy milk.\n\tindented\ttabbed\ttext\n", false},
        {"one line without a line feed", "hello", false},
        {"binary",
            std::string("\x7F"
                        "ELF\x02\x01\x01\0\0\0",
                10),
            false},
        {"cookie lines and a zero byte", "127.0.0.1\tFALSE\t/\tFALSE\t0\tgood\t1\n" + std::string("\0\n", 2),
            false},
        {"only a header", "# Netscape HTTP Cookie File\n", true},
        {"an old header and prose", "# HTTP Cookie File\nnot a cookie\n", true},
        {"one cookie line among prose", "a note\n127.0.0.1\tFALSE\t/\tFALSE\t0\tgood\t1\n", true},
        {"an expired cookie line only", "127.0.0.1\tFALSE\t/\tFALSE\t1000\told\t1\n", true},
        {"only a cookie beyond the rules",
            "127.0.0.1\tFALSE\t/\tFALSE\t0\tbig\t" + std::string(kMaxJarLineBytes, 'x') + "\n", true},
        {"a line of seven fields that is no cookie", "a\tb\tc\td\te\tf\tg\n", false},
        {"empty", "", true},
        {"blank lines", "\n \r\n\t\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        const JarReading reading = ReadCookieJar(file, kNow);
        EXPECT_TRUE(reading.error.empty()) << reading.error;
        EXPECT_EQ(reading.notCookieFile, !c.cookieFile);

        CookieJar jar(file);
        EXPECT_EQ(jar.NotCookieFile(), !c.cookieFile);
        jar.Receive("http://127.0.0.1:1/", "HTTP/1.1 200 OK\r\nSet-Cookie: new=1; max-age=600\r\n\r\n");
        std::string error;
        EXPECT_TRUE(jar.Save(error)) << error;
        const std::string after = FileText(file);
        if (c.cookieFile) {
            EXPECT_NE(after.find("\tnew\t1\n"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after, c.text);
            JarCookie cookie;
            cookie.domain = "127.0.0.1";
            cookie.name = "pass";
            cookie.value = "1";
            cookie.expires = UnixNow() + 60;
            EXPECT_FALSE(SaveCookieChanges(file, {cookie}, UnixNow(), error));
            EXPECT_NE(error.find("notes.md is no cookie file"), std::string::npos) << error;
            EXPECT_EQ(FileText(file), c.text);
        }
    }
}

} // namespace
} // namespace kf
