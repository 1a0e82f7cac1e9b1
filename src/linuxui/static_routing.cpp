/*
 * Shows per-interface gateways and static routes in two list grids and moves them between the
 * grids and the network settings as "key=value" lines. The dialog loads its frame from the current
 * configuration, writes the rows back into the settings and then has the network files generated
 * from them. Both grids share one set of handlers and one cell check, WhyCellRefused, which
 * answers with an empty text or the end of a sentence about the cell. Those checks read the
 * configuration given to SetLinuxConf, and the route grid offers as choices the gateways that the
 * other grid holds at that moment.
 */
#include "linuxui/static_routing.h"

#include <QGroupBox>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/helpers/interposers.h"
#include "foundation/ipv4_network.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxui/linuxui.h"
#include "linuxui/list_grid.h"
#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

// An empty text counts as blank too, since the search then finds nothing.
bool IsBlankRouteCell(const std::string& Text) {
  return Text.find_first_not_of(" \t") == std::string::npos;
}

// The result is a string of its own, so it may be kept after Text is gone.
std::string TrimmedRouteCell(const std::string& Text) {
  return std::string(Trim(Text));
}

// The items of a comma-separated text as a line list reads them: a trailing separator makes
// no empty item.
std::vector<std::string> CommaItems(const std::string& Text) {
  std::vector<std::string> items;
  if (Text.empty()) return items;
  size_t start = 0;
  // "a,b," gives two items, as start has reached the end once no comma is left. An empty item in
  // the middle stays, so "a,,b" gives "a", "" and "b" and the address check gets to judge it.
  // Blanks around an item are kept.
  while (true) {
    const size_t comma = Text.find(',', start);
    if (comma == std::string::npos) {
      if (start < Text.size()) items.push_back(Text.substr(start));
      break;
    }
    items.push_back(Text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

}  // namespace

TFrame_StaticRouting::TFrame_StaticRouting(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  GroupBox_Gateways = new QGroupBox("Gateways", this);
  GroupBox_StaticRoutes = new QGroupBox("Static Routes", this);
  AdvStringGrid_Gateways = new TEditListGrid({"Interface", "Gateway"}, GroupBox_Gateways);
  AdvStringGrid_Gateways->setObjectName("AdvStringGrid_Gateways");
  AdvStringGrid_StaticRoutes = new TEditListGrid({"Gateway", "Subnet"}, GroupBox_StaticRoutes);
  AdvStringGrid_StaticRoutes->setObjectName("AdvStringGrid_StaticRoutes");
  for (auto [box, grid] : {std::pair{GroupBox_Gateways, AdvStringGrid_Gateways},
                           std::pair{GroupBox_StaticRoutes, AdvStringGrid_StaticRoutes}}) {
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(grid);
    layout->addWidget(box);
    SetUpGrid(*grid);
  }
  layout->addStretch(1);
}

// The handlers tell the two grids apart by address. They hold plain pointers to the grid and the
// frame, which works because the grid lives inside the frame.
void TFrame_StaticRouting::SetUpGrid(TEditListGrid& Grid) {
  TEditListGrid* grid = &Grid;
  Grid.SetRowLimit(kRowLimit);
  Grid.SetKeyColumns({kKeyCol, kValueCol});
  Grid.WhyInvalid = [this, grid](int Col, int Row, const std::string& Text) {
    return WhyCellRefused(*grid, Col, Row, Text);
  };
  Grid.OnGetEditorType = [](int Col, int, TEditorType& Type) {
    Type = Col == kKeyCol ? edComboEdit : edNormal;
  };
  // The handler already installed is copied first and called from the new one; plain assignment
  // would drop what it does.
  auto colour = Grid.OnGetEditorProp;
  Grid.OnGetEditorProp = [this, grid, colour](int Col, int Row) {
    // The choices are rebuilt on every call, as interfaces and gateways may have changed since the
    // last one. Without clearing, old choices would pile up.
    grid->ClearComboItems();
    if (Col == kKeyCol) {
      std::vector<std::string> items;
      if (grid == AdvStringGrid_Gateways) {
        if (FLinux != nullptr) FLinux->GetInterfaceNames(items);
      } else {
        items = CollectGateways();
      }
      for (const std::string& item : items) grid->AddComboItem(item, 0);
    }
    if (colour) colour(Col, Row);
  };
  Grid.OnComboChange = [grid](int Col, int Row, int, const std::string& Selection) {
    grid->SetCell(Col, Row, Selection);
  };
  // The entry row's key cell keeps the window colour, whatever it holds.
  auto cellColour = Grid.OnGetCellColor;
  Grid.OnGetCellColor = [grid, cellColour](int Row, int Col, QColor& Background, QColor& Text) {
    // The last row is the entry row. Returning before the earlier handler runs leaves both colours
    // as the caller passed them.
    if (Col == kKeyCol && Row == grid->RowCount() - 1) return;
    cellColour(Row, Col, Background, Text);
  };
}

// The answer is a fragment from which WhyGatewayCellRefused builds its sentence; empty means
// accepted. The address form is checked first, so the network test gets a well-formed item.
// Without a configuration the form is all that is checked.
std::string TFrame_StaticRouting::WhyGatewayItemRefused(const std::string& Interface,
                                                        const std::string& Item) const {
  if (!IsValidIPv4(Item)) return "no IPv4 address";
  if (FLinux == nullptr) return {};
  // An interface address that does not parse as a network throws EIPv4Error. There is then no
  // network to compare with, so the item is accepted.
  try {
    TIPv4_Network network;
    const std::string address = FLinux->GetInterfaceAddress(Interface);
    network.SetText(address);
    if (!network.ContainsText(Item, false))
      return "no host of " + Interface + "'s network " + address;
  } catch (const EIPv4Error&) {
  }
  return {};
}

bool TFrame_StaticRouting::IsValidGatewayItem(const std::string& Interface,
                                              const std::string& Item) const {
  return WhyGatewayItemRefused(Interface, Item).empty();
}

// The first refused item decides the answer. A lone item gives "is no IPv4 address"; among several
// the item is named, as in: holds "x", no IPv4 address.
std::string TFrame_StaticRouting::WhyGatewayCellRefused(const std::string& Interface,
                                                        const std::string& Text) const {
  const std::vector<std::string> items = CommaItems(Text);
  if (items.empty()) return "is empty";
  for (const std::string& item : items) {
    const std::string why = WhyGatewayItemRefused(Interface, item);
    if (why.empty()) continue;
    return items.size() == 1 ? "is " + why : "holds \"" + item + "\", " + why;
  }
  return {};
}

bool TFrame_StaticRouting::IsValidGatewayCell(const std::string& Interface,
                                              const std::string& Text) const {
  return WhyGatewayCellRefused(Interface, Text).empty();
}

bool TFrame_StaticRouting::IsValidSubnetCell(const std::string& Text) {
  return IsValidAddressList(Text, 4);
}

// Without a configuration there are no networks to compare with, so every gateway passes.
bool TFrame_StaticRouting::IsRoutedGateway(const std::string& Text) const {
  return FLinux == nullptr || FLinux->Network().RoutesVia(Text);
}

// The cell is trimmed before the lookup, so " eth0 " matches "eth0". The comparison is exact,
// upper and lower case included.
bool TFrame_StaticRouting::IsConfiguredInterface(const std::string& Text) const {
  if (FLinux == nullptr) return true;
  TLines names;
  FLinux->GetInterfaceNames(names);
  return std::find(names.begin(), names.end(), TrimmedRouteCell(Text)) != names.end();
}

// A gateway is judged by the interface in the same row, so changing the key cell can change the
// answer for the value cell. A blank key is accepted here, and so is any column outside the two
// data columns.
std::string TFrame_StaticRouting::WhyCellRefused(const TEditListGrid& Grid, int Col, int Row,
                                                 const std::string& Text) const {
  const bool routes = &Grid == AdvStringGrid_StaticRoutes;
  if (Col == kValueCol) {
    if (!routes) return WhyGatewayCellRefused(Grid.Cell(kKeyCol, Row), Text);
    return IsValidSubnetCell(Text) ? std::string() : "is no list of networks (address/prefix)";
  }
  if (Col != kKeyCol || IsBlankRouteCell(Text)) return {};
  if (!routes) return IsConfiguredInterface(Text) ? std::string() : "is no configured interface";
  if (!IsValidIPv4(Text)) return "is no IPv4 address";
  // A gateway no interface reaches gets no route on the device; the next read loses it.
  return IsRoutedGateway(Text) ? std::string() : "lies in no enabled interface's network";
}

std::vector<std::string> TFrame_StaticRouting::CollectGateways() const {
  std::vector<std::string> gateways;
  const TEditListGrid& grid = *AdvStringGrid_Gateways;
  // Row 0 is the header. The entry row at the end is read too, so a gateway in it is already
  // offered to the routes.
  for (int row = 1; row < grid.RowCount(); ++row) {
    for (const std::string& item : CommaItems(TrimmedRouteCell(grid.Cell(kValueCol, row)))) {
      if (IsValidIPv4(item) && std::find(gateways.begin(), gateways.end(), item) == gateways.end())
        gateways.push_back(item);
    }
  }
  return gateways;
}

// A line is split at its first '=', so "eth0=a,b" becomes the cells "eth0" and "a,b", and a later
// '=' stays in the value. A line without '=' makes no row.
void TFrame_StaticRouting::LoadGrid(TEditListGrid& Grid, const TLines& Strings) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& entry : Strings) {
    const size_t equal = entry.find('=');
    if (equal != std::string::npos)
      rows.push_back({entry.substr(0, equal), entry.substr(equal + 1)});
  }
  Grid.LoadRows(rows);
}

// Clearing first makes the saved rows replace the old lines instead of adding to them. Each row
// holds the data cells alone: row[0] is the key and row[1] the value.
void TFrame_StaticRouting::SaveGrid(const TEditListGrid& Grid, TLines& Strings) {
  Strings.clear();
  for (const auto& row : Grid.SavedRows()) Strings.push_back(row[0] + "=" + row[1]);
}

void TFrame_StaticRouting::GetRefusedFields(std::vector<std::string>& Names) const {
  AdvStringGrid_Gateways->Report("Gateways", Names);
  AdvStringGrid_StaticRoutes->Report("Static routes", Names);
}

// ---------------------------------------------------------------------------------------------

TForm_StaticRouting::TForm_StaticRouting(QWidget* Parent) : TSettingsDialog(Parent) {
  setWindowTitle("Static Routing");
  setObjectName("Form_StaticRouting");
  // Up to 32 rows in each grid: the dialog scrolls where the screen ends.
  auto* scroll = new TFitScrollArea(this);
  Frame_StaticRouting1 = new TFrame_StaticRouting;
  scroll->setWidget(Frame_StaticRouting1);
  Body()->addWidget(scroll);
}

void TFrame_StaticRouting::LoadRoutes(const TLinuxConf_Network1& Network) {
  LoadGrid(*AdvStringGrid_StaticRoutes, Network.StaticRoutes);
  LoadGrid(*AdvStringGrid_Gateways, Network.Gateways);
}

void TFrame_StaticRouting::SaveRoutes(TLinuxConf_Network1& Network) const {
  SaveGrid(*AdvStringGrid_StaticRoutes, Network.StaticRoutes);
  SaveGrid(*AdvStringGrid_Gateways, Network.Gateways);
}

void TForm_StaticRouting::ParseFiles() {
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) linux->ParseNetworkFiles();
}

// The configuration is handed over before the rows are loaded, so the cell checks already see the
// right one. A null is handed over as well: the frame then drops its earlier pointer, while its
// rows stay as they were.
void TForm_StaticRouting::LoadFrames() {
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  Frame_StaticRouting1->SetLinuxConf(linux);
  if (linux == nullptr) return;
  Frame_StaticRouting1->LoadRoutes(linux->Network());
}

void TForm_StaticRouting::GetRefusedFields(std::vector<std::string>& Names) {
  Frame_StaticRouting1->GetRefusedFields(Names);
}

// Changes the settings in memory only; GenerateFiles works from them, so it has to run after this.
void TForm_StaticRouting::SaveFrames() {
  TLinuxConf* linux = GetCurrentLinuxConf_UI();
  if (linux == nullptr) return;
  Frame_StaticRouting1->SaveRoutes(linux->Network());
}

void TForm_StaticRouting::GenerateFiles() {
  if (TLinuxConf* linux = GetCurrentLinuxConf_UI()) linux->GenerateNetworkFiles();
}

// QPointer turns null when the dialog is destroyed, so a later request makes a new one instead of
// returning a dangling pointer.
QDialog* GetStaticRoutingDialog() {
  static QPointer<TForm_StaticRouting> dialog;
  if (dialog.isNull()) {
    dialog = new TForm_StaticRouting;
    KeepDialogUntilExit(dialog);
  }
  return dialog;
}

}  // namespace qor
