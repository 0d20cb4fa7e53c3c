// The engine's check met from the real window (offscreen) and solved in the real kestrelfind-verify
// on a display of the test's own (Xvfb), against the simulator's check loop: 是 opens the check,
// which passes, and the same search runs again and lists its rows; 否 leaves the window as a check
// always has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "EngineSimulator.h"
#include "app/MainWindow.h"
#include "app/ProgramStart.h"
#include "app/QtSeams.h"
#include "http/CookieJar.h"
#include "http/EngineIdentity.h"
#include "http/Exchange.h"
#include "search/SearchTexts.h"
#include "search/VerifyProgram.h"
#include "sites/SiteCatalogue.h"
#include "startup/StartupTexts.h"
#include "support/RecordingServices.h"
#include "support/TempDirectory.h"
#include "support/X11Child.h"
#include "text/Codepage.h"

namespace kf {
namespace {

sim::EngineSimulator* engine = nullptr;

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class CheckFromWindow : public testing::Test {
protected:
    void SetUp() override
    {
        services.verifyProgram = KF_VERIFY_PROGRAM;
        // Every case starts before the check: the jar holds only the engine's visitor cookie.
        std::ofstream(DefaultCookieJarPath(), std::ios::trunc)
            << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tBAIDUID\tx\n";
        Open();
    }
    void TearDown() override
    {
        session.reset();
        SetVerifyRunHook({});
        unsetenv("KESTRELFIND_COOKIES");
    }

    // A new session of the window, its site and keyword chosen.
    void Open()
    {
        session.reset();
        session = std::make_unique<ProgramSession>(services);
        window().show();
        QTest::mouseClick(window().siteButton(1), Qt::LeftButton);
        auto* box = window().findChild<QLineEdit*>(U("编辑框1"));
        box->clear();
        box->insert(U("红隼 @checkauto"));
    }

    MainWindow& window() { return session->window(); }

    // Starts the search and waits, bounded, until the run shows itself done.
    void Search()
    {
        auto* start = window().findChild<QPushButton*>(U("按钮1"));
        QTest::mouseClick(start, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return start->isEnabled() && start->text() == U("继续搜索")
                    && window().resultList()->isEnabled();
            },
            60000));
    }

    test::RecordingMessageBox boxes;
    test::RecordingShell shell;
    ProgramServices services {boxes, shell, {}, {}, false};
    std::unique_ptr<ProgramSession> session;
};

TEST_F(CheckFromWindow, YesSolvesTheCheckAndTheSearchRunsAgain)
{
    boxes.SetAnswer(true);
    Search();
    const auto said = boxes.Boxes();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].title, ReminderTitle());
    EXPECT_EQ(said[0].message, Cp936("搜索引擎要求安全验证。现在打开验证页面完成验证吗？"));
    // The check passed: its cookie is in the searches' jar, and the rows are listed.
    EXPECT_GT(window().resultList()->rowCount(), 0);
    EXPECT_FALSE(window().resultList()->item(0, 2)->text().isEmpty());
    EXPECT_NE(ReadCookieJar(DefaultCookieJarPath(), UnixNow()).cookies.size(), 1u);
}

std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// KESTRELFIND_COOKIES names the jar of the window's searches and of its check: the check program
// is given that file (and the 15-minute limit), its pass cookie lands there, and the jar of the
// state folder is left as it was.
class CheckFromWindowWithItsJar : public CheckFromWindow {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        stateJarText = FileText(stateJar);
        setenv("KESTRELFIND_COOKIES", chosen.c_str(), 1);
        SetVerifyRunHook([this](const std::filesystem::path&, const std::vector<std::string>& a,
                             std::chrono::milliseconds l) {
            const std::lock_guard lock(mutex);
            args = a;
            limit = l;
        });
        CheckFromWindow::SetUp(); // the visitor cookie goes into the chosen jar
    }

    const std::filesystem::path stateJar = DefaultCookieJarPath();
    std::string stateJarText;
    const test::TempDirectory folder;
    const std::filesystem::path chosen = folder.path() / "chosen.txt";
    std::mutex mutex;
    std::vector<std::string> args;
    std::chrono::milliseconds limit {0};
};

TEST_F(CheckFromWindowWithItsJar, TheJarOfTheEnvironmentServesTheCheck)
{
    boxes.SetAnswer(true);
    Search();
    EXPECT_GT(window().resultList()->rowCount(), 0);
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(limit, std::chrono::minutes(15));
        const auto named = std::find(args.begin(), args.end(), "--cookies");
        ASSERT_NE(named, args.end());
        ASSERT_NE(named + 1, args.end());
        EXPECT_EQ(*(named + 1), chosen.string());
    }
    EXPECT_NE(FileText(chosen).find("\tkf_check_pass\tpassed\n"), std::string::npos) << FileText(chosen);
    EXPECT_EQ(FileText(stateJar), stateJarText);
}

TEST_F(CheckFromWindow, NoLeavesTheWindowAsACheckDoes)
{
    boxes.SetAnswer(false);
    Search();
    const auto said = boxes.Boxes();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].message, Cp936("搜索引擎要求安全验证。现在打开验证页面完成验证吗？"));
    EXPECT_EQ(window().resultList()->rowCount(), 0);
    EXPECT_EQ(window().findChild<QPushButton*>(U("按钮3"))->isEnabled(), false);
}

} // namespace
} // namespace kf

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A display for kestrelfind-verify; the window under test stays offscreen.
    const kf::test::XvfbServer xvfb;
    if (xvfb.Display().empty()) {
        return 2;
    }
    kf::sim::EngineSimulator simulator;
    if (simulator.Start() < 0) {
        return 2;
    }
    kf::engine = &simulator;
    setenv("KESTRELFIND_ENGINE_URL", simulator.BaseUrl().c_str(), 1);
    QApplication application(argc, argv);
    // The window above is offscreen; the check program it starts inherits a display of its own.
    // Qt WebEngine runs as root only without its sandbox: set here, for the test, never by the program.
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 1);
    if (const std::string asan = kf::test::X11ChildAsanOptions(); !asan.empty()) {
        setenv("ASAN_OPTIONS", asan.substr(asan.find('=') + 1).c_str(), 1);
    }
    kf::InstallWindowThreadRequestWait();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    kf::CloseIdleConnections();
    simulator.Stop();
    return result;
}
