#pragma once

// The report control blocks a device enables: per block its reference, its data set, four
// trigger options and the integrity period. The choices offered are those of the IED the
// device's filter is bound to; any other text may be typed.

#include <array>
#include <string>
#include <vector>

#include "editor/grids/grid.h"
#include "editor/helpers/dialog_entries.h"

class QCheckBox;
class QPushButton;

namespace qor {

class TBRCBConfForm : public TBRCBConf {
 public:
  // Grid columns, in this order.
  enum TColumn {
    colNr,
    colDelete,
    colRptID,
    colDatSet,
    colDataChange,
    colQualityChange,
    colDataUpdate,
    colGI,
    colIntegrityPeriod,
    colCount
  };

  explicit TBRCBConfForm(QWidget* Parent = nullptr);
  ~TBRCBConfForm() override;

  // Binds the device and fills the grid from its list.
  void SetDevice(Device* Dev) override;
  // An open cell editor is closed, its value kept, before the dialog closes.
  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // The texts of one block row, columns colRptID to colIntegrityPeriod.
  using TRow = std::array<std::string, colCount - colRptID>;

  void FormShow();
  void Button_OKClick();
  void GridGetDisplText(int Col, int Row, std::string& Value) const;
  void GridGetEditorType(int Col, TEditorType& Type) const;
  void GridGetEditorProp(int Col, int Row);
  void GridCellValidate(int Col, std::string& Value, bool& Valid) const;
  void GridClickCell(int Row, int Col);
  void GridEditChange(int Col, int Row, const std::string& Value);
  // A free row always follows the last block.
  void EnsureFreeRow();
  void DeleteRow(int Row);
  void SetBlockRows(int BlockRows);
  const std::string& Cell(int Col, int Row) const;
  // What a cell shows and OK reads: empty option cells read "Yes", an empty period "60000".
  std::string CellValue(int Col, int Row) const;

  TQorGrid* AdvStringGrid1 = nullptr;
  QCheckBox* CheckCreateFirst = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

  Device* FDevice = nullptr;
  std::vector<TRow> FRows;  // one per block row, grid row 1 first
  std::vector<std::string> FReportControls;
  std::vector<std::string> FDatasetRefs;
};

}  // namespace qor
