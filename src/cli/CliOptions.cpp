// Parsing and checking the command line of kestrelfind-cli.
#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/CliArguments.h"
#include "cli/Utf8.h"
#include "engines/EngineId.h"
#include "sites/Globals.h"
#include "sites/HostName.h"
#include "text/AsciiCase.h"
#include "text/Codepage.h"

namespace kf::cli {

namespace {

// Formats a catalogue entry as "number caption (domain)", the form used in ambiguity and
// suggestion lists.
std::string Describe(const SiteEntry& entry)
{
    return std::to_string(entry.number) + " " + std::string(entry.caption) + " (" + std::string(entry.domain)
        + ")";
}

// Slides a window of the needle's length across the haystack and compares each window ignoring
// ASCII case only, so bytes of other scripts must match exactly.
bool ContainsIgnoringAsciiCase(std::string_view haystack, std::string_view needle)
{
    if (needle.size() > haystack.size()) {
        return false;
    }
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (ascii::EqualsIgnoringCase(haystack.substr(i, needle.size()), needle)) {
            return true;
        }
    }
    return false;
}

// Only ASCII 0-9 count, so "+5", " 5", "-1" and "" are all rejected; this is what keeps signs and
// blanks out of ParseNumber.
bool AllDigits(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole non-negative decimal number, or nothing (signs, blanks and overflow included).
std::optional<std::int64_t> ParseNumber(std::string_view text)
{
    // std::from_chars accepts a leading '-' for a signed type, so the digits-only check is what
    // rejects negative numbers; leading zeros pass, "007" gives 7.
    if (!AllDigits(text)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    // A value beyond int64 such as "99999999999999999999" sets result_out_of_range and yields
    // nothing, so callers see overflow as an invalid number rather than a wrapped one.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string ListOf(const std::vector<const SiteEntry*>& entries)
{
    std::string list;
    for (const SiteEntry* entry : entries) {
        list += list.empty() ? "" : ", ";
        list += Describe(*entry);
    }
    return list;
}

// Only the action and error are set; warnings start empty, so a caller that has already gathered
// warnings must copy them over, as ParseCommandLine does for a failed site choice.
CliCommand UsageError(std::string error)
{
    CliCommand command;
    command.action = CliAction::UsageError;
    command.error = std::move(error);
    return command;
}

// Keywords are joined with single spaces: {"a", "b"} gives "a b". Two empty words give " ", which
// is not empty, so the missing-keyword check here passes and RunCli's blank-keyword check rejects
// it later.
std::string Join(const std::vector<std::string>& words)
{
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        joined += i == 0 ? "" : " ";
        joined += words[i];
    }
    return joined;
}

// User sites are numbered from kFirstUserSiteNumber by their position in the list, so the number
// depends on the order of the loaded list.
std::string DescribeUserSite(int index, const UserSite& site)
{
    return std::to_string(kFirstUserSiteNumber + index) + " " + site.caption + " (" + site.domain + ")";
}

CustomSite UserCustomSite(int index, const UserSite& site)
{
    return {kFirstUserSiteNumber + index, site.caption, site.domain};
}

// The user's site that `text` names by its caption or domain: its index, -1 for none, or the
// error when several fit.
int FindUserSite(std::string_view text, const std::vector<UserSite>& sites, std::string& error)
{
    // Captions must match exactly, domains ignoring ASCII case; every matching index is kept so
    // duplicates can be reported.
    std::vector<int> found;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (sites[i].caption == text || ascii::EqualsIgnoringCase(sites[i].domain, text)) {
            found.push_back(static_cast<int>(i));
        }
    }
    // With several matches the error is filled and -1 is returned; with exactly one, `error` is
    // left untouched.
    if (found.size() > 1) {
        std::string list;
        for (const int index : found) {
            list += (list.empty() ? "" : ", ")
                + DescribeUserSite(index, sites[static_cast<std::size_t>(index)]);
        }
        error = "site " + QuotedText(text) + " is ambiguous: " + list + "; choose one by its number";
    }
    return found.size() == 1 ? found.front() : -1;
}

// A site by the number --list-sites gives it: 1-93 the catalogue's, 94 on the user's.
SiteChoice ChooseByNumber(std::string_view text, const std::vector<UserSite>& userSites)
{
    // Numbers from 1 to SiteCount go to the catalogue; the rest are shifted by
    // kFirstUserSiteNumber into an index of the user's list. Zero, an overflowing number or one
    // past both ranges falls through to the error.
    const auto number = ParseNumber(text);
    if (number && *number >= 1 && *number <= SiteCount) {
        return {FindSite(static_cast<int>(*number)), std::nullopt, {}};
    }
    const std::int64_t index = number ? *number - kFirstUserSiteNumber : -1;
    if (index >= 0 && index < static_cast<std::int64_t>(userSites.size())) {
        const auto at = static_cast<std::size_t>(index);
        return {nullptr, UserCustomSite(static_cast<int>(index), userSites[at]), {}};
    }
    // The highest number offered assumes the user's numbers follow the catalogue's without a gap.
    const std::size_t last = SiteCount + userSites.size();
    return {nullptr, std::nullopt,
        "no site numbered " + QuotedText(text) + "; choose a number 1-" + std::to_string(last)
            + ", a caption, a domain or a host name (see --list-sites)"};
}

// The prefix the window makes for the site.
Text QueryPrefixOf(const SiteChoice& choice)
{
    // The choice must hold an entry or a custom site, since `custom` is dereferenced otherwise;
    // ParseCommandLine calls this only after checking that.
    SiteGlobals globals;
    SelectSite(
        globals, choice.entry != nullptr ? choice.entry->domain : std::string_view(choice.custom->domain));
    return globals.SiteQueryPrefix.Get();
}

// The proxy as curl's --proxy takes it: an address with one of curl's proxy schemes, or a bare
// host[:port] for an HTTP proxy; empty for none at all.
std::optional<std::string> ProxyAddress(std::string_view text)
{
    // Two kinds of no: an empty text gives an empty string, meaning no proxy, while nullopt means
    // the text is not a proxy address.
    if (text.empty()) {
        return std::string {};
    }
    // Only bytes 0x21 to 0x7E pass, so spaces, control characters and any non-ASCII host are
    // rejected.
    const bool printable = std::all_of(text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F; });
    if (!printable) {
        return std::nullopt;
    }
    const auto scheme = text.find("://");
    if (scheme == std::string_view::npos) {
        return "http://" + std::string(text);
    }
    static constexpr std::string_view kSchemes[]
        = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    const std::string_view name = text.substr(0, scheme);
    const bool known = std::any_of(std::begin(kSchemes), std::end(kSchemes),
        [name](std::string_view s) { return ascii::EqualsIgnoringCase(s, name); });
    if (!known || scheme + 3 == text.size() || text[scheme + 3] == '/') {
        return std::nullopt;
    }
    return std::string(text);
}

// A proxy address with its user name and password, if any, shown as "***": "http://***@host".
std::string WithoutUserInfo(std::string_view proxy)
{
    const auto scheme = proxy.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = std::min(proxy.find_first_of("/?#", start), proxy.size());
    const auto at = proxy.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < start) {
        return std::string(proxy);
    }
    return std::string(proxy.substr(0, start)) + "***" + std::string(proxy.substr(at));
}

// The options that shape the run and its output rather than the search: colour, quiet, --open,
// the time-out and the proxy. Returns why one is wrong, or empty.
std::string CheckRunOptions(const RawOptions& raw, CliCommand& command)
{
    // Colour names are compared ignoring ASCII case, so "ALWAYS" is accepted. Each check returns
    // at its first problem, leaving `command` partly filled; the caller then discards it.
    static constexpr std::pair<std::string_view, ColorMode> kColors[]
        = {{"auto", ColorMode::Auto}, {"always", ColorMode::Always}, {"never", ColorMode::Never}};
    const auto color = std::find_if(std::begin(kColors), std::end(kColors),
        [&raw](const auto& entry) { return ascii::EqualsIgnoringCase(entry.first, raw.color); });
    if (color == std::end(kColors)) {
        return "--color must be one of auto, always, never, not " + QuotedText(raw.color);
    }
    command.color = color->second;
    command.quiet = raw.quiet;
    const auto timeout = ParseNumber(raw.timeout);
    if (!timeout || *timeout < kMinTimeout || *timeout > kMaxTimeout) {
        return "--timeout must be a whole number of seconds from 1 to 600, not " + QuotedText(raw.timeout);
    }
    command.request.timeout = std::chrono::seconds(*timeout);
    if (raw.open) {
        const auto open = ParseNumber(*raw.open);
        // The upper bound is the request's count, so the count must already be in
        // `command.request` before this runs.
        if (!open || *open < 1 || *open > command.request.count) {
            return "--open must be a result number from 1 to " + std::to_string(command.request.count)
                + ", not " + QuotedText(*raw.open);
        }
        command.open = static_cast<int>(*open);
    }
    if (raw.proxy) {
        // No proxy host begins with "-": that is the next option, and the proxy was left out.
        if (raw.proxy->starts_with("-")) {
            return "option '--proxy' needs a value";
        }
        command.request.proxy = ProxyAddress(*raw.proxy);
        if (!command.request.proxy) {
            return "--proxy must be a proxy address such as http://HOST:PORT, https://HOST:PORT or "
                   "socks5h://HOST:PORT, not "
                + QuotedText(WithoutUserInfo(*raw.proxy));
        }
    }
    return {};
}

// --list-sites: the catalogue and the user's sites, read now.
CliCommand ListSitesCommand(
    const RawOptions& raw, CliCommand command, const std::function<UserSiteList()>& loadUserSites)
{
    // The user's sites are loaded only for this action or when a site is not in the catalogue, and
    // their load warnings travel with the command.
    if (!raw.keywords.empty()) {
        return UsageError("--list-sites takes no KEYWORD");
    }
    command.action = CliAction::ListSites;
    const UserSiteList userSites = loadUserSites();
    command.userSites = userSites.Sites();
    command.warnings = userSites.warnings();
    return command;
}

} // namespace

std::optional<EngineId> EngineFromTypedName(std::string_view name)
{
    // ASCII engine names are tried first, ignoring case; a name that is not valid UTF-8 gets
    // nothing, without a look at the captions.
    for (const EngineId engine : AllEngines) {
        if (ascii::EqualsIgnoringCase(EngineName(engine), name)) {
            return engine;
        }
    }
    // The window's captions, typed in UTF-8.
    return IsValidUtf8(name) ? EngineFromCaption(Cp936(name)) : std::nullopt;
}

// Tried in order: a number, the catalogue by caption or domain, the user's sites, then a host
// name. An ambiguous catalogue match stops the search, so a user's site cannot resolve it.
SiteChoice ChooseSite(std::string_view text, const std::vector<UserSite>& userSites)
{
    if (AllDigits(text)) {
        return ChooseByNumber(text, userSites);
    }
    const SiteMatch catalogue = FindSiteByText(text);
    // An ambiguous match carries a null site together with its error, which is what
    // ParseCommandLine reports.
    if (catalogue.site != nullptr || catalogue.ambiguous) {
        return {catalogue.site, std::nullopt, catalogue.error};
    }
    std::string error;
    if (const int index = FindUserSite(text, userSites, error); index >= 0) {
        return {nullptr, UserCustomSite(index, userSites[static_cast<std::size_t>(index)]), {}};
    }
    if (!error.empty()) {
        return {nullptr, std::nullopt, error};
    }
    const HostCheck host = SiteHostFromText(text);
    if (host.problem == HostProblem::None) {
        // An address of a listed site is that site.
        if (const SiteMatch listed = FindSiteByText(host.domain);
            listed.site != nullptr || listed.ambiguous) {
            return {listed.site, std::nullopt, listed.error};
        }
        if (const int index = FindUserSite(host.domain, userSites, error); index >= 0) {
            return {nullptr, UserCustomSite(index, userSites[static_cast<std::size_t>(index)]), {}};
        }
        // A host in neither list becomes an unnumbered custom site. Since its entry is null,
        // ParseCommandLine's first pass with no user sites always triggers a second pass, letting
        // a user's site with that domain take precedence.
        return {nullptr, CustomSite {std::nullopt, HostForDisplay(host.domain), host.domain}, {}};
    }
    // A text that looks like an address is told why it is none; a word gets the catalogue's hints.
    if (text.find_first_of(".:/") != std::string_view::npos) {
        return {nullptr, std::nullopt,
            "site " + QuotedText(text)
                + " is neither a listed site nor a host name: " + std::string(HostProblemText(host.problem))};
    }
    // Catalogue suggestions are kept as they are; without user sites the catalogue's own range is
    // already complete.
    if (catalogue.hinted || userSites.empty()) {
        return {nullptr, std::nullopt, catalogue.error};
    }
    // The user's sites are numbered on after the catalogue's.
    return {nullptr, std::nullopt,
        "unknown site " + QuotedText(text) + "; choose a number 1-"
            + std::to_string(SiteCount + userSites.size())
            + ", a caption, a domain or a host name (see --list-sites)"};
}

UserSiteList LoadDefaultUserSites()
{
    return UserSiteList::Load(UserSitesPath());
}

// The fields set here are, in order, the site, the error, whether the text was ambiguous and
// whether suggestions were given; ChooseSite reads the last two.
SiteMatch FindSiteByText(std::string_view text)
{
    const auto catalogue = SiteCatalogue();
    const std::string choose
        = "choose a number 1-" + std::to_string(SiteCount) + ", a caption or a domain (see --list-sites)";
    if (AllDigits(text)) {
        // A number above SiteCount, or one too large to parse, gives the "no site numbered" error.
        const auto number = ParseNumber(text);
        const SiteEntry* entry
            = number && *number <= SiteCount ? FindSite(static_cast<int>(*number)) : nullptr;
        if (entry == nullptr) {
            return {nullptr, "no site numbered " + QuotedText(text) + "; " + choose};
        }
        return {entry, {}};
    }
    std::vector<const SiteEntry*> found;
    for (const SiteEntry& entry : catalogue) {
        if (entry.caption == text || ascii::EqualsIgnoringCase(entry.domain, text)) {
            found.push_back(&entry);
        }
    }
    if (found.size() == 1) {
        return {found.front(), {}};
    }
    if (found.size() > 1) {
        return {nullptr,
            "site " + QuotedText(text) + " is ambiguous: " + ListOf(found) + "; choose one by its number",
            true};
    }
    // Nothing fits exactly: name the entries whose caption or domain holds the text, if a few do.
    constexpr std::size_t maxSuggestions = 8;
    // `found` is empty here, since any exact match has already returned. An empty text skips
    // suggestions because every entry would contain it.
    if (!text.empty()) {
        for (const SiteEntry& entry : catalogue) {
            if (ContainsIgnoringAsciiCase(entry.caption, text)
                || ContainsIgnoringAsciiCase(entry.domain, text)) {
                found.push_back(&entry);
            }
        }
    }
    // One to eight partial matches are offered as suggestions; more than eight fall back to the
    // general hint.
    if (!found.empty() && found.size() <= maxSuggestions) {
        return {nullptr, "unknown site " + QuotedText(text) + "; did you mean " + ListOf(found) + "?", false,
            true};
    }
    return {nullptr, "unknown site " + QuotedText(text) + "; " + choose};
}

std::string KeywordProblem(std::string_view keyword)
{
    // NUL is valid UTF-8, so it is tested first to get its own message.
    if (keyword.find('\0') != std::string_view::npos) {
        return "the keyword holds a NUL character";
    }
    if (!IsValidUtf8(keyword)) {
        return "the keyword is not valid UTF-8 text";
    }
    // Every well-formed character has a form in the program's text (GB18030 covers them all).
    return {};
}

// The order of the checks decides which error wins: syntax, --json with --csv, help, version,
// list, site, keyword, site choice, count, page, keyword text, engine, then the run options.
// "--help --json --csv" therefore fails, while "--help" alone with no site succeeds.
CliCommand ParseCommandLine(
    std::span<const std::string> args, const std::function<UserSiteList()>& loadUserSites)
{
    RawOptions raw;
    if (std::string error = ReadArguments(args, raw); !error.empty()) {
        return UsageError(std::move(error));
    }
    CliCommand command;
    command.json = raw.json;
    command.csv = raw.csv;
    command.longForm = raw.longForm;
    if (raw.json && raw.csv) {
        return UsageError("--json and --csv cannot be used together");
    }
    command.verify = raw.verify;
    if (raw.help) {
        command.action = CliAction::Help;
        return command;
    }
    if (raw.version) {
        command.action = CliAction::Version;
        return command;
    }
    if (raw.listSites) {
        return ListSitesCommand(raw, std::move(command), loadUserSites);
    }

    if (!raw.site) {
        return UsageError("missing --site: " + std::string("choose a number 1-") + std::to_string(SiteCount)
            + ", a caption or a domain (see --list-sites)");
    }
    const std::string keyword = Join(raw.keywords);
    if (keyword.empty()) {
        return UsageError("missing KEYWORD");
    }
    // The first pass passes no user sites so the user's file is read only when the catalogue has
    // no entry.
    SiteChoice choice = ChooseSite(*raw.site, {});
    if (choice.entry == nullptr) {
        // Not the catalogue's: the user's sites are read only now.
        const UserSiteList userSites = loadUserSites();
        command.warnings = userSites.warnings();
        choice = ChooseSite(*raw.site, userSites.Sites());
    }
    if (choice.entry == nullptr && !choice.custom) {
        // The warnings from loading the user's sites are kept with the error so they are still
        // printed.
        CliCommand error = UsageError(choice.error);
        error.warnings = std::move(command.warnings);
        return error;
    }
    const auto count = ParseNumber(raw.count);
    // The count must lie in kMinCount..kMaxCount and be a multiple of kCountStep.
    if (!count || *count < kMinCount || *count > kMaxCount || *count % kCountStep != 0) {
        return UsageError("--count must be one of 10, 20, ..., 100, not " + QuotedText(raw.count));
    }
    // The engine's offset is page * count, so the page is bounded by what keeps that in 32 bits.
    const std::int64_t maxPage = INT32_MAX / *count;
    const auto page = ParseNumber(raw.page);
    if (!page || *page > maxPage) {
        return UsageError("--page must be a whole number from 0 to " + std::to_string(maxPage)
            + " with --count " + std::to_string(*count) + ", not " + QuotedText(raw.page));
    }
    if (std::string problem = KeywordProblem(keyword); !problem.empty()) {
        return UsageError(std::move(problem));
    }
    const std::optional<EngineId> engine = EngineFromTypedName(raw.engine);
    if (!engine) {
        return UsageError("--engine must be one of baidu, bing, sogou, not " + QuotedText(raw.engine));
    }

    command.action = CliAction::Search;
    command.keyword = keyword;
    CliRequest& request = command.request;
    request.site = choice.entry;
    request.custom = choice.custom;
    request.queryPrefix = QueryPrefixOf(choice);
    // The request holds the keyword converted with Cp936, while command.keyword keeps the UTF-8
    // text as typed.
    request.keyword = Cp936(keyword);
    request.count = static_cast<int>(*count);
    request.page = static_cast<std::int32_t>(*page);
    request.quick = raw.quick;
    request.cookieJar = raw.cookies;
    request.engine = *engine;
    // Run after request.count is set, because the --open bound is checked against it.
    if (std::string problem = CheckRunOptions(raw, command); !problem.empty()) {
        return UsageError(std::move(problem));
    }
    return command;
}

} // namespace kf::cli
