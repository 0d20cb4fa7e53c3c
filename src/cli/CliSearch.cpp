// The console's entry into the search core, and the names and exit codes of the outcomes.
#include "cli/CliSearch.h"

#include "text/Codepage.h"

namespace kf::cli {

CliResult RunCliSearch(const CliRequest& request, CliSink& sink)
{
    // PLACEHOLDER until the search core is shared with the window: no request is made and every
    // run ends as "cannot connect". The core call replaces this body.
    CliResult result;
    result.outcome = CliOutcome::CannotConnect;
    result.page = request.page;
    result.message = Cp936("无法连接搜索引擎,请检查网络连接后重试！");
    sink.RunEnded();
    return result;
}

std::string_view OutcomeName(CliOutcome outcome)
{
    switch (outcome) {
    case CliOutcome::Results:
        return "results";
    case CliOutcome::NoResults:
        return "no_results";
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
    }
    return "unrecognised_page";
}

int ExitCodeFor(CliOutcome outcome)
{
    return outcome == CliOutcome::Results || outcome == CliOutcome::NoResults ? 0 : 1;
}

} // namespace kf::cli
