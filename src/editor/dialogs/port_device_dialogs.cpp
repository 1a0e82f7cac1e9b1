/*
 * Builds each dialog when its getter is first called, passing FOwner as the widget argument, and
 * returns the same instance from then on; the getters hand out borrowed pointers that callers must
 * not delete.
 */
#include "editor/dialogs/port_device_dialogs.h"

#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/ip_settings_dialog.h"
#include "editor/dialogs/protocol_subversion_dialog.h"
#include "editor/helpers/dialog_entries.h"

namespace qor {

TPortDeviceDialogs::TPortDeviceDialogs(TEditorDocument& Document, QWidget* Owner)
    : FDocument(Document), FOwner(Owner) {}

// Defined here because unique_ptr needs the complete dialog types to delete them, and the header
// only forward-declares them.
TPortDeviceDialogs::~TPortDeviceDialogs() = default;

TprotSubVerForm* TPortDeviceDialogs::GetProtSubVer() {
  if (!FProtSubVer) FProtSubVer = std::make_unique<TprotSubVerForm>(FOwner);
  return FProtSubVer.get();
}

TForm_IPSettings3Form* TPortDeviceDialogs::GetForm_IPSettings3() {
  if (!FIPSettings3) FIPSettings3 = std::make_unique<TForm_IPSettings3Form>(FDocument, FOwner);
  return FIPSettings3.get();
}

TTcpIpForm2Form* TPortDeviceDialogs::GetTcpIpForm2() {
  if (!FTcpIpForm2) FTcpIpForm2 = std::make_unique<TTcpIpForm2Form>(FDocument, FOwner);
  return FTcpIpForm2.get();
}

TtcpIpForm* TPortDeviceDialogs::GetTcpIpForm() {
  if (!FTcpIpForm) FTcpIpForm = std::make_unique<TtcpIpForm>(FDocument, FOwner);
  return FTcpIpForm.get();
}

}  // namespace qor
