/*
 * Checks how a binder turns model objects into grid cells and edits back into the model, on a grid
 * that is really shown. A case builds ports and devices in Config, calls Show to set the columns
 * and give each object a row, and then sends keys to the view or calls the grid's handlers
 * directly. Row 0 is the header and each device starts with its status object, so object 1 of the
 * first device is in row 2. Cells read the objects when asked, so a model value changed after Show
 * is seen too. Held stands in for the keyboard's modifier keys.
 */
#include "editor/grids/grid_binder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/grids/grid.h"
#include "editor/grids/grid_helpers.h"
#include "menu_walk.h"
#include "modal_answer.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {
namespace {

// Key strokes delivered as the window system would (the suite does not link Qt's test module).
void BinderKeyClick(QWidget* Target, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
                    const QString& Text = {}) {
  // Editors insert the text of a key event, not its code, so a digit key given without text gets
  // its own: Key_5 becomes "5".
  QString text = Text;
  if (text.isEmpty() && Key >= Qt::Key_0 && Key <= Qt::Key_9) {
    text = QChar('0' + (Key - Qt::Key_0));
  }
  QKeyEvent press(QEvent::KeyPress, Key, Modifiers, text);
  QApplication::sendEvent(Target, &press);
  QKeyEvent release(QEvent::KeyRelease, Key, Modifiers, text);
  QApplication::sendEvent(Target, &release);
  // Runs what the key has queued, such as the focus change to an opened editor, before the caller
  // looks at the grid.
  QApplication::processEvents();
}

void KeyClicks(QWidget* Target, const QString& Text) {
  for (QChar c : Text) {
    // Digits map onto Key_0 to Key_9, other characters onto their upper-case code, which is Qt's
    // key code for ASCII.
    const auto key = c.isDigit() ? static_cast<Qt::Key>(Qt::Key_0 + c.digitValue())
                                 : static_cast<Qt::Key>(c.toUpper().unicode());
    // The editor opened by the first key takes the next ones.
    QWidget* focus = QApplication::focusWidget();
    // Focus on Target itself or outside it sends the key to Target, since a widget is not its own
    // ancestor.
    BinderKeyClick(focus != nullptr && Target->isAncestorOf(focus) ? focus : Target, key,
                   Qt::NoModifier, QString(c));
  }
}

// Adds nothing of its own, so the cases see TDataToGridMainObj as it stands.
class TTestBinder : public TDataToGridMainObj {
 public:
  TTestBinder() = default;
};

// A configuration built from the model, shown in a real grid with rows filled as the table
// binders fill them: one row per object, devices in order.
class GridBinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Key events sent by hand do not change the real keyboard state, so the grid code reads the
    // modifiers from Held. The function captures the fixture, and TearDown has to take it away.
    SetKeyboardModifiersReader([this] { return Held; });
    Config = std::make_unique<TKXSetupData>();
    // The default for the cases; those that set 0 get the other generation's captions and ranges.
    Config->GetProductSettings().ProductType = 1;
    Grid = std::make_unique<TQorGrid>();
    Grid->resize(1400, 500);
    Binder = TDataToGridMain::Create<TTestBinder>(Grid.get());
    Binder->SetConfiguration(Config.get());
  }

  void TearDown() override {
    // Users go before what they use: the binder, then the grid, then the configuration.
    Binder.reset();
    Grid.reset();
    Config.reset();
    SetKeyboardModifiersReader(nullptr);
  }

  // Ports are appended, so the first call makes port 0, the next port 1, and AddDevice refers to
  // them by that number. The silent inserts leave the modified flag alone, which the cases that
  // check IsModified rely on.
  Port* AddPort(int Protocol) {
    Port* p = Config->InsertPortsSilent(nullptr, -1, 1);
    p->SetProtocol(static_cast<uint8_t>(Protocol));
    return p;
  }

  // A device on port PortIndex with its status object 0 and Count objects of Type after it.
  Device* AddDevice(int PortIndex, int Count, TObjectKind Type) {
    Device* d = Config->InsertDevicesSilent(nullptr, false, -1, 1);
    d->PortIndex = PortIndex;
    // Counts what the new device already holds: with one object there and Count 2, two are added
    // and the device has three.
    Config->InsertObjectsSilent(d->Index, nullptr, -1, Count + 1 - d->GetObjectCount());
    // Starts at 1, as object 0 is the status object and keeps its type.
    for (int i = 1; i < d->GetObjectCount(); ++i) {
      d->GetObject(i)->SetTypeRaw(static_cast<int>(Type));
    }
    return d;
  }

  void Show(std::vector<TKXObjectFields> Fields) {
    // The handlers are off while columns and rows are replaced, so none of them runs on a
    // half-filled grid; they come back once the rows are set. This also lets a case call Show
    // again with other columns.
    Binder->UnhookGridEvents();
    Binder->SetColumns(Fields);
    Binder->InitColumnCaptions();
    // One row more than there are objects, for the header.
    Binder->SetupColumns(Config->GetTotalObjectCount() + 1);
    Grid->SetFixedCols(1);
    int row = 1;
    for (int d = 0; d < Config->GetDevCount(); ++d) {
      Device* dev = Config->GetDev(d);
      // The case may have changed addresses since the last call, so duplicates are marked again
      // before the rows are handed over.
      dev->MarkDuplicates();
      for (int i = 0; i < dev->GetObjectCount(); ++i) {
        Binder->SetRowObjects(row++, dev, dev->GetObject(i));
      }
    }
    Binder->HookGridEvents();
    Grid->show();
    Grid->activateWindow();
    // Keys sent to the view need it focused, and the events processed below let the window come up
    // first.
    Grid->View()->setFocus();
    QApplication::processEvents();
  }

  // -1 when the field is not shown.
  int Col(TKXObjectFields Field) const { return Binder->ColumnOfField(Field); }
  std::string Text(TKXObjectFields Field, int Row) const { return Grid->CellText(Col(Field), Row); }
  QColor Background(TKXObjectFields Field, int Row) const {
    // A selected cell could be given the selection's colour, so the selection is dropped first.
    // Magenta is a colour no case expects: it comes back only if the handler sets none.
    Grid->View()->selectionModel()->clear();
    QColor background = Qt::magenta;
    QColor text = Qt::black;
    // Mind the order of arguments: this handler and OnRightClickCell take the row first,
    // OnCellValidate and OnCellBalloon the column.
    Grid->OnGetCellColor(Row, Col(Field), background, text);
    return background;
  }
  QColor TextColor(TKXObjectFields Field, int Row) const {
    Grid->View()->selectionModel()->clear();
    QColor background = Qt::magenta;
    QColor text = Qt::black;
    Grid->OnGetCellColor(Row, Col(Field), background, text);
    return text;
  }
  // The background of a cell whose field does not apply to its object. It is read from the
  // palette, since it differs between styles.
  QColor Face() const { return Grid->palette().color(QPalette::Button); }
  QWidget* View() const { return Grid->View(); }

  // Moves to a cell without the fill-down, as the mouse would with no key held.
  void GoTo(TKXObjectFields Field, int Row) {
    // The grid may refuse a move, so the position is checked. The ASSERTs leave only this helper;
    // the case itself runs on.
    Grid->SetCurrentCell(Col(Field), Row);
    ASSERT_EQ(Grid->CurrentRow(), Row);
    ASSERT_EQ(Grid->CurrentCol(), Col(Field));
  }
  void Key(Qt::Key K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    // Set for this one key only, so a modifier does not leak into the next step.
    Held = Modifiers;
    BinderKeyClick(View(), K, Modifiers);
    Held = Qt::NoModifier;
  }
  // Runs the check done on leaving a cell, without an editor. valid starts as true, so a handler
  // that does not object accepts the text.
  bool Validate(TKXObjectFields Field, int Row, std::string& Text) {
    bool valid = true;
    Grid->OnCellValidate(Col(Field), Row, Text, valid);
    return valid;
  }

  Qt::KeyboardModifiers Held = Qt::NoModifier;
  std::unique_ptr<TKXSetupData> Config;
  std::unique_ptr<TQorGrid> Grid;
  std::unique_ptr<TTestBinder> Binder;
};

// clang-format off
const std::vector<TKXObjectFields> kIecColumns = {
    kx_ofDevnr,   kx_ofObjnr,    kx_ofType,        kx_ofSubTypeDown, kx_ofFnCode,
    kx_ofInfonr,  kx_ofIndex,    kx_ofObjAddrDown, kx_ofObjAddrUp,   kx_ofComment,
    kx_ofDB1Fs,   kx_ofCritMinFsOnEvNr, kx_ofCritMaxFsOffEvNr, kx_ofChNr, kx_ofForbPorts,
    kx_ofNoCsvLog, kx_ofNoMainLog, kx_of61850, kx_of61850Dataset};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Column and row model

TEST_F(GridBinderTest, ColumnsRowsAndWidths) {
  AddPort(prIec60870Up);
  AddDevice(0, 1, Objekt::kTypeDI);
  Show({kx_ofDevnr, kx_ofObjnr, kx_ofType, kx_ofComment});
  // No rows: the header and one empty row.
  Binder->SetupColumns(0);
  EXPECT_EQ(Grid->RowCount(), 2);
  // The spare row is there for display only and has no object.
  EXPECT_EQ(Binder->GetRowObject(1), nullptr);
  EXPECT_EQ(Text(kx_ofType, 0), "Type");

  Binder->InsertColumn(kx_ofType, kx_ofComment);  // shown already
  Binder->RemoveColumn(kx_ofDevnr);               // column 0 stays
  EXPECT_EQ(Binder->GetColumns(),
            (std::vector<TKXObjectFields>{kx_ofDevnr, kx_ofObjnr, kx_ofType, kx_ofComment}));
  // The second argument is the column to insert behind: type is column 2, so the new one becomes 3
  // and the comment moves to 4.
  Binder->InsertColumn(kx_ofForbidCalling, kx_ofType);
  EXPECT_EQ(Col(kx_ofForbidCalling), 3);
  EXPECT_EQ(Col(kx_ofComment), 4);
  EXPECT_EQ(Binder->FieldOfColumn(3), kx_ofForbidCalling);
  EXPECT_EQ(Grid->ColCount(), 5);
  Binder->RemoveColumn(kx_ofForbidCalling);
  EXPECT_EQ(Col(kx_ofForbidCalling), -1);
  EXPECT_EQ(Binder->FieldOfColumn(3), kx_ofComment);

  // A column auto-sized to more than 800 pixels gets 500.
  Show({kx_ofDevnr, kx_ofObjnr, kx_ofComment});
  Config->GetObj(0, 0)->SetComment(std::string(200, 'W'));
  Grid->AutoSizeColumn(Col(kx_ofComment));
  EXPECT_EQ(Grid->ColWidth(Col(kx_ofComment)), 500);
}

TEST_F(GridBinderTest, GridOutlivesItsBinder) {
  AddPort(prIec60870Up);
  AddDevice(0, 1, Objekt::kTypeDI);
  Show({kx_ofDevnr, kx_ofObjnr, kx_ofComment});
  // The handlers have to go with the binder. The calls below reach for a text, the edit check, the
  // popup and the painting, each of which would enter a destroyed object if a handler were left.
  Binder.reset();
  EXPECT_EQ(Grid->CellText(2, 0), "");
  EXPECT_FALSE(Grid->CanEditCell(2, 1));
  emit Grid->PopupMenu()->aboutToShow();
  Grid->repaint();
}

TEST_F(GridBinderTest, BalloonsAlignmentAndHint) {
  AddPort(prIec60870Up);
  AddDevice(0, 1, Objekt::kTypeDI);
  Binder->GetCommonSettings().Hints = [](const std::string& Path) { return "hint " + Path; };
  Show({kx_ofDevnr, kx_ofObjnr, kx_ofForbPorts});
  // Filled beforehand, so the empty result in column 0 shows that the handler cleared both texts
  // and did not merely leave them.
  std::string title = "x";
  std::string text = "x";
  int icon = 0;
  Grid->OnCellBalloon(0, 1, title, text, icon);
  EXPECT_EQ(title, "");
  EXPECT_EQ(text, "");
  Grid->OnCellBalloon(Col(kx_ofForbPorts), 1, title, text, icon);
  EXPECT_EQ(title, "Info");
  EXPECT_EQ(text, "hint kx_ofForbPorts");
  EXPECT_EQ(icon, 1);

  // Only the horizontal bits are compared, as the value holds the vertical alignment too.
  EXPECT_EQ(Grid->CellAlignment(0, 1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(Grid->CellAlignment(1, 1) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  // Balloons are off until switched on; the grid hint shows, escaped.
  EXPECT_EQ(Grid->CellToolTip(Col(kx_ofForbPorts), 1).contains("Double Click On This Cell"), true);
  Grid->SetBalloonsEnabled(true);
  EXPECT_TRUE(Grid->CellToolTip(Col(kx_ofForbPorts), 1).contains("hint kx_ofForbPorts"));
}

// ---------------------------------------------------------------------------------------------
// Field sets, texts and colours

TEST_F(GridBinderTest, FieldSetsFollowProtocolAndDevice) {
  // White below means the field applies to the row's object, the button face that it does not. The
  // answer depends on the protocol of the device's port and on the object's type.
  AddPort(prIec60870Down);  // 0: IEC 103 master
  AddPort(prSpaBusDown);    // 1
  AddPort(prIec61850Down);  // 2
  AddPort(prIec60870Up);    // 3
  Device* iec103 = AddDevice(0, 2, Objekt::kTypeAI);
  iec103->SubVersion.SetFlags(2);
  iec103->GetObject(2)->SetTypeRaw(static_cast<int>(Objekt::kTypeDI));
  Device* spa = AddDevice(1, 1, Objekt::kTypeDI);
  spa->GetObject(1)->SetCritMinFsOnEvNrRaw(7);
  AddDevice(2, 1, Objekt::kTypeAI);
  AddDevice(3, 1, Objekt::kTypeAI);
  // Rows count the status objects: the first device takes 1 to 3, the second 4 and 5, the third 6
  // and 7, the fourth 8 and 9.
  Show(kIecColumns);
  const QColor white = Qt::white;
  // Row 2: the 103 AI; row 3: a DI on the same device (row 1 is its status object).
  for (TKXObjectFields f : {kx_ofFnCode, kx_ofInfonr, kx_ofIndex}) {
    EXPECT_EQ(Background(f, 2), white) << f;
  }
  EXPECT_EQ(Background(kx_ofObjAddrDown, 2), Face());
  EXPECT_EQ(Background(kx_ofIndex, 3), Face());
  // Row 5: SPA-Bus DI; its critical minimum is an event number.
  for (TKXObjectFields f : {kx_ofIndex, kx_ofCritMinFsOnEvNr, kx_ofCritMaxFsOffEvNr, kx_ofChNr}) {
    EXPECT_EQ(Background(f, 5), white) << f;
  }
  EXPECT_EQ(Text(kx_ofCritMinFsOnEvNr, 5), "7");
  // Row 7: IEC 61850 client; row 9: IEC 104 slave.
  EXPECT_EQ(Background(kx_ofObjAddrDown, 7), Face());
  for (TKXObjectFields f : {kx_of61850, kx_of61850Dataset, kx_ofIndex}) {
    EXPECT_EQ(Background(f, 7), white) << f;
  }
  EXPECT_EQ(Background(kx_of61850, 9), Face());
  // Not applicable: the text takes the background, so it is not seen.
  EXPECT_EQ(TextColor(kx_of61850, 9), Face());
  EXPECT_EQ(TextColor(kx_ofComment, 9), Qt::black);
  // An unknown type code: nothing applies.
  Config->GetObj(3, 1)->SetTypeRaw(77);
  EXPECT_EQ(Background(kx_ofComment, 9), Face());
}

TEST_F(GridBinderTest, TextsOfStoredValuesOutsideTheirLists) {
  AddPort(prIec60870Up);
  Device* d = AddDevice(0, 1, Objekt::kTypeAI);
  Objekt* o = d->GetObject(1);
  o->SetAnalogGroup(9);
  o->SetNoFlags(3);
  // Stored in hundredths, so 200 shows as 2.
  o->SetDB1FsRaw(200);
  // The index runs from 1 to 256 and 256 is held as 0, so a stored 0 shows as 256.
  o->SetIndexField(0);
  Show({kx_ofDevnr, kx_ofObjnr, kx_ofAnalogGroup, kx_ofNoFlags, kx_ofDB1Fs, kx_ofIndex});
  EXPECT_EQ(Text(kx_ofAnalogGroup, 2), "?(9)");
  EXPECT_EQ(Text(kx_ofNoFlags, 2), "?(3)");
  EXPECT_EQ(Text(kx_ofDB1Fs, 2), "2");
  EXPECT_EQ(Text(kx_ofIndex, 2), "256");
}

TEST_F(GridBinderTest, DuplicatesAndDisabledFilterObjects) {
  AddPort(prIec60870Up);
  Device* d = AddDevice(0, 3, Objekt::kTypeDI);
  // Both objects with address 40 turn yellow, the first as well as the second; object 1 in row 2
  // differs and stays white.
  d->GetObject(2)->SetObjAddrDown(40);
  d->GetObject(3)->SetObjAddrDown(40);
  Show(kIecColumns);
  EXPECT_EQ(Background(kx_ofObjAddrDown, 3), Qt::yellow);
  EXPECT_EQ(Background(kx_ofObjAddrDown, 4), Qt::yellow);
  EXPECT_EQ(Background(kx_ofObjAddrDown, 2), Qt::white);

  // A disabled filter object: every cell button face, no text visible.
  auto qj = ObjektQJ::Create();
  qj->SetDevice(d);
  qj->SetEnabled(false);
  qj->Index = 1;
  Binder->SetRowObjects(2, d, qj.get());
  for (TKXObjectFields f : {kx_ofType, kx_ofComment, kx_ofObjAddrUp, kx_ofSubTypeDown}) {
    EXPECT_EQ(Background(f, 2), Face()) << f;
  }
  EXPECT_EQ(TextColor(kx_ofObjAddrUp, 2), Face());
  // The filter object dies at the end of the case, before TearDown destroys the binder, so the
  // binder must let go of its pointer here.
  Binder->ClearRowObjects();
}

TEST_F(GridBinderTest, CaptionsFollowTheProductType) {
  Show({kx_ofDevnr, kx_ofDB1Fs});
  EXPECT_EQ(Text(kx_ofDB1Fs, 0), "DB, %Fs");
  EXPECT_EQ(Text(kx_ofDevnr, 0), "Dev. nr.");
  // The captions are written when the columns are set up, so the new type shows only after another
  // Show.
  Config->GetProductSettings().ProductType = 0;
  Show({kx_ofDevnr, kx_ofDB1Fs});
  EXPECT_EQ(Text(kx_ofDB1Fs, 0), "DB1, %Fs");
}

// "Addr. view" in two binders sharing their settings.
TEST_F(GridBinderTest, AddressViewIsSharedByEveryGrid) {
  AddPort(prIec60870Up);
  Device* d = AddDevice(0, 1, Objekt::kTypeDI);
  // 66051 is 1 * 65536 + 2 * 256 + 3, so the group views show 1, 2 and 3 and a swapped byte would
  // be noticed.
  d->GetObject(1)->SetAddressUp(66051);
  TDataToGridCommonSettings shared;
  Binder->SetSharedSettings(&shared);
  Show({kx_ofDevnr, kx_ofObjnr, kx_ofObjAddrUp});
  TQorGrid otherGrid;
  auto other = TDataToGridMain::Create<TTestBinder>(&otherGrid);
  other->SetSharedSettings(&shared);
  other->SetConfiguration(Config.get());
  other->SetColumns({kx_ofDevnr, kx_ofObjnr, kx_ofObjAddrUp});
  // Two rows: the header and the one object, which is therefore in row 1 here but in row 2 of the
  // fixture's grid.
  other->SetupColumns(2);
  other->SetRowObjects(1, d, d->GetObject(1));
  other->HookGridEvents();
  EXPECT_EQ(Text(kx_ofObjAddrUp, 2), "66051");

  // The right click records the field; the popup offers the views.
  Grid->OnRightClickCell(2, Col(kx_ofObjAddrUp));
  EXPECT_EQ(shared.ClickedCell.Obj, d->GetObject(1));
  EXPECT_EQ(other->GetClickedCell().Obj, d->GetObject(1));
  // The menu is filled when it is about to show; emitting the signal builds it without opening a
  // popup that would wait for the user.
  emit Grid->PopupMenu()->aboutToShow();
  QList<QAction*> items = Grid->PopupMenu()->actions();
  ASSERT_EQ(items.size(), 1);
  QMenu* views = items[0]->menu();
  ASSERT_NE(views, nullptr);
  EXPECT_EQ(test::ShownText(items[0]->text()), "Addr. view");
  ASSERT_EQ(views->actions().size(), 3);
  EXPECT_TRUE(views->actions()[2]->isChecked());  // "value"
  // The choice is stored in the shared settings, and the second grid shows the new form without
  // being told.
  views->actions()[1]->trigger();                 // "byte groups"
  EXPECT_EQ(Text(kx_ofObjAddrUp, 2), "1-2-3");
  EXPECT_EQ(otherGrid.CellText(2, 1), "1-2-3");
  views->actions()[0]->trigger();  // "hex groups"
  EXPECT_EQ(otherGrid.CellText(2, 1), "01-02-03");
  // The view parses what is typed too.
  std::string text = "00-01-00";
  // Three groups are read back as one number: 0 * 65536 + 1 * 256 + 0 is 256.
  EXPECT_TRUE(Validate(kx_ofObjAddrUp, 2, text));
  EXPECT_EQ(d->GetObject(1)->GetAddressUp(), 256);

  // A popup without OnBuildPopup on another field shows nothing of ours.
  Grid->OnRightClickCell(1, Col(kx_ofObjnr));
  emit Grid->PopupMenu()->aboutToShow();
  EXPECT_TRUE(Grid->PopupMenu()->actions().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Editing

TEST_F(GridBinderTest, LeavingChecksEveryRange) {
  // The 103 device fills rows 1 to 3 and the SPA-Bus device rows 4 and 5, so row 2 is an AI and
  // row 5 a DI.
  AddPort(prIec60870Down);
  Device* d = AddDevice(0, 2, Objekt::kTypeAI);
  d->SubVersion.SetFlags(2);
  AddPort(prSpaBusDown);
  AddDevice(1, 1, Objekt::kTypeDI);
  Config->GetProductSettings().ProductType = 0;  // generation 5
  Show(kIecColumns);
  // The binder reads numbers with its own decimal separator, so the texts are built with it and do
  // not assume a point.
  const std::string sep(1, TDataToGridMain::DecimalSeparator());
  struct Case {
    TKXObjectFields Field;
    int Row;
    std::string Typed;
    bool Valid;
    std::string Shown;  // the cell's text afterwards; empty: not checked
  };
  // The cases run in order on the same objects, so after a refusal Shown is the value left by an
  // earlier case: the mask of eleven digits is refused and the one of ten stays. Some fields
  // refuse what is too large, such as 300 for the function code; others accept it and store their
  // highest value, such as 70000 for the channel, held as 65535.
  const Case cases[] = {
      {kx_ofFnCode, 2, "300", false, "0"},
      {kx_ofFnCode, 2, "255", true, "255"},
      {kx_ofIndex, 2, "0", false, "1"},
      {kx_ofIndex, 2, "1", true, "1"},
      {kx_ofIndex, 2, "256", true, "256"},
      {kx_ofInfonr, 2, "-1", false, "0"},
      {kx_ofForbPorts, 2, "0101010101", true, "0101010101"},
      {kx_ofForbPorts, 2, "01010101010", false, "0101010101"},
      {kx_ofForbPorts, 2, "0121", false, "0101010101"},
      {kx_ofChNr, 5, "70000", true, "65535"},
      {kx_ofCritMinFsOnEvNr, 5, "9", true, "9"},
      {kx_ofDB1Fs, 2, "2" + sep + "125", true, "2" + sep + "12"},  // ties to even
      // Beyond the stored units a value saturates, however large.
      {kx_ofDB1Fs, 2, "1e300", true, "655" + sep + "35"},
      {kx_ofCritMinFsOnEvNr, 5, "1e300", true, "255"},
  };
  for (const Case& c : cases) {
    // A copy, because the handler takes the text by reference and may change it.
    std::string text = c.Typed;
    EXPECT_EQ(Validate(c.Field, c.Row, text), c.Valid) << c.Field << " " << c.Typed;
    if (!c.Shown.empty()) {
      EXPECT_EQ(Text(c.Field, c.Row), c.Shown) << c.Field << " " << c.Typed;
    }
  }
  EXPECT_EQ(d->GetObject(1)->GetIndexField(), 0);  // 256 is held as 0
  EXPECT_TRUE(Config->IsModified());
}

TEST_F(GridBinderTest, FormulaDelayInTenths) {
  AddPort(prIec60870Up);
  Device* d = AddDevice(0, 1, Objekt::kTypeDI);
  Show({kx_ofDevnr, kx_ofObjnr, kx_offDelay});
  auto formula = ObjektFrm::Create();
  formula->SetDevice(d);
  formula->Index = 1;
  Binder->SetRowObjects(2, d, formula.get());
  const std::string sep(1, TDataToGridMain::DecimalSeparator());
  struct Case {
    std::string Typed;
    bool Valid;
    int Stored;
  };
  // The delay is held in tenths up to 255: 25.5 is 255 and fits, 25.6 would be 256 and is refused,
  // and so is a negative one. A refusal leaves the 255 stored before. 0.25 is 2.5 tenths and is
  // stored as 2.
  for (const Case& c : {Case{"25" + sep + "5", true, 255}, Case{"25" + sep + "6", false, 255},
                        Case{"-1", false, 255}, Case{"0" + sep + "25", true, 2}}) {
    std::string text = c.Typed;
    EXPECT_EQ(Validate(kx_offDelay, 2, text), c.Valid) << c.Typed;
    EXPECT_EQ(formula->GetDelay(), c.Stored) << c.Typed;
  }
  // Must come before the formula object goes out of scope, since the row still points to it.
  Binder->ClearRowObjects();
}

// Typing into a real editor: what leaving refuses is never stored, and Escape gives the field
// back its value.
TEST_F(GridBinderTest, TypingPastingAndEscape) {
  AddPort(prIec60870Down);
  Device* d = AddDevice(0, 2, Objekt::kTypeAI);
  d->SubVersion.SetFlags(2);
  Show(kIecColumns);
  Objekt* o = d->GetObject(1);
  // The value Escape has to bring back, although 30 is stored in between.
  o->SetFnCode(5);
  GoTo(kx_ofFnCode, 2);
  // The 3 goes to the view and opens the editor; the 0 goes to the editor, which has the focus by
  // then.
  KeyClicks(View(), "30");
  auto* spin = qobject_cast<QSpinBox*>(Grid->ActiveEditor());
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->maximum(), 255);
  EXPECT_EQ(o->GetFnCode(), 30);    // stored while typing
  BinderKeyClick(spin, Qt::Key_0);  // 300: the spin refuses the key
  EXPECT_EQ(o->GetFnCode(), 30);
  BinderKeyClick(spin, Qt::Key_Escape);
  EXPECT_EQ(Grid->ActiveEditor(), nullptr);
  EXPECT_EQ(o->GetFnCode(), 5);

  // Pasted: 300 skipped, the next cell of the line still taken; 255 taken.
  QApplication::clipboard()->setText("300\t7\n255\t8\n");
  GoTo(kx_ofFnCode, 2);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(o->GetFnCode(), 5);
  EXPECT_EQ(o->GetInfonr(), 7);
  EXPECT_EQ(d->GetObject(2)->GetFnCode(), 255);
  EXPECT_EQ(d->GetObject(2)->GetInfonr(), 8);

  // Index: 0 is refused on Enter and the editor stays open.
  GoTo(kx_ofIndex, 2);
  Key(Qt::Key_F2);
  spin = qobject_cast<QSpinBox*>(Grid->ActiveEditor());
  ASSERT_NE(spin, nullptr);
  // Selected first, so the typed digit replaces the old number and is not added to it.
  spin->findChild<QLineEdit*>()->selectAll();
  KeyClicks(spin, "0");
  BinderKeyClick(spin, Qt::Key_Return);
  EXPECT_NE(Grid->ActiveEditor(), nullptr);
  spin->findChild<QLineEdit*>()->selectAll();
  KeyClicks(spin, "256");
  BinderKeyClick(spin, Qt::Key_Return);
  EXPECT_EQ(Grid->ActiveEditor(), nullptr);
  EXPECT_EQ(Text(kx_ofIndex, 2), "256");
}

// A refused text keeps the editor open whichever way it would close: Tab, a click, an arrow.
TEST_F(GridBinderTest, RefusedTextKeepsTheEditorOpen) {
  AddPort(prIec60870Down);
  Device* d = AddDevice(0, 2, Objekt::kTypeAI);
  d->SubVersion.SetFlags(2);
  Show(kIecColumns);
  GoTo(kx_ofIndex, 2);
  Key(Qt::Key_F2);
  auto* spin = qobject_cast<QSpinBox*>(Grid->ActiveEditor());
  ASSERT_NE(spin, nullptr);
  spin->findChild<QLineEdit*>()->selectAll();
  KeyClicks(spin, "0");
  BinderKeyClick(spin, Qt::Key_Tab);
  EXPECT_EQ(Grid->ActiveEditor(), spin);
  // The model leaves out the fixed row and column, so grid row 3 is model row 2 and the column is
  // one less as well.
  const QRect other = Grid->View()->visualRect(
      Grid->Model()->index(3 - Grid->FixedRows(), Col(kx_ofFnCode) - Grid->FixedCols()));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(other.center()),
                    Grid->View()->viewport()->mapToGlobal(QPointF(other.center())), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // Item views receive mouse events through their viewport, and the position is in its
  // coordinates.
  QApplication::sendEvent(Grid->View()->viewport(), &press);
  EXPECT_EQ(Grid->ActiveEditor(), spin);
  EXPECT_EQ(Grid->CurrentRow(), 2);
  // Sent to the view and not to the editor, which would take the arrow as a step of the spin box.
  BinderKeyClick(View(), Qt::Key_Down);
  EXPECT_EQ(Grid->CurrentRow(), 2);
  // A valid number ends the refusal: the same Tab that was held back now stores 7 and moves on.
  spin->findChild<QLineEdit*>()->selectAll();
  KeyClicks(spin, "7");
  // Tab past Obj. Addr. v, which a 103 device does not have, into the next cell with an editor.
  BinderKeyClick(spin, Qt::Key_Tab);
  EXPECT_NE(Grid->ActiveEditor(), nullptr);
  EXPECT_EQ(Grid->CurrentCol(), Col(kx_ofObjAddrUp));
  EXPECT_EQ(d->GetObject(1)->GetIndexField(), 7);
  Grid->CancelEditor();
  // An accepted text leaves with Tab to the next cell.
  GoTo(kx_ofFnCode, 2);
  Key(Qt::Key_F2);
  ASSERT_NE(Grid->ActiveEditor(), nullptr);
  BinderKeyClick(Grid->ActiveEditor(), Qt::Key_Tab);
  EXPECT_EQ(Grid->CurrentCol(), Col(kx_ofInfonr));
}

TEST_F(GridBinderTest, PulseLengthSpinStaysWithinSixteenBits) {
  AddPort(prIec60870Up);
  Device* d = AddDevice(0, 1, Objekt::kTypeDO);
  Show({kx_ofDevnr, kx_ofObjnr, kx_oqjPulseLen});
  auto qj = ObjektQJ::Create();
  qj->SetDevice(d);
  qj->Index = 1;
  qj->SetTypeRaw(static_cast<int>(Objekt::kTypeDO));
  // Starts at the top of the range, where one step more would no longer fit sixteen bits.
  qj->SetPulseLen(65535);
  Binder->SetRowObjects(2, d, qj.get());
  GoTo(kx_oqjPulseLen, 2);
  Key(Qt::Key_F2);
  auto* spin = qobject_cast<QSpinBox*>(Grid->ActiveEditor());
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->maximum(), 65535);
  BinderKeyClick(spin, Qt::Key_Up);  // a click past the top stays at the top
  EXPECT_EQ(qj->GetPulseLen(), 65535);
  // The step is stored at once, while the editor is still open.
  BinderKeyClick(spin, Qt::Key_Down);
  EXPECT_EQ(qj->GetPulseLen(), 65534);
  // Closes the editor before the row loses its object.
  BinderKeyClick(spin, Qt::Key_Escape);
  Binder->ClearRowObjects();
}

TEST_F(GridBinderTest, TypeChangesThroughTheDropDown) {
  AddPort(prIec60870Up);
  Device* d = AddDevice(0, 2, Objekt::kTypeAI);
  Objekt* ai = d->GetObject(1);
  // The subtype belongs to the old type and has to be reset by the change. The two log flags
  // differ on purpose, so a change to DI that touched either would be seen.
  ai->SetSubTypeDown(1);
  ai->SetNoMainLog(0);
  ai->SetNoCsvLog(1);
  Objekt* di = d->GetObject(2);
  di->SetTypeRaw(static_cast<int>(Objekt::kTypeDI));
  Show(kIecColumns);
  auto choose = [&](int Row, const QString& Item) {
    GoTo(kx_ofType, Row);
    Key(Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(Grid->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(Item);
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand.
    emit combo->activated(index);
    BinderKeyClick(combo, Qt::Key_Return);
  };
  choose(2, "DI");
  EXPECT_EQ(ai->GetType(), static_cast<uint8_t>(Objekt::kTypeDI));
  EXPECT_EQ(ai->GetSubTypeDown(), 0);
  EXPECT_EQ(ai->GetNoMainLog(), 0);
  EXPECT_EQ(ai->GetNoCsvLog(), 1);
  // Unlike the change to DI, the one to CN sets both log flags.
  choose(3, "CN");
  EXPECT_EQ(di->GetNoMainLog(), 1);
  EXPECT_EQ(di->GetNoCsvLog(), 1);
  EXPECT_TRUE(Config->IsModified());
}

TEST_F(GridBinderTest, DropDownsWithoutAPreselectionOpenOnTheCellsText) {
  AddPort(prIec60870Up);
  Device* d = AddDevice(0, 2, Objekt::kTypeAI);
  Objekt* ai = d->GetObject(1);
  ai->SetNoMainLog(0);
  ai->SetNoCsvLog(1);
  d->GetObject(2)->SetTypeRaw(static_cast<int>(Objekt::kTypeCN));
  Show(kIecColumns);
  struct Case {
    TKXObjectFields Field;
    int Row;
    QString Shown;
  };
  const Case cases[] = {
      {kx_ofType, 2, "AI"},
      {kx_ofType, 3, "CN"},
      {kx_ofNoCsvLog, 2, "Yes"},
      {kx_ofNoMainLog, 2, "No"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Text(c.Field, c.Row), c.Shown.toStdString());
    GoTo(c.Field, c.Row);
    Key(Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(Grid->ActiveEditor());
    ASSERT_NE(combo, nullptr) << c.Field;
    // The list has to open on what the cell shows. Were it to stand on another item, Enter without
    // a choice could store that one.
    EXPECT_EQ(combo->currentText(), c.Shown) << c.Field;
    // Leaving without a choice changes nothing.
    BinderKeyClick(combo, Qt::Key_Return);
    EXPECT_EQ(Grid->ActiveEditor(), nullptr);
    EXPECT_EQ(Text(c.Field, c.Row), c.Shown.toStdString());
  }
  // Opening and closing four lists must not count as an edit.
  EXPECT_FALSE(Config->IsModified());
}

// The editor, its range and its list come from the field and, for some fields, the object.
TEST_F(GridBinderTest, EditorsFollowTheFieldAndTheObject) {
  AddPort(prIec60870Up);
  AddPort(prSpaBusDown);
  Device* iec = AddDevice(0, 4, Objekt::kTypeAI);
  AddDevice(1, 1, Objekt::kTypeDI);
  // The first device fills rows 1 to 5 and the second rows 6 and 7. Rows 3 to 5 are then given a
  // filter object, a formula with its delay in tenths and one in minutes; row 2 stays an AI and
  // row 7 is the SPA-Bus DI.
  Show({kx_ofDevnr, kx_ofObjnr, kx_ofCritMinFsOnEvNr, kx_ofObjAddrUp, kx_oqjTolerantph, kx_offDelay,
        kx_offModule, kx_ofAnalogGroup, kx_ofSubTypeUp});
  auto qj = ObjektQJ::Create();
  qj->SetDevice(iec);
  qj->Index = 1;
  auto tenths = ObjektFrm::Create();
  tenths->SetDevice(iec);
  tenths->Index = 1;
  tenths->SetModule(4);
  auto minutes = ObjektFrm::Create();
  minutes->SetDevice(iec);
  minutes->Index = 1;
  minutes->SetDelayInMinutes(1);
  Binder->SetRowObjects(3, iec, qj.get());
  Binder->SetRowObjects(4, iec, tenths.get());
  Binder->SetRowObjects(5, iec, minutes.get());
  // View is the address view in force: 0 is the plain value, 1 the byte groups. Preselected is the
  // list index the editor opens on, -1 for none.
  struct Case {
    TKXObjectFields Field;
    int Row;
    int View;
    TEditorType Type;
    double Max;  // the spin's or the decimal spin's
    int Preselected;
  };
  // clang-format off
  const Case cases[] = {
      {kx_ofCritMinFsOnEvNr, 2, 0, edFloatSpinEdit, 100,      -1},
      {kx_ofCritMinFsOnEvNr, 7, 0, edSpinEdit,      255,      -1},  // a SPA-Bus event number
      {kx_ofObjAddrUp,       2, 0, edSpinEdit,      16777215, -1},
      {kx_ofObjAddrUp,       2, 1, edNormal,        0,        -1},  // typed as byte groups
      {kx_oqjTolerantph,     3, 0, edSpinEdit,      255,      -1},
      {kx_oqjTolerantph,     2, 0, edNormal,        0,        -1},  // not a filter object
      {kx_offDelay,          4, 0, edFloatSpinEdit, 25.5,     -1},
      {kx_offDelay,          5, 0, edSpinEdit,      255,      -1},
      {kx_offModule,         4, 0, edComboList,     0,         1},
      {kx_ofAnalogGroup,     2, 0, edComboList,     0,         0},
      {kx_ofSubTypeUp,       2, 0, edComboList,     0,         0},  // generation 6
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Field) + " row " + std::to_string(c.Row));
    Binder->GetCommonSettings().AddressView = static_cast<uint8_t>(c.View);
    TEditorType type = edNone;
    Grid->OnGetEditorType(Col(c.Field), c.Row, type);
    EXPECT_EQ(type, c.Type);
    // Cleared in each round, so what is read below was set by this call of OnGetEditorProp and not
    // left over from the case before.
    Grid->ClearComboItems();
    Grid->SetSpinProps(0, 0, 0);
    Grid->SetFloatSpinProps(0, 0, 2, 1, 0);
    Grid->OnGetEditorProp(Col(c.Field), c.Row);
    const TGridEditorProps& props = Grid->EditorProps();
    if (c.Type == edSpinEdit) EXPECT_EQ(props.SpinMax, c.Max);
    if (c.Type == edFloatSpinEdit) EXPECT_EQ(props.FloatMax, c.Max);
    if (c.Type == edNormal) EXPECT_EQ(props.SpinMax, 0);
    EXPECT_EQ(props.ComboIndex, c.Preselected);
  }
  Binder->GetCommonSettings().AddressView = 0;

  // A list stores its item's code: the third module is 6.
  Grid->OnGetEditorProp(Col(kx_offModule), 4);
  Grid->OnComboChange(Col(kx_offModule), 4, 2, "Exp. Mod. 2 Al.");
  EXPECT_EQ(tenths->GetModule(), 6);
  EXPECT_EQ(Text(kx_offModule, 4), "Exp. Mod. 2 Al.");
  Grid->OnComboChange(Col(kx_ofAnalogGroup), 2, 3, "G3");
  EXPECT_EQ(iec->GetObject(1)->GetAnalogGroup(), 3);
  EXPECT_TRUE(Config->IsModified());
  // The three objects put into the rows belong to this case and are about to be destroyed.
  Binder->ClearRowObjects();
}

// ---------------------------------------------------------------------------------------------
// Fill-down

TEST_F(GridBinderTest, IncrementTrailingNumber) {
  struct Case {
    std::string In;
    std::string Out;
  };
  // Only digits at the very end count, so "a1b" gets a 1 appended. Leading zeros are lost: "007"
  // becomes "8".
  for (const Case& c : {Case{"Pump 9", "Pump 10"}, Case{"Valve", "Valve1"}, Case{"007", "8"},
                        Case{"", "1"}, Case{"a1b", "a1b1"}}) {
    EXPECT_EQ(TDataToGridMainObj::IncrementTrailingNumber(c.In), c.Out) << c.In;
  }
}

TEST_F(GridBinderTest, CtrlMovesFillDown) {
  AddPort(prIec60870Up);
  Device* d1 = AddDevice(0, 2, Objekt::kTypeDI);
  Device* d2 = AddDevice(0, 1, Objekt::kTypeDI);
  d1->GetObject(1)->SetComment("Pump 9");
  d1->GetObject(1)->SetAddressUp(1000);
  Show(kIecColumns);
  // The first device has rows 1 to 3 and the second rows 4 and 5, so three moves from row 2 cross
  // into the second device and reach its object 1.
  GoTo(kx_ofComment, 2);
  Key(Qt::Key_Down, Qt::ControlModifier);
  // The move itself still takes place; the copy is made on the way into the new row.
  EXPECT_EQ(Grid->CurrentRow(), 3);
  EXPECT_EQ(d1->GetObject(2)->GetComment(), "Pump 10");

  GoTo(kx_ofObjAddrUp, 2);
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(d1->GetObject(2)->GetAddressUp(), 1001);
  // Across devices: the first object of the next one continues the count.
  EXPECT_EQ(d2->GetObject(0)->GetAddressUp(), 1002);
  EXPECT_EQ(d2->GetObject(1)->GetAddressUp(), 1003);
  EXPECT_TRUE(Config->IsModified());
  // A plain move copies nothing.
  d1->GetObject(2)->SetAddressUp(7);
  GoTo(kx_ofObjAddrUp, 2);
  Key(Qt::Key_Down);
  EXPECT_EQ(d1->GetObject(2)->GetAddressUp(), 7);
}

TEST_F(GridBinderTest, ShiftSetsTheAnchorThatCtrlCopies) {
  AddPort(prIec60870Up);
  Device* d = AddDevice(0, 10, Objekt::kTypeDI);
  Show(kIecColumns);
  d->GetObject(4)->SetTypeRaw(static_cast<int>(Objekt::kTypeAO));  // row 5
  d->GetObject(7)->SetTypeRaw(static_cast<int>(Objekt::kTypeAI));  // row 8
  GoTo(kx_ofType, 4);
  // The row entered with Shift becomes the anchor, not the one left: object 4 is in row 5.
  Key(Qt::Key_Down, Qt::ShiftModifier);  // into row 5
  EXPECT_EQ(Binder->GetFillAnchor(), d->GetObject(4));
  GoTo(kx_ofType, 8);
  // The row above holds an AI and the anchor an AO. Object 8 ends up as AO, so the anchor takes
  // precedence over the row above.
  Key(Qt::Key_Down, Qt::ControlModifier);  // into row 9
  EXPECT_EQ(d->GetObject(8)->GetType(), static_cast<uint8_t>(Objekt::kTypeAO));

  // The anchor goes with the rows it points into, and with the configuration.
  Binder->ClearRowObjects();
  EXPECT_EQ(Binder->GetFillAnchor(), nullptr);
  Show(kIecColumns);
  GoTo(kx_ofType, 4);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_NE(Binder->GetFillAnchor(), nullptr);
  TKXSetupData other;
  // The anchor points into the old configuration and is dropped with it.
  Binder->SetConfiguration(&other);
  EXPECT_EQ(Binder->GetFillAnchor(), nullptr);
  // The local configuration is destroyed before the binder, so the fixture's own is set again
  // first.
  Binder->SetConfiguration(Config.get());
}

TEST_F(GridBinderTest, InapplicableCellTakesNoFocus) {
  AddPort(prIec60870Up);
  AddDevice(0, 2, Objekt::kTypeDI);
  Show(kIecColumns);
  GoTo(kx_ofComment, 2);
  const int from = Grid->CurrentCol();
  // The move is refused as a whole: the current cell stays on the comment and does not slide to a
  // neighbour.
  Grid->SetCurrentCell(Col(kx_ofDB1Fs), 2);  // not for DI objects
  EXPECT_EQ(Grid->CurrentCol(), from);
  // Right passes over DB1 and the other cells a DI does not have to the next it has.
  Key(Qt::Key_Right);
  EXPECT_EQ(Grid->CurrentCol(), Col(kx_ofForbPorts));
  Key(Qt::Key_Left);
  EXPECT_EQ(Grid->CurrentCol(), from);
  // Nor does a cell it does not apply to open an editor.
  EXPECT_FALSE(Grid->CanEditCell(Col(kx_ofDB1Fs), 2));
  EXPECT_TRUE(Grid->CanEditCell(Col(kx_ofComment), 2));
  // The cell that could be edited a moment ago opens no editor while Ctrl is down, the key that
  // fills down.
  Held = Qt::ControlModifier;
  EXPECT_FALSE(Grid->CanEditCell(Col(kx_ofComment), 2));
  Held = Qt::NoModifier;
  Binder->GetCommonSettings().ReadOnly = true;
  EXPECT_FALSE(Grid->CanEditCell(Col(kx_ofComment), 2));
}

// No exception unwinds through Qt: a handler's error is reported and the cell is refused.
TEST_F(GridBinderTest, HandlerErrorsRefuseTheCell) {
  AddPort(prIec60870Up);
  AddDevice(0, 1, Objekt::kTypeDI);
  Show(kIecColumns);
  // Replaces the binder's own handler, so the error surely comes from this call.
  Grid->OnCanEditCell = [](int, int, bool&) { throw std::runtime_error("broken rule"); };
  Grid->OnCellChanging = [](int, int, int, int, bool&) { throw std::runtime_error("broken move"); };
  test::TModalAnswer answer;
  // Armed before the call, because the message box blocks until it is answered.
  answer.Arm(QMessageBox::Ok);
  EXPECT_FALSE(Grid->CanEditCell(Col(kx_ofComment), 2));
  EXPECT_TRUE(answer.Seen);
  EXPECT_EQ(answer.Text, "broken rule");
  test::TModalAnswer second;
  second.Arm(QMessageBox::Ok);
  // A throwing handler counts as a refusal, so the move does not happen either.
  EXPECT_FALSE(Grid->AllowCellChange(Col(kx_ofComment), 1, Col(kx_ofComment), 2));
  EXPECT_EQ(second.Text, "broken move");
}

// ---------------------------------------------------------------------------------------------
// Grid helpers

TEST_F(GridBinderTest, ClearsOnlyTheHeaderObjects) {
  TQorGrid grid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  int device = 0;
  // An object slot may hold a plain number cast to a pointer, as here for a header cell, so
  // clearing must not follow or free what it finds.
  grid.SetObject(0, 1, reinterpret_cast<void*>(uintptr_t{kx_pfComment}));
  grid.SetObject(1, 0, &device);
  grid.SetObject(1, 1, &device);
  // Clears the slots of row 0 and column 0 alike and leaves those of the data cells.
  ClearGridHeaderObjects(grid);
  EXPECT_EQ(grid.GetObject(0, 1), nullptr);
  EXPECT_EQ(grid.GetObject(1, 0), nullptr);
  EXPECT_EQ(grid.GetObject(1, 1), &device);  // not a header cell
}

}  // namespace
}  // namespace qor
