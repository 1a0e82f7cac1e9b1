#include "linuxui/serial_frames.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>

#include <fmt/format.h>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/validators.h"
#include "linuxui/interface_frames.h"
#include "linuxui/shared_widgets.h"

namespace qor {

TFrame_serialif::TFrame_serialif(TKXSetupCData* Configuration, QWidget* Parent)
    : QWidget(Parent), FEntry(TLinuxConf_SerialIF_data::Create(Configuration)) {
  auto* layout = new QFormLayout(this);
  Edit_id = new TEditUpDown(0, 4095, 0, this);
  Edit_localIP = new QLineEdit(this);
  Edit_remoteIP = new QLineEdit(this);
  ComboBox_port = new QComboBox(this);
  ComboBox_port->setEditable(true);
  Edit_baud = new QLineEdit(this);
  Edit_mru = new TEditUpDown(128, 16384, 200, this);
  Edit_mtu = new TEditUpDown(128, 16384, 200, this);
  layout->addRow("id:", Edit_id);
  layout->addRow("Local ip:", Edit_localIP);
  layout->addRow("Remote ip:", Edit_remoteIP);
  layout->addRow("Port:", ComboBox_port);
  layout->addRow("Baudrate:", Edit_baud);
  layout->addRow("MRU:", Edit_mru);
  layout->addRow("MTU:", Edit_mtu);
  Show();
  connect(Edit_id->LineEdit(), &QLineEdit::textChanged, this, [this] {
    NumberChange(Edit_id, FEntry->InterfaceNumber);
    if (OnIdChange) OnIdChange();
  });
  connect(Edit_mru->LineEdit(), &QLineEdit::textChanged, this,
          [this] { NumberChange(Edit_mru, FEntry->MRU); });
  connect(Edit_mtu->LineEdit(), &QLineEdit::textChanged, this,
          [this] { NumberChange(Edit_mtu, FEntry->MTU); });
  connect(Edit_localIP, &QLineEdit::textChanged, this,
          [this] { AddressChange(Edit_localIP, FEntry->LocalIP); });
  connect(Edit_remoteIP, &QLineEdit::textChanged, this,
          [this] { AddressChange(Edit_remoteIP, FEntry->RemoteIP); });
  connect(Edit_baud, &QLineEdit::textChanged, this,
          [this] { PlainNumberChange(Edit_baud, FEntry->BaudRate); });
  connect(ComboBox_port, &QComboBox::currentTextChanged, this,
          [this] { PlainNumberChange(ComboBox_port->lineEdit(), FEntry->PortNumber); });
  NumberChange(Edit_id, FEntry->InterfaceNumber);
  NumberChange(Edit_mru, FEntry->MRU);
  NumberChange(Edit_mtu, FEntry->MTU);
  AddressChange(Edit_localIP, FEntry->LocalIP);
  AddressChange(Edit_remoteIP, FEntry->RemoteIP);
}

void TFrame_serialif::NumberChange(TEditUpDown* Edit, int& Field) {
  // A number out of range is marked and named; the entry keeps the value last set.
  Field = Edit->Value();
}

void TFrame_serialif::PlainNumberChange(QLineEdit* Edit, int& Field) {
  Field = TextToIntDef(QStringToAnsi(Edit->text()), 0);
  const QString text = QString::number(Field);
  if (Edit->text() != text) Edit->setText(text);
}

void TFrame_serialif::AddressChange(QLineEdit* Edit, std::string& Field) {
  const std::string text = QStringToAnsi(Edit->text());
  const bool valid = IsValidIPv4WithPrefix(text, 2);
  TFrame::SetControlValid(Edit, valid);
  // The last valid address stays; a link has no prefix length, so a typed one is dropped.
  if (!valid) return;
  int prefix = 0;
  SplitTypedAddress(text, Field, prefix);
}

void TFrame_serialif::Show() {
  Edit_id->SetValue(FEntry->InterfaceNumber);
  Edit_id->SetText(QString::number(FEntry->InterfaceNumber));
  Edit_localIP->setText(AnsiToQString(FEntry->LocalIP));
  Edit_remoteIP->setText(AnsiToQString(FEntry->RemoteIP));
  Edit_mru->SetValue(FEntry->MRU);
  Edit_mru->SetText(QString::number(FEntry->MRU));
  Edit_mtu->SetValue(FEntry->MTU);
  Edit_mtu->SetText(QString::number(FEntry->MTU));
  ComboBox_port->setEditText(QString::number(FEntry->PortNumber));
  Edit_baud->setText(QString::number(FEntry->BaudRate));
}

void TFrame_serialif::Load(const TLinuxConf_SerialIF_data* Entry) {
  if (Entry != nullptr) FEntry->Assign(*Entry);
  Show();
}

void TFrame_serialif::SetNumber(int N) {
  FEntry->InterfaceNumber = N;
  Edit_id->SetValue(N);
  Edit_id->SetText(QString::number(N));
}

bool TFrame_serialif::IsValid() const {
  for (const QLineEdit* edit : {Edit_localIP, Edit_remoteIP, Edit_id->LineEdit(),
                                Edit_mru->LineEdit(), Edit_mtu->LineEdit()}) {
    if (GetTag(edit) == -1) return false;
  }
  return true;
}

std::string TFrame_serialif::WhyInvalid() const {
  for (const auto& [edit, caption] :
       {std::pair{Edit_localIP, "local ip"}, std::pair{Edit_remoteIP, "remote ip"}}) {
    if (GetTag(edit) == -1)
      return fmt::format("{} \"{}\" is no IPv4 address", caption, QStringToAnsi(edit->text()));
  }
  // Every number out of range is named.
  std::string reasons;
  for (const auto& [edit, caption] :
       {std::pair{Edit_id, "id"}, std::pair{Edit_mru, "MRU"}, std::pair{Edit_mtu, "MTU"}}) {
    const std::string why = edit->WhyInvalid(caption);
    if (!why.empty()) reasons += (reasons.empty() ? "" : ", ") + why.substr(0, why.find(';'));
  }
  return reasons;
}

void TFrame_serialif::SetPortChoices(const TLines& Ports) {
  const QString text = ComboBox_port->currentText();
  const QSignalBlocker blocker(ComboBox_port);
  ComboBox_port->clear();
  for (const std::string& port : Ports) ComboBox_port->addItem(AnsiToQString(port));
  ComboBox_port->setEditText(text);
}

// ---------------------------------------------------------------------------------------------

TFrame_serialif_item::TFrame_serialif_item(TKXSetupCData* Configuration, QWidget* Parent)
    : TInterfaceItem("serial", Parent), FConfiguration(Configuration) {
  setObjectName("GroupBox_serialx");
  Frame_serialif1 = new TFrame_serialif(Configuration, this);
  Frame_serialif1->OnIdChange = [this] { UpdateCaption(); };
  PlaceFrame(Frame_serialif1);
}

void TFrame_serialif_item::Load(const TLinuxConf_SerialIF_data* Entry) {
  if (Entry == nullptr) return;
  FLoaded = TLinuxConf_SerialIF_data::Create(FConfiguration);
  FLoaded->Assign(*Entry);
  Frame_serialif1->Load(Entry);
  UpdateCaption();
}

bool TFrame_serialif_item::KeepsLoaded() const {
  return !IsValid() && FLoaded != nullptr;
}

std::string TFrame_serialif_item::SavedName() const {
  return KeepsLoaded() ? InterfaceName(FLoaded->InterfaceNumber) : GetInterfaceName();
}

std::string TFrame_serialif_item::WhyLeftOut() const {
  const std::string why = Frame_serialif1->WhyInvalid();
  if (why.empty()) return {};
  return fmt::format("{}: {}; {}", GetInterfaceName(), why,
                     FLoaded != nullptr
                         ? InterfaceName(FLoaded->InterfaceNumber) + " is kept as it was"
                         : GetInterfaceName() + " is not added");
}

void TFrame_serialif_item::Save(TLinuxConf_serialXList& List) const {
  if (IsValid()) {
    List.AddCopy(Frame_serialif1->Entry());
  } else if (FLoaded != nullptr) {
    List.AddCopy(*FLoaded);
  }
}

// ---------------------------------------------------------------------------------------------

TFrame_serialif_list::TFrame_serialif_list(TKXSetupCData* Configuration, QWidget* Parent)
    : TInterfaceList("Add Serial PPP Interface", "Frame_SX_n", Parent),
      FConfiguration(Configuration) {}

TFrame_serialif_item* TFrame_serialif_list::CreateItem() {
  return new TFrame_serialif_item(FConfiguration);
}

void TFrame_serialif_list::Refresh() {
  UpdateCaptions();
  TLines free;
  if (FFreePorts) FFreePorts(free);
  for (TFrame_serialif_item* item : Items()) item->SetPortChoices(free);
}

}  // namespace qor
