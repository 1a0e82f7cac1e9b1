/*
 * Collects numbers from the user in modal dialogs and turns them into insert and delete calls on
 * the document's open configuration. Each showing runs FormShow, which refits the ranges to the
 * present counts, and for the remove and object dialogs takes over the selection fields the owner
 * set before exec(). A click on Add or Remove first lets NumbersTaken check the typed text, then
 * shifts the 1-based numbers on screen to 0-based indexes and calls the configuration. The dialogs
 * live on between uses, so counts are read afresh, while number boxes and radio choices may still
 * hold their last state.
 */
#include "editor/dialogs/add_remove_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "editor/dialogs/field_guard.h"
#include "editor/document/editor_document.h"
#include "editor/helpers/exceptions.h"
#include "editor/helpers/qt_services.h"
#include "foundation/ui_services.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// The most that one Add can ask for, however much room the configuration has left.
constexpr int kMaxAddCount = 32000;

// Qt keeps an empty range as its minimum alone.
int AddLimit(int Limit, int Present) {
  // With a limit of 40000 and 5000 present, 35000 would fit and the cap gives 32000. With the
  // limit reached the result is 0, and a range of 1 to 0 becomes 1 to 1, so the box still shows 1.
  return std::min(Limit - Present, kMaxAddCount);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Number boxes

TUpDownEdit::TUpDownEdit(QWidget* Parent) : TTypedSpinBox(Parent) {
  // A single legal value until the owning dialog's constructor or FormShow sets the real range.
  setRange(1, 1);
}

// Qt sends the arrow buttons, arrow keys and the wheel through stepBy, but not setValue or typing.
// OnStep handlers may therefore call setValue on another box without setting off that box's own
// OnStep. A step that changes nothing, as at the end of the range, stays silent.
void TUpDownEdit::stepBy(int Steps) {
  const int before = value();
  TTypedSpinBox::stepBy(Steps);
  if (value() != before && OnStep) OnStep();
}

// Qt still moves a value that lies outside the new range to the nearest end, but valueChanged is
// not emitted. Boxes that depend on this one do not follow, so the caller must set them itself.
void TUpDownEdit::SetRangeKeep(int Min, int Max) {
  const QSignalBlocker block(this);
  setRange(Min, Max);
}

// ---------------------------------------------------------------------------------------------
// Common frame

TAddRemoveDialog::TAddRemoveDialog(TEditorDocument& Document, const char* Name, const char* Caption,
                                   const char* GroupCaption)
    : FDocument(Document) {
  // The dialog is given no Qt parent, so its lifetime rests with whoever created it. The document
  // is held by reference and must outlive it.
  setObjectName(QString::fromLatin1(Name));
  setWindowTitle(QString::fromLatin1(Caption));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  FGroup = new QGroupBox(QString::fromLatin1(GroupCaption), this);
  FGrid = new QGridLayout(FGroup);
  layout->addWidget(FGroup);
  FButtons = new QWidget(this);
  auto* buttons = new QHBoxLayout(FButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  // The stretch comes first, so buttons added later line up at the right edge in the order of
  // their AddButton calls.
  buttons->addStretch(1);
  layout->addWidget(FButtons);
  // The window follows the size hint of its content and cannot be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// QDialog would answer Escape with reject(). Only the plain key is taken over here; Escape with a
// modifier and every other key go to the base class.
void TAddRemoveDialog::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TAddRemoveDialog::showEvent(QShowEvent* Event) {
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Running FormShow for those would overwrite what the user has already typed.
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

// Asks the document on every call instead of keeping a pointer, so a dialog that outlives one
// configuration works on the current one. The document must have a configuration whenever a dialog
// is shown or clicked, as the pointer is dereferenced unchecked.
TKXSetupData& TAddRemoveDialog::Setup() const {
  return *FDocument.GetSetupData();
}

// Puts the label in column 0 and the box in column 1 of the given row. The range stays 1 to 1
// until the caller sets another.
TUpDownEdit* TAddRemoveDialog::AddNumber(int Row, const char* Label, const char* Name) {
  auto* label = new QLabel(QString::fromLatin1(Label), FGroup);
  auto* edit = new TUpDownEdit(FGroup);
  edit->setObjectName(QString::fromLatin1(Name));
  // The label text travels with the box as a property, so that NumbersTaken can name the field in
  // its message.
  edit->setProperty(TFieldGuard::kFieldNameProperty, QString::fromLatin1(Label));
  label->setBuddy(edit);
  FGrid->addWidget(label, Row, 0);
  FGrid->addWidget(edit, Row, 1);
  return edit;
}

// Works on the typed text and not on value(), because the box may show text that its value does
// not match. Click handlers that use the numbers call this before reading any value. All refusals
// are gathered first, so the user sees them in one message.
bool TAddRemoveDialog::NumbersTaken() {
  std::string refused;
  for (const QSpinBox* box : findChildren<QSpinBox*>()) {
    // TUpDownEdit declares no Q_OBJECT, so findChildren cannot look for it by type; the search
    // takes every spin box, nested group boxes included, and the cast picks out the right ones.
    const auto* edit = dynamic_cast<const TUpDownEdit*>(box);
    // A disabled box belongs to a choice that is not selected, so a bad number left in it must not
    // block the action.
    if (edit == nullptr || !edit->isVisibleTo(this) || !edit->isEnabled()) continue;
    const std::string typed = QStringToAnsi(edit->Typed());
    // The check returns the reason for a refusal, or an empty string when the text is a whole
    // number within the range.
    const std::string why = checks::WholeNumber(edit->minimum(), edit->maximum())(typed);
    if (why.empty()) continue;
    refused += fmt::format(
        "{} \"{}\" {}\n", QStringToAnsi(edit->property(TFieldGuard::kFieldNameProperty).toString()),
        typed, why);
  }
  if (refused.empty()) return true;
  FDocument.MessageBox(refused + "Nothing is changed.", QStringToAnsi(windowTitle()),
                       mb::MB_OK | mb::MB_ICONERROR);
  return false;
}

QPushButton* TAddRemoveDialog::AddButton(const char* Caption, const char* Name) {
  auto* button = new QPushButton(QString::fromLatin1(Caption), FButtons);
  button->setObjectName(QString::fromLatin1(Name));
  // Push buttons in a dialog are auto-default in Qt, so Enter would press whichever has the focus.
  // With that off, Enter goes to the button the dialog marks with setDefault.
  button->setAutoDefault(false);
  // The cast holds because the constructor gives FButtons a QHBoxLayout; changing that layout
  // means changing this line.
  static_cast<QHBoxLayout*>(FButtons->layout())->addWidget(button);
  return button;
}

// ---------------------------------------------------------------------------------------------
// Add ports, add devices

TAddItemsDialog::TAddItemsDialog(TEditorDocument& Document, TKind Kind)
    : TAddRemoveDialog(Document, Kind == kPorts ? "addPort" : "addDevice",
                       Kind == kPorts ? "Add Ports" : "Add Devices",
                       Kind == kPorts ? "Add Ports Options" : "Add Devices Options"),
      FKind(Kind) {
  const bool ports = Kind == kPorts;
  nrToAdd = AddNumber(0, ports ? "Number of ports to add" : "Number of devices to add", "nrToAdd");
  auto* basedOn = new QGroupBox(
      QString::fromLatin1(ports ? "New port(s) are based on" : "New device(s) are based on"),
      FGroup);
  auto* based = new QGridLayout(basedOn);
  RadioDefault = new QRadioButton(QStringLiteral("Default settings"), basedOn);
  RadioDefault->setObjectName(QStringLiteral("RadioDefault"));
  RadioDefault->setChecked(true);
  RadioBasedOn =
      new QRadioButton(QString::fromLatin1(ports ? "Port number" : "Device number"), basedOn);
  RadioBasedOn->setObjectName(QStringLiteral("RadioBasedOn"));
  BasedOnList = new QComboBox(basedOn);
  BasedOnList->setObjectName(QStringLiteral("BasedOnList"));
  based->addWidget(RadioDefault, 0, 0, 1, 2);
  based->addWidget(RadioBasedOn, 1, 0);
  based->addWidget(BasedOnList, 1, 1);
  // For ports CopyObjects stays null, so code shared by both kinds has to test the pointer or the
  // kind before using it.
  if (!ports) {
    CopyObjects = new QCheckBox(QStringLiteral("Copy Objects Also"), basedOn);
    CopyObjects->setObjectName(QStringLiteral("CopyObjects"));
    CopyObjects->setChecked(true);
    based->addWidget(CopyObjects, 2, 0, 1, 2);
  }
  FGrid->addWidget(basedOn, 1, 0, 1, 2);
  ButtonAdd = AddButton("Add", "ButtonAdd");
  ButtonAdd->setDefault(true);
  // The two radio buttons share a parent and exclude each other, so either choice toggles
  // RadioDefault and one connection is enough. The initial setChecked ran before this connection,
  // hence the direct UpdateEnabled call below.
  connect(RadioDefault, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  connect(ButtonAdd, &QPushButton::clicked, this, [this] { AddClick(); });
  UpdateEnabled();
}

int TAddItemsDialog::PresentCount() {
  return FKind == kPorts ? Setup().GetPrtCount() : Setup().GetDevCount();
}

void TAddItemsDialog::UpdateEnabled() {
  const bool basedOn = RadioBasedOn->isChecked();
  BasedOnList->setEnabled(basedOn);
  if (CopyObjects != nullptr) CopyObjects->setEnabled(basedOn);
}

// Entry 0 shows number 1, entry 1 shows number 2 and so on, so currentIndex() is already the
// 0-based index that AddClick hands on. An empty configuration leaves no entry selected.
void TAddItemsDialog::RefillList() {
  BasedOnList->clear();
  const int count = PresentCount();
  for (int i = 1; i <= count; ++i) BasedOnList->addItem(QString::number(i));
  BasedOnList->setCurrentIndex(count > 0 ? 0 : -1);
}

void TAddItemsDialog::FormShow() {
  const int count = PresentCount();
  // With nothing to copy from, the choice falls back to the default settings before the other
  // button is disabled; otherwise the choice of the last use stays.
  if (RadioDefault->isChecked() || count == 0) RadioDefault->setChecked(true);
  RadioBasedOn->setEnabled(count > 0);
  RefillList();
  const int limit = FKind == kPorts ? Setup().GetPortLimit() : Setup().GetDeviceLimit();
  // With a limit of 100 and 97 present the box offers 1 to 3.
  nrToAdd->SetRangeKeep(1, AddLimit(limit, count));
  UpdateEnabled();
}

// A null source asks for default settings, while the copy calls name their source by index. An
// exception is reported and then the dialog closes with the OK result all the same, so the owner
// refreshes its grids whether or not the insert succeeded.
void TAddItemsDialog::AddClick() {
  if (!NumbersTaken()) return;
  const int count = nrToAdd->value();
  try {
    TKXSetupData& setup = Setup();
    if (RadioDefault->isChecked()) {
      if (FKind == kPorts) {
        setup.InsertPorts(nullptr, -1, count);
      } else {
        setup.InsertDevices(nullptr, false, -1, count);
      }
    } else if (FKind == kPorts) {
      setup.InsertPortCopies(BasedOnList->currentIndex(), -1, count);
    } else {
      setup.InsertDeviceCopies(BasedOnList->currentIndex(), CopyObjects->isChecked(), -1, count);
    }
  } catch (const std::exception& error) {
    HandleException(error.what());
  }
  RefillList();
  accept();
}

// ---------------------------------------------------------------------------------------------
// Remove ports, remove devices

TRemoveItemsDialog::TRemoveItemsDialog(TEditorDocument& Document, TKind Kind)
    : TAddRemoveDialog(Document, Kind == kPorts ? "removePort" : "removeDevice",
                       Kind == kPorts ? "Remove Ports" : "Remove Devices",
                       Kind == kPorts ? "Remove Port Range" : "Remove Device Range"),
      FKind(Kind) {
  const bool ports = Kind == kPorts;
  fromEdit = AddNumber(
      0, ports ? "Start removing from port nr (inc)" : "Start removing from device nr (inc)",
      "fromEdit");
  untilEdit = AddNumber(1, ports ? "Remove until port nr (incl)" : "Remove until device nr (incl)",
                        "untilEdit");
  // Only arrow steps couple the boxes; a typed value moves nothing else.
  fromEdit->OnStep = [this] {
    // Stepping the start from 5 to 6 while the end is 5 pulls the end to 6, so arrow steps cannot
    // leave the range upside down. The handler below does the same in the other direction.
    if (fromEdit->value() > untilEdit->value()) untilEdit->setValue(fromEdit->value());
  };
  untilEdit->OnStep = [this] {
    if (untilEdit->value() < fromEdit->value()) fromEdit->setValue(untilEdit->value());
  };
  ButtonRemoveAll = AddButton("Remove All", "ButtonRemoveAll");
  ButtonRemove = AddButton("Remove", "ButtonRemove");
  ButtonRemove->setDefault(true);
  connect(ButtonRemoveAll, &QPushButton::clicked, this, [this] { RemoveAllClick(); });
  connect(ButtonRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
}

int TRemoveItemsDialog::PresentCount() {
  return FKind == kPorts ? Setup().GetPrtCount() : Setup().GetDevCount();
}

// The ranges are set before the values, since setValue would otherwise clamp the selection to the
// limits of the previous showing. In an empty configuration both boxes show 1.
void TRemoveItemsDialog::FormShow() {
  const int count = PresentCount();
  fromEdit->SetRangeKeep(1, count);
  untilEdit->SetRangeKeep(1, count);
  fromEdit->setValue(SelectedIndex + 1);
  untilEdit->setValue(SelectedIndex + 1);
}

void TRemoveItemsDialog::RemoveClick() {
  if (!NumbersTaken()) return;
  // The boxes show 1 even when nothing exists, so this case is caught here before a delete is
  // asked for.
  if (PresentCount() == 0) {
    accept();
    return;
  }
  const int from = fromEdit->value();
  // Both ends count: 3 to 7 gives 5. A typed end below the start, such as 5 to 3, is treated as
  // the start alone and gives 1.
  const int count = std::max(from, untilEdit->value()) - from + 1;
  const int deleted = FKind == kPorts ? Setup().DeletePorts(from - 1, count)
                                      : Setup().DeleteDevices(from - 1, count);
  if (deleted > 0) {
    accept();
  } else {
    // Nothing was deleted, so the dialog stays open and returns to the front for another try.
    raise();
    activateWindow();
  }
}

// Uses none of the number boxes, so it skips NumbersTaken. Answering No leaves both the
// configuration and the dialog as they were.
void TRemoveItemsDialog::RemoveAllClick() {
  if (FKind == kPorts) {
    if (!ConfirmDeleteAllPorts(this)) return;
    Setup().ClearPorts();
  } else {
    if (!ConfirmDeleteAllDevices(this)) return;
    Setup().ClearDevices();
  }
  accept();
}

// ---------------------------------------------------------------------------------------------
// Add formulas

TformulaAddForm::TformulaAddForm(TEditorDocument& Document)
    : TAddRemoveDialog(Document, "formulaAddForm", "Add Formulas", "Add new Formulas") {
  nrToAdd = AddNumber(0, "Number of formulas to add", "nrToAdd");
  auto* basedOn = new QGroupBox(QStringLiteral("New formula(s) are based on"), FGroup);
  auto* based = new QGridLayout(basedOn);
  RadioDefault = new QRadioButton(QStringLiteral("Default settings"), basedOn);
  RadioDefault->setObjectName(QStringLiteral("RadioDefault"));
  RadioDefault->setChecked(true);
  RadioBasedOn = new QRadioButton(QStringLiteral("Formula number"), basedOn);
  RadioBasedOn->setObjectName(QStringLiteral("RadioBasedOn"));
  cmbBsdOn = new QComboBox(basedOn);
  cmbBsdOn->setObjectName(QStringLiteral("cmbBsdOn"));
  based->addWidget(RadioDefault, 0, 0, 1, 2);
  based->addWidget(RadioBasedOn, 1, 0);
  based->addWidget(cmbBsdOn, 1, 1);
  FGrid->addWidget(basedOn, 1, 0, 1, 2);
  ButtonAdd = AddButton("Add", "ButtonAdd");
  ButtonAdd->setDefault(true);
  // The list stays enabled under either radio choice; AddClick reads it only when the default
  // settings are not chosen.
  connect(ButtonAdd, &QPushButton::clicked, this, [this] { AddClick(); });
}

// Unlike the port and device dialogs, no entry is preselected after the refill. A radio choice
// from the last use survives as long as there are formulas.
void TformulaAddForm::FormShow() {
  TKXSetupData& setup = Setup();
  const int count = setup.GetFrmObjCount();
  if (count > 0) {
    RadioBasedOn->setEnabled(true);
  } else {
    RadioDefault->setChecked(true);
    RadioBasedOn->setEnabled(false);
  }
  cmbBsdOn->clear();
  for (int i = 1; i <= count; ++i) cmbBsdOn->addItem(QString::number(i));
  cmbBsdOn->setCurrentIndex(-1);
  nrToAdd->SetRangeKeep(1, AddLimit(setup.GetFormulaObjectLimit(), count));
}

void TformulaAddForm::AddClick() {
  if (!NumbersTaken()) return;
  const int count = nrToAdd->value();
  try {
    if (RadioDefault->isChecked()) {
      Setup().InsertFormulaObjects(nullptr, -1, count);
    } else {
      // Without a chosen entry the index is -1: the default formula.
      Setup().InsertFormulaObjectCopies(cmbBsdOn->currentIndex(), -1, count);
    }
  } catch (const std::exception& error) {
    HandleException(error.what());
  }
  RadioBasedOn->setEnabled(true);
  accept();
}

// ---------------------------------------------------------------------------------------------
// Remove formulas

TremoveFormulaForm::TremoveFormulaForm(TEditorDocument& Document)
    : TAddRemoveDialog(Document, "removeFormulaForm", "Remove Formula", "Remove Formulas") {
  fromEdit = AddNumber(0, "Start removing from formula nr (incl)", "fromEdit");
  auto* label = new QLabel(QStringLiteral("Remove"), FGroup);
  FGrid->addWidget(label, 1, 0);
  RadioUntil = new QRadioButton(QStringLiteral("until formula nr (incl)"), FGroup);
  RadioUntil->setObjectName(QStringLiteral("RadioUntil"));
  RadioUntil->setChecked(true);
  untilEdit = new TUpDownEdit(FGroup);
  untilEdit->setObjectName(QStringLiteral("untilEdit"));
  RadioCount = new QRadioButton(QStringLiteral("number of formulas"), FGroup);
  RadioCount->setObjectName(QStringLiteral("RadioCount"));
  countEdit = new TUpDownEdit(FGroup);
  countEdit->setObjectName(QStringLiteral("countEdit"));
  countEdit->setEnabled(false);
  FGrid->addWidget(RadioUntil, 2, 0);
  FGrid->addWidget(untilEdit, 2, 1);
  FGrid->addWidget(RadioCount, 3, 0);
  FGrid->addWidget(countEdit, 3, 1);
  // Provisional limits; FormShow replaces them with the real count.
  for (TUpDownEdit* edit : {fromEdit, untilEdit, countEdit}) edit->setRange(1, 9999);
  // RadioUntil and RadioCount exclude each other, so this one signal switches both boxes. Only the
  // enabled one is checked by NumbersTaken.
  connect(RadioUntil, &QRadioButton::toggled, this, [this](bool On) {
    untilEdit->setEnabled(On);
    countEdit->setEnabled(!On);
  });
  fromEdit->OnStep = [this] { FromStepped(); };
  untilEdit->OnStep = [this] {
    if (untilEdit->value() < fromEdit->value()) fromEdit->setValue(untilEdit->value());
  };
  ButtonRemove = AddButton("Remove", "ButtonRemove");
  ButtonRemove->setDefault(true);
  connect(ButtonRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
}

void TremoveFormulaForm::FormShow() {
  const int count = Setup().GetFrmObjCount();
  const int previousFrom = fromEdit->value();
  fromEdit->SetRangeKeep(1, count);
  untilEdit->SetRangeKeep(1, count);
  countEdit->SetRangeKeep(1, count + 1 - previousFrom);
  // The boxes keep their values inside the range: above the count they show the count.
  fromEdit->setValue(SelectedIndex + 1);
  untilEdit->setValue(SelectedIndex + 1);
}

// Of 10 formulas with the start stepped to 8, the end rises to at least 8 and the count may be at
// most 10 + 1 - 8 = 3, for formulas 8, 9 and 10.
void TremoveFormulaForm::FromStepped() {
  const int count = Setup().GetFrmObjCount();
  const int from = fromEdit->value();
  if (untilEdit->value() < from) untilEdit->setValue(from);
  countEdit->SetRangeKeep(1, count + 1 - from);
}

void TremoveFormulaForm::RemoveClick() {
  if (!NumbersTaken()) return;
  const int from = fromEdit->value();
  // Until counts both ends: 4 to 7 gives 4 formulas, deleted from index 3 on.
  const int count = RadioUntil->isChecked() ? untilEdit->value() - from + 1 : countEdit->value();
  Setup().DeleteFormulaObjects(from - 1, count);
  accept();
}

// ---------------------------------------------------------------------------------------------
// Add objects

TaddObjectForm::TaddObjectForm(TEditorDocument& Document)
    : TAddRemoveDialog(Document, "addObjectForm", "Add Objects to Device",
                       "Add Objects to Selected Device") {
  edNrToAdd = AddNumber(0, "Nr. of Objects to add", "edNrToAdd");
  edIntoDev = AddNumber(1, "Add into Device nr", "edIntoDev");
  edAftObj = AddNumber(2, "Add after this Object", "edAftObj");
  auto* basedOn = new QGroupBox(QStringLiteral("New Objects will be based on"), FGroup);
  auto* based = new QGridLayout(basedOn);
  RadioDefault = new QRadioButton(QStringLiteral("Default Settings"), basedOn);
  RadioDefault->setObjectName(QStringLiteral("RadioDefault"));
  RadioDefault->setChecked(true);
  RadioOnDevice = new QRadioButton(QStringLiteral("on Device"), basedOn);
  RadioOnDevice->setObjectName(QStringLiteral("RadioOnDevice"));
  edBasedDev = new TUpDownEdit(basedOn);
  edBasedDev->setObjectName(QStringLiteral("edBasedDev"));
  LabelOnObject = new QLabel(QStringLiteral("and on Object"), basedOn);
  edBasedObj = new TUpDownEdit(basedOn);
  edBasedObj->setObjectName(QStringLiteral("edBasedObj"));
  based->addWidget(RadioDefault, 0, 0, 1, 4);
  based->addWidget(RadioOnDevice, 1, 0);
  based->addWidget(edBasedDev, 1, 1);
  based->addWidget(LabelOnObject, 1, 2);
  based->addWidget(edBasedObj, 1, 3);
  FGrid->addWidget(basedOn, 3, 0, 1, 2);
  connect(RadioDefault, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  // Another device has another number of objects, so the object box follows each change of its
  // device box. The pair under "on Device" is linked the same way.
  connect(edIntoDev, &QSpinBox::valueChanged, this,
          [this](int Number) { edAftObj->setRange(1, ObjectCountOf(Number)); });
  connect(edBasedDev, &QSpinBox::valueChanged, this,
          [this](int Number) { edBasedObj->setRange(1, ObjectCountOf(Number)); });
  ButtonAdd = AddButton("Add", "ButtonAdd");
  ButtonAdd->setDefault(true);
  connect(ButtonAdd, &QPushButton::clicked, this, [this] { AddClick(); });
  UpdateEnabled();
}

int TaddObjectForm::ObjectCountOf(int DeviceNumber) {
  TKXSetupData& setup = Setup();
  // An unknown device number counts as one object, which keeps the dependent range at 1 to 1.
  if (DeviceNumber < 1 || DeviceNumber > setup.GetDevCount()) return 1;
  return setup.GetDev(DeviceNumber - 1)->GetObjectCount();
}

void TaddObjectForm::UpdateEnabled() {
  const bool onDevice = RadioOnDevice->isChecked();
  edBasedDev->setEnabled(onDevice);
  edBasedObj->setEnabled(onDevice);
  LabelOnObject->setEnabled(onDevice);
}

void TaddObjectForm::FormShow() {
  TKXSetupData& setup = Setup();
  const int devices = setup.GetDevCount();
  // The object limit applies to the whole configuration, so the objects of all devices count as
  // present.
  edNrToAdd->SetRangeKeep(1, AddLimit(setup.GetObjectLimit(), setup.GetTotalObjectCount()));
  edIntoDev->SetRangeKeep(1, devices);
  edBasedDev->SetRangeKeep(1, devices);
  edIntoDev->setValue(SelectedDevice + 1);
  // Reads the number back from the box, which may have clamped the selection, so the object range
  // fits the device really shown.
  const int objects = ObjectCountOf(edIntoDev->value());
  // Set directly as well, because valueChanged does not fire when the device number is the same as
  // last time although its object count may have changed. The range must precede the value, or
  // object 5 would be cut to an old maximum of 2.
  edAftObj->SetRangeKeep(1, objects);
  edAftObj->setValue(SelectedObject + 1);
  edBasedDev->setValue(edIntoDev->value());
  edBasedObj->SetRangeKeep(1, objects);
  edBasedObj->setValue(edAftObj->value());
  UpdateEnabled();
}

void TaddObjectForm::AddClick() {
  if (!NumbersTaken()) return;
  TKXSetupData& setup = Setup();
  // Without devices there is nowhere to insert, and the dialog just closes.
  if (setup.GetDevCount() > 0) {
    const int into = edIntoDev->value();
    const int after = edAftObj->value();
    const int count = edNrToAdd->value();
    try {
      if (RadioDefault->isChecked()) {
        // The object number goes in without the minus one that the other numbers get: the 1-based
        // number of an object equals the 0-based index of the place right behind it.
        setup.InsertObjects(into - 1, nullptr, after, count);
      } else {
        setup.InsertObjectCopies(into - 1, edBasedDev->value() - 1, edBasedObj->value() - 1, after,
                                 count);
      }
    } catch (const std::exception& error) {
      HandleException(error.what());
    }
    // The target device may have grown, so its count is read again. The source box needs the new
    // range only if it points at the same device.
    const int objects = ObjectCountOf(into);
    edAftObj->SetRangeKeep(1, objects);
    if (edBasedDev->value() == into) edBasedObj->SetRangeKeep(1, objects);
  }
  accept();
}

// ---------------------------------------------------------------------------------------------
// Remove objects

TremoveObjectForm::TremoveObjectForm(TEditorDocument& Document)
    : TAddRemoveDialog(Document, "removeObjectForm", "Remove Objects from Device",
                       "Remove Objects from Selected Device") {
  edFromDev = AddNumber(0, "Remove objects from device", "edFromDev");
  edFromObj = AddNumber(1, "Starting from object", "edFromObj");
  FGrid->addWidget(new QLabel(QStringLiteral("and"), FGroup), 2, 0);
  RadioUntil = new QRadioButton(QStringLiteral("until object number"), FGroup);
  RadioUntil->setObjectName(QStringLiteral("RadioUntil"));
  RadioUntil->setChecked(true);
  edUntObj = new TUpDownEdit(FGroup);
  edUntObj->setObjectName(QStringLiteral("edUntObj"));
  RadioCount = new QRadioButton(QStringLiteral("number of objects"), FGroup);
  RadioCount->setObjectName(QStringLiteral("RadioCount"));
  edCntObj = new TUpDownEdit(FGroup);
  edCntObj->setObjectName(QStringLiteral("edCntObj"));
  edCntObj->setEnabled(false);
  FGrid->addWidget(RadioUntil, 3, 0);
  FGrid->addWidget(edUntObj, 3, 1);
  FGrid->addWidget(new QLabel(QStringLiteral("(incl.)"), FGroup), 3, 2);
  FGrid->addWidget(RadioCount, 4, 0);
  FGrid->addWidget(edCntObj, 4, 1);
  // The first object of a device, its status object, is never offered.
  edFromObj->setRange(2, 2);
  edUntObj->setRange(2, 2);
  connect(RadioUntil, &QRadioButton::toggled, this, [this](bool On) {
    edUntObj->setEnabled(On);
    edCntObj->setEnabled(!On);
  });
  // The boxes are linked through valueChanged here, not OnStep, so they follow every change of
  // value and not arrow steps alone. FormShow has to hold these handlers off while it fills the
  // boxes.
  connect(edFromDev, &QSpinBox::valueChanged, this, [this] { DeviceChanged(); });
  connect(edFromObj, &QSpinBox::valueChanged, this, [this] { FromChanged(); });
  connect(edUntObj, &QSpinBox::valueChanged, this, [this] { UntilChanged(); });
  ButtonRemove = AddButton("Remove", "ButtonRemove");
  ButtonRemove->setDefault(true);
  connect(ButtonRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
}

// Returns 0 for an unknown device, so callers raise the result to the lowest number their box
// allows.
int TremoveObjectForm::ObjectCountOf(int DeviceNumber) {
  TKXSetupData& setup = Setup();
  if (DeviceNumber < 1 || DeviceNumber > setup.GetDevCount()) return 0;
  return setup.GetDev(DeviceNumber - 1)->GetObjectCount();
}

// The start is clamped to the new device first, because the largest count is derived from it. With
// 6 objects and a start of 4 the count may be at most 3.
void TremoveObjectForm::DeviceChanged() {
  if (FShowing) return;
  const int objects = ObjectCountOf(edFromDev->value());
  edFromObj->setMaximum(std::max(objects, 2));
  edUntObj->setMaximum(std::max(objects, 2));
  edCntObj->setMaximum(std::max(objects - edFromObj->value() + 1, 1));
}

// Moving the end fires UntilChanged in turn, but by then both are equal and the exchange stops
// there.
void TremoveObjectForm::FromChanged() {
  if (FShowing) return;
  const int objects = ObjectCountOf(edFromDev->value());
  edCntObj->setMaximum(std::max(objects - edFromObj->value() + 1, 1));
  if (edUntObj->value() < edFromObj->value()) edUntObj->setValue(edFromObj->value());
}

void TremoveObjectForm::UntilChanged() {
  if (FShowing) return;
  if (edFromObj->value() > edUntObj->value()) edFromObj->setValue(edUntObj->value());
}

void TremoveObjectForm::FormShow() {
  // While this is set the change handlers return at once, so half-filled boxes do not push each
  // other around.
  FShowing = true;
  const int objects = ObjectCountOf(SelectedDevice + 1);
  edFromDev->setRange(1, Setup().GetDevCount());
  edFromObj->setRange(2, std::max(objects, 2));
  edUntObj->setRange(2, std::max(objects, 2));
  edFromDev->setValue(SelectedDevice + 1);
  // Turns the 0-based selection into an object number of at least 2: index 0 and index 1 both give
  // 2, index 4 gives 5.
  const int start = SelectedObject < 2 ? 2 : SelectedObject + 1;
  edFromObj->setValue(start);
  edUntObj->setValue(start);
  edCntObj->setRange(1, std::max(edUntObj->maximum() - edFromObj->value(), 1));
  FShowing = false;
}

void TremoveObjectForm::RemoveClick() {
  if (!NumbersTaken()) return;
  const int from = edFromObj->value();
  // An end below the start removes the start object alone, as with ports and devices.
  const int count =
      RadioUntil->isChecked() ? std::max(from, edUntObj->value()) - from + 1 : edCntObj->value();
  if (Setup().DeleteObjects(edFromDev->value() - 1, from - 1, count) > 0) {
    accept();
  } else {
    raise();
    activateWindow();
  }
}

// ---------------------------------------------------------------------------------------------
// The owner's set and confirmations

template <class T>
T* TAddRemoveDialogs::Get(std::unique_ptr<T>& Form) {
  // The unique_ptr is the form's sole owner, so callers must not delete what they get. Later calls
  // return the same form with its earlier state, and FormShow brings it up to date at the next
  // showing.
  if (!Form) Form = std::make_unique<T>(FDocument);
  return Form.get();
}

TAddRemoveDialogs::TAddRemoveDialogs(TEditorDocument& Document) : FDocument(Document) {}
TAddRemoveDialogs::~TAddRemoveDialogs() = default;

TaddPort* TAddRemoveDialogs::AddPort() {
  return Get(FAddPort);
}
TremovePort* TAddRemoveDialogs::RemovePort() {
  return Get(FRemovePort);
}
TaddDevice* TAddRemoveDialogs::AddDevice() {
  return Get(FAddDevice);
}
TremoveDevice* TAddRemoveDialogs::RemoveDevice() {
  return Get(FRemoveDevice);
}
TformulaAddForm* TAddRemoveDialogs::AddFormula() {
  return Get(FAddFormula);
}
TremoveFormulaForm* TAddRemoveDialogs::RemoveFormula() {
  return Get(FRemoveFormula);
}
TaddObjectForm* TAddRemoveDialogs::AddObject() {
  return Get(FAddObject);
}
TremoveObjectForm* TAddRemoveDialogs::RemoveObject() {
  return Get(FRemoveObject);
}

bool ConfirmDeleteAllPorts(QWidget* Owner) {
  // The second button is No, so pressing Enter out of habit deletes nothing. Any result other than
  // Yes counts as a refusal.
  return ShowMessageBox(Owner, "All the ports WILL BE deleted. Are you sure you want to continue?",
                        "Ports deletion",
                        mb::MB_ICONWARNING | mb::MB_YESNO | mb::MB_DEFBUTTON2) == mb::IDYES;
}

bool ConfirmDeleteAllDevices(QWidget* Owner) {
  return ShowMessageBox(Owner,
                        "All the objects that were associtated with these devices WILL BE "
                        "deleted. Are you sure you want to continue?",
                        "Objects in danger",
                        mb::MB_ICONWARNING | mb::MB_YESNO | mb::MB_DEFBUTTON2) == mb::IDYES;
}

}  // namespace qor
