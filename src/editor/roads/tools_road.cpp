// The formula tool Vexcal, the device's web interface and the settings dialogs of the "Common"
// menu.

#include "editor/roads/tools_road.h"
#include "editor/roads/editor_view.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>

#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "editor/dialogs/device_settings_dialogs.h"
#include "editor/dialogs/ip_dialogs.h"
#include "editor/dialogs/options_dialog.h"
#include "editor/dialogs/port_device_dialogs.h"
#include "editor/dialogs/port_group_dialogs.h"
#include "editor/dialogs/settings_dialogs.h"
#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/external_editor_lock.h"
#include "editor/roads/ssh_road.h"
#include "formats/csv_columns.h"
#include "formats/csv_format.h"
#include "foundation/external_app.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"
#include "linuxconf/setup_bridge.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

namespace fs = std::filesystem;

// Makes the actions of the tools and settings menus and runs what stands behind them. For the
// formulas it writes the configuration to a file in the temp folder, locks the editor, starts the
// external tool, and takes the formulas back when the tool ends. The web interface's address comes
// from the configuration and the SSH host and passes a scheme check before it is opened. The
// settings handlers open a dialog that in several cases depends on what the product supports, then
// repaint the port grid or mark the configuration modified where needed.
constexpr const char* kVexcalFile = "vx.csv";
// Far above any configuration's text; a bigger file is no answer of the formula tool.
constexpr std::uint64_t kMaxFormulaToolFile = 256ull << 20;

// Words separated by blanks; double quotes group blanks into a word.
std::vector<std::string> SplitCommand(std::string_view Text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (const char c : Text) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone starts a word, so a pair of quotes with nothing between them gives an empty
      // word instead of vanishing.
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      // Only a begun word is stored, so several blanks in a row give no empty words. Example:
      // "/opt/my tools/vx" -a, with the quotes as written, gives the two words /opt/my tools/vx
      // and -a.
      if (any) words.push_back(std::move(word));
      // A string that was moved from has no defined content, so it is cleared before the next
      // word.
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  // The last word has no blank after it. A quote left open runs to the end of the text and is
  // stored here too.
  if (any) words.push_back(std::move(word));
  return words;
}

// A section line of the formula objects: the answer holds the formulas, possibly none.
bool HasFormulaSection(const std::vector<std::string>& Lines) {
  std::string_view match;
  for (const TCSVSection& section : CSVTopSections()) {
    if (section.Id == csFormulaObject) match = section.Match;
  }
  for (const std::string& line : Lines) {
    // Only the line is put into lower case, so Match has to be in lower case to be found.
    if (!line.empty() && line.front() == '#' && StartsWith(LowerCase(line), match)) return true;
  }
  return false;
}

}  // namespace

// The road keeps references to what it is given, so all of these must outlive it. The actions must
// exist before the wiring at the end, which connects them.
TToolsRoad::TToolsRoad(TEditorDocument& Document, TEditorSessionServices& Session,
                       TStatusRoad& Status, TExternalEditorLock& Lock,
                       TPortGroupDialogs& PortGroups, TSettingsDialogs& Settings,
                       TPortDeviceDialogs& PortDevices, TEditorView& View)
    : FDocument(Document),
      FSession(Session),
      FStatus(Status),
      FLock(Lock),
      FPortGroups(PortGroups),
      FSettings(Settings),
      FPortDevices(PortDevices),
      FView(View) {
  // Disabled until wired below; VX and WWW show in developer mode and with a web server port.
  auto action = [this](QAction*& Target, const char* Name, const char* Text,
                       const char* Hint = "") {
    // Target is a reference to the member of FActions, so the new action is stored there directly.
    Target =
        MakeNamedAction(FView.Window, Name, QString::fromLatin1(Text), QString::fromLatin1(Hint));
    Target->setEnabled(false);
  };
  action(FActions.WWW, "ToolButton_WWW", "Web &Interface", "Open device web interface");
  FActions.WWW->setIconText(QStringLiteral("WWW"));
  action(FActions.VX, "ToolButton_VX", "&Vexcal", "Edit formulas with Vexcal");
  action(FActions.IntervalGroups, "IntervalGroups1", "Analog Gro&ups");
  action(FActions.TcpIpSettings, "cpIpSettings1", "Tcp/Ip Settin&gs");
  action(FActions.TimeSettings, "GeneralSettings1", "&Time Settings");
  action(FActions.Timezones, "Timezonecustomization1", "Time&zone customization");
  action(FActions.ModemSettings, "ModemSettings1", "&Modem Settings");
  action(FActions.PortMirroring, "PortMirroring1", "Re&dundant Connections");
  action(FActions.DirectTranslation, "DirectProtocolTranslation1",
         "Direct IEC-&101 to IEC-104 Translation");
  action(FActions.TransparentConnections, "menuTransparentConnections1",
         "Tr&ansparent Connections");
  action(FActions.VPN, "menuVPN1", "Open&VPN");
  action(FActions.IPsec, "menuIPsec", "I&Psec");
  action(FActions.L2TP, "menuL2TP1", "L&2TP");
  action(FActions.StaticRouting, "menuStaticRouting1", "&Static Routing");
  action(FActions.SNMP, "menuSNMP1", "S&NMP");
  action(FActions.Comtrade, "menuComtrade1", "&COMTRADE");
  action(FActions.Options, "Options2", "&Options");
  FActions.WWW->setVisible(false);
  FActions.VX->setVisible(false);

  // The opener is a replaceable function; by default the desktop's browser gets the address.
  FOpener = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
  connect(FActions.VX, &QAction::triggered, this, [this] { EditFormulaWithVXClick(); });
  FActions.VX->setEnabled(true);
  connect(FActions.WWW, &QAction::triggered, this, [this] { ButtonWWWClick(); });
  // The address depends on the configuration and the SSH host, which can change between two
  // updates of the button, so the hint is worked out again when the mouse comes over it.
  connect(FActions.WWW, &QAction::hovered, this,
          [this] { FActions.WWW->setToolTip(AnsiToQString(WebInterfaceUrl(nullptr))); });
  FActions.WWW->setEnabled(true);
  WireSettingsMenu();
}

TToolsRoad::~TToolsRoad() {
  // The exit handler holds this road, so the tool must be ended before the members go.
  EndExternalPrograms();
}

TKXSetupData* TToolsRoad::Setup() const {
  return FDocument.GetSetupData();
}

// ---------------------------------------------------------------------------------------------
// Vexcal

void TToolsRoad::EndExternalPrograms() {
  if (FVexcal) {
    // The handler is taken off before the kill; otherwise ending the process could call
    // VexcalExited and read the formulas back during the shutdown.
    FVexcal->SetOnExit(nullptr);
    if (FVexcal->IsRunning()) FVexcal->KillProcess();
    FVexcal.reset();
  }
}

std::vector<std::string> TToolsRoad::FormulaToolCommand() {
  // Read from the settings at each call, so a command changed in the options counts from the next
  // start on.
  return SplitCommand(AppSettings().Options.FormulaToolCommand);
}

// Checks only the first word of the command, and as a path: a bare name is not searched for in
// PATH. The check for a regular file is needed because folders can carry the execute right too.
bool TToolsRoad::IsVexcalPresent() const {
  const std::vector<std::string> command = FormulaToolCommand();
  if (command.empty()) return false;
  std::error_code error;
  return fs::is_regular_file(command.front(), error) &&
         ::access(command.front().c_str(), X_OK) == 0;
}

void TToolsRoad::EditFormulaWithVXClick() {
  FDocument.FinishGridEdits();
  if (IsVexcalPresent()) {
    RunVexcal();
  } else {
    FDocument.MessageBox("Missing Vexcal.exe", "Missing Vexcal.exe", mb::MB_ICONINFORMATION);
  }
}

// Writes the configuration for the tool and starts it without waiting; the way back is
// VexcalExited. The check at the top also ensures that the command has a first word, which is
// taken as the program below.
void TToolsRoad::RunVexcal() {
  if (!IsVexcalPresent() || Setup() == nullptr) return;
  // One object serves all runs, so the handler is set only once.
  if (!FVexcal) {
    FVexcal = std::make_unique<TExternalApp>();
    FVexcal->SetOnExit([this](TExternalApp*) { VexcalExited(); });
  }
  // Every run uses the same file, so a second one would overwrite what the first is working on.
  if (FVexcal->IsRunning()) {
    FDocument.MessageBox("Vexcal is already open.", "", mb::MB_OK | mb::MB_ICONINFORMATION);
    return;
  }
  const std::string folder = GetAppTempFolder();
  const std::string file = folder + kVexcalFile;
  TCSVFileFormat format;
  format.SetSetupData(Setup());
  TCSVFormat::TLines lines;
  std::string error;
  std::string text;
  // Without a temp folder the path would be the bare file name and the file would land in the
  // current folder, so this is tested before the writing.
  if (folder.empty() || !format.WriteForFormulaTool(lines)) {
    error = "the configuration could not be written for it";
  } else {
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFileAtomically(file, text, true, &error);
  }
  // An empty text counts as a failure too, even without an error message; the log then names the
  // file.
  if (!error.empty() || text.empty()) {
    FDocument.Log("Error", "Vexcal not started: " + (error.empty() ? file : error));
    return;
  }
  // Locked before the start, so that the unlocking in VexcalExited comes after it even when the
  // start fails.
  FLock.SetLocked(true);
  std::vector<std::string> command = FormulaToolCommand();
  const std::string program = command.front();
  // The first word is the program and the rest are its arguments, with the file last: "/opt/run
  // /opt/vx" starts /opt/run with /opt/vx and the path of vx.csv.
  command.erase(command.begin());
  command.push_back(file);
  // A failed start ends at the first poll, which reads the file back unchanged.
  FVexcal->Execute(program, command, 1);
}

// Takes the formulas back once the tool has ended. The checks come before the reader touches the
// configuration, so a missing, unreadable or unsuitable file leaves it as it was.
void TToolsRoad::VexcalExited() {
  // Its destructor unlocks the editor on each way out; a return that missed it would leave the
  // editor locked.
  struct TUnlock {
    TToolsRoad* Road;
    ~TUnlock() { Road->FLock.SetLocked(false); }
  } unlock{this};
  TKXSetupData* setup = Setup();
  if (setup == nullptr) return;
  const std::string file = GetAppTempFolder() + kVexcalFile;
  // A tool that crashed, or removed or emptied its file, must not cost the formulas.
  const TFileReadResult read = ReadRegularFile(file, kMaxFormulaToolFile);
  if (!read.Ok()) {
    FDocument.Log("Error", "Formulas kept: " + read.Message);
    return;
  }
  const std::vector<std::string> lines = SplitLines(read.Text);
  // The section line is what counts: a file that has it but lists no formula passes, so deleting
  // every formula in the tool is a valid answer.
  if (!HasFormulaSection(lines)) {
    FDocument.Log("Error", "Formulas kept: " + file + " holds no formula section");
    return;
  }
  TCSVFileFormat format;
  format.SetSetupData(setup);
  bool ok = false;
  try {
    ok = format.ReadFormulasFromLines(lines);
  } catch (const std::exception& error) {
    // The exception is logged and ok stays false, but the method goes on, since part of the
    // formulas may already have been taken in.
    FDocument.Log("Error", error.what());
  }
  FDocument.RefreshGrids(FView.formulaConf);
  // Set also after a failed read, as the configuration may no longer match what was saved.
  setup->SetModified(true);
  if (!ok) FDocument.Log("Error", "The formulas of " + file + " were not read whole");
}

// ---------------------------------------------------------------------------------------------
// Web interface

bool TToolsRoad::OpenUrl(const QUrl& Url) {
  // Only a browser may get it: no file, no program.
  if (!Url.isValid() ||
      (Url.scheme() != QLatin1String("http") && Url.scheme() != QLatin1String("https"))) {
    FDocument.Log("Error", "Not opened: " + QStringToAnsi(Url.toString()));
    return false;
  }
  // Without an opener the result is false, as when the opener itself fails.
  return FOpener && FOpener(Url);
}

// The text stays empty without a configuration; OpenUrl then refuses it, and the button's hint is
// empty.
std::string TToolsRoad::WebInterfaceUrl(Port* Prt) {
  std::string url;
  if (TKXSetupData* setup = Setup()) GetWebServerUrl(*setup, Prt, FStatus.SshHost(), url);
  return url;
}

void TToolsRoad::OpenWebInterface(Port* Prt) {
  // Strict mode makes a malformed address invalid instead of repairing it, so OpenUrl logs and
  // refuses it.
  OpenUrl(QUrl(AnsiToQString(WebInterfaceUrl(Prt)), QUrl::StrictMode));
}

// Shows the button only while the configuration has a web server port. The constructor hides it,
// so this must run after ports change or a configuration is loaded.
void TToolsRoad::UpdateWwwButton() {
  TKXSetupData* setup = Setup();
  const bool any = setup != nullptr && setup->CountWebServerPorts() > 0;
  FActions.WWW->setVisible(any);
  if (any) FActions.WWW->setToolTip(AnsiToQString(WebInterfaceUrl(nullptr)));
}

// ---------------------------------------------------------------------------------------------
// Settings menu

void TToolsRoad::WireSettingsMenu() {
  auto wire = [this](QAction* Action, void (TToolsRoad::*Handler)()) {
    Action->setEnabled(true);
    // The road is the connection's context, so the connection ends with it and no handler runs on
    // a destroyed road.
    connect(Action, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
  };
  wire(FActions.TimeSettings, &TToolsRoad::GeneralSettings1Click);
  wire(FActions.TcpIpSettings, &TToolsRoad::cpIpSettings1Click);
  wire(FActions.ModemSettings, &TToolsRoad::ModemSettings1Click);
  wire(FActions.IntervalGroups, &TToolsRoad::IntervalGroups1Click);
  wire(FActions.PortMirroring, &TToolsRoad::PortMirroring1Click);
  wire(FActions.DirectTranslation, &TToolsRoad::DirectProtocolTranslation1Click);
  wire(FActions.TransparentConnections, &TToolsRoad::menuTransparentConnections1Click);
  wire(FActions.Options, &TToolsRoad::Options2Click);
  // The Linux settings dialogs: each where its getter is registered.
  for (const auto& entry :
       {std::pair{FActions.Timezones, TLinuxDialog::TZList},
        std::pair{FActions.VPN, TLinuxDialog::VPN}, std::pair{FActions.IPsec, TLinuxDialog::IPsec},
        std::pair{FActions.L2TP, TLinuxDialog::L2TP},
        std::pair{FActions.StaticRouting, TLinuxDialog::StaticRouting},
        std::pair{FActions.SNMP, TLinuxDialog::SNMP},
        std::pair{FActions.Comtrade, TLinuxDialog::Comtrade}}) {
    // The lambda needs its own copy, because the list that entry refers to is gone after the loop.
    const TLinuxDialog which = entry.second;
    // Asked once while the road is made, so a getter registered later does not enable its action.
    entry.first->setEnabled(HasLinuxDialog(which));
    connect(entry.first, &QAction::triggered, this, [which] {
      if (QDialog* dialog = GetLinuxDialog(which)) dialog->exec();
    });
  }
}

// Products that support feature 8 get one time dialog, the others the general settings form. The
// port grid is repainted after either dialog whether it was accepted or not, since the result of
// exec is not looked at.
void TToolsRoad::GeneralSettings1Click() {
  TKXSetupData* setup = Setup();
  if (setup == nullptr) return;
  TQorGrid* ports = FView.portConf;
  const uint8_t type = setup->GetProductType();
  if (setup->GetProductSettings().IsSupported(8)) {
    QDialog* dialog = GetForm_Time_Settings();
    if (dialog == nullptr) return;
    dialog->exec();
    // Column 3 is repainted for every type here; type 2 adds columns 1 and 4, types 5 and 6 add
    // column 1, and the remaining ones column 5.
    ports->RepaintCol(3);
    if (type == 2) {
      ports->RepaintCol(1);
      ports->RepaintCol(4);
    } else if (type == 5 || type == 6) {
      ports->RepaintCol(1);
    } else {
      ports->RepaintCol(5);
    }
    return;
  }
  TFormGeneralSettings* form = FSettings.GetFormGeneralSettings();
  // Filled before each showing, so the form starts from the current settings.
  form->FillFromGeneralSettings();
  form->exec();
  if (type == 1 || type == 2) {
    for (int col : {1, 3, 5}) ports->RepaintCol(col);
  }
}

// Feature 7 decides between the network settings form and the TCP/IP form. If the first is chosen
// but has no dialog, nothing opens; the other form is no substitute.
void TToolsRoad::cpIpSettings1Click() {
  TKXSetupData* setup = Setup();
  if (setup == nullptr) return;
  if (setup->GetProductSettings().IsSupported(7)) {
    QDialog* dialog = GetNetworkSettingsForm();
    if (dialog == nullptr) return;
    // OK may move ports to another interface.
    dialog->exec();
    FView.portConf->RepaintAll();
    return;
  }
  FPortDevices.GetTcpIpForm()->exec();
}

void TToolsRoad::ModemSettings1Click() {
  TKXSetupData* setup = Setup();
  if (setup == nullptr) return;
  if (setup->GetProductSettings().IsSupported(20)) {
    // Returns even when there is no dialog, so a product with feature 20 never gets the other
    // modem form.
    if (QDialog* dialog = GetForm_KXP_Modem_Settings()) dialog->exec();
    return;
  }
  FSettings.GetFormModemSettings()->exec();
}

void TToolsRoad::IntervalGroups1Click() {
  FSettings.GetIntervalGroupsForm()->exec();
}

void TToolsRoad::PortMirroring1Click() {
  TKXSetupData* setup = Setup();
  if (setup == nullptr) return;
  // A reference into the general configuration: the dialog edits the groups in place, and only the
  // modified mark is left to do here.
  TIntegerRangeList& groups = setup->GetGeneralConf().PortMirroringGroups();
  bool changed = false;
  // Feature 3 or model generation 6 allows whole groups. A generation 5 product without feature 3,
  // for example, gets the dialog for pairs.
  if (setup->GetProductSettings().IsSupported(3) || setup->GetModelGeneration() == 6) {
    changed = FPortGroups.EditRedundantConnections(groups);
  } else {
    changed = FPortGroups.EditRedundantPairs(groups);
  }
  if (changed) setup->SetModified(true);
}

void TToolsRoad::DirectProtocolTranslation1Click() {
  TKXSetupData* setup = Setup();
  // Only generation 6 goes on; for other models the menu item does nothing.
  if (setup == nullptr || setup->GetModelGeneration() != 6) return;
  if (FPortGroups.EditDirectTranslation(setup->GetGeneralConf().DirectTranslationPairs())) {
    setup->SetModified(true);
  }
}

void TToolsRoad::menuTransparentConnections1Click() {
  TKXSetupData* setup = Setup();
  if (setup == nullptr) return;
  // Marked as modified only when the dialog reports a change, so looking and cancelling does not
  // call for a save.
  if (FPortGroups.EditTransparentConnections(setup->GetGeneralConf().TransparentGroups())) {
    setup->SetModified(true);
  }
}

void TToolsRoad::Options2Click() {
  // The options belong to the editor, so no open configuration is needed.
  FSettings.GetOptionsForm()->exec();
}

}  // namespace qor
