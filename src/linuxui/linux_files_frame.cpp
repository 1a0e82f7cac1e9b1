/*
 * Shows the configuration files of the current Linux configuration as a tree with a text editor
 * beside it. BuildEntries attaches files to entries found by key; an entry belongs to FEntries,
 * its node to the tree, and the node carries the entry's address, so DeleteNode removes both
 * together. SelectNode first commits the old entry's edits, then loads the new file. Typing only
 * marks the entry modified; CommitEditor writes the text to the file and has the configuration
 * parsed again, on a change of selection, on focus loss or when the mouse leaves. Secret files
 * show a placeholder and stay read-only until revealed.
 */
#include "linuxui/linux_files_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string_view>
#include <vector>

#include "editor/helpers/qt_services.h"
#include "foundation/resources.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxconf/snmp_settings.h"
#include "linuxconf/web_server_sets.h"
#include "linuxui/linuxui.h"

namespace qor {

namespace {

// The item data slot in which a tree node keeps the address of its TConfigElem, stored as a
// quintptr.
constexpr int cEntryRole = Qt::UserRole + 1;

// A node without stored data yields 0 and therefore null, so callers test the result. The address
// is valid only while FEntries holds the entry.
TConfigElem* EntryOf(const QTreeWidgetItem* Node) {
  if (Node == nullptr) return nullptr;
  return reinterpret_cast<TConfigElem*>(Node->data(0, cEntryRole).value<quintptr>());
}

// Line breaks go between lines, not after the last: "a" and "b" give "a\nb", which CommitEditor
// splits back into the same two lines. A trailing break here would add an empty line with every
// commit.
QString FileText(const TLinuxConfFile& File) {
  QString text;
  const TLines& lines = File.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += AnsiToQString(lines[i]);
  }
  return text;
}

// Carriage returns are dropped, so CR LF pairs in the resource become plain line feeds. An empty
// text keeps the manpage tab hidden, see UpdateControls.
QString ManPageText(std::string_view Name) {
  QString text = AnsiToQString(LoadResourceText(Name, "MANPAGE"));
  text.remove('\r');
  return text;
}

// Like the getters below, this returns a function instead of a dialog: the form is asked for when
// OpenForm calls the function, not while the tree is being built.
TFormGetterFunc NetworkFormGetter() {
  return [] { return GetNetworkSettingsForm(); };
}
TFormGetterFunc TimeFormGetter() {
  return [] { return GetForm_Time_Settings(); };
}
TFormGetterFunc VPNFormGetter() {
  return [] { return GetForm_VPN(); };
}
TFormGetterFunc ModemFormGetter() {
  return [] { return GetForm_KXP_Modem_Settings(); };
}
TFormGetterFunc L2TPFormGetter() {
  return [] { return GetForm_L2TP(); };
}
TFormGetterFunc SNMPFormGetter() {
  return [] { return GetFormSNMP(); };
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TConfigElem::~TConfigElem() {
  Unhook();
}

void TConfigElem::Unhook() {
  if (FFile != nullptr) FFile->SetOnDestroy(nullptr);
}

// The old file is unhooked before the pointer changes, since Unhook works on FFile. Passing null
// only detaches: no handler is set and nothing is announced. Attaching the same file again does
// announce it, which is how a rebuild of the tree reloads the selected text.
void TConfigElem::SetFile(TLinuxConfFile* File) {
  Unhook();
  FFile = File;
  if (FFile == nullptr) return;
  FFile->SetOnDestroy([this](TLinuxConfFile*) { FileDestroyed(); });
  if (FOnFileChanged) FOnFileChanged(this);
}

// ---------------------------------------------------------------------------------------------

TLinuxFilesFrame::TLinuxFilesFrame(QWidget* Parent) : TLinuxConfFrame(Parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(Splitter1);

  TreeView_confList = new QTreeWidget(Splitter1);
  TreeView_confList->setObjectName("TreeView_confList");
  TreeView_confList->setHeaderHidden(true);
  TreeView_confList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView_confList->setSelectionMode(QAbstractItemView::SingleSelection);
  // Both mouse and keyboard moves arrive here. Code that changes the tree blocks this signal and
  // calls SelectNode itself where needed.
  connect(TreeView_confList, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* Current, QTreeWidgetItem*) { SelectNode(Current); });

  PageControl2 = new QTabWidget(Splitter1);
  PageControl2->setTabPosition(QTabWidget::South);
  TabSheet_conf = new QWidget;
  auto* confLayout = new QVBoxLayout(TabSheet_conf);
  auto* panel1 = new QWidget(TabSheet_conf);
  auto* panelLayout = new QHBoxLayout(panel1);
  panelLayout->setContentsMargins(2, 2, 2, 2);
  Button_OpenForm = new QPushButton("Form", panel1);
  Button_Show = new QPushButton("Show", panel1);
  Label_FilePath = new QLabel(panel1);
  Label_AM = new QLabel(panel1);
  panelLayout->addWidget(Button_OpenForm);
  panelLayout->addWidget(Button_Show);
  panelLayout->addWidget(Label_FilePath, 1);
  panelLayout->addWidget(Label_AM);
  confLayout->addWidget(panel1);
  Memo_conf = new QPlainTextEdit(TabSheet_conf);
  Memo_conf->setObjectName("Memo_conf");
  confLayout->addWidget(Memo_conf, 1);
  TabSheet_manpage = new QWidget;
  auto* manLayout = new QVBoxLayout(TabSheet_manpage);
  Memo_manpage = new QPlainTextEdit(TabSheet_manpage);
  Memo_manpage->setReadOnly(true);
  manLayout->addWidget(Memo_manpage);
  // The tab has no title yet; SelectNode puts the key of the selected entry there.
  PageControl2->addTab(TabSheet_conf, QString());
  PageControl2->addTab(TabSheet_manpage, "manpage");

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (QPlainTextEdit* memo : {Memo_conf, Memo_manpage}) {
    memo->setFont(fixed);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  // Tab types a tab character into the file instead of moving the focus, which would also commit
  // the text.
  Memo_conf->setTabChangesFocus(false);
  Memo_conf->installEventFilter(this);
  connect(Memo_conf, &QPlainTextEdit::textChanged, this, [this] { MemoChanged(); });
  connect(Button_OpenForm, &QPushButton::clicked, this, [this] { OpenForm(); });
  connect(Button_Show, &QPushButton::clicked, this, [this] { RevealSecret(); });
  // Nothing is selected yet, so this hides both buttons and both tabs until BuildFileTree picks an
  // entry.
  UpdateControls();
}

TLinuxFilesFrame::~TLinuxFilesFrame() {
  FSelected = nullptr;
  // The entries unhook from their files before the tree goes.
  FEntries.clear();
}

TConfigElem* TLinuxFilesFrame::FindEntry(const std::string& Key) const {
  auto it = FEntries.find(Key);
  return it != FEntries.end() ? it->second.get() : nullptr;
}

// Appends the node as the last child of Parent, or at top level when Parent is null, so siblings
// stand in order of creation. The key must be unused: assigning to FEntries[Key] would destroy an
// existing entry while its node still held the address. Callers look the key up with FindEntry
// first.
TConfigElem* TLinuxFilesFrame::NewEntry(const std::string& Key, const std::string& Caption,
                                        QTreeWidgetItem* Parent) {
  auto entry = std::make_unique<TConfigElem>();
  entry->SetKey(Key);
  entry->SetCaption(Caption);
  auto* node = new QTreeWidgetItem(QStringList{AnsiToQString(Caption)});
  node->setData(0, cEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry.get())));
  if (Parent != nullptr) {
    Parent->addChild(node);
  } else {
    TreeView_confList->addTopLevelItem(node);
  }
  entry->SetNode(node);
  TConfigElem* raw = entry.get();
  FEntries[Key] = std::move(entry);
  return raw;
}

// Can be called again on each rebuild. A known key only gets its file replaced; Caption and Parent
// count for a new entry alone, so an existing node keeps its place, and with it the selection and
// the expanded state.
QTreeWidgetItem* TLinuxFilesFrame::AddFileEntry(const std::string& Key, const std::string& Caption,
                                                QTreeWidgetItem* Parent, TLinuxConfFile* File) {
  if (TConfigElem* entry = FindEntry(Key)) {
    entry->SetFile(File);
    return entry->GetNode();
  }
  TConfigElem* entry = NewEntry(Key, Caption, Parent);
  // The first attachment announces nothing: the handler is set after it.
  entry->SetFile(File);
  entry->SetOnFileChanged([this](TConfigElem* Changed) { FileChanged(Changed); });
  return entry->GetNode();
}

// The name serves as key and caption. Keys are unique over the whole tree, not per group, so a
// name that occurs in several groups needs AddFileEntry with a key of its own.
QTreeWidgetItem* TLinuxFilesFrame::AddNamedFileEntry(const std::string& Name, TLinuxConfFile* File,
                                                     QTreeWidgetItem* Parent) {
  return AddFileEntry(Name, Name, Parent, File);
}

QTreeWidgetItem* TLinuxFilesFrame::AddGroupEntry(const std::string& Key, const std::string& Caption,
                                                 QTreeWidgetItem* Parent) {
  if (TConfigElem* entry = FindEntry(Key)) return entry->GetNode();
  return NewEntry(Key, Caption, Parent)->GetNode();
}

QTreeWidgetItem* TLinuxFilesFrame::AddNamedGroupEntry(const std::string& Name,
                                                      QTreeWidgetItem* Parent) {
  return AddGroupEntry(Name, Name, Parent);
}

// Unlike the form and secret setters below, which ignore an unknown key, this creates a top-level
// entry for one. Such an entry has no file, and PruneTree removes it unless one is attached or it
// gets children.
void TLinuxFilesFrame::SetEntryManPage(const std::string& Key, const std::string& Text) {
  TConfigElem* entry = FindEntry(Key);
  if (entry == nullptr) entry = NewEntry(Key, Key, nullptr);
  entry->SetManPage(Text);
}

void TLinuxFilesFrame::SetEntryForm(const std::string& Key, TFormGetterFunc Getter) {
  if (TConfigElem* entry = FindEntry(Key)) entry->SetFormGetter(std::move(Getter));
}

// The mark is only ever set here, and it stays with the entry over rebuilds. The entry must exist
// already, so the call follows the one that adds the file.
void TLinuxFilesFrame::SetEntrySecret(const std::string& Key) {
  if (TConfigElem* entry = FindEntry(Key)) entry->SetSecret(true);
}

// Only detaches the file; the node stays until PruneTree finds it without file and children. An
// unknown key gives null, so BuildEntries can call this for entries that were never added.
QTreeWidgetItem* TLinuxFilesFrame::RemoveFileEntry(const std::string& Key) {
  TConfigElem* entry = FindEntry(Key);
  if (entry == nullptr) return nullptr;
  // Without a file the entry announces nothing.
  entry->SetFile(nullptr);
  return entry->GetNode();
}

// Collects the node and its whole subtree first, because deleting a QTreeWidgetItem also deletes
// its children, and their entries in FEntries would be left behind. The loop uses an index since
// the vector grows while it is walked.
void TLinuxFilesFrame::DeleteNode(QTreeWidgetItem* Node) {
  std::vector<QTreeWidgetItem*> doomed{Node};
  for (size_t i = 0; i < doomed.size(); ++i) {
    for (int c = 0; c < doomed[i]->childCount(); ++c) doomed.push_back(doomed[i]->child(c));
  }
  for (QTreeWidgetItem* node : doomed) {
    TConfigElem* entry = EntryOf(node);
    if (entry == nullptr) continue;
    // FSelected would otherwise point to an erased entry. BuildFileTree sees the null afterwards
    // and selects dns.conf instead.
    if (entry == FSelected) {
      FSelected = nullptr;
      FRevealed = false;
    }
    FEntries.erase(entry->GetKey());
  }
  delete Node;
}

// Children go before their parent, so a group that loses its last file is removed in the same
// pass: with two detached files below it, both are deleted, childCount() drops to 0 and the group
// follows. Counting down keeps the remaining indexes valid while children disappear.
void TLinuxFilesFrame::PruneNode(QTreeWidgetItem* Node) {
  for (int c = Node->childCount() - 1; c >= 0; --c) PruneNode(Node->child(c));
  TConfigElem* entry = EntryOf(Node);
  if (entry != nullptr && entry->GetFile() == nullptr && Node->childCount() == 0) DeleteNode(Node);
}

void TLinuxFilesFrame::PruneTree() {
  for (int i = TreeView_confList->topLevelItemCount() - 1; i >= 0; --i)
    PruneNode(TreeView_confList->topLevelItem(i));
}

// Runs on the first build and on every rebuild, so each step must work for entries that already
// exist. Files may be null here: their entries stay empty and PruneTree takes them out. Forms and
// secret marks are set after the entry is added, as those setters skip unknown keys. Without a
// current configuration nothing is added.
void TLinuxFilesFrame::BuildEntries() {
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (linux == nullptr) return;
  TLinuxConf_Network1& net = linux->Network();

  AddNamedFileEntry("dns.conf", net.DnsConf(), nullptr);
  AddNamedFileEntry("hostname", net.HostNameFile(), nullptr);
  AddNamedFileEntry("resolv.conf", net.ResolvConf(), nullptr);
  AddNamedFileEntry("hosts", net.Hosts(), nullptr);
  for (const char* key : {"dns.conf", "hostname", "resolv.conf", "hosts"})
    SetEntryForm(key, NetworkFormGetter());
  SetEntryManPage("resolv.conf", QStringToAnsi(ManPageText("RESOLVCONF")));
  AddNamedFileEntry("ntp.conf", linux->GetRootFile(TLinuxConf::rfNTPConf), nullptr);
  // No page of its own: the entry shows none.
  SetEntryManPage("ntp.conf", QStringToAnsi(ManPageText("NTPCONF")));
  SetEntryForm("ntp.conf", TimeFormGetter());
  AddNamedFileEntry("ntpd", linux->GetRootFile(TLinuxConf::rfNTPD), nullptr);
  SetEntryForm("ntpd", TimeFormGetter());
  const std::string ipPage = QStringToAnsi(ManPageText("IP"));
  // The scripts are keyed by their own file names and share one man page text, loaded once before
  // the loop.
  for (TLinuxConfFile* script : net.Scripts().Items()) {
    const std::string name = script->GetFileName();
    AddNamedFileEntry(name, script, nullptr);
    SetEntryManPage(name, ipPage);
    SetEntryForm(name, NetworkFormGetter());
  }
  AddNamedFileEntry("S39iptables", linux->GetFirewallScript(), nullptr);
  AddNamedFileEntry("log-conf.xml", linux->GetRootFile(TLinuxConf::rfLogConfXml), nullptr);
  AddNamedFileEntry("kxpinger.conf", linux->GetRootFile(TLinuxConf::rfKxPinger), nullptr);
  TLinuxConf_Comtrade& comtrade = linux->Comtrade();
  AddNamedFileEntry("comtrade.conf", comtrade.GetListFile().GetFile(), nullptr);
  AddNamedFileEntry("comtradessh.conf", comtrade.GetSSHListFile().GetFile(), nullptr);
  AddNamedFileEntry("comtraded", comtrade.GetSettings().GetFile(), nullptr);
  AddNamedFileEntry("comtrade_id", comtrade.GetIdFile(), nullptr);
  AddNamedFileEntry("crontab", linux->GetRootFile(TLinuxConf::rfCrontab), nullptr);
  AddNamedFileEntry("syslogd", linux->GetRootFile(TLinuxConf::rfSyslogd), nullptr);
  AddNamedFileEntry("snmpd.conf", linux->SNMP().GetConfFile(), nullptr);
  AddNamedFileEntry("snmpd", linux->SNMP().GetDefaultsFile(), nullptr);
  SetEntryForm("snmpd.conf", SNMPFormGetter());
  SetEntryForm("snmpd", SNMPFormGetter());
  AddNamedFileEntry("update.conf", linux->GetRootFile(TLinuxConf::rfUpdateConf), nullptr);
  AddNamedFileEntry("sorvo-gps.conf", linux->GetRootFile(TLinuxConf::rfGPSConf), nullptr);
  AddNamedFileEntry("TZ", linux->GetTZFile(), nullptr);
  SetEntryForm("TZ", TimeFormGetter());
  const std::pair<const char*, TLinuxConf::TRootFile> chats[] = {
      {"sim1_chat (old)", TLinuxConf::rfSim1Chat},
      {"sim2_chat (old)", TLinuxConf::rfSim2Chat},
      {"sim1_chat (new)", TLinuxConf::rfVMX53Sim1Chat},
      {"sim2_chat (new)", TLinuxConf::rfVMX53Sim2Chat}};
  for (const auto& [name, file] : chats) {
    AddNamedFileEntry(name, linux->GetRootFile(file), nullptr);
    SetEntryForm(name, ModemFormGetter());
    SetEntrySecret(name);
  }
  AddNamedFileEntry("sim1.conf", linux->GetRootFile(TLinuxConf::rfSim1Conf), nullptr);
  AddNamedFileEntry("sim2.conf", linux->GetRootFile(TLinuxConf::rfSim2Conf), nullptr);
  AddNamedFileEntry("ssh_config", linux->GetRootFile(TLinuxConf::rfSSHConfig), nullptr);
  AddNamedFileEntry("sshd_config", linux->GetRootFile(TLinuxConf::rfSSHDConfig), nullptr);

  QTreeWidgetItem* web = AddNamedGroupEntry("WebServer", nullptr);
  for (int i = 0; i < linux->GetWebServerSSLCount(); ++i) {
    TLinuxConf_WebServerSSL* set = linux->GetWebServerSSL(i);
    // A set without both key and certificate gets no entries; if no set qualifies and no earlier
    // entries remain, the empty group is pruned.
    if (set == nullptr || !set->HasKeyAndCertificate()) continue;
    AddNamedFileEntry(set->GetCertificateFile()->GetFileName(), set->GetCertificateFile(), web);
    const std::string keyName = set->GetKeyFile()->GetFileName();
    AddNamedFileEntry(keyName, set->GetKeyFile(), web);
    SetEntrySecret(keyName);
  }

  QTreeWidgetItem* vpn = AddNamedGroupEntry("VPN", nullptr);
  SetEntryForm("VPN", ModemFormGetter());
  for (int i = 0; i < linux->GetVPNCount(); ++i) {
    TLinuxConf_VPN* client = linux->GetVPN(i);
    if (client == nullptr || !client->Data().IsActive()) continue;
    const std::string ifName = client->GetInterfaceName();
    QTreeWidgetItem* tunnel = AddNamedGroupEntry(ifName, vpn);
    // Each tunnel has files of the same names, so the interface name makes the keys unique while
    // the caption stays short: for an interface called tun0, the key is "tun0.ca.crt" and the node
    // reads "ca.crt".
    AddFileEntry(ifName + ".client.conf",
                 "client" + std::to_string(client->GetTunnelNumber()) + ".conf", tunnel,
                 client->GetClientFile());
    AddFileEntry(ifName + ".ca.crt", "ca.crt", tunnel, client->GetCAFile());
    AddFileEntry(ifName + ".client.crt", "client.crt", tunnel, client->GetCertificateFile());
    AddFileEntry(ifName + ".client.key", "client.key", tunnel, client->GetKeyFile());
    AddFileEntry(ifName + ".t.key", "t.key", tunnel, client->GetTLSAuthFile());
    SetEntryForm(ifName + ".client.conf", VPNFormGetter());
    SetEntrySecret(ifName + ".client.key");
    SetEntrySecret(ifName + ".t.key");
  }

  QTreeWidgetItem* ipsecGroup = AddNamedGroupEntry("IPsec", nullptr);
  QTreeWidgetItem* l2tpGroup = AddNamedGroupEntry("L2TP", nullptr);
  SetEntryForm("L2TP", L2TPFormGetter());
  TLinuxConf_L2TP& l2tp = linux->L2TP();
  const std::pair<const char*, TLinuxConfFile*> l2tpFiles[] = {
      {"xl2tpd.conf", l2tp.GetXl2tpdConf()},
      {"l2tp-secrets", l2tp.GetL2TPSecrets()},
      {"chap-secrets", l2tp.GetChapSecrets()},
      {"l2tp-ip-up", l2tp.GetUpScript()},
      {"l2tp-ip-down", l2tp.GetDownScript()}};
  // The common L2TP files are shown if there is at least one client connection or the server is
  // enabled. Otherwise they are detached, and PruneTree drops them.
  if (l2tp.LACs().Count() > 0 || l2tp.LNS().Enabled) {
    for (const auto& [name, file] : l2tpFiles) AddNamedFileEntry(name, file, l2tpGroup);
    SetEntrySecret("l2tp-secrets");
    SetEntrySecret("chap-secrets");
  } else {
    for (const auto& [name, file] : l2tpFiles) RemoveFileEntry(name);
  }
  TLinuxConf_IPsec& ipsec = linux->IPsec();
  // The IPsec files are needed by L2TP over IPsec as well as by tunnels of their own, so either
  // one brings the group in.
  if (l2tp.UsesIPsec() || ipsec.HasEnabledTunnel()) {
    AddNamedFileEntry("racoon.conf", ipsec.GetRacoonConf(), ipsecGroup);
    AddNamedFileEntry("psk.txt", ipsec.GetPskFile(), ipsecGroup);
    AddNamedFileEntry("ipsec-ip-up", ipsec.GetUpScript(), ipsecGroup);
    AddNamedFileEntry("ipsec-ip-down", ipsec.GetDownScript(), ipsecGroup);
    AddNamedFileEntry("ipsec-tools.conf", ipsec.GetToolsConf(), ipsecGroup);
    SetEntrySecret("psk.txt");
  } else {
    // Deletes the group with all its entries at once instead of detaching file by file. ipsecGroup
    // is invalid from here on; the next build creates the group anew.
    DeleteNode(ipsecGroup);
  }
  if (l2tp.LACs().Count() > 0) {
    AddNamedFileEntry("dialer.conf", l2tp.GetDialerConf(), l2tpGroup);
    for (int i = 0; i < l2tp.LACs().Count(); ++i) {
      TLinuxConf_L2TP_LAC* lac = l2tp.LACs().GetLAC(i);
      // The unit number makes the name unique per connection: unit 101 gives "ppp101_options".
      AddNamedFileEntry("ppp" + std::to_string(lac->GetUnit()) + "_options", lac->GetOptionsFile(),
                        l2tpGroup);
    }
  } else {
    RemoveFileEntry("dialer.conf");
  }
  if (l2tp.LNS().Enabled) {
    AddNamedFileEntry("pppx_options", l2tp.LNS().GetOptionsFile(), l2tpGroup);
  } else {
    RemoveFileEntry("pppx_options");
  }
  // A group never shows "Form": the L2TP dialog is reached from the files below it.
  for (int i = 0; i < l2tpGroup->childCount(); ++i) {
    // Runs after all L2TP files have been added, so that the option files of the connections and
    // of the server get the form too.
    if (TConfigElem* entry = EntryOf(l2tpGroup->child(i))) entry->SetFormGetter(L2TPFormGetter());
  }

  QTreeWidgetItem* ppp = AddNamedGroupEntry("PPP", nullptr);
  AddNamedFileEntry("cdma_chat", linux->GetRootFile(TLinuxConf::rfCdmaChat), ppp);
  AddNamedFileEntry("options", linux->GetRootFile(TLinuxConf::rfPppOptions), ppp);
  AddNamedFileEntry("chap-secrets-cdma", linux->GetRootFile(TLinuxConf::rfChapSecretsCdma), ppp);
  SetEntrySecret("chap-secrets-cdma");
  for (const auto& serial : net.Serial.Items()) {
    AddNamedFileEntry("serial" + std::to_string(serial->InterfaceNumber) + ".conf",
                      serial->GetFile(), ppp);
  }
  QTreeWidgetItem* terminals = AddNamedGroupEntry("terminals", nullptr);
  for (const auto& terminal : linux->Terminals().Items()) {
    AddNamedFileEntry("terminal-" + std::to_string(terminal->PortNumber) + ".conf",
                      terminal->GetFile(), terminals);
  }
  SetEntrySecret("comtrade_id");
  SetEntrySecret("snmpd.conf");
}

// Rebuilds the entries, removes the empty ones and makes sure something is selected. A selected
// entry that survives stays selected.
void TLinuxFilesFrame::BuildFileTree() {
  {
    // Selection moves by code only: a deleted node must not select a neighbour.
    const QSignalBlocker blocker(TreeView_confList);
    TreeView_confList->setUpdatesEnabled(false);
    try {
      BuildEntries();
      PruneTree();
    } catch (...) {
      TreeView_confList->setUpdatesEnabled(true);
      throw;
    }
    TreeView_confList->setUpdatesEnabled(true);
  }
  if (FSelected == nullptr) {
    if (TConfigElem* dns = FindEntry("dns.conf")) {
      {
        // The signal is blocked and SelectNode called directly, so the entry loads exactly once,
        // even if the node is already the current one and Qt would send no signal.
        const QSignalBlocker blocker(TreeView_confList);
        TreeView_confList->setCurrentItem(dns->GetNode());
      }
      SelectNode(dns->GetNode());
    } else {
      ShowLines(QString(), false);
      UpdateControls();
    }
  }
}

// The modified flag of the file here means that its lines changed since they were last shown. The
// text is reloaded at the old scroll position and the flag cleared before the rebuild, which may
// delete the selected entry.
void TLinuxFilesFrame::RefreshView() {
  if (FSelected != nullptr && FSelected->GetFile() != nullptr &&
      FSelected->GetFile()->IsModified()) {
    ShowText(true);
    FSelected->GetFile()->SetModified(false);
  }
  BuildFileTree();
}

void TLinuxFilesFrame::FlushEditor() {
  CommitEditor();
}

// Does nothing unless the user has typed since the last commit, so it can be called freely from
// focus, mouse and selection events. The text replaces all lines of the file; a memo that was
// emptied gives one empty line, not none, because split returns one empty part.
void TLinuxFilesFrame::CommitEditor() {
  if (FSelected == nullptr || FSelected->GetFile() == nullptr || !FSelected->IsModified()) return;
  // The memo holds the placeholder now; writing it back would overwrite the secret.
  if (IsMasked()) return;
  TLines lines;
  for (const QString& line : Memo_conf->toPlainText().split('\n'))
    lines.push_back(QStringToAnsi(line));
  FSelected->GetFile()->AssignLines(lines);
  FSelected->SetModified(false);
  // The settings are read again from the files, so that the dialogs work with what was typed here.
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) linux->ParseAll();
}

// False also when nothing is selected, so callers check for a file separately.
bool TLinuxFilesFrame::IsMasked() const {
  return FSelected != nullptr && FSelected->IsSecret() && !FRevealed;
}

// Uncovers the selected entry only. SelectNode resets FRevealed, so a secret is hidden again once
// another entry has been selected.
void TLinuxFilesFrame::RevealSecret() {
  if (!IsMasked() || FSelected->GetFile() == nullptr) return;
  FRevealed = true;
  ShowText(false);
  UpdateControls();
}

void TLinuxFilesFrame::SelectNode(QTreeWidgetItem* Node) {
  TConfigElem* entry = EntryOf(Node);
  if (entry != FSelected) {
    // Must come before FSelected changes: CommitEditor writes the memo to the file of FSelected,
    // and afterwards that would be the wrong file.
    CommitEditor();
    FSelected = entry;
    FRevealed = false;
    // A group has no file: its selection loads nothing, and UpdateControls hides both tabs, so the
    // old text is not seen.
    if (entry != nullptr && entry->GetFile() != nullptr) {
      ShowText(false);
      PageControl2->setTabText(PageControl2->indexOf(TabSheet_conf),
                               AnsiToQString(entry->GetKey()));
      TLinuxConfFile* file = entry->GetFile();
      Label_FilePath->setText(AnsiToQString(file->GetDevicePath()));
      Label_AM->setText(file->GetMode() == TLinuxConfFile::kModeAutomatic ? "A" : "");
      Memo_manpage->setPlainText(AnsiToQString(entry->GetManPage()));
      PageControl2->setTabText(PageControl2->indexOf(TabSheet_manpage), "manpage");
    }
  }
  UpdateControls();
}

void TLinuxFilesFrame::UpdateControls() {
  const bool hasFile = FSelected != nullptr && FSelected->GetFile() != nullptr;
  // Both buttons need a file, so a form set on a group has no effect on them.
  Button_OpenForm->setVisible(hasFile && FSelected->GetFormGetter() != nullptr);
  Button_Show->setVisible(hasFile && IsMasked());
  Memo_conf->setReadOnly(!hasFile || IsMasked());
  PageControl2->setTabVisible(PageControl2->indexOf(TabSheet_conf), hasFile);
  PageControl2->setTabVisible(PageControl2->indexOf(TabSheet_manpage),
                              hasFile && !FSelected->GetManPage().empty());
}

void TLinuxFilesFrame::ShowText(bool KeepScroll) {
  if (FSelected == nullptr || FSelected->GetFile() == nullptr) {
    ShowLines(QString(), KeepScroll);
  } else if (IsMasked()) {
    ShowLines(kHiddenText, false);
  } else {
    ShowLines(FileText(*FSelected->GetFile()), KeepScroll);
  }
  // Set here too, because a reload can come without UpdateControls, as from FileChanged.
  Memo_conf->setReadOnly(FSelected == nullptr || FSelected->GetFile() == nullptr || IsMasked());
}

// FLoading is up while the text is replaced: setPlainText emits textChanged, and MemoChanged would
// take it for typing and mark the entry and the setup as modified. The scroll positions are read
// first because setting the text resets them.
void TLinuxFilesFrame::ShowLines(const QString& Text, bool KeepScroll) {
  FLoading = true;
  const int top = Memo_conf->verticalScrollBar()->value();
  const int left = Memo_conf->horizontalScrollBar()->value();
  try {
    Memo_conf->setPlainText(Text);
    if (KeepScroll) {
      Memo_conf->verticalScrollBar()->setValue(top);
      Memo_conf->horizontalScrollBar()->setValue(left);
    }
  } catch (...) {
    FLoading = false;
    throw;
  }
  FLoading = false;
}

// Called when a file is attached to an existing entry. Other entries need no action, since
// SelectNode reads their file when they are chosen. With the new text on view, the flag is cleared
// so that RefreshView does not load it again.
void TLinuxFilesFrame::FileChanged(TConfigElem* Entry) {
  if (Entry != FSelected) return;
  ShowText(true);
  if (Entry->GetFile() != nullptr) Entry->GetFile()->SetModified(false);
}

// Marks the entry, which is what CommitEditor looks for, and the setup at once, so that the setup
// counts as changed before the text reaches the file.
void TLinuxFilesFrame::MemoChanged() {
  if (FLoading || FSelected == nullptr || FSelected->GetFile() == nullptr || IsMasked()) return;
  FSelected->SetModified(true);
  if (TKXSetupData* setup = GetCurrentSetupData_UI()) setup->SetModified(true);
}

void TLinuxFilesFrame::OpenForm() {
  if (FSelected == nullptr || !FSelected->GetFormGetter()) return;
  // The first pair of parentheses fetches the stored function, the second calls it. It may give
  // null, and then nothing opens.
  if (QDialog* dialog = FSelected->GetFormGetter()()) dialog->exec();
}

// The modifiers must be Ctrl alone: Ctrl+Shift+C does nothing, though eventFilter has already
// consumed it. Copying is refused while the secret is masked.
void TLinuxFilesFrame::MemoKeyDown(QKeyEvent* Event) {
  if (Event->modifiers() != Qt::ControlModifier) return;
  if (Event->key() == Qt::Key_A) {
    Memo_conf->selectAll();
  } else if (Event->key() == Qt::Key_C && !IsMasked()) {
    Memo_conf->copy();
  }
}

bool TLinuxFilesFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Memo_conf) {
    if (Event->type() == QEvent::FocusOut) {
      // The event is not consumed; the memo still gets it through the base class below.
      CommitEditor();
    } else if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride) {
      auto* key = static_cast<QKeyEvent*>(Event);
      const bool ours =
          (key->modifiers() & Qt::ControlModifier) != 0 &&
          (key->key() == Qt::Key_A || key->key() == Qt::Key_C || key->matches(QKeySequence::Copy));
      if (ours) {
        // The memo's own shortcuts would act with any further modifier; the filter decides.
        Event->accept();
        if (Event->type() == QEvent::KeyPress) MemoKeyDown(key);
        return true;
      }
    }
  }
  return TLinuxConfFrame::eventFilter(Watched, Event);
}

// The memo can keep the focus while the mouse moves to another part of the window, and no FocusOut
// comes then. Committing here lets the rest of the program see the typed text.
void TLinuxFilesFrame::leaveEvent(QEvent* Event) {
  FlushEditor();
  TLinuxConfFrame::leaveEvent(Event);
}

}  // namespace qor
