// The program's four globals: the selected site's query prefix and the state of the search runs,
// made safe for the window and search threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "sites/Globals.h"

namespace kf {

struct Globals : SiteGlobals {
    // The result page the next run asks for, from 0; the page buttons step it.
    std::atomic<std::int32_t> CurrentPage {0};
    // The number the run gave its last row, from 1.
    std::atomic<std::int32_t> ResultRowCounter {0};
    // The last result page read, as it was fetched: kept so that a page the search cannot make
    // sense of can be looked at after the run.
    GuardedText LastPageText;
};

} // namespace kf
