// The real address of a result from the answer to its redirect link, whichever way the engine
// answers: the address markers of its early redirect page, a 3xx Location, or a page that moves on
// by script or by a meta refresh.
#pragma once

#include <string_view>

#include "text/Text.h"

namespace kf {

// In this order: what RealAddressFromRedirectPage cuts from the body; else the Location of a 3xx
// answer, made absolute against the link; else the address of the first of
// `location.replace("…")`, `location.href="…"`, `window.location="…"` (single or double quotes)
// and the URL= of a `<meta http-equiv="refresh">` that the body holds. Only an address that
// begins with http:// or https:// counts; when none does, the result is empty. Linear in the
// size of the body.
Text RealAddressFromRedirect(
    std::string_view link, int status, std::string_view location, std::string_view body);

// `reference` made absolute against the http or https address `base` (a full address, a
// scheme-relative one, an absolute or relative path, a query or a fragment), with its dot segments
// removed; empty when `base` is no http or https address or `reference` is empty.
Text AbsoluteAddress(std::string_view base, std::string_view reference);

} // namespace kf
