// The engines by name and caption, their entries and addresses, and what is asked of all of them.
#include <cstdlib>
#include <string>

#include "engines/Engine.h"
#include "sites/SiteCatalogue.h"
#include "text/Codepage.h"

namespace kf {

// The switch names every enumerator, so the final return is reached only by a value outside the
// enum (an int cast to EngineId), which reads as "baidu".
std::string_view EngineName(EngineId engine)
{
    switch (engine) {
    case EngineId::Baidu:
        return "baidu";
    case EngineId::Bing:
        return "bing";
    case EngineId::Sogou:
        return "sogou";
    }
    return "baidu";
}

// Compares byte for byte against each EngineName in AllEngines order, so "Baidu" or " bing" gives
// none.
std::optional<EngineId> EngineFromName(std::string_view name)
{
    for (const EngineId engine : AllEngines) {
        if (EngineName(engine) == name) {
            return engine;
        }
    }
    return std::nullopt;
}

// Converts the entry's UTF-8 caption to cp936 on every call, so each EngineFromCaption lookup
// converts up to three captions.
Text EngineCaption(EngineId engine)
{
    return Cp936(Engine(engine).captionUtf8);
}

std::optional<EngineId> EngineFromCaption(std::string_view caption)
{
    for (const EngineId engine : AllEngines) {
        if (EngineCaption(engine) == caption) {
            return engine;
        }
    }
    return std::nullopt;
}

// As in EngineName, the final return only catches a value outside the enum.
EngineId NextEngine(EngineId engine)
{
    switch (engine) {
    case EngineId::Baidu:
        return EngineId::Bing;
    case EngineId::Bing:
        return EngineId::Sogou;
    case EngineId::Sogou:
        return EngineId::Baidu;
    }
    return EngineId::Baidu;
}

// Baidu and any value outside the enum both fall through to 百度's entry; every entry is a
// namespace-scope constexpr object, so the returned reference stays valid for the program's life.
const EngineEntry& Engine(EngineId engine)
{
    switch (engine) {
    case EngineId::Bing:
        return BingEngine();
    case EngineId::Sogou:
        return SogouEngine();
    case EngineId::Baidu:
        break;
    }
    return BaiduEngine();
}

Text EngineBaseAddress(EngineId engine)
{
    // Read once: the environment does not change while the program runs, and getenv is not safe
    // against a concurrent setenv. 百度's is the sites layer's, which the query prefix is made of.
    static const std::array<Text, AllEngines.size()> addresses = [] {
        std::array<Text, AllEngines.size()> read;
        for (std::size_t i = 0; i < AllEngines.size(); ++i) {
            const EngineEntry& entry = Engine(AllEngines[i]);
            const char* value = std::getenv(std::string(entry.addressVariable).c_str());
            read[i] = BaseOfAddress(value != nullptr && *value != '\0' ? value : entry.defaultAddress);
        }
        // Overwrites the slot the loop filled from 百度's own variable, so that variable's value is
        // read but never used.
        read[static_cast<std::size_t>(EngineId::Baidu)] = BaseOfAddress(EngineAddress());
        return read;
    }();
    return addresses[static_cast<std::size_t>(engine)];
}

Text BaseOfAddress(std::string_view address)
{
    const std::size_t scheme = address.find("://");
    const std::size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
    return Text(address.substr(0, address.find_first_of("/?#", authority)));
}

Text SitePartOfPrefix(std::string_view prefix)
{
    const std::size_t value = prefix.find("wd=");
    return Text(value == std::string_view::npos ? prefix : prefix.substr(value + 3));
}

AddressParts PartsOfAddress(std::string_view address)
{
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = address.substr(scheme + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    AddressParts parts;
    parts.host = authority.substr(0, authority.find(':'));
    if (authorityEnd != std::string_view::npos && rest[authorityEnd] == '/') {
        parts.path = rest.substr(authorityEnd, rest.find_first_of("?#", authorityEnd) - authorityEnd);
    }
    return parts;
}

// Only the path is compared, never the host, so any site's "/search" page counts. An address
// without a path never matches, not even an entry whose search path is empty.
bool IsEngineSearchPage(std::string_view address)
{
    const std::string_view path = PartsOfAddress(address).path;
    for (const EngineId engine : AllEngines) {
        if (!path.empty() && path == Engine(engine).searchPath) {
            return true;
        }
    }
    return false;
}

// Asks each engine's own check in AllEngines order and stops at the first that says yes.
bool IsCheckAddressOfAnyEngine(std::string_view address)
{
    for (const EngineId engine : AllEngines) {
        if (Engine(engine).isCheckAddress(address)) {
            return true;
        }
    }
    return false;
}

} // namespace kf
