// The heading reader: the h3 headings of the page, each with its first anchor and the real
// address of the result block around it, read in one walk with a bounded stack of open elements.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "engines/PageForms.h"
#include "pages/HtmlText.h"
#include "pages/MarkupWalker.h"
#include "text/Codepage.h"

namespace kf {

namespace {

using html::EqualsIgnoringAsciiCase;
using html::IsHtmlSpace;

// Bounds the stack of open elements. Past 256, new elements are not pushed, so their end tags pop
// the nearest open element of the same name below them. A heading opened at that depth gets no
// recorded depth, so only its own end tag or the next h3 finishes it.
constexpr std::size_t kMaxOpenElements = 256;

// Views into the page's text, filled by OnAttribute for the tag being read. Only the first
// attribute of each name is kept, and data-tuiguang counts whatever its value.
struct Attributes {
    std::optional<std::string_view> href;
    std::optional<std::string_view> mu;
    std::optional<std::string_view> klass;
    bool tuiguang = false;
};

// The class is matched as a substring, not as a class token, so "xEC_resulty" marks an advert too.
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

// Relies on each tag's attributes being reported before its OnStartTag, which takes them out of
// pending_. One heading is built at a time; FinishHeading turns it into a row, or drops it, and
// clears its state.
class HeadingScanner final : public MarkupWalker {
public:
    explicit HeadingScanner(std::string_view page)
        : MarkupWalker(page)
    {
    }

    void Run()
    {
        Walk();
        // Keeps a heading still open when the page ends.
        FinishHeading();
    }

    std::vector<ResultRow> rows;
    bool holdsNoResultClass = false;

private:
    struct OpenElement {
        std::string name;
        bool advert = false;
        std::optional<std::string_view> mu;
    };

    // Only text inside the first anchor of the heading is kept. Tags inside the anchor give no
    // text, and entities stay encoded until FinishHeading decodes them.
    void OnText(std::string_view text) override
    {
        if (anchorOpen_) {
            title_.append(text);
        }
    }

    // An attribute without a value counts as empty, and it still hides a later one of the same
    // name.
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
        } else if (EqualsIgnoringAsciiCase(name, "data-tuiguang")) {
            attributes.tuiguang = true;
        }
    }

    bool InsideAdvert() const
    {
        return std::any_of(open_.begin(), open_.end(), [](const OpenElement& e) { return e.advert; });
    }

    // Innermost element first. An element with mu="" hides any outer mu; that empty value then
    // fails IsWebAddress, so the row gets no real address.
    std::optional<std::string_view> NearestMu() const
    {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (it->mu) {
                return it->mu;
            }
        }
        return std::nullopt;
    }

    // Exchanging pending_ for an empty set keeps this tag's attributes from carrying over to the
    // next tag.
    void OnStartTag(const std::string& name, bool selfClosing) override
    {
        const Attributes a = std::exchange(pending_, Attributes {});
        if (a.klass && !holdsNoResultClass && ClassListHolds(*a.klass, "nors")) {
            holdsNoResultClass = true;
        }
        if (name == "h3") {
            // An h3 opened inside another h3 finishes the first before starting its own.
            FinishHeading();
            headingOpen_ = true;
            headingAdvert_ = InsideAdvert() || IsAdvert(a);
            headingMu_ = NearestMu();
            // Only a heading on the stack can be closed by an element around it.
            headingDepth_.reset();
            if (!selfClosing && open_.size() < kMaxOpenElements) {
                // The depth is the index the h3 is about to take. With html, body and div open, it
                // is 3; closing the div leaves 2 open elements, 2 <= 3, so OnEndTag finishes the
                // heading.
                headingDepth_ = open_.size();
            }
        } else if (name == "a" && headingOpen_) {
            // Only the first anchor of a heading counts. If it has no href, the heading gives no
            // row, even when a later anchor has one.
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
        // Void and self-closing elements have no end tag, so pushing them would leave them open
        // for good.
        if (selfClosing || IsVoidElement(name) || open_.size() >= kMaxOpenElements) {
            return;
        }
        open_.push_back({name, IsAdvert(a), a.mu});
    }

    void OnEndTag(const std::string& name) override
    {
        if (name == "a") {
            anchorOpen_ = false;
        }
        if (name == "h3") {
            FinishHeading();
        }
        // Pops back to the most recent open element of that name, closing any unclosed elements
        // inside it. An end tag that matches no open element leaves the stack as it is.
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
    }

    void FinishHeading()
    {
        // A row needs a first anchor with an href, no advert mark on the heading, its anchor or
        // any element around it, and room under kMaxRowsPerPage. The state is cleared whether or
        // not a row is made.
        if (headingOpen_ && anchorSeen_ && href_ && !headingAdvert_ && rows.size() < kMaxRowsPerPage) {
            ResultRow row;
            // Entities are decoded before blanks are folded, so an encoded space such as &#32; is
            // folded too.
            row.title = html::FoldBlanks(html::DecodeEntities(title_));
            row.link = Trimmed(html::DecodeEntities(*href_));
            if (headingMu_) {
                Text mu = Trimmed(html::DecodeEntities(*headingMu_));
                if (html::IsWebAddress(mu)) {
                    row.realAddress = std::move(mu);
                }
            }
            rows.push_back(std::move(row));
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
    // Like href_, a view into the page, valid only while the page's text lives.
    std::optional<std::string_view> headingMu_;
    std::optional<std::size_t> headingDepth_;
    bool anchorSeen_ = false;
    bool anchorOpen_ = false;
    std::optional<std::string_view> href_;
    Text title_;
};

} // namespace

std::vector<ResultRow> ReadHeadingRows(std::string_view pageAsFetched)
{
    HeadingScanner scanner(TextView(pageAsFetched));
    scanner.Run();
    return std::move(scanner.rows);
}

// The substring test skips a full walk for most pages. When it walks, the scanner also builds
// heading rows, which are thrown away.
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
