#pragma once

// The SCL files of the open configuration: adds descriptions to its list and removes them, shows
// what the chosen files or IEDs hold, and on OK can make devices and objects from them.

#include <QDialog>

#include <vector>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace qor {

class T61850Data;
class T61850DataList;
class TIEDItem;
class TKXSetupData;

class TForm_iec61850LoadForm : public QDialog {
 public:
  explicit TForm_iec61850LoadForm(QWidget* Parent = nullptr);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FormShow();
  void Button_AddClick();
  void Button_RemoveClick();
  void ListBox_filesClick();
  void ListBox_IEDClick();
  void SpeedButton_advClick();
  void Button_OKClick();

  void RefreshFiles();
  void RefreshIEDs();
  void RefreshCounts();
  void SelectFile(int Index);
  std::vector<T61850Data*> SelectedFiles() const;
  std::vector<TIEDItem*> SelectedIEDs() const;
  // The open configuration's description list; null without a configuration.
  T61850DataList* List() const;

  QGroupBox* GroupBox1 = nullptr;
  QPushButton* Button_Add = nullptr;
  QPushButton* Button_Remove = nullptr;
  QListWidget* ListBox_files = nullptr;
  QCheckBox* CheckBox_Create = nullptr;
  QToolButton* SpeedButton_adv = nullptr;
  QListWidget* ListBox_IED = nullptr;
  QPlainTextEdit* Memo_info = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
  // What each entry of the two lists stands for, in list order.
  std::vector<T61850Data*> FFiles;
  std::vector<TIEDItem*> FIEDs;
};

}  // namespace qor
