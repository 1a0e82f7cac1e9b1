/*
 * Pins the octet-level behaviour of the IEC 60870-5-101 and -104 codecs against frames written out
 * as hex text. The APCI tests feed streams to TApciDecoder in different cuts and take control
 * fields through DecodeApci and the encoders and back. The FT1.2 tests drive TFt12Reader against a
 * pretend line, then check DecodeFt12 and the frame builders, which pass a write position from
 * call to call. The rest walks ASDUs with TAsduReader under several address layouts and unpacks
 * seven-octet times. The tests share no state.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "comm/iec_asdu_codec.h"
#include "comm/iec_frames.h"
#include "iec_outstation.h"

namespace qor {
namespace {

using test::HexBytes;
using test::HexText;

// The APDUs a decoder yields from octets in the pieces a socket delivered them in.
struct TApciRun {
  std::vector<std::string> Apdus;
  // Octets thrown away outside a frame; the two octets of a header with a bad length are not among
  // them.
  std::size_t Skipped = 0;
  std::size_t BadLength = 0;
};

// Runs one decoder over the pieces, so a frame begun in one piece can be finished in the next.
// Feed reports one event at a time and may stop early: with two frames in one read it returns
// after the first six octets, and the loop calls again with the rest.
TApciRun FeedApciPieces(const std::vector<std::vector<uint8_t>>& Pieces) {
  TApciDecoder decoder;
  TApciRun run;
  for (const auto& piece : Pieces) {
    for (std::size_t at = 0; at < piece.size();) {
      const TApciDecoder::TResult result = decoder.Feed(piece.data() + at, piece.size() - at);
      // The loop ends because Taken moves it on; a Feed that took nothing would keep it here for
      // ever.
      at += result.Taken;
      run.Skipped += result.Skipped;
      if (result.Event == TApciDecoder::cBadLength) ++run.BadLength;
      if (result.Event == TApciDecoder::cFrame) {
        run.Apdus.push_back(HexText(decoder.Apdu(), decoder.ApduLength()));
      }
    }
  }
  return run;
}

TEST(IecApciDecoder, YieldsTheSameApdusHoweverTheStreamIsCut) {
  struct Case {
    const char* Name;
    const char* Stream;
    std::vector<std::string> Apdus;
    std::size_t Skipped, BadLength;
  };
  // Length octet 0E is 14: four control octets and a ten-octet ASDU follow it, 16 octets in all.
  // The string must outlive cases, which keeps a pointer into it.
  const std::string interrogation = "68 0E 00 00 00 00 64 01 07 00 01 00 00 00 00 14";
  // In the bad-length case 68 03 is dropped with cBadLength and the 01 00 00 behind it is skipped,
  // so Skipped is 3, not 5, and the next 68 starts a good frame. The unfinished frame announces 14
  // octets and gets five, so it stays held without an event.
  const Case cases[] = {
      {"garbage before a frame", "FF 00 68 04 0B 00 00 00", {"68 04 0B 00 00 00"}, 2, 0},
      {"two in one read",
       "68 04 01 00 02 00 68 04 43 00 00 00",
       {"68 04 01 00 02 00", "68 04 43 00 00 00"},
       0,
       0},
      {"an I frame", interrogation.c_str(), {interrogation}, 0, 0},
      {"a length below four drops what is held",
       "68 03 01 00 00 68 04 01 00 00 00",
       {"68 04 01 00 00 00"},
       3,
       1},
      {"an unfinished frame yields nothing", "68 0E 00 00 00 00 64", {}, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> stream = HexBytes(c.Stream);
    // Whole, then octet by octet, then cut after the third octet.
    std::vector<std::vector<std::vector<uint8_t>>> cuts = {{stream}, {}};
    for (uint8_t octet : stream) cuts[1].push_back({octet});
    // This cut falls behind the start octet in FF 00 68 and inside the control field in 68 04 01.
    // The size is tested because begin() + 3 must not pass the end.
    if (stream.size() > 3) {
      cuts.push_back({std::vector<uint8_t>(stream.begin(), stream.begin() + 3),
                      std::vector<uint8_t>(stream.begin() + 3, stream.end())});
    }
    for (const auto& pieces : cuts) {
      const TApciRun run = FeedApciPieces(pieces);
      EXPECT_EQ(run.Apdus, c.Apdus) << c.Name << " in " << pieces.size() << " pieces";
      EXPECT_EQ(run.Skipped, c.Skipped) << c.Name;
      EXPECT_EQ(run.BadLength, c.BadLength) << c.Name;
    }
  }
}

TEST(IecApciDecoder, TheLongestApduIsYieldedWhole) {
  // The length octet's largest value, 255, counts what follows it, so the whole APDU is 257
  // octets; the resize fills the ASDU up to cApduMax.
  std::vector<uint8_t> apdu = {cApciStart, 255, 0, 0, 0, 0};
  apdu.resize(cApduMax, 0x5A);
  // Sent twice, back to back, so that a full buffer must also start again from nothing.
  const TApciRun run = FeedApciPieces({apdu, apdu});
  ASSERT_EQ(run.Apdus.size(), 2u);
  EXPECT_EQ(run.Apdus[0], HexText(apdu));
}

TEST(IecApci, DecodesAndEncodesTheThreeFormats) {
  struct Case {
    const char* Apdu;
    TApciFormat Format;
    uint8_t Control;
    // Sequence numbers have 15 bits and sit one bit up, low octet first: 0A 00 is 0x000A, halved
    // to 5, FE FF gives 32767, and 00 01 is 0x0100, giving 128, which needs the high octet.
    uint16_t SendSeq, ReceiveSeq;
    std::size_t AsduLength;
  };
  const Case cases[] = {
      {"68 04 0B 00 00 00", TApciFormat::cU, cApciStartDtCon, 0, 0, 0},
      {"68 04 01 00 0A 00", TApciFormat::cS, 0x01, 0, 5, 0},
      {"68 04 01 00 FE FF", TApciFormat::cS, 0x01, 0, 32767, 0},
      {"68 0E 02 00 04 00 64 01 07 00 01 00 00 00 00 14", TApciFormat::cI, 0x02, 1, 2, 10},
      {"68 04 00 01 FE FF", TApciFormat::cI, 0x00, 128, 32767, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> apdu = HexBytes(c.Apdu);
    const TApci apci = DecodeApci(apdu.data(), apdu.size());
    EXPECT_EQ(apci.Format, c.Format) << c.Apdu;
    EXPECT_EQ(apci.Control, c.Control) << c.Apdu;
    EXPECT_EQ(apci.SendSeq, c.SendSeq) << c.Apdu;
    EXPECT_EQ(apci.ReceiveSeq, c.ReceiveSeq) << c.Apdu;
    EXPECT_EQ(apci.AsduLength, c.AsduLength) << c.Apdu;
    // Encoded again from what was decoded, the APDU comes back.
    std::array<uint8_t, cApduMax> again{};
    std::size_t length = cApciLength;
    if (c.Format == TApciFormat::cU) {
      const auto u = EncodeApciU(apci.Control);
      std::copy(u.begin(), u.end(), again.begin());
    } else if (c.Format == TApciFormat::cS) {
      const auto s = EncodeApciS(apci.ReceiveSeq);
      std::copy(s.begin(), s.end(), again.begin());
    } else {
      length = EncodeApciI(again.data(), apci.SendSeq, apci.ReceiveSeq, apci.Asdu, apci.AsduLength);
    }
    EXPECT_EQ(HexText(again.data(), length), c.Apdu);
  }
}

// --- FT1.2 ---------------------------------------------------------------------------------

TEST(IecFt12Reader, AsksTheLineForExactlyOneFrameAndNamesWhatIsWrong) {
  // The reader works in stages: Needed names the octets to ask for next, Take hands over what
  // came, and fewer than asked for means the line went quiet. It must not ask beyond its frame,
  // since what follows belongs to the next answer.
  struct Case {
    const char* Name;
    const char* Line;  // what the line holds; a stage reads what is asked or what is left
    std::size_t LinkAddrLength;
    TFt12Status Status;
    // Octets gone from the line once the status is settled. A fixed frame is four octets and the
    // address, so 5 or 6; a variable one is four octets of head, the length 09 and two for
    // checksum and end, so 15.
    std::size_t Taken;
  };
  // The variable frame's header faults show after five octets, 68 L L 68 and the control field,
  // before a body is asked for. A length of 01 covers the control octet alone and leaves no room
  // for the address. Controls 4B and 48 carry bit 40, the mark of a primary station.
  const Case cases[] = {
      {"single ack", "E5", 1, TFt12Status::cComplete, 1},
      {"second single ack", "A2 E5", 1, TFt12Status::cComplete, 1},
      {"fixed, the next frame left on the line", "10 0B 01 0C 16 E5", 1, TFt12Status::cComplete, 5},
      {"fixed, two-octet address", "10 0B 01 00 0C 16 10", 2, TFt12Status::cComplete, 6},
      {"variable, the next frame left on the line",
       "68 09 09 68 08 01 64 01 07 01 00 00 14 8A 16 E5", 1, TFt12Status::cComplete, 15},
      {"nothing on the line", "", 1, TFt12Status::cNoOctet, 0},
      {"no start octet", "33 10 0B 01 0C 16", 1, TFt12Status::cBadStart, 1},
      {"fixed from a primary station", "10 4B 01 4C 16", 1, TFt12Status::cFromPrimary, 5},
      {"fixed cut short", "10 0B 01", 1, TFt12Status::cShort, 3},
      {"variable header cut short", "68 09 09", 1, TFt12Status::cShort, 3},
      {"variable from a primary station", "68 09 09 68 48 01", 1, TFt12Status::cFromPrimary, 5},
      {"variable lengths differ", "68 09 08 68 08 01", 1, TFt12Status::cLengthMismatch, 5},
      {"variable length without room for the address", "68 01 01 68 08 01 08 16", 1,
       TFt12Status::cShort, 5},
      {"variable body cut short", "68 09 09 68 08 01 64 01", 1, TFt12Status::cShort, 8},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> line = HexBytes(c.Line);
    TFt12Reader reader(c.LinkAddrLength);
    std::size_t at = 0;
    while (reader.Status() == TFt12Status::cIncomplete) {
      // At the end of the line this is 0; Take must settle the status even then, or the loop would
      // not end.
      const std::size_t got = std::min(reader.Needed(), line.size() - at);
      reader.Take(line.data() + at, got);
      at += got;
    }
    EXPECT_EQ(reader.Status(), c.Status) << c.Name;
    EXPECT_EQ(at, c.Taken) << c.Name;
    EXPECT_EQ(reader.Size(), c.Taken) << c.Name;
    EXPECT_EQ(reader.Needed(), 0u) << c.Name;
  }
}

TEST(IecFt12, DecodesAnswersAndEncodesRequests) {
  // The checksum is the low octet of the sum over control, address and user data: 0B + 01 = 0C,
  // and with address 34 12 it is 51. The address comes low octet first, so 34 12 reads as 0x1234.
  struct Case {
    const char* Frame;
    std::size_t LinkAddrLength;
    TFt12Status Status;
    bool Variable;
    uint8_t Control;
    uint32_t LinkAddr;
    // Counts from the link address on: length 09 less the control octet is 8. TAsduReader expects
    // that address in front of the ASDU.
    std::size_t UserLength;
  };
  const Case cases[] = {
      {"E5", 1, TFt12Status::cComplete, false, 0, 0, 0},
      {"10 0B 01 0C 16", 1, TFt12Status::cComplete, false, 0x0B, 1, 0},
      {"10 0B 34 12 51 16", 2, TFt12Status::cComplete, false, 0x0B, 0x1234, 0},
      {"10 0B 01 0D 16", 1, TFt12Status::cBadChecksum, false, 0, 0, 0},
      {"10 0B 01", 1, TFt12Status::cShort, false, 0, 0, 0},
      {"68 09 09 68 08 01 64 01 07 01 00 00 14 8A 16", 1, TFt12Status::cComplete, true, 0x08, 1, 8},
      {"68 09 09 68 08 01 64 01 07 01 00 00 14 8B 16", 1, TFt12Status::cBadChecksum, false, 0, 0,
       0},
      {"68 09 09 68 08", 1, TFt12Status::cShort, false, 0, 0, 0},
      {"77 0B 01 0C 16", 1, TFt12Status::cBadStart, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> frame = HexBytes(c.Frame);
    const TFt12Frame decoded = DecodeFt12(frame.data(), frame.size(), c.LinkAddrLength);
    EXPECT_EQ(decoded.Status, c.Status) << c.Frame;
    if (c.Status != TFt12Status::cComplete) continue;
    EXPECT_EQ(decoded.SingleAck, frame[0] == cFt12SingleAck) << c.Frame;
    EXPECT_EQ(decoded.Variable, c.Variable) << c.Frame;
    EXPECT_EQ(decoded.Control, c.Control) << c.Frame;
    EXPECT_EQ(decoded.LinkAddr, c.LinkAddr) << c.Frame;
    EXPECT_EQ(decoded.UserLength, c.UserLength) << c.Frame;
    // UserData points into the caller's octets, at the link address behind 68 L L 68 and control,
    // so frame must outlive decoded.
    if (c.Variable) EXPECT_EQ(decoded.UserData, frame.data() + 5) << c.Frame;
  }

  std::array<uint8_t, 300> out{};
  const uint8_t address1[] = {0x01};
  const uint8_t address2[] = {0x34, 0x12};
  EXPECT_EQ(HexText(out.data(), EncodeFt12Fixed(out.data(), 0x49, address1, 1)), "10 49 01 4A 16");
  EXPECT_EQ(HexText(out.data(), EncodeFt12Fixed(out.data(), 0x49, address2, 2)),
            "10 49 34 12 8F 16");

  // A general interrogation: one-octet cause, common address and a two-octet object address.
  std::size_t pos = BeginFt12Variable(out.data(), 0x73, address1, 1);
  pos = PutAsduHead(out.data(), pos, cAsduInterrogation, 1, cCotActivation, 1, address1, 1);
  pos = PutLittleEndian(out.data(), pos, 0, 2);
  out[pos++] = 20;
  EXPECT_EQ(HexText(out.data(), FinishFt12Variable(out.data(), pos)),
            "68 09 09 68 73 01 64 01 06 01 00 00 14 F4 16");

  // A clock synchronisation: two-octet cause and common address, three-octet object address.
  const uint8_t common[] = {0x01, 0x00};
  pos = BeginFt12Variable(out.data(), 0x53, address1, 1);
  pos = PutAsduHead(out.data(), pos, cAsduClockSync, 1, cCotActivation, 2, common, 2);
  pos = PutLittleEndian(out.data(), pos, 0, 3);
  // 12345 ms is 0x3039, sent as 39 30, then minute, hour, day, month and year. The body is 18
  // octets, 12 in hex, and its sum 0x190 keeps the low octet 90.
  pos = PutCp56Time(out.data(), pos, 12345, 30, 14, 18, 12, 26);
  EXPECT_EQ(HexText(out.data(), FinishFt12Variable(out.data(), pos)),
            "68 12 12 68 53 01 67 01 06 00 01 00 00 00 00 39 30 1E 0E 12 0C 1A 90 16");
}

// --- ASDUs ---------------------------------------------------------------------------------

TEST(IecAsduReader, WalksTheHeadAndObjectsInsideTheOctetsGiven) {
  struct TObject {
    uint32_t Address;
    std::string Element;
    bool operator==(const TObject&) const = default;
  };
  struct Case {
    const char* Name;
    TAsduLayout Layout;
    const char* Asdu;
    bool HeadOk;
    uint32_t LinkAddr;
    uint8_t Type, Cause;
    uint32_t CommonAddr;
    TAsduReader::TKind Kind;
    std::vector<TObject> Objects;
    bool Overrun;
  };
  // Octets of link address, common address and object address; the flag adds a second cause octet,
  // as in the 07 00 of the 104 case.
  const TAsduLayout road101{1, 1, 2, false};
  const TAsduLayout road104{1, 2, 3, true};
  // The octet after the type holds the object count, with bit 80 for a sequence: 83 is three
  // elements numbered upward from the one address FC00, while 02 gives each of two objects its own
  // address. Of cause C7, bit 80 is dropped and 47 kept. The 104 head needs seven octets, so six
  // give HeadOk false and zeros.
  const Case cases[] = {
      {"parameter words in sequence",
       road101,
       "01 6E 83 14 01 00 FC 34 12 60 78 56 60 BC 9A 60",
       true,
       1,
       cAsduParameter,
       20,
       1,
       TAsduReader::cMonitor,
       {{0xFC00, "34 12 60"}, {0xFC01, "78 56 60"}, {0xFC02, "BC 9A 60"}},
       false},
      {"a sequence that runs past the octets",
       road101,
       "01 6E 83 14 01 00 FC 34 12 60 78 56 60 BC",
       true,
       1,
       cAsduParameter,
       20,
       1,
       TAsduReader::cMonitor,
       {{0xFC00, "34 12 60"}, {0xFC01, "78 56 60"}},
       true},
      {"addressed objects",
       road101,
       "01 6E 02 14 01 10 00 11 11 60 20 00 22 22 60",
       true,
       1,
       cAsduParameter,
       20,
       1,
       TAsduReader::cMonitor,
       {{0x10, "11 11 60"}, {0x20, "22 22 60"}},
       false},
      {"a refused parameter keeps the P/N bit and drops the test bit",
       road101,
       "01 6E 01 C7 01 00 FC 34 12 60",
       true,
       1,
       cAsduParameter,
       cCotActCon | cCotNegative,
       1,
       TAsduReader::cConfirmation,
       {{0xFC00, "34 12 60"}},
       false},
      {"an interrogation confirmation over 104",
       road104,
       "01 64 01 07 00 01 00 00 00 00 14",
       true,
       1,
       cAsduInterrogation,
       cCotActCon,
       1,
       TAsduReader::cConfirmation,
       {{0, "14"}},
       false},
      {"a clock behind two-octet addresses",
       TAsduLayout{2, 2, 2, false},
       "34 12 67 01 07 CD AB 00 00 39 30 1E 0E 12 0C 1A",
       true,
       0x1234,
       cAsduClockSync,
       cCotActCon,
       0xABCD,
       TAsduReader::cConfirmation,
       {{0, "39 30 1E 0E 12 0C 1A"}},
       false},
      {"a type the master does not walk",
       road101,
       "01 2D 01 03 01 00 00 01",
       true,
       1,
       45,
       3,
       1,
       TAsduReader::cMonitor,
       {},
       false},
      {"an activation is neither monitored nor confirmed",
       road101,
       "01 64 01 06 01 00 00 14",
       true,
       1,
       cAsduInterrogation,
       cCotActivation,
       1,
       TAsduReader::cOther,
       {},
       false},
      {"no room for the head",
       road104,
       "01 64 01 07 00 01",
       false,
       0,
       0,
       0,
       0,
       TAsduReader::cOther,
       {},
       false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> asdu = HexBytes(c.Asdu);
    TAsduReader reader(asdu.data(), asdu.size(), c.Layout);
    ASSERT_EQ(reader.HeadOk(), c.HeadOk) << c.Name;
    EXPECT_EQ(reader.Head().LinkAddr, c.LinkAddr) << c.Name;
    EXPECT_EQ(reader.Head().Type, c.Type) << c.Name;
    EXPECT_EQ(reader.Head().Cause, c.Cause) << c.Name;
    EXPECT_EQ(reader.Head().CommonAddr, c.CommonAddr) << c.Name;
    EXPECT_EQ(reader.Kind(), c.Kind) << c.Name;
    std::vector<TObject> objects;
    // Next stops at the last complete object, so the two whole words of a cut sequence still come
    // out. ElementLength depends on the type: three octets for a parameter, seven for a clock.
    for (TAsduObject object; reader.Next(object);) {
      objects.push_back({object.Address, HexText(object.Element, reader.ElementLength())});
    }
    EXPECT_EQ(objects, c.Objects) << c.Name;
    EXPECT_EQ(reader.Overrun(), c.Overrun) << c.Name;
  }
}

TEST(IecAsdu, ATimeIsDecodedAsItWasEncodedWithTheSpareBitsDropped) {
  std::array<uint8_t, 7> time{};
  PutCp56Time(time.data(), 0, 59999, 59, 23, 31, 12, 99);
  EXPECT_EQ(DecodeCp56Time(time.data()), (std::array<uint16_t, 6>{59999, 59, 23, 31, 12, 99}));
  // Invalid, summer time, day of week and spare bits set in every octet.
  const std::vector<uint8_t> flagged = HexBytes("39 30 DE 8E F2 FC 9A");
  // DE masked with 3F is 30, 8E and F2 with 1F are 14 and 18, FC with 0F is 12, and 9A with 7F is
  // 26.
  EXPECT_EQ(DecodeCp56Time(flagged.data()), (std::array<uint16_t, 6>{12345, 30, 14, 18, 12, 26}));
}

}  // namespace
}  // namespace qor
