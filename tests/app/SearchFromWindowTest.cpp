// The whole search from the real window, offscreen, against the engine simulator on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "EngineSimulator.h"
#include "app/AppGlobals.h"
#include "app/EngineSetting.h"
#include "app/MainWindow.h"
#include "app/ProgramStart.h"
#include "app/QtSeams.h"
#include "app/SitePages.h"
#include "app/WindowMemory.h"
#include "http/Exchange.h"
#include "search/SearchController.h"
#include "sites/SiteCatalogue.h"
#include "support/RecordingServices.h"
#include "support/TempDirectory.h"
#include "text/Codepage.h"

namespace kf {
namespace {

sim::EngineSimulator* engine = nullptr; // 百度
sim::EngineSimulator* others = nullptr; // 必应 and 搜狗, which answer every keyword with results

using test::RecordingMessageBox;
using test::RecordingShell;

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SearchFromWindow : public testing::Test {
public:
    void SetUp() override
    {
        // Every case starts on 百度 with nothing chosen or searched, whatever the case before it did.
        std::filesystem::remove(EngineSettingPath());
        std::filesystem::remove(WindowSettingsPath());
        std::filesystem::remove(KeywordHistoryPath());
        engine->SetDelayMs(0);
        session = std::make_unique<ProgramSession>(services);
        window().show();
        engine->ClearRecord();
        others->ClearRecord();
    }
    void TearDown() override { session.reset(); }

    MainWindow& window() { return session->window(); }
    template<typename T = QWidget> T* control(const char* name) { return window().findChild<T*>(U(name)); }
    QString cell(int row, int column)
    {
        const QTableWidgetItem* item = window().resultList()->item(row, column);
        return item ? item->text() : QString();
    }
    void pickSite(int number)
    {
        control<QTabWidget>("选择夹1")->setCurrentIndex(FindSite(number)->page - 1);
        QTest::mouseClick(window().siteButton(number), Qt::LeftButton);
    }
    void setKeyword(const QString& keyword)
    {
        auto* box = control<QLineEdit>("编辑框1");
        box->clear();
        box->setFocus();
        box->insert(keyword); // as typed (QTest types ASCII only)
    }
    // Clicks a search button and waits until the run has shown itself done.
    void runWith(const char* button)
    {
        auto* start = control<QPushButton>("按钮1");
        start->setText(QString());
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
        QTableWidget* list = window().resultList();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return start->isEnabled() && start->text() == U("继续搜索") && list->isEnabled(); },
            15000));
    }

    RecordingMessageBox boxes;
    RecordingShell shell;
    ProgramServices services {boxes, shell, {}, {}};
    std::unique_ptr<ProgramSession> session;
};

TEST_F(SearchFromWindow, NoSiteChosenShowsTheReminderAndSearchesNothing)
{
    TheGlobals().SiteQueryPrefix.Release();
    QTest::mouseClick(control<QPushButton>("按钮1"), Qt::LeftButton);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0], Cp936("您还未选择搜索的网盘噢！"));
    EXPECT_EQ(boxes.Boxes()[0].title, Cp936("Brimlow温馨提醒："));
    EXPECT_TRUE(engine->RequestTargets().empty());
    EXPECT_EQ(window().resultList()->rowCount(), 0);
}

TEST_F(SearchFromWindow, SearchNextAndPreviousFillTheListAndTheLabels)
{
    pickSite(1);
    setKeyword("kestrel");
    control<QComboBox>("组合框1")->setCurrentIndex(1); // "20"
    const std::string domain(FindSite(1)->domain);

    runWith("按钮1");
    QTableWidget* list = window().resultList();
    ASSERT_EQ(list->rowCount(), 20);
    EXPECT_TRUE(list->isEnabled());
    for (int row = 0; row < 20; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(row, 1), QString::number(row + 1));
        EXPECT_EQ(cell(row, 2), QString::fromStdString(sim::ShownTitle("kestrel", row + 1)));
        EXPECT_EQ(cell(row, 0), QString::fromStdString(sim::RealAddress(domain, row + 1)));
    }
    EXPECT_EQ(control<QLabel>("标签3")->text(), U("当前页数：0"));
    EXPECT_TRUE(control<QLabel>("标签4")->text().startsWith(U("结果约为：")));
    EXPECT_TRUE(control<QLabel>("标签4")->text().endsWith(U("个")));
    EXPECT_FALSE(control<QPushButton>("按钮2")->isEnabled());
    const bool full = sim::ResultTotal("kestrel", std::nullopt) > 20;
    EXPECT_EQ(control<QPushButton>("按钮3")->isEnabled(), full);
    ASSERT_TRUE(full) << "the simulator's total for this keyword must exceed one page";

    runWith("按钮3");
    EXPECT_EQ(control<QLabel>("标签3")->text(), U("当前页数：1"));
    EXPECT_EQ(cell(0, 1), "1");
    EXPECT_EQ(cell(0, 2), QString::fromStdString(sim::ShownTitle("kestrel", 21)));
    EXPECT_TRUE(control<QPushButton>("按钮2")->isEnabled());

    runWith("按钮2");
    EXPECT_EQ(control<QLabel>("标签3")->text(), U("当前页数：0"));
    EXPECT_FALSE(control<QPushButton>("按钮2")->isEnabled());
    // pn is the offset of the page's first result: 20 rows a page.
    EXPECT_EQ(engine->PageNumbers(), (std::vector<std::string> {"0", "20", "0"}));
    EXPECT_TRUE(boxes.Messages().empty());
}

// A site of the page 我的站点 (here a starter site: the tests' config folder has no sites file)
// is searched as a catalogue site is: the engine is asked for "site:" and its domain.
TEST_F(SearchFromWindow, AUsersSiteIsSearchedLikeACatalogueSite)
{
    control<QTabWidget>("选择夹1")->setCurrentIndex(6);
    auto* quark = control<QRadioButton>("单选框95");
    ASSERT_NE(quark, nullptr);
    EXPECT_EQ(quark->property("caption").toString(), U("夸克网盘"));
    QTest::mouseClick(quark, Qt::LeftButton);
    setKeyword("kestrel");
    runWith("按钮1");
    ASSERT_EQ(window().resultList()->rowCount(), 10);
    EXPECT_EQ(cell(0, 0), QString::fromStdString(sim::RealAddress("pan.quark.cn", 1)));
    ASSERT_FALSE(engine->RequestTargets().empty());
    const std::string target = engine->RequestTargets().front();
    EXPECT_EQ(target.rfind("/s?wd=site%3Apan.quark.cn+kestrel&", 0), 0u) << target;
    EXPECT_TRUE(boxes.Messages().empty());
}

// The engine box decides which engine is asked, in that engine's own request, and its rows fill
// the list as 百度's do.
TEST_F(SearchFromWindow, TheEngineInTheBoxIsAskedInItsOwnForm)
{
    const struct {
        const char* caption;
        sim::EngineSimulator* server;
        const char* path;
    } cases[] = {
        {"必应", others, "/search?q=site%3Apan.baidu.com+kestrel&"},
        {"搜狗", others, "/web?query=site%3Apan.baidu.com+kestrel&"},
        {"百度", engine, "/s?wd=site%3Apan.baidu.com+kestrel&"},
    };
    ASSERT_EQ(std::string(FindSite(1)->domain), "pan.baidu.com");
    pickSite(1);
    setKeyword("kestrel");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        engine->ClearRecord();
        others->ClearRecord();
        control<QComboBox>("组合框2")->setCurrentText(U(c.caption));
        runWith("按钮1");
        ASSERT_EQ(window().resultList()->rowCount(), 10);
        EXPECT_EQ(cell(0, 0), QString::fromStdString(sim::RealAddress("pan.baidu.com", 1)));
        EXPECT_EQ(cell(9, 0), QString::fromStdString(sim::RealAddress("pan.baidu.com", 10)));
        const std::vector<std::string> asked = c.server->SearchTargets();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front().rfind(c.path, 0), 0u) << asked.front();
        // The other server was not asked at all.
        EXPECT_TRUE((c.server == engine ? others : engine)->SearchTargets().empty());
    }
    EXPECT_TRUE(boxes.Messages().empty());
}

// With a check window to offer (never started here: the answers are other buttons). A process
// searches from one session only: its shut-down ends every request of the process.
class SearchFromWindowWithCheck : public SearchFromWindow {
protected:
    SearchFromWindowWithCheck() { services.verifyProgram = "/nonexistent/kestrelfind-verify"; }
};

// At 百度's check the question offers 必应; taking it runs the same search there, and the box
// shows (and keeps) the engine that answered.
TEST_F(SearchFromWindowWithCheck, AtACheckTheQuestionOffersTheNextEngine)
{
    pickSite(1);
    setKeyword("kestrel @captcha");
    boxes.SetThirdAnswer(BoxAnswer::Third);
    runWith("按钮1");

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].message, Cp936("搜索引擎要求安全验证。现在打开验证页面完成验证吗？"));
    EXPECT_EQ(boxes.Boxes()[0].thirdButton, Cp936("改用必应搜索"));
    EXPECT_EQ(control<QComboBox>("组合框2")->currentText(), U("必应"));
    EXPECT_NE(std::string(FileText(WindowSettingsPath())).find("engine=bing\n"), std::string::npos);
    ASSERT_EQ(window().resultList()->rowCount(), 10);
    EXPECT_EQ(cell(0, 0), QString::fromStdString(sim::RealAddress("pan.baidu.com", 1)));
    ASSERT_FALSE(engine->SearchTargets().empty());
    EXPECT_EQ(engine->SearchTargets().front().rfind("/s?wd=", 0), 0u);
    ASSERT_FALSE(others->SearchTargets().empty());
    EXPECT_EQ(others->SearchTargets().front().rfind("/search?q=", 0), 0u);
}

TEST_F(SearchFromWindow, QuickSearchSwitchAndOpeningOnlyWebAddresses)
{
    auto* quick = control<QCheckBox>("选择框1");
    QTest::mouseClick(quick, Qt::LeftButton);
    EXPECT_EQ(quick->text(), U("关闭秒搜索"));
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0], Cp936("您好,您已经开启秒搜索模式！搜索速度很快,访问的网址可能有误！"));

    pickSite(61);
    setKeyword(U("电影"));
    runWith("按钮1");
    QTableWidget* list = window().resultList();
    ASSERT_GT(list->rowCount(), 0);
    // Quick mode: column 0 holds the link from the page, which points back at the engine.
    EXPECT_TRUE(cell(0, 0).startsWith(QString::fromStdString(engine->BaseUrl())));
    // Every request after the page was the page itself: no redirect was followed.
    EXPECT_EQ(engine->SearchTargets().size(), 1u);

    const auto doubleClickRow = [&](int row) {
        const QRect cellRect = list->visualRect(list->model()->index(row, 2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellRect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cellRect.center());
    };
    doubleClickRow(0);
    ASSERT_EQ(shell.Opened().size(), 1u);
    EXPECT_EQ(QStringFromText(shell.Opened()[0]), cell(0, 0));

    // Addresses that are not web addresses are never handed on.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", ""}) {
        list->item(0, 0)->setText(U(address));
        doubleClickRow(0);
    }
    EXPECT_EQ(shell.Opened().size(), 1u);

    QTest::mouseClick(quick, Qt::LeftButton);
    EXPECT_EQ(quick->text(), U("开启秒搜索"));
    ASSERT_EQ(boxes.Messages().size(), 2u);
    EXPECT_EQ(boxes.Messages()[1], Cp936("您好,您已经关闭秒搜索模式！搜索速度较慢,但会分析正确地址！"));
}

// Enter in the keyword box runs the search as the start button does. The engine's pages since
// 2024 (the simulator's 2021 form) give no count: the label then says how many rows were listed.
TEST_F(SearchFromWindow, EnterSearchesAndAPageWithoutACountShowsItsRows)
{
    pickSite(1);
    control<QComboBox>("组合框1")->setCurrentIndex(1); // "20"
    const struct {
        const char* keyword;
        bool counted;
    } cases[] = {
        {"kestrel @2021", false},
        {"kestrel", true},
        {"kestrel @2021 @302", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        setKeyword(U(c.keyword));
        auto* start = control<QPushButton>("按钮1");
        start->setText(QString());
        engine->ClearRecord();
        QTest::keyClick(control<QLineEdit>("编辑框1"), Qt::Key_Return);
        QTableWidget* list = window().resultList();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return start->isEnabled() && start->text() == U("继续搜索") && list->isEnabled(); },
            15000));
        ASSERT_FALSE(engine->RequestTargets().empty());
        EXPECT_EQ(engine->RequestTargets().front().rfind("/s?", 0), 0u) << "the result page first";
        ASSERT_EQ(list->rowCount(), 20);
        const QString label = control<QLabel>("标签4")->text();
        if (c.counted) {
            EXPECT_TRUE(label.startsWith(U("结果约为：")));
            EXPECT_NE(label, U("结果约为：个"));
        } else {
            EXPECT_EQ(label, U("本页结果：20个"));
        }
    }
    // While a run keeps the start button disabled, Enter starts nothing: the engine hears nothing,
    // and the search that Enter starts once the button is enabled again is the only one it sees.
    auto* start = control<QPushButton>("按钮1");
    start->setEnabled(false);
    engine->ClearRecord();
    QTest::keyClick(control<QLineEdit>("编辑框1"), Qt::Key_Return);
    // A search started now would ask the engine within the second; none may.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !engine->RequestTargets().empty(); }, 1000));
    start->setEnabled(true);
    start->setText(QString());
    setKeyword(U("second"));
    QTest::keyClick(control<QLineEdit>("编辑框1"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled() && start->text() == U("继续搜索"); }, 15000));
    int pages = 0;
    for (const std::string& target : engine->RequestTargets()) {
        if (target.rfind("/s?", 0) == 0) {
            ++pages;
            EXPECT_NE(target.find("second"), std::string::npos) << target;
        }
    }
    EXPECT_GE(pages, 1);
}

TEST_F(SearchFromWindow, NoResultShowsTheMessageAndZeroLabels)
{
    pickSite(5);
    setKeyword("none");
    runWith("按钮1");
    EXPECT_EQ(window().resultList()->rowCount(), 0);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0], Cp936("未找到相关内容,请更改网盘或搜索其他内容！"));
    EXPECT_EQ(control<QLabel>("标签4")->text(), U("结果约为：0"));
    EXPECT_EQ(control<QLabel>("标签3")->text(), U("当前页数：0"));
    EXPECT_FALSE(control<QPushButton>("按钮3")->isEnabled());
}

// Every way a search can end without rows ends as the no-result page does; only the message differs.
TEST_F(SearchFromWindow, EveryOutcomeWithoutRowsHasItsMessage)
{
    const QString saved
        = QString::fromUtf8(std::getenv("XDG_CACHE_HOME")) + U("/kestrelfind/last-unrecognised-page.html");
    const struct {
        const char* keyword;
        QString message;
    } cases[] = {
        {"kw @verify", U("搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！")},
        {"kw @captcha", U("搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！")},
        {"kw @503", U("搜索引擎返回错误(HTTP 503),请稍后重试！")},
        {"kw @404", U("搜索引擎返回错误(HTTP 404),请稍后重试！")},
        // Refused as too long: trying again as it is cannot help.
        {"kw @414", U("搜索内容太长,请缩短后重试！")},
        {"kw @431", U("搜索内容太长,请缩短后重试！")},
        {"kw @unknown", U("无法识别搜索引擎返回的页面,未能提取结果！\n") + saved},
        {"kw @blank", U("无法识别搜索引擎返回的页面,未能提取结果！\n") + saved},
        {"none", U("未找到相关内容,请更改网盘或搜索其他内容！")},
    };
    pickSite(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        const std::size_t before = boxes.Messages().size();
        setKeyword(U(c.keyword));
        runWith("按钮1");
        EXPECT_EQ(window().resultList()->rowCount(), 0);
        ASSERT_EQ(boxes.Messages().size(), before + 1);
        EXPECT_EQ(QStringFromText(boxes.Messages()[before]), c.message);
        EXPECT_EQ(boxes.Boxes()[before].title, Cp936("Brimlow温馨提醒："));
        EXPECT_EQ(control<QLabel>("标签4")->text(), U("结果约为：0"));
        EXPECT_EQ(control<QLabel>("标签3")->text(), U("当前页数：0"));
        EXPECT_FALSE(control<QPushButton>("按钮2")->isEnabled());
        EXPECT_FALSE(control<QPushButton>("按钮3")->isEnabled());
    }
    EXPECT_TRUE(QFile::exists(saved));
}

// The page buttons page through the search on screen as it was asked: neither a keyword typed nor
// a site or count chosen since changes them; the next 开始搜索 takes what the boxes hold.
TEST_F(SearchFromWindow, PagingKeepsTheSearchOnScreenWhateverTheBoxesHoldMeanwhile)
{
    pickSite(1);
    setKeyword("kestrel");
    control<QComboBox>("组合框1")->setCurrentIndex(1); // "20"
    runWith("按钮1");
    ASSERT_TRUE(control<QPushButton>("按钮3")->isEnabled());

    setKeyword("beta");
    pickSite(3);
    control<QComboBox>("组合框1")->setCurrentIndex(0); // "10"
    control<QComboBox>("组合框2")->setCurrentText(U("必应"));
    engine->ClearRecord();
    runWith("按钮3");
    ASSERT_EQ(window().resultList()->rowCount(), 20);
    EXPECT_EQ(cell(0, 2), QString::fromStdString(sim::ShownTitle("kestrel", 21)));
    EXPECT_EQ(cell(0, 0), QString::fromStdString(sim::RealAddress("pan.baidu.com", 21)));
    EXPECT_EQ(control<QLabel>("标签3")->text(), U("当前页数：1"));
    ASSERT_FALSE(engine->SearchTargets().empty());
    EXPECT_EQ(engine->SearchTargets().front().rfind("/s?wd=site%3Apan.baidu.com+kestrel&pn=20&rn=20&", 0), 0u)
        << engine->SearchTargets().front();
    EXPECT_TRUE(others->SearchTargets().empty());

    runWith("按钮2");
    EXPECT_EQ(cell(0, 2), QString::fromStdString(sim::ShownTitle("kestrel", 1)));
    EXPECT_EQ(window().resultList()->rowCount(), 20);
    EXPECT_FALSE(control<QPushButton>("按钮2")->isEnabled());

    // 开始搜索 asks for what the boxes hold now, from its first page.
    others->ClearRecord();
    runWith("按钮1");
    ASSERT_FALSE(others->SearchTargets().empty());
    const std::string asked = others->SearchTargets().front();
    EXPECT_EQ(asked.rfind("/search?q=site%3A" + std::string(FindSite(3)->domain) + "+beta&", 0), 0u) << asked;
    EXPECT_EQ(window().resultList()->rowCount(), 10);
    EXPECT_EQ(control<QLabel>("标签3")->text(), U("当前页数：0"));
    EXPECT_TRUE(boxes.Messages().empty());
}

// Esc while a search runs ends it and the window stays, showing the run as ended; Esc with no
// search running closes the window as before.
TEST_F(SearchFromWindow, EscStopsARunningSearchAndClosesTheWindowWhenIdle)
{
    pickSite(1);
    setKeyword("kestrel");
    runWith("按钮1"); // a first search: the labels and list show it
    ASSERT_EQ(window().resultList()->rowCount(), 10);

    // An answer that would come only after a minute: Esc must end the request, not wait for it.
    engine->SetDelayMs(60000);
    engine->ClearRecord();
    QSignalSpy closed(&window(), &MainWindow::closed);
    auto* start = control<QPushButton>("按钮1");
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->RequestTargets().empty(); }, 5000));
    EXPECT_FALSE(start->isEnabled());
    QTest::keyClick(&window(), Qt::Key_Escape);

    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(start->text(), U("继续搜索"));
    EXPECT_TRUE(window().resultList()->isEnabled());
    EXPECT_EQ(window().resultList()->rowCount(), 0);
    EXPECT_EQ(control<QLabel>("标签3")->text(), U("当前页数：0"));
    EXPECT_EQ(control<QLabel>("标签4")->text(), U("结果约为：0"));
    EXPECT_FALSE(control<QPushButton>("按钮3")->isEnabled());
    // The stopped run's request ends with it, long before its answer would come: no row, no box.
    ASSERT_TRUE(session->search().WaitUntilIdle(std::chrono::seconds(10)));
    QTest::qWait(20);
    EXPECT_EQ(window().resultList()->rowCount(), 0);
    EXPECT_TRUE(boxes.Messages().empty());

    // A new search runs as usual after it.
    engine->SetDelayMs(0);
    runWith("按钮1");
    EXPECT_EQ(window().resultList()->rowCount(), 10);

    QTest::keyClick(window().resultList(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window().isVisible());
}

// Deleting the site in force leaves none chosen: the next search only reminds.
TEST_F(SearchFromWindow, DeletingTheChosenSiteLeavesNoSiteToSearch)
{
    SitePages* pages = window().sitePages();
    pages->setCurrentIndex(6);
    QTest::mouseClick(control<QRadioButton>("单选框95"), Qt::LeftButton);
    ASSERT_NE(TheGlobals().SiteQueryPrefix.Get().find("pan.quark.cn"), std::string::npos);
    const std::filesystem::path sitesFile = pages->userSitePage()->sites().path();
    boxes.SetAnswer(true);
    pages->userSitePage()->removeSite(1); // 单选框95, the page's second site
    ASSERT_EQ(control<QRadioButton>("单选框95")->property("caption").toString() == U("夸克网盘"), false);

    setKeyword("kestrel");
    engine->ClearRecord();
    QTest::mouseClick(control<QPushButton>("按钮1"), Qt::LeftButton);
    ASSERT_EQ(boxes.Messages().size(), 2u); // the question, then the reminder
    EXPECT_EQ(boxes.Messages()[1], Cp936("您还未选择搜索的网盘噢！"));
    EXPECT_TRUE(engine->RequestTargets().empty());
    std::filesystem::remove(sitesFile); // the next cases find the starter sites again
}

// A check window that cannot be started, or that ends with an error, is told in a box, after the
// question that offered it; the search then ends as a check does, without a second message.
void ExpectCheckWindowFailureTold(SearchFromWindow& test, test::RecordingMessageBox& boxes)
{
    boxes.SetThirdAnswer(BoxAnswer::Yes);
    test.pickSite(1);
    test.setKeyword("kestrel @captcha");
    test.runWith("按钮1");
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, Cp936("搜索引擎要求安全验证。现在打开验证页面完成验证吗？"));
    EXPECT_EQ(shown[1].message, Cp936("无法打开安全验证窗口,请稍后重试！"));
    EXPECT_EQ(shown[1].title, Cp936("Brimlow温馨提醒："));
    EXPECT_EQ(test.window().resultList()->rowCount(), 0);
}

TEST_F(SearchFromWindowWithCheck, ACheckWindowThatCannotStartIsTold)
{
    ExpectCheckWindowFailureTold(*this, boxes);
}

class SearchFromWindowWithFailingCheck : public SearchFromWindow {
protected:
    SearchFromWindowWithFailingCheck()
    {
        const std::filesystem::path program = folder.path() / "failing-verify";
        std::ofstream(program) << "#!/bin/sh\nexit 3\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        services.verifyProgram = program;
    }
    test::TempDirectory folder;
};

TEST_F(SearchFromWindowWithFailingCheck, ACheckWindowThatEndsWithAnErrorIsTold)
{
    ExpectCheckWindowFailureTold(*this, boxes);
}

// With no browser to open a result, its address goes to the clipboard and the person is told.
TEST_F(SearchFromWindow, NoBrowserCopiesTheAddressAndTells)
{
    pickSite(1);
    setKeyword("kestrel");
    runWith("按钮1");
    QTableWidget* list = window().resultList();
    ASSERT_GT(list->rowCount(), 0);
    shell.SetBrowser(false);
    QGuiApplication::clipboard()->clear();
    list->setFocus();
    list->selectRow(0);
    list->setCurrentCell(0, 2);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(shell.Opened().size(), 1u);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0], Cp936("无法打开浏览器,结果地址已复制到剪贴板！"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), cell(0, 0));
    shell.SetBrowser(true);
    list->setCurrentCell(1, 2);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(shell.Opened().size(), 2u);
    EXPECT_EQ(boxes.Messages().size(), 1u) << "an opened result tells nothing";
}

// Tab leaves a list that holds rows, forward to the engine box and back to the site buttons;
// Enter on a row opens it.
TEST_F(SearchFromWindow, TabLeavesTheResultList)
{
    pickSite(1);
    setKeyword("kestrel");
    runWith("按钮1");
    QTableWidget* list = window().resultList();
    ASSERT_GT(list->rowCount(), 1);
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentCell(0, 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1) << "the arrow keys move within the list";
    QTest::keyClick(list, Qt::Key_Tab);
    // Tab leaves the list for the control under it: the first page button that can be pressed,
    // else the engine box.
    QWidget* next = control("按钮2")->isEnabled() ? control("按钮2")
        : control("按钮3")->isEnabled()           ? control("按钮3")
                                                  : control("组合框2");
    EXPECT_EQ(QApplication::focusWidget(), next);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(shell.Opened().size(), 1u);
    EXPECT_EQ(QStringFromText(shell.Opened()[0]), cell(1, 0));
    QTest::keyClick(list, Qt::Key_Backtab);
    // Back to the site buttons of the shown page.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_NE(QApplication::focusWidget(), list);
    EXPECT_TRUE(QApplication::focusWidget()->objectName().startsWith(U("单选框")))
        << QApplication::focusWidget()->objectName().toStdString();
}

// A keyword of nothing but blanks is the empty keyword: the site alone is asked for, and it is
// not kept among the keywords searched.
TEST_F(SearchFromWindow, ABlankKeywordIsTheEmptyKeyword)
{
    pickSite(1);
    setKeyword(U("  \t\u3000 "));
    engine->ClearRecord();
    runWith("按钮1");
    ASSERT_FALSE(engine->SearchTargets().empty());
    EXPECT_EQ(engine->SearchTargets().front().rfind("/s?wd=site%3Apan.baidu.com+&", 0), 0u)
        << engine->SearchTargets().front();
    EXPECT_TRUE(window().keywordHistory().isEmpty());
}

// The site, 结果数量, 开启秒搜索 and the engine come back at the next start; the keywords searched
// are offered, newest first; the box's menu forgets them.
TEST_F(SearchFromWindow, ARestartFindsTheChoicesAndOffersTheKeywords)
{
    pickSite(3);
    control<QComboBox>("组合框1")->setCurrentIndex(2); // "30"
    QTest::mouseClick(control<QCheckBox>("选择框1"), Qt::LeftButton);
    control<QComboBox>("组合框2")->setCurrentText(U("搜狗"));
    for (const char* keyword : {"alpha", "beta", "alpha"}) {
        setKeyword(keyword);
        runWith("按钮1");
    }
    EXPECT_EQ(FileText(WindowSettingsPath()), "site=3\ncount=30\nquick=1\nengine=sogou\n");
    EXPECT_EQ(FileText(KeywordHistoryPath()), "alpha\nbeta\n");

    TheGlobals().SiteQueryPrefix.Release();
    session = std::make_unique<ProgramSession>(services);
    window().show();
    EXPECT_TRUE(window().siteButton(3)->isChecked());
    EXPECT_NE(TheGlobals().SiteQueryPrefix.Get().find(std::string(FindSite(3)->domain)), std::string::npos);
    EXPECT_EQ(control<QComboBox>("组合框1")->currentText(), "30");
    EXPECT_TRUE(control<QCheckBox>("选择框1")->isChecked());
    EXPECT_EQ(control<QCheckBox>("选择框1")->text(), U("关闭秒搜索"));
    EXPECT_EQ(control<QComboBox>("组合框2")->currentText(), U("搜狗"));
    EXPECT_EQ(window().keywordHistory(), QStringList({"alpha", "beta"}));
    // Typing offers them.
    auto* box = control<QLineEdit>("编辑框1");
    box->clear();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_B);
    ASSERT_NE(box->completer(), nullptr);
    EXPECT_EQ(box->completer()->currentCompletion(), "beta");

    // A site of 我的站点 comes back too; one that is gone is not chosen.
    window().sitePages()->setCurrentIndex(6);
    QTest::mouseClick(control<QRadioButton>("单选框95"), Qt::LeftButton);
    EXPECT_NE(FileText(WindowSettingsPath()).find("user-site=pan.quark.cn\n"), std::string::npos);
    session = std::make_unique<ProgramSession>(services);
    EXPECT_TRUE(control<QRadioButton>("单选框95")->isChecked());
    EXPECT_FALSE(window().siteButton(3)->isChecked());
    {
        std::ofstream(WindowSettingsPath()) << "user-site=gone.example\n";
    }
    session = std::make_unique<ProgramSession>(services);
    for (int number : {94, 95, 96}) {
        if (auto* button = control<QRadioButton>(QString("单选框%1").arg(number).toUtf8().constData())) {
            EXPECT_FALSE(button->isChecked()) << number;
        }
    }

    // 清除搜索记录 in the keyword box's menu forgets the keywords.
    box = control<QLineEdit>("编辑框1");
    emit box->customContextMenuRequested(QPoint(4, 4));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == U("编辑框1菜单") && widget->isVisible())
                    menu = qobject_cast<QMenu*>(widget);
            }
            return menu != nullptr;
        },
        2000));
    QAction* clear = menu->findChild<QAction*>(U("清除搜索记录"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), U("清除搜索记录"));
    clear->trigger();
    menu->close();
    EXPECT_TRUE(window().keywordHistory().isEmpty());
    EXPECT_EQ(FileText(KeywordHistoryPath()), "");
}

// A settings file that cannot be read is ignored and left as it is.
TEST_F(SearchFromWindow, ASettingsFileThatCannotBeReadIsNeverWritten)
{
    session.reset();
    const std::string big = "site=3\n" + std::string(8000, '#') + "\n";
    std::filesystem::create_directories(WindowSettingsPath().parent_path());
    {
        std::ofstream(WindowSettingsPath()) << big;
    }
    TheGlobals().SiteQueryPrefix.Release();
    session = std::make_unique<ProgramSession>(services);
    window().show();
    EXPECT_FALSE(window().siteButton(3)->isChecked());
    pickSite(5);
    control<QComboBox>("组合框1")->setCurrentIndex(3);
    EXPECT_EQ(FileText(WindowSettingsPath()), big);
}

} // namespace
} // namespace kf

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kf::sim::EngineSimulator simulator;
    if (simulator.Start() < 0)
        return 2;
    kf::engine = &simulator;
    kf::sim::SimulatorOptions answering;
    answering.outcomeWords = false;
    kf::sim::EngineSimulator otherSimulator(answering);
    if (otherSimulator.Start() < 0)
        return 2;
    kf::others = &otherSimulator;
    // A page the search cannot read is kept in the cache folder: the test's own, never the user's.
    const kf::test::TempDirectory cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    // Read once by the program, so it is set before anything else runs.
    setenv("KESTRELFIND_ENGINE_URL", simulator.BaseUrl().c_str(), 1);
    setenv("KESTRELFIND_BING_URL", otherSimulator.BaseUrl().c_str(), 1);
    setenv("KESTRELFIND_SOGOU_URL", otherSimulator.BaseUrl().c_str(), 1);
    QApplication application(argc, argv);
    kf::InstallWindowThreadRequestWait();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    kf::CloseIdleConnections(); // the simulator then stops without waiting out its keep-alive time
    simulator.Stop();
    otherSimulator.Stop();
    return result;
}
