/*
 * Checks two record types on their own, with no device or port around them. The sub-version word
 * is decoded by protocol, and asking for its text can also rewrite the word, so text and flags are
 * compared as a pair. The report control list is checked for the defaults of a new entry and for
 * copies that share no entry with their source.
 */
#include "model/device_records.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(DeviceProtSubVer, TextsPerProtocolRepairInvalidWords) {
  struct Case {
    int protocol;
    uint16_t flags;
    uint8_t transport;
    const char* text;
    uint16_t flagsAfter;
  };
  const Case cases[] = {
      {1, 0x0000, 0, "101UB", 0x0000},
      {1, 0x0001, 0, "101B", 0x0001},
      {1, 0x0002, 0, "103(UB)", 0x0002},
      {1, 0x0087, 0, "104 (CI)", 0x0087},
      {3, 0x0000, 0, "STD", 0x0000},
      {3, 0x800A, 0, "SAT/CIR + TS", 0x800A},
      {3, 20, 2, "SPM1K+ (TCP)", 20},
      {3, 21, 1, "SPM1K+ (RTU)", 21},
      {3, 11, 0, "INT N", 11},
      {3, 12, 0, "INT I", 12},
      {3, 13, 0, "VIP", 13},
      {3, 0x0087, 0, "STD", 0x0000},  // invalid variant: the whole word is cleared
      {7, 0x0004, 0, "SL", 0x0004},
      {7, 0x0005, 0, "SLA", 0x0005},
      {7, 0x0037, 0, "SWZ + TS + EM", 0x0037},
      {7, 0x0002, 0, "SLC", 0x0006},  // invalid variant becomes SLC
      {7, 0x0012, 0, "SLC + TS", 0x0016},
      {0, 0x0087, 0, "", 0x0087},
      {22, 0x0001, 2, "", 0x0001},
  };
  for (const auto& c : cases) {
    TDeviceProtSubVer v;
    v.SetFlags(c.flags);
    v.Transport = c.transport;
    // GetText must run before Flags is compared, because it is the call that repairs the word. For
    // protocol 7, 0x0012 holds option bit 0x10 and the invalid variant 2; the variant becomes 6
    // and the option stays, giving 0x0016.
    EXPECT_EQ(v.GetText(c.protocol), c.text) << c.protocol << "/" << c.flags;
    EXPECT_EQ(v.Flags, c.flagsAfter) << c.protocol << "/" << c.flags;
  }
}

TEST(DeviceProtSubVer, VariantCodesMapToBitsAndBack) {
  TDeviceProtSubVer v;
  v.SetFlags(0x8000);
  for (int code = 7; code <= 12; ++code) {
    v.SetModbusVariant(code);
    EXPECT_EQ(v.GetModbusVariant(), code);
    EXPECT_TRUE(v.GetModbusTSOption());  // the option bit is kept
  }
  // An unknown code clears the low five bits, whereas an unknown bit pattern such as 7 reads back
  // as 99.
  v.SetModbusVariant(42);
  EXPECT_EQ(v.Flags & 0x1F, 0);
  v.SetFlags(0x0007);
  EXPECT_EQ(v.GetModbusVariant(), 99);

  for (int code = 13; code <= 16; ++code) {
    v.SetSorvoVariant(code);
    EXPECT_EQ(v.GetSorvoVariant(), code);
  }
  v.SetSorvoVariant(3);
  EXPECT_EQ(v.GetSorvoVariant(), 99);
  v.SetSorvoTSOption(true);
  v.SetSorvoEMOption(true);
  EXPECT_EQ(v.Flags, 0x30);

  v.Clear();
  v.SetIecVariant(3);
  v.SetIecCIOption(true);
  EXPECT_EQ(v.Flags, 0x83);
  // 4 is no variant and falls back to 0, without touching the CI bit 0x80.
  v.SetIecVariant(4);
  EXPECT_EQ(v.GetIecVariant(), 0);
  EXPECT_TRUE(v.GetIecCIOption());

  for (auto [code, transport] : {std::pair{5, 1}, {6, 2}, {7, 0}, {0, 0}}) {
    v.SetModbusTransport(code);
    EXPECT_EQ(v.Transport, transport) << code;
  }
}

TEST(ReportControlList, NewEntriesHaveEveryTriggerOnAndCopiesAreDeep) {
  T61850RCList list;
  T61850RCItem* item = list.AddItem();
  EXPECT_EQ(item->QualityChange, 1);
  EXPECT_EQ(item->DataChange, 1);
  EXPECT_EQ(item->GI, 1);
  EXPECT_EQ(item->DataUpdate, 1);
  EXPECT_EQ(item->IntegrityPeriod, 60000);
  item->datSetPath = "LD0/LLN0$DS1";
  list.CreateFirstDataset = 1;

  T61850RCList copy;
  // The two entries already in the copy must be replaced, not added to.
  copy.AddItem();
  copy.AddItem();
  copy.Assign(list);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_NE(copy.GetItem(0), list.GetItem(0));
  EXPECT_EQ(copy.GetItem(0)->datSetPath, "LD0/LLN0$DS1");
  EXPECT_EQ(copy.CreateFirstDataset, 1);
  // Self-assignment must keep the entry; clearing the target first would empty the source too.
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), 1);
  copy.ClearItems();
  EXPECT_EQ(copy.Count(), 0);
}

}  // namespace
}  // namespace qor
