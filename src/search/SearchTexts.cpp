// The search's texts, each converted to cp936 once, on first use.
#include "search/SearchTexts.h"

#include <string>

#include "text/Codepage.h"

namespace kf {

const Text& SearchingCaption()
{
    static const Text text = Cp936("搜索中...");
    return text;
}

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

Text PageCaption(std::int32_t page)
{
    return Cp936("当前页数：") + std::to_string(page);
}

Text ResultCountCaption(const Text& count)
{
    return Cp936("结果约为：") + count + Cp936("个");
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

} // namespace kf
