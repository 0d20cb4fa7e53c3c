// Fuzz target for the page forms: the heading reader over any page, the reading of a whole page
// (whose pattern rows must be those of both patterns searched over the whole cleaned page), and
// the redirect reader over the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "search/Extraction.h"
#include "search/HtmlText.h"
#include "search/PageForms.h"
#include "search/RedirectAddress.h"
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
    if (reading.form == kf::PageForm::Patterns) {
        kf::RegexMatcher titles;
        kf::RegexMatcher links;
        titles.Search(kf::TitlePattern, reading.cleanedPage);
        links.Search(kf::LinkPattern, reading.cleanedPage);
        KF_FUZZ_CHECK(static_cast<int>(reading.rows.size()) == titles.MatchCount());
        for (int i = 1; i <= titles.MatchCount(); ++i) {
            const kf::ResultRow& row = reading.rows[static_cast<std::size_t>(i - 1)];
            KF_FUZZ_CHECK(row.title == kf::CleanTitle(titles.SubMatchText(i, 1)));
            KF_FUZZ_CHECK(row.link == links.SubMatchText(i, 1));
        }
    } else if (reading.form != kf::PageForm::None) {
        KF_FUZZ_CHECK(reading.rows.size() == headings.size());
        for (const kf::ResultRow& row : reading.rows) {
            KF_FUZZ_CHECK(IsFolded(row.title));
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
    KF_FUZZ_CHECK(!kf::fuzz::HasZeroByte(address));
    return 0;
}
