// 百度: the request with wd, pn and rn, the page forms of the search layer, its check's host and
// paths.
#include "engines/Baidu.h"

#include "engines/Engine.h"
#include "http/EngineIdentity.h"
#include "text/AsciiCase.h"
#include "text/Codepage.h"

namespace kf {

namespace {

Text BaiduPageAddress(const EngineQuery& query, std::int64_t offset, int /*count*/)
{
    // The request as the prefix and the result-count box say it: rn is the box's text.
    return BaiduRequestAddress(query.prefix, query.keyword, offset, query.countText);
}

constexpr EngineEntry kBaidu {
    EngineId::Baidu,
    "百度",
    "https://www.baidu.com",
    "KESTRELFIND_ENGINE_URL",
    0,
    "",
    BaiduPageAddress,
    ReadResultPage,
    IsVerificationAddress,
    "/s",
    true,
};

} // namespace

bool IsVerificationAddress(std::string_view address)
{
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        return false;
    }
    const std::string_view rest = address.substr(scheme + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    const std::string_view host = authority.substr(0, authority.find(':'));
    if (ascii::EqualsIgnoringCase(host, "wappass.baidu.com")) {
        return true;
    }
    if (authorityEnd == std::string_view::npos || rest[authorityEnd] != '/') {
        return false;
    }
    const std::string_view path
        = rest.substr(authorityEnd, rest.find_first_of("?#", authorityEnd) - authorityEnd);
    return path.find("/static/captcha/") != std::string_view::npos;
}

Text BaiduRequestAddress(
    std::string_view prefix, std::string_view keyword, std::int64_t offset, std::string_view countText)
{
    const std::size_t valueStart = prefix.find("wd=");
    const std::size_t split = valueStart == std::string_view::npos ? prefix.size() : valueStart + 3;
    const Text value = Text(prefix.substr(split)) + Text(keyword);
    return Text(prefix.substr(0, split)) + FormEncode(Utf8FromCp936(value)) + "&pn=" + std::to_string(offset)
        + "&rn=" + FormEncode(Utf8FromCp936(countText)) + "&ie=utf-8";
}

const EngineEntry& BaiduEngine()
{
    return kBaidu;
}

} // namespace kf
