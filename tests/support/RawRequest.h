// A request as it arrived on the wire, taken apart: the request line and the header lines in
// their order, and the form encoding of a query read back.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kf::test {

class ScriptedServer;

struct RawRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // name and value, in arrival order
    std::string head; // the request line and header lines as they came, without the empty line

    // The value of the first header of that exact name; empty when there is none.
    std::string Header(std::string_view name) const;
    std::vector<std::string> Names() const;
};

RawRequest ParseRawRequest(const std::string& raw);

// Every request the server has read so far, taken apart.
std::vector<RawRequest> ParsedRequests(const ScriptedServer& server);

// application/x-www-form-urlencoded, read back: "+" a blank, "%XX" a byte.
std::string FormDecode(std::string_view value);

// The raw value of `key` in a request-target's query; empty when it has none.
std::string QueryValue(std::string_view target, std::string_view key);

} // namespace kf::test
