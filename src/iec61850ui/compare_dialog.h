#pragma once

// The IEC 61850 references of configured objects beside the objects of one or more
// descriptions, in one sortable and filterable grid; rows present on one side only are marked.
// The window is not modal. Its descriptions are its own: opening files here adds nothing to the
// configuration.

#include <memory>
#include <string>
#include <vector>

#include "editor/helpers/dialog_entries.h"
#include "foundation/fast_string_list.h"

class QLabel;
class QPushButton;

namespace qor {

class T61850Data;
class T61850DataList;
class TQorGrid;

class TForm_Compare61850Form : public TForm_Compare61850 {
 public:
  // Column kinds, one per column in this order.
  enum TColumn { colNr, colDev, colObj, colComment, col61850, colIEDDataset, colDesc, colCount };

  explicit TForm_Compare61850Form(QWidget* Parent = nullptr);
  ~TForm_Compare61850Form() override;

  // None compares every IEC 61850 client device. On an open window it collects and refreshes
  // at once.
  void SetDevice(Device* Dev) override;
  // The descriptions become a copy of Data (none with null); on an open window it collects and
  // refreshes at once.
  void SetData(const T61850Data* Data);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // A row's texts, copied at each refresh: the configuration and the descriptions may change
  // or go while the window stays open.
  struct TRow {
    bool Configured = false;
    bool Described = false;
    int DeviceNr = 0;
    int ObjectNr = 0;
    std::string Comment;
    std::string Reference;
    std::string IEDDataset;
    std::string Desc;
  };

  void FormShow();
  void Button_openClick();
  // The configured objects of the device (or of every IEC 61850 client device).
  void CollectObjects();
  void Refresh();
  void RefreshGrid();
  void gridGetDisplText(int Col, int Row, std::string& Value) const;
  void gridGetCellColor(int Row, int Col, QColor& Background) const;

  QPushButton* Button_open = nullptr;
  QLabel* LabelFlist = nullptr;
  TQorGrid* grid = nullptr;

  std::unique_ptr<T61850DataList> FDescriptions;
  std::vector<TRow> FConfigured;
  TFastStringList<> FConfiguredRefs{true, TDuplicates::dupIgnore};
  Device* FDevice = nullptr;
  std::vector<TRow> FRows;
};

}  // namespace qor
