#pragma once

// The legacy point list (file kind 5): object lists exchanged with the maker's older telecontrol
// system (SorvoK). Two directions with two layouts: the export writes every object that has an
// upward address in the older system's ';'-separated import layout; the import reads the older
// system's object export (',' or ';' separated, fixed header) into IEC 60870-5-103 master
// devices with their objects. Texts are Windows-1252 bytes and pass through unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_format.h"

namespace qor {

class Objekt;

// Line 1 of an export: the older system's column names.
inline constexpr std::string_view cSorvoKExportNames =
    "MOOTMISE_ID;KONV_TUUP;TUUP;AT_KONTR;AT_OBJ;103_INF_NR;AT_VALJ_TUUP;YT_KONTR_1;YT_KONTR_2;"
    "YT_KONTR_3;YT_KONTR_4;YT_KONTR_5;YT_OBJ;YT_JUHT_KANAL;NIMI;YHIK;LOKS;MIN_MAST_V;MAX_MAST_V";
// Line 2 of an export: the same columns in English.
inline constexpr std::string_view cSorvoKExportCaptions =
    "ID;Conv.;Type;LL contr.;LL obj.;LL inf.no.;LL param.;1.HL c/c;2.HL c/c;3.HL c/c;4.HL c/c;"
    "5.HL c/c;HL obj.;HL c.op.chan.;Name;Unit;DeadB.;Min val.;Max val.";
// The fields of every export line; the "@" fields are replaced per object.
inline constexpr std::string_view cSorvoKExportTemplate =
    "@nr;IEC->IEC;@type;1;@upAddr;0;0;0;0;0;0;0;0;0;@comment;0;0;0;0";
// The header an import file begins with (51 columns).
inline constexpr std::string_view cSorvoKImportHeader =
    "ID,TYPE,AT_KONTR,AT_OBJ,AT_FIELD_TYPE,KONV_TYPE,YT_KONTR_1,YT_OBJ,NAME,MIN_MAST_V,MAX_MAST_V,"
    "VALUE,CHANGE_TIME,CHANGES,RESET_TIME,STATION,NORMAL_STATE,ATTRIBUTES,DEADBAND,UNIT,PLACES,"
    "PRECISION,ALARM_MIN,ALARM_MAX,CRITICAL_ALARM_MIN,CRITICAL_ALARM_MAX,PROTECTION TYPE,"
    "PROTECTION_CURRENT,TRANSFORMER'S NOM. CURRENT,YT_MAN_CANAL,YT_KONTR_2,YT_KONTR_3,YT_KONTR_4,"
    "YT_KONTR_5,GROUP_IP,DSIGN_ID,PRIORITY,NULL_EDGE,EVENT_RECORD,PERIOD_RECORD,"
    "PERIOD_RECORD_INTERVAL,GLOBAL_ID,COMMENT,PASS_NAME,ACT_NAME,PASS_NAME2,ACT_NAME2,"
    "NAME_IN_LAYOUT,SHIEL_KONTR,KK_OUTPUT,103_INF_NR";
// How many bytes of a file the content test looks at.
inline constexpr size_t cSorvoKHeaderTestSize = 256;

// Our own messages (the format's message event).
inline constexpr std::string_view cSorvoKNoHeaderMsg =
    "The file is not a SorvoK object export: line 1 does not begin with its column names "
    "(\"ID,TYPE,AT_KONTR,...\"). Nothing was read.";
// A header with no object line after it: what a cut right after the header leaves.
inline constexpr std::string_view cSorvoKNoObjectsMsg =
    "The SorvoK object export holds no object line after its header. Nothing was read.";
// One line of the import taken otherwise than it stands, or left out: the line and what.
inline constexpr std::string_view cSorvoKLineFmt = "Line {}: {}";
inline constexpr std::string_view cSorvoKOverLimitFmt =
    "{} lines of the SorvoK object export were not read: the configuration holds no more ports "
    "or devices (at most {} ports and {} devices).";

class TCSVSorvoKFormat : public TFileFormat {
 public:
  using TLines = std::vector<std::string>;
  // Lines that live elsewhere (a file's text).
  using TLineViews = std::vector<std::string_view>;

  TCSVSorvoKFormat();
  ~TCSVSorvoKFormat() override;

  // Appends the export; false only when no configuration is bound.
  bool ExportLines(TLines& Lines);
  // Reads an import file's lines into the configuration, appending to what it holds. False,
  // with message 101 and the configuration unchanged, when line 1 is not the import header.
  // Every line skipped, or read otherwise than it stands, is told as a warning (cSorvoKLineFmt).
  bool ImportLines(const TLines& Lines);
  bool ImportLines(const TLineViews& Lines);

  // The TUUP text of an object; empty for a type the older system does not know.
  static std::string ExportType(Objekt& Object);
  // Type and downward subtype from an import TYPE text; an unknown text changes nothing and
  // answers false.
  static bool ImportType(Objekt& Object, std::string_view Type);
  // The IEC 60870-5-103 address AT_OBJ: the whole number, function code, information number
  // and index.
  static void ImportDownAddress(Objekt& Object, int32_t Address);

 protected:
  void ExportObjects(TLines& Lines);
  void ExportObject(TLines& Lines, Objekt& Object);
  // The fields of the import line read into FLineReader (file line Index + 1) into Object,
  // within what a configuration file holds; each value taken otherwise than it stands is told.
  void ImportObjectFields(size_t Index, Objekt& Object);
  // A warning about the import line Index + 1: what was read and what was made of it.
  void TellLine(size_t Index, TReadErrorKind Kind, const std::string& Text);

  // The fields of the export line being built.
  std::vector<std::string> FLine;
  // The fields of the import line being read and of the one after it.
  std::vector<std::string> FLineReader;
  std::vector<std::string> FNextLineReader;
  int32_t FRunningNumber = 0;
};

// Adds the file operations and the content test of the loader/saver.
class TCSVSorvoKFileFormat : public TCSVSorvoKFormat {
 public:
  // The export, each line followed by CR LF, written atomically; raises EWriteError when the
  // file cannot be written.
  bool SaveToFile(const std::string& FileName) override;
  // The import; raises EReadError when the file cannot be read (no regular file, too large).
  bool LoadFromFile(const std::string& FileName) override;

  // Whether the first 256 bytes are an import file's header (with ',' or ';', with or without a
  // UTF-8 byte-order mark). A shorter buffer never is.
  static bool IsImportHeader(std::string_view Buffer);
  // IsImportHeader on the first 256 bytes of a file; raises EReadError when the file cannot
  // be opened or is no regular file.
  static bool IsImportFile(const std::string& FileName);
};

}  // namespace qor
