// Exchange: one typed HTTP exchange (request in, outcome, status, address, headers, cookies and
// body out), blocking its caller with a time-out while the shared transfer thread runs it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace kf {

enum class HttpMethod {
    Get,
    Post,
};

// How the transport of an exchange ended. Only Completed means the whole answer arrived.
enum class TransportOutcome {
    Completed, // the last response arrived in full (whatever its status)
    NameNotResolved, // the host (or the proxy) has no address
    CannotConnect, // refused, or the connection broke before any answer came
    TlsFailure, // the secure connection could not be made or its certificate was refused
    TimedOut, // the time-out passed first
    Aborted, // stopped by AbortAllRequests
    BodyCut, // the body reached kMaxResponseBody and the rest was dropped
    TooManyRedirections, // more redirections than the exchange follows
    Interrupted, // an answer began but did not arrive whole (body shorter than announced, reset)
    NotSetUp, // the request could not be made at all (blank or unusable address, no handle)
};

// The request headers of a current desktop browser (see http/EngineIdentity.h), in its order
// after Host: User-Agent, Accept, Accept-Language, Accept-Encoding (what libcurl can decode; the
// body is decoded before it is handed back), Referer when not empty, Cookie when not empty. Any
// byte outside printable ASCII is dropped from every value.
struct BrowserHeaders {
    Text referer;
    Text cookie;
};

// One request. Nothing here is read after Exchange has returned.
struct ExchangeRequest {
    // "http://" is put in front when it begins with neither "http://" nor "https://" (any case).
    Text address;
    HttpMethod method = HttpMethod::Get;
    Text proxy; // empty: direct connection
    Text headers; // additional request header lines, each ending in CR LF
    Bytes body; // sent with a POST only
    Text cookies; // a Cookie header value; when not blank it replaces the stored cookies
    bool followRedirects = true;
    std::chrono::steady_clock::duration timeout = std::chrono::seconds(60);
    // When set, the request speaks as a browser: it carries these headers and nothing of `headers`
    // or `cookies`, the process's stored cookies are neither sent nor updated, and the proxy is
    // the one the environment names (http_proxy, https_proxy, no_proxy...) instead of `proxy`.
    std::optional<BrowserHeaders> browser;
    // A browser request's proxy in place of the one the environment names, as curl's --proxy:
    // empty for none at all; no_proxy / NO_PROXY still name the hosts reached without it.
    std::optional<std::string> browserProxy;
    // The group the exchange belongs to (NewRequestGroup); 0: none. AbortRequestGroup stops every
    // exchange of a group, in flight or asked for later.
    std::uint64_t group = 0;
};

// What came back. Fields of a part that never arrived are empty (status 0). An answer that began
// but did not end well (Interrupted, BodyCut, TooManyRedirections) keeps what arrived of it.
struct ExchangeResult {
    TransportOutcome outcome = TransportOutcome::NotSetUp;
    int status = 0; // the status of the last response; 0 when no status line arrived
    Text finalAddress; // the address of the last response, after every redirection followed
    Text headerText; // the last response's status line and header lines, each ending in CR LF
    Text receivedCookies; // for each Set-Cookie line its text before the first ";", then ";"
    Bytes body; // raw bytes as received (up to kMaxResponseBody)
};

// How the calling thread waits for the transfer.
//
// Threading contract:
// - Wait(done, deadline) runs on the thread that called Exchange. It returns when done() is
//   true, when the deadline has passed, or after Wake(); returning early is allowed, since
//   Exchange calls it again until the transfer is done or the deadline has passed. It may
//   process the thread's events (the window thread keeps its event loop turning) but must not
//   poll. done() is a lock-free read and may be called from any thread.
// - Wake() is called from the transfer thread (or from the thread running AbortAllRequests),
//   possibly before Wait has started and possibly more than once, so a wake must not be lost.
//   It must return promptly: it must not block on the waiting thread and must not start an
//   exchange. It is never called after Wait has returned for the last time: Exchange stops the
//   calls (under a lock) before it releases the wait object.
class RequestWait {
public:
    virtual ~RequestWait() = default;
    virtual void Wait(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) = 0;
    virtual void Wake() = 0;
};

// Chooses the wait for the current thread: the window thread installs a factory that returns a
// wait keeping its event loop turning there, and nullptr on every other thread, which then gets
// the plain blocking wait. Called once per exchange on the calling thread; may be set at any time.
using RequestWaitFactory = std::function<std::unique_ptr<RequestWait>()>;
void SetRequestWaitFactory(RequestWaitFactory factory);

// Runs the exchange and waits for it, at most request.timeout. Safe to call from any number of
// threads at once; every exchange of the process goes over one pool of kept-alive connections.
// A blank address gives NotSetUp at once, without a wait.
ExchangeResult Exchange(const ExchangeRequest& request);

// The value of the first header line called `name` (any letter case) in a raw header text,
// trimmed of blanks and tabs; empty when there is none.
Text HeaderValue(std::string_view headerText, std::string_view name);

// The certificates (a PEM file) secure exchanges trust from now on in place of the system's;
// empty: the system's again. For secure servers that a test makes on this machine.
void SetTrustedCertificates(const std::string& pemFile);

// A group no exchange has used yet, for the exchanges of one search run.
std::uint64_t NewRequestGroup();

// Aborts every exchange of the group in flight (their callers get Aborted at once) and every one
// asked for later; other exchanges go on. For a run stopped while the program goes on.
void AbortRequestGroup(std::uint64_t group);

// Shut-down: aborts every exchange in flight (their callers get Aborted) and makes later
// exchanges end Aborted at once.
void AbortAllRequests();

// The number of exchanges the transfer thread still holds, abandoned ones included.
int LiveHttpWorkers();

// Closes every kept-alive connection of the pool as soon as no exchange runs, and returns then;
// the next exchange opens a new one. For a server that is about to stop: a server that waits
// for its idle clients before it stops then need not wait.
void CloseIdleConnections();

} // namespace kf
