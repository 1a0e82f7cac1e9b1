/*
 * Builds the IPsec dialog and moves tunnels between its controls and the IPsec model. The list
 * keeps one frame per tab in FFrames, in tab order, so one index serves both. A frame copies its
 * tunnel on loading, once to work on and once to fall back to, and reads its text fields through a
 * field guard that gives the loaded text for a refused one. Saving clears the model's tunnels and
 * rebuilds them from the frames, then from the tunnels that found no tab. The list's Load must run
 * before its Save, which does nothing without a model.
 */
#include "linuxui/ipsec_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <utility>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/name_values.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/linuxui.h"
#include "linuxui/list_grid.h"
#include "linuxui/secret_edit.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

constexpr int kIpsecPlainAddress = 1;
constexpr int kIpsecNetworks = 4;
// Compared with the size of a std::string, so it counts bytes: 256 pass and 257 are refused.
constexpr int kMaxKeyLength = 256;

using TChoices = std::vector<std::pair<const char*, int>>;

// clang-format off
const TChoices kEncryptions = {{"DES", 0}, {"3DES", 1}, {"Blowfish", 2}, {"AES 128", 3},
                               {"AES 256", 4}};
const TChoices kAuthentications1 = {{"MD5", 0}, {"SHA1", 1}, {"SHA2(SHA 256)", 2},
                                    {"SHA2(SHA 384)", 3}, {"SHA2(SHA 512)", 4}};
// The two phases number their methods differently: SHA1 is 1 in phase 1, HMAC SHA1 is 3 here.
// Codes cannot be exchanged between the two lists.
const TChoices kAuthentications2 = {{"DES", 0}, {"3DES", 1}, {"HMAC MD5", 2}, {"HMAC SHA1", 3},
                                    {"HMAC SHA256", 4}, {"HMAC SHA384", 5}, {"HMAC SHA512", 6}};
// The codes are not positions: the third entry has index 2 and code 5. The boxes must be set and
// read through the item data, not the index.
const TChoices kDHGroups = {{"1(modp768)", 1}, {"2(modp1024)", 2}, {"5(modp1536)", 5},
                            {"14(modp2048)", 14}, {"15(modp3072)", 15}, {"16(modp4096)", 16}};
// clang-format on
const char* const kLogLevels[] = {"error", "warning", "notify", "info", "debug", "debug2"};

// The code goes in as the item's data, where SelectCode finds it and SelectedCode reads it back.
QComboBox* MakeChoiceBox(const TChoices& Choices, QWidget* Parent) {
  auto* box = new QComboBox(Parent);
  for (const auto& [text, code] : Choices) box->addItem(QString::fromLatin1(text), code);
  return box;
}

// Keeps the selection when no item has the code.
void SelectCode(QComboBox* Box, int Code) {
  const int index = Box->findData(Code);
  if (index >= 0) Box->setCurrentIndex(index);
}

// Default serves a box without a current item. The codes in the lists above end at 16, so
// narrowing to uint8_t loses nothing.
uint8_t SelectedCode(const QComboBox* Box, uint8_t Default) {
  return Box->currentIndex() < 0 ? Default : static_cast<uint8_t>(Box->currentData().toInt());
}

}  // namespace

// --- dead peer detection ----------------------------------------------------------------------

TFrame_IPSecDPD::TFrame_IPSecDPD(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  CheckBox_DPDEnable = new QCheckBox(QStringLiteral("Enable DPD (Dead Peer Detection)"), this);
  CheckBox_DPDEnable->setChecked(true);
  layout->addWidget(CheckBox_DPDEnable);
  Panel_dpd = new QWidget(this);
  auto* grid = new QGridLayout(Panel_dpd);
  grid->setContentsMargins(20, 0, 0, 0);
  Edit_dpd_delay = new TEditUpDown(0, 32000, 60, Panel_dpd);
  Edit_dpd_retry = new TEditUpDown(0, 32000, 5, Panel_dpd);
  Edit_dpd_maxfail = new TEditUpDown(0, 32000, 5, Panel_dpd);
  grid->addWidget(new QLabel(QStringLiteral("delay:"), Panel_dpd), 0, 0);
  grid->addWidget(Edit_dpd_delay, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("seconds"), Panel_dpd), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("retry:"), Panel_dpd), 1, 0);
  grid->addWidget(Edit_dpd_retry, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("maxfail:"), Panel_dpd), 2, 0);
  grid->addWidget(Edit_dpd_maxfail, 2, 1);
  grid->setColumnStretch(3, 1);
  layout->addWidget(Panel_dpd);
  // Hiding the panel leaves the edits and their texts alone: Save still writes the three numbers
  // while DPD is off, and they reappear when it is switched on.
  connect(CheckBox_DPDEnable, &QCheckBox::toggled, Panel_dpd, &QWidget::setVisible);
}

void TFrame_IPSecDPD::Load(const TLinuxConf_IPsec_Item& Item) {
  CheckBox_DPDEnable->setChecked(Item.DPD);
  // Sets the panel even when the box already had this state and toggled does not fire.
  Panel_dpd->setVisible(Item.DPD);
  Edit_dpd_delay->SetValue(Item.DPDDelay);
  Edit_dpd_retry->SetValue(Item.DPDRetry);
  Edit_dpd_maxfail->SetValue(Item.DPDMaxFail);
}

// The edits join the tunnel's guard instead of having their own, so a refused DPD number counts in
// the tunnel's AnyRefused.
void TFrame_IPSecDPD::Guard(TFieldGuard& Fields) const {
  Fields.Add(Edit_dpd_delay, "DPD delay");
  Fields.Add(Edit_dpd_retry, "DPD retry");
  Fields.Add(Edit_dpd_maxfail, "DPD maxfail");
}

void TFrame_IPSecDPD::Save(TLinuxConf_IPsec_Item& Item, const TFieldGuard& Fields) const {
  Item.DPD = CheckBox_DPDEnable->isChecked();
  // Value refers into Item and is written when the text parses as a number; otherwise the item
  // keeps the number it came with.
  auto number = [&Fields](const TEditUpDown* Edit, uint16_t& Value) {
    int value = 0;
    if (TextToInt(Fields.Text(Edit->LineEdit()), value)) Value = static_cast<uint16_t>(value);
  };
  number(Edit_dpd_delay, Item.DPDDelay);
  number(Edit_dpd_retry, Item.DPDRetry);
  number(Edit_dpd_maxfail, Item.DPDMaxFail);
}

// --- one tunnel -------------------------------------------------------------------------------

TFrame_IPSec::TFrame_IPSec(TLinuxConf* Linux, QWidget* Parent) : QWidget(Parent), FLinux(Linux) {
  // The phases beside the policies and the rest: one above the other they are higher than a
  // laptop's screen.
  auto* layout = new QHBoxLayout(this);
  auto* phases = new QVBoxLayout;
  auto* rest = new QVBoxLayout;
  layout->addLayout(phases);
  layout->addLayout(rest);

  auto* phase1 = new QGroupBox(QStringLiteral("IKE Phase 1 Parameters"), this);
  auto* grid1 = new QGridLayout(phase1);
  ComboBox_Encryption1 = MakeChoiceBox(kEncryptions, phase1);
  ComboBox_Authentication1 = MakeChoiceBox(kAuthentications1, phase1);
  ComboBox_DHGroup1 = MakeChoiceBox(kDHGroups, phase1);
  Edit_PreSharedKey = new TSecretEdit(phase1);
  Edit_Keylife1 = new QLineEdit(phase1);
  Edit_RemotePeer = new QLineEdit(phase1);
  grid1->addWidget(new QLabel(QStringLiteral("Encryption:"), phase1), 0, 0);
  grid1->addWidget(ComboBox_Encryption1, 0, 1);
  grid1->addWidget(new QLabel(QStringLiteral("Pre-shared Key:"), phase1), 0, 2);
  grid1->addWidget(Edit_PreSharedKey, 0, 3);
  grid1->addWidget(new QLabel(QStringLiteral("Authentication:"), phase1), 1, 0);
  grid1->addWidget(ComboBox_Authentication1, 1, 1);
  grid1->addWidget(new QLabel(QStringLiteral("Keylife[sec]:"), phase1), 1, 2);
  grid1->addWidget(Edit_Keylife1, 1, 3);
  grid1->addWidget(new QLabel(QStringLiteral("DH Group:"), phase1), 2, 0);
  grid1->addWidget(ComboBox_DHGroup1, 2, 1);
  grid1->addWidget(new QLabel(QStringLiteral("Remote Peer IP:"), phase1), 2, 2);
  grid1->addWidget(Edit_RemotePeer, 2, 3);
  phases->addWidget(phase1);

  auto* phase2 = new QGroupBox(QStringLiteral("IKE phase 2 Parameters"), this);
  auto* grid2 = new QGridLayout(phase2);
  ComboBox_Encryption2 = MakeChoiceBox(kEncryptions, phase2);
  ComboBox_Authentication2 = MakeChoiceBox(kAuthentications2, phase2);
  ComboBox_DHGroup2 = MakeChoiceBox(kDHGroups, phase2);
  Edit_Keylife2 = new QLineEdit(phase2);
  grid2->addWidget(new QLabel(QStringLiteral("Encryption:"), phase2), 0, 0);
  grid2->addWidget(ComboBox_Encryption2, 0, 1);
  grid2->addWidget(new QLabel(QStringLiteral("Keylife[sec]:"), phase2), 0, 2);
  grid2->addWidget(Edit_Keylife2, 0, 3);
  grid2->addWidget(new QLabel(QStringLiteral("Authentication:"), phase2), 1, 0);
  grid2->addWidget(ComboBox_Authentication2, 1, 1);
  grid2->addWidget(new QLabel(QStringLiteral("DH Group:"), phase2), 2, 0);
  grid2->addWidget(ComboBox_DHGroup2, 2, 1);
  grid2->addWidget(new QLabel(QStringLiteral("Security Accosiations:"), phase2), 3, 0, 1, 4);
  // Has to be made before the policies' grid: MakeGrid chooses the object name by whether this
  // member is still null, which holds until the first call has returned.
  AdvStringGrid_SA = MakeGrid(phase2);
  grid2->addWidget(AdvStringGrid_SA, 4, 0, 1, 4);
  phases->addWidget(phase2);
  phases->addStretch(1);

  auto* policies = new QGroupBox(QStringLiteral("Security Policies"), this);
  auto* policyLayout = new QVBoxLayout(policies);
  AdvStringGrid_SP = MakeGrid(policies);
  policyLayout->addWidget(AdvStringGrid_SP);
  rest->addWidget(policies);

  auto* additional = new QGroupBox(QStringLiteral("Additional Settings"), this);
  auto* additionalLayout = new QVBoxLayout(additional);
  CheckBox_AddRouteForSelf = new QCheckBox(QStringLiteral("Add route for self"), additional);
  Frame_IPSecDPD = new TFrame_IPSecDPD(additional);
  additionalLayout->addWidget(CheckBox_AddRouteForSelf);
  additionalLayout->addWidget(Frame_IPSecDPD);
  rest->addWidget(additional);
  rest->addStretch(1);

  // A check returns the words that follow the field's name in the report, or an empty text for a
  // value that is taken.
  FFields.Add(
      Edit_PreSharedKey, "pre-shared key",
      [](const std::string& Text) -> std::string {
        if (Text.empty()) return "is empty";
        return Text.size() > kMaxKeyLength ? fmt::format("is longer than {}", kMaxKeyLength) : "";
      },
      true);
  // The upper limits differ by phase: 5000 seconds pass here and are refused for phase 2. Save's
  // fallback of 120 is the lower limit of both.
  FFields.Add(Edit_Keylife1, "phase 1 key life", checks::WholeNumber(120, 57600));
  FFields.Add(Edit_Keylife2, "phase 2 key life", checks::WholeNumber(120, 4500));
  FFields.Add(Edit_RemotePeer, "remote peer", [](const std::string& Text) {
    return IsValidAddress(Text, kIpsecPlainAddress) ? std::string() : "is no address";
  });
  Frame_IPSecDPD->Guard(FFields);
  // Comes last because it fills the controls and sets the state of the fields registered above. A
  // tab the user adds stays with this default item as a new tunnel; for a tunnel of the model the
  // list calls Load again and marks it as saved.
  Load(TLinuxConf_IPsec_Item(), false);
}

// Makes one of the two Local/Remote grids and adapts its handlers. A handler that is extended is
// copied first and the copy is called from the replacement; calling the member itself there would
// recurse without end.
TEditListGrid* TFrame_IPSec::MakeGrid(QWidget* Parent) {
  auto* grid = new TEditListGrid({"Local", "Remote"}, Parent);
  grid->setObjectName(AdvStringGrid_SA == nullptr ? "AdvStringGrid_SA" : "AdvStringGrid_SP");
  grid->SetRowLimit(kMaxEntries);
  auto base = grid->OnGetDisplText;
  grid->OnGetDisplText = [base](int Col, int Row, std::string& Value) {
    base(Col, Row, Value);
    if (Row == 0 && Col < TEditListGrid::kFirstDataCol) Value.clear();
  };
  // The local side is trimmed before the interface is looked up, so blanks around a name do not
  // get it refused.
  grid->WhyInvalid = [this](int Col, int, const std::string& Value) -> std::string {
    if (Col == kRemoteCol) {
      return IsValidAddressList(Value, kIpsecNetworks) ? "" : "is no address or network list";
    }
    return IsWritableLocal(std::string(Trim(Value))) ? "" : "is no interface with an address";
  };
  // The entry row's "Local" cell keeps the window colour, whatever it holds.
  auto cellColour = grid->OnGetCellColor;
  // The entry row is the last one, RowCount() - 1. Returning early leaves the colours as the grid
  // passed them in.
  grid->OnGetCellColor = [grid, cellColour](int Row, int Col, QColor& Background, QColor& Text) {
    if (Col == kLocalCol && Row == grid->RowCount() - 1) return;
    cellColour(Row, Col, Background, Text);
  };
  grid->OnGetEditorType = [](int Col, int, TEditorType& Type) {
    Type = Col == kLocalCol ? edComboEdit : edNormal;
  };
  // The interfaces no other row of this grid uses, and the cell's own.
  auto colour = grid->OnGetEditorProp;
  // The list is rebuilt for the cell at hand, so it follows changes in the other rows. With
  // interfaces eth0, eth1 and eth2 and eth0 in row 1, row 2 holding eth1 is offered eth1 and eth2.
  // Without Linux settings a filled cell is offered just its own text.
  grid->OnGetEditorProp = [this, grid, colour](int Col, int Row) {
    if (Col == kLocalCol) {
      TLines names;
      if (FLinux != nullptr) FLinux->GetInterfaceNames(names);
      const std::string own = grid->Cell(kLocalCol, Row);
      grid->ClearComboItems();
      int code = 0;
      for (const std::string& name : names) {
        bool used = false;
        // Row 0 holds the headings. The edited row is passed over, or its own interface would
        // count as used and drop out of its list.
        for (int row = 1; row < grid->RowCount(); ++row) {
          if (row != Row && Trim(grid->Cell(kLocalCol, row)) == name) used = true;
        }
        // The code moves on only with a name that is added, so the codes run 0, 1, 2 without gaps.
        if (!used) grid->AddComboItem(name, code++);
      }
      // A name Linux does not list, such as an interface since removed, stays on offer in the cell
      // that holds it.
      if (!own.empty() && IndexOfText(names, own) < 0) grid->AddComboItem(own, code);
    }
    if (colour) colour(Col, Row);
  };
  grid->OnComboChange = [grid](int Col, int Row, int, const std::string& Selection) {
    grid->SetCell(Col, Row, Selection);
  };
  return grid;
}

// Without Linux settings there is nothing to judge by, so any name passes.
bool TFrame_IPSec::IsWritableLocal(const std::string& Name) const {
  return FLinux == nullptr || !FLinux->IPsec().LocalNetwork(Name).empty();
}

void TFrame_IPSec::LoadGrid(TEditListGrid& Grid, const TLines& Items) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& item : Items) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    rows.push_back({item.substr(0, equals), item.substr(equals + 1)});
  }
  Grid.LoadRows(rows);
}

// The reverse of LoadGrid. Items is emptied first and ends up with the grid's saved rows alone, in
// their order.
void TFrame_IPSec::SaveGrid(const TEditListGrid& Grid, TLines& Items) {
  Items.clear();
  for (const auto& row : Grid.SavedRows()) Items.push_back(fmt::format("{}={}", row[0], row[1]));
}

// FItem is the copy Save writes into; FLoaded stays untouched until the next Load, so ToSave can
// return the whole tunnel as it was.
void TFrame_IPSec::Load(const TLinuxConf_IPsec_Item& Item, bool Saved) {
  FItem.Assign(Item);
  FLoaded.Assign(Item);
  SelectCode(ComboBox_Encryption1, FItem.Encryption1);
  SelectCode(ComboBox_Authentication1, FItem.Hash1);
  SelectCode(ComboBox_DHGroup1, FItem.DHGroup1);
  SelectCode(ComboBox_Encryption2, FItem.Encryption2);
  SelectCode(ComboBox_Authentication2, FItem.Authentication2);
  SelectCode(ComboBox_DHGroup2, FItem.PFSGroup);
  Edit_Keylife1->setText(QString::number(FItem.Lifetime1));
  Edit_Keylife2->setText(QString::number(FItem.Lifetime2));
  Edit_PreSharedKey->setText(AnsiToQString(FItem.PreSharedKey));
  Edit_RemotePeer->setText(AnsiToQString(FItem.RemotePeer));
  LoadGrid(*AdvStringGrid_SA, FItem.SecurityAssociations);
  LoadGrid(*AdvStringGrid_SP, FItem.SecurityPolicies);
  CheckBox_AddRouteForSelf->setChecked(FItem.AddRoutesForSelf);
  Frame_IPSecDPD->Load(FItem);
  // Comes after the controls are filled, because the texts they hold now are the ones a refused
  // field falls back to. Saved decides whether the tunnel counts as new.
  FFields.Loaded(Saved);
}

// Returns a reference to FItem, so a caller that needs the values beyond the next Save or Load has
// to copy them. Enabled comes out true whatever was loaded.
const TLinuxConf_IPsec_Item& TFrame_IPSec::Save() {
  FItem.Enabled = false;
  FItem.Encryption1 = SelectedCode(ComboBox_Encryption1, 0);
  FItem.Hash1 = SelectedCode(ComboBox_Authentication1, 0);
  FItem.DHGroup1 = SelectedCode(ComboBox_DHGroup1, 1);
  FItem.Encryption2 = SelectedCode(ComboBox_Encryption2, 0);
  // 2 is HMAC MD5 in the phase 2 list. The DH groups fall back to 1, since their list has no code
  // 0.
  FItem.Authentication2 = SelectedCode(ComboBox_Authentication2, 2);
  FItem.PFSGroup = SelectedCode(ComboBox_DHGroup2, 1);
  FItem.Lifetime1 = TextToIntDef(FFields.Text(Edit_Keylife1), 120);
  FItem.Lifetime2 = TextToIntDef(FFields.Text(Edit_Keylife2), 120);
  FItem.PreSharedKey = FFields.Text(Edit_PreSharedKey);
  FItem.RemotePeer = FFields.Text(Edit_RemotePeer);
  SaveGrid(*AdvStringGrid_SA, FItem.SecurityAssociations);
  SaveGrid(*AdvStringGrid_SP, FItem.SecurityPolicies);
  FItem.AddRoutesForSelf = CheckBox_AddRouteForSelf->isChecked();
  Frame_IPSecDPD->Save(FItem, FFields);
  FItem.Enabled = true;
  return FItem;
}

std::string TFrame_IPSec::WhyLeftOut() {
  if (FLinux == nullptr) return {};
  // Judged on a copy: the working item keeps its values.
  const TLinuxConf_IPsec_Item kept = FItem;
  // This has to be a copy: Save returns FItem itself, which the next line puts back to its former
  // values.
  TLinuxConf_IPsec_Item saved = Save();
  FItem = kept;
  return FLinux->IPsec().Unwritable(saved);
}

// A refused field alone does not hold back a saved tunnel: Save puts in the loaded text and keeps
// the other edits. When the generator rejects the tunnel as a whole, FLoaded goes back and all
// edits to it are dropped.
std::optional<TLinuxConf_IPsec_Item> TFrame_IPSec::ToSave() {
  if (FFields.IsNew() && FFields.AnyRefused()) return std::nullopt;
  if (!WhyLeftOut().empty()) {
    if (FFields.IsNew()) return std::nullopt;
    return FLoaded;
  }
  return Save();
}

// Number is the tab's index counted from 0, as in its caption.
void TFrame_IPSec::Report(int Number, std::vector<std::string>& Lines) {
  const std::string item = fmt::format("IPsec {}", Number);
  FFields.Report(item, "tunnel", Lines);
  AdvStringGrid_SA->Report(item + ": security association", Lines);
  AdvStringGrid_SP->Report(item + ": security policy", Lines);
  // A refused field saves what was loaded: the generator's own word would only repeat it.
  if (FFields.AnyRefused()) return;
  const std::string why = WhyLeftOut();
  if (why.empty()) return;
  Lines.push_back(fmt::format(
      "{}: {}; {}", item, why,
      FFields.IsNew() ? "the new tunnel is not added" : "the tunnel keeps what it held"));
}

// --- the tunnel tabs --------------------------------------------------------------------------

TFrame_IPSec_List::TFrame_IPSec_List(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* common = new QGroupBox(QStringLiteral("Common"), this);
  auto* commonLayout = new QHBoxLayout(common);
  ComboBox_Log = new QComboBox(common);
  ComboBox_Log->setEditable(true);
  for (const char* level : kLogLevels) ComboBox_Log->addItem(QString::fromLatin1(level));
  ComboBox_Log->setCurrentText(QStringLiteral("info"));
  // Blank is taken. Other text must match a level exactly, so "Info" and "info " are refused.
  FFields.Add(ComboBox_Log, "log level", [](const std::string& Text) -> std::string {
    if (Trim(Text).empty()) return {};
    for (const char* level : kLogLevels) {
      if (Text == level) return {};
    }
    return "is no log level racoon knows";
  });
  commonLayout->addWidget(new QLabel(QStringLiteral("Log:"), common));
  commonLayout->addWidget(ComboBox_Log);
  commonLayout->addStretch(1);
  layout->addWidget(common);

  PageControl = new TDynamicTabs(QStringLiteral("Add"), kMaxTunnels, this);
  // Runs inside AddTab. The frame joins FFrames here, so Load finds it at back() once AddTab has
  // returned. The scroll area takes the frame as its child; FFrames only borrows the pointer.
  PageControl->OnCreatePage = [this] {
    auto* frame = new TFrame_IPSec(FLinux);
    auto* scroll = new TFitScrollArea;
    scroll->setWidget(frame);
    FFrames.push_back(frame);
    return scroll;
  };
  PageControl->OnAdded = [this](int) { Renumber(); };
  layout->addWidget(PageControl, 1);
}

TFrame_IPSec* TFrame_IPSec_List::Frame(int Index) const {
  return Index >= 0 && Index < Count() ? FFrames[static_cast<size_t>(Index)] : nullptr;
}

// FLinux has to be set before the first AddTab, because OnCreatePage hands it to the new frame.
// Linux is kept by pointer and must outlive the frames that use it.
void TFrame_IPSec_List::Load(TLinuxConf& Linux) {
  RemoveAllTunnels();
  FLinux = &Linux;
  FModel = &Linux.IPsec();
  ComboBox_Log->setCurrentText(AnsiToQString(FModel->GetLogLevel()));
  FFields.Loaded();
  FWithoutTab.clear();
  for (int i = 0; i < FModel->Tunnels.Count(); ++i) {
    // With five tunnels, indexes 0 to 3 get the four tabs and the fifth is copied aside. Without
    // the continue, back() would be the previous tab's frame and its tunnel would be overwritten.
    if (PageControl->AddTab() < 0) {
      FWithoutTab.emplace_back().Assign(*FModel->Tunnels.GetItem(i));
      continue;
    }
    FFrames.back()->Load(*FModel->Tunnels.GetItem(i));
  }
  if (Count() > 0) PageControl->SetCurrent(0);
}

void TFrame_IPSec_List::Save() {
  if (FModel == nullptr) return;
  FModel->SetLogLevel(FFields.Text(ComboBox_Log));
  // Clearing first loses nothing, as the frames and FWithoutTab hold copies. A tunnel for which
  // ToSave gives none is not added back.
  FModel->Tunnels.ClearItems();
  for (TFrame_IPSec* frame : FFrames) {
    if (const auto tunnel = frame->ToSave()) FModel->Tunnels.AddCopy(*tunnel);
  }
  // Tunnels the dialog could not show stay as they were.
  for (const TLinuxConf_IPsec_Item& tunnel : FWithoutTab) FModel->Tunnels.AddCopy(tunnel);
}

void TFrame_IPSec_List::AddTunnel() {
  PageControl->AddFromAddTab();
}

// The index is read before the tab goes, and the frame leaves FFrames at the same position, so
// both stay parallel. Renumber closes the gap: with tab 1 of three removed, "IPsec 2" becomes
// "IPsec 1".
void TFrame_IPSec_List::RemoveActiveTunnel() {
  const int current = PageControl->Current();
  if (current >= 0) FFrames.erase(FFrames.begin() + current);
  PageControl->RemoveCurrent();
  Renumber();
}

// The pointers are dropped before the pages, so FFrames names no frame whose page is gone.
void TFrame_IPSec_List::RemoveAllTunnels() {
  FFrames.clear();
  PageControl->RemoveAll();
}

void TFrame_IPSec_List::Renumber() {
  for (int i = 0; i < PageControl->Count(); ++i) {
    PageControl->SetCaption(i, QStringLiteral("IPsec %1").arg(i));
  }
}

void TFrame_IPSec_List::GetRefusedFields(std::vector<std::string>& Names) {
  FFields.Report("IPsec", "", Names);
  for (int i = 0; i < Count(); ++i) FFrames[static_cast<size_t>(i)]->Report(i, Names);
}

// --- the dialog -------------------------------------------------------------------------------

TForm_IPsec::TForm_IPsec(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle(QStringLiteral("IPsec"));
  Frame_IPSec_List = new TFrame_IPSec_List(this);
  Body()->addWidget(Frame_IPSec_List);
  Button1 = Buttons()->addButton(QStringLiteral("Remove"), QDialogButtonBox::ActionRole);
  connect(Button1, &QPushButton::clicked, this, [this] { Frame_IPSec_List->RemoveActiveTunnel(); });
}

// Fills the model that LoadFrames shows, so it has to run first. Without current Linux settings
// both do nothing.
void TForm_IPsec::ParseFiles() {
  if (TLinuxConf* conf = GetCurrentLinuxConf_UI()) conf->IPsec().Parse();
}

void TForm_IPsec::LoadFrames() {
  if (TLinuxConf* conf = GetCurrentLinuxConf_UI()) Frame_IPSec_List->Load(*conf);
}

void TForm_IPsec::GetRefusedFields(std::vector<std::string>& Names) {
  Frame_IPSec_List->GetRefusedFields(Names);
}

void TForm_IPsec::SaveFrames() {
  Frame_IPSec_List->Save();
}

// Works from the model, not the controls, so SaveFrames must have run for the edits to reach the
// files.
void TForm_IPsec::GenerateFiles() {
  TLinuxConf* conf = GetCurrentLinuxConf_UI();
  if (conf == nullptr) return;
  conf->IPsec().Generate();
  conf->GenerateFirewallScript();
  conf->GenerateNetworkFiles();
  conf->GenerateQorConfFiles();
}

// Callers share one dialog. QPointer turns null when the dialog is destroyed, so a later call
// makes a new one instead of returning a dangling pointer.
QDialog* GetIPsecDialog() {
  static QPointer<TForm_IPsec> form;
  if (form.isNull()) {
    form = new TForm_IPsec;
    KeepDialogUntilExit(form);
  }
  return form;
}

}  // namespace qor
