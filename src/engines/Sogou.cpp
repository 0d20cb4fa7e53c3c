// 搜狗: the request with query and page, the result blocks (div.vrwrap, and the older div.rb, each
// with its h3) and the real address each block carries in data-url, the engine's own cards that
// lead nowhere, and its check.
#include <array>
#include <optional>
#include <string>

#include "engines/Engine.h"
#include "http/EngineIdentity.h"
#include "http/WebAddress.h"
#include "pages/BlockReader.h"
#include "pages/HtmlText.h"
#include "text/AsciiCase.h"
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
    "rb",
    "",
    {kAbstractClasses, kDateClasses, kSkipClasses},
};

bool IsSogouHost(std::string_view host)
{
    for (const std::string_view domain : {"sogou.com", "sogo.com"}) {
        if (host == domain
            || (host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain
                && host[host.size() - domain.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

// An address the engine's own cards carry that leads to no result: the engine's front page, the
// placeholder of a card filled by script ("https://www.sogo.com/data_is_json/"), or 微信's
// read counter ("http://mp.weixin.qq.com/count/...").
bool LeadsNowhere(std::string_view address)
{
    const auto frontOrPlaceholder = [](std::string_view path) {
        return path.empty() || path == "/" || path.substr(0, 13) == "/data_is_json";
    };
    const bool schemeRelative = address.substr(0, 2) == "//";
    if (!schemeRelative && address.find("://") == std::string_view::npos) {
        return frontOrPlaceholder(address.substr(0, address.find_first_of("?#")));
    }
    const std::optional<WebAddress> parsed
        = ParseWebAddress(schemeRelative ? "http:" + std::string(address) : std::string(address));
    if (!parsed) {
        return false; // no web address at all: the row address gate refuses it
    }
    if (IsSogouHost(parsed->host)) {
        return frontOrPlaceholder(parsed->path);
    }
    return parsed->host == "mp.weixin.qq.com" && parsed->path.substr(0, 7) == "/count/";
}

// Each block's address: its data-url when that leads somewhere; else its heading link when that
// is direct, or the engine's redirection of a block that names no data-url. A card whose
// addresses lead nowhere is left out.
void KeepBlocksThatLeadSomewhere(BlockReading& blocks)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < blocks.rows.size(); ++i) {
        ResultRow& row = blocks.rows[i];
        const bool dataUrlLeadsNowhere = !row.realAddress.empty() && LeadsNowhere(row.realAddress);
        if (dataUrlLeadsNowhere || !html::IsWebAddress(row.realAddress)) {
            row.realAddress.clear();
        }
        if (row.realAddress.empty()) {
            const bool direct = row.link.find("://") != std::string::npos || row.link.substr(0, 2) == "//";
            if (LeadsNowhere(row.link) || (dataUrlLeadsNowhere && !direct)) {
                continue;
            }
        }
        if (kept != i) {
            blocks.rows[kept] = std::move(row);
            blocks.inBox[kept] = blocks.inBox[i];
        }
        ++kept;
    }
    blocks.rows.resize(kept);
    blocks.inBox.resize(kept);
}

PageReading ReadSogouPage(std::string_view pageAsFetched)
{
    BlockReading blocks = ReadBlocks(pageAsFetched, kRules);
    KeepBlocksThatLeadSomewhere(blocks);
    return PageReadingOf(std::move(blocks), PageForm::Blocks);
}

bool IsSogouCheckAddress(const WebAddress& address)
{
    return address.path.starts_with("/antispider");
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
