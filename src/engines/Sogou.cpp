// 搜狗: the request with query and page, the result blocks (div.vrwrap with its h3) and the real
// address each block carries in data-url, and its check.
#include <array>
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

// The text blocks: the summary (`space-txt`, its date leading it), the encyclopedia's
// `star-wiki` and the older `str_info`; the date in `cite-date` of the address line after it, or
// at the end of the older address line (`fb`: "<host> - 2021-10-23").
constexpr std::array<std::string_view, 4> kAbstractClasses {
    "space-txt", "star-wiki", "str_info", "str-text-info"};
constexpr std::array<std::string_view, 2> kDateClasses {"cite-date", "fb"};
constexpr std::array<std::string_view, 7> kSkipClasses {
    "citeurl", "fb", "r-sech", "more-link", "baike-sign", "tag-time", "cite-date"};

constexpr BlockRules kRules {
    "vrwrap",
    "h3",
    "data-url",
    "num-tips",
    "",
    "noresult_part1_container",
    "",
    "seccodeInput",
    {kAbstractClasses, kDateClasses, kSkipClasses},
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
