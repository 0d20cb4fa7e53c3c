// The texts start-up shows: the version box that announces a new version. Both in cp936.
#pragma once

#include "text/Text.h"

namespace kf {

// "温馨提醒：".
Text NewVersionTitle();
// "发现新版本", 17 blanks, "下载", 25 blanks: 56 bytes.
Text NewVersionMessage();

} // namespace kf
