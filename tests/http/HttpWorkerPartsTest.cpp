// The pure pieces of the worker: the request-target encoding, the completed header text, the
// user agent and the reading of received cookies.
#include <gtest/gtest.h>

#include "http/HttpWorker.h"
#include "text/Codepage.h"

namespace kf {
namespace {

// The cases show which bytes EncodeRequestTarget rewrites. Unreserved and reserved characters, and
// an existing "%41", pass unchanged. Blank, "#", the characters of the fourth case, control bytes
// and 0x7F become "%" plus two upper-case hex digits. Because "#" is encoded, a fragment stays
// inside the query. A double-byte character is escaped byte by byte, giving two escapes.
TEST(HttpWorkerParts, EncodesOnlyWhatMayNotStandInAQuery)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"/", "/"},
        {"/s?wd=a b#c&d=1", "/s?wd=a%20b%23c&d=1"},
        {"/a-._~!$&'()*+,;=:@/?%41", "/a-._~!$&'()*+,;=:@/?%41"},
        {"/\"<>[]\\^`{|}", "/%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
        {"/\t\r\n\x7f", "/%09%0D%0A%7F"},
        {"/" + Cp936("中"), "/%D6%D0"},
    };
    // SCOPED_TRACE tags each failure with its input, because every case runs inside one test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(EncodeRequestTarget(c.in), c.out);
    }
}

// Traced through the cases: the Accept line is added unless "accept" appears anywhere in the given
// headers, in any case. "RefererNo", in any case, suppresses the Referer line, but only the
// exact-case form is cut from the text. Accept-Language is always added. A POST with a non-zero
// body adds Content-Type, plus Content-Length unless the headers carry their own. Any non-empty
// cookie text, even blanks, adds a Cookie line and a closing empty line.
TEST(HttpWorkerParts, CompletesTheHeaderText)
{
    // The exact Accept line the function emits, reused by most expected texts.
    const std::string accept
        = "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
          "application/x-shockwave-flash, "
          "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
    const std::string address = "http://h/p";
    const struct {
        const char* name;
        std::string headers;
        bool post;
        // The body size only counts when post is true: the "GET body ignored" case passes 7 and
        // gets no length line.
        std::size_t bodySize;
        std::string cookies;
        std::string expected;
    } cases[] = {
        {"GET", "", false, 0, "", accept + "Referer: http://h/p\r\nAccept-Language: zh-cn\r\n"},
        {"accept anywhere, any case", "X-Note: ACCEPTED\r\n", false, 0, "",
            "X-Note: ACCEPTED\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n"},
        {"RefererNo removed in exact case only", "x: refererno\r\n", false, 0, "",
            "x: refererno\r\n" + accept + "Accept-Language: zh-cn\r\n"},
        {"RefererNo removed", "RefererNo", false, 0, "", accept + "Accept-Language: zh-cn\r\n"},
        {"GET body ignored", "", false, 7, "", accept + "Referer: http://h/p\r\nAccept-Language: zh-cn\r\n"},
        {"POST 5 bytes", "", true, 5, "",
            accept
                + "Referer: http://h/p\r\nAccept-Language: zh-cn\r\nContent-Type: "
                  "application/x-www-form-urlencoded\r\n"
                  "Content-Length: 5\r\n"},
        {"POST own length", "Content-Length: 9\r\n", true, 5, "",
            "Content-Length: 9\r\n" + accept
                + "Referer: http://h/p\r\nAccept-Language: zh-cn\r\nContent-Type: "
                  "application/x-www-form-urlencoded\r\n"},
        {"POST empty", "", true, 0, "", accept + "Referer: http://h/p\r\nAccept-Language: zh-cn\r\n"},
        {"cookies", "", false, 0, "a=1",
            accept + "Referer: http://h/p\r\nAccept-Language: zh-cn\r\nCookie: a=1\r\n\r\n"},
        {"blank cookies untrimmed", "", false, 0, "  ",
            accept + "Referer: http://h/p\r\nAccept-Language: zh-cn\r\nCookie:   \r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompleteHeaderText(c.headers, address, c.post, c.bodySize, c.cookies), c.expected);
    }
    // No line comes from the address or the cookies: their line ends are dropped.
    EXPECT_EQ(CompleteHeaderText("", "http://h/p\r\nX-Injected: 1\n", false, 0, "a=1\r\nX-Other: 2\r"),
        accept
            + "Referer: http://h/pX-Injected: 1\r\nAccept-Language: zh-cn\r\nCookie: a=1X-Other: 2\r\n\r\n");
}

// An empty header text gives the default agent. Otherwise the value of a User-Agent header is
// used, matched in any case and trimmed of surrounding blanks. A header with no CR LF after it
// yields an empty string, not the default.
TEST(HttpWorkerParts, UserAgentRule)
{
    EXPECT_EQ(UserAgentFor(""), kDefaultUserAgent);
    EXPECT_EQ(UserAgentFor("User-Agent: Tool/1\r\n"), "Tool/1");
    EXPECT_EQ(UserAgentFor("X: 1\r\nuser-agent:  Tool/2  \r\n"), "Tool/2");
    EXPECT_EQ(UserAgentFor("User-Agent: Tool/1"), ""); // no CR LF after it
}

TEST(HttpWorkerParts, PlansTheExchangeFromTheAddress)
{
    const struct {
        std::string address, cookies;
        bool followWanted;
        std::string proxy;
        bool valid, secure;
        std::string url;
        bool follow, ownCookies, useProxy;
    } cases[] = {
        {"http://Host1:8080/a b?x=1#f", "", true, "", true, false, "http://host1:8080/a%20b?x=1%23f", true,
            false, false},
        // TLS only for an address that begins with https:// (any case); its own port is used.
        {"http://host1/?u=https://host2", "", false, "", true, false, "http://host1:80/?u=https://host2",
            false, false, false},
        {"https://host1/x", "a=1", false, "p:1", true, true, "https://host1:443/x", false, false, false},
        {"HTTPS://Host1:8443/x", "", true, "", true, true, "https://host1:8443/x", true, false, false},
        {"HTTP://host1/x", "", false, "", true, false, "http://host1:80/x", false, false, false},
        {"http://host1:/x", "a=1", false, "p:1", true, false, "http://host1:80/x", false, true, true},
        {"http://host1", "  ", true, "", true, false, "http://host1:80/", true, false, false},
        {"http://host1:99999/", "", true, "", false, false, "", true, false, false},
        {"http://user@host1/", "", true, "", false, false, "", true, false, false},
        {"http://ho st/", "", true, "", false, false, "", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const ExchangePlan plan = PlanExchange(c.address, c.cookies, c.followWanted, c.proxy);
        EXPECT_EQ(plan.valid, c.valid);
        EXPECT_EQ(plan.secure, c.secure);
        EXPECT_EQ(plan.url, c.url);
        EXPECT_EQ(plan.follow, c.follow);
        EXPECT_EQ(plan.ownCookies, c.ownCookies);
        EXPECT_EQ(plan.useProxy, c.useProxy);
    }
}

// Every Set-Cookie header, matched in any case, becomes one entry. Its name is the text before the
// first "=", and its data is the rest, attributes included. A value without "=" gets an empty name
// and keeps the whole value as data. Other headers are skipped.
TEST(HttpWorkerParts, ReadsReceivedCookies)
{
    std::vector<ReceivedCookie> cookies;
    const Text text = ReadReceivedCookies(
        "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nset-cookie: b=2\r\nX: y\r\nSet-Cookie: noequals\r\n",
        &cookies);
    EXPECT_EQ(text, "a=1;;;");
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_EQ(cookies[0].name, "a");
    EXPECT_EQ(cookies[0].data, "1; path=/");
    EXPECT_EQ(cookies[1].name, "b");
    EXPECT_EQ(cookies[1].data, "2");
    EXPECT_EQ(cookies[2].name, "");
    EXPECT_EQ(cookies[2].data, "noequals");
    // A response without Set-Cookie gives empty text, and a null vector is accepted.
    EXPECT_EQ(ReadReceivedCookies("HTTP/1.1 200 OK\r\n", nullptr), "");
}

} // namespace
} // namespace kf
