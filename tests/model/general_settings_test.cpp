/*
 * Checks three kinds of settings data. General settings are tested for defaults, reset and
 * copying; Assign takes over the owner and the port groups, then sets the setup version, which
 * runs the target's handler, and copies fields such as the IP address afterwards. The owner's
 * generation decides how a port mirroring group turns into a mask and back. Modem settings live in
 * 26 packed 16-bit words, so those tests pin which bits a setter may touch and how a phone number
 * is split up. A short test of the clicked cell comes last.
 */
#include "model/general_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/product_conf.h"
#include "model/containers.h"
#include "model/objekt.h"
#include "model/setup_owner.h"

#include "owner_fixture.h"

namespace qor {
namespace {

using GenerationOwner = test::DetachedOwner;

// Every copied field away from its default.
void FillAllFields(TGeneralConf& conf, TKXSetupOwner* owner) {
  conf.SetOwner(owner);
  conf.SetGPSPort(2);
  conf.SetFirmwareVersion(1171);
  // The blank line counts as a group, so this text makes three: "1,3", an empty one and "5..7".
  conf.SetPortMirroringText("1,3\r\n\r\n5..7\r\n");
  conf.SetDirectTranslationText("2,4\r\n");
  conf.SetTransparentText("8..9\r\n10\r\n");
  conf.SpareWord = 0xDEADBEEF;
  conf.SetSetupVer(4);
  conf.ImageHeaderWords = {11, 12};
  conf.ImageHeaderExtraWords = {1, 2, 3, 4, 5, 6, 7, 8};
  conf.EthernetPort = 2404;
  conf.DevInitTimeout = 20;
  conf.ImageHeaderBytes = {1, 4};
  conf.NetMaskBitCount = 16;
  conf.DaySavNotInUse = 1;
  conf.EnableGPS = 0;
  // Filled so that the copy test can see it left behind at 0.
  conf.QJModuleCount = 3;
  conf.TimeZoneCorr = 2;
  conf.AnalogGroup1 = 10;
  conf.AnalogGroup2 = 20;
  conf.AnalogGroup3 = 30;
  conf.IpAddress = "10.0.0.5";
  conf.SetGatewayAddress("10.0.0.1");
  conf.DisableKxXmlGeneration = 0;
  conf.DeviceTimeZone = "EET+2EEST+1#M3.5.0/03:00:00#M10.5.0/04:00:00";
  conf.GPRSStatusAddress = 65010;
  conf.GPRSInUse = 1;
}

// Leaves out the owner, QJModuleCount, the loaded version and the handler, because Assign treats
// those differently. A new copied field needs a line here and in FillAllFields, or a forgotten
// copy goes unnoticed.
void ExpectSameCopiedFields(TGeneralConf& a, TGeneralConf& b) {
  EXPECT_EQ(a.GetGPSPort(), b.GetGPSPort());
  EXPECT_EQ(a.GetFirmwareVersion(), b.GetFirmwareVersion());
  EXPECT_EQ(a.GetPortMirroringText(), b.GetPortMirroringText());
  EXPECT_EQ(a.GetDirectTranslationText(), b.GetDirectTranslationText());
  EXPECT_EQ(a.GetTransparentText(), b.GetTransparentText());
  EXPECT_EQ(a.SpareWord, b.SpareWord);
  EXPECT_EQ(a.GetSetupVer(), b.GetSetupVer());
  EXPECT_EQ(a.ImageHeaderWords, b.ImageHeaderWords);
  EXPECT_EQ(a.ImageHeaderExtraWords, b.ImageHeaderExtraWords);
  EXPECT_EQ(a.EthernetPort, b.EthernetPort);
  EXPECT_EQ(a.DevInitTimeout, b.DevInitTimeout);
  EXPECT_EQ(a.ImageHeaderBytes, b.ImageHeaderBytes);
  EXPECT_EQ(a.NetMaskBitCount, b.NetMaskBitCount);
  EXPECT_EQ(a.DaySavNotInUse, b.DaySavNotInUse);
  EXPECT_EQ(a.EnableGPS, b.EnableGPS);
  EXPECT_EQ(a.TimeZoneCorr, b.TimeZoneCorr);
  EXPECT_EQ(a.AnalogGroup1, b.AnalogGroup1);
  EXPECT_EQ(a.AnalogGroup2, b.AnalogGroup2);
  EXPECT_EQ(a.AnalogGroup3, b.AnalogGroup3);
  EXPECT_EQ(a.IpAddress, b.IpAddress);
  EXPECT_EQ(a.GetGatewayAddress(), b.GetGatewayAddress());
  EXPECT_EQ(a.DisableKxXmlGeneration, b.DisableKxXmlGeneration);
  EXPECT_EQ(a.DeviceTimeZone, b.DeviceTimeZone);
  EXPECT_EQ(a.GPRSStatusAddress, b.GPRSStatusAddress);
  EXPECT_EQ(a.GPRSInUse, b.GPRSInUse);
}

// Used for both new and reset settings, so the two must agree. The loaded version is left to the
// callers, since a reset keeps it. Several defaults are not zero, such as the analog groups 2, 4
// and 8.
void ExpectDefaults(TGeneralConf& conf) {
  EXPECT_EQ(conf.GetOwner(), nullptr);
  EXPECT_FALSE(conf.GetOnSetupVerChange());
  EXPECT_EQ(conf.GetGPSPort(), 0);
  EXPECT_EQ(conf.GetFirmwareVersion(), 0);
  EXPECT_EQ(conf.GetSetupVer(), 0);
  EXPECT_EQ(conf.PortMirroringGroups().Count(), 0);
  EXPECT_EQ(conf.DirectTranslationPairs().Count(), 0);
  EXPECT_EQ(conf.TransparentGroups().Count(), 0);
  EXPECT_EQ(conf.SpareWord, 0u);
  EXPECT_EQ(conf.ImageHeaderWords, (std::array<uint16_t, 2>{}));
  EXPECT_EQ(conf.ImageHeaderExtraWords, (std::array<uint16_t, 8>{}));
  EXPECT_EQ(conf.ImageHeaderBytes, (std::array<uint8_t, 2>{}));
  EXPECT_EQ(conf.EthernetPort, 0);
  EXPECT_EQ(conf.DevInitTimeout, 0);
  EXPECT_EQ(conf.NetMaskBitCount, 0);
  EXPECT_EQ(conf.DaySavNotInUse, 0);
  EXPECT_EQ(conf.EnableGPS, 1);
  EXPECT_EQ(conf.QJModuleCount, 0);
  EXPECT_EQ(conf.TimeZoneCorr, 0);
  EXPECT_EQ(conf.AnalogGroup1, 2);
  EXPECT_EQ(conf.AnalogGroup2, 4);
  EXPECT_EQ(conf.AnalogGroup3, 8);
  EXPECT_EQ(conf.IpAddress, "192.168.0.111");
  EXPECT_EQ(conf.GetGatewayAddress(), "0.0.0.0");
  EXPECT_EQ(conf.DisableKxXmlGeneration, 1);
  EXPECT_EQ(conf.DeviceTimeZone, "localtime");
  EXPECT_EQ(conf.GPRSStatusAddress, 0);
  EXPECT_EQ(conf.GPRSInUse, 0);
}

TEST(GeneralConfTest, NewSettingsHoldTheDefaults) {
  TGeneralConf conf;
  ExpectDefaults(conf);
  EXPECT_EQ(conf.GetLoadedSetupVer(), 0);
}

TEST(GeneralConfTest, ResetDefaultsUndoesEveryFieldButTheLoadedVersion) {
  GenerationOwner owner(6);
  TGeneralConf conf;
  FillAllFields(conf, &owner);
  // Owner and handler go back to empty with the reset, so code that still needs them has to set
  // them again afterwards.
  conf.SetOnSetupVerChange([](TGeneralConf&, uint16_t, uint16_t) {});
  conf.SetLoadedSetupVer(3);
  conf.ResetDefaults();
  ExpectDefaults(conf);
  EXPECT_EQ(conf.GetLoadedSetupVer(), 3);
}

TEST(GeneralConfTest, AssignCopiesEveryFieldAndAllThreeGroupKinds) {
  GenerationOwner owner(6);
  TGeneralConf source;
  FillAllFields(source, &owner);
  source.SetLoadedSetupVer(2);

  TGeneralConf copy;
  copy.Assign(source);
  ExpectSameCopiedFields(copy, source);
  // An empty group line stays a group of its own.
  EXPECT_EQ(copy.PortMirroringGroups().Count(), 3);
  EXPECT_TRUE(copy.PortMirroringGroups().GetRange(1)->IsEmpty());
  EXPECT_EQ(copy.TransparentGroups().GetRange(1)->GetText(), "10");
  // Comes along because the copy had no owner of its own.
  EXPECT_EQ(copy.GetOwner(), &owner);
  // Not copied: loaded version and module count.
  EXPECT_EQ(copy.GetLoadedSetupVer(), 0);
  EXPECT_EQ(copy.QJModuleCount, 0);

  TGeneralConf constructed(&source);
  ExpectSameCopiedFields(constructed, source);
}

TEST(GeneralConfTest, AssignKeepsAnOwnerAlreadySet) {
  GenerationOwner mine(6), theirs(5);
  TGeneralConf source, copy;
  source.SetOwner(&theirs);
  copy.SetOwner(&mine);
  copy.Assign(source);
  EXPECT_EQ(copy.GetOwner(), &mine);
}

TEST(GeneralConfTest, SetupVersionHandlerSeesOldAndNewBeforeTheChange) {
  std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> calls;  // old, new, stored at the call
  TGeneralConf conf;
  conf.SetOnSetupVerChange([&](TGeneralConf& settings, uint16_t oldVer, uint16_t newVer) {
    // The handler gets the very object being changed and can still read the old version from it:
    // at the second call it sees 3 stored while 4 is passed as new.
    EXPECT_EQ(&settings, &conf);
    calls.emplace_back(oldVer, newVer, settings.GetSetupVer());
  });
  conf.SetSetupVer(3);
  conf.SetSetupVer(4);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_tuple(0, 3, 0));
  EXPECT_EQ(calls[1], std::make_tuple(3, 4, 3));
  EXPECT_EQ(conf.GetSetupVer(), 4);
}

TEST(GeneralConfTest, AssignRunsTheTargetsHandlerAndDoesNotCopyIt) {
  int sourceCalls = 0, targetCalls = 0;
  TGeneralConf source, target;
  source.SetOnSetupVerChange([&](TGeneralConf&, uint16_t, uint16_t) { ++sourceCalls; });
  source.SetSetupVer(4);
  // The setter above ran the source's own handler once, so the count restarts before the copy.
  sourceCalls = 0;
  target.SetOnSetupVerChange([&](TGeneralConf&, uint16_t oldVer, uint16_t newVer) {
    ++targetCalls;
    EXPECT_EQ(oldVer, 0);
    EXPECT_EQ(newVer, 4);
  });
  target.Assign(source);
  EXPECT_EQ(targetCalls, 1);
  EXPECT_EQ(sourceCalls, 0);

  // Without a handler in the new object, later version changes there cannot reach the source's
  // callback.
  TGeneralConf fresh(&source);
  EXPECT_FALSE(fresh.GetOnSetupVerChange());
}

TEST(GeneralConfTest, AssignRunsTheHandlerBeforeThePlainFieldsAreCopied) {
  GenerationOwner owner(6);
  TGeneralConf source;
  FillAllFields(source, &owner);
  TGeneralConf target;
  std::string seenAddress, seenGroups;
  TKXSetupOwner* seenOwner = nullptr;
  target.SetOnSetupVerChange([&](TGeneralConf& settings, uint16_t, uint16_t) {
    // A bridge that moves the address into the Linux settings takes the target's own, and
    // what it writes back gives way to the copy.
    seenAddress = settings.IpAddress;
    seenGroups = settings.GetPortMirroringText();
    seenOwner = settings.GetOwner();
    settings.IpAddress = "172.16.0.1";
    settings.SetGatewayAddress("172.16.0.254");
  });
  target.Assign(source);
  EXPECT_EQ(seenAddress, "192.168.0.111");
  // Groups and owner are already the source's when the handler runs, so a mask it asks for uses
  // the right generation.
  EXPECT_EQ(seenGroups, source.GetPortMirroringText());
  EXPECT_EQ(seenOwner, &owner);
  EXPECT_EQ(target.IpAddress, "10.0.0.5");
  EXPECT_EQ(target.GetGatewayAddress(), "10.0.0.1");
}

TEST(GeneralConfTest, GpsPortCodeAboveThreeReadsAsZero) {
  TGeneralConf conf;
  conf.SetGPSPort(3);
  EXPECT_EQ(conf.GetGPSPort(), 3);
  // 7 is outside 0..3. The copy is made before conf is read, so Assign meets the raw code, and
  // both objects must report 0; the repeated read checks that the answer stays the same.
  conf.SetGPSPort(7);
  TGeneralConf copy(&conf);
  EXPECT_EQ(copy.GetGPSPort(), 0);
  EXPECT_EQ(conf.GetGPSPort(), 0);
  EXPECT_EQ(conf.GetGPSPort(), 0);
}

TEST(GeneralConfTest, EmptyGatewayBecomesZeroAddress) {
  TGeneralConf conf;
  conf.SetGatewayAddress("192.168.0.1");
  EXPECT_EQ(conf.GetGatewayAddress(), "192.168.0.1");
  conf.SetGatewayAddress("");
  EXPECT_EQ(conf.GetGatewayAddress(), "0.0.0.0");
}

TEST(GeneralConfTest, FirmwareFamilyText) {
  // Versions 1000 to 2000, both ends included, give "KXF/QJ". The table tests each end and its
  // outer neighbour, where a < in place of <= would show.
  const struct {
    uint16_t version;
    const char* family;
  } cases[] = {{0, "KXD/QJ"},    {999, "KXD/QJ"},  {1000, "KXF/QJ"},
               {2000, "KXF/QJ"}, {2001, "KXD/QJ"}, {65535, "KXD/QJ"}};
  TGeneralConf conf;
  for (const auto& c : cases) {
    conf.SetFirmwareVersion(c.version);
    EXPECT_EQ(conf.GetFirmwareFamilyText(), c.family) << c.version;
  }
}

TEST(GeneralConfTest, MirrorMaskEncodingsPerGeneration) {
  // Generation 6 packs up to three ports into 5-bit fields, each new port pushing the earlier ones
  // up: "1,2,3,4" gives 1 * 1024 + 2 * 32 + 3 = 1091. Generation 5 sets bit n - 1 for port n:
  // "2,5" gives 2 + 16 = 18. Ports that do not fit are dropped without an error, so "30..40" keeps
  // 30 and 31 for 30 * 32 + 31 = 991.
  const struct {
    int generation;
    const char* group;
    uint32_t mask;
  } cases[] = {
      {6, "2,5", 69},  // 2 * 32 + 5: the lowest port in the highest field
      {5, "2,5", 18},
      {6, "3", 3},
      {6, "1,2,3,4", (1u << 10) | (2u << 5) | 3u},  // only the first three
      {6, "30..40", (30u << 5) | 31u},              // ports above 31 are left out
      {6, "", 0},
      {5, "1,16,17", 0x8001},  // ports above 16 are left out
      {5, "all", 0xFFFF},
  };
  for (const auto& c : cases) {
    GenerationOwner owner(c.generation);
    TGeneralConf conf;
    conf.SetOwner(&owner);
    conf.SetPortMirroringText(std::string("9\r\n") + c.group + "\r\n");
    EXPECT_EQ(conf.GetPortMirrMask(1), c.mask) << c.generation << " " << c.group;
  }
}

TEST(GeneralConfTest, SetMirrorMaskRestoresPortsAndFillsThreeGroups) {
  // Generation 6 is read field by field: 69 is 2 * 32 + 5, so ports 2 and 5. Zero fields are
  // skipped, which lets 7 at bit 25 and 4 at bit 0 give "4,7" in port order. Generation 5 reads
  // single bits: 0x18001 has bits 0, 15 and 16 set, so ports 1 and 16 remain and bit 16 is
  // dropped.
  const struct {
    int generation;
    uint32_t mask;
    const char* ports;
  } cases[] = {
      {6, 69, "2,5"},
      {6, (1u << 10) | (2u << 5) | 3u, "1..3"},
      {6, (7u << 25) | 4u, "4,7"},  // every non-zero field, however high
      {5, 18, "2,5"},
      {5, 0x18001, "1,16"},  // bits above port 16 are ignored
      {6, 0, ""},
  };
  for (const auto& c : cases) {
    GenerationOwner owner(c.generation);
    TGeneralConf conf;
    conf.SetOwner(&owner);
    // Writing index 2 into an empty list also creates the groups before it, which stay empty.
    conf.SetPortMirrMask(2, c.mask);
    ASSERT_EQ(conf.PortMirroringGroups().Count(), 3);
    EXPECT_TRUE(conf.PortMirroringGroups().GetRange(0)->IsEmpty());
    EXPECT_EQ(conf.PortMirroringGroups().GetRange(2)->GetText(), c.ports) << c.mask;
  }
}

TEST(GeneralConfTest, MirrorMaskNeedsAnOwnerAndAGroup) {
  TGeneralConf conf;
  conf.SetPortMirroringText("2,5\r\n");
  // Without an owner the generation is unknown, so the mask reads as 0 though the group holds
  // ports.
  EXPECT_EQ(conf.GetPortMirrMask(0), 0u);
  // The value is not stored without an owner and "2,5" stays, yet the list is still filled up to
  // three groups.
  conf.SetPortMirrMask(0, 3);
  EXPECT_EQ(conf.GetPortMirroringText(), "2,5\r\n\r\n\r\n");

  GenerationOwner owner(6);
  conf.SetOwner(&owner);
  // With an owner set, the 0 comes from the index alone: 0 to 2 exist, 3 and -1 do not. Writing to
  // index 3 adds no fourth group.
  EXPECT_EQ(conf.GetPortMirrMask(3), 0u);
  EXPECT_EQ(conf.GetPortMirrMask(-1), 0u);
  conf.SetPortMirrMask(3, 3);
  EXPECT_EQ(conf.PortMirroringGroups().Count(), 3);
}

// ---- modem settings

TEST(ModemSettingsTest, PhoneNumbersReadBackUnchanged) {
  // The number splits before its last nine digits. "0012345678901" becomes high 12, low 345678901
  // and count 13, and the count restores the two leading zeros. A "+" adds 10000 to the high part,
  // which is why plain numbers stop at high 9999 and "+" numbers at 55535: 55535 + 10000 = 65535
  // fills the 16 bits. The count has four bits, so fifteen digits are the most.
  const char* numbers[] = {
      "",
      "0",
      "7",
      "123456789",
      "0123456789",     // ten digits with a leading zero
      "1012345678",     // low part starting with 0
      "1000000000",     // low part 0 after a high part
      "0000000000",     // nothing but zeros
      "0012345678901",  // 13 digits, two leading zeros
      "9999123456789",
      "00001123456789",  // high part of five characters that still fits
      "+0",
      "+0001",
      "+123456789",
      "+1234567890",    // "+" and ten digits
      "+441000000000",  // low part 0 after a high part
      "+4412345678",
      "+00012345678",
      "+55535123456789",
      "+000001123456789",  // fifteen digits
  };
  for (const char* number : numbers) {
    TModemSettingsData modem;
    modem.SetInNr2(number);
    EXPECT_EQ(modem.GetInNr2(), number);
  }
}

TEST(ModemSettingsTest, PackedPartsFollowTheLayout) {
  // The count covers the digits and not the "+": "+441000000000" has 12 and high 441 + 10000 =
  // 10441. Its low part is 0, as in "1000000000", so a low part of 0 does not mean an empty
  // number.
  const struct {
    const char* text;
    uint16_t high;
    int32_t low;
    uint8_t digits;
  } cases[] = {
      {"", 0, 0, 0},
      {"0012345678901", 12, 345678901, 13},
      {"123456789", 0, 123456789, 9},
      {"1000000000", 1, 0, 10},
      {"+123456789", 10000, 123456789, 9},
      {"+441000000000", 10441, 0, 12},
  };
  for (const auto& c : cases) {
    TPackedPhoneNumber packed = TModemSettingsData::EncodePhoneNumber(c.text);
    EXPECT_EQ(packed.High, c.high) << c.text;
    EXPECT_EQ(packed.Low, c.low) << c.text;
    EXPECT_EQ(packed.DigitCount, c.digits) << c.text;
  }
}

TEST(ModemSettingsTest, ZeroLowPartAfterAHighPartIsWritten) {
  // As a device or an older file may hold them.
  EXPECT_EQ(TModemSettingsData::DecodePhoneNumber({1, 0, 10}), "1000000000");
  // After a high part the low part is padded to nine digits; below, 12 and 5 give "12" +
  // "000000005".
  EXPECT_EQ(TModemSettingsData::DecodePhoneNumber({10441, 0, 12}), "+441000000000");
  EXPECT_EQ(TModemSettingsData::DecodePhoneNumber({0, 0, 0}), "");
  // A stored count shorter than the digits cuts nothing.
  EXPECT_EQ(TModemSettingsData::DecodePhoneNumber({12, 5, 3}), "12000000005");
}

TEST(ModemSettingsTest, TextsThatAreNoPhoneNumberRaiseAndChangeNothing) {
  // Apart from the empty text, the form is one optional "+" and one to fifteen decimal digits, so
  // blanks, a second sign and hexadecimal spellings are refused. The high part is checked too:
  // 10000 without "+" would read back as a "+" number, and 55536 with it would need 65536, one
  // more than 16 bits hold.
  const char* texts[] = {"abc",
                         " 123",
                         "123 ",
                         "12 3",
                         "-5",
                         "+",
                         "++1",
                         "+-1",
                         "$1F",
                         "0x1F",
                         "1234567890123456",  // sixteen digits
                         "10000123456789",    // high part above 9999
                         "+55536123456789",   // high part above 55535
                         "+0000011234567890"};
  for (const char* text : texts) {
    TModemSettingsData modem;
    // Stores a number first, so that a setter which clears or half writes the words before it
    // raises is noticed.
    modem.SetNrToCall1("+4912345");
    const TModemSettingsData before = modem;
    EXPECT_THROW(modem.SetNrToCall1(text), EPhoneNumberError) << text;
    EXPECT_EQ(modem.Words, before.Words) << text;
  }
}

TEST(ModemSettingsTest, EachSetterChangesOnlyItsOwnBits) {
  using Words = std::array<uint16_t, 26>;
  struct Case {
    const char* name;
    std::function<void(TModemSettingsData&)> set;
    std::function<bool(const TModemSettingsData&)> readsBack;
    std::vector<std::pair<int, uint16_t>> bits;  // word and mask the setter may change
  };
  const std::string number = "+441234567890";
  // A phone number takes three words in a row, the high part and then the two halves of the low
  // part, plus four count bits in another word.
  auto phone = [&](TModemSettingsData::TPhoneNumber n, int first, int countWord,
                   uint16_t countMask) {
    // The setter and reader hold copies of n and number, because n is gone once phone has
    // returned.
    return Case{
        "phone",
        [=](TModemSettingsData& m) { m.SetPhoneNumber(n, number); },
        [=](const TModemSettingsData& m) { return m.GetPhoneNumber(n) == number; },
        {{first, 0xFFFF}, {first + 1, 0xFFFF}, {first + 2, 0xFFFF}, {countWord, countMask}}};
  };
  // Word 0 is shared: DCDTimeOut has the high byte, EnNrChk bit 0 and the count of NrToCall1 bits
  // 4 to 7. For the other numbers the count sits in the low four bits of the word just before the
  // number.
  const std::vector<Case> cases = {
      {"DCDTimeOut",
       [](auto& m) { m.SetDCDTimeOut(0x5A); },
       [](const auto& m) { return m.GetDCDTimeOut() == 0x5A; },
       {{0, 0xFF00}}},
      {"EnNrChk",
       [](auto& m) { m.SetEnNrChk(false); },
       [](const auto& m) { return !m.GetEnNrChk(); },
       {{0, 0x0001}}},
      {"MaxConnDur",
       [](auto& m) { m.SetMaxConnDur(600); },
       [](const auto& m) { return m.GetMaxConnDur() == 600; },
       {{4, 0xFFFF}}},
      {"DevId",
       [](auto& m) { m.SetDevId(42); },
       [](const auto& m) { return m.GetDevId() == 42; },
       {{5, 0xFFFF}}},
      {"MinCallLen",
       [](auto& m) { m.SetMinCallLen(0x12); },
       [](const auto& m) { return m.GetMinCallLen() == 0x12; },
       {{6, 0xFF00}}},
      phone(TModemSettingsData::pnNrToCall1, 1, 0, 0x00F0),
      phone(TModemSettingsData::pnNrToCall2, 7, 6, 0x000F),
      phone(TModemSettingsData::pnNrToCall3, 11, 10, 0x000F),
      phone(TModemSettingsData::pnInNr1, 15, 14, 0x000F),
      phone(TModemSettingsData::pnInNr2, 19, 18, 0x000F),
      phone(TModemSettingsData::pnInNr3, 23, 22, 0x000F),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    TModemSettingsData modem;
    // A mix of ones and zeros shows both a bit wrongly set and one wrongly cleared; an all-zero
    // start would hide the second.
    modem.Words.fill(0xA5A5);
    const Words before = modem.Words;
    c.set(modem);
    EXPECT_TRUE(c.readsBack(modem)) << c.name << " " << i;
    Words allowed{};
    for (auto [word, mask] : c.bits) allowed[static_cast<size_t>(word)] |= mask;
    for (size_t w = 0; w < 26; ++w) {
      EXPECT_EQ((modem.Words[w] ^ before[w]) & ~allowed[w], 0) << c.name << " " << i << " w" << w;
    }
  }
}

TEST(ModemSettingsTest, NamedNumbersUseTheirOwnWords) {
  TModemSettingsData modem;
  // The numbers are all stored before the first is read, so one that spilled into another's words
  // would be caught below. 123456789 is 0x075BCD15, which is stored as 0xCD15 and then 0x075B.
  modem.SetNrToCall1("123456789");
  modem.SetNrToCall2("2");
  modem.SetNrToCall3("3");
  modem.SetInNr1("+4");
  modem.SetInNr2("55");
  modem.SetInNr3("0006");
  // The low part low word first.
  EXPECT_EQ(modem.Words[2], 0xCD15);
  EXPECT_EQ(modem.Words[3], 0x075B);
  EXPECT_EQ((modem.Words[0] >> 4) & 15, 9);
  // "+4" has no digits above the last nine, so its high part is just the 10000 for the "+".
  EXPECT_EQ(modem.Words[15], 10000);
  EXPECT_EQ(modem.Words[22] & 15, 4);
  EXPECT_EQ(modem.GetNrToCall1(), "123456789");
  EXPECT_EQ(modem.GetNrToCall2(), "2");
  EXPECT_EQ(modem.GetNrToCall3(), "3");
  EXPECT_EQ(modem.GetInNr1(), "+4");
  EXPECT_EQ(modem.GetInNr2(), "55");
  EXPECT_EQ(modem.GetInNr3(), "0006");
}

// ---- clicked cell

TEST(ClickedCellTest, ClearAndFormulaObject) {
  auto plain = Objekt::Create();
  auto qj = ObjektQJ::Create();
  TClickedCell cell;
  cell.Obj = plain.get();
  cell.Col = 3;
  cell.Row = 7;
  // The formula class stands in through the template parameter.
  EXPECT_EQ(cell.GetFormulaObject<ObjektQJ>(), nullptr);
  cell.Obj = qj.get();
  EXPECT_EQ(cell.GetFormulaObject<ObjektQJ>(), qj.get());
  cell.Clear();
  EXPECT_EQ(cell.Obj, nullptr);
  EXPECT_EQ(cell.Prt, nullptr);
  EXPECT_EQ(cell.Dev, nullptr);
  EXPECT_EQ(cell.Col, 0);
  EXPECT_EQ(cell.Row, 0);
  // An empty cell answers with null as well, so one null check covers both no object and an object
  // of another class.
  EXPECT_EQ(cell.GetFormulaObject<ObjektQJ>(), nullptr);
}

}  // namespace
}  // namespace qor
