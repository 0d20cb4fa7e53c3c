// The engine simulator's server, its record of requests, what every world shares (the keyword's
// results and choices) and 百度's routes.
#include "EngineSimulator.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "SimulatorText.h"
#include "text/Codepage.h"

namespace kf::sim {

std::int64_t ResultTotal(std::string_view keyword, const std::optional<std::int64_t>& fixedTotal)
{
    // The '@' words are stripped only for the "none"/"empty" test; the hash below still runs over
    // the whole keyword, so adding a choice word such as "@302" changes the derived total.
    const std::string words
        = keyword.find('@') == std::string_view::npos ? std::string(keyword) : WithoutChoiceWords(keyword);
    if (EqualsIgnoringCase(words, "none") || EqualsIgnoringCase(words, "empty")) {
        return 0;
    }
    // A fixed total is applied only after the "none"/"empty" test, so those keywords give 0 even
    // with a fixed total; a negative fixed total such as -5 becomes 0, and one above MaxTotal
    // becomes MaxTotal.
    if (fixedTotal) {
        return std::clamp<std::int64_t>(*fixedTotal, 0, MaxTotal);
    }
    // FNV-1a: the same keyword always gives the same number of results.
    std::uint32_t hash = 2166136261u;
    for (const char c : keyword) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    // hash % 500 lies in 0..499, so a keyword that is not "none" or "empty" gets 1 to 500 results
    // and never 0.
    return 1 + static_cast<std::int64_t>(hash % 500);
}

Query SplitQuery(std::string_view wd)
{
    Query query;
    std::string_view rest = wd;
    // The prefix test is case-sensitive, so "Site:x.org rust" stays one keyword, and the domain
    // stays example.com.
    if (rest.substr(0, 5) == "site:") {
        rest.remove_prefix(5);
        const auto blank = rest.find(' ');
        const std::string_view domain = rest.substr(0, blank);
        // Without a blank after the domain, as in "site:x.org", nothing is left for the keyword,
        // so the keyword is empty.
        rest = blank == std::string_view::npos ? std::string_view {} : rest.substr(blank + 1);
        // A domain with any character that IsHostCharacter rejects is dropped, but its "site:"
        // part is still removed from the keyword. Example: "site:news.example.org rust" gives
        // domain "news.example.org" and keyword "rust".
        if (!domain.empty() && std::all_of(domain.begin(), domain.end(), IsHostCharacter)) {
            query.domain = domain;
        }
    }
    if (query.domain.empty()) {
        query.domain = "example.com";
    }
    query.keyword = rest;
    return query;
}

std::string RealAddress(std::string_view domain, std::int64_t number)
{
    return "http://" + std::string(domain) + "/result/" + std::to_string(number) + ".html";
}

std::string PageRealAddress(const Query& query, std::int64_t number)
{
    // A plain case-sensitive substring test, unlike the whole-word, any-case matching of
    // ChoicesFor. Results 4 and 6 onwards keep the normal address.
    if (query.keyword.find("@badlinks") != std::string::npos) {
        switch (number) {
        case 1:
            return "javascript:alert(1)";
        case 2:
            return "file:///etc/passwd";
        case 3:
            return "data:text/html,hi";
        case 5:
            return "http://" + query.domain + "/" + std::string(70000, 'a');
        default:
            break;
        }
    }
    return RealAddress(query.domain, number);
}

Choices ChoicesFor(std::string_view keyword, const SimulatorOptions& options)
{
    // The options' choices are the starting point; each word of the keyword can only override
    // them.
    Choices choices {options.style, options.redirect, options.outcome};
    // A captureless lambda converts to a plain function pointer, which lets the table below be a
    // constexpr array.
    struct Word {
        std::string_view text;
        void (*apply)(Choices&);
        bool outcome = false; // the word chooses the answer's outcome
    };
    static constexpr Word words[] = {
        {"@patterns", [](Choices& c) { c.style = PageStyle::Patterns; }},
        {"@crlf", [](Choices& c) { c.style = PageStyle::PatternsCrLf; }},
        {"@2016", [](Choices& c) { c.style = PageStyle::Headings2016; }},
        {"@2021", [](Choices& c) { c.style = PageStyle::Blocks2021; }},
        {"@markers", [](Choices& c) { c.redirect = RedirectStyle::MarkerPage; }},
        {"@302", [](Choices& c) { c.redirect = RedirectStyle::Status302; }},
        {"@script", [](Choices& c) { c.redirect = RedirectStyle::ScriptPage; }},
        {"@verify", [](Choices& c) { c.outcome = PageOutcome::Verification; }, true},
        {"@captcha", [](Choices& c) { c.outcome = PageOutcome::CaptchaRedirect; }, true},
        {"@503", [](Choices& c) { c.outcome = PageOutcome::Http503; }, true},
        {"@404", [](Choices& c) { c.outcome = PageOutcome::Http404; }, true},
        {"@414", [](Choices& c) { c.outcome = PageOutcome::Http414; }, true},
        {"@431", [](Choices& c) { c.outcome = PageOutcome::Http431; }, true},
        {"@unknown", [](Choices& c) { c.outcome = PageOutcome::Unrecognised; }, true},
        {"@blank", [](Choices& c) { c.outcome = PageOutcome::EmptyBody; }, true},
        {"@check", [](Choices& c) { c.outcome = PageOutcome::CheckLoop; }, true},
        {"@checkauto", [](Choices& c) { c.outcome = PageOutcome::CheckLoopSelfPressing; }, true},
        {"@checkpass", [](Choices& c) { c.outcome = PageOutcome::CheckLoopPassAddress; }, true},
        {"@checkhere", [](Choices& c) { c.outcome = PageOutcome::CheckInPlace; }, true},
        {"@foreigncheck", [](Choices& c) { c.outcome = PageOutcome::ForeignCheck; }, true},
    };
    // Words are applied in keyword order, so a later word overrides an earlier one of the same
    // kind. Example: "@302 rust @script" ends with RedirectStyle::ScriptPage.
    std::size_t i = 0;
    while (i < keyword.size()) {
        // Only blanks and tabs separate words. Trailing blanks yield an empty word, which matches
        // no entry.
        while (i < keyword.size() && (keyword[i] == ' ' || keyword[i] == '\t')) {
            ++i;
        }
        std::size_t end = i;
        while (end < keyword.size() && keyword[end] != ' ' && keyword[end] != '\t') {
            ++end;
        }
        const std::string_view word = keyword.substr(i, end - i);
        for (const Word& known : words) {
            // With outcomeWords false, a word marked as an outcome word is skipped and the
            // options' outcome stands, while the style and redirect words still apply.
            if (EqualsIgnoringCase(word, known.text) && (options.outcomeWords || !known.outcome)) {
                known.apply(choices);
            }
        }
        i = end;
    }
    return choices;
}

PageRange ResultsAtOffset(std::int64_t total, std::int64_t offset, std::int64_t rn)
{
    // Example: total 25, offset 20, rn 10 gives {21, 5}. An offset of 25 or more gives the empty
    // range.
    if (offset < 0 || rn <= 0 || offset >= total) {
        return {};
    }
    return {offset + 1, std::min(rn, total - offset)};
}

PageRange ResultsOnPage(std::int64_t total, std::int64_t pn, std::int64_t rn)
{
    // pn is bounded before it is multiplied. The /s route also clamps rn to 1..100 before it calls
    // ResultPage.
    if (pn < 0 || rn <= 0 || pn > MaxTotal) {
        return {};
    }
    // Example: total 25, rn 10; pn 2 gives first 20 and the range {21, 5}, while pn 3 gives 30 ≥
    // 25 and the empty range.
    const std::int64_t first = pn * rn;
    if (first >= total) {
        return {};
    }
    return {first + 1, std::min(rn, total - first)};
}

bool CarriesCheckPass(std::string_view cookieHeader)
{
    std::size_t i = 0;
    while (i < cookieHeader.size()) {
        // Pairs are split at ';'. Only leading blanks are trimmed, and the name and value must
        // match exactly, so "a=1; kf_check_pass=passed" passes but "kf_check_pass=Passed" does
        // not.
        std::size_t end = cookieHeader.find(';', i);
        if (end == std::string_view::npos) {
            end = cookieHeader.size();
        }
        std::string_view pair = cookieHeader.substr(i, end - i);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == kCheckPassCookie
            && pair.substr(equals + 1) == kCheckPassValue) {
            return true;
        }
        // Past the last pair, end + 1 exceeds the size and ends the loop.
        i = end + 1;
    }
    return false;
}

std::string PercentEncode(std::string_view value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // These are RFC 3986's unreserved characters. The byte is cast to unsigned char before
        // std::isalnum, because a negative char is outside that function's allowed input.
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            // Each other byte becomes '%' and two upper-case hex digits, high nibble first.
            // Example: ' ' gives "%20", '/' gives "%2F" and byte 0xE4 gives "%E4".
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        }
    }
    return encoded;
}

// A generic page with none of an engine's result or check markup, served with status 200.
std::string UnrecognisedPage()
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Welcome</title></head>\n<body>\n"
           "<h1>It works!</h1>\n<p>This is the default page of a web server.</p>\n</body>\n</html>\n";
}

EngineSimulator::EngineSimulator(SimulatorOptions options)
    : server_(std::make_unique<httplib::Server>())
    , options_(std::move(options))
{
    // Like the engine, keep a client's connection open for as many requests as it sends, and
    // serve more kept-alive connections at once than a client opens to one host.
    server_->set_keep_alive_max_count(kKeepAliveRequests);
    // An answer goes out as header and body writes; without this the body of an answer on a
    // kept-alive connection waits for the client's delayed acknowledgement of the header.
    server_->set_tcp_nodelay(true);
    // cpp-httplib listens with a backlog of 5, compiled into the library. A normal run opens the
    // page's connection and eight more at once; when the accepting thread is late, the sixth
    // overflows the queue, the kernel drops its handshake and the client sends its SYN again
    // only after a second. The listening socket is kept as it is made (with the library's own
    // option) and, once bound, listens again with the system's full backlog.
    server_->set_socket_options([this](int socket) {
        // The library's own socket option is kept; the callback also saves the descriptor so Start
        // can call listen on it again after binding.
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = socket;
    });
    // Requests are served by a pool of kServerThreads (32) threads.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // The routes are registered here, before Start can begin listening.
    Install();
}

EngineSimulator::~EngineSimulator()
{
    // Stop joins the listening thread, so no handler that captured this can run after the object
    // is gone.
    Stop();
}

int EngineSimulator::Start(const std::string& host, int port)
{
    // A second Start while running keeps the first binding and returns its port.
    if (thread_.joinable()) {
        return port_;
    }
    host_ = host;
    // bind_to_any_port returns the port the system chose, or -1 on failure. A given port is kept
    // only when bind_to_port succeeds.
    port_ = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
    if (port_ <= 0) {
        port_ = -1;
        return -1;
    }
    // Calling listen again on the bound socket raises the backlog to SOMAXCONN, as the
    // constructor's comment explains.
    if (listenSocket_ >= 0) {
        ::listen(listenSocket_, SOMAXCONN);
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the listening loop runs would be lost, so Start returns only once it runs.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
        // The wait is capped at about 5000 × 1 ms. If the loop is still not running by then, the
        // port is returned anyway.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port_;
}

void EngineSimulator::Stop()
{
    {
        // stopping_ is never reset. After Stop, every later Delay returns at once.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // This wakes handlers that are waiting out their delay, so server_->stop() does not wait for
    // their full delay.
    wake_.notify_all();
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Before a successful Start, or after it fails, the port part is "-1".
std::string EngineSimulator::BaseUrl() const
{
    return "http://" + host_ + ":" + std::to_string(port_);
}

// The change applies to every Delay that starts after it, since Delay reads the value under the
// same mutex.
void EngineSimulator::SetDelayMs(int delayMs)
{
    std::lock_guard lock(mutex_);
    options_.delayMs = delayMs;
}

std::vector<std::string> EngineSimulator::RequestTargets() const
{
    std::lock_guard lock(mutex_);
    return targets_;
}

std::vector<std::string> EngineSimulator::SearchTargets() const
{
    std::vector<std::string> targets = RequestTargets();
    // Only targets exactly equal to "/" are removed. A target such as "/?x=1" is kept.
    std::erase(targets, std::string("/"));
    return targets;
}

std::vector<std::string> EngineSimulator::PageNumbers() const
{
    std::lock_guard lock(mutex_);
    return pageNumbers_;
}

std::vector<int> EngineSimulator::ClientPorts() const
{
    std::lock_guard lock(mutex_);
    return clientPorts_;
}

std::size_t EngineSimulator::ConnectionCount() const
{
    std::lock_guard lock(mutex_);
    // Counts distinct client ports. Two connections that happened to use the same port would count
    // as one.
    return std::set<int>(clientPorts_.begin(), clientPorts_.end()).size();
}

// The options, including the delay, are left unchanged.
void EngineSimulator::ClearRecord()
{
    std::lock_guard lock(mutex_);
    targets_.clear();
    clientPorts_.clear();
    pageNumbers_.clear();
}

void EngineSimulator::Delay()
{
    std::unique_lock lock(mutex_);
    // With delayMs 0 the deadline is already reached and the wait returns at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.delayMs);
    // wait_until releases the mutex while waiting, so other handlers can record and read options
    // meanwhile. It returns early once Stop sets stopping_.
    wake_.wait_until(lock, until, [this] { return stopping_; });
}

// A request is recorded before its delay, so it appears in the record even if Stop cuts the delay
// short.
void EngineSimulator::Record(const httplib::Request& req, const std::string* pn)
{
    std::lock_guard lock(mutex_);
    targets_.push_back(req.target);
    clientPorts_.push_back(req.remote_port);
    // Only /s passes pn, so pageNumbers_ holds one entry per result-page request, as raw strings;
    // "" means no pn parameter.
    if (pn) {
        pageNumbers_.push_back(*pn);
    }
}

namespace {

bool IsUtf8Query(const httplib::Request& req)
{
    // The value is lower-cased first, so "UTF-8" and "Utf8" both count. A missing ie leaves the
    // query treated as cp936.
    std::string ie = req.get_param_value("ie");
    std::transform(
        ie.begin(), ie.end(), ie.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ie == "utf-8" || ie == "utf8";
}

} // namespace

bool IsCheckLoop(PageOutcome outcome)
{
    return outcome == PageOutcome::CheckLoop || outcome == PageOutcome::CheckLoopSelfPressing
        || outcome == PageOutcome::CheckLoopPassAddress;
}

std::string ForeignCheckAddress(std::string_view self, std::string_view path)
{
    return "http://localhost" + std::string(self.substr(std::min(self.rfind(':'), self.size())))
        + std::string(path) + "?ak=kestrel";
}

std::string CheckLoopAddress(std::string_view self, std::string_view path, PageOutcome outcome,
    std::string_view backName, std::string_view back)
{
    return "http://" + std::string(self) + std::string(path) + "?ak=kestrel"
        + (outcome == PageOutcome::CheckLoopSelfPressing ? "&auto=1" : "")
        + (outcome == PageOutcome::CheckLoopPassAddress ? "&auto=1&pass=1" : "") + "&" + std::string(backName)
        + "=" + PercentEncode(back);
}

// Returns a copy taken under the lock, so a handler works on one consistent set of options even if
// SetDelayMs runs meanwhile.
SimulatorOptions EngineSimulator::CurrentOptions() const
{
    std::lock_guard lock(mutex_);
    return options_;
}

std::string EngineSimulator::Self(const httplib::Request& req) const
{
    const std::string host = req.get_header_value("Host");
    // The Host header is used as sent. Without one, links fall back to the bound host and port.
    return host.empty() ? host_ + ":" + std::to_string(port_) : host;
}

void EngineSimulator::Route(const std::string& pattern, RequestHandler handler)
{
    // The compression is read through CurrentOptions inside a lambda rather than copied once here.
    server_->Get(pattern, InCoding(std::move(handler), [this] { return CurrentOptions().compression; }));
}

bool EngineSimulator::AnswerPlainOutcome(PageOutcome outcome, httplib::Response& res)
{
    switch (outcome) {
    case PageOutcome::Http503:
    case PageOutcome::Http404:
    case PageOutcome::Http414:
    case PageOutcome::Http431:
        // Maps the four status outcomes to their codes. The body repeats the code, e.g.
        // "<h1>503</h1>".
        res.status = outcome == PageOutcome::Http503 ? 503
            : outcome == PageOutcome::Http404        ? 404
            : outcome == PageOutcome::Http414        ? 414
                                                     : 431;
        res.set_content("<html><body><h1>" + std::to_string(res.status) + "</h1></body></html>\n",
            "text/html; charset=utf-8");
        return true;
    case PageOutcome::Unrecognised:
        res.set_content(UnrecognisedPage(), "text/html; charset=utf-8");
        return true;
    // The status is left unchanged, so the empty body goes out with the response's default status.
    case PageOutcome::EmptyBody:
        res.set_content("", "text/html; charset=utf-8");
        return true;
    // Returns false for Results, the verification and check outcomes, and leaves res untouched.
    default:
        return false;
    }
}

void EngineSimulator::InstallBaiduSearch()
{
    const auto options = [this] { return CurrentOptions(); };
    const auto self = [this](const httplib::Request& req) { return Self(req); };
    const auto get
        = [this](const std::string& pattern, RequestHandler handler) { Route(pattern, std::move(handler)); };

    get("/s", [this, options, self](const httplib::Request& req, httplib::Response& res) {
        const std::string pn = req.get_param_value("pn");
        // The raw pn string is recorded before any parsing.
        Record(req, &pn);
        Delay();
        const SimulatorOptions current = options();
        // The query as the program's text: browsers send it in UTF-8 and say so with ie=utf-8.
        const std::string wd
            = IsUtf8Query(req) ? std::string(Cp936(req.get_param_value("wd"))) : req.get_param_value("wd");
        // Choices are read from the keyword after the "site:" part is removed. The full wd, site
        // part included, still goes to ResultPage.
        Choices choices = ChoicesFor(SplitQuery(wd).keyword, current);
        const bool checkLoop = choices.outcome == PageOutcome::CheckLoop
            || choices.outcome == PageOutcome::CheckLoopSelfPressing
            || choices.outcome == PageOutcome::CheckLoopPassAddress;
        // A request carrying the pass cookie turns any of the three check-loop outcomes into
        // results, ending the loop.
        if (checkLoop && CarriesCheckPass(req.get_header_value("Cookie"))) {
            choices.outcome = PageOutcome::Results;
        }
        switch (choices.outcome) {
        case PageOutcome::CheckLoop:
        case PageOutcome::CheckLoopSelfPressing:
        case PageOutcome::CheckLoopPassAddress:
            // The backurl rebuilds this request's full address from its Host and target, so
            // passing the check returns to the same search, with the same choice words.
            res.status = 302;
            res.set_header("Location",
                "http://" + self(req) + "/static/captcha/index.html?ak=kestrel"
                    + (choices.outcome == PageOutcome::CheckLoopSelfPressing ? "&auto=1" : "")
                    + (choices.outcome == PageOutcome::CheckLoopPassAddress ? "&auto=1&pass=1" : "")
                    + "&backurl=" + PercentEncode("http://" + self(req) + req.target));
            return;
        // For this engine, CheckInPlace answers like Verification, with the verification page.
        case PageOutcome::Verification:
        case PageOutcome::CheckInPlace:
            res.set_content(VerificationPage(), "text/html; charset=utf-8");
            return;
        case PageOutcome::CaptchaRedirect:
            res.status = 302;
            res.set_header("Location", "http://" + self(req) + "/static/captcha/index.html?ak=kestrel");
            return;
        case PageOutcome::ForeignCheck:
            res.status = 302;
            res.set_header("Location", ForeignCheckAddress(self(req), "/static/captcha/index.html"));
            return;
        case PageOutcome::Results:
            break;
        // Status, unrelated-page and empty-body outcomes.
        default:
            AnswerPlainOutcome(choices.outcome, res);
            return;
        }
        // Example: rn=500 becomes 100, and rn=0 or a negative rn becomes 1.
        const std::int64_t rn = std::clamp<std::int64_t>(ParseNumber(req.get_param_value("rn"), 10), 1, 100);
        res.set_content(
            ResultPage(self(req), wd, ParseNumber(pn, 0), rn, current), "text/html; charset=utf-8");
    });
}

void EngineSimulator::Install()
{
    const auto options = [this] { return CurrentOptions(); };
    const auto get
        = [this](const std::string& pattern, RequestHandler handler) { Route(pattern, std::move(handler)); };

    // Registered first. The catch-all captcha pattern and "/" are registered further down.
    InstallBaiduSearch();
    get("/link", [this, options](const httplib::Request& req, httplib::Response& res) {
        Record(req, nullptr);
        Delay();
        // A url parameter marks 搜狗's link, which /link shares with 百度's redirect links.
        if (req.has_param("url")) {
            // 搜狗's link.
            res.set_content(
                SogouLinkAnswer(req.get_param_value("url"), options()), "text/html; charset=utf-8");
            return;
        }
        // The site is run through SplitQuery, so a site that fails the host-character test falls
        // back to example.com.
        const Query query = SplitQuery("site:" + req.get_param_value("site"));
        const std::int64_t number = ParseNumber(req.get_param_value("id"), 0);
        const SimulatorOptions current = options();
        const std::string answer = req.get_param_value("r");
        // A 302 is only given for a positive number that is not unresolved. Otherwise "r=302"
        // falls through to the marker page.
        if (answer == "302" && number > 0 && current.unresolvedResults.count(number) == 0) {
            res.status = 302;
            res.set_header("Location", RealAddress(query.domain, number));
            return;
        }
        if (answer == "script") {
            res.set_content(ScriptRedirectPage(query.domain, number, current), "text/html; charset=utf-8");
            return;
        }
        // Sent as gbk, since the redirect page is built in cp936.
        res.set_content(RedirectPage(query.domain, number, current), "text/html; charset=gbk");
    });
    get(R"(/static/captcha/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        // This route has no Delay, so the check page comes back at once whatever delayMs is.
        Record(req, nullptr);
        // Only a check loop's redirect carries backurl. A plain CaptchaRedirect arrives without it
        // and gets the verification page.
        if (req.has_param("backurl")) {
            CheckPageShape shape;
            shape.selfPressing = req.get_param_value("auto") == "1";
            shape.passAddress = req.get_param_value("pass") == "1";
            if (req.get_param_value("help") == "1") {
                // The same server under another name: a host of its own for the check window.
                shape.helpAddress = "http://localhost:" + std::to_string(port_) + "/help";
            }
            res.set_content(CheckLoopPage(shape), "text/html; charset=utf-8");
            return;
        }
        // Also served to any request under /static/captcha/ without a backurl.
        res.set_content(VerificationPage(), "text/html; charset=utf-8");
    });
    // These routes are registered on server_ directly rather than through Route.
    InstallCheckPassRoutes();
    InstallBing();
    InstallSogou();
    get("/version.html", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req, nullptr);
        res.set_content("<html><body>-kqzt1.0kqzt-</body></html>\n", "text/html; charset=utf-8");
    });
    get("/", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req, nullptr);
        // The engine's visitor cookie, kept for a year.
        res.set_header(
            "Set-Cookie", "BAIDUID=" + std::to_string(port_) + "51F0:FG=1; max-age=31536000; path=/");
        res.set_content(
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Kestrelfind</title></head>\n"
            "<body><p>Kestrelfind 离线演示：本机搜索引擎模拟器。</p></body></html>\n",
            "text/html; charset=utf-8");
    });
}

void EngineSimulator::InstallCheckPassRoutes()
{
    // The pass address of the check: the pass cookie in a redirection back to the search.
    server_->Get("/pass", [this](const httplib::Request& req, httplib::Response& res) {
        // The pass and help routes have no Delay and are registered without Route's content
        // coding.
        Record(req, nullptr);
        std::string back = req.get_param_value("backurl");
        if (back.rfind("http://", 0) != 0 && back.rfind("https://", 0) != 0) {
            back = "/";
        }
        res.status = 302;
        // The pass cookie lasts 86400 seconds, one day, and is sent with the redirect itself, so
        // the next request to back already carries it.
        res.set_header("Set-Cookie",
            std::string(kCheckPassCookie) + "=" + std::string(kCheckPassValue) + "; max-age=86400; path=/");
        res.set_header("Location", back);
    });
    server_->Get("/help", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req, nullptr);
        res.set_content("<html><body>帮助中心</body></html>\n", "text/html; charset=utf-8");
    });
}

} // namespace kf::sim
