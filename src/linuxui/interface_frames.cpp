#include "linuxui/interface_frames.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/ipv4_network.h"
#include "foundation/validators.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

std::string InterfaceText(const QLineEdit* Edit) {
  return QStringToAnsi(Edit->text());
}

void SetInterfaceText(QLineEdit* Edit, const std::string& Value) {
  Edit->setText(AnsiToQString(Value));
}

bool Invalid(const QWidget* Control) {
  return GetTag(Control) == -1;
}

// A mask edit: valid as a prefix or dotted mask; its label shows the dotted mask.
void ValidateMask(QLineEdit* Edit, QLabel* Label) {
  const std::string text = InterfaceText(Edit);
  const bool valid = IsValidNetmask(text);
  TFrame::SetControlValid(Edit, valid);
  Label->setText(valid ? AnsiToQString(PrefixToNetmask(MaskTextToPrefix(text, -1))) : QString());
}

void ValidateAddress(QLineEdit* Edit) {
  TFrame::SetControlValid(Edit, IsValidIPv4WithPrefix(InterfaceText(Edit), 2));
}

// A gateway is a plain address, or none.
void ValidateGateway(QLineEdit* Edit) {
  const std::string text = InterfaceText(Edit);
  TFrame::SetControlValid(Edit, text.empty() || IsValidIPv4(text));
}

// The row of an address's mask: the mask edit and its dotted label. The address and the mask are
// checked now and as typed.
QWidget* MaskRow(QWidget* Parent, QLineEdit* Address, TEditUpDown* Mask, QLabel* Label) {
  auto* row = new QWidget(Parent);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->addWidget(Mask);
  rowLayout->addWidget(Label, 1);
  QObject::connect(Address, &QLineEdit::textChanged, Parent,
                   [Address] { ValidateAddress(Address); });
  QObject::connect(Mask->LineEdit(), &QLineEdit::textChanged, Parent,
                   [Mask, Label] { ValidateMask(Mask->LineEdit(), Label); });
  ValidateAddress(Address);
  ValidateMask(Mask->LineEdit(), Label);
  return row;
}

// "address" or "address/prefix" into an address edit and its mask (24 without a prefix).
void ShowAddressText(QLineEdit* Address, TEditUpDown* Mask, QLabel* Label,
                     const std::string& Value) {
  const size_t slash = Value.find('/');
  SetInterfaceText(Address, Value.substr(0, slash));
  const std::string prefix = slash == std::string::npos ? std::string() : Value.substr(slash + 1);
  Mask->SetValue(TextToIntDef(prefix, 24));
  ValidateAddress(Address);
  ValidateMask(Mask->LineEdit(), Label);
}

int PrefixOf(const TEditUpDown* Mask) {
  return MaskTextToPrefix(InterfaceText(Mask->LineEdit()), 24);
}

}  // namespace

void SplitTypedAddress(const std::string& Text_, std::string& Address, int& Prefix) {
  const size_t slash = Text_.find('/');
  if (slash == std::string::npos) {
    Address = Text_;
    return;
  }
  Address = Text_.substr(0, slash);
  int typed = 0;
  if (TextToInt(Text_.substr(slash + 1), typed) && typed >= 1 && typed <= 32) Prefix = typed;
}

std::string TypedAddressText(const std::string& Typed, int Prefix) {
  std::string address;
  SplitTypedAddress(Typed, address, Prefix);
  return address + "/" + std::to_string(Prefix);
}

std::string AddressFieldsReason(const QLineEdit* Address, const QLineEdit* Mask) {
  const std::string address = InterfaceText(Address);
  if (address.empty()) return "it has no IP address";
  if (Invalid(Address)) return fmt::format("IP address \"{}\" is no IPv4 address", address);
  if (Invalid(Mask)) {
    return fmt::format("mask \"{}\" is no prefix length 1..31 or netmask", InterfaceText(Mask));
  }
  return {};
}

std::string KeptOrNotAdded(const std::string& Name, const std::optional<TLoadedEntry>& Loaded) {
  return Loaded ? fmt::format("; {} keeps {}", Name, Loaded->AddressText())
                : fmt::format("; {} is not added", Name);
}

QPushButton* DeleteButton(QWidget* Parent) {
  auto* button = new QPushButton("Delete", Parent);
  button->setObjectName("BitBtn_delete");
  return button;
}

int MaskTextToPrefix(const std::string& Text_, int Default) {
  int value = 0;
  if (TextToInt(Text_, value)) return value;
  if (Text_.size() > 2 && IsValidNetmask(Text_)) return NetmaskToPrefix(Text_);
  return Default;
}

// ---------------------------------------------------------------------------------------------

TFrame_DHCPrange::TFrame_DHCPrange(QWidget* Parent) : QGroupBox("DHCP", Parent) {
  auto* layout = new QFormLayout(this);
  CheckBox_enableDHCP = new QCheckBox("Enable", this);
  Label_Start = new QLabel("Start IP address:", this);
  Edit_StartIP = new QLineEdit(this);
  Label_End = new QLabel("End IP address:", this);
  Edit_EndIP = new QLineEdit(this);
  layout->addRow(CheckBox_enableDHCP);
  layout->addRow(Label_Start, Edit_StartIP);
  layout->addRow(Label_End, Edit_EndIP);
  connect(CheckBox_enableDHCP, &QCheckBox::clicked, this, [this] { UpdateLayout(); });
  for (QLineEdit* edit : {Edit_StartIP, Edit_EndIP})
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditChange(edit); });
  LoadLine("");
}

void TFrame_DHCPrange::EditChange(QLineEdit* Edit) {
  TFrame::SetControlValid(Edit, IsValidIPv4(InterfaceText(Edit)));
}

void TFrame_DHCPrange::LoadLine(const std::string& Line) {
  const std::string name = FRange.Interface;
  FRange.ParseLine(Line);
  // An empty or unreadable line leaves the range with its interface.
  if (FRange.Interface.empty()) FRange.SetInterface(name);
  CheckBox_enableDHCP->setChecked(FRange.Enabled);
  SetInterfaceText(Edit_StartIP, FRange.StartAddress);
  SetInterfaceText(Edit_EndIP, FRange.EndAddress);
  EditChange(Edit_StartIP);
  EditChange(Edit_EndIP);
  UpdateLayout();
}

void TFrame_DHCPrange::UpdateLayout() {
  const bool on = CheckBox_enableDHCP->isChecked();
  for (QWidget* widget :
       std::initializer_list<QWidget*>{Label_Start, Edit_StartIP, Label_End, Edit_EndIP}) {
    widget->setEnabled(on);
    widget->setVisible(on);
  }
  TFrame::UpdateEditColor(Edit_StartIP);
  TFrame::UpdateEditColor(Edit_EndIP);
}

bool TFrame_DHCPrange::IsValid() const {
  return HasValidAddresses() && (!FOwnerValid || FOwnerValid());
}

bool TFrame_DHCPrange::HasValidAddresses() const {
  return !Invalid(Edit_StartIP) && !Invalid(Edit_EndIP);
}

bool TFrame_DHCPrange::IsEnabled() const {
  return CheckBox_enableDHCP->isChecked();
}

std::string TFrame_DHCPrange::GetLine() {
  if (!IsValid()) return {};
  FRange.Enabled = CheckBox_enableDHCP->isChecked();
  FRange.StartAddress = InterfaceText(Edit_StartIP);
  FRange.EndAddress = InterfaceText(Edit_EndIP);
  return FRange.GetText();
}

// ---------------------------------------------------------------------------------------------

void TFrame_AdditionalIP::OnDeleteClick(std::function<void()> Handler) {
  connect(BitBtn_delete, &QPushButton::clicked, this, std::move(Handler));
}

TFrame_AdditionalIP::TFrame_AdditionalIP(QWidget* Parent) : QGroupBox(Parent) {
  setObjectName("GroupBox_Additional0");
  auto* layout = new QFormLayout(this);
  Edit_IP_eth01 = new QLineEdit(this);
  Edit_Mask_eth01 = new TEditUpDown(1, 31, 24, this);
  Label_Mask_eth01b = new QLabel(this);
  BitBtn_delete = DeleteButton(this);
  layout->addRow("IP address:", Edit_IP_eth01);
  layout->addRow("Mask:", MaskRow(this, Edit_IP_eth01, Edit_Mask_eth01, Label_Mask_eth01b));
  layout->addRow(BitBtn_delete);
}

void TFrame_AdditionalIP::Init(const std::string& InterfaceName, int Id) {
  FInterfaceName = InterfaceName;
  FId = Id;
  FLabel = InterfaceName + ":" + std::to_string(Id);
  UpdateCaption();
}

void TFrame_AdditionalIP::UpdateCaption() {
  setTitle(AnsiToQString("Additional IP " + FLabel + " (" + FPortsText + ")"));
}

void TFrame_AdditionalIP::Load(const TLinuxConf_IpAndMask& Entry) {
  FLoaded = TLoadedEntry{Entry.GetId(), Entry.Address, Entry.PrefixLength};
  FId = Entry.GetId();
  FLabel = FInterfaceName + ":" + std::to_string(FId);
  SetAddressText(Entry.GetAddressText());
  UpdateCaption();
}

void TFrame_AdditionalIP::SetAddressText(const std::string& Value) {
  ShowAddressText(Edit_IP_eth01, Edit_Mask_eth01, Label_Mask_eth01b, Value);
}

std::string TFrame_AdditionalIP::GetAddressText() const {
  return TypedAddressText(InterfaceText(Edit_IP_eth01), GetPrefix());
}

int TFrame_AdditionalIP::GetPrefix() const {
  return PrefixOf(Edit_Mask_eth01);
}

void TFrame_AdditionalIP::SetPortsText(const std::string& Value) {
  FPortsText = Value;
  UpdateCaption();
}

bool TFrame_AdditionalIP::IsValid() const {
  return !FInterfaceName.empty() && !FLabel.empty() && !Invalid(Edit_IP_eth01) &&
         !Invalid(Edit_Mask_eth01->LineEdit());
}

std::string TFrame_AdditionalIP::WhyLeftOut() const {
  if (IsValid() || (FLoaded && InterfaceText(Edit_IP_eth01) == FLoaded->Address &&
                    InterfaceText(Edit_Mask_eth01->LineEdit()) == std::to_string(FLoaded->Prefix)))
    return {};
  return fmt::format("{}: {}{}", FLabel,
                     AddressFieldsReason(Edit_IP_eth01, Edit_Mask_eth01->LineEdit()),
                     KeptOrNotAdded(FLabel, FLoaded));
}

void TFrame_AdditionalIP::Save(TLInuxConf_AIPList& List) const {
  if (!IsValid()) {
    if (FLoaded)
      List.SetEntry(FLoaded->Id, FLoaded->Address, static_cast<uint8_t>(FLoaded->Prefix));
    return;
  }
  std::string address;
  int prefix = GetPrefix();
  SplitTypedAddress(InterfaceText(Edit_IP_eth01), address, prefix);
  List.SetEntry(FId, address, static_cast<uint8_t>(prefix));
}

// ---------------------------------------------------------------------------------------------

void TFrame_VLAN::OnDeleteClick(std::function<void()> Handler) {
  connect(BitBtn_delete, &QPushButton::clicked, this, std::move(Handler));
}

TFrame_VLAN::TFrame_VLAN(QWidget* Parent) : QGroupBox(Parent) {
  setObjectName("GroupBox_VLAN0");
  auto* layout = new QFormLayout(this);
  Edit_VLAN_id = new TEditUpDown(2, 4095, 2, this);
  Edit_VLAN_IP = new QLineEdit(this);
  Edit_VLAN_mask = new TEditUpDown(1, 31, 24, this);
  Label_VLAN_mask2 = new QLabel(this);
  Frame_DHCPrange1 = new TFrame_DHCPrange(this);
  Frame_DHCPrange1->SetOwnerValid([this] { return IsValid(); });
  BitBtn_delete = DeleteButton(this);
  layout->addRow("VLAN id:", Edit_VLAN_id);
  layout->addRow("IP:", Edit_VLAN_IP);
  layout->addRow("Mask:", MaskRow(this, Edit_VLAN_IP, Edit_VLAN_mask, Label_VLAN_mask2));
  layout->addRow(Frame_DHCPrange1);
  layout->addRow(BitBtn_delete);
  connect(Edit_VLAN_id->LineEdit(), &QLineEdit::textChanged, this, [this] { IdChange(); });
}

void TFrame_VLAN::Init(const std::string& ParentName, const std::string& IdText) {
  FParentName = ParentName;
  FIdText = IdText;
  FName = ParentName + "." + IdText;
  Frame_DHCPrange1->Range().SetInterface(FName);
  Edit_VLAN_id->SetValue(TextToIntDef(IdText, 2));
  UpdateCaption();
}

void TFrame_VLAN::Load(const TLinuxConf_IpAndMask& Entry) {
  FLoaded = TLoadedEntry{Entry.GetId(), Entry.Address, Entry.PrefixLength};
  FIdText = std::to_string(Entry.GetId());
  FName = FParentName + "." + FIdText;
  Frame_DHCPrange1->Range().SetInterface(FName);
  Edit_VLAN_id->SetValue(Entry.GetId());
  SetAddressText(Entry.Address + "/" + std::to_string(Entry.PrefixLength));
  UpdateCaption();
}

void TFrame_VLAN::IdChange() {
  const std::string text = InterfaceText(Edit_VLAN_id->LineEdit());
  int value = 0;
  const bool number = TextToInt(text, value);
  if (!text.empty() && !(number && value == 1)) {
    if (!number) value = 2;
    value = std::clamp(value, 2, 4095);
    FIdText = std::to_string(value);
    FName = FParentName + "." + FIdText;
    Frame_DHCPrange1->Range().SetInterface(FName);
    if (text != FIdText) Edit_VLAN_id->SetValue(value);
  }
  UpdateCaption();
}

void TFrame_VLAN::UpdateCaption() {
  setTitle(AnsiToQString("VLAN " + FName + " (" + FPortsText + ")"));
}

void TFrame_VLAN::SetPortsText(const std::string& Value) {
  FPortsText = Value;
  UpdateCaption();
}

void TFrame_VLAN::SetAddressText(const std::string& Value) {
  ShowAddressText(Edit_VLAN_IP, Edit_VLAN_mask, Label_VLAN_mask2, Value);
}

std::string TFrame_VLAN::GetAddressText() const {
  return TypedAddressText(InterfaceText(Edit_VLAN_IP), GetPrefix());
}

int TFrame_VLAN::GetPrefix() const {
  return PrefixOf(Edit_VLAN_mask);
}

int TFrame_VLAN::GetId() const {
  const int id = TextToIntDef(FIdText, 2);
  return id < 2 ? 2 : id;
}

bool TFrame_VLAN::IsValid() const {
  return !FParentName.empty() && !FName.empty() && !FIdText.empty() &&
         !InterfaceText(Edit_VLAN_IP).empty() && !Invalid(Edit_VLAN_id->LineEdit()) &&
         !Invalid(Edit_VLAN_IP) && !Invalid(Edit_VLAN_mask->LineEdit());
}

std::string TFrame_VLAN::WhyLeftOut() const {
  if (IsValid() || (FLoaded && FIdText == std::to_string(FLoaded->Id) &&
                    InterfaceText(Edit_VLAN_IP) == FLoaded->Address &&
                    InterfaceText(Edit_VLAN_mask->LineEdit()) == std::to_string(FLoaded->Prefix)))
    return {};
  std::string reason;
  if (Invalid(Edit_VLAN_id->LineEdit()) || FIdText.empty()) {
    reason = fmt::format("VLAN id \"{}\" is not 2..4095", InterfaceText(Edit_VLAN_id->LineEdit()));
  } else {
    reason = AddressFieldsReason(Edit_VLAN_IP, Edit_VLAN_mask->LineEdit());
  }
  const std::string kept = FLoaded ? FParentName + "." + std::to_string(FLoaded->Id) : FName;
  return fmt::format("{}: {}{}", FName, reason, KeptOrNotAdded(kept, FLoaded));
}

std::string TFrame_VLAN::SavedName() const {
  return KeepsLoaded() ? FParentName + "." + std::to_string(FLoaded->Id) : FName;
}

std::string TFrame_VLAN::SavedAddressText() const {
  return KeepsLoaded() ? FLoaded->AddressText() : GetAddressText();
}

void TFrame_VLAN::Save(TLInuxConf_VLANList& List) const {
  if (!IsValid()) {
    if (FLoaded)
      List.SetEntry(FLoaded->Id, FLoaded->Address, static_cast<uint8_t>(FLoaded->Prefix));
    return;
  }
  std::string address;
  int prefix = GetPrefix();
  SplitTypedAddress(InterfaceText(Edit_VLAN_IP), address, prefix);
  List.SetEntry(GetId(), address, static_cast<uint8_t>(prefix));
}

// ---------------------------------------------------------------------------------------------

TFrame_InterfaceConfig::TFrame_InterfaceConfig(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Label_DisabledInfo = new QLabel(this);
  QFont bold = Label_DisabledInfo->font();
  bold.setBold(true);
  Label_DisabledInfo->setFont(bold);
  Label_DisabledInfo->setStyleSheet("color: red");
  Label_DisabledInfo->hide();
  layout->addWidget(Label_DisabledInfo);
  ScrollBox_ethX = new TItemScrollBox(this);
  layout->addWidget(ScrollBox_ethX, 1);

  GroupBox_IP = new QGroupBox(this);
  auto* ipLayout = new QFormLayout(GroupBox_IP);
  Edit_IP = new QLineEdit(GroupBox_IP);
  Edit_Mask = new TEditUpDown(1, 31, 24, GroupBox_IP);
  MaskFullLabel = new QLabel(GroupBox_IP);
  Edit_GW = new QLineEdit(GroupBox_IP);
  ipLayout->addRow("IP address:", Edit_IP);
  ipLayout->addRow("Mask:", MaskRow(GroupBox_IP, Edit_IP, Edit_Mask, MaskFullLabel));
  ipLayout->addRow("Gateway:", Edit_GW);
  ScrollBox_ethX->AddHead(GroupBox_IP);

  GroupBox_DNS = new QGroupBox(this);
  auto* dnsLayout = new QVBoxLayout(GroupBox_DNS);
  dnsLayout->addWidget(new QCheckBox("Enable", GroupBox_DNS));
  ScrollBox_ethX->AddHead(GroupBox_DNS);
  GroupBox_DNS->hide();

  Frame_DHCPrange1 = new TFrame_DHCPrange(this);
  ScrollBox_ethX->AddHead(Frame_DHCPrange1);

  Panel_Buttons = new QWidget(this);
  auto* buttons = new QHBoxLayout(Panel_Buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  Button_AddIP = new QPushButton("Add Additional IP", Panel_Buttons);
  Button_AddVLAN = new QPushButton("Add VLAN", Panel_Buttons);
  // The first takes half the panel.
  buttons->addWidget(Button_AddIP, 1);
  buttons->addWidget(Button_AddVLAN, 1);
  ScrollBox_ethX->AddHead(Panel_Buttons);

  connect(Edit_GW, &QLineEdit::textChanged, this, [this] { ValidateGateway(Edit_GW); });
  connect(Button_AddIP, &QPushButton::clicked, this, [this] { Button_AddIPClick(); });
  connect(Button_AddVLAN, &QPushButton::clicked, this, [this] { Button_AddVLANClick(); });
  ValidateGateway(Edit_GW);
  SetInterfaceName(FInterfaceName);
}

void TFrame_InterfaceConfig::SetInterfaceName(const std::string& Name) {
  FInterfaceName = Name;
  GroupBox_IP->setTitle(AnsiToQString("TCP/IP Settings (" + Name + ")"));
  GroupBox_DNS->setTitle(AnsiToQString("DNS (" + Name + ")"));
  Frame_DHCPrange1->setTitle(AnsiToQString("DHCP Server (" + Name + ")"));
}

std::string TFrame_InterfaceConfig::GetAddress() const {
  return InterfaceText(Edit_IP);
}
std::string TFrame_InterfaceConfig::GetGateway() const {
  return InterfaceText(Edit_GW);
}
int TFrame_InterfaceConfig::GetPrefix() const {
  return PrefixOf(Edit_Mask);
}
void TFrame_InterfaceConfig::SetAddress(const std::string& Value) {
  SetInterfaceText(Edit_IP, Value);
}
void TFrame_InterfaceConfig::SetGateway(const std::string& Value) {
  SetInterfaceText(Edit_GW, Value);
}

void TFrame_InterfaceConfig::SetPrefix(int Prefix) {
  Edit_Mask->SetValue(Prefix);
  SetInterfaceText(Edit_Mask->LineEdit(), std::to_string(Prefix));
}

bool TFrame_InterfaceConfig::IsValid() const {
  return !Invalid(Edit_IP) && !Invalid(Edit_Mask->LineEdit());
}

void TFrame_InterfaceConfig::GetSavedAddress(std::string& Address, int& Prefix) const {
  const int held = FInterface != nullptr ? FInterface->PrefixLength : 24;
  const int heldPrefix = held >= 1 && held <= 31 ? held : 24;
  Prefix = Invalid(Edit_Mask->LineEdit()) ? heldPrefix : GetPrefix();
  const std::string typed = InterfaceText(Edit_IP);
  if (typed.empty()) {
    Address.clear();
  } else if (!Invalid(Edit_IP)) {
    SplitTypedAddress(typed, Address, Prefix);
  } else {
    Address = FInterface != nullptr ? FInterface->Address : std::string();
    Prefix = heldPrefix;
  }
}

bool TFrame_InterfaceConfig::HasSavedAddress() const {
  std::string address;
  int prefix = 0;
  GetSavedAddress(address, prefix);
  return IsValidIPv4(address) && prefix >= 1 && prefix <= 31;
}

std::string TFrame_InterfaceConfig::SavedAddressText() const {
  std::string address;
  int prefix = 0;
  GetSavedAddress(address, prefix);
  return address.empty() ? std::string() : address + "/" + std::to_string(prefix);
}

TFrame_AdditionalIP* TFrame_InterfaceConfig::NewAdditionalIP() {
  auto* frame = new TFrame_AdditionalIP;
  frame->hide();
  frame->setObjectName(
      AnsiToQString("Frame_AdditionalIP_" + FInterfaceName + "_n" + std::to_string(++FAIPCounter)));
  ScrollBox_ethX->Place(frame, FAIPFrames.empty() ? Panel_Buttons : FAIPFrames.back());
  frame->OnDeleteClick([this, frame] { DeleteItem(frame); });
  FAIPFrames.push_back(frame);
  return frame;
}

TFrame_VLAN* TFrame_InterfaceConfig::NewVLAN() {
  auto* frame = new TFrame_VLAN;
  frame->hide();
  frame->setObjectName(
      AnsiToQString("Frame_VLAN_" + FInterfaceName + "_n" + std::to_string(++FVLANCounter)));
  QWidget* after = !FVLANFrames.empty()  ? static_cast<QWidget*>(FVLANFrames.back())
                   : !FAIPFrames.empty() ? static_cast<QWidget*>(FAIPFrames.back())
                                         : Panel_Buttons;
  ScrollBox_ethX->Place(frame, after);
  frame->OnDeleteClick([this, frame] { DeleteItem(frame); });
  FVLANFrames.push_back(frame);
  return frame;
}

void TFrame_InterfaceConfig::ScrollToTop() {
  ScrollBox_ethX->verticalScrollBar()->setValue(0);
}

void TFrame_InterfaceConfig::Load(TLinuxConf_Network_ethX* Interface) {
  FInterface = Interface;
  if (Interface == nullptr) return;
  SetInterfaceName(Interface->GetName());
  SetInterfaceText(Edit_IP, Interface->Address);
  SetPrefix(Interface->PrefixLength);
  SetInterfaceText(Edit_GW, Interface->Gateway);
  for (TFrame_AdditionalIP* frame : FAIPFrames) delete frame;
  FAIPFrames.clear();
  for (const auto& entry : Interface->AdditionalAddresses().Items()) {
    TFrame_AdditionalIP* frame = NewAdditionalIP();
    frame->SetInterfaceName(FInterfaceName);
    frame->Load(*entry);
    frame->show();
  }
  for (TFrame_VLAN* frame : FVLANFrames) delete frame;
  FVLANFrames.clear();
  for (const auto& entry : Interface->VLANs().Items()) {
    TFrame_VLAN* frame = NewVLAN();
    frame->SetInterfaceName(FInterfaceName);
    frame->Load(*entry);
    frame->show();
  }
  LoadDHCP(Interface->DHCPRanges);
  UpdateButtons();
}

void TFrame_InterfaceConfig::LoadDHCP(const TLines& Lines) {
  Frame_DHCPrange1->Range().SetInterface(FInterfaceName);
  Frame_DHCPrange1->LoadLine("");
  for (TFrame_VLAN* frame : FVLANFrames) frame->DHCPRange()->LoadLine("");
  FLoadedDHCP = Lines;
  FDHCPShownBy.assign(Lines.size(), nullptr);
  FDHCPDropped.assign(Lines.size(), false);
  for (size_t i = 0; i < Lines.size(); ++i) {
    TDHCP_range range;
    range.ParseLine(Lines[i]);
    if (!range.Enabled || range.Interface.empty()) continue;
    TFrame_DHCPrange* target = nullptr;
    if (range.Interface == FInterfaceName) {
      target = Frame_DHCPrange1;
    } else {
      for (TFrame_VLAN* frame : FVLANFrames) {
        if (frame->GetName() == range.Interface) target = frame->DHCPRange();
      }
    }
    if (target == nullptr) continue;
    // A later line for the same frame replaces the earlier one on screen; the earlier one
    // stays in the list as it was.
    std::replace(FDHCPShownBy.begin(), FDHCPShownBy.end(),
                 static_cast<const TFrame_DHCPrange*>(target),
                 static_cast<const TFrame_DHCPrange*>(nullptr));
    target->LoadLine(Lines[i]);
    FDHCPShownBy[i] = target;
  }
}

bool TFrame_InterfaceConfig::OwnRangeWritten() const {
  return HasSavedAddress();
}

TLines TFrame_InterfaceConfig::GetDHCPText() const {
  // Per range frame the line it writes, or none to keep the lines it showed as they were: a
  // range whose addresses (or whose interface) cannot be saved takes nothing away.
  std::vector<std::pair<const TFrame_DHCPrange*, std::optional<std::string>>> current;
  auto lineOf = [](TFrame_DHCPrange* Range, bool OwnerSaved) -> std::optional<std::string> {
    if (!Range->IsEnabled()) return std::string();
    if (!OwnerSaved || !Range->HasValidAddresses()) return std::nullopt;
    return Range->GetLine();
  };
  Frame_DHCPrange1->Range().SetInterface(FInterfaceName);
  current.emplace_back(Frame_DHCPrange1, lineOf(Frame_DHCPrange1, OwnRangeWritten()));
  for (TFrame_VLAN* frame : FVLANFrames)
    current.emplace_back(frame->DHCPRange(), lineOf(frame->DHCPRange(), frame->IsValid()));
  auto find = [&](const TFrame_DHCPrange* Frame) -> const std::optional<std::string>* {
    for (const auto& [frame, line] : current) {
      if (frame == Frame) return &line;
    }
    return nullptr;
  };
  TLines lines;
  std::vector<const TFrame_DHCPrange*> placed;
  for (size_t i = 0; i < FLoadedDHCP.size(); ++i) {
    if (FDHCPDropped[i]) continue;
    const TFrame_DHCPrange* shownBy = FDHCPShownBy[i];
    const std::optional<std::string>* line = shownBy != nullptr ? find(shownBy) : nullptr;
    if (line == nullptr || !line->has_value()) {
      // A line no frame shows, or one its frame keeps, stays as it was.
      lines.push_back(FLoadedDHCP[i]);
      continue;
    }
    placed.push_back(shownBy);
    if (!(*line)->empty()) lines.push_back(**line);
  }
  for (const auto& [frame, line] : current) {
    if (line.has_value() && !line->empty() &&
        std::find(placed.begin(), placed.end(), frame) == placed.end())
      lines.push_back(*line);
  }
  return lines;
}

void TFrame_InterfaceConfig::Save() {
  if (FInterface == nullptr) return;
  // The DHCP lines first: they read the interface as it was loaded.
  const TLines dhcp = GetDHCPText();
  std::string address;
  int prefix = 0;
  GetSavedAddress(address, prefix);
  FInterface->Address = address;
  FInterface->PrefixLength = static_cast<uint8_t>(std::clamp(prefix, 0, 255));
  if (!Invalid(Edit_GW)) FInterface->Gateway = InterfaceText(Edit_GW);
  TLInuxConf_AIPList& aips = FInterface->AdditionalAddresses();
  aips.Clear();
  for (TFrame_AdditionalIP* frame : FAIPFrames) frame->Save(aips);
  TLInuxConf_VLANList& vlans = FInterface->VLANs();
  vlans.Clear();
  for (TFrame_VLAN* frame : FVLANFrames) frame->Save(vlans);
  FInterface->DHCPRanges = dhcp;
}

void TFrame_InterfaceConfig::GetRefusedFields(std::vector<std::string>& Names) const {
  const std::string& name = FInterfaceName;
  const std::string held = FInterface != nullptr && !FInterface->Address.empty()
                               ? FInterface->GetAddressText()
                               : std::string();
  const std::string keeps =
      held.empty() ? fmt::format("{} stays without address", name) : name + " keeps " + held;
  // A value shown as the settings hold it loses nothing: only typed ones are named.
  const std::string typed = InterfaceText(Edit_IP);
  const bool addressTyped = FInterface == nullptr || typed != FInterface->Address;
  if (!typed.empty() && Invalid(Edit_IP) && addressTyped)
    Names.push_back(
        fmt::format("{}: IP address \"{}\" is no IPv4 address; {}", name, typed, keeps));
  if (Invalid(Edit_Mask->LineEdit()) &&
      (FInterface == nullptr ||
       InterfaceText(Edit_Mask->LineEdit()) != std::to_string(FInterface->PrefixLength))) {
    std::string address;
    int prefix = 0;
    GetSavedAddress(address, prefix);
    Names.push_back(
        fmt::format("{}: mask \"{}\" is no prefix length 1..31 or netmask; {} keeps "
                    "prefix {}",
                    name, InterfaceText(Edit_Mask->LineEdit()), name, prefix));
  }
  const std::string gateway = FInterface != nullptr ? FInterface->Gateway : std::string();
  if (Invalid(Edit_GW) && InterfaceText(Edit_GW) != gateway) {
    Names.push_back(fmt::format(
        "{}: gateway \"{}\" is no IPv4 address; {}", name, InterfaceText(Edit_GW),
        gateway.empty() ? name + " stays without gateway" : name + " keeps gateway " + gateway));
  }
  auto shown = [this](const TFrame_DHCPrange* Range) {
    return std::find(FDHCPShownBy.begin(), FDHCPShownBy.end(), Range) != FDHCPShownBy.end();
  };
  auto rangeLeftOut = [&](const TFrame_DHCPrange* Range, const std::string& Owner,
                          const std::string& Why) {
    Names.push_back(fmt::format("DHCP range of {}: {}; {}", Owner, Why,
                                shown(Range) ? "the range stays as it was" : "it is not written"));
  };
  if (Frame_DHCPrange1->IsEnabled()) {
    if (!HasSavedAddress()) {
      rangeLeftOut(Frame_DHCPrange1, name, name + " has no address");
    } else if (!Frame_DHCPrange1->HasValidAddresses()) {
      rangeLeftOut(Frame_DHCPrange1, name, "its start or end address is no IPv4 address");
    }
  }
  for (TFrame_AdditionalIP* frame : FAIPFrames) {
    const std::string why = frame->WhyLeftOut();
    if (!why.empty()) Names.push_back(why);
  }
  for (TFrame_VLAN* frame : FVLANFrames) {
    const std::string why = frame->WhyLeftOut();
    if (!why.empty()) {
      Names.push_back(why);
    } else if (frame->DHCPRange()->IsEnabled() && !frame->DHCPRange()->HasValidAddresses()) {
      rangeLeftOut(frame->DHCPRange(), frame->GetName(),
                   "its start or end address is no IPv4 address");
    }
  }
}

void TFrame_InterfaceConfig::UpdateButtons() {
  const int aips = static_cast<int>(FAIPFrames.size());
  const int vlans = static_cast<int>(FVLANFrames.size());
  Button_AddIP->setText(QString("Add Additional IP (%1/%2)").arg(aips).arg(kMaxAdditionalIPs));
  Button_AddIP->setEnabled(aips < kMaxAdditionalIPs);
  Button_AddVLAN->setText(QString("Add VLAN (%1/%2)").arg(vlans).arg(kMaxVLANs));
  Button_AddVLAN->setEnabled(vlans < kMaxVLANs);
}

void TFrame_InterfaceConfig::Button_AddIPClick() {
  if (static_cast<int>(FAIPFrames.size()) >= kMaxAdditionalIPs) return;
  std::vector<int> used;
  for (TFrame_AdditionalIP* frame : FAIPFrames) used.push_back(frame->GetId());
  TFrame_AdditionalIP* frame = NewAdditionalIP();
  frame->Init(FInterfaceName, FirstFreeId(1, 1000, used, 2));
  frame->show();
  UpdateButtons();
  UpdateCaptions();
}

void TFrame_InterfaceConfig::Button_AddVLANClick() {
  if (static_cast<int>(FVLANFrames.size()) >= kMaxVLANs) return;
  std::vector<int> used;
  for (TFrame_VLAN* frame : FVLANFrames) used.push_back(frame->GetId());
  TFrame_VLAN* frame = NewVLAN();
  frame->Init(FInterfaceName, std::to_string(FirstFreeId(2, 1000, used, 2)));
  frame->show();
  UpdateButtons();
  UpdateCaptions();
}

void TFrame_InterfaceConfig::DeleteItem(QWidget* Item) {
  bool allow = true;
  auto aip = std::find(FAIPFrames.begin(), FAIPFrames.end(), Item);
  auto vlan = std::find(FVLANFrames.begin(), FVLANFrames.end(), Item);
  if (aip == FAIPFrames.end() && vlan == FVLANFrames.end()) return;
  const std::string name = aip != FAIPFrames.end() ? (*aip)->GetLabel() : (*vlan)->GetName();
  if (FRemoval) FRemoval(this, Item, allow, name);
  if (allow) {
    if (aip != FAIPFrames.end()) {
      FAIPFrames.erase(aip);
    } else {
      const TFrame_DHCPrange* range = (*vlan)->DHCPRange();
      for (size_t i = 0; i < FDHCPShownBy.size(); ++i) {
        if (FDHCPShownBy[i] == range) {
          FDHCPShownBy[i] = nullptr;
          FDHCPDropped[i] = true;
        }
      }
      FVLANFrames.erase(vlan);
    }
    Item->hide();
    Item->deleteLater();
    UpdateButtons();
  }
  UpdateCaptions();
}

void TFrame_InterfaceConfig::UpdateCaptions() {
  TLines* ports = FPorts ? FPorts() : nullptr;
  if (ports == nullptr) return;
  GroupBox_IP->setTitle(AnsiToQString("TCP/IP settings (" + FInterfaceName + ") (" +
                                      GetValue(*ports, FInterfaceName) + ")"));
  for (TFrame_AdditionalIP* frame : FAIPFrames)
    frame->SetPortsText(GetValue(*ports, frame->GetLabel()));
  for (TFrame_VLAN* frame : FVLANFrames) frame->SetPortsText(GetValue(*ports, frame->GetName()));
}

void TFrame_InterfaceConfig::Refresh() {
  UpdateCaptions();
  UpdateButtons();
}

void TFrame_InterfaceConfig::ShowBridged(const std::string& BridgeName) {
  Label_DisabledInfo->setVisible(!BridgeName.empty());
  Label_DisabledInfo->setText(AnsiToQString("Bridge (" + BridgeName + ")"));
  for (TFrame_AdditionalIP* frame : FAIPFrames) frame->setVisible(BridgeName.empty());
  for (TFrame_VLAN* frame : FVLANFrames) frame->setVisible(BridgeName.empty());
}

std::string TFrame_InterfaceConfig::GetAddressOf(const std::string& Name) const {
  if (Name == "ppp0") return {};
  if (Name == FInterfaceName)
    return HasSavedAddress() ? SavedAddressText() : TypedAddressText(GetAddress(), GetPrefix());
  for (TFrame_VLAN* frame : FVLANFrames) {
    if (frame->SavedName() == Name) return frame->SavedAddressText();
  }
  for (TFrame_AdditionalIP* frame : FAIPFrames) {
    if (frame->GetLabel() == Name) return frame->SavedAddressText();
  }
  return {};
}

// What Save keeps counts: an interface or item whose typed address cannot be saved keeps the one
// it had, and with it its place in the lists.
void TFrame_InterfaceConfig::GetNames(TLines& List, bool IncludeInvalid) const {
  if (IncludeInvalid || HasSavedAddress()) List.push_back(FInterfaceName);
  for (TFrame_AdditionalIP* frame : FAIPFrames) {
    if (IncludeInvalid || frame->IsValid() || frame->KeepsLoaded())
      List.push_back(frame->GetLabel());
  }
  for (TFrame_VLAN* frame : FVLANFrames) {
    if (IncludeInvalid) {
      List.push_back(frame->GetName());
    } else if (frame->IsValid() || frame->KeepsLoaded()) {
      List.push_back(frame->SavedName());
    }
  }
}

void TFrame_InterfaceConfig::GetAddressEntries(TLines& List, bool IncludeInvalid) const {
  if (HasSavedAddress()) {
    List.push_back(FInterfaceName + "=" + SavedAddressText());
  } else if (IncludeInvalid) {
    List.push_back(FInterfaceName + "=" + TypedAddressText(GetAddress(), GetPrefix()));
  }
  for (TFrame_VLAN* frame : FVLANFrames) {
    if (frame->IsValid() || frame->KeepsLoaded()) {
      List.push_back(frame->SavedName() + "=" + frame->SavedAddressText());
    } else if (IncludeInvalid) {
      List.push_back(frame->GetName() + "=" + frame->GetAddressText());
    }
  }
}

}  // namespace qor
