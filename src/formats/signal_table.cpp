/*
 * Builds a semicolon-separated table of text lines from the configuration: four head lines and a
 * blank one, then a titled group for each device, followed by QJ, KXP and formula groups where the
 * configuration has them. WriteLines collects the upward ports before anything else, because
 * header and object lines both walk FUpPorts and their port columns match only through that shared
 * order. Each line is gathered field by field in FLine, which AddLine quotes, joins and empties
 * again. SaveToFile runs the same path and hands the finished lines to the CSV writer.
 */
#include "formats/signal_table.h"

#include <fmt/format.h>

#include <ctime>

#include "formats/csv_format.h"
#include "foundation/constants.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {

namespace {

struct TTypeName {
  int Id;
  std::string_view Name;
};

// The ids the export uses, with their IEC 60870-5-101/104 mnemonics.
constexpr TTypeName kTypeNames[] = {
    {1, "M_SP_NA_1"},  {3, "M_DP_NA_1"},  {5, "M_ST_NA_1"},  {9, "M_ME_NA_1"},  {13, "M_ME_NC_1"},
    {15, "M_IT_NA_1"}, {30, "M_SP_TB_1"}, {31, "M_DP_TB_1"}, {32, "M_ST_TB_1"}, {34, "M_ME_TD_1"},
    {35, "M_ME_TE_1"}, {36, "M_ME_TF_1"}, {37, "M_IT_TB_1"}, {45, "C_SC_NA_1"}, {46, "C_DC_NA_1"},
    {48, "C_SE_NA_1"}, {49, "C_SE_NB_1"}, {50, "C_SE_NC_1"}};

// Type ids of the DI subtypes 0 and 1, the AI subtypes 0 to 2 and the counter, on one kind of
// source; 0 where none applies.
struct TSourceTypes {
  int DI[2];
  int AI[3];
  int CN;
};

// Each row reads as DI subtypes 0 and 1, AI subtypes 0 to 2, then the counter. A formula object of
// type AI with subtype 2 gets 35, while a formula counter gets 0 and so an empty type cell.
constexpr TSourceTypes kFormulaTypes = {{30, 31}, {34, 36, 35}, 0};
constexpr TSourceTypes kModbusTypes = {{1, 3}, {9, 13, 5}, 15};
constexpr TSourceTypes kIecTypes = {{30, 31}, {34, 36, 32}, 37};
constexpr TSourceTypes kIec103Types = {{30, 31}, {9, 36, 5}, 0};
constexpr TSourceTypes kIec61850Types = {{30, 31}, {34, 36, 35}, 0};

// The subtype is the index into the row, so one past its end gives 0: DI subtype 2 has no entry.
// Types other than DI, AI and CN give 0 as well.
int SourceTypeId(const TSourceTypes& Types, const Objekt& Object) {
  const int subType = Object.GetSubType();
  switch (Object.GetType()) {
    case Objekt::kTypeDI:
      return subType < 2 ? Types.DI[subType] : 0;
    case Objekt::kTypeAI:
      return subType < 3 ? Types.AI[subType] : 0;
    case Objekt::kTypeCN:
      return Types.CN;
    default:
      return 0;
  }
}

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  return now;
}

}  // namespace

std::string ExportCell(std::string_view Text, char Separator) {
  return CSVQuoteCell(CSVSingleLine(Text), Separator);
}

TCSVSTFormat::TCSVSTFormat() {
  SetKind(cFileKindSignalTable);
  SetFormatName("TCSVSTFormat");
  // The id itself is the array index. The largest id here is 50 of 128 places; places without a
  // name stay empty strings.
  for (const TTypeName& t : kTypeNames) FTypeNames[static_cast<size_t>(t.Id)] = t.Name;
}

TCSVSTFormat::~TCSVSTFormat() = default;

const std::string& TCSVSTFormat::GetTypeName(int TypeId) const {
  // The result is a reference, so the empty answer for an id outside the array must outlive the
  // call.
  static const std::string none;
  if (TypeId < 0 || TypeId >= static_cast<int>(FTypeNames.size())) return none;
  return FTypeNames[static_cast<size_t>(TypeId)];
}

// The order of the tests decides. A formula object is settled first, whatever its type, then DO
// and AO by subtype alone; what remains depends on the protocol of the device it belongs to.
int TCSVSTFormat::GetTypeId(Objekt& Object) {
  if (dynamic_cast<ObjektFrm*>(&Object) != nullptr) return SourceTypeId(kFormulaTypes, Object);
  const int subType = Object.GetSubType();
  // Just the lowest bit counts: down subtypes 0 and 2 give 45, 1 and 3 give 46.
  if (Object.GetType() == Objekt::kTypeDO) return (Object.GetSubTypeDown() & 1) == 0 ? 45 : 46;
  // Subtypes 0, 1 and 2 become 48, 49 and 50; from 3 on there is no type id.
  if (Object.GetType() == Objekt::kTypeAO) return subType <= 2 ? 48 + subType : 0;
  auto* dev = dynamic_cast<Device*>(Object.GetDevice());
  if (dev == nullptr) return 0;
  switch (dev->GetProtocol()) {
    case prModbusDown:
      return SourceTypeId(kModbusTypes, Object);
    case prIec60870Down: {
      const int subVersion = dev->GetProtocolSubVersion();
      if (subVersion == 2) return SourceTypeId(kIec103Types, Object);
      if (subVersion == 0 || subVersion == 1 || subVersion == 3) {
        return SourceTypeId(kIecTypes, Object);
      }
      return 0;
    }
    case prIec61850Down:
      return SourceTypeId(kIec61850Types, Object);
    default:
      return 0;
  }
}

void TCSVSTFormat::CollectUpwardPorts() {
  // A second WriteLines on the same object would otherwise repeat every port column. The pointers
  // are borrowed from the configuration.
  FUpPorts.clear();
  for (int i = 0; i < FSetupData->GetPrtCount(); ++i) {
    Port* prt = FSetupData->Ports().GetItem(i);
    if (prt->GetProtocol() == prIec60870Up) FUpPorts.push_back(prt);
  }
}

void TCSVSTFormat::AddLine(TLines& Lines) {
  std::string line;
  for (size_t i = 0; i < FLine.size(); ++i) {
    // The separator goes before every field but the first, so an empty last field still leaves its
    // semicolon and the column count holds.
    if (i > 0) line += cSTFieldSeparator;
    line += ExportCell(FLine[i]);
  }
  Lines.push_back(std::move(line));
  FLine.clear();
}

void TCSVSTFormat::AddHeaderLine(TLines& Lines) {
  FLine = {"nr", "name", "OFF", "ON", "type", "IEC addr"};
  for (const Port* prt : FUpPorts) FLine.push_back(prt->GetComment());
  FLine.emplace_back("internal");
  AddLine(Lines);
}

void TCSVSTFormat::AddObjectLine(TLines& Lines, Objekt& Object) {
  // Index counts from 0, the "nr" column from 1. The two empty fields stand under the header's OFF
  // and ON.
  FLine = {std::to_string(Object.Index + 1),
           Object.GetComment(),
           "",
           "",
           GetTypeName(GetTypeId(Object)),
           std::to_string(Object.GetAddressUp())};
  for (const Port* prt : FUpPorts) {
    FLine.emplace_back(Object.IsPortForbidden(prt->Index) ? "" : "x");
  }
  // The empty cell under "internal" keeps object lines as wide as the header.
  FLine.emplace_back();
  AddLine(Lines);
}

void TCSVSTFormat::WriteLines(TLines& Lines) {
  if (FSetupData == nullptr) return;
  TKXSetupData& c = *FSetupData;
  CollectUpwardPorts();

  TLinuxConf* linuxConf = GetLinuxConf(c);
  Lines.push_back(ExportCell(linuxConf != nullptr ? linuxConf->Network().HostName : std::string()));
  // An injected time source replaces the clock, which makes the date line repeatable.
  const std::tm now = FNow ? FNow() : LocalNow();
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 2025.01.
  Lines.push_back(fmt::format("{:04}.{:02}.{:02} {:02}:{:02}:{:02}", now.tm_year + 1900,
                              now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec));
  Lines.push_back(ExportCell(c.GetProductSettings().GetProductCode()));
  // An empty history has no revision yet: its last id is -1.
  const TFileSaveHistoryDataElem* last = c.SaveHistory().GetLastEntry();
  Lines.push_back(fmt::format("rev {}", last != nullptr ? last->Id : c.SaveHistory().GetLastId()));
  Lines.emplace_back();

  for (int d = 0; d < c.GetDevCount(); ++d) {
    Device& dev = *c.Devices().GetItem(d);
    Lines.push_back(ExportCell(dev.GetComment()));
    AddHeaderLine(Lines);
    for (int o = 0; o < dev.GetObjectCount(); ++o) AddObjectLine(Lines, *dev.GetObject(o));
  }
  const int ioKind = c.GetProductSettings().IoKind;
  if (ioKind == kIoKindQJLine || ioKind == kIoKindQJN) {
    Lines.emplace_back("QJ IO");
    AddHeaderLine(Lines);
    c.QJDevices().ForEach(
        [&](Device* dev) { dev->Objects().ForEach([&](Objekt* o) { AddObjectLine(Lines, *o); }); });
  }
  if (ioKind == kIoKindKXPIO) {
    Lines.emplace_back("KXP IO");
    AddHeaderLine(Lines);
    c.IoModuleObjects().ForEach([&](Objekt* o) { AddObjectLine(Lines, *o); });
  }
  if (c.GetFrmObjCount() > 0) {
    Lines.emplace_back("Formulas");
    AddHeaderLine(Lines);
    c.FormulaDevice().Objects().ForEach([&](Objekt* o) { AddObjectLine(Lines, *o); });
  }
}

bool TCSVSTFileFormat::SaveToFile(const std::string& FileName) {
  // Without a configuration there is no table, and no file is written.
  if (FSetupData == nullptr) return false;
  TLines lines;
  WriteLines(lines);
  SaveCSVLines(FileName, lines);
  return true;
}

}  // namespace qor
