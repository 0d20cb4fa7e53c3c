// The search run against the in-process engine simulator, through a recording window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "EngineSimulator.h"
#include "http/Exchange.h"
#include "pages/Extraction.h"
#include "search/RunSearch.h"
#include "support/RecordingWindow.h"
#include "support/TempDirectory.h"
#include "text/Codepage.h"

namespace kf {
namespace {

using enum Control;

// Controls and columns are named by their own enumerators: a string or a bare number does not
// compile, nor does a column where a control belongs.
static_assert(!std::is_invocable_v<decltype(&MainWindowAccess::ControlText), MainWindowAccess&, const char*>);
static_assert(!std::is_invocable_v<decltype(&MainWindowAccess::CellText), MainWindowAccess&, int, int>);
static_assert(!std::is_invocable_v<decltype(&MainWindowAccess::SetEnabled), MainWindowAccess&, Column, bool>);

// Besides being glued into the query prefix and the expected links, this domain is also spelled
// out literally in the link list that NormalModeResolvesEveryAddress builds, so changing it means
// changing that list too.
constexpr const char* Domain = "pan.baidu.com";

class SearchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With 25 results in the simulator, pages 0 and 1 hold ten rows each and page 2 holds
        // results 21 to 25, which the last-page test counts on; the count label then reads 25.
        options_.total = 25;
        Restart();
        window_.SetText(KeywordBox, "kw");
    }

    // A simulator stopping waits out its keep-alive time for every connection the pool keeps.
    void TearDown() override { CloseIdleConnections(); }

    // Tests that change options_ after SetUp must call this again, because the simulator only
    // reads the options when it is built.
    void Restart()
    {
        CloseIdleConnections();
        simulator_ = std::make_unique<sim::EngineSimulator>(options_);
        ASSERT_GT(simulator_->Start(), 0);
        // The blank after the domain separates site filter and keyword; in the fetched target it
        // shows up as the plus between the encoded domain and the keyword.
        globals_.SiteQueryPrefix.Set(simulator_->BaseUrl() + "/s?wd=site:" + Domain + " ");
    }

    // RunSearch takes the page from globals_, and window_ and globals_ keep their state between
    // runs, so looping tests clear the window record themselves.
    void Run(int page)
    {
        globals_.CurrentPage = page;
        RunSearch(globals_, window_, control_);
    }

    // This is the address as the simulator's page lists it; quick mode keeps it, while normal mode
    // follows it and shows sim::RealAddress instead.
    Text Link(int number) const
    {
        return simulator_->BaseUrl() + "/link?id=" + std::to_string(number) + "&site=" + Domain;
    }
    static Text Title(std::string_view keyword, int number)
    {
        return Cp936(sim::ShownTitle(keyword, number));
    }

    // The path names the copy of the unreadable page kept in cache_, joined to the fixed text by a
    // newline, as the reminder shows it.
    Text UnrecognisedMessage() const
    {
        return Cp936("无法识别搜索引擎返回的页面,未能提取结果！\n")
            + Cp936((cache_.path() / "last-unrecognised-page.html").string());
    }

    sim::SimulatorOptions options_;
    std::unique_ptr<sim::EngineSimulator> simulator_;
    Globals globals_;
    test::RecordingWindow window_;
    // cache_ must stay declared before control_, whose initializer reads cache_.path() during
    // construction.
    test::TempDirectory cache_;
    // An unrecognised page goes to the test's own folder, never to the user's.
    RunControl control_ {nullptr, nullptr, CacheIn(cache_.path()), {}};

    // Static so the default member initializer can call it; only the cache folder is set,
    // everything else keeps its default.
    static SearchOptions CacheIn(const std::filesystem::path& folder)
    {
        SearchOptions options;
        options.cacheFolder = folder;
        return options;
    }
};

TEST_F(SearchRun, QuickModeFillsRowsFromThePage)
{
    // A checked box is quick mode: rows keep the page's own links and nothing beyond the page is
    // fetched.
    window_.SetChecked(true);
    Run(0);

    const auto rows = window_.Rows();
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].address, Link(i + 1));
        EXPECT_EQ(rows[i].number, std::to_string(i + 1));
        EXPECT_EQ(rows[i].title, Title("kw", i + 1));
    }
    EXPECT_EQ(window_.Caption(CountLabel), Cp936("结果约为：25个"));
    EXPECT_EQ(window_.Caption(PageLabel), Cp936("当前页数：0"));
    EXPECT_EQ(window_.Caption(StartButton), Cp936("继续搜索"));
    EXPECT_TRUE(window_.Enabled(StartButton));
    EXPECT_TRUE(window_.Enabled(ResultList));
    // Page 0 has nothing before it, while 25 results leave more after the first ten.
    EXPECT_FALSE(window_.Enabled(PreviousButton));
    EXPECT_TRUE(window_.Enabled(NextButton));
    EXPECT_TRUE(window_.Reminders().empty());
    EXPECT_EQ(globals_.ResultRowCounter.load(), 10);

    // Four fixed stages, then one title match per row, then the button's final caption.
    std::vector<Text> progress
        = {Cp936("搜索中..."), Cp936("创建标题..."), Cp936("创建地址..."), Cp936("获取结果...")};
    progress.insert(progress.end(), 10, Cp936("匹配标题中..."));
    progress.push_back(Cp936("继续搜索"));
    EXPECT_EQ(window_.StartCaptions(), progress);

    // Only the page was fetched, and it stays behind as it came: the run cleaned its own copy.
    EXPECT_EQ(simulator_->SearchTargets().size(), 1u);
    const Text last = globals_.LastPageText.Get();
    const Text cleaned = CleanResultPage(last);
    EXPECT_NE(cleaned.find(Cp936("百度为您找到相关结果约25个")), std::string::npos);
    // The stored page differs from its cleaned form, so the count phrase is only searched in a
    // cleaned copy.
    EXPECT_NE(cleaned, last);
}

TEST_F(SearchRun, NormalModeResolvesEveryAddress)
{
    Run(0);

    const auto rows = window_.Rows();
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].address, sim::RealAddress(Domain, i + 1));
        EXPECT_EQ(rows[i].number, std::to_string(i + 1));
        EXPECT_EQ(rows[i].title, Title("kw", i + 1));
    }
    // The page, then one request per row; they run side by side, so they arrive in any order.
    auto targets = simulator_->SearchTargets();
    // One request for the page plus ten, one per row, to follow the links.
    ASSERT_EQ(targets.size(), 11u);
    std::vector<std::string> links;
    for (int i = 1; i <= 10; ++i) {
        links.push_back("/link?id=" + std::to_string(i) + "&site=pan.baidu.com");
    }
    std::sort(links.begin(), links.end());
    // Sorting from the second entry keeps the page request first; only the link requests may come
    // in any order.
    std::sort(targets.begin() + 1, targets.end());
    EXPECT_EQ(std::vector<std::string>(targets.begin() + 1, targets.end()), links);

    std::vector<Text> progress
        = {Cp936("搜索中..."), Cp936("创建标题..."), Cp936("创建地址..."), Cp936("获取结果...")};
    // Normal mode reports an address match and a title match for each row, twenty captions in all.
    for (int i = 0; i < 10; ++i) {
        progress.push_back(Cp936("匹配地址中..."));
        progress.push_back(Cp936("匹配标题中..."));
    }
    progress.push_back(Cp936("继续搜索"));
    EXPECT_EQ(window_.StartCaptions(), progress);
    EXPECT_TRUE(window_.Enabled(NextButton));
}

TEST_F(SearchRun, LastPageIsNumberedFromOneAndEndsPaging)
{
    window_.SetChecked(true);
    // Page 2 asks for offset 20, so it lists results 21 to 25 as five rows.
    Run(2);

    const auto rows = window_.Rows();
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].number, std::to_string(i + 1));
        EXPECT_EQ(rows[i].title, Title("kw", 21 + i));
        EXPECT_EQ(rows[i].address, Link(21 + i));
    }
    EXPECT_EQ(window_.Caption(PageLabel), Cp936("当前页数：2"));
    EXPECT_TRUE(window_.Enabled(PreviousButton));
    EXPECT_FALSE(window_.Enabled(NextButton));
    // pn is the offset of the page's first result; the label keeps the counter.
    EXPECT_EQ(simulator_->PageNumbers(), std::vector<std::string> {"20"});
}

TEST_F(SearchRun, NoResultShowsTheMessage)
{
    // The engine's no-result page says so; a page past the last result holds the count but neither
    // rows nor the no-result marker, so it is a page the run cannot read.
    const struct {
        const char* name;
        Text keyword;
        int page;
        bool engineSaysNone;
    } cases[] = {{"no result", "none", 3, true}, {"empty page after the last", "kw", 5, false},
        {"negative page", "kw", -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, rows and reminders from the previous case would still be recorded.
        window_.ClearRecord();
        window_.SetText(KeywordBox, c.keyword);
        Run(c.page);
        EXPECT_TRUE(window_.Rows().empty());
        EXPECT_EQ(window_.Reminders(),
            std::vector<Text> {c.engineSaysNone ? Cp936("未找到相关内容,请更改网盘或搜索其他内容！")
                                                : UnrecognisedMessage()});
        // At the moment of the reminder both labels are already reset to zero; the page label
        // shows the requested page again once the run ends.
        EXPECT_EQ(window_.LabelsAtReminder(), std::vector<Text> {Cp936("当前页数：0|结果约为：0")});
        EXPECT_EQ(window_.Caption(PageLabel), Cp936("当前页数：") + std::to_string(c.page));
        EXPECT_EQ(window_.Caption(CountLabel), Cp936("结果约为：0"));
        EXPECT_TRUE(window_.Enabled(PreviousButton));
        EXPECT_FALSE(window_.Enabled(NextButton));
        EXPECT_TRUE(window_.Enabled(StartButton));
        EXPECT_EQ(window_.Caption(StartButton), Cp936("继续搜索"));
    }
}

TEST_F(SearchRun, UnreachableEngineEndsLikeNoResult)
{
    // The port is read before stopping, so the prefix points at a port that no longer answers and
    // the page request fails.
    const int port = simulator_->Port();
    simulator_->Stop();
    globals_.SiteQueryPrefix.Set("http://127.0.0.1:" + std::to_string(port) + "/s?wd=site:x ");
    Run(0);
    EXPECT_TRUE(window_.Rows().empty());
    EXPECT_EQ(window_.Reminders().size(), 1u);
    EXPECT_EQ(window_.Caption(CountLabel), Cp936("结果约为：0"));
    // Unlike the no-result cases, both paging buttons end up disabled.
    EXPECT_FALSE(window_.Enabled(PreviousButton));
    EXPECT_FALSE(window_.Enabled(NextButton));
}

TEST_F(SearchRun, NextPageDecisionReadsRowRMinusOne)
{
    // Result 10 gets no resolvable address; Restart hands the new option to a fresh simulator.
    options_.unresolvedResults = {10};
    Restart();
    // The box is read twice, once at the start and once at the end, and the end value picks the
    // row that decides: 20 asks for index 19, which does not exist, and 5 asks for index 4, which
    // does. In normal mode, 10 asks for index 9, which is the unresolved result 10, while 9 asks
    // for index 8, which resolved.
    const struct {
        const char* name;
        bool quick;
        Text countAtEnd; // what the result-count box reads at the end of the run
        bool nextEnabled;
    } cases[] = {
        {"full page", true, "10", true},
        {"count box changed to 20 during the run", true, "20", false},
        {"count box changed to 5: row 4 decides", true, "5", true},
        {"not a number", true, "abc", false},
        {"last expected row without an address", false, "10", false},
        {"an earlier row decides in normal mode", false, "9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window_.SetChecked(c.quick);
        // The first read fixes the page size at ten; the second is the one the decision uses.
        window_.ScriptCountBoxReads({"10", c.countAtEnd});
        Run(0);
        ASSERT_EQ(window_.Rows().size(), 10u);
        EXPECT_EQ(window_.Enabled(NextButton), c.nextEnabled);
    }
}

TEST_F(SearchRun, CheckBoxToggledMidRunAppliesFromTheNextRow)
{
    window_.SetChecked(false);
    // The first three rows are resolved as in normal mode and the rest keep their links, so the
    // simulator sees the page plus three link requests.
    window_.FlipCheckedAfterReads(3);
    Run(0);
    const auto rows = window_.Rows();
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].address, i < 3 ? Text(sim::RealAddress(Domain, i + 1)) : Link(i + 1));
    }
    EXPECT_EQ(simulator_->SearchTargets().size(), 4u);
}

TEST_F(SearchRun, KeywordsRoundTripThroughTheEngine)
{
    window_.SetChecked(true);
    // The shown title drops the blank, escapes markup and is bare for an empty keyword, while the
    // count stays 25 whatever the keyword.
    const struct {
        const char* name;
        Text keyword;
        Text firstTitle;
    } cases[] = {
        {"ascii", "kw", Cp936("kw相关结果第1条")},
        {"chinese with a blank", Cp936("网盘 资源"), Cp936("网盘资源相关结果第1条")},
        {"empty", "", Cp936("相关结果第1条")},
        {"markup", "<b>", Cp936("&lt;b&gt;相关结果第1条")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window_.SetText(KeywordBox, c.keyword);
        Run(0);
        const auto rows = window_.Rows();
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows[0].title, c.firstTitle);
        EXPECT_EQ(window_.Caption(CountLabel), Cp936("结果约为：25个"));
    }
}

TEST_F(SearchRun, KeywordGoesIntoTheAddressFormEncoded)
{
    window_.SetChecked(true);
    // Left unencoded, the ampersand would start a separate rn parameter of 3; encoded, it stays in
    // the keyword, and the count box's 20 sets both rn and the number of rows.
    window_.SetText(KeywordBox, "a&rn=3");
    window_.SetText(CountBox, "20");
    Run(0);
    const auto targets = simulator_->SearchTargets();
    ASSERT_FALSE(targets.empty());
    // The ampersand stays part of the keyword: the page keeps the run's own count.
    EXPECT_EQ(targets.back(), "/s?wd=site%3A" + std::string(Domain) + "+a%26rn%3D3&pn=0&rn=20&ie=utf-8");
    EXPECT_EQ(window_.Rows().size(), 20u);
    EXPECT_EQ(window_.Rows()[0].title, Title("a&rn=3", 1));
}

} // namespace
} // namespace kf
