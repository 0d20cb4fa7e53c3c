// The list of the page forms, the page source that the forms share, and the one reading of a
// fetched page.
#include "engines/PageForms.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "pages/Extraction.h"
#include "pages/HtmlText.h"
#include "pages/RedirectAddress.h"
#include "text/Codepage.h"

namespace kf {

namespace {

// Recognizes the page when LinkPattern matched anywhere, not when each row has a link.
bool PatternsRecognize(PageSource& page)
{
    return page.PatternsFoundLink();
}

const std::vector<ResultRow>& PatternsRead(PageSource& page)
{
    return page.PatternRows();
}

// Placed before plain headings in kPageForms, so a page with at least one mu address reads as this
// form.
bool HeadingsWithRealAddressRecognize(PageSource& page)
{
    const auto& rows = page.HeadingRows();
    return std::any_of(
        rows.begin(), rows.end(), [](const ResultRow& row) { return !row.realAddress.empty(); });
}

bool HeadingsRecognize(PageSource& page)
{
    return !page.HeadingRows().empty();
}

const std::vector<ResultRow>& HeadingsRead(PageSource& page)
{
    return page.HeadingRows();
}

// Order matters: the first form that recognizes the page wins, and the first entry's rows stand
// when none does.
constexpr std::array<PageFormEntry, 3> kPageForms = {{
    {PageForm::Patterns, "patterns", PatternsRecognize, PatternsRead},
    {PageForm::HeadingsWithRealAddress, "headings with real address", HeadingsWithRealAddressRecognize,
        HeadingsRead},
    {PageForm::Headings, "headings", HeadingsRecognize, HeadingsRead},
}};

// Kept in cp936, converted once, because the markers are searched for in the fetched page, which
// is cp936.
const Text& VerificationMarker()
{
    static const Text marker = Cp936("百度安全验证");
    return marker;
}

const Text& CodeRequestMarker()
{
    static const Text marker = Cp936("请输入验证码");
    return marker;
}

const Text& NoResultMarker()
{
    static const Text marker = Cp936("没有找到与");
    return marker;
}

} // namespace

// Each optional stays empty until a form first asks for it. patternsFoundLink is meaningful only
// once patternRows is set, because ReadPatternRows fills both at once.
struct PageSource::Cache {
    std::optional<Text> cleaned;
    std::optional<std::vector<ResultRow>> patternRows;
    bool patternsFoundLink = false;
    std::optional<std::vector<ResultRow>> headingRows;
};

// fetched_ is a view, so the caller's page must outlive the source. The Cache is behind a pointer,
// so its type need not appear in the header.
PageSource::PageSource(std::string_view pageAsFetched)
    : fetched_(TextView(pageAsFetched))
    , cache_(std::make_unique<Cache>())
{
}

PageSource::~PageSource() = default;

const Text& PageSource::Cleaned()
{
    if (!cache_->cleaned) {
        cache_->cleaned = CleanResultPage(fetched_);
    }
    return *cache_->cleaned;
}

const std::vector<ResultRow>& PageSource::PatternRows()
{
    if (!cache_->patternRows) {
        cache_->patternRows = ReadPatternRows(Cleaned(), &cache_->patternsFoundLink);
    }
    return *cache_->patternRows;
}

bool PageSource::PatternsFoundLink()
{
    // Called only to fill the cache, and with it the flag.
    PatternRows();
    return cache_->patternsFoundLink;
}

const std::vector<ResultRow>& PageSource::HeadingRows()
{
    if (!cache_->headingRows) {
        cache_->headingRows = ReadHeadingRows(fetched_);
    }
    return *cache_->headingRows;
}

// After this, Cleaned() would clean the page again, so ReadResultPage calls it last.
Text PageSource::TakeCleaned()
{
    Cleaned();
    Text cleaned = std::move(*cache_->cleaned);
    cache_->cleaned.reset();
    return cleaned;
}

std::span<const PageFormEntry> PageForms()
{
    return kPageForms;
}

std::string_view PageFormName(PageForm form)
{
    for (const PageFormEntry& entry : kPageForms) {
        if (entry.form == form) {
            return entry.name;
        }
    }
    // Blocks and every other form outside the list have no entry: Blocks is "blocks", any other is
    // "none".
    return form == PageForm::Blocks ? "blocks" : "none";
}

PageReading ReadResultPage(std::string_view pageAsFetched)
{
    PageSource page(pageAsFetched);
    PageReading reading;
    const PageFormEntry* chosen = nullptr;
    for (const PageFormEntry& entry : kPageForms) {
        if (entry.recognizes(page)) {
            chosen = &entry;
            break;
        }
    }
    // When no form recognizes the page, LinkPattern never matched, so any pattern rows are titles
    // with empty links. They are already cached, because the Patterns recognizer computed them.
    if (chosen == nullptr && !kPageForms.front().read(page).empty()) {
        chosen = &kPageForms.front();
    }
    if (chosen != nullptr) {
        reading.form = chosen->form;
        reading.rows = chosen->read(page);
        for (ResultRow& row : reading.rows) {
            // The heading titles are folded; folded again, a control dropped between two blanks
            // leaves one. The pattern titles stay as the pattern cut them.
            row.title = reading.form == PageForm::Patterns ? html::ShownTitle(row.title)
                                                           : html::FoldBlanks(html::ShownTitle(row.title));
            // Every form's links and real addresses are normalized here in the same way, after
            // reading.
            row.link = PageAddress(row.link);
            row.realAddress = PageAddress(row.realAddress);
        }
    }
    // The markers are searched for in the page as fetched, while the count text comes from the
    // cleaned page.
    const std::string_view fetched = page.Fetched();
    reading.holdsVerificationMarker
        = html::HoldsText(fetched, VerificationMarker()) || html::HoldsText(fetched, CodeRequestMarker());
    reading.holdsNoResultMarker = html::HoldsText(fetched, NoResultMarker()) || HoldsNoResultClass(fetched);
    reading.countText = ResultCountText(page.Cleaned());
    // Must come after ResultCountText, because it moves the cleaned text out of the cache.
    reading.cleanedPage = page.TakeCleaned();
    return reading;
}

} // namespace kf
