/*
 * Turns received octets into an ASDU head and a run of objects, and lays out the fixed parts of
 * requests. The reader's constructor parses the head, and the cause decides which of the two
 * length tables gives the element size that Next steps by. A caller builds the reader, tests
 * HeadOk, calls Next until it returns false, then asks Overrun whether the walk was cut short. The
 * Put functions check no bounds: the caller's buffer must have the room.
 */
#include "comm/iec_asdu_codec.h"

#include "comm/iec_frames.h"

namespace qor {

// A length covers the value with its quality and time tag. Type 9 takes 2 + 1 = 3 octets, type 10
// adds a three-octet time for 6, and type 34 a seven-octet time for 10.
std::size_t MonitorElementLength(uint8_t Type) {
  switch (Type) {
    case 1:
    case 3:
      return 1;
    case 2:
    case 4:
      return 4;
    case 5:
      return 2;
    case 6:
      return 5;
    case 7:
      return 5;
    case 8:
      return 8;
    case 9:
    case 11:
      return 3;
    case 10:
    case 12:
      return 6;
    case 13:
    case 15:
      return 5;
    case 14:
    case 16:
      return 8;
    case 30:
    case 31:
      return 8;
    case 32:
      return 9;
    case 33:
      return 12;
    case 34:
    case 35:
      return 10;
    case 36:
    case 37:
      return 12;
    case 70:
      return 1;
    case cAsduClockSync:
      return 7;
    case cAsduParameter:
      return 3;
    default:
      return 0;
  }
}

std::size_t ConfirmationElementLength(uint8_t Type) {
  switch (Type) {
    case cAsduInterrogation:
    case cAsduCounterInterrogation:
    case cAsduResetProcess:
    case 45:
    case 46:
      return 1;
    case cAsduClockSync:
      return 7;
    case cAsduParameter:
    case cAsduRedirection:
      return 3;
    default:
      return 0;
  }
}

// No case carries the P/N bit, so a monitored ASDU with that bit set is not walked.
bool IsMonitorCause(uint8_t Cause) {
  switch (Cause) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 11:
    case 12:
    case 20:
    case 34:
    case 35:
    case 36:
      return true;
    default:
      return false;
  }
}

// The P/N bit is part of the comparison: 0x47 (7 with the bit) matches, while 44 to 47 match only
// with it.
bool IsConfirmationCause(uint8_t Cause) {
  switch (Cause) {
    case cCotActCon:
    case 9:
    case cCotActTerm:
    case cCotActCon | cCotNegative:
    case cCotActTerm | cCotNegative:
    case 44 | cCotNegative:
    case 45 | cCotNegative:
    case 46 | cCotNegative:
    case 47 | cCotNegative:
      return true;
    default:
      return false;
  }
}

TAsduReader::TAsduReader(const uint8_t* Data, std::size_t Count, const TAsduLayout& Layout)
    : FData(Data), FCount(Data ? Count : 0), FObjectAddrLength(Layout.ObjectAddrLength) {
  const std::size_t head =
      Layout.LinkAddrLength + 3 + (Layout.Originator ? 1 : 0) + Layout.CommonAddrLength;
  // Returning here leaves the element length 0 and the head not ok, so Next yields nothing and
  // Overrun stays false.
  if (FCount < head) return;
  const auto take = [&](std::size_t N) {
    const uint32_t value = LittleEndianValue(FData + FPos, N);
    FPos += N;
    return value;
  };
  FHead.LinkAddr = take(Layout.LinkAddrLength);
  FHead.Type = static_cast<uint8_t>(take(1));
  FHead.Vsq = static_cast<uint8_t>(take(1));
  FHead.Cause = static_cast<uint8_t>(take(1) & 0x7F);
  // The originator is dropped, but must be stepped over or the common address would start one
  // octet early.
  if (Layout.Originator) take(1);
  FHead.CommonAddr = take(Layout.CommonAddrLength);
  FHeadOk = true;
  if (IsMonitorCause(FHead.Cause)) {
    FKind = cMonitor;
    FElement = MonitorElementLength(FHead.Type);
  } else if (IsConfirmationCause(FHead.Cause)) {
    FKind = cConfirmation;
    FElement = ConfirmationElementLength(FHead.Type);
  }
}

bool TAsduReader::Next(TAsduObject& Object) {
  if (!FHeadOk || FElement == 0 || FOverrun || FTaken >= FHead.Objects()) return false;
  // With SQ set only the first object carries its address; the others follow it.
  const bool addressed = !FHead.Sequence() || FTaken == 0;
  // With two-octet addresses and three-octet elements, each object takes 5 octets; in a sequence
  // those after the first take 3.
  const std::size_t need = (addressed ? FObjectAddrLength : 0) + FElement;
  // The position is tested first so that the unsigned subtraction cannot wrap.
  if (FPos > FCount || need > FCount - FPos) {
    FOverrun = true;
    return false;
  }
  if (addressed) {
    FAddress = LittleEndianValue(FData + FPos, FObjectAddrLength);
    FPos += FObjectAddrLength;
  } else {
    ++FAddress;
  }
  Object.Address = FAddress;
  // Points into the caller's octets, so the object is valid only as long as they are.
  Object.Element = FData + FPos;
  FPos += FElement;
  ++FTaken;
  return true;
}

// Reads seven octets, which the caller must have. The first two hold seconds and milliseconds
// together: 0x39, 0x30 give 12345, or 12.345 s. The masks drop the flag and weekday bits.
std::array<uint16_t, 6> DecodeCp56Time(const uint8_t* Time) {
  return {static_cast<uint16_t>(Time[0] | (Time[1] << 8)), static_cast<uint16_t>(Time[2] & 0x3F),
          static_cast<uint16_t>(Time[3] & 0x1F),           static_cast<uint16_t>(Time[4] & 0x1F),
          static_cast<uint16_t>(Time[5] & 0x0F),           static_cast<uint16_t>(Time[6] & 0x7F)};
}

std::size_t PutCp56Time(uint8_t* Out, std::size_t Pos, uint16_t Milliseconds, uint8_t Minute,
                        uint8_t Hour, uint8_t Day, uint8_t Month, uint8_t Year) {
  Pos = PutLittleEndian(Out, Pos, Milliseconds, 2);
  Out[Pos++] = Minute;
  Out[Pos++] = Hour;
  Out[Pos++] = Day;
  Out[Pos++] = Month;
  Out[Pos++] = Year;
  return Pos;
}

std::size_t PutAsduHead(uint8_t* Out, std::size_t Pos, uint8_t Type, uint8_t Vsq, uint8_t Cause,
                        int CotLength, const uint8_t* CommonAddr, std::size_t CommonAddrLength) {
  Out[Pos++] = Type;
  Out[Pos++] = Vsq;
  Out[Pos++] = Cause;
  if (CotLength == 2) Out[Pos++] = 0;  // originator address
  for (std::size_t i = 0; i < CommonAddrLength; ++i) Out[Pos++] = CommonAddr[i];
  return Pos;
}

}  // namespace qor
