/*
 * These tests drive the status widgets through their public calls and compare what they show:
 * text, markup, colours, sizes and visibility. The plain tests build a table or frame on their
 * own, StatusFrame connects one to a configuration and a loader, and StatusPages goes through the
 * whole editor, where frames come into being when their tab is opened. Configuration, link or
 * device information is often changed in place, after which a fill call or a second set call makes
 * the frame read it again. Application settings and the device query are shared by the process, so
 * tests that change them put them back or reload them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comm/iec_com.h"
#include "comm/ssh_session.h"
#include "editor/dialogs/status_frames.h"
#include "editor/grids/grid.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/product_view.h"
#include "editor/roads/ssh_road.h"
#include "editor_fixture.h"
#include "formats/bin_format.h"
#include "formats/loader_saver.h"
#include "foundation/device_info.h"
#include "foundation/order_code_help.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor::test {
namespace {

// Gives each row as "name=value" without the padding of the cells, so "Name  " and "  value"
// become "Name=value". Exact padding has to be checked on ShownText itself.
std::vector<std::string> Shown(const TFrame_NVLTable& Table) {
  std::vector<std::string> rows;
  for (int row = 0; row < Table.RowCount(); ++row) {
    rows.push_back(Table.ShownText(0, row).trimmed().toStdString() + "=" +
                   Table.ShownText(1, row).trimmed().toStdString());
  }
  return rows;
}

// Sends the first key combination of the sequence and no release. sendEvent returns after the
// widget has handled the event, so the clipboard and the rows can be checked on the next line.
void PressSequence(QWidget* Target, const QKeySequence& Sequence) {
  const QKeyCombination combination = Sequence[0];
  QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
  QApplication::sendEvent(Target, &press);
}

TEST(NameValueTable, FillsOnceSkipsEmptyValuesAndIsAsHighAsItsRows) {
  TFrame_NVLTable table;
  int changes = 0;
  table.OnChange = [&changes](TFrame_NVLTable*) { ++changes; };
  table.BeginUpdate();
  table.Clear();
  EXPECT_TRUE(table.AddValue("Name", "value"));
  // An empty value is refused with false and leaves no row, which is why four calls give three
  // rows below.
  EXPECT_FALSE(table.AddValue("Empty", ""));
  EXPECT_TRUE(table.AddValue("Tabbed", "1\t2"));
  EXPECT_TRUE(table.AddValue("Red", "<FONT color=\"clRed\"><B>7</B></FONT>"));
  table.EndUpdate();
  // Clear and the AddValue calls all lie between BeginUpdate and EndUpdate, so they are reported
  // as one change.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(table.RowCount(), 3);
  // A row is 18 pixels high and nothing is added for a frame or header: three rows give 54.
  EXPECT_EQ(table.height(), 3 * 18);
  EXPECT_EQ(table.Grid()->RowCount(), 3);
  // Names carry two spaces behind and values two in front. Markup is gone from the shown text, so
  // the red 7 reads as "  7", while a tab inside a value stays.
  EXPECT_EQ(table.ShownText(0, 0).toStdString(), "Name  ");
  EXPECT_EQ(table.ShownText(1, 0).toStdString(), "  value");
  EXPECT_EQ(table.ShownText(1, 1).toStdString(), "  1\t2");
  EXPECT_EQ(table.ShownText(1, 2).toStdString(), "  7");
  EXPECT_EQ(table.Grid()->CellAlignment(0, 0) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(table.Grid()->CellAlignment(1, 0) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  // Only values are taken by a click; nothing is edited.
  EXPECT_FALSE(table.Grid()->AllowCellChange(1, 0, 0, 1));
  EXPECT_TRUE(table.Grid()->AllowCellChange(1, 0, 1, 1));
  EXPECT_FALSE(table.Grid()->CanEditCell(1, 0));

  table.Clear();
  // Outside an update Clear reports at once, which takes the count from 1 to 2.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(table.height(), 0);
}

TEST(NameValueTable, CutCopiesTheWholeTableAndPasteChangesNothing) {
  TFrame_NVLTable table;
  // Values are read as markup, so text that may hold tags has to be escaped first. The tags then
  // come out as letters, on screen and in the clipboard.
  table.AddValue("Host", HtmlEscape("<b>x</b>"));
  table.AddValue("Speed", "9600 bps");
  QWidget* view = table.Grid()->View();
  // Known old text makes sure that a cut which copies nothing cannot pass.
  QApplication::clipboard()->setText(QStringLiteral("stale"));

  // No cell has been selected yet, so the whole table is taken: a tab between the columns, a line
  // break between the rows and none at the end. The cells keep their padding.
  PressSequence(view, QKeySequence::Cut);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "Host  \t  <b>x</b>\nSpeed  \t  9600 bps");
  EXPECT_EQ(table.RowCount(), 2);

  // The text has both an equals sign and a tab, so it would show up as a changed cell or a new row
  // if paste were taken.
  QApplication::clipboard()->setText(QStringLiteral("Z=1\tY"));
  PressSequence(view, QKeySequence::Paste);
  EXPECT_EQ(Shown(table), (std::vector<std::string>{"Host=<b>x</b>", "Speed=9600 bps"}));

  // A click on the second value selects it alone.
  table.Grid()->View()->selectionModel()->setCurrentIndex(table.Grid()->Model()->index(1, 1),
                                                          QItemSelectionModel::ClearAndSelect);
  // With one cell selected the same kind of key press gives that cell alone, again with its two
  // leading spaces.
  PressSequence(view, QKeySequence::Copy);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "  9600 bps");
}

TEST(NameValueTable, AnOrderCodeValueIsDescribedInItsHint) {
  TFrame_NVLTable table;
  table.AddValue("Version", "1.2");
  // The spaces around the name must not keep it from being recognised. The hint belongs to the
  // value cell; the name cell of the same row has none.
  table.AddValue(" Order Code ", "KXP-C1-D");
  EXPECT_TRUE(table.Grid()->CellToolTip(1, 0).isEmpty());
  EXPECT_EQ(QStringToAnsi(table.Grid()->CellToolTip(0, 1)), "");
  const std::string described = DescribeOrderCode("KXP-C1-D");
  // Without a description the comparison below would only match one empty hint with another.
  ASSERT_FALSE(described.empty());
  // The description is plain text and is turned into rich text, which escapes its special
  // characters and lets the tooltip wrap.
  EXPECT_EQ(table.Grid()->CellToolTip(1, 1),
            Qt::convertFromPlainText(AnsiToQString(described), Qt::WhiteSpaceNormal));
}

// ---------------------------------------------------------------------------------------------

class StatusFrame : public ::testing::Test {
 protected:
  // The frame is laid out and shown before it gets settings and loader. Setup goes to the loader
  // but not to the frame, so a test that needs the configuration tables calls SetSetupData itself.
  void SetUp() override {
    Setup.GetProductSettings().SetProductCode("KXF");
    Setup.Clear();
    Frame.resize(1000, 700);
    Frame.show();
    Frame.SetSettings(&AppSettings());
    Frame.SetConfLoaderSaver(&Loader);
    Loader.SetData(&Setup);
  }
  // Takes the configuration away from the loader while both still exist.
  void TearDown() override { Loader.SetData(nullptr); }

  TFrame_NVLTable& Table(const char* Name) {
    auto* table = Frame.findChild<TFrame_NVLTable*>(QString::fromLatin1(Name));
    EXPECT_NE(table, nullptr) << Name;
    return *table;
  }
  QGroupBox* Box(const char* Name) {
    return Frame.findChild<QGroupBox*>(QString::fromLatin1(Name));
  }
  // Appends to the history and leaves earlier saves in place: a call for one and then a call for
  // four make five. All entries share code, version and computer; the user may differ between
  // calls.
  void AddSaves(int Count, const std::string& User = "ann") {
    TSaveOrigin origin{"1.0.0.77", User, "pc1"};
    for (int i = 0; i < Count; ++i) {
      Setup.SaveHistory().AddSaveWithOrigin("KXF", 1, "", nullptr, &origin);
    }
  }

  // Members are destroyed in reverse order: the frame first, then the loader, then the
  // configuration. The frame keeps pointers to the other two, so it has to stay last.
  TKXSetupData Setup;
  TConfLoaderSaver Loader;
  TFrame_Status Frame;
};

TEST_F(StatusFrame, BoxesAreHalfThePanelWideAtMost450AndAlways25PixelsTallerThanTheirTable) {
  Frame.SetSetupData(&Setup);
  // Half of 1000 is 500, which the limit cuts to 450. Half of 600 is 300, and the box comes out
  // ten pixels narrower, at 290.
  for (const auto& [width, expected] : {std::pair{1000, 450}, std::pair{600, 290}}) {
    Frame.resize(width, 700);
    for (const char* name : {"GroupBox_SSH", "GroupBox_COM", "GroupBox_Conf", "GroupBox_bin",
                             "GroupBox_confHistory", "GroupBox_Error"}) {
      QGroupBox* box = Box(name);
      ASSERT_NE(box, nullptr) << name;
      EXPECT_EQ(box->width(), expected) << name;
    }
  }
  TFrame_NVLTable& conf = Table("Frame_NVLTable_Conf");
  const int before = conf.RowCount();
  EXPECT_EQ(Box("GroupBox_Conf")->height(), before * 18 + 25);
  // The row goes straight into the table, without a call to the frame, and the box still has to
  // grow by 18 pixels.
  conf.AddValue("One more", "1");
  EXPECT_EQ(Box("GroupBox_Conf")->height(), (before + 1) * 18 + 25);
}

TEST_F(StatusFrame, TheSshTableListsTheIdentificationInOrderAndShowsItsTextsLiterally) {
  // Information that has not been loaded counts as disconnected: the one row names the host and
  // the update button is off.
  TLinuxDeviceInfo info;
  Frame.SetDeviceInfo(&info, "root@dev");
  EXPECT_EQ(Shown(Table("Frame_NVLTable_SSH")),
            (std::vector<std::string>{"Disconnected=root@dev"}));
  EXPECT_FALSE(Frame.UpdateSshButton()->isEnabled());

  // MAC comes fifth in these lines but second in the table, so the order checked below is the
  // table's own and not that of the input.
  info.LoadFromLines({"hostname=<b>x</b>", "version=2.1", "product_name=Gate", "cpu_board=P700",
                      "MAC=00:11", "product_id=", "uptime=5 min", "ram_total=100", "ram_used=40",
                      "ram_free=60", "QueryDone=1"});
  Frame.SetDeviceInfo(&info, "root@dev");
  const std::vector<std::string> rows = Shown(Table("Frame_NVLTable_SSH"));
  // Stops here if rows are missing, since the checks below index up to rows[7].
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(rows[0], "Connected=root@dev");
  EXPECT_EQ(rows[1], "MAC=00:11");
  EXPECT_EQ(rows[2], "Hostname=<b>x</b>");
  EXPECT_EQ(rows[3], "Version=2.1");
  EXPECT_EQ(rows[4], "Product name=Gate");
  EXPECT_EQ(rows[5], "CPU board=P700");
  // No product id: no row. No order code: the derived one, marked.
  EXPECT_EQ(rows[6], "Order code=" + info.GetProductCode() + " (?)");
  // Lines keeps the markup that ShownText removes. The code itself is escaped, and only the
  // appended mark is red and bold.
  EXPECT_EQ(Table("Frame_NVLTable_SSH").Lines()[6],
            "Order code=" + HtmlEscape(info.GetProductCode()) +
                "<FONT color=\"clRed\"><b> (?)</b></FONT>");
  EXPECT_EQ(rows[7], "Uptime=5 min");
  EXPECT_EQ(rows.back(), "RAM total/used/free=" + info.GetRamText());
  EXPECT_TRUE(Frame.UpdateSshButton()->isEnabled());
}

TEST_F(StatusFrame, AnEmptyConfigurationAndItsImageHeader) {
  Frame.SetSetupData(&Setup);
  ASSERT_FALSE(Box("GroupBox_bin")->isHidden());
  const std::vector<std::string> conf = Shown(Table("Frame_NVLTable_Conf"));
  ASSERT_EQ(conf.size(), 6u);
  EXPECT_EQ(conf[0], "Order code=KXF");
  // The size is a fixed 43 words plus 16 for each port, 10 for each device and 18 for each object
  // of the two object counts. The expected value uses the live counts, so it holds whatever Clear
  // leaves behind.
  EXPECT_EQ(conf[2], "Configuration Size In Words=" +
                         std::to_string(Setup.GetPrtCount() * 16 + Setup.GetDevCount() * 10 +
                                        Setup.GetTotalObjectCount() * 18 +
                                        Setup.GetFrmObjCount() * 18 + 43));
  EXPECT_EQ(conf[3], "Ports, Devices=" + std::to_string(Setup.GetPrtCount()) + "\t" +
                         std::to_string(Setup.GetDevCount()));

  TGeneralConf& gen = Setup.GetGeneralConf();
  // The header is written directly into the configuration the frame already points to. Nothing
  // announces this, so FillConfTables has to be called after each change.
  gen.ImageHeaderBytes = {1, 3};
  gen.ImageHeaderExtraWords[cBINProtocolMaskUpWord] = 5;
  gen.ImageHeaderExtraWords[cBINProtocolMaskDownWord] = 6;
  TFrame_NVLTable& bin = Table("Frame_NVLTable_bin");
  // Zero is shown plain and any other code red, so both branches run on the same table and the
  // second fill has to replace the first.
  for (const int code : {0, 7}) {
    SCOPED_TRACE(code);
    gen.ImageHeaderWords[cBINFirstErrorWord] = static_cast<uint16_t>(code);
    Frame.FillConfTables();
    const std::vector<std::string> rows = Shown(bin);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], "Min..Max Version Supported=1..3");
    EXPECT_EQ(rows[3], "Protcol Mask Up/Down=5 / 6");
    EXPECT_EQ(rows[5], "The Code Of The First Error=" + std::to_string(code));
    EXPECT_EQ(bin.Lines()[5],
              code == 0 ? std::string("The Code Of The First Error=0")
                        : "The Code Of The First Error=<FONT color=\"clRed\"><B>7</B></FONT>");
    // The hint names the error as the device error list does; 7 it does not list.
    std::string name;
    for (const std::string& line : AppSettings().GetDeviceErrorNames()) {
      // The "=" is part of the compared prefix, so code 7 matches "7=..." but not "70=...".
      // Without a match the name stays empty, and so must the hint.
      if (line.starts_with(std::to_string(code) + "=")) name = line.substr(line.find('=') + 1);
    }
    EXPECT_EQ(QStringToAnsi(bin.Grid()->CellToolTip(1, 5)),
              name.empty() ? std::string()
                           : QStringToAnsi(Qt::convertFromPlainText(AnsiToQString(name),
                                                                    Qt::WhiteSpaceNormal)));
  }
}

TEST_F(StatusFrame, HistoryOfOneAndOfFiveSaves) {
  // The user name looks like a tag and has to appear as typed, which shows that the history table
  // escapes it.
  AddSaves(1, "<i>");
  Frame.SetSetupData(&Setup);
  ASSERT_FALSE(Box("GroupBox_confHistory")->isHidden());
  std::vector<std::string> rows = Shown(Table("Frame_NVLTable_CH"));
  // A single save has one "Save time" row in place of the first and last rows that several saves
  // get.
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0], "Save time=" + Setup.SaveHistory().GetLastEntry()->Time);
  EXPECT_EQ(rows.back(), "User @ PC=<i> @ pc1");

  // The first of the five saves belongs to "<i>" and the later ones to "ann". The user row below
  // names "ann", so it describes the last save.
  AddSaves(4);
  // Passing the same configuration again is enough to refill the table with the new saves.
  Frame.SetSetupData(&Setup);
  rows = Shown(Table("Frame_NVLTable_CH"));
  const std::string last = Setup.SaveHistory().GetLastEntry()->Time;
  // clang-format off
  EXPECT_EQ(rows, (std::vector<std::string>{
      "First save=" + Setup.SaveHistory().GetEntry(0)->Time,
      "Last save=" + last + " (5 times)",
      "Order code=KXF",
      "Format=csv",
      "Qor version=77 (?)",
      "User @ PC=ann @ pc1"}));
  // clang-format on
}

TEST_F(StatusFrame, TheLinkTableNamesTheLineAndColoursTheChecksums) {
  Frame.SetSetupData(&Setup);
  TIecCom link;
  TSettings& settings = AppSettings();
  TQorCommunicationIni& c = settings.Communication;
  // Copies the link settings when it is made and writes them back in its destructor, which also
  // runs when an ASSERT leaves the test early. Com has to stay the first member, because the
  // initialisers after it read from it.
  struct TSaved {
    TQorCommunicationIni& Com;
    bool Serial = Com.UseSerial, Network = Com.UseNetwork;
    int32_t Port = Com.PortNumber, Baud = Com.BaudRate, NetPort = Com.NetworkPort,
            Iec = Com.NetworkIEC;
    std::string Ip = Com.NetworkIP;
    ~TSaved() {
      Com.UseSerial = Serial;
      Com.UseNetwork = Network;
      Com.PortNumber = Port;
      Com.BaudRate = Baud;
      Com.NetworkPort = NetPort;
      Com.NetworkIEC = Iec;
      Com.NetworkIP = Ip;
    }
  } saved{c};
  // The serial case comes first: port 3 at 19200 reads "COM3 @19200", and positions are shown as
  // 40 of 100. With no finished read there are no checksums, hence the two dashes.
  settings.Communication.UseSerial = true;
  settings.Communication.UseNetwork = false;
  settings.Communication.PortNumber = 3;
  settings.Communication.BaudRate = 19200;
  link.LinkOnline = true;
  link.Length = 100;
  link.Position = 40;
  link.Rate = 1200;
  Frame.SetIecCom(&link);
  TFrame_NVLTable& com = Table("Frame_NVLTable_COM");
  EXPECT_EQ(Shown(com), (std::vector<std::string>{
                            "Connected=COM3 @19200", "Transferred of Total amount=40 of 100",
                            "Indicated/Calculated CRC=- / -", "Speed=1200 bps"}));
  EXPECT_TRUE(Frame.UpdateBinButton()->isEnabled());

  // UseSerial stays true, so this also shows that the network setting wins when both are on.
  settings.Communication.UseNetwork = true;
  settings.Communication.NetworkIP = "127.0.0.1";
  settings.Communication.NetworkPort = 2404;
  settings.Communication.NetworkIEC = 104;
  // A read that ended well shows both checksums, green when they agree.
  std::vector<uint16_t> image;
  // The loader writes an image and reads the same words back, so the indicated and the calculated
  // checksum have to agree.
  ASSERT_TRUE(Loader.SaveToImage(image, false, 3));
  ASSERT_TRUE(Loader.LoadFromImage(image.data(), image.size()));
  // The frame is not told about changes to the link's fields; FillCom reads them again.
  link.SetReceiving(true);
  link.State = 0;
  Frame.FillCom();
  const std::string crc = std::to_string(Loader.BinFormat().GetCalculatedCRC());
  EXPECT_EQ(Shown(com)[0], "Connected=127.0.0.1:2404 (IEC 104)");
  EXPECT_EQ(com.Lines()[2],
            "Indicated/Calculated CRC=<FONT color=\"clGreen\">" + crc + " / " + crc + "</FONT>");
  // Flipping the lowest bit of the last word makes the two checksums differ. The result of the
  // load is not checked, since the red colour is what counts here.
  image.back() ^= 1;
  Loader.LoadFromImage(image.data(), image.size());
  Frame.FillCom();
  EXPECT_NE(com.Lines()[2].find("\"clRed\""), std::string::npos);

  // When sending there is no received checksum to compare with, so the row changes its name and
  // shows the calculated one alone.
  link.SetSending(true);
  Frame.FillCom();
  EXPECT_EQ(Shown(com)[2],
            "Calculated CRC=" + std::to_string(Loader.BinFormat().GetCalculatedCRC()));
}

// ---------------------------------------------------------------------------------------------

QString LabelText(const QWidget& Frame, const char* Name) {
  auto* label = Frame.findChild<QLabel*>(QStringLiteral("Label_") + QLatin1String(Name));
  return label != nullptr ? label->text() : QStringLiteral("<none>");
}

TEST(KXDStatusFrame, SizesWithoutATransferAndAfterAFailedRead) {
  TKXSetupData setup;
  setup.GetProductSettings().SetProductCode("KXF");
  setup.Clear();
  // Ports, devices and formula objects are removed on top of Clear, which leaves the fixed part of
  // the size, 43 words.
  setup.ClearPorts();
  setup.ClearDevices();
  setup.ClearFormulaObjects();
  TConfLoaderSaver loader;
  TFrame_KXDStatus frame;
  frame.SetLoaderSaver(&loader);
  // Without a link the configuration size is still shown, while the five transfer labels fall back
  // to a dash.
  frame.ShowStatus(nullptr, &setup);
  EXPECT_EQ(LabelText(frame, "ConfSize").toStdString(), "43");
  for (const char* name :
       {"TotalAmount", "Transferred", "IndicatedCRC", "CalculatedCRC", "Speed"}) {
    EXPECT_EQ(LabelText(frame, name).toStdString(), "-") << name;
  }
  TIecCom link;
  link.SetReceiving(true);
  // A state other than 0 ends the read without valid checksums: amounts and speed are still shown,
  // but both checksum labels keep their dash.
  link.State = 1;
  link.Length = 50;
  link.Position = 20;
  link.Rate = 300;
  frame.ShowStatus(&link, &setup);
  EXPECT_EQ(LabelText(frame, "TotalAmount").toStdString(), "50");
  EXPECT_EQ(LabelText(frame, "Transferred").toStdString(), "20");
  EXPECT_EQ(LabelText(frame, "IndicatedCRC").toStdString(), "-");
  EXPECT_EQ(LabelText(frame, "CalculatedCRC").toStdString(), "-");
  EXPECT_EQ(LabelText(frame, "Speed").toStdString(), "300 bps");
}

TEST(KXDStatusFrame, AFirstErrorIsRedWithItsCaptionAndErrorInformationHides) {
  TKXSetupData setup;
  TFrame_KXDStatus frame;
  // Reads the text colour from the label's palette, which is where the frame marks an error; the
  // named label has to exist.
  auto colour = [&frame](const char* Name) {
    return frame.findChild<QLabel*>(QString::fromLatin1(Name))
        ->palette()
        .color(QPalette::WindowText);
  };
  // The error comes first and zero second, on the same frame, so the test also shows that red is
  // taken back to black.
  for (const int code : {7, 0}) {
    setup.GetGeneralConf().ImageHeaderWords[cBINFirstErrorWord] = static_cast<uint16_t>(code);
    frame.ShowStatus(nullptr, &setup);
    const QColor expected = code != 0 ? QColor(Qt::red) : QColor(Qt::black);
    EXPECT_EQ(colour("Label_FirstError"), expected);
    EXPECT_EQ(colour("Caption_FirstError"), expected);
  }
  // The frame is never shown here, so isVisible would be false for its children in any case.
  // isHidden tells whether the child itself was hidden.
  EXPECT_TRUE(frame.findChild<QLabel*>(QStringLiteral("Caption_Iec61850"))->isHidden());
  EXPECT_EQ(
      frame.findChild<QLabel*>(QStringLiteral("Caption_ProtocolMaskUp"))->text().toStdString(),
      "Protcol Mask Up");
  frame.SetErrorInfoVisible(false);
  for (const char* name : {"LabelErrorInformation", "BevelErrorInformation", "MemoErrorInformation",
                           "ButtonErrorInfoUpdate"}) {
    EXPECT_TRUE(frame.findChild<QWidget*>(QString::fromLatin1(name))->isHidden()) << name;
  }
  frame.SetErrorInfoVisible(true);
  EXPECT_FALSE(frame.findChild<QWidget*>(QStringLiteral("MemoErrorInformation"))->isHidden());
}

// ---------------------------------------------------------------------------------------------

class StatusPages : public EditorTest {
 protected:
  QTabWidget* Pages() const { return Editor->findChild<QTabWidget*>(QStringLiteral("confPages")); }
  QWidget* Page(const char* Name) const {
    return Editor->findChild<QWidget*>(QString::fromLatin1(Name));
  }
  // A widget that is not a page of the tab control has index -1, which Qt reports as not visible,
  // so a missing page reads as a hidden tab.
  bool TabShown(const char* Name) const {
    return Pages()->isTabVisible(Pages()->indexOf(Page(Name)));
  }
};

TEST_F(StatusPages, TheIecStatusFollowsTheConfigurationAndShowsErrorInformationByProduct) {
  ShowFor("KXD");
  ASSERT_TRUE(TabShown("statusInfoPage"));
  // Made when its page first shows, inside the page, with what it would have shown from start.
  EXPECT_EQ(Editor->findChild<TFrame_KXDStatus*>(QStringLiteral("Frame_KXDStatus1")), nullptr);
  // Opening the tab is what creates the frame; the search just before found none.
  Pages()->setCurrentWidget(Page("statusInfoPage"));
  auto* frame = Editor->findChild<TFrame_KXDStatus*>(QStringLiteral("Frame_KXDStatus1"));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(Page("statusInfoPage")->isAncestorOf(frame));
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(LabelText(*frame, "Devices").toStdString(),
            std::to_string(GetCurrentSetupData()->GetDevCount()));
  // Product type 0 shows no error information.
  EXPECT_FALSE(frame->ErrorInfoVisible());
  EXPECT_TRUE(frame->findChild<QWidget*>(QStringLiteral("ButtonErrorInfoUpdate"))->isHidden());

  TKXSetupData* setup = GetCurrentSetupData();
  // There is no refresh call after the insert: the open frame has to follow the configuration by
  // itself.
  setup->InsertDevices(nullptr, false, -1, 1);
  // The configuration keeps this count in an extra word of its image header, and each unit adds
  // three words to the size. It has to be read after the insert, as the other counts are.
  const int members =
      setup->GetGeneralConf().ImageHeaderExtraWords[TGeneralConf::kFormulaCounterWord];
  const long long size = setup->GetPrtCount() * 16LL + setup->GetDevCount() * 10LL +
                         setup->GetTotalObjectCount() * 18LL + setup->GetFrmObjCount() * 18LL +
                         members * 3LL + 43;
  EXPECT_EQ(LabelText(*frame, "ConfSize").toStdString(), std::to_string(size));
  EXPECT_EQ(LabelText(*frame, "Devices").toStdString(), std::to_string(setup->GetDevCount()));
  // No transfer yet: the link's own figures.
  EXPECT_EQ(LabelText(*frame, "Speed").toStdString(), "0 bps");
  setup->ClearModified();

  // Another product type: the views tell the frame.
  Editor->Session().ProductViews().SelectProduct("KXQ", true);
  EXPECT_TRUE(frame->ErrorInfoVisible());
}

TEST_F(StatusPages, TheSshStatusFrameIsBoundWhenItsPageShowsAndByTheDeviceQuery) {
  ShowFor("KXH");
  // Whether this product has the page depends on its configuration, so a hidden tab skips the test
  // and does not fail it.
  if (!TabShown("TabSheet_Status")) GTEST_SKIP() << "KXH shows no SSH status page";
  // Made when its page first shows, inside the page.
  EXPECT_EQ(Editor->findChild<TFrame_Status*>(QStringLiteral("Frame_Status1")), nullptr);
  Pages()->setCurrentWidget(Page("TabSheet_Status"));
  auto* frame = Editor->findChild<TFrame_Status*>(QStringLiteral("Frame_Status1"));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(Page("TabSheet_Status")->isAncestorOf(frame));
  EXPECT_TRUE(frame->isVisible());
  auto* conf = frame->findChild<TFrame_NVLTable*>(QStringLiteral("Frame_NVLTable_Conf"));
  // The table must have a row before the next check reads the first one.
  ASSERT_GT(conf->RowCount(), 0);
  EXPECT_EQ(conf->ShownText(1, 0).trimmed().toStdString(), "KXH");

  // The device query's start gives the frame the session's device information.
  TXDevQuery& query = TSSHCom::Instance().Query();
  // The session's query object is filled by hand and its start callback is called directly, so no
  // connection is needed. The information has to be loaded before the callback, which makes the
  // frame show it.
  query.Info().LoadFromLines({"hostname=gate1", "QueryDone=1"});
  query.OnQueryStart(&query);
  // The first row names the session's "user@host", when it has one.
  auto* ssh = frame->findChild<TFrame_NVLTable*>(QStringLiteral("Frame_NVLTable_SSH"));
  std::vector<std::string> expected{"Hostname=gate1"};
  const std::string userAtHost = TSSHCom::Instance().Query().ConnectionText();
  // The connection row goes in front only when the session has a text for it; otherwise the host
  // name is the first row expected.
  if (!userAtHost.empty()) expected.insert(expected.begin(), "Connected=" + userAtHost);
  const std::vector<std::string> rows = Shown(*ssh);
  // Guards the range below, which would run past the end of a shorter table. Only the leading rows
  // are compared; further rows may follow.
  ASSERT_GE(rows.size(), expected.size());
  EXPECT_EQ(
      std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(expected.size())),
      expected);
  // The query object belongs to a singleton that outlives the test, so its information is loaded
  // again with no lines.
  query.Info().LoadFromLines({});

  // The form and the frames in it are destroyed here, after the last use of frame, conf and ssh.
  // Editor would point to a deleted form, so it is set to null straight away.
  DestroyMainform_kxd();
  Editor = nullptr;
}

}  // namespace
}  // namespace qor::test
