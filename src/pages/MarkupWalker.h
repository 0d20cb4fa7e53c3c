// One forward pass over an HTML page in cp936, stepping by characters: text runs, start tags with
// their attributes and end tags handed to the reader that walks it. Comments, doctypes and the
// bodies of script, style, textarea and title are passed over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kf {

class MarkupWalker {
public:
    explicit MarkupWalker(std::string_view page);
    virtual ~MarkupWalker() = default;
    MarkupWalker(const MarkupWalker&) = delete;
    MarkupWalker& operator=(const MarkupWalker&) = delete;

    // Walks the whole page once; linear in its size whatever it holds.
    void Walk();

protected:
    // A run of text between markup, or a "<" that begins no markup.
    virtual void OnText(std::string_view text) = 0;
    // An attribute of the start tag being read, in the order written; its value as written
    // (entities not decoded), none when the attribute has no "=".
    virtual void OnAttribute(std::string_view name, std::optional<std::string_view> value) = 0;
    // A start tag read to its ">" (its attributes came before); its name in lower case, cut at
    // kMaxNameBytes. An unterminated tag at the page's end gives no call.
    virtual void OnStartTag(const std::string& name, bool selfClosing) = 0;
    virtual void OnEndTag(const std::string& name) = 0;

    std::string_view Page() const { return page_; }

public:
    static constexpr std::size_t kMaxNameBytes = 32;

    static bool IsVoidElement(std::string_view name);

private:
    std::size_t ReadMarkup(std::size_t at);
    std::string ReadName(std::size_t& i) const;
    bool ReadAttributes(std::size_t& i, bool& selfClosing);
    std::size_t SkipRawText(std::size_t from, std::string_view name) const;

    std::string_view page_;
};

// Whether a class attribute's list holds `wanted` as one of its classes.
bool ClassListHolds(std::string_view classes, std::string_view wanted);

} // namespace kf
