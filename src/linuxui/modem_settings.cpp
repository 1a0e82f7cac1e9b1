/*
 * Edits the cellular modem's settings: the on/off switch, the status object's address and one
 * frame for each of two SIM cards. LoadFrames copies the stored settings into the frames, whose
 * field guards remember the loaded texts and hand them back where a typed one is refused. Report
 * names what is refused, ToSave lays the widgets' values over the loaded SIM record, and
 * SaveFrames writes the records to the Linux and general settings. A blank APN stands for a SIM
 * that is off, so it gets a marking of its own beside the guard's.
 */
#include "linuxui/modem_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/resources.h"
#include "foundation/text_utils.h"
#include "linuxui/linuxui.h"
#include "linuxui/secret_edit.h"
#include "linuxui/shared_widgets.h"
#include "model/general_settings.h"

namespace qor {

namespace {

struct TNetworkMode {
  const char* Caption;
  uint8_t Code;
};
// The code travels as the combo box item's data, so the order here decides only how the modes are
// listed and which one shows before a record is loaded. A new mode needs just a row here, with a
// code no other row has, because SetSettings finds the item by its code.
constexpr TNetworkMode kNetworkModes[] = {
    {"Fixed to GSM EDGE", 12},
    {"Fixed to UTRAN", 22},
    {"Automatic(EDGE or UTRAN)", 25},
};

// The objects' upward addresses are 24-bit; -1 stands for a modem switched off.
constexpr int kMaxModemStatusAddress = 16777215;

std::string TrimmedModemText(const std::string& Text) {
  return std::string(Trim(Text));
}

// A blank APN typed is refused like any bad one: saved, it would empty the SIM's files.
std::string WhyAPNRefused(const std::string& Text) {
  // The trimmed text is judged, and ToSave trims as well, so blanks around a good APN are taken
  // and not saved. An APN of blanks alone counts as empty.
  const std::string apn = TrimmedModemText(Text);
  if (apn.empty()) return "is empty";
  if (TLinuxConf::CheckSIMAPN(apn).empty()) return {};
  return "may hold only letters, digits, \".\", \"-\" and \"_\"";
}

std::string WhyPINRefused(const std::string& Text) {
  return TLinuxConf::CheckSIMPIN(TrimmedModemText(Text)).empty() ? std::string()
                                                                 : "may hold only digits";
}

}  // namespace

// Walks the line once with a single flag for being inside quotes. For the line x,12,"A, ""B""" it
// gives the three fields x, 12 and A, "B". An empty line gives one empty field, a trailing comma
// adds an empty last field, and a quote left open takes the rest of the line into its field.
std::vector<std::string> SplitCommaLine(const std::string& Line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < Line.size(); ++i) {
    const char c = Line[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < Line.size() && Line[i + 1] == '"') {
        field += '"';
        // Steps over the second quote of the pair; otherwise the next round would take it for the
        // closing one.
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      // A moved-from string has no specified content, so it must be cleared before the next field
      // is gathered.
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(std::move(field));
  return fields;
}

// Built on the first call and kept for the whole run. Entry i is also item i of the operator combo
// box, so the table's order and the box's must stay the same: SetSettings and ToSave turn one into
// the other by index alone.
const std::vector<TOperatorLine>& OperatorTable() {
  static const std::vector<TOperatorLine> table = [] {
    std::vector<TOperatorLine> lines{{"auto", ""}};
    std::vector<std::string> resource;
    LoadResourceLines("OPERATORS.CSV", "KXP", resource);
    for (const std::string& line : resource) {
      const std::vector<std::string> fields = SplitCommaLine(line);
      // The code is the second field; a line with fewer than two fields is still listed, with an
      // empty code, so that the indexes keep step.
      lines.push_back({line, fields.size() > 1 ? fields[1] : std::string()});
    }
    return lines;
  }();
  return table;
}

// ---------------------------------------------------------------------------------------------

TFrame_SIM_Modem_Settings::TFrame_SIM_Modem_Settings(const QString& Caption, QWidget* Parent)
    : QGroupBox(Caption, Parent) {
  auto* layout = new QFormLayout(this);
  Edit_SIM_APN = new QLineEdit(this);
  Edit_SIM_PIN = new TSecretEdit(this);
  ComboBox_Network = new QComboBox(this);
  ComboBox_Operator = new QComboBox(this);
  ComboBox_Operator->setMaxVisibleItems(16);
  CheckBox_QoS = new QCheckBox("Quality of Service", this);
  // The box is hidden, yet SetSettings and ToSave still carry its state, so a stored value passes
  // through the dialog unchanged.
  CheckBox_QoS->setVisible(false);
  layout->addRow("APN:", Edit_SIM_APN);
  layout->addRow("PIN:", Edit_SIM_PIN);
  layout->addRow("Network Selection:", ComboBox_Network);
  layout->addRow("Operator Selection:", ComboBox_Operator);
  layout->addRow(CheckBox_QoS);
  for (const TNetworkMode& mode : kNetworkModes) ComboBox_Network->addItem(mode.Caption, mode.Code);
  ComboBox_Network->setCurrentIndex(0);
  for (const TOperatorLine& line : OperatorTable())
    ComboBox_Operator->addItem(AnsiToQString(line.Text));
  FFields.Add(Edit_SIM_APN, "APN", WhyAPNRefused);
  FFields.Add(Edit_SIM_PIN, "PIN", WhyPINRefused, true);
  // After the guard's own marking.
  connect(Edit_SIM_APN, &QLineEdit::textChanged, this, [this] { MarkBlankAPN(); });
  connect(Edit_SIM_PIN, &QLineEdit::textChanged, this,
          [this] { Edit_SIM_PIN->setToolTip(AnsiToQString(FFields.Why(Edit_SIM_PIN))); });
  FFields.Mark();
  MarkBlankAPN();
}

bool TFrame_SIM_Modem_Settings::IsAPNBlank() const {
  return TrimmedModemText(QStringToAnsi(Edit_SIM_APN->text())).empty();
}

void TFrame_SIM_Modem_Settings::MarkBlankAPN() {
  if (IsAPNBlank()) TFrame::SetControlValid(Edit_SIM_APN, false);
  Edit_SIM_APN->setToolTip(AnsiToQString(FFields.Why(Edit_SIM_APN)));
}

// Fills the widgets first and calls Loaded afterwards, since the texts standing at that moment are
// the ones a refused field goes back to. FSettings keeps the whole record, including what the
// widgets cannot show.
void TFrame_SIM_Modem_Settings::SetSettings(const TLinuxConf_ChatFile& SIM) {
  FSettings = SIM;
  Edit_SIM_APN->setText(AnsiToQString(SIM.APN));
  Edit_SIM_PIN->setText(AnsiToQString(SIM.PIN));
  // A code that is not in kNetworkModes gives index -1, which clears the selection: 25 selects the
  // third item, while 13 selects none and ToSave then leaves the mode alone.
  ComboBox_Network->setCurrentIndex(ComboBox_Network->findData(SIM.NetworkMode));
  int operatorIndex = 0;
  const std::vector<TOperatorLine>& table = OperatorTable();
  // Entry 0 is "auto" with an empty code, so the search starts at 1 and is skipped for an empty
  // operator. Where two lines share a code, the first is shown.
  for (size_t i = 1; i < table.size() && !SIM.Operator.empty(); ++i) {
    if (table[i].Code == SIM.Operator) {
      operatorIndex = static_cast<int>(i);
      break;
    }
  }
  ComboBox_Operator->setCurrentIndex(operatorIndex);
  CheckBox_QoS->setChecked(FSettings.QoS);
  FFields.Loaded();
  // Comes after the guard has done its part, because a blank APN that was loaded is taken by the
  // guard and would otherwise show as valid.
  MarkBlankAPN();
}

// Starts from a copy of the loaded record, so members without a widget keep their values. It
// changes nothing in the frame, which lets Report look at the outcome before the user has agreed
// to save.
TLinuxConf_ChatFile TFrame_SIM_Modem_Settings::ToSave() const {
  TLinuxConf_ChatFile sim = FSettings;
  sim.APN = TrimmedModemText(FFields.Text(Edit_SIM_APN));
  sim.PIN = TrimmedModemText(FFields.Text(Edit_SIM_PIN));
  // A mode the list does not offer selects nothing and is kept as it was.
  if (ComboBox_Network->currentIndex() >= 0)
    sim.NetworkMode = static_cast<uint8_t>(ComboBox_Network->currentData().toInt());
  const int operatorIndex = ComboBox_Operator->currentIndex();
  const std::vector<TOperatorLine>& table = OperatorTable();
  sim.Operator = operatorIndex > 0 && static_cast<size_t>(operatorIndex) < table.size()
                     ? table[static_cast<size_t>(operatorIndex)].Code
                     : std::string();
  sim.QoS = CheckBox_QoS->isChecked();
  return sim;
}

// Makes the saved record the new starting point, so a later ToSave builds on it and not on the one
// first loaded.
TLinuxConf_ChatFile TFrame_SIM_Modem_Settings::GetSettings() {
  FSettings = ToSave();
  return FSettings;
}

void TFrame_SIM_Modem_Settings::Report(std::vector<std::string>& Lines) {
  const std::string item = QStringToAnsi(title());
  FFields.Report(item, "SIM", Lines);
  // Blank as read: the SIM is off and stays so.
  if (FFields.AnyRefused() || IsAPNBlank()) return;
  // What was read from a device file is saved as it was, also where the chat script cannot
  // take it: then the SIM's files are emptied, which must not go unsaid.
  const TLinuxConf_ChatFile sim = ToSave();
  std::string why = TLinuxConf::CheckSIMAPN(sim.APN);
  if (why.empty()) why = TLinuxConf::CheckSIMPIN(sim.PIN);
  if (why.empty()) why = TLinuxConf::CheckSIMOperator(sim.Operator);
  if (!why.empty())
    Lines.push_back(item + ": " + why + " The SIM's chat scripts and conf file are left empty.");
}

// The guard marks first, then the blank APN, and the edit colours follow last.
void TFrame_SIM_Modem_Settings::Refresh() {
  FFields.Mark();
  MarkBlankAPN();
  TFrame::UpdateEditColor(Edit_SIM_APN);
  TFrame::UpdateEditColor(Edit_SIM_PIN);
}

// ---------------------------------------------------------------------------------------------

TFrame_Modem_settings2::TFrame_Modem_settings2(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  CheckBox_GPRSModem_enable = new QCheckBox("3G/GPRS modem enabled (ppp0)", this);
  Edit_GPRSModem_UpAddr = new QLineEdit("0", this);
  auto* address = new QFormLayout;
  address->addRow("Status object up addr.:", Edit_GPRSModem_UpAddr);
  Frame_SIM1 = new TFrame_SIM_Modem_Settings("SIM1", this);
  Frame_SIM2 = new TFrame_SIM_Modem_Settings("SIM2", this);
  auto* sims = new QHBoxLayout;
  sims->addWidget(Frame_SIM1);
  sims->addWidget(Frame_SIM2);
  layout->addWidget(CheckBox_GPRSModem_enable);
  layout->addLayout(address);
  layout->addLayout(sims);
  FFields.Add(Edit_GPRSModem_UpAddr, "status object up address",
              checks::WholeNumber(-1, kMaxModemStatusAddress));
  // Reacts to clicked, which Qt sends for the user's click but not for setChecked. SetModemUse can
  // therefore tick the box without its stored address being replaced by 0 or -1.
  connect(CheckBox_GPRSModem_enable, &QCheckBox::clicked, this, [this](bool Checked) {
    Edit_GPRSModem_UpAddr->setText(Checked ? "0" : "-1");
    Refresh();
  });
  Refresh();
}

TFrame_SIM_Modem_Settings* TFrame_Modem_settings2::SimFrame(int Index) const {
  return Index == 0 ? Frame_SIM1 : Frame_SIM2;
}

TLinuxConf_ChatFile TFrame_Modem_settings2::GetSimSettings(int Index) {
  return SimFrame(Index)->GetSettings();
}

void TFrame_Modem_settings2::SetSimSettings(int Index, const TLinuxConf_ChatFile& SIM) {
  SimFrame(Index)->SetSettings(SIM);
}

// Enables the fields by the switch before it refreshes the SIM frames and colours. It has to be
// called after SetModemUse, which does not call it itself.
void TFrame_Modem_settings2::Refresh() {
  const bool enabled = CheckBox_GPRSModem_enable->isChecked();
  Edit_GPRSModem_UpAddr->setEnabled(enabled);
  Frame_SIM1->setEnabled(enabled);
  Frame_SIM2->setEnabled(enabled);
  Frame_SIM1->Refresh();
  Frame_SIM2->Refresh();
  TFrame::UpdateEditColor(Edit_GPRSModem_UpAddr);
}

// ---------------------------------------------------------------------------------------------

TForm_KXP_Modem_Settings::TForm_KXP_Modem_Settings(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle("Modem Settings");
  Frame_Modem_settings = new TFrame_Modem_settings2(this);
  Body()->addWidget(Frame_Modem_settings);
}

// Loaded comes last, so that the guard remembers the stored address and StatusAddress can return
// it in place of a refused text.
void TFrame_Modem_settings2::SetModemUse(bool Enabled, int StatusAddress) {
  CheckBox_GPRSModem_enable->setChecked(Enabled);
  Edit_GPRSModem_UpAddr->setText(QString::number(StatusAddress));
  FFields.Loaded();
}

bool TFrame_Modem_settings2::ModemEnabled() const {
  return CheckBox_GPRSModem_enable->isChecked();
}

int TFrame_Modem_settings2::StatusAddress() const {
  return TextToIntDef(FFields.Text(Edit_GPRSModem_UpAddr), 0);
}

void TFrame_Modem_settings2::Report(std::vector<std::string>& Lines) {
  FFields.Report("Modem", "modem", Lines);
  if (!ModemEnabled()) return;
  Frame_SIM1->Report(Lines);
  Frame_SIM2->Report(Lines);
}

void TForm_KXP_Modem_Settings::LoadFrames() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linuxConf == nullptr) return;
  TFrame_Modem_settings2& frame = *Frame_Modem_settings;
  frame.SetSimSettings(0, linuxConf->SIMSettings[0]);
  frame.SetSimSettings(1, linuxConf->SIMSettings[1]);
  const TGeneralConf& general = setup->GetGeneralConf();
  frame.SetModemUse(general.GPRSInUse != 0, general.GPRSStatusAddress);
  frame.Refresh();
}

void TForm_KXP_Modem_Settings::GetRefusedFields(std::vector<std::string>& Names) {
  Frame_Modem_settings->Report(Names);
}

void TForm_KXP_Modem_Settings::SaveFrames() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linuxConf == nullptr) return;
  TFrame_Modem_settings2& frame = *Frame_Modem_settings;
  TGeneralConf& general = setup->GetGeneralConf();
  general.GPRSStatusAddress = frame.StatusAddress();
  const bool enabled = frame.ModemEnabled();
  general.GPRSInUse = enabled ? 1 : 0;
  for (int i = 0; i < 2; ++i) {
    if (enabled) {
      linuxConf->SIMSettings[static_cast<size_t>(i)] = frame.GetSimSettings(i);
    } else {
      // With the modem off only the APN is cleared, which switches the SIM off; PIN, network mode
      // and operator stay stored for the next time the modem is enabled.
      linuxConf->SIMSettings[static_cast<size_t>(i)].APN.clear();
    }
  }
}

void TForm_KXP_Modem_Settings::GenerateFiles() {
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (linuxConf == nullptr) return;
  linuxConf->GenerateModemFiles();
  linuxConf->GenerateFirewallScript();
}

void RegisterModemSettingsDialog() {
  RegisterLinuxDialogGetter(TLinuxDialog::KXPModem, []() -> QDialog* {
    // The QPointer turns null by itself once the dialog is destroyed, so a later request makes a
    // new dialog instead of returning a dangling pointer.
    static QPointer<TForm_KXP_Modem_Settings> dialog;
    if (dialog == nullptr) {
      dialog = new TForm_KXP_Modem_Settings;
      KeepDialogUntilExit(dialog);
    }
    return dialog;
  });
}

}  // namespace qor
