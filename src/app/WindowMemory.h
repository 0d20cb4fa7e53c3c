// What the window keeps across starts: the person's choices (window.conf) and the keywords
// searched (the keyword history). Both are small files read with a bound.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

// The window's choices as the settings file keeps them.
struct WindowChoices {
    int site = 0; // a catalogue site, 1..93; 0: none
    std::string userSite; // the domain of a site of 我的站点; empty: none
    int countIndex = 0; // 结果数量's index: 0 for 10 ... 9 for 100
    bool quick = false; // 开启秒搜索
    std::optional<int> engine; // the engine's index in AllEngines; none: not kept yet
    bool operator==(const WindowChoices&) const = default;
};

// `$XDG_CONFIG_HOME/kestrelfind/window.conf` (else ~/.config/kestrelfind/window.conf); empty when
// neither is known.
std::filesystem::path WindowSettingsPath();

// Above anything WindowChoicesText writes (a host name is at most 253 bytes).
inline constexpr std::size_t kMaxWindowSettingsBytes = 4096;

// The lines "site=N" or "user-site=DOMAIN", "count=N" (10 ... 100), "quick=0|1" and
// "engine=NAME", each ending in a line feed.
std::string WindowChoicesText(const WindowChoices& choices);
// Reads those lines; a line that is not one of them, or holds no value in range, is left out.
WindowChoices ParseWindowChoices(std::string_view text);

// A small file of the window's: read once, then written whole with ReplaceFileWith. A file that
// is there but cannot be read (no permission, not a regular file, too big) is ignored with one
// warning on stderr and never written over.
class WindowFile {
public:
    WindowFile(std::filesystem::path path, std::size_t maxBytes);

    const std::string& text() const { return text_; } // empty when missing or unreadable
    bool writable() const { return writable_; }
    // Replaces the file with `text`; false, doing nothing, when it may not be written or could not.
    bool Write(std::string_view text) const;

private:
    std::filesystem::path path_;
    std::string text_;
    bool writable_ = true;
};

// The keyword history: `$XDG_STATE_HOME/kestrelfind/keywords` (else
// ~/.local/state/kestrelfind/keywords); one keyword a line, newest first.
std::filesystem::path KeywordHistoryPath();

inline constexpr std::size_t kMaxKeywords = 50;
// A longer keyword is searched but not kept.
inline constexpr std::size_t kMaxKeptKeywordBytes = 1024;
// Above any history the program writes: kMaxKeywords lines of kMaxKeptKeywordBytes.
inline constexpr std::size_t kMaxKeywordFileBytes = kMaxKeywords * (kMaxKeptKeywordBytes + 1);

// The keywords of a history file's text: blank lines and repeats left out, at most kMaxKeywords.
std::vector<std::string> ParseKeywords(std::string_view text);
std::string KeywordsText(const std::vector<std::string>& keywords);
// `keywords` with `keyword` first and not again after it, kept to kMaxKeywords. A keyword of
// nothing but blanks, or one longer than kMaxKeptKeywordBytes, leaves the list as it is; line
// breaks in it become blanks.
std::vector<std::string> WithKeyword(std::vector<std::string> keywords, std::string keyword);

} // namespace kf
