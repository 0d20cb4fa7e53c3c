// The window's search run: the window's side of the search core, step by step over the seam.
#include "search/RunSearch.h"

#include <climits>
#include <cmath>
#include <string>

#include "search/SearchTexts.h"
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

// The core's progress, shown in the window as the run makes it.
class WindowFrontEnd final : public SearchFrontEnd {
public:
    WindowFrontEnd(Globals& globals, MainWindowAccess& window, const RunControl& control)
        : globals_(globals)
        , window_(window)
        , control_(control)
    {
    }

    bool StopRequested() override
    {
        return control_.stopping != nullptr && control_.stopping->load(std::memory_order_acquire);
    }

    void ShowCaption(const Text& caption) override { window_.SetControlText(Control::StartButton, caption); }

    // The global keeps the page as fetched, replaced whole, once per run.
    void PageFetched(const Text& pageAsFetched) override { globals_.LastPageText.Set(pageAsFetched); }

    void PageRead(const Text& countText, int rowCount) override
    {
        window_.SetControlText(Control::CountLabel, PageCountCaption(countText, rowCount));
    }

    bool QuickMode() override
    {
        return control_.quickMode ? *control_.quickMode : window_.IsChecked(Control::QuickSearchBox);
    }

    void RowFilled(const SearchRow& row, bool resolvedMode, int /*rowCount*/) override
    {
        const int index = window_.AppendRow();
        if (resolvedMode) {
            window_.SetControlText(Control::StartButton, MatchingAddressCaption());
        }
        window_.SetCellText(index, Column::Address, row.address);
        window_.SetControlText(Control::StartButton, MatchingTitleCaption());
        window_.SetCellText(index, Column::Title, row.title);
        const std::int32_t number = globals_.ResultRowCounter.fetch_add(1) + 1;
        window_.SetCellText(index, Column::Number, std::to_string(number));
        window_.SetRowFacts(index, row);
    }

private:
    Globals& globals_;
    MainWindowAccess& window_;
    const RunControl& control_;
};

// The engine asked for its check, or its pause is in force: where a window of ours can solve the
// check, the person is asked instead of told, and once it is solved the same search runs again;
// or the same search runs on the next engine, which the box then shows. A check not solved ends
// the run as a check always has, without a second box. True when the person was asked.
bool AnswerChecks(Globals& globals, MainWindowAccess& window, const RunControl& control,
    WindowFrontEnd& frontEnd, SearchQuery& query, SearchReport& report)
{
    bool asked = false;
    while (report.outcome == SearchOutcome::Verification && control.solveCheck && !report.stopped
        && !frontEnd.StopRequested()) {
        asked = true;
        const Text checkAddress
            = report.verificationAddress.empty() ? report.engineAddress + "/" : report.verificationAddress;
        const EngineId next = NextEngine(query.engine);
        const CheckAnswer answer = window.AskCheckQuestion(VerificationQuestion(), OtherEngineCaption(next));
        if (answer == CheckAnswer::OtherEngine && !frontEnd.StopRequested()) {
            window.SetControlText(Control::EngineBox, EngineCaption(next));
            query.engine = next;
        } else if (answer != CheckAnswer::SolveCheck
            || !control.solveCheck(checkAddress, report.engineAddress, control.stopping)
            || frontEnd.StopRequested()) {
            break;
        }
        globals.ResultRowCounter.store(0);
        report = RunSearchCore(query, frontEnd, control.options);
    }
    return asked;
}

} // namespace

void RunSearch(Globals& globals, MainWindowAccess& window, const RunControl& control)
{
    WindowFrontEnd frontEnd(globals, window, control);
    if (frontEnd.StopRequested()) {
        return;
    }

    // Clear the list and show the run as busy.
    window.DeleteAllRows();
    window.SetEnabled(Control::StartButton, false);
    window.SetControlText(Control::StartButton, SearchingCaption());
    window.SetEnabled(Control::ResultList, false);

    // Read the query: the prefix and page once, the keyword and count as the window shows them.
    if (frontEnd.StopRequested()) {
        return;
    }
    globals.ResultRowCounter.store(0);
    SearchQuery query;
    if (control.query) {
        query = *control.query;
    } else {
        query.prefix = globals.SiteQueryPrefix.Get();
        query.page = globals.CurrentPage.load();
        query.keyword = window.ControlText(Control::KeywordBox);
        query.resultCountText = window.ControlText(Control::CountBox);
        // The engine the box shows; an empty or unknown caption is the first engine.
        query.engine = EngineFromCaption(window.ControlText(Control::EngineBox)).value_or(AllEngines.front());
        if (control.read) {
            control.read(query, window.IsChecked(Control::QuickSearchBox));
        }
    }

    SearchReport report = RunSearchCore(query, frontEnd, control.options);
    const bool asked = AnswerChecks(globals, window, control, frontEnd, query, report);
    if (report.stopped || frontEnd.StopRequested()) {
        return;
    }
    if (control.ran) {
        control.ran(query);
    }

    // Every outcome but results ends as the engine's no-result page does; only the message differs.
    if (report.outcome != SearchOutcome::Results) {
        window.SetControlText(Control::PageLabel, PageCaption(0));
        window.SetControlText(Control::CountLabel, NoResultCountCaption());
        if (!asked || report.outcome != SearchOutcome::Verification) {
            window.ShowReminder(OutcomeMessage(report));
        }
    } else if (report.unresolvedRows > 0) {
        window.ShowReminder(UnresolvedRowsReminder(report.unresolvedRows));
    }

    // The page label and the page buttons: next only when the page came back full, with an
    // address in its last expected row.
    if (frontEnd.StopRequested()) {
        return;
    }
    const std::int32_t endPage = control.query ? query.page : globals.CurrentPage.load();
    const Text countText = control.query ? query.resultCountText : window.ControlText(Control::CountBox);
    if (control.finishing) {
        control.finishing();
    }
    ShowRunEnded(window, endPage, countText);
}

void ShowRunEnded(MainWindowAccess& window, std::int32_t page, const Text& countText)
{
    window.SetControlText(Control::PageLabel, PageCaption(page));
    window.SetEnabled(Control::PreviousButton, page != 0);
    const int lastExpectedRow = RowCountFromText(countText) - 1;
    const Text lastAddress
        = lastExpectedRow >= 0 ? window.CellText(lastExpectedRow, Column::Address) : Text {};
    window.SetEnabled(Control::NextButton, !lastAddress.empty());
    window.SetEnabled(Control::StartButton, true);
    window.SetControlText(Control::StartButton, SearchAgainCaption());
    window.SetEnabled(Control::ResultList, true);
}

} // namespace kf
