// Tests of the version check against loopback servers, with recording message box and browser.
#include "startup/UpdateCheck.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/HttpRequest.h"
#include "startup/StartupAddresses.h"
#include "startup/StartupTexts.h"
#include "support/HttplibServer.h"
#include "support/LoopbackListener.h"
#include "support/RecordingServices.h"
#include "support/ScriptedServer.h"
#include "text/Base64.h"
#include "text/Codepage.h"

namespace {

using kf::Text;

using kf::test::HttplibServer;
using kf::test::RecordingMessageBox;
using kf::test::RecordingShell;

// A web server on 127.0.0.1 that answers every GET of /version.html with `body`.
std::unique_ptr<HttplibServer> VersionServer(std::string body)
{
    // The body is moved into the outer lambda and copied into the handler, so the server owns its
    // own copy for as long as it runs.
    return std::make_unique<HttplibServer>([body = std::move(body)](httplib::Server& server) {
        server.Get("/version.html", [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "text/html");
        });
    });
}

// Sets an environment variable for the lifetime of this object.
class ScopedEnvironment {
public:
    // Any earlier value is saved before it is overwritten, so nested objects restore in reverse
    // order of construction.
    ScopedEnvironment(const char* name, const std::string& value)
        : name_(name)
    {
        // The getenv result is copied at once, because a later setenv may invalidate the pointer
        // it returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // The saved value is put back, or the variable is removed if there was none, so a variable set
    // for one test does not leak into the next.
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // The name is kept as a pointer, so it must outlive the object; every use here passes a string
    // literal.
    const char* name_;
    // Empty when the variable was unset, which differs from a variable set to an empty string.
    std::optional<std::string> old_;
};

std::string ReadSiteFile(const char* name)
{
    std::ifstream in(std::string(KF_TEST_SOURCE_DIR) + "/site/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The home page is only handed to the recording shell and compared; it is never fetched.
constexpr char homePage[] = "http://127.0.0.1:9/home.html";

// ends counts calls of the end callback, which a new version triggers once after its message box.
struct Outcome {
    kf::UpdateCheckResult result;
    RecordingMessageBox box;
    RecordingShell shell;
    int ends = 0;
};

// Runs the check with recording seams; `fetch` empty means the check's own fetch.
void RunCheck(Outcome& outcome, kf::VersionPageFetch fetch = {})
{
    // The home page variable is set for each check, so ExpectOutcome can compare the opened
    // address with homePage.
    ScopedEnvironment home("KESTRELFIND_HOME_URL", homePage);
    // The seams are, in order: box, shell, end callback and fetch, with the last one left empty.
    outcome.result = kf::CheckForUpdate(
        {outcome.box, outcome.shell, [&outcome] { ++outcome.ends; }, std::move(fetch), {}});
}

void ExpectOutcome(const Outcome& outcome, kf::UpdateCheckResult expected)
{
    EXPECT_EQ(outcome.result, expected);
    // The home page is opened whenever the version page was fetched, and only then.
    if (expected == kf::UpdateCheckResult::Unreachable) {
        EXPECT_TRUE(outcome.shell.Opened().empty());
    } else {
        EXPECT_EQ(outcome.shell.Opened(), std::vector<Text> {homePage});
    }
    const auto boxes = outcome.box.Boxes();
    if (expected == kf::UpdateCheckResult::NewVersion) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, kf::NewVersionTitle());
        EXPECT_EQ(boxes[0].message, kf::NewVersionMessage());
        // A new version shows exactly one box with the exact title and message, then ends start-up
        // once.
        EXPECT_EQ(outcome.ends, 1);
    } else {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(outcome.ends, 0);
    }
}

TEST(UpdateCheckTest, ThePageServedDecidesWhetherStartUpGoesOn)
{
    using R = kf::UpdateCheckResult;
    struct Case {
        const char* name;
        std::string page;
        R expected;
    };
    // The version is the text between the first pair of markers, matched in any case. Only an
    // exact 1.0 is current, so blanks around it make another version. An empty span, a missing end
    // marker or a zero byte that ends the page text before the end marker all name none.
    const Case cases[] = {
        {"marked 1.0", "-kqzt1.0kqzt-", R::Current},
        {"our own version page", ReadSiteFile("version.html"), R::Current},
        {"marked 1.0 within text", "<p>版本 -kqzt1.0kqzt- 下载</p>", R::Current},
        {"upper-case markers", "-KQZT1.0KQZT-", R::Current},
        {"mixed-case markers", "-Kqzt1.0kQZT-", R::Current},
        {"two versions, 1.0 first", "-kqzt1.0kqzt- -kqzt2.0kqzt-", R::Current},
        {"two versions, 1.0 second", "-kqzt2.0kqzt- -kqzt1.0kqzt-", R::NewVersion},
        {"swapped markers", "kqzt-1.0-kqzt", R::NoVersion},
        {"leading blank", "-kqzt 1.0kqzt-", R::NewVersion},
        {"trailing blank", "-kqzt1.0 kqzt-", R::NewVersion},
        {"another version", "-kqzt1.1kqzt-", R::NewVersion},
        {"nothing marked", "<html>no version here</html>", R::NoVersion},
        {"empty between markers", "-kqztkqzt-", R::NoVersion},
        {"no end marker", "-kqzt1.0", R::NoVersion},
        {"zero byte before the end marker", std::string("-kqzt1.0\0kqzt-", 14), R::NoVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and address variable, and both stay alive until after the
        // check.
        const auto server = VersionServer(c.page);
        ScopedEnvironment version("KESTRELFIND_VERSION_URL", server->Base() + "/version.html");
        Outcome outcome;

        RunCheck(outcome);

        ExpectOutcome(outcome, c.expected);
    }
}

TEST(UpdateCheckTest, APageThatCannotBeFetchedAnnouncesNothing)
{
    {
        SCOPED_TRACE("no server at all");
        // Taking a port and releasing it gives an address where a connection is refused at once.
        ScopedEnvironment version("KESTRELFIND_VERSION_URL",
            "http://127.0.0.1:" + std::to_string(kf::test::ClosedLoopbackPort()) + "/version.html");
        Outcome outcome;
        RunCheck(outcome);
        ExpectOutcome(outcome, kf::UpdateCheckResult::Unreachable);
    }
    {
        // The server answered (status 200): an empty page names no version, so it announces
        // nothing; the home page opens as after a current version.
        SCOPED_TRACE("empty body");
        const auto server = VersionServer("");
        ScopedEnvironment version("KESTRELFIND_VERSION_URL", server->Base() + "/version.html");
        Outcome outcome;
        RunCheck(outcome);
        ExpectOutcome(outcome, kf::UpdateCheckResult::NoVersion);
    }
    {
        SCOPED_TRACE("a server that never answers");
        const kf::test::LoopbackListener silent; // takes connections into its backlog, never answers
        ASSERT_GT(silent.Port(), 0);
        ScopedEnvironment version(
            "KESTRELFIND_VERSION_URL", "http://127.0.0.1:" + std::to_string(silent.Port()) + "/version.html");
        kf::Bytes fetched;
        Text fetchedAddress;
        Outcome outcome;
        // The real request, with a short time-out instead of the 60 s default.
        RunCheck(outcome, [&](Text& address) {
            fetchedAddress = address;
            kf::HttpOptions options;
            options.timeoutSeconds = 0.3;
            // When the time-out passes, HttpRequest returns its time-out text rather than empty
            // bytes. The check must recognise that text as no page.
            fetched = kf::HttpRequest(address, options);
            return fetched;
        });
        EXPECT_EQ(fetchedAddress, "http://127.0.0.1:" + std::to_string(silent.Port()) + "/version.html");
        EXPECT_FALSE(fetched.empty()) << "the request should end with its time-out text";
        ExpectOutcome(outcome, kf::UpdateCheckResult::Unreachable);
    }
}

// A page that did not arrive whole says nothing, whatever its first bytes seem to say.
TEST(UpdateCheckTest, APageCutOffOrTimedOutIsNoPage)
{
    // Each answer is sent and the connection closed. The first two promise 500 bytes and deliver
    // far fewer, and the third stops inside the header block.
    const struct {
        const char* name;
        std::string answer;
    } cut[] = {
        {"cut after a new version", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<p>-kqzt2.0kqzt-</p>"},
        {"cut after our version", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<p>-kqzt1.0kqzt-</p>"},
        {"cut in the header block", "HTTP/1.1 200 OK\r\nContent-Len"},
    };
    for (const auto& c : cut) {
        SCOPED_TRACE(c.name);
        kf::test::ScriptedServer server(kf::test::scripts::SendAndClose(c.answer));
        ScopedEnvironment version("KESTRELFIND_VERSION_URL", server.Base() + "/version.html");
        Outcome outcome;
        RunCheck(outcome); // the check's own fetch
        ExpectOutcome(outcome, kf::UpdateCheckResult::Unreachable);
    }
    {
        SCOPED_TRACE("silent past the time-out");
        const kf::test::LoopbackListener silent; // takes connections into its backlog, never answers
        ASSERT_GT(silent.Port(), 0);
        ScopedEnvironment version(
            "KESTRELFIND_VERSION_URL", "http://127.0.0.1:" + std::to_string(silent.Port()) + "/version.html");
        Outcome outcome;
        // FetchVersionPage with a 300 ms limit gives up on the silent listener, and the check
        // treats its result as no page.
        RunCheck(outcome,
            [](Text& address) { return kf::FetchVersionPage(address, std::chrono::milliseconds(300)); });
        ExpectOutcome(outcome, kf::UpdateCheckResult::Unreachable);
    }
    {
        SCOPED_TRACE("a whole page through the same fetch");
        const auto server = VersionServer("-kqzt2.0kqzt-");
        // The address is captured, and the fetch ignores the one the check passes in, since no
        // address variable is set in this block.
        const Text address = server->Base() + "/version.html";
        Outcome outcome;
        RunCheck(
            outcome, [&address](Text&) { return kf::FetchVersionPage(address, std::chrono::seconds(10)); });
        ExpectOutcome(outcome, kf::UpdateCheckResult::NewVersion);
    }
}

TEST(UpdateCheckTest, OnlyEmptyBytesAndTheTimeOutTextCountAsNoPage)
{
    // The time-out text is built here in Cp936 bytes, independently of HttpTimeoutMessage, and
    // IsUnfetchedPage must recognise it.
    const Text timeout = kf::Cp936(
        "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。");
    // The check compares only bodies that begin as the time-out text does, with a non-ASCII byte.
    ASSERT_GE(static_cast<unsigned char>(kf::HttpTimeoutMessage().front()), 0x80);
    // Empty bytes and the exact time-out text are the only pages that count as unfetched.
    EXPECT_TRUE(kf::IsUnfetchedPage({}));
    EXPECT_TRUE(kf::IsUnfetchedPage(kf::BytesFromText(timeout)));
    // Any change makes the text a page: a trailing blank, a leading blank, or dropping its first
    // two-byte character.
    EXPECT_FALSE(kf::IsUnfetchedPage(kf::BytesFromText(timeout + " ")));
    EXPECT_FALSE(kf::IsUnfetchedPage(kf::BytesFromText("-kqzt1.1kqzt-")));
    EXPECT_FALSE(kf::IsUnfetchedPage(kf::Bytes {0})); // a page of one zero byte is an empty page text
    EXPECT_FALSE(kf::IsUnfetchedPage(kf::BytesFromText(" " + timeout)));
    EXPECT_FALSE(kf::IsUnfetchedPage(kf::BytesFromText(timeout.substr(2))));

    // A page of just a zero byte is an answer without a marked version: nothing is announced.
    Outcome outcome;
    // The page text ends at the zero byte, so 'x' is never looked at and no version is found,
    // although the page was fetched.
    RunCheck(outcome, [](Text&) { return kf::Bytes {0, 'x'}; });
    ExpectOutcome(outcome, kf::UpdateCheckResult::NoVersion);
}

TEST(UpdateCheckTest, TheStoredAddressDecodesToTheConfiguredOne)
{
    const std::string stored = kf::EncodedVersionAddress;
    // The stored address uses only the Base64 alphabet and padding.
    EXPECT_EQ(stored.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos);
    // The configured address never appears in plain form in the stored string.
    EXPECT_EQ(stored.find(KF_CONFIGURED_VERSION_URL), std::string::npos);
    EXPECT_EQ(kf::DecodeLayeredText(stored), KF_CONFIGURED_VERSION_URL);

    ::unsetenv("KESTRELFIND_VERSION_URL");
    ::unsetenv("KESTRELFIND_HOME_URL");
    // With both variables unset, the configured addresses are used.
    EXPECT_EQ(kf::VersionPageAddress(), KF_CONFIGURED_VERSION_URL);
    EXPECT_EQ(kf::HomePageAddress(), KF_CONFIGURED_HOME_URL);
    {
        ScopedEnvironment version("KESTRELFIND_VERSION_URL", "http://127.0.0.1:8123/v.html");
        ScopedEnvironment home("KESTRELFIND_HOME_URL", "http://127.0.0.1:8123/");
        EXPECT_EQ(kf::VersionPageAddress(), "http://127.0.0.1:8123/v.html");
        EXPECT_EQ(kf::HomePageAddress(), "http://127.0.0.1:8123/");
    }
    {
        // A variable set to an empty string counts as unset.
        ScopedEnvironment version("KESTRELFIND_VERSION_URL", "");
        EXPECT_EQ(kf::VersionPageAddress(), KF_CONFIGURED_VERSION_URL)
            << "an empty variable replaces nothing";
    }
}

TEST(UpdateCheckTest, TheCheckFetchesTheDecodedAddressWhenNoVariableIsSet)
{
    ::unsetenv("KESTRELFIND_VERSION_URL");
    Text fetchedAddress;
    Outcome outcome;
    // The fetch receives the address the check chose. Recording it shows that the decoded address
    // is used.
    RunCheck(outcome, [&](Text& address) {
        fetchedAddress = address;
        return kf::BytesFromText("-kqzt1.0kqzt-");
    });
    EXPECT_EQ(fetchedAddress, KF_CONFIGURED_VERSION_URL);
    ExpectOutcome(outcome, kf::UpdateCheckResult::Current);
}

TEST(UpdateCheckTest, TheMessageAndTitleAreTheirExactCp936Bytes)
{
    const Text message = kf::NewVersionMessage();
    // The message is two words padded with blanks: 10 + 17 + 4 + 25 = 56 bytes.
    ASSERT_EQ(message.size(), 56u);
    EXPECT_EQ(message.substr(0, 10), "\xB7\xA2\xCF\xD6\xD0\xC2\xB0\xE6\xB1\xBE"); // 发现新版本
    EXPECT_EQ(message.substr(10, 17), std::string(17, ' '));
    EXPECT_EQ(message.substr(27, 4), "\xCF\xC2\xD4\xD8"); // 下载
    EXPECT_EQ(message.substr(31), std::string(25, ' '));
    EXPECT_EQ(kf::NewVersionTitle(), "\xCE\xC2\xDC\xB0\xCC\xE1\xD0\xD1\xA3\xBA"); // 温馨提醒：
}

} // namespace
