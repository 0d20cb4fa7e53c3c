// What kestrelfind-verify decides, apart from its window: its command line, the engine's domain
// and its cookies, which address ends the check, and how the cookies the pages set reach the jar.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engines/EngineId.h"
#include "http/CookieJar.h"

namespace kf::verify {

// How long a session cookie set during the check is kept in the jar: the searches that follow run
// in other processes, after this one has ended.
inline constexpr std::int64_t kCheckSessionSeconds = 24 * 60 * 60;

struct VerifyCommand {
    bool help = false;
    std::filesystem::path jar; // --cookies FILE, else the default jar
    std::string address; // the check's http(s) address
    // --engine ADDRESS: the engine's address; its host is the one the search that met the check
    // went to, and the check ends where a page of that host has arrived. Else the engine the
    // searches use (EngineAddress).
    std::string engine;
    std::string error; // why the command line is unusable; empty when it is usable
};

// Reads the arguments after the program name: [--cookies FILE] [--engine ADDRESS] [--] ADDRESS,
// or --help.
VerifyCommand ParseVerifyArguments(const std::vector<std::string>& args);

// The usage text of --help and of a usage error.
std::string VerifyUsage();

// The engine's domain for a host: its registrable domain by the public suffix list
// ("wappass.baidu.com" -> "baidu.com", "www.example.com.cn" -> "example.com.cn"); an address
// literal, a public suffix or a one-label name is its own.
std::string EngineDomainOfHost(std::string_view host);
// The same for an http(s) address; empty when it is none.
std::string EngineDomainOfAddress(std::string_view address);

// Whether a cookie belongs to the engine's domain: set for it or for one of its hosts.
bool BelongsToEngineDomain(const JarCookie& cookie, std::string_view engineDomain);

// The jar's cookies that belong to the engine's domain, the ones the window starts with.
std::vector<JarCookie> EngineCookies(const std::vector<JarCookie>& jar, std::string_view engineDomain);

// "scheme://host:port" of an http(s) address (the port the scheme implies when none is given);
// empty when it is none.
std::string OriginOf(std::string_view address);

// What a navigation of the check window's page is.
enum class CheckNavigation {
    CheckPage, // on the check's host or under the check's paths: stays in the window
    EnginePage, // a page of the engine's search host outside the check: once it has arrived, the
                // check is passed
    Elsewhere, // any other host or scheme: neither ends the check nor leaves the window
};
// Every engine's check address counts as the check's. A check an engine shows in place of its
// results, at the address of its own search page (必应's), is a check page until it has been
// shown (`checkShown`); after that the next page of the engine's search host ends it.
CheckNavigation ClassifyNavigation(std::string_view address, std::string_view checkAddress,
    std::string_view engineAddress, bool checkShown = false);

// The cookies the pages set and removed while the window was open, in the order they did.
class CookieChanges {
public:
    void Added(JarCookie cookie);
    void Removed(JarCookie cookie);
    // The changes for the engine's domain as cookies to merge in their order (others are left
    // out): a removed one as an expired cookie, a session one kept for kCheckSessionSeconds.
    std::vector<JarCookie> ForEngineDomain(std::string_view engineDomain, std::int64_t now) const;
    // Applies the changes for the engine's domain to the cookies (others are left out).
    void ApplyTo(std::vector<JarCookie>& cookies, std::string_view engineDomain, std::int64_t now) const;
    std::size_t Size() const { return changes_.size(); }

private:
    struct Change {
        JarCookie cookie;
        bool removed = false;
    };
    std::vector<Change> changes_;
};

// Under the jar's lock, reads the jar anew, applies the changes for the engine's domain, writes it
// (0600, renamed over the old one), then lifts the pause after a check of the engine at
// `engineAddress` (PausedEngines). False with `error` when the jar cannot be locked, read or
// written; the file is then untouched and the pause stays.
bool SaveCheckCookies(const std::filesystem::path& jar, const CookieChanges& changes,
    std::string_view engineDomain, std::int64_t now, std::string& error, std::string_view engineAddress = {});

// The engines whose pause a check solved for the engine at `engineAddress` lifts: those whose
// address has its origin; 百度 when none has (or no address is given).
std::vector<EngineId> PausedEngines(std::string_view engineAddress);

} // namespace kf::verify
