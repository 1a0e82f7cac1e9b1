/*
 * Checks the tables that place model fields on the bits of a binary record's 16-bit words.
 * LayoutFaults walks one table against the contexts from EveryContext and returns its findings as
 * text, so an empty string means a sound table and a failed test prints the faults. The last test
 * leaves the real tables aside and sends a small table of its own through BINWriteFields and
 * BINReadFields.
 */
#include "formats/bin_layout.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"

namespace qor {
namespace {

// Every context the fields' conditions tell apart.
std::vector<TBINContext> EveryContext() {
  std::vector<TBINContext> out;
  for (const int generation : {5, 6}) {
    for (const int type : {0, 1, 3, 8}) {
      // The five low bits of flags are the five switches, so 19 = 16+2+1 sets Iec103, AddressWords
      // and DeviceWords. With two generations and four types this makes 256 contexts; a further
      // switch needs another bit and a doubled bound.
      for (int flags = 0; flags < 32; ++flags) {
        TBINContext x;
        x.Generation = generation;
        x.ProductType = static_cast<uint8_t>(type);
        x.DeviceWords = (flags & 1) != 0;
        x.AddressWords = (flags & 2) != 0;
        x.GpsPortBits = (flags & 4) != 0;
        x.NoFlagsBit = (flags & 8) != 0;
        x.Iec103 = (flags & 16) != 0;
        out.push_back(x);
      }
    }
  }
  return out;
}

// In every context: each field the image has lies inside its record and on bits of its own, so
// that one field cannot spoil another; each has what its way needs.
template <class T>
std::string LayoutFaults(std::span<const TBINField<T>> Fields, size_t Words) {
  std::string faults;
  for (const TBINField<T>& f : Fields) {
    const bool writes =
        f.Way == TBINWay::Both || f.Way == TBINWay::Kept || f.Way == TBINWay::Written;
    // A NotCarried field counts as read here, so it needs a Set even though its bits are not
    // checked.
    const bool reads = f.Way != TBINWay::Written;
    if ((writes && f.Get == nullptr) || (reads && f.Set == nullptr)) {
      faults += fmt::format("{}: no function for its way\n", f.Name);
    }
    if (f.Way != TBINWay::NotCarried &&
        (f.Width == 0 || f.Width > 32 || f.Bit + f.Width > Words * 16))
      faults += fmt::format("{}: bits {}+{} outside the record\n", f.Name, f.Bit, f.Width);
  }
  for (const TBINContext& x : EveryContext()) {
    // One slot per bit, holding the name of the field that writes it. It starts afresh for each
    // context, because fields whose conditions exclude each other may use the same bits.
    std::vector<std::string> owner(Words * 16);
    for (const TBINField<T>& f : Fields) {
      const bool writes =
          f.Way == TBINWay::Both || f.Way == TBINWay::Kept || f.Way == TBINWay::Written;
      if (!writes || !BINApplies(f.When, x)) continue;
      // The second bound keeps a field already reported as outside the record from indexing past
      // owner.
      for (size_t b = f.Bit; b < f.Bit + f.Width && b < owner.size(); ++b) {
        if (!owner[b].empty()) {
          faults += fmt::format("{} and {} share bit {}\n", owner[b], f.Name, b);
          break;
        }
        owner[b] = f.Name;
      }
    }
  }
  return faults;
}

TEST(BINLayout, EveryFieldHasBitsOfItsOwnInsideItsRecord) {
  EXPECT_EQ(LayoutFaults(BINHeaderFields(), cBINHeaderWords), "");
  EXPECT_EQ(LayoutFaults(BINPortFields(), cBINPortWords), "");
  EXPECT_EQ(LayoutFaults(BINDeviceFields(), cBINDeviceWords), "");
  EXPECT_EQ(LayoutFaults(BINSpecialDeviceFields(), cBINDeviceWords), "");
  EXPECT_EQ(LayoutFaults(BINObjectFields(), cBINObjectWords), "");
  EXPECT_EQ(LayoutFaults(BINKXPObjectFields(), cBINObjectWords), "");
  EXPECT_EQ(LayoutFaults(BINQJObjectFields(), cBINObjectWords), "");
  EXPECT_EQ(LayoutFaults(BINFormulaFields(), cBINObjectWords), "");
  EXPECT_EQ(LayoutFaults(BINMemberFields(), cBINMemberWords), "");
}

// A field that runs over into the next word, and fields that share a word, go there and back.
TEST(BINLayout, FieldsAcrossAndWithinWordsTravelBothWays) {
  struct TItem {
    uint32_t Wide = 0;
    uint32_t Low = 0;
    uint32_t High = 0;
  };
  using C = const TBINContext&;
  const TBINField<TItem> fields[] = {
      {"wide", BINWordBit(0, 8), 24, TBINWhen::Always, TBINWay::Both,
       [](C, TItem& I) { return I.Wide; }, [](C, TItem& I, uint32_t V) { I.Wide = V; }},
      {"low", BINWordBit(2), 3, TBINWhen::Always, TBINWay::Both, [](C, TItem& I) { return I.Low; },
       [](C, TItem& I, uint32_t V) { I.Low = V; }},
      {"high", BINWordBit(2, 3), 13, TBINWhen::Always, TBINWay::Both,
       [](C, TItem& I) { return I.High; }, [](C, TItem& I, uint32_t V) { I.High = V; }},
  };
  TItem item{0xABCDEF, 0xF, 0x1FFF};
  uint16_t record[3] = {};
  const TBINContext x;
  // Wide starts at bit 8, so its low byte EF fills the upper half of word 0 and ABCD goes to word
  // 1. In word 2, High gives 0x1FFF << 3 = 0xFFF8 and Low adds 7, which makes 0xFFFF.
  BINWriteFields(std::span<const TBINField<TItem>>(fields), x, item, record);
  // The width cuts what does not fit: 0xF is 7 in three bits.
  EXPECT_EQ(record[0], 0xEF00);
  EXPECT_EQ(record[1], 0xABCD);
  EXPECT_EQ(record[2], 0xFFFF);
  TItem back;
  BINReadFields(std::span<const TBINField<TItem>>(fields), x, back, record);
  EXPECT_EQ(back.Wide, 0xABCDEFu);
  EXPECT_EQ(back.Low, 7u);
  EXPECT_EQ(back.High, 0x1FFFu);
}

}  // namespace
}  // namespace qor
