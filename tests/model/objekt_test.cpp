/*
 * Exercises Objekt and its filter subclasses ObjektFilters and ObjektQJ against a stand-alone
 * owner and device. An object asks its owner for the model generation, the product data and the
 * counter of upward addresses, and its device for the protocol and port, so the tests attach these
 * before they read a text or code that depends on them. A counted object registers its upward
 * address in the owner's counter and withdraws it when it is destroyed. Owners and devices are
 * therefore declared before the objects that point to them, and so outlive them.
 */
#include "model/objekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/product_conf.h"
#include "foundation/record_pool.h"
#include "model/setup_owner.h"

#include "owner_fixture.h"

namespace qor {
namespace {

using FakeOwner = test::DetachedOwner;

// Answers each question from a public field, so a test can switch the protocol between cases on
// one device. By default it has an ordinary port and no status object.
class FakeDevice final : public TObjektDevice {
 public:
  FakeDevice(int Protocol, bool HasPort = true, bool OnVirtualPort = false,
             bool HasStatusObject = false)
      : protocol(Protocol),
        hasPort(HasPort),
        onVirtualPort(OnVirtualPort),
        hasStatusObject(HasStatusObject) {}
  // Without a port the answer is 22 whatever protocol holds, the same number that an object
  // without a device reports.
  int GetProtocol() override { return hasPort ? protocol : 22; }
  bool HasPort() override { return hasPort; }
  bool IsOnVirtualPort() override { return onVirtualPort; }
  bool HasStatusObject() const override { return hasStatusObject; }

  int protocol;
  bool hasPort;
  bool onVirtualPort;
  bool hasStatusObject;
};

// SetTypeRaw stores the code as given and skips the deadband reset of SetType, so the object keeps
// deadbands of 0 whatever its type.
std::unique_ptr<Objekt> MakeOfType(uint8_t type, TObjektDevice* device = nullptr) {
  auto object = Objekt::Create();
  object->SetTypeRaw(type);
  object->SetDevice(device);
  return object;
}

// The counter has no entry for an address that nobody holds, so a missing entry counts as 0
// holders.
int HoldersOf(const TCountClass& counter, int32_t value) {
  const TIntPair* pair = counter.Find(value);
  return pair == nullptr ? 0 : pair->GetCount();
}

// ---------------------------------------------------------------------------------------------
// Creation and defaults

TEST(Objekt, CreateGivesTheDefaultsOfTheTable) {
  // Without an owner the generation is 5, and without a device the protocol reads 22. The
  // forbidden ports are numbered from 1 to 256, although IsPortForbidden counts from 0.
  auto o = Objekt::Create();
  EXPECT_EQ(o->Index, 0);
  EXPECT_EQ(o->GetOwner(), nullptr);
  EXPECT_EQ(o->GetDevice(), nullptr);
  EXPECT_FALSE(o->IsCounted());
  EXPECT_EQ(o->GetModelGeneration(), 5);
  EXPECT_EQ(o->GetType(), Objekt::kTypeDI);
  EXPECT_EQ(o->GetIndexField(), 1);
  EXPECT_EQ(o->GetAddressUp(), 0);
  EXPECT_TRUE(o->ForbPorts().IsEmpty());
  EXPECT_EQ(o->ForbPorts().GetLowerLimit(), 1);
  EXPECT_EQ(o->ForbPorts().GetUpperLimit(), 256);
  EXPECT_EQ(o->GetDB1Fs(), 0);
  EXPECT_EQ(o->GetDB2Fs(), 0);
  EXPECT_EQ(o->GetObjAddrDown(), 0u);
  EXPECT_FALSE(o->GetReservedFlag());
  EXPECT_EQ(o->GetComment(), "");
  EXPECT_EQ(o->GetProtocol(), 22);

  auto f = ObjektFilters::Create();
  EXPECT_TRUE(f->GetEnabled());
  EXPECT_EQ(f->DIFilter().GetIntolerantPh(), 5);
  EXPECT_EQ(f->DIFilter().GetBasePer(), 500);
  EXPECT_EQ(f->DIFilter().GetImpCnt(), 0);
  EXPECT_EQ(f->DIFilter().GetTolerantPh(), 5);
  EXPECT_EQ(f->DIFilter().GetChangeCnt(), 5);
  EXPECT_EQ(f->DIFilter().GetLockoutMult(), 1);
  EXPECT_EQ(f->AIFilter().GetAvgPer(), 0);
  EXPECT_EQ(f->AIFilter().GetZeroZone(), 0);
  EXPECT_EQ(f->DOFilter().GetPulseLen(), 1500);
  EXPECT_EQ(f->DOFilter().GetPulseCount(), 1);
  EXPECT_EQ(f->GetPulseLen(), 1500);

  auto qj = ObjektQJ::Create();
  // ObjektQJ is a kind of ObjektFilters but not the other way round: the cast up from qj works and
  // the cast of a plain filter object gives null.
  EXPECT_NE(dynamic_cast<ObjektFilters*>(qj.get()), nullptr);
  EXPECT_EQ(dynamic_cast<ObjektQJ*>(f.get()), nullptr);
}

TEST(Objekt, InitDefReturnsAnObjectToTheDetachedDefaults) {
  FakeOwner owner;
  FakeDevice device(0);
  // Created as counted, so the address set below is registered in the owner's counter and the
  // reset has something to withdraw.
  auto f = ObjektFilters::Create(nullptr, true);
  f->SetOwner(&owner);
  f->SetDevice(&device);
  f->SetAddressUp(7);
  f->SetComment("x");
  f->SetEnabled(false);
  f->DOFilter().SetPulseLen(10);
  f->EditForbPorts().SetText("1..5");
  f->initDef(true);
  EXPECT_EQ(f->GetOwner(), nullptr);
  EXPECT_EQ(f->GetDevice(), nullptr);
  EXPECT_EQ(f->GetAddressUp(), 0);
  EXPECT_EQ(f->GetComment(), "");
  EXPECT_TRUE(f->GetEnabled());
  EXPECT_EQ(f->GetPulseLen(), 1500);
  EXPECT_TRUE(f->ForbPorts().IsEmpty());
  // Clearing the owner pointer is not enough: the registration under 7 must leave the counter too,
  // or the counter would keep a holder that no longer belongs to it.
  EXPECT_EQ(HoldersOf(owner.counter, 7), 0);
}

// The pattern a later subclass (formula objects) follows: a protected constructor that does not
// initialise, and a Create that runs Init, so that the subclass's overrides take part.
class TracingObjekt : public Objekt {
 public:
  // The constructor is protected, so make_unique cannot reach it and new is used here. Init runs
  // after construction, because a virtual call made inside the base constructor would not reach
  // the overrides below.
  static std::unique_ptr<TracingObjekt> Create(const Objekt* Source, bool Counted) {
    std::unique_ptr<TracingObjekt> object(new TracingObjekt());
    object->Init(Source, Counted);
    return object;
  }
  void initDef(bool Counted) override {
    Objekt::initDef(Counted);
    // Set after the base reset. The member starts at 0, so 42 shows that this override ran.
    extra = 42;
    ++initDefCalls;
  }
  void CopyObj(const Objekt& Source) override {
    Objekt::CopyObj(Source);
    // One more than the source, so that a copied value differs from a default: from 42 the copy
    // gets 43. A source of another class leaves the value alone.
    if (auto* tracing = dynamic_cast<const TracingObjekt*>(&Source)) extra = tracing->extra + 1;
    ++copyCalls;
  }
  int extra = 0;
  int initDefCalls = 0;
  int copyCalls = 0;

 protected:
  TracingObjekt() = default;
};

TEST(Objekt, ObjectsOfEveryClassGiveTheirPooledRecordsBack) {
  // Taken as a starting level, since earlier tests in the same process may have left blocks
  // behind.
  const std::size_t before = PooledBlockCount();
  {
    // Deleted through the base, in a mix of classes of different sizes.
    std::vector<std::unique_ptr<Objekt>> objects;
    // The three classes take turns, so records of different sizes are requested and later returned
    // interleaved. The number is large enough to need more blocks than were there before.
    for (int i = 0; i < 20000; ++i) {
      if (i % 3 == 0) {
        objects.push_back(ObjektQJ::Create());
      } else if (i % 3 == 1) {
        objects.push_back(ObjektFilters::Create());
      } else {
        objects.push_back(Objekt::Create());
      }
      objects.back()->SetComment("object " + std::to_string(i));
    }
    EXPECT_GT(PooledBlockCount(), before);
  }
  // One spare block a size may stay.
  EXPECT_LE(PooledBlockCount(), before + 2);
}

TEST(Objekt, CreateRunsTheOverridesOfTheSubclass) {
  auto plain = TracingObjekt::Create(nullptr, false);
  EXPECT_EQ(plain->extra, 42);
  EXPECT_EQ(plain->initDefCalls, 1);
  EXPECT_EQ(plain->copyCalls, 0);
  auto copy = TracingObjekt::Create(plain.get(), false);
  // 43 also fixes the order inside Init: defaults first, then the copy. The other way round
  // initDef would put 42 back.
  EXPECT_EQ(copy->extra, 43);
  EXPECT_EQ(copy->initDefCalls, 1);
  EXPECT_EQ(copy->copyCalls, 1);
}

// ---------------------------------------------------------------------------------------------
// Type and deadbands

TEST(Objekt, TypeChangesResetTheDeadbands) {
  auto cn = Objekt::Create();
  // A change to CN leaves both deadbands at 0, whereas the change to AI below sets both to 2.
  cn->SetType(Objekt::kTypeCN);
  EXPECT_EQ(cn->GetDB1Fs(), 0);
  EXPECT_EQ(cn->GetDB2Fs(), 0);

  auto ai = Objekt::Create();
  ai->SetType(Objekt::kTypeDI);  // the type of a new object: no change, no reset
  EXPECT_EQ(ai->GetDB1Fs(), 0);
  ai->SetType(Objekt::kTypeAI);
  EXPECT_DOUBLE_EQ(ai->GetDB1Fs(), 2.00);
  EXPECT_DOUBLE_EQ(ai->GetDB2Fs(), 2.0);
  // Values of the user's own survive when the type is set again to what it already is; only a real
  // change resets them.
  ai->SetDB1Fs(0.5);
  ai->SetDB2Fs(7.5);
  ai->SetType(Objekt::kTypeAI);
  EXPECT_DOUBLE_EQ(ai->GetDB1Fs(), 0.5);
  EXPECT_DOUBLE_EQ(ai->GetDB2Fs(), 7.5);
  ai->SetType(Objekt::kTypeCN);
  EXPECT_EQ(ai->GetDB1Fs(), 0);
  EXPECT_EQ(ai->GetDB2Fs(), 0);

  ai->SetTypeRaw(Objekt::kTypeAO);  // stored directly
  EXPECT_EQ(ai->GetType(), Objekt::kTypeAO);
  EXPECT_EQ(ai->GetDB1Fs(), 0);
}

TEST(Objekt, TypeTexts) {
  struct Case {
    int type;
    const char* text;
  };
  // A code of 128 or more is read without its top bit: 228 - 128 = 100 gives "DO" and 229 - 128 =
  // 101 gives "AO". 255 leaves 127, which has no text and shows as "-", as do 3, 99 and 102.
  const Case cases[] = {{0, "DI"}, {1, "AI"},   {2, "CN"},   {100, "DO"}, {101, "AO"}, {3, "-"},
                        {99, "-"}, {128, "DI"}, {228, "DO"}, {229, "AO"}, {255, "-"},  {102, "-"}};
  for (const auto& c : cases) {
    auto o = MakeOfType(static_cast<uint8_t>(c.type));
    EXPECT_EQ(o->GetTypeText(), c.text) << c.type;
  }

  auto o = Objekt::Create();
  // Spaces around the text and its case do not matter. The text goes through the same rule as
  // SetType, so the deadbands change to 2.
  o->SetTypeText("  ao ");
  EXPECT_EQ(o->GetType(), Objekt::kTypeAO);
  EXPECT_DOUBLE_EQ(o->GetDB1Fs(), 2.0);
  o->SetTypeText("Cn");
  EXPECT_EQ(o->GetType(), Objekt::kTypeCN);
  // An unknown or empty text keeps the present type instead of falling back to DI.
  o->SetTypeText("XX");
  EXPECT_EQ(o->GetType(), Objekt::kTypeCN);
  o->SetTypeText("");
  EXPECT_EQ(o->GetType(), Objekt::kTypeCN);
}

// ---------------------------------------------------------------------------------------------
// Scaled values and field widths

TEST(Objekt, ScaledSettersRoundToNearestEven) {
  auto o = Objekt::Create();
  o->SetDB1Fs(0.125);  // 12.5 hundredths
  EXPECT_EQ(o->GetDB1FsRaw(), 12);
  o->SetDB1Fs(0.375);  // 37.5 hundredths
  EXPECT_EQ(o->GetDB1FsRaw(), 38);
  o->SetDB1Fs(1.23);
  EXPECT_DOUBLE_EQ(o->GetDB1Fs(), 1.23);

  struct Case {
    double value;
    uint8_t raw;
  };
  // These three fields count halves, and a tie goes to the even step: 1.25 is 2.5 steps and
  // becomes 2, 1.75 is 3.5 steps and becomes 4, 0.25 is half a step and becomes 0. 1.2 is 2.4
  // steps, no tie, and becomes 2.
  const Case halves[] = {{1.25, 2}, {1.75, 4}, {0.25, 0}, {0.75, 2}, {3.5, 7}, {1.2, 2}};
  for (const auto& c : halves) {
    o->SetDB2Fs(c.value);
    EXPECT_EQ(o->GetDB2FsRaw(), c.raw) << c.value;
    o->SetCritMinFsOnEvNr(c.value);
    EXPECT_EQ(o->GetCritMinFsOnEvNrRaw(), c.raw) << c.value;
    o->SetCritMaxFsOffEvNr(c.value);
    EXPECT_EQ(o->GetCritMaxFsOffEvNrRaw(), c.raw) << c.value;
  }
}

TEST(Objekt, ValuesBeyondAFieldAreClampedNotWrapped) {
  auto o = Objekt::Create();
  struct Case {
    double value;
    double halfField;  // what an 8-bit half-unit field reads back
  };
  // The limit applies to the rounded step: 127.4 is 254.8 steps, rounds to 255 and reads back as
  // 127.5. 200 would be 400 steps and stops at 255, or 127.5 again. NaN, which has no nearest
  // step, is stored as 0.
  const Case cases[] = {{200, 127.5}, {128, 127.5},   {127.5, 127.5}, {127.4, 127.5},   {-3, 0},
                        {-0.2, 0},    {1e300, 127.5}, {-1e300, 0},    {std::nan(""), 0}};
  for (const auto& c : cases) {
    o->SetDB2Fs(c.value);
    EXPECT_DOUBLE_EQ(o->GetDB2Fs(), c.halfField) << c.value;
    o->SetCritMinFsOnEvNr(c.value);
    EXPECT_DOUBLE_EQ(o->GetCritMinFsOnEvNr(), c.halfField) << c.value;
    o->SetCritMaxFsOffEvNr(c.value);
    EXPECT_DOUBLE_EQ(o->GetCritMaxFsOffEvNr(), c.halfField) << c.value;
  }
  o->SetDB1Fs(1000);
  EXPECT_DOUBLE_EQ(o->GetDB1Fs(), 655.35);
  o->SetDB1Fs(-1);
  EXPECT_EQ(o->GetDB1Fs(), 0);

  // The whole-number setters take a wider type than the field, so that they see the real value and
  // can limit it: 300 ends at 255 in a byte, where a plain conversion would leave 44.
  o->SetInvert(300);
  EXPECT_EQ(o->GetInvert(), 255);
  o->SetFnCode(-1);
  EXPECT_EQ(o->GetFnCode(), 0);
  o->SetChNr(70000);
  EXPECT_EQ(o->GetChNr(), 65535);
  o->SetObjAddrDown(-1);
  EXPECT_EQ(o->GetObjAddrDown(), 0u);
  // 2^40 has no low 32 bits set, so cutting it to size would store 0 here instead of the largest
  // address.
  o->SetObjAddrDown(int64_t{1} << 40);
  EXPECT_EQ(o->GetObjAddrDown(), 0xFFFFFFFFu);
  o->SetRunningNumber(int64_t{1} << 40);
  EXPECT_EQ(o->GetRunningNumber(), std::numeric_limits<int32_t>::max());
  o->SetDB2FsRaw(400);
  EXPECT_EQ(o->GetDB2FsRaw(), 255);
  o->SetType(356);  // 356 would wrap to 100 (DO)
  EXPECT_EQ(o->GetType(), 255);
  o->SetSubTypeUp(-5);
  EXPECT_EQ(o->GetSubTypeUp(), 0);
  // A float field stops at the largest finite float, so 1e300 does not turn into infinity.
  o->SetRawMax(1e300);
  EXPECT_EQ(o->GetRawMax(), std::numeric_limits<float>::max());
  o->SetScaleMin(-1e300);
  EXPECT_EQ(o->GetScaleMin(), std::numeric_limits<float>::lowest());

  // The filter records limit their own values and can be used without an object.
  FilterDIClass di;
  di.SetTolerantPh(1000);
  di.SetBasePer(-4);
  EXPECT_EQ(di.GetTolerantPh(), 255);
  EXPECT_EQ(di.GetBasePer(), 0);
}

TEST(Objekt, SubTypeAndTimeTagKindShareTheUpwardByte) {
  auto o = Objekt::Create();
  // 0x1A holds subtype 2 in bits 0 to 2, and 0x18 in bits 3 and 4, which belong to neither setter.
  // Subtype 5 gives 0x18 + 5 = 0x1D. Time tag kind 3 goes in from bit 5 up, 3 * 32 = 0x60, and
  // gives 0x7D.
  o->SetSubTypeUp(0x1A);
  o->SetSubType(5);
  EXPECT_EQ(o->GetSubTypeUp(), 0x1D);
  o->SetTimeTagKind(3);
  EXPECT_EQ(o->GetSubTypeUp(), 0x7D);
  EXPECT_EQ(o->GetTimeTagKind(), 3);
  EXPECT_EQ(o->GetSubType(), 5);
  // Clearing the time tag must leave the subtype and bits 3 and 4 as they were.
  o->SetTimeTagKind(0);
  EXPECT_EQ(o->GetSubTypeUp(), 0x1D);
  o->SetSubType(9);  // beyond three bits: the largest subtype, the other bits untouched
  EXPECT_EQ(o->GetSubTypeUp(), 0x1F);
}

// ---------------------------------------------------------------------------------------------
// Upward subtype texts

TEST(Objekt, SubTypeUpTextsOfGeneration5) {
  struct Case {
    int type;
    int subTypeUp;
    const char* text;
    const char* code;
    const char* name;
  };
  // For DI and AI the low bits choose the subtype and the bits from 5 up the time tag: 0x21 is
  // subtype 1 with tag 1, "STime". A DO shows the whole byte as a decimal number, so 0x23 reads
  // "35", and a CN shows "0". AO has its own code order: 1 is "SC" and 2 is "FP", while on an AI 1
  // is "FP" and 2 is "SP".
  const Case cases[] = {
      {0, 0x00, "SN NTime", "SN", "Single"},
      {0, 0x21, "DB STime", "DB", "Double"},
      {0, 0x40, "SN LTime", "SN", "Single"},
      {0, 0x61, "DB NTime/STime", "DB", "Double"},
      {0, 0x80, "SN NTime/LTime", "SN", "Single"},
      {1, 0x00, "NR NTime", "NR", "Normalized"},
      {1, 0x21, "FP STime", "FP", "Floating Point"},
      {1, 0x42, "SP LTime", "SP", "Step Position"},
      {2, 0x21, "0", "0", "Double"},
      {100, 0x23, "35", "35", "Floating Point"},
      {100, 0x04, "4", "4", "Step Position"},
      {101, 0x00, "0", "NR", "Normalized"},
      {101, 0x01, "1", "SC", "Scaled"},
      {101, 0x02, "2", "FP", "Float"},
  };
  for (const auto& c : cases) {
    auto o = MakeOfType(static_cast<uint8_t>(c.type));
    o->SetSubTypeUp(c.subTypeUp);
    EXPECT_EQ(o->GetSubTypeUpText(), c.text) << c.type << " " << c.subTypeUp;
    EXPECT_EQ(o->GetSubTypeUpCode(), c.code) << c.type << " " << c.subTypeUp;
    EXPECT_EQ(o->GetSubTypeUpName(), c.name) << c.type << " " << c.subTypeUp;
  }
}

TEST(Objekt, SubTypeUpTextOfGeneration6IsTheName) {
  FakeOwner owner;
  owner.generation = 6;
  auto o = MakeOfType(Objekt::kTypeAI);
  o->SetOwner(&owner);
  // The same byte reads "FP STime" on an AI of generation 5; here the long name stands alone,
  // without the time tag.
  o->SetSubTypeUp(0x21);
  EXPECT_EQ(o->GetSubTypeUpText(), "Floating Point");
  EXPECT_EQ(o->GetModelGeneration(), 6);
  o->SetOwner(nullptr);  // the remembered generation stays
  EXPECT_EQ(o->GetModelGeneration(), 6);
}

TEST(Objekt, SetSubTypeUpText) {
  struct Case {
    int type;
    const char* text;
    int before;
    int after;
  };
  // The starting byte makes a setter that does nothing visible: "SN" turns 0xFF into 0, so the old
  // time tag is cleared as well. An unknown text gives 0 on DI and AI but leaves a DO as it was,
  // and a CN takes no text at all. DO numbers stop at 255. AO accepts the short codes and the long
  // names, with "Floating Point" stored as 2.
  const Case cases[] = {
      {0, "DB STime", 0xFF, 0x21},
      {0, "SN", 0xFF, 0x00},
      {0, "DOUBLE", 0xFF, 0x01},
      {0, "double", 0x00, 0x01},
      {0, "Double STime", 0x01, 0x00},  // a name with a time tag is neither "DB" nor a name
      {0, "SN NTime", 0xFF, 0x00},
      {0, "SN LTime", 0x00, 0x40},
      {0, "DB NTime/STime", 0x00, 0x61},
      {0, "SN NTime/LTime", 0x00, 0x80},
      {0, "Single", 0x01, 0x00},
      {1, "FP LTime", 0x00, 0x41},
      {1, "SP", 0x00, 0x02},
      {1, "NR STime", 0x02, 0x20},
      {1, "Floating Point", 0x00, 0x01},
      {1, "STEP POSITION", 0x00, 0x02},
      {1, "xyz", 0x02, 0x00},
      {101, "SC", 0x00, 0x01},
      {101, "FP", 0x00, 0x02},
      {101, "Scaled", 0x00, 0x01},
      {101, "FLOATING POINT", 0x00, 0x02},
      {101, "NR STime", 0x02, 0x00},  // no time tag for outputs
      {100, "17", 0x00, 17},
      {100, "x", 0x05, 0x05},
      {100, "300", 0x05, 255},
      {2, "DB STime", 0x07, 0x07},
  };
  for (const auto& c : cases) {
    auto o = MakeOfType(static_cast<uint8_t>(c.type));
    o->SetSubTypeUp(c.before);
    o->SetSubTypeUpText(c.text);
    EXPECT_EQ(o->GetSubTypeUp(), c.after) << c.type << " '" << c.text << "'";
  }
}

// ---------------------------------------------------------------------------------------------
// Downward subtype texts

struct DownCase {
  // One row of a round trip: the stored number gives the text, and writing that text back must
  // give the number in the last member.
  int type;
  int protocol;
  int subTypeDown;
  const char* text;
  int after;  // SubTypeDown after reading the text back
};

// Walks the rows from begin up to but not including end. The device is shared and its protocol is
// changed for each row, so a row must not rely on the protocol of the one before.
void CheckDownTexts(const DownCase* begin, const DownCase* end, FakeDevice& device) {
  for (const DownCase* c = begin; c != end; ++c) {
    device.protocol = c->protocol;
    auto o = MakeOfType(static_cast<uint8_t>(c->type), &device);
    o->SetSubTypeDown(c->subTypeDown);
    EXPECT_EQ(o->GetSubTypeDownText(), c->text)
        << c->type << " p" << c->protocol << " " << c->subTypeDown;
    // 0xEE is none of the expected numbers, so a setter that ignores the text cannot pass on the
    // value stored above.
    o->SetSubTypeDown(0xEE);
    o->SetSubTypeDownText(c->text);
    EXPECT_EQ(o->GetSubTypeDown(), c->after)
        << c->type << " p" << c->protocol << " '" << c->text << "'";
  }
}

TEST(Objekt, SubTypeDownTextsRoundTripPerProtocol) {
  // For DO bit 0 is the double form and bit 1 select before execute: 3 is "DB S.Ex", 2 is "SN
  // S.Ex". For AO bit 1 is again select, and the rest gives the number format, 0 for N, 1 for S
  // and 4 for F, so 6 = 4 + 2 is "F S.Ex". The same number can read differently on another
  // protocol: DO with 3 is just "3" on protocol 2.
  const DownCase cases[] = {
      // DO and AO on IEC 60870 slave/master, Modbus master and IEC 61850 client ports
      {100, 0, 3, "DB S.Ex", 3},
      {100, 0, 0, "SN D.Ex", 0},
      {100, 1, 1, "DB D.Ex", 1},
      {100, 3, 2, "SN S.Ex", 2},
      {100, 13, 3, "DB S.Ex", 3},
      {101, 0, 6, "F S.Ex", 6},
      {101, 1, 1, "S D.Ex", 1},
      {101, 13, 0, "N D.Ex", 0},
      {101, 3, 3, "S S.Ex", 3},
      // AI register formats on Modbus ports
      {1, 2, 0, "NR", 0},
      {1, 3, 1, "FP", 1},
      {1, 3, 2, "IT", 2},
      {1, 3, 3, "FP B", 3},
      {1, 3, 4, "FP BB", 4},
      {1, 2, 5, "FP L", 5},
      {1, 3, 5, "FP L", 5},
      {1, 3, 6, "FP LB", 6},
      {1, 3, 7, "UINT16", 7},
      // DI fallback
      {0, 0, 0, "Normal", 0},
      {0, 1, 1, "Fallback", 1},
      {0, 13, 1, "Fallback", 1},
      // everything else: the number
      {100, 2, 3, "3", 3},
      {101, 15, 6, "6", 6},
      {1, 0, 9, "9", 9},
      {2, 3, 4, "4", 4},
      {0, 3, 5, "5", 5},
  };
  FakeDevice device(0);
  CheckDownTexts(std::begin(cases), std::end(cases), device);
}

// Reading the text is not free of side effects: a number outside the known list is replaced in the
// object.
TEST(Objekt, SubTypeDownTextRepairsOutOfRangeValues) {
  FakeDevice modbus(3);
  auto ai = MakeOfType(Objekt::kTypeAI, &modbus);
  // The Modbus formats run from 0 to 7. Asking for the text of 9 gives "NR" and stores 0, so the
  // text must be read before the number is compared.
  ai->SetSubTypeDown(9);
  EXPECT_EQ(ai->GetSubTypeDownText(), "NR");
  EXPECT_EQ(ai->GetSubTypeDown(), 0);

  FakeDevice iec(1);
  auto di = MakeOfType(Objekt::kTypeDI, &iec);
  di->SetSubTypeDown(2);
  EXPECT_EQ(di->GetSubTypeDownText(), "Normal");
  EXPECT_EQ(di->GetSubTypeDown(), 0);
}

TEST(Objekt, SetSubTypeDownTextFallbacks) {
  struct Case {
    int type;
    int protocol;
    const char* text;
    int after;
  };
  // Register formats match by their beginning and by case: "FPx" is taken as FP and "ITself" as
  // IT, but "fp L" as nothing, which is 0. The two halves of an output text are judged separately:
  // in "db S.Ex" the first half is unknown and gives 0, the second still adds 2. Where the subtype
  // is a plain number, text without digits gives 0, and 999 stops at 255.
  const Case cases[] = {
      {1, 3, "FPx", 1},   {1, 2, "FP XX", 1},     {1, 3, "ITself", 2},    {1, 3, "fp L", 0},
      {1, 3, "xyz", 0},   {1, 3, "", 0},          {0, 0, "7", 7},         {0, 0, "fallback", 0},
      {0, 0, "999", 255}, {100, 0, "DB", 1},      {100, 0, "db S.Ex", 2}, {100, 0, "", 0},
      {101, 1, "F", 4},   {101, 1, "Sx S.Ex", 1}, {101, 1, "Q S.Ex", 2},  {2, 15, "abc", 0},
      {2, 15, "12", 12},
  };
  FakeDevice device(0);
  for (const auto& c : cases) {
    device.protocol = c.protocol;
    auto o = MakeOfType(static_cast<uint8_t>(c.type), &device);
    o->SetSubTypeDown(0xEE);
    o->SetSubTypeDownText(c.text);
    EXPECT_EQ(o->GetSubTypeDown(), c.after)
        << c.type << " p" << c.protocol << " '" << c.text << "'";
  }
}

// Two ideas of a missing port meet here: GetProtocol reports 22, yet the subtype texts are chosen
// as for protocol 0. An object with no device at all is treated the same way.
TEST(Objekt, SubTypeDownWithoutPortUsesProtocol0) {
  FakeDevice portless(0, /*hasPort=*/false);
  auto di = MakeOfType(Objekt::kTypeDI, &portless);
  di->SetSubTypeDown(1);
  EXPECT_EQ(di->GetSubTypeDownText(), "Fallback");
  EXPECT_EQ(di->GetProtocol(), 22);

  auto unattached = MakeOfType(Objekt::kTypeDO);
  unattached->SetSubTypeDown(2);
  EXPECT_EQ(unattached->GetSubTypeDownText(), "SN S.Ex");
}

TEST(Objekt, VirtualPortLedsAndTemperatureSensor) {
  FakeOwner owner;
  FakeDevice virtualDevice(22, true, /*onVirtualPort=*/true);

  auto led = MakeOfType(Objekt::kTypeDO, &virtualDevice);
  // Each value from 4 to 7 has bit 2 set and reads "LED", whatever its two low bits. Writing "LED"
  // stores plain 4, so those low bits do not survive a round trip.
  for (int v = 4; v <= 7; ++v) {
    led->SetSubTypeDown(v);
    EXPECT_EQ(led->GetSubTypeDownText(), "LED") << v;
  }
  led->SetSubTypeDown(3);
  EXPECT_EQ(led->GetSubTypeDownText(), "3");
  led->SetSubTypeDownText("LED");
  EXPECT_EQ(led->GetSubTypeDown(), 4);
  // The text is matched by case: "led" is no LED and not a number either, so 0 is stored.
  led->SetSubTypeDownText("led");
  EXPECT_EQ(led->GetSubTypeDown(), 0);

  auto ai = MakeOfType(Objekt::kTypeAI, &virtualDevice);
  ai->SetOwner(&owner);
  // A temperature sensor needs three things at once: an AI object, a virtual port and a product
  // that has the sensor. Only the product is still missing here.
  EXPECT_FALSE(ai->CanBeTemperatureSensor());
  owner.product.HasTempSensor = true;
  EXPECT_TRUE(ai->CanBeTemperatureSensor());
  EXPECT_EQ(ai->GetSubTypeDownText(), "0");
  EXPECT_FALSE(ai->IsTemperatureSensor());
  // The sensor is stored as subtype 3. Being able to be one is not enough: with 0 the object is
  // still an ordinary input.
  ai->SetSubTypeDownText("temp");
  EXPECT_EQ(ai->GetSubTypeDown(), 3);
  EXPECT_TRUE(ai->IsTemperatureSensor());
  EXPECT_EQ(ai->GetSubTypeDownText(), "temp");
  // Besides 0 and 3 there is no text for such an object, so 5 gives an empty one.
  ai->SetSubTypeDown(5);
  EXPECT_EQ(ai->GetSubTypeDownText(), "");

  // Each of the last two objects lacks one condition: this one sits on an ordinary port, the next
  // is a DI.
  FakeDevice serialDevice(1);
  auto off = MakeOfType(Objekt::kTypeAI, &serialDevice);
  off->SetOwner(&owner);
  EXPECT_FALSE(off->CanBeTemperatureSensor());
  auto di = MakeOfType(Objekt::kTypeDI, &virtualDevice);
  di->SetOwner(&owner);
  EXPECT_FALSE(di->CanBeTemperatureSensor());
}

TEST(Objekt, SpaBusCategory) {
  FakeDevice spa(11);
  auto o = MakeOfType(Objekt::kTypeDI, &spa);
  // The subtype is the character code of a letter. A new object holds 0, which is no letter, so
  // reading the text stores 'I' and returns it.
  EXPECT_EQ(o->GetSubTypeDownText(), "I");
  EXPECT_EQ(o->GetSubTypeDown(), 'I');

  struct Case {
    const char* text;
    char stored;
  };
  // Only the first letter counts, and it must be a known capital: "Velocity" gives 'V', while "x",
  // "a" and an empty text fall back to 'I'.
  const Case cases[] = {{"x", 'I'}, {"M", 'M'}, {"Velocity", 'V'}, {"", 'I'},
                        {"a", 'I'}, {"A", 'A'}, {"C", 'C'}};
  for (const auto& c : cases) {
    o->SetSubTypeDown(0);
    o->SetSubTypeDownText(c.text);
    EXPECT_EQ(o->GetSubTypeDown(), c.stored) << c.text;
    EXPECT_EQ(o->GetSpaCategory(), std::string(1, c.stored));
  }
  // GetSpaCategory repairs an unknown code in the object just as reading the text does.
  o->SetSubTypeDown(3);
  EXPECT_EQ(o->GetSpaCategory(), "I");
  EXPECT_EQ(o->GetSubTypeDown(), 'I');
}

TEST(Objekt, XmlSubtypesAndExecMode) {
  struct Case {
    int type;
    int protocol;
    int subTypeUp;
    int subTypeDown;
    const char* xmlSubType;
    const char* xmlSubTypeUp;
    const char* execMode;
  };
  // For AO the two directions use different codes: 1 upward is "Scaled" and 2 is "Float", while
  // downward 4 is "Float" and bit 1 means "Select", so 3 is "Scaled" with "Select". Inputs have no
  // execution mode. The rows for protocols 9, 17 and 25 expect all three texts to be empty even
  // for outputs, and on protocol 11 the category letter is the downward subtype.
  const Case cases[] = {
      {0, 0, 1, 0, "Double", "Double", ""},
      {0, 0, 0, 0, "Single", "Single", ""},
      {1, 0, 1, 0, "", "Float", ""},
      {1, 0, 2, 0, "", "Step", ""},
      {1, 0, 0, 0, "", "Normalized", ""},
      {2, 0, 0, 0, "", "", ""},
      {100, 0, 0, 3, "Double", "Double", "Select"},
      {100, 1, 0, 0, "Single", "Single", "Direct"},
      {101, 0, 1, 4, "Float", "Scaled", "Direct"},
      {101, 0, 2, 3, "Scaled", "Float", "Select"},
      {101, 0, 0, 0, "Normalized", "Normalized", "Direct"},
      {100, 9, 0, 3, "", "", ""},
      {100, 17, 0, 3, "", "", ""},
      {101, 25, 0, 3, "", "", ""},
      {100, 11, 0, 'S', "S", "", ""},
  };
  FakeDevice device(0);
  for (const auto& c : cases) {
    device.protocol = c.protocol;
    auto o = MakeOfType(static_cast<uint8_t>(c.type), &device);
    o->SetSubTypeUp(c.subTypeUp);
    o->SetSubTypeDown(c.subTypeDown);
    EXPECT_EQ(o->GetXmlSubType(), c.xmlSubType) << c.type << " p" << c.protocol;
    EXPECT_EQ(o->GetXmlSubTypeUp(), c.xmlSubTypeUp) << c.type << " p" << c.protocol;
    EXPECT_EQ(o->GetExecMode(), c.execMode) << c.type << " p" << c.protocol;
  }
}

// ---------------------------------------------------------------------------------------------
// Addresses and device answers

TEST(Objekt, IEC103Address) {
  auto ai = MakeOfType(Objekt::kTypeAI);
  ai->SetFnCode(5);
  ai->SetInfonr(7);
  ai->SetIndexField(2);
  // The function code is the low byte, the information number the next, and the part above comes
  // from the index. Both AI cases fit 102 * index + 1: index 2 gives 205 and index 255 gives
  // 26011.
  EXPECT_EQ(ai->GetIEC103Address(), 5u + 7u * 256u + 205u * 65536u);
  EXPECT_EQ(ai->GetIEC103Address(), 13436677u);

  auto dO = MakeOfType(Objekt::kTypeDO);
  dO->SetFnCode(5);
  dO->SetInfonr(7);
  dO->SetIndexField(2);
  // With the same three inputs a DO has 100 in the upper part, where the AI has 205.
  EXPECT_EQ(dO->GetIEC103Address(), 5u + 7u * 256u + 100u * 65536u);

  auto big = MakeOfType(Objekt::kTypeAI);
  big->SetFnCode(255);
  big->SetInfonr(255);
  big->SetIndexField(255);
  // The largest inputs still fit in 32 bits, as 26011 needs only 15 of the upper 16.
  EXPECT_EQ(big->GetIEC103Address(), 255u + 255u * 256u + 26011u * 65536u);
}

// Both conditions are tried one at a time: the position in the device and the device's own answer.
// An object without a device is not a status object, although its index is 0.
TEST(Objekt, DeviceStatusObjectIsObject0OfADeviceWithOne) {
  FakeDevice with(0, true, false, /*hasStatusObject=*/true);
  FakeDevice without(0);
  auto o = Objekt::Create();
  EXPECT_FALSE(o->IsDeviceStatusObject());
  o->SetDevice(&with);
  EXPECT_TRUE(o->IsDeviceStatusObject());
  o->Index = 1;
  EXPECT_FALSE(o->IsDeviceStatusObject());
  // Back to 0, so that the next answer can only depend on the device.
  o->Index = 0;
  o->SetDevice(&without);
  EXPECT_FALSE(o->IsDeviceStatusObject());
}

// ---------------------------------------------------------------------------------------------
// Forbidden ports

TEST(Objekt, ForbiddenPortsCodesFollowTheGeneration) {
  FakeOwner owner;
  auto o = Objekt::Create();
  o->SetOwner(&owner);

  owner.generation = 6;
  o->SetForbPortsText("3,7,31");
  // Generation 6 packs up to three ports into five bits each, with the last one lowest: 3 * 1024 +
  // 7 * 32 + 31 = 3327.
  EXPECT_EQ(o->GetForbPortsCode(), 3327);
  EXPECT_EQ(o->GetForbPortsText(), "3,7,31");
  o->SetForbPortsCode(3327);
  EXPECT_EQ(o->ForbPorts().GetText(), "3,7,31");
  o->SetForbPortsText("ALL");
  // All ports have a code of their own, the same in both generations; 0 stands for none.
  EXPECT_EQ(o->GetForbPortsCode(), 0x83FF);
  EXPECT_EQ(o->GetForbPortsText(), "All");
  o->SetForbPortsCode(0);
  EXPECT_EQ(o->GetForbPortsText(), "None");

  owner.generation = 5;
  // Generation 5 uses a mask with port 1 in bit 0: 0x0205 has bits 0, 2 and 9 set. The owner is
  // asked at each call, so changing its generation takes effect without attaching it again.
  o->SetForbPortsCode(0x0205);  // ports 1, 3 and 10
  EXPECT_EQ(o->ForbPorts().GetCommaText(), "1,3,10");
  EXPECT_EQ(o->GetForbPortsCode(), 0x0205);
  // The text shows ten digits with port 10 at the left and port 1 at the right.
  EXPECT_EQ(o->GetForbPortsText(), "1000000101");
  // The argument counts from 0 while the texts count from 1, so 0 asks for port 1 and 9 for port
  // 10.
  EXPECT_TRUE(o->IsPortForbidden(0));
  EXPECT_FALSE(o->IsPortForbidden(1));
  EXPECT_TRUE(o->IsPortForbidden(9));
  o->SetForbPortsText("all");
  EXPECT_EQ(o->GetForbPortsCode(), 0x83FF);
  EXPECT_TRUE(o->IsPortForbidden(255));
  // 255 is port 256, the last one. 256 is past the end and not forbidden even when all ports are.
  EXPECT_FALSE(o->IsPortForbidden(256));
  o->SetForbPortsBits("0110");
  EXPECT_EQ(o->ForbPorts().GetCommaText(), "2,3");
  o->SetForbPortsText("101");  // 0/1 digits are a port mask
  EXPECT_EQ(o->ForbPorts().GetCommaText(), "1,3");
  // A text with other characters than 0 and 1 is read as a list of ports and ranges.
  o->SetForbPortsText("4..6");
  EXPECT_EQ(o->ForbPorts().GetCommaText(), "4,5,6");

  // The first argument chooses how the code is read: 0 takes a mask and 3 takes packed ports, even
  // though the owner is of generation 5 here. With 8 the owner's generation decides, so the same
  // 0x0003 means ports 1 and 2 or port 3.
  o->SetForbPortsCodeAs(0, 0x0003);
  EXPECT_EQ(o->ForbPorts().GetCommaText(), "1,2");
  o->SetForbPortsCodeAs(3, 3327);
  EXPECT_EQ(o->ForbPorts().GetCommaText(), "3,7,31");
  o->SetForbPortsCodeAs(8, 0x0003);  // generation 5: a mask
  EXPECT_EQ(o->ForbPorts().GetCommaText(), "1,2");
  owner.generation = 6;
  o->SetForbPortsCodeAs(8, 0x0003);  // generation 6: packed port 3
  EXPECT_EQ(o->ForbPorts().GetCommaText(), "3");
}

// ---------------------------------------------------------------------------------------------
// Upward-address registration

TEST(Objekt, DuplicateUpwardAddressesAreReportedByBothHolders) {
  FakeOwner owner;
  auto a = Objekt::Create(nullptr, true);
  auto b = Objekt::Create(nullptr, true);
  a->SetOwner(&owner);
  b->SetOwner(&owner);
  a->SetAddressUp(100);
  b->SetAddressUp(100);
  // Both objects share one entry in the counter, so the one that was there first also learns of
  // the duplicate.
  EXPECT_TRUE(a->HasDuplicateAddressUp());
  EXPECT_TRUE(b->HasDuplicateAddressUp());
  EXPECT_EQ(HoldersOf(owner.counter, 100), 2);
  // Moving one object away must clear the mark on both, though the other one is not touched.
  b->SetAddressUp(101);
  EXPECT_FALSE(a->HasDuplicateAddressUp());
  EXPECT_FALSE(b->HasDuplicateAddressUp());
  EXPECT_EQ(HoldersOf(owner.counter, 100), 1);
  const TIntPair* entry = owner.counter.Find(101);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->GetHolders().Count(), 1);
  // The counter keeps the address holders inside the objects, not the objects themselves;
  // FromCounterHolder leads from such a holder back to its object, and the holder in turn knows
  // its entry.
  EXPECT_EQ(Objekt::FromCounterHolder(entry->GetHolders().Get(0)), b.get());
  EXPECT_EQ(b->GetAddrUpHolder().GetEntry(), entry);
}

TEST(Objekt, UncountedObjectsNeverRegister) {
  FakeOwner owner;
  auto a = Objekt::Create(nullptr, false);
  auto b = Objekt::Create(nullptr, false);
  a->SetOwner(&owner);
  b->SetOwner(&owner);
  a->SetAddressUp(100);
  b->SetAddressUp(100);
  EXPECT_FALSE(a->HasDuplicateAddressUp());
  EXPECT_EQ(owner.counter.Find(100), nullptr);
  // An uncounted object keeps its address and owner, but its holder is not given the owner's
  // counter at all.
  EXPECT_EQ(a->GetAddrUpHolder().GetCounter(), nullptr);
}

TEST(Objekt, NoRegistrationOutlivesTheObjectOrItsOwnership) {
  FakeOwner owner;
  // This object stays registered under 100 until the end, so a count of 1 below means that only it
  // is left.
  auto a = Objekt::Create(nullptr, true);
  a->SetOwner(&owner);
  a->SetAddressUp(100);

  {  // destroyed while registered
    auto b = Objekt::Create(nullptr, true);
    b->SetOwner(&owner);
    b->SetAddressUp(100);
    // Checked while both are alive, to show that the second object really was registered before it
    // is destroyed.
    EXPECT_TRUE(a->HasDuplicateAddressUp());
  }
  EXPECT_EQ(HoldersOf(owner.counter, 100), 1);
  EXPECT_FALSE(a->HasDuplicateAddressUp());

  {  // deleted from a device's list: address 0, then freed
    auto c = Objekt::Create(nullptr, true);
    c->SetOwner(&owner);
    c->SetAddressUp(100);
    c->SetAddressUp(0);
    EXPECT_EQ(HoldersOf(owner.counter, 100), 1);
  }
  // Address 0 means no address and is not registered; otherwise all objects without one would be
  // duplicates of each other.
  EXPECT_EQ(HoldersOf(owner.counter, 0), 0);

  // owner cleared
  auto d = Objekt::Create(nullptr, true);
  // Clearing the owner withdraws the registration but keeps the address, so attaching the owner
  // again registers it under 100 without a new SetAddressUp.
  d->SetOwner(&owner);
  d->SetAddressUp(100);
  d->SetOwner(nullptr);
  EXPECT_EQ(HoldersOf(owner.counter, 100), 1);
  EXPECT_EQ(d->GetAddrUpHolder().GetCounter(), nullptr);
  EXPECT_FALSE(d->HasDuplicateAddressUp());
  // re-attached: registered again under its address
  d->SetOwner(&owner);
  EXPECT_EQ(HoldersOf(owner.counter, 100), 2);

  // reset to an uncounted template while registered
  d->initDef(false);
  EXPECT_EQ(HoldersOf(owner.counter, 100), 1);
  EXPECT_EQ(HoldersOf(owner.counter, 0), 0);
  // After initDef(false) the object is uncounted, so neither the owner nor the address brings it
  // back into the counter, and the 1 is the first object alone.
  d->SetOwner(&owner);
  d->SetAddressUp(100);
  EXPECT_EQ(HoldersOf(owner.counter, 100), 1);

  a.reset();
  // When the last holder goes, the entry itself goes too, not just its count.
  EXPECT_EQ(owner.counter.Find(100), nullptr);
}

TEST(Objekt, ChangingOwnerMovesTheRegistration) {
  FakeOwner first;
  FakeOwner second;
  auto o = Objekt::Create(nullptr, true);
  o->SetOwner(&first);
  o->SetAddressUp(55);
  o->SetOwner(&second);
  // The old counter must lose the object in the same step, as the first owner may be gone by the
  // time the object is destroyed.
  EXPECT_EQ(HoldersOf(first.counter, 55), 0);
  EXPECT_EQ(HoldersOf(second.counter, 55), 1);
  EXPECT_EQ(o->GetOwner(), &second);
}

TEST(Objekt, ClearedCounterLeavesNoDanglingEntry) {
  FakeOwner owner;
  auto o = Objekt::Create(nullptr, true);
  o->SetOwner(&owner);
  o->SetAddressUp(70);
  // Clearing the counter also resets the entry kept in each holder, which would otherwise point to
  // freed memory. The object stays attached to the counter, so its next address change registers
  // it again.
  owner.counter.Clear();
  EXPECT_EQ(o->GetAddrUpHolder().GetEntry(), nullptr);
  EXPECT_FALSE(o->HasDuplicateAddressUp());
  o->SetAddressUp(71);
  EXPECT_EQ(HoldersOf(owner.counter, 71), 1);
}

// This type by itself keeps a counter and an address but does not bring the two together: no entry
// appears in the counter.
TEST(Objekt, HolderBaseOnlyStores) {
  TCountClass counter;
  TKXObjectAddrUpType holder;
  holder.SetCounter(&counter);
  holder.SetAddress(9);
  EXPECT_EQ(holder.GetAddress(), 9);
  EXPECT_EQ(holder.GetCounter(), &counter);
  EXPECT_EQ(counter.Find(9), nullptr);
  EXPECT_EQ(holder.GetEntry(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Copying

TEST(Objekt, CopyObjCopiesEveryFieldButPositionDeviceCountedAndNumber) {
  FakeOwner owner;
  FakeDevice device(0);
  auto src = Objekt::Create(nullptr, true);
  src->SetOwner(&owner);
  src->SetDevice(&device);
  // The index, the running number and the device get values other than the defaults, so that
  // copying them by mistake would show.
  src->Index = 4;
  src->SetRunningNumber(9);
  src->SetReservedFlag(1);
  src->SetDuplicateMark(1);
  src->SetInvert(1);
  src->SetTypeRaw(Objekt::kTypeAO);
  src->SetSubTypeUp(2);
  src->SetSubTypeDown(6);
  src->SetFnCode(3);
  src->SetInfonr(4);
  src->SetIndexField(5);
  src->SetAddressUp(300);
  // More than 16 bits can hold, so a copy through a narrower type would fail.
  src->SetObjAddrDown(70000);
  src->SetDB1Fs(1.5);
  src->SetDB2Fs(3.5);
  src->SetForbPortsText("2,5..9");
  src->SetRawMax(10.5);
  src->SetRawMin(-1);
  src->SetScaleMin(2);
  src->SetScaleMax(20);
  src->SetCritMinFsOnEvNr(1);
  src->SetCritMaxFsOffEvNr(2);
  src->SetForbidCalling(1);
  src->SetChNr(12);
  src->SetAnalogGroup(3);
  src->Set61850Ref("LD0/MMXU1.TotW");
  src->SetNoFlags(1);
  src->SetChangeMark(2);
  src->SetComment("feeder");
  src->SetNoCsvLog(1);
  src->SetNoMainLog(1);
  src->SetProfile("p1");

  // A target without an owner takes over that of the source. It is uncounted, so it holds address
  // 300 without a registration.
  auto dst = Objekt::Create(src.get(), false);
  EXPECT_EQ(dst->GetOwner(), &owner);
  EXPECT_EQ(dst->GetDevice(), nullptr);
  EXPECT_EQ(dst->Index, 0);
  EXPECT_EQ(dst->GetRunningNumber(), 0);
  EXPECT_FALSE(dst->IsCounted());
  EXPECT_TRUE(dst->GetReservedFlag());
  EXPECT_EQ(dst->GetDuplicateMark(), 1);
  EXPECT_EQ(dst->GetInvert(), 1);
  EXPECT_EQ(dst->GetType(), Objekt::kTypeAO);
  EXPECT_EQ(dst->GetDB1Fs(), 1.5);  // the type was stored without the deadband rule
  EXPECT_EQ(dst->GetDB2Fs(), 3.5);
  EXPECT_EQ(dst->GetSubTypeUp(), 2);
  EXPECT_EQ(dst->GetSubTypeDown(), 6);
  EXPECT_EQ(dst->GetFnCode(), 3);
  EXPECT_EQ(dst->GetInfonr(), 4);
  EXPECT_EQ(dst->GetIndexField(), 5);
  EXPECT_EQ(dst->GetAddressUp(), 300);
  EXPECT_EQ(dst->GetObjAddrDown(), 70000u);
  EXPECT_EQ(dst->ForbPorts().GetCommaText(), "2,5,6,7,8,9");
  EXPECT_EQ(dst->GetRawMax(), 10.5f);
  EXPECT_EQ(dst->GetRawMin(), -1.0f);
  EXPECT_EQ(dst->GetScaleMin(), 2.0f);
  EXPECT_EQ(dst->GetScaleMax(), 20.0f);
  EXPECT_EQ(dst->GetCritMinFsOnEvNr(), 1);
  EXPECT_EQ(dst->GetCritMaxFsOffEvNr(), 2);
  EXPECT_EQ(dst->GetForbidCalling(), 1);
  EXPECT_EQ(dst->GetChNr(), 12);
  EXPECT_EQ(dst->GetAnalogGroup(), 3);
  EXPECT_EQ(dst->Get61850Ref(), "LD0/MMXU1.TotW");
  EXPECT_EQ(dst->GetNoFlags(), 1);
  EXPECT_EQ(dst->GetChangeMark(), 2);
  EXPECT_EQ(dst->GetComment(), "feeder");
  EXPECT_EQ(dst->GetNoCsvLog(), 1);
  EXPECT_EQ(dst->GetNoMainLog(), 1);
  EXPECT_EQ(dst->GetProfile(), "p1");
  // the uncounted copy did not register
  EXPECT_EQ(HoldersOf(owner.counter, 300), 1);

  auto counted = Objekt::Create(src.get(), true);
  // A counted copy registers during Create, which makes the source a duplicate at once.
  EXPECT_EQ(HoldersOf(owner.counter, 300), 2);
  EXPECT_TRUE(src->HasDuplicateAddressUp());
}

TEST(Objekt, ReferenceAndProfileCopyAndClearOneByOne) {
  auto with = Objekt::Create();
  with->Set61850Ref("LD0/GGIO1.Ind1");
  auto without = Objekt::Create();
  // Set and cleared once, so that the copy is also tried on an object that has had one of the two
  // texts before.
  without->SetProfile("p2");
  without->SetProfile("");
  EXPECT_EQ(without->GetProfile(), "");
  without->CopyObj(*with);
  EXPECT_EQ(without->Get61850Ref(), "LD0/GGIO1.Ind1");
  EXPECT_EQ(without->GetProfile(), "");
  // Clearing one text keeps the other.
  with->SetProfile("p3");
  with->Set61850Ref("");
  EXPECT_EQ(with->GetProfile(), "p3");
  // A copy of an object without either clears both.
  with->CopyObj(*Objekt::Create());
  EXPECT_EQ(with->Get61850Ref(), "");
  EXPECT_EQ(with->GetProfile(), "");
}

// The owner of the source is taken over only by a target that has none. This target keeps its own,
// and being counted it registers the copied address 8 there and not with the other owner.
TEST(Objekt, CopyObjKeepsAnOwnerAlreadySet) {
  FakeOwner mine;
  FakeOwner theirs;
  auto src = Objekt::Create();
  src->SetOwner(&theirs);
  auto dst = Objekt::Create(nullptr, true);
  dst->SetOwner(&mine);
  src->SetAddressUp(8);
  dst->CopyObj(*src);
  EXPECT_EQ(dst->GetOwner(), &mine);
  EXPECT_EQ(HoldersOf(mine.counter, 8), 1);
}

// The two ends of the range, all ports and none. The second copy goes onto an object that has all
// ports set, so an empty source must clear them and not merely add nothing.
TEST(Objekt, CopyObjCopiesAllAndNoForbiddenPorts) {
  auto src = Objekt::Create();
  src->SetForbPortsText("all");
  auto all = Objekt::Create(src.get());
  EXPECT_TRUE(all->ForbPorts().IsAll());
  src->SetForbPortsText("");
  all->CopyObj(*src);
  EXPECT_TRUE(all->ForbPorts().IsEmpty());
}

TEST(ObjektFilters, CopyingADisabledFilterObjectCopiesUpwardAddress0) {
  auto src = ObjektQJ::Create();
  src->SetAddressUp(120);
  src->SetEnabled(false);
  // A disabled object reports 0 but still stores 120. Copies are made from the reported address,
  // so they get 0 for good.
  EXPECT_EQ(src->GetAddressUp(), 0);
  auto plain = Objekt::Create(src.get());
  EXPECT_EQ(plain->GetAddressUp(), 0);
  auto filters = ObjektFilters::Create(src.get());
  EXPECT_EQ(filters->GetAddressUp(), 0);
  EXPECT_TRUE(filters->GetEnabled());  // the enabled flag is not copied
  src->SetEnabled(true);
  // Enabling brings the stored address back, and copies made from now on carry it.
  EXPECT_EQ(Objekt::Create(src.get())->GetAddressUp(), 120);
}

TEST(ObjektFilters, CopyObjCopiesFiltersOnlyFromFilterObjects) {
  auto src = ObjektFilters::Create();
  src->DIFilter().SetBasePer(900);
  src->AIFilter().SetZeroZone(4);
  src->DOFilter().SetPulseCount(3);
  src->SetComment("io");
  // A target of the subclass takes the filters from the common base, so the source need not be of
  // the same class.
  auto dst = ObjektQJ::Create(src.get());
  EXPECT_EQ(dst->DIFilter(), src->DIFilter());
  EXPECT_EQ(dst->AIFilter(), src->AIFilter());
  EXPECT_EQ(dst->DOFilter(), src->DOFilter());
  EXPECT_EQ(dst->GetComment(), "io");

  auto plain = Objekt::Create();
  plain->SetComment("plain");
  // A plain source has no filters to give: the common fields are replaced and the filters stay as
  // they were.
  dst->CopyObj(*plain);
  EXPECT_EQ(dst->GetComment(), "plain");
  EXPECT_EQ(dst->DIFilter().GetBasePer(), 900);  // kept
}

// ---------------------------------------------------------------------------------------------
// Filter packed forms

TEST(ObjektFilters, AIFilterPacked) {
  auto f = ObjektFilters::Create();
  f->SetAIFilterPacked(0xFFAB1234);  // bits 24-31 are ignored
  // The average period sits in bits 0 to 15 and the zero zone in bits 16 to 23. The bits above are
  // written back as 0.
  EXPECT_EQ(f->AIFilter().GetAvgPer(), 0x1234);
  EXPECT_EQ(f->AIFilter().GetZeroZone(), 0xAB);
  EXPECT_EQ(f->GetAIFilterPacked(), 0x00AB1234u);
  // Byte 2 is counted from the low end, so it is 0x34. The setter next to it replaces the whole
  // low 16 bits, not a single byte.
  EXPECT_EQ(ObjektFilters::GetPackedByte2(0x12345678), 0x34);
  EXPECT_EQ(ObjektFilters::SetPackedLowByte1(0x12345678, 0xABCD), 0x1234ABCDu);
}

TEST(ObjektFilters, DIFilterRecord) {
  auto f = ObjektFilters::Create();
  f->DIFilter().SetTolerantPh(0x11);
  f->DIFilter().SetIntolerantPh(0x2233);
  f->DIFilter().SetBasePer(0x4455);
  f->DIFilter().SetChangeCnt(0x66);
  f->DIFilter().SetLockoutMult(0x77);
  f->DIFilter().SetImpCnt(0x8899);

  // The starting words show what is left alone: the high byte 0xAB of word 0 survives, while word
  // 3 is overwritten in full, with the change count 0x66 in its high byte and the lockout factor
  // 0x77 in its low byte.
  TDIFilterRecord words = {0xAB00, 0, 0, 0xFFFF, 0};
  f->GetDIFilterRecord(words);
  const TDIFilterRecord expected = {0xAB11, 0x2233, 0x4455, 0x6677, 0x8899};
  EXPECT_EQ(words, expected);

  auto g = ObjektFilters::Create();
  // In the other direction word 3 is split the same way: 0x0302 gives a change count of 3 and a
  // lockout factor of 2.
  g->SetDIFilterRecord({0xCD05, 10, 20, 0x0302, 40});  // high byte of word 0 is ignored
  EXPECT_EQ(g->DIFilter().GetTolerantPh(), 5);
  EXPECT_EQ(g->DIFilter().GetIntolerantPh(), 10);
  EXPECT_EQ(g->DIFilter().GetBasePer(), 20);
  EXPECT_EQ(g->DIFilter().GetChangeCnt(), 3);
  EXPECT_EQ(g->DIFilter().GetLockoutMult(), 2);
  EXPECT_EQ(g->DIFilter().GetImpCnt(), 40);

  // Each helper changes one byte and keeps the other half of its word: 0x1200 becomes 0x1234, and
  // word 3 is put together from 0x56 and 0x78 in two steps.
  TDIFilterRecord bytes = {0x1200, 0, 0, 0x0000, 0};
  ObjektFilters::SetDIRecordByte0(bytes, 0x34);
  ObjektFilters::SetDIRecordHighByte3(bytes, 0x56);
  ObjektFilters::SetDIRecordLowByte3(bytes, 0x78);
  EXPECT_EQ(bytes[0], 0x1234);
  EXPECT_EQ(bytes[3], 0x5678);
  EXPECT_EQ(ObjektFilters::GetDIRecordByte0(bytes), 0x34);
  EXPECT_EQ(ObjektFilters::GetDIRecordHighByte3(bytes), 0x56);
  EXPECT_EQ(ObjektFilters::GetDIRecordLowByte3(bytes), 0x78);
}

TEST(ObjektFilters, PulseLength) {
  auto f = ObjektFilters::Create();
  // A shortcut to the value in the DO filter, not a second copy of it. The field has 16 bits, so
  // 100000 stops at 65535.
  f->SetPulseLen(250);
  EXPECT_EQ(f->DOFilter().GetPulseLen(), 250);
  f->SetPulseLen(100000);
  EXPECT_EQ(f->GetPulseLen(), 65535);
}

}  // namespace
}  // namespace qor
