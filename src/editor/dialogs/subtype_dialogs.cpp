/*
 * Two modal dialogs edit the sub-type an object holds for the upward and the downward direction,
 * each packed into one number. Editing starts at the small owner class, which creates a dialog on
 * first use and reuses it. The dialog then picks its lists from the object's kind and protocol,
 * unpacks the stored number into them and runs modally. The OK handlers pack the choices again and
 * write them through EditedObject, so that pointer has to be set before the dialog is shown.
 * Objects without a matching choice are turned down before anything opens.
 */
#include "editor/dialogs/subtype_dialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <vector>

#include "editor/grids/grid_binder.h"
#include "editor/helpers/qt_services.h"
#include "foundation/constants.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

bool IsKind(const Objekt& Object, TObjectKind Kind) {
  return Object.GetType() == static_cast<uint8_t>(Kind);
}

// The group is the button's parent and the row joins the given layout; the leading stretch pushes
// the button to the right edge.
QPushButton* AddOkButton(QGroupBox* Group, QVBoxLayout* Layout, const char* Name) {
  auto* button = new QPushButton(QStringLiteral("OK"), Group);
  button->setObjectName(QString::fromLatin1(Name));
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(button);
  Layout->addLayout(row);
  return button;
}

// Adding to an empty combo box makes its first item current, so a caller follows this with Select
// to show the stored value, or no choice.
void Fill(QComboBox* Box, std::initializer_list<const char*> Items) {
  Box->clear();
  for (const char* item : Items) Box->addItem(QString::fromLatin1(item));
}

// An index the list has, else none: a stored value without an item leaves no choice.
void Select(QComboBox* Box, int Index) {
  Box->setCurrentIndex(Index >= 0 && Index < Box->count() ? Index : -1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Upward

TobjectSybTypeUpForm::TobjectSybTypeUpForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("objectSybTypeUpForm"));
  setWindowTitle(QStringLiteral("Object Sub Type Up"));
  auto* layout = new QVBoxLayout(this);
  // The dialog follows the layout's size hint, so it fits whichever group is shown and the user
  // can't resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  GroupBox1 =
      new QGroupBox(QStringLiteral("Other Output Object SubTypes for other Protocols"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* box1 = new QVBoxLayout(GroupBox1);
  Edit1 = new QLineEdit(GroupBox1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setPlaceholderText(QStringLiteral("Input Number Here"));
  box1->addWidget(Edit1);
  btnDone = AddOkButton(GroupBox1, box1, "btnDone");
  layout->addWidget(GroupBox1);

  GroupBox2 = new QGroupBox(QStringLiteral("Input Object SubType"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  auto* box2 = new QVBoxLayout(GroupBox2);
  cmbType = new QComboBox(GroupBox2);
  cmbType->setObjectName(QStringLiteral("cmbType"));
  cmbTime = new QComboBox(GroupBox2);
  cmbTime->setObjectName(QStringLiteral("cmbTime"));
  Fill(cmbTime, {"Without Time", "With Short Time", "With Long Time",
                 "With Short Time if got with time tag", "With Long Time if got with time tag"});
  box2->addWidget(cmbType);
  box2->addWidget(cmbTime);
  btnOK = AddOkButton(GroupBox2, box2, "btnOK");
  layout->addWidget(GroupBox2);
  GroupBox2->hide();

  // The byte as a number; a larger one would be cut to 255.
  FFields.Add(Edit1, "upward sub-type", checks::WholeNumber(0, 255));
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnDone, &QPushButton::clicked, this, [this] { btnDoneClick(); });
}

void TobjectSybTypeUpForm::showEvent(QShowEvent* Event) {
  // The OK of the group shown is the default.
  btnOK->setDefault(GroupBox2->isVisibleTo(this));
  btnDone->setDefault(GroupBox1->isVisibleTo(this));
  adjustSize();
  QDialog::showEvent(Event);
}

// Packs the lists into one number: the type index in bits 0 to 2, the time index in bits 5 to 7.
// "Floating Point" (1) with "With Long Time" (2) gives 1 + 32 * 2 = 65, which Load splits back
// into 65 & 0x07 = 1 and 65 >> 5 = 2.
void TobjectSybTypeUpForm::btnOKClick() {
  if (EditedObject != nullptr) {
    const int stored = EditedObject->GetSubTypeUp();
    // A list without a choice keeps its bits of the stored byte.
    const int type = cmbType->currentIndex() >= 0 ? cmbType->currentIndex() : stored & 0x07;
    const int time = cmbTime->currentIndex() >= 0 ? 32 * cmbTime->currentIndex() : stored & 0xE0;
    EditedObject->SetSubTypeUp(type + time);
  }
  accept();
}

void TobjectSybTypeUpForm::btnDoneClick() {
  std::vector<std::string> refused;
  FFields.Report("Object", "object", refused);
  // Declining here returns before accept(), so the dialog stays open with the text as typed.
  if (!ConfirmRefusedFields(this, refused)) return;
  // A refused number leaves the byte as it was.
  const std::optional<int32_t> value = TryStrToInt(FFields.Text(Edit1));
  if (value && EditedObject != nullptr) EditedObject->SetSubTypeUp(*value);
  accept();
}

// ---------------------------------------------------------------------------------------------
// Downward

TobjectSybTypeDownForm::TobjectSybTypeDownForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("objectSybTypeDownForm"));
  setWindowTitle(QStringLiteral("Object Sub Type Down"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  GroupBox2 = new QGroupBox(QStringLiteral("Output Object SubType"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  auto* box = new QVBoxLayout(GroupBox2);
  cmbType = new QComboBox(GroupBox2);
  cmbType->setObjectName(QStringLiteral("cmbType"));
  cmbType2 = new QComboBox(GroupBox2);
  cmbType2->setObjectName(QStringLiteral("cmbType2"));
  box->addWidget(cmbType);
  box->addWidget(cmbType2);
  btnOK = AddOkButton(GroupBox2, box, "btnOK");
  btnOK->setDefault(true);
  layout->addWidget(GroupBox2);
  GroupBox2->hide();

  connect(cmbType, &QComboBox::currentIndexChanged, this, [this] { cmbTypeChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

void TobjectSybTypeDownForm::showEvent(QShowEvent* Event) {
  cmbTypeChange();
  adjustSize();
  QDialog::showEvent(Event);
}

// QDialog would reject on Escape. Here it accepts without running btnOKClick, so Edit returns true
// while the object keeps its stored number.
void TobjectSybTypeDownForm::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TobjectSybTypeDownForm::cmbTypeChange() {
  // The test is on the text because index 2 is "LED" for one kind of object and "Floating point"
  // for another.
  cmbType2->setEnabled(cmbType->currentText() != QStringLiteral("LED"));
}

void TobjectSybTypeDownForm::btnOKClick() {
  if (EditedObject != nullptr) {
    const int stored = EditedObject->GetSubTypeDown();
    const int index = cmbType->currentIndex();
    // A list without a choice keeps its bits of the stored byte.
    const int variant = index < 0 ? stored & ~0x02 : (index == 2 ? 4 : index);
    const int execution =
        cmbType2->currentIndex() >= 0 ? 2 * cmbType2->currentIndex() : stored & 0x02;
    EditedObject->SetSubTypeDown(variant | execution);
  }
  accept();
}

// ---------------------------------------------------------------------------------------------
// TObjectSubTypeDialogs

TObjectSubTypeDialogs::TObjectSubTypeDialogs(QWidget* Owner) : FOwner(Owner) {}

TObjectSubTypeDialogs::~TObjectSubTypeDialogs() = default;

// The form outlives a single edit, so whatever the previous object left in its groups and lists
// has to be set anew before it is shown.
TobjectSybTypeUpForm* TObjectSubTypeDialogs::GetObjectSubTypeUpForm() {
  if (!FUp) FUp = std::make_unique<TobjectSybTypeUpForm>(FOwner);
  return FUp.get();
}

TobjectSybTypeDownForm* TObjectSubTypeDialogs::GetObjectSubTypeDownForm() {
  if (!FDown) FDown = std::make_unique<TobjectSybTypeDownForm>(FOwner);
  return FDown.get();
}

// When Load refuses the object, exec() is not reached and the result is false. True means the
// dialog was accepted, not that the number changed.
bool TobjectSybTypeUpForm::Edit(Objekt& Object) {
  return Load(Object) && exec() == QDialog::Accepted;
}

// Prepares the form for one object and shows one of the two groups: the number field for DO and
// AO, the lists for DI and AI. False means there is nothing to edit, and EditedObject then still
// points to the object of an earlier call.
bool TobjectSybTypeUpForm::Load(Objekt& Object) {
  const int stored = Object.GetSubTypeUp();
  if (IsKind(Object, kTypeDO) || IsKind(Object, kTypeAO)) {
    GroupBox2->hide();
    if (IsIec60870Protocol(Object.GetProtocol())) return false;
    Edit1->setText(QString::number(stored));
    GroupBox1->show();
  } else {
    GroupBox1->hide();
    if (IsKind(Object, kTypeDI)) {
      Fill(cmbType, {"Single", "Double"});
      Select(cmbType, stored & 0x01);
    } else if (IsKind(Object, kTypeAI)) {
      Fill(cmbType, {"Normalized", "Floating Point", "Step Position"});
      // Values 3 to 7 have no item and leave the list without a choice. A stored 69 gives type 5,
      // no item, and time 2; OK then writes 5 + 64 = 69 again.
      Select(cmbType, stored & 0x07);
    } else {
      return false;
    }
    Select(cmbTime, stored >> 5);
    GroupBox2->show();
  }
  // Not owned: the object must live until the dialog closes, as the OK handlers write to it.
  EditedObject = &Object;
  // The byte as the object holds it is taken until the user changes it.
  FFields.Loaded();
  return true;
}

// Accepts DO and AO objects whose device has a port with one of four protocols; otherwise returns
// false without opening. The lists are filled before exec(), whose show event then sets the state
// of cmbType2.
bool TobjectSybTypeDownForm::Edit(Objekt& Object, TKXSetupData& Configuration) {
  GroupBox2->hide();
  auto* dev = dynamic_cast<Device*>(Object.GetDevice());
  // The cast gives null both for a missing device and for one of another class, and either way the
  // edit is refused below.
  Port* prt = dev != nullptr ? dev->GetPort() : nullptr;
  const bool output = IsKind(Object, kTypeDO) || IsKind(Object, kTypeAO);
  if (!output || prt == nullptr) return false;
  const int protocol = prt->GetProtocol();
  if (protocol != prIec60870Up && protocol != prIec60870Down && protocol != prModbusDown &&
      protocol != prIec61850Down) {
    return false;
  }
  GroupBox2->show();
  {
    // Filling is no choice; the show sets the execution list's state.
    const QSignalBlocker blocker(cmbType);
    if (IsKind(Object, kTypeDO)) {
      Fill(cmbType, {"Single", "Double"});
      if (Configuration.IsVirtualPort(prt) && dynamic_cast<ObjektQJ*>(&Object) == nullptr) {
        cmbType->addItem(QStringLiteral("LED"));
      }
    } else {
      Fill(cmbType, {"Normalized", "Scaled", "Floating point"});
    }
    Fill(cmbType2, {"Direct Execute", "Select Execute"});
    const int stored = Object.GetSubTypeDown();
    // Reverses the packing of btnOKClick: 4 to 7 select index 2, otherwise bit 0 decides. For 6, 6
    // >> 2 = 1 gives index 2 and (6 >> 1) & 1 = 1 gives "Select Execute". A DO without the "LED"
    // item has no index 2, so its list stays without a choice and OK keeps those bits.
    Select(cmbType, (stored >> 2) == 1 ? 2 : stored & 0x01);
    Select(cmbType2, (stored >> 1) & 0x01);
  }
  EditedObject = &Object;
  return exec() == QDialog::Accepted;
}

bool TObjectSubTypeDialogs::EditObjectSubTypeUp(Objekt& Object) {
  return GetObjectSubTypeUpForm()->Edit(Object);
}

bool TObjectSubTypeDialogs::EditObjectSubTypeDown(Objekt& Object, TKXSetupData& Configuration) {
  return GetObjectSubTypeDownForm()->Edit(Object, Configuration);
}

}  // namespace qor
