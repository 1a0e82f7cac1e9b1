/*
 * Shows one bridge and its spanning-tree settings as form fields and writes the edits back into
 * the same bridge object. Load keeps a bare pointer to the bridge and fills the fields, the
 * handlers and UpdateLayout show only what applies while a box is ticked, and Save reads the
 * fields back. The text fields go through a field guard, so a refused text gives the loaded one
 * when it is read. The tab item stacks the bridge frame over the interface frame, loads both with
 * the same bridge and saves both.
 */
#include "linuxui/bridge_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "linuxconf/name_values.h"
#include "linuxconf/safe_values.h"
#include "linuxui/interface_frames.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

// Spanning tree takes a bridge priority in steps of 4096, so the 16 choices run from 0 to 15 *
// 4096 = 61440.
constexpr int kPriorityStep = 4096;
constexpr int kPriorityCount = 16;

// Caption and field share one widget, so hiding the panel hides both; the layout moves the field
// into the panel, whatever parent it was made with.
QWidget* Panel(QWidget* Parent, const QString& Caption, QWidget* Field) {
  auto* panel = new QWidget(Parent);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(Caption, panel));
  layout->addWidget(Field, 1);
  return panel;
}

}  // namespace

// Cuts blanks and tabs off each item and drops the items left empty: " eth0, ,eth1 " gives "eth0"
// and "eth1". A name typed twice stays in the list twice, and blanks inside a name are left for
// the check to judge.
TLines SplitBridgeMembers(const std::string& Text) {
  TLines members;
  for (std::string item : SplitStrictDelimited(Text, ',', '"')) {
    const size_t first = item.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    const size_t last = item.find_last_not_of(" \t");
    members.push_back(item.substr(first, last - first + 1));
  }
  return members;
}

// ---------------------------------------------------------------------------------------------

TFrame_STP::TFrame_STP(QWidget* Parent) : QGroupBox("Spanning Tree Protocol (STP)", Parent) {
  auto* layout = new QVBoxLayout(this);
  CheckBox_STP = new QCheckBox("Enable STP", this);
  layout->addWidget(CheckBox_STP);
  ComboBox_Priority = new QComboBox(this);
  // The number is kept as item data as well as text, so that Show can find an item by its value
  // and the change handler can read it without parsing.
  for (int i = 0; i < kPriorityCount; ++i)
    ComboBox_Priority->addItem(QString::number(i * kPriorityStep), i * kPriorityStep);
  Panel_Priority = Panel(this, "Priority:", ComboBox_Priority);
  Edit_ForwardDelay = new TEditUpDown(0, 32767, 15, this);
  Panel_ForwardDelay = Panel(this, "Forward delay:", Edit_ForwardDelay);
  Edit_HelloTime = new TEditUpDown(0, 32767, 2, this);
  Panel_HelloTime = Panel(this, "Hello time:", Edit_HelloTime);
  Edit_MaxMessageAge = new TEditUpDown(0, 32767, 20, this);
  Panel_MaxMessageAge = Panel(this, "Max message age:", Edit_MaxMessageAge);
  for (QWidget* panel : {Panel_Priority, Panel_ForwardDelay, Panel_HelloTime, Panel_MaxMessageAge})
    layout->addWidget(panel);

  // "clicked" comes from the user and not from setChecked, so loading settings never calls
  // OnSTPClick; that is why Load has to update the layout itself.
  connect(CheckBox_STP, &QCheckBox::clicked, this, [this] {
    FSettings.Enabled = CheckBox_STP->isChecked();
    UpdateLayout();
    if (OnSTPClick) OnSTPClick();
  });
  // Unlike "clicked", this signal also fires when the code changes the selection. FShowing keeps
  // Show from writing back into FSettings, and an index of -1 means that no item is selected.
  connect(ComboBox_Priority, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (!FShowing && Index >= 0)
      FSettings.BridgePriority = ComboBox_Priority->itemData(Index).toInt();
  });
  FFields.Add(Edit_ForwardDelay, "STP forward delay");
  FFields.Add(Edit_HelloTime, "STP hello time");
  FFields.Add(Edit_MaxMessageAge, "STP max message age");
  Show();
  UpdateLayout();
}

// The switch and the priority are already current in FSettings, since their handlers store each
// change. The three numbers are read only here, and a text that does not convert leaves the value
// from FSettings.
TLinuxConf_STPSettings TFrame_STP::Settings() const {
  TLinuxConf_STPSettings settings = FSettings;
  auto number = [this](const TEditUpDown* Edit, int32_t& Value) {
    Value = TextToIntDef(FFields.Text(Edit->LineEdit()), Value);
  };
  number(Edit_ForwardDelay, settings.ForwardDelay);
  number(Edit_HelloTime, settings.HelloTime);
  number(Edit_MaxMessageAge, settings.MaxAge);
  return settings;
}

void TFrame_STP::Show() {
  FShowing = true;
  CheckBox_STP->setChecked(FSettings.Enabled);
  // Integer division rounds down to a step the list offers: 33000 / 4096 is 8, which gives 32768.
  // The result stays in FSettings, so Settings returns the rounded number even if nobody touches
  // the box. A number above 61440 that matches no item leaves the box without a selection.
  FSettings.BridgePriority = FSettings.BridgePriority / kPriorityStep * kPriorityStep;
  ComboBox_Priority->setCurrentIndex(ComboBox_Priority->findData(FSettings.BridgePriority));
  const std::pair<TEditUpDown*, int32_t> numbers[] = {{Edit_ForwardDelay, FSettings.ForwardDelay},
                                                      {Edit_HelloTime, FSettings.HelloTime},
                                                      {Edit_MaxMessageAge, FSettings.MaxAge}};
  // The text is set after the value, so a number beyond the arrows' range of 0 to 32767 still
  // shows as it was read.
  for (const auto& [edit, value] : numbers) {
    edit->SetValue(value);
    edit->SetText(QString::number(value));
  }
  // Has to follow the texts: what the fields hold at this point is what a refused entry falls back
  // to.
  FFields.Loaded();
  FShowing = false;
}

void TFrame_STP::Load(const TLinuxConf_STPSettings& Settings_) {
  FSettings = Settings_;
  Show();
  UpdateLayout();
}

void TFrame_STP::UpdateLayout() {
  const bool on = CheckBox_STP->isChecked();
  for (QWidget* panel : {Panel_Priority, Panel_ForwardDelay, Panel_HelloTime, Panel_MaxMessageAge})
    panel->setVisible(on);
}

// ---------------------------------------------------------------------------------------------

TFrame_Bridge::TFrame_Bridge(QWidget* Parent) : QWidget(Parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  GroupBox_Bridge = new QGroupBox("Bridge", this);
  outer->addWidget(GroupBox_Bridge);
  auto* layout = new QVBoxLayout(GroupBox_Bridge);
  CheckBox_EnableBridge = new QCheckBox("Enable bridge", GroupBox_Bridge);
  Edit_BridgeInterfaces = new QLineEdit(GroupBox_Bridge);
  Panel_Interfaces = Panel(GroupBox_Bridge, "Interfaces:", Edit_BridgeInterfaces);
  Frame_STP1 = new TFrame_STP(GroupBox_Bridge);
  layout->addWidget(CheckBox_EnableBridge);
  layout->addWidget(Panel_Interfaces);
  layout->addWidget(Frame_STP1);
  Frame_STP1->hide();
  Frame_STP1->OnSTPClick = [this] { UpdateLayout(); };
  // The generator leaves out a member no interface can be named; the field does not take one.
  FFields.Add(Edit_BridgeInterfaces, "members", [](const std::string& Text) -> std::string {
    const TLines members = SplitBridgeMembers(Text);
    for (const std::string& member : members) {
      if (IsSafeInterfaceName(member)) continue;
      if (members.size() == 1) return "is no interface name";
      return "holds \"" + member + "\", which is no interface name";
    }
    return {};
  });
  // Qt runs the slots in the order they were connected, so the frame's own layout is up to date
  // before the outside callback runs.
  connect(CheckBox_EnableBridge, &QCheckBox::clicked, this, [this] { UpdateLayout(); });
  connect(CheckBox_EnableBridge, &QCheckBox::clicked, this, [this] {
    if (OnEnableBridgeClick) OnEnableBridgeClick();
  });
  UpdateLayout();
}

// A null bridge leaves the fields as they are, and Save and GetRefusedFields then do nothing. The
// bridge is not owned and has to outlive its use here.
void TFrame_Bridge::Load(TLinuxConf_Network_ethBrX* Bridge) {
  FBridge = Bridge;
  if (Bridge == nullptr) return;
  CheckBox_EnableBridge->setChecked(Bridge->IsActive());
  Edit_BridgeInterfaces->setText(AnsiToQString(Bridge->GetMembersText()));
  FFields.Loaded();
  Frame_STP1->Load(Bridge->STPSettings);
  UpdateLayout();
}

void TFrame_Bridge::Save() {
  if (FBridge == nullptr) return;
  FBridge->Enabled = CheckBox_EnableBridge->isChecked();
  FBridge->Members = SavedMembers();
  FBridge->STPSettings = Frame_STP1->Settings();
}

TLines TFrame_Bridge::SavedMembers() const {
  return SplitBridgeMembers(FFields.Text(Edit_BridgeInterfaces));
}

// Not a plain getter: it stores the current member list in the bridge first, so the caller sees
// the members as typed without a full Save.
TLinuxConf_Network_ethBrX* TFrame_Bridge::GetBridgeWithMembers() {
  if (FBridge != nullptr) FBridge->Members = SavedMembers();
  return FBridge;
}

bool TFrame_Bridge::BridgeEnabled() const {
  return CheckBox_EnableBridge->isChecked();
}

void TFrame_Bridge::GetRefusedFields(std::vector<std::string>& Names) const {
  if (FBridge == nullptr) return;
  FFields.Report(FBridge->GetName(), "", Names);
  Frame_STP1->Report(FBridge->GetName(), Names);
}

// The members Save writes count: a refused list is the one loaded.
bool TFrame_Bridge::IsInEffect() {
  // A bridge counts only when it joins at least two members: "eth0" alone gives false, "eth0,eth1"
  // gives true. While the box is ticked, asking also updates the bridge's member list.
  if (!CheckBox_EnableBridge->isChecked()) return false;
  TLinuxConf_Network_ethBrX* bridge = GetBridgeWithMembers();
  return bridge != nullptr && bridge->Members.size() > 1;
}

void TFrame_Bridge::UpdateLayout() {
  const bool on = CheckBox_EnableBridge->isChecked();
  Panel_Interfaces->setVisible(on);
  Frame_STP1->setVisible(on);
  Frame_STP1->UpdateLayout();
}

// ---------------------------------------------------------------------------------------------

TBridgeTabControlItem::TBridgeTabControlItem(QWidget* Sheet, TLinuxConf_Network_ethBrX* Bridge,
                                             int Number) {
  auto* layout = new QVBoxLayout(Sheet);
  FBridgeFrame = new TFrame_Bridge(Sheet);
  FBridgeFrame->setObjectName(QString("Frame_Bridge%1").arg(Number));
  FInterfaceFrame = new TFrame_InterfaceConfig(Sheet);
  FInterfaceFrame->setObjectName(QString("Frame_BInterfaceConfig%1").arg(Number + 1));
  layout->addWidget(FBridgeFrame);
  layout->addWidget(FInterfaceFrame, 1);
  // The callback holds this item's address, so the item must stay where it is for as long as the
  // frame can call it.
  FBridgeFrame->OnEnableBridgeClick = [this] { EnableBridgeClick(); };
  FBridgeFrame->Load(Bridge);
  FBridgeFrame->UpdateLayout();
  FInterfaceFrame->Load(Bridge);
  FInterfaceFrame->Refresh();
  // Load ticks the box without a click, so EnableBridgeClick has not run and the first visibility
  // is set here.
  FInterfaceFrame->setVisible(FBridgeFrame->BridgeEnabled());
}

void TBridgeTabControlItem::EnableBridgeClick() {
  FInterfaceFrame->setVisible(FBridgeFrame->BridgeEnabled());
  FBridgeFrame->UpdateLayout();
}

// Both frames were loaded with the same bridge, so the bridge frame, saving last, has the final
// word on the switch, the members and the spanning-tree settings.
void TBridgeTabControlItem::Save() {
  FInterfaceFrame->Save();
  FBridgeFrame->Save();
}

}  // namespace qor
