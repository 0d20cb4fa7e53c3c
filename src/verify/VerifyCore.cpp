// The decisions of kestrelfind-verify, without its window.
#include "verify/VerifyCore.h"

#include <algorithm>
#include <cctype>

#include "engines/Engine.h"
#include "http/CoolDown.h"
#include "http/EngineIdentity.h"
#include "http/PublicSuffix.h"
#include "search/SearchCore.h"
#include "sites/SiteCatalogue.h"

namespace kf::verify {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool IsHttpAddress(std::string_view address)
{
    const std::string scheme = Lower(address.substr(0, address.find("://")));
    return address.find("://") != std::string_view::npos && (scheme == "http" || scheme == "https");
}

} // namespace

std::string VerifyUsage()
{
    return "usage: kestrelfind-verify [--cookies FILE] [--engine ENGINE] ADDRESS\n"
           "Opens the search engine's check at ADDRESS in a window. The check is passed once a page\n"
           "of the engine's host (ENGINE's, else the engine the searches use) has arrived; then the\n"
           "cookies the engine set go into the cookie jar (FILE, else the jar the searches use) and\n"
           "the pause after the check ends. Links to other hosts open in the web browser.\n"
           "Exit status: 0 passed, 1 closed before, 2 no window could be shown or the jar could not\n"
           "be used.\n";
}

VerifyCommand ParseVerifyArguments(const std::vector<std::string>& args)
{
    VerifyCommand command;
    std::vector<std::string> addresses;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            command.help = true;
        } else if (!optionsEnded && arg == "--cookies") {
            if (i + 1 >= args.size()) {
                command.error = "option '--cookies' needs a value";
                return command;
            }
            command.jar = args[++i];
        } else if (!optionsEnded && arg.rfind("--cookies=", 0) == 0) {
            command.jar = arg.substr(10);
        } else if (!optionsEnded && arg == "--engine") {
            if (i + 1 >= args.size()) {
                command.error = "option '--engine' needs a value";
                return command;
            }
            command.engine = args[++i];
        } else if (!optionsEnded && arg.rfind("--engine=", 0) == 0) {
            command.engine = arg.substr(9);
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            command.error = "unknown option '" + std::string(PrintableAscii(arg)) + "'";
            return command;
        } else {
            addresses.push_back(arg);
        }
    }
    if (command.help) {
        return command;
    }
    if (addresses.size() != 1) {
        command.error = addresses.empty() ? "no address given" : "more than one address given";
        return command;
    }
    command.address = addresses.front();
    if (!IsHttpAddress(command.address) || EngineDomainOfAddress(command.address).empty()) {
        command.error = "not an http(s) address: '" + std::string(PrintableAscii(command.address)) + "'";
        return command;
    }
    if (command.engine.empty()) {
        command.engine = EngineAddress();
    }
    if (OriginOf(command.engine).empty()) {
        command.error
            = "not an http(s) engine address: '" + std::string(PrintableAscii(command.engine)) + "'";
        return command;
    }
    if (command.jar.empty()) {
        command.jar = DefaultCookieJarPath();
        if (command.jar.empty()) {
            command.error = "no cookie jar known (set HOME or use --cookies FILE)";
        }
    }
    return command;
}

std::string EngineDomainOfHost(std::string_view host)
{
    return RegistrableDomain(host);
}

std::string EngineDomainOfAddress(std::string_view address)
{
    if (!IsHttpAddress(address)) {
        return {};
    }
    const std::optional<CookieTarget> target = CookieTargetOf(address);
    return target ? EngineDomainOfHost(target->host) : std::string {};
}

bool BelongsToEngineDomain(const JarCookie& cookie, std::string_view engineDomain)
{
    if (engineDomain.empty()) {
        return false;
    }
    const std::string domain = Lower(cookie.domain);
    return domain == engineDomain
        || (domain.size() > engineDomain.size() && domain.ends_with(engineDomain)
            && domain[domain.size() - engineDomain.size() - 1] == '.');
}

std::vector<JarCookie> EngineCookies(const std::vector<JarCookie>& jar, std::string_view engineDomain)
{
    std::vector<JarCookie> cookies;
    std::copy_if(jar.begin(), jar.end(), std::back_inserter(cookies),
        [&](const JarCookie& cookie) { return BelongsToEngineDomain(cookie, engineDomain); });
    return cookies;
}

std::string OriginOf(std::string_view address)
{
    const std::optional<CookieTarget> target
        = IsHttpAddress(address) ? CookieTargetOf(address) : std::nullopt;
    if (!target) {
        return {};
    }
    const std::string_view rest = address.substr(address.find("://") + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string port = target->secure ? "443" : "80";
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)
        && colon + 1 < authority.size()) {
        port = std::string(authority.substr(colon + 1));
    }
    return (target->secure ? "https://" : "http://") + target->host + ":" + port;
}

CheckNavigation ClassifyNavigation(
    std::string_view address, std::string_view checkAddress, std::string_view engineAddress, bool checkShown)
{
    const std::string origin = OriginOf(address);
    if (origin.empty()) {
        return CheckNavigation::Elsewhere;
    }
    const std::string checkOrigin = OriginOf(checkAddress);
    const auto pathOf = [](std::string_view text) {
        const std::optional<CookieTarget> target = CookieTargetOf(text);
        return target ? target->path : std::string();
    };
    // On a host the check shares with the searches, its own page stays part of the check.
    const bool checkPath = IsCheckAddressOfAnyEngine(address)
        || (origin == checkOrigin && pathOf(address) == pathOf(checkAddress));
    const bool engineOrigin = origin == OriginOf(engineAddress);
    // A check shown in place of the results is ended by the search page that follows it.
    const bool inPlace = checkOrigin == OriginOf(engineAddress) && IsEngineSearchPage(checkAddress);
    if (engineOrigin && (!checkPath || (inPlace && checkShown && !IsCheckAddressOfAnyEngine(address)))) {
        return CheckNavigation::EnginePage;
    }
    if (checkPath || origin == checkOrigin) {
        return CheckNavigation::CheckPage;
    }
    return CheckNavigation::Elsewhere;
}

void CookieChanges::Added(JarCookie cookie)
{
    changes_.push_back({std::move(cookie), false});
}

void CookieChanges::Removed(JarCookie cookie)
{
    changes_.push_back({std::move(cookie), true});
}

std::vector<JarCookie> CookieChanges::ForEngineDomain(std::string_view engineDomain, std::int64_t now) const
{
    std::vector<JarCookie> cookies;
    for (const Change& change : changes_) {
        if (!BelongsToEngineDomain(change.cookie, engineDomain)) {
            continue;
        }
        JarCookie cookie = change.cookie;
        cookie.domain = Lower(cookie.domain);
        if (change.removed) {
            cookie.expires = 1; // long past: removes its match
        } else if (cookie.expires == 0) {
            // A cookie of the browser's session would end with this process, before the search
            // that the check was solved for could send it: it is kept for a day instead.
            cookie.expires = now + kCheckSessionSeconds;
        }
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

void CookieChanges::ApplyTo(
    std::vector<JarCookie>& cookies, std::string_view engineDomain, std::int64_t now) const
{
    for (JarCookie& cookie : ForEngineDomain(engineDomain, now)) {
        MergeCookie(cookies, std::move(cookie), now);
    }
}

bool SaveCheckCookies(const std::filesystem::path& jar, const CookieChanges& changes,
    std::string_view engineDomain, std::int64_t now, std::string& error, std::string_view engineAddress)
{
    if (!SaveCookieChanges(jar, changes.ForEngineDomain(engineDomain, now), now, error)) {
        return false;
    }
    for (const EngineId engine : PausedEngines(engineAddress)) {
        LiftCoolDown(jar, Engine(engine).coolDownSuffix);
    }
    return true;
}

std::vector<EngineId> PausedEngines(std::string_view engineAddress)
{
    std::vector<EngineId> engines;
    const std::string origin = OriginOf(engineAddress);
    for (const EngineId engine : AllEngines) {
        if (!origin.empty() && OriginOf(EngineBaseAddress(engine)) == origin) {
            engines.push_back(engine);
        }
    }
    if (engines.empty()) {
        engines.push_back(EngineId::Baidu);
    }
    return engines;
}

} // namespace kf::verify
