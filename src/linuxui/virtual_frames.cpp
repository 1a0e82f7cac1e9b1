#include "linuxui/virtual_frames.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>

#include "editor/interposers.h"
#include "editor/qt_services.h"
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
  connect(Edit_id->Edit, &QLineEdit::textChanged, this, [this] { IdChange(); });
  connect(Edit_IP, &QLineEdit::textChanged, this, [this] { IPChange(); });
  connect(Edit_mask->Edit, &QLineEdit::textChanged, this, [this] { MaskChange(); });
  FEntry.SetId(Edit_id->UpDown->Position());
  SetPrefix(32);
  IPChange();
  MaskChange();
}

void TFrame_IDIPMask::IdChange() {
  // An id out of range is marked; the item keeps the id it had.
  FEntry.SetId(Edit_id->UpDown->Position());
  if (OnIdChange) OnIdChange();
}

void TFrame_IDIPMask::IPChange() {
  const std::string text = QStringToAnsi(Edit_IP->text());
  TFrame::SetControlValid(Edit_IP, IsValidIPv4WithPrefix(text, 2));
  FEntry.Address = text;
}

void TFrame_IDIPMask::MaskChange() {
  const std::string text = QStringToAnsi(Edit_mask->Edit->text());
  const bool valid = IsValidNetmask(text);
  TFrame::SetControlValid(Edit_mask->Edit, valid);
  const int prefix = MaskTextToPrefix(text, 32);
  Label_mask2->setText(valid ? AnsiToQString(PrefixToNetmask(prefix)) : QString());
  FEntry.PrefixLength = static_cast<uint8_t>(std::clamp(valid ? prefix : 32, 0, 255));
}

void TFrame_IDIPMask::SetId(int N) {
  FEntry.SetId(N);
  Edit_id->UpDown->SetPosition(N);
  Edit_id->Edit->setText(QString::number(N));
}

void TFrame_IDIPMask::SetPrefix(int N) {
  FEntry.PrefixLength = static_cast<uint8_t>(std::clamp(N, 0, 255));
  Edit_mask->UpDown->SetPosition(N);
  Edit_mask->Edit->setText(QString::number(N));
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
  return !GetAddressText().empty() && GetTag(Edit_IP) != -1 && GetTag(Edit_mask->Edit) != -1 &&
         GetTag(Edit_id->Edit) != -1;
}

// ---------------------------------------------------------------------------------------------

TFrame_VirtualInterface::TFrame_VirtualInterface(QWidget* Parent) : QGroupBox(Parent) {
  setObjectName("GroupBox_vif");
  auto* layout = new QVBoxLayout(this);
  Frame_IDIPMask1 = new TFrame_IDIPMask(this);
  BitBtn_delete = new QPushButton("Delete", this);
  layout->addWidget(Frame_IDIPMask1);
  layout->addWidget(BitBtn_delete);
  Frame_IDIPMask1->OnIdChange = [this] { UpdateCaption(); };
  UpdateCaption();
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

std::string TFrame_VirtualInterface::SavedName() const {
  return KeepsLoaded() ? "virtual" + std::to_string(FLoaded->Id) : GetInterfaceName();
}

std::string TFrame_VirtualInterface::WhyLeftOut() const {
  const TFrame_IDIPMask& f = *Frame_IDIPMask1;
  if (IsValid() ||
      (FLoaded && QStringToAnsi(f.Edit_id->Edit->text()) == std::to_string(FLoaded->Id) &&
       QStringToAnsi(f.Edit_IP->text()) == FLoaded->Address &&
       QStringToAnsi(f.Edit_mask->Edit->text()) == std::to_string(FLoaded->Prefix)))
    return {};
  std::string reason = f.Edit_id->WhyInvalid("id");
  if (!reason.empty()) {
    reason = reason.substr(0, reason.find(';'));
  } else {
    reason = AddressFieldsReason(f.Edit_IP, f.Edit_mask->Edit);
  }
  const std::string kept = FLoaded ? "virtual" + std::to_string(FLoaded->Id) : GetInterfaceName();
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

std::string TFrame_VirtualInterface::GetInterfaceName() const {
  return "virtual" + std::to_string(Frame_IDIPMask1->GetId());
}

void TFrame_VirtualInterface::SetPortsText(const std::string& Text) {
  FPortsText = Text;
  UpdateCaption();
}

void TFrame_VirtualInterface::UpdateCaption() {
  setTitle(AnsiToQString(GetInterfaceName() + " (" + FPortsText + ")"));
}

// ---------------------------------------------------------------------------------------------

TFrame_VirtualInterfaces::TFrame_VirtualInterfaces(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScrollBox1 = new TItemScrollBox(this);
  layout->addWidget(ScrollBox1);
  Panel_Buttons = new QWidget(this);
  auto* buttons = new QHBoxLayout(Panel_Buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  Button_Add = new QPushButton("Add Virtual Interface", Panel_Buttons);
  buttons->addWidget(Button_Add);
  buttons->addStretch(1);
  ScrollBox1->AddHead(Panel_Buttons);
  connect(Button_Add, &QPushButton::clicked, this, [this] { Button_AddClick(); });
}

TFrame_VirtualInterface* TFrame_VirtualInterfaces::NewItem() {
  auto* item = new TFrame_VirtualInterface;
  item->hide();
  item->setObjectName(QString("Frame_VIF_n%1").arg(++FCounter));
  ScrollBox1->Place(item, FItems.empty() ? Panel_Buttons : FItems.back());
  connect(item->BitBtn_delete, &QPushButton::clicked, this, [this, item] { DeleteClick(item); });
  FItems.push_back(item);
  return item;
}

void TFrame_VirtualInterfaces::SetList(TLinuxConf_VifList* List) {
  FList = List;
  for (TFrame_VirtualInterface* item : FItems) delete item;
  FItems.clear();
  if (List == nullptr) return;
  for (const auto& entry : List->Items()) {
    TFrame_VirtualInterface* item = NewItem();
    item->Load(entry.get());
    item->show();
  }
}

void TFrame_VirtualInterfaces::SaveAll() {
  if (FList == nullptr) return;
  FList->Clear();
  for (TFrame_VirtualInterface* item : FItems) item->Save(*FList);
}

void TFrame_VirtualInterfaces::GetNames(TLines& Strings, bool IncludeInvalid) const {
  for (TFrame_VirtualInterface* item : FItems) {
    if (IncludeInvalid) {
      Strings.push_back(item->GetInterfaceName());
    } else if (item->IsValid() || item->KeepsLoaded()) {
      Strings.push_back(item->SavedName());
    }
  }
}

void TFrame_VirtualInterfaces::GetLeftOutItems(std::vector<std::string>& Names) const {
  for (TFrame_VirtualInterface* item : FItems) {
    const std::string why = item->WhyLeftOut();
    if (!why.empty()) Names.push_back(why);
  }
}

void TFrame_VirtualInterfaces::Button_AddClick() {
  std::vector<int> used;
  for (TFrame_VirtualInterface* item : FItems) used.push_back(item->Frame_IDIPMask1->GetId());
  TFrame_VirtualInterface* item = NewItem();
  item->Frame_IDIPMask1->SetId(FirstFreeId(0, 1000, used, 2));
  item->show();
  Refresh();
}

void TFrame_VirtualInterfaces::DeleteClick(TFrame_VirtualInterface* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  bool allow = true;
  if (FRemoval) FRemoval(this, Item, allow, Item->GetInterfaceName());
  if (allow) {
    FItems.erase(it);
    Item->hide();
    Item->deleteLater();
  }
  Refresh();
}

void TFrame_VirtualInterfaces::Refresh() {
  TLines* ports = FPorts ? FPorts() : nullptr;
  for (TFrame_VirtualInterface* item : FItems)
    item->SetPortsText(ports != nullptr ? GetValue(*ports, item->GetInterfaceName()) : "");
}

}  // namespace qor
