// The search core: one run from the query to its rows and outcome, driven by a front end (the
// window or the console) that shows its progress and answers its questions.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/EngineId.h"
#include "text/Text.h"

namespace kf {

// At most this many redirect requests of one run are in flight at once: the engine is one host,
// and browsers open 6 to 8 connections per host.
inline constexpr int kMaxConcurrentResolutions = 8;

// How a run ended; every run that is not stopped ends in exactly one of these.
enum class SearchOutcome {
    Results,
    NoResults, // the engine's own no-result page
    // A page after the first with no result and no check: the results ended before it.
    NoMoreResults,
    CannotConnect,
    TimedOut,
    Verification,
    HttpError,
    UnrecognisedPage,
    KeywordTooLong, // the engine refused the request as too long (HTTP 414 or 431)
};

// What a run asks for, in the program's text.
struct SearchQuery {
    // The sites layer's prefix, "<百度's address>/s?wd=site:<domain> ": 百度 is asked with it as it
    // is; every engine takes the site ("site:<domain> ") from it.
    Text prefix;
    Text keyword;
    std::int32_t page = 0; // the page counter; the first result asked for is page times the count
    Text resultCountText; // the count as the request's rn says it ("10" ... "100")
    EngineId engine = EngineId::Baidu;
};

// One row of the result list.
struct SearchRow {
    int number = 0; // 1, 2, ... in page order
    Text title;
    Text address; // empty where the real address could not be had
    Text link; // the engine's link as the page gives it, when it is a row address (RowAddress)
    Text abstract; // the text the page shows under the title; empty when none
    Text date; // "2023-05-01" where the page gives an absolute date, else as shown; or empty
    Text code; // the share's extraction code (search/RowFacts.h); empty when none
    // Whether the address is on the site the search was limited to; none without an address or
    // without a site.
    std::optional<bool> onSite;
};

// Everything a run leaves behind.
struct SearchReport {
    SearchOutcome outcome = SearchOutcome::CannotConnect;
    bool stopped = false; // the front end asked the run to stop; the rest is incomplete
    int httpStatus = 0; // the page request's final status; 0 when no status arrived
    Text countText; // the approximate count as the page writes it; empty when it has none
    std::vector<SearchRow> rows;
    int unresolvedRows = 0; // rows that lost their address to a failed redirect request
    std::filesystem::path savedPagePath; // where an unrecognised page was kept; empty otherwise
    // Verification: the check's address (the redirection's target, or the page's own address when
    // the engine answered with its check page); empty for other outcomes.
    Text verificationAddress;
    // Verification: the seconds before the engine should be asked again (0: no pause is kept).
    std::int64_t retryAfterSeconds = 0;
    bool coolingDown = false; // the run did not ask the engine: a pause after a check was in force
    Text engineAddress; // the base address of the engine the run asked, "<scheme>://<host>[:port]"
};

struct SearchOptions {
    std::chrono::steady_clock::duration pageTimeout = std::chrono::seconds(60);
    std::chrono::steady_clock::duration redirectTimeout = std::chrono::seconds(60);
    // Redirect requests in flight at once, 1 to kMaxConcurrentResolutions.
    int concurrency = kMaxConcurrentResolutions;
    // The engine's cookie jar; empty: DefaultCookieJarPath().
    std::filesystem::path cookieJar;
    // The pause after a check; empty: CoolDownSetting(). Zero keeps no pause.
    std::optional<std::chrono::seconds> coolDown;
    // Where an unrecognised page is kept; empty: UserCacheFolder().
    std::filesystem::path cacheFolder;
    // Each engine's address, by EngineId; an empty one is the engine's own: 百度's the query
    // prefix's, another's EngineBaseAddress().
    std::array<Text, AllEngines.size()> engineAddresses;
    // The proxy of every request in place of the one the environment names, as curl's --proxy
    // takes it; empty: none at all. no_proxy still applies.
    std::optional<std::string> proxy;
    // The group of every request of the run (http/Exchange.h: NewRequestGroup); 0: none. Aborting
    // the group stops the run's requests in flight.
    std::uint64_t requestGroup = 0;
};

// What the core asks of the one who drives it. Every call comes on the thread that runs the
// core, in the order the run makes progress.
class SearchFrontEnd {
public:
    virtual ~SearchFrontEnd() = default;
    // Once true, the run stops before its next call to the front end.
    virtual bool StopRequested() = 0;
    // The run's progress, stage by stage ("创建标题...", ...).
    virtual void ShowCaption(const Text& caption) = 0;
    // The page as fetched (converted), once per run, before anything is read from it.
    virtual void PageFetched(const Text& pageAsFetched) = 0;
    // The page is read: its count text and the number of rows to fill.
    virtual void PageRead(const Text& countText, int rowCount) = 0;
    // Read once per row, in page order, when the row's redirect request would be issued.
    virtual bool QuickMode() = 0;
    // Row `row` (row.number of rowCount) is complete; rows arrive in page order, each after every
    // row before it. `resolvedMode` tells that the row was made in normal mode.
    virtual void RowFilled(const SearchRow& row, bool resolvedMode, int rowCount) = 0;
};

// Runs one search to its end (or to a stop) on the calling thread; redirect requests run on
// worker threads of the run, which are joined before it returns.
SearchReport RunSearchCore(
    const SearchQuery& query, SearchFrontEnd& frontEnd, const SearchOptions& options = {});

// Whether a keyword holds nothing but blanks (ASCII spaces and tabs, the ideographic space) or
// nothing at all: such a keyword is searched as the empty keyword.
bool IsBlankKeyword(std::string_view keyword);

// The message the window shows for an outcome (cp936): empty for results; for an unrecognised
// page a second line names the file the page was kept in, when it was kept.
Text OutcomeMessage(const SearchReport& report);

// `$XDG_CACHE_HOME/kestrelfind` when that variable holds an absolute path, else
// `$HOME/.cache/kestrelfind`; empty when neither is known.
std::filesystem::path UserCacheFolder();

// The file an unrecognised page is kept in, inside the cache folder.
inline constexpr std::string_view kUnrecognisedPageFile = "last-unrecognised-page.html";

// The page request's address: "<engine>/s?wd=<value>&pn=<offset>&rn=<count>&ie=utf-8", the value
// (the prefix's part after "wd=" and the keyword) in UTF-8, form-encoded.
Text PageRequestAddress(const SearchQuery& query, std::int64_t offset);

// The engine's home page, "<scheme>://<authority>/", of the query prefix.
Text EngineHomeAddress(std::string_view prefix);

// Whether the page request may follow a redirection from `from` to `to`: only to a host of the
// engine's registrable domain (the domain of `engineHost`), and never from https to http.
bool MayFollowPageRedirect(std::string_view from, std::string_view to, std::string_view engineHost);

} // namespace kf
