// Code page conversions: tables taken from ICU on first use, so that a conversion needs no
// converter call, and GB18030's four-byte forms for what cp936 lacks.
#include "text/Codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "text/Cp936Decoding.h"

namespace kf {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Every byte sequence that does not decode becomes U+FFFD, unassigned ones included (ICU would
// give U+001A for some of those), so all conversions see one replacement character.
void ReplacementCallback(const void* /*context*/, UConverterToUnicodeArgs* args, const char* /*bytes*/,
    int32_t /*length*/, UConverterCallbackReason reason, UErrorCode* error)
{
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    *error = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// A converter for building the tables: undecodable input becomes U+FFFD.
ConverterPtr OpenConverter(const char* name)
{
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &error));
    if (U_FAILURE(error)) {
        return nullptr;
    }
    ucnv_setToUCallBack(converter.get(), ReplacementCallback, nullptr, nullptr, nullptr, &error);
    return converter;
}

// Decodes all of `bytes` with `converter`, recording the source offset of every unit.
std::u16string ToUtf16(UConverter* converter, std::string_view bytes, std::vector<int32_t>& offsets)
{
    std::u16string result;
    offsets.clear();
    if (converter == nullptr || bytes.empty()) {
        return result;
    }
    // One byte never yields more than one UTF-16 unit in cp936.
    result.resize(bytes.size());
    offsets.resize(bytes.size());
    UChar* target = result.data();
    const char* source = bytes.data();
    UErrorCode error = U_ZERO_ERROR;
    ucnv_reset(converter);
    ucnv_toUnicode(converter, &target, result.data() + result.size(), &source, bytes.data() + bytes.size(),
        offsets.data(), true, &error);
    const auto written = U_SUCCESS(error) ? static_cast<std::size_t>(target - result.data()) : 0;
    result.resize(written);
    offsets.resize(written);
    return result;
}

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// GB18030 four-byte sequences: bytes 1 and 3 in 0x81-0xFE, bytes 2 and 4 in 0x30-0x39, numbered
// in order from 81 30 81 30. The first 39420 numbers stand for characters of the basic plane, the
// numbers from 90 30 81 30 on for U+10000 to U+10FFFF in order.
constexpr std::uint32_t kFourByteBmpCount = 39420;
constexpr std::uint32_t kFourByteSupplementaryFirst = 189000;

bool IsFourByteOdd(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsFourByteEven(unsigned char byte)
{
    return byte >= 0x30 && byte <= 0x39;
}

std::uint32_t FourByteNumber(const unsigned char* bytes)
{
    return ((static_cast<std::uint32_t>(bytes[0] - 0x81) * 10 + static_cast<std::uint32_t>(bytes[1] - 0x30))
                   * 126
               + static_cast<std::uint32_t>(bytes[2] - 0x81))
        * 10
        + static_cast<std::uint32_t>(bytes[3] - 0x30);
}

char* WriteFourByte(char* out, std::uint32_t number)
{
    out[3] = static_cast<char>(0x30 + number % 10);
    number /= 10;
    out[2] = static_cast<char>(0x81 + number % 126);
    number /= 126;
    out[1] = static_cast<char>(0x30 + number % 10);
    out[0] = static_cast<char>(0x81 + number / 10);
    return out + 4;
}

// Writes one character as UTF-8 and returns the end of what it wrote.
char* AppendUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The cp936 decoding of every byte and byte pair, taken once from ICU's windows-936-2000
// converter: ICU's per-call cost is far above a table look-up.
struct DecodeTable {
    // pairs[lead - 0x81][trail]: the character of a two-byte sequence, 0 when the lead byte does
    // not take this byte (the lead then decodes alone and the byte is read again).
    std::vector<char16_t> pairs = std::vector<char16_t>(126 * 256, 0);
    std::array<char16_t, 256> singles {};
};

// Every pair cp936 can form: lead 0x81-0xFE, trail 0x40-0xFE but 0x7F. With any other trail the
// lead byte stands alone.
std::string CandidatePairs()
{
    std::string pairs;
    pairs.reserve(126 * 190 * 2);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F) {
                pairs.push_back(static_cast<char>(lead));
                pairs.push_back(static_cast<char>(trail));
            }
        }
    }
    return pairs;
}

DecodeTable BuildDecodeTable()
{
    DecodeTable table;
    const ConverterPtr converter = OpenConverter("windows-936-2000");
    std::vector<int32_t> offsets;
    for (int byte = 0; byte < 256; ++byte) {
        const char single = static_cast<char>(byte);
        const std::u16string decoded = ToUtf16(converter.get(), std::string_view(&single, 1), offsets);
        const bool one = decoded.size() == 1 && !IsSurrogate(decoded[0]);
        table.singles[static_cast<std::size_t>(byte)] = one ? decoded[0] : u'\uFFFD';
    }
    // One converter call over every pair cp936 can form: a pair that decodes as one character is
    // followed directly by the next pair's character.
    const std::string pairs = CandidatePairs();
    const std::u16string decoded = ToUtf16(converter.get(), pairs, offsets);
    for (std::size_t k = 0; k < decoded.size(); ++k) {
        const auto at = static_cast<std::size_t>(offsets[k]);
        const std::size_t next
            = k + 1 < decoded.size() ? static_cast<std::size_t>(offsets[k + 1]) : pairs.size();
        if (at % 2 == 0 && next == at + 2 && decoded[k] != 0 && !IsSurrogate(decoded[k])) {
            const auto lead = static_cast<unsigned char>(pairs[at]);
            const auto trail = static_cast<unsigned char>(pairs[at + 1]);
            table.pairs[static_cast<std::size_t>(lead - 0x81) * 256 + trail] = decoded[k];
        }
    }
    return table;
}

const DecodeTable& Decoder()
{
    static const DecodeTable table = BuildDecodeTable();
    return table;
}

// The cp936 form of every character of the basic plane: the character itself below 0x80, the
// byte for the two single bytes 0x80 and 0xFF, lead * 256 + trail for a pair, 0 for a character
// that cp936 has no form for. ICU's windows-936-2000 encodes exactly the characters its decoding
// gives, each to the one sequence that gives it, so the table is the decoding table turned round.
struct EncodeTable {
    std::unique_ptr<std::uint16_t[]> codes;
};

EncodeTable BuildEncodeTable()
{
    const DecodeTable& decoder = Decoder();
    EncodeTable table {std::make_unique<std::uint16_t[]>(0x10000)};
    for (char16_t c = 0; c < 0x80; ++c) {
        table.codes[c] = c;
    }
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const char16_t c = decoder.singles[byte];
        if (c != 0xFFFD && c >= 0x80) {
            table.codes[c] = static_cast<std::uint16_t>(byte);
        }
    }
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const char16_t c = decoder.pairs[(lead - 0x81) * 256 + trail];
            if (c != 0 && c != 0xFFFD && table.codes[c] == 0) {
                table.codes[c] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
    return table;
}

const EncodeTable& Encoder()
{
    static const EncodeTable table = BuildEncodeTable();
    return table;
}

// The four-byte numbers of the basic-plane characters that cp936 has no form for, as runs of
// consecutive characters with consecutive numbers, taken once from ICU's gb18030 converter.
struct FourByteRun {
    char16_t first;
    std::uint16_t firstNumber;
    std::uint16_t length;
};

struct FourByteTable {
    std::vector<FourByteRun> byCharacter;
    std::vector<FourByteRun> byNumber;

    // The number of a character cp936 lacks; kFourByteBmpCount when there is none.
    std::uint32_t NumberOf(char16_t c) const
    {
        const auto it = std::upper_bound(byCharacter.begin(), byCharacter.end(), c,
            [](char16_t value, const FourByteRun& run) { return value < run.first; });
        if (it == byCharacter.begin()) {
            return kFourByteBmpCount;
        }
        const FourByteRun& run = *(it - 1);
        const auto step = static_cast<std::uint32_t>(c - run.first);
        return step < run.length ? run.firstNumber + step : kFourByteBmpCount;
    }

    // The character of a basic-plane number; U+FFFD when it stands for none.
    char32_t CharacterOf(std::uint32_t number) const
    {
        const auto it = std::upper_bound(byNumber.begin(), byNumber.end(), number,
            [](std::uint32_t value, const FourByteRun& run) { return value < run.firstNumber; });
        if (it == byNumber.begin()) {
            return 0xFFFD;
        }
        const FourByteRun& run = *(it - 1);
        const std::uint32_t step = number - run.firstNumber;
        return step < run.length ? static_cast<char32_t>(run.first + step) : 0xFFFD;
    }
};

// GB18030 numbers its four-byte basic-plane characters in code point order, leaving out ASCII,
// the surrogates and every character it writes as a pair; GB18030-2005 then moved U+1E3F to the
// pair A8BC and gave U+E7C7 the number U+1E3F had. Its pairs come from ICU's gb18030 converter.
// A character that cp936 lacks but GB18030 writes as a pair finds that pair taken in cp936 by
// another character (mostly private-use ones); it takes the four-byte number of that character,
// which is free because cp936 writes that character as the pair.
FourByteTable BuildFourByteTable()
{
    constexpr char16_t kMovedToPair = 0x1E3F;
    constexpr char16_t kTookItsNumber = 0xE7C7;
    const EncodeTable& encoder = Encoder();
    const DecodeTable& decoder = Decoder();
    FourByteTable table;

    const std::string pairs = CandidatePairs();
    const ConverterPtr converter = OpenConverter("gb18030");
    std::vector<int32_t> offsets;
    const std::u16string decoded = ToUtf16(converter.get(), pairs, offsets);
    if (decoded.size() * 2 != pairs.size()) {
        return table; // not the converter this code knows: no four-byte forms
    }
    std::vector<bool> isPair(0x10000, false);
    std::vector<char16_t> partner(0x10000, 0);
    for (std::size_t k = 0; k < decoded.size(); ++k) {
        const char16_t c = decoded[k];
        isPair[c] = true;
        const auto lead = static_cast<unsigned char>(pairs[2 * k]);
        const auto trail = static_cast<unsigned char>(pairs[2 * k + 1]);
        const char16_t inCp936 = decoder.pairs[static_cast<std::size_t>(lead - 0x81) * 256 + trail];
        if (c != inCp936) {
            partner[c] = inCp936;
        }
    }

    std::vector<std::uint16_t> numbers(0x10000, 0);
    std::uint32_t next = 0;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        const bool numbered = c == kMovedToPair || (!isPair[c] && !IsSurrogate(c) && c != kTookItsNumber);
        if (numbered) {
            numbers[c] = static_cast<std::uint16_t>(next++);
        }
    }
    if (next != kFourByteBmpCount) {
        return table;
    }
    numbers[kTookItsNumber] = numbers[kMovedToPair];

    const auto add = [&table](char16_t c, std::uint16_t number) {
        if (!table.byCharacter.empty()) {
            FourByteRun& last = table.byCharacter.back();
            if (c == last.first + last.length && number == last.firstNumber + last.length) {
                ++last.length;
                return;
            }
        }
        table.byCharacter.push_back({c, number, 1});
    };
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (IsSurrogate(c) || encoder.codes[c] != 0) {
            continue;
        }
        if (!isPair[c]) {
            add(static_cast<char16_t>(c), numbers[c]);
        } else if (partner[c] != 0 && !isPair[partner[c]]) {
            add(static_cast<char16_t>(c), numbers[partner[c]]);
        }
    }
    table.byCharacter.shrink_to_fit();
    table.byNumber = table.byCharacter;
    std::sort(table.byNumber.begin(), table.byNumber.end(),
        [](const FourByteRun& a, const FourByteRun& b) { return a.firstNumber < b.firstNumber; });
    return table;
}

const FourByteTable& FourByte()
{
    static const FourByteTable table = BuildFourByteTable();
    return table;
}

// The character of the text at bytes[i]; `used` says how many bytes it took.
char32_t DecodeAt(
    const DecodeTable& table, const unsigned char* bytes, std::size_t size, std::size_t i, std::size_t& used)
{
    const unsigned char byte = bytes[i];
    used = 1;
    if (byte < 0x80) {
        return byte;
    }
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < size) {
        const char16_t pair = table.pairs[static_cast<std::size_t>(byte - 0x81) * 256 + bytes[i + 1]];
        if (pair != 0) {
            used = 2;
            return pair;
        }
        if (IsFourByteEven(bytes[i + 1]) && size - i >= 4 && IsFourByteOdd(bytes[i + 2])
            && IsFourByteEven(bytes[i + 3])) {
            used = 4;
            const std::uint32_t number = FourByteNumber(bytes + i);
            if (number < kFourByteBmpCount) {
                return FourByte().CharacterOf(number);
            }
            const std::uint32_t supplementary = number - kFourByteSupplementaryFirst;
            return number >= kFourByteSupplementaryFirst && supplementary < 0x100000
                ? static_cast<char32_t>(0x10000 + supplementary)
                : 0xFFFD;
        }
    }
    return table.singles[byte];
}

// Writes the text form of one character that is not ASCII and returns the end of what it wrote:
// its cp936 bytes when cp936 has them, else its GB18030 four-byte form; "?" for a surrogate.
char* EncodeAt(char* out, const EncodeTable& table, char32_t c)
{
    if (c < 0x10000) {
        const std::uint16_t code = table.codes[c];
        if (code >= 0x100) {
            out[0] = static_cast<char>(code >> 8);
            out[1] = static_cast<char>(code & 0xFF);
            return out + 2;
        }
        if (code != 0) {
            *out = static_cast<char>(code);
            return out + 1;
        }
        const std::uint32_t number
            = IsSurrogate(c) ? kFourByteBmpCount : FourByte().NumberOf(static_cast<char16_t>(c));
        if (number == kFourByteBmpCount) {
            *out = '?';
            return out + 1;
        }
        return WriteFourByte(out, number);
    }
    return WriteFourByte(out, kFourByteSupplementaryFirst + static_cast<std::uint32_t>(c - 0x10000));
}

// The length of the well-formed UTF-8 character at in[0] and its value, or 0 for an ill-formed
// sequence; then `skip` is the length of its maximal ill-formed part (at least 1), which becomes
// one "?" as ICU's UTF-8 converter makes it.
std::size_t DecodeUtf8(const unsigned char* in, const unsigned char* end, char32_t& c, std::size_t& skip)
{
    const unsigned char lead = in[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        skip = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k < length; ++k) {
        if (in + k == end || in[k] < low || in[k] > high) {
            skip = k;
            return 0;
        }
        c = (c << 6) | (in[k] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

} // namespace

void Cp936Utf8View::Decode(std::string_view text)
{
    constexpr std::size_t kCheckpointStep = 64;
    const DecodeTable& table = Decoder();
    source_ = text;
    // Three UTF-8 bytes per text byte at most (0x80 and 0xFF decode to three-byte characters; a
    // four-byte sequence to at most four).
    const std::size_t needed = text.size() * 3 + 8;
    if (capacity_ < needed) {
        buffer_.reset(new char[needed]);
        capacity_ = needed;
    }
    checkpointUtf8_.clear();
    checkpointCp936_.clear();
    checkpointUtf8_.reserve(text.size() / kCheckpointStep * 2 + 1);
    checkpointCp936_.reserve(text.size() / kCheckpointStep * 2 + 1);
    checkpointUtf8_.push_back(0);
    checkpointCp936_.push_back(0);

    char* const base = buffer_.get();
    char* out = base;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t nextCheckpoint = kCheckpointStep;
    std::size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time: they are the same bytes in both encodings.
        std::uint64_t word = 0;
        if (i + 8 <= size && (std::memcpy(&word, bytes + i, 8), (word & kHighBits) == 0)) {
            std::memcpy(out, &word, 8);
            out += 8;
            i += 8;
        } else {
            std::size_t used = 1;
            out = AppendUtf8(out, DecodeAt(table, bytes, size, i, used));
            i += used;
        }
        if (static_cast<std::size_t>(out - base) >= nextCheckpoint) {
            checkpointUtf8_.push_back(static_cast<std::size_t>(out - base));
            checkpointCp936_.push_back(i);
            nextCheckpoint = static_cast<std::size_t>(out - base) + kCheckpointStep;
        }
    }
    size_ = static_cast<std::size_t>(out - base);
}

std::size_t Cp936Utf8View::Cp936Offset(std::size_t utf8Offset) const
{
    const auto it = std::upper_bound(checkpointUtf8_.begin(), checkpointUtf8_.end(), utf8Offset);
    const auto k = static_cast<std::size_t>(it - checkpointUtf8_.begin()) - 1;
    std::size_t utf8 = checkpointUtf8_[k];
    std::size_t cp936 = checkpointCp936_[k];
    const DecodeTable& table = Decoder();
    const auto* bytes = reinterpret_cast<const unsigned char*>(source_.data());
    char scratch[4];
    while (utf8 < utf8Offset && cp936 < source_.size()) {
        std::size_t used = 1;
        const char32_t c = DecodeAt(table, bytes, source_.size(), cp936, used);
        utf8 += static_cast<std::size_t>(AppendUtf8(scratch, c) - scratch);
        cp936 += used;
    }
    return cp936;
}

void Cp936Utf8View::Trim(std::size_t keepBytes)
{
    if (capacity_ > keepBytes) {
        buffer_.reset();
        capacity_ = 0;
        size_ = 0;
        checkpointUtf8_ = {};
        checkpointCp936_ = {};
    }
    source_ = {};
}

std::u16string DecodeCp936ToUtf16(std::string_view text)
{
    const DecodeTable& table = Decoder();
    std::u16string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t used = 1;
        const char32_t c = DecodeAt(table, bytes, text.size(), i, used);
        if (c < 0x10000) {
            result.push_back(static_cast<char16_t>(c));
        } else {
            result.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        i += used;
    }
    return result;
}

Text Cp936(std::string_view utf8)
{
    // Room for every input byte and eight more, so that eight ASCII bytes can always be written
    // at once. Only a four-byte form made from a two- or three-byte character writes more than it
    // reads; it makes room first.
    constexpr std::size_t kSlack = 8;
    const std::string_view input = TextView(utf8);
    Text result;
    if (input.empty()) {
        return result;
    }
    result.resize(input.size() + kSlack);
    const EncodeTable* table = nullptr;
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    const auto* const end = in + input.size();
    char* out = result.data();
    while (in != end) {
        // ASCII is the same byte in both encodings, and pages are mostly ASCII.
        if (end - in >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, in, 8);
            std::memcpy(out, &word, 8);
            const std::uint64_t high = word & kHighBits;
            if (high == 0) {
                in += 8;
                out += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                const auto ascii = static_cast<std::size_t>(std::countr_zero(high) / 8);
                in += ascii;
                out += ascii;
            }
        }
        if (*in < 0x80) {
            *out++ = static_cast<char>(*in++);
            continue;
        }
        if (table == nullptr) {
            table = &Encoder();
        }
        // A run of characters beyond ASCII, mostly Chinese: three bytes in, a pair out.
        do {
            const unsigned char lead = *in;
            if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && end - in >= 3 && (in[1] & 0xC0) == 0x80
                && (in[2] & 0xC0) == 0x80) {
                const std::uint16_t code
                    = table->codes[((lead & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu)];
                if (code >= 0x100) {
                    out[0] = static_cast<char>(code >> 8);
                    out[1] = static_cast<char>(code & 0xFF);
                    out += 2;
                    in += 3;
                    continue;
                }
            }
            char32_t c = 0;
            std::size_t skip = 0;
            const std::size_t length = DecodeUtf8(in, end, c, skip);
            if (length == 0) {
                *out++ = '?';
                in += skip;
                continue;
            }
            in += length;
            if (length < 4 && table->codes[c] == 0) {
                const auto done = static_cast<std::size_t>(out - result.data());
                const std::size_t needed = done + static_cast<std::size_t>(end - in) + kSlack + 4;
                if (needed > result.size()) {
                    result.resize(std::max(needed, result.size() + result.size() / 2));
                    out = result.data() + done;
                }
            }
            out = EncodeAt(out, *table, c);
        } while (in != end && *in >= 0x80);
    }
    result.resize(static_cast<std::size_t>(out - result.data()));
    return result;
}

std::string Utf8FromCp936(std::string_view text)
{
    Cp936Utf8View view;
    view.Decode(TextView(text));
    return std::string(view.Utf8());
}

std::u16string Utf16FromCp936(std::string_view text)
{
    return DecodeCp936ToUtf16(TextView(text));
}

Text Cp936FromUtf16(std::u16string_view utf16)
{
    Text result;
    const EncodeTable& table = Encoder();
    for (std::size_t i = 0; i < utf16.size() && utf16[i] != 0; ++i) {
        char32_t c = utf16[i];
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00
            && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        char bytes[4];
        result.append(bytes, EncodeAt(bytes, table, c));
    }
    return result;
}

} // namespace kf
