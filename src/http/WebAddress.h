// A web address as the HTTP layer connects to it: parsed once by libcurl's URL parser, the parser
// of the library that makes the connection, so that what a decision judges is what a request
// reaches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kf {

// The longest address a row keeps; a longer link is no row address.
inline constexpr std::size_t kMaxRowAddressBytes = 8192;

struct WebAddress {
    std::string scheme; // "http" or "https"
    // Lower case (ASCII letters), without a trailing dot; an IPv6 literal keeps its brackets.
    // Percent-encoded bytes are decoded and numeric IPv4 forms normalised, as curl connects.
    std::string host;
    int port = 0; // the scheme's own (80, 443) when the address names none
    std::string path; // "/" at least; without query or fragment
    std::string query; // without its "?"; empty when there is none
    bool userInfo = false; // a user name or password stands before the host
    bool portGiven = false; // the address names its port, even the scheme's own

    bool Secure() const { return scheme == "https"; }
    // "<scheme>://<host>:<port>", the port always written.
    std::string Origin() const;
    // "<scheme>://<host>[:<port>]", the port written when it is not the scheme's own.
    std::string Base() const;
};

// The address, when curl takes it as an http or https address with a host and a port from 1 to
// 65535; nullopt for anything else: another scheme, no scheme, a relative reference, a host or
// port curl refuses, an address that needs libcurl when it cannot be loaded, a backslash in the
// user information (a browser reads the host there). Spaces and bytes outside ASCII in the path
// and query are percent-encoded, as a request sends them.
std::optional<WebAddress> ParseWebAddress(std::string_view address);

// True when both addresses are web addresses on the same scheme, host and port.
bool SameOrigin(const WebAddress& one, const WebAddress& other);

} // namespace kf
