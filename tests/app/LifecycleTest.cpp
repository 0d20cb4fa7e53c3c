// The program's ways out: Esc on the window, a close during a search or during the version check,
// and the version check's end, each with exit code 0 and the globals released exactly once; and
// the version check beside the shown window. Each case runs in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineSimulator.h"
#include "app/AppGlobals.h"
#include "app/BackgroundVersionCheck.h"
#include "app/MainWindow.h"
#include "app/ProgramStart.h"
#include "search/MainWindowAccess.h"
#include "startup/StartupTexts.h"
#include "support/HttplibServer.h"
#include "support/LoopbackListener.h"
#include "support/RecordingServices.h"

namespace kf {
namespace {

class NoBoxes : public MessageBoxService {
public:
    void Show(const Text&, const Text&) override { }
};

class NoBrowser : public ShellOpen {
public:
    bool Open(const Text&) override { return false; }
};

// Registered before ProgramStart registers ReleaseGlobals, so it runs after it at exit.
void ExitCheck()
{
    if (ReleaseGlobalsRuns() != 1)
        _exit(3);
    if (!TheGlobals().SiteQueryPrefix.Empty())
        _exit(4);
}

// Picks a site, so that there is a text to release, then presses Esc on the start button.
[[noreturn]] void RunUntilEscape()
{
    std::atexit(ExitCheck);
    NoBoxes boxes;
    NoBrowser shell;
    ProgramServices services {boxes, shell, {}, [](MainWindow& window) {
                                  QTimer::singleShot(0, &window, [&window] {
                                      QTest::mouseClick(window.siteButton(3), Qt::LeftButton);
                                      QWidget* start = window.findChild<QWidget*>("按钮1");
                                      start->setFocus();
                                      QTest::keyClick(start, Qt::Key_Escape);
                                  });
                              }};
    services.checkVersion = false;
    std::exit(ProgramStart(services));
}

// The created event ends the program; the window must never be shown.
[[noreturn]] void RunUntilVersionCheckEnds()
{
    std::atexit(ExitCheck);
    NoBoxes boxes;
    NoBrowser shell;
    const ProgramServices services {
        boxes, shell, [](const ProgramServices&) { EndProgram(); }, [](MainWindow&) { _exit(5); }};
    std::exit(ProgramStart(services));
}

// Closes the window while a search waits for a slow engine: the run's request is aborted and the
// program ends with code 0 instead of waiting for the engine.
[[noreturn]] void RunCloseDuringSearch()
{
    static sim::EngineSimulator engine(sim::SimulatorOptions {30000, std::nullopt, {}});
    if (engine.Start() < 0)
        _exit(6);
    setenv("KESTRELFIND_ENGINE_URL", engine.BaseUrl().c_str(), 1);
    std::atexit(ExitCheck);
    static const auto started = std::chrono::steady_clock::now();
    std::atexit([] {
        // Ending must not wait for the engine's 30 s; 10 s is a bound for "did not hang".
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10))
            _exit(7);
    });
    NoBoxes boxes;
    NoBrowser shell;
    ProgramServices services {boxes, shell, {}, [](MainWindow& window) {
                                  QTimer::singleShot(0, &window, [&window] {
                                      QTest::mouseClick(window.siteButton(1), Qt::LeftButton);
                                      QTest::mouseClick(window.findChild<QWidget*>("按钮1"), Qt::LeftButton);
                                  });
                                  QTimer::singleShot(300, &window, [&window] {
                                      QWidget* start = window.findChild<QWidget*>("按钮1");
                                      if (start->isEnabled())
                                          _exit(8); // the run must be going
                                      window.close();
                                  });
                              }};
    services.checkVersion = false;
    std::exit(ProgramStart(services));
}

// The version page's server, as a start meets it.
enum class VersionServer {
    Silent, // takes the connection and never answers
    Closed, // nothing listens on its port
    Current, // serves the page marked with our version
    NewVersion, // serves a page marked with another version
    Empty, // answers 200 with an empty page: no version named
};

using Clock = std::chrono::steady_clock;

// One start of the program against `server`, checked from inside the child: the window is shown
// within 5 s whatever the server does, and the check's outcome is acted on beside it. A check
// that keeps the program going ends with a close of the window; a new version ends the program by
// itself. Every failed look ends the child with its own exit code (10 and up).
[[noreturn]] void RunVersionCheckCase(VersionServer server)
{
    static const Clock::time_point started = Clock::now();
    static std::unique_ptr<test::LoopbackListener> silent;
    static std::unique_ptr<test::HttplibServer> pages;
    std::string address;
    if (server == VersionServer::Silent) {
        silent = std::make_unique<test::LoopbackListener>();
        address = "http://127.0.0.1:" + std::to_string(silent->Port()) + "/version.html";
    } else if (server == VersionServer::Closed) {
        address = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/version.html";
    } else {
        const std::string page = server == VersionServer::Current ? "<p>-kqzt1.0kqzt-</p>"
            : server == VersionServer::Empty                      ? ""
                                                                  : "<p>-kqzt2.0kqzt-</p>";
        pages = std::make_unique<test::HttplibServer>([page](httplib::Server& routes) {
            routes.Get("/version.html", [page](const httplib::Request&, httplib::Response& response) {
                response.set_content(page, "text/html");
            });
        });
        address = pages->Base() + "/version.html";
    }
    setenv("KESTRELFIND_VERSION_URL", address.c_str(), 1);
    setenv("KESTRELFIND_HOME_URL", "http://127.0.0.1:9/home.html", 1);

    static test::RecordingMessageBox boxes;
    static test::RecordingShell shell;
    static VersionServer expected;
    static MainWindow* shown = nullptr;
    static bool checked = false;
    static Clock::time_point closed;
    expected = server;
    // Made before the handler below is registered, so they are destroyed only after it has run
    // (the conversion tables they come from are static objects too).
    static const Text newVersionTitle = NewVersionTitle();
    static const Text newVersionMessage = NewVersionMessage();
    std::atexit(ExitCheck);
    // Registered before ProgramStart registers ReleaseGlobals, so it runs after it.
    std::atexit([] {
        const bool fetched = expected == VersionServer::Current || expected == VersionServer::NewVersion
            || expected == VersionServer::Empty;
        if (!shown)
            _exit(10);
        if (checked != (expected != VersionServer::Silent))
            _exit(11);
        // The home page only for a page that was fetched.
        const std::vector<Text> home = {"http://127.0.0.1:9/home.html"};
        if (shell.Opened() != (fetched ? home : std::vector<Text> {}))
            _exit(12);
        const auto said = boxes.Boxes();
        if (expected == VersionServer::NewVersion) {
            if (said.size() != 1 || said[0].title != newVersionTitle || said[0].message != newVersionMessage)
                _exit(13);
        } else if (!said.empty()) {
            _exit(14);
        }
        // A close during the pending check ends the program at once, not after the 60 s time-out.
        if (expected != VersionServer::NewVersion && Clock::now() - closed > std::chrono::seconds(5))
            _exit(15);
    });

    ProgramServices services {boxes, shell, {}, [](MainWindow& window) {
                                  shown = &window;
                                  if (Clock::now() - started > std::chrono::seconds(5) || !window.isVisible())
                                      _exit(16);
                                  if (expected != VersionServer::Silent)
                                      return;
                                  // The window works while the check waits, then is closed.
                                  QTimer::singleShot(300, &window, [&window] {
                                      QTest::mouseClick(window.siteButton(3), Qt::LeftButton);
                                      if (TheGlobals().SiteQueryPrefix.Empty() || checked)
                                          _exit(17);
                                      closed = Clock::now();
                                      window.close();
                                  });
                              }};
    services.checked = [](UpdateCheckResult result) {
        checked = true;
        const UpdateCheckResult wanted = expected == VersionServer::Closed ? UpdateCheckResult::Unreachable
            : expected == VersionServer::Current                           ? UpdateCheckResult::Current
            : expected == VersionServer::Empty                             ? UpdateCheckResult::NoVersion
                                                                           : UpdateCheckResult::NewVersion;
        if (result != wanted)
            _exit(18);
        if (result != UpdateCheckResult::NewVersion) {
            // The program goes on: the window still works, and is then closed.
            if (shown == nullptr || !shown->isVisible())
                _exit(19);
            QTest::mouseClick(shown->siteButton(3), Qt::LeftButton);
            if (TheGlobals().SiteQueryPrefix.Empty())
                _exit(20);
            closed = Clock::now();
            shown->close();
        }
    };
    std::exit(ProgramStart(services));
}

TEST(ProgramLifecycle, TheWindowShowsAtOnceAndTheVersionCheckActsBesideIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        VersionServer server;
    } cases[] = {
        {"a silent version server, the window closed while the check waits", VersionServer::Silent},
        {"nothing listening: no page opened, the program goes on", VersionServer::Closed},
        {"our version: the home page opened, the program goes on", VersionServer::Current},
        {"a new version: the box, the home page, and the end", VersionServer::NewVersion},
        {"an empty version page: no box, the home page opened, the program goes on", VersionServer::Empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(RunVersionCheckCase(c.server), testing::ExitedWithCode(0), "");
    }
}

// The page may arrive before a close and its outcome wait in the window thread's queue: once the
// check is abandoned, that outcome is dropped. Not abandoned, it is acted on, on the window thread.
TEST(BackgroundVersionCheck, AnOutcomeIsActedOnOnTheWindowThreadUnlessAbandoned)
{
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned after the page arrived" : "left to run");
        setenv("KESTRELFIND_HOME_URL", "http://127.0.0.1:9/home.html", 1);
        test::RecordingMessageBox boxes;
        test::RecordingShell shell;
        int ends = 0;
        std::vector<UpdateCheckResult> results;
        std::thread::id fetchThread;
        const UpdateCheckSeams seams {boxes, shell, [&ends] { ++ends; },
            [&fetchThread](Text&) {
                fetchThread = std::this_thread::get_id();
                return BytesFromText("-kqzt2.0kqzt-");
            },
            {}};
        BackgroundVersionCheck check(
            seams, [&results](UpdateCheckResult result) { results.push_back(result); });
        ASSERT_TRUE(check.WaitForFetch(std::chrono::seconds(5)));
        EXPECT_NE(fetchThread, std::this_thread::get_id());
        EXPECT_TRUE(boxes.Boxes().empty()) << "nothing is acted on before the window thread's loop turns";
        if (abandon)
            check.Abandon();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (abandon) {
            EXPECT_TRUE(results.empty());
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_TRUE(shell.Opened().empty());
            EXPECT_EQ(ends, 0);
        } else {
            EXPECT_EQ(results, std::vector<UpdateCheckResult> {UpdateCheckResult::NewVersion});
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].thread, std::this_thread::get_id());
            EXPECT_EQ(shell.Opened(), std::vector<Text> {"http://127.0.0.1:9/home.html"});
            EXPECT_EQ(ends, 1);
        }
    }
}

TEST(ProgramLifecycle, ClosingDuringASearchEndsWithCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunCloseDuringSearch(), testing::ExitedWithCode(0), "");
}

TEST(ProgramLifecycle, EscClosesTheWindowAndTheProgramEndsWithCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunUntilEscape(), testing::ExitedWithCode(0), "");
}

TEST(ProgramLifecycle, VersionCheckEndsTheProgramBeforeTheMessageLoop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunUntilVersionCheckEnds(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kf
