/*
 * Joins the references of the configured objects with the objects of loaded descriptions and shows
 * the result row by row. FormShow has CollectObjects gather the configured side into FConfigured
 * and FConfiguredRefs; Refresh then joins it with FDescriptions into FRows, and RefreshGrid sizes
 * and sorts the grid. The grid holds no texts of its own here: its callbacks read them from FRows.
 * Refresh alone reuses the configured rows last collected, so a change of the configuration shows
 * only once CollectObjects has run again.
 */
#include "iec61850ui/compare_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "editor/grids/grid.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/qt_services.h"
#include "foundation/constants.h"
#include "foundation/digest.h"
#include "foundation/text_utils.h"
#include "iec61850ui/iec61850ui.h"
#include "model/setup_data.h"

namespace qor {

namespace {

constexpr uint32_t kOneSidedColor = 8036607;

// Indexed by TColumn, so a column added or moved there needs the same change here.
const char* const kCompareHeaders[] = {"Nr.",   "Dev",         "Obj", "Comment",
                                       "61850", "IED/dataset", "desc"};

// The description side of a row: its reference, "IED/dataset" (the IED alone for an IED's own
// object) and description.
void Describe(const T61850Obj& Object, std::string& Reference, std::string& Place,
              std::string& Desc) {
  Reference = Object.Ref;
  Place = Object.IED != nullptr ? Object.IED->Name : std::string();
  // An object of data set "DS1" in "IED1" gives "IED1/DS1"; an IED's own object gives "IED1".
  if (Object.Dataset != nullptr) Place += "/" + Object.Dataset->Name;
  Desc = Object.Desc;
}

}  // namespace

TForm_Compare61850Form::TForm_Compare61850Form(QWidget* Parent)
    : TForm_Compare61850(Parent), FDescriptions(std::make_unique<T61850DataList>()) {
  setObjectName(QStringLiteral("Form_Compare61850"));
  setWindowTitle(QStringLiteral("Compare"));
  setModal(false);
  resize(900, 500);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Button_open = new QPushButton(QStringLiteral("Open scd/icd"), this);
  Button_open->setObjectName(QStringLiteral("Button_open"));
  LabelFlist = new QLabel(this);
  LabelFlist->setObjectName(QStringLiteral("LabelFlist"));
  LabelFlist->setTextFormat(Qt::PlainText);
  top->addWidget(Button_open);
  top->addWidget(LabelFlist, 1);
  layout->addLayout(top);
  grid = new TQorGrid(this);
  grid->setObjectName(QStringLiteral("grid"));
  grid->SetFixedCols(0);
  grid->SetSortFilter(true);
  layout->addWidget(grid, 1);

  grid->OnGetDisplText = [this](int Col, int Row, std::string& Value) {
    gridGetDisplText(Col, Row, Value);
  };
  // Takes the callback as it is at this point, so the display callback must be assigned first.
  grid->OnGetEditText = grid->OnGetDisplText;
  grid->OnGetCellColor = [this](int Row, int Col, QColor& Background, QColor&) {
    gridGetCellColor(Row, Col, Background);
  };
  grid->OnGetColumnFilter = [](int Col, bool& HasFilter) {
    HasFilter = Col == colDev || Col == colIEDDataset;
  };
  grid->OnGetSortStyle = [](int Col, TGridSortStyle& Style) {
    // Device and object numbers compare as numbers, so 2 comes before 10; as text "10" would come
    // first.
    Style = Col == colDev || Col == colObj ? ssNumeric : ssAlphaNoCase;
  };
  grid->OnCanSort = [](int Col, bool& CanSort) { CanSort = Col != colNr; };
  connect(Button_open, &QPushButton::clicked, this, [this] { Button_openClick(); });
  RefreshGrid();
}

// The callbacks capture this and read FRows. The grid is a child widget, deleted only by the base
// destructor after FRows is gone, so they are detached first.
TForm_Compare61850Form::~TForm_Compare61850Form() {
  grid->ClearEvents();
}

// On a hidden window the device is only stored; the next show collects its objects.
void TForm_Compare61850Form::SetDevice(Device* Dev) {
  FDevice = Dev;
  if (isVisible()) FormShow();
}

void TForm_Compare61850Form::SetData(const T61850Data* Data) {
  FDescriptions->DeleteAll();
  if (Data != nullptr) FDescriptions->FindOrAddCopy(*Data);
  if (isVisible()) FormShow();
}

void TForm_Compare61850Form::showEvent(QShowEvent* Event) {
  TForm_Compare61850::showEvent(Event);
  // Spontaneous shows (a window restored from the task bar) rebuild nothing.
  if (!Event->spontaneous()) FormShow();
}

void TForm_Compare61850Form::FormShow() {
  CollectObjects();
  Refresh();
}

void TForm_Compare61850Form::CollectObjects() {
  // Both are emptied before the configuration is asked for, so without one no rows of an earlier
  // configuration remain.
  FConfigured.clear();
  FConfiguredRefs.Clear();
  TKXSetupData* setup = GetCurrentSetupData_61850();
  if (setup == nullptr) return;
  // With a device set, only that one passes, whatever its protocol; if it is no longer in the
  // configuration, no row is collected. With none set, the protocol decides.
  for (int d = 0; d < setup->GetDevCount(); ++d) {
    Device* dev = setup->GetDev(d);
    // The device is looked for, never followed: it may have gone since SetDevice.
    if (FDevice != nullptr ? dev != FDevice : dev->GetProtocol() != prIec61850Down) continue;
    // Object 0 is left out. The numbers shown count from 1, so d = 0 and o = 1 give device 1,
    // object 2.
    for (int o = 1; o < dev->GetObjectCount(); ++o) {
      const Objekt& object = *dev->GetObject(o);
      // Trimmed only to tell a blank reference; the row and the lookup list keep the text as
      // configured.
      const std::string reference(Trim(object.Get61850Ref()));
      if (reference.empty()) continue;
      TRow row;
      row.Configured = true;
      row.DeviceNr = d + 1;
      row.ObjectNr = o + 1;
      row.Comment = object.GetComment();
      row.Reference = object.Get61850Ref();
      FConfigured.push_back(std::move(row));
      // The list drops repeats while FConfigured does not: two objects with one reference give two
      // rows but one entry here.
      FConfiguredRefs.Add(object.Get61850Ref());
    }
  }
}

void TForm_Compare61850Form::Refresh() {
  // Repeats are kept, so two descriptions with the same file name are both named in the label.
  TFastStringList<> names(true, TDuplicates::dupAccept);
  for (int i = 0; i < FDescriptions->Count(); ++i) {
    names.Add(FDescriptions->GetData(i)->GetFileName());
  }
  std::string files;
  for (int i = 0; i < names.Count(); ++i) files += (i > 0 ? "," : "") + names.Strings(i);
  LabelFlist->setText(AnsiToQString(files));

  // Works on a copy, so FConfigured stays free of description texts and each refresh joins afresh
  // with the descriptions then held.
  FRows = FConfigured;
  for (TRow& row : FRows) {
    T61850Data* description = nullptr;
    T61850Obj* found = nullptr;
    if (FDescriptions->FindObjectByReference(row.Reference, description, found)) {
      row.Described = true;
      // The reference is overwritten too: a matched row shows it as the description writes it, an
      // unmatched one as configured.
      Describe(*found, row.Reference, row.IEDDataset, row.Desc);
    }
  }
  // Adds a row for an object found only in a description. One whose reference is configured is
  // left to the rows joined above. An unconfigured reference that occurs in two data sets gets a
  // row for each.
  auto addDescribed = [this](const T61850Obj& Object) {
    if (FConfiguredRefs.IndexOf(Object.Ref) >= 0) return;
    TRow row;
    row.Described = true;
    Describe(Object, row.Reference, row.IEDDataset, row.Desc);
    FRows.push_back(std::move(row));
  };
  for (int i = 0; i < FDescriptions->Count(); ++i) {
    for (const auto& ied : FDescriptions->GetData(i)->IEDs) {
      for (const auto& object : ied->OwnObjects) addDescribed(*object);
      for (const auto& dataset : ied->Datasets) {
        for (const auto& object : dataset->Objects) addDescribed(*object);
      }
    }
  }
  RefreshGrid();
}

// Expects FRows to be complete. Filters are dropped before the row count changes, and the closing
// sort by reference brings configured and description-only rows together, so a refresh discards
// the user's own filter and sorting.
void TForm_Compare61850Form::RefreshGrid() {
  grid->BeginUpdate();
  grid->ResetFilters();
  grid->SetColCount(colCount);
  grid->SetFixedRows(1);
  // One more than the data for the header: three rows in FRows make four grid rows.
  grid->SetRowCount(1 + static_cast<int>(FRows.size()));
  grid->EndUpdate();
  grid->RepaintAll();
  grid->AutoSizeColumns(10);
  grid->SortByColumn(col61850, true);
}

void TForm_Compare61850Form::gridGetDisplText(int Col, int Row, std::string& Value) const {
  if (Col < 0 || Col >= colCount) return;
  if (Row == 0) {
    Value = kCompareHeaders[Col];
    return;
  }
  // Grid row 1 is FRows[0]. A negative Row wraps to a huge index and fails the bounds test, which
  // leaves Value untouched.
  const size_t index = static_cast<size_t>(Row - 1);
  if (index >= FRows.size()) return;
  const TRow& row = FRows[index];
  switch (Col) {
    case colNr:
      Value = std::to_string(grid->ModelRow(Row) + 1);
      break;
    case colDev:
      // Description-only rows show an empty cell, since their number is just the default 0.
      Value = row.Configured ? std::to_string(row.DeviceNr) : "";
      break;
    case colObj:
      Value = row.Configured ? std::to_string(row.ObjectNr) : "";
      break;
    case colComment:
      Value = row.Comment;
      break;
    case col61850:
      Value = row.Reference;
      break;
    case colIEDDataset:
      Value = row.IEDDataset;
      break;
    case colDesc:
      Value = row.Desc;
      break;
    default:
      break;
  }
}

void TForm_Compare61850Form::gridGetCellColor(int Row, int Col, QColor& Background) const {
  const size_t index = static_cast<size_t>(Row - 1);
  if (Col != col61850 || Row < 1 || index >= FRows.size()) return;
  const TRow& row = FRows[index];
  // Every row comes from at least one side, so unequal flags mean exactly one: configured but not
  // described is coloured, both set is not.
  if (row.Configured != row.Described) Background = ColorToQColor(kOneSidedColor);
}

// Replaces the descriptions with those of the chosen files. The grid's update lock is held across
// the file choice and the reads, so each way out must reach EndUpdate; errors are therefore kept
// as text and reported at the end.
void TForm_Compare61850Form::Button_openClick() {
  grid->BeginUpdate();
  const std::vector<std::string> files = iec61850Open(this);
  // Cancelling the choice keeps the descriptions already held.
  if (files.empty()) {
    grid->EndUpdate();
    Refresh();
    return;
  }
  FDescriptions->DeleteAll();
  TKXSetupData* setup = GetCurrentSetupData_61850();
  std::string error;
  try {
    for (const std::string& file : files) {
      // A file whose digest matches a description in the configuration is copied from there
      // instead of being read again. With an empty digest or no configuration the file is read.
      const std::string md5 = FileMD5(file);
      T61850Data* held =
          setup != nullptr && !md5.empty() ? setup->Get61850List()->FindByMD5(md5) : nullptr;
      if (held != nullptr) {
        FDescriptions->FindOrAddCopy(*held);
      } else {
        bool cancelled = false;
        Load61850File(this, *FDescriptions, file, &cancelled);
        // Cancelling one read also skips the files after it; those before it stay loaded.
        if (cancelled) break;
      }
    }
  } catch (const std::exception& e) {
    // The files loaded so far are shown all the same.
    error = e.what();
  }
  grid->EndUpdate();
  Refresh();
  // Comes after EndUpdate and Refresh, so the grid is already up to date when the error is
  // reported.
  if (!error.empty()) HandleException(error);
}

}  // namespace qor
