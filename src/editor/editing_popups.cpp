// The popups of the four grids, the change marks with the Confirm button, deleting objects
// whose upward address is 0, the dialog commands of the popups, the lock while an external
// editor runs and the exchange of the QJ radios with the configuration.

#include "editor/editor_form.h"

#include <QMenu>
#include <QRadioButton>

#include "editor/grid_binder.h"

namespace qor {

void TMainform_kxd::BuildEditingControls() {}
void TMainform_kxd::BuildGridPopup(TDataToGridMain&) {}
void TMainform_kxd::SetExternalEditorLock(bool Locked) { FExternalEditorLock = Locked; }
void TMainform_kxd::LoadQJChoices() {}
void TMainform_kxd::StoreQJChoices() {}
void TMainform_kxd::RadioButtonDIIndicator1Click() {}
void TMainform_kxd::PopupMenu_deletePopup() {}
void TMainform_kxd::portPopupPopup() {}
void TMainform_kxd::devicePopupPopup() {}
void TMainform_kxd::SetClickedObjectMark(uint8_t) {}
void TMainform_kxd::Graydontmodify1Click() {}
void TMainform_kxd::Reddelete1Click() {}
void TMainform_kxd::BluetoPLC1Click() {}
void TMainform_kxd::Button_ConfirmClick() {}
void TMainform_kxd::UpdateConfirmButton() {}
void TMainform_kxd::UpAddrZeroClick(Device*) {}
void TMainform_kxd::addPortsClick() {}
void TMainform_kxd::removePortsClick() {}
void TMainform_kxd::clearPortsClick() {}
void TMainform_kxd::AddDevices1Click() {}
void TMainform_kxd::RemoveDevices1Click() {}
void TMainform_kxd::Clear1Click() {}
void TMainform_kxd::AddObjects1Click() {}
void TMainform_kxd::RemoveObjects1Click() {}
void TMainform_kxd::AddFormula1Click() {}
void TMainform_kxd::RemoveFormulas1Click() {}
void TMainform_kxd::Clear2Click() {}
void TMainform_kxd::ExpandAll1Click() {}
void TMainform_kxd::CollapseAll1Click() {}
void TMainform_kxd::menuAddForbPorts1Click() {}
void TMainform_kxd::menuSetForbPorts1Click() {}
void TMainform_kxd::menuRemoveForbPorts1Click() {}
void TMainform_kxd::menuTipsClick() {}
void TMainform_kxd::About1Click() {}
void TMainform_kxd::Options1Click() {}

}  // namespace qor
