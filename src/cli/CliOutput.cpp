// Formatting of everything kestrelfind-cli writes.
#include "cli/CliOutput.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <optional>

#include "cli/Json.h"
#include "cli/Utf8.h"
#include "search/RowExport.h"
#include "search/SearchController.h"
#include "search/SearchTexts.h"
#include "text/Codepage.h"

#ifndef KF_VERSION
// VersionText joins this literal into its line at compile time; the value here counts only when
// the build defines no KF_VERSION of its own.
#define KF_VERSION "1.0"
#endif

namespace kf::cli {

namespace {

// A progress text stands on the process's stderr.
volatile std::sig_atomic_t gProgressShown = 0;

// Ctrl-C or a TERM while the progress shows: the line is cleared, then the signal does what it
// would have done.
extern "C" void ClearProgressAndStop(int signal)
{
    // Only async-signal-safe calls follow (write, sigemptyset, sigaction, raise), and the flag is
    // a volatile sig_atomic_t, so the handler may read what Show stored at any moment.
    if (gProgressShown != 0) {
        static constexpr char kClear[] = "\r\x1b[K";
        // sizeof kClear - 1 leaves out the terminating NUL, so exactly four bytes go out: carriage
        // return, ESC, '[' and 'K'. A failed write is ignored, since nothing else can be done in a
        // handler.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kClear, sizeof kClear - 1);
    }
    // The default disposition comes back before raise, so the raised signal ends the process as it
    // would have without this handler. The signal stays blocked while its handler runs, so it is
    // delivered once the handler returns.
    struct sigaction restore { };
    restore.sa_handler = SIG_DFL;
    ::sigemptyset(&restore.sa_mask);
    ::sigaction(signal, &restore, nullptr);
    ::raise(signal);
}

// Clears the progress line on SIGINT and SIGTERM, unless the signal is ignored (as in a
// background job of a shell without job control).
void CatchStopSignals()
{
    // Both signals get the same handler, which clears the line only while gProgressShown is set.
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction old { };
        // A null new action only reads the current one. A signal is skipped when that read fails,
        // when the shell ignores it, or when this handler is already installed, so a second sink
        // installs nothing again.
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN
            || old.sa_handler == ClearProgressAndStop) {
            continue;
        }
        // sa_flags stays zero and the mask is empty, so no other signal is blocked while the
        // handler runs.
        struct sigaction action { };
        action.sa_handler = ClearProgressAndStop;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

// A field of a tab-separated line: UTF-8, one line, no tab inside, no control character.
std::string LineField(const Text& text)
{
    // keepLineFeeds stays off, so a line feed becomes a blank and every field stays on its row's
    // one line.
    return ConsoleText(text);
}

// A catalogue entry as JSON; caption and domain go through JsonString, which hands nlohmann only
// valid UTF-8.
Json SiteJson(const SiteEntry& entry)
{
    Json site = Json::object();
    site["number"] = entry.number;
    site["page"] = entry.page;
    site["caption"] = JsonString(entry.caption);
    site["domain"] = JsonString(entry.domain);
    return site;
}

// A site outside the catalogue: a user's site has its number and page 7, another host neither.
Json CustomSiteJson(const CustomSite& site)
{
    Json custom = Json::object();
    // A number marks a user's site, which always lies on kUserSitePage; a bare host gets null for
    // both fields.
    custom["number"] = site.number ? Json(*site.number) : Json(nullptr);
    custom["page"] = site.number ? Json(kUserSitePage) : Json(nullptr);
    custom["caption"] = JsonString(site.caption);
    custom["domain"] = JsonString(site.domain);
    custom["custom"] = true;
    return custom;
}

// Serves both httpStatus (int) and retryAfter (int64) in ResultJson.
template<typename T> Json NumberOrNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// SGR sequences of the listing; every coloured field ends with a reset.
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kLink = "\x1b[34;4m"; // blue, underlined: the usual colour of a link
constexpr std::string_view kReset = "\x1b[0m";

// The address in the link colour and, for an http(s) address, as an OSC 8 hyperlink the terminal
// can open. `address` has passed ConsoleText: it holds no control character.
std::string LinkField(const std::string& address)
{
    // An empty address stays empty, with no colour codes around nothing.
    if (address.empty()) {
        return address;
    }
    const std::string shown = std::string(kLink) + address + std::string(kReset);
    // IsWebAddress reads the program's cp936 text, so the UTF-8 field is converted back first.
    // Only an http(s) address is wrapped in OSC 8: "ESC ] 8 ; ; URI ST" opens the link and an
    // empty URI closes it. The address has no control character, so it cannot end the sequence
    // early.
    if (!IsWebAddress(Cp936(address))) {
        return shown;
    }
    return "\x1b]8;;" + address + "\x1b\\" + shown + "\x1b]8;;\x1b\\";
}

} // namespace

// The text is converted from cp936 to UTF-8, then read one code point at a time. Printable
// characters are copied as their original bytes, not re-encoded. An undecodable sequence becomes
// U+FFFD. For example, "a\tb" gives "a b", and "ESC[31mx" gives "[31mx": only the ESC byte is
// dropped.
std::string ConsoleText(const Text& text, bool keepLineFeeds)
{
    const std::string utf8 = Utf8FromCp936(text);
    std::string out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::size_t start = at;
        const auto c = NextCodePoint(utf8, at);
        if (!c) {
            AppendUtf8(out, U'\uFFFD');
        } else if (*c == U'\n' && keepLineFeeds) {
            out += '\n';
        } else if (*c == U'\t' || *c == U'\r' || *c == U'\n') {
            out += ' ';
        } else if (*c >= 0x20 && !(*c >= 0x7F && *c <= 0x9F)) {
            out.append(utf8, start, at - start);
        }
    }
    return out;
}

// A raw literal, so quotes, backslashes and "%s" stand exactly as written. The text ends with a
// line feed.
std::string HelpText()
{
    return R"(Usage: kestrelfind-cli [options] KEYWORD...
  -s, --site SITE     the site: its number (1-93), its caption (e.g. 百度网盘), or its domain;
                      one of your sites (numbered from 94), or any host name or http(s)
                      address of a site (e.g. pan.quark.cn, https://pan.quark.cn/s/x)
  -n, --count N       results per page, 10 to 100 (the window's choices), default 10
  -p, --page N        the engine's page counter, default 0
  -q, --quick         quick-search mode: no redirect requests
  -e, --engine NAME   the engine to ask: baidu (百度, the default), bing (必应) or sogou (搜狗)
                      (the names in any letter case)
      --cookies FILE  the engine's cookie jar to read and write back (Netscape cookies.txt);
                      default $XDG_STATE_HOME/kestrelfind/cookies.txt, shared with the window
      --verify        when the engine asks for a check, solve it in a window (kestrelfind-verify)
                      and run the search once more
      --json          one JSON object on stdout (below)
      --csv           the results as CSV on stdout (RFC 4180, UTF-8, no byte-order mark), with
                      the header number,title,address,snippet,date,code,on_site
      --long          under each result's line, its date and abstract, then its share code
                      (提取码), indented
      --list-sites    the catalogue, then your sites: number, tab page, caption, domain;
                      with --json as JSON
      --color WHEN    colour the listing: auto (when stdout is a terminal, TERM is not dumb
                      and NO_COLOR is unset or empty, the default), always or never; never
                      with --json
      --quiet         neither the progress nor the count line on stderr
      --open N        open result N of the page in the browser after the listing (an http(s)
                      address only): BROWSER's command, else xdg-open
      --timeout SECS  the seconds each request may take, 1 to 600, default 60
      --proxy URL     the proxy of every request instead of the environment's, as curl's
                      --proxy: http://, https://, socks5h://HOST:PORT (or HOST:PORT); "" for none
  -h, --help, --version

Searches the engine for the keywords (joined with one blank) within one site ("site:DOMAIN
KEYWORD"). 百度 is asked for the page at <address>/s?wd=...&pn=OFFSET&rn=COUNT, 必应 at
/search?q=...&first=OFFSET+1&count=N (50 at most a request), 搜狗 at /web?query=...&page=N (10
results a page); where one page holds fewer results than --count, the pages after it are asked
until the count is met. Each engine keeps its own pause after a check.
Text in and out is UTF-8. Your sites are the window's page 我的站点, kept in
$XDG_CONFIG_HOME/kestrelfind/sites.tsv (else ~/.config/kestrelfind/sites.tsv): one site a line,
caption<TAB>domain; lines beginning with # are comments.

Output: one line per result, NUMBER<TAB>TITLE<TAB>ADDRESS (the address is empty where it could
not be resolved), then on stderr the count and the page as the window's labels say them. At a
terminal, stderr shows the progress in one line, cleared before the results.
With --json instead:
  {"site": {"number", "page", "caption", "domain"}, "engine": "baidu|bing|sogou", "keyword",
   "page", "count_text", "rows",
   "outcome": "results|no_results|no_more_results|cannot_connect|timed_out|verification|http_error|
              unrecognised_page|keyword_too_long",
   "http_status": N or null, "retry_after": seconds or null (verification: when to ask again),
   "results": [{"number", "title", "address", "link", "snippet", "date", "code",
                "on_site": true, false or null}]}
  "snippet" is the text the engine shows under the title, "date" its date (YYYY-MM-DD where the
  page gives one, else as shown, e.g. 3天前), "code" the share's extraction code its text or
  address names, "on_site" whether the address is on the site (null without an address).
  A site outside the catalogue has "custom": true; another host than your sites has null as its
  number and page.

Exit status: 0 for results, the engine's own no-result page and a page past the last result
(no_more_results); 1 for every other outcome (its message on stderr) and for a result --open
could not open; 2 for a usage error, and for an --open number beyond the page's results.

Environment: KESTRELFIND_ENGINE_URL replaces 百度's address (https://www.baidu.com, e.g. with
http://127.0.0.1:8123), KESTRELFIND_BING_URL 必应's (https://cn.bing.com), KESTRELFIND_SOGOU_URL
搜狗's (https://www.sogou.com);
KESTRELFIND_USER_AGENT the browser name the requests give; KESTRELFIND_COOKIES the cookie jar;
KESTRELFIND_COOLDOWN_MINUTES the pause after the engine asked for a check (10; 0: none);
http_proxy, https_proxy and no_proxy as curl reads them; NO_COLOR (not empty) and TERM=dumb: no
colour under --color=auto; BROWSER the browser of --open (commands separated by ":", "%s" for the address).
)";
}

std::string VersionText()
{
    return "kestrelfind-cli " KF_VERSION "\n";
}

// The catalogue comes first, in its own order. The user's sites follow in vector order, numbered
// on from kFirstUserSiteNumber, so the first gets that number, the next one more, and so on.
std::string SiteListText(const std::vector<UserSite>& userSites)
{
    std::string text;
    for (const SiteEntry& entry : SiteCatalogue()) {
        text += std::to_string(entry.number) + '\t' + std::to_string(entry.page) + '\t'
            + std::string(entry.caption) + '\t' + std::string(entry.domain) + '\n';
    }
    int number = kFirstUserSiteNumber;
    for (const UserSite& site : userSites) {
        text += std::to_string(number++) + '\t' + std::to_string(kUserSitePage) + '\t' + site.caption + '\t'
            + site.domain + '\n';
    }
    return text;
}

// The same order and numbering as SiteListText. Each user's site goes through CustomSiteJson with
// its number, so it gets a page and "custom": true.
std::string SiteListJson(const std::vector<UserSite>& userSites)
{
    Json list = Json::array();
    for (const SiteEntry& entry : SiteCatalogue()) {
        list.push_back(SiteJson(entry));
    }
    int number = kFirstUserSiteNumber;
    for (const UserSite& site : userSites) {
        list.push_back(CustomSiteJson({number++, site.caption, site.domain}));
    }
    return JsonText(list) + '\n';
}

namespace {

// --long: under a row's line, its date and abstract, then its share code, each indented.
std::string RowDetailLines(const CliRow& row, bool colour)
{
    // The date line appears only when a date or an abstract is there, and the two blanks between
    // them only when both are. For example, date "3天前" with no abstract gives "    3天前" and a line
    // feed.
    std::string lines;
    const std::string date = LineField(row.date);
    const std::string abstract = LineField(row.abstract);
    if (!date.empty() || !abstract.empty()) {
        const std::string shownDate
            = colour && !date.empty() ? std::string(kDim) + date + std::string(kReset) : date;
        lines += "    " + shownDate + (date.empty() || abstract.empty() ? "" : "  ") + abstract + '\n';
    }
    if (!row.code.empty()) {
        // The label goes through Cp936 and back to UTF-8, the same path as every field from a
        // page.
        lines += "    " + Utf8FromCp936(Cp936("提取码：")) + LineField(row.code) + '\n';
    }
    return lines;
}

} // namespace

std::string RowLines(const CliResult& result, bool colour, bool longForm)
{
    std::string lines;
    for (const CliRow& row : result.rows) {
        // Plain form: the three fields always stand, even when empty, so a reader that splits on
        // tabs finds three columns.
        if (!colour) {
            lines += std::to_string(row.number) + '\t' + LineField(row.title) + '\t' + LineField(row.address)
                + '\n';
        } else {
            // Coloured form: the number is always dim. An empty title gets no bold codes, and the
            // address is coloured by LinkField.
            const std::string title = LineField(row.title);
            lines += std::string(kDim) + std::to_string(row.number) + std::string(kReset) + '\t'
                + (title.empty() ? title : std::string(kBold) + title + std::string(kReset)) + '\t'
                + LinkField(LineField(row.address)) + '\n';
        }
        if (longForm) {
            lines += RowDetailLines(row, colour);
        }
    }
    return lines;
}

std::string LabelLine(const CliResult& result)
{
    // The window's end state: the page's count only when rows were found, "0" otherwise.
    const Text count = result.rows.empty()
        ? NoResultCountCaption()
        : PageCountCaption(result.countText, static_cast<int>(result.rows.size()));
    // Both labels pass through LineField, so a control character in the page's count text cannot
    // reach the terminal.
    return LineField(count) + '\t' + LineField(PageCaption(result.page)) + '\n';
}

// The site comes from the catalogue entry first, then from the custom site; null only when the
// request holds neither.
std::string ResultJson(const CliRequest& request, std::string_view keyword, const CliResult& result)
{
    Json run = Json::object();
    if (request.site != nullptr) {
        run["site"] = SiteJson(*request.site);
    } else if (request.custom) {
        run["site"] = CustomSiteJson(*request.custom);
    } else {
        run["site"] = nullptr;
    }
    run["engine"] = JsonString(EngineName(request.engine));
    run["keyword"] = JsonString(keyword);
    run["page"] = result.page;
    run["count_text"] = JsonString(Utf8FromCp936(result.countText));
    // The rows the page listed, which is all a page without a count tells.
    run["rows"] = static_cast<std::int64_t>(result.rows.size());
    run["outcome"] = JsonString(OutcomeName(result.outcome));
    run["http_status"] = NumberOrNull(result.httpStatus);
    run["retry_after"] = NumberOrNull(result.retryAfter);
    Json rows = Json::array();
    for (const CliRow& row : result.rows) {
        rows.push_back(RowJson(row));
    }
    run["results"] = std::move(rows);
    return JsonText(run) + '\n';
}

// Signal handlers are installed only for an enabled sink that writes to std::cerr, because the
// handler writes to file descriptor 2 directly. A sink on another stream leaves the signals alone.
// Handlers installed here are never removed.
ProgressSink::ProgressSink(std::ostream& err, bool enabled, bool resolving)
    : err_(err)
    , enabled_(enabled)
    , resolving_(resolving)
{
    if (enabled_ && &err_ == &std::cerr) {
        CatchStopSignals();
    }
}

// Not an override: the caller announces each page request itself. This text shows even when
// resolving is off.
void ProgressSink::Requesting(std::int32_t page)
{
    Show("正在请求第 " + std::to_string(page) + " 页…");
}

// Shows "0/n" before the first row is resolved. Nothing shows in quick mode or for a page with no
// rows.
void ProgressSink::PageRead(int rowCount)
{
    if (resolving_ && rowCount > 0) {
        Show(ResolvingText(0, rowCount));
    }
}

// `filled` is whatever the front end passes; in RunCliSearchWith that is the row's own number.
void ProgressSink::RowFilled(const CliRow& /*row*/, int filled, int rowCount)
{
    if (resolving_) {
        Show(ResolvingText(filled, rowCount));
    }
}

// Clears only when a text stands on the line. Resetting the flag keeps a later signal from erasing
// a line that the results may already occupy.
void ProgressSink::RunEnded()
{
    if (enabled_ && shown_) {
        err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
        gProgressShown = 0;
    }
}

// For example, (3, 10) gives "正在获取真实地址 3/10".
std::string ProgressSink::ResolvingText(int filled, int rowCount)
{
    return "正在获取真实地址 " + std::to_string(filled) + "/" + std::to_string(rowCount);
}

void ProgressSink::Show(const std::string& text)
{
    if (!enabled_) {
        return;
    }
    // Back to the start of the line and erase it, then the new text.
    // Marked first: a signal that comes as soon as the text shows finds it to clear.
    gProgressShown = &err_ == &std::cerr ? 1 : 0;
    // The carriage return and erase-line sequence let each text replace the last one. The flush
    // makes the text show at once, before the next slow request.
    err_ << "\r\x1b[K" << text << std::flush;
    shown_ = true;
}

} // namespace kf::cli
