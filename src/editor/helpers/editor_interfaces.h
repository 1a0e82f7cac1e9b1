#pragma once

// What the editor needs of the parts built later: the Linux settings tab and its dialogs, the
// PLC bridge. Each is an interface with a registration; until one is registered the editor
// shows the part at its start state (its controls hidden or disabled) and the calls do nothing.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;

namespace qor {

// The Linux settings tab of the editor: a tree of the device files and an editor of the
// selected one. The base is an empty page.
class TLinuxConfFrame : public QWidget {
 public:
  using QWidget::QWidget;
  ~TLinuxConfFrame() override = default;
  // Reloads the selected file's text when the model marked it changed, then rebuilds the tree.
  virtual void RefreshView() {}
  virtual void BuildFileTree() {}
  // Writes pending text edits back into the selected file and parses the settings again.
  virtual void FlushEditor() {}
};

using TLinuxConfFrameFactory = std::function<TLinuxConfFrame*(QWidget* Parent)>;
// Returns the factory it replaces; an empty one restores the empty page.
TLinuxConfFrameFactory RegisterLinuxConfFrameFactory(TLinuxConfFrameFactory Factory);
TLinuxConfFrame* CreateLinuxConfFrame(QWidget* Parent);

// The settings dialogs of the Linux settings, each made by its getter on first request; null
// while its getter is not registered.
enum class TLinuxDialog {
  Network,
  Time,
  TZList,
  KXPModem,
  VPN,
  IPsec,
  L2TP,
  StaticRouting,
  SNMP,
  Comtrade,
};
// The dialogs above, each its number from 0.
constexpr int kLinuxDialogCount = static_cast<int>(TLinuxDialog::Comtrade) + 1;
using TDialogGetter = std::function<QDialog*()>;
TDialogGetter RegisterLinuxDialogGetter(TLinuxDialog Which, TDialogGetter Getter);
QDialog* GetLinuxDialog(TLinuxDialog Which);
bool HasLinuxDialog(TLinuxDialog Which);
inline QDialog* GetNetworkSettingsForm() {
  return GetLinuxDialog(TLinuxDialog::Network);
}
inline QDialog* GetForm_Time_Settings() {
  return GetLinuxDialog(TLinuxDialog::Time);
}
inline QDialog* GetForm_TZList() {
  return GetLinuxDialog(TLinuxDialog::TZList);
}
inline QDialog* GetForm_KXP_Modem_Settings() {
  return GetLinuxDialog(TLinuxDialog::KXPModem);
}
inline QDialog* GetForm_VPN() {
  return GetLinuxDialog(TLinuxDialog::VPN);
}
inline QDialog* GetForm_IPsec() {
  return GetLinuxDialog(TLinuxDialog::IPsec);
}
inline QDialog* GetForm_L2TP() {
  return GetLinuxDialog(TLinuxDialog::L2TP);
}
inline QDialog* GetForm_StaticRouting() {
  return GetLinuxDialog(TLinuxDialog::StaticRouting);
}
inline QDialog* GetFormSNMP() {
  return GetLinuxDialog(TLinuxDialog::SNMP);
}
inline QDialog* GetForm_Comtrade() {
  return GetLinuxDialog(TLinuxDialog::Comtrade);
}

// The bridge to the external PLC editor (plc/bridge/plc_editor_bridge.h), made when the form is
// created. The registered factory answers null when no PLC editor is set up.
class TExternalPLCEditor2;
// ProgramFolder, active project, default project.
using TPLCBridgeFactory = std::function<std::unique_ptr<TExternalPLCEditor2>(
    const std::string& ProgramFolder, const std::string& ActiveProject,
    const std::string& DefaultProject)>;
TPLCBridgeFactory RegisterPLCBridgeFactory(TPLCBridgeFactory Factory);
// Null while no bridge is registered or the factory makes none.
std::unique_ptr<TExternalPLCEditor2> CreatePLCBridge(const std::string& ProgramFolder);

}  // namespace qor
