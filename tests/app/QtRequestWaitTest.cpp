// HTTP requests made on the window thread keep its event loop turning while they wait.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "app/QtSeams.h"
#include "http/HttpRequest.h"
#include "support/HttplibServer.h"

namespace kf {
namespace {

// A loopback server whose one page, /slow, answers after `delay`.
std::unique_ptr<test::HttplibServer> SlowServer(std::chrono::milliseconds delay)
{
    return std::make_unique<test::HttplibServer>([delay](httplib::Server& server) {
        server.Get("/slow", [delay](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(delay);
            response.set_content("done", "text/plain");
        });
    });
}

TEST(QtRequestWait, WindowThreadKeepsTurningWhileARequestWaits)
{
    InstallWindowThreadRequestWait();
    const auto server = SlowServer(std::chrono::milliseconds(400));

    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    Text address = server->Base() + "/slow";
    const Bytes body = HttpRequest(address);
    EXPECT_EQ(TextFromBytes(body), "done");
    // Timer events were handled during the wait: the loop turned, the window stayed live.
    EXPECT_GT(ticks, 3);
}

TEST(QtRequestWait, TimeOutOnTheWindowThreadGivesTheMessage)
{
    InstallWindowThreadRequestWait();
    const auto server = SlowServer(std::chrono::milliseconds(1500));
    Text address = server->Base() + "/slow";
    HttpOptions options;
    options.timeoutSeconds = 0.3;
    const Text result = TextFromBytes(HttpRequest(address, options));
    EXPECT_NE(result.find("\xB3\xAC\xCA\xB1"), std::string::npos); // "超时" in cp936
}

TEST(QtRequestWait, OtherThreadsBlockWithoutTheWindowLoop)
{
    InstallWindowThreadRequestWait();
    const auto server = SlowServer(std::chrono::milliseconds(100));
    Text body;
    std::thread search([&] {
        Text address = server->Base() + "/slow";
        body = TextFromBytes(HttpRequest(address));
    });
    search.join(); // the window thread does not turn its loop here, and need not
    EXPECT_EQ(body, "done");
}

} // namespace
} // namespace kf
