// Button, check-box and list handlers; search threads are detached and counted so that
// shut-down can wait for them with a bound.
#include "search/SearchController.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "http/Exchange.h"
#include "http/HttpRequest.h"
#include "search/RunSearch.h"
#include "search/SearchTexts.h"
#include "text/TextOps.h"

namespace kf {

bool IsWebAddress(std::string_view address)
{
    return FindText(address, "http://", 1, true) == 1 || FindText(address, "https://", 1, true) == 1;
}

// One run's own marks; the run's thread and the controller share them.
struct SearchController::Run {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    // Every request of the run, so that stopping it stops them too.
    const std::uint64_t requests = NewRequestGroup();
    // The query's page and count, once known; guarded by RunState::mutex.
    std::int32_t page = 0;
    std::optional<Text> countText;
};

struct SearchController::RunState {
    std::mutex mutex;
    std::condition_variable idle;
    int liveRuns = 0; // guarded by mutex
    std::shared_ptr<Run> current; // the run in progress; guarded by mutex
    std::optional<ShownSearch> shown; // guarded by mutex
    std::atomic<bool> stopping {false};

    bool Busy()
    {
        std::lock_guard lock(mutex);
        return current != nullptr;
    }
    // Clears the mark of `run` only, never that of a run started after it.
    void Finished(const std::shared_ptr<Run>& run)
    {
        std::lock_guard lock(mutex);
        if (current == run) {
            current.reset();
        }
    }

    bool WaitUntilIdle(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return idle.wait_for(lock, timeout, [this] { return liveRuns == 0; });
    }
};

SearchController::SearchController(
    Globals& globals, std::shared_ptr<MainWindowAccess> window, ShellOpen& shell)
    : SearchController(globals, std::move(window), shell, Options {AbortAllRequests, {}})
{
}

SearchController::SearchController(
    Globals& globals, std::shared_ptr<MainWindowAccess> window, ShellOpen& shell, Options options)
    : globals_(globals)
    , window_(std::move(window))
    , shell_(shell)
    , options_(std::move(options))
    , state_(std::make_shared<RunState>())
{
}

SearchController::~SearchController()
{
    state_->stopping.store(true, std::memory_order_release);
    {
        std::lock_guard lock(state_->mutex);
        if (state_->current) {
            state_->current->stop->store(true, std::memory_order_release);
        }
    }
    state_->WaitUntilIdle(std::chrono::seconds(1));
}

void SearchController::OnStartSearchClicked()
{
    if (globals_.SiteQueryPrefix.Empty()) {
        window_->ShowReminder(NoSiteReminder());
        return;
    }
    // The button is disabled during a run; refusing here as well keeps two runs apart.
    if (RunInProgress()) {
        return;
    }
    // The run reads the boxes as it starts.
    globals_.CurrentPage.store(0);
    StartRun(std::nullopt);
}

void SearchController::OnPreviousPageClicked()
{
    if (RunInProgress()) {
        return;
    }
    std::optional<ShownSearch> search;
    {
        std::lock_guard lock(state_->mutex);
        search = state_->shown;
    }
    if (search && search->query.page > 0) {
        --search->query.page;
        StartRun(*search);
    }
}

void SearchController::OnNextPageClicked()
{
    if (RunInProgress()) {
        return;
    }
    std::optional<ShownSearch> search;
    {
        std::lock_guard lock(state_->mutex);
        search = state_->shown;
    }
    if (search && search->query.page < INT32_MAX) {
        ++search->query.page;
        StartRun(*search);
    }
}

void SearchController::OnQuickSearchClicked()
{
    if (window_->IsChecked(Control::QuickSearchBox)) {
        window_->SetControlText(Control::QuickSearchBox, QuickSearchOnCaption());
        window_->ShowReminder(QuickSearchOnReminder());
    } else {
        window_->SetControlText(Control::QuickSearchBox, QuickSearchOffCaption());
        window_->ShowReminder(QuickSearchOffReminder());
    }
}

void SearchController::OnResultListDoubleClicked()
{
    const int row = window_->SelectedRow();
    const Text address = row >= 0 ? window_->CellText(row, Column::Address) : Text {};
    if (IsWebAddress(address) && !shell_.Open(address)) {
        window_->CopyToClipboard(address);
        window_->ShowReminder(NoBrowserReminder());
    }
}

bool SearchController::StopRun()
{
    std::shared_ptr<Run> run;
    std::int32_t page = 0;
    std::optional<Text> countText;
    {
        std::lock_guard lock(state_->mutex);
        run = std::move(state_->current);
        if (run) {
            page = run->page;
            countText = run->countText;
        }
    }
    if (!run) {
        return false;
    }
    // The run's own window refuses every call from now on, and its requests end at once: its
    // thread then ends by itself.
    run->stop->store(true, std::memory_order_release);
    AbortRequestGroup(run->requests);
    // A row still being filled is no row of the run.
    for (int row = window_->RowCount() - 1; row >= 0 && window_->CellText(row, Column::Number).empty();
         --row) {
        window_->DeleteRowsFrom(row);
    }
    if (window_->RowCount() == 0) {
        window_->SetControlText(Control::CountLabel, NoResultCountCaption());
    }
    // A run stopped before it read the boxes shows them as they are.
    ShowRunEnded(*window_, page, countText ? *countText : window_->ControlText(Control::CountBox));
    return true;
}

bool SearchController::RunInProgress() const
{
    return state_->Busy() || state_->stopping.load(std::memory_order_acquire);
}

bool SearchController::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    return state_->WaitUntilIdle(timeout);
}

bool SearchController::Shutdown(std::chrono::milliseconds bound)
{
    state_->stopping.store(true, std::memory_order_release);
    {
        std::lock_guard lock(state_->mutex);
        if (state_->current) {
            state_->current->stop->store(true, std::memory_order_release);
        }
    }
    if (options_.abortRequests) {
        options_.abortRequests();
    }
    return state_->WaitUntilIdle(bound);
}

void SearchController::StartRun(const std::optional<ShownSearch>& search)
{
    auto run = std::make_shared<Run>();
    if (search) {
        run->page = search->query.page;
        run->countText = search->query.resultCountText;
        globals_.CurrentPage.store(search->query.page);
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->current = run;
        if (search) {
            state_->shown = search;
        }
        ++state_->liveRuns;
    }
    // The run's window closes once the run is stopped, even to a call already on its way.
    std::shared_ptr<MainWindowAccess> window = window_->Gated(run->stop);
    if (!window) {
        window = window_;
    }
    // The thread holds the shared run state and the window; only the globals are borrowed.
    auto body = [state = state_, run, window, &globals = globals_, solveCheck = options_.solveCheck, search] {
        RunControl control;
        control.stopping = run->stop.get();
        control.options.requestGroup = run->requests;
        control.solveCheck = solveCheck;
        if (search) {
            control.query = search->query;
            control.quickMode = search->quick;
        }
        // The search the window shows from now on, as it was read, and where a check moved it to
        // another engine, on that engine.
        control.read = [&state, &run](const SearchQuery& query, bool quick) {
            std::lock_guard lock(state->mutex);
            if (state->current == run) {
                run->page = query.page;
                run->countText = query.resultCountText;
                state->shown = ShownSearch {query, quick};
            }
        };
        control.ran = [&state, &run](const SearchQuery& asked) {
            std::lock_guard lock(state->mutex);
            if (state->current == run && state->shown) {
                state->shown->query = asked;
            }
        };
        control.finishing = [&state, &run] { state->Finished(run); };
        RunSearch(globals, *window, control);
        state->Finished(run);
        {
            std::lock_guard lock(state->mutex);
            --state->liveRuns;
        }
        state->idle.notify_all();
    };
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        // No thread, no run: undo the marks so that the buttons keep working.
        state_->Finished(run);
        {
            std::lock_guard lock(state_->mutex);
            --state_->liveRuns;
        }
        state_->idle.notify_all();
    }
}

} // namespace kf
