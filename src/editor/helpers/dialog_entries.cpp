/*
 * Hands out dialogs through one shared table of registered getters, asked anew on each request,
 * and binds a dialog to its device or port before running it modally.
 */
#include "editor/helpers/dialog_entries.h"

namespace qor {

namespace {

template <class T>
T* Call(const std::function<T*()>& Getter) {
  // Calling an empty std::function would throw std::bad_function_call.
  return Getter ? Getter() : nullptr;
}

}  // namespace

TEditorDialogGetters& EditorDialogGetters() {
  // Built on first use, so a registration during static initialization finds it constructed.
  static TEditorDialogGetters getters;
  return getters;
}

TForm_iec61850IEDPick* GetForm_iec61850IEDPick() {
  return Call(EditorDialogGetters().IEDPick);
}

TBRCBConf* GetBRCBConf() {
  return Call(EditorDialogGetters().BRCBConf);
}

TForm_Compare61850* GetForm_Compare61850() {
  return Call(EditorDialogGetters().Compare61850);
}

QDialog* GetForm_iec61850Load() {
  return Call(EditorDialogGetters().Load61850);
}

bool ExecDeviceDialog(TDeviceDialog* Dialog, Device& Dev) {
  if (Dialog == nullptr) return false;
  Dialog->SetDevice(&Dev);
  return Dialog->exec() == QDialog::Accepted;
}

// With UnlessVisible, a visible dialog is turned away before SetPort, so it stays bound to its
// current port.
bool ExecPortDialog(TPortDialog* Dialog, Port& Prt, bool UnlessVisible) {
  if (Dialog == nullptr || (UnlessVisible && Dialog->isVisible())) return false;
  Dialog->SetPort(&Prt);
  return Dialog->exec() == QDialog::Accepted;
}

}  // namespace qor
