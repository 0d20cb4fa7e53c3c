// The pattern reader: TitlePattern and LinkPattern over the cleaned page, matched only over the
// stretches of the page where they can match.
#include <algorithm>
#include <string>
#include <utility>

#include "engines/PageForms.h"
#include "pages/Extraction.h"
#include "pages/HtmlText.h"
#include "text/Codepage.h"
#include "text/RegexMatcher.h"

namespace kf {

namespace {

using html::LowerAscii;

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

} // namespace kf
