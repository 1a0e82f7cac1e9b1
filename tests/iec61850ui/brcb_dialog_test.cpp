#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <string>
#include <string_view>
#include <vector>

#include "editor/grids/grid.h"
#include "editor/helpers/dialog_entries.h"
#include "foundation/constants.h"
#include "foundation/ui_services.h"
#include "iec61850ui/brcb_dialog.h"
#include "scl_dialog_fixture.h"
#include "window_size_faults.h"

namespace qor::test {
namespace {

using TBrcbForm = TBRCBConfForm;

class BRCBDialog : public SclDialogTest {
 protected:
  TBrcbForm* Form() { return GetBRCBConfForm(); }
  TQorGrid* Grid() { return Child<TQorGrid>(Form(), "AdvStringGrid1"); }
  void Click(const char* Name) { Child<QPushButton>(Form(), Name)->click(); }
  // Binds the device and shows the dialog.
  void Open(Device* Dev) {
    Form()->SetDevice(Dev);
    Form()->show();
    QApplication::processEvents();
  }
  // The texts a row shows, joined by "|".
  std::string Row(int Row) {
    std::string text;
    for (int col = 0; col < Grid()->ColCount(); ++col) {
      text += (col > 0 ? "|" : "") + Grid()->DisplayText(col, Row);
    }
    return text;
  }
  QWidget* OpenEditor(int Col, int Row) {
    Grid()->SetCurrentCell(Col, Row);
    QTest::keyClick(Grid()->View(), Qt::Key_F2);
    EXPECT_NE(Grid()->ActiveEditor(), nullptr) << Col << "," << Row;
    return Grid()->ActiveEditor();
  }
  QStringList ComboItems(int Col, int Row) {
    QStringList items;
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(Col, Row));
    if (combo == nullptr) return items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QTest::keyClick(combo, Qt::Key_Escape);
    return items;
  }
  // Chooses an item of the cell's list as the user does.
  void Choose(int Col, int Row, const QString& Item) {
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(Col, Row));
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(Item);
    ASSERT_GE(index, 0) << Item.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    QApplication::processEvents();
  }
  void ClickCell(int Col, int Row) {
    QTableView* view = Grid()->View();
    const QRect cell = view->visualRect(view->model()->index(Grid()->ModelRow(Row), Col));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QApplication::processEvents();
  }
  Device* BoundDevice() {
    T61850Data* data = Config.Get61850List()->LoadFile(Scl("reportcontrol.scd"));
    Device* dev = AddDevice(prIec61850Down, 0);
    dev->Get61850Filter().SetSource(data, data->FindIED("IED2"));
    return dev;
  }
  static T61850RCItem& AddItem(Device* Dev, const char* Reference, const char* Dataset) {
    T61850RCItem& item = *Dev->ReportControls().AddItem();
    item.RptID = Reference;
    item.datSetPath = Dataset;
    return item;
  }
};

TEST_F(BRCBDialog, RegisteredWithTheEditorsDialogEntries) {
  RegisterIec61850UI({[this] { return &Config; }});
  EXPECT_EQ(GetBRCBConf(), Form());
  EditorDialogGetters() = TEditorDialogGetters{};
  EXPECT_EQ(Form()->windowTitle(), "BRCBConf");
}

TEST_F(BRCBDialog, TheGridShowsTheBlocksAndTheDefaultsOfEmptyCells) {
  Device* dev = AddDevice(prIec61850Down, 0);
  T61850RCItem& first = AddItem(dev, "IED1LD0/LLN0$BR$brcbA01", "IED1LD0/LLN0$DS1");
  first.QualityChange = 0;
  first.GI = 0;
  first.IntegrityPeriod = 1500;
  AddItem(dev, "IED1LD0/LLN0$RP$urcbB01", "");
  dev->ReportControls().CreateFirstDataset = 1;
  Open(dev);
  EXPECT_EQ(Row(0),
            "Nr||BRCB/URCB|DataSet|data-change|quality-change|data-update|general-interrogation|"
            "integrity-period (msec)");
  // The blocks and a free row after the last, each time the dialog opens.
  for (int opened = 0; opened < 2; ++opened) {
    EXPECT_EQ(Grid()->RowCount(), 4);
    EXPECT_EQ(Row(1), "1|X|IED1LD0/LLN0$BR$brcbA01|IED1LD0/LLN0$DS1|Yes|No|Yes|No|1500");
    EXPECT_EQ(Row(2), "2|X|IED1LD0/LLN0$RP$urcbB01||Yes|Yes|Yes|Yes|60000");
    EXPECT_EQ(Row(3), "3|X|||Yes|Yes|Yes|Yes|60000");
    EXPECT_TRUE(Child<QCheckBox>(Form(), "CheckCreateFirst")->isChecked());
    // A click anywhere in the grid keeps one free row.
    ClickCell(TBrcbForm::colNr, 1);
    EXPECT_EQ(Grid()->RowCount(), 4);
    // Cancel leaves the list.
    Click("Button_Cancel");
    EXPECT_EQ(dev->ReportControls().Count(), 2);
    EXPECT_EQ(dev->ReportControls().GetItem(0)->QualityChange, 0);
    Open(dev);
  }
  Click("Button_Cancel");
}

// The dialog opens wide enough for every column whole, its headers too, on a laptop's screen.
TEST_F(BRCBDialog, EveryColumnShowsWhole) {
  Device* dev = AddDevice(prIec61850Down, 0);
  AddItem(dev, "IED1LD0/LLN0$BR$brcbA01", "IED1LD0/LLN0$DS1");
  Open(dev);
  EXPECT_EQ(SizeFaults(*Form()), std::vector<std::string>{});
  EXPECT_FALSE(Grid()->View()->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(Form()->screen()->availableGeometry().contains(Form()->frameGeometry()));
  Click("Button_Cancel");
}

TEST_F(BRCBDialog, TheListsOfferTheBoundIEDsBlocksAndDatasets) {
  REQUIRE_SHARED_DATA("scl");
  Device* bound = BoundDevice();
  Open(bound);
  const QStringList blocks = ComboItems(TBrcbForm::colRptID, 1);
  ASSERT_GE(blocks.size(), 3);
  EXPECT_EQ(blocks[0], "");
  EXPECT_EQ(blocks[1], "IED2CBSW/LLN0$BR$ReportCb01");
  EXPECT_EQ(blocks.size(), static_cast<int>(bound->Filter().IED->ReportControls.size()) + 1);
  const QStringList datasets = ComboItems(TBrcbForm::colDatSet, 1);
  EXPECT_EQ(datasets.size(), static_cast<int>(bound->Filter().IED->DatasetRefs.size()) + 1);
  EXPECT_EQ(ComboItems(TBrcbForm::colDataChange, 1), QStringList({"No", "Yes"}));
  Form()->hide();

  // A device bound to no IED: the empty item only.
  Open(AddDevice(prIec61850Down, 0));
  EXPECT_EQ(ComboItems(TBrcbForm::colRptID, 1), QStringList({""}));
  EXPECT_EQ(ComboItems(TBrcbForm::colDatSet, 1), QStringList({""}));
  Form()->hide();
}

TEST_F(BRCBDialog, OKStoresTheRowsWithAReferenceAndMarksTheConfiguration) {
  REQUIRE_SHARED_DATA("scl");
  Device* dev = BoundDevice();
  Config.ClearModified();
  // An empty list: one row numbered 1; OK keeps the list empty.
  Open(dev);
  EXPECT_EQ(Grid()->RowCount(), 2);
  EXPECT_EQ(Row(1), "1|X|||Yes|Yes|Yes|Yes|60000");
  Click("Button_OK");
  EXPECT_EQ(dev->ReportControls().Count(), 0);
  EXPECT_TRUE(Config.IsModified());

  // A block chosen from the list, nothing else: a free row follows it.
  Open(dev);
  Choose(TBrcbForm::colRptID, 1, "IED2CBSW/LLN0$BR$ReportCb01");
  EXPECT_EQ(Grid()->RowCount(), 3);
  // A second one typed, with options from their lists and a period typed.
  auto* line = OpenEditor(TBrcbForm::colRptID, 2)->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  QTest::keyClicks(line, "IED2/X$RP$urcb");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(Grid()->RowCount(), 4);
  Choose(TBrcbForm::colDataChange, 2, "No");
  Choose(TBrcbForm::colGI, 2, "No");
  auto* spin = qobject_cast<QSpinBox*>(OpenEditor(TBrcbForm::colIntegrityPeriod, 2));
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->value(), 60000);
  EXPECT_EQ(spin->singleStep(), 1000);
  EXPECT_EQ(spin->maximum(), 2147483647);
  spin->selectAll();
  QTest::keyClicks(spin, "1500");
  // The open editor is closed and kept when the dialog closes.
  Child<QCheckBox>(Form(), "CheckCreateFirst")->setChecked(true);
  Click("Button_OK");
  EXPECT_EQ(Grid()->ActiveEditor(), nullptr);
  const T61850RCList& list = dev->ReportControls();
  ASSERT_EQ(list.Count(), 2);
  const T61850RCItem& chosen = *list.GetItem(0);
  EXPECT_EQ(chosen.RptID, "IED2CBSW/LLN0$BR$ReportCb01");
  EXPECT_EQ(chosen.datSetPath, "");
  EXPECT_EQ(
      std::vector<int>({chosen.DataChange, chosen.QualityChange, chosen.DataUpdate, chosen.GI}),
      std::vector<int>({1, 1, 1, 1}));
  EXPECT_EQ(chosen.IntegrityPeriod, 60000);
  const T61850RCItem& typed = *list.GetItem(1);
  EXPECT_EQ(typed.RptID, "IED2/X$RP$urcb");
  EXPECT_EQ(std::vector<int>({typed.DataChange, typed.QualityChange, typed.DataUpdate, typed.GI}),
            std::vector<int>({0, 1, 1, 0}));
  EXPECT_EQ(typed.IntegrityPeriod, 1500);
  EXPECT_EQ(list.CreateFirstDataset, 1);
}

TEST_F(BRCBDialog, ThePeriodTakesOnlyAWholeNumberOfZeroOrMore) {
  Device* dev = AddDevice(prIec61850Down, 0);
  AddItem(dev, "R", "").IntegrityPeriod = 2000;
  Open(dev);
  struct Case {
    std::string Text;
    bool Valid;
  };
  // clang-format off
  for (const Case& c : std::vector<Case>{
           {"1500", true}, {"0", true}, {"2147483647", true},
           {"-1", false}, {"abc", false}, {"15x", false}, {"2147483648", false}, {"", false}}) {
    // clang-format on
    std::string text = c.Text;
    bool valid = !c.Valid;
    Grid()->OnCellValidate(TBrcbForm::colIntegrityPeriod, 1, text, valid);
    EXPECT_EQ(valid, c.Valid) << c.Text;
    // What typing gives the cell: a refused text never reaches it.
    Grid()->OnEditChange(TBrcbForm::colIntegrityPeriod, 1, c.Text);
    EXPECT_EQ(Grid()->DisplayText(TBrcbForm::colIntegrityPeriod, 1), c.Valid ? c.Text : "2000")
        << c.Text;
    Grid()->OnEditChange(TBrcbForm::colIntegrityPeriod, 1, "2000");
  }
  // Nor can the editor be given one.
  auto* spin = qobject_cast<QSpinBox*>(OpenEditor(TBrcbForm::colIntegrityPeriod, 1));
  ASSERT_NE(spin, nullptr);
  spin->selectAll();
  QTest::keyClicks(spin, "-1");
  EXPECT_GE(spin->value(), 0);
  QTest::keyClick(spin, Qt::Key_Escape);
  Click("Button_OK");
  EXPECT_EQ(dev->ReportControls().GetItem(0)->IntegrityPeriod, 2000);
}

// The boxes the dialog shows, noted and answered with Answer instead of shown.
class TBrcbBoxes : public TUiServices {
 public:
  int ShowMessageBox(void*, std::string_view Text, std::string_view, uint32_t) override {
    Seen.emplace_back(Text);
    return Answer;
  }
  uint32_t ResolveColor(uint32_t Color) override { return Color; }
  int Answer = mb::IDNO;
  std::vector<std::string> Seen;
};

// A period beyond the range stays as typed, is named at OK, and the row keeps what it held.
TEST_F(BRCBDialog, APeriodBeyondTheRangeIsNamedNotCut) {
  TBrcbBoxes boxes;
  TScopedRegistration<TUiServices*> guard{SetUiServices, &boxes};
  Device* dev = AddDevice(prIec61850Down, 0);
  AddItem(dev, "R", "").IntegrityPeriod = 2000;
  Open(dev);
  auto* spin = qobject_cast<QSpinBox*>(OpenEditor(TBrcbForm::colIntegrityPeriod, 1));
  ASSERT_NE(spin, nullptr);
  spin->selectAll();
  QTest::keyClicks(spin, "99999999999");
  EXPECT_EQ(spin->text(), "99999999999");
  // Enter does not take it: the editor stays with the text.
  QTest::keyClick(spin, Qt::Key_Return);
  EXPECT_EQ(Grid()->ActiveEditor(), spin);
  const std::string named =
      "Row 1: integrity-period (msec) \"99999999999\" is no whole number from 0 to 2147483647; "
      "the row keeps 2000";
  // No: the dialog stays open with what was typed.
  Click("Button_OK");
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_NE(boxes.Seen[0].find(named), std::string::npos) << boxes.Seen[0];
  EXPECT_TRUE(Form()->isVisible());
  EXPECT_EQ(spin->text(), "99999999999");
  // Yes: the rest is taken, the period as it was, not the numbers typed on the way.
  boxes.Answer = mb::IDYES;
  Click("Button_OK");
  EXPECT_EQ(boxes.Seen.size(), 2u);
  EXPECT_FALSE(Form()->isVisible());
  ASSERT_EQ(dev->ReportControls().Count(), 1);
  EXPECT_EQ(dev->ReportControls().GetItem(0)->IntegrityPeriod, 2000);
}

TEST_F(BRCBDialog, XDeletesARowAndEmptiesTheOnlyOne) {
  Device* dev = AddDevice(prIec61850Down, 0);
  AddItem(dev, "A", "DA");
  AddItem(dev, "B", "DB").DataChange = 0;
  Open(dev);
  ClickCell(TBrcbForm::colDelete, 1);
  // The free row follows what is left, and comes back when it is deleted.
  EXPECT_EQ(Grid()->RowCount(), 3);
  EXPECT_EQ(Row(1), "1|X|B|DB|No|Yes|Yes|Yes|60000");
  EXPECT_EQ(Row(2), "2|X|||Yes|Yes|Yes|Yes|60000");
  ClickCell(TBrcbForm::colDelete, 2);
  EXPECT_EQ(Grid()->RowCount(), 3);
  ClickCell(TBrcbForm::colDelete, 1);
  EXPECT_EQ(Grid()->RowCount(), 2);
  Click("Button_OK");
  EXPECT_EQ(dev->ReportControls().Count(), 0);

  // The only row keeps its options; its texts go.
  Device* single = AddDevice(prIec61850Down, 0);
  AddItem(single, "C", "DC").DataChange = 0;
  Open(single);
  ClickCell(TBrcbForm::colDelete, 1);
  EXPECT_EQ(Grid()->RowCount(), 2);
  Choose(TBrcbForm::colDataChange, 1, QStringLiteral("No"));
  ClickCell(TBrcbForm::colDelete, 1);
  EXPECT_EQ(Grid()->RowCount(), 2);
  EXPECT_EQ(Row(1), "1|X|||No|Yes|Yes|Yes|60000");
  Click("Button_Cancel");
  EXPECT_EQ(single->ReportControls().Count(), 1);
}

}  // namespace
}  // namespace qor::test
