/*
 * Builds and runs the dialog that edits one port's network settings and, for a web server port,
 * its HTTP options, certificate, key and folder of custom pages. showEvent copies the port into
 * the widgets, so SetPort has to come before the dialog is shown. FSSL and FFiles point at the
 * port's sets in the Linux settings; picked files and folders go into the sets' working data at
 * once, while the port is written only in Button_OKClick. That handler first reports refused
 * fields, then saves the port, regenerates the dependent Linux files and applies the sets. reject
 * removes the sets added since the dialog was shown.
 */
#include "editor/dialogs/ip_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "editor/dialogs/ip_dialogs.h"
#include "editor/document/editor_document.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/constants.h"
#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/ipv4_network.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"
#include "foundation/validators.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/setup_bridge.h"
#include "linuxconf/web_server_sets.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Files the user names are small texts; anything else counts as unreadable.
constexpr std::uint64_t kMaxUserFileSize = 1024 * 1024;

// Hands back the same pointer with its concrete type, so a widget can be made, named and stored in
// its member in one expression.
template <class T>
T* WithName(T* Widget, const char* Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

// A blank address is saved as 0.0.0.0.
std::string WhyNoPortAddress(const std::string& Text) {
  // An empty result means the text is accepted, a convention that the other two checks here follow
  // as well. Text made of spaces alone counts as blank.
  return Trim(Text).empty() ? std::string() : checks::Address(Text);
}

// The interface reaches the device's firewall script; empty stands for eth0.
std::string WhyNoInterface(const std::string& Text) {
  // The || binds tighter than the ?:, so empty text and a safe name both give the empty reason.
  return Text.empty() || IsSafeInterfaceName(Text) ? std::string() : "is no interface name";
}

// A file name typed or picked: the text of a readable file within bounds is taken.
std::string WhyNoUserFile(const std::string& Text) {
  // The file is really read and its text dropped, so the answer depends on the disk at the time of
  // the check.
  return ReadRegularFile(Text, kMaxUserFileSize).Ok() ? std::string() : "names no readable file";
}

}  // namespace

// Makes the widgets and connections once. Values come later from showEvent, so the 2048 in the
// port field only stands until a port is loaded.
TForm_IPSettings3Form::TForm_IPSettings3Form(TEditorDocument& Document, QWidget* Parent)
    : TForm_IPSettings3(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("Form_IPSettings3"));
  setWindowTitle(QStringLiteral("IP settings"));
  auto* outer = new QVBoxLayout(this);
  // The dialog follows its size hint: it grows and shrinks as showEvent shows or hides whole
  // groups, and the user cannot resize it.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  // A web server's HTTP options stand beside its other settings: one above the other they are
  // taller than a laptop's screen.
  auto* columns = new QHBoxLayout();
  outer->addLayout(columns);
  auto* layout = new QVBoxLayout();
  columns->addLayout(layout);

  GroupBoxIP = WithName(new QGroupBox(QStringLiteral("IP settings"), this), "GroupBoxIP");
  auto* ip = new QFormLayout(GroupBoxIP);
  LabelAddress =
      WithName(new QLabel(QStringLiteral("Other's side IP address:"), GroupBoxIP), "LabelAddress");
  EditAddress = WithName(new QLineEdit(GroupBoxIP), "EditAddress");
  ip->addRow(LabelAddress, EditAddress);
  ComboInterface = WithName(new QComboBox(GroupBoxIP), "ComboInterface");
  // Editable, so an interface missing from the list can still be typed; WhyNoInterface then judges
  // the text.
  ComboInterface->setEditable(true);
  ComboInterface->addItem(QStringLiteral("eth0"));
  LabelInterfaceIP = WithName(new QLabel(GroupBoxIP), "LabelInterfaceIP");
  auto* iface = new QHBoxLayout();
  iface->addWidget(ComboInterface, 1);
  iface->addWidget(LabelInterfaceIP, 1);
  ip->addRow(QStringLiteral("Interface:"), iface);
  LabelPort = WithName(new QLabel(QStringLiteral("Provider port:"), GroupBoxIP), "LabelPort");
  EditPort = WithName(new QLineEdit(QStringLiteral("2048"), GroupBoxIP), "EditPort");
  ip->addRow(LabelPort, EditPort);
  LabelRfc1006 = WithName(new QLabel(QStringLiteral("RFC 1006 port:"), GroupBoxIP), "LabelRfc1006");
  EditRfc1006 = WithName(new QLineEdit(QStringLiteral("102"), GroupBoxIP), "EditRfc1006");
  // Shown for information only: Button_OKClick does not read this field.
  EditRfc1006->setReadOnly(true);
  ip->addRow(LabelRfc1006, EditRfc1006);
  LabelRfc1006->setVisible(false);
  EditRfc1006->setVisible(false);
  layout->addWidget(GroupBoxIP);

  GroupBoxGPRS = WithName(new QGroupBox(QStringLiteral("GPRS settings"), this), "GroupBoxGPRS");
  auto* gprs = new QHBoxLayout(GroupBoxGPRS);
  CheckDeviceId =
      WithName(new QCheckBox(QStringLiteral("Device ID for TDC:"), GroupBoxGPRS), "CheckDeviceId");
  EditDeviceId = WithName(new QLineEdit(QStringLiteral("0"), GroupBoxGPRS), "EditDeviceId");
  gprs->addWidget(CheckDeviceId);
  gprs->addWidget(EditDeviceId);
  layout->addWidget(GroupBoxGPRS);

  GroupBoxSSL = WithName(new QGroupBox(QStringLiteral("SSL"), this), "GroupBoxSSL");
  auto* ssl = new QFormLayout(GroupBoxSSL);
  CheckEnableSSL =
      WithName(new QCheckBox(QStringLiteral("Enable SSL"), GroupBoxSSL), "CheckEnableSSL");
  CheckDeviceKey = WithName(
      new QCheckBox(QStringLiteral("Use device key and self signed certificate"), GroupBoxSSL),
      "CheckDeviceKey");
  ssl->addRow(CheckEnableSSL);
  ssl->addRow(CheckDeviceKey);
  ButtonCert = WithName(new QPushButton(QStringLiteral("Cert"), GroupBoxSSL), "ButtonCert");
  EditCert = WithName(new QLineEdit(GroupBoxSSL), "EditCert");
  ssl->addRow(ButtonCert, EditCert);
  ButtonKey = WithName(new QPushButton(QStringLiteral("Key"), GroupBoxSSL), "ButtonKey");
  EditKey = WithName(new QLineEdit(GroupBoxSSL), "EditKey");
  ssl->addRow(ButtonKey, EditKey);
  GroupBoxSSL->setVisible(false);
  layout->addWidget(GroupBoxSSL);

  GroupBoxCustom = WithName(new QGroupBox(QStringLiteral("Custom"), this), "GroupBoxCustom");
  auto* custom = new QVBoxLayout(GroupBoxCustom);
  LabelPath = WithName(new QLabel(QStringLiteral("Path:"), GroupBoxCustom), "LabelPath");
  LabelSize = WithName(new QLabel(QStringLiteral("Size: 0"), GroupBoxCustom), "LabelSize");
  ButtonFolder =
      WithName(new QPushButton(QStringLiteral("Folder"), GroupBoxCustom), "ButtonFolder");
  ButtonRemove =
      WithName(new QPushButton(QStringLiteral("Remove"), GroupBoxCustom), "ButtonRemove");
  ButtonRemove->setEnabled(false);
  custom->addWidget(LabelPath);
  custom->addWidget(LabelSize);
  auto* customButtons = new QHBoxLayout();
  customButtons->addWidget(ButtonFolder);
  customButtons->addWidget(ButtonRemove);
  customButtons->addStretch(1);
  custom->addLayout(customButtons);
  GroupBoxCustom->setVisible(false);
  layout->addWidget(GroupBoxCustom);

  // Takes up spare height, so the groups stay together at the top when the HTTP options beside
  // them are taller.
  layout->addStretch(1);

  HttpOptions = new TFrame_HTTP_Options(this);
  columns->addWidget(HttpOptions, 0, Qt::AlignTop);

  ButtonOK = WithName(new QPushButton(QStringLiteral("OK"), this), "ButtonOK");
  ButtonOK->setDefault(true);
  ButtonCancel = WithName(new QPushButton(QStringLiteral("Cancel"), this), "ButtonCancel");
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  outer->addLayout(buttons);

  // A cancelled chooser gives a null QString, which the isEmpty tests in PickSSLFile and
  // FolderClick treat as no choice.
  PickFile = [this](const QString& Title, const QString& Filter) {
    return QFileDialog::getOpenFileName(this, Title, QString(), Filter);
  };
  // The home folder: the chooser has no drive to start from here.
  PickFolder = [this](const QString& Title, const QString& Start) {
    return QFileDialog::getExistingDirectory(this, Title, Start);
  };

  // The guard ties each widget to the name used in messages and to a check that gives the reason
  // for a refusal. Button_OKClick reads these fields back through FFields.Text and not from the
  // widgets, which is how a refused entry stays out of the port.
  FFields.Add(EditAddress, "IP address", WhyNoPortAddress);
  FFields.Add(ComboInterface, "interface", WhyNoInterface);
  FFields.Add(EditPort, "port", checks::WholeNumber(1, 65534));
  FFields.Add(EditDeviceId, "device ID for TDC", checks::WholeNumber(0, kHighestGprsDeviceId));
  FFields.Add(EditCert, "certificate file", WhyNoUserFile);
  FFields.Add(EditKey, "key file", WhyNoUserFile);
  HttpOptions->Guard(FFields);
  // textChanged also fires for setText, so the switch between 80 and 443 in EnableSSLClick reaches
  // the certificate set too.
  connect(EditPort, &QLineEdit::textChanged, this, [this] {
    if (FSSL != nullptr) FSSL->Data().Port = PortEditNumber();
  });
  connect(ComboInterface, &QComboBox::currentTextChanged, this, [this] { ShowInterfaceAddress(); });
  // clicked does not fire for setChecked, so loading a port in showEvent cannot set off the change
  // of port number in EnableSSLClick.
  connect(CheckEnableSSL, &QCheckBox::clicked, this, [this] { EnableSSLClick(); });
  connect(CheckDeviceKey, &QCheckBox::clicked, this, [this] { UpdateSSLVisual(); });
  connect(ButtonCert, &QPushButton::clicked, this, [this] { PickSSLFile(false); });
  connect(ButtonKey, &QPushButton::clicked, this, [this] { PickSSLFile(true); });
  // textEdited fires for the user's typing but not for setText, so names set by showEvent or
  // PickSSLFile are not read again. Each keystroke tries the name as it stands; one that cannot be
  // read leaves the set alone.
  connect(EditCert, &QLineEdit::textEdited, this, [this](const QString& Text) {
    if (LoadSSLFile(Text, false)) UpdateSSLVisual();
  });
  connect(EditKey, &QLineEdit::textEdited, this, [this](const QString& Text) {
    if (LoadSSLFile(Text, true)) UpdateSSLVisual();
  });
  connect(ButtonFolder, &QPushButton::clicked, this, [this] { FolderClick(); });
  connect(ButtonRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Looked up anew on each call. It is null without setup data, so callers test the result before
// using it.
TLinuxConf* TForm_IPSettings3Form::Linux() const {
  TKXSetupData* setup = FDocument.GetSetupData();
  return setup != nullptr ? GetLinuxConf(*setup) : nullptr;
}

// Decides whether the dialog may look up or add web server sets: both FSSL and FFiles are filled
// only where this holds. The null tests come first because the later terms use both pointers.
bool TForm_IPSettings3Form::WebServerMode() const {
  TKXSetupData* setup = FDocument.GetSetupData();
  return FPort != nullptr && setup != nullptr && FPort->GetProtocol() == prWebServer &&
         setup->GetProductSettings().IsSupported(12);
}

// Reads the guard's text, not the widget's. A text that is no number from 0 to 65535 gives 80;
// "8443" gives 8443.
int TForm_IPSettings3Form::PortEditNumber() const {
  return FieldNumber(AnsiToQString(FFields.Text(EditPort)), 0, 65535).value_or(80);
}

// Needs FSSL to be set. The copies are taken straight after FillData, before a typed or picked
// file can replace the working data, so that Button_OKClick has something to put back.
void TForm_IPSettings3Form::FillCertificateSet() {
  FSSL->FillData();
  FLoadedCertificate = FSSL->Data().Certificate;
  FLoadedKey = FSSL->Data().Key;
}

void TForm_IPSettings3Form::showEvent(QShowEvent* Event) {
  // Cleared before any widget is filled: EditPort->setText below fires textChanged, whose handler
  // would otherwise write this port's number into the set of the port shown before.
  FSSL = nullptr;
  FFiles = nullptr;
  if (TLinuxConf* linux = Linux()) {
    // Counted before any FindOrAdd call below. Counted later, an added set would look like an old
    // one and reject would leave it behind.
    FSSLSetsShown = linux->GetWebServerSSLCount();
    FPageSetsShown = linux->GetWebServerFilesCount();
  }
  TKXSetupData* setup = FDocument.GetSetupData();
  if (FPort != nullptr && setup != nullptr) {
    const TPortTcpIpConf& conf = FPort->GetTcpIp();
    EditAddress->setText(AnsiToQString(TcpIpConfGetIP(conf)));
    EditPort->setText(QString::number(TcpIpConfGetPort(conf)));
    EditDeviceId->setText(QString::number(FPort->DeviceId));
    CheckDeviceId->setChecked(FPort->UseDeviceId != 0);
    // The number the port held on loading is the key to its sets. UpdateSSLVisual and
    // UpdateCustomVisual use it too, whatever has been typed into EditPort since.
    FPortNumber = TcpIpConfGetPort(conf);
    TLinuxConf* linux = Linux();
    if (WebServerMode() && linux != nullptr) {
      // A certificate set is wanted only with SSL on and the device not making its own key. If the
      // user gets there later, UpdateSSLVisual finds or adds the set then.
      if (FPort->EnableSSL != 0 && FPort->GenKeyAndCert == 0) {
        FSSL = linux->FindOrAddWebServerSSL(FPortNumber);
      }
      if (FPort->CustomContent != 0) FFiles = linux->FindOrAddWebServerFiles(FPortNumber);
    }
    // Emptied first, since a port without a certificate set would otherwise show the file names of
    // the port before it.
    EditCert->clear();
    EditKey->clear();
    if (FSSL != nullptr) {
      FillCertificateSet();
      // These are paths on the device, which need not name a file on this machine; FFields.Loaded
      // below lets them stand until they are edited.
      EditCert->setText(AnsiToQString(FSSL->GetCertificateFile()->GetDevicePath()));
      EditKey->setText(AnsiToQString(FSSL->GetKeyFile()->GetDevicePath()));
    }
    if (FFiles != nullptr) FFiles->FillData();

    TLines names;
    GetInterfaceNames(*setup, names);
    // Refilling the list would otherwise run ShowInterfaceAddress against the addresses of the
    // last showing. It is called once by hand after FInterfaceIPs has been rebuilt.
    ComboInterface->blockSignals(true);
    ComboInterface->clear();
    for (const std::string& name : names) ComboInterface->addItem(AnsiToQString(name));
    ComboInterface->setEditText(AnsiToQString(FPort->InterfaceName));
    ComboInterface->blockSignals(false);
    FInterfaceIPs.clear();
    if (linux != nullptr) {
      TLines list;
      linux->GetInterfaceIPList(list);
      for (const std::string& line : list) {
        // Splits at the first "=": "eth0=x" becomes the pair eth0 and x. A line without "=" is
        // skipped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
          FInterfaceIPs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
      }
    }
    ShowInterfaceAddress();

    const int protocol = FPort->GetProtocol();
    const bool client61850 = protocol == prIec61850Down;
    LabelRfc1006->setText(client61850 ? QStringLiteral("Port (RFC 1006): ") : QString());
    LabelRfc1006->setVisible(client61850);
    EditRfc1006->setVisible(client61850);
    LabelAddress->setText(client61850 ? QStringLiteral("IED IP Address: ")
                                      : QStringLiteral("Other's side IP Address: "));
    LabelPort->setText(client61850 ? QStringLiteral("Provider Port: ") : QStringLiteral("Port: "));
    // ICMP has no ports, so the field is hidden. Its value is still loaded above and saved on OK.
    LabelPort->setVisible(protocol != prIcmp);
    EditPort->setVisible(protocol != prIcmp);
    GroupBoxGPRS->setVisible(protocol == prIec60870Up || protocol == prIec60870Down);
    const bool web = WebServerMode();
    HttpOptions->setVisible(web);
    GroupBoxCustom->setVisible(web);
    GroupBoxSSL->setVisible(web);
    HttpOptions->LoadFromPort(*FPort);
    ButtonRemove->setEnabled(FPort->CustomContent != 0);
    CheckEnableSSL->setChecked(FPort->EnableSSL != 0);
    CheckDeviceKey->setChecked(FPort->GenKeyAndCert != 0);
    // What the port holds is taken as it is until the user changes it.
    FFields.Loaded();
    UpdateSSLVisual();
    UpdateCustomVisual();
  }
  // Runs with or without a port, so the base class sees each show event.
  TForm_IPSettings3::showEvent(Event);
}

// Esc leads here as well as the Cancel button. With 2 sets at showing and 3 now, the one at index
// 2 is removed and the loop ends; sets that were there before are not removed.
void TForm_IPSettings3Form::reject() {
  if (TLinuxConf* linux = Linux()) {
    // A set is added at the end of its list.
    while (linux->GetWebServerSSLCount() > FSSLSetsShown) {
      linux->RemoveWebServerSSL(linux->GetWebServerSSL(linux->GetWebServerSSLCount() - 1));
    }
    while (linux->GetWebServerFilesCount() > FPageSetsShown) {
      linux->RemoveWebServerFiles(linux->GetWebServerFiles(linux->GetWebServerFilesCount() - 1));
    }
  }
  // The sets these pointed at may just have been removed, so neither pointer may outlive this
  // call.
  FSSL = nullptr;
  FFiles = nullptr;
  TForm_IPSettings3::reject();
}

// Takes the first exact match of the name. With no match the label is emptied, so it does not keep
// the address of the interface chosen before.
void TForm_IPSettings3Form::ShowInterfaceAddress() {
  const std::string name = QStringToAnsi(ComboInterface->currentText());
  QString address;
  for (const auto& [iface, ip] : FInterfaceIPs) {
    if (iface == name) {
      address = AnsiToQString(ip);
      break;
    }
  }
  LabelInterfaceIP->setText(address);
}

// Brings the SSL group in line with its two check boxes. The file fields are enabled only when SSL
// is on and the user supplies the certificate and key.
void TForm_IPSettings3Form::UpdateSSLVisual() {
  const bool ssl = CheckEnableSSL->isChecked();
  const bool own = ssl && !CheckDeviceKey->isChecked();
  CheckDeviceKey->setEnabled(ssl);
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonCert, ButtonKey, EditCert, EditKey}) {
    w->setEnabled(own);
  }
  TLinuxConf* linux = Linux();
  // The set is made when it is first needed, not on loading. If the user cancels, reject sees the
  // higher count and removes it again.
  if (WebServerMode() && own && FSSL == nullptr && linux != nullptr) {
    FSSL = linux->FindOrAddWebServerSSL(FPortNumber);
    FillCertificateSet();
  }
  if (FSSL != nullptr) {
    // The marks follow the text held in the set, not the file name in the field.
    TForm::SetEditValid(EditCert, !FSSL->Data().Certificate.empty());
    TForm::SetEditValid(EditKey, !FSSL->Data().Key.empty());
  }
  TForm::UpdateEditColor(EditCert);
  TForm::UpdateEditColor(EditKey);
}

// Gives each web server port a page set, even one without custom content, so that FolderClick has
// somewhere to put the chosen folder. The set is filled here only if the port says it has custom
// pages.
void TForm_IPSettings3Form::UpdateCustomVisual() {
  TLinuxConf* linux = Linux();
  if (WebServerMode() && FFiles == nullptr && linux != nullptr) {
    FFiles = linux->FindOrAddWebServerFiles(FPortNumber);
    if (FPort->CustomContent != 0) FFiles->FillData();
  }
  if (FFiles != nullptr) {
    const std::string& folder = FFiles->Data().SourceFolder;
    LabelPath->setText(AnsiToQString(fmt::format("Path: {}", folder)));
    // An empty folder name counts as size 0 without asking the disk.
    const int64_t size = folder.empty() ? 0 : GetFolderSize(folder, true);
    LabelSize->setText(AnsiToQString(fmt::format("Size: {} Bytes", size)));
  }
}

// Moves the port number along with SSL only when it is the usual one for the other state: ticking
// the box turns 80 into 443, clearing it turns 443 into 80, and 8080 stays as it is.
void TForm_IPSettings3Form::EnableSSLClick() {
  const QString port = EditPort->text().trimmed();
  if (CheckEnableSSL->isChecked() && port == QStringLiteral("80")) {
    EditPort->setText(QStringLiteral("443"));
  } else if (!CheckEnableSSL->isChecked() && port == QStringLiteral("443")) {
    EditPort->setText(QStringLiteral("80"));
  }
  UpdateSSLVisual();
}

// True means that the file could be read, even when there is no set to take its text. On failure
// the set keeps what it held.
bool TForm_IPSettings3Form::LoadSSLFile(const QString& FileName, bool Key) {
  if (FileName.isEmpty()) return false;
  // Not a regular file within bounds (a FIFO, a device, a huge file): skipped.
  TFileReadResult read = ReadRegularFile(QStringToAnsi(FileName), kMaxUserFileSize);
  if (!read.Ok()) return false;
  // The conditional in brackets yields a reference to one of the two strings, so a single move
  // fills either the key or the certificate.
  if (FSSL != nullptr) (Key ? FSSL->Data().Key : FSSL->Data().Certificate) = std::move(read.Text);
  return true;
}

void TForm_IPSettings3Form::PickSSLFile(bool Key) {
  const QString file =
      PickFile(Key ? QStringLiteral("Pick SSL Key") : QStringLiteral("Pick SSL Cert"),
               QStringLiteral("Any filetype(*) (*);;pem file(*.pem) (*.pem)"));
  // The field takes the name only after the file has been read, so a failed pick leaves both the
  // name and the set as they were.
  if (!file.isEmpty() && LoadSSLFile(file, Key)) (Key ? EditKey : EditCert)->setText(file);
  UpdateSSLVisual();
}

void TForm_IPSettings3Form::FolderClick() {
  const QString folder = PickFolder(QStringLiteral("pick dir"), QDir::homePath());
  // Only the set's working copy changes here; the port's CustomContent is not touched before OK.
  // FFiles is null for a port that is no web server port.
  if (!folder.isEmpty() && FFiles != nullptr) {
    FFiles->Data().SourceFolder = QStringToAnsi(folder);
    ButtonRemove->setEnabled(true);
  }
  UpdateCustomVisual();
}

void TForm_IPSettings3Form::RemoveClick() {
  if (FFiles != nullptr) {
    FFiles->Data().Port = 0;
    // Button_OKClick derives CustomContent from the folder, so an empty name is what turns custom
    // pages off. The files on disk are not touched.
    FFiles->Data().SourceFolder.clear();
    ButtonRemove->setEnabled(false);
  }
  UpdateCustomVisual();
}

void TForm_IPSettings3Form::Button_OKClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  // With no port or no setup data there is nothing to save, so the dialog just closes.
  if (FPort == nullptr || setup == nullptr) {
    accept();
    return;
  }
  // Put into the field before the report, so that the guard and the save below both work on the
  // address that is stored.
  if (EditAddress->text().trimmed().isEmpty()) EditAddress->setText(QStringLiteral("0.0.0.0"));
  std::vector<std::string> refused;
  // Index counts from 0, so the port with index 0 is reported as "Port 1".
  FFields.Report(fmt::format("Port {}", FPort->Index + 1), "port", refused);
  // Nothing has been written to the port yet, so declining leaves it untouched and the dialog
  // open.
  if (!ConfirmRefusedFields(this, refused)) return;
  // A refused field saves what the port held.
  FPort->InterfaceName = FFields.Text(ComboInterface);
  FPort->SetDeviceIdText(FFields.Text(EditDeviceId));
  FPort->UseDeviceId = CheckDeviceId->isChecked() ? 1 : 0;
  // Works on a copy that is written back by SetTcpIp, so parts of the configuration that are not
  // set here keep their values.
  TPortTcpIpConf conf = FPort->GetTcpIp();
  TcpIpConfSetIP(conf, FFields.Text(EditAddress));
  int prefix = 0;
  std::string local;
  if (TLinuxConf* linux = Linux()) {
    TIPv4_Network network;
    linux->GetInterfaceNetwork(FPort->InterfaceName, network);
    // A negative prefix becomes 0: cast to uint8_t further down, -1 would turn into 255.
    prefix = std::max(0, NetmaskToPrefix(network.MaskText));
  }
  for (const auto& [iface, ip] : FInterfaceIPs) {
    if (iface == FPort->InterfaceName) {
      local = ip;
      break;
    }
  }
  TcpIpConfSetMaskBits(conf, static_cast<uint8_t>(prefix));
  // The range is wider than the guard's 1 to 65534, so a 0 or 65535 that the port already held
  // still passes. If the text is no such number, conf keeps its port.
  const auto port = FieldNumber(AnsiToQString(FFields.Text(EditPort)), 0, 65535);
  if (port) TcpIpConfSetPort(conf, static_cast<uint16_t>(*port));
  // The gateway field is given the interface's own address from FInterfaceIPs, or an empty text
  // when the interface is not listed there.
  TcpIpConfSetGateway(conf, local);
  FPort->SetTcpIp(conf);
  HttpOptions->SaveToPort(*FPort, FFields);
  FPort->EnableSSL = CheckEnableSSL->isChecked() ? 1 : 0;
  FPort->GenKeyAndCert = CheckDeviceKey->isChecked() ? 1 : 0;
  setup->SetModified(true);
  // Comes after the port has been written in full, because these files are generated from the
  // ports' settings.
  if (TLinuxConf* linux = Linux()) {
    linux->GenerateFirewallScript();
    linux->L2TP().Generate();
    WriteComtradeList(*setup);
    linux->Comtrade().Generate();
  }
  if (FSSL != nullptr) {
    FSSL->Data().Port = PortEditNumber();
    // A file name that was not taken leaves what the set held, whatever a name typed on the way
    // loaded.
    if (!FFields.Why(EditCert).empty()) FSSL->Data().Certificate = FLoadedCertificate;
    // Certificate and key are judged apart: a refused key name restores the key and leaves a newly
    // read certificate in place.
    if (!FFields.Why(EditKey).empty()) FSSL->Data().Key = FLoadedKey;
    // Has to follow the two restores above. Done earlier, a refused file name would bring back a
    // certificate that this choice has no use for.
    if (CheckDeviceKey->isChecked() || !CheckEnableSSL->isChecked()) {
      FSSL->Data().Certificate.clear();
      FSSL->Data().Key.clear();
    }
    FSSL->ApplyData();
  }
  if (FFiles != nullptr) {
    FFiles->Data().Port = PortEditNumber();
    FFiles->ApplyData();
    const std::string& folder = FFiles->GetSourceFolder();
    // The port counts as having custom pages only when a folder is named and holds at least one
    // byte; a folder of size 0 gives 0.
    FPort->CustomContent = !folder.empty() && GetFolderSize(folder, true) > 0 ? 1 : 0;
  }
  // Left until the port and both sets are saved, so that the view is refreshed from the final
  // state.
  FDocument.RefreshLinuxView();
  accept();
}

}  // namespace qor
