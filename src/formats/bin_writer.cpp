// Building the BIN device image of a configuration: the header, the binary blocks, the text part
// with its size limit for the older devices, and the check word.

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/bin_format.h"
#include "formats/bin_layout.h"
#include "formats/xml_format.h"
#include "foundation/constants.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Group numbers given to the product settings' IsSupported; each one decides in CollectTextLines
// whether its section goes into the text part.
constexpr int kGroupXml = 1;
constexpr int kGroupTimeZones = 2;
constexpr int kGroupMirroring = 3;
constexpr int kGroupTranslation = 4;
constexpr int kGroupIOModuleCsv = 6;
constexpr int kGroupInterfaces = 11;
// Module type codes of QJ modules 1..4.
constexpr uint16_t kQJModuleCodes[cBINMaxQJModules] = {1, 3, 5, 2};

bool IsTcpMode(const Port& P) {
  return IsTcpIpCommMode(P.GetCommunicationMode());
}

// A text becomes one line of the text part: a line break inside it would shift every line
// after it onto the wrong item.
std::string OneLine(std::string_view Text) {
  // Each break character becomes one space, so the length stays the same and "a\r\nb" turns into
  // a, two spaces, b.
  std::string s(Text);
  std::replace(s.begin(), s.end(), '\r', ' ');
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

uint16_t Bytes(uint32_t LowByte, uint32_t HighByte) {
  // The first argument lands in the low half of the word: Bytes(0x34, 0x12) gives 0x1234. Higher
  // bits of either argument are masked off.
  return static_cast<uint16_t>((LowByte & 0xFF) | ((HighByte & 0xFF) << 8));
}

}  // namespace

// The state of one build.
struct TBINFormat::TBuild {
  explicit TBuild(TKXSetupData& Config) : C(Config) {}

  // A reference, not a copy: compiling formulas, numbering objects and filling in defaults during
  // the build change the caller's configuration.
  TKXSetupData& C;
  bool DeviceWords = false;
  int SetupVersion = 0;
  uint16_t Firmware = 0;
  uint8_t ProductType = 0;
  int Generation = 5;
  bool MB = false;
  bool KB = false;
  bool QB = false;
  bool NF1000 = false;
  int M = 0;
  // Words of the QJ filter block. QW, QD and QO stay zero when QB is false, so the sums in
  // CountBinaryWords need no test for it.
  size_t QW = 0;
  size_t MW = 0;
  size_t QD = 0;
  size_t QO = 0;
  size_t NP = 0;
  size_t ND = 0;
  size_t NO = 0;
  size_t NF = 0;
  size_t NM = 0;
  // Ports in a TCP/IP mode, counted only for firmware 1000 and up.
  size_t T = 0;
  // Size of the image in words. CountBinaryWords sets it for the binary blocks and BuildImage then
  // adds the packed text; until that moment it tells CompressTextLines how much room is taken.
  size_t W = 0;
  // The 61850 references as bytes (a length byte, then the characters).
  std::string Strings;
  // Per member of all formulas in order: the operand the image gets.
  std::vector<uint32_t> Operands;
  // Index of the first XML line of the text part; npos without one.
  size_t XmlStart = std::string::npos;
  // Word cursor while writing.
  uint16_t* Out = nullptr;
  size_t Pos = 0;
  // Running number of the next object record. It also advances over empty slots, so it matches the
  // positions PrepareFormulas gives to formula operands.
  int32_t Running = 0;

  // What the tables' walks see.
  TBINContext X;

  // The switches and counts of the image of the configuration.
  void Count();
  TBINContext Context() const;
  // Relies on W having counted the word beforehand, since the buffer is sized once from W. A new
  // block needs both its Put calls and its share in CountBinaryWords.
  void Put(uint16_t Word) { Out[Pos++] = Word; }
  template <class T>
  void PutRecord(std::span<const TBINField<T>> Fields, T& Item, size_t Size) {
    // The cursor moves by the full record size whatever the table fills in, and the words come
    // from a zeroed buffer. X has to hold the values for this record (Index, Operand, Iec103)
    // before the call.
    BINWriteFields(Fields, X, Item, Out + Pos);
    Pos += Size;
  }
};

// ---------------------------------------------------------------------------------------------
// Build

bool TBINFormat::BuildImage(TWords& Words, bool DeviceWords, int SetupVersion,
                            std::string* XmlText) {
  // Words is filled only after all the checks have passed, so a build that returns false leaves it
  // empty.
  Words.clear();
  if (XmlText != nullptr) XmlText->clear();
  if (FSetupData == nullptr) return false;
  TKXSetupData& c = *FSetupData;
  TGeneralConf& gen = c.GetGeneralConf();
  FWordMap.clear();
  gen.QJModuleCount = 4;
  // Cleared first so that a build that stops early, or a configuration without formulas, does not
  // keep the member count of a previous build. CountBinaryWords stores the new one for the header.
  gen.ImageHeaderExtraWords[cBINMemberCountWord] = 0;

  TBuild b(c);
  b.DeviceWords = DeviceWords;
  b.SetupVersion = SetupVersion;
  b.Count();
  FKXPIOPresent = b.KB;
  FQJBlockPresent = b.QB;
  std::string packed;
  // The order matters: counting compiles the formulas and sets W, and packing the text needs W to
  // know what room an older device has left.
  if (!CountBinaryWords(b) || !PackTextPart(b, packed, XmlText)) return false;
  b.W += BINWordsForBytes(packed.size());

  // The zero fill is relied on later: slots without an object are skipped, not written.
  Words.assign(b.W, 0);
  WriteImageWords(b, Words, packed);
  return true;
}

void TBINFormat::TBuild::Count() {
  const TGeneralConf& gen = C.GetGeneralConf();
  Firmware = gen.GetFirmwareVersion();
  ProductType = C.GetProductType();
  Generation = C.GetModelGeneration();
  // The setup version adds blocks step by step: version 2 brings the modem block, version 3 the QJ
  // blocks as well, unless the product rules below take those out again.
  MB = SetupVersion > 1;
  KB = C.GetProductSettings().IoKind == kIoKindKXPIO;
  // Three QJ modules for firmware up to the limit, or whenever the fourth reserved byte is set;
  // four otherwise. All QJ sizes below follow from this number.
  M = (Firmware <= cBINLastThreeModuleFirmware || C.ReservedBytes[3] != 0) ? 3 : 4;
  QB = SetupVersion > 2;
  if (Firmware >= 1000) {
    NF1000 = true;
    const uint8_t t = ProductType;
    // From firmware 1000 these product types have no QJ blocks, whatever the setup version says.
    // Types 3 and 4, for example, keep them.
    if (t == 1 || t == 2 || t == 5 || t == 6 || t == 7) QB = false;
  }
  if (QB) {
    QW = static_cast<size_t>(M) * cBINQJModuleFilterWords + cBINQJBaseFilterWords;
    // One device record for each module and one for the base I/O: four modules give 5.
    QD = static_cast<size_t>(M) + 1;
    QO = static_cast<size_t>(M) * cBINQJModuleObjects + cBINQJBaseObjects;
  }
  MW = MB ? cBINModemWords : 0;
  NP = static_cast<size_t>(C.GetPrtCount());
  ND = static_cast<size_t>(C.GetDevCount());
  C.Devices().ForEach([this](Device* d) { NO += static_cast<size_t>(d->GetObjectCount()); });
  NF = static_cast<size_t>(C.GetFrmObjCount());
}

// The words of the binary blocks, with the formulas compiled; false when the header cannot
// count them.
bool TBINFormat::CountBinaryWords(TBuild& B) {
  TKXSetupData& c = B.C;
  // The header keeps these counts in a byte or a word: a configuration beyond them cannot be
  // represented, and a cut count would shift every block after it.
  auto tooMany = [this](size_t Count, std::string_view What, size_t Limit) {
    ReportError(fmt::format(cBINTooManyFmt, Count, What, Limit), cBINErrorCaption);
    return false;
  };
  if (B.NP > 0xFF) return tooMany(B.NP, "ports", 0xFF);
  // The extra one is the device record of the formula objects, which PutDeviceBlocks writes in
  // every image. With four QJ modules QD is 5, so 0xFF - 5 - 1 leaves 249 devices; without QJ
  // blocks 254 are possible.
  if (B.ND + B.QD + 1 > 0xFF) return tooMany(B.ND, "devices", 0xFF - B.QD - 1);
  // Fixed records of the KXP and QJ slots count too, even when a slot is empty. The message
  // therefore names the limit that is left for the user's own objects and formulas.
  const size_t objectRecords = B.NO + B.QO + B.NF + (B.KB ? cBINKXPObjects : 0);
  if (objectRecords > 0xFFFF) {
    return tooMany(B.NO + B.NF, "objects and formulas",
                   0xFFFF - B.QO - (B.KB ? cBINKXPObjects : 0));
  }

  // Compiling has to come before the size is worked out, because NM, the number of compiled
  // members, is only known afterwards.
  if (B.NF > 0 && !PrepareFormulas(B)) return false;
  if (B.NM > 0xFFFF) return tooMany(B.NM, "compiled formula members", 0xFFFF);
  c.GetGeneralConf().ImageHeaderExtraWords[cBINMemberCountWord] = static_cast<uint16_t>(B.NM);

  // These terms have to agree with what the Put functions write, block by block; a difference
  // would move the text part away from where the counts place it.
  B.W = B.QW + B.MW + B.NP * cBINPortWords + (B.ND + B.QD) * cBINDeviceWords +
        (B.NO + B.QO + B.NF) * cBINObjectWords + B.NM * cBINMemberWords + 43;
  if (B.NF1000) {
    for (int i = 0; i < c.GetPrtCount(); ++i) {
      if (IsTcpMode(*c.Ports().GetItem(i))) ++B.T;
    }
    // PutTail writes TcpIpConfWordCount() words for each of these ports, so that count and this 6
    // must stay equal.
    B.W += B.T * 6;
    c.Devices().ForEach([&B](Device* d) {
      d->Objects().ForEach([&B](Objekt* o) {
        // The length is one byte.
        const std::string_view ref = std::string_view(o->Get61850Ref()).substr(0, 0xFF);
        // Every object adds an entry, and an empty reference is a single zero byte, so the n-th
        // entry belongs to the n-th device object. "AB" is stored as the bytes 2, 'A', 'B'.
        B.Strings += static_cast<char>(ref.size());
        B.Strings += ref;
      });
    });
    const size_t words = BINWordsForBytes(B.Strings.size());
    if (words > 0xFFFF) return tooMany(words, "words of IEC 61850 references", 0xFFFF);
    // The additional word is the length in words that PutTail writes in front of the strings.
    B.W += 1 + words;
  }
  if (B.KB) B.W += cBINKXPObjects * cBINObjectWords;
  return true;
}

// The text part, packed; false when it is larger than a reader unpacks for the counts, or does
// not fit an older device.
bool TBINFormat::PackTextPart(TBuild& B, std::string& Packed, std::string* XmlText) {
  TLines lines;
  CollectTextLines(B, lines, XmlText);
  // Packing may cut lines off the end, so the size check below measures only the lines that really
  // go into the image.
  if (!CompressTextLines(B, lines, Packed)) return false;
  // A reader unpacks no more than the counts allow: an image beyond would not read back.
  TBINImageLayout counts;
  counts.NP = B.NP;
  counts.ND = B.ND;
  counts.NO = B.NO;
  counts.NF = B.NF;
  counts.QO = B.QO;
  counts.KB = B.KB;
  size_t textBytes = 0;
  // Two bytes a line for the "\r\n" that JoinedLines adds.
  for (const std::string& line : lines) textBytes += line.size() + 2;
  if (textBytes > BINTextBound(counts)) {
    ReportError(fmt::format(cBINTextTooLargeFmt, textBytes, BINTextBound(counts)),
                cBINErrorCaption);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Formulas

bool TBINFormat::PrepareFormulas(TBuild& B) {
  TKXSetupData& c = B.C;
  int failures = 0;
  std::string firstMessage;
  int firstNumber = 0;
  for (int i = 0; i < c.GetFrmObjCount(); ++i) {
    ObjektFrm* formula = c.GetFormulaObject(i);
    // Skipped here and again in the operand loop below, so NM and Operands count the same members.
    if (formula == nullptr) continue;
    std::string message;
    if (!c.CompileFormulaObject(*formula, message)) {
      // Only the first failure keeps its message and its number, counted from 1; the rest are
      // merely counted. Failures in formulas 2, 5 and 6 give the caption of formula 2 and a text
      // that mentions 2 others.
      if (failures++ == 0) {
        firstMessage = message;
        firstNumber = i + 1;
      }
      // Without permission to replace it, or when even the zero formula does not compile, the
      // build stops at this formula.
      if (!ZeroFormulaOnError || !c.CompileZeroFormula(*formula)) {
        ReportError(message, fmt::format(cBINFormulaErrorCaptionFmt, i + 1));
        return false;
      }
    }
    // Taken after a possible replacement, so it counts the members of the zero formula where that
    // took the place of the original.
    B.NM += static_cast<size_t>(formula->GetMemberCount());
  }
  if (failures > 0) {
    const std::string caption = fmt::format(cBINFormulaErrorCaptionFmt, firstNumber);
    const std::string text = failures == 1
                                 ? firstMessage
                                 : fmt::format(cBINFormulaOthersFmt, firstMessage, failures - 1);
    // With a callback the user may refuse the replaced formulas, which ends the build. Without one
    // the failure is reported and the build goes on with zero formulas.
    if (ConfirmZeroFormulas) {
      if (!ConfirmZeroFormulas(text, caption)) return false;
    } else {
      ReportError(text, caption);
    }
  }

  // A member that refers to an object carries the object's position among the image's object
  // records, not its upward address. The positions follow the records as they are written.
  std::unordered_map<int32_t, uint32_t> positions;
  uint32_t position = 0;
  auto add = [&](const Objekt* Object) {
    // emplace keeps the first entry, so if two objects share an upward address the earlier
    // position is used. A null slot still takes a position, as putSlot does in PutObjectBlocks.
    if (Object != nullptr) positions.emplace(Object->GetAddressUp(), position);
    ++position;
  };
  // Device objects, KXP slots, QJ module slots, QJ base slots, formula objects: the order of
  // PutObjectBlocks and PutFormulaBlocks, and a change there needs the same change here. With
  // devices of 3 and 2 objects, the second device starts at position 3 and the next block at 5.
  c.Devices().ForEach([&](Device* d) { d->Objects().ForEach(add); });
  if (B.KB) {
    TKXObjektQJList& io = c.IoModuleObjects();
    for (int i = 0; i < static_cast<int>(cBINKXPObjects); ++i) {
      add(i < io.Count() ? io.GetItem(i) : nullptr);
    }
  }
  if (B.QB) {
    for (int m = 0; m < B.M; ++m) {
      for (int j = 0; j < static_cast<int>(cBINQJModuleObjects); ++j)
        add(c.GetQJModuleObject(m, j));
    }
    for (int k = 0; k < static_cast<int>(cBINQJBaseObjects); ++k) add(c.GetQJBaseIoObject(k));
  }
  c.FormulaDevice().Objects().ForEach(add);

  B.Operands.clear();
  B.Operands.reserve(B.NM);
  for (int i = 0; i < c.GetFrmObjCount(); ++i) {
    ObjektFrm* formula = c.GetFormulaObject(i);
    if (formula == nullptr) continue;
    const TFormulaMembersList& members = formula->Members();
    for (int k = 0; k < members.Count(); ++k) {
      const FormulaMember& member = *members.GetItem(k);
      // Members of other kinds take their value unchanged; they still need an entry, because
      // PutFormulaBlocks reads Operands by a plain running index.
      if (member.Kind != fkObject) {
        B.Operands.push_back(member.Value);
        continue;
      }
      const auto found = positions.find(member.GetIntValue());
      // A formula that refers to an address no written object has cannot be expressed as a
      // position, so the build fails and names that formula.
      if (found == positions.end()) {
        ReportError(cBINFormulaAddressMsg, fmt::format(cBINFormulaErrorCaptionFmt, i + 1));
        return false;
      }
      B.Operands.push_back(found->second);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Text part

void TBINFormat::CollectTextLines(TBuild& B, TLines& Lines, std::string* XmlText) {
  TKXSetupData& c = B.C;
  const TProductConfSettings& product = c.GetProductSettings();
  auto comment = [&Lines](const Objekt* Object) {
    // A missing object still gives an empty line, so the lines after it keep their places.
    Lines.push_back(Object != nullptr ? OneLine(Object->GetComment()) : std::string());
  };

  // The QJ comments and the formula texts must stay at the head: CompressTextLines protects the
  // first QO + NF lines by number alone. After them the order decides what an older device loses
  // first, since lines go from the end.
  if (B.QB) {
    for (int m = 0; m < B.M; ++m) {
      for (int j = 0; j < static_cast<int>(cBINQJModuleObjects); ++j)
        comment(c.GetQJModuleObject(m, j));
    }
    for (int k = 0; k < static_cast<int>(cBINQJBaseObjects); ++k) comment(c.GetQJBaseIoObject(k));
  }
  for (int i = 0; i < c.GetFrmObjCount(); ++i) {
    const ObjektFrm* f = c.GetFormulaObject(i);
    Lines.push_back(f != nullptr ? OneLine(f->GetFormula()) : std::string());
  }
  for (int i = 0; i < c.GetFrmObjCount(); ++i) comment(c.GetFrmObj(i));
  c.Devices().ForEach([&](Device* d) { d->Objects().ForEach(comment); });
  if (B.KB) {
    TKXObjektQJList& io = c.IoModuleObjects();
    for (int i = 0; i < static_cast<int>(cBINKXPObjects); ++i) {
      comment(i < io.Count() ? io.GetItem(i) : nullptr);
    }
  }
  c.Devices().ForEach([&Lines](Device* d) { Lines.push_back(OneLine(d->GetComment())); });
  c.Ports().ForEach([&Lines](Port* p) { Lines.push_back(OneLine(p->GetComment())); });
  if (B.NF1000) {
    c.Devices().ForEach([&Lines](Device* d) { Lines.push_back(OneLine(d->Filter().ToText())); });
  }

  // The marker lines are written even around an empty body, so a supported section can be told
  // from one that the product does not have.
  auto section = [&Lines](std::string_view Start, const TLines& Body, std::string_view End) {
    Lines.emplace_back(Start);
    Lines.insert(Lines.end(), Body.begin(), Body.end());
    Lines.emplace_back(End);
  };
  if (product.IsSupported(kGroupIOModuleCsv)) {
    section("#KXP IO CSV start", GetIOModuleCsv(), "#KXP IO CSV end");
  }
  if (product.IsSupported(kGroupInterfaces)) {
    TLines nvp;
    for (int i = 0; i < c.GetPrtCount(); ++i) {
      const Port& p = *c.Ports().GetItem(i);
      // Ports in other modes are left out, so each line carries its own port index: port 2 gives
      // "kxport 2 ifname ..." even if it is the first one listed.
      if (IsTcpMode(p))
        nvp.push_back(fmt::format("kxport {} ifname {}", i, OneLine(p.InterfaceName)));
    }
    section("#Qor NVP start", nvp, "#Qor NVP end");
  }
  const TGeneralConf& gen = c.GetGeneralConf();
  if (product.IsSupported(kGroupMirroring)) {
    section("#Port Mirroring CSV start", SplitLines(gen.GetPortMirroringText()),
            "#Port Mirroring CSV end");
  }
  if (product.IsSupported(kGroupTranslation)) {
    section("#Port Direct Protocol Translation CSV start",
            SplitLines(gen.GetDirectTranslationText()),
            "#Port Direct Protocol Translation CSV end");
  }
  if (product.IsSupported(kGroupTimeZones)) {
    const TTimeZoneList& zones = c.GetTimeZones();
    // The local zone comes first, so the entry of port i is at index i + 1 of this list.
    TLines portZones{zones.GetLocalItem()};
    c.Ports().ForEach([&](Port* p) {
      if (SameText(p->Timezone, "localtime")) {
        portZones.emplace_back("localtime");
      } else if (const TPosixTimezoneString* zone = zones.FindZone(p->Timezone)) {
        portZones.push_back(zone->GetItemText('#'));
      } else {
        // A name the list does not know goes as it is: the reader keeps it as the name.
        portZones.push_back(OneLine(p->Timezone));
      }
    });
    section("#Port TimeZones CSV start", portZones, "#Port TimeZones CSV end");
    TLines all;
    for (int i = 0; i < zones.Count(); ++i) all.push_back(OneLine(zones.GetZoneItem(i)));
    section("#All TimeZones CSV start", all, "#All TimeZones CSV end");
  }
  // The project lines have no markers of their own. The empty line after them is added in every
  // build, so Lines is never empty.
  for (const std::string& line : c.PlcProject()) Lines.push_back(OneLine(line));
  Lines.emplace_back();
  if (product.IsSupported(kGroupXml)) {
    std::string xml = FXml->BuildUTF8Text();
    // Noted before the first XML line is added: it is both the index of that line and the number
    // of lines ahead of it, which is how CompressTextLines uses it to drop the XML as a whole.
    B.XmlStart = Lines.size();
    for (std::string& line : SplitLines(xml)) Lines.push_back(std::move(line));
    // The caller gets the complete XML text even if its lines are later given up to fit an older
    // device. It is moved out only after SplitLines has read it.
    if (XmlText != nullptr) *XmlText = std::move(xml);
  }
}

namespace {

// Joins the first Count lines, each closed by "\r\n", the last one too: "a" and "bc" give 1 + 2 +
// 2 + 2 = 7 bytes. Count must not exceed the number of lines.
std::string JoinedLines(const std::vector<std::string>& Lines, size_t Count) {
  size_t size = 0;
  for (size_t i = 0; i < Count; ++i) size += Lines[i].size() + 2;
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < Count; ++i) {
    text += Lines[i];
    text += "\r\n";
  }
  return text;
}

}  // namespace

bool TBINFormat::CompressTextLines(TBuild& B, TLines& Lines, std::string& Packed) {
  const size_t n = Lines.size();
  Packed = BINCompress(JoinedLines(Lines, n));
  // Above setup version 3 the size limit does not apply and all lines stay.
  if (B.C.GetGeneralConf().GetSetupVer() > 3) return true;

  // The older devices hold at most 0x40000 words: lines are given up from the end. The formula
  // texts and QJ comments at the head are never given up, and the XML section goes as a whole.
  auto fits = [&B](const std::string& P) {
    // The first test protects the subtraction: the sizes are unsigned, and a W above the limit
    // would wrap to a huge free space. With W at 0x3FF00 of 0x40000 words, 0x100 are free and 512
    // packed bytes fit.
    return B.W <= cBINOldDeviceWords && cBINOldDeviceWords - B.W >= P.size() / 2;
  };
  if (fits(Packed)) return true;
  const size_t keep = B.NF + B.QO;
  // The largest number of lines still worth trying, as all n did not fit. With 100 lines and the
  // XML starting at 60 it is 60, everything but the XML; without XML it is 99.
  const size_t last = B.XmlStart != std::string::npos ? std::min(B.XmlStart, n - 1) : n - 1;
  if (n == 0 || keep > last) {
    ReportError(cBINSizeExceedsMsg, cBINErrorCaption);
    return false;
  }
  // The protected head has to fit by itself, otherwise nothing that may be given up would help. It
  // is also the first valid result for the search.
  std::string best = BINCompress(JoinedLines(Lines, keep));
  if (!fits(best)) {
    ReportError(cBINSizeExceedsMsg, cBINErrorCaption);
    return false;
  }
  // The packed size grows with the lines kept: the most lines that fit, found by halving
  // instead of packing again for every line given up.
  size_t lo = keep;
  size_t hi = last;
  // Throughout the loop, lo is a number of lines known to fit and best is the packed text of
  // exactly those lines; hi is the highest number not yet ruled out.
  while (lo < hi) {
    // Rounded up so that the range shrinks in every round: for lo 10 and hi 11 it gives 11, while
    // rounding down would give 10 again and never end when 10 fits. For 10 and 20 the first try is
    // 15.
    const size_t mid = lo + (hi - lo + 1) / 2;
    std::string candidate = BINCompress(JoinedLines(Lines, mid));
    if (fits(candidate)) {
      lo = mid;
      best = std::move(candidate);
    } else {
      hi = mid - 1;
    }
  }
  Packed = std::move(best);
  // Counts all lines given up, those of the XML section included.
  const size_t erased = n - lo;
  Lines.resize(lo);
  // Only a notice here: the shortened image is valid and the build continues.
  ReportError(fmt::format(cBINCommentsErasedFmt, erased), cBINCommentsErasedCaption);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Words

TBINContext TBINFormat::TBuild::Context() const {
  // A snapshot for the field tables, to be taken once W includes the packed text, because the
  // total size is handed over as well. Index, Operand and Iec103 are not set here; the Put
  // functions set them as they go.
  TBINContext x;
  x.Counts.MB = MB;
  x.Counts.QB = QB;
  x.Counts.KB = KB;
  x.Counts.NF1000 = NF1000;
  x.Counts.M = M;
  x.Counts.NP = NP;
  x.Counts.T = T;
  x.Counts.ND = ND;
  x.Counts.QD = QD;
  x.Counts.NO = NO;
  x.Counts.QO = QO;
  x.Counts.NF = NF;
  x.Counts.NM = NM;
  x.Words = W;
  x.SetupVersion = SetupVersion;
  x.Firmware = Firmware;
  x.ProductType = ProductType;
  x.Generation = Generation;
  x.DeviceWords = DeviceWords;
  x.AddressWords = GetBINIpPresent(C.GetGeneralConf());
  x.GpsPortBits = ProductType >= 1 && ProductType <= 7;
  x.NoFlagsBit = BINHasNoFlagsBit(Firmware);
  return x;
}

void TBINFormat::WriteImageWords(TBuild& B, TWords& Words, const std::string& Packed) {
  B.Out = Words.data();
  B.X = B.Context();
  MapBlock(B, "General");
  // The header is written at the start of the buffer without moving the cursor, so Pos is set
  // behind it by hand. It reads the member count that CountBinaryWords stored in the general
  // configuration.
  BINWriteFields(BINHeaderFields(), B.X, B.C.GetGeneralConf(), B.Out);
  B.Pos = cBINHeaderWords;
  // Blocks go out in the order of the layout, each starting where the last one left the cursor.
  // PutDeviceBlocks also reads the module codes that PutQJFilterBlock puts into the filter buffer.
  PutQJFilterBlock(B);
  PutDeviceBlocks(B);
  PutObjectBlocks(B);
  PutFormulaBlocks(B);
  PutTail(B, Packed);
  // Covers every word but the last, which receives the result, so it has to come after all other
  // writing.
  FCalculatedCRC = BINCheckWord(Words.data(), Words.size() - 1);
  Words.back() = FCalculatedCRC;
}

void TBINFormat::MapBlock(TBuild& B, std::string_view Name) {
  FWordMap.push_back(fmt::format("{} {}", B.Pos, Name));
}

void TBINFormat::MapObject(TBuild& B, Objekt& O, std::string_view Name) {
  // The number is stored in the object itself. Call this before the record is written: the map
  // line takes Pos as the start of the record, and Running moves on to the next object.
  O.SetRunningNumber(B.Running);
  FWordMap.push_back(fmt::format("{} {} {} ({},{}) {}", B.Pos, B.Running, Name, O.GetAddressUp(),
                                 O.GetObjAddrDown(), O.GetComment()));
  ++B.Running;
}

// The buffer with the module type codes, filled from the QJ objects; the modem block.
void TBINFormat::PutQJFilterBlock(TBuild& B) {
  TKXSetupData& c = B.C;
  // All modules get their code, even if only three or none go into the image; QB and M decide just
  // what is copied out below.
  for (int m = 0; m < cBINMaxQJModules; ++m) {
    uint16_t& word0 =
        FQJFilters[cBINQJBaseFilterWords + static_cast<size_t>(m) * cBINQJModuleFilterWords];
    // Replaces the low five bits and keeps the rest: 0x00E4 with code 5 becomes 0x00E5.
    word0 = static_cast<uint16_t>((word0 & ~0x1Fu) | kQJModuleCodes[m]);
  }
  PackQJFilters(cBINMaxQJModules);
  if (B.QB) {
    MapBlock(B, "QJDIDOAIfilters");
    for (size_t i = 0; i < cBINQJBaseFilterWords; ++i) B.Put(FQJFilters[i]);
    for (int m = 0; m < B.M; ++m) {
      MapBlock(B, "DIDOfilters");
      const size_t start = cBINQJBaseFilterWords + static_cast<size_t>(m) * cBINQJModuleFilterWords;
      for (size_t i = 0; i < cBINQJModuleFilterWords; ++i) B.Put(FQJFilters[start + i]);
    }
  }
  if (B.MB) {
    MapBlock(B, "ModemSetup");
    for (uint16_t word : c.ModemSettings().Words) B.Put(word);
    // Two bytes make a word, low byte first, so the number of reserved bytes has to be even.
    // Together with the settings words they must fill the cBINModemWords counted for this block.
    for (size_t i = 0; i < c.ModemReservedBytes.size(); i += 2) {
      B.Put(Bytes(c.ModemReservedBytes[i], c.ModemReservedBytes[i + 1]));
    }
  }
}

// The port and device records, then those of the QJ modules, the QJ base I/O and the formula
// objects' device.
void TBINFormat::PutDeviceBlocks(TBuild& B) {
  TKXSetupData& c = B.C;
  for (int i = 0; i < c.GetPrtCount(); ++i) {
    Port& p = *c.Ports().GetItem(i);
    MapBlock(B, fmt::format("P{} {}", i, p.GetComment()));
    // Tells the port table which port is being written, as the Port object alone is passed as the
    // item.
    B.X.Index = static_cast<size_t>(i);
    B.PutRecord(BINPortFields(), p, cBINPortWords);
  }
  for (int i = 0; i < c.GetDevCount(); ++i) {
    Device& d = *c.Devices().GetItem(i);
    MapBlock(B, fmt::format("D{} {}", i, d.GetComment()));
    B.PutRecord(BINDeviceFields(), d, cBINDeviceWords);
  }
  if (B.QB) {
    for (int m = 0; m < B.M; ++m) {
      MapBlock(B, fmt::format("ID{}", m));
      // Read back from the filter buffer, so the record and the filter block carry the same code.
      // Code 3 gives 0x0103 in the second value, and 4 in the third if the module's reserved byte
      // is set, otherwise 0.
      const auto code = static_cast<uint16_t>(
          FQJFilters[cBINQJBaseFilterWords + static_cast<size_t>(m) * cBINQJModuleFilterWords] &
          0x1F);
      TBINSpecialDevice module{
          static_cast<uint16_t>(cBINQJModuleObjects), static_cast<uint16_t>(code + 0x0100),
          c.ReservedBytes[static_cast<size_t>(m)] != 0 ? static_cast<uint16_t>(code + 1)
                                                       : uint16_t{0},
          100};
      B.PutRecord(BINSpecialDeviceFields(), module, cBINDeviceWords);
    }
    MapBlock(B, "XD");
    TBINSpecialDevice base{static_cast<uint16_t>(cBINQJBaseObjects), 0x0100, 0, 101};
    B.PutRecord(BINSpecialDeviceFields(), base, cBINDeviceWords);
  }
  MapBlock(B, "FD");
  // Written even without formulas, then with a count of 0; this is the one record added in the
  // device limit of CountBinaryWords.
  TBINSpecialDevice formulas{static_cast<uint16_t>(B.NF), 0x0100, 0, 0xFFFF};
  B.PutRecord(BINSpecialDeviceFields(), formulas, cBINDeviceWords);
}

// The records of the devices' objects, the KXP I/O and the QJ objects, in the order that gives
// each object its running number.
void TBINFormat::PutObjectBlocks(TBuild& B) {
  TKXSetupData& c = B.C;
  c.AssignReferenceAddresses();
  for (int i = 0; i < c.GetDevCount(); ++i) {
    Device& d = *c.Devices().GetItem(i);
    // Worked out for each device and used by the object table for all its objects; a device
    // without a port never sets it.
    B.X.Iec103 = d.GetPort() != nullptr && d.GetProtocol() == prIec60870Down &&
                 d.SubVersion.GetIecVariant() == 2;
    for (int j = 0; j < d.GetObjectCount(); ++j) {
      Objekt& o = *d.GetObject(j);
      // An index of 0 is raised to 1 in the object itself, so the configuration keeps the change
      // after the build.
      if (o.GetIndexField() == 0) o.SetIndexField(1);
      if (o.GetType() == Objekt::kTypeAI && d.PortIndex == kVirtualPortIndex &&
          o.GetSubTypeDown() == 3) {
        // Here the address comes from the place in the device's list, counted from 0: the third
        // object gets 1002. It is set before MapObject so that the map shows the same address as
        // the record.
        o.SetObjAddrDown(1000 + j);
      }
      MapObject(B, o, fmt::format("D{}-{}", i, j));
      B.PutRecord(BINObjectFields(), o, cBINObjectWords);
    }
  }
  // Reset so that the slots and formulas that follow do not inherit the setting of the last
  // device.
  B.X.Iec103 = false;
  // A slot without an object keeps its place and its running number.
  auto putSlot = [&](Objekt* O, std::span<const TBINField<Objekt>> Fields, std::string Name) {
    if (O == nullptr) {
      ++B.Running;
      // The record's words stay zero from the initial fill, but the cursor must pass them or all
      // later records would move up.
      B.Pos += cBINObjectWords;
      return;
    }
    MapObject(B, *O, Name);
    B.PutRecord(Fields, *O, cBINObjectWords);
  };
  if (B.KB) {
    TKXObjektQJList& io = c.IoModuleObjects();
    for (int i = 0; i < static_cast<int>(cBINKXPObjects); ++i) {
      putSlot(i < io.Count() ? io.GetItem(i) : nullptr, BINKXPObjectFields(),
              fmt::format("K-{}", i));
    }
  }
  if (B.QB) {
    for (int m = 0; m < B.M; ++m) {
      for (int j = 0; j < static_cast<int>(cBINQJModuleObjects); ++j) {
        putSlot(c.GetQJModuleObject(m, j), BINQJObjectFields(), fmt::format("Q{}-{}", m, j));
      }
    }
    for (int k = 0; k < static_cast<int>(cBINQJBaseObjects); ++k) {
      // The base slots are named as if they were one module more: with four modules, numbered 0 to
      // 3, they appear as Q4-0 and on.
      putSlot(c.GetQJBaseIoObject(k), BINQJObjectFields(), fmt::format("Q{}-{}", B.M, k));
    }
  }
}

// The formula objects, then the members of every formula.
void TBINFormat::PutFormulaBlocks(TBuild& B) {
  TKXSetupData& c = B.C;
  for (int i = 0; i < c.GetFrmObjCount(); ++i) {
    ObjektFrm& f = *c.GetFormulaObject(i);
    if (B.ProductType != 0) f.SetModule(1);
    // Running numbers continue from the object blocks, as the positions in PrepareFormulas do.
    MapObject(B, f, fmt::format("F-{}", i));
    B.PutRecord(BINFormulaFields(), f, cBINObjectWords);
  }
  // Runs over the members of all formulas without restarting, so this walk has to visit them in
  // the order in which PrepareFormulas filled Operands.
  size_t operand = 0;
  for (int i = 0; i < c.GetFrmObjCount(); ++i) {
    const TFormulaMembersList& members = c.GetFormulaObject(i)->Members();
    for (int k = 0; k < members.Count(); ++k) {
      FormulaMember& member = *members.GetItem(k);
      MapBlock(B, fmt::format("FM{}-{}", i, k));
      B.X.Operand = operand < B.Operands.size() ? B.Operands[operand] : member.Value;
      B.PutRecord(BINMemberFields(), member, cBINMemberWords);
      ++operand;
    }
  }
}

// The TCP data and the 61850 strings from firmware 1000, and the text part.
void TBINFormat::PutTail(TBuild& B, const std::string& Packed) {
  TKXSetupData& c = B.C;
  if (B.NF1000) {
    MapBlock(B, "tcp data");
    for (int i = 0; i < c.GetPrtCount(); ++i) {
      const Port& p = *c.Ports().GetItem(i);
      // The same test that counted T; a different choice of ports here would write more or fewer
      // words than W allows for.
      if (!IsTcpMode(p)) continue;
      // Works on a copy, so the port number goes into the image without changing the port's own
      // settings. The index fits a byte because CountBinaryWords refuses more than 255 ports.
      TPortTcpIpConf record = p.GetTcpIp();
      TcpIpConfSetPortNr(record, static_cast<uint8_t>(i));
      for (int k = 0; k < TcpIpConfWordCount(); ++k) B.Put(TcpIpConfGetWord(record, k));
    }
    MapBlock(B, "61850 strings");
    const size_t words = BINWordsForBytes(B.Strings.size());
    // The length comes first, in words and not bytes; CountBinaryWords has made sure that it fits
    // one word.
    B.Put(static_cast<uint16_t>(words));
    BINPutBytes(B.Out + B.Pos, B.Strings);
    // BINPutBytes gets only an address, so the cursor is moved here by the same rounded word count
    // that went into W.
    B.Pos += words;
  }
  MapBlock(B, "compressed data");
  BINPutBytes(B.Out + B.Pos, Packed);
  B.Pos += BINWordsForBytes(Packed.size());
}

}  // namespace qor
