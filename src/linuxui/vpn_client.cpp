/*
 * Edits the OpenVPN client tunnels of the current Linux configuration, one tab a tunnel, with a
 * single frame shared by all tabs. A tab change saves the shown tunnel into its data, puts its
 * refused texts and remarks aside, and loads the next tunnel with whatever was put aside for it.
 * Tabs, frame and the dialog's sets hold plain pointers to tunnels that the configuration owns, so
 * they are emptied before a parse and when the dialog is hidden. On OK the kept tunnels are marked
 * in use before the files are generated.
 */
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
#include "linuxconf/safe_values.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/linuxui.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

constexpr const char* kCertFilter = "Any filetype(*)|*|crt file(*.crt)|*.crt";
constexpr const char* kKeyFilter = "Any filetype(*)|*|key file(*.key)|*.key";
// Both the start value of the port field and the port shown when a tunnel's remote line has none
// that is a number.
constexpr int kVpnDefaultPort = 1197;

// "name|pattern|..." as the file dialog takes it: names joined by ";;", each with its pattern in
// parentheses.
QString QtFilter(const QString& Filter) {
  const QStringList parts = Filter.split('|');
  QStringList filters;
  // Takes the parts in pairs; a last name without a pattern is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    const QString& pattern = parts[i + 1];
    // "Any filetype(*)|*|crt file(*.crt)|*.crt" becomes "Any filetype(*);;crt file(*.crt)": both
    // names already carry their pattern, so it is not added twice. A plain "crt file" would become
    // "crt file (*.crt)".
    filters << (name.contains("(" + pattern + ")") ? name : name + " (" + pattern + ")");
  }
  return filters.join(";;");
}

std::string DialogPickFile(QWidget* Parent, const QString& Title, const QString& Filter) {
  return QStringToAnsi(QFileDialog::getOpenFileName(Parent, Title, QString(), QtFilter(Filter),
                                                    nullptr, QFileDialog::DontUseNativeDialog));
}

TPickFileFunc& PickFileFunc() {
  // Empty until SetPickFileFunc fills it, and while it is empty PickFile opens Qt's own dialog. As
  // a static inside the function it is built on first use, whichever file asks first.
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
    // Two spaces in a row would give an empty word and shift the rest. Dropped here, "remote  host
    // 1197" still has the host at index 1 and the port at index 2, where Load looks for them.
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

constexpr const char* kServerHint = "VPN server address";
constexpr const char* kTunnelAddressHint = "Desired IP for Virtual network adapter";

}  // namespace

TPickFileFunc SetPickFileFunc(TPickFileFunc Pick) {
  // Gives back the picker that was set before, so a caller can put it back afterwards.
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
  Edit_ServerIP->setToolTip(kServerHint);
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

  Edit_localIP = new QLineEdit(client);
  Edit_localIP->setToolTip(kTunnelAddressHint);
  Edit_remoteIP = new QLineEdit(client);
  Edit_remoteIP->setToolTip(kTunnelAddressHint);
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

  // Indexed by TKeyFile, as are the names given to the guard and the device files in Load; a new
  // kind of file needs its entry in each. The table must be filled before the loops below, which
  // connect and guard its edits. The last two members, the name and text read, start empty.
  FFiles[kfCA] = {Button_CACert, Edit_CA, "Pick CA Cert", kCertFilter, {}, {}};
  FFiles[kfCert] = {Button_Cert, Edit_Cert, "Pick Cert", kCertFilter, {}, {}};
  FFiles[kfKey] = {Button_Key, Edit_Key, "Pick Key", kKeyFilter, {}, {}};
  FFiles[kfTLSKey] = {Button_TLSKey, Edit_TLSKey, "Pick TLS Key", kKeyFilter, {}, {}};
  // Wide enough for the device path a loaded tunnel shows ("/etc/openvpn/tun0/client.crt").
  const int pathWidth =
      Edit_CA->fontMetrics().horizontalAdvance("/etc/openvpn/tun999/client.crt") + 12;
  for (int i = 0; i < kfCount; ++i) {
    const auto which = static_cast<TKeyFile>(i);
    FFiles[i].Edit->setMinimumWidth(pathWidth);
    connect(FFiles[i].Button, &QPushButton::clicked, this, [this, which] { PickFile(which); });
    // Before the field's own mark: its check asks what was read.
    connect(FFiles[i].Edit, &QLineEdit::textChanged, this,
            [this, which] { FileEditChange(which); });
  }

  // Two rules must both hold: the text is a host name or an IPv4 address, and the client file can
  // take it.
  FFields.Add(Edit_ServerIP, "server address", [](const std::string& Text) -> std::string {
    const bool taken =
        (IsValidHostName(Text) || IsValidIPv4(Text)) && TLinuxConf_VPN::CheckServer(Text).empty();
    return taken ? std::string() : "is no host name or IPv4 address the client file takes";
  });
  FFields.Add(Edit_ServerPort, "server port");
  // The tunnel's own addresses count only while the server gives none.
  auto tunnelAddress = [this](const std::string& Text) -> std::string {
    // With the routes taken from the server no text in these two fields is refused. The answer
    // thus depends on the check box as well as on the text, so a click on the box has to mark the
    // fields again, which Refresh does.
    if (CheckBox_VPNServerRoutes->isChecked()) return {};
    return IsValidIPv4(Text) && TLinuxConf_VPN::CheckTunnelAddress(Text).empty()
               ? std::string()
               : "is no IPv4 address";
  };
  FFields.Add(Edit_localIP, "local IP", tunnelAddress);
  FFields.Add(Edit_remoteIP, "remote IP", tunnelAddress);
  FFields.Add(Edit_Fragment, "fragment");
  FFields.Add(Edit_tls_timeout, "TLS timeout");
  FFields.Add(Edit_inactive, "inactive");
  FFields.Add(Edit_ping, "ping");
  FFields.Add(Edit_ping_exit, "ping exit");
  FFields.Add(Edit_replay_window_n, "replay window size");
  FFields.Add(Edit_replay_window_t, "replay window time");
  const char* const fileNames[kfCount] = {"CA certificate", "client certificate", "client key",
                                          "TLS key"};
  for (int i = 0; i < kfCount; ++i) {
    const auto which = static_cast<TKeyFile>(i);
    FFields.Add(FFiles[i].Edit, fileNames[i],
                [this, which](const std::string& Text) { return WhyKeyFile(which, Text); });
  }

  connect(Edit_ServerIP, &QLineEdit::textChanged, this,
          [this] { ShowHint(Edit_ServerIP, kServerHint); });
  for (QLineEdit* edit : {Edit_localIP, Edit_remoteIP}) {
    connect(edit, &QLineEdit::textChanged, this,
            [this, edit] { ShowHint(edit, kTunnelAddressHint); });
  }
  // Connected after the guard got these fields, so a note's mark is set after the guard's own and
  // is not lost to it.
  for (TEditUpDown* field :
       {Edit_ServerPort, Edit_Fragment, Edit_tls_timeout, Edit_inactive, Edit_ping, Edit_ping_exit,
        Edit_replay_window_n, Edit_replay_window_t}) {
    connect(field->LineEdit(), &QLineEdit::textChanged, this, [this] { MarkNotes(); });
  }
  // clicked comes only from the user, not from setChecked, so Load can set the box without a
  // Refresh halfway through its filling.
  connect(CheckBox_VPNServerRoutes, &QCheckBox::clicked, this, [this] { RoutesClick(); });
  Refresh();
}

std::string* TVPNFrame::KeyText(TKeyFile Which) const {
  // Points into the shown tunnel's own data, so Save can write through it; the pointer is good
  // only as long as that tunnel lives.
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

std::string TVPNFrame::WhyKeyFile(TKeyFile Which, const std::string& Text) const {
  // The TLS key is optional; the others a tunnel cannot do without.
  const bool required = Which != kfTLSKey;
  if (Text.empty()) return required ? "is empty" : std::string();
  const TFileField& field = FFiles[Which];
  // A name counts only when its file was read under exactly this name, so the text Save stores
  // belongs to the name shown. Nothing is read here: FileEditChange or PickFile must have done so
  // before.
  if (field.ReadName != Text) return "is no file that can be read";
  // An empty file is refused for the three required ones; an empty TLS key file passes, just as an
  // empty name does.
  return required && field.ReadText.empty() ? "is an empty file" : std::string();
}

void TVPNFrame::PickFile(TKeyFile Which) {
  TFileField& field = FFiles[Which];
  // The qualifier is needed, as this method hides the free function of the same name. An empty
  // name means the user cancelled, and the field stays as it was.
  const std::string name = qor::PickFile(this, field.Title, field.Filter);
  if (name.empty()) return;
  TFileReadResult read = ReadRegularFile(name, kMaxKeyFileSize);
  // The edit is untouched on failure, so the file chosen before stays in force.
  if (!read.Ok()) {
    ShowMessageBox(this, read.Message, field.Title, mb::MB_OK | mb::MB_ICONWARNING);
    return;
  }
  // The file was read once; the edit need not read it again.
  field.ReadName = name;
  // Name and text must be set before setText, whose signal runs FileEditChange and then the
  // guard's check: the first sees the name as read already, the second finds it taken.
  field.ReadText = std::move(read.Text);
  field.Edit->setText(AnsiToQString(name));
}

void TVPNFrame::FileEditChange(TKeyFile Which) {
  TFileField& field = FFiles[Which];
  const std::string name = TextOf(field.Edit);
  // Runs at each keystroke, and a name that can't be read leaves the last file read in place.
  // After "ca.crt" was read, typing "ca.crtx" is refused if there is no such file; taking the x
  // away makes "ca.crt" good again without a second read.
  if (name.empty() || name == field.ReadName) return;
  // Only a regular file within the bound: a FIFO or device named here returns at once.
  TFileReadResult read = ReadRegularFile(name, kMaxKeyFileSize);
  if (!read.Ok()) return;
  field.ReadName = name;
  field.ReadText = std::move(read.Text);
}

void TVPNFrame::ShowHint(QLineEdit* Edit, const QString& Hint) {
  const std::string why = FFields.Why(Edit);
  if (why.empty()) {
    Edit->setToolTip(Hint);
    return;
  }
  // The client file's own rule says best what it takes.
  const std::string text = TextOf(Edit);
  // The client file's rule may have no objection where the guard has one, as the guard asks for a
  // valid host name or address too; then the guard's reason is shown.
  const std::string rule = Edit == Edit_ServerIP ? TLinuxConf_VPN::CheckServer(text)
                                                 : TLinuxConf_VPN::CheckTunnelAddress(text);
  Edit->setToolTip(Hint + "\n" + AnsiToQString(rule.empty() ? why : rule));
}

void TVPNFrame::MarkNotes() const {
  for (const TVpnLeftFields::TNote& note : FNotes) {
    // A note holds only while its field still shows the text it was made for. Once the user types
    // another value the note is silent, but it stays in the list and counts again if the same text
    // comes back.
    if (note.Edit->text() == note.Shown) TFrame::SetControlValid(note.Edit, false);
  }
}

void TVPNFrame::RoutesClick() {
  Refresh();
}

void TVPNFrame::Refresh() {
  const bool ownAddresses = !CheckBox_VPNServerRoutes->isChecked();
  Edit_localIP->setEnabled(ownAddresses);
  Edit_remoteIP->setEnabled(ownAddresses);
  // The order matters: the guard marks all fields by its checks, then the notes mark theirs on
  // top, as a value moved into range passes the guard.
  FFields.Mark();
  MarkNotes();
  ShowHint(Edit_ServerIP, kServerHint);
  ShowHint(Edit_localIP, kTunnelAddressHint);
  ShowHint(Edit_remoteIP, kTunnelAddressHint);
  for (QLineEdit* edit : {Edit_ServerIP, Edit_ServerPort->LineEdit(), Edit_localIP, Edit_remoteIP,
                          Edit_CA, Edit_Cert, Edit_Key})
    TFrame::UpdateEditColor(edit);
}

// The up-down takes the value within its range and the edit shows where it stands; a value
// read beyond the range is named, as the edit shows another.
void TVPNFrame::ShowNumber(TEditUpDown* Field, int Value) {
  // A fragment read as 2000 stands at 1500, the field's maximum, and leaves the note "fragment
  // 2000 as read lies outside 0..1500". A value within the range leaves none.
  Field->SetValue(Value);
  const QString shown = QString::number(Field->Value());
  Field->SetText(shown);
  if (Field->Value() == Value) return;
  const std::string name =
      QStringToAnsi(Field->LineEdit()->property(TFieldGuard::kFieldNameProperty).toString());
  FNotes.push_back(
      {Field->LineEdit(), shown,
       fmt::format("{} {} as read lies outside {}..{}", name, Value, Field->Min(), Field->Max())});
}

void TVPNFrame::Load(TLinuxConf_VPN* Tunnel, bool Saved) {
  FTunnel = Tunnel;
  FNotes.clear();
  // Forgets the files read for the tunnel shown before, so that their text can't be saved into
  // this one.
  for (TFileField& field : FFiles) {
    field.ReadName.clear();
    field.ReadText.clear();
  }
  if (Tunnel == nullptr) {
    // The controls keep their last texts, but with no tunnel Save, Report and LeftFields return at
    // once, so nothing is stored from them.
    FFields.Loaded(false);
    Refresh();
    return;
  }
  const TLinuxConf_VPN_Data& values = Tunnel->Data();
  // Emptied first, as a tunnel without a remote line would otherwise show the server of the tunnel
  // before it.
  Edit_ServerIP->clear();
  Edit_ServerPort->LineEdit()->clear();
  const std::vector<std::string> remote = VpnWords(values.RemoteLine);
  if (!remote.empty() && remote[0] == "remote") {
    Edit_ServerIP->setText(AnsiToQString(remote.size() > 1 ? remote[1] : std::string()));
    const std::string word = remote.size() > 2 ? remote[2] : std::string();
    int port = kVpnDefaultPort;
    const bool number = TextToInt(word, port);
    // Whatever a failed conversion left in port is replaced. "remote host abc" shows 1197 with a
    // note that "abc" is no number, and "remote host" shows 1197 with a note that none is named.
    if (!number) port = kVpnDefaultPort;
    Edit_ServerPort->SetValue(port);
    // Unlike ShowNumber, this gives the edit the number as read and not the up-down's value, and
    // adds no note for one out of range.
    Edit_ServerPort->SetText(QString::number(port));
    if (!number)
      FNotes.push_back({Edit_ServerPort->LineEdit(), QString::number(port),
                        word.empty()
                            ? std::string("server port: the client file names none")
                            : fmt::format("server port \"{}\" as read is no number", word)});
  }
  // Cleared for the same reason as the server: a tunnel without an ifconfig line must not inherit
  // the addresses shown before.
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
    // KeyText can't be null here, as FTunnel was set at the top and the index stays below kfCount.
    const bool has = !KeyText(static_cast<TKeyFile>(i))->empty();
    FFiles[i].Edit->setText(has ? AnsiToQString(files[i]->GetDevicePath()) : QString());
  }
  // Comes after the last control is filled, since what they show now is what a refused field falls
  // back to. Refresh must follow, as the file edits were set with their signals blocked and
  // nothing has marked them yet.
  FFields.Loaded(Saved);
  Refresh();
}

TVpnLeftFields TVPNFrame::LeftFields() const {
  TVpnLeftFields left;
  if (FTunnel == nullptr) return left;
  for (QLineEdit* edit :
       {Edit_ServerIP, Edit_ServerPort->LineEdit(), Edit_localIP, Edit_remoteIP,
        Edit_Fragment->LineEdit(), Edit_tls_timeout->LineEdit(), Edit_inactive->LineEdit(),
        Edit_ping->LineEdit(), Edit_ping_exit->LineEdit(), Edit_replay_window_n->LineEdit(),
        Edit_replay_window_t->LineEdit(), Edit_CA, Edit_Cert, Edit_Key, Edit_TLSKey}) {
    // Accepted texts need no keeping, because Save writes them to the tunnel. Only a refused one
    // would be lost when another tunnel is loaded.
    if (!FFields.Why(edit).empty()) left.Typed.emplace_back(edit, edit->text());
  }
  for (const TVpnLeftFields::TNote& note : FNotes) {
    if (note.Edit->text() == note.Shown) left.Notes.push_back(note);
  }
  return left;
}

void TVPNFrame::Restore(const TVpnLeftFields& Left) {
  // The notes first: what the fields show now is what they name.
  for (const TVpnLeftFields::TNote& note : Left.Notes) FNotes.push_back(note);
  // Must run after the Load of the same tunnel, which overwrites the edits. The notes have to be
  // carried over because Save stored the corrected value: a fragment of 2000 is by then 1500 in
  // the data, and a new Load finds nothing to remark on. Each changed edit sends its signal, so a
  // file name refused before is tried again.
  for (const auto& [edit, text] : Left.Typed) edit->setText(text);
  MarkNotes();
}

void TVPNFrame::Report(std::vector<std::string>& Lines) const {
  if (FTunnel == nullptr) return;
  const std::string name = FTunnel->GetInterfaceName();
  FFields.Report(name, "tunnel", Lines);
  for (const TVpnLeftFields::TNote& note : FNotes) {
    // Tells what Save will store in place of the value read, as long as the user hasn't changed
    // it.
    if (note.Edit->text() == note.Shown)
      Lines.push_back(
          fmt::format("{}: {}; {} is saved", name, note.Text, QStringToAnsi(note.Shown)));
  }
  // A new tunnel with a refused field is not added, so remarks on what the client file would leave
  // out have no use.
  if (IsNew() && !IsValid()) return;
  // Values kept as read that the client file leaves out.
  const std::string host = FFields.Text(Edit_ServerIP);
  const std::string port = FFields.Text(Edit_ServerPort->LineEdit());
  // An empty host is no matter for a remark, as Save then writes no remote line. Otherwise a bad
  // host or a bad port is enough to name the pair, since they share one line.
  if (!host.empty() && (!TLinuxConf_VPN::CheckServer(host).empty() || !IsSafePortNumber(port)))
    Lines.push_back(fmt::format(
        "{}: the client file cannot take the server \"{} {}\" as read; it leaves it out", name,
        host, port));
  const std::string local = FFields.Text(Edit_localIP);
  const std::string remote = FFields.Text(Edit_remoteIP);
  // Asked only while the tunnel uses its own addresses and at least one is given; one address that
  // fails the check is enough to name both.
  if (!CheckBox_VPNServerRoutes->isChecked() && !(local.empty() && remote.empty()) &&
      !(TLinuxConf_VPN::CheckTunnelAddress(local).empty() &&
        TLinuxConf_VPN::CheckTunnelAddress(remote).empty()))
    Lines.push_back(fmt::format(
        "{}: the client file cannot take the tunnel addresses \"{} {}\" as read; it leaves them "
        "out",
        name, local, remote));
}

void TVPNFrame::Save() {
  if (FTunnel == nullptr) return;
  TLinuxConf_VPN_Data& values = FTunnel->Data();
  // The guard gives the loaded text for a refused field, so saving while something is refused
  // can't put the refused text into the tunnel. Only the tunnel's data in memory changes;
  // GenerateFiles comes later.
  const std::string host = FFields.Text(Edit_ServerIP);
  const std::string port = FFields.Text(Edit_ServerPort->LineEdit());
  // No server: no remote line, rather than a port standing where the server goes.
  values.RemoteLine = host.empty() ? std::string() : fmt::format("remote {} {}", host, port);
  const std::string local = FFields.Text(Edit_localIP);
  const std::string remote = FFields.Text(Edit_remoteIP);
  values.IfconfigLine = local.empty() && remote.empty()
                            ? std::string()
                            : fmt::format("ifconfig {} {}", local, remote);
  values.Pull = CheckBox_VPNServerRoutes->isChecked();
  values.Compression = CheckBox_LZOcompression->isChecked();
  auto number = [this](const TEditUpDown* Field, int& Value) {
    // A text that is no number leaves the stored value as it was.
    Value = TextToIntDef(FFields.Text(Field->LineEdit()), Value);
  };
  number(Edit_Fragment, values.Fragment);
  number(Edit_inactive, values.Inactive);
  number(Edit_ping, values.Ping);
  number(Edit_ping_exit, values.PingExit);
  number(Edit_tls_timeout, values.TLSTimeout);
  number(Edit_replay_window_n, values.ReplayWindowSize);
  number(Edit_replay_window_t, values.ReplayWindowTime);
  for (int i = 0; i < kfCount; ++i) {
    const TFileField& field = FFiles[i];
    // A refused name keeps the text; so does the name the tunnel was shown with.
    if (!FFields.Why(field.Edit).empty()) continue;
    const std::string name = TextOf(field.Edit);
    std::string* text = KeyText(static_cast<TKeyFile>(i));
    // Clears an optional TLS key the user emptied; a required file emptied by the user is refused
    // above and keeps its text. A name equal to neither case, such as the device path Load showed,
    // leaves the text alone.
    if (name.empty()) {
      text->clear();
    } else if (name == field.ReadName) {
      *text = field.ReadText;
    }
  }
}

// ---------------------------------------------------------------------------------------------

TForm_VPN::TForm_VPN(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle("VPN Client Config");
  TabControl_VPN = new TDynamicTabs("Add", kMaxTunnels, this);
  Frame_VPN = new TVPNFrame;
  // One frame serves all tabs, so whoever switches tabs must save the shown tunnel before loading
  // the next; TabChange does both.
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
  // The cast holds because only LoadFrames and TabAdded attach data to tabs, and both attach
  // tunnels. A tab just made by the Add button has none yet.
  return static_cast<TLinuxConf_VPN*>(TabControl_VPN->Data(Index));
}

void TForm_VPN::ForgetTunnels() {
  // The frame lets go first, so no later step can save into a tunnel that may be gone. FNew and
  // FLeft are keyed by address and have to be emptied too, or a later tunnel at the same address
  // would be taken for an old one. FLoading keeps RemoveAll from reaching the body of TabChange.
  Frame_VPN->Forget();
  FLeft.clear();
  FNew.clear();
  FWithoutTab.clear();
  ++FLoading;
  TabControl_VPN->RemoveAll();
  --FLoading;
}

void TForm_VPN::hideEvent(QHideEvent* Event) {
  // A spontaneous hide comes from the window system, as when the window is minimised; the dialog
  // is still in use then and keeps its tabs.
  TSettingsDialog::hideEvent(Event);
  // OK's generation frees the tunnels it drops, a new configuration all of them.
  if (!Event->spontaneous()) ForgetTunnels();
}

void TForm_VPN::ParseFiles() {
  // Has to come before the parse, as tabs and frame hold pointers to the tunnels of the last one.
  ForgetTunnels();
  if (TLinuxConf* linuxConf = GetCurrentLinuxConf_UI()) linuxConf->ParseVPNFiles();
}

void TForm_VPN::LoadFrames() {
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (linuxConf != nullptr) {
    // Holds off TabChange while tabs are added and the first is chosen; the one ShowTunnel at the
    // end loads the frame instead.
    ++FLoading;
    for (int i = 0; i < linuxConf->GetVPNCount(); ++i) {
      TLinuxConf_VPN* vpn = linuxConf->GetVPN(i);
      if (!vpn->Data().IsActive()) continue;
      // A tunnel that gets no tab, as when the tabs are full, is remembered here. SaveFrames keeps
      // it, while a tunnel whose tab the user removed is dropped.
      if (TabControl_VPN->AddTab(vpn) < 0) FWithoutTab.push_back(vpn);
    }
    if (TabControl_VPN->Count() > 0) TabControl_VPN->SetCurrent(0);
    --FLoading;
  }
  ShowTunnel(TabTunnel(TabControl_VPN->Current()));
}

void TForm_VPN::TabAdded(int Index) {
  TLinuxConf_VPN* vpn = TabTunnel(Index);
  // No data means the user pressed Add, so a tunnel is made for the tab; a tab from LoadFrames
  // brings its own and only gets its caption.
  if (vpn == nullptr) {
    TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
    vpn = linuxConf != nullptr ? linuxConf->AddVPN(-1) : nullptr;
    if (vpn == nullptr) return;
    // Not in use until SaveFrames says so, so a tunnel added and then cancelled doesn't count as
    // one of the configuration's.
    vpn->Data().SetInUse(false);
    TabControl_VPN->SetData(Index, vpn);
    // Marks the tunnel as new for this dialog: ShowTunnel loads it as unsaved, and IsAdded asks
    // whether its fields are all accepted.
    FNew.insert(vpn);
  }
  TabControl_VPN->SetCaption(Index, AnsiToQString(vpn->GetInterfaceName()));
}

void TForm_VPN::LeaveShown() {
  TLinuxConf_VPN* shown = Frame_VPN->Tunnel();
  if (shown == nullptr) return;
  // Texts and report lines must be taken while the frame still holds this tunnel, as the next Load
  // replaces both. An entry without lines is erased, so a tunnel put right since leaves no old
  // complaint behind.
  TLeftTunnel left{Frame_VPN->LeftFields(), {}};
  Frame_VPN->Report(left.Lines);
  if (left.Lines.empty()) {
    FLeft.erase(shown);
  } else {
    FLeft[shown] = std::move(left);
  }
  Frame_VPN->Save();
}

void TForm_VPN::ShowTunnel(TLinuxConf_VPN* Tunnel) {
  // Load starts from what the last Save stored, then Restore lays the refused texts over it.
  Frame_VPN->Load(Tunnel, FNew.count(Tunnel) == 0);
  const auto left = FLeft.find(Tunnel);
  if (left == FLeft.end()) return;
  Frame_VPN->Restore(left->second.Fields);
  // While a tunnel is shown the frame itself answers for it, so the stored copy would only grow
  // stale; LeaveShown makes a new one.
  FLeft.erase(left);
}

void TForm_VPN::TabChange(int Index) {
  if (FLoading != 0) return;
  // The tab has changed already, but the frame still holds the tunnel being left, so this saves
  // the right one.
  LeaveShown();
  TLinuxConf_VPN* vpn = TabTunnel(Index);
  if (vpn != nullptr) TabControl_VPN->SetCaption(Index, AnsiToQString(vpn->GetInterfaceName()));
  ShowTunnel(vpn);
}

void TForm_VPN::RemoveClick() {
  const int current = TabControl_VPN->Current();
  if (current < 0) return;
  // Removing a tab and choosing the first would each report a change; both are held off, and the
  // frame is switched once below, when the tabs are settled.
  ++FLoading;
  // The tunnel stays in the list; OK drops it, as no tab holds it.
  TabControl_VPN->RemoveTab(current);
  TabControl_VPN->SetCurrentTab(0);
  --FLoading;
  if (TabControl_VPN->Count() > 0) {
    TabChange(TabControl_VPN->Current());
  } else {
    // With the last tab gone there is no tunnel to show, and the frame must not go on editing the
    // removed one.
    ShowTunnel(nullptr);
  }
}

bool TForm_VPN::IsAdded(const TLinuxConf_VPN* Tunnel) const {
  if (FNew.count(Tunnel) == 0) return true;
  // The shown tunnel is judged by the frame's present state, another by what LeaveShown put aside.
  // Notes alone don't stop a new tunnel: a number moved into range can be saved, while a refused
  // text can't.
  if (Tunnel == Frame_VPN->Tunnel()) return Frame_VPN->IsValid();
  const auto left = FLeft.find(Tunnel);
  return left == FLeft.end() || left->second.Fields.Typed.empty();
}

void TForm_VPN::GetRefusedFields(std::vector<std::string>& Names) {
  for (int i = 0; i < TabControl_VPN->Count(); ++i) {
    TLinuxConf_VPN* vpn = TabTunnel(i);
    if (vpn == nullptr) continue;
    // Goes by tabs, so the lines follow their order and a removed tunnel adds none. For tunnels
    // not shown the lines are those of the moment they were left.
    if (vpn == Frame_VPN->Tunnel()) {
      Frame_VPN->Report(Names);
    } else if (const auto left = FLeft.find(vpn); left != FLeft.end()) {
      Names.insert(Names.end(), left->second.Lines.begin(), left->second.Lines.end());
    }
  }
}

void TForm_VPN::SaveFrames() {
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (linuxConf == nullptr) return;
  // Starts with the tunnels that got no tab, as the user could neither see nor remove them here.
  std::vector<TLinuxConf_VPN*> kept(FWithoutTab);
  for (int i = 0; i < TabControl_VPN->Count(); ++i) {
    TLinuxConf_VPN* vpn = TabTunnel(i);
    if (vpn != nullptr && IsAdded(vpn)) kept.push_back(vpn);
  }
  // Only the shown tunnel needs saving, as LeaveShown stored the others when their tabs were left.
  Frame_VPN->Save();
  // All are dropped first, then the kept ones taken back. With three tunnels and the second one's
  // tab removed, the first and third are set in use again and the second stays out, as does a new
  // tunnel with a refused field.
  for (int i = 0; i < linuxConf->GetVPNCount(); ++i) linuxConf->GetVPN(i)->Data().SetInUse(false);
  for (TLinuxConf_VPN* vpn : kept) {
    vpn->Data().SetInUse(true);
    vpn->Data().SetValid(true);
  }
}

void TForm_VPN::GenerateFiles() {
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  if (linuxConf == nullptr) return;
  // The tunnels it drops are freed.
  Frame_VPN->Forget();
  // Relies on the marks SaveFrames set, so it has to run after it. From here until the dialog is
  // hidden, tabs and sets may still hold pointers to freed tunnels, and nothing may read through
  // them.
  linuxConf->GenerateVPNFiles();
  linuxConf->GenerateFirewallScript();
  linuxConf->L2TP().Generate();
}

void RegisterVPNDialog() {
  RegisterLinuxDialogGetter(TLinuxDialog::VPN, []() -> QDialog* {
    // Made on first request and used again after that. A QPointer turns null when Qt destroys the
    // dialog, so a later request makes a new one and doesn't return a dead pointer.
    static QPointer<TForm_VPN> dialog;
    if (dialog == nullptr) {
      dialog = new TForm_VPN;
      KeepDialogUntilExit(dialog);
    }
    return dialog;
  });
}

}  // namespace qor
