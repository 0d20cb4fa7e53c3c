// The engine's result-page forms as data, each with its recognizer and its reader, and the one
// reading of a fetched page that a search run uses.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "pages/PageReading.h"
#include "text/Text.h"

namespace kf {

// Reads a result page as fetched (cp936, after the conversion of the response): the forms are
// tried in the order of PageForms(); the first that recognizes the page gives the rows; when none
// does, the rows of the first form stand (titles without links). At most kMaxRowsPerPage rows, the
// first ones; titles as ShownTitle gives them, links and real addresses as PageAddress gives them
// (pages/HtmlText.h, pages/RedirectAddress.h). Bounded time and memory, linear in the page's
// size, on any input.
PageReading ReadResultPage(std::string_view pageAsFetched);

// What the forms read, worked out once per page and only when a form asks for it.
class PageSource {
public:
    explicit PageSource(std::string_view pageAsFetched);
    ~PageSource();
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;

    std::string_view Fetched() const { return fetched_; }
    const Text& Cleaned();
    // Rows of the patterns, and whether LinkPattern matched at least once.
    const std::vector<ResultRow>& PatternRows();
    bool PatternsFoundLink();
    const std::vector<ResultRow>& HeadingRows();
    // Moves the cleaned page out; the source is done with after this.
    Text TakeCleaned();

private:
    struct Cache;
    std::string_view fetched_;
    std::unique_ptr<Cache> cache_;
};

// One form the extraction knows: the next change of the engine's page is one more entry.
struct PageFormEntry {
    PageForm form;
    std::string_view name;
    bool (*recognizes)(PageSource& page);
    const std::vector<ResultRow>& (*read)(PageSource& page);
};

// The forms in the order they are tried; the first is also the one whose rows stand when no
// form recognizes the page.
std::span<const PageFormEntry> PageForms();
std::string_view PageFormName(PageForm form);

// The readers on their own.
// TitlePattern and LinkPattern through RegexMatcher over the cleaned page: one row per title
// match (CleanTitle applied), at most kMaxRowsPerPage; each title with the first link match of its
// own block, which runs from the title's match to the next title's (an empty link when the block
// has none); `foundLink` tells whether LinkPattern matched at all.
std::vector<ResultRow> ReadPatternRows(std::string_view cleanedPage, bool* foundLink = nullptr);
// The h3 headings of the page as fetched, in page order, at most kMaxRowsPerPage: for each whose
// first anchor has an href and that is not inside an advert, its title (tags removed, then
// entities decoded, white space folded), its href (entities decoded) and the `mu` of the nearest
// enclosing element that carries one (entities decoded; only an http or https address).
std::vector<ResultRow> ReadHeadingRows(std::string_view pageAsFetched);
// An element of the page whose class attribute holds the class `nors`.
bool HoldsNoResultClass(std::string_view pageAsFetched);

} // namespace kf
