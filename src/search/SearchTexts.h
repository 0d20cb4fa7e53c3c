// The texts the search shows in the window: the start button's captions during a run, the
// labels, the quick-search switch and the reminders. All in cp936, made once from UTF-8.
#pragma once

#include <cstdint>

#include "text/Text.h"

namespace kf {

// The start button, stage by stage through a run.
const Text& SearchingCaption(); // "搜索中..."
const Text& CreatingTitlesCaption(); // "创建标题..."
const Text& CreatingAddressesCaption(); // "创建地址..."
const Text& GettingResultsCaption(); // "获取结果..."
const Text& MatchingAddressCaption(); // "匹配地址中..."
const Text& MatchingTitleCaption(); // "匹配标题中..."
const Text& SearchAgainCaption(); // "继续搜索"

// The labels of the information box.
Text PageCaption(std::int32_t page); // "当前页数：" and the page number
Text ResultCountCaption(const Text& count); // "结果约为：", the count, "个"
const Text& NoResultCountCaption(); // "结果约为：0"

// The quick-search check box: its caption offers the other mode.
const Text& QuickSearchOnCaption(); // "关闭秒搜索"
const Text& QuickSearchOffCaption(); // "开启秒搜索"

// The reminder box: its title and the messages it shows.
const Text& ReminderTitle(); // "Brimlow温馨提醒："
const Text& NoResultReminder(); // "未找到相关内容,请更改网盘或搜索其他内容！"
const Text& NoSiteReminder(); // "您还未选择搜索的网盘噢！"
const Text& QuickSearchOnReminder(); // "您好,您已经开启秒搜索模式！搜索速度很快,访问的网址可能有误！"
const Text& QuickSearchOffReminder(); // "您好,您已经关闭秒搜索模式！搜索速度较慢,但会分析正确地址！"

} // namespace kf
