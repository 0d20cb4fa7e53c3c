// The decisions of kestrelfind-verify, without its window.
#include "verify/VerifyCore.h"

#include <algorithm>
#include <cctype>

#include "engines/Engine.h"
#include "http/Conversions.h"
#include "http/CoolDown.h"
#include "http/EngineIdentity.h"
#include "http/PublicSuffix.h"
#include "http/WebAddress.h"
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
    if (EngineDomainOfAddress(command.address).empty()) {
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
    // The check is the engine's own: an address of another domain is never opened.
    if (EngineDomainOfAddress(command.address) != EngineDomainOfAddress(command.engine)) {
        command.refusal = "the check's address '" + std::string(PrintableAscii(command.address))
            + "' is not on the engine's domain " + EngineDomainOfAddress(command.engine);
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
    const std::optional<WebAddress> parsed = ParseWebAddress(address);
    return parsed && !parsed->userInfo ? EngineDomainOfHost(parsed->host) : std::string {};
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
    const std::optional<WebAddress> parsed = ParseWebAddress(address);
    return parsed && !parsed->userInfo ? parsed->Origin() : std::string {};
}

CheckNavigation ClassifyNavigation(
    std::string_view address, std::string_view checkAddress, std::string_view engineAddress)
{
    const std::optional<WebAddress> page = ParseWebAddress(address);
    if (!page || page->userInfo) {
        return CheckNavigation::Elsewhere;
    }
    const std::optional<WebAddress> check = ParseWebAddress(checkAddress);
    const std::optional<WebAddress> engine = ParseWebAddress(engineAddress);
    const bool checkOrigin = check && SameOrigin(*page, *check);
    const bool engineOrigin = engine && SameOrigin(*page, *engine);
    // A check shown in place of the results is at one of the engine's search pages: there the
    // page's text, not its address, tells the check.
    const bool inPlace = checkOrigin && engineOrigin && IsEngineSearchPage(checkAddress);
    const bool checkPath = IsCheckAddressOfAnyEngine(address, engineAddress)
        || (checkOrigin && page->path == check->path && !inPlace);
    if (engineOrigin && !checkPath) {
        return CheckNavigation::EnginePage;
    }
    if (checkPath || checkOrigin) {
        return CheckNavigation::CheckPage;
    }
    return CheckNavigation::Elsewhere;
}

bool PageHoldsCheck(std::string_view html, std::string_view engineAddress)
{
    const Text page = Utf8ToGbk(html);
    for (const EngineId engine : PausedEngines(engineAddress)) {
        if (Engine(engine).readPage(page).holdsVerificationMarker) {
            return true;
        }
    }
    return false;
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
