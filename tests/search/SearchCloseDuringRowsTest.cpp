// Closing while the redirect requests of a run are in flight: requests are aborted for the whole
// process, so this suite has its own program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "EngineSimulator.h"
#include "search/SearchController.h"
#include "search/SearchCore.h"
#include "support/RecordingServices.h"
#include "support/RecordingWindow.h"
#include "support/ScriptedServer.h"

namespace kf {
namespace {

using namespace std::chrono_literals;

TEST(SearchCloseDuringRows, CloseAbortsEveryRequestInFlight)
{
    // The page of 100 rows comes at once; every link request is held and never answered.
    sim::SimulatorOptions options;
    options.total = 100;
    test::ScriptedServer engine;
    const std::string page
        = test::scripts::Response(sim::ResultPage(engine.Self(), "site:pan.baidu.com kw", 0, 100, options));
    engine.SetScript([&page](test::Peer& peer) {
        for (;;) {
            const std::string target = peer.ReadRequest();
            if (target.empty()) {
                return;
            }
            if (!target.starts_with("/s")) {
                peer.HoldUntilClosed();
                return;
            }
            if (!peer.Send(page)) {
                return;
            }
        }
    });

    Globals globals;
    globals.SiteQueryPrefix.Set(engine.Base() + "/s?wd=site:pan.baidu.com ");
    auto window = std::make_shared<test::RecordingWindow>();
    window->SetText(Control::KeywordBox, "kw");
    window->SetText(Control::CountBox, "100");
    test::RecordingShell shell;
    SearchController controller(globals, window, shell);

    controller.OnStartSearchClicked();
    // The page and as many link requests as may be in flight at once.
    ASSERT_TRUE(engine.WaitForRequests(1 + kMaxConcurrentResolutions, 10s));
    const auto captionsBefore = window->StartCaptions();
    // Page presses during the run are refused.
    controller.OnNextPageClicked();
    EXPECT_EQ(globals.CurrentPage.load(), 0);

    EXPECT_TRUE(controller.Shutdown(1s));
    EXPECT_TRUE(controller.WaitUntilIdle(0ms));

    // No more than the allowed requests were made, and the run wrote nothing after the close.
    EXPECT_EQ(engine.RequestCount(), 1 + kMaxConcurrentResolutions);
    EXPECT_EQ(window->StartCaptions(), captionsBefore);
    EXPECT_TRUE(window->Rows().empty());
    EXPECT_TRUE(window->Reminders().empty());
    EXPECT_FALSE(window->Enabled(Control::StartButton));
    engine.Stop();
}

} // namespace
} // namespace kf
