// The engines a search can ask, by name: the command line's names and the window's captions.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "text/Text.h"

namespace kf {

enum class EngineId {
    Baidu,
    Bing,
    Sogou,
};

inline constexpr std::array<EngineId, 3> AllEngines {EngineId::Baidu, EngineId::Bing, EngineId::Sogou};

// "baidu", "bing", "sogou": the names of the command line and its JSON.
std::string_view EngineName(EngineId engine);
// The engine a name names (exact, small letters); none for any other text.
std::optional<EngineId> EngineFromName(std::string_view name);

// The caption the window shows (cp936): 百度, 必应, 搜狗.
Text EngineCaption(EngineId engine);
// The engine a caption names; none for any other text.
std::optional<EngineId> EngineFromCaption(std::string_view caption);

// The engine offered when one insists on its check: 百度 -> 必应 -> 搜狗 -> 百度.
EngineId NextEngine(EngineId engine);

} // namespace kf
