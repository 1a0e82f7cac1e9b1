#pragma once

// The editor's tools road: the formula tool Vexcal, the device
// template menu with the insertion of a template, the device's web interface, and the settings
// dialogs of the "Common" menu (tools_road.cpp; the templates in template_menu.cpp).

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace qor {

class Port;
class TEditorDocument;
class TEditorSessionServices;
class TStatusRoad;
struct TEditorView;
class TExternalApp;
class TExternalEditorLock;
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

// The box of a template that is not inserted: this line, the file, then why (the read's
// problems, one a line); the configuration is left as it was.
inline constexpr std::string_view cTemplateNotInserted =
    "Template not inserted: the configuration is unchanged.";
inline constexpr std::string_view cTemplateCaption = "Template";

// Inserts the template configuration into Config: required ports map to a port of the same
// protocol (a copy when there is none), temporary ports to the first master port, any other
// port is copied; the devices follow their ports (the virtual port kept), then the formulas.
// Stops at the first item a limit refuses; what went in stays. The update bracket is closed
// also when an insertion raises.
TTemplateInsertion InsertTemplate(TKXSetupData& Config, TKXSetupData& Template);

// Unpacks the built-in templates (resource TEMPLATESB of type A, a 7z) into "templates" in the
// temporary folder, on a worker nobody waits for. Always false: the menu shows what is there.
bool ExtractTemplates();
// ExtractTemplates once Window has been painted for the first time: the unpacking then never
// competes with the window's start on one core. Nothing when Window goes first.
void ExtractTemplatesAfterFirstPaint(QWidget& Window);
// Whether an unpacking that ExtractTemplates started still runs.
bool TemplatesUnpacking();

class TToolsRoad : public QObject {
 public:
  // The road's actions, made with it; the form places them in its bars and menus.
  struct TActions {
    // The formula tool and the device's web interface, in the tools row.
    QAction* VX = nullptr;
    QAction* WWW = nullptr;
    // The settings entries of the Common menu.
    QAction* IntervalGroups = nullptr;
    QAction* TcpIpSettings = nullptr;
    QAction* TimeSettings = nullptr;
    QAction* Timezones = nullptr;
    QAction* ModemSettings = nullptr;
    QAction* PortMirroring = nullptr;
    QAction* DirectTranslation = nullptr;
    QAction* TransparentConnections = nullptr;
    QAction* VPN = nullptr;
    QAction* IPsec = nullptr;
    QAction* L2TP = nullptr;
    QAction* StaticRouting = nullptr;
    QAction* SNMP = nullptr;
    QAction* Comtrade = nullptr;
    QAction* Options = nullptr;
  };

  // Opens a URL in the system's browser; the tests give their own.
  using TUrlOpener = std::function<bool(const QUrl&)>;

  // Lock is set while the formula tool runs; the dialogs are the form's. Makes the road's
  // actions.
  TToolsRoad(TEditorDocument& Document, TEditorSessionServices& Session, TStatusRoad& Status,
             TExternalEditorLock& Lock, TPortGroupDialogs& PortGroups, TSettingsDialogs& Settings,
             TPortDeviceDialogs& PortDevices, TEditorView& View);
  const TActions& Actions() const { return FActions; }
  ~TToolsRoad() override;
  // The port group dialogs the road opens; the editing road's popup opens them too.
  TPortGroupDialogs& PortGroups() const { return FPortGroups; }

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
  // The drop-down of device templates this road fills each time it opens; set once.
  void SetDeviceTemplatesMenu(QMenu& Menu);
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
  TEditorSessionServices& FSession;
  TStatusRoad& FStatus;
  TExternalEditorLock& FLock;
  // Set by SetDeviceTemplatesMenu.
  QMenu* FDeviceTemplatesMenu = nullptr;
  TPortGroupDialogs& FPortGroups;
  TSettingsDialogs& FSettings;
  TPortDeviceDialogs& FPortDevices;
  TEditorView& FView;
  TActions FActions;
  std::unique_ptr<TExternalApp> FVexcal;
  std::vector<std::string> FTemplateList;
  TUrlOpener FOpener;
};

}  // namespace qor
