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
#include <optional>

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

// A mask edit's label shows the dotted mask of what it holds, nothing when it holds none.
void ShowMaskLabel(const TEditUpDown* Mask, QLabel* Label) {
  const std::string text = InterfaceText(Mask->LineEdit());
  Label->setText(IsInterfaceMask(text, Mask->Max())
                     ? AnsiToQString(PrefixToNetmask(MaskTextToPrefix(text, -1)))
                     : QString());
}

// The row of an address's mask: the mask edit and its dotted label, which follows the edit.
QWidget* MaskRow(QWidget* Parent, TEditUpDown* Mask, QLabel* Label) {
  auto* row = new QWidget(Parent);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->addWidget(Mask);
  rowLayout->addWidget(Label, 1);
  QObject::connect(Mask->LineEdit(), &QLineEdit::textChanged, Parent,
                   [Mask, Label] { ShowMaskLabel(Mask, Label); });
  ShowMaskLabel(Mask, Label);
  return row;
}

// "address" or "address/prefix" into an address edit and its mask (24 without a prefix).
void ShowAddressText(QLineEdit* Address, TEditUpDown* Mask, QLabel* Label,
                     const std::string& Value) {
  const size_t slash = Value.find('/');
  SetInterfaceText(Address, Value.substr(0, slash));
  const std::string prefix = slash == std::string::npos ? std::string() : Value.substr(slash + 1);
  Mask->SetValue(TextToIntDef(prefix, 24));
  // A prefix out of the up-down's range shows as it is.
  if (!prefix.empty()) Mask->SetText(AnsiToQString(prefix));
  ShowMaskLabel(Mask, Label);
}

int PrefixOf(const TEditUpDown* Mask) {
  return MaskTextToPrefix(InterfaceText(Mask->LineEdit()), 24);
}

QPushButton* DeleteButton(QWidget* Parent) {
  auto* button = new QPushButton("Delete", Parent);
  button->setObjectName("BitBtn_delete");
  return button;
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

int MaskTextToPrefix(const std::string& Text_, int Default) {
  int value = 0;
  if (TextToInt(Text_, value)) return value;
  if (Text_.size() > 2 && IsValidNetmask(Text_)) return NetmaskToPrefix(Text_);
  return Default;
}

TFieldGuard::TCheck InterfaceAddressCheck(bool Required) {
  return [Required](const std::string& Text_) -> std::string {
    if (Text_.empty()) return Required ? "is empty" : "";
    return IsValidIPv4WithPrefix(Text_, 2) ? "" : "is no IPv4 address";
  };
}

bool IsInterfaceMask(const std::string& Text_, int MaxPrefix) {
  if (!IsValidNetmask(Text_)) return false;
  const int prefix = MaskTextToPrefix(Text_, -1);
  return prefix >= kMaskPrefixMin && prefix <= MaxPrefix;
}

TFieldGuard::TCheck InterfaceMaskCheck(int MaxPrefix) {
  return [MaxPrefix](const std::string& Text_) -> std::string {
    if (IsInterfaceMask(Text_, MaxPrefix)) return {};
    return fmt::format("is no prefix length {}..{} or netmask", kMaskPrefixMin, MaxPrefix);
  };
}

void GuardedAddress(const TFieldGuard& Fields, const QLineEdit* Address, const QLineEdit* Mask,
                    std::string& Saved, int& Prefix) {
  Prefix = MaskTextToPrefix(Fields.Text(Mask), Prefix);
  SplitTypedAddress(Fields.Text(Address), Saved, Prefix);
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
  // A range switched off writes nothing, whatever its addresses hold.
  auto check = [this](const std::string& Text_) -> std::string {
    return !IsEnabled() ? "" : checks::Address(Text_);
  };
  FFields.Add(Edit_StartIP, "start", check);
  FFields.Add(Edit_EndIP, "end", check);
  connect(CheckBox_enableDHCP, &QCheckBox::clicked, this, [this] {
    FFields.Mark();
    UpdateLayout();
  });
  LoadLine("");
}

void TFrame_DHCPrange::LoadLine(const std::string& Line) {
  const std::string name = FRange.Interface;
  FRange.ParseLine(Line);
  // An empty or unreadable line leaves the range with its interface.
  if (FRange.Interface.empty()) FRange.SetInterface(name);
  CheckBox_enableDHCP->setChecked(FRange.Enabled);
  SetInterfaceText(Edit_StartIP, FRange.StartAddress);
  SetInterfaceText(Edit_EndIP, FRange.EndAddress);
  FFields.Loaded(FRange.Enabled);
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

bool TFrame_DHCPrange::IsEnabled() const {
  return CheckBox_enableDHCP->isChecked();
}

std::string TFrame_DHCPrange::GetLine() {
  if (!IsEnabled() || !IsSaved() || (FOwnerSaved && !FOwnerSaved())) return {};
  FRange.Enabled = true;
  FRange.StartAddress = FFields.Text(Edit_StartIP);
  FRange.EndAddress = FFields.Text(Edit_EndIP);
  return FRange.GetText();
}

void TFrame_DHCPrange::Report(const std::string& Owner, std::vector<std::string>& Lines) const {
  FFields.Report("DHCP range of " + Owner, "range", Lines);
}

// ---------------------------------------------------------------------------------------------

void TFrame_AdditionalIP::OnDeleteClick(std::function<void()> Handler) {
  connect(BitBtn_delete, &QPushButton::clicked, this, std::move(Handler));
}

TFrame_AdditionalIP::TFrame_AdditionalIP(QWidget* Parent) : QGroupBox(Parent) {
  setObjectName("GroupBox_Additional0");
  auto* layout = new QFormLayout(this);
  Edit_IP_eth01 = new QLineEdit(this);
  Edit_Mask_eth01 = new TEditUpDown(kMaskPrefixMin, kInterfaceMaskPrefixMax, 24, this);
  Label_Mask_eth01b = new QLabel(this);
  BitBtn_delete = DeleteButton(this);
  layout->addRow("IP address:", Edit_IP_eth01);
  layout->addRow("Mask:", MaskRow(this, Edit_Mask_eth01, Label_Mask_eth01b));
  layout->addRow(BitBtn_delete);
  FFields.Add(Edit_IP_eth01, "IP address", InterfaceAddressCheck(true));
  FFields.Add(Edit_Mask_eth01->LineEdit(), "mask", InterfaceMaskCheck(Edit_Mask_eth01->Max()));
  FFields.Loaded(false);
}

void TFrame_AdditionalIP::Init(const std::string& InterfaceName, int Id) {
  FInterfaceName = InterfaceName;
  FId = Id;
  FLabel = InterfaceName + ":" + std::to_string(Id);
  FFields.Loaded(false);
  UpdateCaption();
}

void TFrame_AdditionalIP::UpdateCaption() {
  setTitle(AnsiToQString("Additional IP " + FLabel + " (" + FPortsText + ")"));
}

void TFrame_AdditionalIP::Load(const TLinuxConf_IpAndMask& Entry) {
  FId = Entry.GetId();
  FLabel = FInterfaceName + ":" + std::to_string(FId);
  SetAddressText(Entry.GetAddressText());
  FFields.Loaded();
  UpdateCaption();
}

void TFrame_AdditionalIP::SetAddressText(const std::string& Value) {
  ShowAddressText(Edit_IP_eth01, Edit_Mask_eth01, Label_Mask_eth01b, Value);
}

std::string TFrame_AdditionalIP::GetAddressText() const {
  return TypedAddressText(InterfaceText(Edit_IP_eth01), GetPrefix());
}

std::string TFrame_AdditionalIP::SavedAddressText() const {
  std::string address;
  int prefix = 24;
  GuardedAddress(FFields, Edit_IP_eth01, Edit_Mask_eth01->LineEdit(), address, prefix);
  return address + "/" + std::to_string(prefix);
}

int TFrame_AdditionalIP::GetPrefix() const {
  return PrefixOf(Edit_Mask_eth01);
}

void TFrame_AdditionalIP::SetPortsText(const std::string& Value) {
  FPortsText = Value;
  UpdateCaption();
}

void TFrame_AdditionalIP::Save(TLInuxConf_AIPList& List) const {
  if (!IsSaved()) return;
  std::string address;
  int prefix = 24;
  GuardedAddress(FFields, Edit_IP_eth01, Edit_Mask_eth01->LineEdit(), address, prefix);
  List.SetEntry(FId, address, static_cast<uint8_t>(std::clamp(prefix, 0, 255)));
}

// ---------------------------------------------------------------------------------------------

void TFrame_VLAN::OnDeleteClick(std::function<void()> Handler) {
  connect(BitBtn_delete, &QPushButton::clicked, this, std::move(Handler));
}

TFrame_VLAN::TFrame_VLAN(QWidget* Parent) : QGroupBox(Parent) {
  setObjectName("GroupBox_VLAN0");
  auto* layout = new QFormLayout(this);
  // Linux refuses the reserved id 4095 ("ip link add ... type vlan id 4095" fails at start-up).
  Edit_VLAN_id = new TEditUpDown(2, 4094, 2, this);
  Edit_VLAN_IP = new QLineEdit(this);
  Edit_VLAN_mask = new TEditUpDown(kMaskPrefixMin, kInterfaceMaskPrefixMax, 24, this);
  Label_VLAN_mask2 = new QLabel(this);
  Frame_DHCPrange1 = new TFrame_DHCPrange(this);
  Frame_DHCPrange1->SetOwnerSaved([this] { return IsSaved(); });
  BitBtn_delete = DeleteButton(this);
  layout->addRow("VLAN id:", Edit_VLAN_id);
  layout->addRow("IP:", Edit_VLAN_IP);
  layout->addRow("Mask:", MaskRow(this, Edit_VLAN_mask, Label_VLAN_mask2));
  layout->addRow(Frame_DHCPrange1);
  layout->addRow(BitBtn_delete);
  FFields.Add(Edit_VLAN_id, "VLAN id");
  FFields.Add(Edit_VLAN_IP, "IP address", InterfaceAddressCheck(true));
  FFields.Add(Edit_VLAN_mask->LineEdit(), "mask", InterfaceMaskCheck(Edit_VLAN_mask->Max()));
  FFields.Loaded(false);
  connect(Edit_VLAN_id->LineEdit(), &QLineEdit::textChanged, this, [this] { IdChange(); });
  IdChange();
}

void TFrame_VLAN::Init(const std::string& ParentName, const std::string& IdText) {
  FParentName = ParentName;
  Edit_VLAN_id->SetValue(TextToIntDef(IdText, 2));
  FFields.Loaded(false);
  IdChange();
}

void TFrame_VLAN::Load(const TLinuxConf_IpAndMask& Entry) {
  Edit_VLAN_id->SetValue(Entry.GetId());
  Edit_VLAN_id->SetText(QString::number(Entry.GetId()));
  SetAddressText(Entry.Address + "/" + std::to_string(Entry.PrefixLength));
  FFields.Loaded();
  IdChange();
}

void TFrame_VLAN::IdChange() {
  // The name follows the id Save writes: a refused id keeps the one loaded.
  FName = FParentName + "." + std::to_string(GetId());
  Frame_DHCPrange1->Range().SetInterface(FName);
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

std::string TFrame_VLAN::SavedAddressText() const {
  std::string address;
  int prefix = 24;
  GuardedAddress(FFields, Edit_VLAN_IP, Edit_VLAN_mask->LineEdit(), address, prefix);
  return address + "/" + std::to_string(prefix);
}

int TFrame_VLAN::GetPrefix() const {
  return PrefixOf(Edit_VLAN_mask);
}

int TFrame_VLAN::GetId() const {
  return TextToIntDef(FFields.Text(Edit_VLAN_id->LineEdit()), 2);
}

void TFrame_VLAN::Report(std::vector<std::string>& Lines) const {
  FFields.Report(FName, "", Lines);
  Frame_DHCPrange1->Report(FName, Lines);
}

void TFrame_VLAN::Save(TLInuxConf_VLANList& List) const {
  if (!IsSaved()) return;
  std::string address;
  int prefix = 24;
  GuardedAddress(FFields, Edit_VLAN_IP, Edit_VLAN_mask->LineEdit(), address, prefix);
  List.SetEntry(GetId(), address, static_cast<uint8_t>(std::clamp(prefix, 0, 255)));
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
  Edit_Mask = new TEditUpDown(kMaskPrefixMin, kInterfaceMaskPrefixMax, 24, GroupBox_IP);
  MaskFullLabel = new QLabel(GroupBox_IP);
  Edit_GW = new QLineEdit(GroupBox_IP);
  ipLayout->addRow("IP address:", Edit_IP);
  ipLayout->addRow("Mask:", MaskRow(GroupBox_IP, Edit_Mask, MaskFullLabel));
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
  // They act on Space or a click; neither stands as the dialog's default button.
  Button_AddIP->setAutoDefault(false);
  Button_AddVLAN->setAutoDefault(false);
  // The first takes half the panel.
  buttons->addWidget(Button_AddIP, 1);
  buttons->addWidget(Button_AddVLAN, 1);
  ScrollBox_ethX->AddHead(Panel_Buttons);

  FFields.Add(Edit_IP, "IP address", InterfaceAddressCheck(false));
  FFields.Add(Edit_Mask->LineEdit(), "mask", InterfaceMaskCheck(Edit_Mask->Max()));
  // A gateway is a plain address, or none.
  FFields.Add(Edit_GW, "gateway", [](const std::string& Text_) {
    return Text_.empty() ? std::string() : checks::Address(Text_);
  });
  FFields.Loaded();
  connect(Button_AddIP, &QPushButton::clicked, this, [this] { Button_AddIPClick(); });
  connect(Button_AddVLAN, &QPushButton::clicked, this, [this] { Button_AddVLANClick(); });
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

void TFrame_InterfaceConfig::GetSavedAddress(std::string& Address, int& Prefix) const {
  const int held = FInterface != nullptr ? FInterface->PrefixLength : 24;
  Prefix = held;
  GuardedAddress(FFields, Edit_IP, Edit_Mask->LineEdit(), Address, Prefix);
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
  FFields.Loaded();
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

TLines TFrame_InterfaceConfig::GetDHCPText() const {
  // Per range frame the line it writes, or none to keep the lines it showed as they were: a
  // range whose owner cannot be saved, or a new one with a refused address, takes nothing away
  // and adds nothing.
  std::vector<std::pair<const TFrame_DHCPrange*, std::optional<std::string>>> current;
  auto lineOf = [](TFrame_DHCPrange* Range, bool OwnerSaved) -> std::optional<std::string> {
    if (!Range->IsEnabled()) return std::string();
    if (!OwnerSaved || !Range->IsSaved()) return std::nullopt;
    return Range->GetLine();
  };
  Frame_DHCPrange1->Range().SetInterface(FInterfaceName);
  current.emplace_back(Frame_DHCPrange1, lineOf(Frame_DHCPrange1, HasSavedAddress()));
  for (TFrame_VLAN* frame : FVLANFrames)
    current.emplace_back(frame->DHCPRange(), lineOf(frame->DHCPRange(), frame->IsSaved()));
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
  FInterface->Gateway = FFields.Text(Edit_GW);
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
  FFields.Report(name, "", Names);
  Frame_DHCPrange1->Report(name, Names);
  // A range of an interface without address is not written.
  if (Frame_DHCPrange1->IsEnabled() && !Frame_DHCPrange1->AnyRefused() && !HasSavedAddress()) {
    const bool shown =
        std::find(FDHCPShownBy.begin(), FDHCPShownBy.end(), Frame_DHCPrange1) != FDHCPShownBy.end();
    Names.push_back(
        fmt::format("DHCP range of {}: {} has no address; {}", name, name,
                    shown ? "the range stays as it was" : "the new range is not added"));
  }
  for (TFrame_AdditionalIP* frame : FAIPFrames) frame->Report(Names);
  for (TFrame_VLAN* frame : FVLANFrames) frame->Report(Names);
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
    if (frame->GetName() == Name) return frame->SavedAddressText();
  }
  for (TFrame_AdditionalIP* frame : FAIPFrames) {
    if (frame->GetLabel() == Name) return frame->SavedAddressText();
  }
  return {};
}

// What Save keeps counts: an interface or item whose typed address is refused keeps the one it
// had, and with it its place in the lists; a new item with a refused field has none.
void TFrame_InterfaceConfig::GetNames(TLines& List, bool IncludeInvalid) const {
  if (IncludeInvalid || HasSavedAddress()) List.push_back(FInterfaceName);
  for (TFrame_AdditionalIP* frame : FAIPFrames) {
    if (IncludeInvalid || frame->IsSaved()) List.push_back(frame->GetLabel());
  }
  for (TFrame_VLAN* frame : FVLANFrames) {
    if (IncludeInvalid || frame->IsSaved()) List.push_back(frame->GetName());
  }
}

void TFrame_InterfaceConfig::GetAddressEntries(TLines& List, bool IncludeInvalid) const {
  if (HasSavedAddress()) {
    List.push_back(FInterfaceName + "=" + SavedAddressText());
  } else if (IncludeInvalid) {
    List.push_back(FInterfaceName + "=" + TypedAddressText(GetAddress(), GetPrefix()));
  }
  for (TFrame_VLAN* frame : FVLANFrames) {
    if (frame->IsSaved()) {
      List.push_back(frame->GetName() + "=" + frame->SavedAddressText());
    } else if (IncludeInvalid) {
      List.push_back(frame->GetName() + "=" + frame->GetAddressText());
    }
  }
}

}  // namespace qor
