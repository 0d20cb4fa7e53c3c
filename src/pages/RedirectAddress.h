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

// An address taken from a page or an answer as it may be requested and shown: C0 controls and
// blanks at either end trimmed, every tab, carriage return and line feed removed (as browsers'
// address parsers do), every other C0 or C1 control, DEL and blank percent-encoded (a C1 control
// as its UTF-8 bytes), and the scheme in lower case. What it gives holds no control character,
// so no header line can be formed from it.
Text PageAddress(std::string_view address);

// True when a request to `address` goes to the host of `engineAddress` as the HTTP layer plans
// both: the same host, and the same port or each on its scheme's own port (http on 80, https on
// 443). False when either cannot be requested.
bool OnEngineHost(std::string_view address, std::string_view engineAddress);

} // namespace kf
