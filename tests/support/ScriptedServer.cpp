// The scripted loopback server and its scripts.
#include "support/ScriptedServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "support/LoopbackListener.h"

namespace kf::test {

namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

// The Content-Length of a header block (up to its last line break), 0 when absent or unreadable,
// at most kMaxBody.
std::size_t ContentLength(std::string_view head)
{
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::string_view name = "\r\ncontent-length:";
    const auto at = lower.find(name);
    if (at == std::string::npos) {
        return 0;
    }
    std::size_t from = at + name.size();
    while (from < lower.size() && (lower[from] == ' ' || lower[from] == '\t')) {
        ++from;
    }
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(lower.data() + from, lower.data() + lower.size(), length);
    return error == std::errc {} ? std::min(length, kMaxBody) : 0;
}

} // namespace

// --- Peer ---

Peer::Peer(ScriptedServer& server, int fd)
    : server_(server)
    , fd_(fd)
{
}

std::string Peer::ReadRequest()
{
    std::size_t wanted = std::string::npos; // header block and body, once the block has ended
    char buffer[4096];
    for (;;) {
        if (wanted == std::string::npos) {
            const auto end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                wanted = end + 4 + ContentLength(std::string_view(pending_).substr(0, end + 2));
            }
        }
        if (wanted != std::string::npos && pending_.size() >= wanted) {
            break;
        }
        const bool full = wanted == std::string::npos && pending_.size() > kMaxHead;
        const ssize_t got = server_.Stopping() || full ? 0 : ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0 && wanted == std::string::npos) {
            server_.PeerGone();
            return {};
        }
        if (got <= 0) {
            wanted = pending_.size(); // a body cut short: the request as far as it came
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    std::string request = pending_.substr(0, wanted);
    pending_.erase(0, wanted);
    const std::string head = request.substr(0, request.find("\r\n"));
    server_.Record(std::move(request));
    const auto first = head.find(' ');
    const auto second = first == std::string::npos ? first : head.find(' ', first + 1);
    return second == std::string::npos ? std::string("/") : head.substr(first + 1, second - first - 1);
}

bool Peer::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (server_.Stopping()) {
            return false;
        }
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            server_.PeerGone();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void Peer::EndSending()
{
    ::shutdown(fd_, SHUT_WR);
}

void Peer::HoldUntilClosed()
{
    char buffer[4096];
    while (!server_.Stopping()) {
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) {
            server_.PeerGone();
            return;
        }
    }
}

bool Peer::Pause(std::chrono::milliseconds pause)
{
    std::unique_lock lock(server_.mutex_);
    return !server_.changed_.wait_for(lock, pause, [this] { return server_.Stopping(); });
}

// --- ScriptedServer ---

ScriptedServer::ScriptedServer(Script script)
    : script_(std::move(script))
{
    listener_ = ListenOnLoopback(port_);
    if (listener_ < 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        std::perror("scripted server");
        port_ = -1;
        return;
    }
    acceptor_ = std::thread([this] { Accept(); });
}

ScriptedServer::~ScriptedServer()
{
    Stop();
    if (listener_ >= 0) {
        ::close(listener_);
    }
    if (wakePipe_[0] >= 0) {
        ::close(wakePipe_[0]);
        ::close(wakePipe_[1]);
    }
}

void ScriptedServer::SetScript(Script script)
{
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<std::string> ScriptedServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool ScriptedServer::WaitForConnections(int count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return connections_.load() >= count; });
}

bool ScriptedServer::WaitForRequests(int count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requestCount_.load() >= count; });
}

void ScriptedServer::Stop()
{
    if (port_ < 0 || stopping_.exchange(true)) {
        return;
    }
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wakePipe_[1], &byte, 1);
    {
        std::lock_guard lock(mutex_);
        for (const int fd : open_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    changed_.notify_all();
    acceptor_.join();
    // Nobody listens on the port any more: a later connection is refused.
    ::close(listener_);
    listener_ = -1;
    std::vector<std::thread> scripts;
    {
        std::lock_guard lock(mutex_);
        scripts.swap(scripts_);
    }
    for (auto& thread : scripts) {
        thread.join();
    }
}

void ScriptedServer::Accept()
{
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0 || stopping_.load()) {
            return;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        if (stopping_.load()) {
            ::close(fd);
            return;
        }
        open_.insert(fd);
        ++connections_;
        scripts_.emplace_back([this, fd] { Serve(fd); });
        changed_.notify_all();
    }
}

void ScriptedServer::Serve(int fd)
{
    Script script;
    {
        std::lock_guard lock(mutex_);
        script = script_;
    }
    Peer peer(*this, fd);
    if (script) {
        script(peer);
    }
    std::lock_guard lock(mutex_);
    // Closed under the lock so that Stop never shuts down a number the system has reused.
    open_.erase(fd);
    ::close(fd);
}

void ScriptedServer::PeerGone()
{
    if (!stopping_.load()) {
        ++closedByPeer_;
    }
}

void ScriptedServer::Record(std::string request)
{
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        ++requestCount_;
    }
    changed_.notify_all();
}

// --- The scripts ---

namespace scripts {

Script AnswerOnce(std::string response, std::chrono::milliseconds delay)
{
    return [response = std::move(response), delay](Peer& peer) {
        if (peer.ReadRequest().empty() || (delay.count() > 0 && !peer.Pause(delay))) {
            return;
        }
        if (peer.Send(response)) {
            peer.EndSending();
            peer.HoldUntilClosed();
        }
    };
}

Script ReadAndHold()
{
    return [](Peer& peer) {
        if (!peer.ReadRequest().empty()) {
            peer.HoldUntilClosed();
        }
    };
}

std::string Response(std::string_view body, std::string_view contentType)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType)
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

Script NeverAnswer()
{
    return [](Peer& peer) { peer.HoldUntilClosed(); };
}

Script EndlessHeaders(std::chrono::milliseconds trickle)
{
    return [trickle](Peer& peer) {
        if (peer.ReadRequest().empty() || !peer.Send("HTTP/1.1 200 OK\r\n")) {
            return;
        }
        const std::string line = "X-Filler: " + std::string(200, 'h') + "\r\n";
        while (peer.Send(line)) {
            if (trickle.count() > 0 && !peer.Pause(trickle)) {
                return;
            }
        }
    };
}

Script EndlessHeaderLine()
{
    return [](Peer& peer) {
        if (peer.ReadRequest().empty() || !peer.Send("HTTP/1.1 200 OK\r\nX-Endless: ")) {
            return;
        }
        const std::string piece(16 * 1024, 'v');
        while (peer.Send(piece)) { }
    };
}

Script EndlessTrailers()
{
    return [](Peer& peer) {
        if (peer.ReadRequest().empty()
            || !peer.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n")) {
            return;
        }
        const std::string line = "X-Trailer: " + std::string(100, 't') + "\r\n";
        while (peer.Send(line)) { }
    };
}

std::string FillerBlock()
{
    std::string block;
    for (int i = 0; i < 512; ++i) {
        block
            += "<p class=\"filler\">无尽的正文，没有结果 endless body line, nothing to find 0123456789</p>\n";
    }
    return block;
}

Script EndlessBody(bool chunked, std::chrono::milliseconds trickle)
{
    return [chunked, trickle](Peer& peer) {
        if (peer.ReadRequest().empty()) {
            return;
        }
        const std::string head = chunked
            ? "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nTransfer-Encoding: "
              "chunked\r\n\r\n"
            : "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n";
        const std::string block = trickle.count() > 0 ? std::string("<p>slow</p>\n") : FillerBlock();
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", block.size());
        const std::string piece = chunked ? size + block + "\r\n" : block;
        if (!peer.Send(head)) {
            return;
        }
        while (peer.Send(piece)) {
            if (trickle.count() > 0 && !peer.Pause(trickle)) {
                return;
            }
        }
    };
}

Script Fixed(std::string response)
{
    return [response = std::move(response)](Peer& peer) {
        while (!peer.ReadRequest().empty() && peer.Send(response)) { }
    };
}

Script PageAndOthers(std::string page, std::string other, bool closeAfterOther)
{
    return [page = std::move(page), other = std::move(other), closeAfterOther](Peer& peer) {
        for (;;) {
            const std::string target = peer.ReadRequest();
            const bool isPage = target.rfind("/s", 0) == 0;
            if (target.empty() || !peer.Send(isPage ? page : other) || (!isPage && closeAfterOther)) {
                return;
            }
        }
    };
}

Script SendAndClose(std::string bytes)
{
    return [bytes = std::move(bytes)](Peer& peer) {
        if (!peer.ReadRequest().empty()) {
            peer.Send(bytes);
        }
    };
}

Script RedirectLoop(bool betweenTwo)
{
    return [betweenTwo](Peer& peer) {
        for (;;) {
            const std::string target = peer.ReadRequest();
            if (target.empty()) {
                return;
            }
            const std::string next
                = !betweenTwo ? target : (target == "/b" ? std::string("/a?x=1") : std::string("/b"));
            const std::string response = "HTTP/1.1 302 Found\r\nLocation: " + next
                + "\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nredirect\n";
            if (!peer.Send(response)) {
                return;
            }
        }
    };
}

} // namespace scripts

} // namespace kf::test
