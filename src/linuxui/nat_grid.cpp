/*
 * Edits the 1:1 NAT pairs in a two-column list grid and translates between its rows and "LAN=WAN"
 * lines. The grid calls back here to judge each cell and to show the interface's name beside a LAN
 * entry. Both answers are looked up in the interface list set from outside, so the owner has to
 * call RepaintRows when that list changes. Without a list no LAN entry is valid.
 */
#include "linuxui/nat_grid.h"

#include <QEvent>
#include <QVBoxLayout>

#include "editor/helpers/interposers.h"

#include "foundation/ipv4_network.h"
#include "foundation/validators.h"
#include "linuxui/list_grid.h"

namespace qor {

TFrame_routing::TFrame_routing(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  AdvStringGrid_Routes = new TEditListGrid({"LAN IP", "WAN IP"}, this);
  AdvStringGrid_Routes->setObjectName("AdvStringGrid_Routes");
  AdvStringGrid_Routes->SetRowLimit(kMaxDataRows);
  layout->addWidget(AdvStringGrid_Routes);
  AdvStringGrid_Routes->WhyInvalid = [this](int Col, int, const std::string& Text) {
    return Col == kLANCol ? WhyInvalidLAN(Text) : WhyInvalidWAN(Text);
  };
  // Changes just the text that is shown; the cell, and with it the saved pair, stays without the
  // interface's name.
  AdvStringGrid_Routes->OnDecorate = [this](int Col, int, std::string& Value) {
    if (Col != kLANCol) return;
    std::string name;
    if (FindHostInterface(Value, name) || FindNetworkInterface(Value, name))
      Value += " (" + name + ")";
  };
  TFrame::UpdateGridColor(AdvStringGrid_Routes->View());
}

void TFrame_routing::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  // Qt also sends this event when a parent widget is enabled or disabled, so the grid's colour
  // follows the whole page.
  if (Event->type() == QEvent::EnabledChange) TFrame::UpdateGridColor(AdvStringGrid_Routes->View());
}

// Name is written only on a hit. The first interface in list order whose network contains the
// address wins.
bool TFrame_routing::FindHostInterface(const std::string& Text, std::string& Name) const {
  if (FInterfaces == nullptr || !IsValidAddress(Text, 1)) return false;
  for (const std::string& line : *FInterfaces) {
    TIPv4_Network network;
    network.SetText(ValueOfLine(line));
    if (network.ContainsText(Text, false)) {
      Name = NameOfLine(line);
      return true;
    }
  }
  return false;
}

bool TFrame_routing::FindNetworkInterface(const std::string& Text, std::string& Name) const {
  if (FInterfaces == nullptr || !IsValidAddress(Text, 2)) return false;
  for (const std::string& line : *FInterfaces) {
    TIPv4_Network network;
    network.SetText(ValueOfLine(line));
    if (network.ContainsNetworkText(Text)) {
      Name = NameOfLine(line);
      return true;
    }
  }
  return false;
}

void TFrame_routing::RepaintRows() {
  AdvStringGrid_Routes->RepaintAll();
}

// The second test is stricter than the one in FindNetworkInterface, so an entry can show an
// interface's name and still be refused.
bool TFrame_routing::IsValidLAN(const std::string& Text, std::string& InterfaceName) const {
  return FindHostInterface(Text, InterfaceName) ||
         (IsValidAddress(Text, 4) && FindNetworkInterface(Text, InterfaceName));
}

// The whole list is tried as one kind and then as the other.
bool TFrame_routing::IsValidWAN(const std::string& Text) {
  return IsValidAddressList(Text, 1) || IsValidAddressList(Text, 4);
}

// The order matters: each reason assumes that the tests above it have failed.
std::string TFrame_routing::WhyInvalidLAN(const std::string& Text) const {
  std::string name;
  if (IsValidLAN(Text, name)) return {};
  if (IsValidAddress(Text, 1)) return "is no host of an interface's network";
  if (IsValidAddress(Text, 4)) return "lies in no interface's network";
  if (IsValidAddress(Text, 2)) return "is no network address";
  return "is no address or network";
}

std::string TFrame_routing::WhyInvalidWAN(const std::string& Text) {
  return IsValidWAN(Text) ? std::string() : "is no list of addresses or of networks";
}

void TFrame_routing::Report(std::vector<std::string>& Lines) const {
  AdvStringGrid_Routes->Report("1:1 NAT", Lines);
}

void TFrame_routing::LoadPairs(const TLines& Strings) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& entry : Strings) {
    // Cuts at the first equals sign, so "a=b=c" gives "a" and "b=c". A line without one makes no
    // row.
    const size_t equal = entry.find('=');
    if (equal == std::string::npos) continue;
    rows.push_back({entry.substr(0, equal), entry.substr(equal + 1)});
  }
  AdvStringGrid_Routes->LoadRows(rows);
}

void TFrame_routing::SavePairs(TLines& Strings) const {
  Strings.clear();
  for (const auto& row : AdvStringGrid_Routes->SavedRows())
    Strings.push_back(row[0] + "=" + row[1]);
}

}  // namespace qor
