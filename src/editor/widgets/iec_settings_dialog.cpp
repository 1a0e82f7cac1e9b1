/*
 * Edits the settings of an IEC 60870 link, serial or over a network, and hands them to the rest of
 * the program by kind. Each show reloads the settings file into the fields and then applies the
 * rules that grey out or preset fields depending on the USB, network and protocol choices. Clicks
 * on those choices run the same rules again. The OK button parses the fields into a local copy,
 * moves that copy into the shared application settings only when every check has passed, writes
 * the file and calls the restart callback. Cancel just closes, since the fields are held in the
 * widgets alone until OK.
 */
#include "editor/widgets/iec_settings_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstdint>
#include <optional>
#include <string>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

// The saved rate is found in this list by its exact text. A rate that is not listed, such as
// 14400, leaves the box with no selection, and OK then refuses the form until one is picked.
constexpr const char* kBaudRates[] = {"200",    "300",    "600",    "1200",  "2400",   "4800",
                                      "9600",   "19200",  "38400",  "57600", "115200", "230400",
                                      "460800", "500000", "576000", "921600"};
// A larger number still fits the 32-bit value it is parsed into, so it needs its own check: 70000
// would otherwise turn into 70000 - 65536 = 4464.
constexpr int32_t kHighestTcpPort = 65535;

// A whole number >= 0, or nothing.
std::optional<int32_t> OptionalWholeNumber(const QString& Text) {
  // Zero passes, while "-1", an empty field or text that is no number gives nothing, which the
  // caller reports as a wrong field.
  const std::optional<int32_t> value = TryStrToInt(QStringToAnsi(Text));
  if (!value || *value < 0) return std::nullopt;
  return value;
}

// The parent owns the edit, so the pointers kept by the form are never deleted by hand.
QLineEdit* NamedEdit(const char* Name, QWidget* Parent) {
  auto* edit = new QLineEdit(Parent);
  edit->setObjectName(QString::fromLatin1(Name));
  return edit;
}

// A titled box of radio buttons, their ids their positions.
QButtonGroup* RadioGroup(const char* Name, const QString& Title, const QStringList& Items,
                         QWidget* Parent, QGroupBox*& Box) {
  // Box is handed back for the caller to place in a layout. The group and its buttons are children
  // of the box and end with it.
  Box = new QGroupBox(Title, Parent);
  Box->setObjectName(QString::fromLatin1(Name));
  auto* group = new QButtonGroup(Box);
  group->setObjectName(QString::fromLatin1(Name));
  auto* layout = new QVBoxLayout(Box);
  for (int i = 0; i < Items.size(); ++i) {
    auto* button = new QRadioButton(Items[i], Box);
    // Ids start at 0, and SelectedText relies on that when it falls back to button 0.
    group->addButton(button, i);
    layout->addWidget(button);
  }
  return group;
}

// The item whose text is Text, or none.
void SelectByText(QButtonGroup* Group, const std::string& Text) {
  // An exclusive group does not let its checked button be unchecked, so a text that matches no
  // item could not clear the old choice. With exclusivity off for the loop, such a text leaves
  // nothing selected.
  Group->setExclusive(false);
  for (QAbstractButton* button : Group->buttons())
    button->setChecked(QStringToAnsi(button->text()) == Text);
  Group->setExclusive(true);
}

// With nothing selected the first item is taken.
std::string SelectedText(const QButtonGroup* Group) {
  const QAbstractButton* button = Group->checkedButton();
  // A stored parity that matches no item shows as no selection and is saved as "None", the first
  // item. The group must therefore have at least one button.
  if (button == nullptr) button = Group->button(0);
  return QStringToAnsi(button->text());
}

void SetGrey(QWidget* Edit, bool Grey) {
  // The enabled state changes first, so that the colour update finds the new state.
  Edit->setEnabled(!Grey);
  TForm::UpdateEditColor(Edit);
}

}  // namespace

// Reads the settings held in memory and does not reload the file. Parity and flow control come
// back as numbers, with RTS/CTS as 1 and anything else as 0. An unknown kind also gives 0, which a
// caller cannot tell from a real zero.
int GetCommunicationSetting(int Kind) {
  const TQorCommunicationIni& c = AppSettings().Communication;
  switch (Kind) {
    case csPortNumber:
      return c.PortNumber;
    case csParity:
      return c.GetParityIndex();
    case csFlowControl:
      return c.IsRtsCts() ? 1 : 0;
    case csCommunicationDelay:
      return c.CommunicationDelay;
    case csLinkAddress:
      return c.LinkAddress;
    case csASDUAddress:
      return c.ASDUAddress;
    case csASDUAddressLength:
      return c.ASDUAddressLength;
    case csObjectAddressLength:
      return c.ObjectAddressLength;
    case csBaudRate:
      return c.BaudRate;
    default:
      return 0;
  }
}

TKXBonlyForm::TKXBonlyForm(TRestartLink RestartLink, QWidget* Parent)
    : QDialog(Parent), FRestartLink(std::move(RestartLink)) {
  setObjectName(QStringLiteral("KXBonlyForm"));
  setWindowTitle(QStringLiteral("IEC 60870 Communication"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);

  auto* line = new QGridLayout;
  int row = 0;
  // Captures the row counter by reference, so the order of the calls is the order of the rows on
  // screen.
  auto addRow = [&](const QString& Caption, QWidget* Field) {
    line->addWidget(new QLabel(Caption, this), row, 0);
    line->addWidget(Field, row, 1);
    ++row;
  };
  Edit1 = NamedEdit("Edit1", this);
  addRow(QStringLiteral("Port"), Edit1);
  checkKXFUSBInterface = new QCheckBox(QStringLiteral("KXF"), this);
  checkKXFUSBInterface->setObjectName(QStringLiteral("checkKXFUSBInterface"));
  QFont bold = checkKXFUSBInterface->font();
  bold.setBold(true);
  checkKXFUSBInterface->setFont(bold);
  addRow(QStringLiteral("USB Interface"), checkKXFUSBInterface);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  for (const char* rate : kBaudRates) ComboBox1->addItem(QString::fromLatin1(rate));
  addRow(QStringLiteral("Baud rate"), ComboBox1);
  Edit2 = NamedEdit("Edit2", this);
  addRow(QStringLiteral("Communication delay"), Edit2);
  Edit3 = NamedEdit("Edit3", this);
  addRow(QStringLiteral("Link address"), Edit3);
  Edit4 = NamedEdit("Edit4", this);
  addRow(QStringLiteral("ASDU address"), Edit4);
  Edit5 = NamedEdit("Edit5", this);
  addRow(QStringLiteral("ASDU address length"), Edit5);
  Edit6 = NamedEdit("Edit6", this);
  addRow(QStringLiteral("Object address length"), Edit6);
  layout->addLayout(line);

  auto* groups = new QHBoxLayout;
  // RadioGroup overwrites this pointer on each call, so each box has to be placed before the next
  // group is made.
  QGroupBox* box = nullptr;
  RadioGroup1 = RadioGroup("RadioGroup1", QStringLiteral("Parity"),
                           {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")},
                           this, box);
  groups->addWidget(box);
  RadioGroup2 = RadioGroup("RadioGroup2", QStringLiteral("Flow control"),
                           {QStringLiteral("None"), QStringLiteral("RTS/CTS")}, this, box);
  groups->addWidget(box);
  layout->addLayout(groups);

  auto* network = new QGroupBox(QStringLiteral("Network"), this);
  network->setObjectName(QStringLiteral("GroupBox_Network"));
  auto* net = new QGridLayout(network);
  CheckBox_UseNetwork = new QCheckBox(QStringLiteral("use network"), network);
  CheckBox_UseNetwork->setObjectName(QStringLiteral("CheckBox_UseNetwork"));
  net->addWidget(CheckBox_UseNetwork, 0, 0, 1, 3);
  Edit_RemoteIP = NamedEdit("Edit_RemoteIP", network);
  net->addWidget(new QLabel(QStringLiteral("IP:"), network), 1, 0);
  net->addWidget(Edit_RemoteIP, 1, 1, 1, 2);
  Edit_RemotePort = NamedEdit("Edit_RemotePort", network);
  net->addWidget(new QLabel(QStringLiteral("TCP port:"), network), 2, 0);
  net->addWidget(Edit_RemotePort, 2, 1, 1, 2);
  // The two protocol buttons exclude each other because they share a parent, without a button
  // group. One is checked from the start, so exactly one of them is always on.
  RadioButton_IEC101 = new QRadioButton(QStringLiteral("101"), network);
  RadioButton_IEC101->setObjectName(QStringLiteral("RadioButton_IEC101"));
  RadioButton_IEC101->setChecked(true);
  RadioButton_IEC104 = new QRadioButton(QStringLiteral("104"), network);
  RadioButton_IEC104->setObjectName(QStringLiteral("RadioButton_IEC104"));
  net->addWidget(new QLabel(QStringLiteral("IEC:"), network), 3, 0);
  net->addWidget(RadioButton_IEC101, 3, 1);
  net->addWidget(RadioButton_IEC104, 3, 2);
  layout->addWidget(network);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button1 = new QPushButton(QStringLiteral("OK, Save"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  // Pressing Enter in the form therefore counts as OK.
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  // Taken once all rows are in the layout, as the size hint has to cover them all.
  setFixedSize(sizeHint());

  // The clicked signal fires for the user's clicks but not for setChecked, so filling the fields
  // from the settings triggers no rule. FormShow has to run the rules itself for that reason.
  connect(checkKXFUSBInterface, &QCheckBox::clicked, this, [this] { ApplyUsbRule(); });
  connect(CheckBox_UseNetwork, &QCheckBox::clicked, this, [this] { ApplyNetworkRule(); });
  connect(RadioButton_IEC101, &QRadioButton::clicked, this, [this] { ApplyProtocolRule(); });
  connect(RadioButton_IEC104, &QRadioButton::clicked, this, [this] { ApplyProtocolRule(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TKXBonlyForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Reloading then would throw away what the user has typed.
  if (!Event->spontaneous()) FormShow();
}

void TKXBonlyForm::FormShow() {
  // The fields come first, because the rules read the check boxes and radio buttons that loading
  // sets.
  LoadFields();
  ApplyUsbRule();
  ApplyNetworkRule();
}

void TKXBonlyForm::LoadFields() {
  TSettings& settings = AppSettings();
  settings.LoadIni();
  const TQorCommunicationIni& c = settings.Communication;
  // An empty port field stands for serial use being off. Button1Click reads it back the same way
  // and keeps the stored port number.
  Edit1->setText(c.UseSerial ? QString::number(c.PortNumber) : QString());
  CheckBox_UseNetwork->setChecked(c.UseNetwork);
  Edit_RemoteIP->setText(AnsiToQString(c.NetworkIP));
  Edit_RemotePort->setText(QString::number(c.NetworkPort));
  // Any other stored protocol number leaves the current selection as it is.
  if (c.NetworkIEC == 101) RadioButton_IEC101->setChecked(true);
  if (c.NetworkIEC == 104) RadioButton_IEC104->setChecked(true);
  SelectByText(RadioGroup1, c.Parity);
  SelectByText(RadioGroup2, c.FlowControl);
  Edit2->setText(QString::number(c.CommunicationDelay));
  Edit3->setText(QString::number(c.LinkAddress));
  Edit4->setText(QString::number(c.ASDUAddress));
  Edit5->setText(QString::number(c.ASDUAddressLength));
  Edit6->setText(QString::number(c.ObjectAddressLength));
  checkKXFUSBInterface->setChecked(c.KXFUSBInterface);
  ComboBox1->setCurrentIndex(ComboBox1->findText(QString::number(c.BaudRate)));
  if (!CheckBox_UseNetwork->isEnabled()) CheckBox_UseNetwork->setChecked(false);
}

// With the USB interface on, baud rate and delay are locked but keep their values, and OK still
// checks and saves them.
void TKXBonlyForm::ApplyUsbRule() {
  const bool usb = checkKXFUSBInterface->isChecked();
  ComboBox1->setEnabled(!usb);
  Edit2->setEnabled(!usb);
}

// Serial port and network fields exclude each other: one side is grey while the other can be
// edited. The protocol rule runs at the end because its presets apply only while the network is
// on.
void TKXBonlyForm::ApplyNetworkRule() {
  const bool network = CheckBox_UseNetwork->isChecked();
  SetGrey(Edit1, network);
  SetGrey(Edit_RemoteIP, !network);
  SetGrey(Edit_RemotePort, !network);
  RadioButton_IEC101->setEnabled(network);
  RadioButton_IEC104->setEnabled(network);
  ApplyAddressRule();
  ApplyProtocolRule();
}

void TKXBonlyForm::ApplyAddressRule() {
  // These three fields, link address, ASDU address length and object address length, are locked
  // only for 104 over the network. The ASDU address stays editable in every mode.
  const bool grey = CheckBox_UseNetwork->isChecked() && RadioButton_IEC104->isChecked();
  for (QLineEdit* edit : {Edit3, Edit5, Edit6}) SetGrey(edit, grey);
}

void TKXBonlyForm::ApplyProtocolRule() {
  // Presets for network use: 101 gets lengths 2 and 2, while 104 gets link address 1 and lengths 2
  // and 3. They replace what the fields held, also on each show with the network on. Turning the
  // network off does not bring the earlier numbers back.
  if (CheckBox_UseNetwork->isChecked()) {
    Edit5->setText(QStringLiteral("2"));
    if (RadioButton_IEC101->isChecked()) Edit6->setText(QStringLiteral("2"));
    if (RadioButton_IEC104->isChecked()) {
      Edit3->setText(QStringLiteral("1"));
      Edit6->setText(QStringLiteral("3"));
    }
  }
  ApplyAddressRule();
}

void TKXBonlyForm::Fail(const char* Text) {
  ShowMessageBox(this, Text, "Error", mb::MB_OK | mb::MB_ICONERROR);
}

bool TKXBonlyForm::Button1Click() {
  // Every field is checked before any is taken: a refused form leaves the settings, and the
  // link restarted from them, as they were.
  TQorCommunicationIni& c = AppSettings().Communication;
  // The port number starts from the current setting, so an empty port field carries it over
  // unchanged. The other numbers are all filled by the checks below before they are used.
  struct TTaken {
    int32_t PortNumber;
    bool UseSerial;
    int32_t NetworkPort, CommunicationDelay, LinkAddress, ASDUAddress, ASDUAddressLength,
        ObjectAddressLength, BaudRate;
  } taken{c.PortNumber, false, 0, 0, 0, 0, 0, 0, 0};
  const char* failure = nullptr;
  // Once a check has failed, later calls do nothing, so the message names the first wrong field in
  // the order of the calls.
  auto number = [&failure](QLineEdit* Edit, int32_t& Target, const char* Message) {
    if (failure != nullptr) return;
    if (const std::optional<int32_t> value = OptionalWholeNumber(Edit->text())) {
      Target = *value;
    } else {
      failure = Message;
    }
  };
  if (!Edit1->text().isEmpty()) {
    number(Edit1, taken.PortNumber, "Wrong port number!");
    taken.UseSerial = failure == nullptr;
    if (failure != nullptr) Edit1->setFocus();
  }
  number(Edit_RemotePort, taken.NetworkPort, "Wrong network port number!");
  // The link would connect to the port's 16-bit remainder.
  if (failure == nullptr && taken.NetworkPort > kHighestTcpPort)
    failure = "Wrong network port number!";
  number(Edit2, taken.CommunicationDelay, "Wrong communication delay!");
  number(Edit3, taken.LinkAddress, "Wrong link address!");
  number(Edit4, taken.ASDUAddress, "Wrong ASDU address!");
  number(Edit5, taken.ASDUAddressLength, "Wrong ASDU address length!");
  number(Edit6, taken.ObjectAddressLength, "Wrong object address length!");
  if (failure == nullptr) {
    // No selection counts as a wrong rate. With an earlier failure this step is skipped, so that
    // the first message stands.
    const std::optional<int32_t> rate = ComboBox1->currentIndex() < 0
                                            ? std::nullopt
                                            : OptionalWholeNumber(ComboBox1->currentText());
    if (rate) {
      taken.BaudRate = *rate;
    } else {
      failure = "Wrong baudrate!";
    }
  }

  bool saved = false;
  if (failure != nullptr) {
    Fail(failure);
    Fail("Configuration Writing Failed");
  } else {
    c.PortNumber = taken.PortNumber;
    c.UseSerial = taken.UseSerial;
    c.UseNetwork = CheckBox_UseNetwork->isChecked();
    c.NetworkIP = QStringToAnsi(Edit_RemoteIP->text());
    c.NetworkPort = taken.NetworkPort;
    // Anything but a checked 104 is stored as 101, so only these two numbers are ever written from
    // here.
    c.NetworkIEC = RadioButton_IEC104->isChecked() ? 104 : 101;
    c.Parity = SelectedText(RadioGroup1);
    c.FlowControl = SelectedText(RadioGroup2);
    c.CommunicationDelay = taken.CommunicationDelay;
    c.LinkAddress = taken.LinkAddress;
    c.ASDUAddress = taken.ASDUAddress;
    c.ASDUAddressLength = taken.ASDUAddressLength;
    c.ObjectAddressLength = taken.ObjectAddressLength;
    c.KXFUSBInterface = checkKXFUSBInterface->isChecked();
    c.BaudRate = taken.BaudRate;
    // A write that failed is no save: the dialog stays open.
    saved = AppSettings().SaveIni();
    if (saved) {
      close();
    } else {
      Fail("Configuration Writing Failed");
    }
  }
  // Runs on every OK, after the settings have been taken or refused. An empty callback is allowed
  // and skipped.
  if (FRestartLink) FRestartLink();
  return saved;
}

// Leaves the link running without a restart. Typed values stay in the widgets until the next show
// loads over them.
void TKXBonlyForm::Button2Click() {
  close();
}

}  // namespace qor
