// What an outstation answers is outside input: the FT1.2 reader must ask the line for no octet
// past the frame, the frame check must stay inside what was read, and the ASDU walk inside the
// octets it is given.
// Octet 0 sets up the link: bit 0 IEC 104 (ASDUs straight in) or IEC 101 (frames through the
// reader and the check); bits 1-2 the object address length (0 means 3); bit 3 two-octet link
// addresses; bit 4 two-octet common addresses. The rest is a sequence of answers, each a length
// octet and at most that many octets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "comm/iec_asdu_codec.h"
#include "comm/iec_frames.h"
#include "fuzz_check.h"

namespace {

using qor::fuzz::Check;

void WalkAsdu(const uint8_t* Data, std::size_t Count, const qor::TAsduLayout& Layout) {
  qor::TAsduReader reader(Data, Count, Layout);
  if (!reader.HeadOk()) {
    Check(Count <
          Layout.LinkAddrLength + 3 + (Layout.Originator ? 1 : 0) + Layout.CommonAddrLength);
    return;
  }
  const std::size_t element = reader.ElementLength();
  Check(reader.Kind() != qor::TAsduReader::cOther || element == 0);
  int objects = 0;
  for (qor::TAsduObject object; reader.Next(object); ++objects) {
    Check(element > 0 && object.Element >= Data && object.Element + element <= Data + Count);
  }
  Check(objects <= reader.Head().Objects());
  Check(reader.Overrun() == (element > 0 && objects < reader.Head().Objects()));
}

// The answer as a line would deliver it: each stage reads what the reader asks for, or what is
// left.
void ReadFrame(const uint8_t* Data, std::size_t Count, std::size_t LinkAddrLength,
               const qor::TAsduLayout& Layout) {
  qor::TFt12Reader reader(LinkAddrLength);
  std::size_t at = 0;
  qor::TFt12Status status = qor::TFt12Status::cIncomplete;
  while (status == qor::TFt12Status::cIncomplete) {
    const std::size_t needed = reader.Needed();
    Check(needed > 0 && needed <= qor::TFt12Reader::cCapacity - reader.Size());
    const std::size_t got = std::min(needed, Count - at);
    status = reader.Take(Data + at, got);
    at += got;
  }
  Check(reader.Needed() == 0 && reader.Size() == at);
  if (status != qor::TFt12Status::cComplete) return;

  const uint8_t* frame = reader.Data();
  const std::size_t size = reader.Size();
  const qor::TFt12Frame decoded = qor::DecodeFt12(frame, size, LinkAddrLength);
  Check(decoded.Status == qor::TFt12Status::cComplete ||
        decoded.Status == qor::TFt12Status::cBadChecksum);
  if (decoded.Status != qor::TFt12Status::cComplete) return;
  if (decoded.SingleAck) {
    Check(size == 1);
  } else if (!decoded.Variable) {
    Check(size == 4 + LinkAddrLength && (decoded.Control & qor::cFt12Prm) == 0);
    // Encoded again from what was decoded, the frame comes back (the end octet is not checked).
    std::vector<uint8_t> address(LinkAddrLength);
    qor::PutLittleEndian(address.data(), 0, decoded.LinkAddr, LinkAddrLength);
    std::vector<uint8_t> again(4 + LinkAddrLength);
    qor::EncodeFt12Fixed(again.data(), decoded.Control, address.data(), LinkAddrLength);
    again.back() = frame[size - 1];
    Check(std::equal(again.begin(), again.end(), frame));
  } else {
    Check(frame[1] == frame[2] && size == frame[1] + 6u);
    Check(decoded.UserData == frame + 5 && decoded.UserLength + 1 == frame[1]);
    WalkAsdu(decoded.UserData, decoded.UserLength, Layout);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  ++data;
  --size;
  const bool road104 = (setup & 0x01) != 0;
  const std::size_t objectLength = (setup >> 1 & 0x03) ? (setup >> 1 & 0x03) : 3;
  const std::size_t linkLength = road104 ? 1 : (setup & 0x08) ? 2 : 1;
  const std::size_t commonLength = (setup & 0x10) ? 2 : 1;
  const qor::TAsduLayout layout{linkLength, commonLength, objectLength, road104};

  for (std::size_t at = 0; at < size;) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
    // A copy of exactly the answer, so the sanitizer sees any read past it.
    const std::vector<uint8_t> answer(data + at + 1, data + at + 1 + length);
    at += 1 + length;
    if (road104) {
      WalkAsdu(answer.data(), answer.size(), layout);
    } else {
      ReadFrame(answer.data(), answer.size(), linkLength, layout);
      qor::DecodeFt12(answer.data(), answer.size(), linkLength);
    }
  }
  return 0;
}
