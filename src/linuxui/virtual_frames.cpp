#include "linuxui/virtual_frames.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <fmt/format.h>

#include <algorithm>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/ipv4_network.h"
#include "foundation/validators.h"
#include "linuxui/interface_frames.h"
#include "linuxui/shared_widgets.h"

namespace qor {

TFrame_IDIPMask::TFrame_IDIPMask(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QFormLayout(this);
  Edit_id = new TEditUpDown(0, 4095, 2, this);
  Edit_IP = new QLineEdit(this);
  Edit_mask = new TEditUpDown(1, 31, 24, this);
  Label_mask2 = new QLabel(this);
  auto* mask = new QWidget(this);
  auto* maskLayout = new QHBoxLayout(mask);
  maskLayout->setContentsMargins(0, 0, 0, 0);
  maskLayout->addWidget(Edit_mask);
  maskLayout->addWidget(Label_mask2, 1);
  layout->addRow("id:", Edit_id);
  layout->addRow("IP:", Edit_IP);
  layout->addRow("Mask:", mask);
  connect(Edit_id->LineEdit(), &QLineEdit::textChanged, this, [this] { IdChange(); });
  connect(Edit_IP, &QLineEdit::textChanged, this, [this] { IPChange(); });
  connect(Edit_mask->LineEdit(), &QLineEdit::textChanged, this, [this] { MaskChange(); });
  FEntry.SetId(Edit_id->Value());
  SetPrefix(32);
  IPChange();
  MaskChange();
}

void TFrame_IDIPMask::IdChange() {
  // An id out of range is marked; the item keeps the id it had.
  FEntry.SetId(Edit_id->Value());
  if (OnIdChange) OnIdChange();
}

void TFrame_IDIPMask::IPChange() {
  const std::string text = QStringToAnsi(Edit_IP->text());
  TFrame::SetControlValid(Edit_IP, IsValidIPv4WithPrefix(text, 2));
  FEntry.Address = text;
}

void TFrame_IDIPMask::MaskChange() {
  const std::string text = QStringToAnsi(Edit_mask->Text());
  const bool valid = IsValidNetmask(text);
  TFrame::SetControlValid(Edit_mask->LineEdit(), valid);
  const int prefix = MaskTextToPrefix(text, 32);
  Label_mask2->setText(valid ? AnsiToQString(PrefixToNetmask(prefix)) : QString());
  FEntry.PrefixLength = static_cast<uint8_t>(std::clamp(valid ? prefix : 32, 0, 255));
}

void TFrame_IDIPMask::SetId(int N) {
  FEntry.SetId(N);
  Edit_id->SetValue(N);
  Edit_id->SetText(QString::number(N));
}

void TFrame_IDIPMask::SetPrefix(int N) {
  FEntry.PrefixLength = static_cast<uint8_t>(std::clamp(N, 0, 255));
  Edit_mask->SetValue(N);
  Edit_mask->SetText(QString::number(N));
}

void TFrame_IDIPMask::Show() {
  const int id = FEntry.GetId();
  const int prefix = FEntry.PrefixLength;
  const std::string address = FEntry.Address;
  SetId(id);
  Edit_IP->setText(AnsiToQString(address));
  SetPrefix(prefix);
}

void TFrame_IDIPMask::Load(const TLinuxConf_IpAndMask* Entry) {
  if (Entry != nullptr) {
    FEntry.SetId(Entry->GetId());
    FEntry.Address = Entry->Address;
    FEntry.PrefixLength = Entry->PrefixLength;
  }
  Show();
}

bool TFrame_IDIPMask::IsValid() const {
  return !GetAddressText().empty() && GetTag(Edit_IP) != -1 &&
         GetTag(Edit_mask->LineEdit()) != -1 && GetTag(Edit_id->LineEdit()) != -1;
}

// ---------------------------------------------------------------------------------------------

TFrame_VirtualInterface::TFrame_VirtualInterface(QWidget* Parent)
    : TInterfaceItem("virtual", Parent) {
  setObjectName("GroupBox_vif");
  Frame_IDIPMask1 = new TFrame_IDIPMask(this);
  Frame_IDIPMask1->OnIdChange = [this] { UpdateCaption(); };
  PlaceFrame(Frame_IDIPMask1);
}

void TFrame_VirtualInterface::Load(const TLinuxConf_Network_VifX* Entry) {
  if (Entry == nullptr) return;
  FLoaded = TLoadedEntry{Entry->GetId(), Entry->Address, Entry->PrefixLength};
  Frame_IDIPMask1->Load(Entry);
  UpdateCaption();
}

bool TFrame_VirtualInterface::IsValid() const {
  return Frame_IDIPMask1->IsValid();
}

bool TFrame_IDIPMask::ShowsTexts(const TLoadedEntry& Loaded) const {
  return QStringToAnsi(Edit_id->Text()) == std::to_string(Loaded.Id) &&
         QStringToAnsi(Edit_IP->text()) == Loaded.Address &&
         QStringToAnsi(Edit_mask->Text()) == std::to_string(Loaded.Prefix);
}

std::string TFrame_IDIPMask::WhyInvalid() const {
  const std::string reason = Edit_id->WhyInvalid("id");
  if (!reason.empty()) return reason.substr(0, reason.find(';'));
  return AddressFieldsReason(Edit_IP, Edit_mask->LineEdit());
}

std::string TFrame_VirtualInterface::SavedName() const {
  return KeepsLoaded() ? InterfaceName(FLoaded->Id) : GetInterfaceName();
}

std::string TFrame_VirtualInterface::WhyLeftOut() const {
  if (IsValid() || (FLoaded && Frame_IDIPMask1->ShowsTexts(*FLoaded))) return {};
  const std::string reason = Frame_IDIPMask1->WhyInvalid();
  const std::string kept = FLoaded ? InterfaceName(FLoaded->Id) : GetInterfaceName();
  return fmt::format("{}: {}{}", GetInterfaceName(), reason, KeptOrNotAdded(kept, FLoaded));
}

void TFrame_VirtualInterface::Save(TLinuxConf_VifList& List) const {
  if (!IsValid()) {
    if (FLoaded)
      List.AddInterface(FLoaded->Id, FLoaded->Address, static_cast<uint8_t>(FLoaded->Prefix));
    return;
  }
  std::string address;
  int prefix = Frame_IDIPMask1->GetPrefix();
  SplitTypedAddress(Frame_IDIPMask1->GetAddress(), address, prefix);
  List.AddInterface(Frame_IDIPMask1->GetId(), address, static_cast<uint8_t>(prefix));
}

// ---------------------------------------------------------------------------------------------

TFrame_VirtualInterfaces::TFrame_VirtualInterfaces(QWidget* Parent)
    : TInterfaceList("Add Virtual Interface", "Frame_VIF_n", Parent) {}

}  // namespace qor
