// The real address from every kind of redirect answer, in its order of precedence.
#include "pages/RedirectAddress.h"

#include <gtest/gtest.h>

#include <string>

#include "text/Codepage.h"

namespace kf {
namespace {

// Absolute references of any scheme are returned untouched. A scheme-relative reference takes the
// base scheme. A reference starting with "/" replaces the path and query. Others resolve against
// the base directory with "." and ".." removed, and extra ".." segments stop at the root. A
// reference starting with "?" keeps the base path, and one starting with "#" keeps the path and
// query. The reference is trimmed first, and an empty one gives empty.
TEST(RedirectAddress, AbsoluteAddress)
{
    const std::string base = "http://www.baidu.com/link/dir/page?url=abc#top";
    const struct {
        const char* reference;
        const char* absolute;
    } cases[] = {
        {"https://real.example/x", "https://real.example/x"},
        {"HTTP://Real.example/", "HTTP://Real.example/"},
        {"//cdn.example/a", "http://cdn.example/a"},
        {"/root/b?q=1", "http://www.baidu.com/root/b?q=1"},
        {"other", "http://www.baidu.com/link/dir/other"},
        {"../up/./c", "http://www.baidu.com/link/up/c"},
        {"../../../../too-far", "http://www.baidu.com/too-far"},
        {"sub/", "http://www.baidu.com/link/dir/sub/"},
        {"..", "http://www.baidu.com/link/"},
        {"?other=1", "http://www.baidu.com/link/dir/page?other=1"},
        {"#frag", "http://www.baidu.com/link/dir/page?url=abc#frag"},
        {"  /trimmed  ", "http://www.baidu.com/trimmed"},
        {"ftp://files.example/", "ftp://files.example/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(AbsoluteAddress(base, c.reference), c.absolute);
    }
    // A base without a path acts as "/", and a query right after the host is dropped. A non-http
    // base or an empty base yields empty.
    EXPECT_EQ(AbsoluteAddress("http://host", "x"), "http://host/x");
    EXPECT_EQ(AbsoluteAddress("http://host?q", "/x"), "http://host/x");
    EXPECT_EQ(AbsoluteAddress("ftp://host/", "/x"), "");
    EXPECT_EQ(AbsoluteAddress("", "/x"), "");
}

// Traced through the cases, the precedence is: page markers, then Location on a 3xx status, then a
// script move, then a meta refresh. A candidate that is not a web address falls through to the
// next kind. Script addresses are not resolved against the link, so '/relative' fails while a
// relative Location resolves. Comments hide candidates, and an unended comment hides the rest.
// Character references are decoded. Tab, CR and LF are dropped, and blanks and other controls are
// percent-encoded.
TEST(RedirectAddress, EachAnswerInOrder)
{
    // The address the answer came from; relative and scheme-relative Locations resolve against it.
    const std::string link = "http://www.baidu.com/link?url=abc";
    const Text markers = Cp936("百度和网页<a href=\"http://marked.example/\">http://marked.example/</a>");
    const std::string replace = "<script>window.location.replace(\"http://script.example/r\")</script>";
    const std::string meta
        = "<noscript><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0;URL='http://meta.example/m'\"></noscript>";
    const struct {
        const char* name;
        int status;
        std::string location;
        std::string body;
        std::string address;
    } cases[] = {
        {"the markers come first", 302, "http://location.example/", markers + replace,
            "http://marked.example/"},
        {"then a 3xx Location", 302, "http://location.example/", replace + meta, "http://location.example/"},
        {"301, 303, 307 and 308 too", 307, "https://location.example/", "", "https://location.example/"},
        {"a relative Location", 302, "/moved?id=1", "", "http://www.baidu.com/moved?id=1"},
        {"a scheme-relative Location", 302, "//other.example/p", "", "http://other.example/p"},
        {"a Location outside a 3xx counts not", 200, "http://location.example/", "", ""},
        {"a Location that is no web address", 302, "javascript:void(0)", replace, "http://script.example/r"},
        {"location.replace", 200, "", replace + meta, "http://script.example/r"},
        {"location.replace in single quotes", 200, "", "location.replace( 'https://single.example/' );",
            "https://single.example/"},
        {"location.href", 200, "", "<script>location.href = \"http://href.example/\";</script>",
            "http://href.example/"},
        {"a comparison is no move", 200, "", "if (location.href == 'http://no.example/') {}", ""},
        {"window.location", 200, "", "<script>window.location='http://window.example/'</script>",
            "http://window.example/"},
        {"escaped slashes in a script string", 200, "", "location.replace(\"https:\\/\\/esc.example\\/a\")",
            "https://esc.example/a"},
        {"meta refresh", 200, "", meta, "http://meta.example/m"},
        {"meta refresh without quotes and with an entity", 200, "",
            "<meta http-equiv=refresh content=\"0; url=http://meta.example/?a=1&amp;b=2\">",
            "http://meta.example/?a=1&b=2"},
        {"a meta that is no refresh", 200, "", "<meta name=\"x\" content=\"0;URL=http://no.example/\">", ""},
        {"a script address that is no web address", 200, "", "location.replace('/relative')" + meta,
            "http://meta.example/m"},
        {"meta refresh whose content has no quotes, in a closed tag", 200, "",
            "<meta http-equiv=refresh content=0;url=http://x.example/ />", "http://x.example/"},
        {"meta refresh with a comma and no url=", 200, "",
            "<meta content='5, http://comma.example/a' http-equiv='REFRESH'>", "http://comma.example/a"},
        {"a refresh inside a comment counts not", 200, "",
            "<!-- <meta http-equiv=refresh content=\"0;url=http://old.example/\"> -->" + meta,
            "http://meta.example/m"},
        {"a script inside a comment counts not", 200, "",
            "<!-- location.replace('http://old.example/') -->" + meta, "http://meta.example/m"},
        {"a comment never ended hides the rest", 200, "", "<!-- " + replace, ""},
        {"a script hidden from old browsers still counts", 200, "",
            "<script><!--\nlocation.replace('http://hidden.example/')\n//--></script>",
            "http://hidden.example/"},
        {"a Location in upper case", 302, "HTTP://UPPER.example/A", "", "http://UPPER.example/A"},
        {"tab, CR and LF go, other controls are encoded", 200, "",
            "location.replace('http://c.example/a\tb\r\nc d\x1B"
            "e')",
            "http://c.example/abc%20d%1Be"},
        {"references to CR and LF in a refresh", 200, "",
            "<meta http-equiv=refresh content=\"0;url=http://r.example/a&#13;&#10;Set-Cookie: x\">",
            "http://r.example/aSet-Cookie:%20x"},
        {"nothing", 200, "", "<html><body>nothing here</body></html>", ""},
        {"unterminated quote", 200, "", "location.replace(\"http://cut.example/", ""},
        {"empty answer", 0, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RealAddressFromRedirect(link, c.status, c.location, c.body), c.address);
    }
}

// Builds about 920,000 bytes: 20000 copies of a 46-byte run of openers that never complete a
// script move or a refresh. No candidate forms, so the result must be empty.
TEST(RedirectAddress, LongHostileBodyEndsWithoutAnAddress)
{
    std::string body;
    for (int i = 0; i < 20000; ++i) {
        body += "location.replace(<meta http-equiv=refresh url=";
    }
    EXPECT_EQ(RealAddressFromRedirect("http://e/", 200, "", body), "");
}

} // namespace
} // namespace kf
