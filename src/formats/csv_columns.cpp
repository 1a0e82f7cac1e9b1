/*
 * Maps the cells of the configuration's CSV file to the model, one column table per kind of row. A
 * table entry pairs a caption and version limits with a function that writes the cell and one that
 * reads it, so the order of a table is the order of the cells in the file. The CSVRead...Row
 * functions run a table over a line and then settle what one cell cannot decide alone, such as
 * defaults, port numbers and address formats. Section titles, section lists, caption lines and the
 * text forms of port time zones are kept here too.
 */
#include "formats/csv_columns.h"

#include <array>

#include <fmt/format.h>

#include "formats/csv_format.h"
#include "formats/csv_reader.h"
#include "formats/csv_writer.h"
#include "foundation/constants.h"
#include "foundation/ipv4_network.h"
#include "foundation/product_conf.h"
#include "foundation/text_utils.h"
#include "foundation/time_zone.h"
#include "foundation/validators.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/general_settings.h"
#include "model/object_fields.h"
#include "model/objekt.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// The open upper limit of a column: no last version is set for reading it. The numbers after a
// caption are the first version written, then the first and last versions read. {"COTLen", 37, 37,
// kAll, ...} therefore starts at version 37 on both sides, while {"EnableGPS", 0, 9, kAll, ...} is
// looked for in files from version 9 on.
constexpr int kAll = INT_MAX;

// ---- section tables

constexpr std::array<TCSVSection, 21> kTopSections = {{
    {"#General Configuration", "#general configuration", csGeneral},
    {"#QJ Filter Configuration", "#qj filter configuration", csQJFilter},
    {"#Modem Configuration", "#modem configuration", csModem},
    {"#Port Configuration", "#port configuration", csPort},
    {"#ReqPort Configuration", "#reqport configuration", csReqPort},
    {"#TempPort Configuration", "#tempport configuration", csTempPort},
    {"#Port TCP/IP Configuration", "#port tcp/ip configuration", csPortTcpIp},
    {"#Device Configuration", "#device configuration", csDevice},
    {"#61850 ReportControl Configuration", "#61850 reportcontrol configuration",
     cs61850ReportControl},
    {"#Object Configuration", "#object configuration", csObject},
    {"#Formula Object Configuration", "#formula object configuration", csFormulaObject},
    {"#QJ Additional Info", "#qj additional info", csQJAdditionalInfo},
    {"#Port Mirroring", "#port mirroring", csPortMirroring},
    {"#Port Direct Protocol Translation", "#port direct protocol translation", csPortTranslation},
    {"#Port Transparent", "#port transparent", csPortTransparent},
    {"#Time Zones", "#time zones", csTimeZones},
    {"", "#qjw sockets", csQJWSockets},
    {"#KXP IO", "#kxp io", csKXPIO},
    {"#SMS Data", "#sms data", csSMSData},
    {"#KXP2 IO", "#kxp2 io", csKXP2IO},
    {"#History", "#history", csHistory},
}};

// "#di" and "#do" are two lines with one id, so code that goes by the id alone cannot tell them
// apart. "#socket" has an empty text to write but still has a text to be matched by when read.
constexpr std::array<TCSVSection, 9> kSubSections = {{
    {"#DI Filter Buttons", "#di filter buttons", csDIFilterButtons},
    {"#DI Filters", "#di filters", csDIFilters},
    {"#DO Filters", "#do filters", csDOFilters},
    {"#QJ Digital Filters", "#qj digital filters", csQJDigitalFilters},
    {"#QJ Analog Filters", "#qj analog filters", csQJAnalogFilters},
    {"#nextDeviceObjects", "#nextdeviceobjects", csNextDeviceObjects},
    {"", "#socket", csSocket},
    {"#DI", "#di", csKXPIODIDO},
    {"#DO", "#do", csKXPIODIDO},
}};

// ---- cell helpers

int WV(const TCSVWriter& F) {
  return F.GetVersionToWrite();
}
int RV(const TCSVReader& F) {
  return F.GetFileVersion();
}

// The cell is read as a 16-bit word and then passed through ClampToField for the width of T. Byte
// fields of the model go through here instead of taking the word directly.
template <class T>
T ReadField(TCSVReader& F) {
  return ClampToField<T>(F.ReadWord());
}
template <class T>
T ReadField32(TCSVReader& F) {
  return ClampToField<T>(F.ReadInt());
}

// A view into the line, which every receiver copies.
std::string_view ReadComment(TCSVReader& F) {
  // A comment of exactly the limit passes unchanged. A longer one is cut and reported as a warning
  // with its line number, its full length and the limit, so the row is still read.
  const std::string_view text = F.ReadText();
  if (text.size() <= cCSVCommentLimit) return text;
  F.ReportWarning(fmt::format(cCSVCommentCutFmt, F.LineNumber(), text.size(), cCSVCommentLimit));
  return text.substr(0, cCSVCommentLimit);
}

// Null when the object is of a class without filters; callers test the result before they use it.
ObjektFilters* Filters(Objekt& Obj) {
  return dynamic_cast<ObjektFilters*>(&Obj);
}

// An index outside the table gives an empty text instead of an error, so a subtype without a name
// becomes an empty cell.
std::string_view NameAt(std::span<const std::string_view> Names, int Index) {
  return Index >= 0 && Index < static_cast<int>(Names.size()) ? Names[static_cast<size_t>(Index)]
                                                              : std::string_view();
}
// The index of the name equal to the cell; -1 when none is.
int IndexOfName(std::span<const std::string_view> Names, std::string_view Cell) {
  // The comparison is exact, including upper and lower case, and the first equal name wins.
  // Callers have to test for -1 before they use the result as an index.
  for (size_t i = 0; i < Names.size(); ++i) {
    if (Names[i] == Cell) return static_cast<int>(i);
  }
  return -1;
}

// ---- columns shared by several object rows

void WriteForbPorts(TCSVWriter& F, Objekt& O) {
  // Older target versions hold the forbidden ports as a number and newer ones as text. The reader
  // below tests the same constant against the file's version, so both sides must change together
  // or files of the versions in between are read in the wrong form.
  if (WV(F) < cCSVForbiddenPortsTextVersion) {
    F.AddIntCell(O.GetForbPortsCode());
  } else {
    F.AddTextCell(O.ForbPorts().GetCsvText());
  }
}
void ReadForbPorts(TCSVReader& F, Objekt& O) {
  if (RV(F) < cCSVForbiddenPortsTextVersion) {
    // The numeric code is interpreted by the product type of the file, not of the open
    // configuration. Type 6 is handed on as type 5, so both take the same reading of the code.
    int type = F.GetFileProductSettings().ProductType;
    if (type == 6) type = 5;
    O.SetForbPortsCodeAs(type, F.ReadWord());
  } else {
    O.SetForbPortsCsvText(F.ReadText());
  }
}
// Text in every version, unlike WriteForbPorts: the on-board I/O tables use this pair and have no
// numeric form of the cell.
void WriteRangeText(TCSVWriter& F, Objekt& O) {
  F.AddTextCell(O.ForbPorts().GetCsvText());
}
void ReadRangeText(TCSVReader& F, Objekt& O) {
  O.SetForbPortsCsvText(F.ReadText());
}

// Deadbands, limits and critical values are written and read in the unit the field shows,
// through the model's scaled accessors.
template <TKXObjectFields Field>
void WriteNumber(TCSVWriter& F, Objekt& O) {
  // The accessor is looked up while compiling, so a field that ObjectField cannot resolve as a
  // constant stops the build. Each instance is a plain function that can stand in a column table.
  constexpr auto get = ObjectField(Field).Get;
  F.AddFloatCell(get(O));
}
template <TKXObjectFields Field, TScaleRounding Rounding>
void ReadNumber(TCSVReader& F, Objekt& O) {
  // The rounding is a template argument because a column entry has no place for it: the function
  // that a table names already carries its rule. Changing the rule for one field means changing
  // its alias below, and that reaches all the tables that use the alias.
  constexpr auto set = ObjectField(Field).Set;
  set(O, F.ReadFloat(), Rounding);
}
// The deadbands round to the nearest unit; the critical values drop the fraction.
constexpr auto WriteDB1 = WriteNumber<kx_ofDB1Fs>;
constexpr auto ReadDB1 = ReadNumber<kx_ofDB1Fs, TScaleRounding::Nearest>;
constexpr auto WriteDB2 = WriteNumber<kx_ofDB2Fs>;
constexpr auto ReadDB2 = ReadNumber<kx_ofDB2Fs, TScaleRounding::Nearest>;
constexpr auto WriteCritMin = WriteNumber<kx_ofCritMinFsOnEvNr>;
constexpr auto ReadCritMin = ReadNumber<kx_ofCritMinFsOnEvNr, TScaleRounding::Truncate>;
constexpr auto WriteCritMax = WriteNumber<kx_ofCritMaxFsOffEvNr>;
constexpr auto ReadCritMax = ReadNumber<kx_ofCritMaxFsOffEvNr, TScaleRounding::Truncate>;
constexpr auto WriteRawMax = WriteNumber<kx_ofRawMax>;
constexpr auto ReadRawMax = ReadNumber<kx_ofRawMax, TScaleRounding::Nearest>;
constexpr auto WriteRawMin = WriteNumber<kx_ofRawMin>;
constexpr auto ReadRawMin = ReadNumber<kx_ofRawMin, TScaleRounding::Nearest>;
constexpr auto WriteScaleMax = WriteNumber<kx_ofScaleMax>;
constexpr auto ReadScaleMax = ReadNumber<kx_ofScaleMax, TScaleRounding::Nearest>;
constexpr auto WriteScaleMin = WriteNumber<kx_ofScaleMin>;
constexpr auto ReadScaleMin = ReadNumber<kx_ofScaleMin, TScaleRounding::Nearest>;

void WriteAddrUp(TCSVWriter& F, Objekt& O) {
  F.AddIntCell(O.GetAddressUp());
}
void ReadAddrUp(TCSVReader& F, Objekt& O) {
  // The address is read as a signed number so that a negative one can be recognised. For a cell of
  // -5 the error names the line and the value, the object gets address 0 and the rest of the row
  // is still read.
  int32_t address = F.ReadInt();
  if (address < 0) {
    // The field takes 0 to 16777215, as the grid does: a negative address is none of them.
    F.ReportError(TReadErrorKind::OutOfRange,
                  fmt::format(cCSVNegativeAddressUpFmt, F.LineNumber(), address));
    address = 0;
  }
  O.SetAddressUp(address);
}
void WriteComment(TCSVWriter& F, Objekt& O) {
  F.AddTextCell(O.GetComment());
}
void ReadCommentCell(TCSVReader& F, Objekt& O) {
  O.SetComment(ReadComment(F));
}
void WriteInvert(TCSVWriter& F, Objekt& O) {
  F.AddIntCell(O.GetInvert());
}
// Stores the word as it comes. The QJ rows use ReadInvertQJ instead, and the object table has its
// own reader that also reports a value above 1.
void ReadInvert(TCSVReader& F, Objekt& O) {
  O.SetInvert(F.ReadWord());
}
// QJ rows: a value above 1 is stored as 0.
void ReadInvertQJ(TCSVReader& F, Objekt& O) {
  // The replacement is silent: 0 and 1 are kept, and 2 becomes 0 without a warning or an error.
  uint16_t v = F.ReadWord();
  O.SetInvert(v > 1 ? 0 : v);
}
void WriteForbidCalling(TCSVWriter& F, Objekt& O) {
  F.AddIntCell(O.GetForbidCalling());
}
void ReadForbidCalling(TCSVReader& F, Objekt& O) {
  O.SetForbidCalling(F.ReadWord());
}
// The input or output number of the I/O rows is kept in the object's down address, the same value
// the object table writes under "ObjAddrDwn". There is no separate field for it.
void WriteDIDONo(TCSVWriter& F, Objekt& O) {
  F.AddIntCell(O.GetObjAddrDown());
}
void ReadDIDONo(TCSVReader& F, Objekt& O) {
  O.SetObjAddrDown(F.ReadInt());
}
void WriteSubTypeUpText(TCSVWriter& F, Objekt& O) {
  F.AddTextCell(O.GetSubTypeUpText());
}
void ReadSubTypeUpText(TCSVReader& F, Objekt& O) {
  O.SetSubTypeUpText(F.ReadText());
}
void WriteSubTypeDownText(TCSVWriter& F, Objekt& O) {
  F.AddTextCell(O.GetSubTypeDownText());
}
void ReadSubTypeDownText(TCSVReader& F, Objekt& O) {
  O.SetSubTypeDownText(F.ReadText());
}
// Takes the cell and drops it. Cells are read one after another without a name, so a column that
// is of no use must still be consumed or the following columns would each get their neighbour's
// value.
void SkipString(TCSVReader& F, Objekt&) {
  (void)F.ReadText();
}
// Fills a column that has no meaning for the row, so the cells after it stay under their captions.
void WriteZero(TCSVWriter& F, Objekt&) {
  F.AddIntCell(0);
}
void WriteNoYesInvert(TCSVWriter& F, Objekt& O) {
  F.AddTextCell(O.GetInvert() ? "Yes" : "No");
}
void ReadNoYesInvert(TCSVReader& F, Objekt& O) {
  // "Yes" and "1" set the flag, and other texts clear it, an empty cell included. The comparison
  // is exact: "yes" in small letters counts as no.
  std::string s = F.ReadString();
  O.SetInvert(s == "Yes" || s == "1" ? 1 : 0);
}

// A QJ filter object's value of a filter field; other objects write 0 and keep what they read
// from nothing.
template <TKXObjectFields Field>
void WriteFilter(TCSVWriter& F, Objekt& O) {
  // HoldsField is asked before the value is fetched, because the same table also serves objects
  // that lack the filter field. Their 0 keeps the number of cells in the row constant. The cast to
  // a whole number drops a fraction if the accessor returns one.
  const TObjectField& field = ObjectField(Field);
  F.AddIntCell(HoldsField(O, field) ? static_cast<int64_t>(field.Get(O)) : 0);
}
template <TKXObjectFields Field>
void ReadFilter(TCSVReader& F, Objekt& O) {
  // The cell is read before the object is asked whether it has the field. Reading it inside the
  // condition would leave the cell in the line for an object without the field and shift the
  // columns after it.
  const uint16_t v = F.ReadWord();
  const TObjectField& field = ObjectField(Field);
  if (HoldsField(O, field)) field.Set(O, v, TScaleRounding::Nearest);
}

// ---- general settings

TGeneralConf& Gen(TKXSetupData& C) {
  return C.GetGeneralConf();
}

// How many mirror masks the row holds, by the caption line read before it.
int MirrorMaskCells(const TCSVReader& F) {
  // The caption is searched in small letters, and the highest mask is looked for first because a
  // caption with the third mask also holds the second. The answer is 3, 2 or 0, and ReadMirrMask
  // uses it to decide how many cells to take.
  std::string caption = LowerCase(F.GetCaptionLine());
  if (caption.find("portmirrmask3") != std::string::npos) return 3;
  if (caption.find("portmirrmask2") != std::string::npos) return 2;
  return 0;
}
template <int Group>
void WriteMirrMask(TCSVWriter& F, TKXSetupData& C) {
  F.AddIntCell(Gen(C).GetPortMirrMask(Group));
}
template <int Group>
void ReadMirrMask(TCSVReader& F, TKXSetupData& C) {
  // A mask the caption does not list is set to 0 without taking a cell. With a caption that ends
  // at PortMirrMask2, groups 0 and 1 are read, group 2 becomes 0, and the next cell is still there
  // for AnalogGroup1. Reading a cell regardless would move the rest of the row by one.
  uint32_t v = Group < MirrorMaskCells(F) ? static_cast<uint32_t>(F.ReadInt()) : 0;
  Gen(C).SetPortMirrMask(Group, v);
}

void ReadInterfaceAddress(TCSVReader& F, TKXSetupData& C) {
  // For product type 0 the text has to be a valid IPv4 address; for the other types it is enough
  // that the cell is not empty. A refused address is replaced by the default one and the interface
  // is then marked as not configured, so the default is not taken for an address the file named.
  std::string a = F.ReadIPAddress();
  bool valid = F.GetFileProductSettings().ProductType == 0 ? IsValidIPv4(a) : !a.empty();
  Gen(C).IpAddress = valid ? a : "192.168.0.1";
  // The address a file names is the device's own; 0.0.0.0 is how "Not Used" is written.
  Gen(C).SetIpConfigured(valid && TryStrToIPv4(a) != 0);
}
void ReadGatewayAddress(TCSVReader& F, TKXSetupData& C) {
  // Only an empty cell is replaced by the default; there is no check of the form here, unlike the
  // interface address above.
  std::string a = F.ReadIPAddress();
  Gen(C).SetGatewayAddress(a.empty() ? "192.168.0.1" : a);
}
void ReadDeviceTimeZone(TCSVReader& F, TKXSetupData& C) {
  // The column starts at version 23, so versions 23 to 26 come through the first branch: the cell
  // is a bare rule whose commas were written as "#". "EET-2EEST#M3.5.0/3#M10.5.0/4" becomes
  // "EET-2EEST,M3.5.0/3,M10.5.0/4". From version 27 on the cell is a whole list item and is handed
  // over unchanged, since SetLocalItem takes it in that form.
  std::string s = F.ReadString();
  if (RV(F) <= 26) {
    C.GetTimeZones().SetLocalRule(ReplaceAll(s, "#", ","));
  } else {
    C.GetTimeZones().SetLocalItem(s);
  }
}

// Expands to the last three members of a column entry: the writer, the reader and no action for an
// absent cell. It suits plain public fields of the general settings; a value behind a getter and
// setter needs its own pair of functions. The field's type should match the macro's width, as the
// reader clamps to that width and not to the field.
#define GEN_U8(Field)                                                 \
  [](TCSVWriter& F, TKXSetupData& C) { F.AddIntCell(Gen(C).Field); }, \
      [](TCSVReader& F, TKXSetupData& C) { Gen(C).Field = ReadField<uint8_t>(F); }, nullptr
#define GEN_U16(Field)                                                \
  [](TCSVWriter& F, TKXSetupData& C) { F.AddIntCell(Gen(C).Field); }, \
      [](TCSVReader& F, TKXSetupData& C) { Gen(C).Field = ReadField<uint16_t>(F); }, nullptr

// The order here is the order of the cells in the row, so a new column belongs where the file has
// it and needs its first version. The three mirror masks are listed for all versions because their
// readers judge by the caption line whether a cell exists. disableKxXmlGeneration keeps just the
// lowest bit of its cell: 3 is stored as 1 and 2 as 0.
const TCSVColumn<TKXSetupData> kGeneralColumns[] = {
    {"SetupVer", 0, 0, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddIntCell(Gen(C).GetSetupVer()); },
     [](TCSVReader& F, TKXSetupData& C) { Gen(C).SetSetupVer(F.ReadWord()); }, nullptr},
    {"Interface IpAddress", 0, 0, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddTextCell(Gen(C).IpAddress); }, ReadInterfaceAddress,
     nullptr},
    {"NetMaskBitCount", 0, 0, kAll, GEN_U8(NetMaskBitCount)},
    {"GW IpAddress", 0, 8, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddTextCell(Gen(C).GetGatewayAddress()); },
     ReadGatewayAddress, nullptr},
    {"EthernetPort", 0, 0, kAll, GEN_U16(EthernetPort)},
    {"DevInitTimeout", 0, 0, kAll, GEN_U16(DevInitTimeout)},
    {"DaySavNotInUse", 0, 0, kAll, GEN_U8(DaySavNotInUse)},
    {"EnableGPS", 0, 9, kAll, GEN_U8(EnableGPS)},
    {"GPSPort", 0, 10, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddIntCell(Gen(C).GetGPSPort()); },
     [](TCSVReader& F, TKXSetupData& C) { Gen(C).SetGPSPort(ReadField<uint8_t>(F)); }, nullptr},
    {"TimeZoneCorr", 0, 0, kAll, GEN_U8(TimeZoneCorr)},
    {"DeviceTimeZone", 0, 23, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddTextCell(C.GetTimeZones().GetLocalItem()); },
     ReadDeviceTimeZone, nullptr},
    {"PortMirrMask1", 0, 0, kAll, WriteMirrMask<0>, ReadMirrMask<0>, nullptr},
    {"PortMirrMask2", 0, 0, kAll, WriteMirrMask<1>, ReadMirrMask<1>, nullptr},
    {"PortMirrMask3", 0, 0, kAll, WriteMirrMask<2>, ReadMirrMask<2>, nullptr},
    {"AnalogGroup1", 0, 3, kAll, GEN_U16(AnalogGroup1)},
    {"AnalogGroup2", 0, 3, kAll, GEN_U16(AnalogGroup2)},
    {"AnalogGroup3", 0, 3, kAll, GEN_U16(AnalogGroup3)},
    {"disableKxXmlGeneration", 0, 19, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddIntCell(Gen(C).DisableKxXmlGeneration); },
     [](TCSVReader& F, TKXSetupData& C) { Gen(C).DisableKxXmlGeneration = F.ReadWord() & 1; },
     nullptr},
};

#undef GEN_U8
#undef GEN_U16

// ---- modem settings

TModemSettingsData& Modem(TKXSetupData& C) {
  return C.ModemSettings();
}

// One name gives the caption, the getter and the setter: MODEM_NUMBER(InNr1) makes the caption
// "InNr1" and calls GetInNr1 and SetInNr1. Renaming a method therefore also changes the caption
// written to the file. The numbers pass as text, not as integers.
#define MODEM_NUMBER(Name)                                                                        \
  {                                                                                               \
#Name, 0, 0, kAll, [](TCSVWriter& F, TKXSetupData& C) { F.AddTextCell(Modem(C).Get##Name()); }, \
   [](TCSVReader& F, TKXSetupData& C) { Modem(C).Set##Name(F.ReadText()); }, nullptr \
  }

// EnNrChk stands between the first and second number to call because the row has it there;
// grouping the numbers together would swap cells. The check is switched on by a 1 alone, so a cell
// of 2 reads as off.
const TCSVColumn<TKXSetupData> kModemColumns[] = {
    {"DCDTimeOut", 0, 0, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddIntCell(Modem(C).GetDCDTimeOut()); },
     [](TCSVReader& F, TKXSetupData& C) { Modem(C).SetDCDTimeOut(ReadField<uint8_t>(F)); },
     nullptr},
    {"MaxConnDur", 0, 0, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddIntCell(Modem(C).GetMaxConnDur()); },
     [](TCSVReader& F, TKXSetupData& C) { Modem(C).SetMaxConnDur(F.ReadWord()); }, nullptr},
    MODEM_NUMBER(NrToCall1),
    {"EnNrChk", 0, 0, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddIntCell(Modem(C).GetEnNrChk() ? 1 : 0); },
     [](TCSVReader& F, TKXSetupData& C) { Modem(C).SetEnNrChk(F.ReadWord() == 1); }, nullptr},
    MODEM_NUMBER(NrToCall2),
    MODEM_NUMBER(NrToCall3),
    MODEM_NUMBER(InNr1),
    MODEM_NUMBER(InNr2),
    MODEM_NUMBER(InNr3),
    {"minCallLen", 0, 0, kAll,
     [](TCSVWriter& F, TKXSetupData& C) { F.AddIntCell(Modem(C).GetMinCallLen()); },
     [](TCSVReader& F, TKXSetupData& C) { Modem(C).SetMinCallLen(ReadField<uint8_t>(F)); },
     nullptr},
};

#undef MODEM_NUMBER

// ---- QJ additional info: flags 0..3 in the reserved bytes 0..3, their complements in 4..7

template <int N>
void WriteQJFlag(TCSVWriter& F, TKXSetupData& C) {
  // A nonzero byte is written as 1. The complement in byte N + 4 is not written, since the reader
  // rebuilds it from the flag.
  F.AddIntCell(C.ReservedBytes[N] != 0 ? 1 : 0);
}
template <int N>
void ReadQJFlag(TCSVReader& F, TKXSetupData& C) {
  // The first flag clears the whole block, so its column must come before the others: read later,
  // it would wipe flags already stored. After that each flag fills two bytes. For N = 1 a cell of
  // 1 gives byte 1 = 1 and byte 5 = 0, and a cell of 0 gives byte 1 = 0 and byte 5 = 1.
  if (N == 0) C.ReservedBytes.fill(0);
  bool on = F.ReadWord() == 1;
  C.ReservedBytes[N] = on ? 1 : 0;
  C.ReservedBytes[N + 4] = on ? 0 : 1;
}
void ReadButtonPanel(TCSVReader& F, TKXSetupData& C) {
  // The flag is stored first and then tested in its byte. A panel that is present fixes the module
  // count at 3; without one the count stays as it was.
  ReadQJFlag<3>(F, C);
  if (C.ReservedBytes[3] != 0) Gen(C).QJModuleCount = 3;
}
void ButtonPanelAbsent(TCSVReader&, TKXSetupData& C) {
  // Stands in for the cell in files from before version 13: the panel counts as present. The bytes
  // are the ones ReadQJFlag<3> would set for a cell of 1, flag in byte 3 and complement in byte 7,
  // and the module count follows as in ReadButtonPanel. The three places have to agree.
  C.ReservedBytes[3] = 1;
  C.ReservedBytes[7] = 0;
  Gen(C).QJModuleCount = 3;
}

// LEDPanel1Indicator has to stay first because its reader clears the reserved bytes that the other
// three fill.
const TCSVColumn<TKXSetupData> kQJAdditionalColumns[] = {
    {"LEDPanel1Indicator", 0, 0, kAll, WriteQJFlag<0>, ReadQJFlag<0>, nullptr},
    {"LEDPanel2Indicator", 0, 0, kAll, WriteQJFlag<1>, ReadQJFlag<1>, nullptr},
    {"LEDPanel3Indicator", 0, 0, kAll, WriteQJFlag<2>, ReadQJFlag<2>, nullptr},
    {"ButtonPanel", 0, 13, kAll, WriteQJFlag<3>, ReadButtonPanel, ButtonPanelAbsent},
};

// ---- ports

#define PORT_U8(Field)                                   \
  [](TCSVWriter& F, Port& P) { F.AddIntCell(P.Field); }, \
      [](TCSVReader& F, Port& P) { P.Field = ReadField<uint8_t>(F); }, nullptr
// Like PORT_U8 but for fields of 16 bits. The choice of macro sets the limit a cell is clamped to,
// so a wider field under PORT_U8 would lose its larger values on reading.
#define PORT_U16(Field)                                  \
  [](TCSVWriter& F, Port& P) { F.AddIntCell(P.Field); }, \
      [](TCSVReader& F, Port& P) { P.Field = ReadField<uint16_t>(F); }, nullptr
// For 32-bit fields. The number is stored as read, with no clamping step.
#define PORT_I32(Field)                                  \
  [](TCSVWriter& F, Port& P) { F.AddIntCell(P.Field); }, \
      [](TCSVReader& F, Port& P) { P.Field = F.ReadInt(); }, nullptr

// The version 15 entry has no writer and exists so that its cell is taken before the comment;
// without it a version 15 file would give that number as the port's comment. The time zone column
// dereferences the setup data of the reader or writer, which must be set before a port row is
// handled. The direction of the port is no cell: CSVReadPortRow derives it from the protocol.
const TCSVColumn<Port> kPortColumns[] = {
    {"Prot", 0, 0, kAll, [](TCSVWriter& F, Port& P) { F.AddIntCell(P.GetProtocol()); },
     [](TCSVReader& F, Port& P) { P.SetProtocol(ReadField<uint8_t>(F)); }, nullptr},
    {"PortLinkAddr", 0, 0, kAll, PORT_U16(PortLinkAddress)},
    {"PortLinkAddrLen", 0, 32, kAll, PORT_U8(PortLinkAddressLength)},
    {"IECportASDUaddr", 0, 0, kAll, PORT_U16(IECPortASDUAddress)},
    {"IECobjADDRlen", 0, 0, kAll, PORT_U8(IECObjectLength)},
    {"ASDUaddrLen", 0, 0, kAll, PORT_U8(LengthOfASDUAddress)},
    {"COTLen", 37, 37, kAll,
     [](TCSVWriter& F, Port& P) { F.AddIntCell(P.GetCauseOfTransmissionLength()); },
     [](TCSVReader& F, Port& P) { P.SetCauseOfTransmissionLength(ReadField<uint8_t>(F)); },
     nullptr},
    {"PollDel", 0, 0, kAll, PORT_U16(PollingAnsweringDelay)},
    {"Baud", 0, 0, kAll, PORT_U8(BaudRate)},
    {"Parity", 0, 0, kAll, PORT_U8(Parity)},
    {"StopB", 0, 0, kAll, PORT_U8(StopBit)},
    {"ConnType", 0, 0, kAll, [](TCSVWriter& F, Port& P) { F.AddIntCell(P.GetCommunicationMode()); },
     [](TCSVReader& F, Port& P) { P.SetCommunicationMode(ReadField<uint8_t>(F)); }, nullptr},
    {"Route", 0, 0, kAll, PORT_U8(AllowRouting)},
    {"DataB", 0, 0, kAll, PORT_U8(DataBits)},
    {"upProtSubVer", 0, 0, kAll,
     [](TCSVWriter& F, Port& P) { F.AddIntCell(P.GetUpProtocolSubVersion()); },
     [](TCSVReader& F, Port& P) { P.SetUpProtocolSubVersion(F.ReadWord()); }, nullptr},
    {"queryTO", 0, 0, kAll, PORT_U16(QueryTimeout)},
    {"TOcnt", 0, 0, kAll, PORT_U8(FailedQueryCountfordisablingcontr)},
    {"disTO", 0, 0, kAll, PORT_U8(QueryIntervalforRetryBalmode)},
    {"supEch", 0, 0, kAll, PORT_U8(SupressEcho)},
    {"resetEventHours (KXF)", 0, 7, kAll, PORT_U8(ReplaceEventhrs)},
    {"Time Type Up (KXF)", 0, 12, kAll,
     [](TCSVWriter& F, Port& P) { F.AddIntCell(P.GetTimeSettings()); },
     [](TCSVReader& F, Port& P) { P.SetTimeSettings(ReadField<uint8_t>(F)); }, nullptr},
    {"Control TakeOver DO obj.addr (KXF)", 0, 14, kAll, PORT_I32(ControlTakeOverDOobjAddr)},
    {"Control TakeOver DI obj.addr (KXF)", 0, 14, kAll, PORT_I32(ControlTakeOverDIobjAddr)},
    {"use Device ID", 0, 19, kAll, PORT_U8(UseDeviceId)},
    {"Device ID for TDC", 0, 19, kAll, PORT_I32(DeviceId)},
    {"Timezone", 0, 23, kAll,
     [](TCSVWriter& F, Port& P) { F.AddTextCell(CSVPortTimezoneText(*F.GetSetupData(), P)); },
     [](TCSVReader& F, Port& P) { CSVSetPortTimezone(*F.GetSetupData(), P, F.ReadText()); },
     nullptr},
    {"TimeSync", 0, 28, kAll,
     [](TCSVWriter& F, Port& P) { F.AddTextCell(P.GetAllowTimeSync() ? "Yes" : "No"); },
     [](TCSVReader& F, Port& P) { P.SetAllowTimeSync(F.ReadBoolean() ? 1 : 0); }, nullptr},
    // Only files of version 15 have this cell.
    {"", cCSVNever, 15, 15, nullptr,
     [](TCSVReader& F, Port& P) { P.LegacyValue = ClampToField<int16_t>(F.ReadInt()); }, nullptr},
    {"comment", 0, 0, kAll, [](TCSVWriter& F, Port& P) { F.AddTextCell(P.GetComment()); },
     [](TCSVReader& F, Port& P) { P.SetComment(ReadComment(F)); }, nullptr},
};

#undef PORT_U8
#undef PORT_U16
#undef PORT_I32

// ---- port TCP/IP

const TCSVColumn<TCSVTcpIpRow> kTcpIpColumns[] = {
    {"PortNr", 0, 0, kAll, [](TCSVWriter& F, TCSVTcpIpRow& R) { F.AddIntCell(R.PortNr); },
     [](TCSVReader& F, TCSVTcpIpRow& R) {
       // The number is kept twice. R.PortNr holds it in full for the range test in
       // CSVReadTcpIpRow, while the address block gets its low 8 bits. A cell of 260 is 4 in the
       // block, but the row is still judged by 260 and is not given to port 4 by mistake.
       R.PortNr = F.ReadWord();
       TcpIpConfSetPortNr(R.Conf, static_cast<uint8_t>(R.PortNr));
     },
     nullptr},
    {"Mask", 0, 0, kAll,
     [](TCSVWriter& F, TCSVTcpIpRow& R) { F.AddIntCell(TcpIpConfGetMaskBits(R.Conf)); },
     [](TCSVReader& F, TCSVTcpIpRow& R) { TcpIpConfSetMaskBits(R.Conf, ReadField<uint8_t>(F)); },
     nullptr},
    {"IP address", 0, 0, kAll,
     [](TCSVWriter& F, TCSVTcpIpRow& R) { F.AddTextCell(TcpIpConfGetIP(R.Conf)); },
     [](TCSVReader& F, TCSVTcpIpRow& R) { TcpIpConfSetIP(R.Conf, F.ReadText()); }, nullptr},
    {"GW address", 0, 0, kAll,
     [](TCSVWriter& F, TCSVTcpIpRow& R) { F.AddTextCell(TcpIpConfGetGateway(R.Conf)); },
     [](TCSVReader& F, TCSVTcpIpRow& R) { TcpIpConfSetGateway(R.Conf, F.ReadText()); }, nullptr},
    {"Port", 0, 0, kAll,
     [](TCSVWriter& F, TCSVTcpIpRow& R) { F.AddIntCell(TcpIpConfGetPort(R.Conf)); },
     [](TCSVReader& F, TCSVTcpIpRow& R) { TcpIpConfSetPort(R.Conf, F.ReadWord()); }, nullptr},
    {"ifname", 38, 38, kAll, [](TCSVWriter& F, TCSVTcpIpRow& R) { F.AddTextCell(R.IfName); },
     [](TCSVReader& F, TCSVTcpIpRow& R) { R.IfName = F.ReadText(); }, nullptr},
};

// ---- SMS

const TCSVColumn<TCSVSmsRow> kSmsColumns[] = {
    {"port", 0, 0, kAll, [](TCSVWriter& F, TCSVSmsRow& R) { F.AddIntCell(R.PortNr); },
     [](TCSVReader& F, TCSVSmsRow& R) { R.PortNr = F.ReadWord(); }, nullptr},
    {"PhoneNumber", 0, 0, kAll,
     [](TCSVWriter& F, TCSVSmsRow& R) { F.AddTextCell(R.Sms.PhoneNumber); },
     [](TCSVReader& F, TCSVSmsRow& R) { R.Sms.PhoneNumber = F.ReadText(); }, nullptr},
    {"MaxSMSCount", 0, 0, kAll,
     [](TCSVWriter& F, TCSVSmsRow& R) { F.AddIntCell(R.Sms.MaxSMSCount); },
     [](TCSVReader& F, TCSVSmsRow& R) { R.Sms.MaxSMSCount = F.ReadWord(); }, nullptr},
    {"AllowReboot", 0, 0, kAll,
     [](TCSVWriter& F, TCSVSmsRow& R) { F.AddIntCell(R.Sms.AllowReboot ? 1 : 0); },
     [](TCSVReader& F, TCSVSmsRow& R) { R.Sms.AllowReboot = F.ReadBoolean() ? 1 : 0; }, nullptr},
    {"AllowCommands", 0, 0, kAll,
     [](TCSVWriter& F, TCSVSmsRow& R) { F.AddIntCell(R.Sms.AllowCommands ? 1 : 0); },
     [](TCSVReader& F, TCSVSmsRow& R) { R.Sms.AllowCommands = F.ReadBoolean() ? 1 : 0; }, nullptr},
};

// ---- devices

// Devices on the EN 62056-21 meter protocol keep their link and ASDU addresses as text.
bool HasTextAddresses(Device& D) {
  // Decides the form of both address cells of a device row. The protocol has to be settled before
  // this is asked, which is why the reader postpones the addresses to the end of the row.
  return D.GetProtocol() == prEn62056Down;
}

// The device counterpart of GEN_U8 and PORT_U8, for byte fields that are public members of the
// device.
#define DEV_U8(Field)                                      \
  [](TCSVWriter& F, Device& D) { F.AddIntCell(D.Field); }, \
      [](TCSVReader& F, Device& D) { D.Field = ReadField<uint8_t>(F); }, nullptr

// The two address readers do not touch the device: they leave their texts in the reader's pending
// row, because whether an address is text or a number depends on the device's protocol.
// CSVReadDeviceRow stores them once the row is complete. The sync interval has an action for files
// that lack its cell, which sets it to 0 so that the defaults chosen after the row apply.
const TCSVColumn<Device> kDeviceColumns[] = {
    {"LoDevLINKAddr", 0, 0, kAll,
     [](TCSVWriter& F, Device& D) {
       // Text addresses need both the meter protocol and a target version of at least 36. For an
       // older target the same device is written with its numeric address, the form that
       // CSVReadDeviceRow expects for such files.
       if (HasTextAddresses(D) && WV(F) >= 36) {
         F.AddTextCell(D.GetLinkaddrText());
       } else {
         F.AddIntCell(D.GetLinkaddr());
       }
     },
     [](TCSVReader& F, Device&) { F.PendingRow().LinkAddr = F.ReadText(); }, nullptr},
    {"LINKAddrLen", 44, 44, kAll, DEV_U8(Linkaddrlen)},
    {"devInUse", 0, 0, kAll, [](TCSVWriter& F, Device& D) { F.AddIntCell(D.GetInUse() ? 1 : 0); },
     [](TCSVReader& F, Device& D) { D.SetInUse(F.ReadWord() != 0); }, nullptr},
    {"loDevASDUaddr", 0, 0, kAll,
     [](TCSVWriter& F, Device& D) {
       // The same rule as for the link address. The two conditions must stay alike, because the
       // reader decides once for both cells.
       if (HasTextAddresses(D) && WV(F) >= 36) {
         F.AddTextCell(D.GetASDUaddrText());
       } else {
         F.AddIntCell(D.GetASDUaddr());
       }
     },
     [](TCSVReader& F, Device&) { F.PendingRow().ASDUAddr = F.ReadText(); }, nullptr},
    {"ASDUaddrLen", 0, 0, kAll, DEV_U8(ASDUaddrlen)},
    {"loDevObjAddrLen", 0, 0, kAll, [](TCSVWriter& F, Device& D) { F.AddIntCell(D.Objectaddrlen); },
     [](TCSVReader& F, Device& D) {
       // An address length of 0 is taken as 2, so a device does not come out of the read with a
       // length of zero.
       uint8_t v = ReadField<uint8_t>(F);
       D.Objectaddrlen = v == 0 ? 2 : v;
     },
     nullptr},
    {"COTLen", 37, 37, kAll,
     [](TCSVWriter& F, Device& D) { F.AddIntCell(D.GetCauseOfTransmissionLength()); },
     [](TCSVReader& F, Device& D) { D.SetCauseOfTransmissionLength(ReadField<uint8_t>(F)); },
     nullptr},
    {"PortNr", 0, 0, kAll, [](TCSVWriter& F, Device& D) { F.AddIntCell(D.PortIndex); },
     [](TCSVReader& F, Device& D) { D.PortIndex = F.ReadWord(); }, nullptr},
    {"Prot", 0, 0, kAll,
     [](TCSVWriter& F, Device& D) { F.AddIntCell(D.GetProtocolSubVersionFlags()); },
     [](TCSVReader& F, Device& D) { D.SetProtocolSubVersionFlags(F.ReadWord()); }, nullptr},
    {"Prot2", 39, 39, kAll, [](TCSVWriter& F, Device& D) { F.AddIntCell(D.SubVersion.Transport); },
     [](TCSVReader& F, Device& D) { D.SubVersion.Transport = ReadField<uint8_t>(F); }, nullptr},
    {"comment", 0, 0, kAll, [](TCSVWriter& F, Device& D) { F.AddTextCell(D.GetComment()); },
     [](TCSVReader& F, Device& D) { D.SetComment(ReadComment(F)); }, nullptr},
    {"timeSync", 0, 0, kAll,
     [](TCSVWriter& F, Device& D) { F.AddIntCell(D.GetMinuteTimeSync() ? 1 : 0); },
     [](TCSVReader& F, Device& D) { D.SetMinuteTimeSync(F.ReadWord() != 0); }, nullptr},
    {"timeSyncForward", 0, 0, kAll,
     [](TCSVWriter& F, Device& D) { F.AddIntCell(D.GetTimeSyncForward() ? 1 : 0); },
     [](TCSVReader& F, Device& D) { D.SetTimeSyncForward(F.ReadWord() != 0); }, nullptr},
    {"timeSyncInterval", 0, 31, kAll,
     [](TCSVWriter& F, Device& D) { F.AddIntCell(D.GetTimeSyncInterval()); },
     [](TCSVReader& F, Device& D) {
       // The interval is cleared before the cell is applied. A 0 left here is not final:
       // CSVReadDeviceRow may replace it with a default that depends on the sync flags.
       D.SetTimeSyncInterval(0);
       D.SetTimeSyncInterval(F.ReadWord());
     },
     [](TCSVReader&, Device& D) { D.SetTimeSyncInterval(0); }},
    {"GI Forwarding", 0, 19, kAll, DEV_U8(ForwardGI)},
    {"resetEventHours (KXD)", 0, 0, kAll, DEV_U8(ReplaceEventhrs)},
    {"TakeoverValid", 0, 5, kAll, DEV_U8(Takeover)},
    {"SignalBlockingAddr", 0, 5, kAll,
     [](TCSVWriter& F, Device& D) { F.AddIntCell(D.SignalBlocking); },
     [](TCSVReader& F, Device& D) { D.SignalBlocking = F.ReadInt(); }, nullptr},
    {"ASDUtransfer", 43, 43, kAll, [](TCSVWriter& F, Device& D) { F.AddIntCell(D.ASDUtransfer); },
     [](TCSVReader& F, Device& D) { D.ASDUtransfer = F.ReadIntDef(-1); }, nullptr},
    {"XML", 0, 11, kAll,
     [](TCSVWriter& F, Device& D) {
       // A device without a description (no file, no IED) has an empty cell.
       const T61850Filter& filter = D.Filter();
       // Both names have to be empty for an empty cell; with either one present the filter is
       // written, in the short or the full form as the writer is set.
       if (filter.FileName.empty() && filter.IEDName.empty()) {
         F.AddTextCell("");
       } else {
         F.AddTextCell(F.IsShortFilterText() ? filter.ToShortText() : filter.ToText());
       }
     },
     [](TCSVReader& F, Device& D) {
       // Only the text is taken here; the descriptions are linked after the whole read.
       const_cast<T61850Filter&>(D.Filter()).FromText(F.ReadText());
     },
     nullptr},
};

#undef DEV_U8

// ---- report control blocks

const TCSVColumn<TCSVReportControlRow> kReportControlColumns[] = {
    {"DeviceNr", 0, 0, kAll,
     [](TCSVWriter& F, TCSVReportControlRow& R) { F.AddIntCell(R.DeviceNr); },
     [](TCSVReader& F, TCSVReportControlRow& R) { R.DeviceNr = F.ReadWord(); }, nullptr},
    {"rptID", 0, 0, kAll, [](TCSVWriter& F, TCSVReportControlRow& R) { F.AddTextCell(R.RptID); },
     [](TCSVReader& F, TCSVReportControlRow& R) { R.RptID = F.ReadText(); }, nullptr},
    {"datSet", 0, 0, kAll, [](TCSVWriter& F, TCSVReportControlRow& R) { F.AddTextCell(R.DatSet); },
     [](TCSVReader& F, TCSVReportControlRow& R) { R.DatSet = F.ReadText(); }, nullptr},
};

// ---- objects

bool IsIEC103Device(Device* D) {
  // The protocol alone is not enough, as it has several variants: variant 2 has to be set as well.
  // A null device gives false, so callers can pass the row device unchecked.
  return D != nullptr && D->GetProtocol() == prIec60870Down && D->SubVersion.GetIecVariant() == 2;
}

// Takes the names of a getter and a setter, unlike the macros for plain fields, so whatever the
// setter does to the value also applies to cells read from a file.
#define OBJ_U8(Get, Set)                                   \
  [](TCSVWriter& F, Objekt& O) { F.AddIntCell(O.Get()); }, \
      [](TCSVReader& F, Objekt& O) { O.Set(F.ReadWord()); }, nullptr

// The type comes before the subtypes because a subtype's text is read by the type. The row number
// is written for the reader of the file and dropped on reading; the object's place comes from
// elsewhere. Several cells depend on the device the row belongs to, which CSVReadObjectRow sets
// before the table is run.
const TCSVColumn<Objekt> kObjectColumns[] = {
    {"Nr", 0, 0, kAll, [](TCSVWriter& F, Objekt&) { F.AddIntCell(F.GetRowNumber()); },
     [](TCSVReader& F, Objekt&) { (void)F.ReadInt(); }, nullptr},
    {"ObjTyp", 0, 0, kAll, [](TCSVWriter& F, Objekt& O) { F.AddTextCell(O.GetTypeText()); },
     [](TCSVReader& F, Objekt& O) { O.SetType(CSVObjectTypeFromName(F.ReadText())); }, nullptr},
    {"ObjSubTypUp", 0, 0, kAll,
     [](TCSVWriter& F, Objekt& O) {
       // Model generation 6 has the code of the subtype in this cell and the others its text. The
       // reader hands either form to the same setter.
       F.AddTextCell(F.GetSetupData()->GetModelGeneration() == 6 ? O.GetSubTypeUpCode()
                                                                 : O.GetSubTypeUpText());
     },
     ReadSubTypeUpText, nullptr},
    {"ObjSubTypDn", 0, 0, kAll,
     [](TCSVWriter& F, Objekt& O) {
       // An empty subtype is written as "0", so the cell is not left blank.
       std::string s = O.GetSubTypeDownText();
       F.AddTextCell(s.empty() ? "0" : s);
     },
     ReadSubTypeDownText, nullptr},
    {"FnCode", 0, 0, kAll, OBJ_U8(GetFnCode, SetFnCode)},
    {"ICode", 0, 0, kAll, OBJ_U8(GetInfonr, SetInfonr)},
    {"Index", 0, 0, kAll, [](TCSVWriter& F, Objekt& O) { F.AddIntCell(O.GetIndexField()); },
     [](TCSVReader& F, Objekt& O) {
       // An index of 0 is stored as 1; other values are kept.
       uint16_t v = F.ReadWord();
       O.SetIndexField(v == 0 ? 1 : v);
     },
     nullptr},
    {"ObjAddrDwn", 0, 0, kAll,
     [](TCSVWriter& F, Objekt& O) {
       // Writing can change the object: for an IEC 60870-5-103 device the address is calculated
       // afresh and stored before it goes out, so the file and the model hold the same number. It
       // relies on the writer's row device; without one the stored address is written as it is.
       if (IsIEC103Device(F.GetRowDevice())) O.SetObjAddrDown(O.GetIEC103Address());
       F.AddIntCell(O.GetObjAddrDown());
     },
     [](TCSVReader& F, Objekt& O) {
       // The cell is stored first and then replaced where the address is not free. On an IEC 61850
       // device it becomes the object's position counted from 1, so the object with index 4 gets
       // address 5. On an IEC 60870-5-103 device it is calculated from the object, which is why
       // this column has to follow the ones the calculation uses. Other devices, or a row without
       // a device, keep the cell's number.
       O.SetObjAddrDown(static_cast<uint32_t>(F.ReadInt()));
       Device* d = F.GetRowDevice();
       if (d != nullptr && d->GetProtocol() == prIec61850Down) {
         O.SetObjAddrDown(O.Index + 1);
       } else if (IsIEC103Device(d)) {
         O.SetObjAddrDown(O.GetIEC103Address());
       }
     },
     nullptr},
    {"Invert", 0, 0, kAll, WriteInvert,
     [](TCSVReader& F, Objekt& O) {
       // Other than in the QJ rows, a value above 1 is reported as well as replaced by 0. The
       // message counts device and object from 1, so index 0 appears as 1; a device number of 0
       // means that the row has no device.
       uint16_t v = F.ReadWord();
       if (v > 1) {
         O.SetInvert(0);
         Device* d = F.GetRowDevice();
         F.ReportError(
             TReadErrorKind::OutOfRange,
             fmt::format(fmt::runtime(cCSVInvertOutOfRangeFmt), d ? d->Index + 1 : 0, O.Index + 1));
       } else {
         O.SetInvert(v);
       }
     },
     nullptr},
    {"noFlags", 0, 6, kAll, OBJ_U8(GetNoFlags, SetNoFlags)},
    {"ObjAddrUp", 0, 0, kAll, WriteAddrUp, ReadAddrUp, nullptr},
    {"DB1", 0, 0, kAll, WriteDB1, ReadDB1, nullptr},
    {"DB2", 0, 0, kAll, WriteDB2, ReadDB2, nullptr},
    {"RawMax", 0, 0, kAll, WriteRawMax, ReadRawMax, nullptr},
    {"RawMin", 0, 0, kAll, WriteRawMin, ReadRawMin, nullptr},
    {"ScaleMax", 0, 0, kAll, WriteScaleMax, ReadScaleMax, nullptr},
    {"ScaleMin", 0, 0, kAll, WriteScaleMin, ReadScaleMin, nullptr},
    {"ForbbPorts", 0, 0, kAll, WriteForbPorts, ReadForbPorts, nullptr},
    {"Comment", 0, 0, kAll, WriteComment, ReadCommentCell, nullptr},
    {"CritMin", 0, 0, kAll, WriteCritMin, ReadCritMin, nullptr},
    {"CritMax", 0, 0, kAll, WriteCritMax, ReadCritMax, nullptr},
    {"callingForbidden", 0, 0, kAll, WriteForbidCalling, ReadForbidCalling, nullptr},
    {"channelNr", 0, 0, kAll, OBJ_U8(GetChNr, SetChNr)},
    {"analogGroup", 0, 3, kAll, OBJ_U8(GetAnalogGroup, SetAnalogGroup)},
    {"61850 Down", 0, 4, kAll, [](TCSVWriter& F, Objekt& O) { F.AddTextCell(O.Get61850Ref()); },
     [](TCSVReader& F, Objekt& O) { O.Set61850Ref(F.ReadText()); }, nullptr},
};

// ---- formula objects

using Frm = ObjektFrm;
// Wraps a column function for general objects so that it fits a table of formula objects. A
// function taking Objekt& cannot be used where one taking the derived type is expected, but the
// lambda can pass its object on as the base. The reader or writer is left as auto, so one macro
// serves both directions.
#define FRM(Fn) [](auto& F, Frm& O) { Fn(F, O); }

// Shares the scaled numbers, addresses and comments with the object table, but the type and the
// subtype are plain numbers here instead of texts. The columns from ExecutionCount to LEDBlinking
// are read from version 4 on and EnableFirstEvent from version 25 on.
const TCSVColumn<Frm> kFormulaColumns[] = {
    {"ObjTyp", 0, 0, kAll, [](TCSVWriter& F, Frm& O) { F.AddIntCell(O.GetType()); },
     [](TCSVReader& F, Frm& O) { O.SetType(F.ReadWord()); }, nullptr},
    {"ObjSubTypUp", 0, 0, kAll, [](TCSVWriter& F, Frm& O) { F.AddIntCell(O.GetSubTypeUp()); },
     [](TCSVReader& F, Frm& O) { O.SetSubTypeUp(F.ReadWord()); }, nullptr},
    {"Invert", 0, 0, kAll, FRM(WriteInvert), FRM(ReadInvert), nullptr},
    {"ObjAddrUp", 0, 0, kAll, FRM(WriteAddrUp), FRM(ReadAddrUp), nullptr},
    {"DB1", 0, 0, kAll, FRM(WriteDB1), FRM(ReadDB1), nullptr},
    {"DB2", 0, 0, kAll, FRM(WriteDB2), FRM(ReadDB2), nullptr},
    {"RawMax", 0, 0, kAll, FRM(WriteRawMax), FRM(ReadRawMax), nullptr},
    {"RawMin", 0, 0, kAll, FRM(WriteRawMin), FRM(ReadRawMin), nullptr},
    {"ScaleMax", 0, 0, kAll, FRM(WriteScaleMax), FRM(ReadScaleMax), nullptr},
    {"ScaleMin", 0, 0, kAll, FRM(WriteScaleMin), FRM(ReadScaleMin), nullptr},
    {"ForbbPorts", 0, 0, kAll, FRM(WriteForbPorts), FRM(ReadForbPorts), nullptr},
    {"Mod", 0, 0, kAll, [](TCSVWriter& F, Frm& O) { F.AddIntCell(O.GetModule()); },
     [](TCSVReader& F, Frm& O) { O.SetModule(F.ReadWord()); }, nullptr},
    {"LED/DOnr", 0, 0, kAll, [](TCSVWriter& F, Frm& O) { F.AddIntCell(O.GetLEDno()); },
     [](TCSVReader& F, Frm& O) { O.SetLEDno(F.ReadWord()); }, nullptr},
    {"Formula", 0, 0, kAll,
     [](TCSVWriter& F, Frm& O) {
       // The formula editor and the device read "." as the decimal point.
       std::string text = ReplaceAll(O.GetFormula(), ",", ".");
       // The changed text is put back into the object, so the model and the file hold the same
       // formula after a save: "1,5" is stored and written as "1.5". A formula without a comma is
       // not set again.
       if (text != O.GetFormula()) O.SetFormula(text);
       F.AddTextCell(text);
     },
     [](TCSVReader& F, Frm& O) { O.SetFormula(F.ReadText()); }, nullptr},
    {"Comment", 0, 0, kAll, FRM(WriteComment), FRM(ReadCommentCell), nullptr},
    {"critMin", 0, 0, kAll, FRM(WriteCritMin), FRM(ReadCritMin), nullptr},
    {"critMax", 0, 0, kAll, FRM(WriteCritMax), FRM(ReadCritMax), nullptr},
    {"callingForbidden", 0, 0, kAll, FRM(WriteForbidCalling), FRM(ReadForbidCalling), nullptr},
    {"DOaddr", 0, 0, kAll, [](TCSVWriter& F, Frm& O) { F.AddIntCell(O.GetDOaddr()); },
     [](TCSVReader& F, Frm& O) { O.SetDOaddr(static_cast<uint32_t>(F.ReadInt())); }, nullptr},
    {"ExecutionCount", 0, 4, kAll,
     [](TCSVWriter& F, Frm& O) { F.AddIntCell(O.GetExecutionCount()); },
     [](TCSVReader& F, Frm& O) { O.SetExecutionCount(F.ReadWord()); }, nullptr},
    {"Delay", 0, 4, kAll,
     [](TCSVWriter& F, Frm& O) {
       // The unit travels in the cell: a delay of 10 is written as "10m" when it is in minutes and
       // as "10" when it is not.
       F.AddTextCell(std::to_string(O.GetDelay()) + (O.IsDelayInMinutes() ? "m" : ""));
     },
     [](TCSVReader& F, Frm& O) {
       // Files up to version 15 hold a bare number without a unit, so the text is not searched for
       // a suffix.
       if (RV(F) <= 15) {
         O.SetDelay(F.ReadWord());
         return;
       }
       std::string s = F.ReadString();
       // The test for an empty text has to come first, as back() must not be called on an empty
       // string. The letter is removed before the number is converted: "10M" sets the minutes flag
       // and leaves "10" for the delay. Without the letter the flag is not touched.
       if (!s.empty() && (s.back() == 'm' || s.back() == 'M')) {
         O.SetDelayInMinutes(1);
         s.pop_back();
       }
       O.SetDelay(F.TextToWord(s));
     },
     nullptr},
    {"DenyDO", 0, 4, kAll, [](TCSVWriter& F, Frm& O) { F.AddIntCell(O.GetDenyDO()); },
     [](TCSVReader& F, Frm& O) { O.SetDenyDO(F.ReadInt()); }, nullptr},
    {"LEDBlinking", 0, 4, kAll,
     [](TCSVWriter& F, Frm& O) { F.AddIntCell(O.GetBlinkLED() ? 1 : 0); },
     [](TCSVReader& F, Frm& O) { O.SetBlinkLED(F.ReadWord() != 0); }, nullptr},
    {"EnableFirstEvent", 0, 25, kAll,
     [](TCSVWriter& F, Frm& O) { F.AddIntCell(O.GetEnableFirstControl()); },
     [](TCSVReader& F, Frm& O) { O.SetEnableFirstControl(F.ReadWord()); }, nullptr},
};

#undef FRM

// ---- QJ filter rows

#define QOR_FILTER(Field) WriteFilter<Field>, ReadFilter<Field>, nullptr

// A QJ module's DI filter row: the file lists the fields of the QJ input table's columns.
constexpr TCSVColumn<Objekt> QJDIColumn(TKXObjectFields Field) {
  // Maps a field to its column, while the order of the columns comes from the list of fields given
  // to QJColumns. The order of the cases has no effect. A field not handled here gives an empty
  // column, and its missing writer is what QJColumns tests for.
  switch (Field) {
    case kx_ofType:
      return {"ObjTyp",
              0,
              0,
              kAll,
              [](TCSVWriter& F, Objekt& O) { F.AddTextCell(O.GetTypeText()); },
              [](TCSVReader& F, Objekt& O) {
                // Letter case is ignored. "AI" gives type 1 and "CN" type 2, and other texts, an
                // empty one included, give type 0.
                std::string s = UpperCase(F.ReadText());
                O.SetType(s == "AI" ? 1 : (s == "CN" ? 2 : 0));
              },
              nullptr};
    case kx_ofSubType:
      return {"ObjSubType", 0, 0, kAll, WriteSubTypeUpText, ReadSubTypeUpText, nullptr};
    case kx_ofInvert:
      return {"Invert", 0, 0, kAll, WriteInvert, ReadInvertQJ, nullptr};
    case kx_oqjDIDOAIAOno:
      return {"DI no.", 0, 0, kAll, WriteDIDONo, ReadDIDONo, nullptr};
    case kx_ofObjAddrUp:
      return {"ObjAddrUp", 0, 0, kAll, WriteAddrUp, ReadAddrUp, nullptr};
    case kx_ofComment:
      return {"Comment", 0, 0, kAll, WriteComment, ReadCommentCell, nullptr};
    case kx_ofForbPorts:
      return {"ForbbPorts", 0, 0, kAll, WriteForbPorts, ReadForbPorts, nullptr};
    case kx_ofForbidCalling:
      return {"callingForbidden", 0, 0, kAll, WriteForbidCalling, ReadForbidCalling, nullptr};
    case kx_oqjTolerantph:
      return {"tolPhase", 0, 0, kAll, QOR_FILTER(kx_oqjTolerantph)};
    case kx_oqjIntolerantph:
      return {"inTolPhase", 0, 0, kAll, QOR_FILTER(kx_oqjIntolerantph)};
    case kx_oqjBaseper:
      return {"filBasePer", 0, 0, kAll, QOR_FILTER(kx_oqjBaseper)};
    case kx_oqjChangecnt:
      return {"bounceCnt", 0, 0, kAll, QOR_FILTER(kx_oqjChangecnt)};
    case kx_oqjLockoutMult:
      return {"lockDownMult", 0, 0, kAll, QOR_FILTER(kx_oqjLockoutMult)};
    case kx_oqjImpcnt:
      return {"cntImpCnt", 0, 0, kAll, QOR_FILTER(kx_oqjImpcnt)};
    default:
      return {};
  }
}

// The columns of the fields in their order; a field without a column does not compile.
template <std::size_t N>
constexpr std::array<TCSVColumn<Objekt>, N> QJColumns(
    const std::array<TKXObjectFields, N>& Fields, TCSVColumn<Objekt> (*Column)(TKXObjectFields)) {
  // The arrays built from this are constexpr variables, so the loop runs in the compiler. Reaching
  // the throw is not allowed in a constant expression, which turns a field without a column into a
  // build error instead of a row with a missing cell.
  std::array<TCSVColumn<Objekt>, N> columns{};
  for (std::size_t i = 0; i < N; ++i) {
    columns[i] = Column(Fields[i]);
    if (columns[i].Write == nullptr) throw "a QJ field without a file column";
  }
  return columns;
}

// The order comes from kQJDIFields. A field added to that list also needs a case in QJDIColumn,
// and it changes the cells of the row in the file.
constexpr auto kQJDIColumns = QJColumns(kQJDIFields, QJDIColumn);

// The type becomes DO first: the text is read by the type.
void ReadQJDOSubType(TCSVReader& F, Objekt& O) {
  O.SetType(Objekt::kTypeDO);
  O.SetSubTypeDownText(F.ReadText());
}

// There is no type column: ReadQJDOSubType makes the object an output while it reads the first
// cell. Moving that column down would leave the readers before it working on an object that may
// still have another type.
const TCSVColumn<Objekt> kQJDOColumns[] = {
    {"ObjSubTyp", 0, 0, kAll, WriteSubTypeDownText, ReadQJDOSubType, nullptr},
    {"Invert", 0, 0, kAll, WriteInvert, ReadInvertQJ, nullptr},
    {"DO no.", 0, 0, kAll, WriteDIDONo, ReadDIDONo, nullptr},
    {"ObjAddrUp", 0, 0, kAll, WriteAddrUp, ReadAddrUp, nullptr},
    {"Comment", 0, 0, kAll, WriteComment, ReadCommentCell, nullptr},
    {"ForbbPorts", 0, 0, kAll, WriteForbPorts, ReadForbPorts, nullptr},
    {"callingForbidden", 0, 0, kAll, WriteForbidCalling, ReadForbidCalling, nullptr},
    {"pulseLen", 0, 0, kAll, QOR_FILTER(kx_oqjPulseLen)},
};

// The row under the fifteen captions of "#QJ Digital Filters": the base I/O's DI/DO table,
// written for its output, so the DI filter cells are 0 and skipped.
constexpr TCSVColumn<Objekt> QJDigitalDOColumn(TKXObjectFields Field) {
  // Lists just the columns that differ from the DI row and leaves the rest to QJDIColumn in the
  // default case. A change to one of those shared columns therefore changes this row as well.
  switch (Field) {
    case kx_ofType:
      return {"ObjTyp",
              0,
              0,
              kAll,
              [](TCSVWriter& F, Objekt& O) {
                // An object with a type below DO is turned into a DO in the model, not merely in
                // the file, so the subtype taken from it afterwards is that of an output. The cell
                // itself is a fixed text, and the reader skips it because ReadQJDOSubType sets the
                // type.
                if (O.GetType() < Objekt::kTypeDO) O.SetType(Objekt::kTypeDO);
                F.AddTextCell("DO");
              },
              SkipString,
              nullptr};
    case kx_ofSubType:
      return {"ObjSubTyp", 0, 0, kAll, WriteSubTypeDownText, ReadQJDOSubType, nullptr};
    case kx_oqjDIDOAIAOno:
      return {"DI/DO no.", 0, 0, kAll, WriteDIDONo, ReadDIDONo, nullptr};
    case kx_oqjTolerantph:
    case kx_oqjIntolerantph:
    case kx_oqjBaseper:
    case kx_oqjChangecnt:
    case kx_oqjLockoutMult:
    case kx_oqjImpcnt:
      // The caption is borrowed from the DI column, so both rows stay under the same titles. The
      // cell is written as 0, and on reading it is consumed and dropped, so an output does not
      // pick up input filter values.
      return {QJDIColumn(Field).Caption, 0, 0, kAll, WriteZero, SkipString, nullptr};
    case kx_oqjPulseLen:
      return {"pulseLen", 0, 0, kAll, QOR_FILTER(kx_oqjPulseLen)};
    default:
      return QJDIColumn(Field);
  }
}

// Built from the field list of the base I/O's table, so both kinds of row have the same number of
// cells in the same order.
constexpr auto kQJDigitalDOColumns = QJColumns(kQJBaseDIDOFields, QJDigitalDOColumn);

template <bool Analog_Output>
void WriteMeasScale(TCSVWriter& F, Objekt& O) {
  // The measuring range of an analog object is its down subtype, used as an index into a table of
  // names that differs for inputs and outputs. An index the table does not have gives an empty
  // cell.
  if (Analog_Output) {
    F.AddTextCell(NameAt(AORangeNames, O.GetSubTypeDown()));
  } else {
    F.AddTextCell(NameAt(AIRangeNames, O.GetSubTypeDown()));
  }
}
template <bool Analog_Output>
void ReadMeasScale(TCSVReader& F, Objekt& O) {
  std::string s = F.ReadString();
  // A name that is not in the table leaves the subtype as it was; no error is reported. The lookup
  // is by the exact text that WriteMeasScale puts out.
  int i = Analog_Output ? IndexOfName(AORangeNames, s) : IndexOfName(AIRangeNames, s);
  if (i >= 0) O.SetSubTypeDown(i);
}
template <uint8_t Type>
void ReadAnalogType(TCSVReader& F, Objekt& O) {
  (void)F.ReadText();
  // The type follows from the table the row is read with and not from the cell, which is consumed
  // to reach the next column.
  O.SetType(Type);
}

// The type column has to stay first, since the subtype text after it is read by the type. The two
// filter columns at the end have no counterpart in the table of the outputs.
const TCSVColumn<Objekt> kQJAIColumns[] = {
    {"ObjTyp", 0, 0, kAll, [](TCSVWriter& F, Objekt&) { F.AddTextCell("AI"); },
     ReadAnalogType<Objekt::kTypeAI>, nullptr},
    {"ObjSubTyp", 0, 0, kAll, WriteSubTypeUpText, ReadSubTypeUpText, nullptr},
    {"measScale", 0, 0, kAll, WriteMeasScale<false>, ReadMeasScale<false>, nullptr},
    {"AI/AO no.", 0, 0, kAll, WriteDIDONo, ReadDIDONo, nullptr},
    {"ObjAddrUp", 0, 0, kAll, WriteAddrUp, ReadAddrUp, nullptr},
    {"Comment", 0, 0, kAll, WriteComment, ReadCommentCell, nullptr},
    {"DB1", 0, 0, kAll, WriteDB1, ReadDB1, nullptr},
    {"DB2", 0, 0, kAll, WriteDB2, ReadDB2, nullptr},
    {"RawMax", 0, 0, kAll, WriteRawMax, ReadRawMax, nullptr},
    {"RawMin", 0, 0, kAll, WriteRawMin, ReadRawMin, nullptr},
    {"ScaleMax", 0, 0, kAll, WriteScaleMax, ReadScaleMax, nullptr},
    {"ScaleMin", 0, 0, kAll, WriteScaleMin, ReadScaleMin, nullptr},
    {"ForbbPorts", 0, 0, kAll, WriteForbPorts, ReadForbPorts, nullptr},
    {"CritMin", 0, 0, kAll, WriteCritMin, ReadCritMin, nullptr},
    {"CritMax", 0, 0, kAll, WriteCritMax, ReadCritMax, nullptr},
    {"callingForbidden", 0, 0, kAll, WriteForbidCalling, ReadForbidCalling, nullptr},
    {"avgPer", 0, 0, kAll, QOR_FILTER(kx_oqjAvgper)},
    {"zeroZone", 0, 0, kAll, QOR_FILTER(kx_oqjZerozone)},
};

const TCSVColumn<Objekt> kQJAOColumns[] = {
    {"ObjTyp", 0, 0, kAll,
     [](TCSVWriter& F, Objekt& O) {
       // An input type is raised to DO in the model before the name is chosen, so the row goes out
       // as one of the two output kinds. An object that is already an AO keeps its type.
       if (O.GetType() < Objekt::kTypeDO) O.SetType(Objekt::kTypeDO);
       F.AddTextCell(O.GetType() == Objekt::kTypeAO ? "AO" : "DO");
     },
     ReadAnalogType<Objekt::kTypeAO>, nullptr},
    {"ObjSubTyp", 0, 0, kAll, WriteSubTypeUpText, ReadSubTypeUpText, nullptr},
    {"measScale", 0, 0, kAll, WriteMeasScale<true>, ReadMeasScale<true>, nullptr},
    {"AI/AO no.", 0, 0, kAll, WriteDIDONo, ReadDIDONo, nullptr},
    {"ObjAddrUp", 0, 0, kAll, WriteAddrUp, ReadAddrUp, nullptr},
    {"Comment", 0, 0, kAll, WriteComment, ReadCommentCell, nullptr},
    {"DB1", 0, 0, kAll, WriteDB1, ReadDB1, nullptr},
    {"DB2", 0, 0, kAll, WriteDB2, ReadDB2, nullptr},
    {"RawMax", 0, 0, kAll, WriteRawMax, ReadRawMax, nullptr},
    {"RawMin", 0, 0, kAll, WriteRawMin, ReadRawMin, nullptr},
    {"ScaleMax", 0, 0, kAll, WriteScaleMax, ReadScaleMax, nullptr},
    {"ScaleMin", 0, 0, kAll, WriteScaleMin, ReadScaleMin, nullptr},
    {"ForbbPorts", 0, 0, kAll, WriteForbPorts, ReadForbPorts, nullptr},
    {"CritMin", 0, 0, kAll, WriteCritMin, ReadCritMin, nullptr},
    {"CritMax", 0, 0, kAll, WriteCritMax, ReadCritMax, nullptr},
    {"callingForbidden", 0, 0, kAll, WriteForbidCalling, ReadForbidCalling, nullptr},
};

// ---- on-board I/O of the KXP models

const TCSVColumn<Objekt> kKXPIODIColumns[] = {
    {"Nr", 0, 0, kAll, [](TCSVWriter& F, Objekt&) { F.AddIntCell(F.GetRowNumber()); }, SkipString,
     nullptr},
    {"SubType", 0, 0, kAll, [](TCSVWriter& F, Objekt& O) { F.AddTextCell(O.GetSubTypeUpName()); },
     ReadSubTypeUpText, nullptr},
    {"Invert", 0, 0, kAll, WriteNoYesInvert, ReadNoYesInvert, nullptr},
    {"Obj.addr^", 0, 0, kAll, WriteAddrUp, ReadAddrUp, nullptr},
    {"Forb.ports", 0, 0, kAll, WriteRangeText, ReadRangeText, nullptr},
    {"Tolerant [ms]", 0, 0, kAll, QOR_FILTER(kx_oqjTolerantph)},
    {"Intolerant [ms]", 0, 0, kAll, QOR_FILTER(kx_oqjIntolerantph)},
    {"Base Time [ms]", 0, 0, kAll, QOR_FILTER(kx_oqjBaseper)},
    {"Times", 0, 0, kAll, QOR_FILTER(kx_oqjChangecnt)},
    {"Lock.out.mult", 0, 0, kAll, QOR_FILTER(kx_oqjLockoutMult)},
    {"Comment", 0, 0, kAll, WriteComment, ReadCommentCell, nullptr},
};

// "Persistent" is written as a fixed "No" and skipped on reading, as the object has no value for
// it. The captions are repeated as one literal in CSVKXPIODOCaption, so a column added here has to
// be added there at the same place.
const TCSVColumn<Objekt> kKXPIODOColumns[] = {
    {"Nr", 0, 0, kAll, [](TCSVWriter& F, Objekt&) { F.AddIntCell(F.GetRowNumber()); }, SkipString,
     nullptr},
    {"SubType", 0, 0, kAll, WriteSubTypeDownText, ReadSubTypeDownText, nullptr},
    {"Invert", 0, 0, kAll, WriteNoYesInvert, ReadNoYesInvert, nullptr},
    {"Obj.addr^", 0, 0, kAll, WriteAddrUp, ReadAddrUp, nullptr},
    {"Forb.ports", 0, 0, kAll, WriteRangeText, ReadRangeText, nullptr},
    {"Persistent", 0, 0, kAll, [](TCSVWriter& F, Objekt&) { F.AddTextCell("No"); }, SkipString,
     nullptr},
    {"Pulse Len [ms]", 0, 0, kAll, WriteFilter<kx_oqjPulseLen>,
     [](TCSVReader& F, Objekt& O) {
       // The row has a pulse length but no pulse count, so the count is set to 1 on reading. This
       // is done for filter objects alone; the cast gives null for the others.
       ReadFilter<kx_oqjPulseLen>(F, O);
       if (ObjektFilters* f = Filters(O)) f->DOFilter().SetPulseCount(1);
     },
     nullptr},
    {"Comment", 0, 0, kAll, WriteComment, ReadCommentCell, nullptr},
};

// KXP2 filter cells: DI values for inputs and pulse values for outputs of filter objects, "0"
// for every other combination.
template <TKXObjectFields Field, bool Output>
void WriteKXP2Filter(TCSVWriter& F, Objekt& O) {
  // Both sides are true or false: the object is an output, and the column is meant for outputs. A
  // DI in a DI column compares false with false and writes its value; a DO in the same column
  // compares true with false and writes 0. ReadFilter does not make this distinction and judges by
  // the object's fields alone.
  if ((O.GetType() >= Objekt::kTypeDO) == Output) {
    WriteFilter<Field>(F, O);
  } else {
    F.AddIntCell(0);
  }
}
// Passes the direction to the writer and not to the reader, so the flag affects what is saved and
// has no effect on loading.
#define QOR_KXP2_FILTER(Field, Output) WriteKXP2Filter<Field, Output>, ReadFilter<Field>, nullptr

// One table for inputs and outputs, which is why the row has both subtypes and both groups of
// filter cells. The type is read before the subtypes, whose text depends on it. The captions are
// repeated in CSVKXP2IOCaption and have to keep the same order.
const TCSVColumn<Objekt> kKXP2IOColumns[] = {
    {"Nr", 0, 0, kAll, [](TCSVWriter& F, Objekt& O) { F.AddIntCell(O.Index); }, SkipString,
     nullptr},
    {"ObjTyp", 0, 0, kAll, [](TCSVWriter& F, Objekt& O) { F.AddTextCell(O.GetTypeText()); },
     [](TCSVReader& F, Objekt& O) { O.SetTypeText(F.ReadText()); }, nullptr},
    {"SubTypUp", 0, 0, kAll, [](TCSVWriter& F, Objekt& O) { F.AddTextCell(O.GetSubTypeUpCode()); },
     ReadSubTypeUpText, nullptr},
    {"SubTypDn", 0, 0, kAll, WriteSubTypeDownText, ReadSubTypeDownText, nullptr},
    {"Invert", 0, 0, kAll, WriteInvert, ReadInvert, nullptr},
    {"Obj.addr^", 0, 0, kAll, WriteAddrUp, ReadAddrUp, nullptr},
    {"Forb.ports", 0, 0, kAll, WriteRangeText, ReadRangeText, nullptr},
    {"Tolerant [ms]", 0, 0, kAll, QOR_KXP2_FILTER(kx_oqjTolerantph, false)},
    {"Intolerant [ms]", 0, 0, kAll, QOR_KXP2_FILTER(kx_oqjIntolerantph, false)},
    {"Base Time [ms]", 0, 0, kAll, QOR_KXP2_FILTER(kx_oqjBaseper, false)},
    {"Times", 0, 0, kAll, QOR_KXP2_FILTER(kx_oqjChangecnt, false)},
    {"Lock.out.mult", 0, 0, kAll, QOR_KXP2_FILTER(kx_oqjLockoutMult, false)},
    {"Pulse Len [ms]", 0, 0, kAll, QOR_KXP2_FILTER(kx_oqjPulseLen, true)},
    {"Pulse Count", 0, 0, kAll, QOR_KXP2_FILTER(kx_oqjPulseCount, true)},
    {"Comment", 0, 0, kAll, WriteComment, ReadCommentCell, nullptr},
};

#undef QOR_FILTER
#undef QOR_KXP2_FILTER
#undef OBJ_U8

// ---- save history

using HistElem = TFileSaveHistoryDataElem;
// For entries whose field is a plain text: the field is written and read without conversion. The
// caption is a separate argument because it differs from the name of the field.
#define HIST_TEXT(Caption, Field)                                                    \
  {                                                                                  \
    Caption, 0, 0, kAll, [](TCSVWriter& F, HistElem& E) { F.AddTextCell(E.Field); }, \
        [](TCSVReader& F, HistElem& E) { E.Field = F.ReadText(); }, nullptr          \
  }

// The mark column has a writer but no reader: CSVReadHistoryRow takes that cell itself to
// recognise the line and then runs the table from the second column. The mark therefore has to
// remain the first entry. An id that is not a number is read as 0.
const TCSVColumn<HistElem> kHistoryColumns[] = {
    {"SAVE", 0, 0, kAll, [](TCSVWriter& F, HistElem&) { F.AddTextCell(cCSVHistoryMark); }, nullptr,
     nullptr},
    {"id", 0, 0, kAll, [](TCSVWriter& F, HistElem& E) { F.AddIntCell(E.Id); },
     [](TCSVReader& F, HistElem& E) { E.Id = F.ReadIntDef(0); }, nullptr},
    HIST_TEXT("dt", Time),
    HIST_TEXT("for", Target),
    HIST_TEXT("in", FileKind),
    HIST_TEXT("qor", ProgramVersion),
    HIST_TEXT("fw", Firmware),
    HIST_TEXT("code", OrderCode),
    HIST_TEXT("med", Medium),
    HIST_TEXT("user", UserName),
    HIST_TEXT("pcName", ComputerName),
};

#undef HIST_TEXT

std::string CaptionWithSeparator(std::string_view Commas, char Separator) {
  // The captions are kept with commas and get the file's separator here: "Nr,SubType" with ';'
  // becomes "#Nr;SubType". A caption must not contain a comma of its own, as it would be taken for
  // a separator.
  std::string s = "#";
  for (char c : Commas) s += c == ',' ? Separator : c;
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::span<const TCSVSection> CSVTopSections() {
  return kTopSections;
}
std::span<const TCSVSection> CSVSubSections() {
  return kSubSections;
}

// The three kinds of port section that can open a template. CSVSectionsAlwaysWritten uses the
// answer to choose the short list of a template over that of a whole configuration.
bool IsCSVTemplatePortSection(int Id) {
  return Id == csPort || Id == csReqPort || Id == csTempPort;
}

bool IsKnownCSVProduct(const TProductConfSettings& Product) {
  // Two values of the product type mean that no usable product is given. Both count as unknown, so
  // section rules that depend on the product do not apply to them.
  constexpr uint8_t kNoProduct = 8;
  constexpr uint8_t kUnknownProduct = 9;
  return Product.ProductType != kNoProduct && Product.ProductType != kUnknownProduct;
}

// Returns the section ids that a complete file must have, in the order in which they are written.
// A section that depends on the contents of the configuration is left out, since its absence
// proves nothing. A null product is allowed and treated like an unknown one. The conditions repeat
// those of the writer and have to be changed together with them, or a complete file would seem to
// lack a section.
std::vector<int> CSVSectionsAlwaysWritten(int Version, const TProductConfSettings* Product,
                                          int FirstSection) {
  // Files of versions below the writer's lowest may come from writers whose sections nobody
  // here knows: of those only the sections every configuration has.
  const bool ours = Version >= cCSVLowestDowngradeVersion;
  // A template starts with the port section it was made from, so that id goes first in place of
  // the general section. The product plays no part in this branch. The time zones stand before the
  // device here, as they do in the list of a whole configuration.
  if (IsCSVTemplatePortSection(FirstSection)) {
    if (!ours) return {FirstSection, csDevice, csObject};
    return {FirstSection, csPortTcpIp, csPortMirroring,      csPortTranslation, csPortTransparent,
            csTimeZones,  csDevice,    cs61850ReportControl, csObject,          csFormulaObject};
  }
  if (!ours) return {csGeneral, csPort, csDevice, csObject};
  // The writer's conditions (csv_writer.cpp) that hold whatever the configuration holds: below
  // the version of conditional sections a section goes in from its starting version on.
  const bool unconditional = Version < cCSVConditionalSectionsVersion;
  // An unknown product gets type -1 and no I/O kind, values that match none of the later tests.
  // For a null product from the version of conditional sections on, the list comes to general,
  // port, port TCP/IP, device, report control and object, plus the history if the version is high
  // enough for it.
  const bool known = Product != nullptr && IsKnownCSVProduct(*Product);
  const int type = known ? Product->ProductType : -1;
  const int io = known ? Product->IoKind : static_cast<int>(kIoKindNone);
  // Type 4 has no QJ sections at all. Other known products have them in the versions without
  // conditions, and later on if their I/O is one of the two QJ kinds. The result is used twice
  // below, because the filter and the additional info stand at different places of the file.
  const bool qj = known && type != 4 && (unconditional || io == kIoKindQJLine || io == kIoKindQJN);
  std::vector<int> ids = {csGeneral};
  if (qj) ids.push_back(csQJFilter);
  if (unconditional || type == 0) ids.push_back(csModem);
  ids.insert(ids.end(), {csPort, csPortTcpIp});
  if (known && unconditional && Product->IsSupported(3)) ids.push_back(csPortMirroring);
  if (known && unconditional && Product->IsSupported(4)) ids.push_back(csPortTranslation);
  // The time zones depend on the product type alone, 1 to 7, and not on the version. Type 0 and an
  // unknown product are left out.
  if (known && type >= 1 && type <= 7) ids.push_back(csTimeZones);
  // Bounded on both sides: SMS data counts as certain from version 34 until the conditional
  // sections begin, and after that it depends on the contents.
  if (unconditional && Version >= 34) ids.push_back(csSMSData);
  ids.insert(ids.end(), {csDevice, cs61850ReportControl, csObject});
  if (unconditional) ids.push_back(csFormulaObject);
  if (qj) ids.push_back(csQJAdditionalInfo);
  if (unconditional || io == kIoKindKXPIO) ids.push_back(csKXPIO);
  // From version 41 on, and for products that have this I/O, whether or not the sections are
  // conditional.
  if (known && Version >= 41 && Product->HasKXP2IO()) ids.push_back(csKXP2IO);
  if (Version >= cCSVVersion) ids.push_back(csHistory);
  return ids;
}

std::string_view CSVSectionLine(int Id) {
  // The first entry with the id wins, so the id shared by "#DI" and "#DO" gives "#DI". The result
  // is empty for an unknown id and also for the two sections whose written text is empty; a caller
  // cannot tell these cases apart.
  for (const auto& s : kTopSections) {
    if (s.Id == Id) return s.Written;
  }
  for (const auto& s : kSubSections) {
    if (s.Id == Id) return s.Written;
  }
  return {};
}

std::string_view CSVObjectTypeName(int Type) {
  // An unexpected type is named "DI", which matches CSVObjectTypeFromName, where an unknown name
  // becomes the DI type.
  switch (Type) {
    case Objekt::kTypeAI:
      return "AI";
    case Objekt::kTypeCN:
      return "CN";
    case Objekt::kTypeDO:
      return "DO";
    case Objekt::kTypeAO:
      return "AO";
    default:
      return "DI";
  }
}

int CSVObjectTypeFromName(std::string_view Name) {
  // Read once an object: two letters compared at once instead of a text compare a name.
  if (Name.size() != 2) return Objekt::kTypeDI;
  // Handles the letters a to z alone and does not depend on the locale. The step through unsigned
  // char keeps a byte above 127 from becoming negative and disturbing the packed value below.
  auto upper = [](char C) {
    const auto u = static_cast<unsigned char>(C);
    return u >= 'a' && u <= 'z' ? u - 'a' + 'A' : static_cast<int>(u);
  };
  // Both letters are packed into one number, the first in the high byte. "do" is raised to 'D' =
  // 68 and 'O' = 79, which gives 68 * 256 + 79 = 17487, the value of the first case label. The
  // shift binds tighter than the bitwise or, so no parentheses are needed.
  const int name = upper(Name[0]) << 8 | upper(Name[1]);
  switch (name) {
    case 'D' << 8 | 'O':
      return Objekt::kTypeDO;
    case 'A' << 8 | 'O':
      return Objekt::kTypeAO;
    case 'A' << 8 | 'I':
      return Objekt::kTypeAI;
    case 'C' << 8 | 'N':
      return Objekt::kTypeCN;
    default:
      return Objekt::kTypeDI;
  }
}

// This and the following functions return views of constant tables with static lifetime, so a
// caller may keep the span. Since the tables themselves are local to the source, these functions
// are the way to reach them from outside.
std::span<const TCSVColumn<TKXSetupData>> CSVGeneralColumns() {
  return kGeneralColumns;
}
std::span<const TCSVColumn<TKXSetupData>> CSVModemColumns() {
  return kModemColumns;
}
std::span<const TCSVColumn<TKXSetupData>> CSVQJAdditionalColumns() {
  return kQJAdditionalColumns;
}
std::span<const TCSVColumn<Port>> CSVPortColumns() {
  return kPortColumns;
}
std::span<const TCSVColumn<TCSVTcpIpRow>> CSVPortTcpIpColumns() {
  return kTcpIpColumns;
}
std::span<const TCSVColumn<TCSVSmsRow>> CSVSmsColumns() {
  return kSmsColumns;
}
std::span<const TCSVColumn<Device>> CSVDeviceColumns() {
  return kDeviceColumns;
}
std::span<const TCSVColumn<TCSVReportControlRow>> CSVReportControlColumns() {
  return kReportControlColumns;
}
std::span<const TCSVColumn<Objekt>> CSVObjectColumns() {
  return kObjectColumns;
}
std::span<const TCSVColumn<ObjektFrm>> CSVFormulaColumns() {
  return kFormulaColumns;
}
std::span<const TCSVColumn<Objekt>> CSVQJDIColumns() {
  return kQJDIColumns;
}
std::span<const TCSVColumn<Objekt>> CSVQJDOColumns() {
  return kQJDOColumns;
}
std::span<const TCSVColumn<Objekt>> CSVQJDigitalDOColumns() {
  return kQJDigitalDOColumns;
}
std::span<const TCSVColumn<Objekt>> CSVQJAIColumns() {
  return kQJAIColumns;
}
std::span<const TCSVColumn<Objekt>> CSVQJAOColumns() {
  return kQJAOColumns;
}
std::span<const TCSVColumn<Objekt>> CSVKXPIODIColumns() {
  return kKXPIODIColumns;
}
std::span<const TCSVColumn<Objekt>> CSVKXPIODOColumns() {
  return kKXPIODOColumns;
}
std::span<const TCSVColumn<Objekt>> CSVKXP2IOColumns() {
  return kKXP2IOColumns;
}
std::span<const TCSVColumn<TFileSaveHistoryDataElem>> CSVHistoryColumns() {
  return kHistoryColumns;
}

// The texts repeat the captions of kKXPIODIColumns, eleven in the same order. Nothing compares the
// two while compiling, so a change of the table has to be made here by hand.
std::string CSVKXPIODICaption(char Separator) {
  return CaptionWithSeparator(
      "Nr,SubType,Invert,Obj.addr^,Forb.ports,Tolerant [ms],Intolerant [ms],Base Time [ms],"
      "Times,Lock.out.mult,Comment",
      Separator);
}
std::string CSVKXPIODOCaption(char Separator) {
  return CaptionWithSeparator(
      "Nr,SubType,Invert,Obj.addr^,Forb.ports,Persistent,Pulse Len [ms],Comment", Separator);
}
// Fifteen captions that have to follow kKXP2IOColumns one for one.
std::string CSVKXP2IOCaption(char Separator) {
  return CaptionWithSeparator(
      "Nr,ObjTyp,SubTypUp,SubTypDn,Invert,Obj.addr^,Forb.ports,Tolerant [ms],Intolerant [ms],"
      "Base Time [ms],Times,Lock.out.mult,Pulse Len [ms],Pulse Count,Comment",
      Separator);
}
// Follows kHistoryColumns, with the mark's own caption "SAVE" in front.
std::string CSVHistoryCaption(char Separator) {
  return CaptionWithSeparator("SAVE,id,dt,for,in,qor,fw,code,med,user,pcName", Separator);
}

// ---- rows read

void CSVReadGeneralRow(TCSVReader& F, TKXSetupData& Config) {
  ReadCSVCells(F, CSVGeneralColumns(), Config, RV(F));
  // The masks are stored group by group while the row is read, including those that are 0. Groups
  // left empty are removed after the last cell, when the readers no longer address a group by its
  // number.
  Config.GetGeneralConf().PortMirroringGroups().RemoveEmpty();
}

void CSVReadModemRow(TCSVReader& F, TKXSetupData& Config) {
  ReadCSVCells(F, CSVModemColumns(), Config, RV(F));
}

void CSVReadQJAdditionalRow(TCSVReader& F, TKXSetupData& Config) {
  ReadCSVCells(F, CSVQJAdditionalColumns(), Config, RV(F));
}

void CSVReadPortRow(TCSVReader& F, Port& Prt) {
  ReadCSVCells(F, CSVPortColumns(), Prt, RV(F));
  // The direction is not in the file and is derived from the protocol, so this has to run after
  // the cells are read. A change of protocol elsewhere needs the same step.
  Prt.Upward = IsDownwardProtocol(Prt.GetProtocol()) ? 0 : 1;
}

void CSVReadTcpIpRow(TCSVReader& F, TKXSetupData& Config) {
  // The row is read into a local first, because the port it belongs to is itself one of the cells.
  // The cells are consumed even if the row turns out to be for no port.
  TCSVTcpIpRow row;
  ReadCSVCells(F, CSVPortTcpIpColumns(), row, RV(F));
  // A port number outside the configuration makes the row be ignored without an error: with 4
  // ports, 0 to 3 are accepted. The test has to stand before GetItem, whose result is used without
  // a null check.
  if (row.PortNr < 0 || row.PortNr >= Config.GetPrtCount()) return;
  Port* prt = Config.Ports().GetItem(row.PortNr);
  prt->SetTcpIp(row.Conf);
  // Files below version 38 have no such cell, and the empty name of the local row must not
  // overwrite the one the port already has.
  if (RV(F) >= 38) prt->InterfaceName = row.IfName;
}

void CSVReadSmsRow(TCSVReader& F, TKXSetupData& Config) {
  TCSVSmsRow row;
  ReadCSVCells(F, CSVSmsColumns(), row, RV(F));
  // The same rule as for the TCP/IP row: data for a port that does not exist is dropped silently.
  if (row.PortNr < 0 || row.PortNr >= Config.GetPrtCount()) return;
  Config.Ports().GetItem(row.PortNr)->SmsData = row.Sms;
}

void CSVReadReportControlRow(TCSVReader& F, TKXSetupData& Config) {
  TCSVReportControlRow row;
  ReadCSVCells(F, CSVReportControlColumns(), row, RV(F));
  // Rows for a device outside the list are ignored. An accepted row adds a new item to its device,
  // so two rows for the same device give two items, and reading the section twice would double
  // them. The devices must therefore be in the configuration before this section is read.
  if (row.DeviceNr < 0 || row.DeviceNr >= Config.GetDevCount()) return;
  T61850RCItem* item = Config.Devices().GetItem(row.DeviceNr)->ReportControls().AddItem();
  item->RptID = row.RptID;
  item->datSetPath = row.DatSet;
}

void CSVReadDeviceRow(TCSVReader& F, Device& Dev) {
  // Clears the texts left by the previous device, so that a row without address cells does not
  // inherit them.
  F.PendingRow() = {};
  ReadCSVCells(F, CSVDeviceColumns(), Dev, RV(F));
  // An interval of 0, read or set for a missing cell, gets a default by the sync flags. Without
  // forwarding it becomes 30. With forwarding but without the minute sync it becomes 60. With both
  // flags set it remains 0. This has to wait until the row is complete, as the flags are cells of
  // the same row.
  if (Dev.GetTimeSyncInterval() == 0) {
    if (!Dev.GetTimeSyncForward()) {
      Dev.SetTimeSyncInterval(30);
    } else if (!Dev.GetMinuteTimeSync()) {
      Dev.SetTimeSyncInterval(60);
    }
  }
  const TCSVReader::TPendingRow& pending = F.PendingRow();
  // The protocol is settled now, so the postponed addresses can be stored in the right form. Text
  // is taken as it is from version 36 on; in older files, and for other protocols, both cells are
  // converted to numbers. The limit matches the one used by the writers of the two columns.
  if (RV(F) >= 36 && HasTextAddresses(Dev)) {
    Dev.SetLinkaddrText(pending.LinkAddr);
    Dev.SetASDUaddrText(pending.ASDUAddr);
  } else {
    Dev.SetLinkaddr(F.TextToWord(pending.LinkAddr));
    Dev.SetASDUaddr(F.TextToWord(pending.ASDUAddr));
  }
}

void CSVReadObjectRow(TCSVReader& F, Device& Dev, Objekt& Obj) {
  // The address and invert columns ask the reader for the device of the row, so it is set for the
  // length of this call and put back afterwards. Running the object table without it would skip
  // the address rules that depend on the device's protocol.
  Device* previous = F.GetRowDevice();
  F.SetRowDevice(&Dev);
  ReadCSVCells(F, CSVObjectColumns(), Obj, RV(F));
  F.SetRowDevice(previous);
}

void CSVReadFormulaRow(TCSVReader& F, ObjektFrm& Obj) {
  ReadCSVCells(F, CSVFormulaColumns(), Obj, RV(F));
}
void CSVReadQJDIRow(TCSVReader& F, Objekt& Obj) {
  ReadCSVCells(F, CSVQJDIColumns(), Obj, RV(F));
}
void CSVReadQJDORow(TCSVReader& F, Objekt& Obj) {
  ReadCSVCells(F, CSVQJDOColumns(), Obj, RV(F));
}
void CSVReadQJDigitalDORow(TCSVReader& F, Objekt& Obj) {
  ReadCSVCells(F, CSVQJDigitalDOColumns(), Obj, RV(F));
}
void CSVReadQJAIRow(TCSVReader& F, Objekt& Obj) {
  ReadCSVCells(F, CSVQJAIColumns(), Obj, RV(F));
}
void CSVReadQJAORow(TCSVReader& F, Objekt& Obj) {
  ReadCSVCells(F, CSVQJAOColumns(), Obj, RV(F));
}
void CSVReadKXPIODIRow(TCSVReader& F, Objekt& Obj) {
  ReadCSVCells(F, CSVKXPIODIColumns(), Obj, RV(F));
}
void CSVReadKXPIODORow(TCSVReader& F, Objekt& Obj) {
  ReadCSVCells(F, CSVKXPIODOColumns(), Obj, RV(F));
}

void CSVReadKXP2IORow(TCSVReader& F, Objekt& Template) {
  // The defaults are set before the cells are read; the other way round they would overwrite what
  // the file says.
  Template.initDef(false);
  ReadCSVCells(F, CSVKXP2IOColumns(), Template, RV(F));
}

bool CSVReadHistoryRow(TCSVReader& F, TFileSaveHistoryData& History) {
  // A line that does not begin with the mark is no entry: the function returns false and leaves
  // the history unchanged. The first cell has been taken from the line by then, so the caller
  // cannot read that cell again as something else.
  if (F.ReadText() != cCSVHistoryMark) return false;
  auto entry = std::make_unique<TFileSaveHistoryDataElem>();
  // The mark is taken already; the other columns follow.
  ReadCSVCells(F, CSVHistoryColumns().subspan(1), *entry, RV(F));
  // The history takes over ownership, and the pointer is empty after the move. The entry is added
  // once complete, so no half-filled entry gets into the list.
  History.AddEntry(std::move(entry));
  return true;
}

void CSVReadPortListLine(TCSVReader& F, TIntegerRangeList& List, int N) {
  // Within a cell the ports are joined by "+", because a comma may be the separator of the file:
  // "1+3+5" becomes "1,3,5". If the list has a range at position N its text is replaced, otherwise
  // the text is added to the list.
  std::string text = ReplaceAll(F.ReadText(), "+", ",");
  if (TIntegerRange* range = List.GetRange(N)) {
    range->SetText(text);
  } else {
    List.AddText(text);
  }
}

// ---- time zones of ports

std::string CSVPortTimezoneText(const TKXSetupData& Config, const Port& Prt) {
  // The name for local time is compared without regard to case and returned as the port has it,
  // with no search in the zone list. For a zone in the list the item text is made with "#" as its
  // separator, the character that CSVSetPortTimezone turns back into commas.
  if (SameText(Prt.Timezone, "localtime")) return Prt.Timezone;
  if (const TPosixTimezoneString* zone = Config.GetTimeZones().FindZone(Prt.Timezone)) {
    return zone->GetItemText('#');
  }
  // A zone the list does not hold keeps its own text.
  return Prt.Timezone;
}

void CSVSetPortTimezone(TKXSetupData& Config, Port& Prt, std::string_view Cell) {
  // The double "##" has to be replaced before the single "#", or it would turn into two commas and
  // the name could not be separated from the rule. "Riga##EET-2EEST#M3.5.0/3#M10.5.0/4" is split
  // into the name "Riga" and the rule "EET-2EEST,M3.5.0/3,M10.5.0/4". An empty cell stands for
  // local time.
  std::string text = ReplaceAll(Cell, "##", "\n");
  if (text.empty()) text = "localtime";
  text = ReplaceAll(text, "#", ",");
  std::vector<std::string> lines = SplitDelimited(text, '\n');
  if (lines.empty()) return;
  // The port keeps the name alone, and the rule goes into the configuration's list, where
  // CSVPortTimezoneText finds it by that name. A cell with just a name sets the port and leaves
  // the list as it is.
  Prt.Timezone = lines.front();
  if (lines.size() >= 2) Config.GetTimeZones().SetZone(lines.front(), lines.back());
}

}  // namespace qor
