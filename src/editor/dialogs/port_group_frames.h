#pragma once

// Sets of port numbers edited as a check list with a range box: one group in TFrame_prtGroup,
// a row of groups side by side in TFrame_prtGroupList. The dialogs of port groups and forbidden
// ports are built from them.

#include <QFrame>
#include <QLineEdit>
#include <QListWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/integer_range.h"

class QAbstractItemDelegate;
class QGroupBox;
class QHBoxLayout;
class QPushButton;

namespace qor {

// A check list laid out in a number of columns of equal width.
class TCheckListBox : public QListWidget {
 public:
  explicit TCheckListBox(QWidget* Parent);
  void SetColumns(int Columns);
  int Columns() const { return FColumns; }
  // The height that shows every item without scrolling.
  int FullHeight() const;
  int RowHeight() const;
  // Wide enough for the longest item in each column, tall enough for all rows.
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void UpdateGrid();
  int FColumns = 1;
};

// Enter applies the typed range here and goes no further: it must not end the dialog.
class TRangeEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void()> OnEnter;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
};

class TFrame_prtGroup : public QFrame {
 public:
  // Sender, 0-based port index, the item text to keep or replace.
  using TLabelListener = std::function<void(TFrame_prtGroup& Sender, int Index, QString& Text)>;
  using TListener = std::function<void(TFrame_prtGroup& Sender)>;

  explicit TFrame_prtGroup(QWidget* Parent = nullptr);

  TIntegerRange& Range() { return FRange; }
  const TIntegerRange& Range() const { return FRange; }

  void SetPortItems(int First, int Last);
  // Shows the range in the box, the None/All pair and the port items.
  void Refresh();
  void Changed();
  void SetChangeListener(TListener Listener) { FOnChange = std::move(Listener); }
  void SetLabelListener(TLabelListener Listener) { FOnLabel = std::move(Listener); }
  void SetRefreshListener(TListener Listener) { FOnRefresh = std::move(Listener); }
  // The user pressed the group's delete button.
  void SetDeleteListener(TListener Listener) { FOnDelete = std::move(Listener); }
  void SetTitle(const QString& Title);
  // The range box with its delete button, the delete button alone, the None/All pair.
  void ShowParts(bool RangeBox, bool DeleteButton, bool NoneAll);
  // The None/All pair in that many columns, as tall as its items.
  void SetNoneAllColumns(int Columns);
  // The port items draw through Delegate, which stays the caller's.
  void SetPortItemDelegate(QAbstractItemDelegate* Delegate);
  // The port list tall enough to show every item without scrolling.
  void FitPortListHeight();
  // The port items in list order.
  std::vector<QListWidgetItem*> PortItems() const;
  // How much wider the port list wants to be to show its longest items; 0 when it is wide
  // enough.
  int MissingPortListWidth() const;
  // Enables or disables the ticked (unticked) port items.
  void EnableChecked(bool On);
  void EnableUnchecked(bool On);
  int columns() const { return GCheckListBox1->Columns(); }
  void setColumns(int Columns) { GCheckListBox1->SetColumns(Columns); }
  // The port number an item stands for.
  static int PortOfItem(const QListWidgetItem* Item);
  QListWidgetItem* ItemOfPort(int Port) const;

  // A user's tick of a port item; the owner may take it over (the forbidden ports tick whole
  // redundancy groups). By default the port alone is added or removed.
  std::function<void(TFrame_prtGroup& Sender, int Port, bool Checked)> OnPortCheck;
  // Sets the range from the box's text, then change and refresh, as Enter does.
  void ApplyEditText();
  // Sets the range from the box's text only: a typed range counts without Enter.
  void TakeEditText();

 private:
  friend struct TPortGroupFramesTestAccess;

  void GCheckListBox1ClickCheck(QListWidgetItem* Item);
  void CheckListBox_NoneAllClickCheck(QListWidgetItem* Item);
  void EnableItems(Qt::CheckState State, bool On);

  QGroupBox* GroupBox1 = nullptr;
  QWidget* Panel_Edit = nullptr;
  TRangeEdit* GEdit1 = nullptr;
  QPushButton* Button_Delete = nullptr;
  TCheckListBox* CheckListBox_NoneAll = nullptr;
  TCheckListBox* GCheckListBox1 = nullptr;

  TIntegerRange FRange;
  TListener FOnChange;
  TLabelListener FOnLabel;
  TListener FOnRefresh;
  TListener FOnDelete;
  bool FRefreshing = false;
};

class TFrame_prtGroupList : public QWidget {
 public:
  explicit TFrame_prtGroupList(QWidget* Parent = nullptr);
  ~TFrame_prtGroupList() override;

  // Null when MaxGroups groups exist.
  TFrame_prtGroup* AddGroup(const std::string& RangeText);
  void ClearGroups();
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  TFrame_prtGroup* GetGroup(int Index) const;
  // One range per line, each followed by a line break.
  std::string GetText();
  void SetText(const std::string& Text);
  // Above MinGroups the group goes; otherwise it is only emptied.
  void DeleteGroup(TFrame_prtGroup* Group);
  void Renumber();

  void SetExclusiveGroups(bool On) { FExclusiveGroups = On; }
  void SetFirstPort(int Port) { FFirstPort = Port; }
  void SetLastPort(int Port) { FLastPort = Port; }
  void SetShowNoneAll(bool On) { FShowNoneAll = On; }
  void SetShowRangeEdit(bool On) { FShowRangeEdit = On; }
  void SetShowDeleteButton(bool On) { FShowDeleteButton = On; }
  void SetLabelListener(TFrame_prtGroup::TLabelListener Listener) {
    FLabelListener = std::move(Listener);
  }
  void SetMaxGroups(int Count) { FMaxGroups = Count; }
  void SetMinGroups(int Count) { FMinGroups = Count; }
  void SetMaxPortsPerGroup(int Count) { FMaxPortsPerGroup = Count; }
  int MaxGroups() const { return FMaxGroups; }

 private:
  void GroupChanged(TFrame_prtGroup& Group);
  void GroupRefreshed(TFrame_prtGroup& Group);

  std::vector<TFrame_prtGroup*> FGroups;  // children of this widget
  TIntegerRangeList FWorking;
  bool FExclusiveGroups = true;
  int FFirstPort = 1;
  int FLastPort = 32;
  bool FShowNoneAll = false;
  bool FShowRangeEdit = true;
  bool FShowDeleteButton = true;
  TFrame_prtGroup::TLabelListener FLabelListener;
  int FMaxGroups = 999;
  int FMinGroups = 1;
  int FMaxPortsPerGroup = 0;
  int FNameCounter = 0;
  QHBoxLayout* FLayout = nullptr;
};

}  // namespace qor
