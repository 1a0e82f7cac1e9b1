// Every Linux settings dialog as a user meets it, over a configuration that gives each of its
// fields something to show: numbers typed out of range are marked, named on OK and keep their
// values; each dialog opens at a size that shows its grids and fits a 1366x768 screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "cell_typing.h"
#include "editor/dialogs/field_guard.h"
#include "editor/grids/grid.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/modal_answer.h"
#include "formats/archive.h"
#include "formats/bin_format.h"
#include "formats/csv_format.h"
#include "formats/file_format.h"
#include "formats/loader_saver.h"
#include "formats/xml_format.h"
#include "formats/xml_parser.h"
#include "foundation/time_zone.h"
#include "linuxconf/ipsec_settings.h"
#include "linuxconf/key_value_files.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/ntp_settings.h"
#include "linuxconf/openvpn_client.h"
#include "linuxconf/setup_bridge.h"
#include "linuxconf/snmp_settings.h"
#include "linuxui/comtrade_dialog.h"
#include "linuxui/dynamic_tabs.h"
#include "linuxui/interface_frames.h"
#include "linuxui/ipsec_dialog.h"
#include "linuxui/l2tp_dialog.h"
#include "linuxui/linuxui.h"
#include "linuxui/list_grid.h"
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
#include "model/device.h"
#include "model/general_settings.h"
#include "model/port.h"
#include "model/save_history.h"
#include "scoped_registration.h"
#include "window_size_faults.h"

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
    TLinuxConf_L2TP_LAC* lac = Linux->L2TP().AddLAC();
    lac->LNSAddress = "203.0.113.5";
    lac->HostName = "lac-101";
    lac->Password = "pw";
    lac->Routes = "10.20.0.0/16";
    TLinuxConf_L2TP_LNS& lns = Linux->L2TP().LNS();
    lns.Enabled = true;
    lns.LocalIP = "10.0.0.1";
    lns.IPRange = "10.0.0.10-10.0.0.20";
    lns.UserLines = {"user1 * \"secret1\" 10.0.0.11"};
    lns.UserRoutes = {"10.0.0.11=10.30.0.0/16"};
    Net().StaticHosts = {"192.168.1.1 gateway", "10.0.0.7 hist hist.plant.local"};
    Net().StaticRoutes = {"192.168.1.254=10.9.0.0/16"};
    Net().Gateways = {"eth0=192.168.1.254"};
    Linux->NTP().ServerLines.push_back("server 192.168.1.5 iburst");
    Linux->SIMSettings[0] = {"internet.one", "4711", 22, "26201", false};
    Linux->SIMSettings[1] = {"m2m.two", "", 12, "", false};
    Config.GetGeneralConf().GPRSInUse = 1;
    Config.GetGeneralConf().GPRSStatusAddress = 77;
    TLinuxConf_SNMP& snmp = Linux->SNMP();
    snmp.Enabled = true;
    snmp.AgentInterface = "eth0";
    snmp.SetManagerNetblocks("10.0.0.0/8");
    snmp.Community = "plant";
    snmp.Location = "substation west";
    snmp.Contact = "ops@example.net";
    snmp.TrapSinks = {"192.168.1.50 trapcom"};
    TLinuxConf_VPN* vpn = Linux->AddVPN(0);
    TLinuxConf_VPN_Data& data = vpn->Data();
    data.RemoteLine = "remote vpn.example.net 1194";
    data.IfconfigLine = "ifconfig 10.8.0.6 10.8.0.5";
    data.Pull = false;
    data.CACertificate = "CA-TEXT";
    data.ClientCertificate = "CERT-TEXT";
    data.ClientKey = "KEY-TEXT";
    data.SetInUse(true);
    // The program info file's time stays the same from one generation to the next.
    Linux->LocalTime = [] {
      std::tm time{};
      time.tm_year = 126;
      time.tm_mday = 1;
      return time;
    };
    Linux->GenerateAll();
    Config.ClearModified();
  }

  template <class TDialog>
  void FillFor(const TDialog& Dialog) {
    FillEverything(Dialog.Product);
    if (!Dialog.Fill) return;
    Dialog.Fill(Config, *Linux);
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
       {"KXP",
        Maker<TForm_Time_Settings>(),
        {"NTP client: timeout", "NTP server: stratum", "Time settings: initialization timeout"}}},
      {"TCP/IP",
       {"KXH",
        Maker<TNetworkSettingsForm>(),
        {"Global: max lease count", "br0: STP forward delay", "br0: STP hello time",
         "br0: STP max message age", "eth0.5: VLAN id", "serial0: MRU", "serial0: MTU",
         "serial0: id", "virtual0: id"}}},
      {"IPsec",
       {"KXP",
        Maker<TForm_IPsec>(),
        {"IPsec 0: DPD delay", "IPsec 0: DPD maxfail", "IPsec 0: DPD retry"}}},
      {"L2TP", {"KXP", Maker<TForm_L2TP>(), {"LAC 1: local interface index"}}},
      {"VPN",
       {"KXP",
        Maker<TForm_VPN>(),
        {"tun0: TLS timeout", "tun0: fragment", "tun0: inactive", "tun0: ping", "tun0: ping exit",
         "tun0: replay window size", "tun0: replay window time", "tun0: server port"}}},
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

// Shows each page of every tab control of Dialog in turn, never the tab that adds one, and runs
// Check on it.
void ForEachTabPage(QDialog& Dialog, const std::function<void(const std::string& Page)>& Check) {
  for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        Check(tabs->tabText(i).toStdString());
      }
    } else if (auto* dynamic = dynamic_cast<TDynamicTabs*>(widget)) {
      for (int tab = 0; tab < dynamic->AddTabIndex(); ++tab) {
        dynamic->SetCurrentTab(tab);
        QApplication::processEvents();
        Check(dynamic->TabBar()->tabText(tab).toStdString());
      }
    }
  }
}

// Every dialog opens, the first time it is shown and again later, at a size that fits a
// 1366x768 screen less a task bar, shows each grid's columns whole down to its entry row on every
// tab, cuts no label and scrolls only where the screen has no more room; so after a tunnel is
// added to a dialog that opened without one, and after OK refused a name with its reason.
TEST_F(EveryDialogTest, EveryDialogFitsALaptopScreenAndShowsItsGrids) {
  // The test main gives the offscreen platform a laptop's screen.
  if (QGuiApplication::platformName() == "offscreen") {
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
  }
  std::map<std::string, std::function<std::unique_ptr<QDialog>()>> dialogs;
  for (auto& entry : DialogCases()) dialogs[entry.first] = entry.second.Make;
  dialogs["Time Zones"] = [] { return std::make_unique<TForm_TZList>(); };
  dialogs["Time zone"] = [] { return std::make_unique<TTimezoneForm>(); };
  dialogs["Replace interface"] = [] {
    static const TLines candidates = {"eth0", "eth0.5", "eth1", "virtual0"};
    static TLines ports = {"eth0.5=2,3,5,7,9,11,13,15,17,19,21,23,25"};
    auto form = std::make_unique<TForm_ReplaceIF>();
    form->SetCandidates(&candidates);
    form->SetPortsByInterface(&ports);
    form->SetInterfaceName("eth0.5");
    return form;
  };
  // A tunnel added to a dialog that opened without one.
  dialogs["IPsec, a tunnel added"] = [this] {
    Linux->IPsec().Tunnels.ClearItems();
    Linux->IPsec().Generate();
    return std::make_unique<TForm_IPsec>();
  };
  const std::map<std::string, const char*> products = {{"TCP/IP", "KXH"}};
  // What a dialog shows beyond its first look: the reason OK refuses a name.
  const std::map<std::string, std::function<void(QDialog&)>> actions = {
      {"IPsec, a tunnel added",
       [](QDialog& Dialog) {
         for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
           if (auto* tabs = dynamic_cast<TDynamicTabs*>(widget)) tabs->AddButton()->click();
         }
       }},
      {"Replace interface", [](QDialog& Dialog) {
         auto* combo = Dialog.findChild<QComboBox*>();
         ASSERT_NE(combo, nullptr);
         combo->setEditText(QStringLiteral("eth0 with a name no kernel takes"));
         for (QPushButton* button : Dialog.findChildren<QPushButton*>()) {
           if (button->text() == "OK") button->click();
         }
       }}};
  // At the offscreen platform's font and at a desktop's larger one: no size takes a font for
  // granted.
  struct TFontKept {
    QFont Font = QApplication::font();
    ~TFontKept() { QApplication::setFont(Font); }
  } kept;
  QFont large = kept.Font;
  large.setPointSize(11);
  for (const QFont& font : {kept.Font, large}) {
    QApplication::setFont(font);
    for (auto& entry : dialogs) {
      const std::string& name = entry.first;
      SCOPED_TRACE(name + " at " + std::to_string(font.pointSize()) + "pt");
      FillEverything(products.count(name) != 0 ? products.at(name) : "KXP");
      // Entries wider than a grid's first look.
      Net().StaticRoutes.push_back(
          "192.168.1.254=10.10.0.0/16,10.11.0.0/16,10.12.0.0/16,10.13.0.0/16");
      Net().StaticHosts.push_back(
          "10.0.0.8 historian-primary historian-primary.substation-west.local");
      Linux->GenerateAll();
      Config.ClearModified();
      std::unique_ptr<QDialog> dialog = entry.second();
      for (const char* show : {"first show", "second show"}) {
        SCOPED_TRACE(show);
        Run(*dialog, [&] {
          QApplication::processEvents();
          const QRect frame = dialog->frameGeometry();
          EXPECT_LE(frame.width(), 1366);
          EXPECT_LE(frame.height(), 768 - 40);
          EXPECT_EQ(SizeFaults(*dialog), std::vector<std::string>{})
              << dialog->width() << "x" << dialog->height();
          ForEachTabPage(*dialog, [&](const std::string& Page) {
            EXPECT_EQ(SizeFaults(*dialog), std::vector<std::string>{})
                << "page " << Page << ": " << dialog->width() << "x" << dialog->height();
          });
          if (actions.count(name) != 0) {
            actions.at(name)(*dialog);
            QApplication::processEvents();
            EXPECT_EQ(SizeFaults(*dialog), std::vector<std::string>{})
                << dialog->width() << "x" << dialog->height();
          }
          dialog->reject();
        });
      }
    }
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
      {"Time",     "AdvStringGrid_servers", 2, 1, 2, 2},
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

// --- Every field of every dialog: one bad value keeps what was saved and removes nothing ------

// One bad value typed into one field.
struct TFieldCase {
  // The guarded field's name (TFieldGuard::kFieldNameProperty), or "<grid>:<column header>".
  std::string Field;
  const char* Bad;
  // What the question says of it.
  const char* Named;
  // Which field of that name, in the dialog's order (the second SIM's, the second tunnel's).
  int Occurrence = 0;
  // A grid's row: 1 the first loaded row, -1 the entry row (a new row).
  int Row = 1;
  // Set for a value at the edge of what the field takes: OK asks nothing, and a line the device
  // files gain holds this text (Named is then empty).
  const char* Saved = nullptr;
};

struct TFieldDialog {
  const char* Product;
  std::function<std::unique_ptr<QDialog>()> Make;
  std::vector<TFieldCase> Cases;
  // Fields no case reaches, each with the reason.
  std::map<std::string, std::string> Unreached = {};
  // What the dialog needs beyond FillEverything; the files are generated again after it.
  std::function<void(TKXSetupData& Config, TLinuxConf& Linux)> Fill = {};
};

template <class T>
std::function<std::unique_ptr<QDialog>()> DialogMaker() {
  return [] { return std::make_unique<T>(); };
}

// A field's key as the table names it, or a description that says where an unguarded one is.
std::string FieldKey(const QWidget& Widget) {
  const QVariant name = Widget.property(TFieldGuard::kFieldNameProperty);
  if (name.isValid()) return name.toString().toStdString();
  std::string where = Widget.metaObject()->className();
  if (!Widget.objectName().isEmpty()) where += " " + Widget.objectName().toStdString();
  if (!Widget.toolTip().isEmpty()) where += " \"" + Widget.toolTip().toStdString() + "\"";
  for (const QWidget* up = Widget.parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* box = qobject_cast<const QGroupBox*>(up)) {
      where += " in \"" + box->title().toStdString() + "\"";
      break;
    }
  }
  return "unguarded " + where;
}

bool InsideGridOrCombo(const QWidget& Widget) {
  for (const QWidget* up = Widget.parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (qobject_cast<const QComboBox*>(up) != nullptr) return true;
    if (dynamic_cast<const TQorGrid*>(up) != nullptr) return true;
  }
  return false;
}

// Every field a user can type into, in the dialog's order, with its key.
std::vector<std::pair<std::string, QWidget*>> TypedFields(QDialog& Dialog) {
  std::vector<std::pair<std::string, QWidget*>> fields;
  for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
    if (!widget->isEnabled()) continue;
    if (auto* grid = dynamic_cast<TQorGrid*>(widget)) {
      auto* list = dynamic_cast<TEditListGrid*>(grid);
      if (list == nullptr) {
        fields.emplace_back("unguarded grid " + grid->objectName().toStdString(), grid);
        continue;
      }
      for (int col = TEditListGrid::kFirstDataCol; col < list->ColCount(); ++col)
        fields.emplace_back(list->objectName().toStdString() + ":" + list->CellText(col, 0), list);
      continue;
    }
    if (InsideGridOrCombo(*widget)) continue;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      if (!edit->isReadOnly()) fields.emplace_back(FieldKey(*edit), edit);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      if (combo->isEditable()) fields.emplace_back(FieldKey(*combo), combo);
    }
  }
  return fields;
}

// Every device file and the general settings the dialogs write, as text, one line a line.
std::vector<std::string> DialogState(const TKXSetupData& Config, TLinuxConf& Linux) {
  std::vector<TLinuxConfFile*> files = Linux.GetFileList()->Items();
  auto append = [&files](const TLinuxConfFileList* List) {
    if (List != nullptr) files.insert(files.end(), List->Items().begin(), List->Items().end());
  };
  TLinuxConf_Comtrade& comtrade = Linux.Comtrade();
  files.insert(files.end(), {comtrade.GetSettings().GetFile(), comtrade.GetSSHListFile().GetFile(),
                             comtrade.GetListFile().GetFile()});
  append(comtrade.GetFileList());
  for (int i = 0; i < Linux.GetVPNCount(); ++i) append(Linux.GetVPN(i)->GetFileList());
  for (int i = 0; i < Linux.Network().Serial.Count(); ++i)
    files.push_back(Linux.Network().Serial.GetItem(i)->GetFile());
  TLinuxConf_L2TP& l2tp = Linux.L2TP();
  files.insert(files.end(), {l2tp.GetXl2tpdConf(), l2tp.GetChapSecrets(), l2tp.GetDialerConf(),
                             l2tp.GetL2TPSecrets(), l2tp.GetUpScript(), l2tp.GetDownScript(),
                             l2tp.LNS().GetOptionsFile()});
  for (int i = 0; i < l2tp.LACs().Count(); ++i)
    files.push_back(l2tp.LACs().GetLAC(i)->GetOptionsFile());
  for (int i = 0; i < l2tp.GeneratedCopies().Count(); ++i)
    files.push_back(l2tp.GeneratedCopies().GetLAC(i)->GetOptionsFile());
  TLinuxConf_IPsec& ipsec = Linux.IPsec();
  files.insert(files.end(), {ipsec.GetRacoonConf(), ipsec.GetPskFile(), ipsec.GetUpScript(),
                             ipsec.GetDownScript(), ipsec.GetToolsConf()});
  std::vector<std::string> state;
  std::set<const TLinuxConfFile*> seen;
  for (const TLinuxConfFile* file : files) {
    if (file == nullptr || !seen.insert(file).second) continue;
    std::istringstream lines(file->GetText());
    for (std::string line; std::getline(lines, line);)
      state.push_back(file->GetDevicePath() + ": " + line);
  }
  const TGeneralConf& general = Config.GetGeneralConf();
  state.push_back(fmt::format("general: GPRS {} {}", general.GPRSInUse, general.GPRSStatusAddress));
  state.push_back("general: zone " + general.DeviceTimeZone);
  // The zone list and the time-out are the configuration's own, not a device file's.
  const TTimeZoneList& zones = Config.GetTimeZones();
  for (int i = 0; i < zones.Count(); ++i) state.push_back("zones: " + zones.GetZoneItem(i));
  state.push_back("zones: local " + zones.GetLocalItem());
  state.push_back(fmt::format("general: init timeout {}", general.DevInitTimeout));
  state.push_back(
      fmt::format("general: address {}/{}", general.IpAddress, general.NetMaskBitCount));
  return state;
}

// The lines one state has and the other lacks, each marked with its side.
std::string StateChanges(const std::vector<std::string>& Before,
                         const std::vector<std::string>& After) {
  std::multiset<std::string> before(Before.begin(), Before.end());
  std::multiset<std::string> after(After.begin(), After.end());
  std::string changes;
  for (const std::string& line : Before) {
    auto at = after.find(line);
    if (at != after.end()) {
      after.erase(at);
    } else {
      changes += "- " + line + "\n";
    }
  }
  for (const std::string& line : After) {
    auto at = before.find(line);
    if (at != before.end()) {
      before.erase(at);
    } else {
      changes += "+ " + line + "\n";
    }
  }
  return changes;
}

void TypeBadValue(QWidget* Field, const TFieldCase& Case) {
  if (auto* grid = dynamic_cast<TEditListGrid*>(Field)) {
    const std::string header = Case.Field.substr(Case.Field.find(':') + 1);
    for (int col = TEditListGrid::kFirstDataCol; col < grid->ColCount(); ++col) {
      if (grid->CellText(col, 0) != header) continue;
      TypeCell(*grid, col, Case.Row < 0 ? grid->RowCount() - 1 : Case.Row, Case.Bad);
      return;
    }
    ADD_FAILURE() << "no column " << header;
    return;
  }
  QLineEdit* edit = qobject_cast<QLineEdit*>(Field);
  if (auto* combo = qobject_cast<QComboBox*>(Field)) edit = combo->lineEdit();
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  edit->del();
  edit->insert(AnsiToQString(Case.Bad));
}

// --- IPsec
std::map<std::string, TFieldDialog> IPsecFieldDialog() {
  return {{"IPsec",
           {"KXP",
            DialogMaker<TForm_IPsec>(),
            {
                {"log level", "info;reboot", "IPsec: log level \"info;reboot\" is no log level"},
                {"pre-shared key", "", "IPsec 0: pre-shared key is empty; the tunnel keeps its"},
                {"phase 1 key life", "119", "IPsec 0: phase 1 key life \"119\" is no whole"},
                {"phase 2 key life", "4501", "IPsec 0: phase 2 key life \"4501\" is no whole"},
                {"remote peer", "300.1.1.1",
                 "IPsec 0: remote peer \"300.1.1.1\" is no address; the tunnel keeps 10.0.0.2"},
                {"DPD delay", "32001", "IPsec 0: DPD delay \"32001\" is no whole number in"},
                {"DPD retry", "x", "IPsec 0: DPD retry \"x\" is no whole number in"},
                {"DPD maxfail", "-1", "IPsec 0: DPD maxfail \"-1\" is no whole number in"},
                {"AdvStringGrid_SA:Local", "eth9",
                 "IPsec 0: security association row 1: Local \"eth9\" is no interface with an "
                 "address; the row keeps Local eth0, Remote 10.2.0.0/16"},
                {"AdvStringGrid_SA:Remote", "10.2.0.1/16",
                 "IPsec 0: security association row 1: Remote \"10.2.0.1/16\""},
                {"AdvStringGrid_SA:Remote", "10.3.0.0/33",
                 "IPsec 0: security association row 2: Remote \"10.3.0.0/33\" is no address or "
                 "network list; the new row is not added",
                 0, -1},
                {"AdvStringGrid_SP:Local", "eth0;reboot",
                 "IPsec 0: security policy row 1: Local \"eth0;reboot\""},
                {"AdvStringGrid_SP:Remote", "x", "IPsec 0: security policy row 1: Remote \"x\""},
            }}}};
}

// --- L2TP
std::map<std::string, TFieldDialog> L2tpFieldDialog() {
  // clang-format off
  return {{"L2TP",
           {"KXP",
            DialogMaker<TForm_L2TP>(),
            {
                {"UDP port", "99999", "L2TP: UDP port \"99999\" is no whole number in 1..65535; L2TP keeps 1701"},
                {"local IP", "10.0.0.256", "LNS: local IP \"10.0.0.256\" is no IPv4 address; the LNS keeps 10.0.0.1"},
                {"remote start IP", "x", "LNS: remote start IP \"x\" is no IPv4 address; the LNS keeps 10.0.0.10"},
                {"remote stop IP", "10.0.0.20;reboot", "LNS: remote stop IP \"10.0.0.20;reboot\" is no IPv4"},
                {"pre-shared key", "k\ney", "LNS: pre-shared key holds a line break; the LNS keeps its", 1},
                {"AdvStringGrid_Users:Username", "us er", "LNS: user row 1: Username \"us er\" is no name of letters"},
                {"AdvStringGrid_Users:Password", "pw\"x", "LNS: user row 1: Password holds a quote"},
                {"AdvStringGrid_Users:Password", "", "LNS: user row 1: Password is empty; the row keeps Username user1, Password as it was"},
                {"AdvStringGrid_Users:IP", "10.0.0.21", "LNS: user row 1: IP \"10.0.0.21\" lies outside the remote range 10.0.0.10-10.0.0.20"},
                {"AdvStringGrid_Users:IP", "", "LNS: user row 1: Routes \"10.30.0.0/16\" has no IP in its row to route to"},
                {"AdvStringGrid_Users:Routes", "10.30.0.0/16;reboot", "LNS: user row 1: Routes \"10.30.0.0/16;reboot\" is no list of networks"},
                {"AdvStringGrid_Users:Username", "eve$(reboot)", "LNS: user row 2: Username \"eve$(reboot)\" is no name of letters, digits, \".\", \"-\" and \"_\"; the new row is not added", 0, -1},
                {"AdvStringGrid_Users:Routes", "10.40.0.0/16", "LNS: user row 2: Username \"\" is empty; the new row is not added", 0, -1},
                {"pre-shared key", "k ey", "LAC 1: pre-shared key holds a blank or a line break; the LAC keeps its pre-shared key"},
                {"routes", "10.20.0.0/16;reboot", "LAC 1: routes \"10.20.0.0/16;reboot\" is no list of networks with their prefixes; the LAC keeps 10.20.0.0/16"},
                {"password", "pw\"x", "LAC 1: password holds a quote, \"$\", a backquote, a backslash or a line break; the LAC keeps its password"},
                {"password", "", "LAC 1: password is empty; the LAC keeps its password"},
                {"remote name", "lns 1", "LAC 1: remote name \"lns 1\" is no name of letters"},
                {"local name", "lac-101;reboot", "LAC 1: local name \"lac-101;reboot\" is no name of letters, digits, \".\", \"-\" and \"_\"; the LAC keeps lac-101"},
                {"local name", "", "LAC 1: local name \"\" is empty; the LAC keeps lac-101"},
                {"remote LNS IP", "203.0.113.5 x", "LAC 1: remote LNS IP \"203.0.113.5 x\" is no IPv4 address; the LAC keeps 203.0.113.5"},
                {"local interface index", "151", "LAC 1: local interface index \"151\" is no whole number in 1..150; the LAC keeps 1"},
            }}}};
  // clang-format on
}

// --- VPN client
std::map<std::string, TFieldDialog> VpnFieldDialog() {
  // clang-format off
  return {{"VPN",
           {"KXP",
            DialogMaker<TForm_VPN>(),
            {
                {"server address", "vpn.example.net;reboot", "tun0: server address \"vpn.example.net;reboot\" is no host name or IPv4 address the client file takes; the tunnel keeps vpn.example.net"},
                {"server address", "", "tun0: server address \"\" is no host name or IPv4 address the client file takes; the tunnel keeps vpn.example.net"},
                {"server port", "65535", "tun0: server port \"65535\" is no whole number in 1..65534; the tunnel keeps 1194"},
                {"local IP", "10.8.0.256", "tun0: local IP \"10.8.0.256\" is no IPv4 address; the tunnel keeps 10.8.0.6"},
                {"remote IP", "gw.example.net", "tun0: remote IP \"gw.example.net\" is no IPv4 address; the tunnel keeps 10.8.0.5"},
                {"fragment", "1501", "tun0: fragment \"1501\" is no whole number in 0..1500; the tunnel keeps 0"},
                {"TLS timeout", "x", "tun0: TLS timeout \"x\" is no whole number in 0..32000; the tunnel keeps 2"},
                {"inactive", "-1", "tun0: inactive \"-1\" is no whole number in 0..32000; the tunnel keeps 3600"},
                {"ping", "32001", "tun0: ping \"32001\" is no whole number in 0..32000; the tunnel keeps 10"},
                {"ping exit", "1 0", "tun0: ping exit \"1 0\" is no whole number in 0..32000; the tunnel keeps 60"},
                {"replay window size", "64;reboot", "tun0: replay window size \"64;reboot\" is no whole number"},
                {"replay window time", "", "tun0: replay window time \"\" is no whole number in 0..32000; the tunnel keeps 15"},
                {"CA certificate", "/no/such/ca.crt", "tun0: CA certificate \"/no/such/ca.crt\" is no file that can be read; the tunnel keeps /etc/openvpn/tun0/ca.crt"},
                {"client certificate", "", "tun0: client certificate \"\" is empty; the tunnel keeps /etc/openvpn/tun0/client.crt"},
                {"client key", "$(reboot)", "tun0: client key \"$(reboot)\" is no file that can be read; the tunnel keeps /etc/openvpn/tun0/client.key"},
                {"TLS key", "/dev/zero", "tun0: TLS key \"/dev/zero\" is no file that can be read; the tunnel keeps no TLS key"},
            }}}};
  // clang-format on
}

// --- Modem
std::map<std::string, TFieldDialog> ModemFieldDialog() {
  const std::string apn = "may hold only letters, digits, \".\", \"-\" and \"_\"; the SIM keeps ";
  const std::string address = "is no whole number in -1..16777215; the modem keeps 77";
  static const std::vector<std::string> named = {
      "SIM1: APN \"x\"y\" " + apn + "internet.one",
      "SIM2: APN \"m2m two\" " + apn + "m2m.two",
      "Modem: status object up address \"99999999999\" " + address,
      "Modem: status object up address \"-2\" " + address,
  };
  return {{"Modem",
           {"KXP",
            DialogMaker<TForm_KXP_Modem_Settings>(),
            {
                {"APN", "x\"y", named[0].c_str()},
                {"APN", "m2m two", named[1].c_str(), 1},
                {"APN", "", "SIM2: APN \"\" is empty; the SIM keeps m2m.two", 1},
                {"PIN", "12a", "SIM1: PIN may hold only digits; the SIM keeps its PIN"},
                {"PIN", "1 2", "SIM2: PIN may hold only digits; the SIM keeps its PIN", 1},
                {"status object up address", "99999999999", named[2].c_str()},
                {"status object up address", "-2", named[3].c_str()},
            }}}};
}

// --- SNMP
std::map<std::string, TFieldDialog> SnmpFieldDialog() {
  return {
      {"SNMP",
       {"KXP",
        DialogMaker<TFormSNMP>(),
        {
            {"interface", "eth0;reboot",
             "SNMP: interface \"eth0;reboot\" is no interface name; the agent keeps eth0"},
            {"interface", "10.0.0.0/8", "SNMP: interface \"10.0.0.0/8\" is no interface name"},
            {"manager IPs/subnets", "10.0.0.0/8 -j ACCEPT",
             "SNMP: manager IPs/subnets \"10.0.0.0/8 -j ACCEPT\" is no list of addresses and "
             "networks; the agent keeps 10.0.0.0/8"},
            {"manager IPs/subnets", "10.0.0.1,", "SNMP: manager IPs/subnets \"10.0.0.1,\" is no"},
            {"system contact", "ops\nextend sh /bin/sh",
             "SNMP: system contact \"ops\nextend sh /bin/sh\" holds a line break; the agent keeps "
             "ops@example.net"},
            {"system location", "west\rrwcommunity x",
             "SNMP: system location \"west\rrwcommunity x\" holds a line break; the agent keeps "
             "substation west"},
            {"community", "pub\"lic",
             "SNMP: community holds a quote, a backslash or a tab; the agent keeps its community"},
            {"community", "  ", "SNMP: community is blank; the agent keeps its community"},
            {"AdvStringGrid_TrapSinks:IP", "300.1.1.1",
             "SNMP: trap sink row 1: IP \"300.1.1.1\" is no IPv4 address; the row keeps IP "
             "192.168.1.50, community as it was"},
            {"AdvStringGrid_TrapSinks:IP", "", "SNMP: trap sink row 1: IP \"\" is empty"},
            {"AdvStringGrid_TrapSinks:community", "tr\"ap",
             "SNMP: trap sink row 1: community holds a quote, a backslash or a tab; the row keeps "
             "IP 192.168.1.50, community as it was"},
            {"AdvStringGrid_TrapSinks:IP", "10.0.0.9;reboot",
             "SNMP: trap sink row 2: IP \"10.0.0.9;reboot\" is no IPv4 address; the new row is not "
             "added",
             0, -1},
            {"AdvStringGrid_TrapSinks:community", "c2",
             "SNMP: trap sink row 2: IP \"\" is empty; the new row is not added", 0, -1},
        }}}};
}

// --- COMTRADE
std::map<std::string, TFieldDialog> ComtradeFieldDialog() {
  const std::string user = "is no user name (letters, digits, \".\", \"_\" and \"-\")";
  const std::string kept =
      "; the row keeps Account up, Server archive.example, Folder /srv/comtrade";
  static const std::vector<std::string> named = {
      "Server row 1: Account \"root;reboot\" " + user + kept,
      "Server row 1: Server \"300.1.1.1\" is no IPv4 address or host name" + kept,
      "Server row 1: Folder \"/data $(id);rm -rf /\" holds \"$\"" + kept,
      "Server row 2: Account \"-oProxyCommand=x\" " + user + "; the new row is not added",
  };
  return {
      {"Comtrade",
       {"KXP",
        DialogMaker<TForm_Comtrade>(),
        {
            {"AdvStringGrid_Server:Account", "root;reboot", named[0].c_str()},
            {"AdvStringGrid_Server:Account", "", "Server row 1: Account \"\" is empty"},
            {"AdvStringGrid_Server:Server", "300.1.1.1", named[1].c_str()},
            {"AdvStringGrid_Server:Server", "srv;reboot",
             "Server row 1: Server \"srv;reboot\" is no"},
            {"AdvStringGrid_Server:Folder", "/data $(id);rm -rf /", named[2].c_str()},
            {"AdvStringGrid_Server:Folder", "/a,b", "Server row 1: Folder \"/a,b\" holds \",\""},
            {"AdvStringGrid_Server:Folder", "/a'b", "Server row 1: Folder \"/a'b\" holds a quote"},
            {"AdvStringGrid_Server:Account", "-oProxyCommand=x", named[3].c_str(), 0, -1},
            {"AdvStringGrid_Server:Server", "300.1.1.1",
             "Server row 2: Server \"300.1.1.1\" is no IPv4 address or host name; the new row", 0,
             -1},
            {"AdvStringGrid_Server:Folder", "/x;reboot",
             "Server row 2: Folder \"/x;reboot\" holds \";\"; the new row is not added", 0, -1},
            {"max size for IED (MB)", "32001",
             "max size for IED (MB) \"32001\" is no whole number in 0..32000; "},
            {"max size for IED (MB)", "-1", "max size for IED (MB) \"-1\" is no whole number"},
        },
        {{"unguarded grid AdvStringGrid_Provider",
          "the ports grid has no entry row and its folder cells edit through a combo; "
          "comtrade_dialog_test types refused folders into it"}},
        [](TKXSetupData& Config, TLinuxConf& Linux) {
          Port* port = Config.InsertPortsSilent(nullptr, -1, 1);
          port->SetProtocol(prIec61850Down);
          port->SetCommunicationMode(3);
          TPortTcpIpConf tcp{};
          TcpIpConfSetIP(tcp, "192.168.1.60");
          TcpIpConfSetPort(tcp, 102);
          port->SetTcpIp(tcp);
          port->InterfaceName = "eth0";
          port->ComtradeCollect = 1;
          port->ComtradeFolder = "ied1";
          Device* device = Config.InsertDevicesSilent(nullptr, false, -1, 1);
          device->PortIndex = Config.GetPrtCount() - 1;
          device->SetInUse(true);
          device->Get61850Filter().IEDName = "IED_A";
          WriteComtradeList(Config);
          auto server = std::make_unique<TLinuxConf_ComtradeSSH_data>();
          server->Account = "up";
          server->Server = "archive.example";
          server->Folder = "/srv/comtrade";
          Linux.Comtrade().GetSSHList().Add(std::move(server));
        }}}};
}

// --- Time settings
std::map<std::string, TFieldDialog> TimeFieldDialog() {
  return {{"Time",
           {"KXP",
            DialogMaker<TForm_Time_Settings>(),
            {
                {"initialization timeout", "32768",
                 "Time settings: initialization timeout \"32768\" is no whole number in "
                 "0..32767; the device keeps 30"},
                {"timeout", "0",
                 "NTP client: timeout \"0\" is no whole number in 1..9999; the client keeps 7"},
                {"stratum", "101",
                 "NTP server: stratum \"101\" is no whole number in 0..100; the server keeps 10"},
                {"AdvStringGrid_servers:Server", "pool.ntp.org;reboot",
                 "NTP client row 1: Server \"pool.ntp.org;reboot\" is no host name or address; the "
                 "row keeps Server pool.example"},
                {"AdvStringGrid_servers:Server", "127.0.0.1",
                 "NTP client row 2: Server \"127.0.0.1\" is a loopback address; the row keeps "
                 "Server 192.168.1.5",
                 0, 2},
                {"AdvStringGrid_servers:Server", "$(reboot)",
                 "NTP client row 3: Server \"$(reboot)\" is no host name or address; the new row "
                 "is not added",
                 0, -1},
            },
            {},
            // The product has no GPS port: the dialog switches GPS off.
            [](TKXSetupData& Config, TLinuxConf&) {
              Config.GetGeneralConf().DevInitTimeout = 30;
              Config.GetGeneralConf().EnableGPS = 0;
            }}}};
}

// --- Time zones
std::map<std::string, TFieldDialog> TimeZoneFieldDialog() {
  const auto addZone = [](TKXSetupData& Config, TLinuxConf&) {
    Config.GetTimeZones().AddItem("Plant,Site##CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00");
  };
  // The zone editor as the list opens it on the custom zone. A new zone with nothing typed is
  // added, so it has no rows here.
  const auto editor = []() -> std::unique_ptr<QDialog> {
    auto form = std::make_unique<TTimezoneForm>();
    const TTimeZoneList& zones = GetCurrentSetupData_UI()->GetTimeZones();
    form->Load(zones.GetZone(zones.Count() - 1)->GetLines());
    return form;
  };
  // clang-format off
  std::vector<TFieldCase> cases = {
      {"name", "Site#2", "Time zone \"Plant,Site\": name \"Site#2\" holds a \"#\", which the zone list cannot keep; the zone keeps Plant,Site"},
      {"standard name", "U;reboot", "Time zone \"Plant,Site\": standard name \"U;reboot\" is no abbreviation of capital letters A-Z; the zone keeps CET"},
      {"offset", "99", "Time zone \"Plant,Site\": offset \"99\" is no offset [+-]hh[:mm[:ss]] (h 0-23, m and s 0-59); the zone keeps +1"},
      // Each part well typed, the offsets together beyond a day.
      {"offset", "+23:30", "Time zone \"Plant,Site\": rule \"CET+23:30CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00\" is no valid rule; the zone keeps CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00"},
      {"DST name", "cest", "Time zone \"Plant,Site\": DST name \"cest\" is no abbreviation of capital letters A-Z; the zone keeps CEST"},
      {"DST offset", "+1;", "Time zone \"Plant,Site\": DST offset \"+1;\" is no offset [+-]hh[:mm[:ss]] (h 0-23, m and s 0-59); the zone keeps +1"},
      {"DST start", "M13.5.0", "Time zone \"Plant,Site\": DST start \"M13.5.0\" is no date Mm.w.d, Jn or n; the zone keeps M3.5.0"},
      {"DST start time", "25", "Time zone \"Plant,Site\": DST start time \"25\" is no time hh[:mm[:ss]]; the zone keeps 02:00:00"},
      {"DST end", "J0", "Time zone \"Plant,Site\": DST end \"J0\" is no date Mm.w.d, Jn or n; the zone keeps M10.5.0"},
      {"DST end time", "3:60", "Time zone \"Plant,Site\": DST end time \"3:60\" is no time hh[:mm[:ss]]; the zone keeps 03:00:00"},
      {"rule", "U;reboot99", "Time zone \"Plant,Site\": rule \"U;reboot99\" is no valid rule; the zone keeps CET+1CEST+1,M3.5.0/02:00:00,M10.5.0/03:00:00"},
  };
  // clang-format on
  return {
      {"Time Zones",
       {"KXP",
        DialogMaker<TForm_TZList>(),
        {},
        {{"unguarded grid AdvStringGrid_TZList",
          "no cell takes typing: a zone is edited in the zone editor (the \"Time Zone\" rows)"}},
        addZone}},
      {"Time Zone",
       {"KXP",
        editor,
        cases,
        {{"unguarded QComboBox ComboBox_name", "hidden: nothing in the dialog shows it"}},
        addZone}},
  };
}

// --- Static routing
std::map<std::string, TFieldDialog> StaticRoutingFieldDialog() {
  return {
      {"Static Routing",
       {"KXP",
        DialogMaker<TForm_StaticRouting>(),
        {
            {"AdvStringGrid_Gateways:Interface", "eth0;reboot",
             "Gateways row 1: Interface \"eth0;reboot\" is no configured interface; the row "
             "keeps Interface eth0, Gateway 192.168.1.254"},
            {"AdvStringGrid_Gateways:Interface", "eth7",
             "Gateways row 2: Interface \"eth7\" is no configured interface; the new row is "
             "not added",
             0, -1},
            {"AdvStringGrid_Gateways:Gateway", "300.1.1.1",
             "Gateways row 1: Gateway \"300.1.1.1\" is no IPv4 address; the "
             "row keeps Interface eth0, Gateway 192.168.1.254"},
            {"AdvStringGrid_Gateways:Gateway", "192.168.1.254,10.0.0.1",
             "Gateways row 1: Gateway \"192.168.1.254,10.0.0.1\" holds \"10.0.0.1\", no host of "
             "eth0's network 192.168.1.10/24"},
            {"AdvStringGrid_Gateways:Gateway", "192.168.1.1;reboot",
             "Gateways row 2: Gateway \"192.168.1.1;reboot\" is no IPv4 address; the new row is "
             "not added",
             0, -1},
            {"AdvStringGrid_StaticRoutes:Gateway", "10.0.0.1",
             "Static routes row 1: Gateway \"10.0.0.1\" lies in no enabled interface's "
             "network; the row keeps Gateway 192.168.1.254, Subnet 10.9.0.0/16"},
            {"AdvStringGrid_StaticRoutes:Gateway", "192.168.1.254;reboot",
             "Static routes row 1: Gateway \"192.168.1.254;reboot\" is no IPv4 address"},
            {"AdvStringGrid_StaticRoutes:Gateway", "$(reboot)",
             "Static routes row 2: Gateway \"$(reboot)\" is no IPv4 address; the new row is not "
             "added",
             0, -1},
            {"AdvStringGrid_StaticRoutes:Subnet", "10.9.0.0/16;reboot",
             "Static routes row 1: Subnet \"10.9.0.0/16;reboot\" is no list of networks "
             "(address/prefix); the row keeps Gateway 192.168.1.254, Subnet 10.9.0.0/16"},
            {"AdvStringGrid_StaticRoutes:Subnet", "10.1.2.3/16",
             "Static routes row 2: Subnet \"10.1.2.3/16\" is no list of networks "
             "(address/prefix); the new row is not added",
             0, -1},
        }}}};
}

// --- TCP/IP
std::map<std::string, TFieldDialog> TcpIpFieldDialog() {
  auto fill = [](TKXSetupData& Config, TLinuxConf& Linux) {
    TLinuxConf_Network1& net = Linux.Network();
    // The dialog takes the gateway of an older setup from the general settings.
    Config.GetGeneralConf().SetGatewayAddress("192.168.1.254");
    net.DefaultGateway = "192.168.1.254";
    net.NameServers = {"192.168.1.3"};
    net.NAT11 = {"192.168.1.20=203.0.113.5"};
    Linux.NATEnabled = true;
    net.ManagementInterfaces = {"eth0", "eth0.5"};
    net.ManagementAccess = {"eth0=192.168.1.0/24", "eth0.5=10.5.0.0/16"};
    TLinuxConf_Network_ethX& eth0 = *net.Ethernet.GetItem(0);
    eth0.Gateway = "192.168.1.253";
    // A virtual interface's host address: its prefix length of 32 loads and saves as it is.
    net.Virtual.GetItem(0)->PrefixLength = 32;
    eth0.DHCPRanges = {"dhcp-range=eth0,192.168.1.100,192.168.1.150,12h",
                       "dhcp-range=eth0.5,10.5.0.10,10.5.0.20,12h"};
  };
  // Fields of the same name, in the dialog's order: "IP address" and "mask" of virtual0, br0,
  // eth2, eth1, eth0, eth0:1, eth0.5; "gateway" of br0, eth2, eth1, eth0; "id" of serial0,
  // virtual0; "start" and "end" of eth0, eth0.5; the management pairs 1 and 2.
  // clang-format off
  std::vector<TFieldCase> cases = {
      {"WAN interfaces", "eth0,e;x",
       "Global: WAN interfaces \"eth0,e;x\" holds \"e;x\", which is no interface name; the "
       "setting keeps eth0"},
      {"host name", "gw;reboot",
       "Global: host name \"gw;reboot\" is no valid host name (a...z, 0...9, hyphen); the "
       "setting keeps gateway"},
      {"default gateway", "192.168.1.300",
       "Global: default gateway \"192.168.1.300\" is no IPv4 address; the setting keeps "
       "192.168.1.254"},
      {"domain", "plant;reboot",
       "Global: domain \"plant;reboot\" is no valid domain name; the setting keeps lan"},
      {"max lease count", "32001",
       "Global: max lease count \"32001\" is no whole number in 0..32000; the setting keeps 150"},
      {"StaticHostsGrid:IP", "10.0.0.300",
       "Static host row 1: IP \"10.0.0.300\" is no IPv4 address; the row keeps IP 192.168.1.1, "
       "Name gateway"},
      {"StaticHostsGrid:Name", "",
       "Static host row 1: Name \"\" is empty; the row keeps IP 192.168.1.1, Name gateway"},
      {"StaticHostsGrid:Name", "hist hist_2",
       "Static host row 2: Name \"hist hist_2\" holds \"hist_2\", which is no valid host name; "
       "the row keeps IP 10.0.0.7, Name hist hist.plant.local", 0, 2},
      {"StaticHostsGrid:IP", "10.0.0.8",
       "Static host row 3: Name \"\" is empty; the new row is not added", 0, -1},
      {"StaticHostsGrid:Name", "hmi;reboot",
       "Static host row 3: Name \"hmi;reboot\" is no valid host name; the new row is not added",
       0, -1},
      {"NameServersGrid:IP", "300.1.1.1",
       "Name server row 1: IP \"300.1.1.1\" is no IPv4 address; the row keeps IP 192.168.1.3"},
      {"NameServersGrid:IP", "1.1.1",
       "Name server row 2: IP \"1.1.1\" is no IPv4 address; the new row is not added", 0, -1},
      {"AdvStringGrid_Routes:LAN IP", "172.16.0.9",
       "1:1 NAT row 1: LAN IP \"172.16.0.9\" is no host of an interface's network; the row keeps "
       "LAN IP 192.168.1.20, WAN IP 203.0.113.5"},
      {"AdvStringGrid_Routes:WAN IP", "203.0.113.5;reboot",
       "1:1 NAT row 1: WAN IP \"203.0.113.5;reboot\" is no list of addresses or of networks"},
      {"AdvStringGrid_Routes:LAN IP", "10.0.0.0/8",
       "1:1 NAT row 2: LAN IP \"10.0.0.0/8\" lies in no interface's network; the new row is not "
       "added", 0, -1},
      {"AdvStringGrid_Routes:WAN IP", "1.2.3.4,5.6.7.0/24",
       "1:1 NAT row 2: WAN IP \"1.2.3.4,5.6.7.0/24\" is no list of addresses or of networks; the "
       "new row is not added", 0, -1},
      {"management interface", "eth0;x",
       "Firewall: management interface \"eth0;x\" is no interface name; the management pair "
       "keeps eth0 192.168.1.0/24"},
      {"management IP", "10.0.0.0/8 -j ACCEPT",
       "Firewall: management IP \"10.0.0.0/8 -j ACCEPT\" is no list of addresses and networks; "
       "the management pair keeps eth0 192.168.1.0/24"},
      {"management IP", "10.5.0.0/33",
       "Firewall: management IP \"10.5.0.0/33\" is no list of addresses and networks; the "
       "management pair keeps eth0.5 10.5.0.0/16", 1},
      {"IP address", "300.1.1.1",
       "eth0: IP address \"300.1.1.1\" is no IPv4 address; eth0 keeps 192.168.1.10", 4},
      {"IP address", "10.1.1",
       "eth1: IP address \"10.1.1\" is no IPv4 address; eth1 keeps no IP address", 3},
      {"IP address", "10.0.0.1/40",
       "br0: IP address \"10.0.0.1/40\" is no IPv4 address; br0 keeps no IP address", 1},
      {"IP address", "192.168.2.300",
       "eth0:1: IP address \"192.168.2.300\" is no IPv4 address; eth0:1 keeps 192.168.2.10", 5},
      {"IP address", "", "eth0.5: IP address \"\" is empty; eth0.5 keeps 10.5.0.1", 6},
      {"IP address", "x", "virtual0: IP address \"x\" is no IPv4 address; virtual0 keeps 10.6.0.1"},
      {"mask", "40", "eth0: mask \"40\" is no prefix length 1..31 or netmask; eth0 keeps 24", 4},
      {"mask", "32", "eth0: mask \"32\" is no prefix length 1..31 or netmask; eth0 keeps 24", 4},
      {"mask", "33", "eth2: mask \"33\" is no prefix length 1..31 or netmask; eth2 keeps 24", 2},
      {"mask", "255.0.255.0",
       "eth0:1: mask \"255.0.255.0\" is no prefix length 1..31 or netmask; eth0:1 keeps 24", 5},
      {"mask", "255.255.255.255",
       "eth0:1: mask \"255.255.255.255\" is no prefix length 1..31 or netmask; eth0:1 keeps 24",
       5},
      {"mask", "x", "eth0.5: mask \"x\" is no prefix length 1..31 or netmask; eth0.5 keeps 16", 6},
      {"mask", "0", "virtual0: mask \"0\" is no prefix length 1..32 or netmask; virtual0 keeps 32"},
      {"mask", "33", "virtual0: mask \"33\" is no prefix length 1..32 or netmask; virtual0 keeps 32"},
      {.Field = "mask", .Bad = "31", .Named = "", .Occurrence = 5, .Saved = "192.168.2.10/31"},
      {.Field = "mask", .Bad = "31", .Named = "", .Saved = "10.6.0.1/31"},
      {"gateway", "192.168.1.2 reboot",
       "eth0: gateway \"192.168.1.2 reboot\" is no IPv4 address; eth0 keeps 192.168.1.253", 3},
      {"gateway", "10.0.0", "br0: gateway \"10.0.0\" is no IPv4 address; br0 keeps no gateway"},
      {"start", "192.168.1.300",
       "DHCP range of eth0: start \"192.168.1.300\" is no IPv4 address; the range keeps "
       "192.168.1.100"},
      {"end", "", "DHCP range of eth0.5: end \"\" is no IPv4 address; the range keeps 10.5.0.20",
       1},
      {"VLAN id", "5000",
       "eth0.5: VLAN id \"5000\" is no whole number in 2..4094; eth0.5 keeps 5"},
      {"VLAN id", "1", "eth0.5: VLAN id \"1\" is no whole number in 2..4094; eth0.5 keeps 5"},
      {"members", "eth1,eth2;reboot",
       "br0: members \"eth1,eth2;reboot\" holds \"eth2;reboot\", which is no interface name; br0 "
       "keeps eth1,eth2"},
      {"STP forward delay", "32768",
       "br0: STP forward delay \"32768\" is no whole number in 0..32767; br0 keeps 15"},
      {"STP hello time", "2x", "br0: STP hello time \"2x\" is no whole number in 0..32767"},
      {"STP max message age", "-1", "br0: STP max message age \"-1\" is no whole number in"},
      {"id", "4096", "serial0: id \"4096\" is no whole number in 0..4095; serial0 keeps 0"},
      {"id", "x", "virtual0: id \"x\" is no whole number in 0..4095; virtual0 keeps 0", 1},
      {"local ip", "192.168.1.300",
       "serial0: local ip \"192.168.1.300\" is no IPv4 address; serial0 keeps 192.168.1.2"},
      {"remote ip", "", "serial0: remote ip \"\" is empty; serial0 keeps 192.168.1.1"},
      {"port", "x", "serial0: port \"x\" is no whole number in 1..256; serial0 keeps 5"},
      {"baud rate", "fast",
       "serial0: baud rate \"fast\" is no whole number in 1..4000000; serial0 keeps 9600"},
      {"MRU", "127", "serial0: MRU \"127\" is no whole number in 128..16384; serial0 keeps 200"},
      {"MTU", "16385",
       "serial0: MTU \"16385\" is no whole number in 128..16384; serial0 keeps 200"},
  };
  // clang-format on
  return {{"TCP/IP", {"KXH", DialogMaker<TNetworkSettingsForm>(), std::move(cases), {}, fill}}};
}

std::map<std::string, TFieldDialog> FieldDialogs() {
  std::map<std::string, TFieldDialog> dialogs;
  for (auto part : {IPsecFieldDialog, L2tpFieldDialog, VpnFieldDialog, ModemFieldDialog,
                    SnmpFieldDialog, ComtradeFieldDialog, TimeFieldDialog, TimeZoneFieldDialog,
                    StaticRoutingFieldDialog, TcpIpFieldDialog})
    dialogs.merge(part());
  return dialogs;
}

// OK with nothing typed rewrites every device file as it was and asks nothing.
// A button that adds an item never stands as a dialog's default button: Enter in a box does not
// add, and the button does not look like the one Enter presses.
TEST_F(EveryDialogTest, NoAddButtonStandsAsTheDefault) {
  for (auto& entry : DialogCases()) {
    SCOPED_TRACE(entry.first);
    FillEverything(entry.second.Product);
    std::unique_ptr<QDialog> dialog = entry.second.Make();
    Run(*dialog, [&] {
      for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (!button->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Add"))) continue;
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
      }
      dialog->reject();
    });
  }
}

TEST_F(EveryDialogTest, OkWithNothingTypedChangesNoFile) {
  for (const auto& entry : FieldDialogs()) {
    SCOPED_TRACE(entry.first);
    const TFieldDialog& d = entry.second;
    FillFor(d);
    const std::vector<std::string> before = DialogState(Config, *Linux);
    std::unique_ptr<QDialog> dialog = d.Make();
    TModalAnswer asked;
    asked.Arm(QMessageBox::Yes);
    Run(*dialog, [&] {
      dialog->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_FALSE(asked.Seen) << asked.Text.toStdString();
    EXPECT_EQ(StateChanges(before, DialogState(Config, *Linux)), "");
    EXPECT_FALSE(Config.IsModified());
  }
}

// Each field a user can type into takes a bad value; OK names it and, answered No, stays open
// with what was typed; answered Yes, it saves everything else and every device file stays byte
// for byte what it was: the field kept its saved value and its item lost nothing.
TEST_F(EveryDialogTest, EveryFieldTypedBadKeepsItsSavedValueAndRemovesNothing) {
  for (const auto& entry : FieldDialogs()) {
    SCOPED_TRACE(entry.first);
    const TFieldDialog& d = entry.second;
    // Every field of the dialog has a case or a reason.
    FillFor(d);
    {
      std::unique_ptr<QDialog> dialog = d.Make();
      std::set<std::string> missing;
      Run(*dialog, [&] {
        for (const auto& field : TypedFields(*dialog)) {
          const std::string& key = field.first;
          const bool cased = std::any_of(d.Cases.begin(), d.Cases.end(),
                                         [&](const TFieldCase& c) { return c.Field == key; });
          if (!cased && d.Unreached.count(key) == 0) missing.insert(key);
        }
        dialog->reject();
      });
      EXPECT_TRUE(missing.empty()) << "fields without a case: " << testing::PrintToString(missing);
    }
    for (const TFieldCase& c : d.Cases) {
      SCOPED_TRACE(c.Field + " \"" + c.Bad + "\"");
      FillFor(d);
      const std::vector<std::string> before = DialogState(Config, *Linux);
      std::unique_ptr<QDialog> dialog = d.Make();
      TModalAnswer no;
      TModalAnswer yes;
      std::string shownAfterNo;
      Run(*dialog, [&] {
        std::vector<QWidget*> found;
        for (const auto& [key, widget] : TypedFields(*dialog)) {
          if (key == c.Field) found.push_back(widget);
        }
        if (static_cast<int>(found.size()) <= c.Occurrence) {
          ADD_FAILURE() << "no such field";
          dialog->reject();
          return;
        }
        TypeBadValue(found[static_cast<size_t>(c.Occurrence)], c);
        if (c.Saved != nullptr) {
          no.Arm(QMessageBox::No);
          dialog->accept();
          EXPECT_FALSE(dialog->isVisible()) << "OK did not take it";
          if (dialog->isVisible()) dialog->reject();
          return;
        }
        no.Arm(QMessageBox::No);
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible()) << "No closed the dialog";
        yes.Arm(QMessageBox::Yes);
        dialog->accept();
        if (dialog->isVisible()) dialog->reject();
      });
      const std::string changes = StateChanges(before, DialogState(Config, *Linux));
      if (c.Saved != nullptr) {
        EXPECT_FALSE(no.Seen) << no.Text.toStdString();
        bool written = false;
        std::istringstream lines(changes);
        for (std::string line; std::getline(lines, line);)
          written =
              written || (line.rfind("+ ", 0) == 0 && line.find(c.Saved) != std::string::npos);
        EXPECT_TRUE(written) << changes;
        continue;
      }
      EXPECT_NE(no.Text.toStdString().find(c.Named), std::string::npos) << no.Text.toStdString();
      EXPECT_EQ(yes.Text, no.Text);
      EXPECT_EQ(changes, "");
    }
  }
}

// --- Every editable cell of every grid, typed as a keyboard user types -----------------------

// One editable cell: which grid of the dialog (its name and its place among the grids of that
// name), its column and whether it is the first loaded row or the entry row.
struct TCellCase {
  std::string Grid;
  int Occurrence = 0;
  int Col = 0;
  bool EntryRow = false;
  std::string Header;
};

// The grids of Dialog by name, in the dialog's order.
std::vector<TQorGrid*> GridsNamed(QDialog& Dialog, const std::string& Name) {
  std::vector<TQorGrid*> grids;
  for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
    auto* grid = dynamic_cast<TQorGrid*>(widget);
    if (grid != nullptr && grid->objectName().toStdString() == Name) grids.push_back(grid);
  }
  return grids;
}

// Every cell a user can type into: each column of the first loaded row and of a list grid's
// entry row.
std::vector<TCellCase> EditableCells(QDialog& Dialog) {
  std::vector<TCellCase> cells;
  std::map<std::string, int> seen;
  for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
    auto* grid = dynamic_cast<TQorGrid*>(widget);
    if (grid == nullptr) continue;
    const std::string name = grid->objectName().toStdString();
    const int occurrence = seen[name]++;
    const bool list = dynamic_cast<TEditListGrid*>(grid) != nullptr;
    std::vector<std::pair<int, bool>> rows;
    if (grid->RowCount() > grid->FixedRows()) rows.emplace_back(grid->FixedRows(), false);
    if (list && grid->RowCount() - 1 > grid->FixedRows())
      rows.emplace_back(grid->RowCount() - 1, true);
    for (const auto& [row, entry] : rows) {
      for (int col = grid->FixedCols(); col < grid->ColCount(); ++col) {
        if (!grid->CanEditCell(col, row)) continue;
        const std::string header = grid->FixedRows() > 0 ? grid->CellText(col, 0) : std::string();
        cells.push_back({name, occurrence, col, entry, header});
      }
    }
  }
  return cells;
}

// Shows the pages that hold Widget.
void ShowPagesOf(QWidget& Widget) {
  for (QWidget* up = &Widget; up != nullptr; up = up->parentWidget()) {
    if (auto* stack = qobject_cast<QStackedWidget*>(up->parentWidget()))
      stack->setCurrentWidget(up);
  }
}

// Opens the cell's editor with F2 from the cell, replaces its text by keys and leaves it with Tab.
// False when the cell's editor takes no typed text (a choice list).
bool KeyIntoCell(TQorGrid& Grid, int Col, int Row, const QString& Text) {
  ShowPagesOf(Grid);
  Grid.FinishEditing();
  QAbstractItemView* view = Grid.View();
  view->setFocus(Qt::TabFocusReason);
  view->setCurrentIndex(Grid.Model()->index(Row - Grid.FixedRows(), Col - Grid.FixedCols()));
  QTest::keyClick(view, Qt::Key_F2);
  QLineEdit* line = EditorLine(Grid);
  if (line == nullptr) {
    Grid.FinishEditing();
    return false;
  }
  QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(line, Text);
  QTest::keyClick(line, Qt::Key_Tab);
  Grid.FinishEditing();
  return true;
}

// Cells that take any text, each with its reason.
const std::map<std::string, std::string>& FreeTextCells() {
  static const std::map<std::string, std::string> reasons = {
      {"L2TP | AdvStringGrid_Users:Password",
       "a password: any text is one but an empty one or one with a quote, both refused"},
      {"SNMP | AdvStringGrid_TrapSinks:community",
       "a community: any text is one but one with a quote, refused; the line quotes it"},
      {"Comtrade | AdvStringGrid_Provider:Local folder",
       "the port's local folder, a text; the list file quotes it where needed"},
  };
  return reasons;
}

// Each editable cell of each grid of each dialog takes a bad value by keys; OK names it (answered
// No, the dialog stays open), and answered Yes every device file stays as it was: the cell's row
// keeps its saved value and no row is removed or added.
TEST_F(EveryDialogTest, EveryEditableCellTypedBadIsNamedAndKeepsItsRow) {
  const QString bad = QStringLiteral("9x;reboot");
  std::string faults;
  int typed = 0;
  std::set<std::string> free;
  std::set<std::string> kinds;
  for (const auto& entry : FieldDialogs()) {
    const TFieldDialog& d = entry.second;
    FillFor(d);
    std::vector<TCellCase> cells;
    {
      std::unique_ptr<QDialog> dialog = d.Make();
      const QDialog& made = *dialog;
      kinds.insert(typeid(made).name());
      Run(*dialog, [&] {
        cells = EditableCells(*dialog);
        dialog->reject();
      });
    }
    for (const TCellCase& c : cells) {
      const std::string key =
          entry.first + " | " + c.Grid + ":" + c.Header + (c.EntryRow ? " (entry row)" : "");
      SCOPED_TRACE(key);
      FillFor(d);
      const std::vector<std::string> before = DialogState(Config, *Linux);
      std::unique_ptr<QDialog> dialog = d.Make();
      TModalAnswer no;
      TModalAnswer yes;
      bool keyed = false;
      Run(*dialog, [&] {
        std::vector<TQorGrid*> grids = GridsNamed(*dialog, c.Grid);
        if (static_cast<int>(grids.size()) <= c.Occurrence) {
          dialog->reject();
          return;
        }
        TQorGrid& grid = *grids[static_cast<size_t>(c.Occurrence)];
        const int row = c.EntryRow ? grid.RowCount() - 1 : grid.FixedRows();
        keyed = KeyIntoCell(grid, c.Col, row, bad);
        no.Arm(QMessageBox::No);
        dialog->accept();
        if (!dialog->isVisible()) return;
        yes.Arm(QMessageBox::Yes);
        dialog->accept();
        if (dialog->isVisible()) dialog->reject();
      });
      if (!keyed) continue;  // a choice list takes no typed value
      ++typed;
      // An entry row whose other cells are empty is named as the row not added.
      const std::string asked = no.Text.toStdString();
      const bool named =
          asked.find(bad.toStdString()) != std::string::npos ||
          (c.EntryRow && asked.find("the new row is not added") != std::string::npos);
      const std::string changes = StateChanges(before, DialogState(Config, *Linux));
      if (FreeTextCells().count(key) != 0) {
        free.insert(key);
        continue;
      }
      if (!named) faults += key + ": not named (" + no.Text.toStdString() + ")\n";
      if (!changes.empty()) faults += key + ": changed\n" + changes;
    }
  }
  EXPECT_EQ(faults, "");
  EXPECT_GT(typed, 0);
  for (const auto& reason : FreeTextCells())
    EXPECT_EQ(free.count(reason.first), 1U) << "listed, never typed: " << reason.first;

  // Every registered dialog with a cell to type into is among those typed.
  FillEverything("KXH");
  std::vector<std::unique_ptr<TScopedRegistration<TDialogGetter>>> restore;
  for (int i = 0; i < kLinuxDialogCount; ++i) {
    const auto which = static_cast<TLinuxDialog>(i);
    restore.push_back(std::make_unique<TScopedRegistration<TDialogGetter>>(
        [which](TDialogGetter Getter) {
          return RegisterLinuxDialogGetter(which, std::move(Getter));
        },
        nullptr));
  }
  TScopedRegistration<TLinuxConfFrameFactory> factory(&RegisterLinuxConfFrameFactory, nullptr);
  RegisterLinuxUI(
      TLinuxUIContext{[this] { return &Config; }, []() -> TLinuxConfFrame* { return nullptr; }});
  int withCells = 0;
  for (int i = 0; i < kLinuxDialogCount; ++i) {
    QDialog* dialog = GetLinuxDialog(static_cast<TLinuxDialog>(i));
    ASSERT_NE(dialog, nullptr) << i;
    bool cells = false;
    Run(*dialog, [&] {
      cells = !EditableCells(*dialog).empty();
      dialog->reject();
    });
    const QDialog& registered = *dialog;
    withCells += cells ? 1 : 0;
    if (cells) {
      EXPECT_EQ(kinds.count(typeid(registered).name()), 1U) << dialog->windowTitle().toStdString();
    }
  }
  EXPECT_GT(withCells, 1);
}

// --- An unchanged OK over a snapshot ---------------------------------------------------------

namespace fs = std::filesystem;

// Every file below Folder by its path below it.
std::map<std::string, std::string> FolderFiles(const fs::path& Folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(Folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), Folder).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// The paths whose bytes differ, or that one side lacks; a changed text's lines.
std::string ChangedFiles(const std::map<std::string, std::string>& Before,
                         const std::map<std::string, std::string>& After) {
  std::string changed;
  for (const auto& [path, bytes] : Before) {
    auto at = After.find(path);
    if (at == After.end()) {
      changed += "- " + path + "\n";
    } else if (at->second != bytes) {
      changed += "~ " + path + "\n";
      if (bytes.find('\0') == std::string::npos)
        changed += StateChanges(Lines(bytes), Lines(at->second));
    }
  }
  for (const auto& entry : After) {
    if (Before.count(entry.first) == 0) changed += "+ " + entry.first + "\n";
  }
  return changed;
}

class SnapshotRoundTripTest : public EveryDialogTest {
 protected:
  SnapshotRoundTripTest() {
    Dir = fs::temp_directory_path() / fmt::format("qor-roundtrip-{}", ::getpid());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  ~SnapshotRoundTripTest() override { fs::remove_all(Dir); }

  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

  void Bind(TConfLoaderSaver& Loader) {
    Loader.SetData(&Config);
    Loader.SetOnMessage(
        [this](TFileFormat*, int Code, const std::string& Text, const std::string&, int&) {
          if (Code == cFormatMsgError) Errors.push_back(Text);
        });
  }
  void Save(const std::string& Name) {
    TConfLoaderSaver saver;
    Bind(saver);
    // Each save stamps its time into the configuration's texts and history.
    const auto fixed = [] {
      std::tm time{};
      time.tm_year = 126;
      time.tm_mday = 1;
      return time;
    };
    saver.CsvFormat().SetNowSource(fixed);
    saver.XmlFormat().Parser().SetNowSource(fixed);
    saver.BinFormat().XmlFormat().Parser().SetNowSource(fixed);
    Config.SaveHistory().LocalTime = fixed;
    int kind = 0;
    ASSERT_TRUE(saver.SaveToFile(Path(Name), kind)) << testing::PrintToString(Errors);
  }
  void Open(const std::string& Name) {
    TConfLoaderSaver loader;
    Bind(loader);
    ASSERT_TRUE(loader.OpenFile(Path(Name), "KXP")) << testing::PrintToString(Errors);
    Linux = GetLinuxConf(Config);
    Linux->LocalTime = [] {
      std::tm time{};
      time.tm_year = 126;
      time.tm_mday = 1;
      return time;
    };
  }
  std::map<std::string, std::string> Unpacked(const std::string& Name) {
    const fs::path folder = Dir / (Name + ".d");
    fs::create_directories(folder);
    TReadError error;
    EXPECT_TRUE(UnpackTarXz(Path(Name), folder.string() + "/", TArchiveLimits{}, error))
        << error.Message;
    return FolderFiles(folder);
  }

  fs::path Dir;
  std::vector<std::string> Errors;
};

// Double-clicks the first row of each grid of Dialog that opens its item's window, and presses
// OK in each window opened with nothing typed; the windows' titles.
std::vector<std::string> OkUnchangedChildren(QDialog& Dialog) {
  std::vector<std::string> opened;
  for (QWidget* widget : Dialog.findChildren<QWidget*>()) {
    auto* grid = dynamic_cast<TQorGrid*>(widget);
    if (grid == nullptr || !grid->OnDblClickCell || grid->RowCount() <= grid->FixedRows()) continue;
    // Polled until the child is the modal one; stopped when the double-click returns.
    auto armed = std::make_shared<bool>(true);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&Dialog, &opened, armed, poll] {
      if (!*armed) {
        *poll = nullptr;
        return;
      }
      auto* child = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (child == nullptr || child == &Dialog) {
        QTimer::singleShot(5, *poll);
        return;
      }
      opened.push_back(child->windowTitle().toStdString());
      child->accept();
      if (child->isVisible()) child->reject();
      *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
    grid->OnDblClickCell(grid->FixedRows(), grid->FixedCols());
    *armed = false;
  }
  return opened;
}

// Every dialog the program registers, opened over a snapshot with every setting filled in and
// OK with nothing typed (and OK with nothing typed in each window its grids' rows open): the
// configuration is not marked modified, and the snapshot saved again is byte for byte the one saved
// right after the read, also where a regeneration would change it (a value the files held that the
// model does not keep, a correction the zone would compute otherwise, /etc/TZ as the file gave it),
// and its device files are what was read.
TEST_F(SnapshotRoundTripTest, AnUnchangedOkOfEveryDialogWritesEveryFileAsItWasRead) {
  FillEverything("KXH");
  for (const auto& entry : FieldDialogs()) {
    if (entry.second.Fill) entry.second.Fill(Config, *Linux);
  }
  Config.GetGeneralConf().SetSetupVer(4);
  Linux->GetFirewallScript()->SetMode(TLinuxConfFile::kModeAutomatic);
  Linux->NTP().ServerLines.push_back("server pool;reboot iburst");
  Net().ManagementInterfaces = {"eth0"};
  Net().ManagementAccess = {"eth0=192.168.1.0/24;reboot"};
  TTimeZoneList& zones = Config.GetTimeZones();
  zones.SetLocalItem("Berlin##CET+1CEST+1,M3.5.0,M10.5.0");
  Config.GetGeneralConf().TimeZoneCorr = 2;
  Config.GetGeneralConf().DaySavNotInUse = 1;
  Linux->GenerateAll();
  Save("read.tar.xz");
  const std::map<std::string, std::string> read = Unpacked("read.tar.xz");
  auto holds = [&read](const std::string& Path, const std::string& Line) {
    auto at = read.find(Path);
    return at != read.end() && at->second.find(Line) != std::string::npos;
  };
  ASSERT_TRUE(holds("etc/ntp.conf", "# NTP line left out: invalid value"));
  ASSERT_TRUE(holds("etc/init.d/S39iptables", "left out: invalid value"));
  Open("read.tar.xz");
  Save("again.tar.xz");
  const std::map<std::string, std::string> again = Unpacked("again.tar.xz");
  // The device files as read; the configuration's texts carry the read's history.
  std::map<std::string, std::string> devices = read;
  for (const char* stamped : {"Qor/md5sum.txt", "Qor/setup.csv", "usr/local/etc/sorvo/setup.xml",
                              "usr/local/etc/sorvo/kxSetup.bin"})
    devices.erase(stamped);
  std::map<std::string, std::string> devicesAgain = again;
  for (const auto& entry : again) {
    if (read.count(entry.first) != 0 && devices.count(entry.first) == 0)
      devicesAgain.erase(entry.first);
  }
  ASSERT_EQ(ChangedFiles(devices, devicesAgain), "");

  auto getter = [](TLinuxDialog Which) {
    return [Which](TDialogGetter Getter) {
      return RegisterLinuxDialogGetter(Which, std::move(Getter));
    };
  };
  std::vector<std::unique_ptr<TScopedRegistration<TDialogGetter>>> restore;
  for (int i = 0; i < kLinuxDialogCount; ++i) {
    restore.push_back(std::make_unique<TScopedRegistration<TDialogGetter>>(
        getter(static_cast<TLinuxDialog>(i)), nullptr));
  }
  TScopedRegistration<TLinuxConfFrameFactory> factory(&RegisterLinuxConfFrameFactory, nullptr);
  RegisterLinuxUI(
      TLinuxUIContext{[this] { return &Config; }, []() -> TLinuxConfFrame* { return nullptr; }});

  for (int i = 0; i < kLinuxDialogCount; ++i) {
    Open("read.tar.xz");
    QDialog* dialog = GetLinuxDialog(static_cast<TLinuxDialog>(i));
    ASSERT_NE(dialog, nullptr) << i;
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    ASSERT_FALSE(Config.IsModified());
    TModalAnswer asked;
    asked.Arm(QMessageBox::Yes);
    std::vector<std::string> children;
    const int result = Run(*dialog, [&] {
      children = OkUnchangedChildren(*dialog);
      dialog->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(asked.Seen) << asked.Text.toStdString();
    // Nothing to save: the configuration is not marked, by the dialog nor by a child's OK.
    EXPECT_FALSE(Config.IsModified()) << testing::PrintToString(children);
    EXPECT_EQ(Config.GetGeneralConf().TimeZoneCorr, 2);
    EXPECT_EQ(Config.GetGeneralConf().DaySavNotInUse, 1);
    const std::string name = fmt::format("after{}.tar.xz", i);
    Save(name);
    EXPECT_EQ(ChangedFiles(again, Unpacked(name)), "");
  }
}

}  // namespace
}  // namespace qor::test
