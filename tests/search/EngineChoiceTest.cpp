// The window's run and the engine box: the engine the box shows is asked, and at a check the
// question offers the next engine, whose search then runs with the box showing it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineSimulator.h"
#include "http/Exchange.h"
#include "search/RunSearch.h"
#include "support/RecordingWindow.h"
#include "support/TempDirectory.h"
#include "text/Codepage.h"

namespace kf {
namespace {

using namespace std::chrono_literals;

// All three engines on the simulator's one port.
class EngineChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(simulator_.Start(), 0);
        globals_.SiteQueryPrefix.Set(simulator_.BaseUrl() + "/s?wd=site:pan.baidu.com ");
        window_.SetChecked(true); // quick mode: the rows without their link requests
        control_.options.cookieJar = folder_.path() / "cookies.txt";
        control_.options.cacheFolder = folder_.path() / "cache";
        control_.options.coolDown = 0s;
        for (const EngineId engine : {EngineId::Bing, EngineId::Sogou}) {
            control_.options.engineAddresses[static_cast<std::size_t>(engine)] = simulator_.BaseUrl();
        }
    }

    void TearDown() override
    {
        // The run's kept-alive connections would hold the server's stop for its keep-alive time.
        CloseIdleConnections();
        simulator_.Stop();
    }

    // The paths the engines' pages were asked at, in order.
    std::vector<std::string> PagePaths()
    {
        std::vector<std::string> paths;
        for (const std::string& target : simulator_.SearchTargets()) {
            paths.push_back(target.substr(0, target.find('?')));
        }
        return paths;
    }

    sim::EngineSimulator simulator_;
    test::TempDirectory folder_;
    Globals globals_;
    test::RecordingWindow window_;
    RunControl control_;
};

TEST_F(EngineChoice, TheEngineTheBoxShowsIsAsked)
{
    const struct {
        const char* caption; // UTF-8
        const char* path;
    } cases[] = {
        {"", "/s"}, {"百度", "/s"}, {"必应", "/search"}, {"搜狗", "/web"},
        {"谷歌", "/s"}, // an unknown caption: the first engine
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        simulator_.ClearRecord();
        window_.SetText(Control::EngineBox, Cp936(c.caption));
        window_.SetText(Control::KeywordBox, "kw");
        RunSearch(globals_, window_, control_);
        EXPECT_EQ(PagePaths(), std::vector<std::string> {c.path});
        EXPECT_EQ(window_.Rows().size(), 10u);
        EXPECT_TRUE(window_.Reminders().empty());
        // The box is read, never changed.
        EXPECT_EQ(window_.Caption(Control::EngineBox), Cp936(c.caption));
    }
}

// A page past the last result: the window says the results have ended, lists nothing
// and offers no next page, whichever engine was asked; no page is kept as unrecognised.
TEST_F(EngineChoice, PastTheLastPageTheResultsEnd)
{
    for (const char* caption : {"必应", "搜狗", "百度"}) {
        SCOPED_TRACE(caption);
        window_.SetText(Control::EngineBox, Cp936(caption));
        window_.SetText(Control::KeywordBox, "kw");
        window_.SetEnabled(Control::NextButton, true);
        // The page after the one that holds the last result, ten results a page.
        const auto page = static_cast<std::int32_t>(sim::ResultTotal("kw", std::nullopt) / 10 + 1);
        globals_.CurrentPage.store(page);
        const std::size_t remindersBefore = window_.Reminders().size();
        RunSearch(globals_, window_, control_);
        ASSERT_EQ(window_.Reminders().size(), remindersBefore + 1);
        EXPECT_EQ(window_.Reminders().back(), Cp936("已经没有更多结果了！"));
        EXPECT_TRUE(window_.Rows().empty());
        EXPECT_FALSE(window_.Enabled(Control::NextButton));
        EXPECT_TRUE(window_.Enabled(Control::PreviousButton));
        EXPECT_EQ(window_.Caption(Control::PageLabel), Cp936("当前页数：" + std::to_string(page)));
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "cache" / "last-unrecognised-page.html"));
}

TEST_F(EngineChoice, AtEachChecksTheQuestionOffersTheNextEngine)
{
    // Every engine insists on its check: the person goes on to the next engine twice, then declines.
    control_.solveCheck = [](const Text&, const Text&, const std::atomic<bool>*) {
        ADD_FAILURE() << "no check window was asked for";
        return false;
    };
    window_.SetText(Control::EngineBox, Cp936("百度"));
    window_.SetText(Control::KeywordBox, "@check");
    window_.ScriptCheckAnswers({CheckAnswer::OtherEngine, CheckAnswer::OtherEngine, CheckAnswer::Decline});
    RunSearch(globals_, window_, control_);

    EXPECT_EQ(window_.CheckButtons(),
        (std::vector<Text> {Cp936("改用必应搜索"), Cp936("改用搜狗搜索"), Cp936("改用百度搜索")}));
    EXPECT_EQ(window_.Questions(),
        std::vector<Text>(3, Cp936("搜索引擎要求安全验证。现在打开验证页面完成验证吗？")));
    EXPECT_EQ(PagePaths(), (std::vector<std::string> {"/s", "/search", "/web"}));
    EXPECT_EQ(window_.Caption(Control::EngineBox), Cp936("搜狗"));
    // Declined: the run ends as after a check, without a second box.
    EXPECT_TRUE(window_.Reminders().empty());
    EXPECT_TRUE(window_.Rows().empty());
    EXPECT_TRUE(window_.Enabled(Control::StartButton));
}

TEST_F(EngineChoice, TheNextEngineGivesTheRowsAndTheCheckWindowIsToldItsEngine)
{
    // 百度 on an engine that sends every search to its check; 必应 answers.
    sim::SimulatorOptions checking;
    checking.outcome = sim::PageOutcome::CheckLoop;
    sim::EngineSimulator checkingEngine(checking);
    ASSERT_GT(checkingEngine.Start(), 0);
    globals_.SiteQueryPrefix.Set(checkingEngine.BaseUrl() + "/s?wd=site:pan.baidu.com ");
    std::vector<Text> engines;
    control_.solveCheck = [&engines](const Text&, const Text& engineAddress, const std::atomic<bool>*) {
        engines.push_back(engineAddress);
        return false;
    };
    window_.SetText(Control::KeywordBox, "kw");
    window_.SetText(Control::EngineBox, Cp936("百度"));
    window_.ScriptCheckAnswers({CheckAnswer::OtherEngine});
    RunSearch(globals_, window_, control_);
    EXPECT_EQ(window_.CheckButtons(), std::vector<Text> {Cp936("改用必应搜索")});
    EXPECT_EQ(window_.Caption(Control::EngineBox), Cp936("必应"));
    EXPECT_EQ(PagePaths(), std::vector<std::string> {"/search"});
    const auto rows = window_.Rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].number, "1");
    EXPECT_EQ(rows[0].title, Cp936("kw 相关结果 第 1 条"));
    EXPECT_EQ(rows[0].address, "http://pan.baidu.com/result/1.html");
    EXPECT_TRUE(window_.Reminders().empty());
    EXPECT_TRUE(engines.empty());

    // 是 at 百度's check: the check window is given 百度's address, the one its search asked.
    window_.ClearRecord();
    window_.SetText(Control::EngineBox, Cp936("百度"));
    window_.ScriptCheckAnswers({CheckAnswer::SolveCheck});
    RunSearch(globals_, window_, control_);
    EXPECT_EQ(engines, std::vector<Text> {checkingEngine.BaseUrl()});
    EXPECT_EQ(window_.Caption(Control::EngineBox), Cp936("百度"));
    EXPECT_TRUE(window_.Rows().empty());
    CloseIdleConnections();
    checkingEngine.Stop();
}

} // namespace
} // namespace kf
