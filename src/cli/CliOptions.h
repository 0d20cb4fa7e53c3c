// The command line of kestrelfind-cli: options, keywords, the site lookup and their checks.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/CliSearch.h"
#include "sites/SiteCatalogue.h"

namespace kf::cli {

// The choices of the window's result-count box.
inline constexpr int kMinCount = 10;
inline constexpr int kMaxCount = 100;
inline constexpr int kCountStep = 10;

// The site a text names, or why it names none (UTF-8, one line).
struct SiteMatch {
    const SiteEntry* site = nullptr;
    std::string error;
};

// A site by its number (1-93), its exact caption, or its domain (letter case ignored). A text that
// fits several entries names none; the error lists them.
SiteMatch FindSiteByText(std::string_view text);

// Why a UTF-8 keyword cannot become the program's text, or empty when it can: it must be
// well-formed UTF-8 without NUL, and every character must have a form in the program's text.
std::string KeywordProblem(std::string_view keyword);

enum class CliAction { Search, ListSites, Help, Version, UsageError };

struct CliCommand {
    CliAction action = CliAction::UsageError;
    bool json = false;
    bool verify = false; // --verify: a check of the engine is solved in kestrelfind-verify's window
    std::string error; // UsageError only: what is wrong, UTF-8, one line
    std::string keyword; // Search only: the keywords joined with one blank, UTF-8
    CliRequest request; // Search only: complete, ready for RunCliSearch
};

// Reads the arguments after the program name. Options may stand anywhere among the keywords;
// "--" ends them. The last of a repeated option counts.
CliCommand ParseCommandLine(std::span<const std::string> args);

} // namespace kf::cli
