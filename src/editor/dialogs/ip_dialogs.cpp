/*
 * Builds and runs two address dialogs, one for the device's own settings and one for a single
 * port, and the web-server frame the port dialog embeds. The constructors register the text fields
 * with a TFieldGuard; showEvent fills them from the model and then calls Loaded, so loaded values
 * are taken as they are until edited. OK reports the refused fields, asks for confirmation and
 * writes the model from the guard's texts, not from the edits themselves. Both dialogs share one
 * set of mask controls in which the edit, the up-down and the dotted label follow each other.
 */
#include "editor/dialogs/ip_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <arpa/inet.h>

#include <fmt/format.h>

#include "editor/dialogs/field_guard.h"
#include "editor/document/editor_document.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "editor/helpers/typed_spin_box.h"
#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "foundation/ui_services.h"
#include "foundation/validators.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

QString NoBlanks(const QString& Text) {
  QString out;
  for (QChar c : Text) {
    if (!c.isSpace()) out += c;
  }
  return out;
}

// Hands the widget back with its own type, so that creating, naming and assigning it fit in one
// expression.
template <class T>
T* Named(T* Widget, const char* Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

QCheckBox* AddCheck(QWidget* Parent, QVBoxLayout* Layout, const char* Caption, const char* Name) {
  auto* box = Named(new QCheckBox(QString::fromLatin1(Caption), Parent), Name);
  Layout->addWidget(box);
  return box;
}

// A mask prefix is at most 32 bits long.
constexpr int kLongestMaskBits = 32;

// A blank gateway is saved as 0.0.0.0.
std::string WhyNoGatewayAddress(const std::string& Text) {
  // A text of nothing but blanks passes as empty; any other text must pass the same check as an
  // address field.
  return NoBlanks(AnsiToQString(Text)).isEmpty() ? std::string() : WhyNoDottedAddress(Text);
}

// Gives the form that WhyNoDottedAddress checks, so what is saved is the text that was judged.
std::string AddressWithoutBlanks(const std::string& Text) {
  return QStringToAnsi(NoBlanks(AnsiToQString(Text)));
}

// The stretch in front pushes both buttons to the right edge.
QHBoxLayout* ButtonRow(QPushButton* OK, QPushButton* Cancel) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(OK);
  row->addWidget(Cancel);
  return row;
}

void SetUpMaskControls(QWidget* Parent, QLineEdit*& Edit, TTypedSpinBox*& UpDown, QLabel*& Label) {
  Edit = Named(new QLineEdit(QStringLiteral("24"), Parent), "EditNetMask");
  UpDown = Named(new TTypedSpinBox(Parent), "UpDownNetMask");
  UpDown->setRange(0, kLongestMaskBits);
  UpDown->setValue(24);
  Label = Named(new QLabel(QStringLiteral("255.255.255.0"), Parent), "LabelMaskText");
  // As wide as the widest mask from the start: the dialog keeps its width while one types.
  Label->setMinimumWidth(Label->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")));
  WireMaskEdit(Edit, UpDown, Label);
}

// The label takes the spare width, so the edit and the up-down stay compact.
QHBoxLayout* MaskRow(QLineEdit* Edit, TTypedSpinBox* UpDown, QLabel* Label) {
  auto* row = new QHBoxLayout();
  row->addWidget(Edit);
  row->addWidget(UpDown);
  row->addWidget(Label, 1);
  return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Address texts and live checks

bool IsValidAddressText(const QString& Text) {
  return StrToInAddr(QStringToAnsi(NoBlanks(Text))) != 0xFFFFFFFFu;
}

QString NormalizeAddress(const QString& Text) {
  const QString text = NoBlanks(Text);
  if (text.count(QLatin1Char('.')) != 3) return {};
  in_addr addr{};
  if (inet_aton(text.toLatin1().constData(), &addr) == 0) return {};
  const uint32_t host = ntohl(addr.s_addr);
  return QStringLiteral("%1.%2.%3.%4")
      .arg(host >> 24)
      .arg((host >> 16) & 0xFF)
      .arg((host >> 8) & 0xFF)
      .arg(host & 0xFF);
}

std::string WhyNoDottedAddress(const std::string& Text) {
  const std::string address = AddressWithoutBlanks(Text);
  // The form is checked first, so that a failure of the second check can be named as the broadcast
  // address.
  if (!IsValidIPv4(address)) return "is no IPv4 address";
  if (!IsValidAddressText(AnsiToQString(address))) return "is the broadcast address";
  return {};
}

QString MaskBitsText(int Bits) {
  // For 20 bits, 0xFFFFFFFF >> 20 is 0x00000FFF and its inverse 0xFFFFF000, which is
  // 255.255.240.0. The ends are handled apart because shifting a 32-bit value by 32 or more, or by
  // a negative count, is undefined.
  const uint32_t mask = Bits <= 0 ? 0u : (Bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> Bits));
  return QStringLiteral("%1.%2.%3.%4")
      .arg(mask >> 24)
      .arg((mask >> 16) & 0xFF)
      .arg((mask >> 8) & 0xFF)
      .arg(mask & 0xFF);
}

std::optional<int> FieldNumber(const QString& Text, int Low, int High) {
  bool ok = false;
  // Reads 64 bits and compares before narrowing, so "4294967298" is refused rather than wrapped to
  // 2. An empty text does not convert and gives no number.
  const qlonglong value = Text.trimmed().toLongLong(&ok);
  if (!ok || value < Low || value > High) return std::nullopt;
  return static_cast<int>(value);
}

// Makes the edit the master of the three: changes in the up-down are written into the edit, and
// the edit's textChanged then updates the up-down and the label. Wire a set of controls once,
// after all three exist.
void WireMaskEdit(QLineEdit* Edit, TTypedSpinBox* UpDown, QLabel* MaskLabel) {
  // A text out of range is not turned into another number: the guard names it and OK keeps the
  // saved count.
  auto fromEdit = [Edit, UpDown, MaskLabel] {
    const std::string text = QStringToAnsi(Edit->text());
    const bool bits = checks::WholeNumber(UpDown->minimum(), UpDown->maximum())(text).empty();
    if (bits) {
      // Holds back the up-down's valueChanged, which would otherwise write the number back into
      // the edit while the user is typing there.
      const QSignalBlocker blocker(UpDown);
      UpDown->setValue(Edit->text().toInt());
    }
    // An unusable text clears the label, so no mask of an earlier count stays beside it; "20"
    // shows 255.255.240.0.
    MaskLabel->setText(bits ? MaskBitsText(Edit->text().toInt()) : QString());
  };
  QObject::connect(Edit, &QLineEdit::textChanged, Edit, fromEdit);
  // Stepping from 24 to 25 sets the edit to "25"; fromEdit then sets the up-down to the value it
  // already has, with its signals blocked, and the round trip ends.
  QObject::connect(UpDown, &QSpinBox::valueChanged, Edit,
                   [Edit](int Value) { Edit->setText(QString::number(Value)); });
  // A count typed into the up-down's own text is the count field's, as typed.
  QObject::connect(UpDown->Edit(), &QLineEdit::textChanged, Edit,
                   [Edit](const QString& Text) { Edit->setText(Text); });
}

// ---------------------------------------------------------------------------------------------
// Web-server options

TFrame_HTTP_Options::TFrame_HTTP_Options(QWidget* Parent)
    : QGroupBox(QStringLiteral("http"), Parent) {
  setObjectName(QStringLiteral("Frame_HTTP_Options"));
  auto* layout = new QVBoxLayout(this);
  CheckForbidOutputs = AddCheck(this, layout, "Forbid output control", "CheckForbidOutputs");
  CheckLogging = AddCheck(this, layout,
                          "Enable KX application logs (kxflog.xml, console.log, events.csv, ...)",
                          "CheckLogging");
  CheckSyslog = AddCheck(this, layout, "Enable syslog (/var/log/messages)", "CheckSyslog");
  CheckEvents = AddCheck(this, layout, "Enable events (kxfevent.xml)", "CheckEvents");
  CheckGenInfo = AddCheck(this, layout, "Enable general information (firmware.html, info.html)",
                          "CheckGenInfo");
  CheckConfig = AddCheck(this, layout, "Enable configuration (kxfconfig.xml)", "CheckConfig");
  auto* form = new QFormLayout();
  EditUser = Named(new QLineEdit(this), "EditUser");
  EditPassword = Named(new QLineEdit(this), "EditPassword");
  // Only the display is masked; text() still returns the password as typed.
  EditPassword->setEchoMode(QLineEdit::Password);
  EditWebSocketPort = Named(new QLineEdit(this), "EditWebSocketPort");
  form->addRow(QStringLiteral("User:"), EditUser);
  form->addRow(QStringLiteral("Password:"), EditPassword);
  form->addRow(QStringLiteral("WebSocket Port:"), EditWebSocketPort);
  layout->addLayout(form);
  // Marks the port field as long as the frame has no guard. The connection is kept in FPortMarking
  // so that Guard can end it.
  FPortMarking = QObject::connect(EditWebSocketPort, &QLineEdit::textChanged, this, [this] {
    TFrame::SetControlValid(EditWebSocketPort,
                            IsValidPort(QStringToAnsi(EditWebSocketPort->text())));
  });
}

void TFrame_HTTP_Options::Guard(TFieldGuard& Fields) {
  // From here on the guard marks the port field; with the old connection left in place, two
  // handlers would set the mark of the same field.
  QObject::disconnect(FPortMarking);
  // The XML file carries user and password in CDATA sections, which take any text; the web
  // server's login is one line.
  Fields.Add(EditUser, "web user", [](const std::string& Text) -> std::string {
    if (Text.find_first_of("\r\n") == std::string::npos) return {};
    return "holds a line break, which a login name cannot";
  });
  Fields.Add(EditPassword, "web password", nullptr, true);
  // The guard takes 1 to 65534, a narrower range than SaveToPort converts.
  Fields.Add(EditWebSocketPort, "WebSocket port", checks::WholeNumber(1, 65534));
}

// Writes the switches directly and the texts through the guard. Fields must be the guard that was
// passed to Guard, since the edits are looked up in it.
void TFrame_HTTP_Options::SaveToPort(Port& Prt, const TFieldGuard& Fields) const {
  SaveToPort(Prt);
  Prt.WebUser = Fields.Text(EditUser);
  Prt.WebPassword = Fields.Text(EditPassword);
  // The range is that of uint16_t and not the guard's 1 to 65534: a refused field yields the value
  // the port held, and a held 0 or 65535 must still convert.
  const auto port = FieldNumber(AnsiToQString(Fields.Text(EditWebSocketPort)), 0, 65535);
  if (port) Prt.WebSocketPort = static_cast<uint16_t>(*port);
}

// A switch counts as on for any nonzero value; saving writes it back as 1. When the frame is
// guarded, the dialog calls Loaded after this.
void TFrame_HTTP_Options::LoadFromPort(const Port& Prt) {
  CheckForbidOutputs->setChecked(Prt.ForbidOutputs != 0);
  CheckLogging->setChecked(Prt.EnableLogging != 0);
  CheckSyslog->setChecked(Prt.EnableSyslog != 0);
  CheckEvents->setChecked(Prt.EnableEvents != 0);
  CheckGenInfo->setChecked(Prt.EnableGenInfo != 0);
  CheckConfig->setChecked(Prt.EnableConfig != 0);
  EditUser->setText(AnsiToQString(Prt.WebUser));
  EditPassword->setText(AnsiToQString(Prt.WebPassword));
  EditWebSocketPort->setText(QString::number(Prt.WebSocketPort));
}

void TFrame_HTTP_Options::SaveToPort(Port& Prt) const {
  Prt.ForbidOutputs = CheckForbidOutputs->isChecked() ? 1 : 0;
  Prt.EnableLogging = CheckLogging->isChecked() ? 1 : 0;
  Prt.EnableSyslog = CheckSyslog->isChecked() ? 1 : 0;
  Prt.EnableEvents = CheckEvents->isChecked() ? 1 : 0;
  Prt.EnableGenInfo = CheckGenInfo->isChecked() ? 1 : 0;
  Prt.EnableConfig = CheckConfig->isChecked() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The device's own Ethernet address

TtcpIpForm::TtcpIpForm(TEditorDocument& Document, QWidget* Parent)
    : QDialog(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("tcpIpForm"));
  setWindowTitle(QStringLiteral("Tcp/Ip Settings"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  // Ties the dialog's size to its layout, so it follows when showEvent hides or shows fields.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  GroupBox = Named(new QGroupBox(this), "GroupBox");
  auto* grid = new QFormLayout(GroupBox);
  RadioButtonConfiguredAs = Named(new QRadioButton(QStringLiteral("Configured As:"), GroupBox),
                                  "RadioButtonConfiguredAs");
  RadioButtonNotConfigured =
      Named(new QRadioButton(QStringLiteral("Not Used"), GroupBox), "RadioButtonNotConfigured");
  // Both radios share one parent, which makes them exclusive. The start state matches FWasNotUsed,
  // which begins as true.
  RadioButtonNotConfigured->setChecked(true);
  auto* radios = new QHBoxLayout();
  radios->addWidget(RadioButtonConfiguredAs);
  radios->addWidget(RadioButtonNotConfigured);
  grid->addRow(radios);
  MaskEditIPAddress = Named(new QLineEdit(GroupBox), "MaskEditIPAddress");
  // A dotted address has at most 15 characters; the rest leaves room for blanks, which are removed
  // on saving.
  MaskEditIPAddress->setMaxLength(20);
  grid->addRow(QStringLiteral("IP address:"), MaskEditIPAddress);
  SetUpMaskControls(GroupBox, EditNetMask, UpDownNetMask, LabelMaskText);
  LabelMask = Named(new QLabel(QStringLiteral("NetMask bit count:"), GroupBox), "LabelMask");
  grid->addRow(LabelMask, MaskRow(EditNetMask, UpDownNetMask, LabelMaskText));
  LabelPort = Named(new QLabel(QStringLiteral("Port:"), GroupBox), "LabelPort");
  EditPort = Named(new QLineEdit(QStringLiteral("2048"), GroupBox), "EditPort");
  grid->addRow(LabelPort, EditPort);
  LabelGateway = Named(new QLabel(QStringLiteral("GW IP address:"), GroupBox), "LabelGateway");
  MaskEditGateway = Named(new QLineEdit(GroupBox), "MaskEditGateway");
  MaskEditGateway->setMaxLength(20);
  grid->addRow(LabelGateway, MaskEditGateway);
  layout->addWidget(GroupBox);
  ButtonOK = Named(new QPushButton(QStringLiteral("OK"), this), "ButtonOK");
  ButtonCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "ButtonCancel");
  layout->addLayout(ButtonRow(ButtonOK, ButtonCancel));

  // This check depends on the radio as well as on the text, so a change of the radio has to run
  // the marks again; UpdateEnabled does that.
  FFields.Add(MaskEditIPAddress, "IP address", [this](const std::string& Text) {
    // Not used: the address is not saved.
    return RadioButtonConfiguredAs->isChecked() ? WhyNoDottedAddress(Text) : std::string();
  });
  FFields.Add(EditNetMask, "mask bit count", checks::WholeNumber(0, kLongestMaskBits));
  FFields.Add(EditPort, "port", checks::WholeNumber(1, 65534));
  FFields.Add(MaskEditGateway, "gateway", WhyNoGatewayAddress);
  // One radio is enough to listen to: in an exclusive pair it toggles whenever the choice changes.
  connect(RadioButtonConfiguredAs, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  LoadFields();
  // Before its first showing an address that is set counts as configured.
  if (TKXSetupData* setup = FDocument.GetSetupData()) {
    const uint32_t address = StrToInAddr(setup->GetGeneralConf().IpAddress);
    SetConfigured(address != 0 && address != 0xFFFFFFFFu);
  }
}

// Without setup data the fields keep their texts. Setting the mask count also moves the up-down
// and the dotted label through WireMaskEdit, as long as the count is within 0 to 32.
void TtcpIpForm::LoadFields() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  const TGeneralConf& general = setup->GetGeneralConf();
  MaskEditIPAddress->setText(AnsiToQString(general.IpAddress));
  MaskEditGateway->setText(AnsiToQString(general.GetGatewayAddress()));
  EditNetMask->setText(QString::number(general.NetMaskBitCount));
  EditPort->setText(QString::number(general.EthernetPort));
}

void TtcpIpForm::SetConfigured(bool Configured) {
  // Both calls are needed: the checked radio of an exclusive pair cannot be unchecked directly, so
  // for false it is the second call that makes the switch.
  RadioButtonConfiguredAs->setChecked(Configured);
  RadioButtonNotConfigured->setChecked(!Configured);
  // Called outright because toggled is not emitted when the state stays the same.
  UpdateEnabled();
}

// Enables the address, mask and port with their labels only while the address is configured. The
// gateway is not in the list and stays editable either way.
void TtcpIpForm::UpdateEnabled() {
  const bool on = RadioButtonConfiguredAs->isChecked();
  // The address label has no member of its own, so it is fetched from the form layout.
  auto* form = qobject_cast<QFormLayout*>(GroupBox->layout());
  for (QWidget* w : std::initializer_list<QWidget*>{
           MaskEditIPAddress, form->labelForField(MaskEditIPAddress), LabelMask, EditNetMask,
           UpDownNetMask, LabelMaskText, LabelPort, EditPort}) {
    if (w != nullptr) w->setEnabled(on);
  }
  // The address check gives another answer once the radio has changed, so the marks are brought up
  // to date here.
  FFields.Mark();
  // A field that takes no input has the face of a button, not the white of one that does.
  for (QWidget* w : std::initializer_list<QWidget*>{MaskEditIPAddress, EditNetMask, EditPort})
    TForm::UpdateEditColor(w);
}

void TtcpIpForm::showEvent(QShowEvent* Event) {
  // Taken before the settings' flag is applied further down, so it holds the choice the dialog had
  // before this showing; ButtonCancelClick puts it back.
  FWasNotUsed = RadioButtonNotConfigured->isChecked();
  TKXSetupData* setup = FDocument.GetSetupData();
  // Generation 6 shows the gateway in place of the port and has no "Not Used" choice. Without
  // setup data the layout of the other generations is used.
  const bool gen6 = setup != nullptr && setup->GetModelGeneration() == 6;
  GroupBox->setTitle(gen6 ? QStringLiteral("Ethernet IP Address Configuration")
                          : QStringLiteral("IEC 104 Ethernet IP Address Configuration"));
  RadioButtonNotConfigured->setVisible(!gen6);
  LabelPort->setVisible(!gen6);
  EditPort->setVisible(!gen6);
  LabelGateway->setVisible(gen6);
  MaskEditGateway->setVisible(gen6);
  // The radio is set before the fields are loaded and before Loaded, because the check of the
  // address field reads it.
  if (setup != nullptr) SetConfigured(setup->GetGeneralConf().IsIpConfigured());
  LoadFields();
  // What the settings hold is taken as it is until the user changes it.
  FFields.Loaded();
  QDialog::showEvent(Event);
}

void TtcpIpForm::ButtonOKClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  std::vector<std::string> refused;
  FFields.Report("Ethernet", "configuration", refused);
  // Declining returns before anything is written, and the dialog stays open with the texts as
  // typed.
  if (!ConfirmRefusedFields(this, refused)) return;
  // A refused field saves what the settings held.
  TGeneralConf& general = setup->GetGeneralConf();
  const bool configured = RadioButtonConfiguredAs->isChecked();
  general.SetIpConfigured(configured);
  general.IpAddress =
      configured ? AddressWithoutBlanks(FFields.Text(MaskEditIPAddress)) : std::string("0.0.0.0");
  // Written for every generation, even while the field is hidden; LoadFields has filled it, so an
  // untouched gateway keeps its address.
  general.SetGatewayAddress(AddressWithoutBlanks(FFields.Text(MaskEditGateway)));
  // Converts up to 255, the range of uint8_t, although the guard stops at 32: a refused field
  // yields the saved count, and a saved 40 has to stay 40.
  if (const auto bits = FieldNumber(AnsiToQString(FFields.Text(EditNetMask)), 0, 255))
    general.NetMaskBitCount = static_cast<uint8_t>(*bits);
  if (const auto port = FieldNumber(AnsiToQString(FFields.Text(EditPort)), 0, 65535))
    general.EthernetPort = static_cast<uint16_t>(*port);
  accept();
  setup->SetModified(true);
}

// The object can be shown again after Cancel, so the fields go back to the settings' values and
// the radio to the choice remembered by showEvent.
void TtcpIpForm::ButtonCancelClick() {
  LoadFields();
  SetConfigured(!FWasNotUsed);
  reject();
}

// ---------------------------------------------------------------------------------------------
// The TCP/IP record of one port

TTcpIpForm2Form::TTcpIpForm2Form(TEditorDocument& Document, QWidget* Parent)
    : TTcpIpForm2(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("TcpIpForm2"));
  setWindowTitle(QStringLiteral("IP settings"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  // Lets the dialog shrink and grow as showEvent hides or shows the GPRS group and the web-server
  // frame.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  GroupBox = Named(new QGroupBox(this), "GroupBox");
  auto* grid = new QFormLayout(GroupBox);
  // This label and several below start without a text, because the wording depends on the port's
  // protocol and is set in showEvent.
  LabelAddress = Named(new QLabel(GroupBox), "LabelAddress");
  MaskEditIPAddress = Named(new QLineEdit(GroupBox), "MaskEditIPAddress");
  grid->addRow(LabelAddress, MaskEditIPAddress);
  LabelAddress2 = Named(new QLabel(GroupBox), "LabelAddress2");
  MaskEditIPAddress2 = Named(new QLineEdit(GroupBox), "MaskEditIPAddress2");
  grid->addRow(LabelAddress2, MaskEditIPAddress2);
  LabelMask = Named(new QLabel(GroupBox), "LabelMask");
  grid->addRow(LabelMask);
  SetUpMaskControls(GroupBox, EditNetMask, UpDownNetMask, LabelMaskText);
  LabelMaskBits = Named(new QLabel(QStringLiteral("Mask bit count:"), GroupBox), "LabelMaskBits");
  grid->addRow(LabelMaskBits, MaskRow(EditNetMask, UpDownNetMask, LabelMaskText));
  LabelPort = Named(new QLabel(GroupBox), "LabelPort");
  EditPort = Named(new QLineEdit(QStringLiteral("2048"), GroupBox), "EditPort");
  grid->addRow(LabelPort, EditPort);
  LabelRfc1006 = Named(new QLabel(GroupBox), "LabelRfc1006");
  EditRfc1006 = Named(new QLineEdit(QStringLiteral("102"), GroupBox), "EditRfc1006");
  // For display only: the field takes no input, and ButtonOKClick does not read it.
  EditRfc1006->setEnabled(false);
  grid->addRow(LabelRfc1006, EditRfc1006);
  layout->addWidget(GroupBox);
  GroupBoxGPRS = Named(new QGroupBox(QStringLiteral("GPRS settings"), this), "GroupBoxGPRS");
  auto* gprs = new QHBoxLayout(GroupBoxGPRS);
  CheckDeviceId =
      Named(new QCheckBox(QStringLiteral("Device ID for TDC:"), GroupBoxGPRS), "CheckDeviceId");
  EditDeviceId = Named(new QLineEdit(QStringLiteral("0"), GroupBoxGPRS), "EditDeviceId");
  gprs->addWidget(CheckDeviceId);
  gprs->addWidget(EditDeviceId);
  layout->addWidget(GroupBoxGPRS);
  HttpOptions = new TFrame_HTTP_Options(this);
  layout->addWidget(HttpOptions);
  ButtonOK = Named(new QPushButton(QStringLiteral("OK"), this), "ButtonOK");
  ButtonCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "ButtonCancel");
  layout->addLayout(ButtonRow(ButtonOK, ButtonCancel));

  FFields.Add(MaskEditIPAddress, "IP address", WhyNoDottedAddress);
  FFields.Add(MaskEditIPAddress2, "additional IP address", WhyNoDottedAddress);
  FFields.Add(EditNetMask, "mask bit count", checks::WholeNumber(0, kLongestMaskBits));
  FFields.Add(EditPort, "port", checks::WholeNumber(1, 65534));
  FFields.Add(EditDeviceId, "device ID for TDC", checks::WholeNumber(0, kHighestGprsDeviceId));
  // The frame's fields join the dialog's guard, so one report on OK covers them together with the
  // dialog's own.
  HttpOptions->Guard(FFields);
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  // Cancel needs no undo here: the port is written only on OK, and the next showEvent loads the
  // fields from it again.
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Loads the port given to SetPort, which therefore has to be called before the dialog is shown.
// Without a port or setup data the fields and labels are left as they are.
void TTcpIpForm2Form::showEvent(QShowEvent* Event) {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (FPort != nullptr && setup != nullptr) {
    const TPortTcpIpConf& conf = FPort->GetTcpIp();
    MaskEditIPAddress->setText(AnsiToQString(TcpIpConfGetIP(conf)));
    // The second address is kept in the record's gateway entry, whatever its label says;
    // ButtonOKClick writes it back there.
    MaskEditIPAddress2->setText(AnsiToQString(TcpIpConfGetGateway(conf)));
    // The record's count as it is: one the up-down cannot show is not turned into another.
    EditNetMask->setText(QString::number(TcpIpConfGetMaskBits(conf)));
    EditPort->setText(QString::number(TcpIpConfGetPort(conf)));
    EditDeviceId->setText(QString::number(FPort->DeviceId));
    CheckDeviceId->setChecked(FPort->UseDeviceId != 0);
    // IndexOfPort counts from zero and the title from one: index 0 is "Port 1".
    GroupBox->setTitle(QStringLiteral("Port %1").arg(setup->IndexOfPort(FPort) + 1));
    const int protocol = FPort->GetProtocol();
    const bool client61850 = protocol == prIec61850Down;
    LabelAddress->setText(client61850 ? QStringLiteral("IED IP Address: ")
                                      : QStringLiteral("Other's side IP Address: "));
    LabelAddress2->setText(client61850 ? QStringLiteral("Provider IP Address: ")
                                       : QStringLiteral("Additional IP Address: "));
    LabelMask->setText(client61850 ? QStringLiteral("Provider Mask: ") : QStringLiteral("Mask: "));
    LabelMaskBits->setText(QStringLiteral("Mask Bit Count: "));
    LabelPort->setText(client61850 ? QStringLiteral("Provider Port: ") : QStringLiteral("Port: "));
    // For other protocols the row is blanked by an empty label and a hidden edit.
    LabelRfc1006->setText(client61850 ? QStringLiteral("Port (RFC 1006): ") : QString());
    EditRfc1006->setVisible(client61850);
    GroupBoxGPRS->setVisible(protocol == prIec60870Up || protocol == prIec60870Down);
    const int type = setup->GetProductType();
    // The web options need both a web-server port and one of these four product types; any other
    // port gets neither the frame nor a load of its values.
    const bool web = protocol == prWebServer && (type == 1 || type == 2 || type == 3 || type == 7);
    HttpOptions->setVisible(web);
    // Has to come before Loaded below, because the frame's texts are fields of the same guard.
    if (web) HttpOptions->LoadFromPort(*FPort);
    // What the port holds is taken as it is until the user changes it.
    FFields.Loaded();
  }
  TTcpIpForm2::showEvent(Event);
}

// Writes the port only after the user has accepted the refused fields. Without a port or setup
// data it does nothing and the dialog stays open.
void TTcpIpForm2Form::ButtonOKClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (FPort == nullptr || setup == nullptr) return;
  std::vector<std::string> refused;
  FFields.Report(fmt::format("Port {}", setup->IndexOfPort(FPort) + 1), "port", refused);
  if (!ConfirmRefusedFields(this, refused)) return;
  // A refused field saves what the port held; the guard took the rest as numbers and addresses.
  FPort->SetDeviceIdText(FFields.Text(EditDeviceId));
  FPort->UseDeviceId = CheckDeviceId->isChecked() ? 1 : 0;
  // A copy of the record: the setters below change the copy, and SetTcpIp hands it to the port in
  // one step.
  TPortTcpIpConf conf = FPort->GetTcpIp();
  TcpIpConfSetIP(conf, FFields.Text(MaskEditIPAddress));
  // As in the device dialog, the range is that of the stored type, so a held count above 32
  // survives a refused field.
  if (const auto bits = FieldNumber(AnsiToQString(FFields.Text(EditNetMask)), 0, 255))
    TcpIpConfSetMaskBits(conf, static_cast<uint8_t>(*bits));
  if (const auto port = FieldNumber(AnsiToQString(FFields.Text(EditPort)), 0, 65535))
    TcpIpConfSetPort(conf, static_cast<uint16_t>(*port));
  TcpIpConfSetGateway(conf, FFields.Text(MaskEditIPAddress2));
  FPort->SetTcpIp(conf);
  // isVisibleTo asks whether the frame is shown within the dialog, whether or not the dialog
  // itself is on screen. A port whose frame was hidden keeps its web values, since the frame was
  // not loaded from it.
  if (HttpOptions->isVisibleTo(this)) HttpOptions->SaveToPort(*FPort, FFields);
  setup->SetModified(true);
  accept();
}

}  // namespace qor
