// The web address type on addresses that parsers read differently: what curl connects to is
// what the value holds, and an address curl refuses is none.
#include "http/WebAddress.h"

#include <gtest/gtest.h>

#include "http/CookieRules.h"

namespace kf {
namespace {

TEST(WebAddress, HardAddresses)
{
    const struct {
        const char* address;
        bool valid;
        const char* host;
        int port;
        const char* path;
        const char* query;
    } cases[] = {
        {"https://www.baidu.com/s?wd=a", true, "www.baidu.com", 443, "/s", "wd=a"},
        // Upper case and a trailing dot: one host.
        {"HTTP://WWW.Baidu.COM./S?WD=A", true, "www.baidu.com", 80, "/S", "WD=A"},
        {"http://www.baidu.com..", true, "www.baidu.com", 80, "/", ""},
        // Ports: the scheme's own when none is named; out of range is no address.
        {"http://a.example:8080", true, "a.example", 8080, "/", ""},
        {"https://a.example:/x", true, "a.example", 443, "/x", ""},
        {"https://a.example:0/", false, "", 0, "", ""},
        {"https://a.example:65536/", false, "", 0, "", ""},
        {"http://a.example:8o/", false, "", 0, "", ""},
        // User information: the host is what follows the last part curl takes as it.
        {"http://user:pw@www.sogou.com/antispider", true, "www.sogou.com", 80, "/antispider", ""},
        {"http://www.sogou.com@evil.example/antispider", true, "evil.example", 80, "/antispider", ""},
        // A backslash before "@": a browser goes to the first host, curl to the second; none.
        {"http://evil.example\\@www.baidu.com/", false, "", 0, "", ""},
        {"http:\\\\evil.example\\x", false, "", 0, "", ""},
        // Percent-encoded host bytes are the host curl connects to.
        {"http://%77ww.baidu.com/s", true, "www.baidu.com", 80, "/s", ""},
        // IPv6 and numeric IPv4 forms.
        {"http://[::1]:8123/s", true, "[::1]", 8123, "/s", ""},
        {"http://[::FFFF:127.0.0.1]/", true, "[::ffff:127.0.0.1]", 80, "/", ""},
        {"http://0x7f.1/", true, "127.0.0.1", 80, "/", ""},
        {"http://[::1/", false, "", 0, "", ""},
        // A path that looks like a host, and a fragment that looks like a path.
        {"http://evil.example/www.baidu.com/static/captcha/", true, "evil.example", 80,
            "/www.baidu.com/static/captcha/", ""},
        {"http://evil.example#@www.baidu.com/", true, "evil.example", 80, "/", ""},
        {"http://evil.example?@www.baidu.com/", true, "evil.example", 80, "/", "@www.baidu.com/"},
        // Blanks in the path are sent encoded.
        {"http://a.example/a b", true, "a.example", 80, "/a%20b", ""},
        // Other schemes, no scheme, no host.
        {"javascript:alert(1)", false, "", 0, "", ""},
        {"file:///etc/passwd", false, "", 0, "", ""},
        {"data:text/html,hi", false, "", 0, "", ""},
        {"ftp://a.example/", false, "", 0, "", ""},
        {"www.baidu.com/s", false, "", 0, "", ""},
        {"/link?url=x", false, "", 0, "", ""},
        {"//www.baidu.com/link", false, "", 0, "", ""},
        {"http://", false, "", 0, "", ""},
        {"", false, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<WebAddress> parsed = ParseWebAddress(c.address);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            EXPECT_EQ(parsed->host, c.host);
            EXPECT_EQ(parsed->port, c.port);
            EXPECT_EQ(parsed->path, c.path);
            EXPECT_EQ(parsed->query, c.query);
        }
    }
}

TEST(WebAddress, NulBytesAndOriginForms)
{
    EXPECT_FALSE(ParseWebAddress(std::string_view("http://a.example\0.evil/", 23)));
    const std::optional<WebAddress> parsed = ParseWebAddress("HTTPS://A.Example:443/x?y");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Origin(), "https://a.example:443");
    EXPECT_EQ(parsed->Base(), "https://a.example");
    EXPECT_EQ(ParseWebAddress("http://a.example:81")->Base(), "http://a.example:81");
    EXPECT_TRUE(
        SameOrigin(*ParseWebAddress("http://A.example./"), *ParseWebAddress("http://a.example:80/x")));
    EXPECT_FALSE(SameOrigin(*ParseWebAddress("http://a.example/"), *ParseWebAddress("https://a.example/")));
}

TEST(WebAddress, CookieTargetsAreTheHostCurlConnectsTo)
{
    const struct {
        const char* address;
        const char* host; // empty: no target
    } cases[] = {
        {"https://WWW.Baidu.COM./s", "www.baidu.com"},
        {"http://%77ww.baidu.com/", "www.baidu.com"},
        {"http://[::1]:8/", "[::1]"},
        {"http://user@www.baidu.com/", ""},
        {"http://evil.example\\@www.baidu.com/", ""},
        {"javascript:document.cookie", ""},
        {"www.baidu.com", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<CookieTarget> target = CookieTargetOf(c.address);
        EXPECT_EQ(target ? target->host : std::string(), c.host);
    }
}

} // namespace
} // namespace kf
