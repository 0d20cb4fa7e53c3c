// The search run's only way to the window: one read or write of one control property per call.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "search/SearchCore.h"
#include "text/Text.h"

namespace kf {

// The controls the search reads or writes. The window maps each to its layout name.
enum class Control {
    KeywordBox,
    StartButton,
    PreviousButton,
    NextButton,
    CountBox,
    QuickSearchBox,
    ResultList,
    PageLabel,
    CountLabel,
    EngineBox,
};

inline constexpr std::array<Control, 10> AllControls {Control::KeywordBox, Control::StartButton,
    Control::PreviousButton, Control::NextButton, Control::CountBox, Control::QuickSearchBox,
    Control::ResultList, Control::PageLabel, Control::CountLabel, Control::EngineBox};

// The person's answer to the question at an engine's check.
enum class CheckAnswer {
    SolveCheck, // 是: the check in a window of ours
    OtherEngine, // the same search on the engine the box offers
    Decline, // 否, or the box was closed
};

// The result list's columns, in the order the list shows them.
enum class Column {
    Address,
    Number,
    Title,
};

// Every call is carried out by the window thread; the caller waits for it. Texts are cp936.
// After the window is gone every read gives the empty text / false / 0 / -1 and writes do nothing.
class MainWindowAccess {
public:
    virtual ~MainWindowAccess() = default;

    // Edit box text, combo box displayed text, or a button, check box or label caption.
    virtual Text ControlText(Control control) = 0;
    virtual void SetControlText(Control control, const Text& text) = 0;
    virtual bool IsChecked(Control control) = 0;
    virtual void SetEnabled(Control control, bool enabled) = 0;

    // The result list.
    virtual void DeleteAllRows() = 0;
    virtual int AppendRow() = 0; // index of the new row
    virtual void SetCellText(int row, Column column, const Text& text) = 0;
    virtual Text CellText(int row, Column column) = 0; // empty for a row that does not exist
    virtual int RowCount() = 0;
    virtual int SelectedRow() = 0; // -1 when none
    // Removes the rows from `row` on; a window that cannot does nothing.
    virtual void DeleteRowsFrom(int row) { (void)row; }
    // What a row shows beyond its cells (its abstract, date, share code, link and on-site mark),
    // once its cells are set. A window that shows none ignores it.
    virtual void SetRowFacts(int row, const SearchRow& facts)
    {
        (void)row;
        (void)facts;
    }

    // The reminder box (title ReminderTitle(), OK only, no icon); returns when dismissed.
    virtual void ShowReminder(const Text& message) = 0;
    // The question box (title ReminderTitle(), 是 and 否, no icon); true for 是. A window that
    // cannot ask answers 否.
    virtual bool AskQuestion(const Text& message)
    {
        (void)message;
        return false;
    }
    // The question at an engine's check (title ReminderTitle(), 是 and 否, and a third button
    // captioned `otherEngineButton` when it is not empty). A window that cannot ask declines.
    virtual CheckAnswer AskCheckQuestion(const Text& message, const Text& otherEngineButton)
    {
        (void)otherEngineButton;
        return AskQuestion(message) ? CheckAnswer::SolveCheck : CheckAnswer::Decline;
    }
    // Puts the text on the desktop's clipboard. A window without one does nothing.
    virtual void CopyToClipboard(const Text& text) { (void)text; }

    // The same window for one search run: once `closed` is true, none of its calls reaches the
    // window any more, not even one already on its way (reads give the empty results). Null where
    // the window cannot tell; the run then looks at its stop mark before each call itself.
    virtual std::shared_ptr<MainWindowAccess> Gated(std::shared_ptr<const std::atomic<bool>> closed)
    {
        (void)closed;
        return nullptr;
    }
};

} // namespace kf
