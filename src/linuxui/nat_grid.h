#pragma once

// The 1:1 NAT pairs: a LAN address or network mapped to WAN addresses or networks, stored as
// "LAN=WAN" lines. A LAN entry is valid when it lies in a configured interface's network, and
// shows that interface beside it. A loaded row with a refused cell keeps what it held; a new one
// is not added.

#include <QWidget>

#include <string>
#include <vector>

#include "linuxconf/name_values.h"

namespace qor {

class TEditListGrid;

class TFrame_routing : public QWidget {
 public:
  static constexpr int kLANCol = 2;
  static constexpr int kWANCol = 3;
  static constexpr int kMaxDataRows = 20;

  explicit TFrame_routing(QWidget* Parent = nullptr);

  // name=address/prefix lines of the valid interfaces; not owned, null until set.
  void SetInterfaceList(const TLines* List) { FInterfaces = List; }
  void LoadPairs(const TLines& Strings);
  void SavePairs(TLines& Strings) const;
  // One line a refused cell, with what its row keeps.
  void Report(std::vector<std::string>& Lines) const;
  void RepaintRows();

  bool IsValidLAN(const std::string& Text, std::string& InterfaceName) const;
  static bool IsValidWAN(const std::string& Text);
  // Why a LAN or WAN cell is refused; empty when it is taken.
  std::string WhyInvalidLAN(const std::string& Text) const;
  static std::string WhyInvalidWAN(const std::string& Text);
  bool FindHostInterface(const std::string& Text, std::string& Name) const;
  bool FindNetworkInterface(const std::string& Text, std::string& Name) const;

 protected:
  // A disabled grid shows the button face.
  void changeEvent(QEvent* Event) override;

 private:
  const TLines* FInterfaces = nullptr;

  friend struct TNatGridTestAccess;

  TEditListGrid* AdvStringGrid_Routes = nullptr;
};

}  // namespace qor
