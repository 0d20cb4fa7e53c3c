// The page stage of a search run, shared by the core's parts: the requests to the engine that
// follow redirections themselves, so that one to the engine's check is seen before anything is
// sent there, and what a run does with the page it got.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/CookieJar.h"
#include "http/Exchange.h"
#include "text/Text.h"

namespace kf {

// Whether an address leads to the check of the engine being asked.
using CheckAddressTest = std::function<bool(std::string_view address)>;

// No answer came, or it broke off before its status.
bool IsFailedTransport(TransportOutcome outcome);

// The page as the engine answered it, and the check's address when a redirection led there.
struct PageFetch {
    ExchangeResult answer;
    Text verificationAddress; // the target of a redirection to the check, which was not followed
    bool leftEngine = false; // a redirection away from the engine, not followed: its answer is kept
};

// The first visit to the engine's home page `home` for its cookies (made when the jar holds none
// for it): its answer, with the check's address when it led there. `proxy`, when set, is the
// requests' proxy in place of the environment's (empty: none); `group` their request group.
PageFetch VisitHome(const Text& home, CookieJar& jar, std::chrono::steady_clock::time_point deadline,
    CheckAddressTest isCheckAddress, const std::optional<std::string>& proxy = std::nullopt,
    std::uint64_t group = 0);

// The page request, following at most 10 redirections inside the engine's registrable domain;
// one to the check ends it with the check's address. `stopped` is asked after every answer.
PageFetch FetchPage(const Text& pageAddress, const Text& referer, CookieJar& jar,
    std::chrono::steady_clock::time_point deadline, const std::function<bool()>& stopped,
    CheckAddressTest isCheckAddress, const std::optional<std::string>& proxy = std::nullopt,
    std::uint64_t group = 0);

// A row's link as it is requested and shown: one without a scheme ("/link?url=...",
// "//www.baidu.com/link?...") is the page's own, made absolute against the page's address. A link
// that begins with a host and a port ("host:port/...") is "http://host:port/..." when the host is
// the page's, else it stays as it is (and is no row address).
Text RowLink(const Text& link, const Text& pageAddress);

// Keeps the page in the cache folder, replacing the previous one; the file, or empty on failure.
std::filesystem::path SaveUnrecognisedPage(const Bytes& body, const std::filesystem::path& folder);

} // namespace kf
