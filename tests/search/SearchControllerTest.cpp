// The handlers: start, paging and its pn sequence, refusal during a run, the quick-search switch
// and opening a result.
#include "search/SearchController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EngineSimulator.h"
#include "http/Exchange.h"
#include "support/RecordingServices.h"
#include "support/RecordingWindow.h"
#include "text/Codepage.h"

namespace kf {
namespace {

using namespace std::chrono_literals;
using enum Control;

class Handlers : public ::testing::Test {
protected:
    // Each test gets a fresh simulator with 35 results, a prefix pointing at its /s path, the
    // keyword "kw", and the checked box, so runs make only the page request.
    void SetUp() override
    {
        sim::SimulatorOptions options;
        options.total = 35;
        simulator_ = std::make_unique<sim::EngineSimulator>(options);
        // Start returns the port it listens on; 0 or less means it could not listen.
        ASSERT_GT(simulator_->Start(), 0);
        globals_.SiteQueryPrefix.Set(simulator_->BaseUrl() + "/s?wd=site:pan.baidu.com ");
        window_->SetText(KeywordBox, "kw");
        window_->SetChecked(true);
        // Requests are never aborted here: that is for the one shut-down suite.
        controller_
            = std::make_unique<SearchController>(globals_, window_, shell_, SearchController::Options {});
    }
    void TearDown() override
    {
        // Every test must end with no run still going, so one run cannot write into the next
        // test's records.
        ASSERT_TRUE(controller_->WaitUntilIdle(30s));
        CloseIdleConnections(); // the simulator then stops without waiting out its keep-alive time
    }

    // Press calls the handler, then waits for any run it started, so the checks that follow see
    // the finished window.
    void Press(void (SearchController::*handler)())
    {
        (controller_.get()->*handler)();
        ASSERT_TRUE(controller_->WaitUntilIdle(30s));
    }

    std::unique_ptr<sim::EngineSimulator> simulator_;
    Globals globals_;
    std::shared_ptr<test::RecordingWindow> window_ = std::make_shared<test::RecordingWindow>();
    test::RecordingShell shell_;
    std::unique_ptr<SearchController> controller_;
};

TEST_F(Handlers, StartWithoutSiteOnlyReminds)
{
    // With no site chosen, Start only shows the reminder: the page stays at 4, no caption changes
    // and no request is made.
    globals_.SiteQueryPrefix.Set("");
    globals_.CurrentPage = 4;
    controller_->OnStartSearchClicked();
    EXPECT_FALSE(controller_->RunInProgress());
    EXPECT_EQ(window_->Reminders(), std::vector<Text> {Cp936("您还未选择搜索的网盘噢！")});
    EXPECT_EQ(globals_.CurrentPage.load(), 4);
    EXPECT_EQ(window_->Caption(StartButton), Cp936("开始搜索"));
    EXPECT_TRUE(window_->StartCaptions().empty());
    EXPECT_TRUE(simulator_->RequestTargets().empty());
}

// The offset is page × 10 with the default count of 10: start, next, next and previous give pn 0,
// 10, 20 and 10.
TEST_F(Handlers, SearchNextNextPreviousSendsOffsets0_10_20_10)
{
    Press(&SearchController::OnStartSearchClicked);
    EXPECT_FALSE(window_->Enabled(PreviousButton));
    EXPECT_TRUE(window_->Enabled(NextButton));
    Press(&SearchController::OnNextPageClicked);
    Press(&SearchController::OnNextPageClicked);
    // Each page replaces the rows instead of adding to them.
    EXPECT_EQ(window_->Rows().size(), 10u);
    Press(&SearchController::OnPreviousPageClicked);

    EXPECT_EQ(simulator_->PageNumbers(), (std::vector<std::string> {"0", "10", "20", "10"}));
    EXPECT_EQ(window_->Caption(PageLabel), Cp936("当前页数：1"));
    EXPECT_TRUE(window_->Enabled(PreviousButton));
    // Rows are numbered from 1 on every page, while the title belongs to result 11 (offset 10 +
    // 1).
    EXPECT_EQ(window_->Rows()[0].number, "1");
    EXPECT_EQ(window_->Rows()[0].title, Cp936(sim::ShownTitle("kw", 11)));

    // Going back from page 1 to page 0 disables Previous again.
    Press(&SearchController::OnPreviousPageClicked);
    EXPECT_EQ(window_->Caption(PageLabel), Cp936("当前页数：0"));
    EXPECT_FALSE(window_->Enabled(PreviousButton));

    // The start button always begins again at page 0, whatever its caption says.
    Press(&SearchController::OnNextPageClicked);
    EXPECT_EQ(window_->Caption(StartButton), Cp936("继续搜索"));
    // The sequence gains 0 (previous), 10 (next) and then 0 again from Start.
    Press(&SearchController::OnStartSearchClicked);
    EXPECT_EQ(simulator_->PageNumbers(), (std::vector<std::string> {"0", "10", "20", "10", "0", "10", "0"}));
    EXPECT_EQ(globals_.CurrentPage.load(), 0);
}

TEST_F(Handlers, PressesDuringARunAreRefused)
{
    // Each answer is held 200 ms, so presses made during the run find it still going.
    simulator_->SetDelayMs(200);
    // Press every button while the run is filling its first row.
    int pressesSeen = 0;
    // The hook fires as the first row is added, while the run is going, and presses all three
    // buttons once; the counter stops it from repeating.
    window_->OnAppendRow([&] {
        if (pressesSeen++ == 0) {
            controller_->OnNextPageClicked();
            controller_->OnPreviousPageClicked();
            controller_->OnStartSearchClicked();
        }
    });
    controller_->OnStartSearchClicked();
    // The run goes on in the background after the handler returns, so the press that follows at
    // once is refused.
    EXPECT_TRUE(controller_->RunInProgress());
    controller_->OnNextPageClicked();
    EXPECT_EQ(globals_.CurrentPage.load(), 0);
    ASSERT_TRUE(controller_->WaitUntilIdle(30s));

    EXPECT_FALSE(controller_->RunInProgress());
    EXPECT_EQ(globals_.CurrentPage.load(), 0);
    // Only pn=0 was requested and the page stayed at 0: the refused presses neither turned the
    // page nor started a second run.
    EXPECT_EQ(simulator_->PageNumbers(), std::vector<std::string> {"0"});
    EXPECT_EQ(window_->Rows().size(), 10u);

    // Once the run is over the buttons work again.
    window_->OnAppendRow(nullptr);
    Press(&SearchController::OnNextPageClicked);
    EXPECT_EQ(simulator_->PageNumbers(), (std::vector<std::string> {"0", "10"}));
}

// The page buttons page through the search as it ran: the keyword and count typed since wait for
// the next start.
TEST_F(Handlers, PagesAreThoseOfTheSearchThatRan)
{
    // The boxes change after the run, but Next still uses the keyword "kw" and the count of 10
    // from the run that ran.
    Press(&SearchController::OnStartSearchClicked);
    window_->SetText(KeywordBox, "other");
    window_->SetText(CountBox, "30");
    simulator_->ClearRecord();
    Press(&SearchController::OnNextPageClicked);
    ASSERT_EQ(simulator_->SearchTargets().size(), 1u);
    EXPECT_EQ(simulator_->SearchTargets()[0].rfind("/s?wd=site%3Apan.baidu.com+kw&pn=10&rn=10&", 0), 0u)
        << simulator_->SearchTargets()[0];
    EXPECT_EQ(window_->Caption(PageLabel), Cp936("当前页数：1"));
    simulator_->ClearRecord();
    // Start reads the boxes again: keyword "other" and rn=30.
    Press(&SearchController::OnStartSearchClicked);
    ASSERT_FALSE(simulator_->SearchTargets().empty());
    EXPECT_EQ(simulator_->SearchTargets()[0].rfind("/s?wd=site%3Apan.baidu.com+other&pn=0&rn=30&", 0), 0u)
        << simulator_->SearchTargets()[0];
    // Before any search there is no page to turn to.
    ASSERT_TRUE(controller_->WaitUntilIdle(30s));
    auto fresh = std::make_unique<SearchController>(globals_, window_, shell_, SearchController::Options {});
    simulator_->ClearRecord();
    // A controller that has not run a search ignores the page buttons and sends nothing.
    fresh->OnNextPageClicked();
    fresh->OnPreviousPageClicked();
    EXPECT_FALSE(fresh->RunInProgress());
    EXPECT_TRUE(simulator_->RequestTargets().empty());
}

// Esc during a run ends it at once and leaves the window as after a run; with none it does nothing.
TEST_F(Handlers, StopRunEndsTheRunInProgressOnly)
{
    // With no run going, StopRun does nothing and returns false.
    EXPECT_FALSE(controller_->StopRun());
    simulator_->SetDelayMs(300);
    controller_->OnStartSearchClicked();
    ASSERT_TRUE(controller_->RunInProgress());
    // The loop waits up to 10 s for the run's first request to reach the simulator, so the stop
    // lands in the middle of the run.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (simulator_->RequestTargets().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    // Stopping ends the run at once and leaves the window as after a run with no rows: Start
    // enabled with its "continue" caption, and both labels at 0.
    EXPECT_TRUE(controller_->StopRun());
    EXPECT_FALSE(controller_->RunInProgress());
    EXPECT_TRUE(window_->Enabled(StartButton));
    EXPECT_EQ(window_->Caption(StartButton), Cp936("继续搜索"));
    EXPECT_TRUE(window_->Enabled(ResultList));
    EXPECT_EQ(window_->Caption(PageLabel), Cp936("当前页数：0"));
    EXPECT_EQ(window_->Caption(CountLabel), Cp936("结果约为：0"));
    EXPECT_FALSE(controller_->StopRun());
    ASSERT_TRUE(controller_->WaitUntilIdle(30s));
    // Late answers to the stopped run add no row, even after waiting for the controller to go
    // idle.
    EXPECT_TRUE(window_->Rows().empty()) << "the stopped run adds no row";
}

TEST_F(Handlers, QuickSearchSwitchCaptionsAndMessages)
{
    // The caption and reminder follow the box's state as read at the click; ClearRecord leaves
    // only that click's reminder.
    const struct {
        bool checked;
        Text caption;
        Text message;
    } cases[] = {
        {true, Cp936("关闭秒搜索"), Cp936("您好,您已经开启秒搜索模式！搜索速度很快,访问的网址可能有误！")},
        {false, Cp936("开启秒搜索"), Cp936("您好,您已经关闭秒搜索模式！搜索速度较慢,但会分析正确地址！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checked);
        window_->ClearRecord();
        window_->SetChecked(c.checked);
        controller_->OnQuickSearchClicked();
        EXPECT_EQ(window_->Caption(QuickSearchBox), c.caption);
        EXPECT_EQ(window_->Reminders(), std::vector<Text> {c.message});
    }
}

TEST_F(Handlers, DoubleClickOpensOnlyWebAddresses)
{
    const struct {
        Text address;
        bool opened;
    } cases[] = {
        {"http://pan.baidu.com/s/1", true},
        {"HTTPS://pan.baidu.com/s/1", true},
        {"Http://x", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"calc.exe", false},
        {" http://x", false},
        {"http:/x", false},
        {"ftp://x", false},
    };
    for (const auto& c : cases) {
        // Rows are added in case order, so selecting row i selects case i.
        window_->AddRowForTest({c.address, "1", "t"});
    }
    std::vector<Text> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].address);
        EXPECT_EQ(IsWebAddress(cases[i].address), cases[i].opened);
        window_->SetSelectedRow(static_cast<int>(i));
        controller_->OnResultListDoubleClicked();
        if (cases[i].opened) {
            expected.push_back(cases[i].address);
        }
        // The list of opened addresses grows only for accepted cases.
        EXPECT_EQ(shell_.Opened(), expected);
    }
    // With no selection (-1), a double click opens nothing.
    window_->SetSelectedRow(-1);
    controller_->OnResultListDoubleClicked();
    EXPECT_EQ(shell_.Opened(), expected);
}

TEST_F(Handlers, DoubleClickOpensWhatARunWrote)
{
    // In the fixture's checked mode, rows keep the engine's link address, so the third row (index
    // 2) opens /link?id=3.
    Press(&SearchController::OnStartSearchClicked);
    window_->SetSelectedRow(2);
    controller_->OnResultListDoubleClicked();
    EXPECT_EQ(shell_.Opened(), std::vector<Text> {simulator_->BaseUrl() + "/link?id=3&site=pan.baidu.com"});
}

} // namespace
} // namespace kf
