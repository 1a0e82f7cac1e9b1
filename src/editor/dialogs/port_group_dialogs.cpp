/*
 * Lets the user edit sets of port numbers in modal dialogs and hands the result back as range
 * text. TPortGroupDialogs keeps one instance of each form, loads it before exec() and copies the
 * text out only after OK; since the forms are reused, whatever the last use left behind has to be
 * overwritten before or during the next show. The grouping and forbidden-ports forms leave ticks
 * and ranges to the port group frames, while the add/remove form checks two typed lists and writes
 * to the setup data itself. The size and labels that depend on the configuration are worked out in
 * each FormShow, called from showEvent.
 */
#include "editor/dialogs/port_group_dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "editor/dialogs/port_group_frames.h"
#include "editor/document/editor_document.h"
#include "editor/grids/grid_binder.h"
#include "editor/helpers/dialog_placement.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/constants.h"
#include "foundation/integer_range.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"
#include "model/containers.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// An object's forbidden ports are port numbers 1..256.
constexpr int32_t kHighestForbiddenPort = 256;

// Cancel and OK at the bottom right; neither ends the dialog on Enter in a box.
QHBoxLayout* AddButtonRow(QDialog* Dialog, QVBoxLayout* Layout, QPushButton*& Cancel,
                          QPushButton*& Ok) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  Cancel = new QPushButton(QStringLiteral("Cancel"), Dialog);
  Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Ok = new QPushButton(QStringLiteral("OK"), Dialog);
  Ok->setObjectName(QStringLiteral("Button_OK"));
  row->addWidget(Cancel);
  row->addWidget(Ok);
  Layout->addLayout(row);
  // Only Cancel is wired here. Each caller connects OK itself, either straight to accept or to a
  // handler that has work to do first.
  QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
  return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TForm_prtGrouping

TForm_prtGrouping::TForm_prtGrouping(TEditorDocument& Document, QWidget* Parent)
    : QDialog(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("Form_prtGrouping"));
  setWindowTitle(QStringLiteral("Port Grouping"));
  setMinimumWidth(180);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The list keeps its own size instead of being stretched to the view, so FitList has to call
  // adjustSize whenever groups come or go; what does not fit sideways is scrolled.
  ScrollBox1->setWidgetResizable(false);
  // The groups in it take the focus; the box itself would show none.
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  Frame_prtGroupList1 = new TFrame_prtGroupList();
  ScrollBox1->setWidget(Frame_prtGroupList1);
  top->addWidget(ScrollBox1, 1);
  Panel_Add = new QWidget(this);
  Panel_Add->setObjectName(QStringLiteral("Panel_Add"));
  auto* add = new QVBoxLayout(Panel_Add);
  add->setContentsMargins(0, 0, 0, 0);
  Button_Add = new QPushButton(QStringLiteral("+"), Panel_Add);
  Button_Add->setObjectName(QStringLiteral("Button_Add"));
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press this
  // one.
  Button_Add->setAutoDefault(false);
  Button_Add->setFixedWidth(Button_Add->sizeHint().height() + 4);
  add->addWidget(Button_Add);
  add->addStretch(1);
  top->addWidget(Panel_Add);
  layout->addLayout(top, 1);
  AddButtonRow(this, layout, Button_Cancel, Button_OK);
  Button_Cancel->setAutoDefault(false);
  Button_OK->setAutoDefault(false);
  connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Add, &QPushButton::clicked, this, [this] { Button_AddClick(); });
  // Set once, before any group exists: AddGroup passes the listener to each new group ahead of
  // creating its port items.
  Frame_prtGroupList1->SetLabelListener([this](TFrame_prtGroup& Sender, int Index, QString& Text) {
    PortLabel(Sender, Index, Text);
  });
}

// The list reads these settings while it builds groups, so they take effect through the SetText
// that follows, which discards the old groups. One form serves several kinds of group, so every
// setting is written each time, or the previous kind's value would remain.
void TForm_prtGrouping::Prepare(const TSettings& Settings) {
  setWindowTitle(QString::fromLatin1(Settings.Caption));
  Panel_Add->setVisible(Settings.AddPanel);
  // Only recorded here; FormShow applies it once the size is known.
  SetFixedBorder(Settings.FixedBorder);
  TFrame_prtGroupList* list = Frame_prtGroupList1;
  list->SetMinGroups(Settings.MinGroups);
  list->SetMaxGroups(Settings.MaxGroups);
  list->SetShowRangeEdit(Settings.ShowRangeEdit);
  list->SetShowDeleteButton(Settings.ShowDeleteButton);
  list->SetShowNoneAll(Settings.ShowNoneAll);
  list->SetExclusiveGroups(Settings.ExclusiveGroups);
  list->SetFirstPort(1);
  list->SetLastPort(Settings.LastPort);
  list->SetMaxPortsPerGroup(Settings.MaxPortsPerGroup);
}

// Index counts from 0 while the label counts from 1: index 4 becomes "Port 5 (comment)". Without
// setup data, or past the last configured port, Text stays as the frame filled it in, such as
// "Port5".
void TForm_prtGrouping::PortLabel(TFrame_prtGroup&, int Index, QString& Text) {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup == nullptr || Index < 0 || Index >= setup->GetPrtCount()) return;
  Text = QStringLiteral("Port %1 (%2)")
             .arg(Index + 1)
             .arg(AnsiToQString(setup->GetPrt(Index)->GetComment()));
}

std::string TForm_prtGrouping::GetText() {
  return Frame_prtGroupList1->GetText();
}

// The groups are rebuilt from scratch, so the size and the Tab order have to be set up again.
void TForm_prtGrouping::SetText(const std::string& Text) {
  Frame_prtGroupList1->SetText(Text);
  FitList();
}

void TForm_prtGrouping::FitList() {
  Frame_prtGroupList1->adjustSize();
  // The groups, made after the buttons, take their place in the Tab order where they stand:
  // after the scroll box, before the buttons.
  QWidget* last = ScrollBox1;
  for (QWidget* child : Frame_prtGroupList1->findChildren<QWidget*>()) {
    // Widgets that Tab cannot reach, or that pass their focus on to a proxy, are left out of the
    // chain; each remaining one is placed behind the one before it.
    if ((child->focusPolicy() & Qt::TabFocus) == 0 || child->focusProxy() != nullptr) continue;
    QWidget::setTabOrder(last, child);
    last = child;
  }
}

void TForm_prtGrouping::Button_AddClick() {
  // Null means the list already holds its maximum number of groups, and then nothing needs fitting
  // or scrolling.
  if (Frame_prtGroupList1->AddGroup("") == nullptr) return;
  FitList();
  // New groups are appended on the right, so scrolling to the end brings the new one into view.
  // FitList must come first, because the bar's maximum depends on the list's new width.
  QScrollBar* bar = ScrollBox1->horizontalScrollBar();
  bar->setValue(bar->maximum());
}

void TForm_prtGrouping::showEvent(QShowEvent* Event) {
  // Runs ahead of the base handler so that labels, limits and size are settled before the dialog
  // handles its own showing.
  FormShow();
  QDialog::showEvent(Event);
}

void TForm_prtGrouping::FormShow() {
  FitList();
  TFrame_prtGroup* first = Frame_prtGroupList1->GetGroup(0);
  // With no group there is nothing to measure. Past this point the group count is at least 1,
  // which the division by count below relies on.
  if (first == nullptr) return;
  // As tall as a group within the dialog's room (a longer group scrolls down), as wide as up to
  // three of them; more scroll sideways.
  const QSize group = first->sizeHint();
  const int shown = std::min(Frame_prtGroupList1->GroupCount(), 3);
  int frame = 2 * ScrollBox1->frameWidth();
  const int whole = group.height() + ScrollBox1->horizontalScrollBar()->sizeHint().height() + frame;
  ScrollBox1->setFixedHeight(whole);
  // An earlier show with a fixed border left minimum and maximum equal. Both are lifted first, or
  // the reused form would stay locked to that old size.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  layout()->activate();
  // The bracket is the height of everything except the scroll box. With 700 pixels of room, a
  // minimum height of 480 and a whole of 400, the rest takes 80 and the box may have up to 620.
  const int room = DialogRoom(this).height() - (minimumSizeHint().height() - whole);
  if (whole > room) {
    ScrollBox1->setFixedHeight(std::max(room, 0));
    // The scroll bar down takes room beside the groups.
    frame += ScrollBox1->verticalScrollBar()->sizeHint().width();
  }
  // The box's minimum width is one group plus the frame but at most 400, so that a wide group does
  // not force the dialog wider.
  ScrollBox1->setMinimumWidth(std::min(group.width() + frame, 400));
  layout()->activate();
  const int others = sizeHint().width() - ScrollBox1->sizeHint().width();
  const int count = Frame_prtGroupList1->GroupCount();
  // The share of the list's width that belongs to the shown groups: five groups 750 wide, three of
  // them shown, give 750 * 3 / 5 = 450. Multiplying first keeps the integer division from losing
  // pixels.
  const int listWidth = Frame_prtGroupList1->width() * shown / count;
  const QSize size(std::max(180, others + listWidth + frame), minimumSizeHint().height());
  resize(size);
  // The fixed border freezes the size just computed; otherwise the user may resize down to a width
  // of 180.
  if (FFixedBorder) {
    setFixedSize(size);
  } else {
    setMinimumWidth(180);
  }
}

// ---------------------------------------------------------------------------------------------
// TForm_ForbPorts

void TForbPortsItemDelegate::initStyleOption(QStyleOptionViewItem* Option,
                                             const QModelIndex& Index) const {
  // The base call fills the option from the model and would overwrite the font and colours, so it
  // has to come first.
  QStyledItemDelegate::initStyleOption(Option, Index);
  const bool enabled = (Index.flags() & Qt::ItemIsEnabled) != 0;
  Option->font.setStrikeOut(!enabled);
  const QColor color = enabled ? QColor(Qt::black) : QColor(Qt::gray);
  // The style picks the palette group from the item's and window's state, and the highlighted text
  // colour for a selected row. Setting both roles in all three groups keeps the colour the same in
  // every state.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    Option->palette.setColor(group, QPalette::Text, color);
    Option->palette.setColor(group, QPalette::HighlightedText, color);
  }
}

// The two variants differ in items, limits and size, all fixed here for the life of the form,
// which is why the owner keeps a separate instance of each.
TForm_ForbPorts::TForm_ForbPorts(TEditorDocument& Document, bool TenPorts, QWidget* Parent)
    : QDialog(Parent), FDocument(Document) {
  setObjectName(TenPorts ? QStringLiteral("Form_ForbPorts10") : QStringLiteral("Form_ForbPorts"));
  setWindowTitle(QStringLiteral("Forb.ports"));
  auto* layout = new QVBoxLayout(this);
  Frame_prtGroup1 = new TFrame_prtGroup(this);
  Frame_prtGroup1->setObjectName(QStringLiteral("Frame_prtGroup1"));
  layout->addWidget(Frame_prtGroup1, 1);
  AddButtonRow(this, layout, Button_Cancel, Button_OK);
  Button_Cancel->setAutoDefault(false);
  Button_OK->setAutoDefault(false);
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });

  // A Qt view does not take ownership of its delegate, so the frame is made its parent and deletes
  // it.
  Frame_prtGroup1->SetPortItemDelegate(new TForbPortsItemDelegate(Frame_prtGroup1));
  Frame_prtGroup1->SetTitle(QStringLiteral("Select Forbidden Ports"));
  Frame_prtGroup1->ShowParts(!TenPorts, false, true);
  // With this handler set the frame no longer changes the range on a tick; PortCheck has to update
  // the range and refresh the frame itself.
  Frame_prtGroup1->OnPortCheck = [this](TFrame_prtGroup&, int Port, bool Checked) {
    PortCheck(Port, Checked);
  };
  if (TenPorts) {
    Frame_prtGroup1->setColumns(1);
    Frame_prtGroup1->SetNoneAllColumns(1);
    Frame_prtGroup1->Range().SetLimits(1, 10);
    Frame_prtGroup1->SetPortItems(1, 10);
    setMinimumSize(160, 200);
    setMaximumSize(210, 410);
    resize(180, 250);
  } else {
    Frame_prtGroup1->setColumns(2);
    // The range accepts 1..256 although only ports 1..32 have an item. A higher port, such as 40,
    // can be typed in the range box and is kept in the range without a tick to show it.
    Frame_prtGroup1->Range().SetLimits(1, 256);
    Frame_prtGroup1->SetPortItems(1, 32);
    setMinimumSize(160, 365);
    setMaximumSize(210, 410);
    resize(200, 400);
  }
}

std::string TForm_ForbPorts::GetRangeText() const {
  const TIntegerRange& range = Frame_prtGroup1->Range();
  return range.IsAll() ? std::string("All") : range.GetRangeText();
}

// Loads the range and redraws the frame from it. The change listener is not called, since this is
// not an edit by the user.
void TForm_ForbPorts::SetRangeText(const std::string& Text) {
  Frame_prtGroup1->Range().SetText(Text);
  Frame_prtGroup1->Refresh();
}

void TForm_ForbPorts::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

// Names and states are refreshed on each show because the configuration may have changed since the
// last one. Without setup data the count is 0 and every item gets the plain name. Setting text or
// flags also raises itemChanged, which the frame ignores as long as the tick still agrees with the
// range.
void TForm_ForbPorts::FormShow() {
  TKXSetupData* setup = FDocument.GetSetupData();
  const int count = setup != nullptr ? setup->GetPrtCount() : 0;
  const bool ringNames = setup != nullptr && setup->GetProductSettings().IsSupported(3);
  for (QListWidgetItem* item : Frame_prtGroup1->PortItems()) {
    const int port = TFrame_prtGroup::PortOfItem(item);
    const int index = port - 1;
    bool master = false;
    QString group;
    // Ports the configuration does not have are named and tickable as they are.
    if (index >= 0 && index < count) {
      // A port with a downward protocol is marked with a "v" and disabled, so it cannot be ticked
      // by hand. The range itself is not altered here: if it already contains the port, the tick
      // stays.
      master = IsDownwardProtocol(setup->GetPrt(index)->GetProtocol());
      const int g = setup->GetMirrorGroupIndex(index);
      if (g >= 0) {
        // For a port whose mirror group index is 1, the suffix is " (r2)" with ringNames and "
        // (2)" without; port 5 then reads "Port 5 (r2)" or "Port 5 (2)".
        group = (ringNames ? QStringLiteral(" (r%1)") : QStringLiteral(" (%1)")).arg(g + 1);
      }
    }
    item->setText(QStringLiteral("Port %1%2%3")
                      .arg(port)
                      .arg(master ? QStringLiteral("v") : QString())
                      .arg(group));
    // The enabling branch matters as well: a port disabled on an earlier show becomes tickable
    // again once its protocol has changed.
    item->setFlags(master ? item->flags() & ~Qt::ItemIsEnabled : item->flags() | Qt::ItemIsEnabled);
  }
  Frame_prtGroup1->Refresh();
  // Wide enough for the longest port name in every column, beyond the designed width if need be.
  const int wanted = width() + Frame_prtGroup1->MissingPortListWidth();
  // Qt clamps resize to the maximum width, so the maximum has to be raised before the resize. A
  // list that already fits has 0 missing and leaves the width alone.
  if (wanted > maximumWidth()) setMaximumWidth(wanted);
  if (wanted > width()) resize(wanted, height());
}

// Ports of one mirror group are forbidden or allowed together. If ports 3 and 4 form a group,
// ticking 3 adds both and unticking 4 removes both. A port outside any group, or beyond the
// configured ones, changes alone.
void TForm_ForbPorts::PortCheck(int Port, bool Checked) {
  TIntegerRange& range = Frame_prtGroup1->Range();
  TKXSetupData* setup = FDocument.GetSetupData();
  const TIntegerRange* group = nullptr;
  if (setup != nullptr && Port >= 1 && Port <= setup->GetPrtCount()) {
    group = setup->GetMirrorGroup(Port - 1);
  }
  if (group == nullptr) {
    if (Checked) {
      range.AddValue(Port);
    } else {
      range.RemoveValue(Port);
    }
  } else if (Checked) {
    range.AddRange(group);
  } else {
    range.SubtractRange(group);
  }
  Frame_prtGroup1->Changed();
  // Besides the clicked item, the other members of its mirror group need their ticks redrawn, as
  // do the range box and None/All.
  Frame_prtGroup1->Refresh();
}

void TForm_ForbPorts::Button_OKClick() {
  // A typed range counts without Enter.
  Frame_prtGroup1->TakeEditText();
  accept();
}

// ---------------------------------------------------------------------------------------------
// TForm_AddRemForbPorts

TForm_AddRemForbPorts::TForm_AddRemForbPorts(TEditorDocument& Document, QWidget* Parent)
    : QDialog(Parent), FDocument(Document) {
  setObjectName(QStringLiteral("Form_AddRemForbPorts"));
  setWindowTitle(QStringLiteral("Add/Remove Ports"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  auto* ports = new QLabel(QStringLiteral("Ports:"), this);
  Edit_PortList = new QLineEdit(QStringLiteral("None"), this);
  Edit_PortList->setObjectName(QStringLiteral("Edit_PortList"));
  ports->setBuddy(Edit_PortList);
  RadioButton1 = new QRadioButton(QStringLiteral("For device(s):"), this);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setChecked(true);
  Edit_DeviceList = new QLineEdit(this);
  Edit_DeviceList->setObjectName(QStringLiteral("Edit_DeviceList"));
  RadioButton2 = new QRadioButton(QStringLiteral("For all devices"), this);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  grid->addWidget(ports, 0, 0);
  grid->addWidget(Edit_PortList, 0, 1);
  grid->addWidget(RadioButton1, 1, 0);
  grid->addWidget(Edit_DeviceList, 1, 1);
  grid->addWidget(RadioButton2, 2, 0, 1, 2);
  layout->addLayout(grid);
  layout->addStretch(1);
  AddButtonRow(this, layout, Button_Cancel, Button_OK);
  Button_Cancel->setAutoDefault(false);
  // Unlike in the other two forms, Enter in a box presses this button; no box here needs the key
  // for itself.
  Button_OK->setDefault(true);
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Edit_DeviceList, &QLineEdit::textChanged, this, [this] { Edit_DeviceListChange(); });
  // Connected to clicked, which setChecked does not emit. The radio button can therefore follow
  // the text in Edit_DeviceListChange without the text being rewritten.
  connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
}

void TForm_AddRemForbPorts::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

// Takes ForbPortsMode and ForbPortsDevice as set before exec(). The port list is not reset, so the
// text from the previous use is still there.
void TForm_AddRemForbPorts::FormShow() {
  switch (ForbPortsMode) {
    case 1:
      setWindowTitle(QStringLiteral("Remove Forb.Ports"));
      Button_OK->setText(QStringLiteral("Remove"));
      break;
    case 3:
      setWindowTitle(QStringLiteral("Set Forb.Ports"));
      Button_OK->setText(QStringLiteral("Set"));
      break;
    // Mode 2, the default, ends up here.
    default:
      setWindowTitle(QStringLiteral("Add Forb.Ports"));
      Button_OK->setText(QStringLiteral("Add"));
      break;
  }
  // If this changes the text, Edit_DeviceListChange runs and moves the choice back to "For
  // device(s)", even when the last use ended on "All".
  Edit_DeviceList->setText(QString::number(ForbPortsDevice));
}

// Keeps the radio buttons in step with the text: "all" in any letter case selects all devices, and
// anything else, an empty box included, selects the device list.
void TForm_AddRemForbPorts::Edit_DeviceListChange() {
  if (Edit_DeviceList->text().compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
    RadioButton2->setChecked(true);
  } else {
    RadioButton1->setChecked(true);
  }
}

// Button_OKClick reads only the box and not the radio buttons, so the choice has to be written
// there as text. The resulting textChanged finds "All" and leaves this button checked, so the two
// handlers do not chase each other.
void TForm_AddRemForbPorts::RadioButton2Click() {
  Edit_DeviceList->setText(QStringLiteral("All"));
}

void TForm_AddRemForbPorts::Button_OKClick() {
  TKXSetupData* setup = FDocument.GetSetupData();
  if (setup != nullptr) {
    const std::string ports = QStringToAnsi(Edit_PortList->text());
    const std::string devices = QStringToAnsi(Edit_DeviceList->text());
    // Read leniently, a mistyped list would act on fewer ports or devices than typed ("Set" with
    // "abc" would clear them all): nothing runs until both read whole.
    std::string refused;
    const std::string portsWhy = WhyRangeTextRefused(ports, 1, kHighestForbiddenPort);
    if (!portsWhy.empty()) refused += fmt::format("\nPorts \"{}\" {}", ports, portsWhy);
    // An empty device list gets its own reason here, without asking the range check. Device
    // numbers are checked against the configured count, whereas ports are checked against the
    // fixed 1..256.
    const std::string devicesWhy = Trim(devices).empty()
                                       ? std::string("is empty")
                                       : WhyRangeTextRefused(devices, 1, setup->GetDevCount());
    if (!devicesWhy.empty()) refused += fmt::format("\nDevices \"{}\" {}", devices, devicesWhy);
    // Both boxes are marked on every attempt, so one corrected since the last try loses its mark
    // even if the other is still refused.
    TForm::SetEditValid(Edit_PortList, portsWhy.empty());
    TForm::SetEditValid(Edit_DeviceList, devicesWhy.empty());
    if (!refused.empty()) {
      FDocument.MessageBox("Nothing was changed:" + refused, QStringToAnsi(windowTitle()),
                           mb::MB_OK | mb::MB_ICONWARNING);
      // The dialog stays open with the typed text, so that it can be corrected.
      return;
    }
    switch (ForbPortsMode) {
      case 1:
        setup->RemoveForbiddenPortsFromDevices(ports, devices);
        break;
      case 2:
        setup->AddForbiddenPortsToDevices(ports, devices);
        break;
      case 3:
        setup->SetForbiddenPortsOfDevices(ports, devices);
        break;
      default:
        break;
    }
    setup->SetModified(true);
  }
  accept();
}

// ---------------------------------------------------------------------------------------------
// TPortGroupDialogs

TPortGroupDialogs::TPortGroupDialogs(TEditorDocument& Document, QWidget* Owner)
    : FDocument(Document), FOwner(Owner) {}

// The forms are Qt children of FOwner as well as held by unique_ptr. This object must go before
// FOwner does: a widget deletes its children, and the pointers would then delete them a second
// time.
TPortGroupDialogs::~TPortGroupDialogs() = default;

TForm_prtGrouping* TPortGroupDialogs::GetPrtGroupingForm() {
  if (!FGrouping) FGrouping = std::make_unique<TForm_prtGrouping>(FDocument, FOwner);
  return FGrouping.get();
}

TForm_ForbPorts* TPortGroupDialogs::GetForbPortsForm() {
  if (!FForbPorts) FForbPorts = std::make_unique<TForm_ForbPorts>(FDocument, false, FOwner);
  return FForbPorts.get();
}

TForm_ForbPorts* TPortGroupDialogs::GetForbPortsForm10() {
  if (!FForbPorts10) FForbPorts10 = std::make_unique<TForm_ForbPorts>(FDocument, true, FOwner);
  return FForbPorts10.get();
}

TForm_AddRemForbPorts* TPortGroupDialogs::GetAddRemForbPortsForm() {
  if (!FAddRemForbPorts) {
    FAddRemForbPorts = std::make_unique<TForm_AddRemForbPorts>(FDocument, FOwner);
  }
  return FAddRemForbPorts.get();
}

// Groups is written only after OK, so Cancel leaves it untouched. The order is fixed: Prepare sets
// the limits, SetText builds the groups under them, and only then is the form shown.
bool TPortGroupDialogs::EditGroups(TIntegerRangeList& Groups,
                                   const TForm_prtGrouping::TSettings& Settings) {
  TForm_prtGrouping* form = GetPrtGroupingForm();
  form->Prepare(Settings);
  form->SetText(Groups.GetText());
  if (form->exec() != QDialog::Accepted) return false;
  Groups.SetText(form->GetText());
  return true;
}

// clang-format off
bool TPortGroupDialogs::EditRedundantPairs(TIntegerRangeList& Groups) {
  // The values follow the order of TSettings. Minimum and maximum are both 2, so there are always
  // two groups with neither add nor delete; ports 1..16 are offered, and the 0 means no limit on
  // ports per group.
  return EditGroups(Groups, {"Redundant Connections", false, 2, 2, false, false, false, true, 16, 0, true});
}

bool TPortGroupDialogs::EditRedundantConnections(TIntegerRangeList& Groups) {
  // At least three groups of up to four ports each, picked from ports 1..32. Deleting at the
  // minimum empties a group instead of removing it.
  return EditGroups(Groups, {"Redundant Connections", true, 3, 99, true, true, false, true, 32, 4, false});
}

bool TPortGroupDialogs::EditDirectTranslation(TIntegerRangeList& Groups) {
  return EditGroups(Groups, {"Direct IEC-101 to IEC-104 Translation", true, 2, 99, true, true, false, true, 32, 2, false});
}

bool TPortGroupDialogs::EditTransparentConnections(TIntegerRangeList& Groups) {
  // The limit of 100 exceeds the 32 ports offered as items, so it can take effect only on a typed
  // range.
  return EditGroups(Groups, {"Transparent Connections", true, 2, 99, true, true, false, true, 32, 100, false});
}
// clang-format on

bool TPortGroupDialogs::EditForbidden(TForm_ForbPorts& Form, TIntegerRange& Range) {
  // A full range travels as the word "All" in both directions, not as numbers.
  Form.SetRangeText(Range.IsAll() ? std::string("All") : Range.GetRangeText());
  if (Form.exec() != QDialog::Accepted) return false;
  const std::string text = Form.GetRangeText();
  // The canonical text: a lone port such as 101 must not read back as a binary port mask.
  if (text == "All") {
    Range.SetText(text);
  } else {
    Range.SetRangeText(text);
  }
  return true;
}

bool TPortGroupDialogs::EditForbiddenPorts(TIntegerRange& Range) {
  return EditForbidden(*GetForbPortsForm(), Range);
}

bool TPortGroupDialogs::EditForbiddenPorts10(TIntegerRange& Range) {
  return EditForbidden(*GetForbPortsForm10(), Range);
}

bool TPortGroupDialogs::EditForbiddenPortsOf(TIntegerRange& Range, int Generation) {
  return Generation == 5 ? EditForbiddenPorts10(Range) : EditForbiddenPorts(Range);
}

// Mode and device must be set before exec(), because FormShow reads them. The result of exec() is
// not needed: Button_OKClick has already applied the change to the setup data.
void TPortGroupDialogs::ForbiddenPorts(int Mode, int DeviceNumber) {
  TForm_AddRemForbPorts* form = GetAddRemForbPortsForm();
  form->ForbPortsMode = Mode;
  form->ForbPortsDevice = DeviceNumber;
  form->exec();
}

}  // namespace qor
