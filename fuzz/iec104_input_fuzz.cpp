// What an IEC 104 outstation sends is outside input: the APCI decoder must take any octets in
// any pieces without reading past what it holds, yield the same APDUs however the socket cuts
// the stream, and yield only APDUs whose length octet matches what it holds.
// The first input octet sets the piece size the socket delivers; the rest is the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "comm/iec_frames.h"
#include "fuzz_check.h"

namespace {

struct TDecoded {
  std::vector<std::vector<uint8_t>> Apdus;
  std::size_t Skipped = 0;
  std::size_t BadLength = 0;
};

TDecoded DecodeInPieces(const uint8_t* Data, std::size_t Size, std::size_t Piece) {
  using qor::fuzz::Check;
  qor::TApciDecoder decoder;
  TDecoded out;
  for (std::size_t at = 0; at < Size;) {
    const std::size_t count = std::min(Piece, Size - at);
    // A piece is fed again from where the decoder stopped, as the socket's rest would be.
    for (std::size_t used = 0; used < count;) {
      const qor::TApciDecoder::TResult result = decoder.Feed(Data + at + used, count - used);
      Check(result.Taken >= 1 && result.Taken <= count - used && result.Skipped <= result.Taken);
      used += result.Taken;
      out.Skipped += result.Skipped;
      if (result.Event == qor::TApciDecoder::cBadLength) ++out.BadLength;
      if (result.Event != qor::TApciDecoder::cFrame) continue;
      const uint8_t* apdu = decoder.Apdu();
      const std::size_t length = decoder.ApduLength();
      Check(length >= qor::cApciLength && length <= qor::cApduMax);
      Check(apdu[0] == qor::cApciStart && apdu[1] + 2u == length);
      out.Apdus.emplace_back(apdu, apdu + length);
    }
    at += count;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qor::fuzz::Check;
  if (size == 0) return 0;
  const std::size_t piece = std::max<std::size_t>(1, data[0]);
  ++data;
  --size;

  const TDecoded pieces = DecodeInPieces(data, size, piece);
  const TDecoded whole = DecodeInPieces(data, size, std::max<std::size_t>(size, 1));
  Check(pieces.Apdus == whole.Apdus && pieces.Skipped == whole.Skipped &&
        pieces.BadLength == whole.BadLength);
  std::size_t octets = pieces.Skipped + 2 * pieces.BadLength;
  for (const auto& apdu : pieces.Apdus) octets += apdu.size();
  Check(octets <= size);

  for (const auto& apdu : pieces.Apdus) {
    const qor::TApci apci = qor::DecodeApci(apdu.data(), apdu.size());
    Check(apci.AsduLength + qor::cApciLength == apdu.size());
    Check(apci.SendSeq < qor::cApciSeqModulo && apci.ReceiveSeq < qor::cApciSeqModulo);
    // An I frame's numbers and ASDU, encoded again, give the frame back (bar N(R)'s spare bit).
    if (apci.Format == qor::TApciFormat::cI && (apdu[4] & 0x01) == 0) {
      std::vector<uint8_t> again(qor::cApduMax);
      again.resize(qor::EncodeApciI(again.data(), apci.SendSeq, apci.ReceiveSeq, apci.Asdu,
                                    apci.AsduLength));
      Check(again == apdu);
    }
  }
  return 0;
}
