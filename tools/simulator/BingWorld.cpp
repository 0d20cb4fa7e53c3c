// 必应's world in the simulator: its result pages with both heading forms and its click-through
// links, its check in place and behind a redirection, and its routes.
#include <httplib.h>

#include <algorithm>

#include "EngineSimulator.h"
#include "SimulatorText.h"
#include "text/Codepage.h"

namespace kf::sim {

namespace {

std::string BingBlock(std::string_view self, const Query& query, std::int64_t number)
{
    const std::string keyword = EscapeHtml(Utf8FromCp936(query.keyword));
    const std::string real = PageRealAddress(query, number);
    const std::string link = number % 3 == 0 ? "http://" + std::string(self) + "/ck/a?!&amp;&amp;p="
            + std::to_string(number * 7919) + "&amp;ptn=3&amp;u=a1" + Base64Url(real) + "&amp;ntb=1"
                                             : real;
    const std::string title = (keyword.empty() ? "" : "<strong>" + keyword + "</strong> ") + "相关结果 第 "
        + std::to_string(number) + " 条";
    std::string block = "<li class=\"b_algo\" data-id iid=SERP." + std::to_string(5000 + number)
        + "><div class=\"b_tpcn\"><a class=\"tilk\" href=\"" + real + "\" h=\"ID=SERP,1\">" + query.domain
        + "</a></div>";
    if (number % 2 == 1) {
        block += "<h2 class=\"\"><a target=\"_blank\" href=\"" + link + "\" h=\"ID=SERP,5115.2\">" + title
            + "</a></h2>";
    } else {
        block += "<div class=\"b_algoheader\"><a _ctf=\"rdr_T\" href=\"" + link + "\"><h2 class=\"\">" + title
            + "</h2></a></div>";
    }
    return block + "<div class=\"b_caption\"><p class=\"b_lineclamp2\">关于 " + keyword + " 的第 "
        + std::to_string(number) + " 条结果。</p></div></li>";
}

} // namespace

std::string Base64Url(std::string_view text)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += kAlphabet[(bits >> held) & 0x3F];
        }
    }
    if (held > 0) {
        out += kAlphabet[(bits << (6 - held)) & 0x3F];
    }
    return out;
}

std::string BingResultPage(std::string_view self, std::string_view q, std::int64_t first, std::int64_t count,
    const SimulatorOptions& options)
{
    const Query query = SplitQuery(q);
    const std::int64_t total = ResultTotal(query.keyword, options.total);
    count = std::clamp<std::int64_t>(count, 1, kBingMaxCount);
    // Past the last result the engine gives its last page again.
    std::int64_t offset = std::max<std::int64_t>(first, 1) - 1;
    if (total > 0 && offset >= total) {
        offset = (total - 1) / count * count;
    }
    const PageRange range = ResultsAtOffset(total, offset, count);
    const std::string shownQuery = EscapeHtml(Utf8FromCp936(q));
    std::string page = "<!DOCTYPE html><html lang=\"zh\"><head><meta content=\"text/html; charset=utf-8\" "
                       "http-equiv=\"content-type\" /><title>"
        + shownQuery + " - 搜索</title></head><body><header id=\"b_header\"></header>\n"
        + "<div id=\"b_notificationContainer\"></div><main aria-label=\"搜索结果\"><ol id=\"b_results\">";
    if (total == 0) {
        page += "<li class=\"b_no\"><h1>没有与此相关的结果: <strong>" + shownQuery + "</strong></h1></li>";
    } else {
        page += "<li class=\"b_ad\"><h2><a href=\"http://" + std::string(self)
            + "/advert\">推广</a></h2></li>";
        page += "<div id=\"b_tween_searchResults\"><span class=\"sb_count\">约 " + WithSeparators(total)
            + " 个结果</span></div>";
    }
    for (std::int64_t i = 0; i < range.count; ++i) {
        page += BingBlock(self, query, range.first + i) + "\n";
    }
    return page + "</ol></main></body></html>\n";
}

std::string BingCheckPage()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>搜索</title></head><body>"
           "<header id=\"b_header\"></header><html><head></head><body><div class=\"captcha\">"
           "<div class=\"captcha_header\">最后一步</div><div "
           "class=\"captcha_text\">请解决以下难题以继续</div>"
           "<div class=\"checkbox\"><div id=\"turnstile-widget\"></div></div></div></body></html>"
           "</body></html>\n";
}

std::string BingCheckInPlacePage()
{
    std::string page = BingCheckPage();
    page.insert(page.rfind("</body>"),
        "<script>setTimeout(function () { document.cookie = \"" + std::string(kCheckPassCookie) + "="
            + std::string(kCheckPassValue)
            + "; max-age=86400; path=/\"; location.reload(); }, 500);</script>");
    return page;
}

void EngineSimulator::InstallBing()
{
    Route("/search", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string first = req.get_param_value("first");
        Record(req, &first);
        Delay();
        const SimulatorOptions current = CurrentOptions();
        const std::string q = Cp936(req.get_param_value("q"));
        Choices choices = ChoicesFor(SplitQuery(q).keyword, current);
        if ((IsCheckLoop(choices.outcome) || choices.outcome == PageOutcome::CheckInPlace)
            && CarriesCheckPass(req.get_header_value("Cookie"))) {
            choices.outcome = PageOutcome::Results;
        }
        if (choices.outcome == PageOutcome::CheckInPlace) {
            res.set_content(BingCheckInPlacePage(), "text/html; charset=utf-8");
            return;
        }
        if (IsCheckLoop(choices.outcome)) {
            res.status = 302;
            res.set_header("Location",
                CheckLoopAddress(Self(req), "/turing/captcha/challenge", choices.outcome, "backurl",
                    "http://" + Self(req) + req.target));
            return;
        }
        if (choices.outcome == PageOutcome::CaptchaRedirect) {
            res.status = 302;
            res.set_header("Location", "http://" + Self(req) + "/turing/captcha/challenge?ak=kestrel");
            return;
        }
        if (choices.outcome == PageOutcome::Verification) {
            res.set_content(BingCheckPage(), "text/html; charset=utf-8");
            return;
        }
        if (choices.outcome == PageOutcome::ForeignCheck) {
            res.status = 302;
            res.set_header("Location", ForeignCheckAddress(Self(req), "/turing/captcha/challenge"));
            return;
        }
        if (AnswerPlainOutcome(choices.outcome, res)) {
            return;
        }
        res.set_content(BingResultPage(Self(req), q, ParseNumber(first, 1),
                            ParseNumber(req.get_param_value("count"), 10), current),
            "text/html; charset=utf-8");
    });
    // The click-through link moves on by script, as the engine's does.
    Route("/ck/a", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req, nullptr);
        res.set_content("<html><head><script>location.replace(\"/\")</script></head><body></body></html>\n",
            "text/html; charset=utf-8");
    });
    Route(R"(/turing/captcha/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req, nullptr);
        CheckPageShape shape;
        shape.selfPressing = req.get_param_value("auto") == "1";
        shape.passAddress = req.get_param_value("pass") == "1";
        res.set_content(
            req.has_param("backurl") ? CheckLoopPage(shape) : BingCheckPage(), "text/html; charset=utf-8");
    });
}

} // namespace kf::sim
