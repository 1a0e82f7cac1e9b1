#pragma once

// The IEC 60870-5 ASDU codec: lays out the master's requests and walks a received ASDU into
// its objects. Pure: no thread, no line, no table. Received ASDUs are outside input: nothing is
// read past the octets given.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qor {

inline constexpr uint8_t cAsduInterrogation = 100;
inline constexpr uint8_t cAsduCounterInterrogation = 101;
inline constexpr uint8_t cAsduClockSync = 103;
inline constexpr uint8_t cAsduResetProcess = 105;
inline constexpr uint8_t cAsduParameter = 110;
inline constexpr uint8_t cAsduRedirection = 128;

inline constexpr uint8_t cCotActivation = 6;
inline constexpr uint8_t cCotActCon = 7;
inline constexpr uint8_t cCotActTerm = 10;
inline constexpr uint8_t cCotNegative = 0x40;  // the P/N bit of the cause octet

// Octets of a monitored element; 0 for a type the master does not walk.
std::size_t MonitorElementLength(uint8_t Type);
// Octets of an activation confirmation's element; 0 for a type the master does not walk.
std::size_t ConfirmationElementLength(uint8_t Type);
bool IsMonitorCause(uint8_t Cause);
// Confirmations and terminations of an activation, and the refusals (with the P/N bit).
bool IsConfirmationCause(uint8_t Cause);

// Address lengths of a link; an IEC 104 ASDU carries the originator octet of a two-octet cause.
struct TAsduLayout {
  std::size_t LinkAddrLength = 1;
  std::size_t CommonAddrLength = 1;
  std::size_t ObjectAddrLength = 2;
  bool Originator = false;
};

struct TAsduHead {
  uint32_t LinkAddr = 0;
  uint8_t Type = 0;
  uint8_t Vsq = 0;
  uint8_t Cause = 0;  // without the test bit, with the P/N bit
  uint32_t CommonAddr = 0;
  bool Sequence() const { return (Vsq & 0x80) != 0; }
  int Objects() const { return Vsq & 0x7F; }
};

struct TAsduObject {
  uint32_t Address = 0;
  const uint8_t* Element = nullptr;  // ElementLength() octets
  // The first two octets, least significant first: a parameter word. Only for elements of two
  // octets or more.
  uint16_t Word() const { return static_cast<uint16_t>(Element[0] | (Element[1] << 8)); }
};

// Walks the ASDU behind a link address: the head, then object after object.
class TAsduReader {
 public:
  enum TKind { cOther, cMonitor, cConfirmation };

  TAsduReader(const uint8_t* Data, std::size_t Count, const TAsduLayout& Layout);
  // False when the octets do not hold the head.
  bool HeadOk() const { return FHeadOk; }
  const TAsduHead& Head() const { return FHead; }
  TKind Kind() const { return FKind; }
  // Octets of each object's element; 0 for a type the master does not walk.
  std::size_t ElementLength() const { return FElement; }
  // The next object; false after the last one and when an object runs past the octets.
  bool Next(TAsduObject& Object);
  // An object ran past the octets received.
  bool Overrun() const { return FOverrun; }

 private:
  const uint8_t* FData;
  std::size_t FCount;
  std::size_t FPos = 0;
  std::size_t FObjectAddrLength;
  TAsduHead FHead;
  TKind FKind = cOther;
  std::size_t FElement = 0;
  int FTaken = 0;
  uint32_t FAddress = 0;
  bool FHeadOk = false;
  bool FOverrun = false;
};

// CP56Time2a as the master keeps it: ms, minute, hour, day, month, year.
std::array<uint16_t, 6> DecodeCp56Time(const uint8_t* Time);
std::size_t PutCp56Time(uint8_t* Out, std::size_t Pos, uint16_t Milliseconds, uint8_t Minute,
                        uint8_t Hour, uint8_t Day, uint8_t Month, uint8_t Year);

// The data unit identifier at Pos: type, VSQ, cause (and originator 0 when CotLength is 2),
// common address; returns the position of the first object.
std::size_t PutAsduHead(uint8_t* Out, std::size_t Pos, uint8_t Type, uint8_t Vsq, uint8_t Cause,
                        int CotLength, const uint8_t* CommonAddr, std::size_t CommonAddrLength);

}  // namespace qor
