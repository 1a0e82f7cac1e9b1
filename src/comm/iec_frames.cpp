/*
 * Builds and takes apart FT1.2 link frames and IEC 104 APCI headers in buffers the caller
 * supplies. On the FT1.2 side a variable frame is written in two steps with the user data put in
 * between, while received octets go through the staged reader, which judges framing, and then
 * through the whole-frame decoder, which verifies the checksum. On the 104 side the stream decoder
 * cuts out one APDU at a time and the header decoder splits it. Only the two stream readers keep
 * state between calls, and decoded results point into the caller's octets instead of copying them.
 */
#include "comm/iec_frames.h"

#include <algorithm>
#include <cstring>

namespace qor {

// The sum wraps modulo 256: 0xF0 + 0x20 gives 0x10. An empty range gives 0.
uint8_t Ft12Checksum(const uint8_t* Data, std::size_t Count) {
  uint8_t sum = 0;
  for (std::size_t i = 0; i < Count; ++i) sum = static_cast<uint8_t>(sum + Data[i]);
  return sum;
}

// Count may be at most 4, since a shift by 32 or more is undefined for this type. The octets 0x34
// 0x12 give 0x1234, and no octets give 0.
uint32_t LittleEndianValue(const uint8_t* Data, std::size_t Count) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < Count; ++i) value |= static_cast<uint32_t>(Data[i]) << (8 * i);
  return value;
}

// Length may be at most 4 for the same shift reason; higher octets of Value that do not fit are
// dropped.
std::size_t PutLittleEndian(uint8_t* Out, std::size_t Pos, uint32_t Value, std::size_t Length) {
  for (std::size_t i = 0; i < Length; ++i) Out[Pos++] = static_cast<uint8_t>(Value >> (8 * i));
  return Pos;
}

// --- FT1.2 ---------------------------------------------------------------------------------

std::size_t EncodeFt12Fixed(uint8_t* Out, uint8_t Control, const uint8_t* LinkAddr,
                            std::size_t LinkAddrLength) {
  std::size_t pos = 0;
  Out[pos++] = cFt12StartFixed;
  Out[pos++] = Control;
  for (std::size_t i = 0; i < LinkAddrLength; ++i) Out[pos++] = LinkAddr[i];
  // The sum covers control and address but not the start octet. With a one-octet address pos is 3
  // here, so two octets are summed and the frame ends up 5 long.
  Out[pos] = Ft12Checksum(Out + 1, pos - 1);
  ++pos;
  Out[pos++] = cFt12End;
  return pos;
}

std::size_t BeginFt12Variable(uint8_t* Out, uint8_t Control, const uint8_t* LinkAddr,
                              std::size_t LinkAddrLength) {
  std::size_t pos = 0;
  Out[pos++] = cFt12StartVariable;
  // Both length octets stay 0 until FinishFt12Variable, because the size of the ASDU is not known
  // yet.
  Out[pos++] = 0;
  Out[pos++] = 0;
  Out[pos++] = cFt12StartVariable;
  Out[pos++] = Control;
  for (std::size_t i = 0; i < LinkAddrLength; ++i) Out[pos++] = LinkAddr[i];
  return pos;
}

std::size_t FinishFt12Variable(uint8_t* Out, std::size_t End) {
  // L counts from the control field to the end of the user data: End 12 gives 8. It has one octet,
  // so End may not exceed 259.
  Out[1] = static_cast<uint8_t>(End - cFt12VariableHeader);
  Out[2] = Out[1];
  Out[End] = Ft12Checksum(Out + cFt12VariableHeader, End - cFt12VariableHeader);
  Out[End + 1] = cFt12End;
  return End + 2;
}

void TFt12Reader::Reset(std::size_t LinkAddrLength) {
  // The cap keeps the stage sizes computed from the address length small and fixed in range.
  FLinkAddrLength = std::min<std::size_t>(LinkAddrLength, 3);
  FSize = 0;
  FStage = cFirst;
  FStatus = TFt12Status::cIncomplete;
}

std::size_t TFt12Reader::Needed() const {
  switch (FStage) {
    case cFirst:
      return 1;
    case cFixedRest:
      // Control, address, checksum, end.
      return 3 + FLinkAddrLength;
    case cVariableHead:
      return 4;
    // The control field was already read with the head, so L - 1 octets plus checksum and end
    // remain, which is L + 1. The largest L brings the frame to 5 + 256 = 261 octets, exactly
    // cCapacity.
    case cVariableBody:
      // L counts the control field, the address and the ASDU; checksum and end follow.
      return static_cast<std::size_t>(FFrame[1]) + 1;
    case cDone:
      return 0;
  }
  return 0;
}

TFt12Status TFt12Reader::Take(const uint8_t* Data, std::size_t Count) {
  const std::size_t needed = Needed();
  // Surplus input is cut off here, which keeps the copy inside FFrame whatever the caller passes.
  Count = std::min(Count, needed);
  if (Count) std::memcpy(FFrame.data() + FSize, Data, Count);
  FSize += Count;
  // Ends the reading: Needed() gives 0 from now on, and further calls copy nothing and repeat this
  // status until Reset.
  const auto finish = [&](TFt12Status Status) {
    FStage = cDone;
    FStatus = Status;
    return Status;
  };
  switch (FStage) {
    case cFirst:
      if (Count == 0) return finish(TFt12Status::cNoOctet);
      switch (FFrame[0]) {
        case cFt12StartVariable:
          FStage = cVariableHead;
          return FStatus;
        case cFt12StartFixed:
          FStage = cFixedRest;
          return FStatus;
        case cFt12SingleAck:
        case cFt12SingleAckAlt:
          return finish(TFt12Status::cComplete);
        default:
          return finish(TFt12Status::cBadStart);
      }
    case cFixedRest:
      // The control field is looked at only if it came, and before the shortness test, so a
      // cut-off frame with the PRM bit set is still reported as coming from a primary.
      if (Count >= 1 && (FFrame[1] & cFt12Prm)) return finish(TFt12Status::cFromPrimary);
      return finish(Count < needed ? TFt12Status::cShort : TFt12Status::cComplete);
    case cVariableHead:
      if (Count < needed) return finish(TFt12Status::cShort);
      if (FFrame[4] & cFt12Prm) return finish(TFt12Status::cFromPrimary);
      if (FFrame[1] != FFrame[2]) return finish(TFt12Status::cLengthMismatch);
      // L must cover at least the control field and the link address; with a two-octet address the
      // smallest accepted L is 3.
      if (FFrame[1] < 1 + FLinkAddrLength) return finish(TFt12Status::cShort);
      FStage = cVariableBody;
      return FStatus;
    case cVariableBody:
      return finish(Count < needed ? TFt12Status::cShort : TFt12Status::cComplete);
    case cDone:
      break;
  }
  return FStatus;
}

// Count must be the length of the whole frame, since the checksum of a variable frame is located
// from its end. Returning the untouched frame reports cShort, its default status.
TFt12Frame DecodeFt12(const uint8_t* Data, std::size_t Count, std::size_t LinkAddrLength) {
  TFt12Frame frame;
  if (Count == 0) return frame;
  const std::size_t lal = LinkAddrLength;
  switch (Data[0]) {
    case cFt12SingleAck:
    case cFt12SingleAckAlt:
      frame.SingleAck = true;
      frame.Status = TFt12Status::cComplete;
      return frame;
    case cFt12StartFixed:
      if (Count < 3 + lal) return frame;
      frame.Control = Data[1];
      if (Ft12Checksum(Data + 1, 1 + lal) != Data[2 + lal]) {
        frame.Status = TFt12Status::cBadChecksum;
        return frame;
      }
      frame.LinkAddr = LittleEndianValue(Data + 2, lal);
      frame.Status = TFt12Status::cComplete;
      return frame;
    case cFt12StartVariable: {
      // The head up to the control field, then at least the address, checksum and end.
      constexpr std::size_t head = cFt12VariableHeader + 1;
      // Testing Count against head first keeps the unsigned subtraction from wrapping.
      if (Count < head || Count - head < lal + 2) return frame;
      frame.Control = Data[4];
      if (Ft12Checksum(Data + 4, Count - 2 - 4) != Data[Count - 2]) {
        frame.Status = TFt12Status::cBadChecksum;
        return frame;
      }
      frame.LinkAddr = LittleEndianValue(Data + head, lal);
      frame.Variable = true;
      frame.UserData = Data + head;
      // Takes off the five head octets and the two closing ones: a 12-octet frame leaves 5 octets,
      // of which the first lal are the link address.
      frame.UserLength = Count - head - 2;
      frame.Status = TFt12Status::cComplete;
      return frame;
    }
    default:
      frame.Status = TFt12Status::cBadStart;
      return frame;
  }
}

// --- IEC 104 APCI --------------------------------------------------------------------------

namespace {

// The number takes 15 bits, low octet first, above a format bit that the shift removes: 0x58 0x02
// is 0x0258, which gives 300.
uint16_t SequenceAt(const uint8_t* Octets) {
  return static_cast<uint16_t>((Octets[0] | (Octets[1] << 8)) >> 1);
}

void PutSequence(uint8_t* Out, uint16_t Seq) {
  Out[0] = static_cast<uint8_t>((Seq << 1) & 0xFF);
  Out[1] = static_cast<uint8_t>(Seq >> 7);
}

}  // namespace

TApci DecodeApci(const uint8_t* Apdu, std::size_t Count) {
  TApci apci;
  apci.Control = Apdu[2];
  // A clear lowest bit means I, the low bits 01 mean S, and anything else keeps the default U.
  if ((apci.Control & 0x01) == 0) {
    apci.Format = TApciFormat::cI;
    apci.SendSeq = SequenceAt(Apdu + 2);
  } else if ((apci.Control & 0x03) == 0x01) {
    apci.Format = TApciFormat::cS;
  }
  if (apci.Format != TApciFormat::cU) apci.ReceiveSeq = SequenceAt(Apdu + 4);
  apci.Asdu = Apdu + cApciLength;
  apci.AsduLength = Count - cApciLength;
  return apci;
}

std::array<uint8_t, cApciLength> EncodeApciU(uint8_t Function) {
  return {cApciStart, 4, Function, 0, 0, 0};
}

std::array<uint8_t, cApciLength> EncodeApciS(uint16_t ReceiveSeq) {
  std::array<uint8_t, cApciLength> apdu{cApciStart, 4, 0x01, 0, 0, 0};
  PutSequence(apdu.data() + 4, ReceiveSeq);
  return apdu;
}

std::size_t EncodeApciI(uint8_t* Out, uint16_t SendSeq, uint16_t ReceiveSeq, const uint8_t* Asdu,
                        std::size_t AsduLength) {
  Out[0] = cApciStart;
  // The length octet leaves out itself and the start octet but counts the four control octets,
  // hence + 4.
  Out[1] = static_cast<uint8_t>(AsduLength + 4);
  PutSequence(Out + 2, SendSeq);
  PutSequence(Out + 4, ReceiveSeq);
  if (AsduLength) std::memcpy(Out + cApciLength, Asdu, AsduLength);
  return cApciLength + AsduLength;
}

void TApciDecoder::Reset() {
  FState = cFindStart;
  FHeld = 0;
  FNeeded = 0;
}

// Returns at the first complete APDU or bad length, so the caller must call again with the input
// from Taken on. A partial APDU is kept across calls.
TApciDecoder::TResult TApciDecoder::Feed(const uint8_t* Data, std::size_t Count) {
  TResult result;
  for (std::size_t i = 0; i < Count; ++i) {
    const uint8_t octet = Data[i];
    switch (FState) {
      case cFindStart:
        if (octet == cApciStart) {
          FRx[0] = octet;
          FHeld = 1;
          FState = cLength;
        } else {
          ++result.Skipped;
        }
        break;
      case cLength:
        if (octet < 4) {
          // No APDU is that short.
          Reset();
          result.Event = cBadLength;
          result.Taken = i + 1;
          return result;
        }
        FRx[1] = octet;
        FHeld = 2;
        // The length excludes the first two octets. The largest value, 255, needs 257 octets,
        // which is just the size of FRx.
        FNeeded = static_cast<std::size_t>(octet) + 2;
        FState = cBody;
        break;
      case cBody:
        FRx[FHeld++] = octet;
        if (FHeld == FNeeded) {
          // The length is saved before Reset clears FHeld. Reset leaves FRx alone, so the APDU can
          // still be read after the return.
          FApduLength = FHeld;
          Reset();
          result.Event = cFrame;
          result.Taken = i + 1;
          return result;
        }
        break;
    }
  }
  result.Taken = Count;
  return result;
}

}  // namespace qor
