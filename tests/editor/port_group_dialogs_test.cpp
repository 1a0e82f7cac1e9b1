/*
 * Runs the dialogs that group ports and choose forbidden ports, and checks the range text they
 * give back. The dialogs are modal, so a test first queues the user's actions with WhenGroupModal
 * and then makes the call that opens the dialog; the actions run inside that call and must close
 * the window for it to return. Accepting writes the result into the caller's list, while
 * cancelling leaves it alone. Inside the actions, Tick, Ticked and Enabled work on a group's check
 * list, and the test access classes reach its private widgets.
 */
#include "editor/dialogs/port_group_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/port_group_frames.h"
#include "editor/grids/grid_binder.h"
#include "editor/roads/editing_road.h"
#include "editor_fixture.h"
#include "foundation/constants.h"
#include "foundation/integer_range.h"
#include "model/device.h"
#include "model/general_settings.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"
#include "stand_in_document.h"
#include "test_access.h"
#include "whole_texts.h"

namespace qor::test {
namespace {

// Plays the user once the next modal dialog is up. Act must end the dialog.
void WhenGroupModal(std::function<void(QDialog&)> Act) {
  // A zero timer fires once an event loop runs, which here is the one inside the dialog's exec. If
  // no modal window is up yet the function queues itself again. Act is copied into the timer, but
  // what Act captures by reference must outlive the call that opens the dialog.
  QTimer::singleShot(0, [Act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      WhenGroupModal(Act);
      return;
    }
    Act(*dialog);
  });
}

// The event goes straight to the widget, with no need for focus. A line edit passes Return on to
// its parents, so this also shows whether the key would reach the dialog and end it.
void PressEnter(QWidget* Target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(Target, &press);
}

// A user's tick or untick of a port item.
void Tick(TFrame_prtGroup* Group, int Port, bool On = true) {
  QListWidgetItem* item = Group->ItemOfPort(Port);
  ASSERT_NE(item, nullptr) << Port;
  // setCheckState works on a disabled item as well, so without this check a test could tick a port
  // that a user cannot. The ASSERT macros return from the function, which is why this helper
  // returns void.
  ASSERT_TRUE(item->flags() & Qt::ItemIsEnabled) << "port " << Port << " cannot be ticked";
  item->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

// Gives port numbers, not rows, in the order of the list. PortOfItem makes the translation, so the
// result stays right for lists that do not start at port 1.
std::vector<int> Ticked(const TFrame_prtGroup* Group) {
  std::vector<int> ports;
  for (int i = 0; i < TPortGroupFramesTestAccess::GCheckListBox1(*Group)->count(); ++i) {
    const QListWidgetItem* item = TPortGroupFramesTestAccess::GCheckListBox1(*Group)->item(i);
    if (item->checkState() == Qt::Checked) ports.push_back(TFrame_prtGroup::PortOfItem(item));
  }
  return ports;
}

// Ports a user could change at the moment, ticked or not. For a full group that is its own members
// alone.
std::vector<int> Enabled(const TFrame_prtGroup* Group) {
  std::vector<int> ports;
  for (int i = 0; i < TPortGroupFramesTestAccess::GCheckListBox1(*Group)->count(); ++i) {
    const QListWidgetItem* item = TPortGroupFramesTestAccess::GCheckListBox1(*Group)->item(i);
    if (item->flags() & Qt::ItemIsEnabled) ports.push_back(TFrame_prtGroup::PortOfItem(item));
  }
  return ports;
}

class PortGroupDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    TKXSetupData& setup = *Document.Setup;
    // Three ports with the names line1 to line3. The dialogs list more ports than that, so tests
    // can compare how existing and missing ports are labelled.
    setup.InsertPortsSilent(nullptr, -1, 3);
    for (int i = 0; i < 3; ++i) setup.GetPrt(i)->SetComment("line" + std::to_string(i + 1));
  }

  // Asks for the form on each use instead of keeping a pointer, so the helpers may be called from
  // queued actions as well.
  TForm_prtGrouping& Grouping() { return *Dialogs.GetPrtGroupingForm(); }
  TFrame_prtGroupList& List() {
    return *TPortGroupDialogsTestAccess::Frame_prtGroupList1(Grouping());
  }
  // Index counts from 0 while the title counts from 1: Group(2) is the box named Group 3.
  TFrame_prtGroup* Group(int Index) { return List().GetGroup(Index); }

  TStandInDocument Document;
  // Built from Document, so it must be declared after it: members are constructed in the order of
  // declaration and destroyed in reverse.
  TPortGroupDialogs Dialogs{Document, nullptr};
};

TEST_F(PortGroupDialogs, RedundantConnectionsHoldFourPortsAGroup) {
  // Two ranges are given but three groups appear; the third is empty and comes back as an empty
  // line. Typing into the second group replaces its port 6 altogether, and 18 is dropped as the
  // fifth port.
  TIntegerRangeList groups("1..4\r\n6\r\n");
  bool checked = false;
  WhenGroupModal([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), "Redundant Connections");
    EXPECT_TRUE(TPortGroupDialogsTestAccess::Panel_Add(Grouping())->isVisible());
    // At least three groups, one range a group.
    ASSERT_EQ(List().GroupCount(), 3);
    EXPECT_EQ(TPortGroupFramesTestAccess::GroupBox1(*Group(2))->title(), "Group 3");
    // A full group offers no free port; its own ports stay free to untick.
    EXPECT_EQ(Enabled(Group(0)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(TPortGroupFramesTestAccess::GCheckListBox1(*Group(1))->count(), 32);
    // Five typed ports keep the first four, and Enter does not end the dialog.
    TPortGroupFramesTestAccess::GEdit1(*Group(1))->setText(QStringLiteral("10,12,14,16,18"));
    PressEnter(TPortGroupFramesTestAccess::GEdit1(*Group(1)));
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(TPortGroupFramesTestAccess::GEdit1(*Group(1))->text(), "10,12,14,16");
    EXPECT_EQ(Ticked(Group(1)), (std::vector<int>{10, 12, 14, 16}));
    // Unticking one frees the others again.
    Tick(Group(0), 2, false);
    // With port 2 gone the group holds three of its four ports, so all 32 items can be ticked
    // again.
    EXPECT_EQ(Enabled(Group(0)).size(), 32u);
    checked = true;
    TPortGroupDialogsTestAccess::Button_OK(Grouping())->click();
  });
  EXPECT_TRUE(Dialogs.EditRedundantConnections(groups));
  EXPECT_TRUE(checked);
  // The three lines match the three groups: 1..4 without port 2, the four typed ports, and the
  // empty third group.
  EXPECT_EQ(groups.GetText(), "1,3,4\r\n10,12,14,16\r\n\r\n");
}

TEST_F(PortGroupDialogs, ExclusiveGroupsGiveAPortToTheLastTick) {
  TIntegerRangeList groups("1..3\r\n7\r\n");
  WhenGroupModal([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), "Transparent Connections");
    // Port 3 starts in the first group and moves to the second, leaving 1,2 and 3,7. Typing 7..8
    // into the first then replaces 1,2 and pulls 7 out of the second, so 7,8 and 3 remain.
    Tick(Group(1), 3);
    EXPECT_EQ(Ticked(Group(0)), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ticked(Group(1)), (std::vector<int>{3, 7}));
    // A typed range takes its ports from the other group too.
    TPortGroupFramesTestAccess::GEdit1(*Group(0))->setText(QStringLiteral("7..8"));
    PressEnter(TPortGroupFramesTestAccess::GEdit1(*Group(0)));
    EXPECT_EQ(Ticked(Group(1)), (std::vector<int>{3}));
    TPortGroupDialogsTestAccess::Button_OK(Grouping())->click();
  });
  EXPECT_TRUE(Dialogs.EditTransparentConnections(groups));
  EXPECT_EQ(groups.GetText(), "7,8\r\n3\r\n");
}

TEST_F(PortGroupDialogs, DeleteAtTheMinimumEmptiesAndAddScrollsToTheEnd) {
  TIntegerRangeList groups("1\r\n2\r\n3\r\n4\r\n5\r\n");
  WhenGroupModal([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), "Direct IEC-101 to IEC-104 Translation");
    // Up to three groups side by side; the rest scroll.
    QScrollBar* bar = TPortGroupDialogsTestAccess::ScrollBox1(Grouping())->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // Adding must also move the view: the new box is placed last, and the scroll bar has to stand
    // at its end for the user to see it.
    TPortGroupDialogsTestAccess::Button_Add(Grouping())->click();
    ASSERT_EQ(List().GroupCount(), 6);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(TPortGroupFramesTestAccess::GroupBox1(*Group(5))->title(), "Group 6");
    // Deleting index 1 four times removes 2, 3, 4 and 5, since the following group moves up each
    // time. What remains is the group with port 1 and the empty one added above, now titled Group
    // 2.
    for (int i = 0; i < 4; ++i) TPortGroupFramesTestAccess::Button_Delete(*Group(1))->click();
    ASSERT_EQ(List().GroupCount(), 2);
    EXPECT_EQ(TPortGroupFramesTestAccess::GroupBox1(*Group(1))->title(), "Group 2");
    EXPECT_EQ(Group(1)->Range().GetRangeText(), "");
    // At the minimum the group is only emptied.
    TPortGroupFramesTestAccess::Button_Delete(*Group(0))->click();
    EXPECT_EQ(List().GroupCount(), 2);
    EXPECT_EQ(TPortGroupFramesTestAccess::GEdit1(*Group(0))->text(), "None");
    Tick(Group(1), 9);
    TPortGroupDialogsTestAccess::Button_OK(Grouping())->click();
  });
  EXPECT_TRUE(Dialogs.EditDirectTranslation(groups));
  // The emptied first group keeps its place as a blank line, so port 9 still belongs to the second
  // group.
  EXPECT_EQ(groups.GetText(), "\r\n9\r\n");
}

TEST_F(PortGroupDialogs, RedundantPairsKeepTheFirstTwoRanges) {
  TIntegerRangeList groups("1\r\n2..3\r\n4\r\n5\r\n6\r\n");
  WhenGroupModal([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), "Redundant Connections");
    EXPECT_FALSE(TPortGroupDialogsTestAccess::Panel_Add(Grouping())->isVisible());
    // Five ranges go in and two are taken over; 4, 5 and 6 are gone from the list once OK is
    // pressed. There are neither buttons to add groups nor boxes to type in, so ticking is what
    // remains.
    ASSERT_EQ(List().GroupCount(), 2);
    EXPECT_FALSE(TPortGroupFramesTestAccess::Panel_Edit(*Group(0))->isVisible());
    EXPECT_FALSE(TPortGroupFramesTestAccess::CheckListBox_NoneAll(*Group(0))->isVisible());
    EXPECT_EQ(TPortGroupFramesTestAccess::GCheckListBox1(*Group(0))->count(), 16);
    // The configuration's ports carry their comments; the others their bare number.
    EXPECT_EQ(Group(0)->ItemOfPort(2)->text(), "Port 2 (line2)");
    EXPECT_EQ(Group(0)->ItemOfPort(4)->text(), "Port4");
    TPortGroupDialogsTestAccess::Button_OK(Grouping())->click();
  });
  EXPECT_TRUE(Dialogs.EditRedundantPairs(groups));
  // A run of two ports is written with a comma, so 2..3 comes back as 2,3, whereas a longer run
  // keeps its dots, as in 1..3.
  EXPECT_EQ(groups.GetText(), "1\r\n2,3\r\n");
}

TEST_F(PortGroupDialogs, CancelLeavesTheGroups) {
  TIntegerRangeList groups("1..2\r\n3\r\n");
  WhenGroupModal([&](QDialog&) {
    Tick(Group(1), 5);
    TPortGroupDialogsTestAccess::Button_Cancel(Grouping())->click();
  });
  EXPECT_FALSE(Dialogs.EditTransparentConnections(groups));
  // Port 5 was ticked in the dialog but is not in the list. The text still differs from the input,
  // because 1..2 is written back as 1,2.
  EXPECT_EQ(groups.GetText(), "1,2\r\n3\r\n");
}

TEST(PortGroupFrame, NoneAndAllAreAPair) {
  TFrame_prtGroup group;
  // The range's limits and the items shown are set separately, and Refresh then brings the widgets
  // in step. An empty range starts with None ticked, which is item 0; All is item 1.
  group.Range().SetLimits(1, 10);
  group.SetPortItems(1, 10);
  group.Refresh();
  QListWidget* pair = TPortGroupFramesTestAccess::CheckListBox_NoneAll(group);
  EXPECT_EQ(pair->item(0)->checkState(), Qt::Checked);
  // Ticking one of the pair must untick the other, put All into the text box and tick the ten
  // ports, all from this one change.
  pair->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(pair->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(TPortGroupFramesTestAccess::GEdit1(group)->text(), "All");
  EXPECT_EQ(Ticked(&group).size(), 10u);
  // Unticking "All" ticks "None".
  pair->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(pair->item(0)->checkState(), Qt::Checked);
  EXPECT_TRUE(group.Range().IsEmpty());
  EXPECT_EQ(TPortGroupFramesTestAccess::GEdit1(group)->text(), "None");
  // A first port above the last one describes no ports, so the list is emptied.
  group.SetPortItems(3, 2);
  EXPECT_EQ(TPortGroupFramesTestAccess::GCheckListBox1(group)->count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Forbidden ports

class ForbiddenPortsDialogs : public PortGroupDialogs {
 protected:
  void SetUp() override {
    PortGroupDialogs::SetUp();
    TKXSetupData& setup = *Document.Setup;
    // Port 1 is a master and cannot be forbidden; ports 2 and 3 are not, and they form one
    // redundancy group. That gives the tests a locked item, a linked pair and plain ports from 4
    // on.
    setup.GetPrt(0)->SetProtocol(prIec60870Down);
    setup.GetPrt(1)->SetProtocol(prIec60870Up);
    setup.GetPrt(2)->SetProtocol(prModbusUp);
    setup.GetGeneralConf().PortMirroringGroups().SetText("2..3\r\n");
  }

  TFrame_prtGroup* Frame(QDialog& Dialog) {
    // Also used for the ten-port dialog, which is reached through the same form class. The cast is
    // unchecked, so pass in only a forbidden-ports dialog.
    return TPortGroupDialogsTestAccess::Frame_prtGroup1(static_cast<TForm_ForbPorts&>(Dialog));
  }
};

TEST_F(ForbiddenPortsDialogs, MasterPortsAreStruckOutAndGroupsTickedWhole) {
  TIntegerRangeForbiddenPorts ports(1, 256);
  // Whether the product supports this feature decides the group mark, (r1) or (1), so the expected
  // label is derived from the setup and not fixed.
  const bool ring = Document.Setup->GetProductSettings().IsSupported(3);
  WhenGroupModal([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.objectName(), "Form_ForbPorts");
    EXPECT_EQ(Dialog.windowTitle(), "Forb.ports");
    TFrame_prtGroup* frame = Frame(Dialog);
    EXPECT_EQ(TPortGroupFramesTestAccess::GroupBox1(*frame)->title(), "Select Forbidden Ports");
    EXPECT_FALSE(TPortGroupFramesTestAccess::Button_Delete(*frame)->isVisible());
    EXPECT_EQ(frame->columns(), 2);
    ASSERT_EQ(TPortGroupFramesTestAccess::GCheckListBox1(*frame)->count(), 32);
    EXPECT_EQ(frame->ItemOfPort(1)->text(), "Port 1v");
    EXPECT_EQ(frame->ItemOfPort(2)->text(), ring ? "Port 2 (r1)" : "Port 2 (1)");
    // Beyond the configuration's ports: the bare number, tickable.
    EXPECT_EQ(frame->ItemOfPort(5)->text(), "Port 5");
    EXPECT_EQ(Enabled(frame).size(), 31u);
    EXPECT_FALSE(frame->ItemOfPort(1)->flags() & Qt::ItemIsEnabled);

    auto* delegate = static_cast<TForbPortsItemDelegate*>(
        TPortGroupFramesTestAccess::GCheckListBox1(*frame)->itemDelegate());
    // Model rows count from 0: row 0 is port 1, the master, and row 4 is port 5, which the
    // configuration does not have.
    const QModelIndex master =
        TPortGroupFramesTestAccess::GCheckListBox1(*frame)->model()->index(0, 0);
    const QModelIndex plain =
        TPortGroupFramesTestAccess::GCheckListBox1(*frame)->model()->index(4, 0);
    QStyleOptionViewItem option;
    // The delegate is asked for the style directly, without painting, so font and colour can be
    // compared exactly. Each item gets a fresh option, or the strike-out of the first would carry
    // over.
    delegate->StyleItem(&option, master);
    EXPECT_TRUE(option.font.strikeOut());
    EXPECT_EQ(option.palette.color(QPalette::Text), QColor(Qt::gray));
    QStyleOptionViewItem normal;
    delegate->StyleItem(&normal, plain);
    EXPECT_FALSE(normal.font.strikeOut());
    EXPECT_EQ(normal.palette.color(QPalette::Text), QColor(Qt::black));

    // A redundancy group is forbidden as a whole.
    Tick(frame, 3);
    // Either member stands for the pair: ticking 3 brings 2 along, and unticking 2 takes 3 away.
    // Port 9 belongs to no group and is ticked alone.
    EXPECT_EQ(Ticked(frame), (std::vector<int>{2, 3}));
    Tick(frame, 2, false);
    EXPECT_TRUE(Ticked(frame).empty());
    Tick(frame, 3);
    Tick(frame, 9);
    TPortGroupDialogsTestAccess::Button_OK(static_cast<TForm_ForbPorts&>(Dialog))->click();
  });
  EXPECT_TRUE(Dialogs.EditForbiddenPorts(ports));
  EXPECT_EQ(ports.GetRangeText(), "2,3,9");
}

// Port names with a master mark and a redundancy group ("Port 12v (r2)") show whole in both
// columns at the size the dialog opens with.
TEST_F(ForbiddenPortsDialogs, EveryPortNameShowsWhole) {
  TKXSetupData& setup = *Document.Setup;
  // Adds 29 ports to the fixture's three, so that the 32 items all belong to real ports. Even
  // indexes become masters: index 10 is port 11, which is also in the second group and so gets one
  // of the longest labels.
  setup.InsertPortsSilent(nullptr, -1, 29);
  for (int i = 9; i < 32; ++i)
    setup.GetPrt(i)->SetProtocol(i % 2 == 0 ? prIec60870Down : prIec60870Up);
  setup.GetGeneralConf().PortMirroringGroups().SetText("2..3\r\n10..12\r\n20,22,24,26\r\n");
  TIntegerRangeForbiddenPorts ports(1, 256);
  WhenGroupModal([&](QDialog& Dialog) {
    // Lets pending layout and resize events run first, as item rectangles measured before that
    // would not be those the user sees.
    QApplication::processEvents();
    TCheckListBox* list = TPortGroupFramesTestAccess::GCheckListBox1(*Frame(Dialog));
    const int check = list->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    std::vector<std::string> cut;
    for (int i = 0; i < list->count(); ++i) {
      // Across: the rows below are scrolled to.
      const QRect rect = list->visualItemRect(list->item(i));
      // Counts the part of the item that lies inside the viewport, with both edge pixels included.
      // The text needs its own width plus the check box and 8 pixels of spacing. Cut names are
      // collected, so a failure shows the whole set at once.
      const int shown = std::min(rect.right(), list->viewport()->rect().right()) - rect.left() + 1;
      const int needed = list->fontMetrics().horizontalAdvance(list->item(i)->text()) + check + 8;
      if (shown < needed) cut.push_back(list->item(i)->text().toStdString());
    }
    EXPECT_EQ(cut, std::vector<std::string>{});
    EXPECT_EQ(test::CutTexts(&Dialog), std::vector<std::string>{});
    Dialog.reject();
  });
  EXPECT_FALSE(Dialogs.EditForbiddenPorts(ports));
}

TEST_F(ForbiddenPortsDialogs, OkTakesATypedRangeWithoutEnter) {
  struct Case {
    const char* Start;
    const char* Typed;
    const char* Stored;  // canonical text
  };
  // clang-format off
  const Case cases[] = {
      // Showing and laying out the dialog changes nothing.
      {"2..3", nullptr,   "2,3"},
      {"",     "7,9..10", "7,9,10"},
      // A lone port whose number reads like a port mask stays that port.
      {"4",    "101",     "101"},
      {"1..3", "None",    ""},
      {"5",    "all",     "1..256"},
  };
  // clang-format on
  for (const Case& c : cases) {
    TIntegerRangeForbiddenPorts ports(1, 256);
    ports.SetRangeText(c.Start);
    WhenGroupModal([&](QDialog& Dialog) {
      if (c.Typed != nullptr)
        TPortGroupFramesTestAccess::GEdit1(*Frame(Dialog))->setText(QString::fromLatin1(c.Typed));
      // OK is clicked with the typed text still unconfirmed, so the form has to read the box
      // itself. For the input all the result is 1..256, the limits of the range, even though the
      // list shows just 32 ports.
      TPortGroupDialogsTestAccess::Button_OK(static_cast<TForm_ForbPorts&>(Dialog))->click();
    });
    EXPECT_TRUE(Dialogs.EditForbiddenPorts(ports)) << c.Start;
    EXPECT_EQ(ports.GetRangeText(), c.Stored) << c.Start;
  }
}

TEST_F(ForbiddenPortsDialogs, TenPortDialogStoresAllOrTheOtherNine) {
  TKXSetupData& setup = *Document.Setup;
  setup.InsertDevicesSilent(nullptr, false, -1, 1);
  // The object's own port set is edited from here on, and the three dialogs build on each other:
  // all ten, then nine, then a cancelled change.
  Objekt& object = *setup.InsertObjectsSilent(0, nullptr, -1, 1);
  WhenGroupModal([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.objectName(), "Form_ForbPorts10");
    TFrame_prtGroup* frame = Frame(Dialog);
    EXPECT_FALSE(TPortGroupFramesTestAccess::Panel_Edit(*frame)->isVisible());
    EXPECT_EQ(frame->columns(), 1);
    EXPECT_EQ(TPortGroupFramesTestAccess::CheckListBox_NoneAll(*frame)->Columns(), 1);
    EXPECT_EQ(TPortGroupFramesTestAccess::GCheckListBox1(*frame)->count(), 10);
    TPortGroupFramesTestAccess::CheckListBox_NoneAll(*frame)->item(1)->setCheckState(Qt::Checked);
    TPortGroupDialogsTestAccess::Button_OK(static_cast<TForm_ForbPorts&>(Dialog))->click();
  });
  // The dialog is picked by the model generation.
  EXPECT_TRUE(Dialogs.EditForbiddenPortsOf(object.EditForbPorts(), 5));
  EXPECT_TRUE(object.ForbPorts().IsAll());
  EXPECT_EQ(object.ForbPorts().GetText(), "All");

  WhenGroupModal([&](QDialog& Dialog) {
    TFrame_prtGroup* frame = Frame(Dialog);
    EXPECT_EQ(TPortGroupFramesTestAccess::CheckListBox_NoneAll(*frame)->item(1)->checkState(),
              Qt::Checked);
    Tick(frame, 4, false);
    TPortGroupDialogsTestAccess::Button_OK(static_cast<TForm_ForbPorts&>(Dialog))->click();
  });
  EXPECT_TRUE(Dialogs.EditForbiddenPorts10(object.EditForbPorts()));
  // Taking port 4 out of a stored All leaves nine ports, written as two runs around the gap. The
  // form must therefore open with the single ports ticked, not just the All item.
  EXPECT_EQ(object.ForbPorts().GetRangeText(), "1..3,5..10");

  WhenGroupModal([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.objectName(), "Form_ForbPorts");
    Tick(Frame(Dialog), 4);
    TPortGroupDialogsTestAccess::Button_Cancel(static_cast<TForm_ForbPorts&>(Dialog))->click();
  });
  EXPECT_FALSE(Dialogs.EditForbiddenPortsOf(object.EditForbPorts(), 6));
  EXPECT_EQ(object.ForbPorts().GetRangeText(), "1..3,5..10");
}

TEST_F(ForbiddenPortsDialogs, DevicesGetTheirPortsAddedSetOrRemoved) {
  TKXSetupData& setup = *Document.Setup;
  setup.InsertDevicesSilent(nullptr, false, -1, 3);
  for (int d = 0; d < 3; ++d) setup.InsertObjectsSilent(d, nullptr, -1, 1);
  // Dev counts from 0, but the object number passed to GetObject counts from 1. An empty text
  // means that the object has no forbidden ports.
  auto text = [&](int Dev) { return setup.GetDev(Dev)->GetObject(1)->ForbPorts().GetRangeText(); };

  struct Case {
    int Mode;
    const char* Caption;
    const char* Button;
    const char* Ports;
    const char* Devices;  // typed into the box; null keeps the clicked device
    bool AllDevices;
    std::vector<std::string> After;
  };
  // clang-format off
  const Case cases[] = {
      {2, "Add Forb.Ports",    "Add",    "4..5", nullptr, false, {"", "4,5", ""}},
      {3, "Set Forb.Ports",    "Set",    "7",    "aLL",   true,  {"7", "7", "7"}},
      {2, "Add Forb.Ports",    "Add",    "1",    "1,3",   false, {"1,7", "7", "1,7"}},
      {1, "Remove Forb.Ports", "Remove", "7",    "ALL",   true,  {"1", "", "1"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Cleared for each case, so the flag checked at the end has to be set by that case's own edit.
    setup.SetModified(false);
    WhenGroupModal([&](QDialog& Dialog) {
      auto& form = static_cast<TForm_AddRemForbPorts&>(Dialog);
      EXPECT_EQ(form.windowTitle(), c.Caption);
      EXPECT_EQ(TPortGroupDialogsTestAccess::Button_OK(form)->text(), c.Button);
      // The clicked device arrives as a number counted from 1 and is what the box shows at first,
      // with the choice for listed devices active.
      EXPECT_EQ(TPortGroupDialogsTestAccess::Edit_DeviceList(form)->text(), "2");
      EXPECT_TRUE(TPortGroupDialogsTestAccess::RadioButton1(form)->isChecked());
      TPortGroupDialogsTestAccess::Edit_PortList(form)->setText(QString::fromLatin1(c.Ports));
      if (c.Devices != nullptr)
        TPortGroupDialogsTestAccess::Edit_DeviceList(form)->setText(QString::fromLatin1(c.Devices));
      // Typing the word for all in whatever case switches the choice to the second button. The
      // text is enough; the button is not clicked.
      EXPECT_EQ(TPortGroupDialogsTestAccess::RadioButton2(form)->isChecked(), c.AllDevices)
          << c.Devices;
      TPortGroupDialogsTestAccess::Button_OK(form)->click();
    });
    Dialogs.ForbiddenPorts(c.Mode, 2);
    // The cases build on each other. Adding 4..5 touches device 2 alone, setting 7 replaces that
    // everywhere, adding 1 to devices 1 and 3 gives 1,7, and removing 7 leaves 1, nothing and 1.
    EXPECT_EQ((std::vector<std::string>{text(0), text(1), text(2)}), c.After) << c.Caption;
    EXPECT_TRUE(setup.IsModified());
  }

  // A list that would not be read whole changes nothing: the box names it and the dialog stays.
  struct Refused {
    const char* Ports;
    const char* Devices;
    const char* Named;
  };
  // clang-format off
  const Refused refused[] = {
      {"abc",    "1",   "Ports \"abc\" holds \"abc\", which is no number or range A..B"},
      {"3..300", "1",   "Ports \"3..300\" holds a number outside 1..256"},
      {"7",      "1,9", "Devices \"1,9\" holds a number outside 1..3"},
      {"7",      "",    "Devices \"\" is empty"},
  };
  // clang-format on
  for (const Refused& r : refused) {
    // Emptied before each attempt, so exactly one message has to come from this one.
    Document.Messages.clear();
    WhenGroupModal([&](QDialog& Dialog) {
      auto& form = static_cast<TForm_AddRemForbPorts&>(Dialog);
      TPortGroupDialogsTestAccess::Edit_PortList(form)->setText(QString::fromLatin1(r.Ports));
      TPortGroupDialogsTestAccess::Edit_DeviceList(form)->setText(QString::fromLatin1(r.Devices));
      TPortGroupDialogsTestAccess::Button_OK(form)->click();
      // The click on OK must leave the window open, which is why the actions close it with reject
      // afterwards. A number outside the limits refuses the whole list: 3..300 is not shortened to
      // 3..256.
      EXPECT_TRUE(form.isVisible()) << r.Named;
      form.reject();
    });
    Dialogs.ForbiddenPorts(3, 2);
    ASSERT_EQ(Document.Messages.size(), 1u) << r.Named;
    EXPECT_NE(Document.Messages[0].find(r.Named), std::string::npos) << Document.Messages[0];
    EXPECT_EQ((std::vector<std::string>{text(0), text(1), text(2)}),
              (std::vector<std::string>{"1", "", "1"}));
  }

  // Choosing "For all devices" writes "All" into the box; Escape changes nothing.
  WhenGroupModal([&](QDialog& Dialog) {
    auto& form = static_cast<TForm_AddRemForbPorts&>(Dialog);
    TPortGroupDialogsTestAccess::RadioButton2(form)->click();
    EXPECT_EQ(TPortGroupDialogsTestAccess::Edit_DeviceList(form)->text(), "All");
    TPortGroupDialogsTestAccess::Edit_DeviceList(form)->setText(QStringLiteral("2"));
    // The link works both ways: a device number typed over All moves the choice back to the first
    // button.
    EXPECT_TRUE(TPortGroupDialogsTestAccess::RadioButton1(form)->isChecked());
    TPortGroupDialogsTestAccess::Edit_PortList(form)->setText(QStringLiteral("9"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
  });
  Dialogs.ForbiddenPorts(3, 2);
  // Mode 3 would have set port 9 on device 2, so an empty text shows that Escape dropped the edit.
  EXPECT_EQ(text(1), "");
}

// The editor's popup and objects grid open the dialogs it owns, over its window.
class PortGroupDialogsInTheEditor : public EditorTest {};

TEST_F(PortGroupDialogsInTheEditor, PopupAndGridOpenTheEditorsDialogs) {
  ShowFor("KXH");
  TKXSetupData& conf = *Editor->Session().GetSetupData();
  conf.InsertPorts(nullptr, -1, 1);
  conf.InsertDevices(nullptr, false, -1, 1);
  conf.InsertObjects(0, nullptr, -1, 1);
  // Ties the device to the first port. Together with the clicked cell below, this gives the menu
  // command the device and object it works on, as a click in the grid would.
  conf.GetDev(0)->PortIndex = 0;
  Objekt& object = *conf.GetDev(0)->GetObject(1);
  TClickedCell& cell = Editor->Session().GridSettings().ClickedCell;
  cell.Clear();
  cell.Dev = conf.GetDev(0);
  cell.Obj = &object;
  cell.Row = 1;

  WhenGroupModal([&](QDialog& Dialog) {
    // The parent must be the editor window, which keeps the dialog above it. That is why the test
    // goes through the session's menu and grid entries and not through a dialog collection of its
    // own.
    EXPECT_EQ(Dialog.parentWidget(), Editor);
    auto& form = static_cast<TForm_AddRemForbPorts&>(Dialog);
    EXPECT_EQ(form.windowTitle(), "Add Forb.Ports");
    EXPECT_EQ(TPortGroupDialogsTestAccess::Edit_DeviceList(form)->text(), "1");
    TPortGroupDialogsTestAccess::Edit_PortList(form)->setText(QStringLiteral("6"));
    TPortGroupDialogsTestAccess::Button_OK(form)->click();
  });
  Editor->Session().EditingRoad().menuAddForbPorts1Click();
  EXPECT_EQ(object.ForbPorts().GetRangeText(), "6");

  WhenGroupModal([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.parentWidget(), Editor);
    EXPECT_EQ(Dialog.objectName(), "Form_ForbPorts");
    TPortGroupDialogsTestAccess::Button_Cancel(static_cast<TForm_ForbPorts&>(Dialog))->click();
  });
  TGridDialogEntries& dialogs = *Editor->Session().GridSettings().Dialogs;
  EXPECT_FALSE(dialogs.EditForbiddenPorts(object.EditForbPorts(), object.GetModelGeneration()));

  // The sub-type cells open the editor's sub-type dialogs.
  conf.GetPrt(0)->SetProtocol(prIec60870Up);
  object.SetTypeRaw(kTypeDO);
  WhenGroupModal([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.parentWidget(), Editor);
    EXPECT_EQ(Dialog.windowTitle(), "Object Sub Type Down");
    Dialog.accept();
  });
  EXPECT_TRUE(dialogs.EditSubTypeDown(object, conf));
}

}  // namespace
}  // namespace qor::test
