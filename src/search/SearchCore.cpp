// The search core: one run from the query to its rows and outcome, through the entry of the
// engine the query names; the page stage and the rows stage live in PageFetch and RowResolution.
#include "search/SearchCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "engines/Baidu.h"
#include "engines/Engine.h"
#include "http/Conversions.h"
#include "http/CookieJar.h"
#include "http/CoolDown.h"
#include "http/EngineIdentity.h"
#include "http/Exchange.h"
#include "search/PageFetch.h"
#include "search/RowFacts.h"
#include "search/RowResolution.h"
#include "search/SearchTexts.h"
#include "text/AsciiCase.h"
#include "text/Codepage.h"
#include "text/TextOps.h"

namespace kf {

namespace {

// The count as a number of rows; anything that is no number in range gives 0.
std::int64_t CountFromText(std::string_view text)
{
    const double value = std::trunc(ToNumber(text));
    if (!(value >= 0.0 && value <= 1.0e6)) {
        return 0;
    }
    return static_cast<std::int64_t>(value);
}

// What a run asks of its engine.
struct RunPlan {
    const EngineEntry& engine;
    EngineQuery query;
    std::int64_t offset = 0; // of the first result asked for, from 0
    std::int64_t count = 0; // results asked for
    Text home; // the engine's home page, also the Referer of its pages
    // Whether an address leads to the engine's check, on the engine's own hosts.
    CheckAddressTest isCheck;
};

RunPlan PlanFor(const SearchQuery& query, const SearchOptions& options)
{
    RunPlan plan {Engine(query.engine), {}, 0, 0, {}, {}};
    Text base = options.engineAddresses[static_cast<std::size_t>(query.engine)];
    if (base.empty()) {
        base = plan.engine.addressInPrefix ? Text(query.prefix) : EngineBaseAddress(query.engine);
    }
    plan.query.base = BaseOfAddress(base);
    plan.query.prefix = query.prefix;
    plan.query.keyword = IsBlankKeyword(query.keyword) ? Text {} : query.keyword;
    plan.query.siteQuery = SitePartOfPrefix(query.prefix) + plan.query.keyword;
    plan.query.countText = query.resultCountText;
    // The page's first result is the counter times the count.
    plan.count = CountFromText(query.resultCountText);
    plan.offset = std::int64_t {query.page} * plan.count;
    plan.home = plan.query.base + "/";
    plan.isCheck = [&engine = plan.engine, base = plan.query.base](
                       std::string_view address) { return IsEngineCheckAddress(engine, address, base); };
    return plan;
}

// The results one page request asks for, from `offset` on: the engine's page size at most.
int PageCount(const RunPlan& plan, std::int64_t asked)
{
    const std::int64_t left = std::max<std::int64_t>(plan.count - asked, 0);
    const std::int64_t size
        = plan.engine.pageSize > 0 ? std::min<std::int64_t>(left, plan.engine.pageSize) : left;
    return static_cast<int>(size);
}

// Whether the page's own count says it has fewer results than `offset`: its rows, if any, are
// those of an earlier page.
bool PastTheCount(const PageReading& reading, std::int64_t offset)
{
    Text digits;
    for (const char c : reading.countText) {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        }
    }
    return !digits.empty() && digits.size() <= 12 && offset >= CountFromText(digits)
        && CountFromText(digits) > 0;
}

// The outcome of the first page, in this order. An answer that broke off after its status line is
// judged on what arrived of it; before any status it is a connection that failed.
void JudgePage(const PageFetch& fetch, const PageReading& reading, const RunPlan& plan,
    const SearchOptions& options, SearchReport& report)
{
    const ExchangeResult& page = fetch.answer;
    const auto unrecognised = [&] {
        report.outcome = SearchOutcome::UnrecognisedPage;
        report.savedPagePath = SaveUnrecognisedPage(
            page.body, options.cacheFolder.empty() ? UserCacheFolder() : options.cacheFolder);
    };
    switch (fetch.verificationAddress.empty() ? page.outcome : TransportOutcome::Completed) {
    case TransportOutcome::TimedOut:
        report.outcome = SearchOutcome::TimedOut;
        return;
    case TransportOutcome::NameNotResolved:
    case TransportOutcome::CannotConnect:
    case TransportOutcome::TlsFailure:
    case TransportOutcome::Aborted:
    case TransportOutcome::NotSetUp:
        report.outcome = SearchOutcome::CannotConnect;
        return;
    case TransportOutcome::Interrupted:
    case TransportOutcome::BodyCut:
    case TransportOutcome::TooManyRedirections:
    case TransportOutcome::Completed:
        break;
    }
    if (!fetch.verificationAddress.empty()) {
        report.outcome = SearchOutcome::Verification;
        report.verificationAddress = fetch.verificationAddress;
    } else if (fetch.leftEngine) {
        unrecognised();
    } else if (page.status == 0) {
        report.outcome = SearchOutcome::CannotConnect;
    } else if (plan.isCheck(page.finalAddress)) {
        report.outcome = SearchOutcome::Verification;
    } else if (page.status == 414 || page.status == 431) {
        // The request's address or headers are too long for the engine: asking again cannot help.
        report.outcome = SearchOutcome::KeywordTooLong;
    } else if (page.status >= 400) {
        report.outcome = SearchOutcome::HttpError;
    } else if (plan.offset > 0 && !reading.holdsVerificationMarker && PastTheCount(reading, plan.offset)) {
        // 必应 answers a request past its last result with its last page again.
        report.outcome = SearchOutcome::NoMoreResults;
    } else if (!reading.rows.empty()) {
        report.outcome = SearchOutcome::Results;
    } else if (reading.holdsVerificationMarker) {
        report.outcome = SearchOutcome::Verification;
    } else if (reading.holdsNoResultMarker) {
        report.outcome = SearchOutcome::NoResults;
    } else if (plan.offset > 0) {
        // Past the last result 百度 and 搜狗 answer with a page of no result and no notice: the
        // end of the results, not a broken page.
        report.outcome = SearchOutcome::NoMoreResults;
    } else {
        unrecognised();
    }
}

// The identity of a row among the pages of one run.
Text RowKey(const ResultRow& row)
{
    return row.realAddress.empty() ? row.link : row.realAddress;
}

// Where one page holds fewer results than the run asks for, the pages after it, until the count is
// met, a page brings no row the run has not seen, or a page cannot be had (its rows are then
// left out, and the run keeps what it has).
void GatherPages(const RunPlan& plan, CookieJar& jar, const SearchOptions& options,
    const std::function<bool()>& stop, std::vector<ResultRow>& rows)
{
    std::set<Text> seen;
    for (const ResultRow& row : rows) {
        seen.insert(RowKey(row));
    }
    std::int64_t asked = PageCount(plan, 0);
    while (static_cast<std::int64_t>(rows.size()) < plan.count && PageCount(plan, asked) > 0) {
        const int count = PageCount(plan, asked);
        const auto deadline = std::chrono::steady_clock::now() + options.pageTimeout;
        const PageFetch fetch = FetchPage(plan.engine.pageAddress(plan.query, plan.offset + asked, count),
            plan.home, jar, deadline, stop, plan.isCheck, options.proxy, options.requestGroup);
        asked += count;
        const ExchangeResult& page = fetch.answer;
        if (stop() || !fetch.verificationAddress.empty() || fetch.leftEngine || page.status < 200
            || page.status >= 300 || plan.isCheck(page.finalAddress)) {
            return;
        }
        const PageReading reading = plan.engine.readPage(Utf8ToGbk(TextFromBytes(page.body)));
        bool added = false;
        for (ResultRow row : reading.rows) {
            row.link = RowLink(row.link, page.finalAddress);
            if (static_cast<std::int64_t>(rows.size()) < plan.count && seen.insert(RowKey(row)).second) {
                rows.push_back(std::move(row));
                added = true;
            }
        }
        if (!added) {
            return;
        }
    }
}

// A pause after the engine asked for a check: the engine is not asked at all.
bool CoolingDown(const std::filesystem::path& jarFile, std::chrono::seconds length, const RunPlan& plan,
    SearchFrontEnd& frontEnd, SearchReport& report)
{
    const CoolDown pause = CurrentCoolDown(jarFile, length, plan.engine.coolDownSuffix);
    if (pause.remainingSeconds <= 0) {
        return false;
    }
    // A pause names the check it was kept for; one that names a page off the engine's own hosts
    // was not written for this engine and is not heeded.
    const std::optional<WebAddress> check = ParseWebAddress(pause.address);
    if (!pause.address.empty() && (!check || !IsOwnHostOfEngine(check->host, plan.query.base))) {
        return false;
    }
    report.outcome = SearchOutcome::Verification;
    report.coolingDown = true;
    report.retryAfterSeconds = pause.remainingSeconds;
    report.verificationAddress = pause.address;
    frontEnd.PageFetched({});
    frontEnd.PageRead({}, 0);
    return true;
}

void WarnAboutJar(const std::filesystem::path& jarFile, const CookieJar& jar)
{
    if (!jar.ReadError().empty()) {
        std::fprintf(
            stderr, "kestrelfind: cookie jar %s ignored: %s\n", jarFile.c_str(), jar.ReadError().c_str());
    }
    if (jar.NotCookieFile()) {
        // Said once for each file in a process, however many searches it runs.
        static std::mutex toldMutex;
        static std::set<std::string> told;
        const std::lock_guard lock(toldMutex);
        if (told.insert(jarFile.string()).second) {
            std::fprintf(stderr,
                "kestrelfind: %s is no cookie file: it is left as it is and this run's cookies are "
                "not saved\n",
                jarFile.c_str());
        }
        return;
    }
    if (!jar.ReadWarning().empty()) {
        std::fprintf(stderr, "kestrelfind: cookie jar %s: %s\n", jarFile.c_str(), jar.ReadWarning().c_str());
    }
}

// The run's cookies are saved into the jar however the run ends.
struct SaveJar {
    CookieJar& jar;
    ~SaveJar()
    {
        if (std::string error; !jar.Save(error)) {
            std::fprintf(stderr, "kestrelfind: cookie jar not written: %s\n", error.c_str());
        }
    }
};

} // namespace

Text PageRequestAddress(const SearchQuery& query, std::int64_t offset)
{
    return BaiduRequestAddress(query.prefix, query.keyword, offset, query.resultCountText);
}

Text EngineHomeAddress(std::string_view prefix)
{
    const Text base = BaseOfAddress(prefix);
    return base.empty() ? Text {} : base + "/";
}

std::filesystem::path UserCacheFolder()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        return std::filesystem::path(cache) / "kestrelfind";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".cache" / "kestrelfind";
    }
    return {};
}

bool IsBlankKeyword(std::string_view keyword)
{
    std::string withoutTabs(keyword);
    std::replace(withoutTabs.begin(), withoutTabs.end(), '\t', ' ');
    return TrimBlanks(withoutTabs).empty();
}

Text OutcomeMessage(const SearchReport& report)
{
    switch (report.outcome) {
    case SearchOutcome::Results:
        return {};
    case SearchOutcome::NoResults:
        return NoResultReminder();
    case SearchOutcome::NoMoreResults:
        return NoMoreResultsReminder();
    case SearchOutcome::CannotConnect:
        return CannotConnectReminder();
    case SearchOutcome::TimedOut:
        return TimedOutReminder();
    case SearchOutcome::Verification:
        if (report.coolingDown) {
            return CoolDownReminder((report.retryAfterSeconds + 59) / 60);
        }
        return VerificationReminder();
    case SearchOutcome::HttpError:
        return HttpErrorReminder(report.httpStatus);
    case SearchOutcome::KeywordTooLong:
        return KeywordTooLongReminder();
    case SearchOutcome::UnrecognisedPage:
        if (report.savedPagePath.empty()) {
            return UnrecognisedPageReminder();
        }
        return UnrecognisedPageReminder() + "\n" + Cp936(report.savedPagePath.string());
    }
    return UnrecognisedPageReminder();
}

SearchReport RunSearchCore(const SearchQuery& query, SearchFrontEnd& frontEnd, const SearchOptions& options)
{
    SearchReport report;
    const std::function<bool()> stop = [&] {
        if (frontEnd.StopRequested()) {
            report.stopped = true;
        }
        return report.stopped;
    };
    const RunPlan plan = PlanFor(query, options);
    report.engineAddress = plan.query.base;
    const std::filesystem::path jarFile
        = options.cookieJar.empty() ? DefaultCookieJarPath() : options.cookieJar;
    const std::chrono::seconds coolDownLength = options.coolDown.value_or(CoolDownSetting());
    if (CoolingDown(jarFile, coolDownLength, plan, frontEnd, report)) {
        return report;
    }
    CookieJar jar(jarFile);
    WarnAboutJar(jarFile, jar);
    const SaveJar saveJar {jar};

    // A first visit to the engine's home page gets its cookies when the jar holds none. A visit
    // that broke off (or met the check) stands for the page: the page request would meet the same.
    const auto deadline = std::chrono::steady_clock::now() + options.pageTimeout;
    PageFetch fetch;
    if (!jar.HoldsCookieFor(plan.home)) {
        fetch = VisitHome(plan.home, jar, deadline, plan.isCheck, options.proxy, options.requestGroup);
        if (stop()) {
            return report;
        }
    }
    if (fetch.verificationAddress.empty() && !IsFailedTransport(fetch.answer.outcome)) {
        fetch = FetchPage(plan.engine.pageAddress(plan.query, plan.offset, PageCount(plan, 0)), plan.home,
            jar, deadline, stop, plan.isCheck, options.proxy, options.requestGroup);
    }
    const ExchangeResult& page = fetch.answer;
    if (stop()) {
        return report;
    }
    report.httpStatus = page.status;
    const Text pageText = fetch.verificationAddress.empty() ? Utf8ToGbk(TextFromBytes(page.body)) : Text {};
    frontEnd.PageFetched(pageText);

    PageReading reading = plan.engine.readPage(pageText);
    // Every stage shows its caption, even back to back: the captions in turn are the progress.
    frontEnd.ShowCaption(CreatingTitlesCaption());
    frontEnd.ShowCaption(CreatingAddressesCaption());
    frontEnd.ShowCaption(GettingResultsCaption());
    report.countText = reading.countText;
    JudgePage(fetch, reading, plan, options, report);
    if (report.outcome == SearchOutcome::Verification) {
        if (report.verificationAddress.empty()) {
            report.verificationAddress = page.finalAddress;
        }
        if (coolDownLength.count() > 0) {
            report.retryAfterSeconds = coolDownLength.count();
            RecordVerification(jarFile, report.verificationAddress, plan.engine.coolDownSuffix);
        }
    }
    std::vector<ResultRow> rows
        = report.outcome == SearchOutcome::Results ? std::move(reading.rows) : std::vector<ResultRow> {};
    for (ResultRow& row : rows) {
        row.link = RowLink(row.link, page.finalAddress);
    }
    if (!rows.empty() && plan.engine.pageSize > 0) {
        GatherPages(plan, jar, options, stop, rows);
        if (report.stopped) {
            return report;
        }
    }
    frontEnd.PageRead(report.countText, static_cast<int>(rows.size()));
    if (rows.empty()) {
        return report;
    }
    FillRows(rows, page.finalAddress, jar, plan.isCheck, frontEnd, options, report,
        SiteDomainOf(SitePartOfPrefix(query.prefix)));
    return report;
}

} // namespace kf
