#pragma once

// The small modal dialogs with which the editor adds and removes ports, devices, formula objects
// and data objects of the open configuration, and the two boxes that confirm removing every port
// or every device. Their owner makes each on first use and keeps it; it sets the selection
// fields, runs exec() and refreshes its grids afterwards. The dialogs only collect
// numbers and call the configuration's insert and delete operations.

#include <QDialog>

#include <functional>
#include <memory>

#include "editor/helpers/typed_spin_box.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qor {

class TEditorDocument;
class TKXSetupData;

// A number box with up-down arrows. It keeps what was typed, in the range or not; OnStep tells an
// arrow step (button, arrow key, wheel) from typing.
class TUpDownEdit : public TTypedSpinBox {
 public:
  explicit TUpDownEdit(QWidget* Parent);
  std::function<void()> OnStep;
  void stepBy(int Steps) override;
  // Range and value without a step.
  void SetRangeKeep(int Min, int Max);
};

// Escape ends each of these dialogs with the OK result: nothing was changed, the editor refreshes.
class TAddRemoveDialog : public QDialog {
 public:
  TAddRemoveDialog(TEditorDocument& Document, const char* Name, const char* Caption,
                   const char* GroupCaption);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  virtual void FormShow() {}
  // The configuration the dialog edits: the document's open one.
  TKXSetupData& Setup() const;
  TUpDownEdit* AddNumber(int Row, const char* Label, const char* Name);
  // Every shown number box holds a whole number within its range; where one does not, says which
  // and why, and the dialog stays open with what was typed.
  bool NumbersTaken();
  QPushButton* AddButton(const char* Caption, const char* Name);

  QGroupBox* FGroup = nullptr;
  QGridLayout* FGrid = nullptr;
  QWidget* FButtons = nullptr;

 private:
  TEditorDocument& FDocument;
};

// Add ports and add devices work alike.
class TAddItemsDialog : public TAddRemoveDialog {
 public:
  enum TKind { kPorts, kDevices };
  TAddItemsDialog(TEditorDocument& Document, TKind Kind);

 protected:
  void FormShow() override;

 private:
  friend struct TAddRemoveDialogsTestAccess;
  TUpDownEdit* nrToAdd = nullptr;
  QRadioButton* RadioDefault = nullptr;
  QRadioButton* RadioBasedOn = nullptr;
  QComboBox* BasedOnList = nullptr;
  QCheckBox* CopyObjects = nullptr;  // devices only
  QPushButton* ButtonAdd = nullptr;

  void UpdateEnabled();
  void AddClick();
  void RefillList();
  int PresentCount();

  TKind FKind;
};

class TaddPort : public TAddItemsDialog {
 public:
  explicit TaddPort(TEditorDocument& Document) : TAddItemsDialog(Document, kPorts) {}
};

class TaddDevice : public TAddItemsDialog {
 public:
  explicit TaddDevice(TEditorDocument& Document) : TAddItemsDialog(Document, kDevices) {}
};

// Remove ports and remove devices work alike.
class TRemoveItemsDialog : public TAddRemoveDialog {
 public:
  enum TKind { kPorts, kDevices };
  TRemoveItemsDialog(TEditorDocument& Document, TKind Kind);

  // The 0-based index of the column selected in the grid.
  int SelectedIndex = 0;

 protected:
  void FormShow() override;

 private:
  friend struct TAddRemoveDialogsTestAccess;
  TUpDownEdit* fromEdit = nullptr;
  TUpDownEdit* untilEdit = nullptr;
  QPushButton* ButtonRemoveAll = nullptr;
  QPushButton* ButtonRemove = nullptr;

  void RemoveClick();
  void RemoveAllClick();
  int PresentCount();

  TKind FKind;
};

class TremovePort : public TRemoveItemsDialog {
 public:
  explicit TremovePort(TEditorDocument& Document) : TRemoveItemsDialog(Document, kPorts) {}
};

class TremoveDevice : public TRemoveItemsDialog {
 public:
  explicit TremoveDevice(TEditorDocument& Document) : TRemoveItemsDialog(Document, kDevices) {}
};

class TformulaAddForm : public TAddRemoveDialog {
 public:
  explicit TformulaAddForm(TEditorDocument& Document);

 protected:
  void FormShow() override;

 private:
  friend struct TAddRemoveDialogsTestAccess;
  TUpDownEdit* nrToAdd = nullptr;
  QRadioButton* RadioDefault = nullptr;
  QRadioButton* RadioBasedOn = nullptr;
  QComboBox* cmbBsdOn = nullptr;
  QPushButton* ButtonAdd = nullptr;

  void AddClick();
};

class TremoveFormulaForm : public TAddRemoveDialog {
 public:
  explicit TremoveFormulaForm(TEditorDocument& Document);

  int SelectedIndex = 0;

 protected:
  void FormShow() override;

 private:
  friend struct TAddRemoveDialogsTestAccess;
  TUpDownEdit* fromEdit = nullptr;
  QRadioButton* RadioUntil = nullptr;
  TUpDownEdit* untilEdit = nullptr;
  QRadioButton* RadioCount = nullptr;
  TUpDownEdit* countEdit = nullptr;
  QPushButton* ButtonRemove = nullptr;

  void FromStepped();
  void RemoveClick();
};

class TaddObjectForm : public TAddRemoveDialog {
 public:
  explicit TaddObjectForm(TEditorDocument& Document);

  // The device and the object index within it of the selected object; 0 and 0 when none.
  int SelectedDevice = 0;
  int SelectedObject = 0;

 protected:
  void FormShow() override;

 private:
  friend struct TAddRemoveDialogsTestAccess;
  TUpDownEdit* edNrToAdd = nullptr;
  TUpDownEdit* edIntoDev = nullptr;
  TUpDownEdit* edAftObj = nullptr;
  QRadioButton* RadioDefault = nullptr;
  QRadioButton* RadioOnDevice = nullptr;
  TUpDownEdit* edBasedDev = nullptr;
  QLabel* LabelOnObject = nullptr;
  TUpDownEdit* edBasedObj = nullptr;
  QPushButton* ButtonAdd = nullptr;

  int ObjectCountOf(int DeviceNumber);
  void UpdateEnabled();
  void AddClick();
};

class TremoveObjectForm : public TAddRemoveDialog {
 public:
  explicit TremoveObjectForm(TEditorDocument& Document);

  int SelectedDevice = 0;
  int SelectedObject = 0;

 protected:
  void FormShow() override;

 private:
  friend struct TAddRemoveDialogsTestAccess;
  TUpDownEdit* edFromDev = nullptr;
  TUpDownEdit* edFromObj = nullptr;
  QRadioButton* RadioUntil = nullptr;
  TUpDownEdit* edUntObj = nullptr;
  QRadioButton* RadioCount = nullptr;
  TUpDownEdit* edCntObj = nullptr;
  QPushButton* ButtonRemove = nullptr;

  int ObjectCountOf(int DeviceNumber);
  void DeviceChanged();
  void FromChanged();
  void UntilChanged();
  void RemoveClick();

  bool FShowing = false;
};

// The eight dialogs of one owner, each made on its first use and kept until the owner goes.
class TAddRemoveDialogs {
 public:
  explicit TAddRemoveDialogs(TEditorDocument& Document);
  ~TAddRemoveDialogs();
  TaddPort* AddPort();
  TremovePort* RemovePort();
  TaddDevice* AddDevice();
  TremoveDevice* RemoveDevice();
  TformulaAddForm* AddFormula();
  TremoveFormulaForm* RemoveFormula();
  TaddObjectForm* AddObject();
  TremoveObjectForm* RemoveObject();

 private:
  template <class T>
  T* Get(std::unique_ptr<T>& Form);

  TEditorDocument& FDocument;
  std::unique_ptr<TaddPort> FAddPort;
  std::unique_ptr<TremovePort> FRemovePort;
  std::unique_ptr<TaddDevice> FAddDevice;
  std::unique_ptr<TremoveDevice> FRemoveDevice;
  std::unique_ptr<TformulaAddForm> FAddFormula;
  std::unique_ptr<TremoveFormulaForm> FRemoveFormula;
  std::unique_ptr<TaddObjectForm> FAddObject;
  std::unique_ptr<TremoveObjectForm> FRemoveObject;
};

// Yes/No warnings with No as the default; true on Yes.
bool ConfirmDeleteAllPorts(QWidget* Owner);
bool ConfirmDeleteAllDevices(QWidget* Owner);

}  // namespace qor
