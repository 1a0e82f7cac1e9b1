#include "linuxui/bridge_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cctype>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "linuxconf/name_values.h"
#include "linuxui/interface_frames.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

constexpr int kPriorityStep = 4096;
constexpr int kPriorityCount = 16;

QWidget* Panel(QWidget* Parent, const QString& Caption, QWidget* Field) {
  auto* panel = new QWidget(Parent);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(Caption, panel));
  layout->addWidget(Field, 1);
  return panel;
}

// The number the text starts with; 0 when it starts with no digit.
int32_t LeadingNumber(const std::string& Text) {
  int64_t value = 0;
  for (char c : Text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) break;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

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

  connect(CheckBox_STP, &QCheckBox::clicked, this, [this] {
    FSettings.Enabled = CheckBox_STP->isChecked();
    UpdateLayout();
    if (OnSTPClick) OnSTPClick();
  });
  connect(ComboBox_Priority, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (!FShowing && Index >= 0)
      FSettings.BridgePriority = ComboBox_Priority->itemData(Index).toInt();
  });
  connect(Edit_ForwardDelay->LineEdit(), &QLineEdit::textChanged, this,
          [this] { NumberChange(Edit_ForwardDelay, FSettings.ForwardDelay); });
  connect(Edit_HelloTime->LineEdit(), &QLineEdit::textChanged, this,
          [this] { NumberChange(Edit_HelloTime, FSettings.HelloTime); });
  connect(Edit_MaxMessageAge->LineEdit(), &QLineEdit::textChanged, this,
          [this] { NumberChange(Edit_MaxMessageAge, FSettings.MaxAge); });
  Show();
  UpdateLayout();
}

void TFrame_STP::NumberChange(TEditUpDown* Edit, int32_t& Field) {
  if (FShowing) return;
  const int32_t value = LeadingNumber(QStringToAnsi(Edit->Text()));
  const QString text = QString::number(value);
  if (Edit->Text() != text) Edit->SetText(text);
  // Out of range it is marked and named on OK; the bridge keeps the value it had.
  Field = Edit->TextInRange() ? value : Edit->KeptValue();
}

void TFrame_STP::GetRefusedFields(const std::string& Bridge,
                                  std::vector<std::string>& Names) const {
  if (!CheckBox_STP->isChecked()) return;
  for (const auto& [field, caption] :
       {std::pair{Edit_ForwardDelay, "forward delay"}, std::pair{Edit_HelloTime, "hello time"},
        std::pair{Edit_MaxMessageAge, "max message age"}}) {
    const std::string why = field->WhyInvalid(caption);
    if (!why.empty()) Names.push_back(Bridge + " STP " + why);
  }
}

void TFrame_STP::Show() {
  FShowing = true;
  CheckBox_STP->setChecked(FSettings.Enabled);
  FSettings.BridgePriority = FSettings.BridgePriority / kPriorityStep * kPriorityStep;
  ComboBox_Priority->setCurrentIndex(ComboBox_Priority->findData(FSettings.BridgePriority));
  const std::pair<TEditUpDown*, int32_t> numbers[] = {{Edit_ForwardDelay, FSettings.ForwardDelay},
                                                      {Edit_HelloTime, FSettings.HelloTime},
                                                      {Edit_MaxMessageAge, FSettings.MaxAge}};
  for (const auto& [edit, value] : numbers) {
    edit->SetValue(value);
    edit->SetText(QString::number(value));
  }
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
  connect(CheckBox_EnableBridge, &QCheckBox::clicked, this, [this] { UpdateLayout(); });
  connect(CheckBox_EnableBridge, &QCheckBox::clicked, this, [this] {
    if (OnEnableBridgeClick) OnEnableBridgeClick();
  });
  UpdateLayout();
}

void TFrame_Bridge::Load(TLinuxConf_Network_ethBrX* Bridge) {
  FBridge = Bridge;
  if (Bridge == nullptr) return;
  CheckBox_EnableBridge->setChecked(Bridge->IsActive());
  Edit_BridgeInterfaces->setText(AnsiToQString(Bridge->GetMembersText()));
  Frame_STP1->Load(Bridge->STPSettings);
  UpdateLayout();
}

void TFrame_Bridge::Save() {
  if (FBridge == nullptr) return;
  FBridge->Enabled = CheckBox_EnableBridge->isChecked();
  FBridge->Members = SplitBridgeMembers(QStringToAnsi(Edit_BridgeInterfaces->text()));
  FBridge->STPSettings = Frame_STP1->Settings();
}

TLinuxConf_Network_ethBrX* TFrame_Bridge::GetBridgeWithMembers() {
  if (FBridge != nullptr)
    FBridge->Members = SplitBridgeMembers(QStringToAnsi(Edit_BridgeInterfaces->text()));
  return FBridge;
}

bool TFrame_Bridge::BridgeEnabled() const {
  return CheckBox_EnableBridge->isChecked();
}

void TFrame_Bridge::GetLeftOutSTPItems(const std::string& Bridge,
                                       std::vector<std::string>& Names) const {
  Frame_STP1->GetRefusedFields(Bridge, Names);
}

bool TFrame_Bridge::IsInEffect() {
  if (!CheckBox_EnableBridge->isChecked()) return false;
  TLinuxConf_Network_ethBrX* bridge = GetBridgeWithMembers();
  return bridge != nullptr && bridge->Members.size() > 1 && GetTag(Edit_BridgeInterfaces) != -1;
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
  FBridgeFrame->OnEnableBridgeClick = [this] { EnableBridgeClick(); };
  FBridgeFrame->Load(Bridge);
  FBridgeFrame->UpdateLayout();
  FInterfaceFrame->Load(Bridge);
  FInterfaceFrame->Refresh();
  FInterfaceFrame->setVisible(FBridgeFrame->BridgeEnabled());
}

void TBridgeTabControlItem::EnableBridgeClick() {
  FInterfaceFrame->setVisible(FBridgeFrame->BridgeEnabled());
  FBridgeFrame->UpdateLayout();
}

void TBridgeTabControlItem::Save() {
  FInterfaceFrame->Save();
  FBridgeFrame->Save();
}

}  // namespace qor
