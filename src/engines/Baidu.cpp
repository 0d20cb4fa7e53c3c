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

bool IsVerificationAddress(const WebAddress& address)
{
    return address.host == "wappass.baidu.com" || address.path.starts_with("/static/captcha/");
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
