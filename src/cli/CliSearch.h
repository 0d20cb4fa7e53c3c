// What the command-line program asks of the search core and what it gets back: the request, the
// run's outcome with its rows, and the sink through which a run reports its progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/SearchCore.h"
#include "sites/SiteCatalogue.h"
#include "text/Text.h"

namespace kf::cli {

// How a run ended: the core's outcomes, under the console's name.
using CliOutcome = SearchOutcome;

// A site outside the catalogue: one of the user's sites (numbered from 94, on page 7) or any
// other host name given on the command line (no number, no page).
struct CustomSite {
    std::optional<int> number;
    std::string caption; // UTF-8: the user's caption, or the host as shown in Unicode
    std::string domain; // the ASCII host name
};

// One search as the console asks for it. Texts are the program's own (cp936, extended to GB18030).
struct CliRequest {
    const SiteEntry* site = nullptr; // a catalogue site; null when `custom` holds the site
    std::optional<CustomSite> custom; // the parser sets exactly one of `site` and `custom`
    Text queryPrefix; // the engine's search address up to "site:", the domain and one blank
    Text keyword; // the keywords joined with one blank
    int count = 10; // results per page: 10, 20, ... 100
    std::int32_t page = 0; // the engine's page counter; page * count fits in 32 bits
    bool quick = false; // quick-search mode: no redirect requests
    std::filesystem::path cookieJar; // --cookies: the jar to read and write back; empty: the default one
    EngineId engine = EngineId::Baidu; // --engine
    std::chrono::seconds timeout {60}; // --timeout: for each request
    // --proxy: the proxy of every request, instead of the environment's; empty: none at all.
    std::optional<std::string> proxy;
};

// One row of the result list, as the search run gives it: `address` is empty where the real
// address could not be resolved; the abstract, date, share code and on-site mark with it.
using CliRow = SearchRow;

// Everything a run leaves behind, in the program's own text.
struct CliResult {
    CliOutcome outcome = CliOutcome::CannotConnect;
    std::optional<int> httpStatus; // the page request's final status, none when no answer came
    std::optional<std::int64_t> retryAfter; // verification: seconds before the engine is asked again
    std::string verificationAddress; // verification: the check's address (may be empty in a pause)
    Text countText; // the approximate count as the page writes it, empty when it has none
    std::int32_t page = 0; // the page counter the run ended on
    std::vector<CliRow> rows;
    Text message; // the outcome's message as the window shows it (empty for results)
    Text notice; // the end-of-run reminder (rows that lost their address), empty when none
};

// Receives a run's progress while it runs, on the thread that runs it.
class CliSink {
public:
    virtual ~CliSink() = default;
    // The page is read and holds `rowCount` rows, which are filled (and resolved) next.
    virtual void PageRead(int rowCount) = 0;
    // `row` is complete; `filled` of the page's `rowCount` rows are done.
    virtual void RowFilled(const CliRow& row, int filled, int rowCount) = 0;
    // The run is over; nothing more is reported.
    virtual void RunEnded() = 0;
};

// Runs one search to its end on the calling thread, through the same core as the window's run.
CliResult RunCliSearch(const CliRequest& request, CliSink& sink);
// The same with the core's time-outs, concurrency and cache folder chosen.
CliResult RunCliSearchWith(const CliRequest& request, CliSink& sink, const SearchOptions& options);

// The machine-readable name of an outcome: "results", "no_results", "cannot_connect", ...
std::string_view OutcomeName(CliOutcome outcome);

// The exit status of a run: 0 for results and for the engine's no-result page, 1 otherwise.
int ExitCodeFor(CliOutcome outcome);

} // namespace kf::cli
