// The cookie jar: the cookies.txt format both ways, Set-Cookie's rules, and which host gets which
// cookie.
#include "http/CookieJar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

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
            true, "baidu.com", true, "/", kNow + 2147483647, false},
        {"https://www.baidu.com/", "BAIDUID=AB; expires=Thu, 31-Dec-37 23:55:55 GMT; domain=baidu.com", true,
            "baidu.com", true, "/", 2145916555, false},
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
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
    JarCookie removal = jar[1];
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

    // What is not a jar as a whole gives an error and no cookies; a missing file is an empty jar.
    const struct {
        const char* name;
        std::string text;
    } broken[] = {
        {"six fields", "www.baidu.com\tFALSE\t/\tFALSE\t0\tname\n"},
        {"a flag that is none", "www.baidu.com\tYES\t/\tFALSE\t0\tn\tv\n"},
        {"a value with a semicolon", "www.baidu.com\tFALSE\t/\tFALSE\t0\tn\tv;x=1\n"},
        {"a bad domain", "www.baidu.com/\tFALSE\t/\tFALSE\t0\tn\tv\n"},
        {"a line too long", std::string(kMaxJarLineBytes + 1, '#') + "\n"},
        {"binary", std::string("\0\x01\x02\xFF", 4)},
    };
    for (const auto& c : broken) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "127.0.0.1\tFALSE\t/\tFALSE\t0\tgood\t1\n"
                                                                << c.text;
        const JarReading bad = ReadCookieJar(file, kNow);
        EXPECT_FALSE(bad.error.empty()) << c.name;
        EXPECT_TRUE(bad.cookies.empty()) << c.name;
    }
    EXPECT_TRUE(ReadCookieJar(folder.path() / "none.txt", kNow).missing);
    EXPECT_FALSE(ReadCookieJar(folder.path(), kNow).error.empty());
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
        {"yesterday", -1},
        {"Sun, 06 Nov 1994 25:49:37 GMT", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const auto value = ParseCookieDate(c.text);
        EXPECT_EQ(value.value_or(-1), c.value) << c.text;
    }
}

} // namespace
} // namespace kf
