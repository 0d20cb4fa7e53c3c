// A cpp-httplib server on 127.0.0.1 and a port the system picks, stopped and joined on scope exit.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace kf::test {

class HttplibServer {
public:
    // `routes` sets up the handlers before the server starts; the constructor returns once it accepts.
    explicit HttplibServer(const std::function<void(httplib::Server&)>& routes);
    ~HttplibServer();
    HttplibServer(const HttplibServer&) = delete;
    HttplibServer& operator=(const HttplibServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>", to which a test appends its path.
    std::string Base() const;

private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
};

} // namespace kf::test
