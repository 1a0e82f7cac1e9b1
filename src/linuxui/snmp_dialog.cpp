#include "linuxui/snmp_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/script_text.h"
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

bool IsBlankSnmpText(const std::string& Text) {
  return Text.find_first_not_of(" \t") == std::string::npos;
}

// A community the agent's file can hold: its words are quoted, so no quote or backslash.
bool IsValidCommunity(const std::string& Text) {
  return !IsBlankSnmpText(Text) && Text.find_first_of("\"\\\t\r\n") == std::string::npos;
}

}  // namespace

void TRefillComboBox::SetItemsKeepText(const TLines& Items) {
  const QString text = currentText();
  clear();
  for (const std::string& item : Items) addItem(AnsiToQString(item));
  setEditText(text);
}

void TRefillComboBox::showPopup() {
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
  grid->WhyInvalid = [grid](int Col, int, const std::string& Text) {
    if (!grid->isEnabled()) return std::string();
    const bool valid = Col == kIPCol ? IsValidIPv4(Text) : IsValidCommunity(Text);
    return valid ? std::string() : std::string("is refused");
  };
  grid->OnDecorate = [](int Col, int, std::string& Value) {
    if (Col == kCommunityCol) Value.assign(Value.size(), kBullet);
  };
  grid->OnCreateLineEditor = [](QWidget* parent, int col, int) -> QLineEdit* {
    return col == kCommunityCol ? new TSecretEdit(parent) : nullptr;
  };

  connect(CheckBoxEnable, &QCheckBox::toggled, this, [this] { UpdateEnableState(); });
  connect(Edit_ManagementIP1, &QLineEdit::textChanged, this, [this](const QString& Text) {
    TFrame::SetControlValid(Edit_ManagementIP1, IsValidManagers(QStringToAnsi(Text)));
  });
  TFrame::SetControlValid(Edit_ManagementIP1, IsValidManagers(""));
  connect(Edit_Community, &QLineEdit::textChanged, this, [this] {
    const std::string text = QStringToAnsi(Edit_Community->text());
    TFrame::SetControlValid(Edit_Community, text.empty() || IsValidCommunity(text));
  });
  UpdateEnableState();
}

bool TFrame_SNMP::IsValidManagers(const std::string& Text) {
  return IsValidAddressList(Text, 1 | 2 | 4);
}

void TFrame_SNMP::UpdateEnableState() {
  const bool on = CheckBoxEnable->isChecked();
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

void TFrame_SNMP::RefillInterfaces() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  if (setup == nullptr) return;
  std::string text;
  GetInterfaceNamesText(*setup, text);
  TLines names;
  for (const std::string& line : SplitDelimited(text, '\n')) {
    std::string name = line;
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    if (!name.empty()) names.push_back(name);
  }
  ComboBox_Interface1->SetItemsKeepText(names);
}

void TFrame_SNMP::LoadTrapSinks(const TLines& Lines) {
  // Every line is shown, however many there are: a list the grid did not show would be saved
  // back empty. The limit only stops appending.
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines) {
    TLines words;
    SplitQuotedWords(line, words);
    if (words.size() != 2) continue;
    rows.push_back({StripQuotes(words[0]), StripQuotes(words[1])});
  }
  AdvStringGrid_TrapSinks->LoadRows(rows);
}

void TFrame_SNMP::SaveTrapSinks(TLines& Lines) const {
  Lines.clear();
  const TEditListGrid& grid = *AdvStringGrid_TrapSinks;
  for (int row = 1; row < grid.RowCount(); ++row) {
    const std::string& ip = grid.Cell(kIPCol, row);
    const std::string& community = grid.Cell(kCommunityCol, row);
    if (!ip.empty() && !community.empty() && IsValidIPv4(ip) && IsValidCommunity(community))
      Lines.push_back(fmt::format("\"{}\" \"{}\"", ip, community));
  }
}

void TFrame_SNMP::GetRefusedFields(std::vector<std::string>& Names) const {
  if (!CheckBoxEnable->isChecked()) return;
  const std::string managers = QStringToAnsi(Edit_ManagementIP1->text());
  if (!IsValidManagers(managers) && managers != FLoadedManagers) {
    Names.push_back(
        fmt::format("Manager IPs/subnets \"{}\" is no list of addresses and networks; {}", managers,
                    FLoadedManagers.empty() ? std::string("no manager may query the agent")
                                            : fmt::format("\"{}\" is kept", FLoadedManagers)));
  }
  const std::string community = QStringToAnsi(Edit_Community->text());
  if (!community.empty() && !IsValidCommunity(community) && community != FLoadedCommunity)
    Names.push_back("Community holds a quote, a backslash or a tab; the community is kept");
  const TEditListGrid& grid = *AdvStringGrid_TrapSinks;
  for (int row = 1; row < grid.RowCount(); ++row) {
    const std::string& ip = grid.Cell(kIPCol, row);
    const std::string& sink = grid.Cell(kCommunityCol, row);
    if (ip.empty() && sink.empty()) continue;
    std::string why;
    if (ip.empty()) {
      why = "it has no IP";
    } else if (sink.empty()) {
      why = ip + " has no community";
    } else if (!IsValidIPv4(ip)) {
      why = fmt::format("\"{}\" is no IPv4 address", ip);
    } else if (!IsValidCommunity(sink)) {
      why = ip + ": its community holds a quote, a backslash or a tab";
    }
    if (!why.empty()) Names.push_back(fmt::format("Trap sink {}: {}; it is left out", row, why));
  }
}

void TFrame_SNMP::Load(const TLinuxConf_SNMP& SNMP) {
  FLoadedManagers = SNMP.GetManagerNetblocks();
  FLoadedCommunity = SNMP.Community;
  CheckBoxEnable->setChecked(SNMP.Enabled);
  ComboBox_Interface1->setEditText(AnsiToQString(SNMP.AgentInterface));
  Edit_ManagementIP1->setText(AnsiToQString(SNMP.GetManagerNetblocks()));
  TFrame::SetControlValid(Edit_ManagementIP1, IsValidManagers(SNMP.GetManagerNetblocks()));
  Edit_SystemLocation->setText(AnsiToQString(SNMP.Location));
  Edit_SystemContact->setText(AnsiToQString(SNMP.Contact));
  Edit_Community->setText(AnsiToQString(SNMP.Community));
  LoadTrapSinks(SNMP.TrapSinks);
  RefillInterfaces();
  UpdateEnableState();
}

void TFrame_SNMP::Save(TLinuxConf_SNMP& SNMP) const {
  SNMP.Enabled = CheckBoxEnable->isChecked();
  // A disabled agent keeps its other settings for the day it is enabled again.
  if (!SNMP.Enabled) return;
  SNMP.AgentInterface = QStringToAnsi(ComboBox_Interface1->currentText());
  // A list that cannot be saved never widens who may reach the agent: the settings keep theirs.
  const std::string managers = QStringToAnsi(Edit_ManagementIP1->text());
  if (IsValidManagers(managers)) SNMP.SetManagerNetblocks(managers);
  SNMP.Location = QStringToAnsi(Edit_SystemLocation->text());
  SNMP.Contact = QStringToAnsi(Edit_SystemContact->text());
  const std::string community = QStringToAnsi(Edit_Community->text());
  if (community.empty() || IsValidCommunity(community)) SNMP.Community = community;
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

void TFormSNMP::SaveFrames() {
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) Frame_SNMP1->Save(linux->SNMP());
}

void TFormSNMP::GenerateFiles() {
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (linux == nullptr) return;
  linux->GenerateFirewallScript();
  linux->SNMP().Generate();
  // The agent's switch, interface and managers are read back from the program conf file: left
  // stale there, the next read of the files would undo this OK.
  linux->GenerateQorConfFiles();
}

QDialog* GetSNMPDialog() {
  static QPointer<TFormSNMP> dialog;
  if (dialog.isNull()) {
    dialog = new TFormSNMP;
    KeepDialogUntilExit(dialog);
  }
  return dialog;
}

}  // namespace qor
