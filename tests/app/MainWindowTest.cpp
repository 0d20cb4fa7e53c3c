// The real main window offscreen: layout, initial states, site group, keys.
#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "app/ResultList.h"
#include "search/RowExport.h"
#include "sites/SiteCatalogue.h"

namespace kf {
namespace {

// Wraps a UTF-8 literal as a QString, so the non-ASCII object names, captions and expected texts
// below are built and compared as text.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Searches every descendant of the window, not just direct children, for an object of that name.
// It yields nullptr when none is found or the match is not a T. T defaults to QWidget, so callers
// name a subclass only when they need its API.
template<typename T = QWidget> T* Find(QWidget& window, const char* name)
{
    return window.findChild<T*>(U(name));
}

// Returns the user-visible text by trying each widget kind in turn: the current item for a combo
// box and the title for a group box. Any other kind, such as the tab widget or the table, gives an
// empty string, which is why their expected caption below is "".
QString Caption(QWidget* widget)
{
    if (auto* b = qobject_cast<QAbstractButton*>(widget))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(widget))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(widget))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(widget))
        return c->currentText();
    if (auto* g = qobject_cast<QGroupBox*>(widget))
        return g->title();
    return {};
}

TEST(MainWindow, EveryControlSitsAtItsPlaceWithItsInitialState)
{
    // Empty handlers: no callback is set, so only the window's own construction is under test.
    MainWindow window({});
    EXPECT_EQ(window.windowTitle(), "Kestrelfind");

    // Geometry is relative to the parent named in container, so 标签3 and 标签4 are placed inside
    // 分组框1, not inside the window.
    const struct {
        const char* name;
        const char* container;
        QRect geometry;
        const char* caption;
        bool enabled;
    } controls[] = {
        {"编辑框1", "MainWindow", {72, 16, 184, 32}, "Brimlow", true},
        {"按钮1", "MainWindow", {384, 16, 88, 32}, "开始搜索", true},
        {"标签1", "MainWindow", {8, 16, 56, 32}, "搜索内容：", true},
        {"标签2", "MainWindow", {264, 16, 56, 32}, "结果数量：", true},
        {"组合框1", "MainWindow", {320, 23, 56, 20}, "10", true},
        {"选择框1", "MainWindow", {389, 56, 88, 16}, "开启秒搜索", true},
        {"选择夹1", "MainWindow", {8, 56, 464, 104}, "", true},
        {"超级列表框1", "MainWindow", {8, 168, 464, 152}, "", true},
        {"分组框1", "MainWindow", {8, 320, 272, 40}, "信息统计：", true},
        {"标签3", "分组框1", {8, 16, 96, 16}, "当前页数：0", true},
        {"标签4", "分组框1", {112, 16, 152, 16}, "结果约为：0", true},
        {"按钮2", "MainWindow", {288, 328, 88, 32}, "上一页", false},
        {"按钮3", "MainWindow", {384, 328, 88, 32}, "下一页", false},
        {"标签6", "MainWindow", {32, 368, 256, 16}, "风停了，飞过去的也只是时光而已           ", true},
        {"标签5", "MainWindow", {312, 368, 144, 16}, "                      ", true},
        {"标签7", "MainWindow", {8, 384, 56, 28}, "搜索引擎：", true},
        {"组合框2", "MainWindow", {72, 388, 72, 20}, "百度", true},
    };
    // SCOPED_TRACE tags every failure in this iteration with the control's name.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = Find(window, c.name);
        // ASSERT returns from the whole test on a missing control, since the lines after it would
        // dereference null.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), U(c.container));
        EXPECT_EQ(widget->geometry(), c.geometry);
        EXPECT_EQ(Caption(widget), U(c.caption));
        EXPECT_EQ(widget->isEnabled(), c.enabled);
        // isHidden rather than isVisible, because the window is never shown here and isVisible
        // would be false for every control.
        EXPECT_FALSE(widget->isHidden());
    }
    EXPECT_FALSE(Find<QCheckBox>(window, "选择框1")->isChecked());

    auto* count = Find<QComboBox>(window, "组合框1");
    // Non-editable, so the user can pick only the listed items, not type a count.
    EXPECT_FALSE(count->isEditable());
    QStringList items;
    for (int i = 0; i < count->count(); ++i)
        items << count->itemText(i);
    // Ten items, from 10 to 100 in steps of 10; the table above expects the box to start on the
    // first of them.
    EXPECT_EQ(items.join(','), "10,20,30,40,50,60,70,80,90,100");
    auto* engines = Find<QComboBox>(window, "组合框2");
    EXPECT_FALSE(engines->isEditable());
    QStringList engineItems;
    for (int i = 0; i < engines->count(); ++i)
        engineItems << engines->itemText(i);
    EXPECT_EQ(engineItems.join(','), U("百度,必应,搜狗"));

    // Every control of the window's own area lies inside the window and no two overlap.
    const QList<QWidget*> direct = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Each unordered pair is visited once, since j starts after i.
    for (qsizetype i = 0; i < direct.size(); ++i) {
        // Hidden or unnamed direct children are skipped, so only the named layout controls take
        // part.
        if (direct[i]->isHidden() || direct[i]->objectName().isEmpty())
            continue;
        SCOPED_TRACE(direct[i]->objectName().toStdString());
        // window.rect() is in the window's own coordinates, the same frame as a direct child's
        // geometry.
        EXPECT_TRUE(window.rect().contains(direct[i]->geometry()));
        for (qsizetype j = i + 1; j < direct.size(); ++j) {
            // The check box lies over the tab strip's empty right end by design.
            const QString pair = direct[i]->objectName() + direct[j]->objectName();
            // The two names are joined, so a pair is skipped when the check box is in either
            // position.
            if (direct[j]->isHidden() || direct[j]->objectName().isEmpty() || pair.contains(U("选择框1")))
                continue;
            EXPECT_FALSE(direct[i]->geometry().intersects(direct[j]->geometry()))
                << direct[j]->objectName().toStdString();
        }
    }

    auto* tabs = Find<QTabWidget>(window, "选择夹1");
    QStringList pages;
    for (int i = 0; i < tabs->count(); ++i)
        pages << tabs->tabText(i);
    EXPECT_EQ(pages.join(','), U("搜索网盘,外挂辅助,QQ教程网,单机游戏,电影视频,音乐倾听,我的站点"));
    // The first page is current at start.
    EXPECT_EQ(tabs->currentIndex(), 0);

    auto* keyword = Find<QLineEdit>(window, "编辑框1");
    // alignment() also carries vertical flags, so only the horizontal-centre bit is masked out and
    // compared.
    EXPECT_EQ(keyword->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // 100000 exceeds QLineEdit's default maxLength of 32767, so an unchanged default would
    // truncate the text and fail the size check.
    keyword->setText(QString(100000, u'a')); // no length limit
    EXPECT_EQ(keyword->text().size(), 100000);
    EXPECT_EQ(Find<QLabel>(window, "标签6")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    auto* red = Find<QLabel>(window, "标签5");
    EXPECT_EQ(red->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The red label is also bold; the blue one above is checked for colour only.
    EXPECT_TRUE(red->font().bold());
}

TEST(MainWindow, ResultListHasThreeColumnsTheFirstHidden)
{
    MainWindow window({});
    QTableWidget* list = window.resultList();
    // ASSERT so the loop below never reads a header item past the last column.
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->rowCount(), 0);
    const struct {
        const char* heading;
        int width;
    } columns[] = {{"地址", 0}, {"序号", 50}, {"标题（双击打开网址）", 390}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->horizontalHeaderItem(i)->text(), U(columns[i].heading));
        EXPECT_EQ(list->columnWidth(i), columns[i].width);
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // Passes when the header is not explicitly hidden, even though the window is never shown and
    // so nothing reports as visible.
    EXPECT_TRUE(list->horizontalHeader()->isVisible() || !list->horizontalHeader()->isHidden());
    EXPECT_TRUE(list->horizontalHeader()->sectionsClickable());
}

// The site buttons' places, written the way the layout reads: per page, per row top,
// "number at left, width" entries.
const char* const siteLayout = R"(
1 24: 1 8 72, 2 80 72, 3 152 72, 4 232 72, 5 309 72, 6 384 72
1 48: 7 8 72, 8 80 72, 9 152 72, 10 232 72, 11 309 72, 12 384 72
1 72: 13 8 72, 14 80 72, 15 152 80, 16 232 80, 17 309 80, 18 384 72
2 24: 82 8 72, 83 80 72, 84 144 80, 85 224 80, 86 296 88, 87 384 72
2 48: 88 8 72, 89 80 72, 90 152 72, 91 224 72, 92 296 88, 93 384 72
3 24: 19 8 80, 20 96 80, 21 168 80, 30 240 72, 23 320 56, 24 376 80
3 48: 26 8 72, 27 96 72, 29 168 72, 28 240 72, 25 320 56, 22 376 80
4 24: 31 8 80, 32 104 80, 33 200 80, 34 288 80, 36 376 80
4 48: 35 8 80, 37 104 80, 38 200 80, 39 288 80, 40 376 80
4 72: 41 8 80, 42 104 80, 43 200 80, 44 288 80, 45 376 80
5 24: 46 8 72, 47 88 56, 48 160 56, 49 224 72, 50 304 72, 51 384 72
5 48: 52 8 72, 53 88 72, 54 160 72, 55 224 72, 56 304 72, 57 384 72
5 72: 58 8 72, 60 88 72, 62 160 72, 59 224 72, 63 304 72, 61 384 72
6 24: 64 8 72, 65 80 72, 66 152 80, 67 232 80, 68 312 80, 69 384 72
6 48: 70 8 72, 71 80 72, 72 152 80, 73 232 80, 74 312 80, 75 384 72
6 72: 77 8 80, 78 80 80, 76 152 80, 79 232 80, 80 312 80, 81 384 72
)";

// page is the 1-based tab number; geometry is in the tab widget's coordinates, since the buttons
// are its children.
struct SitePlace {
    int page;
    QRect geometry;
};

// Each non-empty line reads "page top:" followed by comma-separated "number left width" entries,
// and every button is 24 high. For example, the line "2 24: 82 8 72, ..." yields places[82] = {2,
// QRect(8, 24, 72, 24)}.
std::map<int, SitePlace> ParseSiteLayout()
{
    std::map<int, SitePlace> places;
    std::istringstream lines(siteLayout);
    std::string line;
    while (std::getline(lines, line)) {
        // The raw string starts and ends with a newline, which gives empty lines here.
        if (line.empty())
            continue;
        std::istringstream in(line);
        int page = 0, top = 0;
        // The colon is read into a char only to consume it, so the entries start right after it.
        char colon = 0;
        in >> page >> top >> colon;
        std::string entry;
        // getline splits the rest of the line on commas, and the >> below skips each entry's
        // leading space.
        while (std::getline(in, entry, ',')) {
            std::istringstream fields(entry);
            int number = 0, left = 0, width = 0;
            fields >> number >> left >> width;
            // A number listed twice would overwrite its first place, so the map's size also
            // catches a repeat.
            places[number] = {page, QRect(left, top, width, 24)};
        }
    }
    return places;
}

TEST(MainWindow, SiteButtonsSitOnTheirPagesAtTheirPlaces)
{
    MainWindow window({});
    // Shown, so that isVisible below reflects which page is current.
    window.show();
    const auto places = ParseSiteLayout();
    // 93 distinct numbers; a repeated number in the layout would leave fewer.
    ASSERT_EQ(places.size(), 93u);
    auto* tabs = Find<QTabWidget>(window, "选择夹1");
    // Only the six pages that hold catalogue buttons are visited.
    for (int page = 1; page <= 6; ++page) {
        tabs->setCurrentIndex(page - 1);
        for (const auto& [number, place] : places) {
            SCOPED_TRACE(number);
            // siteButton also makes the buttons of a page not yet shown, as a later test checks,
            // so each number yields a button on every pass.
            QRadioButton* button = window.siteButton(number);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->objectName(), QString("单选框%1").arg(number));
            // Every button's parent is the tab widget itself, not a page widget, so the window
            // must show and hide them as the page changes.
            EXPECT_EQ(button->parentWidget(), tabs);
            EXPECT_EQ(button->geometry(), place.geometry);
            const std::string_view caption = FindSite(number)->caption;
            // A string_view is not null-terminated, so the caption is converted with its explicit
            // size.
            EXPECT_EQ(button->text(), QString::fromUtf8(caption.data(), static_cast<int>(caption.size())));
            EXPECT_FALSE(button->isChecked());
            // Only the buttons of the current page are visible.
            EXPECT_EQ(button->isVisible(), place.page == page);
        }
    }
}

TEST(MainWindow, OneExclusiveGroupSpansAllPagesAndTheLastClickWins)
{
    // Holds the state that OnSiteButtonClicked updates, read back below through SiteQueryPrefix.
    SiteGlobals globals;
    std::vector<int> clicks;
    MainWindowHandlers handlers;
    // Records each click's number and forwards it, so the test checks both the window's callback
    // and the prefix derived from it.
    handlers.siteClicked = [&](int number, bool checked) {
        clicks.push_back(number);
        OnSiteButtonClicked(globals, number, checked);
    };
    MainWindow window(std::move(handlers));
    window.show();
    auto* tabs = Find<QTabWidget>(window, "选择夹1");

    const auto click = [&](int number) {
        // Switches to the button's page first so the button is visible when clicked; pages are
        // 1-based, tab indexes 0-based.
        tabs->setCurrentIndex(FindSite(number)->page - 1);
        QTest::mouseClick(window.siteButton(number), Qt::LeftButton);
    };
    click(1);
    // Per the layout above, 1 is on page 1 and 19 on page 3, so the checks below prove the group
    // is exclusive across pages, not per page.
    click(19);
    EXPECT_TRUE(window.siteButton(19)->isChecked());
    EXPECT_FALSE(window.siteButton(1)->isChecked());
    int checked = 0;
    // Exactly one of all 93 buttons may be checked.
    for (int n = 1; n <= 93; ++n)
        checked += window.siteButton(n)->isChecked();
    EXPECT_EQ(checked, 1);

    click(18);
    const Text first = globals.SiteQueryPrefix.Get();
    click(41);
    // Sites 18 and 41 must give the same prefix, while 47 and 48 below must give different ones.
    EXPECT_EQ(globals.SiteQueryPrefix.Get(), first);
    click(47);
    const Text film = globals.SiteQueryPrefix.Get();
    click(48);
    EXPECT_NE(globals.SiteQueryPrefix.Get(), film);
    // The prefix is the engine address, "/s?wd=site:", the site's domain and a trailing space.
    EXPECT_EQ(globals.SiteQueryPrefix.Get(),
        EngineAddress() + "/s?wd=site:" + std::string(FindSite(48)->domain) + " ");
    // One callback per click, in click order.
    EXPECT_EQ(clicks, (std::vector<int> {1, 19, 18, 41, 47, 48}));
}

TEST(MainWindow, CheckBoxStaysAboveTheTabStrip)
{
    MainWindow window({});
    window.show();
    auto* box = Find<QCheckBox>(window, "选择框1");
    for (int page = 0; page < 6; ++page) {
        Find<QTabWidget>(window, "选择夹1")->setCurrentIndex(page);
        // childAt returns the topmost widget at a point, so the box must stay above the tab widget
        // on every page, not just the first.
        EXPECT_EQ(window.childAt(box->geometry().center()), box);
    }
}

TEST(MainWindow, CreatedEventRunsOnceBeforeTheWindowIsShown)
{
    int runs = 0;
    bool visibleThen = true;
    bool controlsThen = false;
    MainWindowHandlers handlers;
    // Null until the window is built; if created runs inside the constructor, it sees null and
    // records not visible.
    MainWindow* self = nullptr;
    handlers.created = [&] {
        ++runs;
        visibleThen = self ? self->isVisible() : false;
        controlsThen = true;
    };
    MainWindow window(std::move(handlers));
    self = &window;
    // show() is the latest point at which created may run; the test accepts the constructor or
    // show(), as long as the window is not yet visible.
    window.show();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(visibleThen);
    EXPECT_TRUE(controlsThen);
}

TEST(MainWindow, OuterSizeAndCentredPlace)
{
    MainWindow window({});
    window.show();
    // Waits for exposure so the window manager has placed and framed the window before its frame
    // is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // frameGeometry includes the decorations, so 486x443 is the outer size.
    EXPECT_EQ(window.frameGeometry().size(), QSize(486, 443));
    const QRect screen = window.screen()->geometry();
    // Centred on the screen: a 1920x1080 screen at the origin gives (717, 318), with (1080 - 443)
    // / 2 = 318.5 truncated.
    EXPECT_EQ(window.frameGeometry().topLeft(),
        QPoint(screen.left() + (screen.width() - 486) / 2, screen.top() + (screen.height() - 443) / 2));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST(MainWindow, EscClosesFromAnyControlAndEnterStartsOnlyFromTheKeywordBox)
{
    const struct {
        const char* focus;
        bool startEnabled;
        // Return and Enter are each pressed once, so 2 means both keys started a search.
        int starts; // for Return and Enter
    } cases[] = {
        {"按钮1", true, 0},
        {"编辑框1", true, 2},
        {"编辑框1", false, 0},
        {"超级列表框1", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + (c.startEnabled ? "" : ", start disabled"));
        int starts = 0;
        int opens = 0;
        MainWindowHandlers handlers;
        handlers.startClicked = [&] { ++starts; };
        handlers.listDoubleClicked = [&] { ++opens; };
        MainWindow window(std::move(handlers));
        // Counts emissions of closed for the Escape check below.
        QSignalSpy closed(&window, &MainWindow::closed);
        window.show();
        window.activateWindow();
        // Key events reach the focus widget only when the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The start button's enabled state decides whether Enter in the keyword box starts a
        // search (the second and third cases).
        Find(window, "按钮1")->setEnabled(c.startEnabled);
        QWidget* control = Find(window, c.focus);
        control->setFocus();

        QTest::keyClick(control, Qt::Key_Return);
        QTest::keyClick(control, Qt::Key_Enter);
        EXPECT_EQ(starts, c.starts);
        // Enter on the list would ask to open a row, but no rows are filled here.
        EXPECT_EQ(opens, 0) << "an empty list has no row to open";
        // Neither key may move the focus away from the control.
        EXPECT_EQ(QApplication::focusWidget(), control);
        EXPECT_EQ(closed.count(), 0);

        QTest::keyClick(control, Qt::Key_Escape);
        // Escape closes from any control: closed fires once and the window hides.
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(window.isVisible());
    }
}

// The name of the control that has the focus: the tab strip counts as its tab control.
QString FocusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr)
        return {};
    // When the tab bar inside the tab widget has the focus, its parent's name is reported, so the
    // order below can name 选择夹1.
    if (qobject_cast<QTabBar*>(focus) != nullptr)
        return focus->parentWidget()->objectName();
    return focus->objectName();
}

TEST(MainWindow, TabReachesEveryControlInReadingOrder)
{
    MainWindow window({});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Disabled buttons are not in the tab chain, so both page buttons are enabled to take their
    // stops.
    Find(window, "按钮2")->setEnabled(true);
    Find(window, "按钮3")->setEnabled(true);
    Find(window, "编辑框1")->setFocus();

    // The site buttons are one radio group: one stop, the arrow keys move within it.
    const QStringList order
        = U("编辑框1 组合框1 按钮1 选择夹1 选择框1 单选框1 超级列表框1 按钮2 按钮3 组合框2 编辑框1")
              .split(u' ');
    // The list starts with the current focus, so order's first name is checked too.
    QStringList forward {FocusName()};
    for (int step = 1; step < order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << FocusName();
    }
    EXPECT_EQ(forward, order);
    // Starts where the forward walk ended; reversed, the walk must match the same order.
    QStringList backward {FocusName()};
    for (int step = 1; step < order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backward << FocusName();
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, order);

    // On the tab strip the arrow keys switch pages.
    auto* tabs = Find<QTabWidget>(window, "选择夹1");
    // Focusing the tab widget hands the focus to its tab bar, which takes the arrow keys.
    tabs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // Per the layout above, site 82 is on page 2, so it becomes visible once the second page is
    // current.
    EXPECT_TRUE(window.siteButton(82)->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

// A catalogue page's buttons are made when the page is first shown (or a button of it is asked
// for), in their places, and the keyboard reaches them in the chain's order.
TEST(MainWindow, APageIsMadeWhenFirstShownAndTheKeyboardReachesIt)
{
    MainWindow window({});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Counts with findChild, which only looks; siteButton would make the buttons it is asked for.
    const auto madeOnPage = [&window](int page) {
        int made = 0;
        for (int number = 1; number <= SiteCount; ++number) {
            if (FindSite(number)->page == page
                && window.findChild<QRadioButton*>(QString("单选框%1").arg(number)) != nullptr)
                ++made;
        }
        return made;
    };
    const auto sitesOnPage = [](int page) {
        int sites = 0;
        for (int number = 1; number <= SiteCount; ++number)
            sites += FindSite(number)->page == page ? 1 : 0;
        return sites;
    };
    EXPECT_EQ(madeOnPage(1), sitesOnPage(1));
    // Page 4 has never been shown, so none of its buttons exist yet.
    EXPECT_EQ(madeOnPage(4), 0);

    auto* tabs = Find<QTabWidget>(window, "选择夹1");
    // Index 3 is page 4.
    tabs->setCurrentIndex(3);
    EXPECT_EQ(madeOnPage(4), sitesOnPage(4));
    int first = 0;
    // The descending walk leaves the smallest number on page 4, which per the layout above is 31.
    for (int number = SiteCount; number >= 1; --number)
        first = FindSite(number)->page == 4 ? number : first;
    EXPECT_TRUE(window.siteButton(first)->isVisible());
    EXPECT_FALSE(window.siteButton(1)->isVisible());
    // From the tab strip the keyboard reaches the quick-search box at its right, the shown page's
    // group, then the list.
    tabs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusName(), U("选择框1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // With nothing checked, the tab stop of the group is its first button.
    EXPECT_EQ(FocusName(), QString("单选框%1").arg(first));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusName(), U("超级列表框1"));

    // Asked for, a button of a page not yet shown is made with its page, hidden.
    QRadioButton* last = window.siteButton(SiteCount);
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->isVisible());
    EXPECT_EQ(madeOnPage(FindSite(SiteCount)->page), sitesOnPage(FindSite(SiteCount)->page));
    // Buttons made this way must get the same font as those made when a page is shown.
    EXPECT_EQ(last->font(), window.siteButton(1)->font());
}

// Fills the list as a run does: address, number, title per row.
void FillRows(MainWindow& window, const std::vector<std::array<const char*, 2>>& rows)
{
    QTableWidget* list = window.resultList();
    // Cleared first, so a second fill replaces the rows rather than appending.
    list->setRowCount(0);
    // Each entry is title then address, but the address goes to hidden column 0 and the title to
    // column 2.
    for (const auto& [title, address] : rows) {
        const int row = list->rowCount();
        list->insertRow(row);
        list->setItem(row, 0, new QTableWidgetItem(U(address)));
        // The number column is 1-based.
        list->setItem(row, 1, new QTableWidgetItem(QString::number(row + 1)));
        list->setItem(row, 2, new QTableWidgetItem(U(title)));
    }
}

// The second row has no address, and the third row's title holds a tab; the copied text below
// shows it as a space.
const std::vector<std::array<const char*, 2>> threeRows = {
    {"第一个 结果", "http://a.example/1?x=1&y=2"},
    {"no address", ""},
    {"third\twith a tab", "http://c.example/3"},
};

// A window shown and activated whose list notes each open: the row selected at that moment.
struct ListWindow {
    // Passing this before window exists is harmless, since the lambda dereferences it only when a
    // row is opened.
    ListWindow()
        : window(NotingOpens(this))
    {
        window.show();
        window.activateWindow();
    }
    static MainWindowHandlers NotingOpens(ListWindow* self)
    {
        MainWindowHandlers handlers;
        handlers.listDoubleClicked = [self] {
            const auto ranges = self->window.resultList()->selectedRanges();
            // -1 stands for an open with nothing selected.
            self->opened.push_back(ranges.isEmpty() ? -1 : ranges.first().topRow());
        };
        return handlers;
    }

    // Declared before window, so it is built before the window and outlives its callbacks.
    std::vector<int> opened;
    MainWindow window;
};

TEST(MainWindow, TheListIsWalkedWithTheArrowsAndOpenedWithEnter)
{
    ListWindow shown;
    MainWindow& window = shown.window;
    std::vector<int>& opened = shown.opened;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    FillRows(window, threeRows);

    // Reached from the keyboard, the list stands on its first row; Enter opens that one.
    // (Backwards from the keyword box, past the engine box.)
    Find(window, "编辑框1")->setFocus();
    // Two Backtabs from the keyword box pass 组合框2 and land on the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(FocusName(), U("超级列表框1"));
    QTableWidget* list = window.resultList();
    // Return opens row 0, Down twice reaches row 2, keypad Enter opens it, Down stays put, Up goes
    // to row 1, and Return opens it: {0, 2, 1}.
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(list, Qt::Key_Down); // stays on the last row
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<int> {0, 2, 1}));
    EXPECT_EQ(FocusName(), U("超级列表框1"));
}

TEST(MainWindow, TheListsMenuAndCtrlCCopyRowsAsTabSeparatedLines)
{
    ListWindow shown;
    MainWindow& window = shown.window;
    std::vector<int>& opened = shown.opened;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTableWidget* list = window.resultList();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Each row is "number\ttitle\taddress\n". The empty address leaves a trailing tab, and the
    // third title's tab becomes a space so the columns stay intact.
    const QString all = U("1\t第一个 结果\thttp://a.example/1?x=1&y=2\n2\tno address\t\n3\tthird with a "
                          "tab\thttp://c.example/3\n");
    const auto menuOn = [&](int row) -> QMenu* {
        // A row of -1 aims near the bottom of the viewport, below any rows; otherwise the click
        // lands in the centre of the row's title cell.
        const QPoint at = row >= 0 ? list->visualRect(list->model()->index(row, 2)).center()
                                   : QPoint(list->viewport()->width() / 2, list->viewport()->height() - 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        // The menu is found by its object name and counts only if shown, so a menu that did not
        // open yields null.
        auto* menu = window.findChild<QMenu*>(U("resultMenu"));
        return menu != nullptr && menu->isVisible() ? menu : nullptr;
    };
    const auto action = [](QMenu* menu, const char* text) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (a->text() == U(text))
                return a;
        }
        return nullptr;
    };

    // An empty list: nothing to open or copy.
    {
        QMenu* menu = menuOn(-1);
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (QAction* a : menu->actions()) {
            if (a->isVisible())
                texts << a->text();
            // On an empty list every action is disabled, hidden ones included.
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
        // These are the visible entries only; the code-copy entry tested later is not among them.
        EXPECT_EQ(texts, U("打开 复制地址 复制标题 复制全部结果 导出全部结果…").split(u' '));
        menu->close();
    }
    FillRows(window, threeRows);

    const struct {
        int row;
        const char* action;
        bool enabled;
        QString clipboard; // what the clipboard holds after the action
        std::vector<int> opened;
    } cases[] = {
        {0, "打开", true, U("unchanged"), {0}},
        {0, "复制地址", true, U("http://a.example/1?x=1&y=2"), {}},
        {0, "复制标题", true, U("第一个 结果"), {}},
        {1, "复制全部结果", true, all, {}},
        {1, "打开", false, U("unchanged"), {}},
        {1, "复制地址", false, U("unchanged"), {}},
        {1, "复制标题", true, U("no address"), {}},
        {2, "打开", true, U("unchanged"), {2}},
        {-1, "复制全部结果", true, all, {}},
        {-1, "复制标题", false, U("unchanged"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + c.action);
        opened.clear();
        // Reset before each case, so "unchanged" afterwards proves the action wrote nothing.
        clipboard->setText(U("unchanged"));
        QMenu* menu = menuOn(c.row);
        ASSERT_NE(menu, nullptr);
        QAction* chosen = action(menu, c.action);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->isEnabled(), c.enabled);
        if (c.row >= 0) {
            // A right click on a row also selects it.
            EXPECT_EQ(list->currentRow(), c.row) << "the menu's row is the selected row";
        }
        if (chosen->isEnabled()) {
            // Chosen as the user does: a click on the item.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        } else {
            // A disabled action cannot be clicked, so the menu is closed by hand.
            menu->close();
        }
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(clipboard->text(), c.clipboard);
        EXPECT_EQ(opened, c.opened);
    }

    // The menu key opens the menu on the row the keyboard stands on.
    list->setFocus();
    list->setCurrentCell(2, 2);
    {
        clipboard->setText(U("unchanged"));
        // A keyboard menu event's position does not pick the row; the current cell does.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), list->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(list, &event);
        auto* menu = window.findChild<QMenu*>(U("resultMenu"));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible());
        QAction* copyAddress = action(menu, "复制地址");
        ASSERT_TRUE(copyAddress->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copyAddress).center());
        EXPECT_EQ(clipboard->text(), U("http://c.example/3"));
    }

    // Ctrl+C copies the selected row as one line, as plain text in UTF-8.
    list->setFocus();
    for (const int row : {2, 1, 0}) {
        SCOPED_TRACE(row);
        list->selectRow(row);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        // The row's line from all, with the newline that split removed added back.
        const QString line = all.split(u'\n')[row] + u'\n';
        EXPECT_EQ(clipboard->text(), line);
        const QMimeData* data = clipboard->mimeData();
        ASSERT_NE(data, nullptr);
        // The clipboard's text/plain data must be the same line as UTF-8 bytes.
        EXPECT_EQ(data->data(QStringLiteral("text/plain")), line.toUtf8());
    }
}

TEST(MainWindow, HoveringATitleShowsItsAddress)
{
    MainWindow window({});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    FillRows(window, threeRows);
    QTableWidget* list = window.resultList();
    const struct {
        int row;
        int column;
        QString tip;
    } cases[] = {
        {0, 2, U("http://a.example/1?x=1&y=2")}, {1, 2, QString()}, // no address, no tip
        {2, 2, U("http://c.example/3")}, {0, 1, QString()}, // the number column shows none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        QToolTip::hideText();
        // Waits until the previous case's tip is gone, so it cannot be read as this case's.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        const QPoint at = list->visualRect(list->model()->index(c.row, c.column)).center();
        QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        // An empty string stands for no tip shown.
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip);
    }
    QToolTip::hideText();
}

// The rows' facts through the real window: the tooltip, the off-site colour, the share code's
// menu entry and the export through the file-dialog seam, read back.
TEST(MainWindow, RowFactsShowInTheListAndExport)
{
    MainWindow window({});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    FillRows(window, threeRows);
    auto* list = qobject_cast<ResultList*>(window.resultList());
    ASSERT_NE(list, nullptr);
    // The tooltip below shows the first three fields and the address; the fourth field does not
    // appear in it. The last field is the off-site flag, which is unset on the third row.
    list->setRowFacts(0,
        {U("链接: https://pan.baidu.com/s/1 提取码: x7k2 <b>"), U("2023-05-01"), U("x7k2"), U("http://l/1"),
            true});
    list->setRowFacts(1, {U("别处的内容"), U("3天前"), QString(), QString(), false});
    list->setRowFacts(2, {QString(), QString(), QString(), QString(), std::nullopt});

    const auto tipAt = [&](int row) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        const QPoint at = list->visualRect(list->model()->index(row, 2)).center();
        QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Rich text: the address with & escaped, then the date, a line break and the escaped first
    // field, then the code in its own paragraph.
    EXPECT_EQ(tipAt(0),
        U("<qt><p style=\"white-space:pre\">http://a.example/1?x=1&amp;y=2</p><p>2023-05-01<br>链接: "
          "https://pan.baidu.com/s/1 提取码: x7k2 &lt;b&gt;</p><p>提取码：x7k2</p></qt>"));
    // With no address, the address paragraph is left out, and with no code so is the code
    // paragraph.
    EXPECT_EQ(tipAt(1), U("<qt><p>3天前<br>别处的内容</p></qt>"));
    // With every fact empty, the tip falls back to the plain address.
    EXPECT_EQ(tipAt(2), U("http://c.example/3"));
    // Look at it: the first row's tooltip over the window.
    tipAt(0);
    QTest::qWait(300);
    // The screenshot is saved only when the variable names a folder.
    if (const char* shot = std::getenv("KF_SCREENSHOT_DIR")) {
        window.grab().save(QString::fromUtf8(shot) + U("/row-facts.png"));
    }
    QToolTip::hideText();

    // A row whose flag is false is painted in the disabled text colour; rows with true or no flag
    // carry no foreground at all.
    const QColor disabled = list->palette().color(QPalette::Disabled, QPalette::Text);
    // The two colours must differ, or the check below would prove nothing.
    EXPECT_NE(disabled, list->palette().color(QPalette::Active, QPalette::Text));
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(list->item(1, column)->foreground().color(), disabled);
        EXPECT_FALSE(list->item(0, column)->data(Qt::ForegroundRole).isValid());
        EXPECT_FALSE(list->item(2, column)->data(Qt::ForegroundRole).isValid());
    }

    // 复制提取码 only on a row with a code.
    const auto menuAction = [&](int row, const char* text) -> QAction* {
        const QPoint at = list->visualRect(list->model()->index(row, 2)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        auto* menu = window.findChild<QMenu*>(U("resultMenu"));
        QAction* found = nullptr;
        for (QAction* a : menu->actions()) {
            // Only a visible action counts, so a hidden entry yields null.
            if (a->text() == U(text) && a->isVisible())
                found = a;
        }
        return found;
    };
    QAction* copyCode = menuAction(0, "复制提取码");
    ASSERT_NE(copyCode, nullptr);
    // Triggered directly rather than clicked, since only the clipboard result matters here.
    copyCode->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), U("x7k2"));
    window.findChild<QMenu*>(U("resultMenu"))->close();
    EXPECT_EQ(menuAction(1, "复制提取码"), nullptr);

    // 导出全部结果… saves where the chooser says, CSV or JSON by the name's ending.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString& name : {U("结果.csv"), U("结果.json")}) {
        const QString path = folder.filePath(name);
        // The seam replaces the file dialog with a chooser that returns a fixed path.
        list->setSaveFileChooser([path](QWidget*) { return path; });
        QAction* exportAll = menuAction(2, "导出全部结果…");
        ASSERT_NE(exportAll, nullptr);
        ASSERT_TRUE(exportAll->isEnabled());
        exportAll->trigger();
        window.findChild<QMenu*>(U("resultMenu"))->close();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const std::vector<SearchRow> rows = list->rows();
        ASSERT_EQ(rows.size(), 3U);
        EXPECT_EQ(rows[0].code, "x7k2");
        EXPECT_EQ(rows[1].onSite, false);
        const std::string expected
            = name.endsWith(U(".json")) ? RowsAsJson(rows) : RowsAsCsv(rows, CsvForm::Spreadsheet);
        EXPECT_EQ(bytes.toStdString(), expected);
        if (name.endsWith(U(".csv"))) {
            EXPECT_TRUE(
                bytes.startsWith("\xEF\xBB\xBF序号,标题,地址,摘要,日期,提取码,本站\r\n1,第一个 结果,"));
        }
    }
    // A chooser that is cancelled writes nothing.
    list->setSaveFileChooser([](QWidget*) { return QString(); });
    // Only the trigger is exercised here; no file is read back.
    menuAction(2, "导出全部结果…")->trigger();
    window.findChild<QMenu*>(U("resultMenu"))->close();
}

} // namespace
} // namespace kf
