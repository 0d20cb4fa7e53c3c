// The cpp-httplib loopback server of the tests and benchmarks.
#include "support/HttplibServer.h"

#include <chrono>

#include "http/Exchange.h"

namespace kf::test {

HttplibServer::HttplibServer(const std::function<void(httplib::Server&)>& routes)
{
    routes(server_);
    // Header and body go out as two writes; on a kept-alive connection the body would otherwise
    // wait for the client's delayed acknowledgement of the header.
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ < 0) {
        return;
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that is already accepting; bounded, should the listen fail.
    for (int waited = 0; !server_.is_running() && waited < 10000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttplibServer::~HttplibServer()
{
    // Otherwise the server waits out its keep-alive time for each connection the pool keeps.
    CloseIdleConnections();
    server_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string HttplibServer::Base() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

} // namespace kf::test
