/*
 * Builds and runs the dialog that edits the Communication section of the shared application
 * settings, and hands single values of that section to callers as numbers. Each time the program
 * shows the dialog, the settings file is read again, its values go into the widgets, and rules
 * then grey or preset fields to suit the USB, network and protocol choices. Those rules read the
 * check boxes and radio buttons, so they have to run after loading. Edits stay in the widgets
 * until Button1Click, which has the field guard report refused entries before it changes the
 * settings in memory, saves them and calls the restart callback.
 */
#include "editor/dialogs/iec_settings_dialog.h"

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
#include <vector>

#include "comm/iec_channels.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

// The texts are also the lookup keys: LoadFields searches for the stored rate as decimal text, and
// Button1Click parses the selected text back into a number, so each entry must be a plain whole
// number.
constexpr const char* kBaudRates[] = {"200",    "300",    "600",    "1200",  "2400",   "4800",
                                      "9600",   "19200",  "38400",  "57600", "115200", "230400",
                                      "460800", "500000", "576000", "921600"};
// The link addresses its station with one link octet; the delay, the ASDU address and the TCP
// port each fit a word.
constexpr long long kHighestLinkAddress = 0xFF;
constexpr long long kHighestWord = 0xFFFF;

QLineEdit* NamedEdit(const char* Name, QWidget* Parent) {
  auto* edit = new QLineEdit(Parent);
  edit->setObjectName(QString::fromLatin1(Name));
  return edit;
}

// A titled box of radio buttons, their ids their positions.
QButtonGroup* RadioGroup(const char* Name, const QString& Title, const QStringList& Items,
                         QWidget* Parent, QGroupBox*& Box) {
  // Parent owns the box, and the box owns the group, the layout and the buttons. The caller gets
  // the box back through the reference so that it can place it in a layout of its own.
  Box = new QGroupBox(Title, Parent);
  Box->setObjectName(QString::fromLatin1(Name));
  auto* group = new QButtonGroup(Box);
  group->setObjectName(QString::fromLatin1(Name));
  auto* layout = new QVBoxLayout(Box);
  for (int i = 0; i < Items.size(); ++i) {
    auto* button = new QRadioButton(Items[i], Box);
    group->addButton(button, i);
    layout->addWidget(button);
  }
  return group;
}

// The item whose text is Text, or none.
void SelectByText(QButtonGroup* Group, const std::string& Text) {
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
  // buttons are set. Without that, a text matching no item would leave the previous choice
  // standing. The match is exact: "Even" selects its button, "even" selects none.
  Group->setExclusive(false);
  for (QAbstractButton* button : Group->buttons())
    button->setChecked(QStringToAnsi(button->text()) == Text);
  Group->setExclusive(true);
}

std::string SelectedText(const QButtonGroup* Group) {
  // With nothing checked the first item's text is returned, so the group needs a button with id 0,
  // which RadioGroup gives to its first item. A caller that must tell "nothing selected" apart has
  // to test checkedButton() itself.
  const QAbstractButton* button = Group->checkedButton();
  if (button == nullptr) button = Group->button(0);
  return QStringToAnsi(button->text());
}

void SetGrey(QWidget* Edit, bool Grey) {
  Edit->setEnabled(!Grey);
  TForm::UpdateEditColor(Edit);
}

}  // namespace

// Reads the settings as they stand in memory and does not load the file. The port number is
// returned even when the serial link is switched off. A kind without a case, such as 8 or 9, gives
// 0, which a caller can't tell from a stored 0.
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

// Creates the widgets, registers the field checks and connects the signals, but loads no values;
// that waits for showEvent.
TKXBonlyForm::TKXBonlyForm(TRestartLink RestartLink, QWidget* Parent)
    : QDialog(Parent), FRestartLink(std::move(RestartLink)) {
  setObjectName(QStringLiteral("KXBonlyForm"));
  setWindowTitle(QStringLiteral("IEC 60870 Communication"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);

  auto* line = new QGridLayout;
  int row = 0;
  // Captures the row counter by reference, so the order of the calls is the order of the rows:
  // caption in column 0, field in column 1.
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
  // The line settings' groups stand beside the fields, so that the dialog fits a laptop's screen
  // at a large font.
  auto* top = new QHBoxLayout;
  top->addLayout(line);
  layout->addLayout(top);

  auto* groups = new QVBoxLayout;
  // Reused for both groups: each RadioGroup call overwrites it, so a box must be added to the
  // layout before the next call.
  QGroupBox* box = nullptr;
  RadioGroup1 = RadioGroup("RadioGroup1", QStringLiteral("Parity"),
                           {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")},
                           this, box);
  groups->addWidget(box);
  RadioGroup2 = RadioGroup("RadioGroup2", QStringLiteral("Flow control"),
                           {QStringLiteral("None"), QStringLiteral("RTS/CTS")}, this, box);
  groups->addWidget(box);
  groups->addStretch(1);
  top->addLayout(groups);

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
  RadioButton_IEC101 = new QRadioButton(QStringLiteral("101"), network);
  RadioButton_IEC101->setObjectName(QStringLiteral("RadioButton_IEC101"));
  // Gives the pair a choice to start from, since LoadFields checks a button just for a stored 101
  // or 104. Both buttons share the same parent, which makes them exclude each other without a
  // button group.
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
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  // Comes after the last widget is in place, because the size hint is computed from the finished
  // layout.
  setFixedSize(sizeHint());

  // An empty port is no serial link.
  FFields.Add(Edit1, "Port", [](const std::string& Text) {
    // An empty text is passed before the number check would see it; anything else must be a whole
    // number from 1 to cIecChannelCount.
    return Text.empty() ? std::string() : checks::WholeNumber(1, cIecChannelCount)(Text);
  });
  FFields.Add(Edit2, "Communication delay", checks::WholeNumber(0, kHighestWord));
  FFields.Add(Edit3, "Link address", checks::WholeNumber(0, kHighestLinkAddress));
  FFields.Add(Edit4, "ASDU address", checks::WholeNumber(0, kHighestWord));
  // Both address lengths are counts of octets: one or two for the ASDU address, one to three for
  // the object address.
  FFields.Add(Edit5, "ASDU address length", checks::WholeNumber(1, 2));
  FFields.Add(Edit6, "Object address length", checks::WholeNumber(1, 3));
  FFields.Add(Edit_RemoteIP, "IP", checks::Address);
  FFields.Add(Edit_RemotePort, "TCP port", checks::WholeNumber(1, kHighestWord));

  // The rules hang on clicked, which setChecked does not emit. LoadFields can therefore set the
  // boxes one by one without a rule running on half-loaded fields; FormShow applies the rules once
  // afterwards.
  connect(checkKXFUSBInterface, &QCheckBox::clicked, this, [this] { ApplyUsbRule(); });
  connect(CheckBox_UseNetwork, &QCheckBox::clicked, this, [this] { ApplyNetworkRule(); });
  connect(RadioButton_IEC101, &QRadioButton::clicked, this, [this] { ApplyProtocolRule(); });
  connect(RadioButton_IEC104, &QRadioButton::clicked, this, [this] { ApplyProtocolRule(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. Loading on those would overwrite what the user has typed.
void TKXBonlyForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (!Event->spontaneous()) FormShow();
}

void TKXBonlyForm::FormShow() {
  LoadFields();
  ApplyUsbRule();
  ApplyNetworkRule();
}

// LoadIni refreshes the shared settings object, not a copy, so opening the dialog also replaces
// the values other code reads from memory. A switched-off serial link appears as an empty port,
// whatever number is stored.
void TKXBonlyForm::LoadFields() {
  TSettings& settings = AppSettings();
  settings.LoadIni();
  const TQorCommunicationIni& c = settings.Communication;
  Edit1->setText(c.UseSerial ? QString::number(c.PortNumber) : QString());
  CheckBox_UseNetwork->setChecked(c.UseNetwork);
  Edit_RemoteIP->setText(AnsiToQString(c.NetworkIP));
  Edit_RemotePort->setText(QString::number(c.NetworkPort));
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
  // findText returns -1 for a rate not in the list, which clears the selection. A stored 14400,
  // for instance, shows an empty box, and Button1Click then leaves BaudRate alone.
  ComboBox1->setCurrentIndex(ComboBox1->findText(QString::number(c.BaudRate)));
  if (!CheckBox_UseNetwork->isEnabled()) CheckBox_UseNetwork->setChecked(false);
  // What the file holds is kept as it is until the user changes it.
  FFields.Loaded();
}

// Disables the baud rate and the delay but keeps their contents, so unticking the box brings the
// same values back into use.
void TKXBonlyForm::ApplyUsbRule() {
  const bool usb = checkKXFUSBInterface->isChecked();
  ComboBox1->setEnabled(!usb);
  Edit2->setEnabled(!usb);
}

// Serial port and network fields are editable in turn, never together. Greying the port does not
// clear its text, and Button1Click derives UseSerial from that text, not from the network box.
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

// IEC 104 runs without the link layer of 101 and fixes both address lengths, so these three fields
// are locked for it. The ASDU address stays editable in either protocol.
void TKXBonlyForm::ApplyAddressRule() {
  const bool grey = CheckBox_UseNetwork->isChecked() && RadioButton_IEC104->isChecked();
  for (QLineEdit* edit : {Edit3, Edit5, Edit6}) SetGrey(edit, grey);
}

// Presets the fields for the chosen network protocol. 101 gives lengths 2 and 2 and leaves the
// link address as it is; 104 gives link address 1 and lengths 2 and 3. With the network off no
// text changes, so earlier presets stay in the fields and are not undone.
void TKXBonlyForm::ApplyProtocolRule() {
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
  std::vector<std::string> refused;
  FFields.Report("Communication", "settings file", refused);
  if (!ConfirmRefusedFields(this, refused)) return false;
  // A refused field saves what the file held; so do a list and a group with nothing selected
  // (a rate or parity the dialog does not offer).
  TQorCommunicationIni& c = AppSettings().Communication;
  // Text that does not parse as a number leaves the target at its present value instead of setting
  // it to 0.
  auto number = [this](QLineEdit* Edit, int32_t& Target) {
    if (const std::optional<int32_t> value = TryStrToInt(FFields.Text(Edit))) Target = *value;
  };
  const std::string port = FFields.Text(Edit1);
  // Port "3" sets UseSerial and stores 3; an empty port clears UseSerial and keeps the old
  // PortNumber.
  c.UseSerial = !port.empty();
  if (c.UseSerial) number(Edit1, c.PortNumber);
  c.UseNetwork = CheckBox_UseNetwork->isChecked();
  c.NetworkIP = FFields.Text(Edit_RemoteIP);
  number(Edit_RemotePort, c.NetworkPort);
  c.NetworkIEC = RadioButton_IEC104->isChecked() ? 104 : 101;
  // The test matters because SelectedText falls back to the first item: without it, a stored
  // parity the dialog does not offer would be saved as "None".
  if (RadioGroup1->checkedButton() != nullptr) c.Parity = SelectedText(RadioGroup1);
  if (RadioGroup2->checkedButton() != nullptr) c.FlowControl = SelectedText(RadioGroup2);
  number(Edit2, c.CommunicationDelay);
  number(Edit3, c.LinkAddress);
  number(Edit4, c.ASDUAddress);
  number(Edit5, c.ASDUAddressLength);
  number(Edit6, c.ObjectAddressLength);
  c.KXFUSBInterface = checkKXFUSBInterface->isChecked();
  if (ComboBox1->currentIndex() >= 0) {
    if (const std::optional<int32_t> rate = TryStrToInt(QStringToAnsi(ComboBox1->currentText())))
      c.BaudRate = *rate;
  }
  // A write that failed is no save: the dialog stays open.
  const bool saved = AppSettings().SaveIni();
  if (saved) {
    close();
  } else {
    Fail("Configuration Writing Failed");
  }
  // Runs after a failed write too. The settings in memory already hold the new values by then, so
  // the link restarts with them while the dialog stays open. The callback may be empty, and
  // calling an empty std::function would throw.
  if (FRestartLink) FRestartLink();
  return saved;
}

// Nothing needs undoing: the edits live in the widgets alone, and the next show loads the file
// again.
void TKXBonlyForm::Button2Click() {
  close();
}

}  // namespace qor
