// Formatting of everything kestrelfind-cli writes.
#include "cli/CliOutput.h"

#include <algorithm>

#include "cli/Json.h"
#include "cli/Utf8.h"
#include "search/SearchTexts.h"
#include "text/Codepage.h"

#ifndef KF_VERSION
#define KF_VERSION "1.0"
#endif

namespace kf::cli {

namespace {

// A field of a tab-separated line: UTF-8, one line, no tab inside, no control character.
std::string LineField(const Text& text)
{
    return ConsoleText(text);
}

void WriteSite(JsonWriter& json, const SiteEntry& entry)
{
    json.BeginObject();
    json.Key("number").Number(entry.number);
    json.Key("page").Number(entry.page);
    json.Key("caption").String(entry.caption);
    json.Key("domain").String(entry.domain);
    json.EndObject();
}

// A site outside the catalogue: a user's site has its number and page 7, another host neither.
void WriteCustomSite(JsonWriter& json, const CustomSite& site)
{
    json.BeginObject();
    json.Key("number");
    if (site.number) {
        json.Number(*site.number);
        json.Key("page").Number(kUserSitePage);
    } else {
        json.Null();
        json.Key("page").Null();
    }
    json.Key("caption").String(site.caption);
    json.Key("domain").String(site.domain);
    json.Key("custom").Bool(true);
    json.EndObject();
}

} // namespace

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
      --cookies FILE  the engine's cookie jar to read and write back (Netscape cookies.txt);
                      default $XDG_STATE_HOME/kestrelfind/cookies.txt, shared with the window
      --verify        when the engine asks for a check, solve it in a window (kestrelfind-verify)
                      and run the search once more
      --json          one JSON object on stdout (below)
      --list-sites    the catalogue, then your sites: number, tab page, caption, domain;
                      with --json as JSON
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
not be resolved), then on stderr the count and the page as the window's labels say them.
With --json instead:
  {"site": {"number", "page", "caption", "domain"}, "engine": "baidu|bing|sogou", "keyword",
   "page", "count_text", "rows",
   "outcome": "results|no_results|cannot_connect|timed_out|verification|http_error|unrecognised_page|
              keyword_too_long",
   "http_status": N or null, "retry_after": seconds or null (verification: when to ask again),
   "results": [{"number", "title", "address", "link"}]}
  A site outside the catalogue has "custom": true; another host than your sites has null as its
  number and page.

Exit status: 0 for results and for the engine's own no-result page; 1 for every other outcome
(its message on stderr); 2 for a usage error.

Environment: KESTRELFIND_ENGINE_URL replaces 百度's address (https://www.baidu.com, e.g. with
http://127.0.0.1:8123), KESTRELFIND_BING_URL 必应's (https://cn.bing.com), KESTRELFIND_SOGOU_URL
搜狗's (https://www.sogou.com);
KESTRELFIND_USER_AGENT the browser name the requests give; KESTRELFIND_COOKIES the cookie jar;
KESTRELFIND_COOLDOWN_MINUTES the pause after the engine asked for a check (10; 0: none);
http_proxy, https_proxy and no_proxy as curl reads them.
)";
}

std::string VersionText()
{
    return "kestrelfind-cli " KF_VERSION "\n";
}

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

std::string SiteListJson(const std::vector<UserSite>& userSites)
{
    JsonWriter json;
    json.BeginArray();
    for (const SiteEntry& entry : SiteCatalogue()) {
        WriteSite(json, entry);
    }
    int number = kFirstUserSiteNumber;
    for (const UserSite& site : userSites) {
        WriteCustomSite(json, {number++, site.caption, site.domain});
    }
    json.EndArray();
    return json.Json() + '\n';
}

std::string RowLines(const CliResult& result)
{
    std::string lines;
    for (const CliRow& row : result.rows) {
        lines += std::to_string(row.number) + '\t' + LineField(row.title) + '\t' + LineField(row.address)
            + '\n';
    }
    return lines;
}

std::string LabelLine(const CliResult& result)
{
    // The window's end state: the page's count only when rows were found, "0" otherwise.
    const Text count = result.rows.empty()
        ? NoResultCountCaption()
        : PageCountCaption(result.countText, static_cast<int>(result.rows.size()));
    return LineField(count) + '\t' + LineField(PageCaption(result.page)) + '\n';
}

std::string ResultJson(const CliRequest& request, std::string_view keyword, const CliResult& result)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("site");
    if (request.site != nullptr) {
        WriteSite(json, *request.site);
    } else if (request.custom) {
        WriteCustomSite(json, *request.custom);
    } else {
        json.Null();
    }
    json.Key("engine").String(EngineName(request.engine));
    json.Key("keyword").String(keyword);
    json.Key("page").Number(result.page);
    json.Key("count_text").String(Utf8FromCp936(result.countText));
    // The rows the page listed, which is all a page without a count tells.
    json.Key("rows").Number(static_cast<std::int64_t>(result.rows.size()));
    json.Key("outcome").String(OutcomeName(result.outcome));
    json.Key("http_status");
    if (result.httpStatus) {
        json.Number(*result.httpStatus);
    } else {
        json.Null();
    }
    json.Key("retry_after");
    if (result.retryAfter) {
        json.Number(*result.retryAfter);
    } else {
        json.Null();
    }
    json.Key("results").BeginArray();
    for (const CliRow& row : result.rows) {
        json.BeginObject();
        json.Key("number").Number(row.number);
        json.Key("title").String(Utf8FromCp936(row.title));
        json.Key("address").String(Utf8FromCp936(row.address));
        json.Key("link").String(Utf8FromCp936(row.link));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Json() + '\n';
}

ProgressSink::ProgressSink(std::ostream& err, bool enabled)
    : err_(err)
    , enabled_(enabled)
{
}

void ProgressSink::PageRead(int rowCount)
{
    if (rowCount > 0) {
        Show("resolving 0/" + std::to_string(rowCount));
    }
}

void ProgressSink::RowFilled(const CliRow& /*row*/, int filled, int rowCount)
{
    Show("resolving " + std::to_string(filled) + "/" + std::to_string(rowCount));
}

void ProgressSink::RunEnded()
{
    if (enabled_ && shownWidth_ > 0) {
        err_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
        shownWidth_ = 0;
    }
}

void ProgressSink::Show(std::string text)
{
    if (!enabled_) {
        return;
    }
    // Blanks over whatever the longer previous text left on the line.
    const std::size_t width = text.size();
    if (width < shownWidth_) {
        text.append(shownWidth_ - width, ' ');
    }
    err_ << '\r' << text << std::flush;
    shownWidth_ = std::max(shownWidth_, width);
}

} // namespace kf::cli
