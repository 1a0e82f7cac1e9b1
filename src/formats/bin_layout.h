#pragma once

// The word layout of the BIN device image's records as tables: for each field its place (word
// and bit in the record), its width, when the image has it, which way it travels and the model
// member it binds. The writer and the reader both walk these tables, so a field is described in
// one place only. What an image does not carry is here too, with what a read leaves in its place.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/bin_image.h"

namespace qor {

class Device;
class FormulaMember;
class Objekt;
class ObjektFrm;
class Port;
class TGeneralConf;

// When a field is in the image; see BINApplies.
enum class TBINWhen : uint8_t {
  Always,
  Generation6,      // the newer port and device flag words
  OlderGeneration,  // the older ones
  DeviceWords,      // the device's own header words: written only when asked for
  AddressWords,     // the Ethernet address: written where it is configured, read where nonzero
  Gps,              // product types 1 to 7
  GpsPort,          // as Gps when writing; types 1 and 2 only when only the header is read
  FlagBit,          // firmware whose object type word has the NoFlags bit
  TypeByte,         // firmware whose object type word is a whole byte
  Iec103,           // objects of an IEC 60870-5-103 device: function code and information number
  NotIec103,
  KXD,  // product type 0
  NotKXD,
  QJN,  // product type 3, whose device fixes the QJ objects' down addresses
  NotQJN,
};

enum class TBINWay : uint8_t {
  Both,        // written, and read back into the member
  Kept,        // as Both, and the writer keeps the word it wrote in the member as a read would
  Written,     // written only: the layout's counts, constants, what a read takes from elsewhere
  Read,        // read only: the word is written by another field
  NotCarried,  // not in the image: a read leaves the member as Set makes it with Default
};

// What a table walk needs besides the record: the image's counts and switches, and the record's
// own place. The writer and the reader fill it alike.
struct TBINContext {
  TBINImageLayout Counts;
  size_t Words = 0;  // the image's size
  int SetupVersion = 0;
  uint16_t Firmware = 0;
  uint8_t ProductType = 0;
  int Generation = 5;
  bool DeviceWords = true;
  bool AddressWords = false;
  bool GpsPortBits = false;
  bool NoFlagsBit = false;
  // Of the current record.
  bool Iec103 = false;
  size_t Index = 0;
  uint32_t QJNAddress = 0;
  uint32_t Operand = 0;
};

bool BINApplies(TBINWhen When, const TBINContext& Context);

template <class T>
struct TBINField {
  std::string_view Name;
  uint16_t Bit;   // from the record's first bit: word * 16 + bit within the word
  uint8_t Width;  // in bits, at most 32; a field may run over into the next word
  TBINWhen When;
  TBINWay Way;
  uint32_t (*Get)(const TBINContext& Context, T& Item);
  void (*Set)(const TBINContext& Context, T& Item, uint32_t Value);
  uint32_t Default = 0;  // what Set gets for a field not carried
};

constexpr uint16_t BINWordBit(unsigned Word, unsigned Bit = 0) {
  return static_cast<uint16_t>(Word * 16 + Bit);
}

// The records that stand for no device of the lists: one per QJ module, the QJ base I/O and the
// formula objects' device.
struct TBINSpecialDevice {
  uint16_t Objects = 0;
  uint16_t Type = 0;
  uint16_t Selected = 0;  // QJ modules: nonzero when the module is fitted
  uint16_t Kind = 0;
};

// The header's words bind the configuration's general settings.
std::span<const TBINField<TGeneralConf>> BINHeaderFields();
std::span<const TBINField<Port>> BINPortFields();
std::span<const TBINField<Device>> BINDeviceFields();
std::span<const TBINField<TBINSpecialDevice>> BINSpecialDeviceFields();
std::span<const TBINField<Objekt>> BINObjectFields();
std::span<const TBINField<Objekt>> BINKXPObjectFields();
std::span<const TBINField<Objekt>> BINQJObjectFields();
std::span<const TBINField<ObjektFrm>> BINFormulaFields();
std::span<const TBINField<FormulaMember>> BINMemberFields();

constexpr uint32_t BINFieldMask(unsigned Width) {
  return static_cast<uint32_t>((uint64_t{1} << Width) - 1);
}

// Puts the fields that the image has into a record of zeros. Fields that share a word are
// joined by their bits.
template <class T>
void BINWriteFields(std::span<const TBINField<T>> Fields, const TBINContext& Context, T& Item,
                    uint16_t* Record) {
  for (const TBINField<T>& f : Fields) {
    if (f.Way == TBINWay::Read || f.Way == TBINWay::NotCarried || !BINApplies(f.When, Context))
      continue;
    const unsigned shift = f.Bit % 16u;
    const uint32_t value = f.Get(Context, Item) & BINFieldMask(f.Width);
    const uint64_t bits = uint64_t{value} << shift;
    for (unsigned w = 0; w * 16 < shift + f.Width; ++w) {
      Record[f.Bit / 16 + w] |= static_cast<uint16_t>(bits >> (16 * w));
    }
    if (f.Way == TBINWay::Kept) f.Set(Context, Item, value);
  }
}

// Reads the fields that the image has from a record, in the table's order, and gives the fields
// it does not carry their defaults.
template <class T>
void BINReadFields(std::span<const TBINField<T>> Fields, const TBINContext& Context, T& Item,
                   const uint16_t* Record) {
  for (const TBINField<T>& f : Fields) {
    if (f.Way == TBINWay::Written || !BINApplies(f.When, Context)) continue;
    if (f.Way == TBINWay::NotCarried) {
      f.Set(Context, Item, f.Default);
      continue;
    }
    const unsigned shift = f.Bit % 16u;
    uint64_t bits = 0;
    for (unsigned w = 0; w * 16 < shift + f.Width; ++w) {
      bits |= uint64_t{Record[f.Bit / 16 + w]} << (16 * w);
    }
    f.Set(Context, Item, static_cast<uint32_t>(bits >> shift) & BINFieldMask(f.Width));
  }
}

}  // namespace qor
