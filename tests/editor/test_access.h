#pragma once

// The tests' way to the private widgets of the editor's IP, port group, progress, order code,
// redirection, log, load error and Internal page windows: each struct is the friend of the
// dialog and frames its header declares.

#include "editor/widgets/developer_window.h"
#include "editor/widgets/internal_page.h"
#include "editor/widgets/log_form.h"
#include "editor/widgets/order_code_dialog.h"

// One accessor a widget: Struct::Member(Owner) returns Owner's widget.
#ifndef QOR_TEST_WIDGET
#define QOR_TEST_WIDGET(Member)   \
  template <class T>              \
  static auto* Member(T& Owner) { \
    return Owner.Member;          \
  }
#endif

namespace qor {

// clang-format off
struct TDeveloperWindowTestAccess {
  QOR_TEST_WIDGET(Memo1)
  static QPushButton* Command(TForm_DebugTest& Window, const QString& Caption) {
    return Window.Command(Caption);
  }
};
// clang-format on

// clang-format off
struct TInternalPageTestAccess {
  QOR_TEST_WIDGET(WebBrowser1)
};
// clang-format on

// clang-format off
struct TLogFormTestAccess {
  QOR_TEST_WIDGET(RichEdit1)
};
// clang-format on

// clang-format off
struct TOrderCodeDialogTestAccess {
  QOR_TEST_WIDGET(Button_Cancel)
  QOR_TEST_WIDGET(Button_OK)
  QOR_TEST_WIDGET(Edit_PC)
  QOR_TEST_WIDGET(Memo_Info)
};
// clang-format on

}  // namespace qor
