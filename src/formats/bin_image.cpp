/*
 * Sums the check word, packs and unpacks the bzip2 text part, moves bytes in and out of 16-bit
 * words and finds the blocks of an image. BINScanImage takes flags and counts from the header,
 * then walks the blocks in their fixed order, so every offset depends on the sizes of the blocks
 * before it. The counts it leaves in the layout feed BINTextBound. The functions share no state
 * between calls; reading reports failure by its return value, packing by an exception.
 */
#include "formats/bin_image.h"

#include <bzlib.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "foundation/constants.h"
#include "foundation/quit_signals.h"

namespace qor {

// Decides the mask BINScanImage puts on a device object's first word: 0x0083 is type 3 at firmware
// 295 but type 131 at 294.
bool BINHasNoFlagsBit(uint16_t Firmware) {
  return (Firmware >= 165 && Firmware <= 199) || Firmware >= 295;
}

uint16_t BINCheckWord(const uint16_t* Words, size_t Count) {
  // The 32-bit sum may wrap without harm, since 65536 divides 2^32. A single word 0xF0F1 gives
  // 0x10000, cut to 0; no words give the seed.
  uint32_t sum = cBINCheckWordSeed;
  for (size_t i = 0; i < Count; ++i) sum += Words[i];
  return static_cast<uint16_t>(sum);
}

std::string BINCompress(std::string_view Text) {
  // Half the range leaves room for the larger output buffer, whose size must also fit the
  // library's unsigned int.
  if (Text.size() > UINT_MAX / 2) throw std::runtime_error("The text part is too large to pack");
  const auto failed = [](int Code) {
    return std::runtime_error(fmt::format("bzip2 failed to pack ({})", Code));
  };
  bz_stream stream{};
  if (const int rc = BZ2_bzCompressInit(&stream, 9, 0, 0); rc != BZ_OK) throw failed(rc);
  // Declared only after a successful init, this releases the library's memory on every way out,
  // including the exceptions for a quit request or a failed call.
  struct TEnd {
    bz_stream& Stream;
    ~TEnd() { BZ2_bzCompressEnd(&Stream); }
  } end{stream};
  // The library's own bound for the worst case.
  std::string out(Text.size() + Text.size() / 100 + 600, '\0');
  // The stream keeps this pointer across all calls, so the string must not be resized until
  // packing has ended.
  stream.next_out = out.data();
  stream.avail_out = static_cast<unsigned int>(out.size());
  // In pieces: packing a large text takes long, and a quit request must not wait for its end.
  // The stream is the same as that of one call.
  constexpr size_t kPiece = size_t{1} << 20;
  for (size_t at = 0; at < Text.size(); at += kPiece) {
    ThrowIfQuitRequested();
    const size_t size = std::min(kPiece, Text.size() - at);
    // The library takes a mutable source it never writes.
    stream.next_in = const_cast<char*>(Text.data() + at);
    stream.avail_in = static_cast<unsigned int>(size);
    const int rc = BZ2_bzCompress(&stream, BZ_RUN);
    if (rc != BZ_RUN_OK) throw failed(rc);
    // Input left over means the output is full. The next round would set next_in anew and silently
    // lose those bytes.
    if (stream.avail_in != 0) throw failed(BZ_OUTBUFF_FULL);
  }
  int rc = BZ_FINISH_OK;
  // BZ_FINISH_OK means that output is still pending, so the call is repeated until the stream's
  // end. An empty text comes straight here and still gives a complete stream.
  while (rc == BZ_FINISH_OK) {
    if (stream.avail_out == 0) throw failed(BZ_OUTBUFF_FULL);
    rc = BZ2_bzCompress(&stream, BZ_FINISH);
  }
  if (rc != BZ_STREAM_END) throw failed(rc);
  out.resize(out.size() - stream.avail_out);
  return out;
}

bool BINDecompress(std::string_view Data, size_t Limit, std::string& Text) {
  Text.clear();
  // The library counts input in an unsigned int, and a Limit of SIZE_MAX would make Limit + 1 wrap
  // to 0.
  if (Data.size() > UINT_MAX || Limit == SIZE_MAX) return false;
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
  stream.next_in = const_cast<char*>(Data.data());
  stream.avail_in = static_cast<unsigned int>(Data.size());
  bool ended = false;
  int rc = BZ_OK;
  // One byte beyond the limit tells a text of exactly Limit bytes from a longer one.
  const size_t most = Limit + 1;
  while (rc == BZ_OK) {
    const size_t used = Text.size();
    if (used >= most) break;
    // Doubling from a guess at the size: neither a large buffer for a small text nor many
    // small steps for a large one.
    const size_t room =
        std::min({std::max<size_t>(used, 4 * Data.size() + 4096), most - used, size_t{UINT_MAX}});
    // With 1,000 bytes of Data and a high limit the text grows to 8,096, 16,192, then 32,384
    // bytes. Growing may move the buffer, so next_out is set again each round.
    Text.resize(used + room);
    stream.next_out = Text.data() + used;
    stream.avail_out = static_cast<unsigned int>(room);
    rc = BZ2_bzDecompress(&stream);
    // Cuts the text to what was really written, so that the next round's used is the true length.
    Text.resize(used + room - stream.avail_out);
    if (rc == BZ_STREAM_END) {
      ended = true;
    } else if (rc == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      // The input ran out before the stream's end.
      break;
    }
  }
  BZ2_bzDecompressEnd(&stream);
  if (Text.size() > Limit) {
    Text.resize(Limit);
    return false;
  }
  return ended;
}

size_t BINWordsForBytes(size_t Bytes) {
  // Rounds up: 5 bytes take 3 words.
  return (Bytes + 1) / 2;
}

// Replaces one half of a word at a time, so 0x12, 0x34 become 0x3412 on any host. After an odd
// length the last high byte keeps its old value: the caller must zero the words to get the
// padding.
void BINPutBytes(uint16_t* Words, std::string_view Bytes) {
  for (size_t i = 0; i < Bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(Bytes[i]);
    uint16_t& w = Words[i / 2];
    w = (i % 2 == 0) ? static_cast<uint16_t>((w & 0xFF00) | b)
                     : static_cast<uint16_t>((w & 0x00FF) | (b << 8));
  }
}

// The result always has an even length: three bytes stored in words come back as four.
std::string BINGetBytes(const uint16_t* Words, size_t Count) {
  std::string out(Count * 2, '\0');
  for (size_t i = 0; i < Count; ++i) {
    out[2 * i] = static_cast<char>(Words[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(Words[i] >> 8);
  }
  return out;
}

std::string BINWordsToFileBytes(const std::vector<uint16_t>& Words) {
  return BINGetBytes(Words.data(), Words.size());
}

std::vector<uint16_t> BINFileBytesToWords(std::string_view Bytes) {
  std::vector<uint16_t> words(BINWordsForBytes(Bytes.size()), 0);
  BINPutBytes(words.data(), Bytes);
  return words;
}

// ---------------------------------------------------------------------------------------------
// Layout

namespace {

// A cursor over the blocks between header and check word. FEnd is the check word's index and FPos
// must never pass it; the constructor needs a Count above the header's size.
class TLayoutScanner {
 public:
  TLayoutScanner(const uint16_t* Words, size_t Count, std::string& Error)
      : FWords(Words), FEnd(Count - 1), FError(Error) {}

  // Takes Size words for the named block; false when they run past the check word.
  bool Take(size_t Size, std::string_view What, size_t& Start) {
    // Comparing with the remainder avoids a sum that could overflow.
    if (Size > FEnd - FPos) {
      FError = fmt::format("{} ({} words from word {}) run past the end of the image ({} words)",
                           What, Size, FPos, FEnd + 1);
      return false;
    }
    // A block of size 0 still gets a start, that of the block after it, so absence shows in the
    // flags and counts and not in the offset.
    Start = FPos;
    FPos += Size;
    return true;
  }
  size_t Pos() const { return FPos; }
  void Skip(size_t Size) { FPos += Size; }
  size_t Left() const { return FEnd - FPos; }
  uint16_t At(size_t Index) const { return FWords[Index]; }

 private:
  const uint16_t* FWords;
  size_t FEnd;
  size_t FPos = cBINHeaderWords;
  std::string& FError;
};

// The object kinds the program knows; a record of another type could not be written again.
bool IsObjectKind(unsigned Type) {
  return Type == kTypeDI || Type == kTypeAI || Type == kTypeCN || Type == kTypeDO ||
         Type == kTypeAO;
}

// The first record among Count from Start whose type (Mask of its first word) is no object kind.
bool CheckObjectTypes(const uint16_t* Words, size_t Start, size_t Count, uint16_t Mask,
                      std::string_view What, std::string& Error) {
  // Reads without a bounds check, so the records must have passed Take before. The message numbers
  // them from 1.
  for (size_t i = 0; i < Count; ++i) {
    const unsigned type = Words[Start + i * cBINObjectWords] & Mask;
    if (!IsObjectKind(type)) {
      Error = fmt::format("{} {} has the type {}, which is no object kind", What, i + 1, type);
      return false;
    }
  }
  return true;
}

// The start of the compressed part spells the bzip2 header of block size 9.
bool StartsWithBzip2(const uint16_t* Words, size_t Count) {
  if (Count * 2 < cBINBzip2Start.size()) return false;
  const std::string bytes = BINGetBytes(Words, BINWordsForBytes(cBINBzip2Start.size()));
  return std::string_view(bytes).substr(0, cBINBzip2Start.size()) == cBINBzip2Start;
}

}  // namespace

// On failure Layout may be partly filled and must not be used.
bool BINScanImage(const uint16_t* Words, size_t Count, TBINImageLayout& Layout,
                  std::string& Error) {
  Layout = TBINImageLayout{};
  if (Words == nullptr || Count < cBINHeaderWords + 1) {
    Error = fmt::format("it has {} words, fewer than its header and check word", Count);
    return false;
  }
  TBINImageLayout& L = Layout;
  const uint16_t w21 = Words[21];
  const uint16_t w22 = Words[22];
  const uint16_t w23 = Words[23];
  L.NF1000 = Words[9] >= 1000;
  L.MB = (w22 & 0x0001) != 0;
  L.KB = (w22 & 0x0004) != 0;
  L.QB = (w21 & 0x0800) != 0;
  if (L.QB) {
    // For w21 = 0x2800 there are 2 modules, 3 QJ device records and 2 * 20 + 11 = 51 QJ objects.
    // Even with 0 modules the base record and its 11 objects remain.
    L.M = w21 >> 12;
    if (L.M > cBINMaxQJModules) {
      Error = fmt::format("its header names {} QJ modules, more than {}", L.M, cBINMaxQJModules);
      return false;
    }
    L.QD = static_cast<size_t>(L.M) + 1;
    L.QO = static_cast<size_t>(L.M) * cBINQJModuleObjects + cBINQJBaseObjects;
  }
  // A w23 of 0x0503 means 5 ports and 3 TCP records from firmware 1000 on, and 3 ports below it.
  L.NP = L.NF1000 ? (w23 >> 8) : (w23 & 0xFF);
  L.T = L.NF1000 ? (w23 & 0xFF) : 0;
  const size_t records = Words[24] & 0xFF;
  // Keeps the subtraction for ND from wrapping. The records are the devices, the QJ records and
  // one for the formulas: 12 records with 2 modules leave 12 - 3 - 1 = 8 devices.
  if (records < L.QD + 1) {
    Error = fmt::format("its header names {} device records, fewer than the {} it always holds",
                        records, L.QD + 1);
    return false;
  }
  L.ND = records - L.QD - 1;
  L.NM = Words[26];
  L.CheckWord = Count - 1;

  TLayoutScanner scan(Words, Count, Error);
  const size_t qw =
      L.QB ? static_cast<size_t>(L.M) * cBINQJModuleFilterWords + cBINQJBaseFilterWords : 0;
  if (!scan.Take(qw, "the QJ filter block", L.QJBlock)) return false;
  if (!scan.Take(L.MB ? cBINModemWords : 0, "the modem block", L.Modem)) return false;
  if (!scan.Take(L.NP * cBINPortWords, "the port records", L.Ports)) return false;
  if (!scan.Take(records * cBINDeviceWords, "the device records", L.Devices)) return false;
  L.DeviceObjects.resize(L.ND);
  for (size_t d = 0; d < L.ND; ++d) {
    // The first word of a device record is its object count, readable only now that Take has
    // accepted the device records.
    L.DeviceObjects[d] = Words[L.Devices + d * cBINDeviceWords];
    L.NO += L.DeviceObjects[d];
  }
  // The last device record carries the number of formula objects.
  L.NF = Words[L.Devices + (records - 1) * cBINDeviceWords];
  if (!scan.Take(L.NO * cBINObjectWords, "the device objects", L.Objects)) return false;
  if (!scan.Take(L.KB ? cBINKXPObjects * cBINObjectWords : 0, "the KXP I/O objects",
                 L.KXPObjects)) {
    return false;
  }
  if (!scan.Take(L.QO * cBINObjectWords, "the QJ objects", L.QJObjects)) return false;
  if (!scan.Take(L.NF * cBINObjectWords, "the formula objects", L.FormulaObjects)) return false;
  if (!scan.Take(L.NM * cBINMemberWords, "the formula members", L.Members)) return false;
  if (L.NF1000) {
    if (!scan.Take(L.T * 6, "the TCP data", L.TcpData)) return false;
    if (!scan.Take(1, "the 61850 strings", L.Strings)) return false;
    size_t strings = 0;
    if (!scan.Take(Words[L.Strings], "the 61850 strings", strings)) return false;
    // Where the packed text does not follow at once, another counted block lies before it.
    if (!StartsWithBzip2(Words + scan.Pos(), scan.Left())) {
      if (!scan.Take(1, "the 61850 filter block", L.LegacyStrings)) return false;
      if (!scan.Take(Words[L.LegacyStrings], "the 61850 filter block", strings)) return false;
    }
  }
  L.Compressed = scan.Pos();

  const bool noFlags = BINHasNoFlagsBit(Words[9]);
  // Types come last, when all the record ranges are known to lie inside the image.
  return CheckObjectTypes(Words, L.Objects, L.NO, noFlags ? 0x7F : 0xFF, "device object", Error) &&
         CheckObjectTypes(Words, L.QJObjects, L.QO, 0xFF, "QJ object", Error) &&
         CheckObjectTypes(Words, L.FormulaObjects, L.NF, 0x7F, "formula object", Error);
}

size_t BINTextBound(const TBINImageLayout& Layout) {
  const TBINImageLayout& L = Layout;
  // The KXP I/O objects are not part of NO and are added here. For 100 objects, 2 ports and 3
  // devices the bound is 4,194,304 + 105 * 16,384 + 200 * 1,024 = 6,119,424 bytes.
  const uint64_t kxp = L.KB ? cBINKXPObjects : 0;
  const uint64_t objects = uint64_t{L.NO} + L.NF + L.QO + kxp;
  // The counts come from 8- and 16-bit fields of a header: no product overflows.
  const uint64_t bound = cBINTextFixedBytes +
                         (objects + L.NP + L.ND) * uint64_t{cBINTextRecordBytes} +
                         objects * L.NP * uint64_t{cBINTextCopyBytes};
  return static_cast<size_t>(std::min<uint64_t>(bound, cBINMaxTextBytes));
}

}  // namespace qor
