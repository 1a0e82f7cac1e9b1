#pragma once

// The protocol variant and options of one master device: IEC 60870, Modbus or the maker's own
// master protocol. Only the box of the device's protocol is shown; its OK button stores it.

#include "editor/widgets/dialog_entries.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace qor {

class TprotSubVerForm : public TprotSubVer {
 public:
  explicit TprotSubVerForm(QWidget* Parent = nullptr);

  void SetDevice(Device* Dev) override { FDevice = Dev; }

  QGroupBox* GroupBoxIec = nullptr;
  QRadioButton* RadioIec101UB = nullptr;
  QRadioButton* RadioIec101B = nullptr;
  QRadioButton* RadioIec103 = nullptr;
  QRadioButton* RadioIec104 = nullptr;
  QCheckBox* CheckCI = nullptr;
  QPushButton* ButtonIecOK = nullptr;

  QGroupBox* GroupBoxModbus = nullptr;
  QGroupBox* RadioGroupSubtype = nullptr;
  QButtonGroup* SubtypeItems = nullptr;
  // Standard, Satec / Circutor, Sepam 1000+, Integra Normal, Integra Inverted, Schneider VIP:
  // codes 7..12 in this order.
  QRadioButton* ModbusRadios[6] = {};
  QPushButton* ButtonModbusOK = nullptr;

  QGroupBox* GroupBoxSorvo = nullptr;
  // L, La, Lc, Wz: codes 13..16.
  QRadioButton* SorvoRadios[4] = {};
  QCheckBox* CheckSorvoTS = nullptr;
  QCheckBox* CheckSorvoEM = nullptr;
  QPushButton* ButtonSorvoOK = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void IecOKClick();
  void ModbusOKClick();
  void SorvoOKClick();

  Device* FDevice = nullptr;
};

}  // namespace qor
