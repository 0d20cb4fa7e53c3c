// Exchange against loopback servers: how each exchange ended, the status, the final address and
// the header reading; and the one pool of kept-alive connections that every exchange shares.
#include "http/Exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/CookieStore.h"
#include "http/HttpWorker.h"
#include "support/HttplibServer.h"
#include "support/LoopbackListener.h"
#include "support/ScriptedServer.h"
#include "support/Waiting.h"

namespace kf {
namespace {

using namespace std::chrono_literals;
using test::HttplibServer;

std::string AsString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Answers every request on a connection with its own target as the body and keeps the
// connection for the next one; a target starting with "/slow" is answered after `slowDelay`.
test::Script EchoTargets(std::chrono::milliseconds slowDelay = 0ms)
{
    return [slowDelay](test::Peer& peer) {
        for (;;) {
            const std::string target = peer.ReadRequest();
            if (target.empty())
                return;
            if (target.rfind("/slow", 0) == 0 && !peer.Pause(slowDelay))
                return;
            const std::string answer
                = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(target.size()) + "\r\n\r\n" + target;
            if (!peer.Send(answer))
                return;
        }
    };
}

// The echoing server, counting the connections it accepted; the pool's idle connections are
// closed before it stops.
class CountingServer {
public:
    explicit CountingServer(std::chrono::milliseconds slowDelay = 0ms)
        : server_(EchoTargets(slowDelay))
    {
    }
    ~CountingServer() { CloseIdleConnections(); }
    std::string Base() const { return server_.Base(); }
    int Accepted() const { return server_.Connections(); }

private:
    test::ScriptedServer server_;
};

ExchangeResult Get(const std::string& address, std::chrono::milliseconds timeout = 10000ms)
{
    ExchangeRequest request;
    request.address = address;
    request.timeout = timeout;
    return Exchange(request);
}

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCookieStore(); }
    void TearDown() override { EXPECT_TRUE(test::ExchangesDrained()) << "an exchange outlived its test"; }
};

// How the transport ended, with the status and body that came with it.
TEST_F(ExchangeTest, TellsHowEachExchangeEnded)
{
    HttplibServer server([](httplib::Server& s) {
        s.Get("/ok",
            [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("gone", "text/plain");
        });
        s.Get("/unavailable", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content("busy", "text/plain");
        });
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    });
    test::ScriptedServer cut(test::scripts::SendAndClose(
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n-kqzt2.0kqzt- and then the line drops"));
    test::ScriptedServer silent(test::scripts::ReadAndHold());
    test::ScriptedServer empty(test::scripts::SendAndClose("")); // reads the request, closes without a word
    const std::string closedBase = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());

    using O = TransportOutcome;
    struct Case {
        const char* name;
        std::string address;
        O outcome;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"answered", server.Base() + "/ok", O::Completed, 200, "fine"},
        {"404 is a completed exchange", server.Base() + "/missing", O::Completed, 404, "gone"},
        {"503 is a completed exchange", server.Base() + "/unavailable", O::Completed, 503, "busy"},
        {"redirected without end", server.Base() + "/loop", O::TooManyRedirections, 302, ""},
        {"body shorter than announced", cut.Base() + "/v", O::Interrupted, 200,
            "-kqzt2.0kqzt- and then the line drops"},
        {"closed without an answer", empty.Base() + "/x", O::CannotConnect, 0, ""},
        {"nobody listens", closedBase + "/x", O::CannotConnect, 0, ""},
        {"never answers", silent.Base() + "/x", O::TimedOut, 0, ""},
        {"blank address", "   ", O::NotSetUp, 0, ""},
        {"unusable host", "http://a b/x", O::NotSetUp, 0, ""},
        {"port out of range", "http://127.0.0.1:70000/x", O::NotSetUp, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExchangeResult result = Get(c.address, 500ms);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.status, c.status);
        if (c.outcome != O::TooManyRedirections) {
            EXPECT_EQ(AsString(result.body), c.body);
        }
        if (c.status == 0) {
            EXPECT_EQ(result.headerText, "");
            EXPECT_EQ(result.finalAddress, "");
        }
    }
}

// The final address is the one asked for, or the one the redirections led to; without
// following, the Location header names where it would have gone.
TEST_F(ExchangeTest, FinalAddressStatusAndHeaders)
{
    HttplibServer target([](httplib::Server& s) {
        s.Get(R"(/static/captcha/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "seen=1; path=/");
            res.set_content("verify", "text/html");
        });
    });
    const std::string captcha = target.Base() + "/static/captcha/index.html?x=1";
    HttplibServer server([&](httplib::Server& s) {
        s.Get("/link", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(captcha); });
    });

    const ExchangeResult followed = Get(server.Base() + "/link");
    EXPECT_EQ(followed.outcome, TransportOutcome::Completed);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.finalAddress, captcha);
    EXPECT_EQ(AsString(followed.body), "verify");
    EXPECT_EQ(followed.receivedCookies, "seen=1;");
    EXPECT_EQ(followed.headerText.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << followed.headerText;

    ExchangeRequest stay;
    stay.address = "127.0.0.1:" + server.Base().substr(17) + "/link"; // no scheme: "http://" goes in front
    stay.followRedirects = false;
    const ExchangeResult redirect = Exchange(stay);
    EXPECT_EQ(redirect.outcome, TransportOutcome::Completed);
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(redirect.finalAddress, server.Base() + "/link");
    EXPECT_EQ(HeaderValue(redirect.headerText, "Location"), captcha);
    EXPECT_EQ(HeaderValue(redirect.headerText, "location"), captcha);
}

TEST(HeaderValueTest, FindsTheFirstLineOfThatNameInAnyCase)
{
    const std::string headers
        = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLOCATION:  http://a/b?c=d:e \t\r\n"
          "X-Location: no\r\nLocation: second\r\nEmpty:\r\n";
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"Location", "http://a/b?c=d:e"},
        {"location", "http://a/b?c=d:e"},
        {"content-length", "0"},
        {"Empty", ""},
        {"Locatio", ""},
        {"HTTP/1.1 302 Found", ""},
        {"Missing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeaderValue(headers, c.name), c.expected);
    }
    EXPECT_EQ(HeaderValue("Location: a\nServer: b\n", "server"), "b") << "bare LF line ends";
    EXPECT_EQ(HeaderValue(std::string("Location: a\0b\r\n", 14), "Location"), "a")
        << "text ends at a zero byte";
    EXPECT_EQ(HeaderValue("", "Location"), "");
}

TEST_F(ExchangeTest, BodyCutAtTheCapIsSaidSo)
{
    constexpr std::size_t kChunk = 1 << 20;
    HttplibServer server([&](httplib::Server& s) {
        s.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
                    if (offset >= kMaxResponseBody + kChunk) {
                        sink.done();
                        return true;
                    }
                    const std::string chunk(kChunk, 'x');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
    });
    // 64 MiB takes a while under a sanitizer: a bound as generous as the default one.
    const ExchangeResult result = Get(server.Base() + "/big", 60000ms);
    EXPECT_EQ(result.outcome, TransportOutcome::BodyCut);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body.size(), kMaxResponseBody);
}

// Requests one after another ride one connection, also across pauses between them.
TEST_F(ExchangeTest, SequentialExchangesReuseOneConnection)
{
    CountingServer server;
    for (int i = 0; i < 20; ++i) {
        const std::string path = "/row" + std::to_string(i);
        const ExchangeResult result = Get(server.Base() + path);
        ASSERT_EQ(result.outcome, TransportOutcome::Completed) << path;
        EXPECT_EQ(AsString(result.body), path);
    }
    EXPECT_EQ(server.Accepted(), 1);

    // A later request, after the earlier ones have all finished, still finds the connection.
    ASSERT_TRUE(test::ExchangesDrained());
    EXPECT_EQ(AsString(Get(server.Base() + "/next-run").body), "/next-run");
    EXPECT_EQ(server.Accepted(), 1);

    // Once the idle connections are closed the next request opens a new one.
    CloseIdleConnections();
    EXPECT_EQ(AsString(Get(server.Base() + "/after-close").body), "/after-close");
    EXPECT_EQ(server.Accepted(), 2);
}

// Eight threads at once open no more connections than there are threads, and every answer goes
// to the request that asked for it.
TEST_F(ExchangeTest, ConcurrentExchangesShareThePool)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 2;
    CountingServer server;
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string path = "/t" + std::to_string(t) + "-" + std::to_string(i);
                const ExchangeResult result = Get(server.Base() + path);
                if (result.outcome != TransportOutcome::Completed || AsString(result.body) != path)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(server.Accepted(), 1);
    EXPECT_LE(server.Accepted(), kThreads);
}

// A connection whose answer never came in time is closed, never handed to the next exchange,
// which would otherwise read the late answer as its own.
TEST_F(ExchangeTest, AnAbandonedConnectionIsNotReused)
{
    CountingServer server(700ms);
    EXPECT_EQ(AsString(Get(server.Base() + "/first").body), "/first");
    const ExchangeResult late = Get(server.Base() + "/slow", 200ms);
    EXPECT_EQ(late.outcome, TransportOutcome::TimedOut);
    EXPECT_TRUE(late.body.empty());
    ASSERT_TRUE(test::ExchangesDrained());
    const ExchangeResult next = Get(server.Base() + "/after");
    EXPECT_EQ(AsString(next.body), "/after");
    EXPECT_EQ(server.Accepted(), 2);
}

// Aborting a run's group ends its exchange in flight at once and refuses its later ones; an
// exchange of another group on the same server goes on to its answer.
TEST_F(ExchangeTest, AbortingAGroupEndsOnlyItsExchanges)
{
    CountingServer server(3000ms);
    const std::uint64_t stopped = NewRequestGroup();
    const std::uint64_t other = NewRequestGroup();
    ASSERT_NE(stopped, other);
    const auto inGroup = [&](std::uint64_t group, const std::string& target) {
        ExchangeRequest request;
        request.address = server.Base() + target;
        request.timeout = 60s;
        request.group = group;
        return Exchange(request);
    };
    std::atomic<bool> otherDone {false};
    ExchangeResult otherResult;
    std::thread otherThread([&] {
        otherResult = inGroup(other, "/slow-other");
        otherDone = true;
    });
    ExchangeResult stoppedResult;
    std::atomic<bool> stoppedDone {false};
    std::thread stoppedThread([&] {
        stoppedResult = inGroup(stopped, "/slow-stopped");
        stoppedDone = true;
    });
    ASSERT_TRUE(test::WaitUntil([&] { return LiveHttpWorkers() == 2; }, 10s));
    AbortRequestGroup(stopped);
    stoppedThread.join();
    // Ended by the abort, not by its answer: the other exchange, asked at the same time for an
    // answer as slow, is still waiting for its own.
    EXPECT_EQ(stoppedResult.outcome, TransportOutcome::Aborted);
    EXPECT_FALSE(otherDone.load());
    EXPECT_EQ(inGroup(stopped, "/later").outcome, TransportOutcome::Aborted);
    otherThread.join();
    EXPECT_EQ(otherResult.outcome, TransportOutcome::Completed);
    EXPECT_EQ(AsString(otherResult.body), "/slow-other");
}

} // namespace
} // namespace kf
