// A raw loopback TCP server whose answers are scripted per connection, and its scripts: a plain
// answer, silence, endless headers or bodies, broken bytes, redirect loops, connections cut halfway.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kf::test {

class ScriptedServer;

// One accepted connection, as the script sees it. Every call returns early once the server stops,
// so a script may loop "forever" on Send or Pause.
class Peer {
public:
    Peer(ScriptedServer& server, int fd);

    // Reads one request (its header block and a Content-Length body) and records its bytes; its
    // request-target, or empty when the peer closed before the header block ended.
    std::string ReadRequest();
    // Sends every byte; false once the peer has gone or the server stops.
    bool Send(std::string_view bytes);
    // Ends the sending side, so the peer sees the end of the response.
    void EndSending();
    // Reads and drops whatever arrives until the peer closes or the server stops.
    void HoldUntilClosed();
    // Sleeps unless the server stops first; false when it stops.
    bool Pause(std::chrono::milliseconds pause);

private:
    ScriptedServer& server_;
    int fd_;
    std::string pending_;
};

using Script = std::function<void(Peer&)>;

class ScriptedServer {
public:
    explicit ScriptedServer(Script script = {});
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return port_; }
    std::string Base() const { return "http://" + Self(); }
    // "127.0.0.1:<port>", as links back to this server name it.
    std::string Self() const { return "127.0.0.1:" + std::to_string(port_); }

    // Replaces the script for the connections accepted from now on.
    void SetScript(Script script);

    int Connections() const { return connections_.load(); }
    int RequestCount() const { return requestCount_.load(); }
    // The bytes of every request read so far, in the order they arrived.
    std::vector<std::string> Requests() const;
    // Connections whose script saw the peer close or fail before the server stopped.
    int ClosedByPeer() const { return closedByPeer_.load(); }
    bool Stopping() const { return stopping_.load(); }

    // Wait, bounded, until `count` connections have been accepted or `count` requests read.
    bool WaitForConnections(int count, std::chrono::milliseconds limit);
    bool WaitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Stops listening, wakes every script (blocked sends and reads included) and joins them all.
    void Stop();

private:
    friend class Peer;

    void Accept();
    void Serve(int fd);
    void PeerGone();
    void Record(std::string request);

    Script script_; // guarded by mutex_
    int listener_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = -1;
    std::thread acceptor_;
    std::atomic<bool> stopping_ {false};
    std::atomic<int> connections_ {0};
    std::atomic<int> requestCount_ {0};
    std::atomic<int> closedByPeer_ {0};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> requests_; // guarded by mutex_
    std::set<int> open_; // guarded by mutex_
    std::vector<std::thread> scripts_; // guarded by mutex_
};

namespace scripts {

// The plain answer: a small body, and the connection closed after it.
inline constexpr std::string_view kOkResponse
    = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// Reads one request, waits `delay`, sends `response`, ends sending and holds until the peer closes.
Script AnswerOnce(std::string response = std::string(kOkResponse), std::chrono::milliseconds delay = {});
// Reads one request and never answers it.
Script ReadAndHold();

// A whole response with the given body and a correct Content-Length.
std::string Response(std::string_view body, std::string_view contentType = "text/html; charset=utf-8");
// Takes the connection and never says a word, nor reads a request.
Script NeverAnswer();
// A status line, then header lines without end: as fast as the peer reads, or one every `trickle`.
Script EndlessHeaders(std::chrono::milliseconds trickle = {});
// A status line, then one header line that never ends.
Script EndlessHeaderLine();
// A short chunked body, then trailer lines without end.
Script EndlessTrailers();
// Filler that matches none of the result-page patterns, in ASCII and Chinese.
std::string FillerBlock();
// Headers, then a body without end: chunked, or with no length and no end.
Script EndlessBody(bool chunked, std::chrono::milliseconds trickle = {});
// Answers every request with `response` as it stands (keeping the connection for the next one).
Script Fixed(std::string response);
// Answers result-page requests (/s...) with `page` and every other request with `other`; with
// `closeAfterOther` the connection is closed right after `other`.
Script PageAndOthers(std::string page, std::string other, bool closeAfterOther = false);
// Sends `bytes` after the request and closes the connection.
Script SendAndClose(std::string bytes);
// 302 to the same target again, or back and forth between the target and "/b".
Script RedirectLoop(bool betweenTwo);

} // namespace scripts

} // namespace kf::test
