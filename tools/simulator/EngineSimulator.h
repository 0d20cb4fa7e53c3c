// A loopback web server that answers like the search engines, each on its own paths of one port:
// 百度's result pages under /s in each form it has served, its redirect answers under /link and its
// check under /static/captcha/; 必应's under /search, its click-through links under /ck/a and its
// check under /turing/captcha/; 搜狗's under /web, its links under /link?url= and its check under
// /antispider/; plus a version page and a home page.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ContentCoding.h"

namespace httplib {
class Server;
struct Request;
} // namespace httplib

namespace kf::sim {

// The forms of the result page.
enum class PageStyle {
    Patterns, // the early layout that the title and link patterns read (lines end in LF)
    PatternsCrLf, // the same with every line ending in CR LF
    Headings2016, // the 2016 to 2020 layout: headings with data-click, CR LF parts, no data-nolog anchor
    Blocks2021, // the 2021-on layout: the real address in each block's mu (every fourth has none)
};

// How a result's link answers.
enum class RedirectStyle {
    MarkerPage, // 200, a page with the address markers
    Status302, // 302 with the real address in Location
    ScriptPage, // 200, a page that moves on by location.replace, with a meta refresh in noscript
};

// What a result-page request gets instead of a page of results.
enum class PageOutcome {
    Results,
    Verification, // 200, the engine's verification page
    CaptchaRedirect, // 302 to /static/captcha/..., which serves the verification page
    Http503,
    Http404,
    Http414, // the request's address is too long for the server
    Http431, // the request's header fields are too large for the server
    Unrecognised, // 200, an unrelated page
    EmptyBody, // 200 with nothing in it
    // 302 to /static/captcha/...?backurl=<the search's address> until the request carries the
    // pass cookie (kCheckPassCookie); the check page's button sets it and goes back. Then results.
    CheckLoop,
    CheckLoopSelfPressing, // the same, with a check page that presses its button after a moment
    // The same, self-pressing, with the other common pass shape: the button leads to
    // /pass?backurl=..., whose answer sets the pass cookie and redirects to the search.
    CheckLoopPassAddress,
    // 必应's check in place of its results, at the search's own address, until the request carries
    // the pass cookie: its page sets the cookie after a moment and loads itself again. The other
    // engines answer with their verification page.
    CheckInPlace,
    // 302 to the engine's check path on another host (localhost at the simulator's port): a page
    // redirect off the engine's domain, which is never the engine's check.
    ForeignCheck,
};

// The cookie the simulator's check page sets, and what a request carries once it is passed.
inline constexpr std::string_view kCheckPassCookie = "kf_check_pass";
inline constexpr std::string_view kCheckPassValue = "passed";

struct SimulatorOptions {
    // Milliseconds every answer waits before it is sent.
    int delayMs = 0;
    // Number of results of every keyword; without it the number follows from the keyword.
    std::optional<std::int64_t> total;
    // Result numbers (from 1) whose redirect page lacks the address markers.
    std::set<std::int64_t> unresolvedResults;
    // The choices below hold unless the keyword names another with a word of its own (see
    // ChoicesFor).
    PageStyle style = PageStyle::Patterns;
    RedirectStyle redirect = RedirectStyle::MarkerPage;
    PageOutcome outcome = PageOutcome::Results;
    // False: the keyword's outcome words ("@captcha", ...) are ignored, as by an engine that answers
    // every search while another asks for its check.
    bool outcomeWords = true;
    // pn is the offset of the page's first result (0, rn, 2rn, ...); false reads it as a page counter.
    bool pnIsOffset = true;
    // The coding of every answer's body, from the request's Accept-Encoding as a web server picks it.
    Compression compression = Compression::ServerChoice;
};

// The choices of one request: the options, overridden by words of the keyword (any letter case):
// "@patterns", "@crlf", "@2016", "@2021" choose the form; "@markers", "@302", "@script" the
// redirect answer; "@verify", "@captcha", "@503", "@404", "@414", "@431", "@unknown", "@blank", "@check",
// "@checkauto", "@checkpass" the outcome.
struct Choices {
    PageStyle style = PageStyle::Patterns;
    RedirectStyle redirect = RedirectStyle::MarkerPage;
    PageOutcome outcome = PageOutcome::Results;
};
Choices ChoicesFor(std::string_view keyword, const SimulatorOptions& options);

// --- The pages, as pure functions (UTF-8 for the result page, cp936 for the redirect page) ---

// Results for a keyword (cp936 bytes as they arrive): 0 for "none" and "empty" in any letter case
// (besides words that begin with "@"),
// else the fixed total when one is given, else a number from 1 to 500 derived from the keyword.
std::int64_t ResultTotal(std::string_view keyword, const std::optional<std::int64_t>& fixedTotal);
// "site:<domain> <keyword>" split into its two parts; the domain is limited to host characters.
struct Query {
    std::string domain;
    std::string keyword;
};
Query SplitQuery(std::string_view wd);
// The address a result's redirect page leads to: "http://<domain>/result/<number>.html".
std::string RealAddress(std::string_view domain, std::int64_t number);
// The address a result page gives for result `number`: RealAddress, except when the keyword holds
// "@badlinks", where results 1, 2, 3 and 5 name a javascript:, a file:, a data: and a 70,000-byte
// address.
std::string PageRealAddress(const Query& query, std::int64_t number);
// The title a result shows once the page is cleaned and its <em> tags are gone (UTF-8).
std::string ShownTitle(std::string_view keywordUtf8, std::int64_t number);
// The title the heading forms show: tags gone, entities decoded, blanks folded (UTF-8).
std::string HeadingTitle(std::string_view keywordUtf8, std::int64_t number);
// Whether a result of the 2021 form carries its real address in mu (every fourth does not).
bool CarriesRealAddress(std::int64_t number);
// Result numbers pn * rn + 1 .. pn * rn + rn, cut at the total; none for a negative page.
struct PageRange {
    std::int64_t first = 0; // number of the first result on the page, from 1
    std::int64_t count = 0;
};
PageRange ResultsOnPage(std::int64_t total, std::int64_t pn, std::int64_t rn);
// Result numbers offset + 1 .. offset + rn, cut at the total; none for a negative offset.
PageRange ResultsAtOffset(std::int64_t total, std::int64_t offset, std::int64_t rn);
// A whole result page in the form the request chooses; `self` is "host:port" that the links point
// back to. pn is read as the options say (page counter or offset).
std::string ResultPage(std::string_view self, std::string_view wd, std::int64_t pn, std::int64_t rn,
    const SimulatorOptions& options);
// The redirect page of result `number`; without markers when the number is unresolved.
std::string RedirectPage(std::string_view domain, std::int64_t number, const SimulatorOptions& options);
// The page that moves on to result `number`'s address by script, with a meta refresh for
// browsers without script; without an address when the number is unresolved (UTF-8).
std::string ScriptRedirectPage(std::string_view domain, std::int64_t number, const SimulatorOptions& options);
// 必应's check in place of its results that passes itself: the pass cookie, then the same page again.
std::string BingCheckInPlacePage();
// The engine's verification page and an unrelated page (UTF-8).
std::string VerificationPage();
// The check page of the check loop: a button that sets the pass cookie and goes back to the page's
// backurl; `selfPressing` presses it after a moment (UTF-8).
std::string CheckLoopPage(bool selfPressing);
// The check page in its other shapes: `passAddress` sends the button to /pass?backurl=... (the
// answer there sets the cookie); a non-empty `helpAddress` adds a help link there, which a
// self-pressing page follows first (a link of another host, which must not end the check).
struct CheckPageShape {
    bool selfPressing = false;
    bool passAddress = false;
    std::string helpAddress;
};
std::string CheckLoopPage(const CheckPageShape& shape);
// Whether a Cookie header holds the pass cookie.
bool CarriesCheckPass(std::string_view cookieHeader);
// A value percent-encoded for a query: unreserved characters as they are, others as "%XX".
std::string PercentEncode(std::string_view value);
std::string UnrecognisedPage();

// The outcomes of a check loop.
bool IsCheckLoop(PageOutcome outcome);

// The engine's check path `path` on localhost at the port of `self` ("127.0.0.1:port").
std::string ForeignCheckAddress(std::string_view self, std::string_view path);
// The check's address of a check loop at `path`, with the choices of its page and the way back
// (`back`, percent-encoded, as the query's `backName`).
std::string CheckLoopAddress(std::string_view self, std::string_view path, PageOutcome outcome,
    std::string_view backName, std::string_view back);

// --- 必应 (BingWorld.cpp) and 搜狗 (SogouWorld.cpp) ---

// 必应's most results a page.
inline constexpr std::int64_t kBingMaxCount = 50;
// 必应's result page for q (cp936, "site:<domain> <keyword>"), results first .. first + count - 1
// (from 1; count at most kBingMaxCount); a first past the last result gives the last page again, as
// the engine does. Odd results put the anchor inside the h2, even ones wrap the h2 in it; every
// third result's link is a click-through link (/ck/a?...&u=a1<base64url>), the others the real
// address itself (UTF-8).
std::string BingResultPage(std::string_view self, std::string_view q, std::int64_t first, std::int64_t count,
    const SimulatorOptions& options);
// 必应's check as it shows it in place of the results (UTF-8).
std::string BingCheckPage();
// `text` in base64url without padding.
std::string Base64Url(std::string_view text);

// 搜狗's most results a page.
inline constexpr std::int64_t kSogouPageSize = 10;
// 搜狗's result page `page` (from 1) for query (cp936): heading links /link?url=<token>, the real
// address in a data-url of the block but for every fourth result (UTF-8).
std::string SogouResultPage(std::string_view query, std::int64_t page, const SimulatorOptions& options);
// The answer to 搜狗's /link?url=<token>: the address in a script and a meta refresh; without
// one for a token it does not know or a result that is unresolved (UTF-8).
std::string SogouLinkAnswer(std::string_view token, const SimulatorOptions& options);
// 搜狗's check page (its anti-spider page, UTF-8).
std::string SogouCheckPage(const CheckPageShape& shape);

// --- The server ---

class EngineSimulator {
public:
    explicit EngineSimulator(SimulatorOptions options = {});
    ~EngineSimulator();
    EngineSimulator(const EngineSimulator&) = delete;
    EngineSimulator& operator=(const EngineSimulator&) = delete;

    // Listens on host:port (0 picks a free port) on a thread of its own; the port, or -1.
    int Start(const std::string& host = "127.0.0.1", int port = 0);
    // Wakes answers that are waiting out their delay, stops listening and joins the thread.
    void Stop();

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;

    void SetDelayMs(int delayMs);
    // Request targets in arrival order, as sent ("/s?wd=...&pn=0&rn=10&ie=utf-8").
    std::vector<std::string> RequestTargets() const;
    // The same without the visits to the home page ("/") that get the engine's cookie first.
    std::vector<std::string> SearchTargets() const;
    // The pn value of every result-page request, in arrival order.
    std::vector<std::string> PageNumbers() const;
    // The client's port of every request, in arrival order: requests that share a port came over
    // one kept-alive connection.
    std::vector<int> ClientPorts() const;
    // The connections the recorded requests came over.
    std::size_t ConnectionCount() const;
    void ClearRecord();

private:
    void Install();
    void InstallBaiduSearch();
    void InstallCheckPassRoutes();
    void InstallBing();
    void InstallSogou();
    // Every answer is sent in the coding the request and the options choose (ContentCoding.h).
    void Route(const std::string& pattern, RequestHandler handler);
    SimulatorOptions CurrentOptions() const;
    // "host:port" as the request names it.
    std::string Self(const httplib::Request& req) const;
    // The answer of an outcome that is no page of results, nor a check; false for the others.
    static bool AnswerPlainOutcome(PageOutcome outcome, httplib::Response& res);
    void Delay();
    void Record(const httplib::Request& req, const std::string* pn);

    static constexpr std::size_t kKeepAliveRequests = 100000;
    static constexpr std::size_t kServerThreads = 32;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string host_ = "127.0.0.1";
    int port_ = -1;
    int listenSocket_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    SimulatorOptions options_;
    std::vector<std::string> targets_;
    std::vector<std::string> pageNumbers_;
    std::vector<int> clientPorts_;
};

} // namespace kf::sim
