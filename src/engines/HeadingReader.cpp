// The heading reader: the h3 headings of the page, each with its first anchor and the real
// address of the result block around it, read in one walk with a bounded stack of open elements.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "engines/PageForms.h"
#include "pages/HtmlText.h"
#include "pages/MarkupWalker.h"
#include "pages/Snippet.h"
#include "text/Codepage.h"

namespace kf {

namespace {

using html::EqualsIgnoringAsciiCase;
using html::IsHtmlSpace;

constexpr std::size_t kMaxOpenElements = 256;

// 百度's abstracts: `c-abstract` (to 2020, its date in `newTimeFactor_before_abs`), the spans of
// 2021 on (`content-right_<hash>`, `summary-text_<hash>`, the date in `c-color-gray2` before them).
constexpr std::array<std::string_view, 3> kAbstractClasses {
    "c-abstract", "content-right_*", "summary-text_*"};
constexpr std::array<std::string_view, 3> kDateClasses {
    "newTimeFactor_before_abs", "c-color-gray2", "c-abstract-time"};
constexpr std::array<std::string_view, 4> kSkipClasses {"c-showurl", "c-tools", "c-icon", "c-gap-left"};
constexpr SnippetRules kSnippetRules {kAbstractClasses, kDateClasses, kSkipClasses};

bool IsResultBlock(const std::optional<std::string_view>& klass)
{
    return klass && (ClassListHolds(*klass, "result") || ClassListHolds(*klass, "c-container"));
}

struct Attributes {
    std::optional<std::string_view> href;
    std::optional<std::string_view> mu;
    std::optional<std::string_view> klass;
    std::optional<std::string_view> style;
    bool tuiguang = false;
};

bool IsAdvert(const Attributes& attributes)
{
    if (attributes.tuiguang) {
        return true;
    }
    if (!attributes.klass) {
        return false;
    }
    return attributes.klass->find("EC_result") != std::string_view::npos
        || attributes.klass->find("ec_tuiguang") != std::string_view::npos;
}

Text Trimmed(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsHtmlSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsHtmlSpace(text[end - 1])) {
        --end;
    }
    return Text(text.substr(begin, end - begin));
}

class HeadingScanner final : public MarkupWalker {
public:
    explicit HeadingScanner(std::string_view page)
        : MarkupWalker(page)
    {
    }

    void Run()
    {
        Walk();
        FinishHeading();
        FinishSnippet();
    }

    std::vector<ResultRow> rows;
    bool holdsNoResultClass = false;

private:
    struct OpenElement {
        std::string name;
        bool advert = false;
        std::optional<std::string_view> mu;
        bool block = false; // a result block (`result`, `c-container`)
    };

    void OnText(std::string_view text) override
    {
        if (anchorOpen_) {
            title_.append(text);
        }
        if (snippetRow_ && !headingOpen_) {
            snippet_.AddText(text);
        }
    }

    // The abstract and date after a row's heading, up to the next heading or the end of the
    // result block that holds it, belong to that row.
    void FinishSnippet()
    {
        if (snippetRow_) {
            Snippet snippet = snippet_.Take();
            rows[*snippetRow_].abstract = std::move(snippet.abstract);
            rows[*snippetRow_].date = std::move(snippet.date);
        }
        snippet_.Reset();
        snippetRow_.reset();
        snippetBlockDepth_.reset();
    }

    // The outermost result block around the heading: the 2021 form wraps the heading alone in
    // a `c-container` of its own inside the result's.
    std::optional<std::size_t> OutermostBlockDepth() const
    {
        for (std::size_t k = 0; k < open_.size(); ++k) {
            if (open_[k].block) {
                return k;
            }
        }
        return std::nullopt;
    }

    void OnAttribute(std::string_view name, std::optional<std::string_view> value) override
    {
        // The first of two attributes of one name counts, as in a browser.
        Attributes& attributes = pending_;
        if (EqualsIgnoringAsciiCase(name, "href")) {
            if (!attributes.href) {
                attributes.href = value.value_or(std::string_view {});
            }
        } else if (EqualsIgnoringAsciiCase(name, "mu")) {
            if (!attributes.mu) {
                attributes.mu = value.value_or(std::string_view {});
            }
        } else if (EqualsIgnoringAsciiCase(name, "class")) {
            if (!attributes.klass) {
                attributes.klass = value.value_or(std::string_view {});
            }
        } else if (EqualsIgnoringAsciiCase(name, "style")) {
            if (!attributes.style) {
                attributes.style = value.value_or(std::string_view {});
            }
        } else if (EqualsIgnoringAsciiCase(name, "data-tuiguang")) {
            attributes.tuiguang = true;
        }
    }

    bool InsideAdvert() const
    {
        return std::any_of(open_.begin(), open_.end(), [](const OpenElement& e) { return e.advert; });
    }

    std::optional<std::string_view> NearestMu() const
    {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (it->mu) {
                return it->mu;
            }
        }
        return std::nullopt;
    }

    void OnStartTag(const std::string& name, bool selfClosing) override
    {
        const Attributes a = std::exchange(pending_, Attributes {});
        if (a.klass && !holdsNoResultClass && ClassListHolds(*a.klass, "nors")) {
            holdsNoResultClass = true;
        }
        if (name == "h3") {
            FinishHeading();
            FinishSnippet();
            headingOpen_ = true;
            headingAdvert_ = InsideAdvert() || IsAdvert(a);
            headingMu_ = NearestMu();
            blockDepth_ = OutermostBlockDepth();
            // Only a heading on the stack can be closed by an element around it.
            headingDepth_.reset();
            if (!selfClosing && open_.size() < kMaxOpenElements) {
                headingDepth_ = open_.size();
            }
        } else if (name == "a" && headingOpen_) {
            if (!anchorSeen_) {
                anchorSeen_ = true;
                if (a.href) {
                    anchorOpen_ = true;
                    href_ = *a.href;
                    headingAdvert_ = headingAdvert_ || IsAdvert(a);
                }
            } else {
                anchorOpen_ = false; // an anchor never holds another
            }
        }
        const bool pushed = !selfClosing && !IsVoidElement(name) && open_.size() < kMaxOpenElements;
        if (snippetRow_ && !headingOpen_) {
            snippet_.Start(name, a.klass, open_.size(), pushed, a.style && StyleHides(*a.style));
        }
        if (pushed) {
            open_.push_back({name, IsAdvert(a), a.mu, IsResultBlock(a.klass)});
        }
    }

    void OnEndTag(const std::string& name) override
    {
        if (name == "a") {
            anchorOpen_ = false;
        }
        if (name == "h3") {
            FinishHeading();
        }
        for (std::size_t k = open_.size(); k > 0; --k) {
            if (open_[k - 1].name == name) {
                open_.resize(k - 1);
                break;
            }
        }
        // An element that held the heading closed it.
        if (headingOpen_ && headingDepth_ && open_.size() <= *headingDepth_) {
            FinishHeading();
        }
        if (snippetRow_) {
            snippet_.End(open_.size());
            if (snippetBlockDepth_ && open_.size() <= *snippetBlockDepth_) {
                FinishSnippet();
            }
        }
    }

    void FinishHeading()
    {
        if (headingOpen_ && anchorSeen_ && href_ && !headingAdvert_ && rows.size() < kMaxRowsPerPage) {
            ResultRow row;
            row.title = html::FoldBlanks(html::DecodeEntities(title_));
            row.link = Trimmed(html::DecodeEntities(*href_));
            if (headingMu_) {
                Text mu = Trimmed(html::DecodeEntities(*headingMu_));
                if (html::IsWebAddress(mu)) {
                    row.realAddress = std::move(mu);
                }
            }
            rows.push_back(std::move(row));
            snippetRow_ = rows.size() - 1;
            snippetBlockDepth_ = blockDepth_;
        }
        headingOpen_ = false;
        headingAdvert_ = false;
        headingMu_.reset();
        headingDepth_.reset();
        anchorSeen_ = false;
        anchorOpen_ = false;
        href_.reset();
        title_.clear();
    }

    Attributes pending_;
    std::vector<OpenElement> open_;
    bool headingOpen_ = false;
    bool headingAdvert_ = false;
    std::optional<std::string_view> headingMu_;
    std::optional<std::size_t> headingDepth_;
    bool anchorSeen_ = false;
    bool anchorOpen_ = false;
    std::optional<std::string_view> href_;
    Text title_;
    std::optional<std::size_t> blockDepth_; // of the heading's result block
    SnippetCollector snippet_ {kSnippetRules};
    std::optional<std::size_t> snippetRow_;
    std::optional<std::size_t> snippetBlockDepth_;
};

} // namespace

std::vector<ResultRow> ReadHeadingRows(std::string_view pageAsFetched)
{
    HeadingScanner scanner(TextView(pageAsFetched));
    scanner.Run();
    return std::move(scanner.rows);
}

bool HoldsNoResultClass(std::string_view pageAsFetched)
{
    pageAsFetched = TextView(pageAsFetched);
    // Only a page that holds the word at all needs the tag-by-tag reading.
    if (pageAsFetched.find("nors") == std::string_view::npos) {
        return false;
    }
    HeadingScanner scanner(pageAsFetched);
    scanner.Run();
    return scanner.holdsNoResultClass;
}

} // namespace kf
