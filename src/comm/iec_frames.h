#pragma once

// The IEC 60870-5 link codec: FT1.2 frames of IEC 101 and the APCI of IEC 104, bytes in and
// frames out. Pure: no thread, no line, no table; the master wires it to its channel.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qor {

inline constexpr uint8_t cFt12StartFixed = 0x10;
inline constexpr uint8_t cFt12StartVariable = 0x68;
inline constexpr uint8_t cFt12End = 0x16;
inline constexpr uint8_t cFt12SingleAck = 0xE5;
inline constexpr uint8_t cFt12SingleAckAlt = 0xA2;
inline constexpr uint8_t cFt12Prm = 0x40;
inline constexpr uint8_t cFt12Fcb = 0x20;
inline constexpr uint8_t cFt12Acd = 0x20;
inline constexpr uint8_t cFt12Fcv = 0x10;
inline constexpr uint8_t cFt12Dfc = 0x10;
// The header of a variable frame: start, L, L, start.
inline constexpr std::size_t cFt12VariableHeader = 4;

inline constexpr uint8_t cApciStart = 0x68;
inline constexpr std::size_t cApciLength = 6;  // start, length and four control octets
inline constexpr std::size_t cApduMax = 2 + 255;
inline constexpr uint16_t cApciSeqModulo = 32768;
inline constexpr uint8_t cApciStartDtAct = 0x07;
inline constexpr uint8_t cApciStartDtCon = 0x0B;
inline constexpr uint8_t cApciStopDtAct = 0x13;
inline constexpr uint8_t cApciStopDtCon = 0x23;
inline constexpr uint8_t cApciTestFrAct = 0x43;
inline constexpr uint8_t cApciTestFrCon = 0x83;

uint8_t Ft12Checksum(const uint8_t* Data, std::size_t Count);
uint32_t LittleEndianValue(const uint8_t* Data, std::size_t Count);
// Value's low Length octets, least significant first; returns the position after them.
std::size_t PutLittleEndian(uint8_t* Out, std::size_t Pos, uint32_t Value, std::size_t Length);

// --- FT1.2 ---------------------------------------------------------------------------------

// A fixed frame: start, control, link address, checksum, end. Returns its length.
std::size_t EncodeFt12Fixed(uint8_t* Out, uint8_t Control, const uint8_t* LinkAddr,
                            std::size_t LinkAddrLength);
// The head of a variable frame up to its link address (lengths left 0); returns the position
// where the ASDU starts.
std::size_t BeginFt12Variable(uint8_t* Out, uint8_t Control, const uint8_t* LinkAddr,
                              std::size_t LinkAddrLength);
// Fills in both lengths and adds checksum and end to the frame whose user data end at End;
// returns the frame's length.
std::size_t FinishFt12Variable(uint8_t* Out, std::size_t End);

enum class TFt12Status {
  cIncomplete,
  cComplete,
  cNoOctet,  // the line gave nothing at all
  cBadStart,
  cFromPrimary,
  cLengthMismatch,
  cShort,
  cBadChecksum,
};

// Reads one secondary station's answer in the stages a line is read in: the first octet, then
// the rest of a fixed frame or a variable frame's header, then a variable frame's body. Each
// stage asks for exactly what the frame still holds, so nothing of a following frame is taken.
class TFt12Reader {
 public:
  static constexpr std::size_t cCapacity = 4 + 1 + 255 + 1;

  explicit TFt12Reader(std::size_t LinkAddrLength = 1) { Reset(LinkAddrLength); }
  void Reset(std::size_t LinkAddrLength);
  // Octets the next stage reads; 0 once the frame is complete or failed.
  std::size_t Needed() const;
  // The octets one stage read: at most Needed(); fewer means the line had no more.
  TFt12Status Take(const uint8_t* Data, std::size_t Count);
  TFt12Status Status() const { return FStatus; }
  const uint8_t* Data() const { return FFrame.data(); }
  std::size_t Size() const { return FSize; }

 private:
  enum TStage { cFirst, cFixedRest, cVariableHead, cVariableBody, cDone };
  std::array<uint8_t, cCapacity> FFrame{};
  std::size_t FSize = 0;
  std::size_t FLinkAddrLength = 1;
  TStage FStage = cFirst;
  TFt12Status FStatus = TFt12Status::cIncomplete;
};

// A secondary station's frame as a whole, checked.
struct TFt12Frame {
  TFt12Status Status = TFt12Status::cShort;
  bool SingleAck = false;
  bool Variable = false;
  uint8_t Control = 0;
  uint32_t LinkAddr = 0;
  // A variable frame's user data: the link address and the ASDU.
  const uint8_t* UserData = nullptr;
  std::size_t UserLength = 0;
};

// Checks a received frame: its length for the link address, its checksum; does not compare the
// address. The frame's octets must outlive the result.
TFt12Frame DecodeFt12(const uint8_t* Data, std::size_t Count, std::size_t LinkAddrLength);

// --- IEC 104 APCI --------------------------------------------------------------------------

enum class TApciFormat { cI, cS, cU };

struct TApci {
  TApciFormat Format = TApciFormat::cU;
  uint8_t Control = 0;      // the first control octet: the U function
  uint16_t SendSeq = 0;     // N(S) of an I frame
  uint16_t ReceiveSeq = 0;  // N(R) of an I or S frame
  const uint8_t* Asdu = nullptr;
  std::size_t AsduLength = 0;
};

// Decodes a whole APDU (at least cApciLength octets) as the decoder yields it.
TApci DecodeApci(const uint8_t* Apdu, std::size_t Count);

std::array<uint8_t, cApciLength> EncodeApciU(uint8_t Function);
std::array<uint8_t, cApciLength> EncodeApciS(uint16_t ReceiveSeq);
// An I frame around Asdu (at most 249 octets) into Out; returns its length.
std::size_t EncodeApciI(uint8_t* Out, uint16_t SendSeq, uint16_t ReceiveSeq, const uint8_t* Asdu,
                        std::size_t AsduLength);

// Splits a byte stream into APDUs: find the start, read the length, read the body.
class TApciDecoder {
 public:
  enum TEvent { cNeedMore, cFrame, cBadLength };
  struct TResult {
    TEvent Event = cNeedMore;
    std::size_t Taken = 0;    // octets of the input consumed
    std::size_t Skipped = 0;  // of them, octets before a start octet
  };

  // Takes octets up to the end of the next APDU. After cFrame the APDU is in Apdu(); after
  // cBadLength what was held is dropped (the length octet cannot be trusted).
  TResult Feed(const uint8_t* Data, std::size_t Count);
  void Reset();
  // Octets of an unfinished APDU held.
  std::size_t Held() const { return FHeld; }
  // The last APDU yielded, valid until the next Feed.
  const uint8_t* Apdu() const { return FRx.data(); }
  std::size_t ApduLength() const { return FApduLength; }

 private:
  enum TState { cFindStart, cLength, cBody };
  TState FState = cFindStart;
  std::array<uint8_t, cApduMax> FRx{};
  std::size_t FHeld = 0;
  std::size_t FNeeded = 0;
  std::size_t FApduLength = 0;
};

}  // namespace qor
