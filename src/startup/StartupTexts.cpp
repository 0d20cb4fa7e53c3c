// The version box's texts, made from their UTF-8 literals.
#include "startup/StartupTexts.h"

#include "text/Codepage.h"

namespace kf {

Text NewVersionTitle()
{
    return Cp936("温馨提醒：");
}

Text NewVersionMessage()
{
    return Cp936("发现新版本") + Text(17, ' ') + Cp936("下载") + Text(25, ' ');
}

} // namespace kf
