/*
 * Edits a device's report control list in a grid, on a text copy that reaches the device only on
 * OK. SetDevice turns each list item into a row of FRows, the grid's callbacks draw from and write
 * to FRows, and Button_OKClick rebuilds the list from it. FRows holds at least one row, and the
 * last one is kept free for a new entry. SetDevice has to come before the dialog is shown, because
 * showing it loads the combo choices from that device.
 */
#include "iec61850ui/brcb_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "editor/dialogs/field_guard.h"
#include "editor/grids/grid.h"
#include "editor/helpers/dialog_placement.h"
#include "iec61850ui/dialog_blocks.h"
#include "iec61850ui/iec61850ui.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// clang-format off
const char* const kHeaders[] = {
    "Nr", "", "BRCB/URCB", "DataSet", "data-change", "quality-change", "data-update",
    "general-interrogation", "integrity-period (msec)"};
// clang-format on

constexpr int32_t kDefaultPeriod = 60000;

// Cell returns a reference, so the text for cells outside the block must outlive the call.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

// Relies on the option columns being numbered without a gap from colDataChange to colGI.
bool IsOptionCol(int Col) {
  return Col >= TBRCBConfForm::colDataChange && Col <= TBRCBConfForm::colGI;
}

// A whole number of 0 or more that fits the period: digits only.
bool ParsePeriod(const std::string& Text, int32_t& Value) {
  // The largest int32_t, 2147483647, has ten digits. Stopping there keeps n below 10^10, so the
  // int64_t sum cannot overflow before the range check.
  if (Text.empty() || Text.size() > 10) return false;
  int64_t n = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > std::numeric_limits<int32_t>::max()) return false;
  // Value is written only on success; Button_OKClick relies on this to keep its default.
  Value = static_cast<int32_t>(n);
  return true;
}

const char* YesNo(uint8_t Flag) {
  return Flag != 0 ? "Yes" : "No";
}

}  // namespace

TBRCBConfForm::TBRCBConfForm(QWidget* Parent) : TBRCBConf(Parent) {
  setObjectName(QStringLiteral("BRCBConf"));
  setWindowTitle(QStringLiteral("BRCBConf"));
  resize(860, 320);
  auto* layout = new QVBoxLayout(this);
  AdvStringGrid1 = new TQorGrid(this);
  AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
  AdvStringGrid1->SetFixedCols(0);
  AdvStringGrid1->SetFixedRows(1);
  AdvStringGrid1->SetColCount(colCount);
  layout->addWidget(AdvStringGrid1, 1);
  auto* bottom = new QHBoxLayout;
  CheckCreateFirst = new QCheckBox(QStringLiteral("Create first dataset"), this);
  CheckCreateFirst->setObjectName(QStringLiteral("CheckCreateFirst"));
  bottom->addWidget(CheckCreateFirst);
  bottom->addStretch(1);
  AddOkCancel(this, bottom, Button_OK, Button_Cancel);
  layout->addLayout(bottom);

  TQorGrid* grid = AdvStringGrid1;
  grid->OnGetDisplText = [this](int Col, int Row, std::string& Value) {
    GridGetDisplText(Col, Row, Value);
  };
  grid->OnGetEditText = [this](int Col, int Row, std::string& Value) {
    Value = Col >= colDataChange ? CellValue(Col, Row) : Cell(Col, Row);
  };
  // This callback and OnClickCell take the row first, while the others take the column first.
  grid->OnCanEditCell = [](int Row, int Col, bool& CanEdit) {
    CanEdit = Row >= 1 && Col >= colRptID && Col < colCount;
  };
  grid->OnGetEditorType = [this](int Col, int, TEditorType& Type) { GridGetEditorType(Col, Type); };
  grid->OnGetEditorProp = [this](int Col, int Row) { GridGetEditorProp(Col, Row); };
  grid->OnCellValidate = [this](int Col, int, std::string& Value, bool& Valid) {
    GridCellValidate(Col, Value, Valid);
  };
  // Typing stores the text but adds no row; the free row follows once the cell is done. A combo
  // choice does both at once.
  grid->OnEditChange = [this](int Col, int Row, const std::string& Value) {
    GridEditChange(Col, Row, Value);
  };
  grid->OnSpinClick = [this](int Col, int Row, int Value, bool) {
    GridEditChange(Col, Row, std::to_string(Value));
  };
  grid->OnComboChange = [this](int Col, int Row, int, const std::string& Value) {
    GridEditChange(Col, Row, Value);
    EnsureFreeRow();
  };
  grid->OnEditCellDone = [this](int, int) { EnsureFreeRow(); };
  grid->OnClickCell = [this](int Row, int Col) { GridClickCell(Row, Col); };
  grid->OnGetCellColor = [](int, int Col, QColor& Background, QColor&) {
    if (Col < colRptID) Background = QApplication::palette().color(QPalette::Button);
  };

  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Gives FRows its first row, without which EnsureFreeRow would read the back of an empty vector.
  SetBlockRows(1);
}

TBRCBConfForm::~TBRCBConfForm() {
  // The grid is a child widget, deleted by the QWidget base after this destructor has run. Its
  // callbacks capture this, so they are removed while the form is still whole.
  AdvStringGrid1->ClearEvents();
}

void TBRCBConfForm::SetDevice(Device* Dev) {
  FDevice = Dev;
  FRows.clear();
  if (Dev != nullptr) {
    const T61850RCList& list = Dev->ReportControls();
    CheckCreateFirst->setChecked(list.CreateFirstDataset != 0);
    for (int i = 0; i < list.Count(); ++i) {
      const T61850RCItem& item = *list.GetItem(i);
      FRows.push_back(TRow{item.RptID, item.datSetPath, YesNo(item.DataChange),
                           YesNo(item.QualityChange), YesNo(item.DataUpdate), YesNo(item.GI),
                           std::to_string(item.IntegrityPeriod)});
    }
  } else {
    CheckCreateFirst->setChecked(false);
  }
  // Three items that all have a RptID give three block rows here and a fourth from EnsureFreeRow,
  // which is five grid rows with the header.
  SetBlockRows(static_cast<int>(FRows.size()));
  // A free row after the last block, as the dialog keeps while it is edited.
  EnsureFreeRow();
}

// Brings FRows and the grid to the same number of rows: surplus rows are cut from the end, new
// ones start empty. References into FRows do not survive a change of size.
void TBRCBConfForm::SetBlockRows(int BlockRows) {
  // The first block row is there even when the list is empty.
  FRows.resize(static_cast<size_t>(std::max(1, BlockRows)));
  AdvStringGrid1->BeginUpdate();
  AdvStringGrid1->SetRowCount(static_cast<int>(FRows.size()) + 1);
  AdvStringGrid1->EndUpdate();
  AdvStringGrid1->RepaintAll();
  AdvStringGrid1->AutoSizeColumns(8);
  // Every column whole, headers included, where the screen has the room; a scroll bar beside
  // the rows takes its own.
  const int bar = AdvStringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  AdvStringGrid1->setMinimumWidth(
      std::min(GridWidthForColumns(*AdvStringGrid1) + bar, DialogRoom(this).width() - 24));
}

void TBRCBConfForm::showEvent(QShowEvent* Event) {
  TBRCBConf::showEvent(Event);
  // Spontaneous show events come from the window system, as when a minimized window is restored;
  // the choices are loaded only when the program shows the dialog.
  if (!Event->spontaneous()) FormShow();
}

void TBRCBConfForm::FormShow() {
  FReportControls.clear();
  FDatasetRefs.clear();
  if (FDevice == nullptr) return;
  if (const TIEDItem* ied = FDevice->Get61850Filter().IED) {
    FReportControls = ied->ReportControls;
    FDatasetRefs = ied->DatasetRefs;
  }
}

// Maps grid to block: row 1 is FRows[0] and colRptID is index 0. The header, the number and delete
// columns and anything out of range give the empty text.
const std::string& TBRCBConfForm::Cell(int Col, int Row) const {
  if (Row < 1 || Row > static_cast<int>(FRows.size()) || Col < colRptID || Col >= colCount) {
    return EmptyText();
  }
  return FRows[static_cast<size_t>(Row - 1)][static_cast<size_t>(Col - colRptID)];
}

// An empty option counts as "Yes" and an empty period as 60000. Display, editors and OK all go
// through here, so a row the user never filled in shows the same values that would be saved.
std::string TBRCBConfForm::CellValue(int Col, int Row) const {
  const std::string& text = Cell(Col, Row);
  if (!text.empty()) return text;
  if (IsOptionCol(Col)) return "Yes";
  if (Col == colIntegrityPeriod) return std::to_string(kDefaultPeriod);
  return text;
}

void TBRCBConfForm::GridGetDisplText(int Col, int Row, std::string& Value) const {
  if (Col < 0 || Col >= colCount) return;
  if (Row == 0) {
    Value = kHeaders[Col];
  } else if (Col == colNr) {
    Value = std::to_string(Row);
  } else if (Col == colDelete) {
    Value = "X";
  } else {
    Value = CellValue(Col, Row);
  }
}

void TBRCBConfForm::GridGetEditorType(int Col, TEditorType& Type) const {
  if (Col == colRptID || Col == colDatSet) {
    Type = edComboEdit;
  } else if (IsOptionCol(Col)) {
    Type = edComboList;
  } else if (Col == colIntegrityPeriod) {
    Type = edSpinEdit;
  } else {
    Type = edNone;
  }
}

void TBRCBConfForm::GridGetEditorProp(int Col, int Row) {
  TQorGrid* grid = AdvStringGrid1;
  if (Col == colIntegrityPeriod) {
    grid->SetSpinProps(0, std::numeric_limits<int32_t>::max(), 0);
    grid->SetSpinStep(1000);
    return;
  }
  grid->ClearComboItems();
  if (IsOptionCol(Col)) {
    grid->AddComboItem("No", 0);
    grid->AddComboItem("Yes", 1);
    // The index follows the order of the two items added above: "No" is 0, "Yes" is 1.
    grid->SetComboItemIndex(CellValue(Col, Row) == "No" ? 0 : 1);
  } else {
    const std::vector<std::string>& choices = Col == colRptID ? FReportControls : FDatasetRefs;
    // The blank entry lets a reference be cleared; it takes code 0, so the choices count from 1.
    grid->AddComboItem("", 0);
    int code = 1;
    for (const std::string& choice : choices) grid->AddComboItem(choice, code++);
  }
  grid->SetComboWideList(true);
}

// Valid is left as it came for the two reference columns, which accept free text, so the caller
// must set it beforehand.
void TBRCBConfForm::GridCellValidate(int Col, std::string& Value, bool& Valid) const {
  int32_t period = 0;
  if (IsOptionCol(Col)) {
    Valid = Value == "No" || Value == "Yes";
  } else if (Col == colIntegrityPeriod) {
    Valid = ParsePeriod(Value, period);
  }
}

// Stores each valid text as it is typed. With "5000000000", the first nine digits are stored as
// 500000000, and the tenth is refused for exceeding 2147483647, leaving the shorter number in the
// row.
void TBRCBConfForm::GridEditChange(int Col, int Row, const std::string& Value) {
  if (Row < 1 || Row > static_cast<int>(FRows.size()) || Col < colRptID || Col >= colCount) {
    return;
  }
  bool valid = true;
  std::string text = Value;
  GridCellValidate(Col, text, valid);
  // A refused text never reaches the block.
  if (!valid) return;
  FRows[static_cast<size_t>(Row - 1)][static_cast<size_t>(Col - colRptID)] = text;
  AdvStringGrid1->RepaintCell(Col, Row);
}

// Looks only at the RptID of the last row, so blank rows further up stay where they are.
void TBRCBConfForm::EnsureFreeRow() {
  if (!FRows.back()[0].empty()) {
    SetBlockRows(static_cast<int>(FRows.size()) + 1);
  }
}

void TBRCBConfForm::DeleteRow(int Row) {
  if (Row < 1 || Row > static_cast<int>(FRows.size())) return;
  // The only row is emptied, not erased, since FRows must not become empty; its options and period
  // stay.
  if (FRows.size() == 1) {
    FRows[0][0].clear();
    FRows[0][colDatSet - colRptID].clear();
    AdvStringGrid1->RepaintRow(Row);
    return;
  }
  FRows.erase(FRows.begin() + (Row - 1));
  SetBlockRows(static_cast<int>(FRows.size()));
}

// A click on the header is turned away by DeleteRow. Deleting the free row brings a filled one to
// the end, so EnsureFreeRow adds a new one.
void TBRCBConfForm::GridClickCell(int Row, int Col) {
  if (Col == colDelete) DeleteRow(Row);
  EnsureFreeRow();
  AdvStringGrid1->AutoSizeColumns(8);
}

// QDialog's accept and reject both end here, so an open editor is finished whichever way the
// dialog closes.
void TBRCBConfForm::done(int Result) {
  AdvStringGrid1->FinishEditing();
  TBRCBConf::done(Result);
}

void TBRCBConfForm::Button_OKClick() {
  TQorGrid* grid = AdvStringGrid1;
  // A period the cell refused is named before the dialog takes the rest without it.
  if (grid->ActiveEditor() != nullptr && grid->EditCol() == colIntegrityPeriod &&
      grid->EditRow() >= 1 && grid->EditRow() <= static_cast<int>(FRows.size())) {
    std::string typed = grid->EditorText();
    bool valid = true;
    GridCellValidate(colIntegrityPeriod, typed, valid);
    if (!valid) {
      const std::string line =
          fmt::format("Row {}: {} \"{}\" is no whole number from 0 to {}; the row keeps {}",
                      grid->EditRow(), kHeaders[colIntegrityPeriod], typed,
                      std::numeric_limits<int32_t>::max(), grid->EditStartText());
      // Declining leaves the dialog open with the device untouched.
      if (!ConfirmRefusedFields(this, {line})) return;
      // The numbers in range typed on the way are no more the user's than the refused one.
      grid->CancelEditor();
    }
  }
  // Must precede the loop below, so that an open editor's text is settled before FRows is read.
  AdvStringGrid1->FinishEditing();
  if (FDevice != nullptr) {
    T61850RCList& list = FDevice->ReportControls();
    // The list is rebuilt from nothing, so deleted rows disappear from the device; rows without a
    // RptID, such as the free one, are skipped.
    list.ClearItems();
    for (int row = 1; row <= static_cast<int>(FRows.size()); ++row) {
      const std::string& reference = Cell(colRptID, row);
      if (reference.empty()) continue;
      T61850RCItem& item = *list.AddItem();
      item.RptID = reference;
      item.datSetPath = Cell(colDatSet, row);
      item.DataChange = CellValue(colDataChange, row) == "Yes";
      item.QualityChange = CellValue(colQualityChange, row) == "Yes";
      item.DataUpdate = CellValue(colDataUpdate, row) == "Yes";
      item.GI = CellValue(colGI, row) == "Yes";
      // The default stands when ParsePeriod refuses the text: a row loaded with "-1" would be
      // saved as 60000.
      int32_t period = kDefaultPeriod;
      ParsePeriod(CellValue(colIntegrityPeriod, row), period);
      item.IntegrityPeriod = period;
    }
    list.CreateFirstDataset = CheckCreateFirst->isChecked() ? 1 : 0;
    if (TKXSetupData* setup = GetCurrentSetupData_61850()) setup->SetModified(true);
  }
  accept();
}

}  // namespace qor
