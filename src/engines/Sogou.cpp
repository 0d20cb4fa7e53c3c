// 搜狗: the request with query and page, the result blocks (div.vrwrap with its h3) and the real
// address each block carries in data-url, and its check.
#include <string>

#include "engines/Engine.h"
#include "http/EngineIdentity.h"
#include "pages/BlockReader.h"
#include "text/Codepage.h"

namespace kf {

namespace {

// Results on one of the engine's pages.
constexpr int kSogouPageSize = 10;

Text SogouPageAddress(const EngineQuery& query, std::int64_t offset, int /*count*/)
{
    // The page that holds result offset + 1; ie names the coding of the query, as its own form does.
    return query.base + "/web?query=" + FormEncode(Utf8FromCp936(query.siteQuery))
        + "&page=" + std::to_string(offset / kSogouPageSize + 1) + "&ie=utf8";
}

constexpr BlockRules kRules {
    "vrwrap",
    "h3",
    "data-url",
    "num-tips",
    "",
    "noresult_part1_container",
    "",
    "seccodeInput",
};

PageReading ReadSogouPage(std::string_view pageAsFetched)
{
    return PageReadingOf(ReadBlocks(pageAsFetched, kRules), PageForm::Blocks);
}

bool IsSogouCheckAddress(std::string_view address)
{
    return PartsOfAddress(address).path.substr(0, 11) == "/antispider";
}

constexpr EngineEntry kSogou {
    EngineId::Sogou,
    "搜狗",
    "https://www.sogou.com",
    "KESTRELFIND_SOGOU_URL",
    kSogouPageSize,
    ".sogou",
    SogouPageAddress,
    ReadSogouPage,
    IsSogouCheckAddress,
    "/web",
    false,
};

} // namespace

const EngineEntry& SogouEngine()
{
    return kSogou;
}

} // namespace kf
