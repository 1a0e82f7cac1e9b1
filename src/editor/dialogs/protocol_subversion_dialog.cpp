/*
 * Builds one dialog with an option box for each of three protocols and moves the choice between
 * its radios and the device's SubVersion. The constructor creates every box with default choices;
 * showEvent shows the box that fits the device's protocol and loads the stored values, and the OK
 * button of that box writes them back and accepts. The device has to be set before the dialog is
 * shown, because showEvent is where the values are read. Without a device no box appears and the
 * OK handlers store nothing. Modbus codes start at 7 and Sorvo codes at 13, each counted up by
 * radio position.
 */
#include "editor/dialogs/protocol_subversion_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "editor/helpers/dialog_placement.h"
#include "foundation/constants.h"
#include "model/device.h"

namespace qor {

namespace {

// The radio becomes a child of Parent, not just an item of Layout. Qt makes sibling radios
// exclusive, so the choice of Parent decides which radios switch each other off.
QRadioButton* AddRadio(QWidget* Parent, QLayout* Layout, const char* Caption, const char* Name) {
  auto* radio = new QRadioButton(QString::fromLatin1(Caption), Parent);
  radio->setObjectName(QString::fromLatin1(Name));
  Layout->addWidget(radio);
  return radio;
}

// The stretch in front pushes the button to the right edge of the box. The row joins Layout and
// the button belongs to Group, so Qt deletes both with the dialog.
QPushButton* AddOk(QGroupBox* Group, QVBoxLayout* Layout, const char* Name) {
  auto* button = new QPushButton(QStringLiteral("OK"), Group);
  button->setObjectName(QString::fromLatin1(Name));
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(button);
  Layout->addLayout(row);
  return button;
}

}  // namespace

TprotSubVerForm::TprotSubVerForm(QWidget* Parent) : TprotSubVer(Parent) {
  setObjectName(QStringLiteral("protSubVer"));
  setWindowTitle(QStringLiteral("Protocol Sub Version"));
  auto* layout = new QVBoxLayout(this);
  // Keeps the window at its size hint, so it shrinks to the remaining box when showEvent hides the
  // others.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  GroupBoxIec = new QGroupBox(QStringLiteral("IEC protocol options"), this);
  GroupBoxIec->setObjectName(QStringLiteral("GroupBoxIec"));
  auto* iec = new QVBoxLayout(GroupBoxIec);
  RadioIec101UB = AddRadio(GroupBoxIec, iec, "IEC 101 UnBalanced", "RadioIec101UB");
  RadioIec101B = AddRadio(GroupBoxIec, iec, "IEC 101 Balanced", "RadioIec101B");
  RadioIec103 = AddRadio(GroupBoxIec, iec, "IEC 103 (UnBalanced)", "RadioIec103");
  RadioIec104 = AddRadio(GroupBoxIec, iec, "IEC 104", "RadioIec104");
  RadioIec101UB->setChecked(true);
  CheckCI = new QCheckBox(QStringLiteral("Counter Interrogation"), GroupBoxIec);
  CheckCI->setObjectName(QStringLiteral("CheckCI"));
  iec->addWidget(CheckCI);
  ButtonIecOK = AddOk(GroupBoxIec, iec, "ButtonIecOK");
  layout->addWidget(GroupBoxIec);

  GroupBoxModbus = new QGroupBox(QStringLiteral("ModBus protocol options"), this);
  GroupBoxModbus->setObjectName(QStringLiteral("GroupBoxModbus"));
  auto* modbus = new QVBoxLayout(GroupBoxModbus);
  RadioGroupSubtype = new QGroupBox(QStringLiteral("Subtype"), GroupBoxModbus);
  RadioGroupSubtype->setObjectName(QStringLiteral("RadioGroupSubtype"));
  auto* subtype = new QHBoxLayout(RadioGroupSubtype);
  // The ids given below are the stored Transport values: AUTO 0, RTU 1, TCP 2. Reordering the
  // captions would change what a stored value means.
  SubtypeItems = new QButtonGroup(RadioGroupSubtype);
  int id = 0;
  for (const char* item : {"AUTO", "RTU", "TCP"}) {
    auto* radio = new QRadioButton(QString::fromLatin1(item), RadioGroupSubtype);
    subtype->addWidget(radio);
    SubtypeItems->addButton(radio, id++);
  }
  SubtypeItems->button(0)->setChecked(true);
  modbus->addWidget(RadioGroupSubtype);
  // Radios of one box are exclusive through their parent.
  auto* variants = new QWidget(GroupBoxModbus);
  auto* variantLayout = new QVBoxLayout(variants);
  variantLayout->setContentsMargins(0, 0, 0, 0);
  // Row i stands for code 7 + i, so Schneider VIP in row 5 is code 12. A row inserted in the
  // middle would shift the codes that devices already hold.
  const char* modbusNames[6][2] = {{"Standard", "RadioStandard"},
                                   {"Satec / Circutor", "RadioSatec"},
                                   {"Sepam 1000+", "RadioSepam"},
                                   {"Integra Normal", "RadioIntegraNormal"},
                                   {"Integra Inverted", "RadioIntegraInverted"},
                                   {"Schneider VIP", "RadioSchneiderVIP"}};
  for (int i = 0; i < 6; ++i) {
    ModbusRadios[i] = AddRadio(variants, variantLayout, modbusNames[i][0], modbusNames[i][1]);
  }
  ModbusRadios[0]->setChecked(true);
  // Hidden but kept in the array, so the radios after it keep their codes. A device with code 9
  // still checks it (9 - 7 = 2), and OK writes 9 back unless another radio is chosen.
  ModbusRadios[2]->setVisible(false);
  modbus->addWidget(variants);
  ButtonModbusOK = AddOk(GroupBoxModbus, modbus, "ButtonModbusOK");
  layout->addWidget(GroupBoxModbus);

  GroupBoxSorvo = new QGroupBox(QStringLiteral("Sorvo protocol options"), this);
  GroupBoxSorvo->setObjectName(QStringLiteral("GroupBoxSorvo"));
  auto* sorvo = new QVBoxLayout(GroupBoxSorvo);
  // Row i stands for code 13 + i, so the default set below, row 3, is code 16.
  const char* sorvoNames[4][2] = {{"Sorvo - L", "RadioSorvoL"},
                                  {"Sorvo - La", "RadioSorvoLa"},
                                  {"Sorvo - Lc", "RadioSorvoLc"},
                                  {"Sorvo - Wz", "RadioSorvoWz"}};
  for (int i = 0; i < 4; ++i) {
    SorvoRadios[i] = AddRadio(GroupBoxSorvo, sorvo, sorvoNames[i][0], sorvoNames[i][1]);
  }
  SorvoRadios[3]->setChecked(true);
  CheckSorvoTS = new QCheckBox(QStringLiteral("Read TS-inquiry instead of events"), GroupBoxSorvo);
  CheckSorvoTS->setObjectName(QStringLiteral("CheckSorvoTS"));
  sorvo->addWidget(CheckSorvoTS);
  CheckSorvoEM = new QCheckBox(QStringLiteral("Using EM-inquiry"), GroupBoxSorvo);
  CheckSorvoEM->setObjectName(QStringLiteral("CheckSorvoEM"));
  sorvo->addWidget(CheckSorvoEM);
  ButtonSorvoOK = AddOk(GroupBoxSorvo, sorvo, "ButtonSorvoOK");
  layout->addWidget(GroupBoxSorvo);

  // As wide as its caption needs: the window manager would cut it otherwise.
  layout->addSpacerItem(
      new QSpacerItem(CaptionWidth(*this), 0, QSizePolicy::Minimum, QSizePolicy::Minimum));

  connect(ButtonIecOK, &QPushButton::clicked, this, [this] { IecOKClick(); });
  connect(ButtonModbusOK, &QPushButton::clicked, this, [this] { ModbusOKClick(); });
  connect(ButtonSorvoOK, &QPushButton::clicked, this, [this] { SorvoOKClick(); });
}

// Hides every box before showing one, since the dialog may be shown again for a device of another
// protocol. An unlisted protocol leaves them all hidden. The base class gets the event last, when
// the boxes and radios are already set.
void TprotSubVerForm::showEvent(QShowEvent* Event) {
  GroupBoxIec->setVisible(false);
  GroupBoxModbus->setVisible(false);
  GroupBoxSorvo->setVisible(false);
  if (FDevice != nullptr) {
    const TDeviceProtSubVer& sub = FDevice->SubVersion;
    switch (FDevice->GetProtocol()) {
      case prIec60870Down: {
        GroupBoxIec->setVisible(true);
        // The order is that of the variant numbers IecOKClick stores, 0 to 3; the two must change
        // together.
        QRadioButton* radios[4] = {RadioIec101UB, RadioIec101B, RadioIec103, RadioIec104};
        radios[sub.GetIecVariant()]->setChecked(true);
        CheckCI->setChecked(sub.GetIecCIOption());
        break;
      }
      case prModbusDown: {
        GroupBoxModbus->setVisible(true);
        // Another code leaves the radios as they were last shown.
        const int variant = sub.GetModbusVariant();
        // Code 10, for example, gives index 3, Integra Normal.
        if (variant >= 7 && variant <= 12) ModbusRadios[variant - 7]->setChecked(true);
        // button() returns null for an id the group does not have, say a Transport of 5; then no
        // subtype may look chosen.
        if (QAbstractButton* item = SubtypeItems->button(sub.Transport)) {
          item->setChecked(true);
        } else if (QAbstractButton* checked = SubtypeItems->checkedButton()) {
          // An exclusive group refuses to uncheck its checked radio, so exclusivity is lifted for
          // this one step. Otherwise the last device's subtype would stay checked and OK would
          // store it here.
          SubtypeItems->setExclusive(false);
          checked->setChecked(false);
          SubtypeItems->setExclusive(true);
        }
        break;
      }
      case prSorvoDown: {
        GroupBoxSorvo->setVisible(true);
        const int variant = sub.GetSorvoVariant();
        // Code 15 gives index 2, Sorvo - Lc. A code outside 13 to 16 leaves the radios as they
        // were.
        if (variant >= 13 && variant <= 16) SorvoRadios[variant - 13]->setChecked(true);
        CheckSorvoTS->setChecked(sub.GetSorvoTSOption());
        CheckSorvoEM->setChecked(sub.GetSorvoEMOption());
        break;
      }
      default:
        break;
    }
  }
  TprotSubVer::showEvent(Event);
}

void TprotSubVerForm::IecOKClick() {
  if (FDevice != nullptr) {
    // IEC 104 needs no test of its own: it is what remains when none of the other three is
    // checked.
    int variant = 3;
    if (RadioIec101UB->isChecked()) {
      variant = 0;
    } else if (RadioIec101B->isChecked()) {
      variant = 1;
    } else if (RadioIec103->isChecked()) {
      variant = 2;
    }
    FDevice->SubVersion.SetIecVariant(variant);
    FDevice->SubVersion.SetIecCIOption(CheckCI->isChecked());
    // IEC 103 also sets the object address length to 2; the other variants leave that length
    // untouched.
    if (variant == 2) FDevice->Objectaddrlen = 2;
  }
  accept();
}

// Reverses the mapping of showEvent: the first checked radio i gives code 7 + i, and 7 stands if
// none is checked.
void TprotSubVerForm::ModbusOKClick() {
  if (FDevice != nullptr) {
    int variant = 7;
    for (int i = 0; i < 6; ++i) {
      if (ModbusRadios[i]->isChecked()) {
        variant = 7 + i;
        break;
      }
    }
    FDevice->SubVersion.SetModbusVariant(variant);
    // A stored transport without an item stays as it is.
    if (SubtypeItems->checkedId() >= 0) {
      // checkedId() is -1 after showEvent has cleared the group, so only a real id, 0 to 2, gets
      // here and the cast loses nothing.
      FDevice->SubVersion.Transport = static_cast<uint8_t>(SubtypeItems->checkedId());
    }
  }
  accept();
}

// Radio i gives code 13 + i, with 13 if none is checked. The two inquiry options are stored
// whichever variant is chosen.
void TprotSubVerForm::SorvoOKClick() {
  if (FDevice != nullptr) {
    int variant = 13;
    for (int i = 0; i < 4; ++i) {
      if (SorvoRadios[i]->isChecked()) {
        variant = 13 + i;
        break;
      }
    }
    FDevice->SubVersion.SetSorvoVariant(variant);
    FDevice->SubVersion.SetSorvoTSOption(CheckSorvoTS->isChecked());
    FDevice->SubVersion.SetSorvoEMOption(CheckSorvoEM->isChecked());
  }
  accept();
}

}  // namespace qor
