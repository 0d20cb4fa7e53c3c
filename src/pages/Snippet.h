// A result's abstract and date as the page shows them under its title: the collector that a
// page reader feeds while it walks a result's block, and the text rules of both.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace kf {

// The most characters an abstract keeps.
inline constexpr std::size_t kMaxAbstractCharacters = 500;

// Classes as an engine's page marks them. A name that ends in "*" matches every class that
// begins with the rest ("content-right_*" matches "content-right_8Zs40").
struct SnippetRules {
    // An element with one of these classes holds the abstract, or a part of it: the parts after
    // the title, in page order, make the abstract.
    std::span<const std::string_view> abstractClasses;
    // An element with one of these classes holds the result's date, inside the abstract or not;
    // its text is the date only when it reads as one.
    std::span<const std::string_view> dateClasses;
    // Elements inside the abstract that are not part of it (address lines, source labels,
    // buttons).
    std::span<const std::string_view> skipClasses;
};

struct Snippet {
    Text abstract;
    Text date;
};

// Whether a class attribute holds one of the rules' names (see SnippetRules).
bool ClassListMatches(std::string_view classes, std::span<const std::string_view> names);

// Whether an inline style attribute hides its element ("display:none", blanks and case aside).
bool StyleHides(std::string_view style);

// Fed by a reader's walk over one result: start tags with the depth of the element (the number
// of open elements before it) and whether the page hides it (an inline `display:none`), text,
// and end tags with the depth left open. A hidden element and all inside it are passed over.
// Bounded memory whatever it is fed.
class SnippetCollector {
public:
    explicit SnippetCollector(const SnippetRules& rules);

    void Start(std::string_view name, std::optional<std::string_view> classes, std::size_t depth, bool pushed,
        bool hidden);
    void AddText(std::string_view text);
    void End(std::size_t depthLeft);
    // The abstract and the date (see MakeSnippet); the collector starts over.
    Snippet Take();
    void Reset();

private:
    const SnippetRules& rules_;
    std::optional<std::size_t> abstractDepth_;
    std::optional<std::size_t> dateDepth_;
    std::optional<std::size_t> skipDepth_;
    bool dateLeads_ = false; // the open date element stands at the abstract's start
    bool dateLedAbstract_ = false;
    std::string abstract_;
    std::string date_;
    std::string dateInAbstract_; // the date element's text while it stands in the abstract
};

// The abstract and the date from what a page showed: the abstract's markup text with entities
// decoded, blanks folded, controls left out, cut to kMaxAbstractCharacters; a date that leads it
// taken out of it. The date is the date element's text when that reads as a date, else the one
// that led the abstract; see ShownDate. `dateLedAbstract`: the date element stood at the
// abstract's start, and the separators after it are left out too.
Snippet MakeSnippet(
    std::string_view abstractMarkupText, std::string_view dateText, bool dateLedAbstract = false);

// A date as the page shows it: "2023-05-01" for an absolute one ("2023年5月1日", "2023-5-1",
// "2023/05/01", "2023.5.1", "May 1, 2023", "1 May 2023"), a relative one ("3天前", "2小时前",
// "昨天", "3 days ago") as shown; empty when the text is not a date. Blanks and dashes around it
// are left out.
Text ShownDate(std::string_view text);

// The date that leads a text, then separators ("-", "·", "—", blanks): the date as ShownDate
// gives it and the bytes it takes; empty and 0 when the text does not begin with a date.
struct LeadingDate {
    Text date;
    std::size_t length = 0;
};
LeadingDate DateAtStart(std::string_view text);

// At most `characters` characters of the program's text, cut on a character's boundary.
Text CutToCharacters(std::string_view text, std::size_t characters);

} // namespace kf
