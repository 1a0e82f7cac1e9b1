#pragma once

// The tests' way to the private widgets of the editor's IP, port group, progress, order code,
// redirection, log, load error and Internal page windows: each struct is the friend of the
// dialog and frames its header declares.

#include "editor/dialogs/developer_window.h"
#include "editor/dialogs/internal_page.h"
#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/ip_settings_dialog.h"
#include "editor/dialogs/log_form.h"
#include "editor/dialogs/order_code_dialog.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/port_group_frames.h"
#include "editor/dialogs/progress_frames.h"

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
struct TIpDialogsTestAccess {
  QOR_TEST_WIDGET(ButtonCancel)
  QOR_TEST_WIDGET(ButtonOK)
  QOR_TEST_WIDGET(CheckConfig)
  QOR_TEST_WIDGET(CheckDeviceId)
  QOR_TEST_WIDGET(CheckEvents)
  QOR_TEST_WIDGET(CheckForbidOutputs)
  QOR_TEST_WIDGET(CheckGenInfo)
  QOR_TEST_WIDGET(CheckLogging)
  QOR_TEST_WIDGET(CheckSyslog)
  QOR_TEST_WIDGET(EditDeviceId)
  QOR_TEST_WIDGET(EditNetMask)
  QOR_TEST_WIDGET(EditPassword)
  QOR_TEST_WIDGET(EditPort)
  QOR_TEST_WIDGET(EditRfc1006)
  QOR_TEST_WIDGET(EditUser)
  QOR_TEST_WIDGET(EditWebSocketPort)
  QOR_TEST_WIDGET(GroupBox)
  QOR_TEST_WIDGET(GroupBoxGPRS)
  QOR_TEST_WIDGET(HttpOptions)
  QOR_TEST_WIDGET(LabelAddress)
  QOR_TEST_WIDGET(LabelAddress2)
  QOR_TEST_WIDGET(LabelGateway)
  QOR_TEST_WIDGET(LabelMask)
  QOR_TEST_WIDGET(LabelMaskBits)
  QOR_TEST_WIDGET(LabelMaskText)
  QOR_TEST_WIDGET(LabelPort)
  QOR_TEST_WIDGET(LabelRfc1006)
  QOR_TEST_WIDGET(MaskEditGateway)
  QOR_TEST_WIDGET(MaskEditIPAddress)
  QOR_TEST_WIDGET(MaskEditIPAddress2)
  QOR_TEST_WIDGET(RadioButtonConfiguredAs)
  QOR_TEST_WIDGET(RadioButtonNotConfigured)
  QOR_TEST_WIDGET(UpDownNetMask)
};
// clang-format on

// clang-format off
struct TIpSettingsDialogTestAccess {
  QOR_TEST_WIDGET(ButtonCancel)
  QOR_TEST_WIDGET(ButtonCert)
  QOR_TEST_WIDGET(ButtonFolder)
  QOR_TEST_WIDGET(ButtonKey)
  QOR_TEST_WIDGET(ButtonOK)
  QOR_TEST_WIDGET(ButtonRemove)
  QOR_TEST_WIDGET(CheckDeviceId)
  QOR_TEST_WIDGET(CheckDeviceKey)
  QOR_TEST_WIDGET(CheckEnableSSL)
  QOR_TEST_WIDGET(ComboInterface)
  QOR_TEST_WIDGET(EditAddress)
  QOR_TEST_WIDGET(EditCert)
  QOR_TEST_WIDGET(EditDeviceId)
  QOR_TEST_WIDGET(EditKey)
  QOR_TEST_WIDGET(EditPort)
  QOR_TEST_WIDGET(EditRfc1006)
  QOR_TEST_WIDGET(GroupBoxCustom)
  QOR_TEST_WIDGET(GroupBoxGPRS)
  QOR_TEST_WIDGET(GroupBoxIP)
  QOR_TEST_WIDGET(GroupBoxSSL)
  QOR_TEST_WIDGET(HttpOptions)
  QOR_TEST_WIDGET(LabelAddress)
  QOR_TEST_WIDGET(LabelInterfaceIP)
  QOR_TEST_WIDGET(LabelPath)
  QOR_TEST_WIDGET(LabelPort)
  QOR_TEST_WIDGET(LabelRfc1006)
  QOR_TEST_WIDGET(LabelSize)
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

// clang-format off
struct TProgressFramesTestAccess {
  QOR_TEST_WIDGET(Button_Cancel)
  QOR_TEST_WIDGET(Button_Save)
  QOR_TEST_WIDGET(Button_SaveOrig)
  QOR_TEST_WIDGET(Frame_ProgressSteps1)
  QOR_TEST_WIDGET(Label_Info)
  QOR_TEST_WIDGET(RichEdit1)
};
// clang-format on

// clang-format off
struct TPortGroupDialogsTestAccess {
  QOR_TEST_WIDGET(Button_Add)
  QOR_TEST_WIDGET(Button_Cancel)
  QOR_TEST_WIDGET(Button_OK)
  QOR_TEST_WIDGET(Edit_DeviceList)
  QOR_TEST_WIDGET(Edit_PortList)
  QOR_TEST_WIDGET(Frame_prtGroup1)
  QOR_TEST_WIDGET(Frame_prtGroupList1)
  QOR_TEST_WIDGET(Panel_Add)
  QOR_TEST_WIDGET(RadioButton1)
  QOR_TEST_WIDGET(RadioButton2)
  QOR_TEST_WIDGET(ScrollBox1)
};
// clang-format on

// clang-format off
struct TPortGroupFramesTestAccess {
  QOR_TEST_WIDGET(Button_Delete)
  QOR_TEST_WIDGET(CheckListBox_NoneAll)
  QOR_TEST_WIDGET(GCheckListBox1)
  QOR_TEST_WIDGET(GEdit1)
  QOR_TEST_WIDGET(GroupBox1)
  QOR_TEST_WIDGET(Panel_Edit)
};
// clang-format on

}  // namespace qor
