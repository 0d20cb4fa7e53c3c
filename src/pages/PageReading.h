// What a reading of a result page gives, whichever engine's page it was: the form that read it,
// its rows, its count text and its markers.
#pragma once

#include <cstddef>
#include <vector>

#include "text/Text.h"

namespace kf {

// The most rows one page gives: the largest count a page is asked for.
inline constexpr std::size_t kMaxRowsPerPage = 100;

enum class PageForm {
    None, // no form gave a row
    // TitlePattern and LinkPattern over the cleaned page, each title with the link of its own
    // block (the early pages).
    Patterns,
    // h3 headings whose first anchor carries the link (the pages of about 2016 to 2020).
    Headings,
    // The same headings inside result blocks that carry the real address in `mu` (2021 on).
    HeadingsWithRealAddress,
    // Result blocks of another engine's page, each with its heading (engines/).
    Blocks,
};

// One result as the page gives it.
struct ResultRow {
    Text title; // as the result list shows it
    Text link; // the engine's link; empty when the page gave none for this row
    Text realAddress; // the real address the page itself names (`mu`), or empty
};

struct PageReading {
    PageForm form = PageForm::None;
    std::vector<ResultRow> rows;
    // ResultCountText of the cleaned page, whichever form read the rows.
    Text countText;
    // The page without tabs and blanks, as the run keeps it.
    Text cleanedPage;
    // The page holds the engine's check: for 百度 "百度安全验证" or "请输入验证码" stands in it
    // (whether or not it has rows).
    bool holdsVerificationMarker = false;
    // The page is the engine's no-result page: for 百度 "没有找到与" stands in it, or an element
    // has the class `nors`.
    bool holdsNoResultMarker = false;
};

} // namespace kf
