// Every Linux settings dialog as a user meets it, over a configuration that gives each of its
// fields something to show: numbers typed out of range are marked, named on OK and keep their
// values; each dialog opens at a size that shows its grids and fits a 1366x768 screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cell_typing.h"
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "editor/widgets/grid.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxui/comtrade_dialog.h"
#include "linuxui/interface_frames.h"
#include "linuxui/ipsec_dialog.h"
#include "linuxui/l2tp_dialog.h"
#include "linuxui/modem_settings.h"
#include "linuxui/network_settings_dialog.h"
#include "linuxui/replace_interface.h"
#include "linuxui/shared_widgets.h"
#include "linuxui/snmp_dialog.h"
#include "linuxui/static_routing.h"
#include "linuxui/time_settings.h"
#include "linuxui/time_zone_forms.h"
#include "linuxui/vpn_client.h"
#include "linuxui_fixture.h"

namespace qor::test {
namespace {

class EveryDialogTest : public LinuxUITest {
 protected:
  void UseProduct(const char* Code) {
    Config.GetProductSettings().SetProductCode(Code);
    Config.Clear();
    Linux = GetLinuxConf(Config);
  }

  // A product with every kind of item the dialogs edit, each switched on.
  void FillEverything(const char* Code) {
    UseProduct(Code);
    while (Net().Ethernet.Count() < 3) Net().AddEthernet();
    TLinuxConf_Network_ethX& eth0 = *Net().Ethernet.GetItem(0);
    eth0.SetAddress("192.168.1.10/24");
    // The configuration's own address is eth0's.
    Config.GetGeneralConf().IpAddress = "192.168.1.10";
    Config.GetGeneralConf().NetMaskBitCount = 24;
    eth0.Enabled = true;
    eth0.VLANs().SetEntry(5, "10.5.0.1", 16);
    eth0.AdditionalAddresses().SetEntry(1, "192.168.2.10", 24);
    Net().Virtual.AddInterface(0, "10.6.0.1", 24);
    Net().Serial.Add();
    Net().DHCPLeaseMax = "150";
    // The bridge's members have no address of their own (a prefix 0 would show invalid).
    for (int i : {1, 2}) Net().Ethernet.GetItem(i)->PrefixLength = 24;
    if (TLinuxConf_Network_ethBrX* bridge = Net().Bridges.GetItem(0)) {
      bridge->Enabled = true;
      bridge->Members = {"eth1", "eth2"};
      bridge->STPSettings.Enabled = true;
    }
    Net().RebuildAddressMaps();
    Linux->NTP().ServerLines = {"server pool.example burst iburst"};
    Linux->NTP().ServersOn = true;
    Linux->NTP().LocalClockLines = {"server 127.127.1.0", "fudge 127.127.1.0 stratum 10"};
    Linux->NTP().LocalClockOn = true;
    Linux->NTP().StartupTimeout = 7;
    TLinuxConf_IPsec_Item* tunnel = Linux->IPsec().Tunnels.AddItem();
    tunnel->Enabled = true;
    tunnel->RemotePeer = "10.0.0.2";
    tunnel->PreSharedKey = "s3cret";
    tunnel->SecurityAssociations = {"eth0=10.2.0.0/16"};
    tunnel->SecurityPolicies = tunnel->SecurityAssociations;
    tunnel->DPD = true;
    Linux->L2TP().AddLAC();
    TLinuxConf_VPN* vpn = Linux->AddVPN(0);
    TLinuxConf_VPN_Data& data = vpn->Data();
    data.RemoteLine = "remote vpn.example.net 1194";
    data.IfconfigLine = "ifconfig 10.8.0.6 10.8.0.5";
    data.Pull = false;
    data.CACertificate = "CA-TEXT";
    data.ClientCertificate = "CERT-TEXT";
    data.ClientKey = "KEY-TEXT";
    data.SetInUse(true);
    Linux->GenerateAll();
    Config.ClearModified();
  }

  // Shows Dialog modally and runs Action inside it; Action closes it.
  static int Run(QDialog& Dialog, std::function<void()> Action) {
    WhenModal([Action](QWidget*) { Action(); });
    return Dialog.exec();
  }
};

struct TDialogCase {
  const char* Product;
  std::function<std::unique_ptr<TSettingsDialog>()> Make;
  // What the question calls each up-down field that has no rule of its own, in any order.
  std::vector<std::string> Captions;
  // A field the test leaves alone.
  std::function<bool(const TEditUpDown&)> Leave = [](const TEditUpDown&) { return false; };
};

template <class T>
std::function<std::unique_ptr<TSettingsDialog>()> Maker() {
  return [] { return std::make_unique<T>(); };
}

std::map<std::string, TDialogCase> DialogCases() {
  return {
      {"Time",
       {"KXP", Maker<TForm_Time_Settings>(), {"Initialization timeout", "Stratum", "Timeout"}}},
      {"TCP/IP",
       {"KXH",
        Maker<TNetworkSettingsForm>(),
        {"Max lease count", "br0 STP forward delay", "br0 STP hello time",
         "br0 STP max message age", "serial0: id", "virtual0: id"}}},
      {"IPsec",
       {"KXP",
        Maker<TForm_IPsec>(),
        {"IPsec 0: DPD delay", "IPsec 0: DPD maxfail", "IPsec 0: DPD retry"}}},
      {"L2TP", {"KXP", Maker<TForm_L2TP>(), {}}},
      {"VPN",
       {"KXP",
        Maker<TForm_VPN>(),
        {"tun0: Fragment", "tun0: Inactive", "tun0: Ping", "tun0: Ping exit",
         "tun0: Replay window size", "tun0: Replay window time", "tun0: TLS timeout"},
        // A tunnel with an invalid server port is left out whole, as its question says.
        [](const TEditUpDown& Field) { return Field.LineEdit()->toolTip() == "VPN Server port"; }}},
      {"Modem", {"KXP", Maker<TForm_KXP_Modem_Settings>(), {}}},
      {"SNMP", {"KXP", Maker<TFormSNMP>(), {}}},
      {"Static Routing", {"KXP", Maker<TForm_StaticRouting>(), {}}},
      {"Comtrade", {"KXP", Maker<TForm_Comtrade>(), {"max size for IED (MB)"}}},
  };
}

std::vector<TEditUpDown*> EnabledUpDowns(QWidget& Dialog) {
  std::vector<TEditUpDown*> fields;
  // The pair has no meta-object of its own.
  for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
    auto* field = dynamic_cast<TEditUpDown*>(widget);
    if (field != nullptr && field->LineEdit()->isEnabled()) fields.push_back(field);
  }
  return fields;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each field takes a number just past its range, typed key by key (every prefix of "32768" up
// to "3276" lies within 0..32767), or just below it where the range starts above 0; OK names
// each (a field with a rule of its own, a mask, in its own words) and the dialog shown again
// shows the values kept.
TEST_F(EveryDialogTest, NumbersOutOfRangeAreMarkedNamedAndKeepTheirValues) {
  for (auto& entry : DialogCases()) {
    SCOPED_TRACE(entry.first);
    const TDialogCase& c = entry.second;
    FillEverything(c.Product);
    std::unique_ptr<TSettingsDialog> dialog = c.Make();
    std::vector<std::string> kept;
    std::vector<std::string> typed;
    TModalAnswer yes;
    Run(*dialog, [&] {
      const std::vector<TEditUpDown*> fields = EnabledUpDowns(*dialog);
      for (TEditUpDown* field : fields) kept.push_back(field->Text().toStdString());
      for (TEditUpDown* field : fields) {
        if (c.Leave(*field)) continue;
        const int value = field->Min() > 0 ? field->Min() - 1 : field->Max() + 1;
        typed.push_back(fmt::format("\"{}\"", value));
        field->LineEdit()->selectAll();
        QTest::keyClicks(field->LineEdit(), QString::number(value));
        EXPECT_EQ(GetTag(field->LineEdit()), -1) << typed.back();
      }
      yes.Arm(QMessageBox::Yes);
      dialog->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    std::vector<std::string> captions;
    for (const std::string& line : Lines(yes.Text.toStdString())) {
      const size_t at = line.find(" \"");
      if (at == std::string::npos || line.find(" is no whole number in ") == std::string::npos)
        continue;
      captions.push_back(line.substr(0, at));
    }
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, c.Captions) << yes.Text.toStdString();
    for (const std::string& value : typed)
      EXPECT_NE(yes.Text.toStdString().find(value), std::string::npos) << value << " unnamed in\n"
                                                                       << yes.Text.toStdString();

    std::vector<std::string> shown;
    Run(*dialog, [&] {
      for (TEditUpDown* field : EnabledUpDowns(*dialog))
        shown.push_back(field->Text().toStdString());
      dialog->reject();
    });
    EXPECT_EQ(shown, kept);
  }
}

// Every dialog opens at a size that fits a 1366x768 screen and shows each grid's columns at a
// readable width with at least the first row; what does not fit scrolls inside the dialog.
TEST_F(EveryDialogTest, EveryDialogFitsALaptopScreenAndShowsItsGrids) {
  std::map<std::string, std::function<std::unique_ptr<QDialog>()>> dialogs;
  for (auto& entry : DialogCases()) dialogs[entry.first] = entry.second.Make;
  dialogs["Time Zones"] = [] { return std::make_unique<TForm_TZList>(); };
  dialogs["Time zone"] = [] { return std::make_unique<TTimezoneForm>(); };
  dialogs["Replace interface"] = [] { return std::make_unique<TForm_ReplaceIF>(); };
  const std::map<std::string, const char*> products = {{"TCP/IP", "KXH"}};
  constexpr int kReadable = 40;
  for (auto& [name, make] : dialogs) {
    SCOPED_TRACE(name);
    FillEverything(products.count(name) != 0 ? products.at(name) : "KXP");
    std::unique_ptr<QDialog> dialog = make();
    Run(*dialog, [&] {
      QApplication::processEvents();
      EXPECT_LE(dialog->width(), 1366);
      EXPECT_LE(dialog->height(), 768 - 40);
      for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        auto* grid = dynamic_cast<TQorGrid*>(widget);
        if (grid == nullptr || !grid->isVisibleTo(dialog.get())) continue;
        QTableView& view = *grid->View();
        const QString which = grid->objectName();
        EXPECT_GE(view.viewport()->height(), grid->DefaultRowHeight()) << which.toStdString();
        for (int col = 0; col < view.model()->columnCount(); ++col) {
          if (view.isColumnHidden(col)) continue;
          // What the column's texts ask for, up to a readable width.
          const int content = static_cast<QAbstractItemView&>(view).sizeHintForColumn(col);
          const int wanted = std::min(kReadable, std::max(content, 1));
          EXPECT_GE(view.columnWidth(col), wanted) << which.toStdString() << " column " << col;
          // The column's right edge lies within the grid: no column is cut by its frame.
          EXPECT_LE(view.columnViewportPosition(col) + view.columnWidth(col),
                    view.viewport()->width() + 1)
              << which.toStdString() << " column " << col;
        }
      }
      dialog->reject();
    });
  }
}

// A dialog's grid by its name (the grids have no meta-object of their own).
TQorGrid* GridNamed(QWidget& Dialog, const char* Name) {
  return dynamic_cast<TQorGrid*>(Dialog.findChild<QWidget*>(QString::fromLatin1(Name)));
}

// In a dialog's grid, Enter ends the cell's edit and leaves the dialog open; Tab opens the
// next cell that takes an editor, in the next row after the last, also where the end of the
// edit adds a row.
TEST_F(EveryDialogTest, EnterAndTabInAGridCellStayInTheGrid) {
  struct TCase {
    const char* Dialog;
    const char* Grid;
    // The cell typed into and the cell Tab opens next.
    int Col, Row, NextCol, NextRow;
  };
  // clang-format off
  const TCase cases[] = {
      {"Comtrade", "AdvStringGrid_Server",  2, 1, 3, 1},
      {"Comtrade", "AdvStringGrid_Server",  4, 1, 2, 2},
      {"Time",     "AdvStringGrid_servers", 1, 0, 1, 1},
  };
  // clang-format on
  for (const TCase& c : cases) {
    SCOPED_TRACE(fmt::format("{} {},{}", c.Grid, c.Col, c.Row));
    FillEverything("KXP");
    std::unique_ptr<TSettingsDialog> dialog = DialogCases().at(c.Dialog).Make();
    Run(*dialog, [&] {
      dialog->activateWindow();
      TQorGrid* grid = GridNamed(*dialog, c.Grid);
      ASSERT_NE(grid, nullptr);
      OpenCell(*grid, c.Col, c.Row);
      QLineEdit* line = EditorLine(*grid);
      ASSERT_NE(line, nullptr);
      line->selectAll();
      QTest::keyClicks(line, "typed1");
      QTest::keyClick(line, Qt::Key_Return);
      QApplication::processEvents();
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(grid->ActiveEditor(), nullptr);
      EXPECT_EQ(grid->DisplayText(c.Col, c.Row), "typed1");

      OpenCell(*grid, c.Col, c.Row);
      line = EditorLine(*grid);
      ASSERT_NE(line, nullptr);
      line->selectAll();
      QTest::keyClicks(line, "typed2");
      QTest::keyClick(line, Qt::Key_Tab);
      QApplication::processEvents();
      EXPECT_TRUE(dialog->isVisible());
      ASSERT_NE(grid->ActiveEditor(), nullptr);
      EXPECT_EQ(grid->EditCol(), c.NextCol);
      EXPECT_EQ(grid->EditRow(), c.NextRow);
      EXPECT_EQ(grid->DisplayText(c.Col, c.Row), "typed2");
      QTest::keyClick(EditorLine(*grid), Qt::Key_Backtab);
      QApplication::processEvents();
      EXPECT_EQ(grid->EditCol(), c.Col);
      EXPECT_EQ(grid->EditRow(), c.Row);
      dialog->reject();
    });
  }
}

}  // namespace
}  // namespace qor::test
