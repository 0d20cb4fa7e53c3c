// The Qt side of the window seam under several search threads at once, and after the window goes.
#include "app/QtSeams.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindow.h"
#include "support/RecordingServices.h"
#include "support/TempDirectory.h"
#include "support/Waiting.h"
#include "text/Codepage.h"

namespace kf {
namespace {

using test::RecordingMessageBox;

// Turns the window thread's event loop until `done` holds.
template<typename Done> void PumpUntil(Done done)
{
    // Each pass handles queued events for at most 5 ms and then checks `done` again. The worker
    // threads' calls into the window seam are carried out only while this thread turns its loop,
    // so a caller waiting on those calls must pump here instead of blocking.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

TEST(QtMainWindowAccess, ManyThreadsEachCallCarriedOutWhole)
{
    MainWindow window({});
    RecordingMessageBox boxes;
    auto access = std::make_shared<QtMainWindowAccess>(window, boxes);

    constexpr int threads = 4;
    constexpr int rowsPerThread = 50;
    std::atomic<int> finished {0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each worker copies the shared_ptr, so every thread keeps the access object alive until
        // it is done with it.
        workers.emplace_back([access, t, &finished] {
            for (int i = 0; i < rowsPerThread; ++i) {
                const int row = access->AppendRow();
                const Text text = Cp936("行") + std::to_string(t) + "-" + std::to_string(i);
                access->SetCellText(row, Column::Title, text);
                access->SetCellText(row, Column::Address, "http://x/" + std::to_string(row));
                // Between this thread's set and read, other threads may append rows, but the row
                // it was given keeps the text it wrote.
                EXPECT_EQ(access->CellText(row, Column::Title), text);
                EXPECT_EQ(access->ControlText(Control::KeywordBox), "Brimlow");
                EXPECT_FALSE(access->IsChecked(Control::QuickSearchBox));
                access->SetControlText(Control::PageLabel, Cp936("当前页数：") + std::to_string(i));
            }
            ++finished;
        });
    }
    // The loop is pumped before any join. Joining first would block the window thread while the
    // workers wait for it to carry out their calls.
    PumpUntil([&] { return finished == threads; });
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ(window.resultList()->rowCount(), threads * rowsPerThread);
    for (int row = 0; row < threads * rowsPerThread; ++row) {
        EXPECT_EQ(window.resultList()->item(row, 0)->text(), QString("http://x/%1").arg(row));
    }
    EXPECT_EQ(access->RowCount(), threads * rowsPerThread);
    // A row past the end reads as empty text, and a write to row -1 is expected to leave the list
    // as it is.
    EXPECT_EQ(access->CellText(99999, Column::Address), "");
    access->SetCellText(-1, Column::Address, "ignored");
    // Which thread writes the page label last is not fixed, so only the prefix is checked.
    EXPECT_TRUE(window.findChild<QLabel*>("标签3")->text().startsWith(QString::fromUtf8("当前页数：")));
}

TEST(QtMainWindowAccess, ReadsAndWritesEveryKindOfControl)
{
    MainWindow window({});
    RecordingMessageBox boxes;
    QtMainWindowAccess access(window, boxes);
    // These are the texts a window built with no handlers starts with.
    EXPECT_EQ(access.ControlText(Control::CountBox), "10");
    EXPECT_EQ(access.ControlText(Control::StartButton), Cp936("开始搜索"));
    EXPECT_EQ(access.ControlText(Control::CountLabel), Cp936("结果约为：0"));
    access.SetControlText(Control::StartButton, Cp936("搜索中..."));
    EXPECT_EQ(
        window.findChild<QWidget*>("按钮1")->property("text").toString(), QString::fromUtf8("搜索中..."));
    access.SetEnabled(Control::NextButton, true);
    EXPECT_TRUE(window.findChild<QWidget*>("按钮3")->isEnabled());
    window.findChild<QCheckBox*>("选择框1")->setChecked(true);
    EXPECT_TRUE(access.IsChecked(Control::QuickSearchBox));

    // With no row selected the seam reports -1. It reports -1 again once every row is deleted,
    // even though row 1 was selected before.
    EXPECT_EQ(access.SelectedRow(), -1);
    access.AppendRow();
    access.AppendRow();
    window.resultList()->selectRow(1);
    EXPECT_EQ(access.SelectedRow(), 1);
    access.DeleteAllRows();
    EXPECT_EQ(access.RowCount(), 0);
    EXPECT_EQ(access.SelectedRow(), -1);
}

// This maps each Control to the object name the window layout gives its widget.
TEST(QtMainWindowAccess, EveryControlReachesTheWidgetOfItsLayoutName)
{
    MainWindow window({});
    RecordingMessageBox boxes;
    QtMainWindowAccess access(window, boxes);
    const struct {
        Control control;
        const char* name;
    } cases[] = {
        {Control::KeywordBox, "编辑框1"},
        {Control::StartButton, "按钮1"},
        {Control::PreviousButton, "按钮2"},
        {Control::NextButton, "按钮3"},
        {Control::CountBox, "组合框1"},
        {Control::QuickSearchBox, "选择框1"},
        {Control::ResultList, "超级列表框1"},
        {Control::PageLabel, "标签3"},
        {Control::CountLabel, "标签4"},
        {Control::EngineBox, "组合框2"},
    };
    // Counting against AllControls makes a Control added without a row here fail the test.
    ASSERT_EQ(std::size(cases), AllControls.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* widget = window.findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(widget, nullptr);
        // Switching false, true, false changes the state at every step. A setter that worked in
        // only one direction would fail at some step.
        for (const bool enabled : {false, true, false}) {
            access.SetEnabled(c.control, enabled);
            EXPECT_EQ(widget->isEnabled(), enabled);
        }
    }
}

TEST(QtMainWindowAccess, TheEngineBoxShowsAndTakesAnEngineByItsCaption)
{
    MainWindow window({});
    RecordingMessageBox boxes;
    QtMainWindowAccess access(window, boxes);
    auto* engines = window.findChild<QComboBox*>(QString::fromUtf8("组合框2"));
    ASSERT_NE(engines, nullptr);
    EXPECT_EQ(access.ControlText(Control::EngineBox), Cp936("百度"));
    access.SetControlText(Control::EngineBox, Cp936("搜狗"));
    // Index 2 is where 搜狗 sits in the box, so setting it by caption moved the current choice.
    EXPECT_EQ(engines->currentIndex(), 2);
    EXPECT_EQ(access.ControlText(Control::EngineBox), Cp936("搜狗"));
    // A caption the box does not hold leaves the choice as it is.
    for (const char* caption : {"", "谷歌", "必应 "}) {
        SCOPED_TRACE(caption);
        access.SetControlText(Control::EngineBox, Cp936(caption));
        EXPECT_EQ(engines->currentIndex(), 2);
    }
}

TEST(QtMainWindowAccess, TheCheckQuestionOffersTheOtherEngineAsAThirdButton)
{
    MainWindow window({});
    RecordingMessageBox boxes;
    QtMainWindowAccess access(window, boxes);
    const struct {
        BoxAnswer pressed;
        CheckAnswer answer;
    } cases[] = {
        {BoxAnswer::Yes, CheckAnswer::SolveCheck},
        {BoxAnswer::No, CheckAnswer::Decline},
        {BoxAnswer::Third, CheckAnswer::OtherEngine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pressed));
        // The recording box returns this button press to the next question it is asked.
        boxes.SetThirdAnswer(c.pressed);
        EXPECT_EQ(access.AskCheckQuestion(Cp936("问题"), Cp936("改用必应搜索")), c.answer);
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Boxes().back().message, Cp936("问题"));
        EXPECT_EQ(boxes.Boxes().back().thirdButton, Cp936("改用必应搜索"));
    }
    // Once the window is gone nobody is asked and the answer is no.
    const std::size_t asked = boxes.Boxes().size();
    // After Detach, AskCheckQuestion answers Decline and shows no box, as the unchanged box count
    // proves.
    access.Detach();
    EXPECT_EQ(access.AskCheckQuestion(Cp936("问题"), Cp936("改用必应搜索")), CheckAnswer::Decline);
    EXPECT_EQ(boxes.Boxes().size(), asked);
}

// Address, Number and Title map to list columns 0, 1 and 2, and each header shows its heading.
TEST(QtMainWindowAccess, EveryColumnIsItsPlaceInTheList)
{
    MainWindow window({});
    RecordingMessageBox boxes;
    QtMainWindowAccess access(window, boxes);
    const int row = access.AppendRow();
    const struct {
        Column column;
        int index;
        const char* heading;
    } cases[] = {{Column::Address, 0, "地址"}, {Column::Number, 1, "序号"},
        {Column::Title, 2, "标题（双击打开网址）"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(window.resultList()->horizontalHeaderItem(c.index)->text(), QString::fromUtf8(c.heading));
        access.SetCellText(row, c.column, Cp936(c.heading));
        // The item is asserted to exist before it is dereferenced on the lines below.
        ASSERT_NE(window.resultList()->item(row, c.index), nullptr);
        EXPECT_EQ(window.resultList()->item(row, c.index)->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(access.CellText(row, c.column), Cp936(c.heading));
    }
}

TEST(QtMainWindowAccess, ReminderFromASearchThreadIsShownByTheWindowThread)
{
    MainWindow window({});
    RecordingMessageBox boxes;
    auto access = std::make_shared<QtMainWindowAccess>(window, boxes);
    std::atomic<bool> returned {false};
    std::thread run([&] {
        // This call is made off the window thread. It returns only after the window thread, pumped
        // below, has shown the box.
        access->ShowReminder(Cp936("未找到"));
        returned = true;
    });
    PumpUntil([&] { return returned.load(); });
    run.join();
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, Cp936("Brimlow温馨提醒："));
    EXPECT_EQ(shown[0].message, Cp936("未找到"));
    // This test runs on the window thread.
    ASSERT_EQ(QThread::currentThread(), qApp->thread());
    // The recording box notes the thread it was shown on. It matches this test's thread, which the
    // line above proves is the window thread.
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
}

// Three threads call in while nothing pumps the loop. Closing and destroying the window releases
// them with the empty answers "" and -1.
TEST(QtMainWindowAccess, CallersWaitingForAClosedWindowReturnEmptyHanded)
{
    auto window = std::make_unique<MainWindow>(MainWindowHandlers {});
    RecordingMessageBox boxes;
    auto access = std::make_shared<QtMainWindowAccess>(*window, boxes);

    // The window thread does not turn its loop, so these calls wait until the window closes.
    std::atomic<int> returned {0};
    std::vector<std::thread> runs;
    for (int i = 0; i < 3; ++i) {
        runs.emplace_back([&] {
            EXPECT_EQ(access->ControlText(Control::KeywordBox), "");
            EXPECT_EQ(access->AppendRow(), -1);
            ++returned;
        });
    }
    window->show();
    window->close();
    // Destroying the window is what lets the three waiting calls return.
    window.reset();
    for (auto& run : runs)
        run.join();
    EXPECT_EQ(returned.load(), 3);
    // Events queued for the destroyed window are dropped, never run.
    QCoreApplication::processEvents();
    // Processing events after the window is gone runs none of the queued appends, so no row and no
    // box appear.
    EXPECT_EQ(access->RowCount(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The addresses the browser is asked to open: xdg-open on the path gets each one as its argument,
// encoded as Qt encodes it, and an address that is no URL starts nothing.
TEST(QtShellOpen, HandsEachAddressToXdgOpenEncoded)
{
    // A stub xdg-open goes first on PATH and appends its first argument to the record file, one
    // line per open.
    test::TempDirectory folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string record = (folder.path() / "opened").string();
    {
        std::ofstream stub(folder.path() / "xdg-open");
        stub << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record << "'\n";
    }
    // owner_all makes the stub executable, so it can be found and run through PATH.
    std::filesystem::permissions(folder.path() / "xdg-open", std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // An unset PATH is saved as empty, so it can still be restored afterwards.
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (folder.path().string() + ":" + savedPath).c_str(), 1);

    QtShellOpen shell;
    // This malformed address is expected to start no opener, which is why only two lines are
    // awaited below.
    shell.Open(TextFromQString(QStringLiteral("http://[::1")));
    shell.Open(TextFromQString(QStringLiteral("http://127.0.0.1:8/a b?q=中文")));
    shell.Open(TextFromQString(QStringLiteral("https://www.baidu.com/link?url=x&t=\"y\"")));

    std::vector<std::string> lines;
    // The record is polled, read afresh each time, because the stub may write after Open has
    // returned.
    const bool bothOpened = test::WaitUntil(
        [&] {
            lines.clear();
            std::ifstream file(record);
            for (std::string line; std::getline(file, line);)
                lines.push_back(line);
            return lines.size() >= 2;
        },
        std::chrono::seconds(10));
    ::setenv("PATH", savedPath.c_str(), 1);
    // The assertion comes after PATH is restored, so a failure does not leave the stub on PATH for
    // later tests.
    ASSERT_TRUE(bothOpened);
    // The two openers may finish in either order, so the lines are sorted before they are
    // compared.
    std::sort(lines.begin(), lines.end());
    // Qt's encoding turns the blank into %20, 中文 into its UTF-8 bytes in percent form, and each
    // double quote into %22.
    const std::vector<std::string> expected {
        "http://127.0.0.1:8/a%20b?q=%E4%B8%AD%E6%96%87",
        "https://www.baidu.com/link?url=x&t=%22y%22",
    };
    EXPECT_EQ(lines, expected);
}

// An xdg-open that finds no way to open the address (its status 3) is a failure the window tells;
// one that ends well is an address opened.
TEST(QtShellOpen, AnOpenerThatFindsNoBrowserIsAFailure)
{
    test::TempDirectory folder;
    ASSERT_FALSE(folder.path().empty());
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (folder.path().string() + ":" + savedPath).c_str(), 1);
    // Exit status 3 must make Open report failure, and status 0 success, in that order.
    for (const int status : {3, 0}) {
        SCOPED_TRACE(status);
        {
            // trunc replaces the previous round's stub, so only the current status is used.
            std::ofstream stub(folder.path() / "xdg-open", std::ios::trunc);
            stub << "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit " << status << "\n";
        }
        std::filesystem::permissions(folder.path() / "xdg-open", std::filesystem::perms::owner_all);
        // A fresh QtShellOpen each round makes the result depend only on the stub now on PATH.
        QtShellOpen shell;
        EXPECT_EQ(shell.Open(TextFromQString(QStringLiteral("http://127.0.0.1:8/x"))), status == 0);
    }
    ::setenv("PATH", savedPath.c_str(), 1);
}

} // namespace
} // namespace kf
