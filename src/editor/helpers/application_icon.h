#pragma once

// The program's icon for its windows: taskbars that read the window's own icon (_NET_WM_ICON)
// show it rather than Qt's generic one.

#include <QIcon>

namespace qor {

// The program's own sizes built into it, read when first drawn.
QIcon ApplicationIcon();

}  // namespace qor
