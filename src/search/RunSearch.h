// One search run: fetch a result page, fill the result list, resolve addresses, update the window.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "search/MainWindowAccess.h"
#include "search/SearchCore.h"
#include "search/SearchGlobals.h"
#include "text/Text.h"

namespace kf {

// How the owner of a run steers it from outside; every member is optional.
struct RunControl {
    // Once true, the run stops before its next access to the window or the globals.
    const std::atomic<bool>* stopping = nullptr;
    // Called once, right before the run enables the start button and the list again, so that
    // its owner can accept new presses as soon as the window shows the run as done.
    std::function<void()> finishing;
    // Time-outs, concurrency and the cache folder of the run.
    SearchOptions options;
    // Solves the engine's check in a window of ours, waiting for the person to finish (or for
    // `stopping`); true once it is solved. `engineAddress` is the base address
    // ("<scheme>://<host>[:port]") of the engine whose search met the check. Empty when there is
    // no such window: a check then ends the run with its message, as it always did.
    std::function<bool(
        const Text& checkAddress, const Text& engineAddress, const std::atomic<bool>* stopping)>
        solveCheck;
    // The query to run; none: the window's site, page counter, keyword, count and engine as the
    // run finds them.
    std::optional<SearchQuery> query;
    // The mode of every row; none: the quick-search box as each row finds it.
    std::optional<bool> quickMode;
    // Told the query as the run read it, with the quick-search box as it was then; not called
    // when `query` was given.
    std::function<void(const SearchQuery& query, bool quick)> read;
    // Told the query the run asked last (the engine a check moved it to included), once the run
    // has its outcome and before it shows itself done; not called for a run that was stopped.
    std::function<void(const SearchQuery& query)> ran;
};

// Runs to completion on the calling thread (a search thread of its own), driving the search core.
// It reads and writes the window only through `window`, one property per call, and only from the
// calling thread; the core's redirect requests run on worker threads of their own.
void RunSearch(Globals& globals, MainWindowAccess& window, const RunControl& control = {});

// The window as a run leaves it once it is done: the page label, the page buttons (next only when
// the row the count expects last holds an address), the start button's caption and the list.
void ShowRunEnded(MainWindowAccess& window, std::int32_t page, const Text& countText);

} // namespace kf
