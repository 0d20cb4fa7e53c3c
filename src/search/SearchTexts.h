// The texts the search shows in the window: the start button's captions during a run, the
// labels, the quick-search switch and the reminders. All in cp936, made once from UTF-8.
#pragma once

#include <cstdint>

#include "engines/EngineId.h"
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
Text RowsOnPageCaption(int rows); // "本页结果：", the rows listed, "个"
// The count label once the page is read: the page's count when it gives one, else the rows it
// lists (the engine's pages since 2024 carry no count).
Text PageCountCaption(const Text& count, int rows);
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

// Why a run found nothing, when the engine's own no-result page is not the reason.
const Text& CannotConnectReminder(); // "无法连接搜索引擎,请检查网络连接后重试！"
const Text& TimedOutReminder(); // "搜索引擎响应超时,请稍后重试！"
const Text& VerificationReminder(); // "搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！"
const Text& VerificationQuestion(); // "搜索引擎要求安全验证。现在打开验证页面完成验证吗？"
// The question's third button: "改用" + the engine's caption + "搜索" ("改用必应搜索").
Text OtherEngineCaption(EngineId engine);
Text CoolDownReminder(std::int64_t minutes); // "搜索引擎要求安全验证,请约N分钟后重试！"
Text HttpErrorReminder(int status); // "搜索引擎返回错误(HTTP N),请稍后重试！"
const Text& UnrecognisedPageReminder(); // "无法识别搜索引擎返回的页面,未能提取结果！"
// The end of a run in which `rows` results lost their real address to a failed request.
Text UnresolvedRowsReminder(int rows); // "有N条结果的真实地址未能获取,可稍后重试或开启秒搜索！"

} // namespace kf
