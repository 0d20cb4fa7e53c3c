// Response text conversions into the program's text (cp936, with GB18030's four-byte forms for
// the characters cp936 lacks; see text/Codepage.h).
#pragma once

#include <string_view>

#include "text/Text.h"

namespace kf {

// A UTF-8 response body to text: the same conversion as Cp936 (text/Codepage.h), under the name
// the response conversion goes by. Malformed UTF-8 becomes "?".
Text Utf8ToGbk(std::string_view text);
// Big5 (code page 950) text to text, Traditional characters mapped to Simplified ones. Bytes that
// are no Big5 character become "?".
Text Big5ToSimplifiedGbk(std::string_view text);

} // namespace kf
