// The JSON writer and its string escaping.
#include "cli/Json.h"

#include "cli/Utf8.h"
#include "text/InvisibleCharacters.h"

namespace kf::cli {

void AppendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '"';
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const auto c = NextCodePoint(text, at);
        if (!c) {
            AppendUtf8(out, U'\uFFFD');
        } else if (*c == U'"' || *c == U'\\') {
            out += '\\';
            out += static_cast<char>(*c);
        } else if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F) || IsLineOrParagraphSeparator(*c)
            || IsInvisibleFormatCharacter(*c)) {
            // Control characters, and the characters that break or reorder a line where the
            // output is shown, go as escapes: the value is the same, the line stays as it is.
            out += "\\u";
            for (const int shift : {12, 8, 4, 0}) {
                out += hex[(*c >> shift) & 0xF];
            }
        } else {
            out.append(text.substr(start, at - start));
        }
    }
    out += '"';
}

void JsonWriter::BeforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) {
            out_ += ',';
        }
        empty_.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject()
{
    BeforeValue();
    out_ += '{';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    out_ += '}';
    if (!empty_.empty()) {
        empty_.pop_back();
    }
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    BeforeValue();
    out_ += '[';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    out_ += ']';
    if (!empty_.empty()) {
        empty_.pop_back();
    }
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key)
{
    BeforeValue();
    AppendJsonString(out_, key);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text)
{
    BeforeValue();
    AppendJsonString(out_, text);
    return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value)
{
    BeforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    BeforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    BeforeValue();
    out_ += "null";
    return *this;
}

} // namespace kf::cli
