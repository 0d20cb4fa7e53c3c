// Where the window seam's controls and columns sit in the window's layout: each control's layout
// name (its objectName) and each column's place in the result list.
#pragma once

#include <QString>

#include "search/MainWindowAccess.h"

namespace kf {

// The layout name of `control` ("按钮1", "超级列表框1", ...), which is its objectName.
QString ObjectName(Control control);

// The index of `column` in the result list (-1, which no list has, for a value outside the enum).
int ListColumn(Column column);

} // namespace kf
