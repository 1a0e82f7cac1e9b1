#include "linuxui/ipsec_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <utility>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/name_values.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/linuxui.h"
#include "linuxui/list_grid.h"
#include "linuxui/secret_edit.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

constexpr int kIpsecPlainAddress = 1;
constexpr int kIpsecNetworks = 4;
constexpr int kMaxKeyLength = 256;

using TChoices = std::vector<std::pair<const char*, int>>;

// clang-format off
const TChoices kEncryptions = {{"DES", 0}, {"3DES", 1}, {"Blowfish", 2}, {"AES 128", 3},
                               {"AES 256", 4}};
const TChoices kAuthentications1 = {{"MD5", 0}, {"SHA1", 1}, {"SHA2(SHA 256)", 2},
                                    {"SHA2(SHA 384)", 3}, {"SHA2(SHA 512)", 4}};
const TChoices kAuthentications2 = {{"DES", 0}, {"3DES", 1}, {"HMAC MD5", 2}, {"HMAC SHA1", 3},
                                    {"HMAC SHA256", 4}, {"HMAC SHA384", 5}, {"HMAC SHA512", 6}};
const TChoices kDHGroups = {{"1(modp768)", 1}, {"2(modp1024)", 2}, {"5(modp1536)", 5},
                            {"14(modp2048)", 14}, {"15(modp3072)", 15}, {"16(modp4096)", 16}};
// clang-format on
const char* const kLogLevels[] = {"error", "warning", "notify", "info", "debug", "debug2"};

QComboBox* MakeChoiceBox(const TChoices& Choices, QWidget* Parent) {
  auto* box = new QComboBox(Parent);
  for (const auto& [text, code] : Choices) box->addItem(QString::fromLatin1(text), code);
  return box;
}

// Keeps the selection when no item has the code.
void SelectCode(QComboBox* Box, int Code) {
  const int index = Box->findData(Code);
  if (index >= 0) Box->setCurrentIndex(index);
}

uint8_t SelectedCode(const QComboBox* Box, uint8_t Default) {
  return Box->currentIndex() < 0 ? Default : static_cast<uint8_t>(Box->currentData().toInt());
}

std::string IpsecText(const QLineEdit* Edit) {
  return QStringToAnsi(Edit->text());
}

bool IsBlankIpsecValue(const std::string& Text) {
  return Trim(Text).empty();
}

}  // namespace

// --- dead peer detection ----------------------------------------------------------------------

TFrame_IPSecDPD::TFrame_IPSecDPD(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  CheckBox_DPDEnable = new QCheckBox(QStringLiteral("Enable DPD (Dead Peer Detection)"), this);
  CheckBox_DPDEnable->setChecked(true);
  layout->addWidget(CheckBox_DPDEnable);
  Panel_dpd = new QWidget(this);
  auto* grid = new QGridLayout(Panel_dpd);
  grid->setContentsMargins(20, 0, 0, 0);
  Edit_dpd_delay = new TEditUpDown(0, 32000, 60, Panel_dpd);
  Edit_dpd_retry = new TEditUpDown(0, 32000, 5, Panel_dpd);
  Edit_dpd_maxfail = new TEditUpDown(0, 32000, 5, Panel_dpd);
  grid->addWidget(new QLabel(QStringLiteral("delay:"), Panel_dpd), 0, 0);
  grid->addWidget(Edit_dpd_delay, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("seconds"), Panel_dpd), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("retry:"), Panel_dpd), 1, 0);
  grid->addWidget(Edit_dpd_retry, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("maxfail:"), Panel_dpd), 2, 0);
  grid->addWidget(Edit_dpd_maxfail, 2, 1);
  grid->setColumnStretch(3, 1);
  layout->addWidget(Panel_dpd);
  connect(CheckBox_DPDEnable, &QCheckBox::toggled, Panel_dpd, &QWidget::setVisible);
}

void TFrame_IPSecDPD::Load(const TLinuxConf_IPsec_Item& Item) {
  CheckBox_DPDEnable->setChecked(Item.DPD);
  Panel_dpd->setVisible(Item.DPD);
  Edit_dpd_delay->SetValue(Item.DPDDelay);
  Edit_dpd_retry->SetValue(Item.DPDRetry);
  Edit_dpd_maxfail->SetValue(Item.DPDMaxFail);
}

void TFrame_IPSecDPD::Save(TLinuxConf_IPsec_Item& Item) const {
  Item.DPD = CheckBox_DPDEnable->isChecked();
  auto number = [](const TEditUpDown* Edit, uint16_t& Value) {
    if (Edit->TextInRange()) Value = static_cast<uint16_t>(Edit->Value());
  };
  number(Edit_dpd_delay, Item.DPDDelay);
  number(Edit_dpd_retry, Item.DPDRetry);
  number(Edit_dpd_maxfail, Item.DPDMaxFail);
}

std::vector<std::string> TFrame_IPSecDPD::WhyInvalid() const {
  std::vector<std::string> names;
  for (const auto& [field, caption] :
       {std::pair{Edit_dpd_delay, "DPD delay"}, std::pair{Edit_dpd_retry, "DPD retry"},
        std::pair{Edit_dpd_maxfail, "DPD maxfail"}}) {
    std::string why = field->WhyInvalid(caption);
    if (!why.empty()) names.push_back(std::move(why));
  }
  return names;
}

// --- one tunnel -------------------------------------------------------------------------------

TFrame_IPSec::TFrame_IPSec(TLinuxConf* Linux, QWidget* Parent) : QWidget(Parent), FLinux(Linux) {
  auto* layout = new QVBoxLayout(this);

  auto* phase1 = new QGroupBox(QStringLiteral("IKE Phase 1 Parameters"), this);
  auto* grid1 = new QGridLayout(phase1);
  ComboBox_Encryption1 = MakeChoiceBox(kEncryptions, phase1);
  ComboBox_Authentication1 = MakeChoiceBox(kAuthentications1, phase1);
  ComboBox_DHGroup1 = MakeChoiceBox(kDHGroups, phase1);
  Edit_PreSharedKey = new TSecretEdit(phase1);
  Edit_Keylife1 = new QLineEdit(phase1);
  Edit_RemotePeer = new QLineEdit(phase1);
  grid1->addWidget(new QLabel(QStringLiteral("Encryption:"), phase1), 0, 0);
  grid1->addWidget(ComboBox_Encryption1, 0, 1);
  grid1->addWidget(new QLabel(QStringLiteral("Pre-shared Key:"), phase1), 0, 2);
  grid1->addWidget(Edit_PreSharedKey, 0, 3);
  grid1->addWidget(new QLabel(QStringLiteral("Authentication:"), phase1), 1, 0);
  grid1->addWidget(ComboBox_Authentication1, 1, 1);
  grid1->addWidget(new QLabel(QStringLiteral("Keylife[sec]:"), phase1), 1, 2);
  grid1->addWidget(Edit_Keylife1, 1, 3);
  grid1->addWidget(new QLabel(QStringLiteral("DH Group:"), phase1), 2, 0);
  grid1->addWidget(ComboBox_DHGroup1, 2, 1);
  grid1->addWidget(new QLabel(QStringLiteral("Remote Peer IP:"), phase1), 2, 2);
  grid1->addWidget(Edit_RemotePeer, 2, 3);
  layout->addWidget(phase1);

  auto* phase2 = new QGroupBox(QStringLiteral("IKE phase 2 Parameters"), this);
  auto* grid2 = new QGridLayout(phase2);
  ComboBox_Encryption2 = MakeChoiceBox(kEncryptions, phase2);
  ComboBox_Authentication2 = MakeChoiceBox(kAuthentications2, phase2);
  ComboBox_DHGroup2 = MakeChoiceBox(kDHGroups, phase2);
  Edit_Keylife2 = new QLineEdit(phase2);
  grid2->addWidget(new QLabel(QStringLiteral("Encryption:"), phase2), 0, 0);
  grid2->addWidget(ComboBox_Encryption2, 0, 1);
  grid2->addWidget(new QLabel(QStringLiteral("Keylife[sec]:"), phase2), 0, 2);
  grid2->addWidget(Edit_Keylife2, 0, 3);
  grid2->addWidget(new QLabel(QStringLiteral("Authentication:"), phase2), 1, 0);
  grid2->addWidget(ComboBox_Authentication2, 1, 1);
  grid2->addWidget(new QLabel(QStringLiteral("DH Group:"), phase2), 2, 0);
  grid2->addWidget(ComboBox_DHGroup2, 2, 1);
  grid2->addWidget(new QLabel(QStringLiteral("Security Accosiations:"), phase2), 3, 0, 1, 4);
  AdvStringGrid_SA = MakeGrid(phase2);
  grid2->addWidget(AdvStringGrid_SA, 4, 0, 1, 4);
  layout->addWidget(phase2);

  auto* policies = new QGroupBox(QStringLiteral("Security Policies"), this);
  auto* policyLayout = new QVBoxLayout(policies);
  AdvStringGrid_SP = MakeGrid(policies);
  policyLayout->addWidget(AdvStringGrid_SP);
  layout->addWidget(policies);

  auto* additional = new QGroupBox(QStringLiteral("Additional Settings"), this);
  auto* additionalLayout = new QVBoxLayout(additional);
  CheckBox_AddRouteForSelf = new QCheckBox(QStringLiteral("Add route for self"), additional);
  Frame_IPSecDPD = new TFrame_IPSecDPD(additional);
  additionalLayout->addWidget(CheckBox_AddRouteForSelf);
  additionalLayout->addWidget(Frame_IPSecDPD);
  layout->addWidget(additional);
  layout->addStretch(1);

  for (QLineEdit* edit : {Edit_PreSharedKey, Edit_Keylife1, Edit_Keylife2, Edit_RemotePeer}) {
    connect(edit, &QLineEdit::textChanged, this, [this] { RefreshValidity(); });
  }
  Load(TLinuxConf_IPsec_Item());
}

TEditListGrid* TFrame_IPSec::MakeGrid(QWidget* Parent) {
  auto* grid = new TEditListGrid({"Local", "Remote"}, Parent);
  grid->SetRowLimit(kMaxEntries);
  auto base = grid->OnGetDisplText;
  grid->OnGetDisplText = [base](int Col, int Row, std::string& Value) {
    base(Col, Row, Value);
    if (Row == 0 && Col < TEditListGrid::kFirstDataCol) Value.clear();
  };
  grid->IsValidCell = [this](int Col, const std::string& Value) {
    if (Col == kRemoteCol) return IsValidAddressList(Value, kIpsecNetworks);
    return !IsBlankIpsecValue(Value) && IsWritableLocal(std::string(Trim(Value)));
  };
  // The entry row's "Local" cell keeps the window colour, whatever it holds.
  auto cellColour = grid->OnGetCellColor;
  grid->OnGetCellColor = [grid, cellColour](int Row, int Col, QColor& Background, QColor& Text) {
    if (Col == kLocalCol && Row == grid->RowCount() - 1) return;
    cellColour(Row, Col, Background, Text);
  };
  grid->OnGetEditorType = [](int Col, int, TEditorType& Type) {
    Type = Col == kLocalCol ? edComboEdit : edNormal;
  };
  // The interfaces no other row of this grid uses, and the cell's own.
  auto colour = grid->OnGetEditorProp;
  grid->OnGetEditorProp = [this, grid, colour](int Col, int Row) {
    if (Col == kLocalCol) {
      TLines names;
      if (FLinux != nullptr) FLinux->GetInterfaceNames(names);
      const std::string own = grid->Cell(kLocalCol, Row);
      grid->ClearComboItems();
      int code = 0;
      for (const std::string& name : names) {
        bool used = false;
        for (int row = 1; row < grid->RowCount(); ++row) {
          if (row != Row && Trim(grid->Cell(kLocalCol, row)) == name) used = true;
        }
        if (!used) grid->AddComboItem(name, code++);
      }
      if (!own.empty() && IndexOfText(names, own) < 0) grid->AddComboItem(own, code);
    }
    if (colour) colour(Col, Row);
  };
  grid->OnComboChange = [grid](int Col, int Row, int, const std::string& Selection) {
    grid->SetCell(Col, Row, Selection);
  };
  return grid;
}

bool TFrame_IPSec::IsWritableLocal(const std::string& Name) const {
  return FLinux == nullptr || !FLinux->IPsec().LocalNetwork(Name).empty();
}

void TFrame_IPSec::LoadGrid(TEditListGrid& Grid, const TLines& Items) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& item : Items) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    rows.push_back({item.substr(0, equals), item.substr(equals + 1)});
  }
  Grid.LoadRows(rows);
}

void TFrame_IPSec::SaveGrid(const TEditListGrid& Grid, TLines& Items) {
  Items.clear();
  for (int row = 1; row < Grid.RowCount(); ++row) {
    const std::string local(Trim(Grid.Cell(kLocalCol, row)));
    const std::string remote(Trim(Grid.Cell(kRemoteCol, row)));
    if (local.empty() || remote.empty()) continue;
    Items.push_back(fmt::format("{}={}", Grid.Cell(kLocalCol, row), Grid.Cell(kRemoteCol, row)));
  }
}

void TFrame_IPSec::Load(const TLinuxConf_IPsec_Item& Item) {
  FItem.Assign(Item);
  SelectCode(ComboBox_Encryption1, FItem.Encryption1);
  SelectCode(ComboBox_Authentication1, FItem.Hash1);
  SelectCode(ComboBox_DHGroup1, FItem.DHGroup1);
  SelectCode(ComboBox_Encryption2, FItem.Encryption2);
  SelectCode(ComboBox_Authentication2, FItem.Authentication2);
  SelectCode(ComboBox_DHGroup2, FItem.PFSGroup);
  Edit_Keylife1->setText(QString::number(FItem.Lifetime1));
  Edit_Keylife2->setText(QString::number(FItem.Lifetime2));
  Edit_PreSharedKey->setText(AnsiToQString(FItem.PreSharedKey));
  Edit_RemotePeer->setText(AnsiToQString(FItem.RemotePeer));
  LoadGrid(*AdvStringGrid_SA, FItem.SecurityAssociations);
  LoadGrid(*AdvStringGrid_SP, FItem.SecurityPolicies);
  CheckBox_AddRouteForSelf->setChecked(FItem.AddRoutesForSelf);
  Frame_IPSecDPD->Load(FItem);
  RefreshValidity();
}

const TLinuxConf_IPsec_Item& TFrame_IPSec::Save() {
  FItem.Enabled = false;
  FItem.Encryption1 = SelectedCode(ComboBox_Encryption1, 0);
  FItem.Hash1 = SelectedCode(ComboBox_Authentication1, 0);
  FItem.DHGroup1 = SelectedCode(ComboBox_DHGroup1, 1);
  FItem.Encryption2 = SelectedCode(ComboBox_Encryption2, 0);
  FItem.Authentication2 = SelectedCode(ComboBox_Authentication2, 2);
  FItem.PFSGroup = SelectedCode(ComboBox_DHGroup2, 1);
  FItem.Lifetime1 = TextToIntDef(IpsecText(Edit_Keylife1), 120);
  FItem.Lifetime2 = TextToIntDef(IpsecText(Edit_Keylife2), 120);
  FItem.PreSharedKey = IpsecText(Edit_PreSharedKey);
  FItem.RemotePeer = IpsecText(Edit_RemotePeer);
  SaveGrid(*AdvStringGrid_SA, FItem.SecurityAssociations);
  SaveGrid(*AdvStringGrid_SP, FItem.SecurityPolicies);
  FItem.AddRoutesForSelf = CheckBox_AddRouteForSelf->isChecked();
  Frame_IPSecDPD->Save(FItem);
  FItem.Enabled = true;
  return FItem;
}

std::vector<std::string> TFrame_IPSec::DPDWhyInvalid() const {
  return Frame_IPSecDPD->WhyInvalid();
}

bool TFrame_IPSec::IsValid() const {
  for (const QLineEdit* edit : {Edit_PreSharedKey, Edit_Keylife1, Edit_Keylife2, Edit_RemotePeer}) {
    if (GetTag(edit) == -1) return false;
  }
  return true;
}

void TFrame_IPSec::RefreshValidity() {
  const QString key = Edit_PreSharedKey->text();
  TFrame::SetControlValid(Edit_PreSharedKey, !key.isEmpty() && key.size() <= kMaxKeyLength);
  TFrame::SetControlValid(Edit_Keylife1, IsIntTextInRange(IpsecText(Edit_Keylife1), 120, 57600));
  TFrame::SetControlValid(Edit_Keylife2, IsIntTextInRange(IpsecText(Edit_Keylife2), 120, 4500));
  TFrame::SetControlValid(Edit_RemotePeer,
                          IsValidAddress(IpsecText(Edit_RemotePeer), kIpsecPlainAddress));
}

std::string TFrame_IPSec::WhyLeftOut() {
  if (GetTag(Edit_PreSharedKey) == -1) return "its pre-shared key is empty or too long";
  if (GetTag(Edit_Keylife1) == -1 || GetTag(Edit_Keylife2) == -1) return "a key life is invalid";
  if (GetTag(Edit_RemotePeer) == -1) return "its remote peer is no address";
  if (FLinux == nullptr) return {};
  // What the generator would refuse, judged on a copy: the working item keeps its values.
  const TLinuxConf_IPsec_Item kept = FItem;
  TLinuxConf_IPsec_Item saved = Save();
  FItem = kept;
  return FLinux->IPsec().Unwritable(saved);
}

// --- the tunnel tabs --------------------------------------------------------------------------

TFrame_IPSec_List::TFrame_IPSec_List(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* common = new QGroupBox(QStringLiteral("Common"), this);
  auto* commonLayout = new QHBoxLayout(common);
  ComboBox_Log = new QComboBox(common);
  ComboBox_Log->setEditable(true);
  for (const char* level : kLogLevels) ComboBox_Log->addItem(QString::fromLatin1(level));
  ComboBox_Log->setCurrentText(QStringLiteral("info"));
  commonLayout->addWidget(new QLabel(QStringLiteral("Log:"), common));
  commonLayout->addWidget(ComboBox_Log);
  commonLayout->addStretch(1);
  layout->addWidget(common);

  PageControl = new TDynamicTabs(QStringLiteral("Add"), kMaxTunnels, this);
  PageControl->OnCreatePage = [this] {
    auto* frame = new TFrame_IPSec(FLinux);
    auto* scroll = new TFitScrollArea;
    scroll->setWidget(frame);
    FFrames.push_back(frame);
    return scroll;
  };
  PageControl->OnAdded = [this](int) { Renumber(); };
  layout->addWidget(PageControl, 1);
}

TFrame_IPSec* TFrame_IPSec_List::Frame(int Index) const {
  return Index >= 0 && Index < Count() ? FFrames[static_cast<size_t>(Index)] : nullptr;
}

void TFrame_IPSec_List::Load(TLinuxConf& Linux) {
  RemoveAllTunnels();
  FLinux = &Linux;
  FModel = &Linux.IPsec();
  ComboBox_Log->setCurrentText(AnsiToQString(FModel->GetLogLevel()));
  FWithoutTab.clear();
  for (int i = 0; i < FModel->Tunnels.Count(); ++i) {
    if (PageControl->AddTab() < 0) {
      FWithoutTab.push_back(i);
      continue;
    }
    FFrames.back()->Load(*FModel->Tunnels.GetItem(i));
  }
  if (Count() > 0) PageControl->SetCurrent(0);
}

void TFrame_IPSec_List::Save() {
  if (FModel == nullptr) return;
  FModel->SetLogLevel(QStringToAnsi(ComboBox_Log->currentText()));
  FModel->Tunnels.ClearItems();
  for (TFrame_IPSec* frame : FFrames) {
    if (frame->WhyLeftOut().empty()) FModel->Tunnels.AddCopy(frame->Save());
  }
}

void TFrame_IPSec_List::AddTunnel() {
  PageControl->AddFromAddTab();
}

void TFrame_IPSec_List::RemoveActiveTunnel() {
  const int current = PageControl->Current();
  if (current >= 0) FFrames.erase(FFrames.begin() + current);
  PageControl->RemoveCurrent();
  Renumber();
}

void TFrame_IPSec_List::RemoveAllTunnels() {
  FFrames.clear();
  PageControl->RemoveAll();
}

void TFrame_IPSec_List::Renumber() {
  for (int i = 0; i < PageControl->Count(); ++i) {
    PageControl->SetCaption(i, QStringLiteral("IPsec %1").arg(i));
  }
}

void TFrame_IPSec_List::GetLeftOutItems(std::vector<std::string>& Names) {
  for (int i = 0; i < Count(); ++i) {
    TFrame_IPSec& frame = *FFrames[static_cast<size_t>(i)];
    const std::string why = frame.WhyLeftOut();
    if (!why.empty()) Names.push_back(fmt::format("IPsec {}: {}", i, why));
    for (const std::string& number : frame.DPDWhyInvalid()) {
      Names.push_back(fmt::format("IPsec {}: {}", i, number));
    }
  }
  for (int number : FWithoutTab) {
    Names.push_back(fmt::format("IPsec {}: only {} tunnels are shown", number, kMaxTunnels));
  }
}

// --- the dialog -------------------------------------------------------------------------------

TForm_IPsec::TForm_IPsec(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle(QStringLiteral("IPsec"));
  Frame_IPSec_List = new TFrame_IPSec_List(this);
  Body()->addWidget(Frame_IPSec_List);
  Button1 = Buttons()->addButton(QStringLiteral("Remove"), QDialogButtonBox::ActionRole);
  connect(Button1, &QPushButton::clicked, this, [this] { Frame_IPSec_List->RemoveActiveTunnel(); });
}

void TForm_IPsec::ParseFiles() {
  if (TLinuxConf* conf = GetCurrentLinuxConf_UI()) conf->IPsec().Parse();
}

void TForm_IPsec::LoadFrames() {
  if (TLinuxConf* conf = GetCurrentLinuxConf_UI()) Frame_IPSec_List->Load(*conf);
}

void TForm_IPsec::GetLeftOutItems(std::vector<std::string>& Names) {
  Frame_IPSec_List->GetLeftOutItems(Names);
}

void TForm_IPsec::SaveFrames() {
  Frame_IPSec_List->Save();
}

void TForm_IPsec::GenerateFiles() {
  TLinuxConf* conf = GetCurrentLinuxConf_UI();
  if (conf == nullptr) return;
  conf->IPsec().Generate();
  conf->GenerateFirewallScript();
  conf->GenerateNetworkFiles();
  conf->GenerateQorConfFiles();
}

QDialog* GetIPsecDialog() {
  static QPointer<TForm_IPsec> form;
  if (form.isNull()) {
    form = new TForm_IPsec;
    KeepDialogUntilExit(form);
  }
  return form;
}

}  // namespace qor
