// What kestrelfind-cli writes: the result rows as lines or as JSON, the labels' line, the
// catalogue, the help and version texts, and the progress shown while addresses resolve.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliSearch.h"
#include "sites/UserSites.h"

namespace kf::cli {

// "kestrelfind-cli [options] KEYWORD..." and the options, as the man page lists them.
std::string HelpText();
std::string VersionText(); // "kestrelfind-cli 1.0" and a line feed

// One line per site: number, tab page, caption, domain, separated by tabs; the user's sites after
// the catalogue, numbered from 94, on page 7.
std::string SiteListText(const std::vector<UserSite>& userSites = {});
// The same as one JSON array of {"number", "page", "caption", "domain"} objects; a user's site
// has "custom": true.
std::string SiteListJson(const std::vector<UserSite>& userSites = {});

// Text from a page or the engine as the console writes it (UTF-8): no control character reaches
// the terminal. A tab, carriage return or line feed becomes a blank (a line feed stays one when
// `keepLineFeeds`); every other C0 control (ESC, BEL, ...), DEL and every C1 control (U+0080 to
// U+009F) is dropped.
std::string ConsoleText(const Text& text, bool keepLineFeeds = false);

// One line per row: number, title, address, separated by tabs (UTF-8). A tab, carriage return or
// line feed inside a field becomes a blank, so every row stays one line of three fields; other
// control characters are dropped (ConsoleText).
// With `colour`, the number is dim, the title bold and the address in the link colour (blue,
// underlined; an http(s) address also an OSC 8 hyperlink), each field followed by a reset.
std::string RowLines(const CliResult& result, bool colour = false, bool longForm = false);

// The count and page labels as the window shows them after the run ("结果约为：29个" and
// "当前页数：0"), separated by a tab, with a line feed; ConsoleText applied.
std::string LabelLine(const CliResult& result);

// The whole run as one JSON object with a line feed; `keyword` is the UTF-8 keyword as given.
std::string ResultJson(const CliRequest& request, std::string_view keyword, const CliResult& result);

// Shows the run's progress on a terminal in one line, each text over the previous one (carriage
// return, erase line): "正在请求第 N 页…" while the page is asked for, then "正在获取真实地址 k/n"
// while the rows' real addresses are fetched (unless `resolving` is off, as in quick mode). The
// line is cleared when the run ends. Disabled, it writes nothing.
class ProgressSink : public CliSink {
public:
    ProgressSink(std::ostream& err, bool enabled, bool resolving = true);

    // The page with this counter is being asked for.
    void Requesting(std::int32_t page);
    void PageRead(int rowCount) override;
    void RowFilled(const CliRow& row, int filled, int rowCount) override;
    void RunEnded() override;

private:
    static std::string ResolvingText(int filled, int rowCount);
    void Show(const std::string& text);

    std::ostream& err_;
    bool enabled_;
    bool resolving_;
    bool shown_ = false; // a text stands on the line
};

} // namespace kf::cli
