// The console's entry into the search core, and the names and exit codes of the outcomes.
#include "cli/CliSearch.h"

#include <string>

#include "search/SearchTexts.h"

namespace kf::cli {

namespace {

// The core's progress, handed to the console's sink; the mode is the request's for every row.
class ConsoleFrontEnd final : public SearchFrontEnd {
public:
    // Holds references only. It lives on RunCliSearchWith's stack for the one RunSearchCore call,
    // so the request and the sink outlive it.
    ConsoleFrontEnd(const CliRequest& request, CliSink& sink)
        : request_(request)
        , sink_(sink)
    {
    }

    // The console never asks for a stop, so each run goes to its own end. Captions and the fetched
    // page text are dropped unused.
    bool StopRequested() override { return false; }
    void ShowCaption(const Text& /*caption*/) override { }
    void PageFetched(const Text& /*pageAsFetched*/) override { }
    void PageRead(const Text& /*countText*/, int rowCount) override { sink_.PageRead(rowCount); }
    bool QuickMode() override { return request_.quick; }

    // The row's number is passed as the count of rows done, so with 10 rows, row 4 is shown as
    // "4/10".
    void RowFilled(const SearchRow& row, bool /*resolvedMode*/, int rowCount) override
    {
        sink_.RowFilled(row, row.number, rowCount);
    }

private:
    const CliRequest& request_;
    CliSink& sink_;
};

} // namespace

// The one --timeout covers both the page request and every redirect request; all other options
// keep their defaults.
CliResult RunCliSearch(const CliRequest& request, CliSink& sink)
{
    SearchOptions options;
    options.pageTimeout = request.timeout;
    options.redirectTimeout = request.timeout;
    return RunCliSearchWith(request, sink, options);
}

CliResult RunCliSearchWith(const CliRequest& request, CliSink& sink, const SearchOptions& options)
{
    SearchQuery query;
    query.prefix = request.queryPrefix;
    query.keyword = request.keyword;
    query.page = request.page;
    // The core takes the count as the window's box holds it, as text: 20 becomes "20".
    query.resultCountText = std::to_string(request.count);
    query.engine = request.engine;

    SearchOptions runOptions = options;
    // An empty jar keeps whatever jar `options` already names.
    if (!request.cookieJar.empty()) {
        runOptions.cookieJar = request.cookieJar;
    }
    // Handed to the requests only: a browser or check window started later keeps the user's
    // environment.
    if (request.proxy) {
        runOptions.proxy = request.proxy;
    }
    ConsoleFrontEnd frontEnd(request, sink);
    const SearchReport report = RunSearchCore(query, frontEnd, runOptions);
    // Called before the result is built, so the progress line is already cleared when the caller
    // prints anything.
    sink.RunEnded();

    CliResult result;
    result.outcome = report.outcome;
    // A status of 0 or less means no answer came; httpStatus then stays empty.
    if (report.httpStatus > 0) {
        result.httpStatus = report.httpStatus;
    }
    // retryAfter and the check's address are kept only for a verification outcome, and retryAfter
    // only when positive.
    if (report.outcome == SearchOutcome::Verification && report.retryAfterSeconds > 0) {
        result.retryAfter = report.retryAfterSeconds;
    }
    if (report.outcome == SearchOutcome::Verification) {
        result.verificationAddress = report.verificationAddress;
    }
    result.countText = report.countText;
    result.page = request.page;
    result.rows.reserve(report.rows.size());
    for (const SearchRow& row : report.rows) {
        result.rows.push_back(row);
    }
    result.message = OutcomeMessage(report);
    // A reminder appears only when some rows lost their address; otherwise notice stays empty.
    if (report.unresolvedRows > 0) {
        result.notice = UnresolvedRowsReminder(report.unresolvedRows);
    }
    return result;
}

std::string_view OutcomeName(CliOutcome outcome)
{
    switch (outcome) {
    case CliOutcome::Results:
        return "results";
    case CliOutcome::NoResults:
        return "no_results";
    case CliOutcome::NoMoreResults:
        return "no_more_results";
    case CliOutcome::CannotConnect:
        return "cannot_connect";
    case CliOutcome::TimedOut:
        return "timed_out";
    case CliOutcome::Verification:
        return "verification";
    case CliOutcome::HttpError:
        return "http_error";
    case CliOutcome::UnrecognisedPage:
        return "unrecognised_page";
    case CliOutcome::KeywordTooLong:
        return "keyword_too_long";
    }
    // Reached only by a value outside the named enumerators.
    return "unrecognised_page";
}

int ExitCodeFor(CliOutcome outcome)
{
    // Both no-result outcomes count as success, so a script tells "nothing found" from a failed
    // run by the status alone.
    return outcome == CliOutcome::Results || outcome == CliOutcome::NoResults
            || outcome == CliOutcome::NoMoreResults
        ? 0
        : 1;
}

} // namespace kf::cli
