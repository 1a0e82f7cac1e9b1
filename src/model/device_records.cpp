/*
 * Translates between the packed flags word of a device's protocol sub-version and the variant
 * codes and texts of each protocol, and copies report-control entries between lists. One table
 * serves the reading, writing and naming of the Modbus variants. The variant setters replace only
 * their own bits, so the option bits in the same word survive.
 */
#include "model/device_records.h"

#include <fmt/format.h>

#include "foundation/constants.h"

namespace qor {

namespace {

// Modbus variant codes 7..12 and the values of bits 0-4 that stand for them.
// The name list also holds "SPM1K+ + TS" (index 3), which no variant code names.
struct ModbusVariant {
  int code;
  uint16_t bits;
  int nameIndex;
};
constexpr ModbusVariant kModbusVariants[] = {{7, 0, 0},   {8, 10, 1},  {9, 20, 2},
                                             {10, 11, 4}, {11, 12, 5}, {12, 13, 6}};

}  // namespace

void TDeviceProtSubVer::SetIecVariant(int Variant) {
  uint16_t bits = (Variant >= 1 && Variant <= 3) ? static_cast<uint16_t>(Variant) : 0;
  Flags = static_cast<uint16_t>((Flags & ~0x3) | bits);
}

int TDeviceProtSubVer::GetModbusVariant() const {
  uint16_t bits = Flags & 0x1F;
  // Read only: SetModbusVariant(9) writes 20, so a word holding 21 is not reproduced by writing
  // its code back.
  if (bits == 21) return 9;  // the second form of SPM1K+
  for (const auto& v : kModbusVariants) {
    if (v.bits == bits) return v.code;
  }
  return 99;
}

void TDeviceProtSubVer::SetModbusVariant(int Code) {
  // An unknown code leaves 0, the bits of variant 7.
  uint16_t bits = 0;
  for (const auto& v : kModbusVariants) {
    if (v.code == Code) bits = v.bits;
  }
  Flags = static_cast<uint16_t>((Flags & ~0x1F) | bits);
}

void TDeviceProtSubVer::SetModbusTransport(int Code) {
  Transport = Code == 5 ? 1 : (Code == 6 ? 2 : 0);
}

int TDeviceProtSubVer::GetSorvoVariant() const {
  int bits = Flags & 0xF;
  // Bits 4 to 7 stand for codes 13 to 16, so 6 reads as 15.
  return (bits >= 4 && bits <= 7) ? bits + 9 : 99;
}

void TDeviceProtSubVer::SetSorvoVariant(int Code) {
  uint16_t bits = (Code >= 13 && Code <= 16) ? static_cast<uint16_t>(Code - 9) : 0;
  Flags = static_cast<uint16_t>((Flags & ~0xF) | bits);
}

std::string TDeviceProtSubVer::GetText(int Protocol) {
  std::string text;
  switch (Protocol) {
    case prIec60870Down:
      text = std::string(DeviceUpSubVersionCodes[static_cast<size_t>(GetIecVariant())]);
      if (GetIecCIOption()) text += " (CI)";
      break;
    case prModbusDown: {
      int code = GetModbusVariant();
      if (code == 99) {
        // Clears the TS bit as well, so the text built below carries no TS suffix; Transport is
        // kept.
        Flags = 0;
        code = 7;
      }
      for (const auto& v : kModbusVariants) {
        if (v.code == code)
          text = std::string(ModbusMasterVariantNames[static_cast<size_t>(v.nameIndex)]);
      }
      if (GetModbusTSOption()) text += SubVersionSuffixes[0];
      if (Transport == 1 || Transport == 2) {
        text = fmt::format("{} ({})", text, ModbusTransportNames[Transport]);
      }
      break;
    }
    case prSorvoDown: {
      int code = GetSorvoVariant();
      if (code == 99) {
        // Replaces only the low four bits, so the TS and EM options still reach the text.
        SetSorvoVariant(15);
        code = 15;
      }
      text = std::string(MakerSubVersionNames[static_cast<size_t>(code - 13)]);
      if (GetSorvoTSOption()) text += SubVersionSuffixes[0];
      if (GetSorvoEMOption()) text += SubVersionSuffixes[1];
      break;
    }
    default:
      break;
  }
  return text;
}

T61850RCItem* T61850RCList::AddItem() {
  FItems.push_back(std::make_unique<T61850RCItem>());
  return FItems.back().get();
}

void T61850RCList::Assign(const T61850RCList& Source) {
  // Without this test a self-assignment would clear the entries it is about to copy.
  if (&Source == this) return;
  FItems.clear();
  for (const auto& item : Source.FItems) AddItem()->Assign(*item);
  CreateFirstDataset = Source.CreateFirstDataset;
}

}  // namespace qor
