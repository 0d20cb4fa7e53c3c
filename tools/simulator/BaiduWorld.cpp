// 百度's world in the simulator: its result pages in each form it has served, its redirect answers,
// its verification and check pages.
#include <set>

#include "EngineSimulator.h"
#include "SimulatorText.h"
#include "text/Codepage.h"

namespace kf::sim {

std::string ShownTitle(std::string_view keywordUtf8, std::int64_t number)
{
    std::string title;
    for (const char c : EscapeHtml(keywordUtf8)) {
        if (c != ' ' && c != '\t') {
            title += c;
        }
    }
    return title + "相关结果第" + std::to_string(number) + "条";
}

std::string HeadingTitle(std::string_view keywordUtf8, std::int64_t number)
{
    std::string title;
    bool blank = false;
    for (const char c : keywordUtf8) {
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
        if (space) {
            blank = !title.empty();
            continue;
        }
        if (blank) {
            title += ' ';
            blank = false;
        }
        title += c;
    }
    return (title.empty() ? "" : title + " ") + "相关结果 第 " + std::to_string(number) + " 条";
}

bool CarriesRealAddress(std::int64_t number)
{
    return number % 4 != 0;
}

namespace {

std::string LinkFor(std::string_view self, const Query& query, std::int64_t number, RedirectStyle redirect)
{
    std::string link
        = "http://" + std::string(self) + "/link?id=" + std::to_string(number) + "&site=" + query.domain;
    if (redirect == RedirectStyle::Status302) {
        link += "&r=302";
    } else if (redirect == RedirectStyle::ScriptPage) {
        link += "&r=script";
    }
    return link;
}

// The early layout, which the title and link patterns read once blanks and tabs are gone.
std::string PatternsPage(
    std::string_view self, const Query& query, std::int64_t total, PageRange range, RedirectStyle redirect)
{
    const std::string keyword = EscapeHtml(Utf8FromCp936(query.keyword));

    std::string page;
    page.reserve(1024 + static_cast<std::size_t>(range.count) * 700);
    page += "<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"utf-8\">\n    <title>";
    page += keyword;
    page += "_百度搜索</title>\n</head>\n<body>\n<div id=\"content_left\">\n";
    if (total == 0) {
        page += "    <div class=\"nors\">\n        <p>抱歉没有找到与“<em>" + keyword
            + "</em>”相关的网页。</p>\n    </div>\n";
    } else {
        page += "    <div class=\"nums\">\n        <span class=\"nums_text\">百度为您找到相关结果约"
            + WithSeparators(total) + "个</span>\n    </div>\n";
    }
    for (std::int64_t i = 0; i < range.count; ++i) {
        const std::int64_t number = range.first + i;
        const std::string link = LinkFor(self, query, number, redirect);
        // The layout the patterns read once blanks and tabs are gone: the title anchor's
        // attributes on lines of their own with empty lines between, and a separate
        // data-nolog anchor whose href is followed by a line feed.
        page += "    <div class=\"result c-container\" id=\"" + std::to_string(number) + "\">\n";
        page += "        <h3 class=\"t\"><a\n";
        page += "            href=\"" + link + "\"\n";
        page += "            \n";
        page += "            target=\"_blank\"\n";
        page += "            \n";
        page += "            ><em>" + keyword + "</em> 相关结果 第 " + std::to_string(number)
            + " 条</a></h3>\n";
        page += "        <div class=\"c-abstract\">\t关于 <em>" + keyword + "</em> 的第 "
            + std::to_string(number) + " 条结果。</div>\n";
        page += "        <div class=\"f13\">\n";
        page += "            <a data-nolog href=\"" + link + "\"\n";
        page += "                target=\"_blank\" class=\"c-showurl\">" + query.domain + "/result/"
            + std::to_string(number) + ".html</a>\n";
        page += "        </div>\n    </div>\n";
    }
    page += "</div>\n</body>\n</html>\n";
    return page;
}

std::string WithCrLf(std::string_view page)
{
    std::string out;
    out.reserve(page.size() + page.size() / 16);
    for (const char c : page) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

std::string PageHead(std::string_view keyword, std::string_view newline)
{
    std::string head = "<!DOCTYPE html>";
    head += newline;
    head += "<html><head><meta charset=\"utf-8\"><title>";
    head += keyword;
    head += "_百度搜索</title></head>";
    head += newline;
    head += "<body>";
    head += newline;
    head += "<div id=\"content_left\">";
    head += newline;
    return head;
}

std::string NoResultBlock(std::string_view keyword)
{
    return "<div class=\"content_none\"><div class=\"nors\"><p>抱歉没有找到与“<em>" + std::string(keyword)
        + "</em>”相关的网页。</p></div></div>\n";
}

// 2016 to 2020: the page's frame in CR LF, each heading anchor with a data-click value over
// several lines, blanks around href's "=", an entity in every link, an advert on top.
std::string Headings2016Page(
    std::string_view self, const Query& query, std::int64_t total, PageRange range, RedirectStyle redirect)
{
    const std::string keyword = EscapeHtml(Utf8FromCp936(query.keyword));
    std::string page = PageHead(keyword, "\r\n");
    if (total == 0) {
        page += NoResultBlock(keyword);
    } else {
        page += "<div class=\"nums\"><span class=\"nums_text\">百度为您找到相关结果约" + WithSeparators(total)
            + "个</span></div>\r\n";
        page += "<div class=\"result-op c-container\" id=\"3001\" data-tuiguang=\"1\">\r\n"
                "<h3 class=\"t\"><a href=\"http://"
            + std::string(self) + "/advert\" target=\"_blank\">推广 <em>" + keyword
            + "</em></a></h3>\r\n</div>\r\n";
    }
    for (std::int64_t i = 0; i < range.count; ++i) {
        const std::int64_t number = range.first + i;
        std::string link = LinkFor(self, query, number, redirect);
        std::string escapedLink;
        for (const char c : link) {
            escapedLink += c == '&' ? std::string("&amp;") : std::string(1, c);
        }
        page += "<div class=\"result c-container \" id=\"" + std::to_string(number)
            + "\" srcid=\"1599\" tpl=\"se_com_default\" "
              "data-click=\"{&quot;rsv_bdr&quot;:&quot;0&quot;}\">\n";
        page += "<h3 class=\"t\"><a\n    data-click=\"{\n    'F':'778317EA',\n    'T':'"
            + std::to_string(number) + "'\n    }\"\n";
        page += "    href = \"" + escapedLink + "\"\n\n    target=\"_blank\"\n\n    ><em>" + keyword
            + "</em> 相关结果 第 " + std::to_string(number) + " 条</a></h3>\n";
        page += "<div class=\"c-abstract\">关于 <em>" + keyword + "</em> 的第 " + std::to_string(number)
            + " 条结果。</div>\r\n</div>\r\n";
    }
    page += "</div>\r\n</body>\r\n</html>\r\n";
    return page;
}

// 2021 on: one-line headings inside blocks whose mu holds the real address; no count text, an
// advert block on top, every fourth result without mu.
std::string Blocks2021Page(
    std::string_view self, const Query& query, std::int64_t total, PageRange range, RedirectStyle redirect)
{
    const std::string keyword = EscapeHtml(Utf8FromCp936(query.keyword));
    std::string page = PageHead(keyword, "\n");
    if (total == 0) {
        page += NoResultBlock(keyword);
    } else {
        page += "<div class=\"EC_result c-container new-pmd\" id=\"3001\" mu=\"http://ad.example/\">"
                "<h3 class=\"c-title t\"><a href=\"http://"
            + std::string(self) + "/advert\" target=\"_blank\">推广 <em>" + keyword
            + "</em></a></h3></div>\n";
    }
    for (std::int64_t i = 0; i < range.count; ++i) {
        const std::int64_t number = range.first + i;
        page += "<div class=\"result c-container xpath-log new-pmd\" srcid=\"1599\" id=\""
            + std::to_string(number) + "\" tpl=\"" + (number % 2 == 0 ? "www_index" : "se_com_default")
            + "\"";
        if (CarriesRealAddress(number)) {
            page += " mu=\"" + PageRealAddress(query, number) + "\"";
        }
        page += "><div class=\"c-container\"><h3 class=\"c-title t t tts-title\"><a href=\""
            + LinkFor(self, query, number, redirect) + "\" target=\"_blank\"><em>" + keyword
            + "</em> 相关结果 第 " + std::to_string(number)
            + " 条</a></h3><div class=\"c-abstract\">关于 <em>" + keyword + "</em> 的第 "
            + std::to_string(number) + " 条结果。</div></div></div>\n";
    }
    page += "</div>\n</body>\n</html>\n";
    return page;
}

} // namespace

std::string ResultPage(std::string_view self, std::string_view wd, std::int64_t pn, std::int64_t rn,
    const SimulatorOptions& options)
{
    const Query query = SplitQuery(wd);
    const std::int64_t total = ResultTotal(query.keyword, options.total);
    const PageRange range
        = options.pnIsOffset ? ResultsAtOffset(total, pn, rn) : ResultsOnPage(total, pn, rn);
    const Choices choices = ChoicesFor(query.keyword, options);
    switch (choices.style) {
    case PageStyle::PatternsCrLf:
        return WithCrLf(PatternsPage(self, query, total, range, choices.redirect));
    case PageStyle::Headings2016:
        return Headings2016Page(self, query, total, range, choices.redirect);
    case PageStyle::Blocks2021:
        return Blocks2021Page(self, query, total, range, choices.redirect);
    case PageStyle::Patterns:
        break;
    }
    return PatternsPage(self, query, total, range, choices.redirect);
}

std::string ScriptRedirectPage(std::string_view domain, std::int64_t number, const SimulatorOptions& options)
{
    std::string page = "<html><head><meta http-equiv=\"content-type\" content=\"text/html;charset=utf-8\">\n";
    if (options.unresolvedResults.count(number) != 0 || number <= 0) {
        page += "</head><body><p>页面不存在。</p></body></html>\n";
        return page;
    }
    const std::string address = RealAddress(domain, number);
    page += "<script>window.location.replace(\"" + address + "\")</script>\n";
    page += "<noscript><meta http-equiv=\"refresh\" content=\"0;URL='" + address + "'\"></noscript>\n";
    page += "</head><body></body></html>\n";
    return page;
}

std::string VerificationPage()
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>百度安全验证</title></head>\n<body>\n"
           "<div class=\"timeout-title\">网络不给力，请稍后重试</div>\n"
           "<div class=\"passMod_dialog-body\">请输入验证码</div>\n</body>\n</html>\n";
}

std::string CheckLoopPage(bool selfPressing)
{
    CheckPageShape shape;
    shape.selfPressing = selfPressing;
    return CheckLoopPage(shape);
}

std::string CheckLoopPage(const CheckPageShape& shape)
{
    std::string page
        = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>百度安全验证</title></head>\n<body>\n"
          "<div class=\"passMod_dialog-body\">请完成下方验证后继续操作</div>\n"
          "<button id=\"pass\" type=\"button\">我不是机器人</button>\n";
    if (!shape.helpAddress.empty()) {
        page += "<a id=\"help\" href=\"" + shape.helpAddress + "\">帮助</a>\n";
    }
    page += "<script>\n"
            "document.getElementById(\"pass\").addEventListener(\"click\", function () {\n"
            "  var back = new URLSearchParams(location.search).get(\"backurl\") || \"/\";\n"
            "  if (!/^https?:\\/\\//i.test(back)) { back = \"/\"; }\n";
    if (shape.passAddress) {
        page += "  location.href = \"/pass?backurl=\" + encodeURIComponent(back);\n";
    } else {
        page += "  document.cookie = \"";
        page += kCheckPassCookie;
        page += "=";
        page += kCheckPassValue;
        page += "; max-age=86400; path=/\";\n"
                "  location.href = back;\n";
    }
    page += "});\n";
    if (shape.selfPressing) {
        // With a help link, the link first: the check must go on after it.
        const bool help = !shape.helpAddress.empty();
        if (help) {
            page += "setTimeout(function () { document.getElementById(\"help\").click(); }, 300);\n";
        }
        page += "setTimeout(function () { document.getElementById(\"pass\").click(); }, "
            + std::string(help ? "1500" : "500") + ");\n";
    }
    page += "</script>\n</body>\n</html>\n";
    return page;
}

std::string RedirectPage(std::string_view domain, std::int64_t number, const SimulatorOptions& options)
{
    std::string page = "<html>\n<head><meta http-equiv=\"content-type\" content=\"text/html;charset=gbk\">"
                       "<title>页面跳转</title></head>\n<body>\n";
    if (options.unresolvedResults.count(number) != 0 || number <= 0) {
        page += "<p>页面不存在。</p>\n";
    } else {
        const std::string address = RealAddress(domain, number);
        page += "<p>您访问的网页即将跳转到百度和网页<a href=\"" + address + "\">" + address + "</a></p>\n";
    }
    page += "</body>\n</html>\n";
    return Cp936(page);
}

} // namespace kf::sim
