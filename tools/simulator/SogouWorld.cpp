// 搜狗's world in the simulator: its result pages with the real address in each block's data-url,
// its link answers, its anti-spider check, and its routes.
#include <httplib.h>

#include <algorithm>

#include "EngineSimulator.h"
#include "SimulatorText.h"
#include "text/Codepage.h"

namespace kf::sim {

namespace {

// A link's token: the result's number and its site, as the engine's opaque tokens stand for both.
std::string LinkToken(const Query& query, std::int64_t number)
{
    return "hedJ" + std::to_string(number) + "_" + query.domain;
}

std::string SogouBlock(const Query& query, std::int64_t number)
{
    const std::string keyword = EscapeHtml(Utf8FromCp936(query.keyword));
    std::string block = "<div class=\"vrwrap\"><div class=\"struct201102\"><h3 class=\"vr-title \"><!--awbg"
        + std::to_string(number)
        + "--><a class=\" \" target=\"_blank\" href=\"/link?url=" + LinkToken(query, number) + "\">";
    if (!keyword.empty()) {
        block += "<em><!--red_beg-->" + keyword + "<!--red_end--></em> ";
    }
    block += "相关结果 第 " + std::to_string(number) + " 条 </a></h3><div class=\"fz-mid space-txt\">关于 "
        + keyword + " 的第 " + std::to_string(number) + " 条结果。</div>";
    if (CarriesRealAddress(number)) {
        block += "<div class=\"r-sech ext_query click-better-sugg\" style=\"display:none\" id =\"sogou_vr_"
            + std::to_string(number) + "\" data-url=\"" + PageRealAddress(query, number)
            + "\"data-hint=\"sugg\">" + "</div>";
    }
    return block + "</div></div>\n";
}

} // namespace

std::string SogouResultPage(std::string_view queryText, std::int64_t page, const SimulatorOptions& options)
{
    const Query query = SplitQuery(queryText);
    const std::int64_t total = ResultTotal(query.keyword, options.total);
    const PageRange range = page >= 1 && page <= MaxTotal / kSogouPageSize
        ? ResultsAtOffset(total, (page - 1) * kSogouPageSize, kSogouPageSize)
        : PageRange {};
    const std::string shownQuery = EscapeHtml(Utf8FromCp936(queryText));
    std::string out = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + shownQuery
        + " - 搜狗搜索</title></head><body><div id=\"wrapper\">";
    if (total == 0) {
        out += "<div class=\"no-sosuo\" id=\"noresult_part1_container\"><p>抱歉，没有找到与“<em>" + shownQuery
            + "</em>”相关的网页。</p></div>";
    } else {
        out += "<p class=\"num-tips\">搜狗已为您找到约" + WithSeparators(total) + "条相关结果</p>";
        out += "<div class=\"biz_sponsor\"><div class=\"biz_rb\"><h3 class=\"biz_title\"><a "
               "href=\"/bill_cpc?v=1\">推广</a>"
               "</h3></div></div>";
    }
    out += "<div class=\"results\">\n";
    for (std::int64_t i = 0; i < range.count; ++i) {
        out += SogouBlock(query, range.first + i);
    }
    return out + "</div></div></body></html>\n";
}

std::string SogouLinkAnswer(std::string_view token, const SimulatorOptions& options)
{
    const std::string head = "<meta content=\"always\" name=\"referrer\">";
    std::int64_t number = 0;
    std::string domain;
    if (token.substr(0, 4) == "hedJ") {
        const std::size_t split = token.find('_');
        number = ParseNumber(token.substr(4, split == std::string_view::npos ? 0 : split - 4), 0);
        domain = split == std::string_view::npos ? std::string() : std::string(token.substr(split + 1));
    }
    if (number <= 0 || domain.empty() || !std::all_of(domain.begin(), domain.end(), IsHostCharacter)
        || options.unresolvedResults.count(number) != 0) {
        return head + "<p>页面不存在。</p>\n";
    }
    const std::string address = RealAddress(domain, number);
    return head + "<script>window.location.replace(\"" + address
        + "\")</script><noscript><META http-equiv=\"refresh\" " + "content=\"0;URL='" + address
        + "'\"></noscript>";
}

std::string SogouCheckPage(const CheckPageShape& shape)
{
    std::string page = CheckLoopPage(shape);
    const std::string marker = "<body>\n";
    page.insert(page.find(marker) + marker.size(),
        "<div class=\"content-box\"><p class=\"p2\">用户您好，我们的系统检测到您网络中存在异常访问请求。</p>"
        "<form id=\"seccodeForm\" action=\"/antispider/thank.php\"><input "
        "id=\"seccodeInput\"></form></div>\n");
    return page;
}

void EngineSimulator::InstallSogou()
{
    Route("/web", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string page = req.get_param_value("page");
        Record(req, &page);
        Delay();
        const SimulatorOptions current = CurrentOptions();
        const std::string query = Cp936(req.get_param_value("query"));
        Choices choices = ChoicesFor(SplitQuery(query).keyword, current);
        if (IsCheckLoop(choices.outcome) && CarriesCheckPass(req.get_header_value("Cookie"))) {
            choices.outcome = PageOutcome::Results;
        }
        if (IsCheckLoop(choices.outcome) || choices.outcome == PageOutcome::CaptchaRedirect) {
            // The engine names the search's path in `from`; the check loop's page goes back by backurl.
            res.status = 302;
            res.set_header("Location",
                CheckLoopAddress(
                    Self(req), "/antispider/", choices.outcome, "backurl", "http://" + Self(req) + req.target)
                    + "&from=" + PercentEncode(req.target));
            return;
        }
        if (choices.outcome == PageOutcome::Verification || choices.outcome == PageOutcome::CheckInPlace) {
            res.set_content(SogouCheckPage({}), "text/html; charset=utf-8");
            return;
        }
        if (choices.outcome == PageOutcome::ForeignCheck) {
            res.status = 302;
            res.set_header("Location", ForeignCheckAddress(Self(req), "/antispider/"));
            return;
        }
        if (AnswerPlainOutcome(choices.outcome, res)) {
            return;
        }
        res.set_content(SogouResultPage(query, ParseNumber(page, 1), current), "text/html; charset=utf-8");
    });
    Route(R"(/antispider/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req, nullptr);
        CheckPageShape shape;
        shape.selfPressing = req.get_param_value("auto") == "1";
        shape.passAddress = req.get_param_value("pass") == "1";
        res.set_content(SogouCheckPage(shape), "text/html; charset=utf-8");
    });
}

} // namespace kf::sim
