#include "linuxui/l2tp_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/ipv4_network.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/script_text.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/linuxui.h"
#include "linuxui/list_grid.h"
#include "linuxui/secret_edit.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

constexpr int kL2tpPlainAddress = 1;
constexpr int kL2tpNetworks = 4;
constexpr int kL2tpDefaultPort = 1701;
constexpr const char* kDefaultMark = "defaultName";

std::string L2tpText(const QLineEdit* Edit) {
  return QStringToAnsi(Edit->text());
}

bool IsBlankL2tpValue(std::string_view Text) {
  return Trim(Text).empty();
}

bool IsValidNetworks(const std::string& Text) {
  return IsValidAddressList(Text, kL2tpNetworks);
}

// A label and its control on one line, in a panel that can hide both.
QWidget* LabelledRow(const QString& Caption, QWidget* Control, QWidget* Parent) {
  auto* panel = new QWidget(Parent);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(Caption, panel);
  label->setMinimumWidth(170);
  layout->addWidget(label);
  Control->setParent(panel);
  layout->addWidget(Control, 1);
  return panel;
}

void SetTextColour(QLineEdit* Edit, const QColor& Colour) {
  QPalette palette = Edit->palette();
  palette.setColor(QPalette::Text, Colour);
  Edit->setPalette(palette);
}

QScrollArea* Scrolled(QWidget* Frame) {
  auto* scroll = new TFitScrollArea;
  scroll->setWidget(Frame);
  return scroll;
}

}  // namespace

// --- the server -------------------------------------------------------------------------------

TFrame_LNS::TFrame_LNS(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  CheckBox_EnableLNS = new QCheckBox(QStringLiteral("Enable"), this);
  layout->addWidget(CheckBox_EnableLNS);

  GroupBox_PPP = new QGroupBox(QStringLiteral("PPP tunnel"), this);
  auto* ppp = new QVBoxLayout(GroupBox_PPP);
  Edit_StartIP = new QLineEdit;
  Edit_StopIP = new QLineEdit;
  Edit_LocalIP = new QLineEdit;
  Edit_PSK = new TSecretEdit;
  ppp->addWidget(LabelledRow(QStringLiteral("Remote Start IP:"), Edit_StartIP, GroupBox_PPP));
  ppp->addWidget(LabelledRow(QStringLiteral("Remote Stop IP:"), Edit_StopIP, GroupBox_PPP));
  ppp->addWidget(LabelledRow(QStringLiteral("Local IP:"), Edit_LocalIP, GroupBox_PPP));
  Panel_PSK = LabelledRow(QStringLiteral("IPsec pre-shared key:"), Edit_PSK, GroupBox_PPP);
  ppp->addWidget(Panel_PSK);
  layout->addWidget(GroupBox_PPP);

  GroupBox_Users = new QGroupBox(QStringLiteral("Users"), this);
  auto* users = new QVBoxLayout(GroupBox_Users);
  AdvStringGrid_Users = new TEditListGrid({"Username", "Password", "IP", "Routes"}, GroupBox_Users);
  TEditListGrid* grid = AdvStringGrid_Users;
  grid->SetRowLimit(kMaxUsers);
  grid->SetKeyColumns({kNameCol});
  auto base = grid->OnGetDisplText;
  grid->OnGetDisplText = [base](int Col, int Row, std::string& Value) {
    base(Col, Row, Value);
    if (Row == 0 && Col == 0) Value = "Nr";
    if (Row == 0 && Col == 1) Value = "D";
  };
  // Passwords show as bullets; the editor shows the text while it is typed.
  grid->OnDecorate = [](int Col, int, std::string& Value) {
    if (Col == kPasswordCol) Value.assign(Value.size(), '\x95');
  };
  grid->WhyInvalid = [this](int Col, int, const std::string& Value) -> std::string {
    switch (Col) {
      case kNameCol:
        return !IsBlankL2tpValue(Value) && IsSafeServerName(Value) ? "" : "is refused";
      case kPasswordCol:
        return !IsBlankL2tpValue(Value) && IsSafeSecret(Value) ? "" : "is refused";
      case kIPCol:
        return IsValidUserIP(Value) ? "" : "is refused";
      default:
        return IsValidNetworks(Value) ? "" : "is refused";
    }
  };
  grid->OnCreateLineEditor = [](QWidget* parent, int col, int) -> QLineEdit* {
    return col == kPasswordCol ? new TSecretEdit(parent) : nullptr;
  };
  auto colours = grid->OnGetCellColor;
  grid->OnGetCellColor = [grid, colours](int Row, int Col, QColor& Background, QColor& Text_) {
    if (colours) colours(Row, Col, Background, Text_);
    if (Col == 1 && Row >= 1 && Row < grid->RowCount() - 1)
      Background = QApplication::palette().color(QPalette::Button);
  };
  users->addWidget(grid);
  users->addStretch(1);
  layout->addWidget(GroupBox_Users);
  layout->addStretch(1);

  for (QLineEdit* edit : {Edit_StartIP, Edit_StopIP, Edit_LocalIP}) {
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { AddressChanged(edit); });
  }
  connect(CheckBox_EnableLNS, &QCheckBox::toggled, this, [this] { Refresh(); });
  Refresh();
  AddressChanged(Edit_LocalIP);
}

void TFrame_LNS::AddressChanged(QLineEdit* Edit) {
  TFrame::SetControlValid(Edit, IsValidAddress(L2tpText(Edit), kL2tpPlainAddress));
  if (Edit != Edit_LocalIP) AdvStringGrid_Users->RepaintAll();
}

bool TFrame_LNS::IsValidUserIP(const std::string& Text_) const {
  if (Text_.empty()) return true;
  if (!IsValidIPv4(Text_) || GetTag(Edit_StartIP) == -1 || GetTag(Edit_StopIP) == -1) return false;
  const uint32_t value = TryStrToIPv4(Text_);
  return value >= TryStrToIPv4(L2tpText(Edit_StartIP)) &&
         value <= TryStrToIPv4(L2tpText(Edit_StopIP));
}

void TFrame_LNS::Refresh() {
  const bool enabled = CheckBox_EnableLNS->isChecked();
  GroupBox_PPP->setVisible(enabled);
  GroupBox_Users->setVisible(enabled);
  AddressChanged(Edit_StartIP);
  AddressChanged(Edit_StopIP);
}

void TFrame_LNS::SetKeyVisible(bool Visible) {
  Panel_PSK->setVisible(Visible);
}

bool TFrame_LNS::IsValid() const {
  return GetTag(Edit_LocalIP) != -1 && GetTag(Edit_StartIP) != -1 && GetTag(Edit_StopIP) != -1;
}

void TFrame_LNS::Load(TLinuxConf_L2TP_LNS& Model) {
  FModel = &Model;
  FEnabled = Model.Enabled;
  FLocalIP = Model.LocalIP;
  FIPRange = Model.IPRange;
  FIPsecKey = Model.IPsecKey;
  FUserLines = Model.UserLines;
  FUserRoutes = Model.UserRoutes;

  CheckBox_EnableLNS->setChecked(FEnabled);
  Edit_LocalIP->setText(AnsiToQString(FLocalIP));
  Edit_PSK->setText(AnsiToQString(FIPsecKey));
  const std::string range = ReplaceAll(FIPRange, " ", "");
  const size_t dash = range.find('-');
  Edit_StartIP->setText(AnsiToQString(range.substr(0, dash)));
  Edit_StopIP->setText(dash == std::string::npos ? QString()
                                                 : AnsiToQString(range.substr(dash + 1)));

  std::vector<std::vector<std::string>> rows;
  FOtherLines.clear();
  for (const std::string& line : FUserLines) {
    TLines words;
    SplitQuotedWords(line, words);
    if (words.size() != 4) {
      FOtherLines.push_back(line);
      continue;
    }
    std::vector<std::string> row = {words[0], ReplaceAll(words[2], "\"", ""),
                                    words[3] == "*" ? std::string() : words[3], std::string()};
    if (!IsBlankL2tpValue(row[0]) && !IsBlankL2tpValue(row[2]))
      row[3] = GetValue(FUserRoutes, Trim(row[2]));
    rows.push_back(std::move(row));
  }
  AdvStringGrid_Users->LoadRows(rows);
  Refresh();
}

TFrame_LNS::TUser TFrame_LNS::UserOfRow(int Row) const {
  const TEditListGrid& grid = *AdvStringGrid_Users;
  TUser user{grid.Cell(kNameCol, Row), grid.Cell(kPasswordCol, Row), grid.Cell(kIPCol, Row)};
  if (IsBlankL2tpValue(user.IP)) user.IP = "*";
  return user;
}

std::string TFrame_LNS::WhyUnwritable(const TUser& User) const {
  if (!IsSafeServerName(User.Name))
    return "its name holds a blank or a character the files cannot take";
  if (!IsSafeSecret(User.Password))
    return "its password holds a quote, \"$\", a backquote or a backslash";
  if (FL2TP != nullptr) {
    TLinuxConf_L2TP_LNS_User user;
    user.ParseSecretsLine(fmt::format("{} * \"{}\" {}", User.Name, User.Password, User.IP));
    if (!FL2TP->IsWritableUser(user)) return "the files cannot take it";
  }
  return {};
}

void TFrame_LNS::GetUnwritableUsers(std::vector<std::string>& Names) const {
  for (int row = 1; row < AdvStringGrid_Users->RowCount(); ++row) {
    const TUser user = UserOfRow(row);
    if (IsBlankL2tpValue(user.Name)) continue;
    const std::string why = WhyUnwritable(user);
    if (!why.empty()) Names.push_back(fmt::format("LNS user {}: {}", user.Name, why));
  }
}

void TFrame_LNS::Save() {
  FEnabled = CheckBox_EnableLNS->isChecked();
  if (FEnabled) {
    FLocalIP = L2tpText(Edit_LocalIP);
    FIPRange = fmt::format("{}-{}", L2tpText(Edit_StartIP), L2tpText(Edit_StopIP));
    FIPsecKey = L2tpText(Edit_PSK);
    FUserLines.clear();
    FUserRoutes.clear();
    const TEditListGrid& grid = *AdvStringGrid_Users;
    for (int row = 1; row < grid.RowCount(); ++row) {
      const TUser user = UserOfRow(row);
      if (IsBlankL2tpValue(user.Name) || !WhyUnwritable(user).empty()) continue;
      FUserLines.push_back(fmt::format("{} * \"{}\" {}", user.Name, user.Password, user.IP));
      const std::string ip(Trim(grid.Cell(kIPCol, row)));
      const std::string routes(Trim(grid.Cell(kRoutesCol, row)));
      if (!ip.empty() && !routes.empty()) SetValue(FUserRoutes, ip, grid.Cell(kRoutesCol, row));
    }
    FUserLines.insert(FUserLines.end(), FOtherLines.begin(), FOtherLines.end());
  }
  if (FModel == nullptr) return;
  FModel->Enabled = FEnabled;
  FModel->LocalIP = FLocalIP;
  FModel->IPRange = FIPRange;
  FModel->IPsecKey = FIPsecKey;
  FModel->UserLines = FUserLines;
  FModel->UserRoutes = FUserRoutes;
}

// --- a client connection ----------------------------------------------------------------------

TFrame_LAC::TFrame_LAC(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  Edit_PSK = new TSecretEdit;
  Edit_Route = new QLineEdit;
  Edit_Password = new TSecretEdit;
  Edit_RemoteHostUserName = new QLineEdit;
  Edit_LocalHostUserName = new QLineEdit;
  ComboBox_authType = new QComboBox;
  ComboBox_authType->addItem(QStringLiteral("PAP"), 1);
  ComboBox_authType->addItem(QStringLiteral("CHAP"), 2);
  ComboBox_authType->setCurrentIndex(0);
  Edit_RemoteIP = new QLineEdit;
  Edit_LocalInterfaceIndex = new TEditUpDown(1, 150, 1);

  Panel_PSK = LabelledRow(QStringLiteral("IPsec pre-shared key:"), Edit_PSK, this);
  layout->addWidget(Panel_PSK);
  layout->addWidget(LabelledRow(QStringLiteral("Routes via PPP tunnel:"), Edit_Route, this));
  layout->addWidget(LabelledRow(QStringLiteral("Password:"), Edit_Password, this));
  QWidget* remoteName =
      LabelledRow(QStringLiteral("Remote Hostname/Username:"), Edit_RemoteHostUserName, this);
  layout->addWidget(remoteName);
  layout->addWidget(
      LabelledRow(QStringLiteral("Local Hostname/Username:"), Edit_LocalHostUserName, this));
  QWidget* auth = LabelledRow(QStringLiteral("Authentication Type:"), ComboBox_authType, this);
  layout->addWidget(auth);
  layout->addWidget(LabelledRow(QStringLiteral("Remote LNS IP:"), Edit_RemoteIP, this));
  QWidget* index =
      LabelledRow(QStringLiteral("Local Interface Index:"), Edit_LocalInterfaceIndex, this);
  layout->addWidget(index);
  layout->addStretch(1);
  // Hidden, and still loaded and saved.
  for (QWidget* hidden : {remoteName, auth, index}) hidden->setVisible(false);

  for (QLineEdit* edit : {Edit_RemoteHostUserName, Edit_LocalHostUserName}) {
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { NameChanged(edit); });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { FillDefault(edit); });
  }
  for (QLineEdit* edit : {Edit_RemoteIP, Edit_Password, Edit_Route, Edit_PSK}) {
    connect(edit, &QLineEdit::textChanged, this, [this] { RefreshValidity(); });
  }
  connect(Edit_LocalInterfaceIndex->LineEdit(), &QLineEdit::textChanged, this,
          [this] { UnitChanged(); });
  RefreshValidity();
}

std::string TFrame_LAC::DefaultName(QLineEdit* Edit) const {
  return Edit == Edit_LocalHostUserName ? fmt::format("lac-{}", GetUnit())
                                        : fmt::format("lns{}", GetUnit());
}

std::string TFrame_LAC::LocalName() const {
  return L2tpText(Edit_LocalHostUserName);
}

void TFrame_LAC::NameChanged(QLineEdit* Edit) {
  const std::string name = L2tpText(Edit);
  TLines others;
  if (FNamesCallback) FNamesCallback(others);
  const bool valid = !name.empty() && IsSafeServerName(name) &&
                     std::find(others.begin(), others.end(), name) == others.end();
  TFrame::SetControlValid(Edit, valid);
  if (valid) {
    SetTextColour(Edit, QApplication::palette().color(QPalette::Text));
    Edit->setProperty(kDefaultMark, false);
  }
}

void TFrame_LAC::FillDefault(QLineEdit* Edit) {
  if (!Edit->text().isEmpty()) return;
  Edit->setText(AnsiToQString(DefaultName(Edit)));
  SetTextColour(Edit, QApplication::palette().color(QPalette::Disabled, QPalette::Text));
  Edit->setProperty(kDefaultMark, true);
}

void TFrame_LAC::UnitChanged() {
  for (QLineEdit* edit : {Edit_LocalHostUserName, Edit_RemoteHostUserName}) {
    if (edit->property(kDefaultMark).toBool()) edit->setText(AnsiToQString(DefaultName(edit)));
  }
  if (OnUnitChange) OnUnitChange(GetUnit());
}

void TFrame_LAC::SetUnit(int Unit) {
  // The unit may lie beyond the arrows' range: the edit shows it as it is.
  Edit_LocalInterfaceIndex->SetText(QString::number(Unit));
}

int TFrame_LAC::GetUnit() const {
  return TextToIntDef(L2tpText(Edit_LocalInterfaceIndex->LineEdit()), -1);
}

void TFrame_LAC::RefreshValidity() {
  for (QLineEdit* edit : {Edit_LocalHostUserName, Edit_RemoteHostUserName}) {
    NameChanged(edit);
    FillDefault(edit);
  }
  TFrame::SetControlValid(Edit_RemoteIP,
                          IsValidAddress(L2tpText(Edit_RemoteIP), kL2tpPlainAddress));
  const std::string password = L2tpText(Edit_Password);
  TFrame::SetControlValid(Edit_Password, !password.empty() && IsSafeSecret(password));
  TFrame::SetControlValid(Edit_Route, IsValidNetworks(L2tpText(Edit_Route)));
  const std::string key = L2tpText(Edit_PSK);
  TFrame::SetControlValid(Edit_PSK, IsSafeLineValue(key) && key.find(' ') == std::string::npos);
}

void TFrame_LAC::SetKeyVisible(bool Visible) {
  Panel_PSK->setVisible(Visible);
}

bool TFrame_LAC::IsValid() const {
  return GetTag(Edit_RemoteIP) != -1 && GetTag(Edit_LocalHostUserName) != -1 &&
         GetTag(Edit_Password) != -1;
}

void TFrame_LAC::Load(const TLinuxConf_L2TP_LAC& LAC) {
  const int auth = ComboBox_authType->findData(LAC.AuthType);
  if (auth >= 0) ComboBox_authType->setCurrentIndex(auth);
  SetUnit(LAC.GetUnit());
  Edit_LocalHostUserName->setText(AnsiToQString(LAC.HostName));
  Edit_RemoteHostUserName->setText(AnsiToQString(LAC.GetName()));
  Edit_RemoteIP->setText(AnsiToQString(LAC.LNSAddress));
  Edit_Password->setText(AnsiToQString(LAC.Password));
  Edit_Route->setText(AnsiToQString(LAC.Routes));
  Edit_PSK->setText(AnsiToQString(LAC.IPsecKey));
  RefreshValidity();
}

std::unique_ptr<TLinuxConf_L2TP_LAC> TFrame_LAC::Save(TKXSetupCData* Configuration) {
  auto lac = std::make_unique<TLinuxConf_L2TP_LAC>(Configuration);
  lac->SetUnit(GetUnit());
  lac->HostName = L2tpText(Edit_LocalHostUserName);
  lac->SetName(L2tpText(Edit_RemoteHostUserName));
  lac->LNSAddress = L2tpText(Edit_RemoteIP);
  lac->Password = L2tpText(Edit_Password);
  lac->Routes = L2tpText(Edit_Route);
  lac->IPsecKey = L2tpText(Edit_PSK);
  lac->AuthType = ComboBox_authType->currentData().toInt();
  return lac;
}

std::string TFrame_LAC::WhyLeftOut(TKXSetupCData* Configuration) {
  RefreshValidity();
  if (GetTag(Edit_RemoteIP) == -1) return "its remote LNS IP is no address";
  if (GetTag(Edit_LocalHostUserName) == -1)
    return "its local name is empty, holds a blank or is another connection's";
  if (GetTag(Edit_Password) == -1)
    return "its password is empty or holds a quote, \"$\", a backquote or a backslash";
  if (GetTag(Edit_RemoteHostUserName) == -1)
    return "its remote name is empty, holds a blank or is another connection's local name";
  if (GetTag(Edit_Route) == -1) return "a route is no network";
  if (GetTag(Edit_PSK) == -1) return "its pre-shared key holds a blank";
  if (!Save(Configuration)->IsWritable()) return "the files cannot take it";
  return {};
}

// --- the whole ----------------------------------------------------------------------------------

TFrame_L2TP::TFrame_L2TP(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* common = new QGroupBox(QStringLiteral("Common"), this);
  auto* commonLayout = new QHBoxLayout(common);
  Edit_UDP_port = new QLineEdit(QString::number(kL2tpDefaultPort), common);
  CheckBox_IPSec = new QCheckBox(QStringLiteral("Disabled"), common);
  commonLayout->addWidget(new QLabel(QStringLiteral("UDP Port:"), common));
  commonLayout->addWidget(Edit_UDP_port);
  commonLayout->addSpacing(20);
  commonLayout->addWidget(new QLabel(QStringLiteral("IPsec:"), common));
  commonLayout->addWidget(CheckBox_IPSec);
  commonLayout->addStretch(1);
  layout->addWidget(common);

  PageControl = new TDynamicTabs(QStringLiteral("Add LAC"), kMaxLACs, this);
  Frame_LNS = new TFrame_LNS;
  PageControl->AddFixedPage(Scrolled(Frame_LNS), QStringLiteral("LNS"));
  PageControl->OnCreatePage = [this] {
    auto* frame = new TFrame_LAC;
    const int unit = FirstFreeUnit();
    FFrames.push_back(frame);
    frame->SetNamesCallback([this, frame](TLines& Names) { GetOtherNames(frame, Names); });
    frame->OnUnitChange = [this, frame](int) { CaptionOf(frame); };
    frame->SetUnit(unit);
    frame->SetKeyVisible(CheckBox_IPSec->isChecked());
    frame->RefreshValidity();
    return Scrolled(frame);
  };
  PageControl->OnAdded = [this](int Index) { CaptionOf(Frame(Index)); };
  PageControl->OnCurrentChanged = [this](int Index) {
    if (TFrame_LAC* frame = Frame(Index)) frame->RefreshValidity();
  };
  layout->addWidget(PageControl, 1);

  connect(CheckBox_IPSec, &QCheckBox::toggled, this, [this](bool On) { SetIPsec(On); });
  connect(Edit_UDP_port, &QLineEdit::textChanged, this, [this] {
    int port = 0;
    TFrame::SetControlValid(Edit_UDP_port,
                            TextToInt(L2tpText(Edit_UDP_port), port) && port >= 1 && port <= 65535);
  });
  SetIPsec(false);
}

TFrame_LAC* TFrame_L2TP::Frame(int Index) const {
  return Index >= 0 && Index < Count() ? FFrames[static_cast<size_t>(Index)] : nullptr;
}

void TFrame_L2TP::CaptionOf(const TFrame_LAC* Frame_) {
  const auto it = std::find(FFrames.begin(), FFrames.end(), Frame_);
  if (it == FFrames.end()) return;
  const int unit = Frame_->GetUnit();
  PageControl->SetCaption(static_cast<int>(it - FFrames.begin()),
                          unit > 0 ? QStringLiteral("LAC %1").arg(unit) : QStringLiteral("LAC ?"));
}

void TFrame_L2TP::SetIPsec(bool On) {
  if (CheckBox_IPSec->isChecked() != On) CheckBox_IPSec->setChecked(On);
  CheckBox_IPSec->setText(On ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
  Frame_LNS->SetKeyVisible(On);
  for (TFrame_LAC* frame : FFrames) frame->SetKeyVisible(On);
}

int TFrame_L2TP::FirstFreeUnit() const {
  std::vector<int> used;
  for (const TFrame_LAC* frame : FFrames) used.push_back(frame->GetUnit());
  return FirstFreeId(101, 32000, used, 2);
}

void TFrame_L2TP::GetOtherNames(const TFrame_LAC* Frame_, TLines& Names) const {
  Names.clear();
  for (const TFrame_LAC* frame : FFrames) {
    if (frame != Frame_) Names.push_back(frame->LocalName());
  }
}

int TFrame_L2TP::Port() const {
  int port = 0;
  return TextToInt(L2tpText(Edit_UDP_port), port) && port >= 1 && port <= 65535 ? port
                                                                                : kL2tpDefaultPort;
}

void TFrame_L2TP::AddLAC() {
  PageControl->AddFromAddTab();
}

void TFrame_L2TP::RemoveActiveLAC() {
  const int current = PageControl->Current();
  if (current >= 0) FFrames.erase(FFrames.begin() + current);
  PageControl->RemoveCurrent(0);
}

void TFrame_L2TP::RemoveAllLACs() {
  FFrames.clear();
  PageControl->RemoveAll();
}

void TFrame_L2TP::Load(TLinuxConf& Linux) {
  RemoveAllLACs();
  FLinux = &Linux;
  FModel = &Linux.L2TP();
  Edit_UDP_port->setText(QString::number(FModel->Port));
  const bool ipsec = FModel->UsesIPsec();
  CheckBox_IPSec->setChecked(ipsec);
  Frame_LNS->SetL2TP(FModel);
  Frame_LNS->Load(FModel->LNS());
  FWithoutTab.clear();
  for (int i = 0; i < FModel->LACs().Count(); ++i) {
    const TLinuxConf_L2TP_LAC& lac = *FModel->LACs().GetLAC(i);
    if (PageControl->AddTab() < 0) {
      FWithoutTab.push_back(lac.GetUnit());
      continue;
    }
    FFrames.back()->Load(lac);
  }
  SetIPsec(ipsec);
  PageControl->SetCurrentTab(0);
}

bool TFrame_LNS::IsEnabled() const {
  return CheckBox_EnableLNS->isChecked();
}

bool TFrame_L2TP::IsLNSLeftOut() const {
  // A disabled server the model holds disabled loses nothing.
  return !Frame_LNS->IsValid() && (Frame_LNS->IsEnabled() || FModel->LNS().Enabled);
}

TLinuxConf_L2TP* TFrame_L2TP::Save() {
  if (FModel == nullptr) return nullptr;
  FModel->Port = Port();
  FModel->SetUseIPsec(CheckBox_IPSec->isChecked());
  if (Frame_LNS->IsValid()) Frame_LNS->Save();
  TKXSetupCData* config = FModel->GetConfiguration();
  std::vector<std::unique_ptr<TLinuxConf_L2TP_LAC>> saved;
  for (TFrame_LAC* frame : FFrames) {
    if (frame->WhyLeftOut(config).empty()) saved.push_back(frame->Save(config));
  }
  FModel->LACs().ClearLACs();
  for (auto& lac : saved) FModel->LACs().AddLAC("", std::move(lac));
  return FModel;
}

void TFrame_L2TP::GetRefusedFields(std::vector<std::string>& Names) {
  if (FModel == nullptr) return;
  if (IsLNSLeftOut()) {
    Names.push_back("LNS: its local, start or stop address is invalid");
  } else if (Frame_LNS->IsEnabled()) {
    Frame_LNS->GetUnwritableUsers(Names);
  }
  TKXSetupCData* config = FModel->GetConfiguration();
  for (int i = 0; i < Count(); ++i) {
    const std::string why = FFrames[static_cast<size_t>(i)]->WhyLeftOut(config);
    if (!why.empty())
      Names.push_back(fmt::format("{}: {}", QStringToAnsi(PageControl->Caption(i)), why));
  }
  for (int unit : FWithoutTab) {
    Names.push_back(fmt::format("LAC {}: only {} connections are shown", unit, kMaxLACs));
  }
}

// --- the dialog -------------------------------------------------------------------------------

TForm_L2TP::TForm_L2TP(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle(QStringLiteral("L2TP"));
  Frame_L2TP = new TFrame_L2TP(this);
  Body()->addWidget(Frame_L2TP);
  Button_Delete = Buttons()->addButton(QStringLiteral("Remove"), QDialogButtonBox::ActionRole);
  connect(Button_Delete, &QPushButton::clicked, this, [this] { Frame_L2TP->RemoveActiveLAC(); });
  resize(640, 640);
}

void TForm_L2TP::ParseFiles() {
  if (TLinuxConf* conf = GetCurrentLinuxConf_UI()) conf->L2TP().Parse();
}

void TForm_L2TP::LoadFrames() {
  if (TLinuxConf* conf = GetCurrentLinuxConf_UI()) Frame_L2TP->Load(*conf);
}

void TForm_L2TP::GetRefusedFields(std::vector<std::string>& Names) {
  Frame_L2TP->GetRefusedFields(Names);
}

void TForm_L2TP::SaveFrames() {
  Frame_L2TP->Save();
}

void TForm_L2TP::GenerateFiles() {
  TLinuxConf* conf = GetCurrentLinuxConf_UI();
  if (conf == nullptr) return;
  conf->L2TP().Generate();
  conf->GenerateFirewallScript();
  conf->GenerateNetworkFiles();
}

QDialog* GetL2TPDialog() {
  static QPointer<TForm_L2TP> form;
  if (form.isNull()) {
    form = new TForm_L2TP;
    KeepDialogUntilExit(form);
  }
  return form;
}

}  // namespace qor
