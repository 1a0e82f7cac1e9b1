#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <unistd.h>
#include <fstream>

#include "editor/grids/grid.h"
#include "foundation/constants.h"
#include "foundation/folders.h"
#include "iec61850ui/compare_dialog.h"
#include "scl_dialog_fixture.h"

namespace qor::test {
namespace {

using TCompareForm = TForm_Compare61850Form;

// A description of one IED "BAY" with two data sets; "X" is in both of them.
std::unique_ptr<T61850Data> MakeDescription(const std::string& FileName) {
  auto data = std::make_unique<T61850Data>();
  data->FileName = FileName;
  data->MD5 = "00112233445566778899AABBCCDDEEFF";
  TIEDItem* ied = data->IEDs.Add(std::make_unique<TIEDItem>());
  ied->Name = "BAY";
  auto add = [ied](T61850OwnedObjList& List, TDatasetItem* Set, const char* Ref, const char* Desc) {
    auto object = std::make_unique<T61850Obj>();
    object->Ref = Ref;
    object->Desc = Desc;
    object->IED = ied;
    object->Dataset = Set;
    List.Add(std::move(object));
  };
  for (const char* name : {"DS1", "DS2"}) {
    auto set = std::make_unique<TDatasetItem>();
    set->IED = ied;
    set->Name = name;
    set->Reference = std::string("BAYLD0/LLN0$") + name;
    TDatasetItem* held = ied->Datasets.Add(std::move(set));
    add(held->Objects, held, "BAYLD0/XCBR1$ST$Pos", "Position");
    add(held->Objects, held, std::string(name) == "DS1" ? "BAYLD0/MMXU1$MX$A" : "BAYLD0/X$ST$X",
        "Value");
  }
  add(ied->OwnObjects, nullptr, "BAYLD0/CSWI1$CO$Pos", "Command");
  data->BuildIndex();
  return data;
}

class CompareDialog : public SclDialogTest {
 protected:
  TCompareForm* Form() { return GetForm_Compare61850Form(); }
  TQorGrid* Grid() { return Child<TQorGrid>(Form(), "grid"); }
  // The rows as shown, each its seven texts joined by "|", and "*" when its "61850" cell is
  // marked.
  std::vector<std::string> Rows() {
    TQorGrid* grid = Grid();
    std::vector<std::string> rows;
    for (int shown = 0; shown < grid->View()->model()->rowCount(); ++shown) {
      const int row = grid->GridRow(shown);
      std::string text;
      for (int col = 0; col < grid->ColCount(); ++col) {
        text += (col > 0 ? "|" : "") + grid->DisplayText(col, row);
      }
      QColor background = Qt::white;
      QColor foreground = Qt::black;
      grid->CellColors(TCompareForm::col61850, row, background, foreground);
      if (background == QColor(255, 160, 122)) text += "*";
      rows.push_back(text);
    }
    return rows;
  }
  // A device of the IEC 61850 client with these references (after its status object).
  Device* AddReferences(const std::vector<std::string>& References) {
    Device* dev = AddDevice(prIec61850Down, static_cast<int>(References.size()));
    for (size_t i = 0; i < References.size(); ++i) {
      Objekt* object = dev->GetObject(static_cast<int>(i) + 1);
      object->Set61850Ref(References[i]);
      object->SetComment("c" + std::to_string(i + 1));
    }
    return dev;
  }
  void Show(Device* Dev) {
    Form()->SetDevice(Dev);
    Form()->show();
  }
};

TEST_F(CompareDialog, WithoutADescriptionEveryConfiguredRowIsMarked) {
  AddReferences({"B/b", "A/a", " "});
  AddDevice(1, 1)->GetObject(1)->Set61850Ref("Z/z");  // no IEC 61850 client: not compared
  Show(nullptr);
  EXPECT_EQ(Form()->windowTitle(), "Compare");
  EXPECT_FALSE(Form()->isModal());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|1|3|c2|A/a||*", "2|1|2|c1|B/b||*"}));
  EXPECT_EQ(Grid()->DisplayText(5, 0), "IED/dataset");
}

TEST_F(CompareDialog, RowsJoinByExactReferenceAndUnnamedObjectsGetRowsOfTheirOwn) {
  // Two objects name the current; one names "X" in other letter case; nobody names "Pos",
  // which is in both data sets.
  Device* dev = AddReferences({"BAYLD0/MMXU1$MX$A", "bayld0/x$st$x", "BAYLD0/MMXU1$MX$A"});
  Form()->SetData(MakeDescription("/scl/bay.icd").get());
  Show(dev);
  EXPECT_EQ(Child<QLabel>(Form(), "LabelFlist")->text(), "bay.icd");
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "1||||BAYLD0/CSWI1$CO$Pos|BAY|Command*",
                        "2|1|2|c1|BAYLD0/MMXU1$MX$A|BAY/DS1|Value",
                        "3|1|4|c3|BAYLD0/MMXU1$MX$A|BAY/DS1|Value",
                        "4|1|3|c2|bayld0/x$st$x||*",
                        "5||||BAYLD0/X$ST$X|BAY/DS2|Value*",
                        "6||||BAYLD0/XCBR1$ST$Pos|BAY/DS1|Position*",
                        "7||||BAYLD0/XCBR1$ST$Pos|BAY/DS2|Position*",
                    }));
}

TEST_F(CompareDialog, ShowingAgainCollectsTheObjectsAgain) {
  Device* dev = AddReferences({"A/a"});
  Show(dev);
  ASSERT_EQ(Rows().size(), 1u);
  dev->GetObject(1)->Set61850Ref("B/b");
  // Shown while open: brought to the front, nothing rebuilt.
  Form()->show();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|1|2|c1|A/a||*"}));
  Form()->hide();
  Form()->show();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|1|2|c1|B/b||*"}));
}

TEST_F(CompareDialog, AnOpenWindowNeverReadsWhatTheConfigurationOrSetDataFreed) {
  Device* dev = AddReferences({"BAYLD0/MMXU1$MX$A"});
  Form()->SetData(MakeDescription("/scl/one.icd").get());
  Show(dev);
  ASSERT_EQ(Rows().size(), 5u);
  // SetData on the open window shows the new description at once.
  auto other = MakeDescription("/scl/two.icd");
  other->IEDs.GetItem(0)->Name = "OTHER";
  other->BuildIndex();
  Form()->SetData(other.get());
  other.reset();
  EXPECT_EQ(Child<QLabel>(Form(), "LabelFlist")->text(), "two.icd");
  EXPECT_EQ(Rows()[0], "1||||BAYLD0/CSWI1$CO$Pos|OTHER|Command*");
  // The configuration emptied under the open window: the rows keep their own texts.
  Config.Clear();
  Grid()->RepaintAll();
  Grid()->grab();
  EXPECT_EQ(Rows()[1], "2|1|2|c1|BAYLD0/MMXU1$MX$A|OTHER/DS1|Value");
  // The device that went is looked for, never read: nothing of it is collected.
  Form()->SetDevice(dev);
  EXPECT_EQ(Rows()[1], "2||||BAYLD0/MMXU1$MX$A|OTHER/DS1|Value*");
  Form()->SetData(nullptr);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Child<QLabel>(Form(), "LabelFlist")->text(), "");
}

TEST_F(CompareDialog, FilterListsOnDevAndIEDDatasetAndHeaderSorting) {
  AddReferences({"BAYLD0/XCBR1$ST$Pos"});
  AddReferences({"A/a", "C/c"});
  Form()->SetData(MakeDescription("/scl/bay.icd").get());
  Show(nullptr);
  TQorGrid* grid = Grid();
  std::vector<int> filtered;
  for (int col = 0; col < grid->ColCount(); ++col) {
    if (grid->HasColumnFilterList(col)) filtered.push_back(col);
    EXPECT_EQ(grid->CanSortColumn(col), col != TCompareForm::colNr) << col;
  }
  EXPECT_EQ(filtered, (std::vector<int>{TCompareForm::colDev, TCompareForm::colIEDDataset}));
  EXPECT_EQ(grid->FilterValues(TCompareForm::colDev), (std::vector<std::string>{"", "1", "2"}));

  // The filter list under the "Dev" header: "(All)" first, then the texts.
  QMenu* list = grid->ShowFilterList(TCompareForm::colDev);
  ASSERT_NE(list, nullptr);
  QStringList items;
  for (QAction* action : list->actions()) items << action->text();
  EXPECT_EQ(items, QStringList({"(All)", "", "1", "2"}));
  list->actions()[3]->trigger();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|2|2|c1|A/a||*", "2|2|3|c2|C/c||*"}));
  grid->ShowFilterList(TCompareForm::colDev)->actions()[0]->trigger();
  EXPECT_EQ(Rows().size(), 6u);

  // A click on "Dev" sorts as numbers, a second turns the order; "Nr." follows the rows shown.
  QHeaderView* header = grid->View()->horizontalHeader();
  auto clickHeader = [header](int Col) {
    const QPoint at(header->sectionViewportPosition(Col) + 4, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  grid->SetColWidth(TCompareForm::colDev, 60);
  clickHeader(TCompareForm::colDev);
  EXPECT_EQ(grid->SortColumn(), TCompareForm::colDev);
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows.front().substr(0, 4), "1|||");
  EXPECT_EQ(rows.back().substr(0, 4), "6|2|");
  clickHeader(TCompareForm::colDev);
  EXPECT_EQ(Rows().front().substr(0, 4), "1|2|");
  clickHeader(TCompareForm::colNr);  // not sortable
  EXPECT_EQ(grid->SortColumn(), TCompareForm::colDev);
  // Each refresh sorts by "61850" again.
  Form()->SetDevice(nullptr);
  EXPECT_EQ(grid->SortColumn(), TCompareForm::col61850);
  EXPECT_EQ(Rows().front(), "1|2|2|c1|A/a||*");
}

TEST_F(CompareDialog, OpenedFilesAreTheWindowsOwnAndABrokenOneReachesTheHandler) {
  REQUIRE_SHARED_DATA("scl");
  // A file the configuration holds is copied from it; others are read.
  ASSERT_NE(Config.Get61850List()->LoadFile(Scl("reportcontrol.scd")), nullptr);
  Show(nullptr);
  const std::string broken = GetTempDir() + "qor-broken-" + std::to_string(::getpid()) + ".icd";
  std::ofstream(broken) << "<SCL";
  Chosen = {Scl("reportcontrol.scd"), Scl("valid2007B4.scd"), broken, Scl("sclbasics.scd")};
  Child<QPushButton>(Form(), "Button_open")->click();
  std::remove(broken.c_str());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Child<QLabel>(Form(), "LabelFlist")->text(), "reportcontrol.scd,valid2007B4.scd");
  EXPECT_EQ(Config.Get61850List()->Count(), 1);
  EXPECT_FALSE(Rows().empty());
  // A cancelled choice keeps the descriptions.
  Chosen.clear();
  Child<QPushButton>(Form(), "Button_open")->click();
  EXPECT_EQ(Child<QLabel>(Form(), "LabelFlist")->text(), "reportcontrol.scd,valid2007B4.scd");
}

}  // namespace
}  // namespace qor::test
