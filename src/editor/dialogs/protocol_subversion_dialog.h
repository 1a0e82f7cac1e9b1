#pragma once

// The protocol variant and options of one master device: IEC 60870, Modbus or the maker's own
// master protocol. Only the box of the device's protocol is shown; its OK button stores it.

#include "editor/helpers/dialog_entries.h"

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

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TProtocolSubversionTestAccess;
  QGroupBox* GroupBoxIec = nullptr;
  QRadioButton* RadioIec101UB = nullptr;
  QRadioButton* RadioIec101B = nullptr;
  QRadioButton* RadioIec103 = nullptr;
  QRadioButton* RadioIec104 = nullptr;
  QCheckBox* CheckCI = nullptr;
  QPushButton* ButtonIecOK = nullptr;
  QGroupBox* GroupBoxModbus = nullptr;
  QGroupBox* RadioGroupSubtype = nullptr;
  QPushButton* ButtonModbusOK = nullptr;
  QGroupBox* GroupBoxSorvo = nullptr;
  QCheckBox* CheckSorvoTS = nullptr;
  QCheckBox* CheckSorvoEM = nullptr;
  QPushButton* ButtonSorvoOK = nullptr;
  QButtonGroup* SubtypeItems = nullptr;
  // Standard, Satec / Circutor, Sepam 1000+, Integra Normal, Integra Inverted, Schneider VIP:
  // codes 7..12 in this order.
  QRadioButton* ModbusRadios[6] = {};

  // L, La, Lc, Wz: codes 13..16.
  QRadioButton* SorvoRadios[4] = {};

  void IecOKClick();
  void ModbusOKClick();
  void SorvoOKClick();

  Device* FDevice = nullptr;
};

}  // namespace qor
