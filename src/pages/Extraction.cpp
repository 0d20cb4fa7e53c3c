// Extraction rules over cp936 text, built on the text layer's replace and marker helpers.
#include "pages/Extraction.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/Codepage.h"
#include "text/TextOps.h"

namespace kf {

const Text& CountStartMarker()
{
    static const Text marker = Cp936("百度为您找到相关结果约");
    return marker;
}

const Text& CountFallbackMarker()
{
    static const Text marker = Cp936("百度为您找到相关结果");
    return marker;
}

const Text& CountEndMarker()
{
    static const Text marker = Cp936("个");
    return marker;
}

const Text& RedirectStartMarker()
{
    static const Text marker = Cp936("百度和网页<a href=\"");
    return marker;
}

const Text& RedirectEndMarker()
{
    static const Text marker = Cp936("\">http://");
    return marker;
}

Text CleanResultPage(std::string_view page)
{
    // One pass that gives what removing every tab and then every blank gives, stepping by
    // characters: a removed byte is always a whole character, so it never changes where the
    // characters after it begin, and a tab or blank that is the second byte of a character stays.
    page = TextView(page);
    Text cleaned(page.size(), '\0');
    char* out = cleaned.data();
    const char* in = page.data();
    const std::size_t size = page.size();
    // One character: a double-byte one is copied whole, a tab or a blank is dropped.
    const auto step = [&](std::size_t& i) {
        const auto byte = static_cast<unsigned char>(in[i]);
        if (byte >= 0x80) {
            *out++ = in[i++];
            if (i < size) {
                *out++ = in[i++];
            }
            return;
        }
        *out = in[i++];
        out += (byte != '\t' && byte != ' ') ? 1 : 0;
    };
    std::size_t i = 0;
    while (i + 8 <= size) {
        // Eight bytes at once while they are all ASCII and none is a tab or a blank; else the
        // characters that begin in those eight bytes one by one.
        std::uint64_t word = 0;
        std::memcpy(&word, in + i, 8);
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        const std::uint64_t blanks = word ^ (ones * ' ');
        const std::uint64_t tabs = word ^ (ones * '\t');
        // Some byte of `blanks` or `tabs` is zero exactly when the word holds that byte.
        const std::uint64_t zeroes = ((blanks - ones) & ~blanks) | ((tabs - ones) & ~tabs);
        if (((word | zeroes) & highs) == 0) {
            std::memcpy(out, &word, 8);
            out += 8;
            i += 8;
            continue;
        }
        const std::size_t stop = i + 8;
        while (i < stop) {
            step(i);
        }
    }
    while (i < size) {
        step(i);
    }
    cleaned.resize(static_cast<std::size_t>(out - cleaned.data()));
    return cleaned;
}

Text ResultCountText(std::string_view cleanedPage)
{
    // Both start markers begin with the fallback marker, and no byte of it is an ASCII letter, so
    // a page that does not hold its bytes anywhere has no count whatever the letter case. The
    // byte search is far faster than walking the characters of a page without a count.
    if (TextView(cleanedPage).find(CountFallbackMarker()) == std::string_view::npos) {
        return {};
    }
    Text count = TextBetween(cleanedPage, CountStartMarker(), CountEndMarker());
    if (count.empty()) {
        count = TextBetween(cleanedPage, CountFallbackMarker(), CountEndMarker());
    }
    return count;
}

Text CleanTitle(std::string_view title)
{
    return ReplaceText(ReplaceText(title, "</em>"), "<em>");
}

Text RealAddressFromRedirectPage(std::string_view response)
{
    return TextBetween(response, RedirectStartMarker(), RedirectEndMarker());
}

} // namespace kf
