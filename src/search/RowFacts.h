// What a row tells beyond its title and address: the share's extraction code its text or its
// address names, and whether its address is on the site the search was limited to.
#pragma once

#include <optional>
#include <string_view>

#include "text/Text.h"

namespace kf {

// The extraction code of a shared folder: four ASCII letters or digits that follow "提取码",
// "密码", "访问码" or "提取密码", then an optional colon (":" or "："), then optional blanks (blank,
// tab, no-break or ideographic space), and no fifth letter or digit; in the title, else in the
// abstract, else the value of the address's `pwd` query parameter when that is four letters or
// digits. Empty when none of them names one ("提取码见评论" names none). In the program's text.
Text ShareCode(std::string_view title, std::string_view abstract, std::string_view address);

// The domain of "site:<domain>" in a query prefix or text; empty when it holds none.
Text SiteDomainOf(std::string_view prefixOrQuery);

// Whether an address is on a site: its host (letter case, a trailing dot and the port left out)
// is the domain or ends with "." and the domain. No answer for an empty address or domain, or an
// address without a host.
std::optional<bool> IsOnSite(std::string_view address, std::string_view domain);

} // namespace kf
