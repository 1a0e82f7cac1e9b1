/*
 * Edits the SNMP agent's settings in one frame and takes them through the settings dialog's
 * sequence. On show the settings are parsed and copied into the widgets; on OK the refused values
 * are collected first, then the widgets are written to the model and the files generated from it.
 * FFields guards the single fields and the grid its trap sinks, both with checks that return an
 * empty string for a good value and otherwise the reason. While "Enable SNMP" is off, nothing is
 * reported as refused and just the switch is saved.
 */
#include "linuxui/snmp_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/setup_bridge.h"
#include "linuxconf/snmp_settings.h"
#include "linuxui/linuxui.h"
#include "linuxui/list_grid.h"
#include "linuxui/secret_edit.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

// Windows-1252 bullet.
constexpr char kBullet = '\x95';

// True for empty text as well, so a caller that allows an empty value has to test for that first.
bool IsBlankSnmpText(const std::string& Text) {
  return Text.find_first_not_of(" \t") == std::string::npos;
}

// A community the agent's file can hold as typed: its words are quoted, so no quote or
// backslash. An empty one gives no community access at all.
std::string WhyCommunityRefused(const std::string& Text) {
  if (Text.empty()) return {};
  if (IsBlankSnmpText(Text)) return "is blank";
  return Text.find_first_of("\"\\\t\r\n") == std::string::npos
             ? std::string()
             : "holds a quote, a backslash or a tab";
}

// The firewall rule and the agent's address take an interface by its name; empty and "any"
// stand for every interface.
std::string WhyAgentInterfaceRefused(const std::string& Text) {
  // The conditional binds more loosely than ||, so any one of the three tests is enough to accept
  // the text.
  return Text.empty() || Text == "any" || IsSafeInterfaceName(Text) ? std::string()
                                                                    : "is no interface name";
}

// The agent's file takes the rest of the line.
std::string WhySnmpTextRefused(const std::string& Text) {
  return IsSafeLineValue(Text) ? std::string() : "holds a line break";
}

}  // namespace

void TRefillComboBox::SetItemsKeepText(const TLines& Items) {
  const QString text = currentText();
  // Clearing an editable combo empties its edit too, and the first item added becomes the current
  // text, so the text is taken before this and put back last.
  clear();
  for (const std::string& item : Items) addItem(AnsiToQString(item));
  setEditText(text);
}

void TRefillComboBox::showPopup() {
  // Runs before the base class opens the list, so the popup shows the new items. An unset callback
  // is skipped, as calling it would throw.
  if (OnDropDown) OnDropDown();
  QComboBox::showPopup();
}

TFrame_SNMP::TFrame_SNMP(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  CheckBoxEnable = new QCheckBox("Enable SNMP", this);
  layout->addWidget(CheckBoxEnable);
  PanelMain = new QWidget(this);
  PanelMain->setObjectName("PanelMain");
  layout->addWidget(PanelMain);
  layout->addStretch(1);

  auto* form = new QFormLayout(PanelMain);
  form->setContentsMargins(0, 0, 0, 0);
  ComboBox_Interface1 = new TRefillComboBox(PanelMain);
  ComboBox_Interface1->SetItemsKeepText({"any", "eth0"});
  // Set after the items, since SetItemsKeepText puts back the text it found, which is empty in a
  // new combo.
  ComboBox_Interface1->setEditText("eth0");
  ComboBox_Interface1->OnDropDown = [this] { RefillInterfaces(); };
  form->addRow("Interface: ", ComboBox_Interface1);
  Edit_ManagementIP1 = new QLineEdit(PanelMain);
  Edit_ManagementIP1->setToolTip("Comma separated list of ip(s) and/or network(s)");
  form->addRow("Manager IPs/subnets: ", Edit_ManagementIP1);
  Edit_SystemContact = new QLineEdit(PanelMain);
  form->addRow("System Contact:", Edit_SystemContact);
  Edit_SystemLocation = new QLineEdit(PanelMain);
  form->addRow("System Location:", Edit_SystemLocation);
  // The community is a password.
  Edit_Community = new TSecretEdit(PanelMain);
  form->addRow("Community:", Edit_Community);

  GroupBox_TrapSinks = new QGroupBox("Trap Sinks", PanelMain);
  auto* sinks = new QVBoxLayout(GroupBox_TrapSinks);
  AdvStringGrid_TrapSinks = new TEditListGrid({"IP", "community"}, GroupBox_TrapSinks);
  AdvStringGrid_TrapSinks->setObjectName("AdvStringGrid_TrapSinks");
  AdvStringGrid_TrapSinks->SetRowLimit(kRowLimit);
  sinks->addWidget(AdvStringGrid_TrapSinks);
  form->addRow(GroupBox_TrapSinks);

  TEditListGrid* grid = AdvStringGrid_TrapSinks;
  grid->SetSecretColumns({kCommunityCol});
  // Col is compared with kIPCol and kCommunityCol (2 and 3), while the rows loaded and saved count
  // from 0. A disabled grid has no invalid cells. A sink's community follows the agent's rule, so
  // it may be empty.
  grid->WhyInvalid = [grid](int Col, int, const std::string& Text) -> std::string {
    if (!grid->isEnabled()) return {};
    if (Col == kIPCol) return IsValidIPv4(Text) ? std::string() : "is no IPv4 address";
    return WhyCommunityRefused(Text);
  };
  grid->OnDecorate = [](int Col, int, std::string& Value) {
    // One bullet for each byte: "public" becomes six, so the length still shows.
    if (Col == kCommunityCol) Value.assign(Value.size(), kBullet);
  };
  grid->OnCreateLineEditor = [](QWidget* parent, int col, int) -> QLineEdit* {
    return col == kCommunityCol ? new TSecretEdit(parent) : nullptr;
  };

  // Save reads these same five widgets back through FFields.Text, so their entries here and its
  // lines belong together.
  FFields.Add(ComboBox_Interface1, "interface", WhyAgentInterfaceRefused);
  FFields.Add(Edit_ManagementIP1, "manager IPs/subnets", [](const std::string& Text) {
    return IsValidManagers(Text) ? std::string() : "is no list of addresses and networks";
  });
  FFields.Add(Edit_SystemContact, "system contact", WhySnmpTextRefused);
  FFields.Add(Edit_SystemLocation, "system location", WhySnmpTextRefused);
  FFields.Add(Edit_Community, "community", WhyCommunityRefused, true);
  FFields.Loaded(false);

  connect(CheckBoxEnable, &QCheckBox::toggled, this, [this] { UpdateEnableState(); });
  // toggled fires only on a change, so the state of the new, unticked box is applied by hand.
  UpdateEnableState();
}

bool TFrame_SNMP::IsValidManagers(const std::string& Text) {
  return IsValidAddressList(Text, 1 | 2 | 4);
}

void TFrame_SNMP::UpdateEnableState() {
  const bool on = CheckBoxEnable->isChecked();
  // The panel goes first: Qt does not enable a child while its parent stays disabled.
  PanelMain->setEnabled(on);
  for (QWidget* control : std::initializer_list<QWidget*>{Edit_ManagementIP1, ComboBox_Interface1,
                                                          Edit_SystemContact, Edit_SystemLocation,
                                                          Edit_Community, AdvStringGrid_TrapSinks})
    control->setEnabled(on);
  for (QLineEdit* edit :
       {Edit_ManagementIP1, Edit_SystemContact, Edit_SystemLocation, Edit_Community})
    TFrame::UpdateEditColor(edit);
  TFrame::UpdateGridColor(AdvStringGrid_TrapSinks->View());
  AdvStringGrid_TrapSinks->RepaintAll();
}

// Runs on each load and each time the list drops down, so the names follow the configuration.
// Without a configuration the old items stay.
void TFrame_SNMP::RefillInterfaces() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  if (setup == nullptr) return;
  std::string text;
  GetInterfaceNamesText(*setup, text);
  TLines names;
  for (const std::string& line : SplitDelimited(text, '\n')) {
    std::string name = line;
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    // Trimming can leave nothing, as for a blank line or one with just a carriage return; such a
    // line gives no item.
    if (!name.empty()) names.push_back(name);
  }
  ComboBox_Interface1->SetItemsKeepText(names);
}

void TFrame_SNMP::LoadTrapSinks(const TLines& Lines) {
  // Every line is shown, however many there are: a list the grid did not show would be saved
  // back empty. The limit only stops appending.
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines) {
    std::string host;
    std::string community;
    if (SplitTrapSinkLine(line, host, community)) rows.push_back({host, community});
  }
  // Host first, community second: the order of the grid's headings and of row[0] and row[1] in
  // SaveTrapSinks.
  AdvStringGrid_TrapSinks->LoadRows(rows);
}

void TFrame_SNMP::SaveTrapSinks(TLines& Lines) const {
  Lines.clear();
  for (const auto& row : AdvStringGrid_TrapSinks->SavedRows())
    Lines.push_back(TrapSinkLine(row[0], row[1]));
}

// Appends to Names and has to stop on the same condition as Save, or the question would name
// values that are not being saved. One entry is enough to make accept save even when nothing was
// edited.
void TFrame_SNMP::GetRefusedFields(std::vector<std::string>& Names) const {
  // A disabled agent saves only its switch.
  if (!CheckBoxEnable->isChecked()) return;
  FFields.Report("SNMP", "agent", Names);
  AdvStringGrid_TrapSinks->Report("SNMP: trap sink", Names);
}

void TFrame_SNMP::Load(const TLinuxConf_SNMP& SNMP) {
  CheckBoxEnable->setChecked(SNMP.Enabled);
  ComboBox_Interface1->setEditText(AnsiToQString(SNMP.AgentInterface));
  Edit_ManagementIP1->setText(AnsiToQString(SNMP.GetManagerNetblocks()));
  Edit_SystemLocation->setText(AnsiToQString(SNMP.Location));
  Edit_SystemContact->setText(AnsiToQString(SNMP.Contact));
  Edit_Community->setText(AnsiToQString(SNMP.Community));
  LoadTrapSinks(SNMP.TrapSinks);
  RefillInterfaces();
  // Comes once the guarded fields hold their loaded texts, as those are what a refused value falls
  // back to.
  FFields.Loaded();
  // setChecked emits no toggled when the box already had this state, so enabling and colours are
  // renewed here in either case.
  UpdateEnableState();
}

void TFrame_SNMP::Save(TLinuxConf_SNMP& SNMP) const {
  // Written before the early return, so turning the agent off is saved; text typed before the box
  // was unticked is dropped.
  SNMP.Enabled = CheckBoxEnable->isChecked();
  // A disabled agent keeps its other settings for the day it is enabled again.
  if (!SNMP.Enabled) return;
  SNMP.AgentInterface = FFields.Text(ComboBox_Interface1);
  // A refused list never widens who may reach the agent: the settings keep theirs.
  SNMP.SetManagerNetblocks(FFields.Text(Edit_ManagementIP1));
  SNMP.Location = FFields.Text(Edit_SystemLocation);
  SNMP.Contact = FFields.Text(Edit_SystemContact);
  SNMP.Community = FFields.Text(Edit_Community);
  SaveTrapSinks(SNMP.TrapSinks);
}

// ---------------------------------------------------------------------------------------------

TFormSNMP::TFormSNMP(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle("SNMP");
  setObjectName("FormSNMP");
  auto* scroll = new TFitScrollArea(this);
  Frame_SNMP1 = new TFrame_SNMP;
  scroll->setWidget(Frame_SNMP1);
  Body()->addWidget(scroll);
}

void TFormSNMP::ParseFiles() {
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) linux->SNMP().Parse();
}

void TFormSNMP::LoadFrames() {
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) Frame_SNMP1->Load(linux->SNMP());
}

void TFormSNMP::GetRefusedFields(std::vector<std::string>& Names) {
  Frame_SNMP1->GetRefusedFields(Names);
}

// The model is written here and not while editing, so Cancel has nothing to undo and the form
// leaves CancelChanges as it is.
void TFormSNMP::SaveFrames() {
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) Frame_SNMP1->Save(linux->SNMP());
}

void TFormSNMP::GenerateFiles() {
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (linux == nullptr) return;
  // The script depends on these settings too, as its rule takes the agent's interface by name;
  // SaveFrames has already stored the new one.
  linux->GenerateFirewallScript();
  linux->SNMP().Generate();
  // The agent's switch, interface and managers are read back from the program conf file: left
  // stale there, the next read of the files would undo this OK.
  linux->GenerateQorConfFiles();
}

QDialog* GetSNMPDialog() {
  static QPointer<TFormSNMP> dialog;
  // The QPointer turns null when DestroyLinuxDialogs deletes the dialog, so a later call makes a
  // new one instead of returning a dangling pointer. Callers share this one dialog and must not
  // delete it.
  if (dialog.isNull()) {
    dialog = new TFormSNMP;
    KeepDialogUntilExit(dialog);
  }
  return dialog;
}

}  // namespace qor
