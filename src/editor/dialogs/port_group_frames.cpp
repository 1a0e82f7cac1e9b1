/*
 * Shows port ranges as tick lists and keeps several such groups consistent. In a TFrame_prtGroup
 * the range is the master copy: a tick, the None/All pair or a typed text changes it, Changed
 * tells the listener, and Refresh then writes it back to all the widgets. FRefreshing marks the
 * program's own widget updates so that they are not taken for ticks. TFrame_prtGroupList builds
 * the groups from text, listens to them to enforce the port limit and exclusivity, and joins their
 * ranges into text again.
 */
#include "editor/dialogs/port_group_frames.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/helpers/qt_services.h"

namespace qor {

// ---------------------------------------------------------------------------------------------
// TCheckListBox

TCheckListBox::TCheckListBox(QWidget* Parent) : QListWidget(Parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Items added later have no size hint of their own yet, so the grid is recomputed after each
  // insertion.
  connect(model(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateGrid(); });
  UpdateGrid();
}

void TCheckListBox::SetColumns(int Columns) {
  // At least one column, because FullHeight and UpdateGrid divide by this number.
  FColumns = std::max(Columns, 1);
  UpdateGrid();
}

int TCheckListBox::RowHeight() const {
  return fontMetrics().height() + 4;
}

int TCheckListBox::FullHeight() const {
  // Rounds up so that a partly filled last row counts: 5 items in 2 columns give (5 + 1) / 2 = 3
  // rows, and 32 items give 16.
  const int rows = (count() + FColumns - 1) / FColumns;
  return rows * RowHeight() + 2 * frameWidth() + 2;
}

QSize TCheckListBox::sizeHint() const {
  // The starting text gives an empty list, or one with very short labels, a usable width.
  QString widestText = QStringLiteral("Port00");
  int widest = fontMetrics().horizontalAdvance(widestText);
  for (int i = 0; i < count(); ++i) {
    const int width = fontMetrics().horizontalAdvance(item(i)->text());
    if (width > widest) {
      widest = width;
      widestText = item(i)->text();
    }
  }
  // Where the style draws a checkable item's text: after its mark, within margins it elides the
  // text in.
  QStyleOptionViewItem option;
  option.initFrom(this);
  // Made far wider than the text so that the style's answer shows where the text begins, without
  // the rectangle itself limiting it.
  option.rect = QRect(0, 0, 4 * widest, RowHeight());
  option.text = widestText;
  option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasCheckIndicator;
  const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int cell = text.left() + widest + 2 * margin;
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // A cell is a column's share of the view less one pixel.
  return {FColumns * (cell + 1) + 2 * frameWidth() + scrollBar, FullHeight()};
}

void TCheckListBox::resizeEvent(QResizeEvent* Event) {
  QListWidget::resizeEvent(Event);
  // Cell widths are shares of the viewport, so they have to follow each resize, after the base
  // class has handled it.
  UpdateGrid();
}

void TCheckListBox::UpdateGrid() {
  // Several columns are rows of equal cells filled left to right.
  const bool columns = FColumns > 1;
  if (isWrapping() != columns) {
    setFlow(columns ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(columns);
    setResizeMode(columns ? QListView::Adjust : QListView::Fixed);
  }
  // The pixel taken off keeps a full row from wrapping early: a viewport of 161 with 2 columns
  // gives cells of 80 - 1 = 79, and two of them fit. The lower bound of 1 covers a viewport that
  // has no width yet.
  const int width = std::max(viewport()->width() / FColumns - 1, 1);
  const QSize size(width, RowHeight());
  // A size is no tick.
  const QSignalBlocker blocker(this);
  for (int i = 0; i < count(); ++i) {
    if (item(i)->sizeHint() != size) item(i)->setSizeHint(size);
  }
}

// ---------------------------------------------------------------------------------------------
// TRangeEdit

void TRangeEdit::keyPressEvent(QKeyEvent* Event) {
  // Enter is consumed even without a handler. If it were passed on, it would reach the dialog and
  // could press its default button while the user is only confirming a range.
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    if (OnEnter) OnEnter();
    Event->accept();
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------------------------
// TFrame_prtGroup

TFrame_prtGroup::TFrame_prtGroup(QWidget* Parent) : QFrame(Parent) {
  setObjectName(QStringLiteral("Frame_prtGroup"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  GroupBox1 = new QGroupBox(QStringLiteral("Group"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  outer->addWidget(GroupBox1);
  auto* box = new QVBoxLayout(GroupBox1);
  box->setContentsMargins(4, 4, 4, 4);
  box->setSpacing(2);

  Panel_Edit = new QWidget(GroupBox1);
  Panel_Edit->setObjectName(QStringLiteral("Panel_Edit"));
  auto* edit = new QHBoxLayout(Panel_Edit);
  edit->setContentsMargins(0, 0, 0, 0);
  edit->setSpacing(2);
  GEdit1 = new TRangeEdit(QStringLiteral("Ports"), Panel_Edit);
  GEdit1->setObjectName(QStringLiteral("GEdit1"));
  GEdit1->OnEnter = [this] { ApplyEditText(); };
  Button_Delete = new QPushButton(QStringLiteral("D"), Panel_Edit);
  Button_Delete->setObjectName(QStringLiteral("Button_Delete"));
  Button_Delete->setAutoDefault(false);
  Button_Delete->setFixedWidth(Button_Delete->fontMetrics().horizontalAdvance(QStringLiteral("D")) +
                               16);
  connect(Button_Delete, &QPushButton::clicked, this, [this] {
    if (FOnDelete) FOnDelete(*this);
  });
  edit->addWidget(GEdit1, 1);
  edit->addWidget(Button_Delete);
  box->addWidget(Panel_Edit);

  CheckListBox_NoneAll = new TCheckListBox(GroupBox1);
  CheckListBox_NoneAll->setObjectName(QStringLiteral("CheckListBox_NoneAll"));
  CheckListBox_NoneAll->SetColumns(2);
  // The order matters: Refresh and CheckListBox_NoneAllClickCheck take row 0 as None and row 1 as
  // All.
  for (const char* text : {"None", "All"}) {
    auto* item = new QListWidgetItem(QString::fromLatin1(text), CheckListBox_NoneAll);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  CheckListBox_NoneAll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CheckListBox_NoneAll->setFixedHeight(CheckListBox_NoneAll->FullHeight());
  box->addWidget(CheckListBox_NoneAll);

  GCheckListBox1 = new TCheckListBox(GroupBox1);
  GCheckListBox1->setObjectName(QStringLiteral("GCheckListBox1"));
  box->addWidget(GCheckListBox1, 1);

  FRange.SetLimits(1, 256);
  // Connected after the None and All items have been filled, so setting their first check states
  // does not run the handlers.
  connect(GCheckListBox1, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* Item) { GCheckListBox1ClickCheck(Item); });
  connect(CheckListBox_NoneAll, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* Item) { CheckListBox_NoneAllClickCheck(Item); });
}

// Replaces all items with unticked ones, whatever the range holds, so a Refresh must follow to
// show it. A label listener has to be set beforehand, as it is asked only here. The old value of
// FRefreshing is restored, not simply cleared, so that a call made during a refresh does not lift
// the guard early.
void TFrame_prtGroup::SetPortItems(int First, int Last) {
  const bool refreshing = FRefreshing;
  FRefreshing = true;
  GCheckListBox1->clear();
  for (int port = First; port <= Last; ++port) {
    QString text = QStringLiteral("Port%1").arg(port);
    if (FOnLabel) FOnLabel(*this, port - 1, text);
    auto* item = new QListWidgetItem(text, GCheckListBox1);
    // The number is stored with the item because its text may be replaced by any label and its row
    // depends on First.
    item->setData(Qt::UserRole, port);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  FRefreshing = refreshing;
}

// Returns 0 for a null item.
int TFrame_prtGroup::PortOfItem(const QListWidgetItem* Item) {
  return Item != nullptr ? Item->data(Qt::UserRole).toInt() : 0;
}

QListWidgetItem* TFrame_prtGroup::ItemOfPort(int Port) const {
  for (int i = 0; i < GCheckListBox1->count(); ++i) {
    if (PortOfItem(GCheckListBox1->item(i)) == Port) return GCheckListBox1->item(i);
  }
  return nullptr;
}

// Copies the range to the text box, the None/All pair and the port ticks. Text typed but not yet
// taken over is overwritten. A range that is neither empty nor full leaves both None and All
// unticked.
void TFrame_prtGroup::Refresh() {
  const bool refreshing = FRefreshing;
  FRefreshing = true;
  const bool all = FRange.IsAll();
  if (all) {
    GEdit1->setText(QStringLiteral("All"));
  } else if (!FRange.IsEmpty()) {
    GEdit1->setText(AnsiToQString(FRange.GetRangeText()));
  } else {
    GEdit1->setText(QStringLiteral("None"));
  }
  CheckListBox_NoneAll->item(0)->setCheckState(FRange.IsEmpty() ? Qt::Checked : Qt::Unchecked);
  CheckListBox_NoneAll->item(1)->setCheckState(all ? Qt::Checked : Qt::Unchecked);
  for (int i = 0; i < GCheckListBox1->count(); ++i) {
    QListWidgetItem* item = GCheckListBox1->item(i);
    item->setCheckState(FRange.Contains(PortOfItem(item)) ? Qt::Checked : Qt::Unchecked);
  }
  FRefreshing = refreshing;
  // Called after the ticks are up to date, because the list's listener enables and disables items
  // according to their check state.
  if (FOnRefresh) FOnRefresh(*this);
}

void TFrame_prtGroup::Changed() {
  if (FOnChange) FOnChange(*this);
}

void TFrame_prtGroup::EnableItems(Qt::CheckState State, bool On) {
  const bool refreshing = FRefreshing;
  // Changing flags raises itemChanged too, so the guard is needed here as well.
  FRefreshing = true;
  for (int i = 0; i < GCheckListBox1->count(); ++i) {
    QListWidgetItem* item = GCheckListBox1->item(i);
    if (item->checkState() != State) continue;
    item->setFlags(On ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
  }
  FRefreshing = refreshing;
}

void TFrame_prtGroup::EnableChecked(bool On) {
  EnableItems(Qt::Checked, On);
}

void TFrame_prtGroup::EnableUnchecked(bool On) {
  EnableItems(Qt::Unchecked, On);
}

// Changed comes before Refresh because the listener may shorten the range. With a limit of 4, a
// typed "1-6" is cut to four ports first, and the box and ticks then show what was kept.
void TFrame_prtGroup::ApplyEditText() {
  TakeEditText();
  Changed();
  Refresh();
}

// Changes only the range: no listener is called and nothing is redrawn. A caller that keeps the
// frame open has to do both, as ApplyEditText does.
void TFrame_prtGroup::TakeEditText() {
  FRange.SetText(QStringToAnsi(GEdit1->text()));
}

void TFrame_prtGroup::SetTitle(const QString& Title) {
  GroupBox1->setTitle(Title);
}

void TFrame_prtGroup::ShowParts(bool RangeBox, bool DeleteButton, bool NoneAll) {
  Panel_Edit->setVisible(RangeBox);
  // The button sits inside Panel_Edit, so it stays hidden without the range box, whatever
  // DeleteButton says.
  Button_Delete->setVisible(DeleteButton);
  CheckListBox_NoneAll->setVisible(NoneAll);
}

void TFrame_prtGroup::SetNoneAllColumns(int Columns) {
  CheckListBox_NoneAll->SetColumns(Columns);
  // The fixed height has to be set again, since the same two items need two rows in one column but
  // only one row in two.
  CheckListBox_NoneAll->setFixedHeight(CheckListBox_NoneAll->FullHeight());
}

void TFrame_prtGroup::SetPortItemDelegate(QAbstractItemDelegate* Delegate) {
  // The view does not own the delegate; the caller must keep it alive as long as the list uses it.
  GCheckListBox1->setItemDelegate(Delegate);
}

void TFrame_prtGroup::FitPortListHeight() {
  // With room for every row the list does not need to scroll by itself, and the surrounding scroll
  // area sees the group's full height.
  GCheckListBox1->setMinimumHeight(GCheckListBox1->FullHeight());
}

// The pointers still belong to the list widget and become invalid at the next SetPortItems, which
// clears it.
std::vector<QListWidgetItem*> TFrame_prtGroup::PortItems() const {
  std::vector<QListWidgetItem*> items;
  items.reserve(static_cast<size_t>(GCheckListBox1->count()));
  for (int i = 0; i < GCheckListBox1->count(); ++i) items.push_back(GCheckListBox1->item(i));
  return items;
}

int TFrame_prtGroup::MissingPortListWidth() const {
  return std::max(GCheckListBox1->sizeHint().width() - GCheckListBox1->width(), 0);
}

void TFrame_prtGroup::GCheckListBox1ClickCheck(QListWidgetItem* Item) {
  if (FRefreshing) return;
  const int port = PortOfItem(Item);
  const bool checked = Item->checkState() == Qt::Checked;
  // Other changes of an item (its text, its state) are no tick.
  if (checked == FRange.Contains(port)) return;
  // A handler set here replaces the default reaction entirely, including the calls to Changed and
  // Refresh.
  if (OnPortCheck) {
    OnPortCheck(*this, port, checked);
    return;
  }
  if (checked) {
    FRange.AddValue(port);
  } else {
    FRange.RemoveValue(port);
  }
  Changed();
  Refresh();
}

void TFrame_prtGroup::CheckListBox_NoneAllClickCheck(QListWidgetItem* Item) {
  if (FRefreshing) return;
  const bool none = CheckListBox_NoneAll->row(Item) == 0;
  const bool checked = Item->checkState() == Qt::Checked;
  // The item already agrees with the range, so this was a change other than a tick.
  if (checked == (none ? FRange.IsEmpty() : FRange.IsAll())) return;
  FRefreshing = true;
  // Keeps exactly one of the two ticked. Unticking None on an empty range ticks All, and the full
  // range is then set; ticking None on a partial range leaves All unticked and clears the range.
  CheckListBox_NoneAll->item(none ? 1 : 0)->setCheckState(checked ? Qt::Unchecked : Qt::Checked);
  FRefreshing = false;
  // Unticking one ticks the other, so the outcome follows whichever is ticked now.
  if (CheckListBox_NoneAll->item(0)->checkState() == Qt::Checked) {
    FRange.SetRangeText("");
  } else {
    FRange.SetAll();
  }
  Changed();
  Refresh();
}

// ---------------------------------------------------------------------------------------------
// TFrame_prtGroupList

TFrame_prtGroupList::TFrame_prtGroupList(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Frame_prtGroupList"));
  FLayout = new QHBoxLayout(this);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  // The stretch stays last and keeps the groups to the left; AddGroup inserts at index
  // GroupCount(), which is just in front of it.
  FLayout->addStretch(1);
}

TFrame_prtGroupList::~TFrame_prtGroupList() = default;

// Returns null once the maximum is reached. The order of the steps counts: the label listener is
// set before the items are made, the range before the listeners that react to edits, and all of it
// before Refresh, which lets GroupRefreshed disable the unticked ports of a group that starts out
// full.
TFrame_prtGroup* TFrame_prtGroupList::AddGroup(const std::string& RangeText) {
  if (GroupCount() >= FMaxGroups) return nullptr;
  auto* group = new TFrame_prtGroup(this);
  // The counter only goes up here, so a deleted group's object name is not given out again; the
  // visible title is numbered separately by Renumber.
  group->setObjectName(QStringLiteral("Frame_prtGroup%1").arg(++FNameCounter));
  group->setContentsMargins(1, 0, 1, 0);
  FLayout->insertWidget(GroupCount(), group);
  group->ShowParts(FShowRangeEdit, FShowDeleteButton, FShowNoneAll);
  group->SetLabelListener(FLabelListener);
  group->SetPortItems(FFirstPort, FLastPort);
  group->Range().SetLimits(1, 256);
  group->Range().SetText(RangeText);
  group->SetChangeListener([this](TFrame_prtGroup& Sender) { GroupChanged(Sender); });
  group->SetRefreshListener([this](TFrame_prtGroup& Sender) { GroupRefreshed(Sender); });
  group->SetDeleteListener([this](TFrame_prtGroup& sender) { DeleteGroup(&sender); });
  FGroups.push_back(group);
  group->FitPortListHeight();
  group->Refresh();
  group->show();
  Renumber();
  return group;
}

// Deletes at once, so it must not run from a signal of one of the groups' own widgets;
// DeleteGroup, which does, defers the deletion.
void TFrame_prtGroupList::ClearGroups() {
  for (TFrame_prtGroup* group : FGroups) delete group;
  FGroups.clear();
}

TFrame_prtGroup* TFrame_prtGroupList::GetGroup(int Index) const {
  return Index >= 0 && Index < GroupCount() ? FGroups[static_cast<size_t>(Index)] : nullptr;
}

// Titles follow the position: after the second of three groups is deleted, the former "Group 3"
// reads "Group 2".
void TFrame_prtGroupList::Renumber() {
  for (size_t i = 0; i < FGroups.size(); ++i) {
    FGroups[i]->SetTitle(QStringLiteral("Group %1").arg(i + 1));
  }
}

void TFrame_prtGroupList::GroupChanged(TFrame_prtGroup& Group) {
  if (FMaxPortsPerGroup > 0 && Group.Range().GetCount() > FMaxPortsPerGroup) {
    // Cut before the subtraction below, so that the other groups lose only ports this group really
    // keeps.
    Group.Range().Truncate(FMaxPortsPerGroup);
  }
  if (!FExclusiveGroups) return;
  for (TFrame_prtGroup* other : FGroups) {
    if (other == &Group) continue;
    // The group edited last wins: a port ticked here disappears from every other group. Their
    // Refresh does not call Changed, so this does not loop back.
    other->Range().SubtractRange(&Group.Range());
    other->Refresh();
  }
}

void TFrame_prtGroupList::GroupRefreshed(TFrame_prtGroup& Group) {
  if (FMaxPortsPerGroup <= 0) return;
  if (Group.Range().GetCount() < FMaxPortsPerGroup) {
    Group.EnableUnchecked(true);
  } else {
    // At the limit the unticked ports are disabled, while the ticked ones stay enabled so that one
    // can be given up. With a limit of 2, the second tick disables the rest and unticking either
    // one enables them again.
    Group.EnableUnchecked(false);
    Group.EnableChecked(true);
  }
}

void TFrame_prtGroupList::DeleteGroup(TFrame_prtGroup* Group) {
  auto it = std::find(FGroups.begin(), FGroups.end(), Group);
  // A group already taken out of the list but still waiting for its deferred deletion is ignored.
  if (it == FGroups.end()) return;
  if (GroupCount() > FMinGroups) {
    FGroups.erase(it);
    // The click that asked for it may still be on the stack of the group's own button.
    Group->hide();
    Group->deleteLater();
  } else {
    // At the minimum number the group stays and only loses its ports.
    Group->Range().SetRangeText("");
    Group->Refresh();
  }
  Renumber();
}

void TFrame_prtGroupList::SetText(const std::string& Text) {
  FWorking.SetText(Text);
  ClearGroups();
  // Ranges beyond the maximum number of groups are dropped.
  for (int i = 0; i < FWorking.Count() && i < FMaxGroups; ++i) {
    AddGroup(FWorking.GetRange(i)->GetRangeText());
  }
  // Adds empty groups up to the minimum: one range with a minimum of 2 gets a second, empty group.
  // The null check ends the loop should the maximum be below the minimum.
  while (GroupCount() < FMinGroups && AddGroup("") != nullptr) {
  }
}

std::string TFrame_prtGroupList::GetText() {
  // FWorking serves as scratch space here and in SetText; it is cleared first so that ranges from
  // the last use do not mix with the current ones.
  FWorking.ClearRanges();
  for (TFrame_prtGroup* group : FGroups) FWorking.AddText(group->Range().GetRangeText());
  return FWorking.GetText();
}

}  // namespace qor
