// Fuzz target for the web address type and the decisions that take it: what curl takes is a web
// address whose parts read back as themselves, the cookie target and the engine's checks agree
// with it, and a row's address is a web address within its bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "engines/Engine.h"
#include "http/CookieRules.h"
#include "http/PublicSuffix.h"
#include "http/WebAddress.h"
#include "pages/RedirectAddress.h"

namespace {

void CheckParsed(const kf::WebAddress& parsed)
{
    KF_FUZZ_CHECK(parsed.scheme == "http" || parsed.scheme == "https");
    KF_FUZZ_CHECK(!parsed.host.empty() && parsed.host.back() != '.');
    for (const char c : parsed.host) {
        KF_FUZZ_CHECK(!(c >= 'A' && c <= 'Z') && static_cast<unsigned char>(c) > 0x20);
    }
    KF_FUZZ_CHECK(parsed.port >= 1 && parsed.port <= 65535);
    KF_FUZZ_CHECK(parsed.path.starts_with('/'));
    // The value written out again is the same address.
    const std::string again
        = parsed.Origin() + parsed.path + (parsed.query.empty() ? "" : "?" + parsed.query);
    const std::optional<kf::WebAddress> reread = kf::ParseWebAddress(again);
    KF_FUZZ_CHECK(reread && kf::SameOrigin(*reread, parsed) && reread->path == parsed.path
        && reread->query == parsed.query);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 16384));
    const std::optional<kf::WebAddress> parsed = kf::ParseWebAddress(input);
    if (parsed) {
        CheckParsed(*parsed);
    }
    // A cookie goes only to the host curl connects to.
    if (const std::optional<kf::CookieTarget> target = kf::CookieTargetOf(input)) {
        KF_FUZZ_CHECK(parsed && !parsed->userInfo && target->host == parsed->host);
    }
    // A check is one only on the engine's own hosts.
    for (const kf::EngineId engine : kf::AllEngines) {
        for (const std::string_view base : {"https://www.baidu.com", "http://127.0.0.1:8123"}) {
            if (kf::IsEngineCheckAddress(kf::Engine(engine), input, base)) {
                KF_FUZZ_CHECK(parsed
                    && kf::RegistrableDomain(parsed->host)
                        == kf::RegistrableDomain(kf::ParseWebAddress(base)->host));
            }
        }
    }
    const kf::Text row = kf::RowAddress(input);
    if (!row.empty()) {
        KF_FUZZ_CHECK(row.size() <= kf::kMaxRowAddressBytes && kf::ParseWebAddress(row).has_value());
    }
    return 0;
}
