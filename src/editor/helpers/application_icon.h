#pragma once

// The program's icon for its windows: taskbars that read the window's own icon (_NET_WM_ICON)
// show it rather than Qt's generic one.

#include <QIcon>

namespace qor {

// The icon theme's "qor" where the theme has it (an installation), else the program's own
// sizes built into it (a program in a build tree).
QIcon ApplicationIcon();

}  // namespace qor
