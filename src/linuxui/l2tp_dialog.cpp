/*
 * Builds the L2TP dialog: a fixed page for the server, a tab per client connection, and the UDP
 * port and IPsec switch they share. Texts pass through field guards, and saving takes the loaded
 * text for a refused field. The connection frames depend on each other, since a name may not equal
 * another's local name: a frame asks the whole for the others' names, and a change marks the
 * others again. Save builds the new connections completely before it replaces the model's. User
 * lines that do not fit the grid and connections without a tab are carried along and written back.
 */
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

constexpr int kL2tpNetworks = 4;
constexpr int kL2tpDefaultPort = 1701;
// Dynamic property of a name edit, true while the edit holds a default that was filled in.
// UnitChanged rewrites just the names that carry it.
constexpr const char* kDefaultMark = "defaultName";

std::string L2tpText(const QLineEdit* Edit) {
  return QStringToAnsi(Edit->text());
}

bool IsBlankL2tpValue(std::string_view Text) {
  return Trim(Text).empty();
}

// Names stand unquoted in xl2tpd.conf, chap-secrets and the ppp scripts.
std::string WhyL2tpName(const std::string& Text) {
  // Like the other checks here, this gives the words that follow the field's name in a report, and
  // an empty text for a value that is taken. Blank is tested first to get its own wording.
  if (IsBlankL2tpValue(Text)) return "is empty";
  return IsSafeServerName(Text) ? std::string()
                                : "is no name of letters, digits, \".\", \"-\" and \"_\"";
}

// Passwords stand between double quotes in chap-secrets.
std::string WhyL2tpSecret(const std::string& Text) {
  if (IsBlankL2tpValue(Text)) return "is empty";
  return IsSafeSecret(Text) ? std::string()
                            : "holds a quote, \"$\", a backquote, a backslash or a line break";
}

// Each network becomes an "ip route" line of the up script.
std::string WhyL2tpNetworks(const std::string& Text) {
  return IsValidAddressList(Text, kL2tpNetworks) ? std::string()
                                                 : "is no list of networks with their prefixes";
}

// A key is the rest of its line in psk.txt.
std::string WhyL2tpServerKey(const std::string& Text) {
  return IsSafeLineValue(Text) ? std::string() : "holds a line break";
}

// The generator takes a connection's key only without a blank.
std::string WhyL2tpConnectionKey(const std::string& Text) {
  // A single blank is enough to refuse a connection's key; the server's check above has no such
  // rule of its own.
  return IsSafeLineValue(Text) && Text.find(' ') == std::string::npos
             ? std::string()
             : "holds a blank or a line break";
}

// A label and its control on one line, in a panel that can hide both.
QWidget* LabelledRow(const QString& Caption, QWidget* Control, QWidget* Parent) {
  // Control may come without a parent: the panel takes it over and owns it from here on. The
  // caller still has to put the panel into a layout. The minimum label width lines up the controls
  // of successive rows.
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
  // Works on a copy of the edit's own palette, so its other colours stay as they are.
  QPalette palette = Edit->palette();
  palette.setColor(QPalette::Text, Colour);
  Edit->setPalette(palette);
}

// The scroll area takes Frame as its child, so callers keep only a borrowed pointer to it.
QScrollArea* Scrolled(QWidget* Frame) {
  auto* scroll = new TFitScrollArea;
  scroll->setWidget(Frame);
  return scroll;
}

// A connection as the dialog saves it: the fields it shows, with a fresh options file.
std::unique_ptr<TLinuxConf_L2TP_LAC> CopyOfConnection(const TLinuxConf_L2TP_LAC& Source) {
  // Sets the same fields as TFrame_LAC::Save. A field added to one belongs in the other too, or
  // connections without a tab lose it on saving. The caller owns the result.
  auto lac = std::make_unique<TLinuxConf_L2TP_LAC>(Source.GetConfiguration());
  lac->SetUnit(Source.GetUnit());
  lac->HostName = Source.HostName;
  lac->SetName(Source.GetName());
  lac->LNSAddress = Source.LNSAddress;
  lac->Password = Source.Password;
  lac->Routes = Source.Routes;
  lac->IPsecKey = Source.IPsecKey;
  lac->AuthType = Source.AuthType;
  return lac;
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
  grid->setObjectName(QStringLiteral("AdvStringGrid_Users"));
  grid->SetRowLimit(kMaxUsers);
  grid->SetKeyColumns({kNameCol, kPasswordCol});
  grid->SetSecretColumns({kPasswordCol});
  auto base = grid->OnGetDisplText;
  // base is a copy of the former handler, taken before the replacement; calling the member from in
  // here would recurse without end.
  grid->OnGetDisplText = [base](int Col, int Row, std::string& Value) {
    base(Col, Row, Value);
    if (Row == 0 && Col == 0) Value = "Nr";
    if (Row == 0 && Col == 1) Value = "D";
  };
  // Passwords show as bullets; the editor shows the text while it is typed.
  grid->OnDecorate = [](int Col, int, std::string& Value) {
    // One bullet per byte, so "abc" shows as three.
    if (Col == kPasswordCol) Value.assign(Value.size(), '\x95');
  };
  // The default branch judges the routes, the one data column without a case of its own. Their
  // verdict also depends on the IP cell of the same row.
  grid->WhyInvalid = [this, grid](int Col, int Row, const std::string& Value) -> std::string {
    switch (Col) {
      case kNameCol:
        return WhyL2tpName(Value);
      case kPasswordCol:
        return WhyL2tpSecret(Value);
      case kIPCol:
        return WhyInvalidUserIP(Value);
      default:
        if (IsBlankL2tpValue(Value)) return {};
        // The up script routes a user's networks by the user's address.
        if (IsBlankL2tpValue(grid->Cell(kIPCol, Row))) return "has no IP in its row to route to";
        return WhyL2tpNetworks(Value);
    }
  };
  grid->OnCreateLineEditor = [](QWidget* parent, int col, int) -> QLineEdit* {
    return col == kPasswordCol ? new TSecretEdit(parent) : nullptr;
  };
  auto colours = grid->OnGetCellColor;
  grid->OnGetCellColor = [grid, colours](int Row, int Col, QColor& Background, QColor& Text_) {
    if (colours) colours(Row, Col, Background, Text_);
    // Users stand in rows 1 to RowCount() - 2. The heading and the entry row at the end keep the
    // colours set before.
    if (Col == 1 && Row >= 1 && Row < grid->RowCount() - 1)
      Background = QApplication::palette().color(QPalette::Button);
  };
  users->addWidget(grid);
  users->addStretch(1);
  layout->addWidget(GroupBox_Users);
  layout->addStretch(1);

  FFields.Add(Edit_LocalIP, "local IP", checks::Address);
  FFields.Add(Edit_StartIP, "remote start IP", checks::Address);
  FFields.Add(Edit_StopIP, "remote stop IP", checks::Address);
  FFields.Add(Edit_PSK, "pre-shared key", WhyL2tpServerKey, true);
  // The users' addresses are judged by the range.
  for (QLineEdit* edit : {Edit_StartIP, Edit_StopIP}) {
    // Typing in these edits does not touch the grid, so without the repaint its cells could still
    // show the verdict of the former range.
    connect(edit, &QLineEdit::textChanged, this, [this] { AdvStringGrid_Users->RepaintAll(); });
  }
  connect(CheckBox_EnableLNS, &QCheckBox::toggled, this, [this] { Refresh(); });
  FFields.Loaded(false);
  // The box starts unchecked and no toggled signal has fired, so this call is what hides the two
  // groups at first.
  Refresh();
}

std::string TFrame_LNS::WhyInvalidUserIP(const std::string& Text_) const {
  if (IsBlankL2tpValue(Text_)) return {};
  if (!IsValidIPv4(Text_)) return "is no IPv4 address";
  const std::string start = FFields.Text(Edit_StartIP);
  const std::string stop = FFields.Text(Edit_StopIP);
  const std::string outside = fmt::format("lies outside the remote range {}-{}", start, stop);
  // Without two valid ends there is no range to lie in, so the address is refused with the same
  // words.
  if (!IsValidIPv4(start) || !IsValidIPv4(stop)) return outside;
  const uint32_t value = TryStrToIPv4(Text_);
  return value >= TryStrToIPv4(start) && value <= TryStrToIPv4(stop) ? std::string() : outside;
}

// Hidden groups keep their contents, so switching the server off and on again in the dialog brings
// the entries back.
void TFrame_LNS::Refresh() {
  const bool enabled = CheckBox_EnableLNS->isChecked();
  GroupBox_PPP->setVisible(enabled);
  GroupBox_Users->setVisible(enabled);
  FFields.Mark();
}

void TFrame_LNS::SetKeyVisible(bool Visible) {
  Panel_PSK->setVisible(Visible);
}

bool TFrame_LNS::IsEnabled() const {
  return CheckBox_EnableLNS->isChecked();
}

// Model is kept by pointer for Save and has to live until then.
void TFrame_LNS::Load(TLinuxConf_L2TP_LNS& Model) {
  FModel = &Model;
  CheckBox_EnableLNS->setChecked(Model.Enabled);
  Edit_LocalIP->setText(AnsiToQString(Model.LocalIP));
  Edit_PSK->setText(AnsiToQString(Model.IPsecKey));
  const std::string range = ReplaceAll(Model.IPRange, " ", "");
  const size_t dash = range.find('-');
  Edit_StartIP->setText(AnsiToQString(range.substr(0, dash)));
  Edit_StopIP->setText(dash == std::string::npos ? QString()
                                                 : AnsiToQString(range.substr(dash + 1)));

  std::vector<std::vector<std::string>> rows;
  FOtherLines.clear();
  for (const std::string& line : Model.UserLines) {
    TLines words;
    SplitQuotedWords(line, words);
    if (words.size() != 4) {
      FOtherLines.push_back(line);
      continue;
    }
    // "*" stands for any address and shows as an empty cell.
    std::vector<std::string> row = {words[0], ReplaceAll(words[2], "\"", ""),
                                    words[3] == "*" ? std::string() : words[3], std::string()};
    // Routes are not part of the user line but filed under the user's address, so without an
    // address there is nothing to look up.
    if (!IsBlankL2tpValue(row[0]) && !IsBlankL2tpValue(row[2]))
      row[3] = GetValue(Model.UserRoutes, Trim(row[2]));
    rows.push_back(std::move(row));
  }
  AdvStringGrid_Users->LoadRows(rows);
  // A server that was off counts as new, and that is what lets Save leave it alone when it is
  // switched on with a refused field.
  FFields.Loaded(Model.Enabled);
  // setChecked above reaches Refresh only when the state changes, and then before the other edits
  // are filled, so it has to run again here.
  Refresh();
}

// Expects the cells in data column order, name, password and address first, so Row needs at least
// three entries.
TFrame_LNS::TUser TFrame_LNS::UserOfRow(const std::vector<std::string>& Row) {
  TUser user{Row[0], Row[1], Row[2]};
  if (IsBlankL2tpValue(user.IP)) user.IP = "*";
  return user;
}

// Puts the user in the form Save writes and lets the model parse and judge it, so the two format
// strings have to stay alike. Without a model no objection is raised.
std::string TFrame_LNS::WhyUnwritable(const TUser& User) const {
  if (FL2TP == nullptr) return {};
  TLinuxConf_L2TP_LNS_User user;
  user.ParseSecretsLine(fmt::format("{} * \"{}\" {}", User.Name, User.Password, User.IP));
  return FL2TP->IsWritableUser(user) ? std::string() : "chap-secrets cannot take it";
}

// Follows Save's decisions: a server switched off stores none of its fields, so nothing is
// reported for it.
void TFrame_LNS::Report(std::vector<std::string>& Lines) const {
  if (!IsEnabled()) return;
  FFields.Report("LNS", "LNS", Lines);
  AdvStringGrid_Users->Report("LNS: user", Lines);
  // In this case Save leaves the whole server as it was, so lines about single users would not
  // apply.
  if (FFields.IsNew() && FFields.AnyRefused()) return;
  // Users kept as read that the generator would comment out.
  for (const auto& row : AdvStringGrid_Users->SavedRows()) {
    const TUser user = UserOfRow(row);
    const std::string why = WhyUnwritable(user);
    if (!why.empty())
      Lines.push_back(
          fmt::format("LNS: user {} as read: {}; it is left out of it", user.Name, why));
  }
}

void TFrame_LNS::Save() {
  if (FModel == nullptr) return;
  const bool enabled = IsEnabled();
  // Switched on with a refused field, a server that was off stays as it was.
  if (enabled && FFields.IsNew() && FFields.AnyRefused()) return;
  FModel->Enabled = enabled;
  // A server switched off keeps its addresses, key and users.
  if (!enabled) return;
  FModel->LocalIP = FFields.Text(Edit_LocalIP);
  FModel->IPRange = fmt::format("{}-{}", FFields.Text(Edit_StartIP), FFields.Text(Edit_StopIP));
  FModel->IPsecKey = FFields.Text(Edit_PSK);
  // Both lists are built aside and moved into the model at the end.
  TLines userLines;
  TLines userRoutes;
  for (const auto& row : AdvStringGrid_Users->SavedRows()) {
    const TUser user = UserOfRow(row);
    // Rows without a name write no line. A row with bob, pw and a blank address writes bob * "pw"
    // *.
    if (IsBlankL2tpValue(user.Name)) continue;
    userLines.push_back(fmt::format("{} * \"{}\" {}", user.Name, user.Password, user.IP));
    // Taken from the cell, not from user.IP, which is "*" for a blank address; routes would
    // otherwise be filed under the star.
    const std::string ip(Trim(row[2]));
    if (!ip.empty() && !IsBlankL2tpValue(row[3])) SetValue(userRoutes, ip, row[3]);
  }
  userLines.insert(userLines.end(), FOtherLines.begin(), FOtherLines.end());
  FModel->UserLines = std::move(userLines);
  FModel->UserRoutes = std::move(userRoutes);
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
  // AuthType holds the item's data, 1 or 2, not its position in the box.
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

  // Both names share one check, so a remote name is also refused when it equals another
  // connection's local name.
  auto name = [this](const std::string& Text) { return WhyInvalidName(Text); };
  FFields.Add(Edit_PSK, "pre-shared key", WhyL2tpConnectionKey, true);
  FFields.Add(Edit_Route, "routes", WhyL2tpNetworks);
  FFields.Add(Edit_Password, "password", WhyL2tpSecret, true);
  FFields.Add(Edit_RemoteHostUserName, "remote name", name);
  FFields.Add(Edit_LocalHostUserName, "local name", name);
  FFields.Add(Edit_RemoteIP, "remote LNS IP", checks::Address);
  FFields.Add(Edit_LocalInterfaceIndex, "local interface index");

  for (QLineEdit* edit : {Edit_RemoteHostUserName, Edit_LocalHostUserName}) {
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { NameChanged(edit); });
    // A saved name emptied stays empty and refused: OK keeps the saved one, not the default.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
      if (FFields.IsNew()) FillDefault(edit);
    });
  }
  connect(Edit_LocalHostUserName, &QLineEdit::textChanged, this, [this] {
    if (OnLocalNameChange) OnLocalNameChange();
  });
  // Listening to the inner line edit catches typed numbers and those put in by SetUnit alike.
  connect(Edit_LocalInterfaceIndex->LineEdit(), &QLineEdit::textChanged, this,
          [this] { UnitChanged(); });
  RefreshValidity();
}

// Unit 101 gives "lac-101" for the local name and "lns101" for the remote one.
std::string TFrame_LAC::DefaultName(QLineEdit* Edit) const {
  return Edit == Edit_LocalHostUserName ? fmt::format("lac-{}", GetUnit())
                                        : fmt::format("lns{}", GetUnit());
}

// The text as typed, even while it is refused, so two tabs given the same name both see the clash.
std::string TFrame_LAC::LocalName() const {
  return L2tpText(Edit_LocalHostUserName);
}

// The form is judged before uniqueness, so an empty or malformed name gets that reason. Without
// the callback, as during construction, just the form counts. Names are compared exactly, capitals
// included.
std::string TFrame_LAC::WhyInvalidName(const std::string& Name) const {
  std::string why = WhyL2tpName(Name);
  if (!why.empty()) return why;
  TLines others;
  if (FNamesCallback) FNamesCallback(others);
  return std::find(others.begin(), others.end(), Name) == others.end()
             ? std::string()
             : "is another connection's local name";
}

// Runs for typed text and for setText alike. A refused text leaves colour and mark as they are.
void TFrame_LAC::NameChanged(QLineEdit* Edit) {
  // A name taken is typed: it loses its grey and its default mark.
  if (!FFields.Why(Edit).empty()) return;
  SetTextColour(Edit, QApplication::palette().color(QPalette::Text));
  Edit->setProperty(kDefaultMark, false);
}

void TFrame_LAC::FillDefault(QLineEdit* Edit) {
  if (!Edit->text().isEmpty()) return;
  Edit->setText(AnsiToQString(DefaultName(Edit)));
  // Colour and mark must follow setText: it sets off NameChanged, which would take both away
  // again.
  SetTextColour(Edit, QApplication::palette().color(QPalette::Disabled, QPalette::Text));
  Edit->setProperty(kDefaultMark, true);
}

// Typed names stay; those still marked as defaults are rewritten from the new unit. Then the owner
// is told, so that it can renew the tab's caption.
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

// Reads the typed text, not the guarded one, and gives -1 when it is no number. CaptionOf shows
// such a tab as "LAC ?".
int TFrame_LAC::GetUnit() const {
  return TextToIntDef(L2tpText(Edit_LocalInterfaceIndex->LineEdit()), -1);
}

// Fills empty names for a new connection only; in a saved one an emptied name has to stay visible
// as refused.
void TFrame_LAC::RefreshValidity() {
  if (FFields.IsNew()) FillDefaults();
  FFields.Mark();
}

void TFrame_LAC::FillDefaults() {
  for (QLineEdit* edit : {Edit_LocalHostUserName, Edit_RemoteHostUserName}) FillDefault(edit);
}

void TFrame_LAC::SetKeyVisible(bool Visible) {
  Panel_PSK->setVisible(Visible);
}

// The unit goes in before the names, because setting it can rewrite names marked as defaults; the
// loaded names then replace those.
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
  // Needs the unit set above. It runs before Loaded, so a default given to a connection read
  // without a name counts as its loaded text.
  FillDefaults();
  FFields.Loaded(true);
}

// The defaults go in first, so they belong to the state from which the new connection starts.
void TFrame_LAC::MarkNew() {
  RefreshValidity();
  FFields.Loaded(false);
}

// Uses the guarded text: a connection whose unit is refused is reported under the number it was
// loaded with.
std::string TFrame_LAC::ItemName() const {
  return "LAC " + FFields.Text(Edit_LocalInterfaceIndex->LineEdit());
}

// Builds a new object and leaves the model alone, so Report can use it for a trial. The caller
// owns the result.
std::unique_ptr<TLinuxConf_L2TP_LAC> TFrame_LAC::Save(TKXSetupCData* Configuration) const {
  auto lac = std::make_unique<TLinuxConf_L2TP_LAC>(Configuration);
  lac->SetUnit(TextToIntDef(FFields.Text(Edit_LocalInterfaceIndex->LineEdit()), -1));
  lac->HostName = FFields.Text(Edit_LocalHostUserName);
  lac->SetName(FFields.Text(Edit_RemoteHostUserName));
  lac->LNSAddress = FFields.Text(Edit_RemoteIP);
  lac->Password = FFields.Text(Edit_Password);
  lac->Routes = FFields.Text(Edit_Route);
  lac->IPsecKey = FFields.Text(Edit_PSK);
  lac->AuthType = ComboBox_authType->currentData().toInt();
  return lac;
}

void TFrame_LAC::Report(TKXSetupCData* Configuration, std::vector<std::string>& Lines) const {
  const std::string item = ItemName();
  FFields.Report(item, "LAC", Lines);
  // What was read as it stands and the generator would comment out.
  if (IsSaved() && !Save(Configuration)->IsWritable())
    Lines.push_back(fmt::format(
        "{}: the files cannot take it as read; the generated files leave it out", item));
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
  FFields.Add(Edit_UDP_port, "UDP port", checks::WholeNumber(1, 65535));
  // Makes the 1701 filled in above the port to fall back to until a model is loaded.
  FFields.Loaded();

  PageControl = new TDynamicTabs(QStringLiteral("Add LAC"), kMaxLACs, this);
  Frame_LNS = new TFrame_LNS;
  PageControl->AddFixedPage(Scrolled(Frame_LNS), QStringLiteral("LNS"));
  // Runs inside AddTab. The unit is chosen before the frame joins FFrames, so the frame's own
  // number does not count as used. The callbacks are set before SetUnit and MarkNew, since those
  // can fill in names that have to be checked against the other connections.
  PageControl->OnCreatePage = [this] {
    auto* frame = new TFrame_LAC;
    const int unit = FirstFreeUnit();
    FFrames.push_back(frame);
    frame->SetNamesCallback([this, frame](TLines& Names) { GetOtherNames(frame, Names); });
    frame->OnUnitChange = [this, frame](int) { CaptionOf(frame); };
    frame->OnLocalNameChange = [this, frame] {
      // When one connection gives up or takes a name, the verdict on another can change without
      // that one being edited.
      for (TFrame_LAC* other : FFrames) {
        if (other != frame) other->MarkFields();
      }
    };
    frame->SetUnit(unit);
    frame->SetKeyVisible(CheckBox_IPSec->isChecked());
    frame->MarkNew();
    return Scrolled(frame);
  };
  PageControl->OnAdded = [this](int Index) { CaptionOf(Frame(Index)); };
  // Returning to a new connection fills in names left empty. Where Frame gives null there is
  // nothing to refresh.
  PageControl->OnCurrentChanged = [this](int Index) {
    if (TFrame_LAC* frame = Frame(Index)) frame->RefreshValidity();
  };
  layout->addWidget(PageControl, 1);

  connect(CheckBox_IPSec, &QCheckBox::toggled, this, [this](bool On) { SetIPsec(On); });
  // The box is unchecked already, so toggled does not fire; the direct call hides the server's key
  // row.
  SetIPsec(false);
}

TFrame_LAC* TFrame_L2TP::Frame(int Index) const {
  return Index >= 0 && Index < Count() ? FFrames[static_cast<size_t>(Index)] : nullptr;
}

// A null or unknown frame is not found and changes nothing. The position in FFrames serves as the
// tab index and does not count the fixed LNS page.
void TFrame_L2TP::CaptionOf(const TFrame_LAC* Frame_) {
  const auto it = std::find(FFrames.begin(), FFrames.end(), Frame_);
  if (it == FFrames.end()) return;
  const int unit = Frame_->GetUnit();
  PageControl->SetCaption(static_cast<int>(it - FFrames.begin()),
                          unit > 0 ? QStringLiteral("LAC %1").arg(unit) : QStringLiteral("LAC ?"));
}

// setChecked leads back here once through toggled; by then the box has the wanted state, so the
// calls end there.
void TFrame_L2TP::SetIPsec(bool On) {
  if (CheckBox_IPSec->isChecked() != On) CheckBox_IPSec->setChecked(On);
  CheckBox_IPSec->setText(On ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
  Frame_LNS->SetKeyVisible(On);
  for (TFrame_LAC* frame : FFrames) frame->SetKeyVisible(On);
}

// Connections without a tab count too, because Save writes them back and a new one could otherwise
// get the same unit.
int TFrame_L2TP::FirstFreeUnit() const {
  std::vector<int> used;
  for (const TFrame_LAC* frame : FFrames) used.push_back(frame->GetUnit());
  for (const auto& lac : FWithoutTab) used.push_back(lac->GetUnit());
  return FirstFreeId(101, 32000, used, 2);
}

// Names of connections without a tab are included: they cannot be seen in the dialog, yet a clash
// with them would still reach the files.
void TFrame_L2TP::GetOtherNames(const TFrame_LAC* Frame_, TLines& Names) const {
  Names.clear();
  for (const TFrame_LAC* frame : FFrames) {
    if (frame != Frame_) Names.push_back(frame->LocalName());
  }
  for (const auto& lac : FWithoutTab) Names.push_back(lac->HostName);
}

void TFrame_L2TP::AddLAC() {
  PageControl->AddFromAddTab();
}

// The frame leaves FFrames before its tab goes, so a lookup by index during the removal already
// matches the remaining tabs. Captions show the unit, not the position, so the others need no new
// ones.
void TFrame_L2TP::RemoveActiveLAC() {
  const int current = PageControl->Current();
  if (current >= 0) FFrames.erase(FFrames.begin() + current);
  PageControl->RemoveCurrent(0);
}

void TFrame_L2TP::RemoveAllLACs() {
  FFrames.clear();
  PageControl->RemoveAll();
}

// Clears the frames and the connections without a tab first, since AddTab picks a free unit from
// both lists. Linux is kept by pointer and must outlive this use.
void TFrame_L2TP::Load(TLinuxConf& Linux) {
  RemoveAllLACs();
  FWithoutTab.clear();
  FLinux = &Linux;
  FModel = &Linux.L2TP();
  Edit_UDP_port->setText(QString::number(FModel->Port));
  FFields.Loaded();
  const bool ipsec = FModel->UsesIPsec();
  CheckBox_IPSec->setChecked(ipsec);
  Frame_LNS->SetL2TP(FModel);
  Frame_LNS->Load(FModel->LNS());
  for (int i = 0; i < FModel->LACs().Count(); ++i) {
    const TLinuxConf_L2TP_LAC& lac = *FModel->LACs().GetLAC(i);
    // AddTab has made a new frame with a free unit, which Load below overwrites. A connection
    // without a tab is copied rather than pointed to, because Save empties the model's list.
    if (PageControl->AddTab() < 0) {
      FWithoutTab.push_back(CopyOfConnection(lac));
      continue;
    }
    FFrames.back()->Load(lac);
  }
  // Covers the case in which setChecked above changed nothing and so sent no signal.
  SetIPsec(ipsec);
  PageControl->SetCurrentTab(0);
}

// Returns the model it wrote to, or null when nothing has been loaded. A port that does not parse
// leaves the model's own.
TLinuxConf_L2TP* TFrame_L2TP::Save() {
  if (FModel == nullptr) return nullptr;
  FModel->Port = TextToIntDef(FFields.Text(Edit_UDP_port), FModel->Port);
  FModel->SetUseIPsec(CheckBox_IPSec->isChecked());
  Frame_LNS->Save();
  TKXSetupCData* config = FModel->GetConfiguration();
  // The new connections are collected here first, and the model's list is emptied only when all
  // are built. Those without a tab are copied once more, so FWithoutTab keeps its own and Save can
  // run again.
  std::vector<std::unique_ptr<TLinuxConf_L2TP_LAC>> saved;
  for (const TFrame_LAC* frame : FFrames) {
    if (frame->IsSaved()) saved.push_back(frame->Save(config));
  }
  // Connections the dialog could not show stay as they were.
  for (const auto& lac : FWithoutTab) saved.push_back(CopyOfConnection(*lac));
  FModel->LACs().ClearLACs();
  for (auto& lac : saved) FModel->LACs().AddLAC("", std::move(lac));
  return FModel;
}

// Without a model there is no configuration for the trial objects that the frames' Report builds,
// so nothing is reported.
void TFrame_L2TP::GetRefusedFields(std::vector<std::string>& Names) {
  if (FModel == nullptr) return;
  FFields.Report("L2TP", "", Names);
  Frame_LNS->Report(Names);
  TKXSetupCData* config = FModel->GetConfiguration();
  for (const TFrame_LAC* frame : FFrames) frame->Report(config, Names);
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

// Has to run before LoadFrames, which shows what the parsing put into the model.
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

// Reads the model, so edits reach the files only after SaveFrames has stored them.
void TForm_L2TP::GenerateFiles() {
  TLinuxConf* conf = GetCurrentLinuxConf_UI();
  if (conf == nullptr) return;
  conf->L2TP().Generate();
  conf->GenerateFirewallScript();
  conf->GenerateNetworkFiles();
}

// The dialog is made once and reused. If it has been destroyed, the QPointer is null and the next
// call makes another.
QDialog* GetL2TPDialog() {
  static QPointer<TForm_L2TP> form;
  if (form.isNull()) {
    form = new TForm_L2TP;
    KeepDialogUntilExit(form);
  }
  return form;
}

}  // namespace qor
