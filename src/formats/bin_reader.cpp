// Reading a BIN device image into the bound configuration: the check word, the header, the
// binary blocks in the order the header gives, and the text part with its marked sections.

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bin_format.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "linuxconf/setup_bridge.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

constexpr int kInterfacesGroup = 11;
// Down addresses of the QJN base objects, which the device fixes.
constexpr uint32_t kQJNBaseAddresses[cBINQJBaseObjects] = {1, 2, 1, 1, 2, 3, 4, 5, 6, 1, 2};

uint8_t LowByte(uint16_t Word) {
  return static_cast<uint8_t>(Word & 0xFF);
}
uint8_t HighByte(uint16_t Word) {
  return static_cast<uint8_t>(Word >> 8);
}
bool BitOf(uint16_t Word, int N) {
  return ((Word >> N) & 1) != 0;
}
std::string AddressText(uint16_t High, uint16_t Low) {
  return fmt::format("{}.{}.{}.{}", HighByte(High), LowByte(High), HighByte(Low), LowByte(Low));
}

// Whether Line holds Marker (lower case) in any letter case, without a copy of the line, which
// may be megabytes long. Every marker begins with '#' or '<', which have no other case.
bool ContainsText(std::string_view Line, std::string_view Marker) {
  for (size_t at = Line.find(Marker.front()); at != std::string_view::npos;
       at = Line.find(Marker.front(), at + 1)) {
    if (SameText(Line.substr(at, Marker.size()), Marker)) return true;
  }
  return false;
}

// A marked section of the text part: lines from the one holding Start (any case) to the one
// holding End, the start line included.
struct TSection {
  std::string_view Start;
  std::string_view End;
  bool Markers;  // the start and end lines belong to the section's text
  std::vector<std::string>* Target;
};

}  // namespace

// The state of one read.
struct TBINFormat::TParse {
  const uint16_t* W;
  TBINImageLayout L;
  std::vector<std::string_view> Lines;
  size_t Next = 0;  // the first line not yet given out

  uint16_t At(size_t Index) const { return W[Index]; }
  uint32_t At32(size_t Index) const { return W[Index] | (uint32_t{W[Index + 1]} << 16); }
  // The next line of the text part, or nothing when they ran out.
  bool Line(std::string_view& Text) {
    if (Next >= Lines.size()) return false;
    Text = Lines[Next++];
    return true;
  }
  void SkipLines(size_t Count) { Next = std::min(Lines.size(), Next + Count); }
};

namespace {

// The fields an object record and its frame share: scaling, upward address, forbidden ports.
void ReadObjectFrame(Objekt& O, const uint16_t* R, bool WithRawMax) {
  O.SetAddressUp(static_cast<int32_t>(R[4] | (uint32_t{LowByte(R[5])} << 16)));
  O.SetDB2FsRaw(HighByte(R[5]));
  O.SetDB1FsRaw(R[6]);
  O.SetCritMinFsOnEvNrRaw(LowByte(R[7]));
  O.SetCritMaxFsOffEvNrRaw(HighByte(R[7]));
  if (WithRawMax) O.SetRawMax(std::bit_cast<float>(R[8] | (uint32_t{R[9]} << 16)));
  O.SetRawMin(std::bit_cast<float>(R[10] | (uint32_t{R[11]} << 16)));
  O.SetScaleMax(std::bit_cast<float>(R[12] | (uint32_t{R[13]} << 16)));
  O.SetScaleMin(std::bit_cast<float>(R[14] | (uint32_t{R[15]} << 16)));
  O.SetForbPortsCode(R[16]);
}

}  // namespace

uint16_t TBINFormat::GetCheckWord(const uint16_t* Words, size_t Count) {
  return Count == 0 ? cBINCheckWordSeed : BINCheckWord(Words, Count - 1);
}

bool TBINFormat::ParseImage(const uint16_t* Words, size_t Count, TLines& XmlLines) {
  return DecodeImage(Words, Count, false, XmlLines);
}

bool TBINFormat::ParseImageInfo(const uint16_t* Words, size_t Count, TLines& XmlLines) {
  return DecodeImage(Words, Count, true, XmlLines);
}

bool TBINFormat::DecodeImage(const uint16_t* Words, size_t Count, bool InfoOnly, TLines& XmlLines) {
  XmlLines.clear();
  if (FSetupData == nullptr) return false;
  if (Words == nullptr || Count == 0) {
    ReportImageError({TReadErrorKind::Empty, 0, 0, -1, fmt::format(cBINDamagedFmt, "it is empty")},
                     true, cBINReadErrorCaption);
    return false;
  }
  FCalculatedCRC = GetCheckWord(Words, Count);
  FIndicatedCRC = Words[Count - 1];
  if (FCalculatedCRC != FIndicatedCRC) {
    ReportImageError({TReadErrorKind::Malformed, 0, 0, static_cast<int64_t>(Count - 1),
                      std::string(cBINCrcFailedMsg)},
                     true, cBINCrcFailedCaption);
    return false;
  }
  TParse p{Words, {}, {}, 0};
  std::string error;
  if (!BINScanImage(Words, Count, p.L, error)) {
    ReportImageError({TReadErrorKind::Malformed, 0, 0, -1, fmt::format(cBINDamagedFmt, error)},
                     true, cBINReadErrorCaption);
    return false;
  }
  const TBINImageLayout& L = p.L;
  TKXSetupData& c = *FSetupData;
  TGeneralConf& gen = c.GetGeneralConf();
  const uint8_t type = c.GetProductType();

  // Header.
  gen.ImageHeaderWords[cBINSizeWord] = p.At(0);
  gen.AnalogGroup1 = p.At(2);
  gen.AnalogGroup2 = p.At(3);
  gen.AnalogGroup3 = p.At(4);
  if (c.GetModelGeneration() == 6) gen.SetGatewayAddress(AddressText(p.At(5), p.At(6)));
  gen.SetSetupVer(p.At(7));
  gen.SetLoadedSetupVer(p.At(7));
  gen.ImageHeaderBytes[cBINMinSetupByte] = HighByte(p.At(8));
  gen.ImageHeaderBytes[cBINMaxSetupByte] = LowByte(p.At(8));
  gen.SetFirmwareVersion(p.At(9));
  gen.ImageHeaderExtraWords[cBINProtocolMaskUpWord] = p.At(10);
  gen.ImageHeaderExtraWords[cBINProtocolMaskDownWord] = p.At(11);
  SetBINIpPresent(gen, p.At(13) != 0);
  // The address words are written only with an address; without one the settings keep theirs.
  if (p.At(13) != 0) {
    gen.IpAddress = AddressText(p.At(12), p.At(13));
    gen.EthernetPort = p.At(14);
    const uint8_t hostBits = LowByte(p.At(15));
    gen.NetMaskBitCount = static_cast<uint8_t>(hostBits <= 32 ? 32 - hostBits : 0);
  }
  gen.ImageHeaderExtraWords[cBINDigitalDepthWord] = p.At(16);
  gen.ImageHeaderExtraWords[cBINAnalogDepthWord] = p.At(17);
  gen.ImageHeaderExtraWords[cBINCounterDepthWord] = p.At(18);
  gen.DisableKxXmlGeneration = BitOf(p.At(22), 1) ? 1 : 0;
  if (L.QB) gen.QJModuleCount = static_cast<uint8_t>(L.M);
  gen.ImageHeaderExtraWords[cBINPortCountWord] = p.At(23);
  gen.SpareWord = (gen.SpareWord & ~0xFFFFu) | p.At(24);
  gen.ImageHeaderExtraWords[cBINObjectCountWord] = p.At(25);
  gen.ImageHeaderExtraWords[cBINMemberCountWord] = p.At(26);
  gen.SetPortMirrMask(0, p.At(27));
  gen.SetPortMirrMask(1, p.At(28));
  gen.SetPortMirrMask(2, p.At(1));
  gen.DevInitTimeout = p.At(29);
  const uint16_t w30 = p.At(30);
  gen.DaySavNotInUse = BitOf(w30, 8) ? 1 : 0;
  if (type >= 1 && type <= 7) gen.EnableGPS = BitOf(w30, 9) ? 1 : 0;
  if (InfoOnly ? (type == 1 || type == 2) : (type >= 1 && type <= 7)) {
    gen.SetGPSPort(static_cast<uint8_t>((w30 >> 10) & 3));
  }
  gen.TimeZoneCorr = LowByte(w30);
  gen.ImageHeaderWords[cBINFirstErrorWord] = p.At(31);
  FKXPIOPresent = L.KB;
  FQJBlockPresent = L.QB;

  const int generation = c.GetModelGeneration();
  std::vector<Port*> ports;
  std::vector<Device*> devices;
  int firstFormula = 0;
  if (!InfoOnly) {
    if (L.QB) {
      const size_t qw = static_cast<size_t>(L.M) * cBINQJModuleFilterWords + cBINQJBaseFilterWords;
      std::copy(Words + L.QJBlock, Words + L.QJBlock + qw, FQJFilters.begin());
      UnpackQJFilters(L.M);
    }
    if (L.MB) {
      TModemSettingsData& modem = c.ModemSettings();
      std::copy(Words + L.Modem, Words + L.Modem + modem.Words.size(), modem.Words.begin());
      for (size_t i = 0; i < c.ModemReservedBytes.size(); ++i) {
        const uint16_t word = p.At(L.Modem + modem.Words.size() + i / 2);
        c.ModemReservedBytes[i] = i % 2 == 0 ? LowByte(word) : HighByte(word);
      }
    }

    const int firstPort = c.GetPrtCount();
    if (L.NP > 0) c.InsertPortsSilent(nullptr, -1, static_cast<int>(L.NP));
    for (size_t i = 0; i < L.NP; ++i) {
      Port* prt = c.Ports().GetItem(firstPort + static_cast<int>(i));
      ports.push_back(prt);
      if (prt == nullptr) continue;
      const uint16_t* r = Words + L.Ports + i * cBINPortWords;
      prt->BaudRate = LowByte(r[0]);
      prt->Parity = LowByte(r[1]);
      prt->StopBit = HighByte(r[1]);
      prt->SetCommunicationMode(LowByte(r[2]));
      prt->PortLinkAddress = r[3];
      prt->IECPortASDUAddress = r[4];
      prt->PollingAnsweringDelay = r[5];
      prt->IECObjectLength = LowByte(r[6]);
      prt->LengthOfASDUAddress = LowByte(r[7]);
      prt->SetProtocol(LowByte(r[8]));
      if (generation == 6) {
        prt->AllowRouting = BitOf(r[10], 0) ? 1 : 0;
        prt->SupressEcho = BitOf(r[10], 1) ? 1 : 0;
        prt->ReplaceEventhrs = BitOf(r[10], 3) ? 1 : 0;
        prt->SetTimeSettings(static_cast<uint8_t>((r[10] >> 5) & 7));
      } else {
        prt->AllowRouting = LowByte(r[10]);
        prt->SupressEcho = HighByte(r[10]);
      }
      prt->DataBits = LowByte(r[11]);
      prt->SetUpProtocolSubVersion(r[12]);
      prt->QueryTimeout = r[13];
      prt->FailedQueryCountfordisablingcontr = LowByte(r[14]);
      prt->QueryIntervalforRetryBalmode = HighByte(r[14]);
      prt->SetComment("");
    }

    const int firstDevice = c.GetDevCount();
    if (L.ND > 0) c.InsertDevicesSilent(nullptr, false, -1, static_cast<int>(L.ND));
    for (size_t i = 0; i < L.ND; ++i) {
      Device* dev = c.Devices().GetItem(firstDevice + static_cast<int>(i));
      devices.push_back(dev);
      if (dev == nullptr) continue;
      const uint16_t* r = Words + L.Devices + i * cBINDeviceWords;
      dev->Objects().Clear();
      dev->SetLinkaddr(LowByte(r[1]));
      dev->SetInUse(BitOf(r[1], 8));
      dev->SetMinuteTimeSync(BitOf(r[1], 9));
      dev->SetTimeSyncForward(BitOf(r[1], 10));
      if (generation == 6) {
        dev->Takeover = BitOf(r[1], 12) ? 1 : 0;
      } else {
        dev->ReplaceEventhrs = BitOf(r[1], 11) ? 1 : 0;
      }
      dev->SetTimeSyncInterval(dev->GetTimeSyncForward() ? 30
                                                         : (dev->GetMinuteTimeSync() ? 60 : 30));
      dev->SetASDUaddr(r[2]);
      dev->ASDUaddrlen = LowByte(r[3]);
      dev->Objectaddrlen = LowByte(r[4]);
      dev->PortIndex = r[5];
      dev->SetProtocolSubVersionFlags(r[6]);
      dev->SignalBlocking = static_cast<int32_t>(HighByte(r[8]) | (uint32_t{r[9]} << 8));
      dev->SetComment("");
    }
    if (L.QB) {
      for (int m = 0; m < L.M; ++m) {
        const uint16_t flag =
            p.At(L.Devices + (L.ND + static_cast<size_t>(m)) * cBINDeviceWords + 2);
        c.ReservedBytes[static_cast<size_t>(m)] = flag != 0 ? 1 : 0;
        c.ReservedBytes[static_cast<size_t>(m) + 4] = flag != 0 ? 0 : 1;
      }
      // Firmware that counts four modules gets three only when the fourth slot holds the
      // button panel.
      if (L.M == 3 && gen.GetFirmwareVersion() > cBINLastThreeModuleFirmware) {
        c.ReservedBytes[3] = 1;
        c.ReservedBytes[7] = 0;
      }
    }

    const bool noFlagsBit = BINHasNoFlagsBit(gen.GetFirmwareVersion());
    size_t record = L.Objects;
    for (size_t d = 0; d < L.ND; ++d) {
      const int count = L.DeviceObjects[d];
      Device* dev = devices[d];
      if (dev == nullptr || count == 0) {
        record += static_cast<size_t>(count) * cBINObjectWords;
        continue;
      }
      c.InsertDeviceObjectsSilent(*dev, nullptr, -1, count);
      const bool iec103 = dev->GetPort() != nullptr && dev->GetProtocol() == prIec60870Down &&
                          dev->SubVersion.GetIecVariant() == 2;
      for (int j = 0; j < count; ++j, record += cBINObjectWords) {
        Objekt* o = dev->GetObject(j);
        if (o == nullptr) continue;
        const uint16_t* r = Words + record;
        const uint8_t objType = noFlagsBit ? static_cast<uint8_t>(r[0] & 0x7F) : LowByte(r[0]);
        o->SetTypeRaw(objType);
        o->SetNoFlags(noFlagsBit && BitOf(r[0], 7) ? 1 : 0);
        o->SetInvert(BitOf(r[0], 8) ? 1 : 0);
        o->SetForbidCalling(BitOf(r[0], 9) ? 1 : 0);
        o->SetAnalogGroup((r[0] >> 10) & 3);
        o->SetReservedFlag(0);
        o->SetSubTypeUp(LowByte(r[1]));
        o->SetSubTypeDown(HighByte(r[1]));
        if (iec103) {
          o->SetFnCode(LowByte(r[2]));
          o->SetInfonr(HighByte(r[2]));
          o->SetObjAddrDown(r[2] + objType * 65536LL);
        } else {
          o->SetFnCode(0);
          o->SetInfonr(0);
          o->SetObjAddrDown(r[2] | (uint32_t{LowByte(r[3])} << 16));
        }
        o->SetIndexField(HighByte(r[3]) + 1);
        ReadObjectFrame(*o, r, true);
        o->SetChNr(r[17]);
        o->SetComment("");
      }
    }
    c.AssignReferenceAddresses();

    if (L.QB) {
      auto readQJ = [&](Objekt* O, size_t Record, uint32_t QJNAddress) {
        if (O == nullptr) return;
        const uint16_t* r = Words + Record;
        O->SetTypeRaw(LowByte(r[0]));
        O->SetInvert(BitOf(r[0], 8) ? 1 : 0);
        O->SetForbidCalling(BitOf(r[0], 9) ? 1 : 0);
        O->SetReservedFlag(BitOf(r[0], 15) ? 1 : 0);
        O->SetSubTypeUp(LowByte(r[1]));
        O->SetSubTypeDown(HighByte(r[1]));
        O->SetObjAddrDown(type == 3 ? QJNAddress : p.At32(Record + 2));
        ReadObjectFrame(*O, r, true);
      };
      size_t qj = L.QJObjects;
      for (int m = 0; m < L.M; ++m) {
        for (int j = 0; j < static_cast<int>(cBINQJModuleObjects); ++j, qj += cBINObjectWords) {
          readQJ(c.GetQJModuleObject(m, j), qj, static_cast<uint32_t>(j % 16 + 1));
        }
      }
      for (int k = 0; k < static_cast<int>(cBINQJBaseObjects); ++k, qj += cBINObjectWords) {
        readQJ(c.GetQJBaseIoObject(k), qj, kQJNBaseAddresses[k]);
      }
    }

    firstFormula = c.GetFrmObjCount();
    if (L.NF > 0) c.InsertFormulaObjectsSilent(nullptr, -1, static_cast<int>(L.NF));
    for (size_t i = 0; i < L.NF; ++i) {
      ObjektFrm* f = c.GetFormulaObject(firstFormula + static_cast<int>(i));
      if (f == nullptr) continue;
      const uint16_t* r = Words + L.FormulaObjects + i * cBINObjectWords;
      f->SetTypeRaw(r[0] & 0x7F);
      f->SetInvert(BitOf(r[0], 8) ? 1 : 0);
      f->SetForbidCalling(BitOf(r[0], 9) ? 1 : 0);
      f->SetBlinkLED(BitOf(r[0], 12));
      f->SetExecutionCount((r[0] >> 13) & 3);
      if (type == 0) {
        f->SetSubTypeUp(LowByte(r[1]));
      } else {
        f->SetSubType(r[1] & 7);
        f->SetDelayInMinutes(BitOf(r[1], 3) ? 1 : 0);
        f->SetEnableFirstControl(BitOf(r[1], 4) ? 1 : 0);
      }
      f->SetDOaddr(r[2] | (uint32_t{r[3]} << 16));
      f->SetAddressUp(static_cast<int32_t>(r[4] | (uint32_t{LowByte(r[5])} << 16)));
      f->SetDB2FsRaw(HighByte(r[5]));
      f->SetDB1FsRaw(r[6]);
      f->SetCritMinFsOnEvNrRaw(LowByte(r[7]));
      f->SetCritMaxFsOffEvNrRaw(HighByte(r[7]));
      f->SetDelay(LowByte(r[8]));
      f->SetDenyDO(HighByte(r[8]) | (uint32_t{r[9]} << 8));
      ReadObjectFrame(*f, r, false);
      f->SetModule(LowByte(r[17]));
      f->SetLEDno(HighByte(r[17]));
      f->SetComment("");
    }

    if (L.NF1000) {
      for (size_t t = 0; t < L.T; ++t) {
        TPortTcpIpConf tcp{};
        for (int k = 0; k < TcpIpConfWordCount(); ++k) {
          TcpIpConfSetWord(tcp, k, p.At(L.TcpData + t * 6 + static_cast<size_t>(k)));
        }
        const uint8_t index = TcpIpConfGetPortNr(tcp);
        if (index < L.NP && ports[index] != nullptr) ports[index]->SetTcpIp(tcp);
      }
      // A length byte, then the characters, one string per device object.
      const std::string refs = BINGetBytes(Words + L.Strings + 1, p.At(L.Strings));
      size_t pos = 0;
      for (Device* dev : devices) {
        if (dev == nullptr) continue;
        for (int j = 0; j < dev->GetObjectCount() && pos < refs.size(); ++j) {
          const size_t length = static_cast<uint8_t>(refs[pos]);
          const std::string_view ref = std::string_view(refs).substr(pos + 1, length);
          dev->GetObject(j)->Set61850Ref(ref);
          pos += 1 + length;
        }
      }
      if (L.LegacyStrings != 0) {
        const std::string filters = BINGetBytes(Words + L.LegacyStrings + 1, p.At(L.LegacyStrings));
        pos = 0;
        for (Device* dev : devices) {
          if (pos >= filters.size()) break;
          const size_t length = static_cast<uint8_t>(filters[pos]);
          if (dev != nullptr) {
            const_cast<T61850Filter&>(dev->Filter())
                .FromText(std::string_view(filters).substr(pos + 1, length));
          }
          pos += 1 + length;
        }
      }
    }
  }

  // Text part: unpacked no further than a writer could have filled it.
  const std::string packed = BINGetBytes(Words + L.Compressed, L.CheckWord - L.Compressed);
  std::string text;
  bool unpacked = BINDecompress(packed, BINTextBound(L), text);
  if (!SplitLineViews(text, cBINMaxTextLines, p.Lines)) unpacked = false;
  if (!unpacked) {
    ReportImageError({TReadErrorKind::Malformed, 0, 0, static_cast<int64_t>(L.Compressed),
                      std::string(cBINUnpackErrorMsg)},
                     false, cBINUnpackErrorCaption);
  }

  std::string_view line;
  if (InfoOnly) {
    p.SkipLines(L.QO + 2 * L.NF + L.NO + (L.KB ? cBINKXPObjects : 0) + L.ND + L.NP +
                (L.NF1000 ? L.ND : 0));
  } else {
    if (L.QB) {
      for (int m = 0; m < L.M; ++m) {
        for (int j = 0; j < static_cast<int>(cBINQJModuleObjects) && p.Line(line); ++j) {
          if (Objekt* o = c.GetQJModuleObject(m, j)) o->SetComment(line);
        }
      }
      for (int k = 0; k < static_cast<int>(cBINQJBaseObjects) && p.Line(line); ++k) {
        if (Objekt* o = c.GetQJBaseIoObject(k)) o->SetComment(line);
      }
    }
    for (size_t i = 0; i < L.NF && p.Line(line); ++i) {
      if (ObjektFrm* f = c.GetFormulaObject(firstFormula + static_cast<int>(i)))
        f->SetFormula(line);
    }
    for (size_t i = 0; i < L.NF && p.Line(line); ++i) {
      if (ObjektFrm* f = c.GetFormulaObject(firstFormula + static_cast<int>(i)))
        f->SetComment(line);
    }
    for (size_t d = 0; d < L.ND; ++d) {
      for (int j = 0; j < L.DeviceObjects[d] && p.Line(line); ++j) {
        if (devices[d] != nullptr && j < devices[d]->GetObjectCount()) {
          devices[d]->GetObject(j)->SetComment(line);
        }
      }
    }
    if (L.KB) p.SkipLines(cBINKXPObjects);
    for (size_t d = 0; d < L.ND && p.Line(line); ++d) {
      if (devices[d] != nullptr) devices[d]->SetComment(line);
    }
    for (size_t i = 0; i < L.NP && p.Line(line); ++i) {
      if (ports[i] != nullptr) ports[i]->SetComment(line);
    }
    if (L.NF1000) {
      for (size_t d = 0; d < L.ND && p.Line(line); ++d) {
        if (devices[d] != nullptr) const_cast<T61850Filter&>(devices[d]->Filter()).FromText(line);
      }
    }
  }

  // Sections, in passes: each pass tests the first line against every section in turn, then
  // drops the first line when no section took it.
  TLines ioCsv, nvp, mirroring, translation, portZones, allZones, project, qjw;
  const std::vector<TSection> sections = {
      {"#qjw csv start", "#qjw csv end", true, type == 4 ? &qjw : nullptr},
      {"#kxp io csv start", "#kxp io csv end", true, type == 5 || type == 6 ? &ioCsv : nullptr},
      {"#qor nvp start", "#qor nvp end", true, &nvp},
      {"#port mirroring csv start", "#port mirroring csv end", false, &mirroring},
      {"#port direct protocol translation csv start", "#port direct protocol translation csv end",
       false, &translation},
      {"#port timezones csv start", "#port timezones csv end", true, &portZones},
      {"#all timezones csv start", "#all timezones csv end", true, &allZones},
      {"<project", "</project", true, &project},
      {"<setup", "</setup>", true, &XmlLines},
  };
  while (p.Next < p.Lines.size()) {
    for (const TSection& s : sections) {
      if (s.Target == nullptr || p.Next >= p.Lines.size()) continue;
      if (!ContainsText(p.Lines[p.Next], s.Start)) continue;
      size_t end = p.Next;
      while (end < p.Lines.size() && !ContainsText(p.Lines[end], s.End)) ++end;
      const size_t last = std::min(end, p.Lines.size() - 1);
      TLines& target = *s.Target;
      for (size_t i = p.Next; i <= last; ++i) {
        const bool marker = i == p.Next || i == end;
        if (s.Markers || !marker) target.emplace_back(p.Lines[i]);
      }
      p.Next = last + 1;
    }
    if (p.Next < p.Lines.size()) ++p.Next;
  }
  if (InfoOnly) return true;

  c.PlcProject() = project;
  if (!mirroring.empty()) gen.SetPortMirroringText(TextOfLines(mirroring));
  if (!translation.empty()) gen.SetDirectTranslationText(TextOfLines(translation));
  if (!ioCsv.empty()) ReadIOModuleCsv(ioCsv);

  TTimeZoneList& zones = c.GetTimeZones();
  bool local = true;
  size_t k = 0;
  for (const std::string& item : portZones) {
    if (!item.empty() && item[0] == '#') continue;
    if (local) {
      zones.SetLocalItem(item);
      local = false;
      continue;
    }
    if (k >= L.NP) break;
    Port* prt = ports[k++];
    if (prt == nullptr) continue;
    std::string zone = item;
    const size_t split = zone.find("##");
    if (split != std::string::npos) zone.replace(split, 2, "\n");
    std::replace(zone.begin(), zone.end(), '#', ',');
    const std::vector<std::string> parts = SplitLines(zone);
    if (parts.size() == 1) {
      prt->Timezone = parts[0];
    } else if (parts.size() == 2) {
      prt->Timezone = parts[0];
      zones.SetZone(parts[0], parts[1]);
    }
  }
  for (const std::string& item : allZones) {
    if (!item.empty() && item[0] != '#') zones.LoadItem(item);
  }
  if (c.GetProductSettings().IsSupported(kInterfacesGroup)) ApplyInterfaceLines(nvp);
  if (gen.GetSetupVer() <= 3) ResetPortAddressesOfEth0(c);
  return true;
}

void TBINFormat::ApplyInterfaceLines(const TLines& Lines) {
  if (FSetupData == nullptr) return;
  TKXSetupData& c = *FSetupData;
  for (const std::string& line : Lines) {
    std::vector<std::string> words;
    for (const std::string& word : SplitDelimited(line, ' ')) {
      if (!word.empty()) words.push_back(word);
    }
    int port = -1;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] == "kxport") {
        const std::optional<int32_t> n = TryStrToInt(words[i + 1]);
        if (!n) break;
        port = *n;
        ++i;
      } else if (words[i] == "ifname") {
        if (port >= 0 && port < c.GetPrtCount())
          c.Ports().GetItem(port)->InterfaceName = words[i + 1];
        ++i;
      }
    }
  }
}

}  // namespace qor
