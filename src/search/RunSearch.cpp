// The search run, step by step, over the window seam and the HTTP layer.
#include "search/RunSearch.h"

#include <climits>
#include <cmath>
#include <string>

#include "http/HttpRequest.h"
#include "search/Extraction.h"
#include "search/SearchTexts.h"
#include "text/RegexMatcher.h"
#include "text/TextOps.h"

namespace kf {

namespace {

// The result-count box holds "10" to "100"; anything else still gives a bounded row index.
int RowCountFromText(std::string_view text)
{
    const double value = std::trunc(ToNumber(text));
    if (!(value >= INT_MIN + 1.0 && value <= INT_MAX)) {
        return 0;
    }
    return static_cast<int>(value);
}

// The two matchers of one run, released in order at every way out of the run.
struct Matchers {
    RegexMatcher title;
    RegexMatcher link;
    ~Matchers()
    {
        title.Release();
        link.Release();
    }
};

} // namespace

void RunSearch(Globals& globals, MainWindowAccess& window, const RunControl& control)
{
    const auto stopped = [&control] {
        return control.stopping != nullptr && control.stopping->load(std::memory_order_acquire);
    };

    // The matchers exist before any control is touched.
    Matchers matchers;
    if (stopped()) {
        return;
    }

    // Clear the list and show the run as busy.
    window.DeleteAllRows();
    window.SetEnabled(Control::StartButton, false);
    window.SetControlText(Control::StartButton, SearchingCaption());
    window.SetEnabled(Control::ResultList, false);

    // Read the query: the prefix and page once, the keyword and count as the window shows them.
    if (stopped()) {
        return;
    }
    globals.ResultRowCounter.store(0);
    const Text prefix = globals.SiteQueryPrefix.Get();
    const std::int32_t page = globals.CurrentPage.load();
    const Text keyword = window.ControlText(Control::KeywordBox);
    const Text resultCount = window.ControlText(Control::CountBox);
    Text address = prefix + keyword + "&pn=" + std::to_string(page) + "&rn=" + resultCount;

    // Fetch the page (UTF-8 to cp936). The global keeps the page as fetched, replaced whole; the
    // run reads its own cleaned copy.
    HttpOptions pageOptions;
    pageOptions.conversion = 1;
    Text pageText = TextFromBytes(HttpRequest(address, pageOptions));
    if (stopped()) {
        return;
    }
    globals.LastPageText.Set(pageText);
    pageText = CleanResultPage(pageText);

    // Titles, links and the approximate count.
    // Every stage sets its caption, even back to back: the captions in turn are the run's progress.
    matchers.title.Search(TitlePattern, pageText);
    window.SetControlText(Control::StartButton, CreatingTitlesCaption());
    matchers.link.Search(LinkPattern, pageText);
    window.SetControlText(Control::StartButton, CreatingAddressesCaption());
    window.SetControlText(Control::StartButton, GettingResultsCaption());
    const Text count = ResultCountText(pageText);

    window.SetControlText(Control::CountLabel, ResultCountCaption(count));

    // One row per title; the i-th link goes with the i-th title. The mode is read per row, so a
    // toggle during the run applies from the next row on.
    const int matchCount = matchers.title.MatchCount();
    for (int i = 1; i <= matchCount; ++i) {
        if (stopped()) {
            return;
        }
        const int row = window.AppendRow();
        if (window.IsChecked(Control::QuickSearchBox)) {
            window.SetCellText(row, Column::Address, matchers.link.SubMatchText(i, 1));
        } else {
            Text link = matchers.link.SubMatchText(i, 1);
            const Text response = TextFromBytes(HttpRequest(link));
            const Text realAddress = RealAddressFromRedirectPage(response);
            if (stopped()) {
                return;
            }
            window.SetControlText(Control::StartButton, MatchingAddressCaption());
            window.SetCellText(row, Column::Address, realAddress);
        }
        window.SetControlText(Control::StartButton, MatchingTitleCaption());
        window.SetCellText(row, Column::Title, CleanTitle(matchers.title.SubMatchText(i, 1)));
        const std::int32_t number = globals.ResultRowCounter.fetch_add(1) + 1;
        window.SetCellText(row, Column::Number, std::to_string(number));
    }

    if (stopped()) {
        return;
    }
    if (window.RowCount() == 0) {
        window.SetControlText(Control::PageLabel, PageCaption(0));
        window.SetControlText(Control::CountLabel, NoResultCountCaption());
        window.ShowReminder(NoResultReminder());
    }

    // The page label and the page buttons: next only when the page came back full, with an
    // address in its last expected row.
    if (stopped()) {
        return;
    }
    const std::int32_t endPage = globals.CurrentPage.load();
    window.SetControlText(Control::PageLabel, PageCaption(endPage));
    window.SetEnabled(Control::PreviousButton, endPage != 0);
    const int lastExpectedRow = RowCountFromText(window.ControlText(Control::CountBox)) - 1;
    const Text lastAddress
        = lastExpectedRow >= 0 ? window.CellText(lastExpectedRow, Column::Address) : Text {};
    window.SetEnabled(Control::NextButton, !lastAddress.empty());

    if (control.finishing) {
        control.finishing();
    }
    window.SetEnabled(Control::StartButton, true);
    window.SetControlText(Control::StartButton, SearchAgainCaption());
    window.SetEnabled(Control::ResultList, true);

    // The matchers are released when `matchers` goes out of scope.
}

} // namespace kf
