// The search's texts, each converted to cp936 once, on first use.
#include "search/SearchTexts.h"

#include <string>

#include "text/Codepage.h"

namespace kf {

// Each caption below is a function-local static, so its conversion runs on the first call only.
// C++ guarantees that this initialisation happens once even when the window and search threads
// call at the same moment, and the returned reference stays valid until the process ends.
const Text& SearchingCaption()
{
    static const Text text = Cp936("搜索中...");
    return text;
}

// RunSearchCore shows this caption and the next two back to back after reading the first page;
// shown in turn, they are the run's progress.
const Text& CreatingTitlesCaption()
{
    static const Text text = Cp936("创建标题...");
    return text;
}

const Text& CreatingAddressesCaption()
{
    static const Text text = Cp936("创建地址...");
    return text;
}

const Text& GettingResultsCaption()
{
    static const Text text = Cp936("获取结果...");
    return text;
}

const Text& MatchingAddressCaption()
{
    static const Text text = Cp936("匹配地址中...");
    return text;
}

const Text& MatchingTitleCaption()
{
    static const Text text = Cp936("匹配标题中...");
    return text;
}

const Text& SearchAgainCaption()
{
    static const Text text = Cp936("继续搜索");
    return text;
}

// Texts that carry a number or a count are built again on each call, so they are returned by value
// rather than cached. The number is written in ASCII digits, which cp936 keeps as they are.
Text PageCaption(std::int32_t page)
{
    return Cp936("当前页数：") + std::to_string(page);
}

Text ResultCountCaption(const Text& count)
{
    return Cp936("结果约为：") + count + Cp936("个");
}

Text RowsOnPageCaption(int rows)
{
    return Cp936("本页结果：") + std::to_string(rows) + Cp936("个");
}

// The count text, when the page gave one, wins over the row count. An empty count with 7 rows
// gives the rows-on-page caption with 7; any non-empty count, even "0", gives the result-count
// caption.
Text PageCountCaption(const Text& count, int rows)
{
    return count.empty() ? RowsOnPageCaption(rows) : ResultCountCaption(count);
}

const Text& NoResultCountCaption()
{
    static const Text text = Cp936("结果约为：0");
    return text;
}

const Text& QuickSearchOnCaption()
{
    static const Text text = Cp936("关闭秒搜索");
    return text;
}

const Text& QuickSearchOffCaption()
{
    static const Text text = Cp936("开启秒搜索");
    return text;
}

const Text& ReminderTitle()
{
    static const Text text = Cp936("Brimlow温馨提醒：");
    return text;
}

const Text& NoResultReminder()
{
    static const Text text = Cp936("未找到相关内容,请更改网盘或搜索其他内容！");
    return text;
}

const Text& NoMoreResultsReminder()
{
    static const Text text = Cp936("已经没有更多结果了！");
    return text;
}

const Text& NoSiteReminder()
{
    static const Text text = Cp936("您还未选择搜索的网盘噢！");
    return text;
}

const Text& QuickSearchOnReminder()
{
    static const Text text = Cp936("您好,您已经开启秒搜索模式！搜索速度很快,访问的网址可能有误！");
    return text;
}

const Text& QuickSearchOffReminder()
{
    static const Text text = Cp936("您好,您已经关闭秒搜索模式！搜索速度较慢,但会分析正确地址！");
    return text;
}

const Text& CannotConnectReminder()
{
    static const Text text = Cp936("无法连接搜索引擎,请检查网络连接后重试！");
    return text;
}

const Text& TimedOutReminder()
{
    static const Text text = Cp936("搜索引擎响应超时,请稍后重试！");
    return text;
}

const Text& VerificationReminder()
{
    static const Text text = Cp936("搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！");
    return text;
}

const Text& VerificationQuestion()
{
    static const Text text = Cp936("搜索引擎要求安全验证。现在打开验证页面完成验证吗？");
    return text;
}

Text OtherEngineCaption(EngineId engine)
{
    return Cp936("改用") + EngineCaption(engine) + Cp936("搜索");
}

// OutcomeMessage passes the pause rounded up to whole minutes, as (seconds + 59) / 60: 61 seconds
// give 2 minutes, and 60 seconds give 1.
Text CoolDownReminder(std::int64_t minutes)
{
    return Cp936("搜索引擎要求安全验证,请约") + std::to_string(minutes) + Cp936("分钟后重试！");
}

// For this outcome the status is the page request's final one, 400 or above but never 414 or 431,
// which JudgePage sends to KeywordTooLong.
Text HttpErrorReminder(int status)
{
    return Cp936("搜索引擎返回错误(HTTP ") + std::to_string(status) + Cp936("),请稍后重试！");
}

const Text& KeywordTooLongReminder()
{
    static const Text text = Cp936("搜索内容太长,请缩短后重试！");
    return text;
}

const Text& NoBrowserReminder()
{
    static const Text text = Cp936("无法打开浏览器,结果地址已复制到剪贴板！");
    return text;
}

const Text& VerifyFailedReminder()
{
    static const Text text = Cp936("无法打开安全验证窗口,请稍后重试！");
    return text;
}

// When the page was saved, OutcomeMessage adds a second line to this text with the saved file's
// path, converted to cp936.
const Text& UnrecognisedPageReminder()
{
    static const Text text = Cp936("无法识别搜索引擎返回的页面,未能提取结果！");
    return text;
}

Text UnresolvedRowsReminder(int rows)
{
    return Cp936("有") + std::to_string(rows) + Cp936("条结果的真实地址未能获取,可稍后重试或开启秒搜索！");
}

} // namespace kf
