// One entry per engine: what differs between the engines a search can ask, kept apart from the
// search core, which only passes an engine's entry through.
#pragma once

#include <cstdint>
#include <string_view>

#include "engines/EngineId.h"
#include "engines/PageForms.h"
#include "text/Text.h"

namespace kf {

// What a page request is made of.
struct EngineQuery {
    // "<scheme>://<host>[:port]", without a slash at its end.
    Text base;
    // The prefix the sites layer made ("<address>/s?wd=site:<domain> "): 百度's request keeps it
    // as it is.
    Text prefix;
    // The keyword as typed, and "site:<domain> <keyword>", in the program's text.
    Text keyword;
    Text siteQuery;
    // The count the run asks for, as the result-count box says it.
    Text countText;
};

struct EngineEntry {
    EngineId id;
    std::string_view captionUtf8;
    // The engine's address when its environment variable is not set, and that variable.
    std::string_view defaultAddress;
    std::string_view addressVariable;
    // The most results one page request gives; 0: one request gives the whole count.
    int pageSize;
    // Added to the cookie jar's name for the file of the engine's pause after a check.
    std::string_view coolDownSuffix;
    // The address of the result page whose first result is number `offset` + 1 (counted from 0),
    // with `count` results.
    Text (*pageAddress)(const EngineQuery& query, std::int64_t offset, int count);
    // The page's rows, count text and markers; bounded time and memory on any input.
    PageReading (*readPage)(std::string_view pageAsFetched);
    // Whether an address leads to the engine's check (its host or its paths).
    bool (*isCheckAddress)(std::string_view address);
    // The path of its result pages.
    std::string_view searchPath;
    // Its address is the one the query prefix names (the sites layer makes the prefix with it).
    bool addressInPrefix;
};

const EngineEntry& Engine(EngineId engine);

// The engine's address: its environment variable when that is set and not empty, else its
// default; read once per engine.
Text EngineBaseAddress(EngineId engine);

// The base ("<scheme>://<authority>") of an address; the address itself when it has no path.
Text BaseOfAddress(std::string_view address);

// "site:<domain> " of a prefix the sites layer made: the part after "wd=" (the whole prefix when
// it has none).
Text SitePartOfPrefix(std::string_view prefix);

// Whether an address is one of an engine's result pages: its path is an engine's search path.
bool IsEngineSearchPage(std::string_view address);

// Whether an address leads to the check of any engine (for the check window, which meets the
// address of one engine's check and must tell the check's pages from the engine's).
bool IsCheckAddressOfAnyEngine(std::string_view address);

// The host (without user or port) and the path (without query or fragment) of an address; both
// empty when it has no "://".
struct AddressParts {
    std::string_view host;
    std::string_view path;
};
AddressParts PartsOfAddress(std::string_view address);

// The real address 必应's click-through link ("/ck/a?...&u=a1<base64url>") carries, without a
// request; empty for any other link.
Text RealAddressOfBingLink(std::string_view link);

// The entries of the engines, each in its own file.
const EngineEntry& BaiduEngine();
const EngineEntry& BingEngine();
const EngineEntry& SogouEngine();

} // namespace kf
