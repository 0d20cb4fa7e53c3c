// The user's handles on the search: start, previous and next page, the quick-search switch and
// opening a result; each run goes to a search thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/PlatformServices.h"
#include "search/MainWindowAccess.h"
#include "search/SearchCore.h"
#include "search/SearchGlobals.h"

namespace kf {

// True for an address that the browser may be given: it begins with "http://" or "https://",
// in any letter case. Page content must never start a program or open a local file.
bool IsWebAddress(std::string_view address);

class SearchController {
public:
    struct Options {
        // Aborts every HTTP exchange in flight; Shutdown calls it once.
        std::function<void()> abortRequests;
        // Solves the engine's check in a window of ours (see RunControl::solveCheck); empty when
        // there is none.
        std::function<bool(
            const Text& checkAddress, const Text& engineAddress, const std::atomic<bool>* stopping)>
            solveCheck;
    };

    // `globals` must outlive every run (the program's globals live until the process ends).
    // Every handler is called on the window thread.
    SearchController(Globals& globals, std::shared_ptr<MainWindowAccess> window, ShellOpen& shell);
    SearchController(
        Globals& globals, std::shared_ptr<MainWindowAccess> window, ShellOpen& shell, Options options);
    // Stops the runs (without aborting requests) and waits for them for up to a second.
    ~SearchController();
    SearchController(const SearchController&) = delete;
    SearchController& operator=(const SearchController&) = delete;

    // A search of what the boxes hold now: the site, keyword, count, engine and mode.
    void OnStartSearchClicked(); // 按钮1
    // The pages of the search on screen, as it was asked, whatever the boxes hold meanwhile.
    void OnPreviousPageClicked(); // 按钮2
    void OnNextPageClicked(); // 按钮3
    void OnQuickSearchClicked(); // 选择框1, after the platform has toggled it
    // Opens the selected row's address; where no browser can open it, the address goes to the
    // clipboard and the person is told.
    void OnResultListDoubleClicked(); // 超级列表框1

    // Esc: ends the run in progress as closing the window would (no row after this call, its
    // check window ended) and shows the window as after a run that ended with the rows so far;
    // the window stays. False, doing nothing, when no run is in progress. Window thread only.
    bool StopRun();

    // True from the start of a run until it is about to show itself done; page presses are
    // refused meanwhile.
    bool RunInProgress() const;
    // Waits until no search thread is left; false when the time ran out first.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);

    // For closing the window: no run starts any more, the runs stop before their next access to
    // the window or the globals, requests in flight are aborted, and the call waits up to `bound`
    // for the search threads to end. False when some are still alive then.
    bool Shutdown(std::chrono::milliseconds bound = std::chrono::seconds(1));

private:
    struct RunState;

    struct Run;
    // The search whose results the window shows: what the page buttons page through.
    struct ShownSearch {
        SearchQuery query;
        bool quick = false;
    };

    // A run of `search`; none: of what the boxes hold when the run starts, from its first page.
    void StartRun(const std::optional<ShownSearch>& search);

    Globals& globals_;
    std::shared_ptr<MainWindowAccess> window_;
    ShellOpen& shell_;
    Options options_;
    std::shared_ptr<RunState> state_;
};

} // namespace kf
