/*
 * Holds one object's editable record: packed type and subtype fields, the texts that show and
 * parse them, its forbidden ports, and its place in the owner's counter of upward addresses. A
 * counted object joins that counter when it gets an owner, and from then on an address change
 * moves it there, which is how a duplicate address is noticed. Many objects can enter or leave the
 * counter in one batch, with marks on the holders that keep an object from being removed twice.
 * The subtype texts depend on the object's type, the device's protocol and the model generation,
 * so the setters read a text under the same conditions as the getters write it. Some getters also
 * change the record, replacing a stored value that the current protocol cannot show.
 */
#include "model/objekt.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "foundation/product_conf.h"
#include "foundation/text_utils.h"
#include "model/setup_owner.h"

namespace qor {

namespace {

// The position in this table is the value stored in FSubTypeDown, so a new format may only be
// added at the end, and the limit of 7 in GetSubTypeDownText has to grow with it.
constexpr std::array<std::string_view, 8> kModbusRegisterFormats = {
    "NR", "FP", "IT", "FP B", "FP BB", "FP L", "FP LB", "UINT16"};
// Indexed by the time tag kind, the top three bits of FSubTypeUp. The leading space is part of
// each text, because SetSubTypeUpText compares everything after the two-letter code.
constexpr std::array<std::string_view, 5> kTimeTagTexts = {" NTime", " STime", " LTime",
                                                           " NTime/STime", " NTime/LTime"};
constexpr std::array<std::string_view, 5> kSubTypeNames = {"Single", "Double", "Normalized",
                                                           "Floating Point", "Step Position"};
// Here the letter itself is stored in FSubTypeDown, not its position, so the order of the letters
// carries no meaning.
constexpr std::string_view kSpaCategories = "IOSVMCFTDCBA";

// The entry of a short table, empty outside it.
template <size_t N>
std::string TableEntry(const std::array<std::string_view, N>& Table, int Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= N) return {};
  return std::string(Table[static_cast<size_t>(Index)]);
}

// A plain substr raises when the start lies past the end; a one-letter cell asked for its text
// from position 2 gives an empty view here instead.
std::string_view From(std::string_view Text, size_t Start) {
  return Start < Text.size() ? Text.substr(Start) : std::string_view{};
}

bool IsIecOrClientProtocol(int Protocol) {
  return IsIec60870Protocol(Protocol) || Protocol == prIec61850Down;
}

bool IsIecOrModbusOrClientProtocol(int Protocol) {
  return IsIecOrClientProtocol(Protocol) || Protocol == prModbusDown;
}

bool HasNoSubtypeProtocol(int Protocol) {
  return Protocol == prEn62056Down || Protocol == prGprsModem || Protocol == prEventGenerator;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TKXObjectAddrUpTypeReg

void TKXObjectAddrUpTypeReg::ReleaseAtEnd() noexcept {
  // A noted holder is freed only after its counter let it go with the others.
  if (FCounter != nullptr && !FPending && !FLeavingTogether) FCounter->Remove(FAddress, HolderId());
  FCounter = nullptr;
}

// The counter knows a holder by the address of its Objekt, which may differ from the address of
// this base part. Add, Move, Remove and Find's check must all use this one pointer, and
// FromCounterHolder turns it back into the object.
const void* TKXObjectAddrUpTypeReg::HolderId() const {
  return static_cast<const Objekt*>(this);
}

// The move needs the old address, so it comes before the assignment. A pending holder is not in
// the counter yet and only changes its own value.
void TKXObjectAddrUpTypeReg::SetAddress(int32_t Address) {
  if (Address == FAddress) return;
  if (FCounter != nullptr && !FPending) FCounter->Move(FAddress, Address, HolderId());
  FAddress = Address;
}

void TKXObjectAddrUpTypeReg::SetCounter(TCountClass* Counter) {
  // The counter is kept only once the holder is in it: should that fail, the holder is in none.
  if (FCounter != nullptr) {
    // FAddress is still the address the holder was entered under, so it names the right entry. A
    // pending holder has no entry to remove.
    if (!FPending) FCounter->Remove(FAddress, HolderId());
    FCounter = nullptr;
    FPending = false;
  }
  if (Counter != nullptr) {
    // Only a holder still at address 0 may wait. Its later address changes then cost the counter
    // nothing, and it is entered once, under the address it ends up with. A holder with another
    // address is added at once even while the counter defers.
    if (Counter->DefersNewHolders() && FAddress == 0) {
      FPending = true;
    } else {
      Counter->Add(FAddress, HolderId());
    }
    FCounter = Counter;
  }
}

// A pending holder has a counter, because SetCounter sets and clears the two together. The flag
// falls only after the entry is made, so a failure leaves the holder pending and not wrongly
// counted.
void TKXObjectAddrUpTypeReg::FinishPending() {
  if (!FPending) return;
  FCounter->AddPassingZero(FAddress, HolderId());
  FPending = false;
}

// Enters a batch of pending objects with one call to the counter. The first pending object decides
// which counter that is, and the pending holders of the same counter are gathered for it.
void Objekt::FinishAddressRegistrations(const std::vector<Objekt*>& Objects) {
  TCountClass* counter = nullptr;
  std::vector<TCountClass::TNewHolder> holders;
  holders.reserve(Objects.size());
  for (const Objekt* object : Objects) {
    const TKXObjectAddrUpTypeReg& holder = object->AddrUp();
    if (!holder.IsPending()) continue;
    if (counter == nullptr) counter = holder.GetCounter();
    if (holder.GetCounter() == counter) holders.push_back(holder.PendingEntry());
  }
  // No pending object was met, so there is nothing to enter.
  if (counter == nullptr) return;
  counter->AddPassingZeroMany(holders);
  for (Objekt* object : Objects) {
    if (object->AddrUp().GetCounter() == counter) object->AddrUp().PendingEntered();
  }
  // Objects of another counter, which a reader does not make, one by one.
  for (Objekt* object : Objects) object->FinishAddressRegistration();
}

void Objekt::TLeaving::Note(Objekt& Object) noexcept {
  TKXObjectAddrUpTypeReg& holder = Object.AddrUp();
  // A borrowed object may stand in the list twice: it is noted once.
  if (FOneByOne || holder.GetCounter() == nullptr || holder.IsPending() ||
      holder.IsLeavingTogether()) {
    return;
  }
  if (FCounter == nullptr) {
    FCounter = holder.GetCounter();
    // Few of them leave faster one by one than by a walk over the whole counter.
    FOneByOne = FExpected * 16 < FCounter->LeaveManyWalk();
    // FExpected is an upper guess made before any object was seen. With 10 expected and a walk of
    // 1000, 160 is less than 1000 and they leave singly; with 63 expected, 1008 is enough to try
    // it together.
    if (!FOneByOne) {
      try {
        FValues = FCounter->PrepareLeaving(FExpected);
      } catch (const std::bad_alloc&) {
        // The prepared values only serve the common walk. Without memory for them the objects can
        // still leave singly, so the failure is not passed on.
        FOneByOne = true;
      }
    }
    if (FOneByOne) return;
  }
  // Objects of another counter, which a configuration does not mix, leave one by one.
  if (holder.GetCounter() != FCounter) return;
  holder.NoteLeavingTogether();
  FValues.Note(holder.GetAddress());
  // An object that stands in the list twice counts once, so FNoted stays below the list's size and
  // Leave does not take its early return.
  ++FNoted;
}

void Objekt::TLeaving::Leave(const std::vector<TBaseType*>& Objects, bool Freed) {
  auto holderOf = [](TBaseType* Object) -> TKXObjectAddrUpTypeReg& {
    return static_cast<Objekt*>(Object)->AddrUp();
  };
  // The choice is made again with the real number. If 500 were expected but only 20 noted, a walk
  // of 1000 no longer pays, as 320 is below it. The test for zero comes first because FCounter may
  // still be null when nothing was noted.
  bool together = FNoted > 0 && FNoted * 16 >= FCounter->LeaveManyWalk();
  if (together) {
    try {
      // The walk meets holders only as the pointers given by HolderId. The first function reads
      // each one's mark, so holders that share an address with a leaving one but are not marked
      // can be told apart.
      FCounter->LeaveMany(
          FValues,
          [](const void* Holder) {
            return FromCounterHolder(Holder)->AddrUp().IsLeavingTogether();
          },
          [](const void* Holder) { FromCounterHolder(Holder)->AddrUp().FetchLeavingNote(); });
    } catch (const std::bad_alloc&) {
      together = false;
    }
  }
  if (!together) {
    // Nothing has left: every note is taken back before the first of them leaves on its own, so
    // that none is freed as if its counter had let it go.
    if (FNoted > 0) {
      for (TBaseType* object : Objects) holderOf(object).KeptTogether();
    }
    // An object listed twice does no harm: its first Leave clears the counter pointer, and the
    // second finds nothing to leave.
    for (TBaseType* object : Objects) holderOf(object).Leave();
    return;
  }
  // A visit to each object only when some were not noted, or outlive the deletion.
  if (FNoted == Objects.size() && Freed) return;
  // The noted ones that outlive the deletion are let go first: a Leave of another below may
  // raise, and none of them may keep its note once the counter let it go.
  if (!Freed) {
    for (TBaseType* object : Objects) {
      TKXObjectAddrUpTypeReg& holder = holderOf(object);
      if (holder.IsLeavingTogether()) holder.LeftTogether();
    }
  }
  // The unmarked objects still have to leave by themselves. When the objects are about to be
  // freed, the marked ones keep their mark, and it stops ReleaseAtEnd from removing them a second
  // time.
  for (TBaseType* object : Objects) {
    TKXObjectAddrUpTypeReg& holder = holderOf(object);
    if (!holder.IsLeavingTogether()) holder.Leave();
  }
}

// Every entry must really be an Objekt, as the cast is not checked. All are noted before any
// leaves, because the choice between the common walk and single leaving depends on their number.
// Freed tells that the caller deletes the objects afterwards; pass false for objects that live on.
void Objekt::LeaveAddressCounters(const std::vector<TBaseType*>& Objects, bool Freed) {
  TLeaving leaving(Objects.size());
  for (TBaseType* object : Objects) leaving.Note(*static_cast<Objekt*>(object));
  leaving.Leave(Objects, Freed);
}

// Leaves the holder usable, in no counter and at address 0, where ReleaseAtEnd only prepares for
// destruction. The fields are cleared after the counter's call, which still needs the old address.
void TKXObjectAddrUpTypeReg::Leave() {
  if (FCounter != nullptr && !FPending) FCounter->Leave(FAddress, HolderId());
  FCounter = nullptr;
  FPending = false;
  FAddress = 0;
}

const TIntPair* TKXObjectAddrUpTypeReg::GetEntry() const {
  if (FCounter == nullptr || FPending) return nullptr;
  const TIntPair* entry = FCounter->Find(FAddress);
  // An entry found under this address may belong to other holders alone, so it counts as this
  // object's entry only if the object is among its holders.
  if (entry == nullptr || !entry->GetHolders().Contains(HolderId())) return nullptr;
  return entry;
}

// ---------------------------------------------------------------------------------------------
// Objekt: life cycle

// ---------------------------------------------------------------------------------------------
// TObjektRareTexts

TObjektRareTexts::TObjektRareTexts(const TObjektRareTexts& Other)
    : FTexts(Other.FTexts != nullptr ? std::make_unique<TTexts>(*Other.FTexts) : nullptr) {}

// Reuses the existing texts and their buffers where both sides have some. Assigning an object
// without texts drops the own ones, so that absence is copied too.
TObjektRareTexts& TObjektRareTexts::operator=(const TObjektRareTexts& Other) {
  if (Other.FTexts == nullptr) {
    FTexts.reset();
  } else if (FTexts == nullptr) {
    FTexts = std::make_unique<TTexts>(*Other.FTexts);
  } else if (this != &Other) {
    *FTexts = *Other.FTexts;
  }
  return *this;
}

// The empty string is static because a reference is returned. A reference to a real text ends its
// life when a later Set leaves both texts empty and frees them.
const std::string& TObjektRareTexts::GetRef() const {
  static const std::string none;
  return FTexts != nullptr ? FTexts->Ref : none;
}

const std::string& TObjektRareTexts::GetProfile() const {
  static const std::string none;
  return FTexts != nullptr ? FTexts->Profile : none;
}

void TObjektRareTexts::SetRef(std::string_view Ref) {
  Set(&TTexts::Ref, Ref);
}

void TObjektRareTexts::SetProfile(std::string_view Profile) {
  Set(&TTexts::Profile, Profile);
}

// Text selects which of the two strings is written. The pair exists only while at least one of
// them is non-empty: writing an empty text into no pair allocates nothing, and clearing the last
// non-empty one frees the pair.
void TObjektRareTexts::Set(std::string TTexts::*Text, std::string_view Value) {
  if (FTexts == nullptr) {
    if (Value.empty()) return;
    FTexts = std::make_unique<TTexts>();
  }
  (*FTexts).*Text = Value;
  if (FTexts->Ref.empty() && FTexts->Profile.empty()) FTexts.reset();
}

// ---------------------------------------------------------------------------------------------
// Objekt

Objekt::Objekt() = default;

Objekt::~Objekt() {
  // This has to happen here and not in the base part's destructor, because HolderId casts to
  // Objekt, which is valid only while the Objekt itself still exists.
  AddrUp().ReleaseAtEnd();
}

std::unique_ptr<Objekt> Objekt::Create(const Objekt* Source, bool Counted) {
  std::unique_ptr<Objekt> object(new Objekt());
  // A new record holds the defaults, in no counter at address 0, which is what initDef would
  // copy over it once more before each of a file's objects is copied from its template.
  object->FCounted = Counted;
  // FCounted must be set by now: the new object has no owner, so CopyObj gives it the source's,
  // and SetOwner reads FCounted to decide whether the object joins that owner's counter.
  if (Source != nullptr) object->CopyObj(*Source);
  return object;
}

void Objekt::Init(const Objekt* Source, bool Counted) {
  initDef(Counted);
  if (Source != nullptr) CopyObj(*Source);
}

void Objekt::SetOwner(TKXSetupOwner* Value) {
  // An object that stopped being counted still leaves the counter it was in.
  TCountClass* counter = (FCounted && Value != nullptr) ? &Value->AddressCounter() : nullptr;
  // With the same counter nothing is done, as SetCounter would take the holder out and enter it
  // again.
  if (counter != AddrUp().GetCounter()) AddrUp().SetCounter(counter);
  TBaseObject::SetOwner(Value);
}

void Objekt::initDef(bool Counted) {
  FCounted = Counted;
  // Dropping the owner takes the object out of its counter, so setting the address to 0 at the end
  // no longer touches any entry.
  SetOwner(nullptr);
  FDevice = nullptr;
  FModelGeneration = 5;
  // Copied from one set of defaults: the texts keep their buffers, as a file's objects are made
  // by the hundred thousand.
  static const TObjektData defaults;
  static_cast<TObjektData&>(*this) = defaults;
  FForbPorts.reset();
  SetAddressUp(0);
}

void Objekt::CopyObj(const Objekt& Source) {
  // An object that already has an owner keeps it, so copying between two setups does not move the
  // target to the source's setup.
  if (Owner == nullptr) SetOwner(Source.GetOwner());
  static_cast<TObjektData&>(*this) = Source;
  // The address goes through the setter, so that the counter follows it; it comes after the owner,
  // whose counter is the one to be updated.
  SetAddressUp(Source.GetAddressUp());
  // The canonical range text: the port set's own GetText has "None" and comma forms.
  if (Source.FForbPorts != nullptr) {
    EditForbPorts().SetRangeText(Source.FForbPorts->GetRangeText());
  } else {
    FForbPorts.reset();
  }
}

// ---------------------------------------------------------------------------------------------
// Objekt: values

float Objekt::ToFloatField(double Value) {
  // Converting a double beyond the range of float is undefined in C++, so 1e39 becomes FLT_MAX.
  // Infinities are limited the same way, while a NaN fails both comparisons and stays a NaN.
  if (Value > FLT_MAX) return FLT_MAX;
  if (Value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(Value);
}

// Only a real change of type resets the two DB fields; setting the same type again keeps the
// values already entered. Code that loads a record must therefore set the type before these
// fields.
void Objekt::SetType(int64_t Type) {
  uint8_t type = ClampToField<uint8_t>(Type);
  if (type == FType) return;
  FType = type;
  if (type == kTypeCN) {
    FDB1Fs = 0;
    FDB2Fs = 0;
  } else {
    SetDB1Fs(2.0);
    SetDB2Fs(2.0);
  }
}

std::string Objekt::GetTypeText() const {
  // The top bit is masked out, so a type with that bit set shows the same text as without it.
  switch (FType & 0x7F) {
    case kTypeDI:
      return "DI";
    case kTypeAI:
      return "AI";
    case kTypeCN:
      return "CN";
    case kTypeDO:
      return "DO";
    case kTypeAO:
      return "AO";
    default:
      return "-";
  }
}

void Objekt::SetTypeText(std::string_view Text) {
  std::string_view text = Trim(Text);
  static constexpr std::pair<std::string_view, uint8_t> kNames[] = {
      {"DI", kTypeDI}, {"AI", kTypeAI}, {"CN", kTypeCN}, {"DO", kTypeDO}, {"AO", kTypeAO}};
  // An unknown text matches no name and leaves the type, and with it the DB fields, as they were.
  for (const auto& [name, type] : kNames) {
    if (SameText(text, name)) {
      SetType(type);
      return;
    }
  }
}

void Objekt::SetSubType(int64_t SubType) {
  uint8_t subType = static_cast<uint8_t>(SubType < 0 ? 0 : (SubType > 7 ? 7 : SubType));
  // The subtype occupies the low three bits and the others are kept. With 0x41 stored, a subtype
  // of 9 is limited to 7 and gives 0x47.
  FSubTypeUp = static_cast<uint8_t>((FSubTypeUp & ~0x07) | subType);
}

void Objekt::SetTimeTagKind(int64_t Kind) {
  uint8_t kind = static_cast<uint8_t>(Kind < 0 ? 0 : (Kind > 7 ? 7 : Kind));
  // The kind occupies the top three bits. With 0x01 stored, kind 2 gives 0x41, and the subtype
  // below is untouched.
  FSubTypeUp = static_cast<uint8_t>((FSubTypeUp & 0x1F) | (kind << 5));
}

bool Objekt::HasDuplicateAddressUp() const {
  const TIntPair* entry = AddrUp().GetEntry();
  // The object itself is among those counted, so a duplicate starts at two. An object in no
  // counter, or still pending, reports none.
  return entry != nullptr && entry->GetCount() > 1;
}

int Objekt::GetProtocol() const {
  return FDevice != nullptr ? FDevice->GetProtocol() : prNone;
}

// Unlike GetProtocol, an object without a device or with a device that has no port gets
// prIec60870Up here, so the downward subtype texts still have a protocol to follow.
int Objekt::GetDownProtocol() const {
  return (FDevice != nullptr && FDevice->HasPort()) ? FDevice->GetProtocol() : prIec60870Up;
}

int Objekt::GetModelGeneration() {
  // The owner's answer is remembered, so an object that loses its owner goes on with the last
  // generation it saw, until initDef sets it back to 5.
  if (Owner != nullptr) FModelGeneration = ClampToField<uint8_t>(Owner->GetModelGeneration());
  return FModelGeneration;
}

// ---------------------------------------------------------------------------------------------
// Objekt: forbidden ports

const TIntegerRangeForbiddenPorts& Objekt::ForbPorts() const {
  if (FForbPorts != nullptr) return *FForbPorts;
  // The empty set answers for every object that has none. One a thread, because a set's getters
  // fill caches.
  thread_local const TIntegerRangeForbiddenPorts none(1, 256);
  return none;
}

TIntegerRangeForbiddenPorts& Objekt::EditForbPorts() {
  if (FForbPorts == nullptr) FForbPorts = std::make_unique<TIntegerRangeForbiddenPorts>(1, 256);
  return *FForbPorts;
}

template <class F>
void Objekt::EditPorts(F&& Edit) {
  // After an edit no empty set is kept: a set edited down to nothing is freed, and ForbPorts
  // answers with the shared empty one. Edits should go through here to keep memory use and
  // CopyObj's null test right.
  Edit(EditForbPorts());
  if (FForbPorts->IsEmpty()) FForbPorts.reset();
}

uint16_t Objekt::GetForbPortsCode() {
  // The same 16 bits mean different ports in the two forms, so a code has to be read back under
  // the kind of generation it was written for.
  return GetModelGeneration() == 6 ? ForbPorts().GetPackedPorts() : ForbPorts().GetPortMask();
}

void Objekt::SetForbPortsCode(uint16_t Code) {
  if (GetModelGeneration() == 6) {
    EditPorts([Code](TIntegerRangeForbiddenPorts& ports) { ports.SetPackedPorts(Code); });
  } else {
    EditPorts([Code](TIntegerRangeForbiddenPorts& ports) { ports.SetPortMask(Code); });
  }
}

void Objekt::SetForbPortsCodeAs(int Format, uint16_t Code) {
  // Format 8 follows the object's own generation. The other values fix the form regardless of it:
  // 0 is the port mask, the rest are packed ports.
  if (Format == 8) {
    SetForbPortsCode(Code);
  } else if (Format == 0) {
    EditPorts([Code](TIntegerRangeForbiddenPorts& ports) { ports.SetPortMask(Code); });
  } else {
    EditPorts([Code](TIntegerRangeForbiddenPorts& ports) { ports.SetPackedPorts(Code); });
  }
}

std::string Objekt::GetForbPortsText() {
  if (GetModelGeneration() == 5) return ForbPorts().GetBinaryText();
  return ForbPorts().GetText();
}

void Objekt::SetForbPortsBits(std::string_view Bits) {
  EditPorts([Bits](TIntegerRangeForbiddenPorts& ports) { ports.SetBinaryText(Bits); });
}

void Objekt::SetForbPortsText(std::string_view Text) {
  EditPorts([Text](TIntegerRangeForbiddenPorts& ports) { ports.SetText(Text); });
}

void Objekt::SetForbPortsCsvText(std::string_view Text) {
  // What nearly every object of a file has: no set to parse.
  if (Text.empty() || Text == "None") {
    FForbPorts.reset();
    return;
  }
  EditPorts([Text](TIntegerRangeForbiddenPorts& ports) { ports.SetCsvText(Text); });
}

// ---------------------------------------------------------------------------------------------
// Objekt: device-dependent answers

uint32_t Objekt::GetIEC103Address() const {
  // The function code fills the lowest byte and the information number the next. For an AI object
  // with 160, 36 and index 2, low is 9376, the upper part is 1 + 204 = 205, and the result is 205
  // * 65536 + 9376 = 13444256.
  uint32_t low = FFnCode + FInfonr * 256u;
  if (FType == kTypeAI) return low + (1u + FIndexField * 102u) * 65536u;
  return low + FType * 65536u;
}

bool Objekt::IsDeviceStatusObject() const {
  // The position first: it is the object's own, the device's answer is a call away.
  return Index == 0 && FDevice != nullptr && FDevice->HasStatusObject();
}

bool Objekt::CanBeTemperatureSensor() const {
  return FType == kTypeAI && FDevice != nullptr && FDevice->IsOnVirtualPort() && Owner != nullptr &&
         Owner->ProductSettings().HasTempSensor;
}

// ---------------------------------------------------------------------------------------------
// Objekt: upward subtype texts

std::string Objekt::GetSubTypeUpText() {
  // Generation 6 shows full names without a time tag; the others show a short code with the tag. A
  // DI object holding 0x41 has its low bit set and kind 2, which gives "DB LTime".
  if (GetModelGeneration() == 6) return GetSubTypeUpName();
  switch (FType) {
    case kTypeDO:
    case kTypeAO:
      return std::to_string(FSubTypeUp);
    case kTypeDI:
      return std::string((FSubTypeUp & 1) ? "DB" : "SN") +
             TableEntry(kTimeTagTexts, GetTimeTagKind());
    case kTypeAI: {
      static constexpr std::array<std::string_view, 3> kCodes = {"NR", "FP", "SP"};
      std::string code = TableEntry(kCodes, GetSubType());
      // Subtypes the editors never store keep their number.
      if (code.empty()) code = std::to_string(GetSubType());
      return code + TableEntry(kTimeTagTexts, GetTimeTagKind());
    }
    default:
      return "0";
  }
}

std::string Objekt::GetSubTypeUpCode() const {
  switch (FType) {
    case kTypeDI:
      return (FSubTypeUp & 1) ? "DB" : "SN";
    case kTypeAI: {
      static constexpr std::array<std::string_view, 3> kCodes = {"NR", "FP", "SP"};
      std::string code = TableEntry(kCodes, GetSubType());
      return code.empty() ? std::to_string(GetSubType()) : code;
    }
    case kTypeAO: {
      // The numbers are not shared between types: 1 is "SC" here but "FP" for an AI object, so
      // each type needs its own table.
      static constexpr std::array<std::string_view, 3> kCodes = {"NR", "SC", "FP"};
      std::string code = TableEntry(kCodes, GetSubType());
      return code.empty() ? std::to_string(GetSubType()) : code;
    }
    case kTypeDO:
      return std::to_string(FSubTypeUp);
    default:
      return "0";
  }
}

std::string Objekt::GetSubTypeUpName() const {
  switch (FType) {
    case kTypeDI:
      return (FSubTypeUp & 1) ? "Double" : "Single";
    case kTypeAI: {
      static constexpr std::array<std::string_view, 3> kNames = {"Normalized", "Floating Point",
                                                                 "Step Position"};
      return TableEntry(kNames, GetSubType());
    }
    case kTypeAO: {
      static constexpr std::array<std::string_view, 3> kNames = {"Normalized", "Scaled", "Float"};
      return TableEntry(kNames, GetSubType());
    }
    case kTypeCN:
    case kTypeDO:
      return TableEntry(kSubTypeNames, GetSubType());
    default:
      return {};
  }
}

// Reads both the short codes and the full names. Codes are matched by their first two characters
// with case, names as a whole without it. For DI, AI and AO the whole byte is rewritten, so a time
// tag stored earlier is lost unless the text brings one.
void Objekt::SetSubTypeUpText(std::string_view Text) {
  std::string_view first2 = Text.substr(0, 2);
  // Compared without an upper-cased copy: a file has one such cell per object.
  auto is = [Text](std::string_view Name) { return SameText(Text, Name); };
  switch (FType) {
    case kTypeAO:
      if (first2 == "SC" || is("SCALED")) {
        FSubTypeUp = 1;
      } else if (first2 == "FP" || is("FLOATING POINT")) {
        FSubTypeUp = 2;
      } else {
        FSubTypeUp = 0;
      }
      return;
    case kTypeDO:
      // A text that is not a number leaves the stored value alone.
      if (auto number = TryStrToInt(Text)) FSubTypeUp = ClampToField<uint8_t>(*number);
      return;
    case kTypeDI:
      FSubTypeUp = (first2 == "DB" || is("DOUBLE")) ? 1 : 0;
      break;
    case kTypeAI:
      if (first2 == "FP") {
        FSubTypeUp = 1;
      } else if (first2 == "SP") {
        FSubTypeUp = 2;
      } else if (is("FLOATING POINT")) {
        FSubTypeUp = 1;
      } else if (is("STEP POSITION")) {
        FSubTypeUp = 2;
      } else {
        FSubTypeUp = 0;
      }
      break;
    default:
      return;
  }
  std::string_view rest = From(Text, 2);
  // Kind 0 needs no search, as the byte was just written without a tag. "DB STime" leaves "
  // STime", kind 1, and the byte becomes 0x21. The rest of a full name matches no tag.
  for (size_t kind = 1; kind < kTimeTagTexts.size(); ++kind) {
    if (rest == kTimeTagTexts[kind]) {
      FSubTypeUp = static_cast<uint8_t>(FSubTypeUp | (kind << 5));
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Objekt: downward subtype texts

std::string Objekt::GetSubTypeDownText() {
  // The order of the tests below matters: the special cases of the virtual port come before the
  // protocol's own texts, and a plain number is the last resort.
  const int protocol = GetDownProtocol();
  const bool virtualPort = FDevice != nullptr && FDevice->IsOnVirtualPort();
  if (FType == kTypeDO && virtualPort && FSubTypeDown >= 4 && FSubTypeDown <= 7) return "LED";
  if (CanBeTemperatureSensor()) {
    if (FSubTypeDown == 0) return "0";
    if (FSubTypeDown == 3) return "temp";
    return {};
  }
  if (protocol == prSpaBusDown) return GetSpaCategory();
  if (FType == kTypeAI && IsModbusProtocol(protocol)) {
    // The byte means something else under each protocol. A category letter such as 'I', 73, would
    // index far past the table, so it is replaced by 0 in the record itself, not just in the text.
    if (FSubTypeDown > 7) FSubTypeDown = 0;
    return std::string(kModbusRegisterFormats[FSubTypeDown]);
  }
  if (FType == kTypeDI && IsIecOrClientProtocol(protocol)) {
    if (FSubTypeDown > 1) FSubTypeDown = 0;
    return FSubTypeDown == 1 ? "Fallback" : "Normal";
  }
  const char* exec = (FSubTypeDown & 2) ? " S.Ex" : " D.Ex";
  if (FType == kTypeDO && IsIecOrModbusOrClientProtocol(protocol)) {
    return std::string((FSubTypeDown & 1) ? "DB" : "SN") + exec;
  }
  if (FType == kTypeAO && IsIecOrModbusOrClientProtocol(protocol)) {
    // The bit for "F" outranks the one that tells "S" from "N". A value of 6 has bits 4 and 2 set
    // and gives "F S.Ex".
    const char* kind = (FSubTypeDown & 4) ? "F" : ((FSubTypeDown & 1) ? "S" : "N");
    return std::string(kind) + exec;
  }
  return std::to_string(FSubTypeDown);
}

void Objekt::SetSubTypeDownText(std::string_view Text) {
  const int protocol = GetDownProtocol();
  // These two words are taken for any object type on the virtual port; other texts go on to the
  // protocol's rules below.
  if (FDevice != nullptr && FDevice->IsOnVirtualPort()) {
    if (Text == "LED") {
      FSubTypeDown = 4;
      return;
    }
    if (Text == "temp") {
      FSubTypeDown = 3;
      return;
    }
  }
  if (protocol == prSpaBusDown) {
    SetSpaCategory(Text);
    return;
  }
  auto numberOrZero = [Text] { return ClampToField<uint8_t>(TryStrToInt(Text).value_or(0)); };
  if (FType == kTypeAI && IsModbusProtocol(protocol)) {
    // The full texts are tried first because several begin alike: "FP BB" must give 4. Only an
    // unknown text falls back to its first two letters, so "FP X" gives 1.
    for (size_t i = 0; i < kModbusRegisterFormats.size(); ++i) {
      if (Text == kModbusRegisterFormats[i]) {
        FSubTypeDown = static_cast<uint8_t>(i);
        return;
      }
    }
    std::string_view first2 = Text.substr(0, 2);
    FSubTypeDown = first2 == "FP" ? 1 : (first2 == "IT" ? 2 : 0);
    return;
  }
  if (FType == kTypeDI && IsIecOrClientProtocol(protocol)) {
    if (Text == "Fallback") {
      FSubTypeDown = 1;
    } else if (Text == "Normal") {
      FSubTypeDown = 0;
    } else {
      FSubTypeDown = numberOrZero();
    }
    return;
  }
  if (FType == kTypeDO && IsIecOrModbusOrClientProtocol(protocol)) {
    uint8_t value = Text.substr(0, 2) == "DB" ? 1 : 0;
    // The suffix must match exactly, with its leading space. Anything else means direct execution,
    // so "DB S.Ex" gives 3 and "DB" alone gives 1.
    if (From(Text, 2) == " S.Ex") value |= 2;
    FSubTypeDown = value;
    return;
  }
  if (FType == kTypeAO && IsIecOrModbusOrClientProtocol(protocol)) {
    std::string_view first = Text.substr(0, 1);
    uint8_t value = first == "S" ? 1 : (first == "F" ? 4 : 0);
    if (From(Text, 1) == " S.Ex") value |= 2;
    FSubTypeDown = value;
    return;
  }
  FSubTypeDown = numberOrZero();
}

std::string Objekt::GetSpaCategory() {
  if (FSubTypeDown == 0 ||
      kSpaCategories.find(static_cast<char>(FSubTypeDown)) == std::string_view::npos) {
    // The default is stored as well as returned, so reading the category can change the record.
    // This is why the getters that use it are not const.
    FSubTypeDown = 'I';
  }
  return std::string(1, static_cast<char>(FSubTypeDown));
}

void Objekt::SetSpaCategory(std::string_view Text) {
  if (!Text.empty() && kSpaCategories.find(Text[0]) != std::string_view::npos) {
    FSubTypeDown = static_cast<uint8_t>(Text[0]);
  } else {
    FSubTypeDown = 'I';
  }
}

std::string Objekt::GetXmlSubType() {
  const int protocol = GetProtocol();
  if (HasNoSubtypeProtocol(protocol)) return {};
  if (protocol == prSpaBusDown) return GetSpaCategory();
  switch (FType) {
    case kTypeDI:
      return (FSubTypeUp & 1) ? "Double" : "Single";
    case kTypeDO:
      return (FSubTypeDown & 1) ? "Double" : "Single";
    case kTypeAO:
      // Tested before the low bit, in the same order as in GetSubTypeDownText, so both agree on a
      // value with both bits set.
      if (FSubTypeDown & 4) return "Float";
      return (FSubTypeDown & 1) ? "Scaled" : "Normalized";
    default:
      return {};
  }
}

std::string Objekt::GetXmlSubTypeUp() const {
  const int protocol = GetProtocol();
  if (HasNoSubtypeProtocol(protocol) || protocol == prSpaBusDown) return {};
  switch (FType) {
    case kTypeDI:
      return (FSubTypeUp & 1) ? "Double" : "Single";
    case kTypeAI: {
      static constexpr std::array<std::string_view, 3> kNames = {"Normalized", "Float", "Step"};
      return TableEntry(kNames, GetSubType());
    }
    case kTypeDO:
      return (FSubTypeDown & 1) ? "Double" : "Single";
    case kTypeAO: {
      static constexpr std::array<std::string_view, 3> kNames = {"Normalized", "Scaled", "Float"};
      return TableEntry(kNames, GetSubType());
    }
    default:
      return {};
  }
}

std::string Objekt::GetExecMode() const {
  const int protocol = GetProtocol();
  if (HasNoSubtypeProtocol(protocol) || protocol == prSpaBusDown) return {};
  if (FType != kTypeDO && FType != kTypeAO) return {};
  // The same bit that GetSubTypeDownText shows as " S.Ex" or " D.Ex".
  return (FSubTypeDown & 2) ? "Select" : "Direct";
}

// ---------------------------------------------------------------------------------------------
// ObjektFilters

std::unique_ptr<ObjektFilters> ObjektFilters::Create(const Objekt* Source, bool Counted) {
  std::unique_ptr<ObjektFilters> object(new ObjektFilters());
  object->Init(Source, Counted);
  return object;
}

int32_t ObjektFilters::GetAddressUp() const {
  // A disabled object reports address 0, but the stored address is not erased and shows again once
  // it is enabled.
  return FEnabled != 0 ? Objekt::GetAddressUp() : 0;
}

void ObjektFilters::initDef(bool Counted) {
  Objekt::initDef(Counted);
  FAIFilter.SetDefaults();
  FDIFilter.SetDefaults();
  FDOFilter.SetDefaults();
  FEnabled = 1;
}

void ObjektFilters::CopyObj(const Objekt& Source) {
  Objekt::CopyObj(Source);
  // A source without filters gives only the common fields, and this object's filter settings stay
  // as they are.
  if (const auto* filters = dynamic_cast<const ObjektFilters*>(&Source)) {
    FAIFilter = filters->FAIFilter;
    FDIFilter = filters->FDIFilter;
    FDOFilter = filters->FDOFilter;
  }
}

uint32_t ObjektFilters::GetAIFilterPacked() const {
  uint32_t packed = SetPackedLowByte1(0, FAIFilter.GetAvgPer());
  // The zero zone starts at bit 16, so a value of 5 adds 0x00050000; SetAIFilterPacked takes it
  // back from byte 2.
  return packed | (uint32_t{FAIFilter.GetZeroZone()} << 16);
}

void ObjektFilters::SetAIFilterPacked(uint32_t Packed) {
  FAIFilter.SetAvgPer(Packed & 0xFFFF);
  FAIFilter.SetZeroZone(GetPackedByte2(Packed));
}

void ObjektFilters::GetDIFilterRecord(TDIFilterRecord& Words) const {
  SetDIRecordByte0(Words, FDIFilter.GetTolerantPh());
  Words[1] = FDIFilter.GetIntolerantPh();
  Words[2] = FDIFilter.GetBasePer();
  // Word 3 is shared by two fields. It is cleared first so that nothing left in the caller's
  // record survives beside them.
  Words[3] = 0;
  SetDIRecordHighByte3(Words, FDIFilter.GetChangeCnt());
  SetDIRecordLowByte3(Words, FDIFilter.GetLockoutMult());
  Words[4] = FDIFilter.GetImpCnt();
}

// Must mirror GetDIFilterRecord word for word, or a record written by one is read wrongly by the
// other.
void ObjektFilters::SetDIFilterRecord(const TDIFilterRecord& Words) {
  FDIFilter.SetTolerantPh(GetDIRecordByte0(Words));
  FDIFilter.SetIntolerantPh(Words[1]);
  FDIFilter.SetBasePer(Words[2]);
  FDIFilter.SetChangeCnt(GetDIRecordHighByte3(Words));
  FDIFilter.SetLockoutMult(GetDIRecordLowByte3(Words));
  FDIFilter.SetImpCnt(Words[4]);
}

// ---------------------------------------------------------------------------------------------
// ObjektQJ

std::unique_ptr<ObjektQJ> ObjektQJ::Create(const Objekt* Source, bool Counted) {
  std::unique_ptr<ObjektQJ> object(new ObjektQJ());
  object->Init(Source, Counted);
  return object;
}

}  // namespace qor
