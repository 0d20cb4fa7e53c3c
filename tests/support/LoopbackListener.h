// A listening TCP socket on 127.0.0.1 with a port the system picks, for the raw test servers.
#pragma once

namespace kf::test {

// Returns the listening socket and sets `port`, or returns -1 (port 0) when any step fails.
int ListenOnLoopback(int& port, int backlog = 32);

// A listening socket owned for its lifetime. Nobody accepts on it, so connections wait in the
// backlog and never hear a word: a server that never answers.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 4);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // The port, or 0 when the socket could not be opened.
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A loopback port on which nothing listens: taken from the system, then released.
int ClosedLoopbackPort();

} // namespace kf::test
