#pragma once

// The small records a device owns: the protocol sub-version of its port's protocol and its
// IEC 61850 report-control entries.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor {

// A flags word whose meaning depends on the protocol of the device's port, and the Modbus
// transport (0 AUTO, 1 RTU, 2 TCP).
class TDeviceProtSubVer {
 public:
  void Clear() { Flags = 0, Transport = 0; }
  void Assign(const TDeviceProtSubVer& Source) { *this = Source; }
  void SetFlags(uint16_t Value) { Flags = Value; }

  // IEC 60870 master: bits 0-1 are 101UB, 101B, 103(UB), 104; bit 7 the CI option.
  int GetIecVariant() const { return Flags & 0x3; }
  void SetIecVariant(int Variant);
  bool GetIecCIOption() const { return (Flags & 0x80) != 0; }
  void SetIecCIOption(bool Value) { SetBit(0x80, Value); }

  // Modbus master: variant codes 7..12 (99 for an invalid word), bit 15 the TS option.
  int GetModbusVariant() const;
  void SetModbusVariant(int Code);
  bool GetModbusTSOption() const { return (Flags & 0x8000) != 0; }
  void SetModbusTransport(int Code);

  // The maker's master protocol: variant codes 13..16 (99 for an invalid word), bits 4 and 5 the
  // TS and EM options.
  int GetSorvoVariant() const;
  void SetSorvoVariant(int Code);
  bool GetSorvoTSOption() const { return (Flags & 0x10) != 0; }
  void SetSorvoTSOption(bool Value) { SetBit(0x10, Value); }
  bool GetSorvoEMOption() const { return (Flags & 0x20) != 0; }
  void SetSorvoEMOption(bool Value) { SetBit(0x20, Value); }

  // The text shown for the sub-version. Repairs an invalid word on the way: Modbus clears it,
  // the maker's protocol takes the variant "SLC".
  std::string GetText(int Protocol);

  uint16_t Flags = 0;
  uint8_t Transport = 0;

 private:
  void SetBit(uint16_t Bit, bool Value) { Flags = Value ? (Flags | Bit) : (Flags & ~Bit); }
};

struct T61850RCItem {
  void Assign(const T61850RCItem& Source) { *this = Source; }

  std::string datSetPath;
  std::string RptID;  // the report path
  uint8_t QualityChange = 1;
  uint8_t DataChange = 1;
  uint8_t GI = 1;
  int32_t IntegrityPeriod = 60000;  // ms
  uint8_t DataUpdate = 1;
};

class T61850RCList {
 public:
  T61850RCItem* AddItem();
  void ClearItems() { FItems.clear(); }
  void Assign(const T61850RCList& Source);
  T61850RCItem* GetItem(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  int Count() const { return static_cast<int>(FItems.size()); }

  uint8_t CreateFirstDataset = 0;

 private:
  std::vector<std::unique_ptr<T61850RCItem>> FItems;
};

}  // namespace qor
