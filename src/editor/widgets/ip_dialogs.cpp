/*
 * Builds the dialogs that edit IP addresses, net masks and ports, and the frame of web-server
 * options that one of them embeds. The Wire functions attach live checks that mark or correct a
 * field while one types. Each dialog copies the stored settings into its fields when it is shown,
 * and its OK handler checks address, mask and port before the first store, so that a refusal
 * leaves the settings as they were. The handlers are connected before the fields are loaded, since
 * loading relies on them to correct stored values out of range.
 */
#include "editor/widgets/ip_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <arpa/inet.h>

#include <fmt/format.h>

#include "editor/document/editor_document.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "editor/widgets/field_guard.h"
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

void ShowIllegalAddress(TEditorDocument& Document) {
  Document.MessageBox("Illegal IP Address!", "Error", mb::MB_OK | mb::MB_ICONERROR);
}

void ShowConversionError(TEditorDocument& Document, const QString& Text) {
  Document.MessageBox(
      fmt::format("'{}' is not a valid integer value", QStringToAnsi(Text.trimmed())), "Error",
      mb::MB_OK | mb::MB_ICONERROR);
}

QHBoxLayout* ButtonRow(QPushButton* OK, QPushButton* Cancel) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(OK);
  row->addWidget(Cancel);
  return row;
}

void SetUpMaskControls(QWidget* Parent, QLineEdit*& Edit, QSpinBox*& UpDown, QLabel*& Label) {
  Edit = Named(new QLineEdit(QStringLiteral("24"), Parent), "EditNetMask");
  UpDown = Named(new QSpinBox(Parent), "UpDownNetMask");
  UpDown->setRange(0, 32);
  UpDown->setValue(24);
  Label = Named(new QLabel(QStringLiteral("255.255.255.0"), Parent), "LabelMaskText");
  // As wide as the widest mask from the start: the dialog keeps its width while one types.
  Label->setMinimumWidth(Label->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")));
  WireMaskEdit(Edit, UpDown, Label);
}

QHBoxLayout* MaskRow(QLineEdit* Edit, QSpinBox* UpDown, QLabel* Label) {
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

// For 20 bits the shift gives 0x00000FFF and its complement 0xFFFFF000, shown as 255.255.240.0.
// Counts below 0 and from 32 up need cases of their own, since C++ leaves a shift by a negative
// amount or by the full width undefined.
QString MaskBitsText(int Bits) {
  const uint32_t mask = Bits <= 0 ? 0u : (Bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> Bits));
  return QStringLiteral("%1.%2.%3.%4")
      .arg(mask >> 24)
      .arg((mask >> 16) & 0xFF)
      .arg((mask >> 8) & 0xFF)
      .arg(mask & 0xFF);
}

// Both bounds are inclusive. The number is parsed with 64 bits and compared before it is narrowed,
// so "70000" with a High of 65535 gives nullopt, not the 4464 that a caller's cast to uint16_t
// would make of it. Empty text gives nullopt as well.
std::optional<int> FieldNumber(const QString& Text, int Low, int High) {
  bool ok = false;
  const qlonglong value = Text.trimmed().toLongLong(&ok);
  if (!ok || value < Low || value > High) return std::nullopt;
  return static_cast<int>(value);
}

// Marks the field and leaves its text alone, unlike the wiring of port and mask. The direct call
// at the end gives the start text its mark. Edit is also the context of the connection, so the
// lambda cannot run after the widget is gone.
void WireAddressEdit(QLineEdit* Edit) {
  auto check = [Edit] { TForm::SetEditValid(Edit, !NormalizeAddress(Edit->text()).isEmpty()); };
  QObject::connect(Edit, &QLineEdit::textChanged, Edit, check);
  check();
}

// Corrects the text while one types, into the range 1 to 65534: "0", letters and an empty field
// become "1", and "70000" becomes "65534". The start text is not checked, because nothing calls
// clamp before the first change.
void WirePortEdit(QLineEdit* Edit) {
  auto clamp = [Edit] {
    bool ok = false;
    const qlonglong value = Edit->text().trimmed().toLongLong(&ok);
    QString text = Edit->text();
    if (!ok || value <= 0) {
      text = QStringLiteral("1");
    } else if (value > 65534) {
      text = QStringLiteral("65534");
    }
    // Setting the text fires textChanged and runs clamp again; that second pass finds a number in
    // range and changes nothing. A text such as " 80" is valid after trimming and stays as typed.
    if (text != Edit->text()) Edit->setText(text);
  };
  QObject::connect(Edit, &QLineEdit::textChanged, Edit, clamp);
  QObject::connect(Edit, &QLineEdit::editingFinished, Edit, clamp);
}

// Keeps the edit, the up-down and the mask text on one number, whichever input changes. The
// handlers trigger each other, which ends because setValue stays silent for an unchanged value and
// the edit is rewritten only when its number differs. Typing "16" moves the up-down to 16, whose
// handler finds the edit already right and shows 255.255.0.0.
void WireMaskEdit(QLineEdit* Edit, QSpinBox* UpDown, QLabel* MaskLabel) {
  auto fromEdit = [Edit, UpDown, MaskLabel] {
    bool ok = false;
    const qlonglong value = Edit->text().trimmed().toLongLong(&ok);
    // The narrowing can lose bits, so the range test below uses the wide value: 4294967312 narrows
    // to 16, but it is above 32 and ends as 24.
    int bits = static_cast<int>(value);
    if (!ok) {
      bits = 0;
    } else if (value < 0 || value > 32) {
      bits = 24;
    }
    UpDown->setValue(bits);
    MaskLabel->setText(MaskBitsText(bits));
    // A refused text shows the number the up-down took, as its buddy does.
    if (!ok || bits != value) Edit->setText(QString::number(bits));
  };
  QObject::connect(Edit, &QLineEdit::textChanged, Edit, fromEdit);
  QObject::connect(Edit, &QLineEdit::editingFinished, Edit, fromEdit);
  QObject::connect(UpDown, &QSpinBox::valueChanged, Edit, [Edit, MaskLabel](int Value) {
    if (Edit->text().trimmed() != QString::number(Value)) Edit->setText(QString::number(Value));
    MaskLabel->setText(MaskBitsText(Value));
  });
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
  EditPassword->setEchoMode(QLineEdit::Password);
  EditWebSocketPort = Named(new QLineEdit(this), "EditWebSocketPort");
  form->addRow(QStringLiteral("User:"), EditUser);
  form->addRow(QStringLiteral("Password:"), EditPassword);
  form->addRow(QStringLiteral("WebSocket Port:"), EditWebSocketPort);
  layout->addLayout(form);
  FPortMarking = QObject::connect(EditWebSocketPort, &QLineEdit::textChanged, this, [this] {
    TFrame::SetControlValid(EditWebSocketPort,
                            IsValidPort(QStringToAnsi(EditWebSocketPort->text())));
  });
}

// The frame's own port marking is cut first, so that it does not run beside the check that the
// guard gets for the same field. Afterwards the SaveToPort overload that takes the guard reads its
// texts.
void TFrame_HTTP_Options::Guard(TFieldGuard& Fields) {
  QObject::disconnect(FPortMarking);
  // The XML file carries user and password in CDATA sections, which take any text.
  Fields.Add(EditUser, "web user", nullptr);
  Fields.Add(EditPassword, "web password", nullptr, true);
  Fields.Add(EditWebSocketPort, "WebSocket port", checks::WholeNumber(1, 65534));
}

// The plain save runs first for the check boxes, then the guard's texts replace the three values
// it took from the edits. The port is remembered before that, because the plain save may overwrite
// it: with 8080 stored, 9000 in the edit and a guard text that is no number, 8080 comes back.
void TFrame_HTTP_Options::SaveToPort(Port& Prt, const TFieldGuard& Fields) const {
  const uint16_t webSocketPort = Prt.WebSocketPort;
  SaveToPort(Prt);
  Prt.WebUser = Fields.Text(EditUser);
  Prt.WebPassword = Fields.Text(EditPassword);
  const auto port = FieldNumber(AnsiToQString(Fields.Text(EditWebSocketPort)), 0, 65535);
  Prt.WebSocketPort = port ? static_cast<uint16_t>(*port) : webSocketPort;
}

// Any nonzero flag shows as checked, and SaveToPort writes back exactly 1, so another nonzero
// value does not survive the round trip.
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

// A port text that is no number from 0 to 65535 leaves the stored WebSocketPort as it was, without
// a message, while the other values are still written.
void TFrame_HTTP_Options::SaveToPort(Port& Prt) const {
  Prt.ForbidOutputs = CheckForbidOutputs->isChecked() ? 1 : 0;
  Prt.EnableLogging = CheckLogging->isChecked() ? 1 : 0;
  Prt.EnableSyslog = CheckSyslog->isChecked() ? 1 : 0;
  Prt.EnableEvents = CheckEvents->isChecked() ? 1 : 0;
  Prt.EnableGenInfo = CheckGenInfo->isChecked() ? 1 : 0;
  Prt.EnableConfig = CheckConfig->isChecked() ? 1 : 0;
  Prt.WebUser = QStringToAnsi(EditUser->text());
  Prt.WebPassword = QStringToAnsi(EditPassword->text());
  if (const auto port = FieldNumber(EditWebSocketPort->text(), 0, 65535)) {
    Prt.WebSocketPort = static_cast<uint16_t>(*port);
  }
}

// ---------------------------------------------------------------------------------------------
// The device's own Ethernet address

TtcpIpForm::TtcpIpForm(TEditorDocument& Document, QWidget* Parent)
    : QDialog(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("tcpIpForm"));
  setWindowTitle(QStringLiteral("Tcp/Ip Settings"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  // With this constraint the dialog follows its size hint, so it shrinks and grows as showEvent
  // hides and shows fields.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  GroupBox = Named(new QGroupBox(this), "GroupBox");
  auto* grid = new QFormLayout(GroupBox);
  RadioButtonConfiguredAs = Named(new QRadioButton(QStringLiteral("Configured As:"), GroupBox),
                                  "RadioButtonConfiguredAs");
  RadioButtonNotConfigured =
      Named(new QRadioButton(QStringLiteral("Not Used"), GroupBox), "RadioButtonNotConfigured");
  RadioButtonNotConfigured->setChecked(true);
  auto* radios = new QHBoxLayout();
  radios->addWidget(RadioButtonConfiguredAs);
  radios->addWidget(RadioButtonNotConfigured);
  grid->addRow(radios);
  MaskEditIPAddress = Named(new QLineEdit(GroupBox), "MaskEditIPAddress");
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

  // The wiring comes before LoadFields, so that loaded texts pass through the same checks as typed
  // ones.
  WireAddressEdit(MaskEditIPAddress);
  WireAddressEdit(MaskEditGateway);
  WirePortEdit(EditPort);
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

// Each changed text runs through the wired handlers, so a stored port of 0 shows as 1 and a stored
// mask count of 40 as 24. The radios are left to SetConfigured. Without setup data the fields keep
// what they have.
void TtcpIpForm::LoadFields() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  const TGeneralConf& general = setup->GetGeneralConf();
  MaskEditIPAddress->setText(AnsiToQString(general.IpAddress));
  MaskEditGateway->setText(AnsiToQString(general.GetGatewayAddress()));
  EditNetMask->setText(QString::number(general.NetMaskBitCount));
  EditPort->setText(QString::number(general.EthernetPort));
}

// Both radios are set because Qt does not let the checked button of an exclusive pair be unchecked
// directly: for false it is the second call that flips them. UpdateEnabled is called here too,
// since no toggled signal comes when the radio already has the wanted state, as in the constructor
// with false.
void TtcpIpForm::SetConfigured(bool Configured) {
  RadioButtonConfiguredAs->setChecked(Configured);
  RadioButtonNotConfigured->setChecked(!Configured);
  UpdateEnabled();
}

void TtcpIpForm::UpdateEnabled() {
  const bool on = RadioButtonConfiguredAs->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{MaskEditIPAddress, LabelMask, EditNetMask, UpDownNetMask,
                                       LabelMaskText, LabelPort, EditPort}) {
    w->setEnabled(on);
  }
}

// Reads the setup data anew at each showing. Generation 6 gets the gateway in place of the port
// and the Not Used choice; missing setup data is treated like the other generations.
void TtcpIpForm::showEvent(QShowEvent* Event) {
  // Has to be read before SetConfigured below changes the radios: it holds the choice from before
  // this showing, which ButtonCancelClick puts back.
  FWasNotUsed = RadioButtonNotConfigured->isChecked();
  TKXSetupData* setup = FDocument.GetSetupData();
  const bool gen6 = setup != nullptr && setup->GetModelGeneration() == 6;
  GroupBox->setTitle(gen6 ? QStringLiteral("Ethernet IP Address Configuration")
                          : QStringLiteral("IEC 104 Ethernet IP Address Configuration"));
  RadioButtonNotConfigured->setVisible(!gen6);
  LabelPort->setVisible(!gen6);
  EditPort->setVisible(!gen6);
  LabelGateway->setVisible(gen6);
  MaskEditGateway->setVisible(gen6);
  if (setup != nullptr) SetConfigured(setup->GetGeneralConf().IsIpConfigured());
  LoadFields();
  QDialog::showEvent(Event);
}

// The address has to be valid even when Not Used is chosen. The port is parsed and stored also
// where showEvent has hidden its field, which then contributes the text that LoadFields gave it.
void TtcpIpForm::ButtonOKClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr) return;
  if (!IsValidAddressText(MaskEditIPAddress->text())) {
    ShowIllegalAddress(FDocument);
    return;
  }
  // Every number first: a failure stores nothing and keeps the typing.
  const auto bits = FieldNumber(EditNetMask->text(), 0, 255);
  if (!bits) return ShowConversionError(FDocument, EditNetMask->text());
  const auto port = FieldNumber(EditPort->text(), 0, 65535);
  if (!port) return ShowConversionError(FDocument, EditPort->text());
  TGeneralConf& general = setup->GetGeneralConf();
  const bool configured = RadioButtonConfiguredAs->isChecked();
  general.SetIpConfigured(configured);
  general.IpAddress =
      configured ? QStringToAnsi(NoBlanks(MaskEditIPAddress->text())) : std::string("0.0.0.0");
  general.SetGatewayAddress(QStringToAnsi(NoBlanks(MaskEditGateway->text())));
  // The bounds given to FieldNumber above, 255 and 65535, are the largest values of these two
  // types, so neither cast can cut a number.
  general.NetMaskBitCount = static_cast<uint8_t>(*bits);
  general.EthernetPort = static_cast<uint16_t>(*port);
  accept();
  setup->SetModified(true);
}

// The same dialog object can be shown again, so the typed texts are replaced from the setup data
// and the radios go back too.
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
  layout->setSizeConstraint(QLayout::SetFixedSize);
  GroupBox = Named(new QGroupBox(this), "GroupBox");
  auto* grid = new QFormLayout(GroupBox);
  // Several labels start without text because their wording depends on the protocol of the port;
  // showEvent fills them in.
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

  WireAddressEdit(MaskEditIPAddress);
  WireAddressEdit(MaskEditIPAddress2);
  WirePortEdit(EditPort);
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// FPort has to be set before the dialog is shown. Without it or the setup data, fields and labels
// keep their former contents.
void TTcpIpForm2Form::showEvent(QShowEvent* Event) {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (FPort != nullptr && setup != nullptr) {
    const TPortTcpIpConf& conf = FPort->GetTcpIp();
    MaskEditIPAddress->setText(AnsiToQString(TcpIpConfGetIP(conf)));
    MaskEditIPAddress2->setText(AnsiToQString(TcpIpConfGetGateway(conf)));
    // The up-down clamps to its range of 0 to 32 and the edit takes over the clamped number, so a
    // stored 40 shows as 32. The edit is set by hand too, because an unchanged up-down sends no
    // signal.
    UpDownNetMask->setValue(TcpIpConfGetMaskBits(conf));
    EditNetMask->setText(QString::number(UpDownNetMask->value()));
    EditPort->setText(QString::number(TcpIpConfGetPort(conf)));
    EditDeviceId->setText(QString::number(FPort->DeviceId));
    CheckDeviceId->setChecked(FPort->UseDeviceId != 0);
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
    LabelRfc1006->setText(client61850 ? QStringLiteral("Port (RFC 1006): ") : QString());
    EditRfc1006->setVisible(client61850);
    GroupBoxGPRS->setVisible(protocol == prIec60870Up || protocol == prIec60870Down);
    const int type = setup->GetProductType();
    // The web options need both the web-server protocol and one of these four product types. They
    // are loaded only when shown.
    const bool web = protocol == prWebServer && (type == 1 || type == 2 || type == 3 || type == 7);
    HttpOptions->setVisible(web);
    if (web) HttpOptions->LoadFromPort(*FPort);
  }
  TTcpIpForm2::showEvent(Event);
}

void TTcpIpForm2Form::ButtonOKClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (FPort == nullptr || setup == nullptr) return;
  if (!IsValidAddressText(MaskEditIPAddress->text()) ||
      !IsValidAddressText(MaskEditIPAddress2->text())) {
    ShowIllegalAddress(FDocument);
    return;
  }
  // Every number first: a failure stores nothing and keeps the typing.
  const auto bits = FieldNumber(EditNetMask->text(), 0, 255);
  if (!bits) return ShowConversionError(FDocument, EditNetMask->text());
  const auto port = FieldNumber(EditPort->text(), 0, 65535);
  if (!port) return ShowConversionError(FDocument, EditPort->text());
  FPort->SetDeviceIdText(QStringToAnsi(EditDeviceId->text()));
  FPort->UseDeviceId = CheckDeviceId->isChecked() ? 1 : 0;
  // Works on a copy, so the parts of the record that the dialog does not show keep their values,
  // and SetTcpIp receives the finished result.
  TPortTcpIpConf conf = FPort->GetTcpIp();
  TcpIpConfSetIP(conf, QStringToAnsi(MaskEditIPAddress->text()));
  TcpIpConfSetMaskBits(conf, static_cast<uint8_t>(*bits));
  TcpIpConfSetPort(conf, static_cast<uint16_t>(*port));
  TcpIpConfSetGateway(conf, QStringToAnsi(MaskEditIPAddress2->text()));
  FPort->SetTcpIp(conf);
  // isVisibleTo tells whether showEvent hid the frame, whatever the state of the dialog itself. A
  // hidden frame was not loaded from this port, so saving it would write defaults or another
  // port's options over this one's.
  if (HttpOptions->isVisibleTo(this)) HttpOptions->SaveToPort(*FPort);
  setup->SetModified(true);
  accept();
}

}  // namespace qor
