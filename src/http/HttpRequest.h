// HttpRequest: one blocking HTTP exchange with a time-out that gives bytes, built on Exchange.
#pragma once

#include <optional>

#include "http/Exchange.h"
#include "text/Text.h"

namespace kf {

// The optional arguments of HttpRequest. An empty optional is an omitted argument; the two
// outputs are written only when their pointer is set.
struct HttpOptions {
    std::optional<int> method; // 1 = POST, anything else GET
    Text proxy; // empty: direct connection
    Text headers; // additional request header lines, each ending in CR LF
    Bytes body;
    Text cookies; // a Cookie header value
    std::optional<double> timeoutSeconds; // omitted: 60 s; a given 0 is 0 s
    Text* responseHeaders = nullptr; // output
    std::optional<int> conversion; // 1 = UTF-8 -> cp936, 2 = Big5 -> Simplified cp936
    Text* receivedCookies = nullptr; // output
    std::optional<bool> followRedirects; // omitted: true
};

// The exchange. `address` is read and, when it gets the "http://" prefix, written. The result
// is the body (converted when asked), empty bytes when no answer came or the exchange was
// aborted, or the time-out message. AbortAllRequests, LiveHttpWorkers and the wait seam are
// those of Exchange.
Bytes HttpRequest(Text& address, const HttpOptions& options = {});

// The bytes HttpRequest returns after its time-out (cp936).
const Text& HttpTimeoutMessage();

} // namespace kf
