// The search core: the page request and its outcome, the page's rows, and the redirect requests
// made side by side on a few worker threads while the rows are handed out in page order.
#include "search/SearchCore.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "http/Conversions.h"
#include "http/Exchange.h"
#include "search/PageForms.h"
#include "search/RedirectAddress.h"
#include "search/SearchTexts.h"
#include "text/Codepage.h"
#include "text/TextOps.h"

namespace kf {

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return LowerAscii(x) == LowerAscii(y);
    });
}

// The count as a number of rows; anything that is no number in range gives 0.
std::int64_t CountFromText(std::string_view text)
{
    const double value = std::trunc(ToNumber(text));
    if (!(value >= 0.0 && value <= 1.0e6)) {
        return 0;
    }
    return static_cast<std::int64_t>(value);
}

bool IsFailedTransport(TransportOutcome outcome)
{
    switch (outcome) {
    case TransportOutcome::NameNotResolved:
    case TransportOutcome::CannotConnect:
    case TransportOutcome::TlsFailure:
    case TransportOutcome::TimedOut:
    case TransportOutcome::Interrupted:
        return true;
    default:
        return false;
    }
}

// The answer to one redirect link, without following it.
struct Resolution {
    bool done = false;
    bool failed = false; // the exchange failed: no answer, a cut answer, an error status, verification
    Text address;
};

Resolution Resolve(const Text& link, std::chrono::steady_clock::duration timeout)
{
    Resolution resolution;
    resolution.done = true;
    if (link.empty()) {
        return resolution;
    }
    ExchangeRequest request;
    // The link came from the page: it is requested only as an address without control characters,
    // so nothing of it can become a header line of its own (its Referer holds it).
    request.address = PageAddress(link);
    request.followRedirects = false;
    request.timeout = timeout;
    const ExchangeResult result = Exchange(request);
    if (IsFailedTransport(result.outcome)) {
        resolution.failed = true;
        return resolution;
    }
    if (result.outcome == TransportOutcome::Aborted || result.outcome == TransportOutcome::NotSetUp) {
        return resolution;
    }
    const Text location = HeaderValue(result.headerText, "Location");
    if (result.status >= 400
        || (result.status >= 300 && result.status < 400 && !location.empty()
            && IsVerificationAddress(AbsoluteAddress(link, location)))) {
        resolution.failed = true;
        return resolution;
    }
    const std::string_view body(reinterpret_cast<const char*>(result.body.data()), result.body.size());
    resolution.address = RealAddressFromRedirect(link, result.status, location, body);
    return resolution;
}

// The worker threads of one run and what they share with it. Threads start as jobs need them,
// up to the run's concurrency, and are joined when the pool goes.
class ResolutionPool {
public:
    ResolutionPool(std::vector<Text> links, int threads, std::chrono::steady_clock::duration timeout)
        : links_(std::move(links))
        , results_(links_.size())
        , maxThreads_(static_cast<std::size_t>(threads))
        , timeout_(timeout)
    {
    }

    ~ResolutionPool()
    {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            jobs_.clear();
        }
        changed_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

    ResolutionPool(const ResolutionPool&) = delete;
    ResolutionPool& operator=(const ResolutionPool&) = delete;

    void Submit(std::size_t index)
    {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(index);
            ++inFlight_;
        }
        if (threads_.size() < maxThreads_) {
            threads_.emplace_back([this] { Work(); });
        }
        changed_.notify_all();
    }

    void Settle(std::size_t index, Resolution resolution)
    {
        {
            const std::lock_guard lock(mutex_);
            results_[index] = std::move(resolution);
        }
        changed_.notify_all();
    }

    // Requests submitted whose answer has not come yet.
    std::size_t InFlight()
    {
        const std::lock_guard lock(mutex_);
        return inFlight_;
    }

    // Waits, at most `limit`, for row `index`, or for a free slot when `slotWanted`; the row's
    // resolution once it is done.
    std::optional<Resolution> WaitFor(std::size_t index, bool slotWanted, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(
            lock, limit, [&] { return results_[index].done || (slotWanted && inFlight_ < maxThreads_); });
        if (!results_[index].done) {
            return std::nullopt;
        }
        return results_[index];
    }

private:
    void Work()
    {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    return;
                }
                index = jobs_.front();
                jobs_.pop_front();
            }
            Resolution resolution = Resolve(links_[index], timeout_);
            {
                const std::lock_guard lock(mutex_);
                results_[index] = std::move(resolution);
                --inFlight_;
            }
            changed_.notify_all();
        }
    }

    const std::vector<Text> links_;
    std::vector<Resolution> results_; // guarded by mutex_
    const std::size_t maxThreads_;
    const std::chrono::steady_clock::duration timeout_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> jobs_; // guarded by mutex_
    bool closing_ = false; // guarded by mutex_
    std::size_t inFlight_ = 0; // guarded by mutex_
    std::vector<std::thread> threads_; // only the run's thread touches it
};

// Keeps the page in the cache folder, replacing the previous one; the file, or empty on failure.
std::filesystem::path SaveUnrecognisedPage(const Bytes& body, const std::filesystem::path& folder)
{
    if (folder.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return {};
    }
    const std::filesystem::path target = folder / kUnrecognisedPageFile;
    const std::filesystem::path partial = folder / (std::string(kUnrecognisedPageFile) + ".partial");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(partial, error);
            return {};
        }
    }
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return {};
    }
    return target;
}

} // namespace

bool IsVerificationAddress(std::string_view address)
{
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        return false;
    }
    const std::string_view rest = address.substr(scheme + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    const std::string_view host = authority.substr(0, authority.find(':'));
    if (EqualsIgnoringCase(host, "wappass.baidu.com")) {
        return true;
    }
    if (authorityEnd == std::string_view::npos || rest[authorityEnd] != '/') {
        return false;
    }
    const std::string_view path
        = rest.substr(authorityEnd, rest.find_first_of("?#", authorityEnd) - authorityEnd);
    return path.find("/static/captcha/") != std::string_view::npos;
}

std::filesystem::path UserCacheFolder()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        return std::filesystem::path(cache) / "kestrelfind";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".cache" / "kestrelfind";
    }
    return {};
}

Text OutcomeMessage(const SearchReport& report)
{
    switch (report.outcome) {
    case SearchOutcome::Results:
        return {};
    case SearchOutcome::NoResults:
        return NoResultReminder();
    case SearchOutcome::CannotConnect:
        return CannotConnectReminder();
    case SearchOutcome::TimedOut:
        return TimedOutReminder();
    case SearchOutcome::Verification:
        return VerificationReminder();
    case SearchOutcome::HttpError:
        return HttpErrorReminder(report.httpStatus);
    case SearchOutcome::UnrecognisedPage:
        if (report.savedPagePath.empty()) {
            return UnrecognisedPageReminder();
        }
        return UnrecognisedPageReminder() + "\n" + Cp936(report.savedPagePath.string());
    }
    return UnrecognisedPageReminder();
}

SearchReport RunSearchCore(const SearchQuery& query, SearchFrontEnd& frontEnd, const SearchOptions& options)
{
    SearchReport report;
    const auto stop = [&] {
        if (frontEnd.StopRequested()) {
            report.stopped = true;
        }
        return report.stopped;
    };

    // The page: pn is the offset of the page's first result, the counter times the count.
    const std::int64_t offset = std::int64_t {query.page} * CountFromText(query.resultCountText);
    ExchangeRequest pageRequest;
    pageRequest.address
        = query.prefix + query.keyword + "&pn=" + std::to_string(offset) + "&rn=" + query.resultCountText;
    pageRequest.timeout = options.pageTimeout;
    const ExchangeResult page = Exchange(pageRequest);
    if (stop()) {
        return report;
    }
    report.httpStatus = page.status;
    const Text pageText = Utf8ToGbk(TextFromBytes(page.body));
    frontEnd.PageFetched(pageText);

    PageReading reading = ReadResultPage(pageText);
    // Every stage shows its caption, even back to back: the captions in turn are the progress.
    frontEnd.ShowCaption(CreatingTitlesCaption());
    frontEnd.ShowCaption(CreatingAddressesCaption());
    frontEnd.ShowCaption(GettingResultsCaption());
    report.countText = reading.countText;

    // The outcome, in this order. An answer that broke off after its status line is judged on
    // what arrived of it; before any status it is a connection that failed.
    switch (page.outcome) {
    case TransportOutcome::TimedOut:
        report.outcome = SearchOutcome::TimedOut;
        break;
    case TransportOutcome::NameNotResolved:
    case TransportOutcome::CannotConnect:
    case TransportOutcome::TlsFailure:
    case TransportOutcome::Aborted:
    case TransportOutcome::NotSetUp:
        report.outcome = SearchOutcome::CannotConnect;
        break;
    case TransportOutcome::Interrupted:
    case TransportOutcome::BodyCut:
    case TransportOutcome::TooManyRedirections:
    case TransportOutcome::Completed:
        if (page.status == 0) {
            report.outcome = SearchOutcome::CannotConnect;
        } else if (IsVerificationAddress(page.finalAddress)) {
            report.outcome = SearchOutcome::Verification;
        } else if (page.status >= 400) {
            report.outcome = SearchOutcome::HttpError;
        } else if (!reading.rows.empty()) {
            report.outcome = SearchOutcome::Results;
        } else if (reading.holdsVerificationMarker) {
            report.outcome = SearchOutcome::Verification;
        } else if (reading.holdsNoResultMarker) {
            report.outcome = SearchOutcome::NoResults;
        } else {
            report.outcome = SearchOutcome::UnrecognisedPage;
            report.savedPagePath = SaveUnrecognisedPage(
                page.body, options.cacheFolder.empty() ? UserCacheFolder() : options.cacheFolder);
        }
        break;
    }
    const std::vector<ResultRow> rows
        = report.outcome == SearchOutcome::Results ? std::move(reading.rows) : std::vector<ResultRow> {};
    frontEnd.PageRead(report.countText, static_cast<int>(rows.size()));
    if (rows.empty()) {
        return report;
    }

    // The rows: a row's mode is read when its request would be issued, that is when a slot is
    // free and the row is at most `lookahead` rows ahead of the next row to fill. With one slot
    // the lookahead is one row: the one-after-another run.
    std::vector<Text> links;
    links.reserve(rows.size());
    for (const ResultRow& row : rows) {
        links.push_back(row.link);
    }
    const int slots = std::clamp(options.concurrency, 1, kMaxConcurrentResolutions);
    const std::size_t lookahead = slots == 1 ? 1 : static_cast<std::size_t>(slots) * 4;
    ResolutionPool pool(std::move(links), slots, options.redirectTimeout);
    std::vector<bool> resolvedMode(rows.size(), false);
    std::size_t nextIssue = 0;
    std::size_t nextFill = 0;
    const int rowCount = static_cast<int>(rows.size());
    const auto mayIssue = [&] { return nextIssue < rows.size() && nextIssue < nextFill + lookahead; };
    while (nextFill < rows.size()) {
        while (mayIssue() && pool.InFlight() < static_cast<std::size_t>(slots)) {
            if (stop()) {
                return report;
            }
            const ResultRow& row = rows[nextIssue];
            const bool quick = frontEnd.QuickMode();
            resolvedMode[nextIssue] = !quick;
            // Only a link on the engine's own host is requested: a page does not send the program
            // to hosts of its choosing. Any other link is the row's address as it stands.
            if (quick || !row.realAddress.empty() || !OnEngineHost(row.link, page.finalAddress)) {
                Resolution ready;
                ready.done = true;
                ready.address = row.realAddress.empty() ? row.link : row.realAddress;
                pool.Settle(nextIssue, std::move(ready));
            } else {
                pool.Submit(nextIssue);
            }
            ++nextIssue;
        }
        const std::optional<Resolution> resolution
            = pool.WaitFor(nextFill, mayIssue(), std::chrono::milliseconds(100));
        if (stop()) {
            return report;
        }
        if (!resolution) {
            continue;
        }
        if (resolution->failed) {
            ++report.unresolvedRows;
        }
        SearchRow filled;
        filled.number = static_cast<int>(nextFill) + 1;
        filled.title = rows[nextFill].title;
        filled.address = resolution->address;
        filled.link = rows[nextFill].link;
        report.rows.push_back(filled);
        frontEnd.RowFilled(filled, resolvedMode[nextFill], rowCount);
        ++nextFill;
    }
    return report;
}

} // namespace kf
