// Fuzz target for the page forms: the heading reader over any page, the reading of a whole page
// (whose pattern rows must be those of both patterns searched over the whole cleaned page, each
// title with the link of its own block; no address with a control character, at most 100 rows),
// and the redirect reader over the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "engines/PageForms.h"
#include "pages/Extraction.h"
#include "pages/HtmlText.h"
#include "pages/RedirectAddress.h"
#include "text/Codepage.h"
#include "text/RegexMatcher.h"

namespace {

constexpr std::size_t kMaxPage = 256 * 1024;

// Places where an h3 start tag can begin; every row must have one of its own.
std::size_t HeadingOpenings(std::string_view page)
{
    std::size_t count = 0;
    for (std::size_t at = kf::html::FindIgnoringCase(page, "<h3"); at != std::string_view::npos;
         at = kf::html::FindIgnoringCase(page, "<h3", at + 1)) {
        ++count;
    }
    return count;
}

// Walking by characters: no white space but single blanks, none at either end.
bool IsFolded(std::string_view title)
{
    bool previousBlank = true;
    for (std::size_t i = 0; i < title.size();) {
        const std::size_t length = kf::html::CharacterLength(title, i);
        const bool blank = length == 1 && title[i] == ' ';
        if ((length == 1 && kf::html::IsHtmlSpace(title[i]) && !blank) || (blank && previousBlank)) {
            return false;
        }
        previousBlank = blank;
        i += length;
    }
    return !previousBlank || title.empty();
}

// No C0 or C1 control character and no DEL, whatever bytes stand for it; `blanks` allows 0x20.
bool HoldsNoControl(std::string_view text, bool blanks)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (byte == 0x20 && !blanks)) {
            return false;
        }
    }
    const std::u16string characters = kf::Utf16FromCp936(text);
    return std::none_of(
        characters.begin(), characters.end(), [](char16_t c) { return c >= 0x80 && c <= 0x9F; });
}

// Where the i-th match of a matcher begins in its subject.
int PlaceOf(const kf::RegexMatcher& matcher, int i)
{
    int position = -1;
    matcher.MatchText(i, &position);
    return position;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), std::min(size, kMaxPage));
    const std::string_view page = kf::TextView(bytes);

    const auto headings = kf::ReadHeadingRows(bytes);
    KF_FUZZ_CHECK(headings.size() <= HeadingOpenings(page));
    for (const kf::ResultRow& row : headings) {
        KF_FUZZ_CHECK(!kf::fuzz::HasZeroByte(row.title) && !kf::fuzz::HasZeroByte(row.link));
        KF_FUZZ_CHECK(row.realAddress.empty() || kf::html::IsWebAddress(row.realAddress));
    }

    const kf::PageReading reading = kf::ReadResultPage(bytes);
    KF_FUZZ_CHECK(reading.cleanedPage == kf::CleanResultPage(bytes));
    KF_FUZZ_CHECK(reading.countText == kf::ResultCountText(reading.cleanedPage));
    KF_FUZZ_CHECK(reading.form != kf::PageForm::None || reading.rows.empty());
    KF_FUZZ_CHECK(reading.rows.size() <= kf::kMaxRowsPerPage);
    for (const kf::ResultRow& row : reading.rows) {
        // No address holds a control character (nor a blank); no title a control character.
        KF_FUZZ_CHECK(HoldsNoControl(row.link, false) && HoldsNoControl(row.realAddress, false));
        KF_FUZZ_CHECK(HoldsNoControl(row.title, true));
    }
    if (reading.form == kf::PageForm::Patterns) {
        // No row's address comes from another block: a title's link is the first link that
        // matches between its own title and the next one, in a search of the whole page.
        kf::RegexMatcher titles;
        kf::RegexMatcher links;
        titles.Search(kf::TitlePattern, reading.cleanedPage);
        links.Search(kf::LinkPattern, reading.cleanedPage);
        KF_FUZZ_CHECK(reading.rows.size() == std::min<std::size_t>(titles.MatchCount(), kf::kMaxRowsPerPage));
        int link = 1;
        for (int i = 1; i <= static_cast<int>(reading.rows.size()); ++i) {
            const kf::ResultRow& row = reading.rows[static_cast<std::size_t>(i - 1)];
            KF_FUZZ_CHECK(row.title == kf::html::ShownTitle(kf::CleanTitle(titles.SubMatchText(i, 1))));
            const int start = PlaceOf(titles, i);
            const int end = i < titles.MatchCount() ? PlaceOf(titles, i + 1)
                                                    : static_cast<int>(reading.cleanedPage.size());
            while (link <= links.MatchCount() && PlaceOf(links, link) < start) {
                ++link;
            }
            const bool own = link <= links.MatchCount() && PlaceOf(links, link) < end;
            KF_FUZZ_CHECK(row.link == (own ? kf::PageAddress(links.SubMatchText(link, 1)) : kf::Text {}));
            link += own ? 1 : 0;
        }
    } else if (reading.form != kf::PageForm::None) {
        // Each row is its own heading's, in order, only cleaned.
        KF_FUZZ_CHECK(reading.rows.size() == headings.size());
        for (std::size_t i = 0; i < headings.size(); ++i) {
            const kf::ResultRow& row = reading.rows[i];
            KF_FUZZ_CHECK(IsFolded(row.title));
            KF_FUZZ_CHECK(row.title == kf::html::FoldBlanks(kf::html::ShownTitle(headings[i].title)));
            KF_FUZZ_CHECK(row.link == kf::PageAddress(headings[i].link));
            KF_FUZZ_CHECK(row.realAddress == kf::PageAddress(headings[i].realAddress));
        }
    }

    // The same bytes as a redirect answer: its first line as the Location, the rest as the body.
    const std::size_t feed = page.find('\n');
    const std::string_view location = page.substr(0, feed);
    const std::string_view body
        = feed == std::string_view::npos ? std::string_view {} : page.substr(feed + 1);
    const kf::Text address
        = kf::RealAddressFromRedirect("http://www.baidu.com/link?url=x", 302, location, body);
    KF_FUZZ_CHECK(address.empty() || kf::html::IsWebAddress(address));
    KF_FUZZ_CHECK(!kf::fuzz::HasZeroByte(address) && HoldsNoControl(address, false));
    return 0;
}
