// The walk over a page's markup that the page readers share.
#include "pages/MarkupWalker.h"

#include <algorithm>
#include <array>

#include "pages/HtmlText.h"

namespace kf {

namespace {

using html::CharacterLength;
using html::EqualsIgnoringAsciiCase;
using html::IsHtmlSpace;
using html::LowerAscii;

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Digits count as name characters so that names like "h3" read whole; a hyphen or colon ends the
// name.
bool IsNameCharacter(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

// Called with the lower-cased name from ReadName. The body of these elements is skipped up to the
// matching end tag, so markup inside a script is never reported.
bool IsRawTextElement(std::string_view name)
{
    return name == "script" || name == "style" || name == "textarea" || name == "title";
}

} // namespace

// Exact comparison, so the caller passes a lower-case name, as ReadName gives.
bool MarkupWalker::IsVoidElement(std::string_view name)
{
    static constexpr std::array<std::string_view, 14> names = {"area", "base", "br", "col", "embed", "hr",
        "img", "input", "link", "meta", "param", "source", "track", "wbr"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Splits on HTML white space and compares each class byte for byte, in exact case. For example,
// "c-container  result" holds "result" but not "Result". An empty `wanted` never matches, because
// only non-empty classes are compared.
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

MarkupWalker::MarkupWalker(std::string_view page)
    : page_(page)
{
}

void MarkupWalker::Walk()
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(page_.data());
    const std::size_t size = page_.size();
    std::size_t i = 0;
    // Every ReadMarkup path returns a position past `at`, so the loop always moves forward.
    while (i < size) {
        // Text up to the next "<" that begins a character.
        const std::size_t textStart = i;
        // A trail byte is never 0x3C, so stepping by characters finds every "<" the page holds;
        // the step only keeps the run whole.
        while (i < size && bytes[i] != '<') {
            i += CharacterLength(page_, i);
        }
        if (i > textStart) {
            OnText(page_.substr(textStart, std::min(i, size) - textStart));
        }
        if (i < size) {
            i = ReadMarkup(i);
        }
    }
}

std::size_t MarkupWalker::ReadMarkup(std::size_t at)
{
    const std::string_view rest = page_.substr(at);
    // This is tested before the "<!" case, which would end the comment at its first ">". Searching
    // from at + 4 keeps "<!-->" from closing on its own dashes. An unterminated comment runs to
    // the end of the page.
    if (rest.substr(0, 4) == "<!--") {
        const std::size_t end = page_.find("-->", at + 4);
        return end == std::string_view::npos ? page_.size() : end + 3;
    }
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
        const std::size_t end = page_.find('>', at + 2);
        return end == std::string_view::npos ? page_.size() : end + 1;
    }
    // Anything between the name and ">" is ignored. OnEndTag is called even when no ">" follows.
    if (rest.size() >= 3 && rest[1] == '/' && IsAsciiLetter(rest[2])) {
        std::size_t i = at + 2;
        const std::string name = ReadName(i);
        const std::size_t end = page_.find('>', i);
        OnEndTag(name);
        return end == std::string_view::npos ? page_.size() : end + 1;
    }
    if (rest.size() >= 2 && IsAsciiLetter(rest[1])) {
        std::size_t i = at + 1;
        const std::string name = ReadName(i);
        bool selfClosing = false;
        // On failure OnStartTag is not called, but OnAttribute may already have been called for
        // the attributes read so far.
        if (!ReadAttributes(i, selfClosing)) {
            return page_.size(); // an unterminated tag ends the page
        }
        OnStartTag(name, selfClosing);
        if (IsRawTextElement(name) && !selfClosing) {
            // Returns the position of the closing "</name", so the next ReadMarkup reports its end
            // tag.
            return SkipRawText(i, name);
        }
        return i;
    }
    // A "<" that begins no markup is text.
    OnText(rest.substr(0, 1));
    return at + 1;
}

// Every name character is consumed, but only the first kMaxNameBytes are kept, lower-cased.
std::string MarkupWalker::ReadName(std::size_t& i) const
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

bool MarkupWalker::ReadAttributes(std::size_t& i, bool& selfClosing)
{
    const std::size_t size = page_.size();
    while (true) {
        bool slash = false;
        while (i < size && (IsHtmlSpace(page_[i]) || page_[i] == '/')) {
            // Only a "/" directly before ">" makes the tag self-closing. "<br/>" is self-closing,
            // but in "<br / >" the blank after the slash clears the flag.
            slash = page_[i] == '/';
            ++i;
        }
        if (i >= size) {
            return false;
        }
        if (page_[i] == '>') {
            selfClosing = slash;
            ++i;
            return true;
        }
        const std::size_t nameStart = i;
        while (i < size && !IsHtmlSpace(page_[i]) && page_[i] != '=' && page_[i] != '>' && page_[i] != '/') {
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
        // An unquoted value stops only at white space or ">", so in "<a href=x/>" the value is
        // "x/" and the tag is not self-closing.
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
                // An unclosed quote makes the whole tag unterminated, which ends the walk.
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
        // An attribute with no "=" gets no value, and `i` stays at the end of its name.
        OnAttribute(name, value);
    }
}

std::size_t MarkupWalker::SkipRawText(std::size_t from, std::string_view name) const
{
    // A byte search is enough here, since neither "<" nor "/" can be a trail byte. "</SCRIPT"
    // matches in any case, but "</scripts" does not match "script". Without a match the rest of
    // the page is skipped and no end tag is reported.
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

} // namespace kf
