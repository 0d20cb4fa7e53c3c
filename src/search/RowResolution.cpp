// The rows stage of a search run: the redirect requests made side by side on a few worker
// threads while the rows are handed out in page order.
#include "search/RowResolution.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "http/EngineIdentity.h"
#include "http/Exchange.h"
#include "pages/RedirectAddress.h"
#include "search/RowFacts.h"

namespace kf {

namespace {

// The answer to one redirect link, without following it.
struct Resolution {
    bool done = false;
    bool failed = false; // the exchange failed: no answer, a cut answer, an error status, verification
    Text address;
};

// What every redirect request of a run shares: the time-out, the page's address (the Referer) and
// the run's cookie jar.
struct ResolveContext {
    std::chrono::steady_clock::duration timeout;
    Text pageAddress;
    CookieJar* jar = nullptr;
    CheckAddressTest isCheckAddress = nullptr;
    std::optional<std::string> proxy; // in place of the environment's when set
    std::uint64_t group = 0; // the run's request group
};

Resolution Resolve(const Text& link, const ResolveContext& context)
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
    request.timeout = context.timeout;
    request.browser = BrowserHeaders {context.pageAddress, context.jar->HeaderFor(request.address)};
    request.browserProxy = context.proxy;
    request.group = context.group;
    const ExchangeResult result = Exchange(request);
    context.jar->Receive(request.address, result.headerText);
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
            && context.isCheckAddress(AbsoluteAddress(link, location)))) {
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
    ResolutionPool(std::vector<Text> links, int threads, ResolveContext context)
        : links_(std::move(links))
        , results_(links_.size())
        , maxThreads_(static_cast<std::size_t>(threads))
        , context_(std::move(context))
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
            Resolution resolution = Resolve(links_[index], context_);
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
    const ResolveContext context_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> jobs_; // guarded by mutex_
    bool closing_ = false; // guarded by mutex_
    std::size_t inFlight_ = 0; // guarded by mutex_
    std::vector<std::thread> threads_; // only the run's thread touches it
};

} // namespace

bool FillRows(const std::vector<ResultRow>& rows, const Text& pageAddress, CookieJar& jar,
    CheckAddressTest isCheckAddress, SearchFrontEnd& frontEnd, const SearchOptions& options,
    SearchReport& report, std::string_view siteDomain)
{
    const auto stop = [&] {
        if (frontEnd.StopRequested()) {
            report.stopped = true;
        }
        return report.stopped;
    };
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
    ResolutionPool pool(std::move(links), slots,
        ResolveContext {
            options.redirectTimeout, pageAddress, &jar, isCheckAddress, options.proxy, options.requestGroup});
    std::vector<bool> resolvedMode(rows.size(), false);
    std::size_t nextIssue = 0;
    std::size_t nextFill = 0;
    const int rowCount = static_cast<int>(rows.size());
    const auto mayIssue = [&] { return nextIssue < rows.size() && nextIssue < nextFill + lookahead; };
    while (nextFill < rows.size()) {
        while (mayIssue() && pool.InFlight() < static_cast<std::size_t>(slots)) {
            if (stop()) {
                return false;
            }
            const ResultRow& row = rows[nextIssue];
            const bool quick = frontEnd.QuickMode();
            resolvedMode[nextIssue] = !quick;
            // Only a link on the engine's own host is requested: a page does not send the program
            // to hosts of its choosing. Any other link is the row's address as it stands.
            if (quick || !row.realAddress.empty() || !OnEngineHost(row.link, pageAddress)) {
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
            return false;
        }
        if (!resolution) {
            continue;
        }
        SearchRow filled;
        filled.number = static_cast<int>(nextFill) + 1;
        filled.title = rows[nextFill].title;
        // Only a web address is a row's address: a link of another scheme, or one beyond the
        // bound, leaves the row without one, counted with the rows whose address was not had.
        filled.address = RowAddress(resolution->address);
        filled.link = RowAddress(rows[nextFill].link);
        if (resolution->failed
            || (filled.address.empty() && (!resolution->address.empty() || filled.link.empty()))) {
            ++report.unresolvedRows;
        }
        filled.abstract = rows[nextFill].abstract;
        filled.date = rows[nextFill].date;
        filled.code = ShareCode(filled.title, filled.abstract, filled.address);
        filled.onSite = IsOnSite(filled.address, siteDomain);
        report.rows.push_back(filled);
        frontEnd.RowFilled(filled, resolvedMode[nextFill], rowCount);
        ++nextFill;
    }
    return true;
}

} // namespace kf
