// The listening socket on 127.0.0.1 that the raw test servers share.
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kf::test {

int ListenOnLoopback(int& port, int backlog)
{
    // Setting the port to 0 first means every failure below leaves 0 in the port, as the header
    // promises.
    port = 0;
    // SOCK_CLOEXEC keeps the socket from being inherited across an exec.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return -1;
    }
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port, and getsockname then reads back which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, backlog) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

LoopbackListener::LoopbackListener(int backlog)
{
    socket_ = ListenOnLoopback(port_, backlog);
}

LoopbackListener::~LoopbackListener()
{
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

// The listener closes when this returns, so the port is free and connections to it are refused,
// unless something else takes the port first.
int ClosedLoopbackPort()
{
    const LoopbackListener taken;
    return taken.Port();
}

} // namespace kf::test
