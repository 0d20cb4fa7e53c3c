// AbortAllRequests: in-flight exchanges end at once and later calls return empty bytes. In its
// own program because it stops every request of the process for good.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "http/HttpRequest.h"
#include "support/ScriptedServer.h"

namespace kf {
namespace {

using namespace std::chrono_literals;

TEST(HttpShutdown, AbortAllEndsInFlightRequestsAndLaterOnes)
{
    test::ScriptedServer server(test::scripts::ReadAndHold());
    auto inFlight = std::async(std::launch::async, [&] {
        Text address = server.Base() + "/slow";
        HttpOptions options;
        options.timeoutSeconds = 60;
        return HttpRequest(address, options);
    });
    auto typed = std::async(std::launch::async, [&] {
        ExchangeRequest request;
        request.address = server.Base() + "/slow-typed";
        return Exchange(request);
    });
    ASSERT_TRUE(server.WaitForRequests(2));
    AbortAllRequests();
    ASSERT_EQ(inFlight.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(inFlight.get().empty());
    ASSERT_EQ(typed.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(typed.get().outcome, TransportOutcome::Aborted);

    Text later = server.Base() + "/later";
    EXPECT_TRUE(HttpRequest(later).empty());
    ExchangeRequest laterTyped;
    laterTyped.address = later;
    EXPECT_EQ(Exchange(laterTyped).outcome, TransportOutcome::Aborted);
    EXPECT_EQ(server.Requests().size(), 2u);

    for (int i = 0; i < 500 && LiveHttpWorkers() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(LiveHttpWorkers(), 0);
}

} // namespace
} // namespace kf
