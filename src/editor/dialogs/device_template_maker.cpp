/*
 * Builds a device template from the open configuration and saves it as a CSV file in the templates
 * folder. The source is either a device, copied as it is, or an upward IEC 60870 port, turned into
 * the device that the other end of its link would see. Each show refills the two source lists, and
 * the control handlers keep the remembered choice and the visible groups in step with them. A
 * click on Create checks the input, fills a temporary setup, asks before replacing a file and then
 * saves. The remembered pointers are looked up again in the current configuration before use,
 * because the dialog is not modal and the configuration can change while it is open.
 */
#include "editor/dialogs/device_template_maker.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/document/editor_document.h"
#include "editor/helpers/qt_services.h"
#include "formats/csv_columns.h"
#include "formats/csv_format.h"
#include "formats/loader_saver.h"
#include "foundation/constants.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

constexpr int kDefaultIncrement = 10000;
// A file name's bytes at most; the save writes beside the template first, under its name with
// ".XXXXXX" added, and the template's name takes ".csv".
constexpr size_t kFileNameMax = 255;
// The suffix has 11 characters, so 255 - 11 leaves 244 bytes for the name typed by the user.
constexpr size_t kTemplateNameMax = kFileNameMax - std::string_view(".csv.XXXXXX").size();

// Cuts by bytes before the conversion to QString, to keep the list rows short; a shorter name
// passes whole.
QString First20(const std::string& Name) {
  return AnsiToQString(std::string_view(Name).substr(0, 20));
}

// The whole number at the start of the text; 0 for none.
int WholeNumber(const QString& Text) {
  // toInt must accept the entire trimmed text: " 250 " gives 250, while "12a", an empty text or a
  // number beyond the range of int gives 0.
  bool ok = false;
  const int value = Text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

// Creates the controls from top to bottom and connects the signals last, so no handler runs while
// some controls are still null. The lists stay empty here; FormShow fills them.
TForm_TemplateMaker::TForm_TemplateMaker(TEditorDocument& Document, QWidget* Parent)
    : QDialog(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("Form_TemplateMaker"));
  setWindowTitle(QStringLiteral("Create Device Template"));
  setModal(false);
  setMinimumWidth(180);
  auto* layout = new QVBoxLayout(this);
  // Ties the window to the layout's size hint, so it shrinks and grows as UpdateControls hides and
  // shows the group boxes.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto named = [](QWidget* Widget, const char* Name) {
    Widget->setObjectName(QString::fromLatin1(Name));
  };

  auto* from = new QGroupBox(QStringLiteral("Template From"), this);
  named(from, "GroupBox_From");
  auto* fromLayout = new QVBoxLayout(from);
  // The two radio buttons sit in separate panels, and Qt makes radio buttons exclusive by
  // themselves only under one parent. The button group is what lets checking one uncheck the
  // other.
  FSourceGroup = new QButtonGroup(this);
  // Builds one source row of panel, radio button and list. The pointers come in by reference, so
  // the call itself sets the dialog's members.
  auto sourceRow = [&](QWidget*& Panel, const char* PanelName, QRadioButton*& Radio,
                       const char* RadioName, const char* Caption, QComboBox*& Combo,
                       const char* ComboName) {
    Panel = new QWidget(from);
    named(Panel, PanelName);
    auto* row = new QHBoxLayout(Panel);
    row->setContentsMargins(0, 0, 0, 0);
    Radio = new QRadioButton(QString::fromLatin1(Caption), Panel);
    named(Radio, RadioName);
    FSourceGroup->addButton(Radio);
    Combo = new QComboBox(Panel);
    named(Combo, ComboName);
    Combo->setEditable(false);
    row->addWidget(Radio);
    row->addWidget(Combo, 1);
    fromLayout->addWidget(Panel);
  };
  sourceRow(Panel_Device, "Panel_Device", RadioButton_Device, "RadioButton_Device",
            "Device:", ComboBox_Device, "ComboBox_Device");
  sourceRow(Panel_Port, "Panel_Port", RadioButton_Port, "RadioButton_Port", "Port:", ComboBox_Port,
            "ComboBox_Port");
  layout->addWidget(from);

  GroupBox_UpAddr = new QGroupBox(QStringLiteral("Object Up.addr."), this);
  named(GroupBox_UpAddr, "GroupBox_UpAddr");
  auto* upLayout = new QVBoxLayout(GroupBox_UpAddr);
  auto* incrementRow = new QHBoxLayout;
  CheckBox_Increment =
      new QCheckBox(QStringLiteral("Copy down.Addr and Increment by:"), GroupBox_UpAddr);
  named(CheckBox_Increment, "CheckBox_Increment");
  Edit_Increment = new QLineEdit(QString::number(kDefaultIncrement), GroupBox_UpAddr);
  named(Edit_Increment, "Edit_Increment");
  incrementRow->addWidget(CheckBox_Increment);
  incrementRow->addWidget(Edit_Increment);
  upLayout->addLayout(incrementRow);
  auto* prefixRow = new QHBoxLayout;
  prefixRow->addWidget(new QLabel(QStringLiteral("Comment prefix:"), GroupBox_UpAddr));
  Edit_prefix = new QLineEdit(GroupBox_UpAddr);
  named(Edit_prefix, "Edit_prefix");
  prefixRow->addWidget(Edit_prefix);
  upLayout->addLayout(prefixRow);
  layout->addWidget(GroupBox_UpAddr);

  GroupBox_PortCreation = new QGroupBox(QStringLiteral("Port Creation"), this);
  named(GroupBox_PortCreation, "GroupBox_PortCreation");
  auto* creation = new QVBoxLayout(GroupBox_PortCreation);
  RadioButton_NoPort =
      new QRadioButton(QStringLiteral("Do not create port"), GroupBox_PortCreation);
  named(RadioButton_NoPort, "RadioButton_NoPort");
  RadioButton_PortIfNeeded = new QRadioButton(
      QStringLiteral("Create port if no suitable port available"), GroupBox_PortCreation);
  named(RadioButton_PortIfNeeded, "RadioButton_PortIfNeeded");
  RadioButton_CreatePort = new QRadioButton(QStringLiteral("Create port"), GroupBox_PortCreation);
  named(RadioButton_CreatePort, "RadioButton_CreatePort");
  // The preselected choice is the one Button_OKClick saves as csReqPort when neither of the other
  // two is checked.
  RadioButton_PortIfNeeded->setChecked(true);
  for (QRadioButton* r : {RadioButton_NoPort, RadioButton_PortIfNeeded, RadioButton_CreatePort}) {
    creation->addWidget(r);
  }
  layout->addWidget(GroupBox_PortCreation);

  auto* other = new QGroupBox(QStringLiteral("Other"), this);
  named(other, "GroupBox_Other");
  auto* otherLayout = new QVBoxLayout(other);
  CheckBox_Formulas = new QCheckBox(QStringLiteral("Add Formulas (copy all formulas)"), other);
  named(CheckBox_Formulas, "CheckBox_Formulas");
  otherLayout->addWidget(CheckBox_Formulas);
  layout->addWidget(other);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Template Name:"), this));
  Edit_name = new QLineEdit(QStringLiteral("template"), this);
  named(Edit_name, "Edit_name");
  // The check runs when Button_OKClick asks the guard for the reason against this field; an empty
  // reason means the name is accepted.
  FNameGuard.Add(Edit_name, "Template Name",
                 [](const std::string& Text) { return WhyNameRefused(Text); });
  // Nothing was saved: every name is checked.
  // The increment is added to each object's upward address.
  FNameGuard.Add(Edit_Increment, "Increment", checks::WholeNumber(INT32_MIN, INT32_MAX));
  FNameGuard.Loaded(false);
  nameRow->addWidget(Edit_name);
  layout->addLayout(nameRow);

  auto* buttons = new QWidget(this);
  named(buttons, "Panel_Buttons");
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->addStretch(1);
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), buttons);
  named(Button_Cancel, "Button_Cancel");
  Button_OK = new QPushButton(QStringLiteral("Create"), buttons);
  named(Button_OK, "Button_OK");
  Button_OK->setDefault(true);
  buttonRow->addWidget(Button_Cancel);
  buttonRow->addWidget(Button_OK);
  layout->addWidget(buttons);

  connect(Button_Cancel, &QPushButton::clicked, this, [this] { close(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  // clicked comes from the user's action and not from setChecked, so code that checks these
  // buttons itself must call UpdateControls afterwards, as FormShow does.
  connect(RadioButton_Device, &QRadioButton::clicked, this, [this] { UpdateControls(); });
  connect(RadioButton_Port, &QRadioButton::clicked, this, [this] { UpdateControls(); });
  // currentIndexChanged also fires when code changes the list, which is why the fill methods block
  // the list's signals.
  connect(ComboBox_Device, &QComboBox::currentIndexChanged, this, [this] { DeviceListChange(); });
  connect(ComboBox_Port, &QComboBox::currentIndexChanged, this, [this] { PortListChange(); });
  connect(CheckBox_Increment, &QCheckBox::toggled, this, [this] { UpdateControls(); });
}

TForm_TemplateMaker::~TForm_TemplateMaker() = default;

// Call it before the dialog is shown: the pointer preselects a row at the next show and is then
// forgotten. Null withdraws the preset; the result tells whether a device was given.
bool TForm_TemplateMaker::SetDevice(Device* Dev) {
  FPresetDevice = Dev;
  FDevicePreset = Dev != nullptr;
  return FDevicePreset;
}

// Works as SetDevice does, for the port list. When both are preset, each list selects its own row
// but the device is the checked source.
bool TForm_TemplateMaker::SetPort(Port* Prt) {
  FPresetPort = Prt;
  FPortPreset = Prt != nullptr;
  return FPortPreset;
}

// Returns an empty string for a usable name, otherwise the end of a sentence that Button_OKClick
// starts with the field's caption and the name. A name of 244 bytes passes and one of 245 is
// refused.
std::string TForm_TemplateMaker::WhyNameRefused(const std::string& Name) {
  if (Name.empty()) return "is empty";
  if (Name == "." || Name == "..") return "is no file name";
  if (Name.find('/') != std::string::npos) {
    return "holds \"/\", which would put the template outside the templates folder";
  }
  // A std::string can hold a zero byte, but stat takes a C string and would see the name end
  // there.
  if (Name.find('\0') != std::string::npos) return "holds a character no file name holds";
  if (Name.size() > kTemplateNameMax) {
    return fmt::format("is longer than {} characters, the most a template's file name takes",
                       kTemplateNameMax);
  }
  return {};
}

// Refills on every show event, so the lists follow the configuration as it is then.
void TForm_TemplateMaker::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FormShow();
}

// The lists must be filled before the presets are cleared at the end, because the fill methods
// compare each entry with the preset pointers to find the row to select.
void TForm_TemplateMaker::FormShow() {
  Edit_Increment->setFixedWidth(70);
  FillDeviceList();
  FillPortList();
  UpdateControls();
  const bool haveDevices = !FDevices.empty();
  const bool havePorts = !FPorts.empty();
  if (FDevicePreset || FPortPreset) {
    // Qt ignores unchecking the checked button of an exclusive group, so with only a port preset
    // it is the next line that moves the choice, by checking the port button.
    RadioButton_Device->setChecked(FDevicePreset);
    RadioButton_Port->setChecked(FPortPreset && !FDevicePreset);
  } else if (haveDevices || havePorts) {
    // The later call wins: with both kinds present the device button ends up checked, and the port
    // button stays checked only when there are no devices.
    if (havePorts) RadioButton_Port->setChecked(true);
    if (haveDevices) RadioButton_Device->setChecked(true);
  }
  // Needed after the choice above, since setChecked does not reach the clicked handlers and the
  // visible groups depend on the checked source.
  UpdateControls();
  // A preset serves one show; the next show without a new one falls back to the default choice.
  FDevicePreset = false;
  FPortPreset = false;
  FPresetDevice = nullptr;
  FPresetPort = nullptr;
}

// Keeps FDevices parallel to the list's rows, so a row number is also an index into the vector.
// Without a configuration both stay empty and FDevice is null.
void TForm_TemplateMaker::FillDeviceList() {
  // Clearing and the first addItem change the current index, which would run DeviceListChange on
  // half-filled lists. With the signals blocked, FDevice has to be set by hand at the end.
  const QSignalBlocker block(ComboBox_Device);
  ComboBox_Device->clear();
  FDevices.clear();
  FDevice = nullptr;
  TKXSetupData* current = FDocument.GetSetupData();
  if (current == nullptr) return;
  int selected = 0;
  for (int i = 0; i < current->GetDevCount(); ++i) {
    Device* dev = current->Devices().GetItem(i);
    if (dev == FPresetDevice) selected = static_cast<int>(FDevices.size());
    FDevices.push_back(dev);
    // The device's comment goes in last, so a "%1" within it is shown as text and not taken as a
    // place to fill.
    ComboBox_Device->addItem(
        QStringLiteral("Device %1, \"%2\"").arg(i + 1).arg(First20(dev->GetComment())));
  }
  if (!FDevices.empty()) {
    ComboBox_Device->setCurrentIndex(selected);
    FDevice = FDevices[static_cast<size_t>(selected)];
  }
}

// Fills as FillDeviceList does, but rows and port numbers can differ because ports of other
// protocols are left out.
void TForm_TemplateMaker::FillPortList() {
  const QSignalBlocker block(ComboBox_Port);
  ComboBox_Port->clear();
  FPorts.clear();
  FPort = nullptr;
  TKXSetupData* current = FDocument.GetSetupData();
  if (current == nullptr) return;
  int selected = 0;
  for (int i = 0; i < current->GetPrtCount(); ++i) {
    Port* prt = current->Ports().GetItem(i);
    if (prt->GetProtocol() != prIec60870Up) continue;
    // The row is the count of ports listed so far, not i. If the first of three ports is skipped
    // and the third is preset, the row is 1 while its label says "Port 3".
    if (prt == FPresetPort) selected = static_cast<int>(FPorts.size());
    FPorts.push_back(prt);
    ComboBox_Port->addItem(
        QStringLiteral("Port %1, \"%2\"").arg(i + 1).arg(First20(prt->GetComment())));
  }
  if (!FPorts.empty()) {
    ComboBox_Port->setCurrentIndex(selected);
    FPort = FPorts[static_cast<size_t>(selected)];
  }
}

// The index is -1 when nothing is selected, which gives a null FDevice. The controls are updated
// because the port creation group depends on whether the chosen device is on a real port.
void TForm_TemplateMaker::DeviceListChange() {
  const int i = ComboBox_Device->currentIndex();
  FDevice =
      i >= 0 && i < static_cast<int>(FDevices.size()) ? FDevices[static_cast<size_t>(i)] : nullptr;
  UpdateControls();
}

void TForm_TemplateMaker::PortListChange() {
  const int i = ComboBox_Port->currentIndex();
  FPort = i >= 0 && i < static_cast<int>(FPorts.size()) ? FPorts[static_cast<size_t>(i)] : nullptr;
}

// Derives every enabled and visible state afresh from the lists, the checked source and the
// current configuration, so it can be called at any time after construction.
void TForm_TemplateMaker::UpdateControls() {
  const bool haveDevices = !FDevices.empty();
  const bool havePorts = !FPorts.empty();
  Panel_Device->setEnabled(haveDevices);
  ComboBox_Device->setEnabled(haveDevices);
  RadioButton_Device->setEnabled(haveDevices);
  Panel_Port->setEnabled(havePorts);
  ComboBox_Port->setEnabled(havePorts);
  RadioButton_Port->setEnabled(havePorts);
  const bool port = RadioButton_Port->isChecked();
  // The configuration may have changed since the show.
  TKXSetupData* current = FDocument.GetSetupData();
  Device* dev = current != nullptr ? ValidDevice(*current) : nullptr;
  const bool onRealPort = dev != nullptr && !dev->IsOnVirtualPort();
  // A device on a virtual port is copied without a port, so there is nothing to choose about
  // creating one. A template made from a port has a port of its own.
  GroupBox_PortCreation->setVisible(port || onRealPort);
  GroupBox_UpAddr->setVisible(port);
  Edit_Increment->setEnabled(CheckBox_Increment->isChecked());
  Button_OK->setEnabled(haveDevices || havePorts);
  adjustSize();
}

// Compares addresses only and does not read through FDevice, which may point to a device that has
// since been deleted. Null means it is no longer in the configuration.
Device* TForm_TemplateMaker::ValidDevice(TKXSetupData& Current) const {
  if (FDevice == nullptr) return nullptr;
  for (int i = 0; i < Current.GetDevCount(); ++i) {
    if (Current.Devices().GetItem(i) == FDevice) return FDevice;
  }
  return nullptr;
}

// The same lookup as ValidDevice, for the remembered port.
Port* TForm_TemplateMaker::ValidPort(TKXSetupData& Current) const {
  if (FPort == nullptr) return nullptr;
  for (int i = 0; i < Current.GetPrtCount(); ++i) {
    if (Current.Ports().GetItem(i) == FPort) return FPort;
  }
  return nullptr;
}

void TForm_TemplateMaker::Fail(const char* Text, const std::string& Why) {
  FDocument.MessageBox(fmt::format("{}\n{}", Text, Why), "Failed", mb::MB_OK | mb::MB_ICONERROR);
}

// Everything that can be refused is checked before the template is built, and the file is touched
// only by the save at the end. In the messages, (1) marks a refusal before building and (2) a
// failed save.
void TForm_TemplateMaker::Button_OKClick() {
  TKXSetupData* current = FDocument.GetSetupData();
  if (current == nullptr) return;
  const auto templ = std::make_unique<TKXSetupDataFile>();
  std::string folder = AppSettings().TemplateFolder;
  // An empty folder stays empty here, so the check below can report it; adding the slash would
  // turn it into the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string name = QStringToAnsi(Edit_name->text());
  // The name must stay a file of the templates folder, and the folder take new files.
  if (const std::string why = FNameGuard.Why(Edit_name); !why.empty()) {
    Fail("Template creation failed (1)", fmt::format("Template Name \"{}\" {}", name, why));
    return;
  }
  // The increment matters only for a port with the box ticked, so a bad text in the hidden or
  // disabled field does not stop the creation.
  if (RadioButton_Port->isChecked() && CheckBox_Increment->isChecked()) {
    if (const std::string why = FNameGuard.Why(Edit_Increment); !why.empty()) {
      Fail("Template creation failed (1)",
           fmt::format("Increment \"{}\" {}", QStringToAnsi(Edit_Increment->text()), why));
      return;
    }
  }
  if (folder.empty()) {
    Fail("Template creation failed (1)", "No templates folder is set.");
    return;
  }
  if (!ForceFolder(folder)) {
    Fail("Template creation failed (1)",
         fmt::format("The templates folder \"{}\" cannot be made.", folder));
    return;
  }
  // Making a new file in a folder needs both write and search permission on it, hence the two
  // flags.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    Fail("Template creation failed (1)",
         fmt::format("The templates folder \"{}\" takes no new files: {}", folder,
                     std::strerror(errno)));
    return;
  }
  // Stays false when the chosen source has left the configuration or could not be copied; nothing
  // is saved then.
  bool made = false;
  if (RadioButton_Device->isChecked()) {
    if (Device* dev = ValidDevice(*current)) made = MakeDeviceTemplate(*templ, *current, *dev);
  } else if (RadioButton_Port->isChecked()) {
    if (Port* prt = ValidPort(*current)) made = MakePortTemplate(*templ, *current, *prt);
  }
  // Must follow the building above, because PrepareTemplate clears the template's formula objects
  // and would drop these.
  if (CheckBox_Formulas->isChecked()) {
    Device& formulas = current->FormulaDevice();
    for (int i = 0; i < formulas.GetObjectCount(); ++i) {
      templ->InsertFormulaObjects(formulas.GetObject(i), -1, 1);
    }
  }
  if (!made) return;
  const std::string fileName = folder + name + ".csv";
  struct stat info {};
  // stat succeeds for whatever has this name. Any answer other than Yes leaves it alone and keeps
  // the dialog open for another name.
  if (::stat(fileName.c_str(), &info) == 0) {
    if (FDocument.MessageBox("Template already exists. Overwrite template?", "Overwrite",
                             mb::MB_YESNO | mb::MB_ICONQUESTION) != mb::IDYES) {
      return;
    }
  }
  int kind = csReqPort;
  if (RadioButton_CreatePort->isChecked()) {
    kind = csPort;
  } else if (RadioButton_NoPort->isChecked()) {
    kind = csTempPort;
  }
  // The save writes beside the old template and replaces it only once all is written, so a
  // failed save leaves the old one as it was; success is what the save says, not that a file
  // is there.
  bool saved = false;
  // The reason shown when the save returns false without throwing; an exception replaces it with
  // its own text.
  std::string why = fmt::format("\"{}\" was not written.", fileName);
  // An exception must not leave a handler called by Qt's signals, so it is logged and turned into
  // a message here.
  try {
    saved = templ->GetCSVFormat().SaveTemplateToFile(fileName, kind);
  } catch (const std::exception& error) {
    FDocument.Log("Error", error.what());
    why = error.what();
  }
  if (saved) {
    FDocument.MessageBox("Template created", "Success", mb::MB_OK | mb::MB_ICONINFORMATION);
  } else {
    Fail("Template creation failed (2)", why);
  }
}

// Must run before anything is inserted, as it ends by emptying the template. Both Make methods
// call it first.
void TForm_TemplateMaker::PrepareTemplate(TKXSetupData& Template, TKXSetupData& Current) {
  Template.GetProductSettings().SetProductCode(Current.GetProductSettings().GetProductCode());
  // Only the file-backed setup has a CSV format to load the defaults through; another kind of
  // setup goes without them.
  auto* file = dynamic_cast<TKXSetupDataFile*>(&Template);
  if (file != nullptr) file->GetCSVFormat().LoadFromFile("defaults.csv");
  // The defaults stay as templates; their own items would become part of the template.
  Template.ClearDevices();
  Template.ClearPorts();
  Template.ClearFormulaObjects();
}

// Copies the device and, if it has a real port, that port as well. Returns false when the device
// could not be inserted.
bool TForm_TemplateMaker::MakeDeviceTemplate(TKXSetupData& Template, TKXSetupData& Current,
                                             Device& Dev) {
  PrepareTemplate(Template, Current);
  Port* prt = Dev.IsOnVirtualPort() ? nullptr : Dev.GetPort();
  if (prt != nullptr) Template.InsertPorts(prt, -1, 1);
  Device* copy = Template.InsertDevices(&Dev, true, -1, 1);
  if (copy == nullptr) return false;
  // The template was emptied before, so the port just inserted is at index 0; the port's number in
  // the open configuration, say 3, has no meaning here.
  if (prt != nullptr) copy->PortIndex = 0;
  return true;
}

// Mirrors an upward port: a port with the downward protocol, one device that takes over the port's
// link settings, and an object for each one collected from the port. Returns false if the port or
// the device cannot be inserted.
bool TForm_TemplateMaker::MakePortTemplate(TKXSetupData& Template, TKXSetupData& Current,
                                           Port& Prt) {
  PrepareTemplate(Template, Current);
  const std::string prefix = QStringToAnsi(Edit_prefix->text());
  Port* master = Template.InsertPorts(nullptr, -1, 1);
  if (master == nullptr) return false;
  master->SetProtocol(prIec60870Down);
  master->QueryTimeout = Prt.QueryTimeout;
  uint8_t mode = Prt.GetCommunicationMode();
  // The two ends of a TCP connection have opposite roles, so client and server are swapped; other
  // modes are the same at both ends and are kept.
  if (mode == kCommModeTcpIpClient) {
    mode = kCommModeTcpIpServer;
  } else if (mode == kCommModeTcpIpServer) {
    mode = kCommModeTcpIpClient;
  }
  master->SetCommunicationMode(mode);
  master->SetComment(prefix + Prt.GetComment());

  Device* dev = Template.InsertDevices(nullptr, false, -1, 1);
  if (dev == nullptr) return false;
  dev->PortIndex = master->Index;
  // IEC 60870-5 serial frames do not carry the lengths of their address fields, so both ends must
  // agree on them as well as on the addresses.
  dev->Linkaddrlen = Prt.PortLinkAddressLength;
  dev->SetLinkaddr(Prt.PortLinkAddress);
  dev->Objectaddrlen = Prt.IECObjectLength;
  dev->ASDUaddrlen = Prt.LengthOfASDUAddress;
  dev->SetASDUaddr(Prt.IECPortASDUAddress);
  dev->SetCauseOfTransmissionLength(Prt.GetStoredCauseOfTransmissionLength());
  dev->SubVersion.SetIecVariant(Prt.GetUpProtocolSubVersion());
  dev->SetComment(prefix + Prt.GetComment());

  const bool increment = CheckBox_Increment->isChecked();
  const int32_t by = WholeNumber(Edit_Increment->text());
  std::vector<Objekt*> sent;
  Current.CollectObjectsForPort(Prt, sent, 0);
  // The device inserted above is the last one, and the objects are added to it by index.
  const int devIndex = Template.GetDevCount() - 1;
  for (Objekt* source : sent) {
    Objekt* copy = Template.InsertObjects(devIndex, source, -1, 1);
    if (copy == nullptr) break;
    const int32_t up = source->GetAddressUp();
    // The address the source object is sent under becomes the one the copy is received under. With
    // an upward address of 150 and an increment of 10000, the copy gets 150 down and 10150 up;
    // with the box unticked it gets 150 down and 0 up.
    copy->SetObjAddrDown(up);
    // Added in 64 bits because the sum can pass the 32-bit range, and signed overflow is
    // undefined. An increment of 2147483647 plus address 1 gives 2147483648, which is then clamped
    // to 2147483647.
    const int64_t moved = static_cast<int64_t>(by) + up;
    copy->SetAddressUp(
        increment ? static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX)) : 0);
    copy->SetComment(prefix + source->GetComment());
  }
  return true;
}

}  // namespace qor
