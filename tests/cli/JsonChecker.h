// A strict little JSON reader for the tests: it parses what the program writes back into values,
// so a test compares fields instead of bytes, and it refuses anything that is not valid JSON.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kf::test {

// Only the field that matches `kind` is meaningful; the others keep their defaults. Objects keep
// members in a vector, so order and duplicate keys survive the parse.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text; // String: decoded UTF-8
    std::vector<JsonValue> items; // Array
    std::vector<std::pair<std::string, JsonValue>> members; // Object, in written order

    // The member named `key`, or nullptr (also when this is no object).
    const JsonValue* Find(std::string_view key) const
    {
        // A linear scan that returns the first member with that name when keys repeat. Arrays and
        // scalars have no members, so they yield nullptr.
        for (const auto& [name, value] : members) {
            if (name == key) {
                return &value;
            }
        }
        return nullptr;
    }
    // Keys come back in written order, duplicates included, which lets a test check key order.
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const auto& member : members) {
            keys.push_back(member.first);
        }
        return keys;
    }
};

// A recursive-descent parser over a string_view. Every method advances the one cursor at_, and any
// false return abandons the whole parse, so partly filled values are never seen.
class JsonReader {
public:
    // The one value `text` holds (white space around it allowed), or nothing when it is not JSON.
    static std::optional<JsonValue> Parse(std::string_view text)
    {
        JsonReader reader(text);
        JsonValue value;
        if (!reader.Value(value, 0)) {
            return std::nullopt;
        }
        // Trailing white space is allowed, but anything else makes the parse fail. For "1 2", the
        // cursor stops at "2", which is not the end.
        reader.Blanks();
        if (reader.at_ != text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    explicit JsonReader(std::string_view text)
        : text_(text)
    {
    }

    bool More() const { return at_ < text_.size(); }
    // Callers check More first, because Peek reads without a bounds check.
    char Peek() const { return text_[at_]; }

    // Only the four JSON white-space characters are skipped.
    void Blanks()
    {
        while (More() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            ++at_;
        }
    }

    // substr stops at the end of the text, so a cut-off word such as "nul" compares unequal and
    // fails instead of reading past the end.
    bool Literal(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool Value(JsonValue& value, int depth)
    {
        // Nesting deeper than 64 levels is refused, which bounds the recursion depth.
        if (depth > 64) {
            return false;
        }
        Blanks();
        if (!More()) {
            return false;
        }
        switch (Peek()) {
        case 'n':
            value.kind = JsonValue::Kind::Null;
            return Literal("null");
        case 't':
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
            return Literal("true");
        case 'f':
            value.kind = JsonValue::Kind::Bool;
            return Literal("false");
        case '"':
            value.kind = JsonValue::Kind::String;
            return String(value.text);
        case '[':
            return Array(value, depth);
        case '{':
            return Object(value, depth);
        // Any other first character goes to Number, which fails when there are no digits. This
        // covers a stray ']' after a comma.
        default:
            return Number(value);
        }
    }

    // Follows the JSON number grammar: an optional minus, an integer part without a leading zero,
    // an optional fraction and an optional exponent. "01" fails because it has two digits starting
    // with '0'. "-1.5e2" passes and becomes -150. A leading '+' fails because no digits follow it.
    bool Number(JsonValue& value)
    {
        const std::size_t start = at_;
        if (More() && Peek() == '-') {
            ++at_;
        }
        const auto digits = [this] {
            const std::size_t from = at_;
            while (More() && Peek() >= '0' && Peek() <= '9') {
                ++at_;
            }
            return at_ - from;
        };
        const std::size_t intStart = at_;
        const std::size_t intDigits = digits();
        if (intDigits == 0 || (intDigits > 1 && text_[intStart] == '0')) {
            return false;
        }
        if (More() && Peek() == '.') {
            ++at_;
            if (digits() == 0) {
                return false;
            }
        }
        if (More() && (Peek() == 'e' || Peek() == 'E')) {
            ++at_;
            if (More() && (Peek() == '+' || Peek() == '-')) {
                ++at_;
            }
            if (digits() == 0) {
                return false;
            }
        }
        value.kind = JsonValue::Kind::Number;
        // The slice handed to std::stod has already been checked against the grammar.
        value.number = std::stod(std::string(text_.substr(start, at_ - start)));
        return true;
    }

    // Standard UTF-8 encoding. For example, U+1F600 takes the four-byte branch: F0, then
    // 0x80|0x1F, 0x80|0x18 and 0x80|0x00, giving F0 9F 98 80.
    static void PutUtf8(std::string& out, char32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Reads four hex digits in either case, most significant digit first. It fails when fewer than
    // four characters are left.
    bool Hex4(char32_t& unit)
    {
        if (text_.size() - at_ < 4) {
            return false;
        }
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[at_++];
            unit <<= 4;
            if (c >= '0' && c <= '9') {
                unit |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // A string literal; raw control characters and malformed UTF-8 make it invalid.
    bool String(std::string& out)
    {
        // Skips the opening quote; Value only calls this when Peek is '"'.
        ++at_;
        while (More()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            // Raw bytes below 0x20 must be escaped, so "\"raw\ttab\"" is refused.
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                ++at_;
                if (!More()) {
                    return false;
                }
                const char e = text_[at_++];
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    char32_t unit = 0;
                    if (!Hex4(unit)) {
                        return false;
                    }
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        char32_t low = 0;
                        if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            return false;
                        }
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        return false;
                    }
                    PutUtf8(out, unit);
                    break;
                }
                default:
                    return false;
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++at_;
                continue;
            }
            // A multi-byte character: checked against the well-formed ranges.
            std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            // Lead bytes C0 and C1 (overlong two-byte forms), lead bytes above F4, and stray
            // continuation bytes (which land here with length 2) are refused. The length check
            // keeps the reads below in range.
            if (c < 0xC2 || c > 0xF4 || text_.size() - at_ < length) {
                return false;
            }
            const auto second = static_cast<unsigned char>(text_[at_ + 1]);
            // The allowed range of the second byte depends on the lead. After E0 it must be at
            // least A0, and after F0 at least 90, to refuse overlong forms. After ED it must be at
            // most 9F, to refuse surrogates. After F4 it must be at most 8F, to refuse anything
            // above U+10FFFF.
            const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
            if (second < low || second > high) {
                return false;
            }
            for (std::size_t k = 2; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text_[at_ + k]);
                if (next < 0x80 || next > 0xBF) {
                    return false;
                }
            }
            // Checked bytes are copied as they stand, not re-encoded.
            out.append(text_.substr(at_, length));
            at_ += length;
        }
        // This is reached only when the text ends before a closing quote.
        return false;
    }

    bool Array(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::Array;
        ++at_;
        Blanks();
        if (More() && Peek() == ']') {
            ++at_;
            return true;
        }
        // After each item comes ',' or ']'. In "[1,]", the ']' reaches Value after the comma and
        // fails as a number.
        for (;;) {
            JsonValue item;
            if (!Value(item, depth + 1)) {
                return false;
            }
            value.items.push_back(std::move(item));
            Blanks();
            if (!More()) {
                return false;
            }
            const char c = text_[at_++];
            if (c == ']') {
                return true;
            }
            if (c != ',') {
                return false;
            }
        }
    }

    bool Object(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::Object;
        ++at_;
        Blanks();
        if (More() && Peek() == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            Blanks();
            std::string key;
            // Keys must be strings. In "{\"a\":1,}", the '}' after the comma is not '"', so the
            // object fails.
            if (!More() || Peek() != '"' || !String(key)) {
                return false;
            }
            Blanks();
            if (!More() || text_[at_++] != ':') {
                return false;
            }
            JsonValue member;
            if (!Value(member, depth + 1)) {
                return false;
            }
            // Duplicate keys are appended, not merged.
            value.members.emplace_back(std::move(key), std::move(member));
            Blanks();
            if (!More()) {
                return false;
            }
            const char c = text_[at_++];
            if (c == '}') {
                return true;
            }
            if (c != ',') {
                return false;
            }
        }
    }

    // The text is not owned; it must outlive the parse, which lasts only for one Parse call.
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace kf::test
