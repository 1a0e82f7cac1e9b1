#pragma once

// The per-interface gateways and the static routes of the network settings, in two list grids:
// "interface=gateways" and "gateway=networks" lines. A refused cell is named before OK; its row
// keeps what it held when loaded, a new row with one is not added.

#include <QWidget>

#include <string>
#include <vector>

#include "linuxconf/name_values.h"
#include "linuxui/settings_dialog.h"

class QGroupBox;

namespace qor {

class TEditListGrid;
class TLinuxConf;
class TLinuxConf_Network1;

class TFrame_StaticRouting : public QWidget {
 public:
  static constexpr int kKeyCol = 2;
  static constexpr int kValueCol = 3;
  static constexpr int kRowLimit = 32;

  explicit TFrame_StaticRouting(QWidget* Parent = nullptr);

  // The interfaces and the networks the cells are checked against; not owned.
  void SetLinuxConf(const TLinuxConf* Linux) { FLinux = Linux; }

  static void LoadGrid(TEditListGrid& Grid, const TLines& Strings);
  static void SaveGrid(const TEditListGrid& Grid, TLines& Strings);
  // The static routes and the gateways of the network settings.
  void LoadRoutes(const TLinuxConf_Network1& Network);
  void SaveRoutes(TLinuxConf_Network1& Network) const;

  // A gateway item: a canonical address among the hosts of the interface's network.
  bool IsValidGatewayItem(const std::string& Interface, const std::string& Item) const;
  // One or more comma-separated gateway items, each valid.
  bool IsValidGatewayCell(const std::string& Interface, const std::string& Text) const;
  static bool IsValidSubnetCell(const std::string& Text);
  // Whether the route grid's gateway reaches the scripts.
  bool IsRoutedGateway(const std::string& Text) const;
  // Why a cell of either grid cannot be saved ("is no IPv4 address"); empty when it can.
  std::string WhyCellRefused(const TEditListGrid& Grid, int Col, int Row,
                             const std::string& Text) const;

  // Every distinct valid address of the gateways grid, in order of appearance.
  std::vector<std::string> CollectGateways() const;
  // The refused cells of both grids: a loaded row keeps what it held, a new one is not added.
  void GetRefusedFields(std::vector<std::string>& Names) const;

 private:
  void SetUpGrid(TEditListGrid& Grid);
  std::string WhyGatewayItemRefused(const std::string& Interface, const std::string& Item) const;
  std::string WhyGatewayCellRefused(const std::string& Interface, const std::string& Text) const;
  bool IsConfiguredInterface(const std::string& Text) const;

  const TLinuxConf* FLinux = nullptr;

  friend struct TStaticRoutingTestAccess;

  QGroupBox* GroupBox_Gateways = nullptr;
  QGroupBox* GroupBox_StaticRoutes = nullptr;
  TEditListGrid* AdvStringGrid_Gateways = nullptr;
  TEditListGrid* AdvStringGrid_StaticRoutes = nullptr;
};

class TForm_StaticRouting : public TSettingsDialog {
 public:
  explicit TForm_StaticRouting(QWidget* Parent = nullptr);

 protected:
  void ParseFiles() override;
  void LoadFrames() override;
  void GetRefusedFields(std::vector<std::string>& Names) override;
  void SaveFrames() override;
  void GenerateFiles() override;

 private:
  friend struct TStaticRoutingTestAccess;

  TFrame_StaticRouting* Frame_StaticRouting1 = nullptr;
};

// The one dialog, made on first request.
QDialog* GetStaticRoutingDialog();

}  // namespace qor
