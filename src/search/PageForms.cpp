// The pattern reader, the heading reader and the list of page forms.
#include "search/PageForms.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "search/Extraction.h"
#include "search/HtmlText.h"
#include "search/RedirectAddress.h"
#include "text/Codepage.h"
#include "text/RegexMatcher.h"

namespace kf {

namespace {

using html::CharacterLength;
using html::EqualsIgnoringAsciiCase;
using html::IsHtmlSpace;
using html::LowerAscii;

// ---------------------------------------------------------------------------------------------
// The pattern reader.
//
// Both patterns only ever match within a few lines: a title match begins at a double quote that
// is followed by two line feeds and ends on the fourth line after it, a link match begins at
// "<adata-nologhref=\"" and ends on the next line. Whether and how a pattern matches at a place
// depends only on the bytes from there to the end of those lines. So the matchers are given just
// those stretches of the page (each from its possible start to the end of its last line, joined
// where they overlap), which gives the very matches that a search of the whole page gives, in the
// same order, while the matchers copy and decode a small part of the page. A double quote, a line
// feed and "<" are never the second byte of a character as the matcher decodes cp936, so every
// stretch begins on a character.

// Finds the end of the n-th line feed at or after a place, remembering the line feeds it has seen
// so that places that only move forward cost one pass over the page in all.
class LineEnds {
public:
    explicit LineEnds(std::string_view text)
        : text_(text)
    {
    }

    // The position after the `lines`-th line feed at or after `from` (the text's end when there
    // are fewer).
    std::size_t After(std::size_t from, int lines)
    {
        while (!feeds_.empty() && feeds_.front() < from) {
            feeds_.erase(feeds_.begin());
        }
        while (static_cast<int>(feeds_.size()) < lines) {
            // Every line feed before scanned_ and at or after `from` is in feeds_ already.
            const std::size_t feed = text_.find('\n', std::max(from, scanned_));
            if (feed == std::string_view::npos) {
                scanned_ = text_.size();
                return text_.size();
            }
            feeds_.push_back(feed);
            scanned_ = feed + 1;
        }
        return feeds_[static_cast<std::size_t>(lines) - 1] + 1;
    }

private:
    std::string_view text_;
    std::vector<std::size_t> feeds_; // at most a handful: the next line feeds after the last place
    std::size_t scanned_ = 0;
};

// The stretches of a page given to a matcher, and where each piece of them stands in the page.
struct Stretches {
    Text text;
    // (offset in text, offset in the page) at the start of each piece copied, in increasing order.
    std::vector<std::pair<std::size_t, std::size_t>> pieces;

    // The page offset of a position in the stretches.
    std::size_t PageOffset(std::size_t at) const
    {
        auto piece = std::upper_bound(pieces.begin(), pieces.end(), at,
            [](std::size_t value, const std::pair<std::size_t, std::size_t>& p) { return value < p.first; });
        if (piece == pieces.begin()) {
            return at;
        }
        --piece;
        return piece->second + (at - piece->first);
    }
};

// Appends the stretch [start, end) to `out`, joined with the stretch before it when they overlap.
void AppendStretch(
    std::string_view text, std::size_t start, std::size_t end, std::size_t& copiedTo, Stretches& out)
{
    const std::size_t from = std::max(start, copiedTo);
    if (end > from) {
        out.pieces.emplace_back(out.text.size(), from);
        out.text.append(text.substr(from, end - from));
        copiedTo = end;
    }
}

Stretches TitleStretches(std::string_view cleaned)
{
    Stretches out;
    LineEnds lines(cleaned);
    std::size_t copiedTo = 0;
    // Line feeds are rarer than quotes in a page, so the search goes by line feeds.
    for (std::size_t feed = cleaned.find('\n', 1); feed != std::string_view::npos;
         feed = cleaned.find('\n', feed + 1)) {
        if (cleaned[feed - 1] != '"' || feed + 1 >= cleaned.size() || cleaned[feed + 1] != '\n') {
            continue;
        }
        const std::size_t at = feed - 1;
        // The quote's own line feed, the empty line, the target line, the empty line and the
        // title's line.
        AppendStretch(cleaned, at, lines.After(at, 5), copiedTo, out);
    }
    return out;
}

Stretches LinkStretches(std::string_view cleaned)
{
    // The letters of this opening have no other case forms than the ASCII ones, so an ASCII
    // comparison that ignores case finds every place where the pattern can begin.
    constexpr std::string_view opening = "<adata-nologhref=\"";
    Stretches out;
    LineEnds lines(cleaned);
    std::size_t copiedTo = 0;
    for (std::size_t at = cleaned.find('<'); at != std::string_view::npos; at = cleaned.find('<', at + 1)) {
        if (at + 2 < cleaned.size() && LowerAscii(cleaned[at + 1]) == 'a'
            && LowerAscii(cleaned[at + 2]) == 'd'
            && html::StartsWithIgnoringAsciiCase(cleaned.substr(at), opening)) {
            AppendStretch(cleaned, at, lines.After(at, 2), copiedTo, out);
        }
    }
    return out;
}

// One match of a pattern: where it begins in the page, and its first capture.
struct PatternMatch {
    std::size_t place;
    Text capture;
};

// The matches of `pattern` over the stretches, in page order, searched a group of pieces at a
// time: a group ends only where the page has a gap between two pieces, so no match runs from one
// group into the next and the matches are those of one search over all the stretches. The search
// stops after the first group at whose end `enough(matches, page offset reached)` holds, so a page
// of a million matches costs the matches that are wanted, not a million.
template<typename Enough>
std::vector<PatternMatch> MatchesOf(std::string_view pattern, const Stretches& stretches, Enough enough)
{
    constexpr std::size_t kGroupBytes = std::size_t {64} * 1024;
    const auto& pieces = stretches.pieces;
    const auto contiguous = [&pieces](std::size_t k) {
        return pieces[k].second == pieces[k - 1].second + (pieces[k].first - pieces[k - 1].first);
    };
    std::vector<PatternMatch> matches;
    std::size_t first = 0;
    while (first < pieces.size()) {
        std::size_t next = first + 1;
        while (next < pieces.size()
            && (contiguous(next) || pieces[next].first - pieces[first].first < kGroupBytes)) {
            ++next;
        }
        const std::size_t from = pieces[first].first;
        const std::size_t to = next < pieces.size() ? pieces[next].first : stretches.text.size();
        RegexMatcher matcher;
        matcher.Search(pattern, std::string_view(stretches.text).substr(from, to - from));
        for (int i = 1; i <= matcher.MatchCount(); ++i) {
            int position = 0;
            matcher.MatchText(i, &position);
            matches.push_back({stretches.PageOffset(from + static_cast<std::size_t>(std::max(position, 0))),
                matcher.SubMatchText(i, 1)});
        }
        if (enough(matches, stretches.PageOffset(to - 1) + 1)) {
            break;
        }
        first = next;
    }
    return matches;
}

// ---------------------------------------------------------------------------------------------
// The heading reader: one forward pass over the page as fetched, stepping by characters, with a
// bounded stack of open elements.

constexpr std::size_t kMaxOpenElements = 256;
constexpr std::size_t kMaxNameBytes = 32;

struct Attributes {
    std::optional<std::string_view> href;
    std::optional<std::string_view> mu;
    std::optional<std::string_view> klass;
    bool tuiguang = false;
};

struct StartTag {
    std::string name; // lower case, cut at kMaxNameBytes
    Attributes attributes;
    bool selfClosing = false;
};

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameCharacter(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool IsVoidElement(std::string_view name)
{
    static constexpr std::array<std::string_view, 14> names = {"area", "base", "br", "col", "embed", "hr",
        "img", "input", "link", "meta", "param", "source", "track", "wbr"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsRawTextElement(std::string_view name)
{
    return name == "script" || name == "style" || name == "textarea" || name == "title";
}

bool ClassListHolds(std::string_view classes, std::string_view wanted)
{
    std::size_t i = 0;
    while (i < classes.size()) {
        while (i < classes.size() && IsHtmlSpace(classes[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < classes.size() && !IsHtmlSpace(classes[end])) {
            ++end;
        }
        if (end > i && classes.substr(i, end - i) == wanted) {
            return true;
        }
        i = end;
    }
    return false;
}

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

class HeadingScanner {
public:
    explicit HeadingScanner(std::string_view page)
        : page_(page)
    {
    }

    void Run()
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(page_.data());
        const std::size_t size = page_.size();
        std::size_t i = 0;
        while (i < size) {
            // Text up to the next "<" that begins a character.
            const std::size_t textStart = i;
            while (i < size && bytes[i] != '<') {
                i += CharacterLength(page_, i);
            }
            if (anchorOpen_ && i > textStart) {
                title_.append(page_.substr(textStart, i - textStart));
            }
            if (i < size) {
                i = ReadMarkup(i);
            }
        }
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

    // Reads the markup that begins with the "<" at `at`; gives the position after it.
    std::size_t ReadMarkup(std::size_t at)
    {
        const std::string_view rest = page_.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            const std::size_t end = page_.find("-->", at + 4);
            return end == std::string_view::npos ? page_.size() : end + 3;
        }
        if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
            const std::size_t end = page_.find('>', at + 2);
            return end == std::string_view::npos ? page_.size() : end + 1;
        }
        if (rest.size() >= 3 && rest[1] == '/' && IsAsciiLetter(rest[2])) {
            std::size_t i = at + 2;
            const std::string name = ReadName(i);
            const std::size_t end = page_.find('>', i);
            EndTag(name);
            return end == std::string_view::npos ? page_.size() : end + 1;
        }
        if (rest.size() >= 2 && IsAsciiLetter(rest[1])) {
            std::size_t i = at + 1;
            StartTag tag;
            tag.name = ReadName(i);
            if (!ReadAttributes(i, tag)) {
                return page_.size(); // an unterminated tag ends the page
            }
            StartElement(tag);
            if (IsRawTextElement(tag.name) && !tag.selfClosing) {
                return SkipRawText(i, tag.name);
            }
            return i;
        }
        // A "<" that begins no markup is text.
        if (anchorOpen_) {
            title_.push_back('<');
        }
        return at + 1;
    }

    std::string ReadName(std::size_t& i)
    {
        std::string name;
        while (i < page_.size() && IsNameCharacter(page_[i])) {
            if (name.size() < kMaxNameBytes) {
                name.push_back(LowerAscii(page_[i]));
            }
            ++i;
        }
        return name;
    }

    // Reads attributes up to and including the closing ">"; false when the page ends first.
    bool ReadAttributes(std::size_t& i, StartTag& tag)
    {
        const std::size_t size = page_.size();
        while (true) {
            bool slash = false;
            while (i < size && (IsHtmlSpace(page_[i]) || page_[i] == '/')) {
                slash = page_[i] == '/';
                ++i;
            }
            if (i >= size) {
                return false;
            }
            if (page_[i] == '>') {
                tag.selfClosing = slash;
                ++i;
                return true;
            }
            const std::size_t nameStart = i;
            while (
                i < size && !IsHtmlSpace(page_[i]) && page_[i] != '=' && page_[i] != '>' && page_[i] != '/') {
                i += CharacterLength(page_, i);
            }
            // An attribute name always takes at least one character, so the loop moves on.
            if (i == nameStart) {
                i += CharacterLength(page_, i);
            }
            const std::string_view name = page_.substr(nameStart, std::min(i, size) - nameStart);
            std::size_t k = i;
            while (k < size && IsHtmlSpace(page_[k])) {
                ++k;
            }
            std::optional<std::string_view> value;
            if (k < size && page_[k] == '=') {
                ++k;
                while (k < size && IsHtmlSpace(page_[k])) {
                    ++k;
                }
                if (k >= size) {
                    return false;
                }
                if (page_[k] == '"' || page_[k] == '\'') {
                    const char quote = page_[k];
                    const std::size_t valueStart = ++k;
                    while (k < size && page_[k] != quote) {
                        k += CharacterLength(page_, k);
                    }
                    if (k >= size) {
                        return false;
                    }
                    value = page_.substr(valueStart, k - valueStart);
                    ++k;
                } else {
                    const std::size_t valueStart = k;
                    while (k < size && !IsHtmlSpace(page_[k]) && page_[k] != '>') {
                        k += CharacterLength(page_, k);
                    }
                    value = page_.substr(valueStart, std::min(k, size) - valueStart);
                }
                i = std::min(k, size);
            }
            Keep(name, value, tag.attributes);
        }
    }

    static void Keep(std::string_view name, std::optional<std::string_view> value, Attributes& attributes)
    {
        // The first of two attributes of one name counts, as in a browser.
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

    std::size_t SkipRawText(std::size_t from, std::string_view name)
    {
        for (std::size_t at = page_.find("</", from); at != std::string_view::npos;
             at = page_.find("</", at + 2)) {
            const std::string_view candidate = page_.substr(at + 2, name.size());
            const std::size_t after = at + 2 + name.size();
            if (EqualsIgnoringAsciiCase(candidate, name)
                && (after >= page_.size() || !IsNameCharacter(page_[after]))) {
                return at;
            }
        }
        return page_.size();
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

    void StartElement(const StartTag& tag)
    {
        const Attributes& a = tag.attributes;
        if (a.klass && !holdsNoResultClass && ClassListHolds(*a.klass, "nors")) {
            holdsNoResultClass = true;
        }
        if (tag.name == "h3") {
            FinishHeading();
            headingOpen_ = true;
            headingAdvert_ = InsideAdvert() || IsAdvert(a);
            headingMu_ = NearestMu();
            // Only a heading on the stack can be closed by an element around it.
            headingDepth_.reset();
            if (!tag.selfClosing && open_.size() < kMaxOpenElements) {
                headingDepth_ = open_.size();
            }
        } else if (tag.name == "a" && headingOpen_) {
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
        if (tag.selfClosing || IsVoidElement(tag.name) || open_.size() >= kMaxOpenElements) {
            return;
        }
        open_.push_back({tag.name, IsAdvert(a), a.mu});
    }

    void EndTag(const std::string& name)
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

    std::string_view page_;
    std::vector<OpenElement> open_;
    bool headingOpen_ = false;
    bool headingAdvert_ = false;
    std::optional<std::string_view> headingMu_;
    std::optional<std::size_t> headingDepth_;
    bool anchorSeen_ = false;
    bool anchorOpen_ = false;
    std::optional<std::string_view> href_;
    Text title_;
};

// ---------------------------------------------------------------------------------------------
// The forms.

bool PatternsRecognize(PageSource& page)
{
    return page.PatternsFoundLink();
}

const std::vector<ResultRow>& PatternsRead(PageSource& page)
{
    return page.PatternRows();
}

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

constexpr std::array<PageFormEntry, 3> kPageForms = {{
    {PageForm::Patterns, "patterns", PatternsRecognize, PatternsRead},
    {PageForm::HeadingsWithRealAddress, "headings with real address", HeadingsWithRealAddressRecognize,
        HeadingsRead},
    {PageForm::Headings, "headings", HeadingsRecognize, HeadingsRead},
}};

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

std::vector<ResultRow> ReadPatternRows(std::string_view cleanedPage, bool* foundLink)
{
    cleanedPage = TextView(cleanedPage);
    // Titles up to the one after the last row's, which ends that row's block.
    const std::vector<PatternMatch> titles = MatchesOf(TitlePattern, TitleStretches(cleanedPage),
        [](const std::vector<PatternMatch>& found, std::size_t) { return found.size() > kMaxRowsPerPage; });
    const std::size_t lastBlockEnd
        = titles.size() > kMaxRowsPerPage ? titles[kMaxRowsPerPage].place : std::string_view::npos;
    const std::size_t count = std::min(titles.size(), kMaxRowsPerPage);
    // Links until the last row's block has its first one or has been searched to its end, and at
    // least one wherever it stands.
    const std::size_t lastRowStart = count > 0 ? titles[count - 1].place : 0;
    const std::vector<PatternMatch> links = MatchesOf(LinkPattern, LinkStretches(cleanedPage),
        [lastRowStart, lastBlockEnd](const std::vector<PatternMatch>& found, std::size_t searchedTo) {
            return !found.empty() && (found.back().place >= lastRowStart || searchedTo >= lastBlockEnd);
        });
    std::vector<ResultRow> rows;
    rows.reserve(count);
    // A title's block runs from its match to the next title's; its link is the first link match
    // in it. Both lists are in page order, so one walk pairs them.
    std::size_t link = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t blockStart = titles[i].place;
        const std::size_t blockEnd = i + 1 < titles.size() ? titles[i + 1].place : std::string_view::npos;
        while (link < links.size() && links[link].place < blockStart) {
            ++link;
        }
        Text address;
        if (link < links.size() && links[link].place < blockEnd) {
            address = links[link].capture;
            ++link;
        }
        rows.push_back({CleanTitle(titles[i].capture), std::move(address), {}});
    }
    if (foundLink != nullptr) {
        *foundLink = !links.empty();
    }
    return rows;
}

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

struct PageSource::Cache {
    std::optional<Text> cleaned;
    std::optional<std::vector<ResultRow>> patternRows;
    bool patternsFoundLink = false;
    std::optional<std::vector<ResultRow>> headingRows;
};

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
    return "none";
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
            row.link = PageAddress(row.link);
            row.realAddress = PageAddress(row.realAddress);
        }
    }
    const std::string_view fetched = page.Fetched();
    reading.holdsVerificationMarker
        = html::HoldsText(fetched, VerificationMarker()) || html::HoldsText(fetched, CodeRequestMarker());
    reading.holdsNoResultMarker = html::HoldsText(fetched, NoResultMarker()) || HoldsNoResultClass(fetched);
    reading.countText = ResultCountText(page.Cleaned());
    reading.cleanedPage = page.TakeCleaned();
    return reading;
}

} // namespace kf
