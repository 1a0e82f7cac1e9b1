#pragma once

// The editor's tools road: the formula tool Vexcal, the device
// template menu with the insertion of a template, the device's web interface, and the settings
// dialogs of the "Common" menu (editor_tools.cpp; the templates in template_menu.cpp).

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QWidget;

namespace qor {

class Port;
class TEditingRoad;
class TEditorDocument;
class TExternalApp;
class TKXSetupData;
class TPortDeviceDialogs;
class TPortGroupDialogs;
class TProductConfSettings;
class TQorGrid;
class TSettingsDialogs;

// What one template insertion put into the configuration.
struct TTemplateInsertion {
  int Ports = 0;
  int Devices = 0;
  int Objects = 0;
  int Formulas = 0;
  // The limit that stopped it part way ("port", "device", "object", "formula"); empty when all
  // went in.
  std::string LimitMet;
};

// Inserts the template configuration into Config: required ports map to a port of the same
// protocol (a copy when there is none), temporary ports to the first master port, any other
// port is copied; the devices follow their ports (the virtual port kept), then the formulas.
// Stops at the first item a limit refuses; what went in stays. The update bracket is closed
// also when an insertion raises.
TTemplateInsertion InsertTemplate(TKXSetupData& Config, TKXSetupData& Template);

// Unpacks the built-in templates (resource TEMPLATESB of type A, a 7z) into "templates" in the
// temporary folder, on a worker nobody waits for. Always false: the menu shows what is there.
bool ExtractTemplates();

// What the tools road asks of the editor around it; the form gives it.
class TToolsHost {
 public:
  // The host of the SSH connection, for the web interface's address.
  virtual std::string SshHost() const = 0;
  virtual void ShowTemplateMaker() = 0;

 protected:
  ~TToolsHost() = default;
};

class TToolsRoad : public QObject {
 public:
  struct TControls {
    QWidget* Owner = nullptr;
    QAction* ToolButton_VX = nullptr;
    QAction* ToolButton_WWW = nullptr;
    QAction* IntervalGroups1 = nullptr;
    QAction* cpIpSettings1 = nullptr;
    QAction* GeneralSettings1 = nullptr;
    QAction* Timezonecustomization1 = nullptr;
    QAction* ModemSettings1 = nullptr;
    QAction* PortMirroring1 = nullptr;
    QAction* DirectProtocolTranslation1 = nullptr;
    QAction* menuTransparentConnections1 = nullptr;
    QAction* menuVPN1 = nullptr;
    QAction* menuIPsec = nullptr;
    QAction* menuL2TP1 = nullptr;
    QAction* menuStaticRouting1 = nullptr;
    QAction* menuSNMP1 = nullptr;
    QAction* menuComtrade1 = nullptr;
    QAction* Options2 = nullptr;
    // The drop-down of Add on the Devices page (the editing road's).
    QMenu* PopupMenu_DeviceTemplates = nullptr;
    TQorGrid* portConf = nullptr;
    TQorGrid* formulaConf = nullptr;
  };

  // Opens a URL in the system's browser; the tests give their own.
  using TUrlOpener = std::function<bool(const QUrl&)>;

  // Editing locks the grids while the formula tool runs; the dialogs are the form's.
  TToolsRoad(TEditorDocument& Document, TEditingRoad& Editing, TPortGroupDialogs& PortGroups,
             TSettingsDialogs& Settings, TPortDeviceDialogs& PortDevices, TToolsHost& Host,
             TControls Controls);
  ~TToolsRoad() override;

  // ---- Vexcal
  void EditFormulaWithVXClick();
  // The formula tool's program and leading arguments from the options; empty when not set.
  static std::vector<std::string> FormulaToolCommand();
  bool IsVexcalPresent() const;
  void RunVexcal();
  // The runner of the last start; null before.
  TExternalApp* VexcalRunner() const { return FVexcal.get(); }
  // Ends the external programs (the window closes).
  void EndExternalPrograms();

  // ---- templates (template_menu.cpp)
  void PopupMenu_DeviceTemplatesPopup();
  // Adds the items of Folder's templates below Parent, Depth folders deep; true when anything
  // was found.
  bool BuildTemplateMenu(const std::string& Folder, QMenu* Parent, int Depth);
  void MenuItem_DeviceTemplateClick(int Tag);
  const std::vector<std::string>& TemplateList() const { return FTemplateList; }

  // ---- web interface
  void OpenWebInterface(Port* Prt);
  void ButtonWWWClick() { OpenWebInterface(nullptr); }
  void UpdateWwwButton();
  void SetUrlOpener(TUrlOpener Opener) { FOpener = std::move(Opener); }
  // The web server's address of Prt (none: the first web server port).
  std::string WebInterfaceUrl(Port* Prt);

  // ---- the settings menu
  void GeneralSettings1Click();
  void cpIpSettings1Click();
  void ModemSettings1Click();
  void IntervalGroups1Click();
  void PortMirroring1Click();
  void DirectProtocolTranslation1Click();
  void menuTransparentConnections1Click();
  void Options2Click();

 private:
  TKXSetupData* Setup() const;
  void WireSettingsMenu();
  void VexcalExited();
  bool OpenUrl(const QUrl& Url);

  TEditorDocument& FDocument;
  TEditingRoad& FEditing;
  TPortGroupDialogs& FPortGroups;
  TSettingsDialogs& FSettings;
  TPortDeviceDialogs& FPortDevices;
  TToolsHost& FHost;
  TControls FControls;
  std::unique_ptr<TExternalApp> FVexcal;
  std::vector<std::string> FTemplateList;
  TUrlOpener FOpener;
};

}  // namespace qor
