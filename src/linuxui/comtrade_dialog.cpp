/*
 * Edits how COMTRADE records are collected from IEC 61850 devices: which ports collect and into
 * which local folder, the servers they are uploaded to, the SSH identity and the storage limits.
 * ParseFiles reads the configuration, LoadFrames fills the frame, GetRefusedFields names what will
 * not be taken over, SaveFrames writes the edits back and GenerateFiles produces the files. The
 * ports grid holds no text of its own: its handlers draw from and write to FRows, which
 * BuildPortsGrid makes from the device list. The ports change only in SavePorts, and rows and
 * devices are bare pointers that must stay valid until then.
 */
#include "linuxui/comtrade_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "editor/grids/grid.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/constants.h"
#include "foundation/file_io.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"
#include "foundation/validators.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/safe_values.h"
#include "linuxconf/setup_bridge.h"
#include "linuxui/linuxui.h"
#include "linuxui/list_grid.h"
#include "linuxui/shared_widgets.h"
#include "model/device.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

const QColor cSharedFolderColor(Qt::yellow);
constexpr const char* kIdFilePath = "/etc/comtrade_id";
constexpr const char* kIEDMaxSizeName = "max size for IED (MB)";
constexpr const char* kUnsafeLocalFolder =
    "holds a quote, \"$\", a backquote, a backslash, \"..\" or a control character";

// An empty text is blank too, since nothing is found in it either.
bool IsBlankCell(const std::string& Text) {
  return Text.find_first_not_of(" \t") == std::string::npos;
}

std::string TrimmedCell(const std::string& Text) {
  return std::string(Trim(Text));
}

// The chooser is handed out by reference, so SetIdentityFileChooser can replace the file dialog
// with another way to pick a file.
TIdentityFileChooser& IdentityFileChooser() {
  static TIdentityFileChooser chooser = [](QWidget* Owner) {
    return QStringToAnsi(QFileDialog::getOpenFileName(Owner, "Select Identity"));
  };
  return chooser;
}

// RowFolder returns a reference, so a row without a provider needs an empty string that outlives
// the call.
const std::string& NoFolder() {
  static const std::string empty;
  return empty;
}

// The upload list is read a line an entry, split at its commas, and the account, server and
// folder reach ssh and the server's shell: a user name, a server by address or name, and a
// folder without quotes, separators or what a shell acts on.
std::string WhyUploadAccountRefused(const std::string& Text) {
  // Blanks around the name are ignored, as SaveServers trims them as well, but a blank inside it
  // is refused. A leading "-" is refused because a command would take such a word for an option. "
  // rec_01 " passes; "-rec" and "rec 01" do not.
  const std::string_view account = Trim(Text);
  bool valid = !account.empty() && account[0] != '-';
  for (char c : account) {
    valid = valid && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-');
  }
  return valid ? std::string() : "is no user name (letters, digits, \".\", \"_\" and \"-\")";
}

std::string WhyUploadServerRefused(const std::string& Text) {
  const std::string server(Trim(Text));
  // A text of digits and dots alone has to be a valid address. Otherwise a mistyped one, say with
  // 300 as its last number, could be taken for a host name.
  const bool numeric = server.find_first_not_of("0123456789.") == std::string::npos;
  const bool valid = numeric ? IsValidIPv4(server) : IsSafeServerName(server);
  return valid ? std::string() : "is no IPv4 address or host name";
}

std::string WhyUploadFolderRefused(const std::string& Text) {
  // The folder is checked untrimmed because SaveServers stores it untrimmed; an empty folder
  // passes.
  for (char c : Text) {
    // Where char is signed, the bytes of non-ASCII letters are negative and would pass for control
    // characters; the cast keeps such letters allowed.
    const auto code = static_cast<unsigned char>(c);
    // Line breaks are control characters too, so they are tested first to get their own message.
    if (c == '\r' || c == '\n') return "holds a line break";
    if (code < 0x20 || code == 0x7F) return "holds a control character";
    if (c == '"' || c == '\'' || c == '`') return "holds a quote";
    if (c == ',') return "holds \",\", the list's separator";
    if (std::string_view(";$\\|&<>").find(c) != std::string_view::npos)
      return fmt::format("holds \"{}\"", c);
  }
  return {};
}

}  // namespace

// Returns the chooser that was set before, so that the caller can put it back.
TIdentityFileChooser SetIdentityFileChooser(TIdentityFileChooser Chooser) {
  return std::exchange(IdentityFileChooser(), std::move(Chooser));
}

TFrame_comtrade::TFrame_comtrade(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);

  GroupBox_Ports = new QGroupBox("Ports", this);
  auto* ports = new QVBoxLayout(GroupBox_Ports);
  AdvStringGrid_Provider = new TQorGrid(GroupBox_Ports);
  AdvStringGrid_Provider->setObjectName("AdvStringGrid_Provider");
  AdvStringGrid_Provider->SetDefaultRowHeight(20);
  AdvStringGrid_Provider->SetColCount(pcCount);
  // One header row and one empty row, until BuildPortsGrid sets the real count.
  AdvStringGrid_Provider->SetRowCount(2);
  AdvStringGrid_Provider->SetFixedRows(1);
  AdvStringGrid_Provider->SetFixedCols(0);
  ports->addWidget(AdvStringGrid_Provider);
  layout->addWidget(GroupBox_Ports);

  GroupBox_Server = new QGroupBox("Uploading to Server", this);
  auto* servers = new QVBoxLayout(GroupBox_Server);
  AdvStringGrid_Server = new TEditListGrid({"Account", "Server", "Folder"}, GroupBox_Server);
  AdvStringGrid_Server->setObjectName("AdvStringGrid_Server");
  AdvStringGrid_Server->SetKeyColumns({kAccountCol, kServerCol});
  // The check needs nothing from the frame, so the callback captures nothing.
  AdvStringGrid_Server->WhyInvalid = [](int Col, int, const std::string& Text) {
    return WhyServerCellRefused(Col, Text);
  };
  servers->addWidget(AdvStringGrid_Server);
  Panel_ID = new QWidget(GroupBox_Server);
  auto* id = new QHBoxLayout(Panel_ID);
  id->setContentsMargins(0, 0, 0, 0);
  Button_ID = new QPushButton("Select Identity", Panel_ID);
  Button_ID->setToolTip("SSH private key in OpenSSH format");
  Label_ID = new QLabel("None", Panel_ID);
  id->addWidget(Button_ID);
  id->addWidget(Label_ID, 1);
  servers->addWidget(Panel_ID);
  layout->addWidget(GroupBox_Server);

  GroupBox_Storage = new QGroupBox("Local Storage", this);
  auto* storage = new QFormLayout(GroupBox_Storage);
  CheckBox_UseSD = new QCheckBox("Use SD Card", GroupBox_Storage);
  CheckBox_DeleteOld = new QCheckBox("Delete Old", GroupBox_Storage);
  UpDown_IEDMaxSize = new TEditUpDown(0, 32000, 10, GroupBox_Storage);
  Edit_IEDMaxSize = UpDown_IEDMaxSize->LineEdit();
  Edit_IEDMaxSize->setObjectName("Edit_IEDMaxSize");
  FStorageFields.Add(UpDown_IEDMaxSize, kIEDMaxSizeName);
  storage->addRow(CheckBox_UseSD);
  storage->addRow(CheckBox_DeleteOld);
  storage->addRow("max size for IED (MB):", UpDown_IEDMaxSize);
  layout->addWidget(GroupBox_Storage);
  layout->addStretch(1);

  connect(Button_ID, &QPushButton::clicked, this, [this] { SelectIdentity(); });
  // The list grid may already have a handler here. It is copied before being replaced and runs
  // first; the layout is then fitted to the rows it leaves.
  AdvStringGrid_Server->OnEditCellDone = [this, base = AdvStringGrid_Server->OnEditCellDone](
                                             int Col, int Row) {
    if (base) base(Col, Row);
    UpdateLayout();
  };
  AttachProviderHandlers();
  // Cell editors are children of the viewport, so their child events arrive there and not at the
  // grid.
  AdvStringGrid_Provider->View()->viewport()->installEventFilter(this);
  UpdateLayout();
}

bool TFrame_comtrade::eventFilter(QObject* Watched, QEvent* Event) {
  // The folder choices drop down as wide as the longest of them.
  if (Event->type() == QEvent::ChildPolished) {
    // By the time a child is polished it is fully built, so the cast can recognise a combo box;
    // when it is merely added it may still be a bare QObject. The 8 pixels are spare room beside
    // the widest choice.
    if (auto* combo = qobject_cast<QComboBox*>(static_cast<QChildEvent*>(Event)->child())) {
      combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 8);
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

// Runs from the constructor and again after each ClearEvents in BuildPortsGrid. Mind the argument
// order: the text, editor and change handlers take column then row, while OnCanEditCell,
// OnClickCell and OnGetCellColor take row then column.
void TFrame_comtrade::AttachProviderHandlers() {
  TQorGrid& grid = *AdvStringGrid_Provider;
  grid.OnGetDisplText = [this](int Col, int Row, std::string& Value) {
    ProviderText(Col, Row, Value);
  };
  grid.OnGetEditText = [this](int Col, int Row, std::string& Value) {
    Value = Col == pcFolder ? RowFolder(Row) : std::string();
  };
  grid.OnCanEditCell = [this](int Row, int Col, bool& CanEdit) {
    CanEdit = Col == pcFolder && RowAt(Row) != nullptr;
  };
  grid.OnGetEditorType = [](int Col, int, TEditorType& Type) {
    Type = Col == pcFolder ? edComboEdit : edNone;
  };
  // The choices depend on the row's device, so the list is emptied and refilled each time an
  // editor opens.
  grid.OnGetEditorProp = [this](int Col, int Row) {
    AdvStringGrid_Provider->ClearComboItems();
    if (Col != pcFolder) return;
    for (const std::string& choice : FolderChoices(Row))
      AdvStringGrid_Provider->AddComboItem(choice, 0);
  };
  // Each change goes straight into the row, so there is no separate commit when the editor closes.
  grid.OnEditChange = [this](int Col, int Row, const std::string& Value) {
    if (Col == pcFolder) SetRowFolder(Row, Value);
  };
  grid.OnComboChange = [this](int Col, int Row, int, const std::string& Selection) {
    if (Col == pcFolder) SetRowFolder(Row, Selection);
  };
  grid.OnEditCellDone = [this](int Col, int) { AdvStringGrid_Provider->AutoSizeColumn(Col, 4); };
  // The collect box is drawn as text and has no editor; a click on its cell flips it.
  grid.OnClickCell = [this](int Row, int Col) {
    if (Col == pcCollect && RowAt(Row) != nullptr) SetRowCollects(Row, !RowCollects(Row));
  };
  grid.OnGetCellColor = [this](int Row, int Col, QColor& Background, QColor&) {
    // An unsafe folder takes precedence over a shared one when both apply.
    if (Col != pcFolder || RowAt(Row) == nullptr) return;
    // Refused as typed, or left out of the list file as loaded.
    if (IsUnsafeFolder(Row)) {
      Background = cInvalidColor;
    } else if (IsSharedFolder(Row)) {
      Background = cSharedFolderColor;
    }
  };
}

// Grid row 1 is FRows[0], as row 0 is the header. Gives null for the header, for the empty row
// shown when there are no devices, and for a row that lacks its port or device, so callers can use
// both pointers of a returned row unchecked.
const TFrame_comtrade::TProviderRow* TFrame_comtrade::RowAt(int Row) const {
  if (Row < 1 || Row > static_cast<int>(FRows.size())) return nullptr;
  const TProviderRow& row = FRows[static_cast<size_t>(Row - 1)];
  return row.PortObject != nullptr && row.DeviceObject != nullptr ? &row : nullptr;
}

TFrame_comtrade::TProviderRow* TFrame_comtrade::RowAt(int Row) {
  // Reuses the lookup above; the cast only takes back the const that as_const added.
  return const_cast<TProviderRow*>(std::as_const(*this).RowAt(Row));
}

bool TFrame_comtrade::RowCollects(int Row) const {
  const TProviderRow* row = RowAt(Row);
  return row != nullptr && row->Collect;
}

void TFrame_comtrade::SetRowCollects(int Row, bool On) {
  if (TProviderRow* row = RowAt(Row)) {
    row->Collect = On;
    // The whole row is repainted because the folder's colour depends on the collect box as well:
    // only a collecting row can be unsafe.
    AdvStringGrid_Provider->RepaintRow(Row);
  }
}

const std::string& TFrame_comtrade::RowFolder(int Row) const {
  const TProviderRow* row = RowAt(Row);
  return row != nullptr ? row->Folder : NoFolder();
}

void TFrame_comtrade::SetRowFolder(int Row, const std::string& Text) {
  if (TProviderRow* row = RowAt(Row)) {
    // Stored exactly as typed, even when unsafe; SavePorts decides later whether the port gets it.
    row->Folder = Text;
    // Another row's colour depends on this text too.
    AdvStringGrid_Provider->RepaintCol(pcFolder);
  }
}

void TFrame_comtrade::ProviderText(int Col, int Row, std::string& Value) const {
  // The header has to be handled first, since RowAt gives null for row 0 and the cell would come
  // out empty.
  if (Row == 0) {
    static const char* const kHeaders[pcCount] = {
        "",       "Port",        "Device", "IED", "Port Comment", "Device Comment", "Provider IP",
        "IED IP", "Local folder"};
    Value = Col >= 0 && Col < pcCount ? kHeaders[Col] : "";
    return;
  }
  const TProviderRow* row = RowAt(Row);
  if (row == nullptr) {
    Value.clear();
    return;
  }
  Port& port = *row->PortObject;
  Device& device = *row->DeviceObject;
  switch (Col) {
    case pcCollect:
      Value = row->Collect ? "[x]" : "[ ]";
      break;
    case pcPort:
      // Indexes count from 0 and are shown from 1, here and in the device column.
      Value = std::to_string(device.PortIndex + 1);
      break;
    case pcDevice:
      Value = std::to_string(row->DeviceIndex + 1);
      break;
    case pcIED:
      Value = row->IEDName;
      break;
    case pcPortComment:
      Value = port.GetComment();
      break;
    case pcDeviceComment:
      Value = device.GetComment();
      break;
    case pcProviderIP:
      Value = fmt::format("{}:{}", port.GetInterfaceAddress("127.0.0.1"),
                          TcpIpConfGetPort(port.GetTcpIp()));
      break;
    case pcIEDIP:
      Value = TcpIpConfGetIP(port.GetTcpIp());
      break;
    case pcFolder:
      Value = row->Folder;
      break;
    default:
      Value.clear();
  }
}

// Only stores the list; the grid shows it after the next BuildPortsGrid. The entries need a
// non-null device, as the rows are built without checking it.
void TFrame_comtrade::SetDevices(std::vector<TDeviceEntry> Devices) {
  FDevices = std::move(Devices);
}

void TFrame_comtrade::BuildPortsGrid() {
  TQorGrid& grid = *AdvStringGrid_Provider;
  // The handlers are taken off first, so that none of them runs while FRows and the grid's row
  // count disagree.
  grid.ClearEvents();
  grid.BeginUpdate();
  FRows.clear();
  for (const TDeviceEntry& entry : FDevices) {
    Device* device = entry.Object;
    TProviderRow row;
    row.DeviceObject = device;
    row.DeviceIndex = entry.Index;
    row.PortObject = device->GetPort();
    row.IEDName = device->Get61850Filter().IEDName;
    if (row.PortObject != nullptr) {
      // A collecting port shows its stored folder; any other row is offered the IED name, so
      // switching it on gives a usable start. A device without a port keeps an empty folder and an
      // unticked box.
      row.Collect = row.PortObject->ComtradeCollect != 0;
      row.Folder = row.Collect ? row.PortObject->ComtradeFolder : row.IEDName;
    }
    // The state as loaded is remembered so that WhyFolderRefused can tell an untouched folder from
    // a new one.
    row.LoadedCollect = row.Collect;
    row.LoadedFolder = row.Folder;
    FRows.push_back(std::move(row));
  }
  grid.SetSelectionMixer(true, 70, Qt::black);
  // One header row and a row per device, but at least one row below the fixed header: 3 devices
  // give 4 rows, and none gives 2.
  grid.SetRowCount(std::max(static_cast<int>(FDevices.size()) + 1, 2));
  grid.SetFixedRows(1);
  grid.SetColCount(pcCount);
  grid.ClearObjects();
  for (size_t i = 0; i < FRows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    grid.SetObject(pcPort, row, FRows[i].PortObject);
    grid.SetObject(pcDevice, row, FRows[i].DeviceObject);
  }
  // The handlers must be back before the columns are sized, since the cell texts that are measured
  // come from them.
  AttachProviderHandlers();
  grid.EndUpdate();
  grid.AutoSizeColumns(4);
}

void TFrame_comtrade::LoadServers(const TLinuxConf_Comtrade& Comtrade) {
  std::vector<std::vector<std::string>> rows;
  const TLinuxConf_ComtradeSSHList& list = Comtrade.GetSSHList();
  for (int i = 0; i < list.Count(); ++i) {
    const TLinuxConf_ComtradeSSH_data& entry = *list.GetItem(i);
    rows.push_back({entry.Account, entry.Server, entry.Folder});
  }
  AdvStringGrid_Server->LoadRows(rows);
  UpdateLayout();
}

// The list is emptied and rebuilt from the grid, so an entry whose row was deleted goes with it.
void TFrame_comtrade::SaveServers(TLinuxConf_Comtrade& Comtrade) const {
  TLinuxConf_ComtradeSSHList& list = Comtrade.GetSSHList();
  list.Clear();
  for (const std::vector<std::string>& cells : AdvStringGrid_Server->SavedRows()) {
    const std::string account = TrimmedCell(cells[0]);
    const std::string server = TrimmedCell(cells[1]);
    // An entry needs both an account and a server; GetRefusedFields names the rows that are
    // dropped here.
    if (account.empty() || server.empty()) continue;
    auto entry = std::make_unique<TLinuxConf_ComtradeSSH_data>();
    entry->Account = account;
    entry->Server = server;
    entry->Folder = cells[2];
    list.Add(std::move(entry));
  }
}

void TFrame_comtrade::SavePorts() const {
  // Devices on one port share its settings: the later row wins.
  for (size_t i = 0; i < FRows.size(); ++i) {
    const TProviderRow& row = FRows[i];
    if (row.PortObject == nullptr || row.DeviceObject == nullptr) continue;
    // A refused row is skipped as a whole, so its port keeps both its collect switch and its
    // folder. An unsafe folder that was loaded and left alone is not refused and is written back
    // unchanged.
    if (!WhyFolderRefused(static_cast<int>(i) + 1).empty()) continue;
    row.PortObject->ComtradeCollect = row.Collect ? 1 : 0;
    row.PortObject->ComtradeFolder = row.Folder;
  }
}

void TFrame_comtrade::SetIdentity(const TLines& Lines) {
  FIdentity = Lines;
  UpdateLayout();
}

void TFrame_comtrade::SelectIdentity() {
  const std::string fileName = IdentityFileChooser()(this);
  // Cancelling the dialog gives an empty name and keeps the present identity, as does a file that
  // cannot be read.
  if (fileName.empty()) return;
  // Never blocks on a FIFO or reads a device; the key's text is never shown.
  const TFileReadResult result = ReadRegularFile(fileName, kMaxIdentitySize);
  if (!result.Ok()) {
    ShowMessageBox(this, result.Message, "Select Identity", mb::MB_OK | mb::MB_ICONERROR);
    return;
  }
  SetIdentity(SplitLines(result.Text));
}

void TFrame_comtrade::UpdateLayout() {
  TEditListGrid& servers = *AdvStringGrid_Server;
  servers.FitSize();
  TQorGrid& ports = *AdvStringGrid_Provider;
  // The height grows with the rows up to 1500 pixels: with rows 20 high, 2 rows give 3 * 20 + 3 =
  // 63, and the limit takes hold from 74 rows on.
  ports.setFixedHeight(std::min((ports.RowCount() + 1) * ports.DefaultRowHeight() + 3, 1500));
  // Has to come before the width is taken below, which is the sum of the column widths.
  ports.AutoSizeColumns(4);
  // Room for every column: the dialog opens showing them where the screen allows.
  QTableView& view = *ports.View();
  const QHeaderView& rowHeader = *view.verticalHeader();
  ports.setMinimumWidth(view.horizontalHeader()->length() + 2 * view.frameWidth() +
                        (rowHeader.isHidden() ? 0 : rowHeader.width()));
  // Shows the identity's path on the device, not the local file it was picked from.
  Label_ID->setText(FIdentity.empty() ? "None" : kIdFilePath);
}

// For an IED "A" at address "B" the choices are "A", "B", "A_B" and "B_A". The last two help to
// keep devices apart that share a name or an address.
std::vector<std::string> TFrame_comtrade::FolderChoices(int Row) const {
  const TProviderRow* row = RowAt(Row);
  if (row == nullptr) return {};
  const std::string& name = row->IEDName;
  const std::string ip = TcpIpConfGetIP(row->PortObject->GetTcpIp());
  return {name, ip, fmt::format("{}_{}", name, ip), fmt::format("{}_{}", ip, name)};
}

bool TFrame_comtrade::IsSharedFolder(int Row) const {
  const std::string& text = RowFolder(Row);
  if (RowAt(Row) == nullptr || IsBlankCell(text)) return false;
  // The row finds itself as well, so a folder is shared from a count of 2. The texts are compared
  // exactly, and rows that do not collect count too.
  const auto same = std::count_if(FRows.begin(), FRows.end(), [&](const TProviderRow& Other) {
    return Other.PortObject != nullptr && Other.DeviceObject != nullptr && Other.Folder == text;
  });
  return same > 1;
}

// Asks the list entry's own check, so the grid does not need a second set of rules. Only the
// folder is filled in and the other fields keep their defaults. A row that does not collect is not
// tested.
bool TFrame_comtrade::IsUnsafeFolder(int Row) const {
  if (!RowCollects(Row)) return false;
  TLinuxConf_Comtrade_data entry;
  entry.LocalFolder = RowFolder(Row);
  return !entry.IsSafe();
}

std::string TFrame_comtrade::WhyFolderRefused(int Row) const {
  const TProviderRow* row = RowAt(Row);
  if (row == nullptr || !IsUnsafeFolder(Row)) return {};
  // An unsafe folder of a port that already collected is no refusal while it is unchanged. So
  // "a$b" as loaded gives no reason, but "a$b" typed over "a" does. A port that did not collect
  // before is refused even if its offered folder was never edited, say when the IED name holds
  // "$".
  if (row->LoadedCollect && row->Folder == row->LoadedFolder) return {};
  return kUnsafeLocalFolder;
}

std::string TFrame_comtrade::WhyServerCellRefused(int Col, const std::string& Text) {
  switch (Col) {
    case kAccountCol:
      return WhyUploadAccountRefused(Text);
    case kServerCol:
      return WhyUploadServerRefused(Text);
    case kFolderCol:
      return WhyUploadFolderRefused(Text);
    default:
      return {};
  }
}

// Lists three things in turn: server cells refused by the grid, server rows that the saved list
// cannot hold, and unsafe local folders. It changes nothing.
void TFrame_comtrade::GetRefusedFields(std::vector<std::string>& Names) const {
  AdvStringGrid_Server->Report("Server", Names);
  // Rows taken as read that the list cannot hold would vanish from it unsaid.
  for (const std::vector<std::string>& cells : AdvStringGrid_Server->SavedRows()) {
    TLinuxConf_ComtradeSSH_data entry;
    entry.Account = TrimmedCell(cells[0]);
    entry.Server = TrimmedCell(cells[1]);
    entry.Folder = cells[2];
    if (!entry.Account.empty() && !entry.Server.empty() && entry.IsSafe()) continue;
    Names.push_back(fmt::format(
        "Server \"{}\" at \"{}\" as read: an account or server that is empty, holds a blank or "
        "starts with \"-\" is left out of comtradessh.conf",
        entry.Account, entry.Server));
  }
  for (size_t i = 0; i < FRows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    if (!IsUnsafeFolder(row)) continue;
    const TProviderRow& provider = FRows[i];
    const std::string item = fmt::format("Ports row {} ({}): Local folder \"{}\"", row,
                                         provider.IEDName, provider.Folder);
    // Unsafe but not refused means unchanged since loading: the port keeps its setting, and the
    // message says that the list file omits it.
    if (WhyFolderRefused(row).empty()) {
      Names.push_back(fmt::format("{} as read {}; comtrade.conf leaves the port out", item,
                                  kUnsafeLocalFolder));
      continue;
    }
    // Read from the port and not from the row, since this is the folder that stays when SavePorts
    // skips the row.
    const std::string& kept = provider.PortObject->ComtradeFolder;
    Names.push_back(fmt::format("{} {}; {}", item, kUnsafeLocalFolder,
                                !provider.LoadedCollect ? std::string("the new source is not added")
                                : kept.empty()          ? std::string("the port keeps no folder")
                                                        : "the port keeps " + kept));
  }
}

// ---------------------------------------------------------------------------------------------

TForm_Comtrade::TForm_Comtrade(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle("Comtrade");
  setObjectName("Form_Comtrade");
  // The dialog opens wide enough for the ports grid's columns where the screen allows.
  auto* scroll = new TFitScrollArea(this);
  Frame_comtrade1 = new TFrame_comtrade;
  scroll->setWidget(Frame_comtrade1);
  Body()->addWidget(scroll);
}

// The files are parsed before the list is read into the setup; GenerateFiles mirrors this by
// writing the list from the setup before generating. Neither does anything unless both the setup
// and the Linux configuration exist.
void TForm_Comtrade::ParseFiles() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linux == nullptr) return;
  linux->Comtrade().Parse();
  ReadComtradeList(*setup);
}

void TForm_Comtrade::LoadFrames() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  std::vector<TFrame_comtrade::TDeviceEntry> devices;
  if (setup != nullptr) {
    for (int i = 0; i < setup->GetDevCount(); ++i) {
      Device* device = setup->GetDev(i);
      // Other protocols are left out, but each entry keeps its index in the whole setup. If only
      // the first and third device match, the grid numbers them 1 and 3.
      if (device != nullptr && device->GetProtocol() == prIec61850Down)
        devices.push_back({device, i});
    }
  }
  TFrame_comtrade& frame = *Frame_comtrade1;
  frame.SetDevices(std::move(devices));
  frame.BuildPortsGrid();
  // Without a Linux configuration the ports grid is still built, while servers, storage settings
  // and identity stay as they were.
  if (linux == nullptr) return;
  frame.LoadServers(linux->Comtrade());
  const TLinuxConf_Comtrade_settings& settings = linux->Comtrade().GetSettings();
  frame.LoadSettings(settings);
  frame.SetIdentity(linux->Comtrade().GetIdFile()->Lines());
}

void TFrame_comtrade::LoadSettings(const TLinuxConf_Comtrade_settings& Settings) {
  CheckBox_UseSD->setChecked(Settings.MountSD);
  CheckBox_DeleteOld->setChecked(Settings.DeleteOldest);
  UpDown_IEDMaxSize->SetValue(Settings.IEDFilesSizeMax);
  // A size read beyond the arrows' range shows as read and is kept until it is changed.
  if (UpDown_IEDMaxSize->Value() != Settings.IEDFilesSizeMax)
    UpDown_IEDMaxSize->SetText(QString::number(Settings.IEDFilesSizeMax));
  // Called once the final text is in place, as this text is what a refused size falls back to.
  FStorageFields.Loaded();
}

// Settings must come in with its present values, because its size is the fallback when the text
// does not convert to a number.
void TFrame_comtrade::SaveSettings(TLinuxConf_Comtrade_settings& Settings) const {
  Settings.MountSD = CheckBox_UseSD->isChecked();
  Settings.DeleteOldest = CheckBox_DeleteOld->isChecked();
  // A refused size keeps the one loaded (the question named it).
  Settings.IEDFilesSizeMax =
      TextToIntDef(FStorageFields.Text(Edit_IEDMaxSize), Settings.IEDFilesSizeMax);
}

// Gives the whole message and not just the reason: for "abc" typed over 10 it names the field,
// quotes "abc", adds the reason and ends with "10 is kept".
std::string TFrame_comtrade::WhyStorageInvalid() const {
  const std::string why = FStorageFields.Why(Edit_IEDMaxSize);
  if (why.empty()) return {};
  return fmt::format("{} \"{}\" {}; {} is kept", kIEDMaxSizeName,
                     QStringToAnsi(Edit_IEDMaxSize->text()), why,
                     FStorageFields.Text(Edit_IEDMaxSize));
}

void TForm_Comtrade::GetRefusedFields(std::vector<std::string>& Names) {
  Frame_comtrade1->GetRefusedFields(Names);
  const std::string why = Frame_comtrade1->WhyStorageInvalid();
  if (!why.empty()) Names.push_back(why);
}

void TForm_Comtrade::SaveFrames() {
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (linux == nullptr) return;
  TFrame_comtrade& frame = *Frame_comtrade1;
  TLinuxConf_Comtrade& comtrade = linux->Comtrade();
  frame.SaveServers(comtrade);
  TLinuxConf_Comtrade_settings& settings = comtrade.GetSettings();
  frame.SaveSettings(settings);
  // Follows from the SD card switch, so it has to come after SaveSettings has stored the new
  // state.
  settings.FilesPath = settings.MountSD ? "/mnt/COMTRADE" : "/COMTRADE";
  // An empty identity is assigned too and leaves the file without lines.
  comtrade.GetIdFile()->AssignLines(frame.Identity());
  frame.SavePorts();
}

void TForm_Comtrade::GenerateFiles() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (setup == nullptr || linux == nullptr) return;
  WriteComtradeList(*setup);
  linux->Comtrade().Generate();
}

// The dialog is made on the first call and shared by later ones. QPointer turns null when the
// dialog is destroyed, so a later call makes a new one instead of returning a dangling pointer.
QDialog* GetComtradeDialog() {
  static QPointer<TForm_Comtrade> dialog;
  if (dialog.isNull()) {
    dialog = new TForm_Comtrade;
    KeepDialogUntilExit(dialog);
  }
  return dialog;
}

}  // namespace qor
