// A small JSON writer for the console's output: compact, always valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kf::cli {

// Appends `text` as a JSON string: quotes and backslashes escaped, every control character (C0,
// DEL and C1), the line and paragraph separators and the invisible format characters
// (InvisibleCharacters.h) as \uXXXX, so no control byte is written; bytes that are not
// well-formed UTF-8 replaced by U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

// Builds one JSON value; commas and colons are placed by the writer. The caller nests the calls
// properly (a key before every value in an object, every container closed).
class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(std::int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    const std::string& Json() const { return out_; }

private:
    void BeforeValue();

    std::string out_;
    std::vector<bool> empty_; // per open container: nothing written in it yet
    bool afterKey_ = false;
};

} // namespace kf::cli
