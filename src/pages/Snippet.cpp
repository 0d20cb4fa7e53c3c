// The abstract and date collector and the text rules of both, over the program's text (cp936).
#include "pages/Snippet.h"

#include <array>
#include <cstdio>

#include "pages/HtmlText.h"
#include "text/Codepage.h"

namespace kf {

namespace {

// Markup text an abstract keeps before its rules apply: enough for kMaxAbstractCharacters double
// bytes written as entities, not more.
constexpr std::size_t kMaxAbstractBytes = 16 * 1024;
// The date element's text is kept up to this many bytes, and DateOfLine reads no more than this.
constexpr std::size_t kMaxDateBytes = 128;
// A date is read from at most this many bytes at the start of a text.
constexpr std::size_t kMaxDateScan = 64;

// Appends only as much of `text` as fits under `limit`, so `to` never grows past it. For example,
// with `to` at 10 bytes and a limit of 12, "abcd" adds "ab". Once the limit is reached, later text
// is dropped.
void AppendBounded(std::string& to, std::string_view text, std::size_t limit)
{
    if (to.size() < limit) {
        to.append(text.substr(0, limit - to.size()));
    }
}

// When one of these starts inside the abstract, a blank is added, so words on either side of a
// line break or cell do not run together.
bool IsSeparatingElement(std::string_view name)
{
    static constexpr std::array<std::string_view, 9> kNames {
        "br", "p", "div", "li", "dd", "dt", "tr", "td", "h4"};
    for (const std::string_view n : kNames) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

// Inside the abstract, these elements and everything in them are passed over, as if their class
// were in skipClasses.
bool IsSkippedElement(std::string_view name)
{
    return name == "cite" || name == "button" || name == "h3" || name == "h2" || name == "svg"
        || name == "select";
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits at `at` (at most `most`), their value; advances `at`.
std::optional<int> ReadNumber(std::string_view text, std::size_t& at, std::size_t most)
{
    std::size_t end = at;
    int value = 0;
    while (end < text.size() && end - at < most && IsDigit(text[end])) {
        value = value * 10 + (text[end] - '0');
        ++end;
    }
    if (end == at || (end < text.size() && IsDigit(text[end]))) {
        return std::nullopt;
    }
    at = end;
    return value;
}

// Advances `at` only on an exact, case-sensitive match.
bool ReadLiteral(std::string_view text, std::size_t& at, std::string_view literal)
{
    if (text.substr(at, literal.size()) != literal) {
        return false;
    }
    at += literal.size();
    return true;
}

bool ReadAnyOf(std::string_view text, std::size_t& at, std::string_view characters)
{
    if (at < text.size() && characters.find(text[at]) != std::string_view::npos) {
        ++at;
        return true;
    }
    return false;
}

void SkipBlanks(std::string_view text, std::size_t& at)
{
    while (at < text.size() && html::IsHtmlSpace(text[at])) {
        ++at;
    }
}

// The day is checked only against 1..31, not against the month's length. Out-of-range parts give
// an empty result, and callers then leave `at` where it was.
Text IsoDate(int year, int month, int day)
{
    if (year < 1900 || year > 2199 || month < 1 || month > 12 || day < 1 || day > 31) {
        return {};
    }
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return out;
}

// "2023年5月1日", "2023-05-01", "2023/5/1", "2023.5.1".
Text NumericDate(std::string_view text, std::size_t& at)
{
    static const Text year = Cp936("年");
    static const Text month = Cp936("月");
    static const Text day = Cp936("日");
    std::size_t i = at;
    const auto y = ReadNumber(text, i, 4);
    if (!y || i - at != 4) {
        return {};
    }
    const bool chinese = ReadLiteral(text, i, year);
    char separator = 0;
    if (!chinese) {
        if (i >= text.size() || std::string_view("-/.").find(text[i]) == std::string_view::npos) {
            return {};
        }
        separator = text[i++];
    }
    const auto m = ReadNumber(text, i, 2);
    if (!m
        || !(chinese ? ReadLiteral(text, i, month) : ReadLiteral(text, i, std::string_view(&separator, 1)))) {
        return {};
    }
    const auto d = ReadNumber(text, i, 2);
    if (!d || (chinese && !ReadLiteral(text, i, day))) {
        return {};
    }
    Text iso = IsoDate(*y, *m, *d);
    if (!iso.empty()) {
        at = i;
    }
    return iso;
}

// Reads a run of up to 10 ASCII letters. The whole run must be a full month name, its first three
// letters, or "sept", so "mayor" matches nothing. A trailing '.' is taken too. Returns 1..12, or 0
// with `at` unchanged.
int MonthOfName(std::string_view text, std::size_t& at)
{
    static constexpr std::array<std::string_view, 12> kMonths {"january", "february", "march", "april", "may",
        "june", "july", "august", "september", "october", "november", "december"};
    std::size_t end = at;
    while (end < text.size() && end - at < 10 && html::LowerAscii(text[end]) >= 'a'
        && html::LowerAscii(text[end]) <= 'z') {
        ++end;
    }
    std::string word;
    for (std::size_t k = at; k < end; ++k) {
        word.push_back(html::LowerAscii(text[k]));
    }
    for (std::size_t k = 0; k < kMonths.size(); ++k) {
        const bool full = word == kMonths[k];
        const bool shortName = word.size() == 3 && kMonths[k].substr(0, 3) == word;
        const bool sept = word == "sept" && k == 8;
        if (full || shortName || sept) {
            at = end;
            ReadAnyOf(text, at, ".");
            return static_cast<int>(k) + 1;
        }
    }
    return 0;
}

// "May 1, 2023", "Sep 15, 2024", "1 May 2023".
Text EnglishDate(std::string_view text, std::size_t& at)
{
    std::size_t i = at;
    int month = MonthOfName(text, i);
    std::optional<int> day;
    if (month != 0) {
        SkipBlanks(text, i);
        day = ReadNumber(text, i, 2);
        if (!day) {
            return {};
        }
        ReadAnyOf(text, i, ",");
    } else {
        day = ReadNumber(text, i, 2);
        if (!day) {
            return {};
        }
        SkipBlanks(text, i);
        month = MonthOfName(text, i);
        if (month == 0) {
            return {};
        }
    }
    SkipBlanks(text, i);
    const std::size_t yearAt = i;
    const auto year = ReadNumber(text, i, 4);
    if (!year || i - yearAt != 4) {
        return {};
    }
    Text iso = IsoDate(*year, month, *day);
    if (!iso.empty()) {
        at = i;
    }
    return iso;
}

// "3天前", "2小时前", "昨天", "3 days ago": as written.
Text RelativeDate(std::string_view text, std::size_t& at)
{
    static const std::array<Text, 4> kWords {Cp936("昨天"), Cp936("前天"), Cp936("今天"), Cp936("刚刚")};
    static const std::array<Text, 9> kUnits {Cp936("秒钟"), Cp936("秒"), Cp936("分钟"), Cp936("小时"),
        Cp936("天"), Cp936("周"), Cp936("星期"), Cp936("个月"), Cp936("年")};
    static const Text ago = Cp936("前");
    static constexpr std::array<std::string_view, 7> kEnglishUnits {
        "second", "minute", "hour", "day", "week", "month", "year"};
    for (const Text& word : kWords) {
        std::size_t i = at;
        if (ReadLiteral(text, i, word)) {
            Text shown(text.substr(at, i - at));
            at = i;
            return shown;
        }
    }
    std::size_t i = at;
    if (!ReadNumber(text, i, 3)) {
        return {};
    }
    const std::size_t afterNumber = i;
    for (const Text& unit : kUnits) {
        std::size_t k = afterNumber;
        SkipBlanks(text, k);
        if (ReadLiteral(text, k, unit) && ReadLiteral(text, k, ago)) {
            Text shown(text.substr(at, k - at));
            at = k;
            return shown;
        }
    }
    SkipBlanks(text, i);
    for (const std::string_view unit : kEnglishUnits) {
        std::size_t k = i;
        if (!html::StartsWithIgnoringAsciiCase(text.substr(k), unit)) {
            continue;
        }
        k += unit.size();
        ReadAnyOf(text, k, "sS");
        SkipBlanks(text, k);
        if (html::StartsWithIgnoringAsciiCase(text.substr(k), "ago")) {
            k += 3;
            Text shown(text.substr(at, k - at));
            at = k;
            return shown;
        }
    }
    return {};
}

// Tries each form in turn, and the first one that is not empty wins. A form that fails leaves `at`
// untouched, so the next form starts from the same place.
Text DateAt(std::string_view text, std::size_t& at)
{
    for (Text (*form)(std::string_view, std::size_t&) : {NumericDate, EnglishDate, RelativeDate}) {
        Text date = form(text, at);
        if (!date.empty()) {
            return date;
        }
    }
    return {};
}

// Separators between a date and what follows it: blanks, "-", "|", ",", ":", "·", "—", "－", "｜", "：".
void SkipSeparators(std::string_view text, std::size_t& at)
{
    static const std::array<Text, 6> kWide {
        Cp936("·"), Cp936("—"), Cp936("－"), Cp936("｜"), Cp936("："), Cp936("　")};
    for (bool moved = true; moved;) {
        moved = false;
        SkipBlanks(text, at);
        if (ReadAnyOf(text, at, "-|,:")) {
            moved = true;
            continue;
        }
        for (const Text& wide : kWide) {
            if (ReadLiteral(text, at, wide)) {
                moved = true;
                break;
            }
        }
    }
}

// A date element's text: a date, or a line that ends in " - " and a date (an address line).
Text DateOfLine(std::string_view markupText)
{
    const Text line = html::FoldBlanks(
        html::ShownTitle(html::FoldBlanks(html::DecodeEntities(markupText.substr(0, kMaxDateBytes)))));
    Text date = ShownDate(line);
    const std::size_t dash = line.rfind(" - ");
    if (date.empty() && dash != std::string::npos) {
        date = ShownDate(std::string_view(line).substr(dash + 3));
    }
    return date;
}

} // namespace

// Splits on HTML spaces and compares each class with each name. A name ending in "*" compares only
// the part before the star, so a lone "*" matches any class that is not empty.
bool ClassListMatches(std::string_view classes, std::span<const std::string_view> names)
{
    std::size_t at = 0;
    while (at < classes.size()) {
        while (at < classes.size() && html::IsHtmlSpace(classes[at])) {
            ++at;
        }
        std::size_t end = at;
        while (end < classes.size() && !html::IsHtmlSpace(classes[end])) {
            ++end;
        }
        const std::string_view one = classes.substr(at, end - at);
        for (const std::string_view name : names) {
            const bool prefix = !name.empty() && name.back() == '*';
            if (prefix ? !one.empty() && one.substr(0, name.size() - 1) == name.substr(0, name.size() - 1)
                       : one == name) {
                return true;
            }
        }
        at = end;
    }
    return false;
}

// Only the first 1024 bytes are read. Blanks are removed and case is folded, so "Display : NONE"
// matches.
bool StyleHides(std::string_view style)
{
    std::string compact;
    for (const char c : style.substr(0, 1024)) {
        if (!html::IsHtmlSpace(c)) {
            compact.push_back(html::LowerAscii(c));
        }
    }
    return compact.find("display:none") != std::string::npos;
}

SnippetCollector::SnippetCollector(const SnippetRules& rules)
    : rules_(rules)
{
}

// The separating blank is added before any other check, so an element that is not pushed still
// splits words. A skip is tested first, then a date, then an abstract. Only the outermost element
// of each kind is recorded by its depth. dateLeads_ is true when the abstract so far holds only
// blanks.
void SnippetCollector::Start(std::string_view name, std::optional<std::string_view> classes,
    std::size_t depth, bool pushed, bool hidden)
{
    const std::string_view klass = classes.value_or(std::string_view {});
    if (abstractDepth_ && !skipDepth_ && IsSeparatingElement(name)) {
        AppendBounded(abstract_, " ", kMaxAbstractBytes);
    }
    // An element that is not pushed, or that lies inside a skipped one, opens no region.
    if (!pushed || skipDepth_) {
        return;
    }
    if (hidden
        || (abstractDepth_ && (IsSkippedElement(name) || ClassListMatches(klass, rules_.skipClasses)))) {
        skipDepth_ = depth;
        return;
    }
    if (!dateDepth_ && ClassListMatches(klass, rules_.dateClasses)) {
        dateDepth_ = depth;
        dateLeads_ = abstractDepth_ && html::FoldBlanks(abstract_).empty();
        dateInAbstract_.clear();
        return;
    }
    if (!abstractDepth_ && !dateDepth_ && ClassListMatches(klass, rules_.abstractClasses)) {
        abstractDepth_ = depth;
        AppendBounded(abstract_, " ", kMaxAbstractBytes);
    }
}

// Each piece of text goes to at most one buffer: skipped text is dropped, an open date element
// comes before the abstract, and text outside any region is lost.
void SnippetCollector::AddText(std::string_view text)
{
    if (skipDepth_) {
        return;
    }
    if (dateDepth_) {
        AppendBounded(dateInAbstract_, text, kMaxDateBytes);
        return;
    }
    if (abstractDepth_) {
        AppendBounded(abstract_, text, kMaxAbstractBytes);
    }
}

// A region closes once the depth left falls to its own depth or below. For example, a date opened
// at depth 5 closes when depthLeft is 5 or less. Only the first date element that reads as a date
// is kept. Later ones, or text that is not a date, join the abstract when they stand inside it.
void SnippetCollector::End(std::size_t depthLeft)
{
    if (dateDepth_ && depthLeft <= *dateDepth_) {
        dateDepth_.reset();
        if (date_.empty() && !DateOfLine(dateInAbstract_).empty()) {
            date_ = dateInAbstract_;
            dateLedAbstract_ = dateLeads_;
        } else if (abstractDepth_ && !skipDepth_) {
            // Gray text that is no date stays part of the abstract.
            AppendBounded(abstract_, dateInAbstract_, kMaxAbstractBytes);
        }
        dateInAbstract_.clear();
    }
    if (skipDepth_ && depthLeft <= *skipDepth_) {
        skipDepth_.reset();
    }
    if (abstractDepth_ && depthLeft <= *abstractDepth_) {
        abstractDepth_.reset();
    }
}

// Builds the snippet from the buffers before clearing them, so the next result starts empty.
Snippet SnippetCollector::Take()
{
    Snippet snippet = MakeSnippet(abstract_, date_, dateLedAbstract_);
    Reset();
    return snippet;
}

// Clears every region and buffer; the rules stay bound.
void SnippetCollector::Reset()
{
    abstractDepth_.reset();
    dateDepth_.reset();
    skipDepth_.reset();
    dateLeads_ = false;
    dateLedAbstract_ = false;
    abstract_.clear();
    date_.clear();
    dateInAbstract_.clear();
}

// Steps one character at a time with CharacterLength. For example, 500 double-byte characters take
// 1000 bytes. A shorter text comes back whole, and zero characters give an empty result.
Text CutToCharacters(std::string_view text, std::size_t characters)
{
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < characters; ++count) {
        at += html::CharacterLength(text, at);
    }
    return Text(text.substr(0, at));
}

// A leading date is cut from the abstract only when text follows it, so an abstract that is
// nothing but a date keeps it. The date element's text comes before the leading date. For example,
// "2023-05-01 - News" with no date element gives the abstract "News" and the date "2023-05-01".
Snippet MakeSnippet(std::string_view abstractMarkupText, std::string_view dateText, bool dateLedAbstract)
{
    Snippet snippet;
    // Blanks folded before the controls go, so a line break between two words leaves a blank.
    Text abstract
        = html::FoldBlanks(html::ShownTitle(html::FoldBlanks(html::DecodeEntities(abstractMarkupText))));
    // The date element's text was left out of abstract_ in End, which leaves its separators (such
    // as " - ") at the start; these are removed here.
    if (dateLedAbstract) {
        std::size_t at = 0;
        SkipSeparators(abstract, at);
        abstract.erase(0, at);
    }
    const LeadingDate leading = DateAtStart(abstract);
    if (leading.length > 0 && leading.length < abstract.size()) {
        abstract.erase(0, leading.length);
    }
    snippet.abstract = CutToCharacters(abstract, kMaxAbstractCharacters);
    snippet.date = DateOfLine(dateText);
    if (snippet.date.empty()) {
        snippet.date = leading.date;
    }
    return snippet;
}

// After the separators on both sides, the date must fill all of the first 64 bytes. For example,
// "- 3天前 " gives "3天前", while "2023-05-01 news" gives an empty result.
Text ShownDate(std::string_view text)
{
    text = text.substr(0, kMaxDateScan);
    std::size_t at = 0;
    SkipSeparators(text, at);
    Text date = DateAt(text, at);
    SkipSeparators(text, at);
    return at == text.size() ? date : Text {};
}

// Unlike ShownDate, other text may follow, and separators before the date are not skipped. The
// length counts the separators after the date. For example, "2023-05-01 - text" gives 10 bytes for
// the date plus 3 for " - ", a length of 13.
LeadingDate DateAtStart(std::string_view text)
{
    const std::string_view head = text.substr(0, kMaxDateScan);
    std::size_t at = 0;
    LeadingDate leading;
    leading.date = DateAt(head, at);
    if (leading.date.empty()) {
        return {};
    }
    SkipSeparators(head, at);
    leading.length = at;
    return leading;
}

} // namespace kf
