// The rows stage of a search run: each row's real address, asked of the engine's link on a few
// worker threads side by side, while the rows are handed to the front end in page order.
#pragma once

#include <vector>

#include "engines/PageForms.h"
#include "http/CookieJar.h"
#include "search/PageFetch.h"
#include "search/SearchCore.h"

namespace kf {

// Hands the rows (links already absolute) to the front end in page order, each with its address:
// the row's real address where the page gave it, the link itself in quick mode or when it is not
// on the engine's host (`pageAddress`'s), else what the link's answer names. Appends them to
// `report` and counts the rows whose request failed. False when the front end asked to stop.
bool FillRows(const std::vector<ResultRow>& rows, const Text& pageAddress, CookieJar& jar,
    CheckAddressTest isCheckAddress, SearchFrontEnd& frontEnd, const SearchOptions& options,
    SearchReport& report);

} // namespace kf
