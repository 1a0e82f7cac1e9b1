#pragma once

// The dialogs that edit sets of port numbers: the port groups of the general settings
// (redundant, translated and transparent connections), the forbidden ports of one object, and
// the forbidden ports of every object of chosen devices. A change reaches the configuration
// only on OK.

#include <QDialog>
#include <QStyledItemDelegate>

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace qor {

class TEditorDocument;
class TFrame_prtGroup;
class TFrame_prtGroupList;
class TIntegerRange;
class TIntegerRangeList;
class TKXSetupData;

class TForm_prtGrouping : public QDialog {
 public:
  // What one kind of port group edits: the title, the Add panel, the groups' limits and look.
  struct TSettings {
    const char* Caption;
    bool AddPanel;
    int MinGroups;
    int MaxGroups;
    bool ShowRangeEdit;
    bool ShowDeleteButton;
    bool ShowNoneAll;
    bool ExclusiveGroups;
    int LastPort;
    int MaxPortsPerGroup;
    bool FixedBorder;
  };

  TForm_prtGrouping(TEditorDocument& Document, QWidget* Parent = nullptr);

  // Readies the dialog for one kind of group before SetText.
  void Prepare(const TSettings& Settings);

  std::string GetText();
  void SetText(const std::string& Text);
  // Items of the configuration's ports carry the port's comment.
  void PortLabel(TFrame_prtGroup& Sender, int Index, QString& Text);
  // A fixed border, as the pairs of redundant connections want it.
  void SetFixedBorder(bool On) { FFixedBorder = On; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TPortGroupDialogsTestAccess;

  void Button_AddClick();
  void FitList();
  void FormShow();

  QScrollArea* ScrollBox1 = nullptr;
  TFrame_prtGroupList* Frame_prtGroupList1 = nullptr;
  QWidget* Panel_Add = nullptr;
  QPushButton* Button_Add = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Button_OK = nullptr;
  TEditorDocument& FDocument;
  bool FFixedBorder = false;
};

// Disabled port items are drawn struck out in grey, enabled ones in black.
class TForbPortsItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void StyleItem(QStyleOptionViewItem* Option, const QModelIndex& Index) const {
    initStyleOption(Option, Index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};

class TForm_ForbPorts : public QDialog {
 public:
  // TenPorts: the dialog of model generation 5, ports 1..10 without the range box.
  TForm_ForbPorts(TEditorDocument& Document, bool TenPorts, QWidget* Parent = nullptr);

  // "All" when every port is ticked, else the range text.
  std::string GetRangeText() const;
  void SetRangeText(const std::string& Text);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TPortGroupDialogsTestAccess;

  void FormShow();
  void Button_OKClick();
  void PortCheck(int Port, bool Checked);

  TFrame_prtGroup* Frame_prtGroup1 = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Button_OK = nullptr;
  TEditorDocument& FDocument;
};

class TForm_AddRemForbPorts : public QDialog {
 public:
  explicit TForm_AddRemForbPorts(TEditorDocument& Document, QWidget* Parent = nullptr);

  // 1 remove, 2 add, 3 set.
  int ForbPortsMode = 2;
  int ForbPortsDevice = 0;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TPortGroupDialogsTestAccess;

  void FormShow();
  void Button_OKClick();
  void Edit_DeviceListChange();
  void RadioButton2Click();

  QLineEdit* Edit_PortList = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QLineEdit* Edit_DeviceList = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Button_OK = nullptr;
  TEditorDocument& FDocument;
};

// The owner of these dialogs: makes each on first use and keeps it. The objects grid's
// forbidden-ports cell (through the session) and the object popup's forbidden-ports items
// (through the tools road) open its dialogs.
class TPortGroupDialogs {
 public:
  TPortGroupDialogs(TEditorDocument& Document, QWidget* Owner);
  ~TPortGroupDialogs();
  TPortGroupDialogs(const TPortGroupDialogs&) = delete;
  TPortGroupDialogs& operator=(const TPortGroupDialogs&) = delete;

  TForm_prtGrouping* GetPrtGroupingForm();
  TForm_ForbPorts* GetForbPortsForm();
  TForm_ForbPorts* GetForbPortsForm10();
  TForm_AddRemForbPorts* GetAddRemForbPortsForm();

  // Each true when the dialog ended with OK; the list is then replaced.
  bool EditRedundantPairs(TIntegerRangeList& Groups);
  bool EditRedundantConnections(TIntegerRangeList& Groups);
  bool EditDirectTranslation(TIntegerRangeList& Groups);
  bool EditTransparentConnections(TIntegerRangeList& Groups);

  bool EditForbiddenPorts(TIntegerRange& Range);
  bool EditForbiddenPorts10(TIntegerRange& Range);
  // The ten-port dialog for model generation 5, the other one for the rest.
  bool EditForbiddenPortsOf(TIntegerRange& Range, int Generation);
  // Mode 1 removes, 2 adds, 3 sets the ports of the objects of device DeviceNumber (from 1).
  void ForbiddenPorts(int Mode, int DeviceNumber);

 private:
  bool EditGroups(TIntegerRangeList& Groups, const TForm_prtGrouping::TSettings& Settings);
  static bool EditForbidden(TForm_ForbPorts& Form, TIntegerRange& Range);

  TEditorDocument& FDocument;
  QWidget* FOwner;
  std::unique_ptr<TForm_prtGrouping> FGrouping;
  std::unique_ptr<TForm_ForbPorts> FForbPorts;
  std::unique_ptr<TForm_ForbPorts> FForbPorts10;
  std::unique_ptr<TForm_AddRemForbPorts> FAddRemForbPorts;
};

}  // namespace qor
