// The command line of kestrelfind-cli: options, keywords, the site lookup and their checks.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliSearch.h"
#include "sites/SiteCatalogue.h"
#include "sites/UserSites.h"

namespace kf::cli {

// The choices of the window's result-count box.
inline constexpr int kMinCount = 10;
inline constexpr int kMaxCount = 100;
inline constexpr int kCountStep = 10;

// The site a text names, or why it names none (UTF-8, one line).
struct SiteMatch {
    const SiteEntry* site = nullptr;
    std::string error;
    bool ambiguous = false; // several entries fit the text
    bool hinted = false; // the error names the entries that hold the text
};

// A site by its number (1-93), its exact caption, or its domain (letter case ignored). A text that
// fits several entries names none; the error lists them.
SiteMatch FindSiteByText(std::string_view text);

// What -s names: a catalogue site (its number, caption or domain), one of the user's sites (its
// number from 94, caption or domain), or any other host name or http(s) address, reduced to its
// host. A host of a catalogue or user's site is that site. `custom` or `entry` is set, else
// `error` says why the text names no site.
struct SiteChoice {
    const SiteEntry* entry = nullptr;
    std::optional<CustomSite> custom;
    std::string error;
};
SiteChoice ChooseSite(std::string_view text, const std::vector<UserSite>& userSites);

// Why a UTF-8 keyword cannot become the program's text, or empty when it can: it must be
// well-formed UTF-8 without NUL, and every character must have a form in the program's text.
std::string KeywordProblem(std::string_view keyword);

// The engine a name as people type it names: baidu, bing or sogou in any letter case, or the
// window's caption (百度, 必应, 搜狗) in UTF-8; none for any other text.
std::optional<EngineId> EngineFromTypedName(std::string_view name);

// --timeout: the seconds each request may take.
inline constexpr int kMinTimeout = 1;
inline constexpr int kMaxTimeout = 600;

enum class CliAction { Search, ListSites, Help, Version, UsageError };

// --color: auto colours when stdout is a terminal and NO_COLOR is unset or empty.
enum class ColorMode { Auto, Always, Never };

struct CliCommand {
    CliAction action = CliAction::UsageError;
    bool json = false;
    bool csv = false; // --csv: the rows as CSV on stdout (Search only)
    bool longForm = false; // --long: each listed row's date, abstract and share code under it
    bool verify = false; // --verify: a check of the engine is solved in kestrelfind-verify's window
    ColorMode color = ColorMode::Auto; // Search only
    bool quiet = false; // --quiet: no progress and no count line
    std::optional<int> open; // --open: the result to open after the listing, 1 on
    std::string error; // UsageError only: what is wrong, UTF-8, one line
    std::string keyword; // Search only: the keywords joined with one blank, UTF-8
    CliRequest request; // Search only: complete, ready for RunCliSearch
    std::vector<UserSite> userSites; // ListSites only: the user's sites, listed after the catalogue
    std::vector<std::string> warnings; // lines of the user's sites file that were skipped, UTF-8
};

// The user's sites as the window has them: the file at UserSitesPath().
UserSiteList LoadDefaultUserSites();

// Reads the arguments after the program name. Options may stand anywhere among the keywords;
// "--" ends them. The last of a repeated option counts. The user's sites are loaded only when the
// command needs them: for --list-sites and for a -s that names no catalogue site.
CliCommand ParseCommandLine(std::span<const std::string> args,
    const std::function<UserSiteList()>& loadUserSites = LoadDefaultUserSites);

} // namespace kf::cli
