/*
 * Defines the tables that bind each field of the BIN image's records to model members, and the
 * test that tells which rows hold for a given image. BINWriteFields and BINReadFields walk a table
 * from top to bottom: a row's condition and way decide whether it takes part, Get supplies its raw
 * bits, and Set takes them back, cut to the row's width. Neither walk tests the function pointers,
 * so Get may be null only in rows the writer skips and Set only in rows the reader skips. Values
 * that belong to the image rather than to a model object come from TBINContext, which the caller
 * fills before the walk. Row order matters on a read wherever a setter uses a member that an
 * earlier row has set.
 */
#include "formats/bin_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <string>
#include <type_traits>

#include "formats/bin_format.h"
#include "foundation/ipv4_network.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

// Several tables hold two rows for the same bits and rely on paired conditions being exact
// opposites, so that one row of the pair applies and the other does not: Generation6 and
// OlderGeneration, FlagBit and TypeByte, Iec103 and NotIec103, KXD and NotKXD, QJN and NotQJN.
// OlderGeneration means any generation other than 6, not just lower ones. Conditions may also
// overlap: product type 3 meets Gps, NotKXD and QJN at once. The return after the switch is
// reached only by a value that is no enumerator.
bool BINApplies(TBINWhen When, const TBINContext& Context) {
  const TBINContext& c = Context;
  switch (When) {
    case TBINWhen::Always:
      return true;
    case TBINWhen::Generation6:
      return c.Generation == 6;
    case TBINWhen::OlderGeneration:
      return c.Generation != 6;
    case TBINWhen::DeviceWords:
      return c.DeviceWords;
    case TBINWhen::AddressWords:
      return c.AddressWords;
    case TBINWhen::Gps:
      return c.ProductType >= 1 && c.ProductType <= 7;
    case TBINWhen::GpsPort:
      return c.GpsPortBits;
    case TBINWhen::FlagBit:
      return c.NoFlagsBit;
    case TBINWhen::TypeByte:
      return !c.NoFlagsBit;
    case TBINWhen::Iec103:
      return c.Iec103;
    case TBINWhen::NotIec103:
      return !c.Iec103;
    case TBINWhen::KXD:
      return c.ProductType == 0;
    case TBINWhen::NotKXD:
      return c.ProductType != 0;
    case TBINWhen::QJN:
      return c.ProductType == 3;
    case TBINWhen::NotQJN:
      return c.ProductType != 3;
  }
  return false;
}

// The tables' own names, apart from the rest of a unity build.
namespace bin_layout {
namespace {

using C = const TBINContext&;
using enum TBINWhen;
using enum TBINWay;

// Yields the parameter type of a setter. The general form has no definition, so a setter that is
// not a one-argument member function returning void stops the build instead of getting a wrong
// cast.
template <class>
struct TArgOf;
// Takes the type apart by matching: for a setter declared void (K::*)(uint8_t), Type is uint8_t.
template <class K, class A>
struct TArgOf<void (K::*)(A)> {
  using Type = A;
};

// clang-format off
// A data member as it is.
template <class T, auto Member>
constexpr TBINField<T> Plain(std::string_view Name, uint16_t Bit, uint8_t Width,
                             TBINWhen When = Always, TBINWay Way = Both) {
  // The member is widened to 32 bits without a range check, and BINWriteFields then keeps the low
  // Width bits. A signed member of -1 in an 8-bit field is therefore written as 0xFF. On a read
  // the setter gets 255, which becomes -1 again in an int8_t member but stays 255 in a wider one,
  // so the member's type and the width have to be chosen together.
  return {Name, Bit, Width, When, Way,
          [](C, T& I) { return static_cast<uint32_t>(I.*Member); },
          [](C, T& I, uint32_t V) {
            // The expression I.*Member has a reference type under decltype. Without remove_cvref_t
            // the cast would be to a reference and would not compile for a member of another type.
            I.*Member = static_cast<std::remove_cvref_t<decltype(I.*Member)>>(V);
          }};
}
// A data member of one bit that any nonzero value sets.
template <class T, auto Member>
constexpr TBINField<T> FlagMember(std::string_view Name, uint16_t Bit, TBINWhen When = Always) {
  // Differs from Plain with a width of 1, which would keep just the lowest bit: a member holding 2
  // would be written as 0 there and is written as 1 here. A read stores 0 or 1, so the original
  // nonzero value does not come back.
  return {Name, Bit, 1, When, Both,
          [](C, T& I) { return static_cast<uint32_t>(I.*Member != 0 ? 1 : 0); },
          [](C, T& I, uint32_t V) {
            I.*Member = static_cast<std::remove_cvref_t<decltype(I.*Member)>>(V);
          }};
}
// Through a getter and a setter.
template <class T, auto Getter, auto Setter>
constexpr TBINField<T> Via(std::string_view Name, uint16_t Bit, uint8_t Width,
                           TBINWhen When = Always, TBINWay Way = Both) {
  // Casting to the setter's own parameter type lets one template serve integer, bool and enum
  // setters without implicit narrowing. The value has already been cut to Width bits when it gets
  // here, so the cast loses something only if the parameter is narrower than the field.
  return {Name, Bit, Width, When, Way,
          [](C, T& I) { return static_cast<uint32_t>((I.*Getter)()); },
          [](C, T& I, uint32_t V) {
            (I.*Setter)(static_cast<typename TArgOf<decltype(Setter)>::Type>(V));
          }};
}
// A switch of one bit through a getter and a setter: any nonzero value is written as 1.
template <class T, auto Getter, auto Setter>
constexpr TBINField<T> Flag(std::string_view Name, uint16_t Bit, TBINWhen When = Always) {
  // The comparison with 0 comes before the walk's mask. A getter that returns 4 gives 1, where Via
  // with a width of 1 would give 0.
  return {Name, Bit, 1, When, Both,
          [](C, T& I) { return static_cast<uint32_t>((I.*Getter)() != 0 ? 1 : 0); },
          [](C, T& I, uint32_t V) {
            (I.*Setter)(static_cast<typename TArgOf<decltype(Setter)>::Type>(V));
          }};
}
// A single-precision float in two words.
template <class T, auto Getter, auto Setter>
constexpr TBINField<T> Float(std::string_view Name, uint16_t Bit) {
  // The getter's result is made a float first, because bit_cast needs source and target of the
  // same size and a double would not fit. The walk puts the low 16 bits in the earlier word: 1.0
  // is 0x3F800000, so the word at Bit holds 0x0000 and the next one 0x3F80.
  return {Name, Bit, 32, Always, Both,
          [](C, T& I) { return std::bit_cast<uint32_t>(static_cast<float>((I.*Getter)())); },
          [](C, T& I, uint32_t V) { (I.*Setter)(std::bit_cast<float>(V)); }};
}

// An IPv4 address in two words, the high half first.
uint32_t WordsOfAddress(const std::string& Text) {
  // The walk stores the low half of a 32-bit value in the earlier word, so the halves are swapped
  // here to get the high one first in the image. For 0x0A0B0C0D the result is 0x0C0D0A0B, which
  // lands as the words 0x0A0B and 0x0C0D.
  const uint32_t address = TryStrToIPv4(Text);
  return (address >> 16) | ((address & 0xFFFF) << 16);
}
std::string TextOfAddressWords(uint32_t Words) {
  // Undoes the swap of WordsOfAddress: the reader joins the earlier word into the low 16 bits, so
  // that is where the address's high half is found. From 0x0C0D0A0B come the octets 10, 11, 12 and
  // 13. Zero gives four zero octets, not an empty text.
  const uint32_t high = Words & 0xFFFF;
  const uint32_t low = Words >> 16;
  return fmt::format("{}.{}.{}.{}", high >> 8, high & 0xFF, low >> 8, low & 0xFF);
}

using G = TGeneralConf;

// A named function template, like its setter, so that a header row can take either of them by
// itself as a plain function pointer.
template <int Index>
uint32_t ExtraWord(C, G& I) {
  return I.ImageHeaderExtraWords[Index];
}
// Also used alone by the Kept rows for the port, object and member counts. Those compute the word
// from the context when writing, and the walk then calls this setter, so the array holds the same
// word after a write as after a read of that image.
template <int Index>
void SetExtraWord(C, G& I, uint32_t V) {
  // No bits are lost, since the rows that use this setter are 16 bits wide.
  I.ImageHeaderExtraWords[Index] = static_cast<uint16_t>(V);
}
template <int Index>
TBINField<G> Extra(std::string_view Name, uint16_t Bit, TBINWhen When, TBINWay Way) {
  return {Name, Bit, 16, When, Way, ExtraWord<Index>, SetExtraWord<Index>};
}
// Group counts from 0 while the row names count from 1: group 2 is the row called mask 3. The
// groups are not side by side in the header either, with group 2 in word 1 and groups 0 and 1 in
// words 27 and 28.
template <int Group>
TBINField<G> MirrorMask(std::string_view Name, uint16_t Bit) {
  return {Name, Bit, 16, Always, Both,
          [](C, G& I) { return I.GetPortMirrMask(Group) & 0xFFFF; },
          [](C, G& I, uint32_t V) { I.SetPortMirrMask(Group, V); }};
}
// clang-format on

// clang-format off
const TBINField<G> kHeader[] = {
    {"image size in words", BINWordBit(0), 16, Always, Both,
     [](C X, G&) { return static_cast<uint32_t>(X.Words); },
     [](C, G& I, uint32_t V) { I.ImageHeaderWords[cBINSizeWord] = static_cast<uint16_t>(V); }},
    MirrorMask<2>("port mirroring mask 3", BINWordBit(1)),
    Plain<G, &G::AnalogGroup1>("AnalogGroup1", BINWordBit(2), 16),
    Plain<G, &G::AnalogGroup2>("AnalogGroup2", BINWordBit(3), 16),
    Plain<G, &G::AnalogGroup3>("AnalogGroup3", BINWordBit(4), 16),
    {"default gateway", BINWordBit(5), 32, Generation6, Both,
     [](C, G& I) { return WordsOfAddress(I.GetGatewayAddress()); },
     [](C, G& I, uint32_t V) { I.SetGatewayAddress(TextOfAddressWords(V)); }},
    {"setup version", BINWordBit(7), 16, Always, Both,
     [](C X, G&) { return static_cast<uint32_t>(X.SetupVersion); },
     [](C, G& I, uint32_t V) {
       // Both version members take the image's value on a read. ApplySections later tests
       // GetSetupVer to decide whether the port addresses are reset, so this row has to be read
       // before the sections are applied. When writing, the word comes from the context and not
       // from these members.
       I.SetSetupVer(static_cast<uint16_t>(V));
       I.SetLoadedSetupVer(static_cast<uint16_t>(V));
     }},
    {"highest supported setup version", BINWordBit(8), 8, DeviceWords, Both,
     [](C, G& I) { return uint32_t{I.ImageHeaderBytes[cBINMaxSetupByte]}; },
     [](C, G& I, uint32_t V) { I.ImageHeaderBytes[cBINMaxSetupByte] = static_cast<uint8_t>(V); }},
    {"lowest supported setup version", BINWordBit(8, 8), 8, DeviceWords, Both,
     [](C, G& I) { return uint32_t{I.ImageHeaderBytes[cBINMinSetupByte]}; },
     [](C, G& I, uint32_t V) { I.ImageHeaderBytes[cBINMinSetupByte] = static_cast<uint8_t>(V); }},
    {"firmware version", BINWordBit(9), 16, DeviceWords, Both,
     [](C X, G&) { return uint32_t{X.Firmware}; },
     [](C, G& I, uint32_t V) { I.SetFirmwareVersion(static_cast<uint16_t>(V)); }},
    Extra<cBINProtocolMaskUpWord>("upward protocol mask", BINWordBit(10), DeviceWords, Both),
    Extra<cBINProtocolMaskDownWord>("downward protocol mask", BINWordBit(11), DeviceWords, Both),
    {"IpAddress", BINWordBit(12), 32, AddressWords, Both,
     [](C, G& I) { return WordsOfAddress(I.IpAddress); },
     [](C, G& I, uint32_t V) { I.IpAddress = TextOfAddressWords(V); }},
    // The address's low word: an image without one has none, and its read says so.
    {"address configured", BINWordBit(13), 16, Always, Read, nullptr,
     [](C, G& I, uint32_t V) { SetBINIpPresent(I, V != 0); }},
    Plain<G, &G::EthernetPort>("EthernetPort", BINWordBit(14), 16, AddressWords),
    {"NetMaskBitCount as host bits", BINWordBit(15), 8, AddressWords, Both,
     [](C, G& I) { return static_cast<uint32_t>(32 - std::min<int>(I.NetMaskBitCount, 32)); },
     [](C, G& I, uint32_t V) { I.NetMaskBitCount = static_cast<uint8_t>(V <= 32 ? 32 - V : 0); }},
    Extra<cBINDigitalDepthWord>("digital event depth", BINWordBit(16), DeviceWords, Both),
    Extra<cBINAnalogDepthWord>("analog event depth", BINWordBit(17), DeviceWords, Both),
    Extra<cBINCounterDepthWord>("counter event depth", BINWordBit(18), DeviceWords, Both),
    {"QJ modules and block flag", BINWordBit(21), 16, Always, Both,
     [](C X, G&) { return X.Counts.QB ? static_cast<uint32_t>((X.Counts.M << 12) | 0x0800) : 0u; },
     [](C, G& I, uint32_t V) { if ((V & 0x0800) != 0) I.QJModuleCount = static_cast<uint8_t>(V >> 12); }},
    {"modem block flag", BINWordBit(22, 0), 1, Always, Written,
     [](C X, G&) { return uint32_t{X.Counts.MB}; }, nullptr},
    Plain<G, &G::DisableKxXmlGeneration>("DisableKxXmlGeneration", BINWordBit(22, 1), 1),
    {"KXP I/O flag", BINWordBit(22, 2), 1, Always, Written,
     [](C X, G&) { return uint32_t{X.Counts.KB}; }, nullptr},
    {"ports (and TCP data records from firmware 1000)", BINWordBit(23), 16, Always, Kept,
     [](C X, G&) {
       // With NF1000 set the word is split, the port count in the high byte and the TCP record
       // count in the low one: 8 ports and 3 TCP records give 0x0803. Without it the whole word is
       // the port count, so 8 ports give 0x0008. Whoever takes the kept word apart must know which
       // form applies.
       return X.Counts.NF1000 ? static_cast<uint32_t>(((X.Counts.NP & 0xFF) << 8) | (X.Counts.T & 0xFF))
                              : static_cast<uint32_t>(X.Counts.NP);
     },
     SetExtraWord<cBINPortCountWord>},
    {"device records", BINWordBit(24), 16, Always, Kept,
     [](C X, G&) { return static_cast<uint32_t>(X.Counts.ND + X.Counts.QD + 1); },
     [](C, G& I, uint32_t V) { I.SpareWord = (I.SpareWord & ~0xFFFFu) | V; }},
    {"object records", BINWordBit(25), 16, Always, Kept,
     [](C X, G&) {
       // Counts whatever takes up an object record, not just the objects of the listed devices.
       // With NO 100, QO 0, NF 5 and KB set, the word is 105 plus cBINKXPObjects. A new kind of
       // object record has to be added to this sum too.
       const TBINImageLayout& n = X.Counts;
       return static_cast<uint32_t>(n.NO + n.QO + n.NF + (n.KB ? cBINKXPObjects : 0));
     },
     SetExtraWord<cBINObjectCountWord>},
    {"formula members", BINWordBit(26), 16, Always, Kept,
     [](C X, G&) { return static_cast<uint32_t>(X.Counts.NM); }, SetExtraWord<cBINMemberCountWord>},
    MirrorMask<0>("port mirroring mask 1", BINWordBit(27)),
    MirrorMask<1>("port mirroring mask 2", BINWordBit(28)),
    Plain<G, &G::DevInitTimeout>("DevInitTimeout", BINWordBit(29), 16),
    Plain<G, &G::TimeZoneCorr>("TimeZoneCorr", BINWordBit(30), 8),
    FlagMember<G, &G::DaySavNotInUse>("DaySavNotInUse", BINWordBit(30, 8)),
    Plain<G, &G::EnableGPS>("EnableGPS", BINWordBit(30, 9), 1, Gps),
    {"GPS port", BINWordBit(30, 10), 2, GpsPort, Both,
     [](C, G& I) { return uint32_t{I.GetGPSPort()}; },
     [](C, G& I, uint32_t V) { I.SetGPSPort(static_cast<uint8_t>(V)); }},
    // The device's first error code: a written image has none.
    {"first error code", BINWordBit(31), 16, Always, Both, [](C, G&) { return 0u; },
     [](C, G& I, uint32_t V) { I.ImageHeaderWords[cBINFirstErrorWord] = static_cast<uint16_t>(V); }},
};

// Word 10 has two layouts. Generation 6 packs single bits and a 3-bit TimeSettings, while older
// generations give AllowRouting and SupressEcho a byte each: with both at 1 the word is 0x0003 in
// the first and 0x0101 in the second. ReplaceEventhrs and TimeSettings have no row for older
// generations, so reading such an image leaves those members alone. The port index is written from
// the context, and a reader goes by the record's position instead. The comment is cleared here and
// filled later by ReadTextLines, so it stays empty if the text lines run out.
const TBINField<Port> kPort[] = {
    Plain<Port, &Port::BaudRate>("BaudRate", BINWordBit(0), 8),
    Plain<Port, &Port::Parity>("Parity", BINWordBit(1), 8),
    Plain<Port, &Port::StopBit>("StopBit", BINWordBit(1, 8), 8),
    Via<Port, &Port::GetCommunicationMode, &Port::SetCommunicationMode>("CommunicationMode", BINWordBit(2), 8),
    Plain<Port, &Port::PortLinkAddress>("PortLinkAddress", BINWordBit(3), 16),
    Plain<Port, &Port::IECPortASDUAddress>("IECPortASDUAddress", BINWordBit(4), 16),
    Plain<Port, &Port::PollingAnsweringDelay>("PollingAnsweringDelay", BINWordBit(5), 16),
    Plain<Port, &Port::IECObjectLength>("IECObjectLength", BINWordBit(6), 8),
    Plain<Port, &Port::LengthOfASDUAddress>("LengthOfASDUAddress", BINWordBit(7), 8),
    Via<Port, &Port::GetProtocol, &Port::SetProtocol>("Protocol", BINWordBit(8), 8),
    {"port index", BINWordBit(9), 16, Always, Written,
     [](C X, Port&) { return static_cast<uint32_t>(X.Index); }, nullptr},
    Plain<Port, &Port::AllowRouting>("AllowRouting", BINWordBit(10, 0), 1, Generation6),
    Plain<Port, &Port::SupressEcho>("SupressEcho", BINWordBit(10, 1), 1, Generation6),
    Plain<Port, &Port::ReplaceEventhrs>("ReplaceEventhrs", BINWordBit(10, 3), 1, Generation6),
    Via<Port, &Port::GetTimeSettings, &Port::SetTimeSettings>("TimeSettings", BINWordBit(10, 5), 3, Generation6),
    Plain<Port, &Port::AllowRouting>("AllowRouting", BINWordBit(10), 8, OlderGeneration),
    Plain<Port, &Port::SupressEcho>("SupressEcho", BINWordBit(10, 8), 8, OlderGeneration),
    Plain<Port, &Port::DataBits>("DataBits", BINWordBit(11), 8),
    Via<Port, &Port::GetUpProtocolSubVersion, &Port::SetUpProtocolSubVersion>("UpProtocolSubVersion", BINWordBit(12), 16),
    Plain<Port, &Port::QueryTimeout>("QueryTimeout", BINWordBit(13), 16),
    Plain<Port, &Port::FailedQueryCountfordisablingcontr>("FailedQueryCountfordisablingcontr", BINWordBit(14), 8),
    Plain<Port, &Port::QueryIntervalforRetryBalmode>("QueryIntervalforRetryBalmode", BINWordBit(14, 8), 8),
    {"comment: a line of the text part", 0, 0, Always, NotCarried, nullptr,
     [](C, Port& I, uint32_t) { I.SetComment(""); }},
};

// The object count is written from the model but not read back, as ReadObjects takes its counts
// from the scanned layout. Word 1 holds the link address in its low byte and flags from bit 8 up,
// where bit 11 is used by older generations and bit 12 by generation 6. SignalBlocking starts in
// the middle of a word: its low 8 bits fill the high byte of word 8 and its upper 16 bits fill
// word 9.
const TBINField<Device> kDevice[] = {
    {"objects", BINWordBit(0), 16, Always, Written,
     [](C, Device& I) { return static_cast<uint32_t>(I.GetObjectCount()); }, nullptr},
    {"Linkaddr", BINWordBit(1), 8, Always, Both,
     [](C, Device& I) { return uint32_t{I.GetLinkaddrByte()}; },
     [](C, Device& I, uint32_t V) { I.SetLinkaddr(static_cast<uint16_t>(V)); }},
    Flag<Device, &Device::GetInUse, &Device::SetInUse>("InUse", BINWordBit(1, 8)),
    Flag<Device, &Device::GetMinuteTimeSync, &Device::SetMinuteTimeSync>("MinuteTimeSync", BINWordBit(1, 9)),
    Flag<Device, &Device::GetTimeSyncForward, &Device::SetTimeSyncForward>("TimeSyncForward", BINWordBit(1, 10)),
    FlagMember<Device, &Device::ReplaceEventhrs>("ReplaceEventhrs", BINWordBit(1, 11), OlderGeneration),
    FlagMember<Device, &Device::Takeover>("Takeover", BINWordBit(1, 12), Generation6),
    {"timeSyncInterval: 60 with minute sync alone, else 30", 0, 0, Always, NotCarried, nullptr,
     [](C, Device& I, uint32_t) {
       // Computed from the two sync flags that the rows above have just set. Placed before them,
       // it would use the values the device held before the read.
       I.SetTimeSyncInterval(I.GetTimeSyncForward() ? 30 : (I.GetMinuteTimeSync() ? 60 : 30));
     }},
    Via<Device, &Device::GetASDUaddr, &Device::SetASDUaddr>("ASDUaddr", BINWordBit(2), 16),
    Plain<Device, &Device::ASDUaddrlen>("ASDUaddrlen", BINWordBit(3), 8),
    Plain<Device, &Device::Objectaddrlen>("Objectaddrlen", BINWordBit(4), 8),
    Plain<Device, &Device::PortIndex>("PortIndex", BINWordBit(5), 16),
    Via<Device, &Device::GetProtocolSubVersionFlags, &Device::SetProtocolSubVersionFlags>("ProtocolSubVersionFlags", BINWordBit(6), 16),
    Plain<Device, &Device::SignalBlocking>("SignalBlocking", BINWordBit(8, 8), 24),
    {"comment: a line of the text part", 0, 0, Always, NotCarried, nullptr,
     [](C, Device& I, uint32_t) { I.SetComment(""); }},
};

// A read takes back only the fitted word, which ReadPortsAndDevices turns into a pair of opposite
// ReservedBytes entries per QJ module. The rest is written for the device alone, so after a read
// those members still hold their zeros. The modules' records come right after the ND records of
// the listed devices, and the header's device count is ND + QD + 1.
const TBINField<TBINSpecialDevice> kSpecialDevice[] = {
    Plain<TBINSpecialDevice, &TBINSpecialDevice::Objects>("objects", BINWordBit(0), 16, Always, Written),
    Plain<TBINSpecialDevice, &TBINSpecialDevice::Type>("type", BINWordBit(1), 16, Always, Written),
    Plain<TBINSpecialDevice, &TBINSpecialDevice::Selected>("fitted", BINWordBit(2), 16),
    Plain<TBINSpecialDevice, &TBINSpecialDevice::Kind>("kind", BINWordBit(5), 16, Always, Written),
};

// What an object record shares with the QJ and formula records: the upward address and the
// scaling (from word 4; the formula record has no raw maximum).
#define QOR_BIN_OBJECT_UP(T)                                                                    \
    Via<T, &T::GetAddressUp, &T::SetAddressUp>("AddressUp", BINWordBit(4), 24),                  \
    Via<T, &T::GetDB2FsRaw, &T::SetDB2FsRaw>("DB2Fs", BINWordBit(5, 8), 8),                      \
    Via<T, &T::GetDB1FsRaw, &T::SetDB1FsRaw>("DB1Fs", BINWordBit(6), 16),                        \
    Via<T, &T::GetCritMinFsOnEvNrRaw, &T::SetCritMinFsOnEvNrRaw>("CritMinFsOnEvNr", BINWordBit(7), 8), \
    Via<T, &T::GetCritMaxFsOffEvNrRaw, &T::SetCritMaxFsOffEvNrRaw>("CritMaxFsOffEvNr", BINWordBit(7, 8), 8)
// Begins at word 10 because words 8 and 9 are left to the table that uses the macros: object and
// QJ records put RawMax there, formula records Delay and DenyDO. Neither macro ends in a comma, so
// the table supplies it.
#define QOR_BIN_OBJECT_SCALING(T)                                                               \
    Float<T, &T::GetRawMin, &T::SetRawMin>("RawMin", BINWordBit(10)),                            \
    Float<T, &T::GetScaleMax, &T::SetScaleMax>("ScaleMax", BINWordBit(12)),                      \
    Float<T, &T::GetScaleMin, &T::SetScaleMin>("ScaleMin", BINWordBit(14)),                      \
    Via<T, &T::GetForbPortsCode, &T::SetForbPortsCode>("ForbPortsCode", BINWordBit(16), 16)

using O = Objekt;
// Type has to be read before ObjAddrDown, since for Iec103 the address is built from word 2 plus
// the type times 65536. FnCode 160 and Infonr 16 make word 2 equal to 4256, and with type 1 the
// address becomes 69792. Otherwise the address takes 24 bits, up to the low byte of word 3, beside
// Index in the high byte. Index is stored one less than the member: 1 is written as 0. NoFlags
// shares the type's byte only under FlagBit, and under TypeByte a read sets it to 0. The reserved
// flag is written as it is, but a read resets it to 0.
const TBINField<O> kObject[] = {
    Via<O, &O::GetType, &O::SetTypeRaw>("Type", BINWordBit(0), 7, FlagBit),
    Via<O, &O::GetNoFlags, &O::SetNoFlags>("NoFlags", BINWordBit(0, 7), 1, FlagBit),
    Via<O, &O::GetType, &O::SetTypeRaw>("Type", BINWordBit(0), 8, TypeByte),
    {"NoFlags", 0, 0, TypeByte, NotCarried, nullptr, [](C, O& I, uint32_t V) { I.SetNoFlags(V); }, 0},
    Flag<O, &O::GetInvert, &O::SetInvert>("Invert", BINWordBit(0, 8)),
    Flag<O, &O::GetForbidCalling, &O::SetForbidCalling>("ForbidCalling", BINWordBit(0, 9)),
    Via<O, &O::GetAnalogGroup, &O::SetAnalogGroup>("AnalogGroup", BINWordBit(0, 10), 2),
    Via<O, &O::GetReservedFlag, &O::SetReservedFlag>("reserved flag", BINWordBit(0, 15), 1, Always, Written),
    {"reserved flag", 0, 0, Always, NotCarried, nullptr, [](C, O& I, uint32_t V) { I.SetReservedFlag(V); }, 0},
    Via<O, &O::GetSubTypeUp, &O::SetSubTypeUp>("SubTypeUp", BINWordBit(1), 8),
    Via<O, &O::GetSubTypeDown, &O::SetSubTypeDown>("SubTypeDown", BINWordBit(1, 8), 8),
    Via<O, &O::GetFnCode, &O::SetFnCode>("FnCode", BINWordBit(2), 8, Iec103),
    Via<O, &O::GetInfonr, &O::SetInfonr>("Infonr", BINWordBit(2, 8), 8, Iec103),
    {"ObjAddrDown: the function code and information number word, above the type", BINWordBit(2), 16, Iec103, Read, nullptr,
     [](C, O& I, uint32_t V) { I.SetObjAddrDown(V + I.GetType() * 65536LL); }},
    {"FnCode", 0, 0, NotIec103, NotCarried, nullptr, [](C, O& I, uint32_t V) { I.SetFnCode(V); }, 0},
    {"Infonr", 0, 0, NotIec103, NotCarried, nullptr, [](C, O& I, uint32_t V) { I.SetInfonr(V); }, 0},
    Via<O, &O::GetObjAddrDown, &O::SetObjAddrDown>("ObjAddrDown", BINWordBit(2), 24, NotIec103),
    {"Index", BINWordBit(3, 8), 8, Always, Both,
     [](C, O& I) { return I.GetIndexField() - 1u; },
     [](C, O& I, uint32_t V) { I.SetIndexField(V + 1); }},
    QOR_BIN_OBJECT_UP(O),
    Float<O, &O::GetRawMax, &O::SetRawMax>("RawMax", BINWordBit(8)),
    QOR_BIN_OBJECT_SCALING(O),
    Via<O, &O::GetChNr, &O::SetChNr>("ChNr", BINWordBit(17), 16),
    {"comment: a line of the text part", 0, 0, Always, NotCarried, nullptr,
     [](C, O& I, uint32_t) { I.SetComment(""); }},
};

// The KXP line's on-board I/O: the device's copy; a read takes them from the text part's CSV
// section.
const TBINField<O> kKXPObject[] = {
    Via<O, &O::GetType, &O::SetTypeRaw>("Type", BINWordBit(0), 7, Always, Written),
    {"SubType", BINWordBit(1), 16, Always, Written,
     [](C, O& I) { return static_cast<uint32_t>(I.GetSubType()); }, nullptr},
    Via<O, &O::GetObjAddrDown, &O::SetObjAddrDown>("ObjAddrDown", BINWordBit(2), 24, Always, Written),
    Via<O, &O::GetAddressUp, &O::SetAddressUp>("AddressUp", BINWordBit(4), 24, Always, Written),
    Via<O, &O::GetForbPortsCode, &O::SetForbPortsCode>("ForbPortsCode", BINWordBit(16), 16, Always, Written),
};

// Unlike an object record, the type fills its byte whatever the firmware, the reserved flag
// survives a read, and the down address takes all 32 bits of words 2 and 3, leaving no place for
// Index. For a QJN the address is written, but a read ignores those words and uses QJNAddress from
// the context. ReadQJObjects sets it before each record: object 17 of a module gets 17 % 16 + 1 =
// 2.
const TBINField<O> kQJObject[] = {
    Via<O, &O::GetType, &O::SetTypeRaw>("Type", BINWordBit(0), 8),
    Flag<O, &O::GetInvert, &O::SetInvert>("Invert", BINWordBit(0, 8)),
    Flag<O, &O::GetForbidCalling, &O::SetForbidCalling>("ForbidCalling", BINWordBit(0, 9)),
    Via<O, &O::GetReservedFlag, &O::SetReservedFlag>("reserved flag", BINWordBit(0, 15), 1),
    Via<O, &O::GetSubTypeUp, &O::SetSubTypeUp>("SubTypeUp", BINWordBit(1), 8),
    Via<O, &O::GetSubTypeDown, &O::SetSubTypeDown>("SubTypeDown", BINWordBit(1, 8), 8),
    Via<O, &O::GetObjAddrDown, &O::SetObjAddrDown>("ObjAddrDown", BINWordBit(2), 32, NotQJN),
    Via<O, &O::GetObjAddrDown, &O::SetObjAddrDown>("ObjAddrDown", BINWordBit(2), 32, QJN, Written),
    {"ObjAddrDown: fixed by the QJN's device", 0, 0, QJN, NotCarried, nullptr,
     [](C X, O& I, uint32_t) { I.SetObjAddrDown(X.QJNAddress); }},
    QOR_BIN_OBJECT_UP(O),
    Float<O, &O::GetRawMax, &O::SetRawMax>("RawMax", BINWordBit(8)),
    QOR_BIN_OBJECT_SCALING(O),
};

using F = ObjektFrm;
// Word 1 depends on the product type. For type 0 its low byte is SubTypeUp. For the others it
// holds SubType in bits 0 to 2, DelayInMinutes in bit 3 and EnableFirstControl in bit 4, so
// subtype 5 with both switches on gives 5 + 8 + 16 = 29. DenyDO takes the high byte of word 8 and
// all of word 9. The formula's text is not in the record: ReadTextLines sets it from the text
// part.
const TBINField<F> kFormula[] = {
    Via<F, &F::GetType, &F::SetTypeRaw>("Type", BINWordBit(0), 7),
    Flag<F, &F::GetInvert, &F::SetInvert>("Invert", BINWordBit(0, 8)),
    Flag<F, &F::GetForbidCalling, &F::SetForbidCalling>("ForbidCalling", BINWordBit(0, 9)),
    Via<F, &F::GetBlinkLED, &F::SetBlinkLED>("BlinkLED", BINWordBit(0, 12), 1),
    Via<F, &F::GetExecutionCount, &F::SetExecutionCount>("ExecutionCount", BINWordBit(0, 13), 2),
    Via<F, &F::GetSubTypeUp, &F::SetSubTypeUp>("SubTypeUp", BINWordBit(1), 8, KXD),
    Via<F, &F::GetSubType, &F::SetSubType>("SubType", BINWordBit(1), 3, NotKXD),
    {"DelayInMinutes", BINWordBit(1, 3), 1, NotKXD, Both,
     [](C, F& I) { return uint32_t{I.IsDelayInMinutes()}; },
     [](C, F& I, uint32_t V) { I.SetDelayInMinutes(V); }},
    Via<F, &F::GetEnableFirstControl, &F::SetEnableFirstControl>("EnableFirstControl", BINWordBit(1, 4), 1, NotKXD),
    Via<F, &F::GetDOaddr, &F::SetDOaddr>("DOaddr", BINWordBit(2), 32),
    QOR_BIN_OBJECT_UP(F),
    Via<F, &F::GetDelay, &F::SetDelay>("Delay", BINWordBit(8), 8),
    Via<F, &F::GetDenyDO, &F::SetDenyDO>("DenyDO", BINWordBit(8, 8), 24),
    QOR_BIN_OBJECT_SCALING(F),
    Via<F, &F::GetModule, &F::SetModule>("Module", BINWordBit(17), 8),
    Via<F, &F::GetLEDno, &F::SetLEDno>("LEDno", BINWordBit(17, 8), 8),
    {"comment: a line of the text part", 0, 0, Always, NotCarried, nullptr,
     [](C, F& I, uint32_t) { I.SetComment(""); }},
};

#undef QOR_BIN_OBJECT_UP
#undef QOR_BIN_OBJECT_SCALING

using M = FormulaMember;
// With each row marked Written, a read walk over this table would change nothing, and the reader
// takes formulas from their text lines instead. The operand is not found in the member itself, so
// the writer has to put it into the context before each record.
const TBINField<M> kMember[] = {
    Plain<M, &M::ObjIndex>("ObjIndex", BINWordBit(0), 16, Always, Written),
    Plain<M, &M::Operation>("Operation", BINWordBit(1), 8, Always, Written),
    Plain<M, &M::Kind>("Kind", BINWordBit(1, 8), 8, Always, Written),
    {"operand: a value, or an object's place among the object records", BINWordBit(2), 32, Always, Written,
     [](C X, M&) { return X.Operand; }, nullptr},
};
// clang-format on

}  // namespace
}  // namespace bin_layout

// AddressWords and GpsPortBits must be in the context before a read walk, as ReadHeader does by
// testing word 13 first. Firmware and NoFlagsBit can be set only afterwards, because the firmware
// version comes from this very table. Extra and MirrorMask are not constexpr, so the table may be
// filled at program start: do not walk it from another static object's initialiser.
std::span<const TBINField<TGeneralConf>> BINHeaderFields() {
  return bin_layout::kHeader;
}
// The span views a table that lives as long as the program, so it may be kept. Generation must be
// set before the walk, in both directions, and Index as well for each port written.
std::span<const TBINField<Port>> BINPortFields() {
  return bin_layout::kPort;
}
// Depends on Generation for two of the flags. The objects of a device are not part of its record
// and need their own walk.
std::span<const TBINField<Device>> BINDeviceFields() {
  return bin_layout::kDevice;
}
// The walk works on a temporary TBINSpecialDevice, not on a model object, so the caller has to
// carry the fitted word to and from the configuration.
std::span<const TBINField<TBINSpecialDevice>> BINSpecialDeviceFields() {
  return bin_layout::kSpecialDevice;
}
// Needs two switches in the context: NoFlagsBit, fixed for the whole image by its firmware, and
// Iec103, which belongs to the device that owns the objects. ReadObjects sets Iec103 anew for each
// device that has objects and clears it at the end.
std::span<const TBINField<Objekt>> BINObjectFields() {
  return bin_layout::kObject;
}
// For writing only: all rows are Written, so a read walk would leave the object as it is.
std::span<const TBINField<Objekt>> BINKXPObjectFields() {
  return bin_layout::kKXPObject;
}
// Set QJNAddress before each record that is read, or for a QJN the object takes over the address
// of the one before it.
std::span<const TBINField<Objekt>> BINQJObjectFields() {
  return bin_layout::kQJObject;
}
// Needs ProductType in the context, since it selects the layout of word 1.
std::span<const TBINField<ObjektFrm>> BINFormulaFields() {
  return bin_layout::kFormula;
}
// For writing only, with Operand set anew for each member.
std::span<const TBINField<FormulaMember>> BINMemberFields() {
  return bin_layout::kMember;
}

}  // namespace qor
