// The block reader: one walk with a bounded stack of open elements, a result block at a time.
#include "pages/BlockReader.h"

#include <optional>
#include <string>
#include <utility>

#include "pages/HtmlText.h"
#include "pages/MarkupWalker.h"
#include "pages/RedirectAddress.h"

namespace kf {

namespace {

using html::EqualsIgnoringAsciiCase;

constexpr std::size_t kMaxOpenElements = 256;
// The count element's text kept: the count is a few characters at its start.
constexpr std::size_t kMaxCountTextBytes = 256;

struct TagAttributes {
    std::optional<std::string_view> href;
    std::optional<std::string_view> klass;
    std::optional<std::string_view> id;
    std::optional<std::string_view> realAddress;
};

class BlockWalker final : public MarkupWalker {
public:
    BlockWalker(std::string_view page, const BlockRules& rules)
        : MarkupWalker(page)
        , rules_(rules)
    {
    }

    BlockReading Run()
    {
        Walk();
        FinishBlock();
        reading_.countText = FirstNumber(countText_);
        return std::move(reading_);
    }

private:
    struct OpenElement {
        std::string name;
        std::optional<std::string_view> href; // an anchor's
    };

    void OnText(std::string_view text) override
    {
        if (titleOpen_) {
            title_.append(text);
        }
        if (countOpen_ && countText_.size() < kMaxCountTextBytes) {
            countText_.append(text.substr(0, kMaxCountTextBytes - countText_.size()));
        }
    }

    void OnAttribute(std::string_view name, std::optional<std::string_view> value) override
    {
        // The first of two attributes of one name counts, as in a browser.
        const auto keep = [&value](std::optional<std::string_view>& slot) {
            if (!slot) {
                slot = value.value_or(std::string_view {});
            }
        };
        if (EqualsIgnoringAsciiCase(name, "href")) {
            keep(pending_.href);
        } else if (EqualsIgnoringAsciiCase(name, "class")) {
            keep(pending_.klass);
        } else if (EqualsIgnoringAsciiCase(name, "id")) {
            keep(pending_.id);
        } else if (!rules_.realAddressAttribute.empty()
            && EqualsIgnoringAsciiCase(name, rules_.realAddressAttribute)) {
            keep(pending_.realAddress);
        }
    }

    bool HasClass(const TagAttributes& a, std::string_view wanted) const
    {
        return !wanted.empty() && a.klass && ClassListHolds(*a.klass, wanted);
    }

    bool HasId(const TagAttributes& a, std::string_view wanted) const
    {
        return !wanted.empty() && a.id && *a.id == wanted;
    }

    void NoteMarkers(const TagAttributes& a)
    {
        reading_.holdsNoResultMarker = reading_.holdsNoResultMarker || HasClass(a, rules_.noResultClass)
            || HasId(a, rules_.noResultId);
        reading_.holdsCheckMarker
            = reading_.holdsCheckMarker || HasClass(a, rules_.checkClass) || HasId(a, rules_.checkId);
    }

    void OnStartTag(const std::string& name, bool selfClosing) override
    {
        const TagAttributes a = std::exchange(pending_, TagAttributes {});
        NoteMarkers(a);
        const bool pushed = !selfClosing && !IsVoidElement(name) && open_.size() < kMaxOpenElements;
        if (!countDepth_ && countText_.empty() && HasClass(a, rules_.countClass) && pushed) {
            countDepth_ = open_.size();
            countOpen_ = true;
        }
        if (!blockDepth_ && HasClass(a, rules_.blockClass) && pushed) {
            blockDepth_ = open_.size();
        }
        if (blockDepth_) {
            StartInBlock(name, a, pushed);
        }
        if (pushed) {
            open_.push_back({name, name == "a" ? a.href : std::nullopt});
        }
    }

    void StartInBlock(const std::string& name, const TagAttributes& a, bool pushed)
    {
        if (a.realAddress && !realAddress_) {
            realAddress_ = *a.realAddress;
        }
        if (name == rules_.heading && !headingSeen_ && pushed) {
            headingSeen_ = true;
            headingDepth_ = open_.size();
            // An anchor open around the heading gives the link, and the whole heading the title.
            for (std::size_t k = open_.size(); k > *blockDepth_ + 1; --k) {
                if (open_[k - 1].name == "a" && open_[k - 1].href) {
                    href_ = open_[k - 1].href;
                    titleOpen_ = true;
                    break;
                }
            }
        } else if (name == "a" && headingDepth_ && !href_ && a.href) {
            href_ = a.href;
            anchorDepth_ = open_.size();
            titleOpen_ = pushed;
        }
    }

    void OnEndTag(const std::string& name) override
    {
        for (std::size_t k = open_.size(); k > 0; --k) {
            if (open_[k - 1].name == name) {
                open_.resize(k - 1);
                break;
            }
        }
        const std::size_t depth = open_.size();
        if (anchorDepth_ && depth <= *anchorDepth_) {
            anchorDepth_.reset();
            titleOpen_ = false;
        }
        if (headingDepth_ && depth <= *headingDepth_) {
            headingDepth_.reset();
            titleOpen_ = false;
        }
        if (countDepth_ && depth <= *countDepth_) {
            countOpen_ = false;
        }
        if (blockDepth_ && depth <= *blockDepth_) {
            FinishBlock();
        }
    }

    void FinishBlock()
    {
        if (blockDepth_ && href_ && reading_.rows.size() < kMaxRowsPerPage) {
            ResultRow row;
            row.title = html::FoldBlanks(html::DecodeEntities(title_));
            row.link = html::FoldBlanks(html::DecodeEntities(*href_));
            if (realAddress_) {
                row.realAddress = html::FoldBlanks(html::DecodeEntities(*realAddress_));
            }
            reading_.rows.push_back(std::move(row));
        }
        blockDepth_.reset();
        headingDepth_.reset();
        anchorDepth_.reset();
        headingSeen_ = false;
        titleOpen_ = false;
        href_.reset();
        realAddress_.reset();
        title_.clear();
    }

    static Text FirstNumber(std::string_view text)
    {
        const std::size_t start = text.find_first_of("0123456789");
        if (start == std::string_view::npos) {
            return {};
        }
        const std::size_t end = text.find_first_not_of("0123456789,", start);
        Text number(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        while (!number.empty() && number.back() == ',') {
            number.pop_back();
        }
        return number;
    }

    const BlockRules& rules_;
    BlockReading reading_;
    TagAttributes pending_;
    std::vector<OpenElement> open_;
    std::optional<std::size_t> blockDepth_;
    std::optional<std::size_t> headingDepth_;
    std::optional<std::size_t> anchorDepth_;
    std::optional<std::size_t> countDepth_;
    bool headingSeen_ = false;
    bool titleOpen_ = false;
    bool countOpen_ = false;
    std::optional<std::string_view> href_;
    std::optional<std::string_view> realAddress_;
    Text title_;
    Text countText_;
};

} // namespace

BlockReading ReadBlocks(std::string_view pageAsFetched, const BlockRules& rules)
{
    return BlockWalker(TextView(pageAsFetched), rules).Run();
}

PageReading PageReadingOf(BlockReading blocks, PageForm form)
{
    PageReading reading;
    reading.form = blocks.rows.empty() ? PageForm::None : form;
    reading.rows = std::move(blocks.rows);
    for (ResultRow& row : reading.rows) {
        row.title = html::FoldBlanks(html::ShownTitle(row.title));
        row.link = PageAddress(row.link);
        row.realAddress = html::IsWebAddress(row.realAddress) ? PageAddress(row.realAddress) : Text {};
    }
    reading.countText = std::move(blocks.countText);
    reading.holdsVerificationMarker = blocks.holdsCheckMarker;
    reading.holdsNoResultMarker = blocks.holdsNoResultMarker;
    return reading;
}

} // namespace kf
