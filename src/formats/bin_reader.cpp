// Reading a BIN device image into the bound configuration: the check word, the header, the
// binary blocks in the order the header gives, and the text part with its marked sections.

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bin_format.h"
#include "formats/bin_layout.h"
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

// The local zone, then one line per port: a zone's name, or its name and rule.
void ApplyPortZones(TKXSetupData& Config, const std::vector<Port*>& Ports,
                    const std::vector<std::string>& Lines) {
  TTimeZoneList& zones = Config.GetTimeZones();
  bool local = true;
  size_t k = 0;
  for (const std::string& item : Lines) {
    if (!item.empty() && item[0] == '#') continue;
    if (local) {
      zones.SetLocalItem(item);
      local = false;
      continue;
    }
    if (k >= Ports.size()) break;
    Port* prt = Ports[k++];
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
}

}  // namespace

// The state of one read.
struct TBINFormat::TParse {
  const uint16_t* W;
  TBINImageLayout L;
  // What the tables' walks see.
  TBINContext X;
  std::vector<Port*> Ports;
  std::vector<Device*> Devices;
  int FirstFormula = 0;
  // The unpacked text part, and its lines as views into it.
  std::string Unpacked;
  std::vector<std::string_view> Lines;
  size_t Next = 0;  // the first line not yet given out
  // The marked sections of the text part.
  TLines IoCsv, Nvp, Mirroring, Translation, PortZones, AllZones, Project, Qjw;

  uint16_t At(size_t Index) const { return W[Index]; }
  // The next line of the text part, or nothing when they ran out.
  bool Line(std::string_view& Text) {
    if (Next >= Lines.size()) return false;
    Text = Lines[Next++];
    return true;
  }
  void SkipLines(size_t Count) { Next = std::min(Lines.size(), Next + Count); }
};

uint16_t TBINFormat::GetCheckWord(const uint16_t* Words, size_t Count) {
  return Count == 0 ? cBINCheckWordSeed : BINCheckWord(Words, Count - 1);
}

bool TBINFormat::ParseImage(const uint16_t* Words, size_t Count, TLines& XmlLines) {
  return ReadImageWords(Words, Count, false, XmlLines);
}

bool TBINFormat::ParseImageInfo(const uint16_t* Words, size_t Count, TLines& XmlLines) {
  return ReadImageWords(Words, Count, true, XmlLines);
}

bool TBINFormat::ReadImageWords(const uint16_t* Words, size_t Count, bool InfoOnly,
                                TLines& XmlLines) {
  XmlLines.clear();
  if (FSetupData == nullptr) return false;
  TParse p{Words, {}, {}, {}, {}, 0, {}, {}, 0, {}, {}, {}, {}, {}, {}, {}, {}};
  if (!CheckImage(p, Count)) return false;
  ReadHeader(p, InfoOnly);
  if (!InfoOnly) {
    ReadFilterBlocks(p);
    ReadPortsAndDevices(p);
    ReadObjects(p);
    FSetupData->AssignReferenceAddresses();
    ReadQJObjects(p);
    ReadFormulas(p);
    ReadReferences(p);
  }
  ReadTextLines(p, InfoOnly);
  ReadSections(p, XmlLines);
  if (!InfoOnly) ApplySections(p);
  return true;
}

// The check word, then the layout the header and the records give.
bool TBINFormat::CheckImage(TParse& P, size_t Count) {
  const uint16_t* words = P.W;
  if (words == nullptr || Count == 0) {
    ReportImageError({TReadErrorKind::Empty, 0, 0, -1, fmt::format(cBINDamagedFmt, "it is empty")},
                     true, cBINReadErrorCaption);
    return false;
  }
  FCalculatedCRC = GetCheckWord(words, Count);
  FIndicatedCRC = words[Count - 1];
  if (FCalculatedCRC != FIndicatedCRC) {
    ReportImageError({TReadErrorKind::Malformed, 0, 0, static_cast<int64_t>(Count - 1),
                      std::string(cBINCrcFailedMsg)},
                     true, cBINCrcFailedCaption);
    return false;
  }
  std::string error;
  if (!BINScanImage(words, Count, P.L, error)) {
    ReportImageError({TReadErrorKind::Malformed, 0, 0, -1, fmt::format(cBINDamagedFmt, error)},
                     true, cBINReadErrorCaption);
    return false;
  }
  return true;
}

void TBINFormat::ReadHeader(TParse& P, bool InfoOnly) {
  TKXSetupData& c = *FSetupData;
  const uint8_t type = c.GetProductType();
  TBINContext& x = P.X;
  x.Counts = P.L;
  x.ProductType = type;
  x.Generation = c.GetModelGeneration();
  // The address words are written only with an address; without one the settings keep theirs.
  x.AddressWords = P.At(13) != 0;
  x.GpsPortBits = InfoOnly ? (type == 1 || type == 2) : (type >= 1 && type <= 7);
  BINReadFields(BINHeaderFields(), x, c.GetGeneralConf(), P.W);
  x.Firmware = c.GetGeneralConf().GetFirmwareVersion();
  x.NoFlagsBit = BINHasNoFlagsBit(x.Firmware);
  FKXPIOPresent = P.L.KB;
  FQJBlockPresent = P.L.QB;
}

// The QJ filter block and the modem block.
void TBINFormat::ReadFilterBlocks(TParse& P) {
  TKXSetupData& c = *FSetupData;
  const TBINImageLayout& L = P.L;
  if (L.QB) {
    const size_t qw = static_cast<size_t>(L.M) * cBINQJModuleFilterWords + cBINQJBaseFilterWords;
    std::copy(P.W + L.QJBlock, P.W + L.QJBlock + qw, FQJFilters.begin());
    UnpackQJFilters(L.M);
  }
  if (L.MB) {
    TModemSettingsData& modem = c.ModemSettings();
    std::copy(P.W + L.Modem, P.W + L.Modem + modem.Words.size(), modem.Words.begin());
    for (size_t i = 0; i < c.ModemReservedBytes.size(); ++i) {
      const uint16_t word = P.At(L.Modem + modem.Words.size() + i / 2);
      c.ModemReservedBytes[i] = i % 2 == 0 ? LowByte(word) : HighByte(word);
    }
  }
}

// The port and device records, and which QJ modules are fitted.
void TBINFormat::ReadPortsAndDevices(TParse& P) {
  TKXSetupData& c = *FSetupData;
  const TBINImageLayout& L = P.L;
  const int firstPort = c.GetPrtCount();
  if (L.NP > 0) c.InsertPortsSilent(nullptr, -1, static_cast<int>(L.NP));
  for (size_t i = 0; i < L.NP; ++i) {
    Port* prt = c.Ports().GetItem(firstPort + static_cast<int>(i));
    P.Ports.push_back(prt);
    if (prt != nullptr)
      BINReadFields(BINPortFields(), P.X, *prt, P.W + L.Ports + i * cBINPortWords);
  }
  const int firstDevice = c.GetDevCount();
  if (L.ND > 0) c.InsertDevicesSilent(nullptr, false, -1, static_cast<int>(L.ND));
  for (size_t i = 0; i < L.ND; ++i) {
    Device* dev = c.Devices().GetItem(firstDevice + static_cast<int>(i));
    P.Devices.push_back(dev);
    if (dev == nullptr) continue;
    dev->Objects().Clear();
    BINReadFields(BINDeviceFields(), P.X, *dev, P.W + L.Devices + i * cBINDeviceWords);
  }
  if (!L.QB) return;
  for (int m = 0; m < L.M; ++m) {
    TBINSpecialDevice module;
    BINReadFields(BINSpecialDeviceFields(), P.X, module,
                  P.W + L.Devices + (L.ND + static_cast<size_t>(m)) * cBINDeviceWords);
    c.ReservedBytes[static_cast<size_t>(m)] = module.Selected != 0 ? 1 : 0;
    c.ReservedBytes[static_cast<size_t>(m) + 4] = module.Selected != 0 ? 0 : 1;
  }
  // Firmware that counts four modules gets three only when the fourth slot holds the button
  // panel.
  if (L.M == 3 && P.X.Firmware > cBINLastThreeModuleFirmware) {
    c.ReservedBytes[3] = 1;
    c.ReservedBytes[7] = 0;
  }
}

void TBINFormat::ReadObjects(TParse& P) {
  TKXSetupData& c = *FSetupData;
  size_t record = P.L.Objects;
  for (size_t d = 0; d < P.L.ND; ++d) {
    const int count = P.L.DeviceObjects[d];
    Device* dev = P.Devices[d];
    if (dev == nullptr || count == 0) {
      record += static_cast<size_t>(count) * cBINObjectWords;
      continue;
    }
    c.InsertDeviceObjectsSilent(*dev, nullptr, -1, count);
    P.X.Iec103 = dev->GetPort() != nullptr && dev->GetProtocol() == prIec60870Down &&
                 dev->SubVersion.GetIecVariant() == 2;
    for (int j = 0; j < count; ++j, record += cBINObjectWords) {
      if (Objekt* o = dev->GetObject(j)) BINReadFields(BINObjectFields(), P.X, *o, P.W + record);
    }
  }
  P.X.Iec103 = false;
}

void TBINFormat::ReadQJObjects(TParse& P) {
  if (!P.L.QB) return;
  TKXSetupData& c = *FSetupData;
  size_t qj = P.L.QJObjects;
  auto read = [&](Objekt* O, uint32_t QJNAddress) {
    P.X.QJNAddress = QJNAddress;
    if (O != nullptr) BINReadFields(BINQJObjectFields(), P.X, *O, P.W + qj);
    qj += cBINObjectWords;
  };
  for (int m = 0; m < P.L.M; ++m) {
    for (int j = 0; j < static_cast<int>(cBINQJModuleObjects); ++j) {
      read(c.GetQJModuleObject(m, j), static_cast<uint32_t>(j % 16 + 1));
    }
  }
  for (int k = 0; k < static_cast<int>(cBINQJBaseObjects); ++k) {
    read(c.GetQJBaseIoObject(k), kQJNBaseAddresses[k]);
  }
}

void TBINFormat::ReadFormulas(TParse& P) {
  TKXSetupData& c = *FSetupData;
  P.FirstFormula = c.GetFrmObjCount();
  if (P.L.NF > 0) c.InsertFormulaObjectsSilent(nullptr, -1, static_cast<int>(P.L.NF));
  for (size_t i = 0; i < P.L.NF; ++i) {
    if (ObjektFrm* f = c.GetFormulaObject(P.FirstFormula + static_cast<int>(i))) {
      BINReadFields(BINFormulaFields(), P.X, *f, P.W + P.L.FormulaObjects + i * cBINObjectWords);
    }
  }
}

// From firmware 1000: the ports' TCP data, the objects' 61850 references and, from the older
// devices, the devices' filters.
void TBINFormat::ReadReferences(TParse& P) {
  const TBINImageLayout& L = P.L;
  if (!L.NF1000) return;
  for (size_t t = 0; t < L.T; ++t) {
    TPortTcpIpConf tcp{};
    for (int k = 0; k < TcpIpConfWordCount(); ++k) {
      TcpIpConfSetWord(tcp, k, P.At(L.TcpData + t * 6 + static_cast<size_t>(k)));
    }
    const uint8_t index = TcpIpConfGetPortNr(tcp);
    if (index < L.NP && P.Ports[index] != nullptr) P.Ports[index]->SetTcpIp(tcp);
  }
  // A length byte, then the characters, one string per device object.
  const std::string refs = BINGetBytes(P.W + L.Strings + 1, P.At(L.Strings));
  size_t pos = 0;
  for (Device* dev : P.Devices) {
    if (dev == nullptr) continue;
    for (int j = 0; j < dev->GetObjectCount() && pos < refs.size(); ++j) {
      const size_t length = static_cast<uint8_t>(refs[pos]);
      dev->GetObject(j)->Set61850Ref(std::string_view(refs).substr(pos + 1, length));
      pos += 1 + length;
    }
  }
  if (L.LegacyStrings == 0) return;
  const std::string filters = BINGetBytes(P.W + L.LegacyStrings + 1, P.At(L.LegacyStrings));
  pos = 0;
  for (Device* dev : P.Devices) {
    if (pos >= filters.size()) break;
    const size_t length = static_cast<uint8_t>(filters[pos]);
    if (dev != nullptr) {
      const_cast<T61850Filter&>(dev->Filter())
          .FromText(std::string_view(filters).substr(pos + 1, length));
    }
    pos += 1 + length;
  }
}

// The text part, unpacked no further than a writer could have filled it, and its lines in the
// records' order: comments, formula texts, filters.
void TBINFormat::ReadTextLines(TParse& P, bool InfoOnly) {
  TKXSetupData& c = *FSetupData;
  const TBINImageLayout& L = P.L;
  const std::string packed = BINGetBytes(P.W + L.Compressed, L.CheckWord - L.Compressed);
  bool unpacked = BINDecompress(packed, BINTextBound(L), P.Unpacked);
  if (!SplitLineViews(P.Unpacked, cBINMaxTextLines, P.Lines)) unpacked = false;
  if (!unpacked) {
    ReportImageError({TReadErrorKind::Malformed, 0, 0, static_cast<int64_t>(L.Compressed),
                      std::string(cBINUnpackErrorMsg)},
                     false, cBINUnpackErrorCaption);
  }
  if (InfoOnly) {
    P.SkipLines(L.QO + 2 * L.NF + L.NO + (L.KB ? cBINKXPObjects : 0) + L.ND + L.NP +
                (L.NF1000 ? L.ND : 0));
    return;
  }
  std::string_view line;
  if (L.QB) {
    for (int m = 0; m < L.M; ++m) {
      for (int j = 0; j < static_cast<int>(cBINQJModuleObjects) && P.Line(line); ++j) {
        if (Objekt* o = c.GetQJModuleObject(m, j)) o->SetComment(line);
      }
    }
    for (int k = 0; k < static_cast<int>(cBINQJBaseObjects) && P.Line(line); ++k) {
      if (Objekt* o = c.GetQJBaseIoObject(k)) o->SetComment(line);
    }
  }
  for (size_t i = 0; i < L.NF && P.Line(line); ++i) {
    if (ObjektFrm* f = c.GetFormulaObject(P.FirstFormula + static_cast<int>(i)))
      f->SetFormula(line);
  }
  for (size_t i = 0; i < L.NF && P.Line(line); ++i) {
    if (ObjektFrm* f = c.GetFormulaObject(P.FirstFormula + static_cast<int>(i)))
      f->SetComment(line);
  }
  for (size_t d = 0; d < L.ND; ++d) {
    for (int j = 0; j < L.DeviceObjects[d] && P.Line(line); ++j) {
      if (P.Devices[d] != nullptr && j < P.Devices[d]->GetObjectCount()) {
        P.Devices[d]->GetObject(j)->SetComment(line);
      }
    }
  }
  if (L.KB) P.SkipLines(cBINKXPObjects);
  for (size_t d = 0; d < L.ND && P.Line(line); ++d) {
    if (P.Devices[d] != nullptr) P.Devices[d]->SetComment(line);
  }
  for (size_t i = 0; i < L.NP && P.Line(line); ++i) {
    if (P.Ports[i] != nullptr) P.Ports[i]->SetComment(line);
  }
  if (L.NF1000) {
    for (size_t d = 0; d < L.ND && P.Line(line); ++d) {
      if (P.Devices[d] != nullptr) const_cast<T61850Filter&>(P.Devices[d]->Filter()).FromText(line);
    }
  }
}

// The marked sections after the lines of the records.
void TBINFormat::ReadSections(TParse& P, TLines& XmlLines) {
  const uint8_t type = FSetupData->GetProductType();
  // Sections, in passes: each pass tests the first line against every section in turn, then
  // drops the first line when no section took it.
  const std::vector<TSection> sections = {
      {"#qjw csv start", "#qjw csv end", true, type == 4 ? &P.Qjw : nullptr},
      {"#kxp io csv start", "#kxp io csv end", true, type == 5 || type == 6 ? &P.IoCsv : nullptr},
      {"#qor nvp start", "#qor nvp end", true, &P.Nvp},
      {"#port mirroring csv start", "#port mirroring csv end", false, &P.Mirroring},
      {"#port direct protocol translation csv start", "#port direct protocol translation csv end",
       false, &P.Translation},
      {"#port timezones csv start", "#port timezones csv end", true, &P.PortZones},
      {"#all timezones csv start", "#all timezones csv end", true, &P.AllZones},
      {"<project", "</project", true, &P.Project},
      {"<setup", "</setup>", true, &XmlLines},
  };
  while (P.Next < P.Lines.size()) {
    for (const TSection& s : sections) {
      if (s.Target == nullptr || P.Next >= P.Lines.size()) continue;
      if (!ContainsText(P.Lines[P.Next], s.Start)) continue;
      size_t end = P.Next;
      while (end < P.Lines.size() && !ContainsText(P.Lines[end], s.End)) ++end;
      const size_t last = std::min(end, P.Lines.size() - 1);
      TLines& target = *s.Target;
      for (size_t i = P.Next; i <= last; ++i) {
        const bool marker = i == P.Next || i == end;
        if (s.Markers || !marker) target.emplace_back(P.Lines[i]);
      }
      P.Next = last + 1;
    }
    if (P.Next < P.Lines.size()) ++P.Next;
  }
}

// What the sections set: the PLC project, the port groups, the I/O modules, the time zones and
// the ports' interfaces.
void TBINFormat::ApplySections(TParse& P) {
  TKXSetupData& c = *FSetupData;
  TGeneralConf& gen = c.GetGeneralConf();
  c.PlcProject() = P.Project;
  if (!P.Mirroring.empty()) gen.SetPortMirroringText(TextOfLines(P.Mirroring));
  if (!P.Translation.empty()) gen.SetDirectTranslationText(TextOfLines(P.Translation));
  if (!P.IoCsv.empty()) ReadIOModuleCsv(P.IoCsv);
  ApplyPortZones(c, P.Ports, P.PortZones);
  for (const std::string& item : P.AllZones) {
    if (!item.empty() && item[0] != '#') c.GetTimeZones().LoadItem(item);
  }
  if (c.GetProductSettings().IsSupported(kInterfacesGroup)) ApplyInterfaceLines(P.Nvp);
  if (gen.GetSetupVer() <= 3) ResetPortAddressesOfEth0(c);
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
