#pragma once

// The sections of the CSV configuration file and the columns of each: caption, the versions in
// which a column is written and read, and the model field it writes and reads. The writer and
// the reader both walk these tables, so a column exists in one place only.

#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/integer_range.h"
#include "foundation/tcpip_conf.h"
#include "model/port.h"
#include "model/save_history.h"

namespace qor {

class TCSVReader;
class TCSVWriter;
class TKXSetupData;
class TProductConfSettings;
class Objekt;
class ObjektFrm;
class Device;

// ---------------------------------------------------------------------------------------------
// Sections

enum TCSVSectionId : int {
  csNone = 0,
  csGeneral = 1,
  csQJFilter = 2,
  csDIFilterButtons = 3,
  csDIFilters = 4,
  csDOFilters = 5,
  csQJDigitalFilters = 10,
  csQJAnalogFilters = 11,
  csModem = 12,
  csPort = 13,
  csPortTcpIp = 14,
  csDevice = 15,
  cs61850ReportControl = 16,
  csObject = 17,
  csNextDeviceObjects = 18,
  csFormulaObject = 19,
  csQJAdditionalInfo = 20,
  csPortMirroring = 21,
  csPortTranslation = 22,
  csTimeZones = 23,
  csQJWSockets = 24,
  csKXPIO = 25,
  csSMSData = 26,
  csSocket = 27,
  csKXPIODIDO = 28,
  csPortTransparent = 32,
  csKXP2IO = 33,
  csHistory = 34,
  csReqPort = 51,
  csTempPort = 52,
  csNotParsed = 99,
};

struct TCSVSection {
  // The section line as written; empty for sections that are only recognised.
  std::string_view Written;
  // Lower-case prefix a "#" line is matched with.
  std::string_view Match;
  int Id;
};

// In the order they are tried: top-level names first, then sub-section names.
std::span<const TCSVSection> CSVTopSections();
std::span<const TCSVSection> CSVSubSections();
// The written section line of an id ("#DI" for 28); empty when it is never written.
std::string_view CSVSectionLine(int Id);
// The top-level sections, in the order written, that the writer puts into every file of the
// version whatever the configuration holds: of a configuration file, with its save history
// (every save records itself in it); of a template, whose first section is its port section
// (csPort, csReqPort or csTempPort), every section it has. Product is the one the header names,
// null when it names none: only the sections every product's file holds.
std::vector<int> CSVSectionsAlwaysWritten(int Version, const TProductConfSettings* Product,
                                          int FirstSection);
// A template begins with its port section.
bool IsCSVTemplatePortSection(int Id);
// Whether the product a header names is one the program knows: types 8 and 9 stand for none.
bool IsKnownCSVProduct(const TProductConfSettings& Product);

// "#nextDeviceObjects " followed by the device number from 1.
inline constexpr std::string_view cCSVNextDeviceObjects = "#nextDeviceObjects ";
// Caption lines of the sections whose lines are written whole.
inline constexpr std::string_view cCSVPortsListCaption = "#ports list";
inline constexpr std::string_view cCSVPortPairsListCaption = "#port pairs list";
// With that semicolon whatever the separator.
inline constexpr std::string_view cCSVTimeZonesCaption = "#Time zone list;";
inline constexpr std::string_view cCSVHistoryMark = "SAVE";
// Object type names by type; "DI" for an unknown type.
std::string_view CSVObjectTypeName(int Type);
// "DO" 100, "AO" 101, "AI" 1, "CN" 2 (upper-cased), anything else 0.
int CSVObjectTypeFromName(std::string_view Name);

// ---------------------------------------------------------------------------------------------
// Columns

inline constexpr int cCSVNever = INT_MAX;

template <class T>
struct TCSVColumn {
  // Empty: the column has no caption.
  std::string_view Caption;
  // Written (cell and caption) from this version on; cCSVNever: never written.
  int WrittenFrom;
  // Read when the file version lies in [ReadFrom, ReadUntil].
  int ReadFrom;
  int ReadUntil;
  void (*Write)(TCSVWriter& F, T& Item);
  void (*Read)(TCSVReader& F, T& Item);
  // For files that do not have the cell (version outside the read range); may be none.
  void (*Absent)(TCSVReader& F, T& Item);
};

// Rows whose cells are gathered before they are applied to the configuration.
struct TCSVTcpIpRow {
  int PortNr = 0;
  TPortTcpIpConf Conf{};
  std::string IfName;
};
struct TCSVSmsRow {
  int PortNr = 0;
  ProtoSMSData Sms;
};
struct TCSVReportControlRow {
  int DeviceNr = 0;
  std::string RptID;
  std::string DatSet;
};

// Row kinds of the QJ filter and on-board I/O sections.
std::span<const TCSVColumn<TKXSetupData>> CSVGeneralColumns();
std::span<const TCSVColumn<TKXSetupData>> CSVModemColumns();
std::span<const TCSVColumn<TKXSetupData>> CSVQJAdditionalColumns();
std::span<const TCSVColumn<Port>> CSVPortColumns();
std::span<const TCSVColumn<TCSVTcpIpRow>> CSVPortTcpIpColumns();
std::span<const TCSVColumn<TCSVSmsRow>> CSVSmsColumns();
std::span<const TCSVColumn<Device>> CSVDeviceColumns();
std::span<const TCSVColumn<TCSVReportControlRow>> CSVReportControlColumns();
// Objects of the current device (GetRowDevice of the reader or the writer); the row number cell
// is the object's list index + 1.
std::span<const TCSVColumn<Objekt>> CSVObjectColumns();
std::span<const TCSVColumn<ObjektFrm>> CSVFormulaColumns();
// QJ filter rows: DI of the filter modules and the base I/O, DO of "#DO Filters", DO of
// "#QJ Digital Filters", AI and AO of "#QJ Analog Filters".
std::span<const TCSVColumn<Objekt>> CSVQJDIColumns();
std::span<const TCSVColumn<Objekt>> CSVQJDOColumns();
std::span<const TCSVColumn<Objekt>> CSVQJDigitalDOColumns();
std::span<const TCSVColumn<Objekt>> CSVQJAIColumns();
std::span<const TCSVColumn<Objekt>> CSVQJAOColumns();
// "#KXP IO" inputs and outputs; the number cell is the list index + 1 given by the writer.
std::span<const TCSVColumn<Objekt>> CSVKXPIODIColumns();
std::span<const TCSVColumn<Objekt>> CSVKXPIODOColumns();
// "#KXP2 IO": the number cell is the object's list index.
std::span<const TCSVColumn<Objekt>> CSVKXP2IOColumns();
std::span<const TCSVColumn<TFileSaveHistoryDataElem>> CSVHistoryColumns();

// The caption line: "#" and the captions of the columns written at Version, joined by the
// separator. With TrailingSeparator every caption is followed by one (the TCP/IP section).
template <class T>
std::string CSVCaptionLine(std::span<const TCSVColumn<T>> Columns, int Version, char Separator,
                           bool TrailingSeparator = false) {
  std::string line = "#";
  bool first = true;
  for (const auto& c : Columns) {
    if (c.WrittenFrom > Version || c.Caption.empty()) continue;
    if (!first && !TrailingSeparator) line += Separator;
    line += c.Caption;
    if (TrailingSeparator) line += Separator;
    first = false;
  }
  return line;
}

// The cells of the columns written at the version to write (see TCSVWriter::AddRow).
template <class T>
void WriteCSVCells(TCSVWriter& F, std::span<const TCSVColumn<T>> Columns, T& Item, int Version) {
  for (const auto& c : Columns) {
    if (c.WrittenFrom <= Version && c.Write) c.Write(F, Item);
  }
}

// Reads the current line's cells into the item, column by column, for a file of Version.
template <class T>
void ReadCSVCells(TCSVReader& F, std::span<const TCSVColumn<T>> Columns, T& Item, int Version) {
  for (const auto& c : Columns) {
    if (Version >= c.ReadFrom && Version <= c.ReadUntil) {
      if (c.Read) c.Read(F, Item);
    } else if (c.Absent) {
      c.Absent(F, Item);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Rows: the reader calls one of these per data line, with the line's cells current. Each reads
// the columns present in a file of the version the header gave, with the rules around them.

// The caption of the "#KXP IO" sub-sections, "#KXP2 IO" and "#History", separators substituted.
std::string CSVKXPIODICaption(char Separator);
std::string CSVKXPIODOCaption(char Separator);
std::string CSVKXP2IOCaption(char Separator);
std::string CSVHistoryCaption(char Separator);

void CSVReadGeneralRow(TCSVReader& F, TKXSetupData& Config);
void CSVReadModemRow(TCSVReader& F, TKXSetupData& Config);
void CSVReadQJAdditionalRow(TCSVReader& F, TKXSetupData& Config);
// Into a port already in the list; afterwards the up-direction flag follows the protocol.
void CSVReadPortRow(TCSVReader& F, Port& Prt);
// Rows of the configuration's lists; dropped when their index is not valid.
void CSVReadTcpIpRow(TCSVReader& F, TKXSetupData& Config);
void CSVReadSmsRow(TCSVReader& F, TKXSetupData& Config);
void CSVReadReportControlRow(TCSVReader& F, TKXSetupData& Config);
// Into a device already in the list (with its object list emptied by the caller).
void CSVReadDeviceRow(TCSVReader& F, Device& Dev);
// Into an object already appended to Dev's list.
void CSVReadObjectRow(TCSVReader& F, Device& Dev, Objekt& Obj);
void CSVReadFormulaRow(TCSVReader& F, ObjektFrm& Obj);
void CSVReadQJDIRow(TCSVReader& F, Objekt& Obj);
void CSVReadQJDORow(TCSVReader& F, Objekt& Obj);
void CSVReadQJDigitalDORow(TCSVReader& F, Objekt& Obj);
void CSVReadQJAIRow(TCSVReader& F, Objekt& Obj);
void CSVReadQJAORow(TCSVReader& F, Objekt& Obj);
void CSVReadKXPIODIRow(TCSVReader& F, Objekt& Obj);
void CSVReadKXPIODORow(TCSVReader& F, Objekt& Obj);
// Into the template (reset to its defaults first); the caller copies an input into the next
// input and an output into the next output.
void CSVReadKXP2IORow(TCSVReader& F, Objekt& Template);
// False when the row is no "SAVE" row.
bool CSVReadHistoryRow(TCSVReader& F, TFileSaveHistoryData& History);
// A line of a port-list section (mirroring, translation, transparent): the first cell, "+"
// back to ",", sets group N or is appended.
void CSVReadPortListLine(TCSVReader& F, TIntegerRangeList& List, int N);

// A port's zone as written: "localtime" as stored, a zone of the list as its item text, any
// other name as stored.
std::string CSVPortTimezoneText(const TKXSetupData& Config, const Port& Prt);
// Stores a zone cell of a port row into the port (and the configuration's zone list).
void CSVSetPortTimezone(TKXSetupData& Config, Port& Prt, std::string_view Cell);

}  // namespace qor
