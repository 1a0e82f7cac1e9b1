/*
 * One macro writes the accessor functions, and each struct below is just the list of widget names
 * it is expanded for. An accessor bears the name of the member it returns, so a test writes
 * Struct::Member(dialog) and gets the widget with its declared type. Because the accessors are
 * templates, a name is looked up in the owner only where a test calls it, which lets one struct
 * serve several dialog classes that have different widgets.
 */
#pragma once

// The tests' way to the private widgets of the editor's dialogs and frames: each struct is
// the friend of the classes its header declares.

#include "editor/dialogs/add_remove_dialogs.h"
#include "editor/dialogs/protocol_subversion_dialog.h"
#include "editor/dialogs/qj_frame.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/dialogs/subtype_dialogs.h"
#include "editor/entry/launcher.h"

// One accessor a widget: Struct::Member(Owner) returns the widget of Owner (the object, a pointer
// or a smart pointer to it).
#define QOR_FRAMES_WIDGET(Member)                \
  template <class T>                             \
  static auto* Member(T&& Owner) {               \
    if constexpr (requires { Owner->Member; }) { \
      return Owner->Member;                      \
    } else {                                     \
      return Owner.Member;                       \
    }                                            \
  }

namespace qor {

// clang-format off
struct TAddRemoveDialogsTestAccess {
  // The macro asks whether Owner->Member compiles: a pointer or smart pointer takes that branch,
  // an object falls through to the dot. The static functions need no instance.
  QOR_FRAMES_WIDGET(BasedOnList)
  QOR_FRAMES_WIDGET(ButtonAdd)
  QOR_FRAMES_WIDGET(ButtonRemove)
  QOR_FRAMES_WIDGET(ButtonRemoveAll)
  QOR_FRAMES_WIDGET(cmbBsdOn)
  QOR_FRAMES_WIDGET(countEdit)
  QOR_FRAMES_WIDGET(edAftObj)
  QOR_FRAMES_WIDGET(edBasedDev)
  QOR_FRAMES_WIDGET(edFromObj)
  QOR_FRAMES_WIDGET(edIntoDev)
  QOR_FRAMES_WIDGET(edNrToAdd)
  QOR_FRAMES_WIDGET(edUntObj)
  QOR_FRAMES_WIDGET(fromEdit)
  QOR_FRAMES_WIDGET(nrToAdd)
  QOR_FRAMES_WIDGET(RadioBasedOn)
  QOR_FRAMES_WIDGET(RadioCount)
  QOR_FRAMES_WIDGET(RadioDefault)
  QOR_FRAMES_WIDGET(RadioOnDevice)
  QOR_FRAMES_WIDGET(untilEdit)
};
// clang-format on

// clang-format off
struct TQJFrameTestAccess {
  // Names must match the members letter for letter, underscores and case included. A wrong one
  // shows up only when a test uses its accessor.
  QOR_FRAMES_WIDGET(AdvStringGrid_KXPIO_DI)
  QOR_FRAMES_WIDGET(AdvStringGridEM1X1)
  QOR_FRAMES_WIDGET(AdvStringGridMMX1B)
  QOR_FRAMES_WIDGET(AdvStringGridMMX2)
  QOR_FRAMES_WIDGET(AdvStringGridMMY2)
  QOR_FRAMES_WIDGET(GroupBox3)
  QOR_FRAMES_WIDGET(GroupBox_KXPIO_DI)
  QOR_FRAMES_WIDGET(GroupBox_KXPIO_DO)
  QOR_FRAMES_WIDGET(GroupBox_KXPIO_XX)
  QOR_FRAMES_WIDGET(MMBAcknowledge)
  QOR_FRAMES_WIDGET(MMBInput)
  QOR_FRAMES_WIDGET(RadioButtonAnnounciator2)
  QOR_FRAMES_WIDGET(RadioButtonDIIndicator2)
};
// clang-format on

// clang-format off
struct TLauncherTestAccess {
  // The struct has to stay in namespace qor under this name, since friendship is granted to
  // exactly that type. Without it the arrow test fails and the dot branch does not compile for a
  // pointer.
  QOR_FRAMES_WIDGET(Button_OpenPC)
  QOR_FRAMES_WIDGET(Edit_PC)
  QOR_FRAMES_WIDGET(GroupBox_Status)
  QOR_FRAMES_WIDGET(Image_IEC_Status)
  QOR_FRAMES_WIDGET(Image_SSH_Status)
  QOR_FRAMES_WIDGET(Label_IEC_ImportantInfo)
  QOR_FRAMES_WIDGET(Label_IEC_Info)
  QOR_FRAMES_WIDGET(Label_IEC_Settings)
  QOR_FRAMES_WIDGET(Label_SSH_Info)
  QOR_FRAMES_WIDGET(MenuDevice)
  QOR_FRAMES_WIDGET(MenuHelp)
  QOR_FRAMES_WIDGET(MenuRtuModules)
  QOR_FRAMES_WIDGET(SpeedButton_IEC_Settings)
  QOR_FRAMES_WIDGET(SpeedButton_SSH_Dialog)
  QOR_FRAMES_WIDGET(SpeedButton_SSH_Read)
  QOR_FRAMES_WIDGET(SpeedButton_SSH_Settings)
};
// clang-format on

// clang-format off
struct TSmallDialogsTestAccess {
  // GroupBox1 is also listed in TSubtypeDialogsTestAccess; the struct name keeps the two accessors
  // apart.
  QOR_FRAMES_WIDGET(Button_Cancel)
  QOR_FRAMES_WIDGET(Button_OK)
  QOR_FRAMES_WIDGET(ComboBoxCode)
  QOR_FRAMES_WIDGET(Comments)
  QOR_FRAMES_WIDGET(GroupBox1)
  QOR_FRAMES_WIDGET(JvInspector1)
  QOR_FRAMES_WIDGET(Label_Controller)
  QOR_FRAMES_WIDGET(MaskEdit1)
  QOR_FRAMES_WIDGET(Memo1)
  QOR_FRAMES_WIDGET(OKButton)
  QOR_FRAMES_WIDGET(ProductName)
  QOR_FRAMES_WIDGET(ProgramIcon)
  QOR_FRAMES_WIDGET(Version)
};
// clang-format on

// clang-format off
struct TProtocolSubversionTestAccess {
  // The auto* return type accepts members that are pointers only; a widget held by value would not
  // compile here.
  QOR_FRAMES_WIDGET(ButtonIecOK)
  QOR_FRAMES_WIDGET(ButtonModbusOK)
  QOR_FRAMES_WIDGET(ButtonSorvoOK)
  QOR_FRAMES_WIDGET(CheckCI)
  QOR_FRAMES_WIDGET(CheckSorvoEM)
  QOR_FRAMES_WIDGET(CheckSorvoTS)
  QOR_FRAMES_WIDGET(GroupBoxIec)
  QOR_FRAMES_WIDGET(GroupBoxModbus)
  QOR_FRAMES_WIDGET(GroupBoxSorvo)
  QOR_FRAMES_WIDGET(ModbusRadios)
  QOR_FRAMES_WIDGET(RadioIec101B)
  QOR_FRAMES_WIDGET(RadioIec103)
  QOR_FRAMES_WIDGET(RadioIec104)
  QOR_FRAMES_WIDGET(SorvoRadios)
  QOR_FRAMES_WIDGET(SubtypeItems)
};
// clang-format on

// clang-format off
struct TSubtypeDialogsTestAccess {
  // A further widget takes one more line, without a semicolon, as the macro expands to a whole
  // function.
  QOR_FRAMES_WIDGET(btnDone)
  QOR_FRAMES_WIDGET(btnOK)
  QOR_FRAMES_WIDGET(cmbTime)
  QOR_FRAMES_WIDGET(cmbType)
  QOR_FRAMES_WIDGET(cmbType2)
  QOR_FRAMES_WIDGET(Edit1)
  QOR_FRAMES_WIDGET(GroupBox1)
  QOR_FRAMES_WIDGET(GroupBox2)
};
// clang-format on

}  // namespace qor
