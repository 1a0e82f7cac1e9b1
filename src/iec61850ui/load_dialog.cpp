/*
 * Manages the descriptions of the open configuration and can make devices and objects from them.
 * FFiles and FIEDs run parallel to the two list widgets, so a selected row leads straight to its
 * description or IED. A change in the file list has to be followed by RefreshFiles, RefreshIEDs
 * and RefreshCounts in that order, since each builds on the one before. Whether the IED list is
 * hidden decides what the counts and OK work on: whole files, or the single IEDs selected. Adding
 * and removing take effect at once and do not wait for OK.
 */
#include "iec61850ui/load_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "editor/helpers/qt_services.h"
#include "foundation/ui_services.h"
#include "iec61850ui/dialog_blocks.h"
#include "iec61850ui/iec61850ui.h"
#include "model/iec61850_list.h"
#include "model/iec61850_model.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// The caption is padded to 15 characters and the number set right in 6, so the figures line up
// under each other in a fixed-pitch font.
QString CountLine(const char* Caption, int Count) {
  return QString::asprintf("%-15s %6d", Caption, Count);
}

}  // namespace

TForm_iec61850LoadForm::TForm_iec61850LoadForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("Form_iec61850Load"));
  setWindowTitle(QStringLiteral("Load ICD/SCD"));
  auto* layout = new QVBoxLayout(this);
  // A fixed dialog as large as its visible controls.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  GroupBox1 = new QGroupBox(QStringLiteral("List"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* group = new QVBoxLayout(GroupBox1);
  auto* addRemove = new QWidget(GroupBox1);
  addRemove->setObjectName(QStringLiteral("Panel_AddRemove"));
  auto* buttons = new QHBoxLayout(addRemove);
  buttons->setContentsMargins(0, 0, 0, 0);
  Button_Add = new QPushButton(QStringLiteral("Add"), addRemove);
  Button_Add->setObjectName(QStringLiteral("Button_Add"));
  Button_Remove = new QPushButton(QStringLiteral("Remove"), addRemove);
  Button_Remove->setObjectName(QStringLiteral("Button_Remove"));
  // The list's buttons act on Space or a click: none of them stands as the default button.
  Button_Add->setAutoDefault(false);
  Button_Remove->setAutoDefault(false);
  buttons->addWidget(Button_Add);
  buttons->addWidget(Button_Remove);
  buttons->addStretch(1);
  group->addWidget(addRemove);
  ListBox_files = new QListWidget(GroupBox1);
  ListBox_files->setObjectName(QStringLiteral("ListBox_files"));
  ListBox_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
  group->addWidget(ListBox_files);
  layout->addWidget(GroupBox1);

  auto* create = new QWidget(this);
  create->setObjectName(QStringLiteral("Panel_Create"));
  auto* createRow = new QHBoxLayout(create);
  createRow->setContentsMargins(0, 0, 0, 0);
  // AddCreateRow hands back the check box and the arrow button through its last two arguments; the
  // connect calls below need both.
  AddCreateRow(create, createRow, QStringLiteral("Create devices and objects"), CheckBox_Create,
               SpeedButton_adv);
  layout->addWidget(create);

  ListBox_IED = new QListWidget(this);
  ListBox_IED->setObjectName(QStringLiteral("ListBox_IED"));
  ListBox_IED->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The dialog starts in whole-file mode; SpeedButton_advClick shows this list.
  ListBox_IED->hide();
  layout->addWidget(ListBox_IED);

  Memo_info = NewInfoMemo(this);
  Memo_info->setFrameShape(QFrame::NoFrame);
  Memo_info->setFixedHeight(QFontMetrics(Memo_info->font()).lineSpacing() * 4);
  layout->addWidget(Memo_info);

  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  AddOkCancel(this, closeRow, Button_OK, Button_Cancel);
  layout->addLayout(closeRow);

  connect(Button_Add, &QPushButton::clicked, this, [this] { Button_AddClick(); });
  connect(Button_Remove, &QPushButton::clicked, this, [this] { Button_RemoveClick(); });
  // itemSelectionChanged also fires when code changes the selection, so the methods that refill or
  // select block the list's signals and leave the refresh to their caller.
  connect(ListBox_files, &QListWidget::itemSelectionChanged, this,
          [this] { ListBox_filesClick(); });
  connect(ListBox_IED, &QListWidget::itemSelectionChanged, this, [this] { ListBox_IEDClick(); });
  connect(SpeedButton_adv, &QToolButton::clicked, this, [this] { SpeedButton_advClick(); });
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_iec61850LoadForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FormShow();
}

T61850DataList* TForm_iec61850LoadForm::List() const {
  TKXSetupData* setup = GetCurrentSetupData_61850();
  return setup != nullptr ? setup->Get61850List() : nullptr;
}

// A file is selected before the IEDs are listed, because RefreshIEDs lists those of the selected
// files only.
void TForm_iec61850LoadForm::FormShow() {
  RefreshFiles();
  SelectFile(0);
  RefreshIEDs();
  ListBox_IED->setVisible(SpeedButton_adv->isChecked());
  RefreshCounts();
}

void TForm_iec61850LoadForm::RefreshFiles() {
  const QSignalBlocker quiet(ListBox_files);
  ListBox_files->clear();
  FFiles.clear();
  T61850DataList* list = List();
  // Without a configuration the list and FFiles both stay empty, so no row can point to a
  // description.
  if (list == nullptr) return;
  TFastStringList<T61850Data*> names(false, TDuplicates::dupAccept);
  list->ListFileNames(names);
  for (int i = 0; i < names.Count(); ++i) {
    ListBox_files->addItem(AnsiToQString(names.Strings(i)));
    FFiles.push_back(names.Objects(i));
  }
}

void TForm_iec61850LoadForm::SelectFile(int Index) {
  // Callers may pass a row that does not exist: for an empty list FormShow passes 0 and
  // Button_AddClick passes -1, and both leave the selection as it is.
  if (Index < 0 || Index >= ListBox_files->count()) return;
  const QSignalBlocker quiet(ListBox_files);
  ListBox_files->setCurrentRow(Index, QItemSelectionModel::ClearAndSelect);
}

std::vector<T61850Data*> TForm_iec61850LoadForm::SelectedFiles() const {
  std::vector<T61850Data*> files;
  for (int i = 0; i < ListBox_files->count(); ++i) {
    // The row number is used directly as an index, which holds because RefreshFiles fills the
    // widget and FFiles in one loop.
    if (ListBox_files->item(i)->isSelected()) files.push_back(FFiles[static_cast<size_t>(i)]);
  }
  return files;
}

std::vector<TIEDItem*> TForm_iec61850LoadForm::SelectedIEDs() const {
  std::vector<TIEDItem*> ieds;
  for (int i = 0; i < ListBox_IED->count(); ++i) {
    if (ListBox_IED->item(i)->isSelected()) ieds.push_back(FIEDs[static_cast<size_t>(i)]);
  }
  return ieds;
}

// The new rows start unselected. FIEDs holds plain pointers to IEDs that their descriptions own,
// so it must be rebuilt after a description is removed.
void TForm_iec61850LoadForm::RefreshIEDs() {
  const QSignalBlocker quiet(ListBox_IED);
  ListBox_IED->clear();
  FIEDs.clear();
  for (T61850Data* file : SelectedFiles()) {
    for (const auto& ied : file->IEDs) {
      ListBox_IED->addItem(AnsiToQString(ied->Name));
      FIEDs.push_back(ied.get());
    }
  }
}

void TForm_iec61850LoadForm::RefreshCounts() {
  int ieds = 0;
  int datasets = 0;
  int objects = 0;
  // With the IED list shown only the selected IEDs are added up, so none selected gives zeros.
  // Otherwise the totals come from the selected files themselves.
  if (!ListBox_IED->isHidden()) {
    for (const TIEDItem* ied : SelectedIEDs()) {
      ++ieds;
      datasets += ied->Datasets.Count();
      objects += ied->Objects.Count();
    }
  } else {
    for (const T61850Data* file : SelectedFiles()) {
      ieds += file->IEDs.Count();
      datasets += static_cast<int>(file->DatasetRefs.size());
      objects += file->Objects.Count();
    }
  }
  Memo_info->setPlainText(CountLine("IED count:", ieds) + '\n' +
                          CountLine("Dataset count:", datasets) + '\n' +
                          CountLine("Obejct count:", objects));
}

void TForm_iec61850LoadForm::Button_AddClick() {
  const std::vector<std::string> files = iec61850Open(this);
  TKXSetupData* setup = GetCurrentSetupData_61850();
  std::string refused;
  if (!files.empty() && setup != nullptr) {
    T61850DataList& list = *setup->Get61850List();
    for (const std::string& file : files) {
      // A file the reader refuses, or one that yields nothing, is named and not added; the
      // other files of the choice are read all the same.
      std::string reason;
      bool added = false;
      try {
        // The count tells a newly added description from one that was already in the list, since
        // Load61850File returns a description in both cases.
        const int before = list.Count();
        // Read away from the window's thread; a cancelled read ends the click's files there.
        bool cancelled = false;
        T61850Data* loaded = Load61850File(this, list, file, &cancelled);
        // Leaves the loop over the files, not just this one. Files added earlier in the same click
        // stay, and refusals gathered so far are still reported below.
        if (cancelled) break;
        if (loaded == nullptr) {
          reason = "the file cannot be found";
        } else if (list.Count() > before && loaded->IEDs.Count() == 0 &&
                   loaded->Objects.Count() == 0) {
          list.RemoveAndFree(loaded);
          reason = "it holds no IED and no object";
        } else {
          // A file already loaded is not read again: the configuration stays as it was.
          added = list.Count() > before;
        }
      } catch (const std::exception& e) {
        reason = e.what();
      }
      if (added) {
        setup->SetModified(true);
      } else if (!reason.empty()) {
        // A reader's reason names the file itself.
        refused +=
            "\r\n" + (reason.find(file) != std::string::npos ? reason : file + ": " + reason);
      }
    }
  }
  RefreshFiles();
  // Selects the last row, so that the IED list and the counts below have a file to work on.
  SelectFile(ListBox_files->count() - 1);
  RefreshIEDs();
  RefreshCounts();
  if (!refused.empty()) {
    ShowMessageBox(this, "These files were not added:" + refused, "Load ICD/SCD",
                   mb::MB_OK | mb::MB_ICONWARNING);
  }
}

void TForm_iec61850LoadForm::Button_RemoveClick() {
  TKXSetupData* setup = GetCurrentSetupData_61850();
  if (setup == nullptr) return;
  // SelectedFiles returns its own vector, so removing descriptions does not disturb the loop.
  // FFiles and FIEDs still point to the freed ones until the refresh calls below, and nothing may
  // follow them before that.
  for (T61850Data* file : SelectedFiles()) {
    setup->Get61850List()->RemoveAndFree(file);
    setup->SetModified(true);
  }
  RefreshFiles();
  RefreshIEDs();
  RefreshCounts();
}

void TForm_iec61850LoadForm::ListBox_filesClick() {
  RefreshIEDs();
  RefreshCounts();
}

void TForm_iec61850LoadForm::ListBox_IEDClick() {
  RefreshCounts();
}

void TForm_iec61850LoadForm::SpeedButton_advClick() {
  {
    const QSignalBlocker quiet(ListBox_IED);
    // Opening the list starts with all IEDs selected, which covers the same IEDs as the chosen
    // files; the user then narrows it down. Signals are blocked so that the counts are made once,
    // after the visibility has changed.
    ListBox_IED->selectAll();
  }
  ListBox_IED->setVisible(SpeedButton_adv->isChecked());
  RefreshCounts();
}

void TForm_iec61850LoadForm::Button_OKClick() {
  TKXSetupData* setup = GetCurrentSetupData_61850();
  // Without "Create devices and objects" there is nothing left to do: files added or removed are
  // already in the configuration, and rejecting does not undo that.
  if (!CheckBox_Create->isChecked() || setup == nullptr) {
    reject();
    return;
  }
  T61850MergeLeftOut leftOut;
  if (!ListBox_IED->isHidden()) {
    // IEDs from different files may share a name, so the list accepts duplicates and carries the
    // IED itself beside each name.
    TFastStringList<TIEDItem*> ieds(false, TDuplicates::dupAccept);
    for (TIEDItem* ied : SelectedIEDs()) ieds.AddObject(ied->Name, ied);
    setup->AddDevicesFromIEDs(ieds, &leftOut);
  } else {
    // One record is passed to the call for each file, so the user gets a single report after the
    // last one.
    for (T61850Data* file : SelectedFiles()) setup->AddDevicesFrom61850Model(*file, &leftOut);
  }
  TellMergeLeftOut(this, leftOut, setup->GetObjectLimit());
  accept();
}

}  // namespace qor
