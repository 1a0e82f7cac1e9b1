// The grid popups, change marks and Confirm, the upward-address-0 drop-down, the lock while an
// external editor runs and the QJ panel choices, on the real editor window.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <string>
#include <vector>

#include "editor/dialogs/qj_frame.h"
#include "editor/dialogs/small_dialogs.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_binder.h"
#include "editor/grids/table_binders.h"
#include "editor/helpers/dialog_entries.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/file_road.h"
#include "editor_fixture.h"
#include "foundation/constants.h"
#include "frames_access.h"
#include "menu_walk.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"

namespace qor::test {
namespace {

// MenuItems as the user reads them (without their access letters' marks): "-" for a separator, a
// disabled item in brackets, a sub-menu followed by its items after "> ".
std::vector<std::string> MenuItems(QMenu* Menu) {
  std::vector<std::string> items;
  // Announces the menu without opening it, so that the items are shown, hidden and enabled for the
  // present click before they are read. Some tests call MenuItems for this effect alone and drop
  // the list.
  emit Menu->aboutToShow();
  for (QAction* a : Menu->actions()) {
    // Hidden items leave no trace, but the separators around them stay. Two "-" in a row, or one
    // at the end, are therefore normal in the expected lists.
    if (!a->isVisible()) continue;
    if (a->isSeparator()) {
      items.push_back("-");
      continue;
    }
    const std::string text = ShownText(a->text()).toStdString();
    items.push_back(a->isEnabled() ? text : "[" + text + "]");
    if (QMenu* sub = a->menu()) {
      // Goes one level deep, and takes sub-menu items without looking at their visibility.
      for (QAction* s : sub->actions()) {
        const std::string t = ShownText(s->text()).toStdString();
        items.push_back("> " + (s->isEnabled() ? t : "[" + t + "]"));
      }
    }
  }
  return items;
}

// Compares the whole shown text and returns the first match, or null if there is none. It does not
// announce the menu, so callers run MenuItems first where the items depend on the click.
QAction* ItemNamed(QMenu* Menu, const std::string& Text) {
  for (QAction* a : Menu->actions()) {
    if (ShownText(a->text()).toStdString() == Text) return a;
  }
  return nullptr;
}

// Stands in for the mouse by writing the session's clicked cell and field, which the popups and
// mark handlers then act on. A test therefore sets the click first, announces the menu next and
// reads or triggers its items last.
class EditingPopupsTest : public EditorTest {
 protected:
  void TearDown() override {
    // The reader is set through a free function and not on the window, so a Ctrl held by HoldCtrl
    // would otherwise carry over into the next test.
    SetKeyboardModifiersReader(nullptr);
    EditorTest::TearDown();
  }

  // Fetched anew on each call, so it follows NewConfiguration. A Device or Port reference taken
  // before that call belongs to the old configuration and must not be used after it.
  TKXSetupData& Conf() { return *Editor->Session().GetSetupData(); }

  // The grids let go of the old configuration's records before it goes.
  void NewConfiguration() {
    Editor->Session().SetConfiguration(std::make_unique<TKXSetupData>());
    Editor->Session().RefreshGrids();
  }

  // Devices of Objects objects each (the status object included), upward addresses 100 + i.
  void MakeDevices(int Devices, int Objects) {
    Conf().InsertDevices(nullptr, false, -1, Devices);
    for (int d = 0; d < Devices; ++d) {
      // A new device already has its status object at index 0, hence one less here: MakeDevices(2,
      // 4) adds 3 objects to each device and gives 8 in all.
      Conf().InsertObjects(d, nullptr, -1, Objects - 1);
      Device& dev = *Conf().GetDev(d);
      // Starts after the status object. With 3 objects the addresses are 101 and 102, none of them
      // 0, so the upward-address-0 items appear only for objects that a test sets to 0 itself.
      for (int i = 1; i < dev.GetObjectCount(); ++i) dev.GetObject(i)->SetAddressUp(100 + i);
    }
  }

  void Click(int Dev, int Obj, TKXObjectFields Field = kx_ofComment) {
    TClickedCell& cell = Editor->Session().GridSettings().ClickedCell;
    // Drops what an earlier click left, such as its port, so that the popups see this device and
    // object alone.
    cell.Clear();
    cell.Dev = Conf().GetDev(Dev);
    cell.Obj = cell.Dev->GetObject(Obj);
    // The row is 1 whatever the object; the pointers above say which object is meant. Tests that
    // need the true row look it up in the grid.
    cell.Row = 1;
    Editor->Session().GridSettings().ClickedField = Field;
  }

  void HoldCtrl(bool Held) {
    // Held is captured by value because the reader is called later, after this method has
    // returned.
    SetKeyboardModifiersReader(
        [Held] { return Held ? Qt::KeyboardModifiers(Qt::ControlModifier) : Qt::NoModifier; });
  }

  QMenu* DeleteMenu() { return Editor->Session().EditingRoad().PopupMenu_delete; }
  QMenu* ObjectPopup() { return Editor->Session().ObjectsBinder()->GetPopupMenu(); }
};

TEST_F(EditingPopupsTest, ObjectPopupItemsFollowProductAndClickedCell) {
  // One product with the port protocol of its device, and the popup it should give. Brackets
  // within a text, as in "Add to [{fp}]", belong to the caption; MenuItems marks a disabled item
  // by bracketing the whole of it.
  struct Case {
    const char* Product;
    bool Iec61850Device;
    std::vector<std::string> Expected;  // "{fp}" stands for the forbidden-ports caption
  };
  const std::vector<Case> cases = {
      {"KXH",
       true,
       {"Add Objects", "Remove Objects", "-", "Expand All", "Collapse All", "-",
        "Compare with ICD/SCD", "Compare All devices with ICD/SCD", "-", "Add to [{fp}]",
        "Set [{fp}]", "Remove from [{fp}]", "-", "Color 1-2", "> [Gray(don't modify)]",
        "> Red (delete)", "> Blue(to PLC)"}},
      {"KXH",
       false,
       {"Add Objects", "Remove Objects", "-", "Expand All", "Collapse All", "-", "-",
        "Add to [{fp}]", "Set [{fp}]", "Remove from [{fp}]", "-", "Color 1-2",
        "> [Gray(don't modify)]", "> Red (delete)", "> Blue(to PLC)"}},
      // Product type 0: no forbidden-ports items, no comparison.
      {"KXD",
       true,
       {"Add Objects", "Remove Objects", "-", "Expand All", "Collapse All", "-", "-", "Color 1-2",
        "> [Gray(don't modify)]", "> Red (delete)", "> Blue(to PLC)"}},
      // Product type 6: no popup of ours at all.
      {"KXP", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Product) + (c.Iec61850Device ? " with" : " without") + " 61850");
    ShowFor(c.Product);
    // Each case starts from an empty configuration; otherwise the ports and devices of the case
    // before would still be there, and index 0 would mean the old ones.
    NewConfiguration();
    Conf().InsertPorts(nullptr, -1, 1);
    Conf().GetPrt(0)->SetProtocol(c.Iec61850Device ? prIec61850Down : 0);
    MakeDevices(1, 3);
    // Ties the device to the port made above. The comparison items depend on that port's protocol,
    // which is how the two KXH cases come to differ.
    Conf().GetDev(0)->PortIndex = 0;
    // Device index 0 and object index 1 give the caption "Color 1-2", as both are counted from 1
    // there. The object has no mark yet, so gray is the disabled choice.
    Click(0, 1, kx_ofForbPorts);
    // Taken from the binder of the product now shown, so the expected texts use the grid's own
    // caption instead of a copy of it.
    const std::string fp = Editor->Session().ObjectsBinder()->GetCaption(kx_ofForbPorts);
    std::vector<std::string> expected;
    for (std::string item : c.Expected) {
      // Replaces every "{fp}" by searching again from the start, which ends only because the
      // caption does not itself contain "{fp}".
      for (size_t at = item.find("{fp}"); at != std::string::npos; at = item.find("{fp}")) {
        item.replace(at, 4, fp);
      }
      expected.push_back(item);
    }
    EXPECT_EQ(MenuItems(ObjectPopup()), expected);
  }
}

// The forbidden ports of one object open from the popup of their cell as from a double click, so
// that the keyboard reaches them (the Menu key opens the popup on the current cell).
TEST_F(EditingPopupsTest, TheForbiddenPortsCellsPopupOpensItsDialog) {
  ShowFor("KXH");
  NewConfiguration();
  Conf().InsertPorts(nullptr, -1, 1);
  MakeDevices(1, 3);
  Conf().GetDev(0)->PortIndex = 0;
  // The rows are looked up by their object below, so the grid has to be rebuilt from the devices
  // just made.
  Editor->Session().RefreshGrids();
  Editor->Pages()->setCurrentWidget(Page("objectConfPage"));
  QApplication::processEvents();
  TDataToGridMainObj& binder = *Editor->Session().ObjectsBinder();
  TQorGrid& grid = *Editor->ObjectGrid();
  const int col = binder.ColumnOfField(kx_ofForbPorts);
  ASSERT_GE(col, 0);
  int row = -1;
  // Skips the header rows and stops at the first row that holds the object, since row is no longer
  // negative then. If none does, row stays -1 and the assertion below ends the test.
  for (int r = grid.FixedRows(); r < grid.RowCount() && row < 0; ++r) {
    if (binder.GetRowObject(r) == Conf().GetDev(0)->GetObject(1)) row = r;
  }
  ASSERT_GE(row, 0);
  // Announces the popup on each call and looks the entry up again, as the entry depends on the
  // grid's current cell. A pointer from an earlier call may no longer fit.
  const auto entry = [&] {
    emit ObjectPopup()->aboutToShow();
    return ObjectPopup()->findChild<QAction*>(QStringLiteral("menuForbiddenPortsOfCell"));
  };
  grid.SetCurrentCell(binder.ColumnOfField(kx_ofComment), row);
  // On another column the entry must be absent and not merely hidden: findChild would still find a
  // hidden action.
  EXPECT_EQ(entry(), nullptr);
  grid.SetCurrentCell(col, row);
  QAction* item = entry();
  ASSERT_NE(item, nullptr);
  // The cell's hint names both ways, the keyboard's with the entry's own access letter.
  const QString hint = grid.CellToolTip(col, row);
  EXPECT_TRUE(hint.contains(QStringLiteral("Double Click On This Cell"))) << hint.toStdString();
  // The letter is read from the entry itself, so the hint and the menu cannot drift apart
  // unnoticed.
  EXPECT_TRUE(hint.contains(QStringLiteral("Menu Key, Then %1,").arg(AccessLetter(item->text()))))
      << hint.toStdString();
  QString title;
  // Triggering the entry blocks while the dialog is open, so this is queued beforehand and runs in
  // the dialog's own event loop. It notes the title and closes the dialog, which lets trigger
  // return. If no dialog opens, the title stays empty and the check fails.
  QTimer::singleShot(0, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      title = dialog->windowTitle();
      dialog->close();
    }
  });
  item->trigger();
  EXPECT_EQ(title, "Forb.ports");
}

TEST_F(EditingPopupsTest, ObjectPopupWithoutObjectOrOnStatusHasNoColours) {
  ShowFor("KXD");
  MakeDevices(1, 3);
  const std::vector<std::string> plain = {
      "Add Objects", "Remove Objects", "-", "Expand All", "Collapse All", "-", "-"};
  // Nothing has been clicked yet, so there is no object to colour. The status object, clicked
  // next, must give the same list.
  EXPECT_EQ(MenuItems(ObjectPopup()), plain);
  Click(0, 0);
  EXPECT_EQ(MenuItems(ObjectPopup()), plain);
  // A red object offers gray again but not red.
  Click(0, 2);
  // Mark 3 is the one that Reddelete1Click sets, so red becomes the disabled choice and gray is
  // open again.
  Conf().GetDev(0)->GetObject(2)->SetChangeMark(3);
  const std::vector<std::string> items = MenuItems(ObjectPopup());
  // The colour caption and its three choices are the last four items; the ones before them are
  // covered by the product test.
  const std::vector<std::string> tail(items.end() - 4, items.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Color 1-3", "> Gray(don't modify)", "> [Red (delete)]",
                                            "> Blue(to PLC)"}));
}

TEST_F(EditingPopupsTest, FormulaPopupOffersEditorsOnlyOnTheFormulaColumn) {
  ShowFor("KXH");
  QMenu* popup = Editor->Session().FormulasBinder()->GetPopupMenu();
  const std::vector<std::string> base = {"Add Formulas", "Remove Formulas", "-", "Clear", "-"};
  Editor->Session().GridSettings().ClickedField = kx_offFormula;
  // The clicked column alone is not enough: with no formula in the configuration the two editor
  // items stay away.
  EXPECT_EQ(MenuItems(popup), base);  // no formulas yet
  Conf().InsertFormulaObjects(nullptr, -1, 1);
  std::vector<std::string> withEditors = {"Edit Formula", "Edit with Vexcal", "-"};
  // The editor items and their separator come before the usual ones, which keep their order.
  withEditors.insert(withEditors.end(), base.begin(), base.end());
  EXPECT_EQ(MenuItems(popup), withEditors);
  Editor->Session().GridSettings().ClickedField = kx_ofComment;
  EXPECT_EQ(MenuItems(popup), base);
}

TEST_F(EditingPopupsTest, ExternalEditorLockDisablesEditingItems) {
  ShowFor("KXH");
  MakeDevices(1, 2);
  Editor->Session().ExternalEditorLock().SetLocked(true);
  EXPECT_EQ(MenuItems(Editor->Session().FormulasBinder()->GetPopupMenu()),
            (std::vector<std::string>{"[Add Formulas]", "[Remove Formulas]", "-", "[Clear]", "-"}));
  const std::vector<std::string> objects = MenuItems(ObjectPopup());
  // Guards the two index accesses below, which would otherwise read past the end of a shorter
  // list.
  ASSERT_GE(objects.size(), 2u);
  EXPECT_EQ(objects[0], "[Add Objects]");
  EXPECT_EQ(objects[1], "[Remove Objects]");
  // Called only to announce the popup, which sets these items by the number of devices. With one
  // device and room for more both would be enabled, so the lock has to win over that count.
  MenuItems(Editor->Session().EditingRoad().devicePopup);
  EXPECT_FALSE(Editor->Session().EditingRoad().AddDevices1->isEnabled());
  EXPECT_FALSE(Editor->Session().EditingRoad().RemoveDevices1->isEnabled());
}

TEST_F(EditingPopupsTest, LockTogglesExactlyItsControls) {
  ShowFor("KXH");
  // Holds a getter and not a stored state, so each control is read afresh after every change of
  // the lock, whatever its type.
  struct Entry {
    const char* Name;
    std::function<bool()> Enabled;
  };
  TMainform_kxd* e = Editor;
  const std::vector<Entry> controls = {
      {"ToolButton_Add", [e] { return e->Session().EditingRoad().ToolButton_Add->isEnabled(); }},
      {"ToolButton_Remove",
       [e] { return e->Session().EditingRoad().ToolButton_Remove->isEnabled(); }},
      {"addPorts", [e] { return e->Session().EditingRoad().addPorts->isEnabled(); }},
      {"AddDevices1", [e] { return e->Session().EditingRoad().AddDevices1->isEnabled(); }},
      {"removePorts", [e] { return e->Session().EditingRoad().removePorts->isEnabled(); }},
      {"RemoveDevices1", [e] { return e->Session().EditingRoad().RemoveDevices1->isEnabled(); }},
      {"clearPorts", [e] { return e->Session().EditingRoad().clearPorts->isEnabled(); }},
      {"Clear1", [e] { return e->Session().EditingRoad().Clear1->isEnabled(); }},
      {"ToolButton_SCD", [e] { return Control<QAction>(e, "ToolButton_SCD")->isEnabled(); }},
      {"ToolButton_Confirm",
       [e] { return Control<QAction>(e, "ToolButton_Confirm")->isEnabled(); }},
      {"ToolButton_New", [e] { return Control<QAction>(e, "ToolButton_New")->isEnabled(); }},
      {"New1", [e] { return Control<QAction>(e, "New1")->isEnabled(); }},
      {"ToolButton_Open", [e] { return Control<QAction>(e, "ToolButton_Open")->isEnabled(); }},
      {"Open1", [e] { return Control<QAction>(e, "Open1")->isEnabled(); }},
      {"ToolButton_COMRead",
       [e] { return Control<QAction>(e, "ToolButton_COMRead")->isEnabled(); }},
      {"ReadConfiguration1",
       [e] { return Control<QAction>(e, "ReadConfiguration1")->isEnabled(); }},
  };
  // A hidden action reports itself disabled whatever its own state.
  for (QAction* a :
       {Control<QAction>(e, "ToolButton_SCD"), Control<QAction>(e, "ToolButton_Confirm"),
        Control<QAction>(e, "ToolButton_New"), Control<QAction>(e, "ToolButton_Open"),
        Control<QAction>(e, "ToolButton_COMRead"), Control<QAction>(e, "ReadConfiguration1")}) {
    a->setVisible(true);
  }
  // Controls outside the list keep their state.
  const bool saveEnabled = Control<QAction>(Editor, "ToolButton_Save")->isEnabled();
  // Locks first and unlocks second, so the second round proves that the controls come back, not
  // only that they were enabled to begin with.
  for (bool locked : {true, false}) {
    Editor->Session().ExternalEditorLock().SetLocked(locked);
    EXPECT_EQ(Editor->Session().IsExternalEditorLocked(), locked);
    EXPECT_EQ(Editor->Session().GridSettings().ReadOnly, locked);
    // Tests both directions with one comparison: all listed controls are disabled while locked and
    // enabled once unlocked. The name tells which one failed.
    for (const Entry& c : controls) EXPECT_EQ(c.Enabled(), !locked) << c.Name;
    EXPECT_EQ(Control<QAction>(Editor, "ToolButton_Save")->isEnabled(), saveEnabled);
  }
}

TEST_F(EditingPopupsTest, ColourMarksSetAndClearPendingFlagAndConfirm) {
  ShowFor("KXH");
  MakeDevices(2, 3);
  Device& first = *Conf().GetDev(0);
  Device& second = *Conf().GetDev(1);
  Editor->Pages()->setCurrentWidget(Page("objectConfPage"));

  // The colour handlers take no argument and work on the clicked cell, so a Click has to come
  // before each of them.
  Click(0, 1);
  Editor->Session().EditingRoad().Reddelete1Click();
  EXPECT_EQ(first.GetObject(1)->GetChangeMark(), 3);
  // The pending flag belongs to the device of the marked object, while Confirm is shared and stays
  // visible as long as either device has marks.
  EXPECT_TRUE(first.PendingChanges);
  EXPECT_TRUE(Control<QAction>(Editor, "ToolButton_Confirm")->isVisible());

  Click(1, 2);
  Editor->Session().EditingRoad().BluetoPLC1Click();
  EXPECT_TRUE(second.PendingChanges);

  Click(0, 1);
  Editor->Session().EditingRoad().Graydontmodify1Click();
  // Object 1 held the only mark of this device, so graying it clears the device's flag as well.
  EXPECT_FALSE(first.PendingChanges);
  EXPECT_TRUE(Control<QAction>(Editor, "ToolButton_Confirm")->isVisible())
      << "the second device still has marks";

  Click(1, 2);
  Editor->Session().EditingRoad().Graydontmodify1Click();
  EXPECT_FALSE(second.PendingChanges);
  EXPECT_FALSE(Control<QAction>(Editor, "ToolButton_Confirm")->isVisible());

  // The status object takes no mark.
  Click(1, 0);
  // Both devices are free of marks by now, so a mark or flag seen below could come only from this
  // call.
  Editor->Session().EditingRoad().Reddelete1Click();
  EXPECT_EQ(second.GetObject(0)->GetChangeMark(), 0);
  EXPECT_FALSE(second.PendingChanges);
}

TEST_F(EditingPopupsTest, ConfirmDeletesRedObjectsAndClearsOtherMarks) {
  ShowFor("KXH");
  MakeDevices(2, 4);
  // Objects 1 and 3 are marked with an unmarked one between them. Deleting the first shifts the
  // indexes of the rest, so a walk that ignored this would skip or remove the wrong object.
  Click(0, 1);
  Editor->Session().EditingRoad().Reddelete1Click();
  Click(0, 3);
  Editor->Session().EditingRoad().Reddelete1Click();
  Click(1, 2);
  Editor->Session().EditingRoad().BluetoPLC1Click();
  // Object 2 has address 102. It moves to index 1 once object 1 is gone, and the address serves to
  // recognise it there.
  const int32_t kept = Conf().GetDev(0)->GetObject(2)->GetAddressUp();
  Control<QAction>(Editor, "ToolButton_Confirm")->trigger();
  // Of 4 objects the 2 red ones go, which leaves the status object and the kept one.
  ASSERT_EQ(Conf().GetDev(0)->GetObjectCount(), 2);
  EXPECT_EQ(Conf().GetDev(0)->GetObject(1)->GetAddressUp(), kept);
  // Blue is a mark to be cleared and not a deletion, so this device keeps its 4 objects.
  EXPECT_EQ(Conf().GetDev(1)->GetObjectCount(), 4);
  EXPECT_EQ(Conf().GetDev(1)->GetObject(2)->GetChangeMark(), 0);
  EXPECT_FALSE(Conf().GetDev(0)->PendingChanges);
  EXPECT_FALSE(Conf().GetDev(1)->PendingChanges);
  EXPECT_FALSE(Control<QAction>(Editor, "ToolButton_Confirm")->isVisible());
}

TEST_F(EditingPopupsTest, UpAddressZeroItemsNameTheClickedDevice) {
  ShowFor("KXH");
  MakeDevices(2, 4);
  // The status object's address does not count.
  Conf().GetDev(0)->GetObject(0)->SetAddressUp(0);
  EXPECT_TRUE(MenuItems(DeleteMenu()).empty());
  Conf().GetDev(1)->GetObject(2)->SetAddressUp(0);
  Click(0, 1);
  // The clicked device has no such object apart from its status object, so only the item for the
  // whole configuration is offered.
  EXPECT_EQ(MenuItems(DeleteMenu()), (std::vector<std::string>{"obj.upAddr=0"}));
  // Now the click is on the device with the zero address. Its own item comes first and counts
  // devices from 1, so index 1 reads "dev.2".
  Click(1, 1);
  EXPECT_EQ(MenuItems(DeleteMenu()),
            (std::vector<std::string>{"obj.upAddr=0 in dev.2", "obj.upAddr=0"}));
}

TEST_F(EditingPopupsTest, UpAddressZeroWithCtrlMarksRedAndConfirmDeletes) {
  ShowFor("KXH");
  MakeDevices(2, 4);
  Conf().GetDev(0)->GetObject(1)->SetAddressUp(0);
  Conf().GetDev(1)->GetObject(2)->SetAddressUp(0);
  Conf().GetDev(1)->GetObject(3)->SetAddressUp(0);
  // Ctrl has to be held by the time the item is triggered: it turns deletion after a question into
  // marking without one.
  HoldCtrl(true);
  MenuItems(DeleteMenu());
  // No question: the watchdog fails an unanswered box.
  ItemNamed(DeleteMenu(), "obj.upAddr=0")->trigger();
  // Two devices of 4 objects each; the count falls only with Confirm.
  EXPECT_EQ(Conf().GetTotalObjectCount(), 8) << "marked, not deleted";
  EXPECT_EQ(Conf().GetDev(1)->GetObject(3)->GetChangeMark(), 3);
  EXPECT_TRUE(Conf().GetDev(0)->PendingChanges);
  EXPECT_TRUE(Control<QAction>(Editor, "ToolButton_Confirm")->isVisible());
  Control<QAction>(Editor, "ToolButton_Confirm")->trigger();
  // One object of the first device had address 0 and two of the second, so 4 - 1 = 3 and 4 - 2 = 2
  // remain.
  EXPECT_EQ(Conf().GetDev(0)->GetObjectCount(), 3);
  EXPECT_EQ(Conf().GetDev(1)->GetObjectCount(), 2);
  EXPECT_FALSE(Control<QAction>(Editor, "ToolButton_Confirm")->isVisible());
}

TEST_F(EditingPopupsTest, UpAddressZeroWithoutCtrlAsksWithTheCount) {
  struct Case {
    const char* Item;
    QMessageBox::StandardButton Answer;
    const char* Text;
    int Dev1Left;
    int Dev2Left;
  };
  // One object of the first device and two of the second get address 0. The general item thus asks
  // about 3 and leaves 3 and 2; the item for dev.2 asks about 2 and leaves 4 and 2. Answering No
  // leaves 4 and 4.
  const std::vector<Case> cases = {
      {"obj.upAddr=0", QMessageBox::Yes, "About to erase 3 Objects. Are You Sure?", 3, 2},
      {"obj.upAddr=0 in dev.2", QMessageBox::Yes, "About to erase 2 Objects. Are You Sure?", 4, 2},
      {"obj.upAddr=0", QMessageBox::No, "About to erase 3 Objects. Are You Sure?", 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item);
    ShowFor("KXH");
    NewConfiguration();
    MakeDevices(2, 4);
    Conf().GetDev(0)->GetObject(1)->SetAddressUp(0);
    Conf().GetDev(1)->GetObject(2)->SetAddressUp(0);
    Conf().GetDev(1)->GetObject(3)->SetAddressUp(0);
    // Sets a reader that reports no key, so the outcome does not hang on the real keyboard.
    HoldCtrl(false);
    // The item for "dev.2" exists only while that device is the clicked one.
    Click(1, 1);
    MenuItems(DeleteMenu());
    TModalAnswer answer;
    // Armed before the trigger, because the message box blocks until it is answered.
    answer.Arm(c.Answer);
    ItemNamed(DeleteMenu(), c.Item)->trigger();
    EXPECT_TRUE(answer.Seen);
    EXPECT_EQ(answer.Text.toStdString(), c.Text);
    EXPECT_EQ(Conf().GetDev(0)->GetObjectCount(), c.Dev1Left);
    EXPECT_EQ(Conf().GetDev(1)->GetObjectCount(), c.Dev2Left);
  }
}

TEST_F(EditingPopupsTest, ClearOfPortAndDevicePopupsAsksFirst) {
  ShowFor("KXH");
  Conf().InsertPorts(nullptr, -1, 2);
  MakeDevices(2, 2);
  const int ports = Conf().GetPrtCount();
  struct Case {
    QAction* Item;
    QMessageBox::StandardButton Answer;
    const char* Caption;
    bool PortsKept;
    bool DevicesKept;
  };
  // The cases share one configuration, so their order matters: both refusals run while everything
  // is there, then the devices go, then the ports. In the last case the devices are already gone
  // from the case before it.
  const std::vector<Case> cases = {
      {Editor->Session().EditingRoad().clearPorts, QMessageBox::No, "Ports deletion", true, true},
      {Editor->Session().EditingRoad().Clear1, QMessageBox::No, "Objects in danger", true, true},
      {Editor->Session().EditingRoad().Clear1, QMessageBox::Yes, "Objects in danger", true, false},
      {Editor->Session().EditingRoad().clearPorts, QMessageBox::Yes, "Ports deletion", false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Caption);
    TModalAnswer answer;
    answer.Arm(c.Answer);
    c.Item->trigger();
    EXPECT_EQ(answer.Caption.toStdString(), c.Caption);
    EXPECT_EQ(Conf().GetPrtCount(), c.PortsKept ? ports : 0);
    EXPECT_EQ(Conf().GetDevCount(), c.DevicesKept ? 2 : 0);
  }
}

TEST_F(EditingPopupsTest, FormulaClearAsksWithNoAsDefault) {
  ShowFor("KXH");
  Conf().InsertFormulaObjects(nullptr, -1, 2);
  // No comes first, as both rounds use the same two formulas and Yes leaves none for a further
  // round.
  for (auto button : {QMessageBox::No, QMessageBox::Yes}) {
    TModalAnswer answer;
    answer.Arm(button);
    QMenu* popup = Editor->Session().FormulasBinder()->GetPopupMenu();
    // Brings the items up to date before "Clear" is looked up by its text.
    MenuItems(popup);
    ItemNamed(popup, "Clear")->trigger();
    EXPECT_EQ(answer.Caption.toStdString(), "Erasing Formulas");
    EXPECT_EQ(answer.Text.toStdString(),
              "ALL formulas will be erased form current configuration. Are You Sure?");
    // The text carries its access letter's mark, so it is compared with the "&" in place.
    EXPECT_EQ(answer.DefaultButtonText.toStdString(), "&No");
    EXPECT_EQ(Conf().GetFrmObjCount(), button == QMessageBox::No ? 2 : 0);
  }
}

TEST_F(EditingPopupsTest, PortAndDevicePopupsShowItemsByClickedItem) {
  ShowFor("KXH");
  Conf().InsertPorts(nullptr, -1, 1);
  Port& prt = *Conf().GetPrt(0);
  struct Case {
    int Protocol;
    bool Template;
    bool Browser;
  };
  // The template item shows for protocol 0 and the browser item for prWebServer; prIec61850Down
  // gets neither.
  for (const Case& c : std::vector<Case>{
           {0, true, false}, {prWebServer, false, true}, {prIec61850Down, false, false}}) {
    SCOPED_TRACE(c.Protocol);
    prt.SetProtocol(static_cast<uint8_t>(c.Protocol));
    Editor->Session().GridSettings().ClickedCell.Prt = &prt;
    MenuItems(Editor->Session().EditingRoad().portPopup);
    EXPECT_EQ(Editor->Session().EditingRoad().MenuItem_PortTemplateCreate->isVisible(), c.Template);
    EXPECT_EQ(Editor->Session().EditingRoad().menuOpenBrowser->isVisible(), c.Browser);
  }
  // Without a clicked port the template item is hidden. This also leaves no clicked device for the
  // checks that follow.
  Editor->Session().GridSettings().ClickedCell.Clear();
  MenuItems(Editor->Session().EditingRoad().portPopup);
  EXPECT_FALSE(Editor->Session().EditingRoad().MenuItem_PortTemplateCreate->isVisible());

  // Devices: Remove needs a device, Add room below the limit, Create Template a clicked one.
  MenuItems(Editor->Session().EditingRoad().devicePopup);
  EXPECT_FALSE(Editor->Session().EditingRoad().RemoveDevices1->isEnabled());
  EXPECT_TRUE(Editor->Session().EditingRoad().AddDevices1->isEnabled());
  EXPECT_FALSE(Editor->Session().EditingRoad().menuCreateTemplateDev->isVisible());
  // The configuration has no devices yet, so inserting as many as the limit fills it exactly and
  // Add has to be disabled.
  Conf().InsertDevices(nullptr, false, -1, Conf().GetDeviceLimit());
  Editor->Session().GridSettings().ClickedCell.Dev = Conf().GetDev(0);
  MenuItems(Editor->Session().EditingRoad().devicePopup);
  EXPECT_TRUE(Editor->Session().EditingRoad().RemoveDevices1->isEnabled());
  EXPECT_FALSE(Editor->Session().EditingRoad().AddDevices1->isEnabled());
  EXPECT_TRUE(Editor->Session().EditingRoad().menuCreateTemplateDev->isVisible());
}

TEST_F(EditingPopupsTest, CompareItemsBindAndBringForwardTheModelessWindow) {
  ShowFor("KXH");
  Conf().InsertPorts(nullptr, -1, 1);
  Conf().GetPrt(0)->SetProtocol(prIec61850Down);
  MakeDevices(1, 1);
  Conf().GetDev(0)->PortIndex = 0;
  // Takes the place of the real comparison window and notes the devices it is given, in order.
  struct TCompare : TForm_Compare61850 {
    std::vector<Device*> Devices;
    void SetDevice(Device* Dev) override { Devices.push_back(Dev); }
  } compare;
  // The getter hands out a local object, so it has to be reset before the test ends; otherwise it
  // would point to a window that is gone.
  EditorDialogGetters().Compare61850 = [&compare] { return &compare; };
  Editor->Session().GridSettings().ClickedCell.Dev = Conf().GetDev(0);
  MenuItems(Editor->Session().EditingRoad().devicePopup);
  Editor->Session().EditingRoad().ComparewithICDSCD1->trigger();
  EXPECT_TRUE(compare.isVisible());
  EXPECT_FALSE(compare.isModal());
  // Puts the editor in front again, so that the second item has to bring the open window forward
  // and not just leave it there.
  Editor->activateWindow();
  Editor->Session().EditingRoad().CompareAlldeviceswithICDSCD1->trigger();
  EditorDialogGetters().Compare61850 = nullptr;
  // The first item passes the clicked device, the second passes null, which stands for all
  // devices.
  EXPECT_EQ(compare.Devices, (std::vector<Device*>{Conf().GetDev(0), nullptr}));
  // Window activation arrives through the event loop, so pending events are handled before the
  // active window is asked for.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &compare);
}

TEST_F(EditingPopupsTest, QJChoicesLoadThenStoreUnchanged) {
  ShowFor("KXH");
  using TBytes = std::array<uint8_t, 8>;
  // Bytes i and i + 4 are the two sides of one choice, so just one of them is 1. The cases set all
  // choices to one side, all to the other, and two mixtures.
  const std::vector<TBytes> cases = {{1, 1, 1, 1, 0, 0, 0, 0},
                                     {0, 0, 0, 0, 1, 1, 1, 1},
                                     {1, 0, 1, 0, 0, 1, 0, 1},
                                     {0, 1, 0, 1, 1, 0, 1, 0}};
  // The radio buttons are in the order of the bytes: radio i shows byte i.
  const auto& radios = Editor->Session().EditingRoad().QJFrame()->PanelRadioButtons();
  for (const TBytes& bytes : cases) {
    Conf().ReservedBytes = bytes;
    Editor->Session().EditingRoad().LoadQJChoices();
    for (size_t i = 0; i < radios.size(); ++i) {
      EXPECT_EQ(radios[i]->isChecked(), bytes[i] != 0) << radios[i]->objectName().toStdString();
    }
    EXPECT_EQ(Conf().ReservedBytes, bytes) << "loading stores nothing";
    Editor->Session().EditingRoad().StoreQJChoices();
    EXPECT_EQ(Conf().ReservedBytes, bytes);
  }
  // A click stores at once; "Input" also offers the module-3 inputs.
  Conf().ReservedBytes = {1, 1, 1, 1, 0, 0, 0, 0};
  Editor->Session().EditingRoad().LoadQJChoices();
  // Moves the second choice to its other side: byte 1 goes from 1 to 0 and byte 5 from 0 to 1,
  // while the other six bytes stay.
  TQJFrameTestAccess::RadioButtonAnnounciator2(Editor->Session().EditingRoad().QJFrame())->click();
  EXPECT_EQ(Conf().ReservedBytes, (TBytes{1, 0, 1, 1, 0, 1, 0, 0}));
  // Does the same for the fourth choice, bytes 3 and 7, on top of the click before.
  TQJFrameTestAccess::MMBInput(Editor->Session().EditingRoad().QJFrame())->click();
  EXPECT_EQ(Conf().ReservedBytes, (TBytes{1, 0, 1, 0, 0, 1, 0, 1}));
  // Asks for isHidden because isVisible would also be false whenever a parent of the box is not
  // shown.
  EXPECT_FALSE(
      TQJFrameTestAccess::GroupBox3(Editor->Session().EditingRoad().QJFrame())->isHidden());
}

TEST_F(EditingPopupsTest, QJChoicesFollowEveryLoadAndReachEverySave) {
  ShowFor("KXH");
  using TBytes = std::array<uint8_t, 8>;
  const auto& radios = Editor->Session().EditingRoad().QJFrame()->PanelRadioButtons();
  Conf().ReservedBytes = {0, 0, 0, 0, 1, 1, 1, 1};
  // What a load runs once the file is read.
  Editor->Session().FileRoad().SyncViewsFromConfiguration();
  // Bytes 4 to 7 are set, so just the radios from index 4 on are checked.
  for (size_t i = 0; i < radios.size(); ++i) EXPECT_EQ(radios[i]->isChecked(), i >= 4) << i;
  // A click changes its own choice only.
  TQJFrameTestAccess::RadioButtonAnnounciator2(Editor->Session().EditingRoad().QJFrame())->click();
  // Byte 5 was already 1, so clicking its radio again changes nothing.
  EXPECT_EQ(Conf().ReservedBytes, (TBytes{0, 0, 0, 0, 1, 1, 1, 1}));
  // What a save runs before writing: the radios are the choices.
  Conf().ReservedBytes = {};
  Editor->Session().FileRoad().SyncConfigurationFromViews();
  EXPECT_EQ(Conf().ReservedBytes, (TBytes{0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST_F(EditingPopupsTest, SCDButtonShowsTheRegisteredLoadDialog) {
  ShowFor("KXH");
  Control<QAction>(Editor, "ToolButton_SCD")->trigger();  // nothing registered: nothing opens
  QDialog load;
  int shown = 0;
  EditorDialogGetters().Load61850 = [&load] { return &load; };
  // Runs inside the dialog's own event loop, as the trigger below blocks while the dialog is open.
  // Accepting the dialog lets the trigger return.
  QTimer::singleShot(0, [&] {
    if (QApplication::activeModalWidget() == &load) ++shown;
    load.accept();
  });
  Control<QAction>(Editor, "ToolButton_SCD")->trigger();
  // The dialog is a local object, so the getter must not outlive it.
  EditorDialogGetters().Load61850 = nullptr;
  EXPECT_EQ(shown, 1);
}

TEST_F(EditingPopupsTest, HelpMenuOpensHintsAndAbout) {
  ShowFor("KXH");
  Control<QAction>(Editor, "menuTips")->trigger();
  EXPECT_TRUE(GetHelpForm()->isVisible());
  // The hints window does not block the trigger, so it is closed here before About opens its modal
  // box.
  GetHelpForm()->close();
  QString title;
  // Queued before the trigger because About blocks. It keeps the title and then rejects the box,
  // so that the test can go on.
  QTimer::singleShot(0, [&title] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      box->reject();
    }
  });
  Control<QAction>(Editor, "About1")->trigger();
  EXPECT_EQ(title.toStdString(), "About");
}

}  // namespace
}  // namespace qor::test
