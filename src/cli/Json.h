// The console's JSON: documents built with nlohmann-json, written compact and always valid UTF-8,
// with no control character left raw for a terminal to act on.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kf::cli {

// Objects keep their keys in the order they were put in.
using Json = nlohmann::ordered_json;

// A text as a JSON string value: bytes that are not well-formed UTF-8 become U+FFFD.
Json JsonString(std::string_view text);

// The document written compact: quotes and backslashes escaped, every control character (C0,
// DEL and C1) as \u00XX with capital hex digits, everything else as it is.
std::string JsonText(const Json& document);

// Appends `text` as a JSON string, escaped as JsonText escapes it.
void AppendJsonString(std::string& out, std::string_view text);

} // namespace kf::cli
