// 百度's own rules that the search core and the tests name: its page request and its check.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/Text.h"

namespace kf {

// The page request's address: "<engine>/s?wd=<value>&pn=<offset>&rn=<count>&ie=utf-8", the value
// (the prefix's part after "wd=" and the keyword) in UTF-8, form-encoded.
Text BaiduRequestAddress(
    std::string_view prefix, std::string_view keyword, std::int64_t offset, std::string_view countText);

// Whether an address leads to 百度's verification: its host is wappass.baidu.com or its path
// holds /static/captcha/.
bool IsVerificationAddress(std::string_view address);

} // namespace kf
