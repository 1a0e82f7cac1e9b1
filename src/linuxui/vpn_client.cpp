#include "linuxui/vpn_client.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/file_io.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"
#include "foundation/validators.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/openvpn_client.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/linuxui.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

constexpr const char* kCertFilter = "Any filetype(*)|*|crt file(*.crt)|*.crt";
constexpr const char* kKeyFilter = "Any filetype(*)|*|key file(*.key)|*.key";
constexpr int kVpnDefaultPort = 1197;

// "name|pattern|..." as the file dialog takes it: names joined by ";;", each with its pattern in
// parentheses.
QString QtFilter(const QString& Filter) {
  const QStringList parts = Filter.split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    const QString& pattern = parts[i + 1];
    filters << (name.contains("(" + pattern + ")") ? name : name + " (" + pattern + ")");
  }
  return filters.join(";;");
}

std::string DialogPickFile(QWidget* Parent, const QString& Title, const QString& Filter) {
  return QStringToAnsi(QFileDialog::getOpenFileName(Parent, Title, QString(), QtFilter(Filter),
                                                    nullptr, QFileDialog::DontUseNativeDialog));
}

TPickFileFunc& PickFileFunc() {
  static TPickFileFunc pick;
  return pick;
}

std::string PickFile(QWidget* Parent, const QString& Title, const QString& Filter) {
  return PickFileFunc() ? PickFileFunc()(Parent, Title, Filter)
                        : DialogPickFile(Parent, Title, Filter);
}

std::string TextOf(const QLineEdit* Edit) {
  return QStringToAnsi(Edit->text());
}

std::vector<std::string> VpnWords(const std::string& Line) {
  std::vector<std::string> words;
  for (std::string& word : SplitDelimited(Line, ' ')) {
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

// The up-down takes the value within its range; the edit shows where it stands.
void ShowNumber(TEditUpDown* Field, int Value) {
  Field->SetValue(Value);
  Field->SetText(QString::number(Field->Value()));
}

// A number outside its range is named on OK and keeps the value the tunnel holds.
int NumberOf(const TEditUpDown* Field, int Held) {
  return Field->TextInRange() ? Field->Value() : Held;
}

}  // namespace

TPickFileFunc SetPickFileFunc(TPickFileFunc Pick) {
  return std::exchange(PickFileFunc(), std::move(Pick));
}

// ---------------------------------------------------------------------------------------------

TVPNFrame::TVPNFrame(QWidget* Parent) : QGroupBox("SSL/TLS Mode VPN", Parent) {
  auto* layout = new QHBoxLayout(this);
  auto* server = new QGroupBox("Server", this);
  auto* client = new QGroupBox("Client", this);
  layout->addWidget(server);
  layout->addWidget(client);

  Edit_ServerIP = new QLineEdit(server);
  Edit_ServerIP->setToolTip("VPN server address");
  Edit_ServerPort = new TEditUpDown(1, 65534, kVpnDefaultPort, server);
  Edit_ServerPort->LineEdit()->setToolTip("VPN Server port");
  CheckBox_VPNServerRoutes = new QCheckBox("Allow routes from VPN server", server);
  Button_CACert = new QPushButton("CA cert:", server);
  Edit_CA = new QLineEdit(server);
  Edit_CA->setToolTip("SSL/TLS root certificate. Same for all clients");
  Button_TLSKey = new QPushButton("TLS key:", server);
  Edit_TLSKey = new QLineEdit(server);
  Edit_TLSKey->setToolTip("tls-auth key");
  auto* serverLayout = new QFormLayout(server);
  serverLayout->addRow("Server address:", Edit_ServerIP);
  serverLayout->addRow("Server port:", Edit_ServerPort);
  serverLayout->addRow(CheckBox_VPNServerRoutes);
  serverLayout->addRow(Button_CACert, Edit_CA);
  serverLayout->addRow(Button_TLSKey, Edit_TLSKey);

  const QString addressHint = "Desired IP for Virtual network adapter";
  Edit_localIP = new QLineEdit(client);
  Edit_localIP->setToolTip(addressHint);
  Edit_remoteIP = new QLineEdit(client);
  Edit_remoteIP->setToolTip(addressHint);
  Button_Cert = new QPushButton("Cert:", client);
  Edit_Cert = new QLineEdit(client);
  Edit_Cert->setToolTip("Client certificate");
  Button_Key = new QPushButton("Key:", client);
  Edit_Key = new QLineEdit(client);
  Edit_Key->setToolTip("Client public key");
  Edit_Fragment = new TEditUpDown(0, 1500, 0, client);
  Edit_Fragment->LineEdit()->setToolTip("Enable internal UDP datagram fragmentation");
  CheckBox_LZOcompression = new QCheckBox("Use fast LZO compression", client);
  Edit_tls_timeout = new TEditUpDown(0, 32000, 0, client);
  Edit_inactive = new TEditUpDown(0, 32000, 0, client);
  Edit_ping = new TEditUpDown(0, 32000, 0, client);
  Edit_ping_exit = new TEditUpDown(0, 32000, 0, client);
  Edit_replay_window_n = new TEditUpDown(0, 32000, 0, client);
  Edit_replay_window_t = new TEditUpDown(0, 32000, 0, client);
  auto* replay = new QHBoxLayout;
  replay->addWidget(new QLabel("size", client));
  replay->addWidget(Edit_replay_window_n);
  replay->addWidget(new QLabel("time", client));
  replay->addWidget(Edit_replay_window_t);
  auto* clientLayout = new QFormLayout(client);
  clientLayout->addRow("Local IP:", Edit_localIP);
  clientLayout->addRow("Remote IP:", Edit_remoteIP);
  clientLayout->addRow(Button_Cert, Edit_Cert);
  clientLayout->addRow(Button_Key, Edit_Key);
  clientLayout->addRow("Fragment:", Edit_Fragment);
  clientLayout->addRow(CheckBox_LZOcompression);
  clientLayout->addRow("TLS timeout", Edit_tls_timeout);
  clientLayout->addRow("Inactive", Edit_inactive);
  clientLayout->addRow("Ping:", Edit_ping);
  clientLayout->addRow("Ping exit", Edit_ping_exit);
  clientLayout->addRow("Replay window", replay);

  FFiles[kfCA] = {Button_CACert, Edit_CA, "Pick CA Cert", kCertFilter};
  FFiles[kfCert] = {Button_Cert, Edit_Cert, "Pick Cert", kCertFilter};
  FFiles[kfKey] = {Button_Key, Edit_Key, "Pick Key", kKeyFilter};
  FFiles[kfTLSKey] = {Button_TLSKey, Edit_TLSKey, "Pick TLS Key", kKeyFilter};
  // Wide enough for the device path a loaded tunnel shows ("/etc/openvpn/tun0/client.crt").
  const int pathWidth =
      Edit_CA->fontMetrics().horizontalAdvance("/etc/openvpn/tun999/client.crt") + 12;
  for (int i = 0; i < kfCount; ++i) {
    const auto which = static_cast<TKeyFile>(i);
    FFiles[i].Edit->setMinimumWidth(pathWidth);
    connect(FFiles[i].Button, &QPushButton::clicked, this, [this, which] { PickFile(which); });
    connect(FFiles[i].Edit, &QLineEdit::textChanged, this,
            [this, which] { FileEditChange(which); });
  }
  connect(Edit_ServerIP, &QLineEdit::textChanged, this,
          [this] { CheckAddress(Edit_ServerIP, true); });
  connect(Edit_localIP, &QLineEdit::textChanged, this,
          [this] { CheckAddress(Edit_localIP, false); });
  connect(Edit_remoteIP, &QLineEdit::textChanged, this,
          [this] { CheckAddress(Edit_remoteIP, false); });
  connect(Edit_ServerPort->LineEdit(), &QLineEdit::textChanged, this, [this] { CheckPort(); });
  connect(CheckBox_VPNServerRoutes, &QCheckBox::clicked, this, [this] { RoutesClick(); });
  Refresh();
}

std::string* TVPNFrame::KeyText(TKeyFile Which) const {
  if (FTunnel == nullptr) return nullptr;
  TLinuxConf_VPN_Data& values = FTunnel->Data();
  switch (Which) {
    case kfCA:
      return &values.CACertificate;
    case kfCert:
      return &values.ClientCertificate;
    case kfKey:
      return &values.ClientKey;
    case kfTLSKey:
      return &values.TLSAuthKey;
    case kfCount:
      break;
  }
  return nullptr;
}

void TVPNFrame::PickFile(TKeyFile Which) {
  const TFileField& field = FFiles[Which];
  const std::string name = qor::PickFile(this, field.Title, field.Filter);
  if (name.empty()) return;
  const TFileReadResult read = ReadRegularFile(name, kMaxKeyFileSize);
  if (!read.Ok()) {
    ShowMessageBox(this, read.Message, field.Title, mb::MB_OK | mb::MB_ICONWARNING);
    return;
  }
  if (std::string* text = KeyText(Which)) *text = read.Text;
  {
    // The file was read once; the edit need not read it again.
    QSignalBlocker block(field.Edit);
    field.Edit->setText(AnsiToQString(name));
  }
  CheckKeyFiles();
}

void TVPNFrame::FileEditChange(TKeyFile Which) {
  std::string* text = KeyText(Which);
  const std::string name = TextOf(FFiles[Which].Edit);
  if (text != nullptr) {
    if (name.empty()) {
      text->clear();
    } else {
      // Only a regular file within the bound: a FIFO or device named here returns at once.
      TFileReadResult read = ReadRegularFile(name, kMaxKeyFileSize);
      if (read.Ok()) *text = std::move(read.Text);
    }
  }
  if (Which != kfTLSKey) CheckKeyFiles();
}

void TVPNFrame::CheckAddress(QLineEdit* Edit, bool Server) {
  const std::string text = TextOf(Edit);
  bool valid = IsValidHostName(text) || IsValidIPv4(text);
  // The client file takes only what its checks let through.
  std::string reason;
  if (valid)
    reason = Server ? TLinuxConf_VPN::CheckServer(text) : TLinuxConf_VPN::CheckTunnelAddress(text);
  valid = valid && reason.empty();
  TFrame::SetControlValid(Edit, valid);
  QString hint = Server ? "VPN server address" : "Desired IP for Virtual network adapter";
  if (!reason.empty()) hint += "\n" + AnsiToQString(reason);
  Edit->setToolTip(hint);
}

void TVPNFrame::CheckPort() {
  TFrame::SetControlValid(Edit_ServerPort->LineEdit(),
                          IsValidPort(TextOf(Edit_ServerPort->LineEdit())));
}

void TVPNFrame::CheckKeyFiles() {
  const TLinuxConf_VPN_Data* values = FTunnel != nullptr ? &FTunnel->Data() : nullptr;
  TFrame::SetControlValid(Edit_CA, values != nullptr && !values->CACertificate.empty());
  TFrame::SetControlValid(Edit_Cert, values != nullptr && !values->ClientCertificate.empty());
  TFrame::SetControlValid(Edit_Key, values != nullptr && !values->ClientKey.empty());
}

void TVPNFrame::RoutesClick() {
  Refresh();
}

void TVPNFrame::Refresh() {
  const bool ownAddresses = !CheckBox_VPNServerRoutes->isChecked();
  Edit_localIP->setEnabled(ownAddresses);
  Edit_remoteIP->setEnabled(ownAddresses);
  CheckAddress(Edit_ServerIP, true);
  CheckAddress(Edit_localIP, false);
  CheckAddress(Edit_remoteIP, false);
  CheckPort();
  CheckKeyFiles();
  for (QLineEdit* edit : {Edit_ServerIP, Edit_ServerPort->LineEdit(), Edit_localIP, Edit_remoteIP,
                          Edit_CA, Edit_Cert, Edit_Key})
    TFrame::UpdateEditColor(edit);
}

void TVPNFrame::Load(TLinuxConf_VPN* Tunnel) {
  FTunnel = Tunnel;
  if (Tunnel == nullptr) {
    Refresh();
    return;
  }
  const TLinuxConf_VPN_Data& values = Tunnel->Data();
  Edit_ServerIP->clear();
  Edit_ServerPort->LineEdit()->clear();
  const std::vector<std::string> remote = VpnWords(values.RemoteLine);
  if (!remote.empty() && remote[0] == "remote") {
    Edit_ServerIP->setText(AnsiToQString(remote.size() > 1 ? remote[1] : std::string()));
    const int port = TextToIntDef(remote.size() > 2 ? remote[2] : std::string(), kVpnDefaultPort);
    Edit_ServerPort->SetValue(port);
    Edit_ServerPort->SetText(QString::number(port));
  }
  Edit_localIP->clear();
  Edit_remoteIP->clear();
  const std::vector<std::string> ifconfig = VpnWords(values.IfconfigLine);
  if (!ifconfig.empty() && ifconfig[0] == "ifconfig") {
    Edit_localIP->setText(AnsiToQString(ifconfig.size() > 1 ? ifconfig[1] : std::string()));
    Edit_remoteIP->setText(AnsiToQString(ifconfig.size() > 2 ? ifconfig[2] : std::string()));
  }
  CheckBox_VPNServerRoutes->setChecked(values.Pull);
  CheckBox_LZOcompression->setChecked(values.Compression);
  ShowNumber(Edit_Fragment, values.Fragment);
  ShowNumber(Edit_tls_timeout, values.TLSTimeout);
  ShowNumber(Edit_inactive, values.Inactive);
  ShowNumber(Edit_ping, values.Ping);
  ShowNumber(Edit_ping_exit, values.PingExit);
  ShowNumber(Edit_replay_window_n, values.ReplayWindowSize);
  ShowNumber(Edit_replay_window_t, values.ReplayWindowTime);
  const TLinuxConfFile* files[kfCount] = {Tunnel->GetCAFile(), Tunnel->GetCertificateFile(),
                                          Tunnel->GetKeyFile(), Tunnel->GetTLSAuthFile()};
  for (int i = 0; i < kfCount; ++i) {
    // The device's file name stands for the text; nothing is read for it.
    QSignalBlocker block(FFiles[i].Edit);
    const bool has = !KeyText(static_cast<TKeyFile>(i))->empty();
    FFiles[i].Edit->setText(has ? AnsiToQString(files[i]->GetDevicePath()) : QString());
  }
  Refresh();
}

void TVPNFrame::Save() {
  if (FTunnel == nullptr) return;
  TLinuxConf_VPN_Data& values = FTunnel->Data();
  values.RemoteLine =
      fmt::format("remote {} {}", TextOf(Edit_ServerIP), TextOf(Edit_ServerPort->LineEdit()));
  values.IfconfigLine = fmt::format("ifconfig {} {}", TextOf(Edit_localIP), TextOf(Edit_remoteIP));
  values.SetValid(IsValid());
  values.Pull = CheckBox_VPNServerRoutes->isChecked();
  values.Fragment = NumberOf(Edit_Fragment, values.Fragment);
  values.Compression = CheckBox_LZOcompression->isChecked();
  values.Inactive = NumberOf(Edit_inactive, values.Inactive);
  values.Ping = NumberOf(Edit_ping, values.Ping);
  values.PingExit = NumberOf(Edit_ping_exit, values.PingExit);
  values.TLSTimeout = NumberOf(Edit_tls_timeout, values.TLSTimeout);
  values.ReplayWindowSize = NumberOf(Edit_replay_window_n, values.ReplayWindowSize);
  values.ReplayWindowTime = NumberOf(Edit_replay_window_t, values.ReplayWindowTime);
}

std::vector<std::string> TVPNFrame::WhyLeftOut() const {
  std::vector<std::string> reasons;
  if (FTunnel == nullptr) return reasons;
  auto invalid = [](const QWidget* Control) { return GetTag(Control) == -1; };
  auto address = [&](const char* What, const QLineEdit* Edit) {
    reasons.push_back(fmt::format("{} \"{}\" is no host name or IPv4 address the client file takes",
                                  What, TextOf(Edit)));
  };
  if (invalid(Edit_ServerIP)) address("server address", Edit_ServerIP);
  if (invalid(Edit_ServerPort->LineEdit()))
    reasons.push_back(
        fmt::format("server port \"{}\" is not 1..65534", TextOf(Edit_ServerPort->LineEdit())));
  if (!CheckBox_VPNServerRoutes->isChecked()) {
    if (invalid(Edit_localIP)) address("local IP", Edit_localIP);
    if (invalid(Edit_remoteIP)) address("remote IP", Edit_remoteIP);
  }
  if (invalid(Edit_CA)) reasons.emplace_back("it has no CA certificate");
  if (invalid(Edit_Cert)) reasons.emplace_back("it has no client certificate");
  if (invalid(Edit_Key)) reasons.emplace_back("it has no client key");
  std::vector<std::string> named;
  const std::string name = FTunnel->GetInterfaceName();
  if (!reasons.empty()) {
    std::string joined;
    for (const std::string& reason : reasons) joined += (joined.empty() ? "" : ", ") + reason;
    named.push_back(fmt::format("{}: {}; the tunnel is not saved", name, joined));
  }
  const std::pair<const TEditUpDown*, const char*> numbers[] = {
      {Edit_Fragment, "Fragment"},
      {Edit_tls_timeout, "TLS timeout"},
      {Edit_inactive, "Inactive"},
      {Edit_ping, "Ping"},
      {Edit_ping_exit, "Ping exit"},
      {Edit_replay_window_n, "Replay window size"},
      {Edit_replay_window_t, "Replay window time"}};
  for (const auto& [field, caption] : numbers) {
    const std::string why = field->WhyInvalid(caption);
    if (!why.empty()) named.push_back(name + ": " + why);
  }
  return named;
}

bool TVPNFrame::IsValid() const {
  auto valid = [](const QWidget* Control) { return GetTag(Control) != -1; };
  const bool addresses =
      CheckBox_VPNServerRoutes->isChecked() || (valid(Edit_localIP) && valid(Edit_remoteIP));
  return valid(Edit_ServerIP) && valid(Edit_ServerPort->LineEdit()) && addresses &&
         valid(Edit_CA) && valid(Edit_Cert) && valid(Edit_Key);
}

// ---------------------------------------------------------------------------------------------

TForm_VPN::TForm_VPN(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle("VPN Client Config");
  TabControl_VPN = new TDynamicTabs("Add", kMaxTunnels, this);
  Frame_VPN = new TVPNFrame;
  TabControl_VPN->SetSharedPage(Frame_VPN);
  Button_Delete = new QPushButton("Remove", this);
  Body()->addWidget(TabControl_VPN, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button_Delete);
  buttons->addStretch(1);
  Body()->addLayout(buttons);
  TabControl_VPN->OnAdded = [this](int Index) { TabAdded(Index); };
  TabControl_VPN->OnCurrentChanged = [this](int Index) { TabChange(Index); };
  connect(Button_Delete, &QPushButton::clicked, this, [this] { RemoveClick(); });
}

QPushButton* TForm_VPN::Button1() const {
  return TabControl_VPN->AddButton();
}

TLinuxConf_VPN* TForm_VPN::TabTunnel(int Index) const {
  return static_cast<TLinuxConf_VPN*>(TabControl_VPN->Data(Index));
}

void TForm_VPN::ForgetTunnels() {
  Frame_VPN->Forget();
  FLeftOut.clear();
  ++FLoading;
  TabControl_VPN->RemoveAll();
  --FLoading;
}

void TForm_VPN::hideEvent(QHideEvent* Event) {
  TSettingsDialog::hideEvent(Event);
  // OK's generation frees the tunnels it drops, a new configuration all of them.
  if (!Event->spontaneous()) ForgetTunnels();
}

void TForm_VPN::ParseFiles() {
  ForgetTunnels();
  if (TLinuxConf* linuxConf = GetCurrentLinuxConf_UI()) linuxConf->ParseVPNFiles();
}

void TForm_VPN::LoadFrames() {
  FWithoutTab.clear();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (linuxConf != nullptr) {
    ++FLoading;
    for (int i = 0; i < linuxConf->GetVPNCount(); ++i) {
      TLinuxConf_VPN* vpn = linuxConf->GetVPN(i);
      if (!vpn->Data().IsActive()) continue;
      if (TabControl_VPN->AddTab(vpn) < 0) FWithoutTab.push_back(vpn->GetInterfaceName());
    }
    if (TabControl_VPN->Count() > 0) TabControl_VPN->SetCurrent(0);
    --FLoading;
  }
  Frame_VPN->Load(TabTunnel(TabControl_VPN->Current()));
}

void TForm_VPN::TabAdded(int Index) {
  TLinuxConf_VPN* vpn = TabTunnel(Index);
  if (vpn == nullptr) {
    TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
    vpn = linuxConf != nullptr ? linuxConf->AddVPN(-1) : nullptr;
    if (vpn == nullptr) return;
    vpn->Data().SetInUse(false);
    TabControl_VPN->SetData(Index, vpn);
  }
  TabControl_VPN->SetCaption(Index, AnsiToQString(vpn->GetInterfaceName()));
}

void TForm_VPN::TabChange(int Index) {
  if (FLoading != 0) return;
  if (TLinuxConf_VPN* shown = Frame_VPN->Tunnel()) FLeftOut[shown] = Frame_VPN->WhyLeftOut();
  Frame_VPN->Save();
  TLinuxConf_VPN* vpn = TabTunnel(Index);
  if (vpn != nullptr) TabControl_VPN->SetCaption(Index, AnsiToQString(vpn->GetInterfaceName()));
  Frame_VPN->Load(vpn);
}

void TForm_VPN::RemoveClick() {
  const int current = TabControl_VPN->Current();
  if (current < 0) return;
  ++FLoading;
  // The tunnel stays in the list; OK drops it, as no tab holds it.
  TabControl_VPN->RemoveTab(current);
  TabControl_VPN->SetCurrentTab(0);
  --FLoading;
  if (TabControl_VPN->Count() > 0) {
    TabChange(TabControl_VPN->Current());
  } else {
    Frame_VPN->Load(nullptr);
  }
}

void TForm_VPN::GetRefusedFields(std::vector<std::string>& Names) {
  for (int i = 0; i < TabControl_VPN->Count(); ++i) {
    TLinuxConf_VPN* vpn = TabTunnel(i);
    if (vpn == nullptr) continue;
    std::vector<std::string> named;
    if (vpn == Frame_VPN->Tunnel()) {
      named = Frame_VPN->WhyLeftOut();
    } else if (auto found = FLeftOut.find(vpn); found != FLeftOut.end()) {
      named = found->second;
    } else if (!vpn->Data().IsValid()) {
      named.push_back(vpn->GetInterfaceName() + ": a setting is invalid; the tunnel is not saved");
    }
    Names.insert(Names.end(), named.begin(), named.end());
  }
  for (const std::string& name : FWithoutTab)
    Names.push_back(name + " (only four tunnels have a tab)");
}

void TForm_VPN::SaveFrames() {
  Frame_VPN->Save();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (linuxConf == nullptr) return;
  for (int i = 0; i < linuxConf->GetVPNCount(); ++i) linuxConf->GetVPN(i)->Data().SetInUse(false);
  for (int i = 0; i < TabControl_VPN->Count(); ++i) {
    if (TLinuxConf_VPN* vpn = TabTunnel(i)) vpn->Data().SetInUse(true);
  }
}

void TForm_VPN::GenerateFiles() {
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (linuxConf == nullptr) return;
  // The tunnels it drops are freed.
  Frame_VPN->Forget();
  linuxConf->GenerateVPNFiles();
  linuxConf->GenerateFirewallScript();
  linuxConf->L2TP().Generate();
}

void RegisterVPNDialog() {
  RegisterLinuxDialogGetter(TLinuxDialog::VPN, []() -> QDialog* {
    static QPointer<TForm_VPN> dialog;
    if (dialog == nullptr) {
      dialog = new TForm_VPN;
      KeepDialogUntilExit(dialog);
    }
    return dialog;
  });
}

}  // namespace qor
