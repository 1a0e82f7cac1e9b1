/*
 * Runs the TCP/IP dialog: a Global tab plus tabs built at load for the Ethernet ports, the bridges
 * and, where the product has them, virtual and serial interfaces. LoadFrames hands over the port
 * assignments, then PrepareShow clears the last show and LoadNetwork binds the network and fills
 * the tabs. Addresses and names are read from the frames as edited, so the firewall's fields
 * follow unsaved changes. Saving goes through SaveNetwork, then to the ports and the general
 * configuration. FFilling silences signal handlers while code fills widgets, and FUpdateGuard
 * keeps UpdateControls from nesting.
 */
#include "linuxui/network_settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/constants.h"
#include "foundation/integer_range.h"
#include "foundation/ipv4_network.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/setup_bridge.h"
#include "linuxconf/snmp_settings.h"
#include "linuxui/bridge_frames.h"
#include "linuxui/interface_frames.h"
#include "linuxui/linuxui.h"
#include "linuxui/list_grid.h"
#include "linuxui/nat_grid.h"
#include "linuxui/replace_interface.h"
#include "linuxui/serial_frames.h"
#include "linuxui/shared_widgets.h"
#include "linuxui/virtual_frames.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Stands in when the stored lease count is no number.
constexpr int kDefaultLeaseCount = 1000;
constexpr int kHostAddressCol = TEditListGrid::kFirstDataCol;

std::string NetworkText(const QLineEdit* Edit) {
  return QStringToAnsi(Edit->text());
}

void SetNetworkText(QLineEdit* Edit, const std::string& Value) {
  Edit->setText(AnsiToQString(Value));
}

// Removes blanks inside the text too, so " 1 2 " becomes "12"; other white space stays.
std::string WithoutBlanks(std::string Text_) {
  std::erase(Text_, ' ');
  return Text_;
}

// Words parted by blanks, empty ones dropped.
TLines NetworkWords(const std::string& Line) {
  TLines words;
  for (const std::string& word : SplitStrictDelimited(Line, ' ', '\0')) {
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// Puts single blanks between the words: {"a", "b", "c"} from 1 gives "b c". A start at or past the
// end gives an empty text, as for a host line that holds only an address.
std::string JoinWords(const TLines& Words_, size_t From) {
  std::string text;
  for (size_t i = From; i < Words_.size(); ++i) text += (text.empty() ? "" : " ") + Words_[i];
  return text;
}

// Works on a copy of the widget's palette and changes the text role alone, in all colour groups,
// so the background that marks a field's validity is left as it is.
void SetFontColor(QWidget* Edit, const QColor& Color) {
  QPalette palette = Edit->palette();
  palette.setColor(QPalette::Text, Color);
  Edit->setPalette(palette);
}

// A domain may be none.
bool IsValidDomain(const std::string& Text_) {
  return Text_.empty() || IsValidHostName(Text_);
}

// Why a static host's names are refused: one or more host names (the first the host's, the
// others aliases).
std::string StaticHostNamesReason(const std::string& Names) {
  // Stops at the first bad name. With a single name the reason does not repeat it, because the
  // report already shows the typed text; with several it has to say which one is meant. No names
  // at all is taken here.
  const TLines names = NetworkWords(Names);
  for (const std::string& name : names) {
    if (IsValidHostName(name)) continue;
    if (names.size() == 1) return "is no valid host name";
    return fmt::format("holds \"{}\", which is no valid host name", name);
  }
  return {};
}

// Why a WAN list is refused: each name one the kernel takes ("-" for none).
std::string WANListReason(const std::string& Text_) {
  // Each item is trimmed before it is judged. Empty items pass as well as "-", because WANNames
  // drops the empty ones on saving and SetWANText writes "-" when nothing is ticked.
  const TLines items = SplitStrictDelimited(Text_, ',', '\0');
  for (const std::string& item : items) {
    const std::string name(Trim(item));
    if (name.empty() || name == "-" || IsSafeInterfaceName(name)) continue;
    if (items.size() == 1) return "is no interface name";
    return fmt::format("holds \"{}\", which is no interface name", name);
  }
  return {};
}

// The least widths of a DNS grid's address and name columns.
constexpr int kDnsAddressWidth = 100;
constexpr int kDnsNamesWidth = 160;

// Adding the widgets to the layout makes them children of the new row, whatever parent they were
// created with. The stretch at the end keeps them together on the left.
QWidget* Row(QWidget* Parent, std::initializer_list<QWidget*> Widgets) {
  auto* row = new QWidget(Parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* widget : Widgets) layout->addWidget(widget);
  layout->addStretch(1);
  return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TDropDownComboBox::showPopup() {
  // The callback runs first, so the list is already refilled when it opens.
  if (OnDropDown) OnDropDown();
  QComboBox::showPopup();
}

// ---------------------------------------------------------------------------------------------

TNetSettingsFrame::TNetSettingsFrame(QWidget* Parent) : QWidget(Parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  outer->addWidget(PageControl1);

  TabSheet_Global = new QWidget;
  TabSheet_Global->setObjectName("TabSheet_Global");
  PageControl1->addTab(TabSheet_Global, "Global");
  auto* globalLayout = new QVBoxLayout(TabSheet_Global);
  globalLayout->setContentsMargins(0, 0, 0, 0);
  ScrollBox_Global = new TFitScrollArea(TabSheet_Global);
  globalLayout->addWidget(ScrollBox_Global);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  ScrollBox_Global->setWidget(content);

  // WAN
  auto* wan = new QGroupBox("WAN Interface Selecion", content);
  auto* wanLayout = new QVBoxLayout(wan);
  ComboBox_WANInterface = new QLineEdit(wan);
  Button_WANDropDown = new QToolButton(wan);
  Button_WANDropDown->setArrowType(Qt::DownArrow);
  auto* wanEdit = new QWidget(wan);
  auto* wanEditLayout = new QHBoxLayout(wanEdit);
  wanEditLayout->setContentsMargins(0, 0, 0, 0);
  wanEditLayout->setSpacing(0);
  wanEditLayout->addWidget(ComboBox_WANInterface, 1);
  wanEditLayout->addWidget(Button_WANDropDown);
  // A popup window closes on a click outside it, so nothing here has to hide it. Its ticks go into
  // the WAN edit as they are made, which leaves nothing to confirm on closing.
  Panel_WANDropDown = new QFrame(this, Qt::Popup);
  Panel_WANDropDown->setFrameShape(QFrame::Box);
  auto* dropLayout = new QVBoxLayout(Panel_WANDropDown);
  dropLayout->setContentsMargins(0, 0, 0, 0);
  CheckListBox_WANif = new QListWidget(Panel_WANDropDown);
  dropLayout->addWidget(CheckListBox_WANif);
  CheckBox_SplitAccess = new QCheckBox("Split Access", wan);
  wanLayout->addWidget(wanEdit);
  wanLayout->addWidget(CheckBox_SplitAccess);
  column->addWidget(wan);

  // Host name and gateway
  auto* host = new QGroupBox("Hostname", content);
  auto* hostLayout = new QVBoxLayout(host);
  HostnameEdit = new QLineEdit(host);
  HostnameEdit->setToolTip("Allowed characters: a...z 0...9 -(hyphen)");
  hostLayout->addWidget(HostnameEdit);
  column->addWidget(host);
  auto* gateway = new QWidget(content);
  auto* gatewayLayout = new QHBoxLayout(gateway);
  gatewayLayout->setContentsMargins(0, 0, 0, 0);
  Edit_GWIP = new QLineEdit(gateway);
  CheckBox_UseGPRSModem = new QCheckBox("From WAN via DHCP", gateway);
  gatewayLayout->addWidget(new QLabel("Default gateway:", gateway));
  gatewayLayout->addWidget(Edit_GWIP, 1);
  gatewayLayout->addWidget(CheckBox_UseGPRSModem);
  column->addWidget(gateway);

  // DNS
  GroupBox_DNS = new QGroupBox("DNS", content);
  auto* dns = new QFormLayout(GroupBox_DNS);
  DomainEdit = new QLineEdit(GroupBox_DNS);
  StaticHostsGrid = new TEditListGrid({"IP", "Name"}, GroupBox_DNS);
  StaticHostsGrid->setObjectName("StaticHostsGrid");
  StaticHostsGrid->WhyInvalid = [](int Col, int, const std::string& Text_) {
    return Col == kHostAddressCol ? checks::Address(Text_) : StaticHostNamesReason(Text_);
  };
  NameServersGrid = new TEditListGrid({"IP"}, GroupBox_DNS);
  NameServersGrid->setObjectName("NameServersGrid");
  NameServersGrid->WhyInvalid = [](int, int, const std::string& Text_) {
    return checks::Address(Text_);
  };
  UseISPNameserversCheckBox = new QCheckBox("From WAN via DHCP", GroupBox_DNS);
  dns->addRow("Domain:", DomainEdit);
  dns->addRow("Static host(s):", StaticHostsGrid);
  dns->addRow("Name server(s):", NameServersGrid);
  dns->addRow(UseISPNameserversCheckBox);
  column->addWidget(GroupBox_DNS);

  // Firewall
  GroupBox_Firewall = new QGroupBox("Firewall", content);
  auto* firewall = new QVBoxLayout(GroupBox_Firewall);
  RadioButton_FW_Automatic = new QRadioButton("Automatic", GroupBox_Firewall);
  RadioButton_FW_Manual = new QRadioButton("Manual", GroupBox_Firewall);
  RadioButton_FW_OFF = new QRadioButton("Off", GroupBox_Firewall);
  firewall->addWidget(
      Row(GroupBox_Firewall, {new QLabel("Mode:", GroupBox_Firewall), RadioButton_FW_Automatic,
                              RadioButton_FW_Manual, RadioButton_FW_OFF}));
  Panel_Automatic = new QWidget(GroupBox_Firewall);
  auto* automatic = new QVBoxLayout(Panel_Automatic);
  automatic->setContentsMargins(0, 0, 0, 0);
  CheckBox_enableNAT = new QCheckBox(
      "Enable NAT (Network Address Translation. For instance LAN to WAN)", Panel_Automatic);
  CheckBox_enableNAT->setToolTip("Network Address Translation. For instance eth0 to ppp0");
  GroupBox_NAT11 = new QGroupBox("1:1 NAT", Panel_Automatic);
  auto* nat = new QVBoxLayout(GroupBox_NAT11);
  Frame_routing1 = new TFrame_routing(GroupBox_NAT11);
  // The NAT frame keeps this pointer to the member and looks interfaces up through it, so the list
  // may be refilled but must stay in place.
  Frame_routing1->SetInterfaceList(&FInterfaceAddresses);
  nat->addWidget(Frame_routing1);
  CheckBox_BlockLeakToWAN = new QCheckBox(
      "Block private,reserved and multicast addresses from leaking to WAN", Panel_Automatic);
  CheckBox_FWLogging = new QCheckBox("Enable logging", Panel_Automatic);
  ComboBox_Interface1 = new TDropDownComboBox(Panel_Automatic);
  ComboBox_Interface2 = new TDropDownComboBox(Panel_Automatic);
  Edit_ManagementIP1 = new QLineEdit(Panel_Automatic);
  Edit_ManagementIP2 = new QLineEdit(Panel_Automatic);
  for (QComboBox* combo : {ComboBox_Interface1, ComboBox_Interface2}) combo->setEditable(true);
  for (QLineEdit* edit : {Edit_ManagementIP1, Edit_ManagementIP2}) {
    edit->setToolTip("Comma separated list of ip(s) and/or network(s)");
    // Leaving the edit is seen through the event filter, which fills a blank edit with its
    // interface's network.
    edit->installEventFilter(this);
  }
  automatic->addWidget(CheckBox_enableNAT);
  automatic->addWidget(GroupBox_NAT11);
  automatic->addWidget(CheckBox_BlockLeakToWAN);
  automatic->addWidget(CheckBox_FWLogging);
  automatic->addWidget(new QLabel("Qor management interface:", Panel_Automatic));
  automatic->addWidget(
      Row(Panel_Automatic,
          {ComboBox_Interface1, new QLabel(", IP:", Panel_Automatic), Edit_ManagementIP1}));
  automatic->addWidget(
      Row(Panel_Automatic,
          {ComboBox_Interface2, new QLabel(", IP:", Panel_Automatic), Edit_ManagementIP2}));
  firewall->addWidget(Panel_Automatic);
  column->addWidget(GroupBox_Firewall);

  // DHCP server
  auto* dhcp = new QGroupBox("DHCP Server", content);
  auto* dhcpLayout = new QHBoxLayout(dhcp);
  Edit_MaxLeaseCount0 = new TEditUpDown(0, 32000, kDefaultLeaseCount, dhcp);
  dhcpLayout->addWidget(new QLabel("Max lease count:", dhcp));
  dhcpLayout->addWidget(Edit_MaxLeaseCount0);
  dhcpLayout->addStretch(1);
  column->addWidget(dhcp);
  column->addStretch(1);

  connect(Button_WANDropDown, &QToolButton::clicked, this, [this] {
    // The list is filled before the panel is placed and shown, so it opens with the ticks that
    // match the edit's present text.
    ComboBox_WANInterfaceDropDown();
    Panel_WANDropDown->resize(ComboBox_WANInterface->width(), 150);
    Panel_WANDropDown->move(
        ComboBox_WANInterface->mapToGlobal(QPoint(0, ComboBox_WANInterface->height())));
    Panel_WANDropDown->show();
  });
  connect(CheckListBox_WANif, &QListWidget::itemChanged, this, [this] {
    // Setting an item's state from code sends itemChanged too; during a fill that would rewrite
    // the WAN text from a half-built list.
    if (!FFilling) CheckListBox_WANifClickCheck();
  });
  FFields.Add(ComboBox_WANInterface, "WAN interfaces", WANListReason);
  FFields.Add(HostnameEdit, "host name", [](const std::string& Text_) -> std::string {
    return IsValidHostName(Text_) ? "" : "is no valid host name (a...z, 0...9, hyphen)";
  });
  // With "From WAN via DHCP" the device takes its gateway from the WAN.
  FFields.Add(Edit_GWIP, "default gateway", [this](const std::string& Text_) -> std::string {
    return CheckBox_UseGPRSModem->isChecked() ? "" : checks::Address(Text_);
  });
  FFields.Add(DomainEdit, "domain", [](const std::string& Text_) -> std::string {
    return IsValidDomain(Text_) ? "" : "is no valid domain name";
  });
  FFields.Add(Edit_MaxLeaseCount0, "max lease count");
  for (int i = 0; i < 2; ++i) {
    FManagementFields[i].Add(ManagementCombo(i), "management interface",
                             [](const std::string& Text_) -> std::string {
                               return Text_.empty() || Text_ == "any" || IsSafeInterfaceName(Text_)
                                          ? ""
                                          : "is no interface name";
                             });
    // Empty, the edit takes its interface's network when it is left.
    FManagementFields[i].Add(ManagementEdit(i), "management IP",
                             [](const std::string& Text_) -> std::string {
                               return Text_.empty() || IsValidAddressList(Text_, 7)
                                          ? ""
                                          : "is no list of addresses and networks";
                             });
  }
  connect(CheckBox_UseGPRSModem, &QCheckBox::toggled, this, [this] { UpdateControls(); });
  connect(UseISPNameserversCheckBox, &QCheckBox::toggled, this, [this] { UpdateControls(); });
  connect(Edit_MaxLeaseCount0->LineEdit(), &QLineEdit::textChanged, this,
          [this] { UpdateControls(); });
  connect(CheckBox_enableNAT, &QCheckBox::toggled, this, [this] { CheckBox_enableNATClick(); });
  // The signal comes from the button that goes off as well as from the one that goes on. The
  // handler reads only the final state of "Automatic", so being called twice does no harm.
  for (QRadioButton* button : {RadioButton_FW_Automatic, RadioButton_FW_Manual, RadioButton_FW_OFF})
    connect(button, &QRadioButton::toggled, this, [this] { RadioButton_FW_AutomaticClick(); });
  for (int i = 0; i < 2; ++i) {
    TDropDownComboBox* combo = i == 0 ? ComboBox_Interface1 : ComboBox_Interface2;
    combo->OnDropDown = [this] { ComboBox_Interface1DropDown(); };
    connect(combo, &QComboBox::editTextChanged, this, [this, i] {
      // Refilling the combo box changes its edit text for a moment; without this test the
      // management edit would be overwritten with the network of a passing name.
      if (!FFilling) ComboBox_InterfaceChange(i);
    });
    connect(ManagementEdit(i), &QLineEdit::textChanged, this,
            [this, i] { Edit_ManagementIPChange(i); });
  }
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int Index) {
    // Adding and removing sheets moves the current tab, and at that time some frames are gone or
    // not yet set up.
    if (FFilling) return;
    PageControl1Change();
    QWidget* page = PageControl1->widget(Index);
    // The Global page is not among the sheets, so it gets just the PageControl1Change step.
    if (std::find(FSheets.begin(), FSheets.end(), page) != FSheets.end()) TabSheetOnShow(page);
  });
  // No button has been toggled yet and no signal has come, so the panel and the NAT group are
  // brought into line by hand.
  RadioButton_FW_AutomaticClick();
  UpdateNATGroup();
}

TNetSettingsFrame::~TNetSettingsFrame() {
  // The bridge items point into the sheets' frames.
  FreeSheets();
}

bool TNetSettingsFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusOut) {
    if (Watched == Edit_ManagementIP1) Edit_ManagementIPExit(0);
    if (Watched == Edit_ManagementIP2) Edit_ManagementIPExit(1);
  }
  // The event is passed on, as the edit needs its focus change too.
  return QWidget::eventFilter(Watched, Event);
}

QComboBox* TNetSettingsFrame::ManagementCombo(int Index) const {
  return Index == 0 ? ComboBox_Interface1 : ComboBox_Interface2;
}

QLineEdit* TNetSettingsFrame::ManagementEdit(int Index) const {
  return Index == 0 ? Edit_ManagementIP1 : Edit_ManagementIP2;
}

// -- tabs -------------------------------------------------------------------------------------

QWidget* TNetSettingsFrame::AddSheet() {
  auto* sheet = new QWidget;
  sheet->setObjectName(QString("TabSheet_n%1").arg(++FSheetCounter));
  const int index = PageControl1->addTab(sheet, QString());
  // The tab stays hidden until its caller has filled the sheet and set the caption. Whoever adds a
  // new kind of sheet has to make the tab visible as the last step.
  PageControl1->setTabVisible(index, false);
  FSheets.push_back(sheet);
  return sheet;
}

// Deletes the sheets together with the frames they own, so every list and pointer that refers to
// those frames has to be emptied here as well. FFilling gets its former value back rather than
// false, because LoadNetwork calls this in the middle of its own fill.
void TNetSettingsFrame::FreeSheets() {
  const bool filling = std::exchange(FFilling, true);
  for (QWidget* sheet : FSheets) {
    PageControl1->removeTab(PageControl1->indexOf(sheet));
    // removeTab only takes the page out of the tab widget and does not delete it.
    delete sheet;
  }
  FFilling = filling;
  // The counters used for the object names are not reset, so sheets made by a later load get new
  // names.
  FSheets.clear();
  FEthFrames.clear();
  FBridgeItems.clear();
  FVirtualFrame = nullptr;
  FSerialFrame = nullptr;
}

// The sheet owns the frame; FEthFrames merely points to it and is cleared in FreeSheets. The
// interface is loaded and both callbacks are set before the first Refresh.
void TNetSettingsFrame::AddEthernetTab(TLinuxConf_Network_ethX* Interface) {
  QWidget* sheet = AddSheet();
  auto* layout = new QVBoxLayout(sheet);
  auto* frame = new TFrame_InterfaceConfig(sheet);
  frame->setObjectName(QString("Frame_InterfaceConfig%1").arg(++FEthCounter));
  layout->addWidget(frame);
  frame->Load(Interface);
  frame->SetPortsCallback([this] { return GetPortsByInterfaceList(); });
  frame->SetRemovalCallback(
      [this](QWidget* Sender, QWidget* Item, bool& Allow, const std::string& Name) {
        ConfirmInterfaceRemoval(Sender, Item, Allow, Name);
      });
  frame->Refresh();
  FEthFrames.push_back(frame);
  const int index = PageControl1->indexOf(sheet);
  PageControl1->setTabText(index, AnsiToQString(Interface->GetName()));
  PageControl1->setTabVisible(index, true);
}

void TNetSettingsFrame::AddBridgeTab(TLinuxConf_Network_ethBrX* Bridge) {
  QWidget* sheet = AddSheet();
  // The bridge frame and its interface frame each take a number.
  FBridgeItems.push_back(
      std::make_unique<TBridgeTabControlItem>(sheet, Bridge, FBridgeCounter + 1));
  // The first bridge starts at number 1 and the second at 3.
  FBridgeCounter += 2;
  // The bridge frame stays at the top while the interface frame below it is hidden.
  if (auto* layout = qobject_cast<QVBoxLayout*>(sheet->layout())) layout->addStretch(0);
  TFrame_InterfaceConfig* frame = FBridgeItems.back()->InterfaceFrame();
  frame->SetPortsCallback([this] { return GetPortsByInterfaceList(); });
  frame->SetRemovalCallback(
      [this](QWidget* Sender, QWidget* Item, bool& Allow, const std::string& Name) {
        ConfirmInterfaceRemoval(Sender, Item, Allow, Name);
      });
  frame->Refresh();
  const int index = PageControl1->indexOf(sheet);
  PageControl1->setTabText(index, AnsiToQString(Bridge->GetName()));
  PageControl1->setTabVisible(index, true);
}

// Needs FNetwork to be bound, since the frame works on the network's own list of virtual
// interfaces. There is at most one such sheet, so a plain pointer is enough, and it is null for a
// product without virtual interfaces.
void TNetSettingsFrame::AddVirtualTab() {
  QWidget* sheet = AddSheet();
  auto* layout = new QVBoxLayout(sheet);
  FVirtualFrame = new TFrame_VirtualInterfaces(sheet);
  FVirtualFrame->setObjectName("Frame_VIF");
  layout->addWidget(FVirtualFrame);
  FVirtualFrame->SetList(&FNetwork->Virtual);
  FVirtualFrame->SetPortsCallback([this] { return GetPortsByInterfaceList(); });
  FVirtualFrame->SetRemovalCallback(
      [this](QWidget* Sender, QWidget* Item, bool& Allow, const std::string& Name) {
        ConfirmInterfaceRemoval(Sender, Item, Allow, Name);
      });
  FVirtualFrame->Refresh();
  const int index = PageControl1->indexOf(sheet);
  PageControl1->setTabText(index, "virtual");
  PageControl1->setTabVisible(index, true);
}

void TNetSettingsFrame::AddSerialTab() {
  QWidget* sheet = AddSheet();
  auto* layout = new QVBoxLayout(sheet);
  FSerialFrame = new TFrame_serialif_list(GetCurrentSetupData_UI(), sheet);
  FSerialFrame->setObjectName("Frame_SX");
  layout->addWidget(FSerialFrame);
  FSerialFrame->SetList(&FNetwork->Serial);
  FSerialFrame->SetPortsCallback([this] { return GetPortsByInterfaceList(); });
  FSerialFrame->SetRemovalCallback(
      [this](QWidget* Sender, QWidget* Item, bool& Allow, const std::string& Name) {
        ConfirmInterfaceRemoval(Sender, Item, Allow, Name);
      });
  // Serial interfaces are offered only ports that no protocol uses; GetFreeSerialPorts works them
  // out when the frame asks.
  FSerialFrame->SetFreePortsCallback([this](TLines& Ports) { GetFreeSerialPorts(Ports); });
  FSerialFrame->Refresh();
  const int index = PageControl1->indexOf(sheet);
  PageControl1->setTabText(index, "serial");
  PageControl1->setTabVisible(index, true);
}

TFrame_InterfaceConfig* TNetSettingsFrame::FindInterfaceFrame(QWidget* Sheet) const {
  // The frames carry no meta object of their own, so a search by type would take any widget.
  for (TFrame_InterfaceConfig* frame : InterfaceFrames()) {
    if (Sheet != nullptr && Sheet->isAncestorOf(frame)) return frame;
  }
  return nullptr;
}

// Ethernet frames come first and the bridges' after them. Name lists and address lookups go
// through the frames in this order, so it also decides which frame answers first in
// GetDefaultNetwork.
std::vector<TFrame_InterfaceConfig*> TNetSettingsFrame::InterfaceFrames() const {
  std::vector<TFrame_InterfaceConfig*> frames = FEthFrames;
  for (const auto& item : FBridgeItems) frames.push_back(item->InterfaceFrame());
  return frames;
}

// Brings a sheet up to date when it is opened, because edits on other tabs may have changed what
// it depends on. An interface that is a member of a bridge in effect has its whole sheet disabled
// and is told the bridge's name; the first bridge that lists it counts. When no bridge lists it
// any more, the sheet is enabled again.
void TNetSettingsFrame::TabSheetOnShow(QWidget* Sheet) {
  if (TFrame_InterfaceConfig* frame = FindInterfaceFrame(Sheet)) {
    std::string bridgeName;
    for (const auto& item : FBridgeItems) {
      if (!item->BridgeFrame()->IsInEffect()) continue;
      const TLinuxConf_Network_ethBrX* bridge = item->BridgeFrame()->GetBridgeWithMembers();
      if (IndexOfText(bridge->Members, frame->GetInterfaceName()) >= 0) {
        bridgeName = bridge->GetName();
        break;
      }
    }
    Sheet->setEnabled(bridgeName.empty());
    frame->ShowBridged(bridgeName);
    frame->Refresh();
  }
  if (FVirtualFrame != nullptr && Sheet->isAncestorOf(FVirtualFrame)) FVirtualFrame->Refresh();
  if (FSerialFrame != nullptr && Sheet->isAncestorOf(FSerialFrame)) FSerialFrame->Refresh();
}

// -- show, load, save -------------------------------------------------------------------------

bool TNetSettingsFrame::NATEnabled() const {
  return CheckBox_enableNAT->isChecked();
}

void TNetSettingsFrame::SetNATEnabled(bool Enabled) {
  CheckBox_enableNAT->setChecked(Enabled);
}

// Has to run before LoadNetwork. It lets UpdateControls work by setting the guard, empties the DNS
// grids and unbinds the frames left over from the last show.
void TNetSettingsFrame::PrepareShow() {
  FUpdateGuard = true;
  PageControl1->setCurrentWidget(TabSheet_Global);
  StaticHostsGrid->LoadRows({});
  NameServersGrid->LoadRows({});
  ScrollBox_Global->verticalScrollBar()->setValue(0);
  // The interfaces the frames showed belong to the configuration of the last show, which may be
  // gone (another one opened): none is read before LoadNetwork binds this one's.
  for (TFrame_InterfaceConfig* frame : InterfaceFrames()) {
    frame->Load(nullptr);
    frame->ScrollToTop();
  }
  UpdateControls();
}

// Binds the network, which is edited in place from here on, and fills the tabs in order of
// dependence: the Global fields, the sheets, then the parts that read the sheets' addresses. With
// null it leaves everything else untouched, and SaveNetwork then returns null.
void TNetSettingsFrame::LoadNetwork(TLinuxConf_Network1* Network) {
  FNetwork = Network;
  if (Network == nullptr) return;
  SetNetworkText(ComboBox_WANInterface, JoinStrictDelimited(Network->WANInterfaces(), ',', '\0'));
  CheckBox_SplitAccess->setChecked(Network->SplitAccess);
  SetNetworkText(HostnameEdit, Network->HostName);
  SetNetworkText(Edit_GWIP, Network->DefaultGateway);
  // No gateway, stored as an empty text or as all zeros, is what "From WAN via DHCP" means;
  // SaveNetwork clears the gateway when the box is ticked.
  CheckBox_UseGPRSModem->setChecked(Network->DefaultGateway.empty() ||
                                    Network->DefaultGateway == "0.0.0.0");
  SetNetworkText(DomainEdit, Network->Domain);
  Edit_MaxLeaseCount0->SetValue(TextToIntDef(Network->DHCPLeaseMax, kDefaultLeaseCount));
  // The stored text replaces the number just set, so a value that is empty or no number shows, and
  // is saved, as it was and not as the default.
  SetNetworkText(Edit_MaxLeaseCount0->LineEdit(), Network->DHCPLeaseMax);
  // The guard takes the present texts as the stored ones, so it must be called after the fields
  // above are filled.
  FFields.Loaded();

  const bool filling = std::exchange(FFilling, true);
  FreeSheets();
  for (const auto& item : Network->Ethernet.Items()) AddEthernetTab(item.get());
  for (const auto& item : Network->Bridges.Items()) AddBridgeTab(item.get());
  TKXSetupData* setup = GetCurrentSetupData_UI();
  if (setup != nullptr && setup->GetProductSettings().HasVirtualIfs) AddVirtualTab();
  if (setup != nullptr && setup->GetProductSettings().HasSerialIfs) AddSerialTab();
  FFilling = filling;

  LoadDNS();
  UpdateControls();
  for (TFrame_InterfaceConfig* frame : InterfaceFrames()) frame->Refresh();
  for (const auto& item : FBridgeItems) item->BridgeFrame()->UpdateLayout();
  if (FVirtualFrame != nullptr) FVirtualFrame->Refresh();
  if (FSerialFrame != nullptr) FSerialFrame->Refresh();
  // Comes after the sheets are built, because a pair with an empty list shows its interface's
  // network, which is read from their frames.
  LoadManagement();
  // UpdateControls has gathered the interfaces' addresses by now, and the LAN cells are checked
  // against them.
  Frame_routing1->LoadPairs(Network->NAT11);
  CheckBox_BlockLeakToWAN->setChecked(Network->BlockLocalToWAN);
  CheckBox_FWLogging->setChecked(Network->FirewallLogging);
}

// Writes the widgets' state into the bound network and returns that same network, or null when
// none is bound. The lists for WAN, hosts, name servers, NAT and management are rebuilt and not
// merged.
TLinuxConf_Network1* TNetSettingsFrame::SaveNetwork() {
  if (FNetwork == nullptr) return nullptr;
  TLinuxConf_Network1& net = *FNetwork;
  // A refused field saves what the settings held (GetRefusedFields names it).
  net.ClearWANInterfaces();
  // Typed names lose the blanks around them, as the drop-down's ticks do.
  for (const std::string& name : WANNames()) net.AddWANInterface(name);
  net.SplitAccess = CheckBox_SplitAccess->isChecked();
  net.HostName = FFields.Text(HostnameEdit);
  if (CheckBox_UseGPRSModem->isChecked()) {
    net.DefaultGateway.clear();
  } else {
    net.DefaultGateway = FFields.Text(Edit_GWIP);
  }
  net.Domain = FFields.Text(DomainEdit);
  SaveDNS();
  net.DHCPLeaseMax = FFields.Text(Edit_MaxLeaseCount0->LineEdit());
  for (TFrame_InterfaceConfig* frame : FEthFrames) frame->Save();
  for (const auto& item : FBridgeItems) item->Save();
  if (FVirtualFrame != nullptr) FVirtualFrame->SaveAll();
  if (FSerialFrame != nullptr) FSerialFrame->SaveAll();
  SaveManagement();
  Frame_routing1->SavePairs(net.NAT11);
  net.BlockLocalToWAN = CheckBox_BlockLeakToWAN->isChecked();
  net.FirewallLogging = CheckBox_FWLogging->isChecked();
  return FNetwork;
}

// Takes the guard's text, so a refused list yields the stored names. Items are trimmed and empty
// ones dropped, but "-" is kept as an entry: "eth0, ,-" gives "eth0" and "-".
TLines TNetSettingsFrame::WANNames() const {
  TLines names;
  for (const std::string& item :
       SplitStrictDelimited(FFields.Text(ComboBox_WANInterface), ',', '\0')) {
    const std::string name(Trim(item));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// Gathers the lines of the question about refused values and changes nothing. The order is that of
// the tabs, Global first; the moved ports come last, as they depend on which interfaces would be
// saved.
void TNetSettingsFrame::GetRefusedFields(std::vector<std::string>& Names) const {
  if (FNetwork == nullptr) return;
  FFields.Report("Global", "setting", Names);
  StaticHostsGrid->Report("Static host", Names);
  // Ticked, the list is the WAN's: the grid saves nothing.
  if (!UseISPNameserversCheckBox->isChecked()) NameServersGrid->Report("Name server", Names);
  ReportManagement(Names);
  Frame_routing1->Report(Names);
  for (TFrame_InterfaceConfig* frame : InterfaceFrames()) frame->GetRefusedFields(Names);
  for (const auto& item : FBridgeItems) item->BridgeFrame()->GetRefusedFields(Names);
  if (FVirtualFrame != nullptr) FVirtualFrame->GetRefusedFields(Names);
  if (FSerialFrame != nullptr) FSerialFrame->GetRefusedFields(Names);
  ReportMovedPorts(Names);
}

// Reads the network record and not the frame, so a newly typed prefix is seen only after
// SaveNetwork. Without an Ethernet interface the default is returned.
int TNetSettingsFrame::FirstEthernetPrefix(int Default) const {
  if (FNetwork == nullptr || FNetwork->Ethernet.Count() == 0) return Default;
  return FNetwork->Ethernet.GetItem(0)->PrefixLength;
}

// -- DNS --------------------------------------------------------------------------------------

void TNetSettingsFrame::LoadDNS() {
  // A stored line "a b c" becomes the address cell "a" and the name cell "b c"; a line of blanks
  // makes no row.
  std::vector<std::vector<std::string>> hosts;
  for (const std::string& entry : FNetwork->StaticHosts) {
    const TLines words = NetworkWords(entry);
    if (words.empty()) continue;
    // A line with aliases keeps them in the name column, so it is saved as it was.
    hosts.push_back({words[0], JoinWords(words, 1)});
  }
  StaticHostsGrid->LoadRows(hosts);
  const TLines& servers = FNetwork->NameServers;
  // An empty list is how "From WAN via DHCP" is stored for the name servers; SaveDNS leaves the
  // list empty when the box is ticked.
  UseISPNameserversCheckBox->setChecked(servers.empty());
  std::vector<std::vector<std::string>> rows;
  for (const std::string& server : servers) rows.push_back({server});
  NameServersGrid->LoadRows(rows);
}

void TNetSettingsFrame::SaveDNS() {
  FNetwork->StaticHosts.clear();
  for (const auto& row : StaticHostsGrid->SavedRows()) {
    // A host read without a name is kept as it was read.
    const std::string names = JoinWords(NetworkWords(row[1]), 0);
    FNetwork->StaticHosts.push_back(names.empty() ? row[0] : row[0] + " " + names);
  }
  FNetwork->NameServers.clear();
  // The list has been cleared above, so leaving here stores "from the WAN" whatever rows the
  // disabled grid still holds.
  if (UseISPNameserversCheckBox->isChecked()) return;
  for (const auto& row : NameServersGrid->SavedRows()) FNetwork->NameServers.push_back(row[0]);
}

// -- controls ---------------------------------------------------------------------------------

void TNetSettingsFrame::UpdateControls() {
  // While a run is under way the flag is false, so a signal raised by the steps below returns here
  // at once instead of starting a nested run. PrepareShow sets the flag for each show.
  if (!FUpdateGuard) return;
  FUpdateGuard = false;
  // Sets the flag again on every way out of the function, an exception included; left false, it
  // would block all later updates until the next show.
  struct TGuardBack {
    bool& Guard;
    ~TGuardBack() { Guard = true; }
  } back{FUpdateGuard};
  Edit_GWIP->setEnabled(!CheckBox_UseGPRSModem->isChecked());
  StaticHostsGrid->FitSize();
  NameServersGrid->FitSize();
  NameServersGrid->setEnabled(!UseISPNameserversCheckBox->isChecked());
  // The gateway's check follows "From WAN via DHCP".
  FFields.Mark();
  TFrame::UpdateEditColor(Edit_GWIP);
  TFrame::UpdateGridColor(NameServersGrid->View());
  UpdateNATAddresses();
  UpdateNATGroup();
}

// Collects the addresses as they stand in the frames, saved or not, so a NAT entry can refer to an
// address typed a moment ago on another tab.
void TNetSettingsFrame::UpdateNATAddresses() {
  FInterfaceAddresses = GetInterfaceAddresses();
  Frame_routing1->SetInterfaceList(&FInterfaceAddresses);
}

void TNetSettingsFrame::UpdateNATGroup() {
  GroupBox_NAT11->setVisible(CheckBox_enableNAT->isChecked());
}

void TNetSettingsFrame::CheckBox_enableNATClick() {
  UpdateNATAddresses();
  UpdateNATGroup();
}

void TNetSettingsFrame::RadioButton_FW_AutomaticClick() {
  Panel_Automatic->setVisible(RadioButton_FW_Automatic->isChecked());
}

void TNetSettingsFrame::SetFirewallMode(uint8_t Mode) {
  // A mode that matches none of the three leaves the pointer null, and the loop below then unticks
  // all the buttons.
  const QRadioButton* checked = Mode == TLinuxConfFile::kModeAutomatic ? RadioButton_FW_Automatic
                                : Mode == TLinuxConfFile::kModeManual  ? RadioButton_FW_Manual
                                : Mode == TLinuxConfFile::kModeOff     ? RadioButton_FW_OFF
                                                                       : nullptr;
  // Mode 1 ticks none, which exclusive buttons do not allow.
  for (QRadioButton* button : {RadioButton_FW_Automatic, RadioButton_FW_Manual, RadioButton_FW_OFF})
    button->setAutoExclusive(false);
  for (QRadioButton* button : {RadioButton_FW_Automatic, RadioButton_FW_Manual, RadioButton_FW_OFF})
    button->setChecked(button == checked);
  for (QRadioButton* button : {RadioButton_FW_Automatic, RadioButton_FW_Manual, RadioButton_FW_OFF})
    button->setAutoExclusive(true);
  // Called outright, because no toggled signal comes when the buttons already stood as wanted.
  RadioButton_FW_AutomaticClick();
}

// With no button ticked the mode is saved as manual.
uint8_t TNetSettingsFrame::GetFirewallMode() const {
  if (RadioButton_FW_Automatic->isChecked()) return TLinuxConfFile::kModeAutomatic;
  if (RadioButton_FW_OFF->isChecked()) return TLinuxConfFile::kModeOff;
  return TLinuxConfFile::kModeManual;
}

void TNetSettingsFrame::PageControl1Change() {
  for (int i = 0; i < 2; ++i) {
    // An edit that shows its interface's network keeps following it: when the address was changed
    // on the interface's tab, the new network appears after the switch. A list typed by hand is
    // left alone.
    if (FManagementDefault[i])
      SetNetworkText(ManagementEdit(i),
                     GetDefaultNetwork(QStringToAnsi(ManagementCombo(i)->currentText())));
  }
  // isHidden tells whether the group itself was hidden by UpdateNATGroup. The addresses are
  // renewed before the repaint, since the cells' colours and interface names are looked up in
  // them.
  if (PageControl1->currentWidget() == TabSheet_Global && !GroupBox_NAT11->isHidden()) {
    UpdateNATAddresses();
    Frame_routing1->RepaintRows();
  }
}

// -- WAN --------------------------------------------------------------------------------------

void TNetSettingsFrame::ComboBox_WANInterfaceDropDown() {
  // Builds the list from three sources: the names the frames have now, those the product adds, and
  // those already in the edit. The last keeps a typed name that no frame knows from being lost
  // when the text is written back from the ticks.
  QStringList names;
  auto addName = [&names](const std::string& Name) {
    const QString name = AnsiToQString(Name);
    // Names are compared without regard to case, and the spelling that was added first stays.
    if (!names.contains(name, Qt::CaseInsensitive)) names.push_back(name);
  };
  for (TFrame_InterfaceConfig* frame : InterfaceFrames()) addName(frame->GetInterfaceName());
  TKXSetupData* setup = GetCurrentSetupData_UI();
  if (setup != nullptr && (setup->GetProductType() == 5 || setup->GetProductType() == 6))
    addName("ppp0");
  if (FSerialFrame != nullptr) {
    TLines serial;
    FSerialFrame->GetNames(serial, false);
    for (const std::string& name : serial) addName(name);
  }
  TLines items = SplitStrictDelimited(NetworkText(ComboBox_WANInterface), ',', '\0');
  if (items.size() > 1) {
    // Next to real names a "-" has no meaning. Alone it stands for an empty selection and is
    // passed over in the loop below.
    std::erase_if(items, [](const std::string& Item) { return Trim(Item) == "-"; });
  }
  QStringList ticked;
  for (const std::string& item : items) {
    const QString name = AnsiToQString(Trim(item));
    if (name.isEmpty() || name == "-") continue;
    addName(QStringToAnsi(name));
    ticked.push_back(name);
  }
  names.sort(Qt::CaseInsensitive);
  FFilling = true;
  CheckListBox_WANif->clear();
  for (const QString& name : names) {
    auto* item = new QListWidgetItem(name, CheckListBox_WANif);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked.contains(name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
  }
  FFilling = false;
  // Writes the text back once, now that the list is complete. It then has the list's sorted order
  // without blanks: "ppp0, eth0" turns into "eth0,ppp0" just by opening the list.
  CheckListBox_WANifClickCheck();
}

void TNetSettingsFrame::CheckListBox_WANifClickCheck() {
  QStringList ticked;
  for (int i = 0; i < CheckListBox_WANif->count(); ++i) {
    if (CheckListBox_WANif->item(i)->checkState() == Qt::Checked)
      ticked.push_back(CheckListBox_WANif->item(i)->text());
  }
  SetWANText(ticked);
}

// "-" is written for no selection, which WANListReason takes.
void TNetSettingsFrame::SetWANText(const QStringList& Ticked) {
  ComboBox_WANInterface->setText(Ticked.isEmpty() ? QString("-") : Ticked.join(','));
}

// -- management -------------------------------------------------------------------------------

std::string TNetSettingsFrame::GetDefaultNetwork(const std::string& InterfaceName) const {
  // Asks the frames in turn and takes the first address that is not empty. The result is empty
  // when no frame has one, as is the case for a name that belongs to no frame.
  std::string address;
  for (TFrame_InterfaceConfig* frame : InterfaceFrames()) {
    address = frame->GetAddressOf(InterfaceName);
    if (!address.empty()) break;
  }
  const size_t slash = address.find('/');
  // Exactly one slash is asked for, with a valid address before it and a valid mask after it: "a"
  // and "a/b/c" both give an empty result. An address that is half typed therefore shows no
  // network.
  if (slash == std::string::npos || address.find('/', slash + 1) != std::string::npos ||
      !IsValidIPv4(address.substr(0, slash)) || !IsValidNetmask(address.substr(slash + 1)))
    return {};
  TIPv4_Network network;
  network.SetText(address);
  return network.NetworkPrefixText;
}

// Fills the combo boxes under FFilling, so that setting a name does not replace the edit beside
// it. The first loop shows the stored lists; the second puts the interface's network into empty
// edits and then records what is shown. SaveManagement needs both the stored and the shown text to
// tell an untouched pair from an edited one.
void TNetSettingsFrame::LoadManagement() {
  const TLines& names = FNetwork->ManagementInterfaces;
  FFilling = true;
  ComboBox_Interface1->setEditText(AnsiToQString(names.empty() ? std::string() : names[0]));
  ComboBox_Interface2->setEditText(AnsiToQString(names.size() < 2 ? std::string() : names[1]));
  FFilling = false;
  ComboBox_Interface1DropDown();
  for (int i = 0; i < 2; ++i) {
    // One stored name makes the first pair loaded and the second new; without any, both are new.
    FManagementLoaded[i] = static_cast<int>(names.size()) > i;
    FLoadedManagement[i] = {};
    if (FManagementLoaded[i]) {
      const std::string& name = names[static_cast<size_t>(i)];
      FLoadedManagement[i] = {name, GetValue(FNetwork->ManagementAccess, name)};
    }
    SetNetworkText(ManagementEdit(i), FLoadedManagement[i].second);
    // Called by hand as well, since textChanged does not come when the new text equals the old
    // one, while the interface beside it may have changed.
    Edit_ManagementIPChange(i);
  }
  for (int i = 0; i < 2; ++i) {
    Edit_ManagementIPExit(i);
    FManagementShown[i] = NetworkText(ManagementEdit(i));
    // The guard is told whether the pair was in the settings, as a refused value is kept only for
    // a pair that was.
    FManagementFields[i].Loaded(FManagementLoaded[i]);
    ShowManagementDefault(i);
  }
}

// The first pair always counts. The second counts when it is named and enabled; it is disabled
// while the first says "any", and then it is neither reported nor saved even if its text is still
// there.
int TNetSettingsFrame::ManagementPairCount() const {
  return !ComboBox_Interface2->currentText().isEmpty() && ComboBox_Interface2->isEnabled() ? 2 : 1;
}

// A pair is one item: a refused interface or list keeps the pair the settings held, and a new
// pair with one is not added.
void TNetSettingsFrame::ReportManagement(std::vector<std::string>& Names) const {
  for (int i = 0; i < ManagementPairCount(); ++i) {
    // Both fields of a pair share one outcome, so the closing words are made once and used for
    // each refused field. A stored pair with an empty list is described as open to any address.
    const auto& [name, value] = FLoadedManagement[i];
    const std::string kept =
        !FManagementLoaded[i] ? std::string("the new management pair is not added")
                              : fmt::format("the management pair keeps {} {}", name,
                                            value.empty() ? std::string("for any address") : value);
    const std::pair<QWidget*, std::string> fields[] = {
        {ManagementCombo(i), QStringToAnsi(ManagementCombo(i)->currentText())},
        {ManagementEdit(i), NetworkText(ManagementEdit(i))}};
    for (const auto& [field, typed] : fields) {
      const std::string why = FManagementFields[i].Why(field);
      if (why.empty()) continue;
      Names.push_back(
          fmt::format("Firewall: {} \"{}\" {}; {}",
                      QStringToAnsi(field->property(TFieldGuard::kFieldNameProperty).toString()),
                      typed, why, kept));
    }
  }
}

void TNetSettingsFrame::ReportMovedPorts(std::vector<std::string>& Names) const {
  // Compares the names with and without the invalid interfaces. An interface found only in the
  // first list is a new one that will not be saved.
  const TLines all = GetInterfaceNames(true);
  const TLines saved = GetInterfaceNames(false);
  for (const std::string& line : FPortsByInterface) {
    const std::string name(NameOfLine(line));
    const std::string ports(ValueOfLine(line));
    // Ports that were already assigned to this interface when the dialog opened are no news; only
    // an assignment changed since then is named.
    if (ports.empty() || ports == GetValue(FLoadedPortsByInterface, name)) continue;
    if (IndexOfText(all, name) < 0 || IndexOfText(saved, name) >= 0) continue;
    Names.push_back(fmt::format(
        "Ports {}: their new interface {} is not added; they use it all the same", ports, name));
  }
}

// Decides for each pair in this order: a refused pair goes back to the stored one or is left out
// if new, an untouched pair keeps its stored list, and an edited one takes what it shows. For
// example, a stored pair with an empty list shows the interface's network, and if nobody touches
// it the empty list is saved again, not that network.
void TNetSettingsFrame::SaveManagement() {
  TLinuxConf_Network1& net = *FNetwork;
  TLines names;
  TLines access;
  for (int i = 0; i < ManagementPairCount(); ++i) {
    std::string name = QStringToAnsi(ManagementCombo(i)->currentText());
    const std::string typed = NetworkText(ManagementEdit(i));
    std::string value;
    if (FManagementFields[i].AnyRefused()) {
      if (!FManagementLoaded[i]) continue;
      std::tie(name, value) = FLoadedManagement[i];
    } else if (FManagementLoaded[i] && name == FLoadedManagement[i].first &&
               typed == FManagementShown[i]) {
      // As the settings held it, also where it shows the network for an empty list.
      value = FLoadedManagement[i].second;
    } else {
      // The network is worked out anew from the interface, so the saved list follows an address
      // changed in the meantime. An edit left empty is treated the same way.
      value = FManagementDefault[i] || typed.empty() ? GetDefaultNetwork(name) : typed;
    }
    if (name.empty()) continue;
    names.push_back(name);
    SetValue(access, name, value);
  }
  net.ManagementInterfaces = names;
  net.ManagementAccess = access;
}

// Offers in each box the names that the other box has not taken. The texts are read first and put
// back at the end, because clearing an editable combo box clears its text too.
void TNetSettingsFrame::ComboBox_Interface1DropDown() {
  const QString first = ComboBox_Interface1->currentText();
  const QString second = ComboBox_Interface2->currentText();
  ComboBox_Interface2->setEnabled(first != "any");
  const TLines names = GetInterfaceNames(false);
  const bool filling = std::exchange(FFilling, true);
  ComboBox_Interface1->clear();
  ComboBox_Interface2->clear();
  for (size_t i = 0; i < names.size(); ++i) {
    const QString name = AnsiToQString(names[i]);
    if (name != second) ComboBox_Interface1->addItem(name);
    // Item 0 is "any", which GetInterfaceNames puts first; it is offered in the first box alone,
    // because the second is disabled when the first says "any".
    if (i > 0 && name != first) ComboBox_Interface2->addItem(name);
  }
  ComboBox_Interface1->setEditText(first);
  ComboBox_Interface2->setEditText(second);
  FFilling = filling;
}

// A new interface brings its own network into the edit only if the edit still showed the old
// one's. A list typed by hand survives the change.
void TNetSettingsFrame::ComboBox_InterfaceChange(int Index) {
  if (Index == 0) ComboBox_Interface2->setEnabled(ComboBox_Interface1->currentText() != "any");
  if (FManagementDefault[Index])
    SetNetworkText(ManagementEdit(Index),
                   GetDefaultNetwork(QStringToAnsi(ManagementCombo(Index)->currentText())));
}

// Finds out from the text alone whether the edit shows its interface's network. An empty text
// never counts, although an interface without an address also gives an empty network.
void TNetSettingsFrame::Edit_ManagementIPChange(int Index) {
  const std::string text = NetworkText(ManagementEdit(Index));
  FManagementDefault[Index] =
      !text.empty() &&
      text == GetDefaultNetwork(QStringToAnsi(ManagementCombo(Index)->currentText()));
  ShowManagementDefault(Index);
}

// The network filled in by the program is drawn in the colour of disabled text, so it can be told
// from a typed list while the edit stays usable.
void TNetSettingsFrame::ShowManagementDefault(int Index) {
  SetFontColor(
      ManagementEdit(Index),
      QApplication::palette().color(
          FManagementDefault[Index] ? QPalette::Disabled : QPalette::Active, QPalette::Text));
}

void TNetSettingsFrame::Edit_ManagementIPExit(int Index) {
  QLineEdit* edit = ManagementEdit(Index);
  if (!edit->text().isEmpty()) return;
  SetNetworkText(edit, GetDefaultNetwork(QStringToAnsi(ManagementCombo(Index)->currentText())));
  // Set by hand: for an interface without a network the edit stays empty, and
  // Edit_ManagementIPChange would not count that as the default.
  FManagementDefault[Index] = true;
  ShowManagementDefault(Index);
}

// -- interface lists --------------------------------------------------------------------------

void TNetSettingsFrame::SetPortsByInterfaceText(const std::string& Text_) {
  FPortsByInterface.clear();
  for (const std::string& line : SplitStrictDelimited(Text_, '\n', '\0')) {
    std::string clean = line;
    // The lines end in a carriage return and a line feed, and the split at the line feed leaves
    // the return behind. Kept, it would end up in the ports' part of the line.
    if (!clean.empty() && clean.back() == '\r') clean.pop_back();
    if (!clean.empty()) FPortsByInterface.push_back(clean);
  }
  // Kept as the state at opening; ReportMovedPorts compares with it to find the ports that were
  // moved.
  FLoadedPortsByInterface = FPortsByInterface;
}

void TNetSettingsFrame::GetPortsByInterfaceText(std::string& Text_) const {
  Text_.clear();
  // Every line gets its ending, the last one too; SetPortsByInterfaceText drops the empty piece
  // this leaves.
  for (const std::string& line : FPortsByInterface) Text_ += line + "\r\n";
}

void TNetSettingsFrame::ConfirmInterfaceRemoval(QWidget* Sender, QWidget* Item, bool& Allow,
                                                const std::string& InterfaceName) {
  (void)Sender;
  (void)Item;
  // The qualified name is needed, as the plain one would find this method itself. Interfaces that
  // are still invalid are passed along too.
  Allow = ::qor::ConfirmInterfaceRemoval(FPortsByInterface, GetInterfaceNames(true), InterfaceName);
}

void TNetSettingsFrame::GetFreeSerialPorts(TLines& Ports) const {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  if (setup == nullptr) return;
  const TProductConfSettings& product = setup->GetProductSettings();
  // Bounded by the product's port set as well as by the setup's port count, which may differ. The
  // numbers handed out start at 1, so index 0 is added as "1"; names already in the list stay.
  for (int i = 0; i < static_cast<int>(product.PortSet.size()) && i < setup->GetPrtCount(); ++i) {
    if (product.PortSet.test(static_cast<size_t>(i)) &&
        setup->Ports().GetItem(i)->GetProtocol() == prNone)
      Ports.push_back(std::to_string(i + 1));
  }
}

// Gathers names from the open frames and, for links edited elsewhere, from the stored settings:
// the modem, active VPNs and the L2TP connections. IncludeInvalid reaches the frames alone; the
// stored links are listed the same either way.
TLines TNetSettingsFrame::GetInterfaceNames(bool IncludeInvalid) const {
  // "any" must stay the first entry, since ComboBox_Interface1DropDown leaves out index 0 for the
  // second box.
  TLines names{"any"};
  TKXSetupData* setup = GetCurrentSetupData_UI();
  if (setup != nullptr && setup->GetGeneralConf().GPRSInUse != 0) names.push_back("ppp0");
  for (TFrame_InterfaceConfig* frame : InterfaceFrames()) frame->GetNames(names, IncludeInvalid);
  if (FVirtualFrame != nullptr) FVirtualFrame->GetNames(names, IncludeInvalid);
  if (FSerialFrame != nullptr) FSerialFrame->GetNames(names, IncludeInvalid);
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) {
    for (int i = 0; i < linux->GetVPNCount(); ++i) {
      const TLinuxConf_VPN* vpn = linux->GetVPN(i);
      if (vpn->Data().IsActive()) names.push_back(vpn->GetInterfaceName());
    }
    const TLinuxConf_L2TP& l2tp = linux->L2TP();
    for (int i = 0; i < l2tp.LACs().Count(); ++i)
      names.push_back("ppp" + std::to_string(l2tp.LACs().GetLAC(i)->GetUnit()));
    if (l2tp.LNS().Enabled) {
      for (const std::string& line : l2tp.LNS().UserLines) {
        TLinuxConf_L2TP_LNS_User user;
        user.ParseSecretsLine(line);
        // A server user counts as an interface only with a user name and one address of its own;
        // an empty address or "*" names none.
        if (!user.Address.empty() && user.Address != "*" && !user.UserName.empty())
          names.push_back(user.GetInterfaceName());
      }
    }
  }
  return names;
}

TLines TNetSettingsFrame::GetInterfaceAddresses() const {
  TLines list;
  for (TFrame_InterfaceConfig* frame : InterfaceFrames()) frame->GetAddressEntries(list, false);
  return list;
}

// ---------------------------------------------------------------------------------------------

TNetworkSettingsForm::TNetworkSettingsForm(QWidget* Parent) : TSettingsDialog(Parent) {
  setObjectName("NetworkSettingsForm");
  setWindowTitle("TCP/IP Settings");
  setMinimumSize(310, 300);
  resize(560, 640);
  NetSettingsFrame1 = new TNetSettingsFrame(this);
  NetSettingsFrame1->setObjectName("NetSettingsFrame1");
  Body()->addWidget(NetSettingsFrame1);
}

void TNetworkSettingsForm::ParseFiles() {
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) linux->ParseNetworkFiles();
}

void TNetworkSettingsForm::LoadFrames() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linux == nullptr) return;
  std::string ports;
  GetPortsByInterface(*setup, ports);
  // Set ahead of LoadNetwork, because the frames made there ask for this list through their
  // callbacks.
  NetSettingsFrame1->SetPortsByInterfaceText(ports);
  TLinuxConf_Network1& net = linux->Network();
  TGeneralConf& general = setup->GetGeneralConf();
  // For a setup of version 3 or lower the general configuration is the source for the first
  // interface's address, its prefix and the gateway. They are written into the network itself, so
  // the frames load them like any other value.
  if (general.GetSetupVer() <= 3) {
    if (net.Ethernet.Count() > 0) {
      TLinuxConf_Network_ethX* first = net.Ethernet.GetItem(0);
      first->Address = WithoutBlanks(general.IpAddress);
      first->PrefixLength = general.NetMaskBitCount;
    }
    net.DefaultGateway = WithoutBlanks(general.GetGatewayAddress());
  }
  NetSettingsFrame1->PrepareShow();
  // Comes after PrepareShow: ticking NAT makes the frame collect addresses from its interface
  // frames, which must no longer point to the network of the last show.
  NetSettingsFrame1->SetNATEnabled(linux->NATEnabled);
  NetSettingsFrame1->SetFirewallMode(linux->GetFirewallScript()->GetMode());
  NetSettingsFrame1->LoadNetwork(&net);
}

void TNetworkSettingsForm::GetRefusedFields(std::vector<std::string>& Names) {
  NetSettingsFrame1->GetRefusedFields(Names);
}

void TNetworkSettingsForm::SaveFrames() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linux == nullptr) return;
  // Everything after this line reads the network as saved, so it has to come first.
  TLinuxConf_Network1& net = *NetSettingsFrame1->SaveNetwork();
  linux->NATEnabled = NetSettingsFrame1->NATEnabled();
  linux->GetFirewallScript()->SetMode(NetSettingsFrame1->GetFirewallMode());

  // The ports take their interfaces before the files are made: the firewall's service rules
  // follow the ports' interfaces.
  for (const std::string& line : *NetSettingsFrame1->GetPortsByInterfaceList()) {
    TIntegerRange range;
    // The value holds the ports as ranges of numbers. The numbers start at 1 while the ports' list
    // starts at 0, hence the -1 below; a number the setup has no port for is passed over.
    range.SetText(ValueOfLine(line));
    const std::string name(NameOfLine(line));
    for (int64_t i = 0; i < range.GetCount(); ++i) {
      const int32_t number = range.GetValue(i);
      if (number >= 1 && number - 1 < setup->GetPrtCount())
        setup->Ports().GetItem(number - 1)->InterfaceName = name;
    }
  }
  TGeneralConf& general = setup->GetGeneralConf();
  // The general configuration keeps its own copy of the first Ethernet interface's address, prefix
  // and gateway, and it has to agree with the network just saved. Without an Ethernet interface
  // the address and its flag stay as they are, and the prefix becomes 24.
  if (net.Ethernet.Count() > 0) {
    general.IpAddress = net.Ethernet.GetItem(0)->Address;
    // This dialog has no "Not Used": an address eth0 holds is the device's own, and the device
    // image carries it only with the flag set.
    general.SetIpConfigured(TryStrToIPv4(general.IpAddress) != 0);
  }
  general.SetGatewayAddress(net.DefaultGateway);
  // The prefix as saved: a prefix typed with the address or a dotted mask counts.
  general.NetMaskBitCount = static_cast<uint8_t>(NetSettingsFrame1->FirstEthernetPrefix(24));
}

// Must run after SaveFrames, which has put the new values and the ports' interfaces in place.
void TNetworkSettingsForm::GenerateFiles() {
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (linux == nullptr) return;
  linux->GenerateNetworkFiles();
  linux->SNMP().Generate();
  linux->GenerateFirewallScript();
  linux->L2TP().Generate();
  linux->GenerateQorConfFiles();
}

void TNetworkSettingsForm::CancelChanges() {
  // Reads the files again, since LoadFrames can write into the live network and the sheets are
  // bound to its objects; what was changed there would otherwise remain after a cancel.
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) linux->ParseNetworkFiles();
}

QDialog* GetNetworkSettingsFormInstance() {
  // Made on the first request and reused. The QPointer becomes null if the form is destroyed, and
  // the next request then makes a new one.
  static QPointer<TNetworkSettingsForm> form;
  if (form.isNull()) {
    form = new TNetworkSettingsForm;
    KeepDialogUntilExit(form);
  }
  return form;
}

}  // namespace qor
