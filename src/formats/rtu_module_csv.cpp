/*
 * Describes the four tables of an RTU module's settings and moves them between memory and a
 * semicolon-separated text file. MakeTables fixes columns, titles and file row counts, and the
 * cell checks, the reader and the writer all look them up there. TRTUModuleData holds the cells;
 * Configure fits its rows to the selected module kind and version, and UpdateDoubleInputs pairs
 * the inputs that take two rows. ReadRTUModuleLines fills a copy section by section and hands it
 * over only at the end. BuildRTUModuleLines writes every table at its full file size, whatever the
 * module has.
 */
#include "formats/rtu_module_csv.h"

#include "foundation/file_io.h"
#include "foundation/read_error.h"
#include "foundation/text_utils.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

namespace qor {

namespace {

TRTUColumn Col(std::string Caption, std::string Hint, std::string CSVName, TRTUCellKind Kind,
               std::vector<std::string> List = {}) {
  return {std::move(Caption), std::move(Hint), std::move(CSVName), Kind, std::move(List)};
}

// Builds a line such as "#SEQ_NO;IN_USE;", with a semicolon after every name. The leading "#"
// makes the reader treat it as a heading and not as a row.
std::string TitleOf(const std::vector<TRTUColumn>& Columns, std::string_view Extra = {}) {
  std::string line = "#";
  for (const auto& column : Columns) line += column.CSVName + ";";
  if (!Extra.empty()) line += std::string(Extra) + ";";
  return line;
}

std::array<TRTUTableInfo, cRTUTableCount> MakeTables() {
  const std::vector<std::string> inUse = {"0 - In use", "1 - Removed", "2 - In use"};
  std::array<TRTUTableInfo, cRTUTableCount> t;

  auto& di = t[rtDigitalInputs];
  di.SectionHeader = "#Digital inputs, Digi_conf.db";
  // The number of lines the table takes in a file. A module may have fewer rows, and
  // BuildRTUModuleLines fills up the difference.
  di.FileRows = 24;
  di.FixedRows = 2;
  // The order is that of the cells in a file line and of the indexes used in code:
  // UpdateDoubleInputs takes the signal type from column 2.
  di.Columns = {
      Col("No.", "", "SEQ_NO", rckRowNumber),
      Col("In use", "", "IN_USE", rckList, inUse),
      Col("Type", "", "SGN_TYPE", rckList,
          {"0 - Single", "1 - Double", "2 - Counter", "3 - Counter(double)"}),
      Col("Time tag", "", "TIME_TAGGED", rckList, {"0 - Yes", "1 - No"}),
      Col("Tolerant time", "0 = 5ms", "DEBOUNCE_TOLERANT", rckWhole),
      Col("Intolerant time", "0 = 5ms", "DEBOUNCE_INTOLERANT", rckWhole),
      Col("Chatter times", "0 = 5", "CHATTER_TIMES", rckWhole),
      Col("Base time", "0 = 500ms", "CHATTER_BASE_TIME", rckWhole),
      Col("Lock-out multipl.", "0 = 1", "CHATTER_LOCK_OUT_P", rckWhole),
      Col("Counter DB", "0 = 100", "COUNTER_DEADB", rckWhole),
  };
  di.TitleLine = TitleOf(di.Columns);

  auto& fo = t[rtFormulas];
  fo.SectionHeader = "#Formulas, DForm_conf.db";
  fo.FileRows = 24;
  fo.FixedRows = 1;
  fo.Columns = {Col("No.", "", "SEQ_NO", rckRowNumber), Col("Operands", "", "LENGTH", rckWhole),
                Col("I.1", "", "INP_1", rckWhole)};
  // Each further operand adds an operator and an input, which makes 3 + 14 * 2 = 31 columns up to
  // INP_15. The empty choice stands for no operator.
  for (int k = 2; k <= 15; ++k) {
    const std::string n = std::to_string(k);
    fo.Columns.push_back(Col("Op", "", "OP_" + n, rckList, {"OR", "AND", "XOR", ""}));
    fo.Columns.push_back(Col("I." + n, "", "INP_" + n, rckWhole));
  }
  fo.TitleLine = TitleOf(fo.Columns);

  auto& co = t[rtControls];
  co.SectionHeader = "#Controls, Ctr_conf.db";
  co.FileRows = 10;
  co.FixedRows = 2;
  co.Columns = {
      Col("No.", "", "SEQ_NO", rckRowNumber),
      Col("In use", "", "IN_USE", rckList, {"0 - Removed", "1 - Removed", "2 - In use"}),
      Col("Direct execute", "", "DIRECT_EXEC", rckList, {"0 - No", "1 - Yes"}),
      Col("Short pulse length", "0 = 1500ms", "SHORT_P_TIME", rckWhole),
      Col("Short pulses", "0 = 1", "SHORT_PULSES", rckWhole),
      Col("Long pulse length", "0 = 3000ms", "LONG_P_TIME", rckWhole),
      Col("Long pulse", "0 = 1", "LONG_PULSES", rckWhole),
  };
  co.TitleLine = TitleOf(co.Columns);

  auto& ai = t[rtAnalogInputs];
  ai.SectionHeader = "#Analog inputs, Ana_conf.db";
  ai.FileRows = 12;
  ai.FixedRows = 2;
  ai.Columns = {
      Col("No.", "", "SEQ_NO", rckRowNumber),
      Col("In use", "", "IN_USE", rckList, inUse),
      Col("Range", "", "RANGE", rckList,
          {"0 - +-5mA", "1 - 0..5mA", "2 - +-10mA", "3 - 0..10mA", "4 - +-20mA", "5 - 0..20mA",
           "6 - 4..20mA", "7 - +-10V"}),
      Col("Filtr. time", "0 = 300ms", "FILTR_COEFF", rckWhole),
      Col("Zero zone", "0 = 0.5%", "ZERO_DEAD_ZN", rckDecimal),
      Col("Deadb.1", "0 = 2%", "DEADBAND_1", rckDecimal),
      Col("Time tag", "", "TIMETAG", rckList,
          {"0 - No TimeTag", "1 - With Short TimeTag", "2 - With Long TimeTag"}),
      Col("Minimal interval", "0 = 3000ms", "MIN_INTERVAL", rckWhole),
      Col("Deadb.2", "0 = 10%", "DEADBAND_2", rckDecimal),
      Col("DB 2 time", "0 = 600ms", "DEADB2_TIME", rckWhole),
      Col("Rec.Interval", "0 = 60", "PER_REC_INTERVAL", rckWhole),
      Col("Crit.min.", "0 = -100%", "MIN_ALM", rckWhole),
      Col("Crit.max.", "0 = 100%", "MAX_ALM", rckWhole),
  };
  // The file names a column the table does not have.
  ai.TitleLine = TitleOf(ai.Columns, "MAX_PER_RECS");
  return t;
}

// Built on first use and kept until the program ends, so references and views into the tables stay
// valid.
const std::array<TRTUTableInfo, cRTUTableCount>& Tables() {
  static const auto tables = MakeTables();
  return tables;
}

constexpr std::string_view cSectionCommonTitle =
    "#COMM_SPEED;CONTR_ADDR;ASDU_ADDR;OBJ_BASE_ADDR;ASDU_LEN;OBJ_LEN;RTS_DCD;PER_REQ_MODE;"
    "GPS_ENABLED;REF_VOLT_CORR;VER_NO;SP_BUFF_LEN;PARITY_STOPB;GPS_SHORT_TIME;"
    "GPS_DISAB_PROT_SYNC;";
constexpr std::string_view cFileMark = "#RTU Modules;";
// Its first character matters: ReadRTUModuleLines takes the delimiter for headings and the common
// line from it.
constexpr std::string_view cFirstLine = ";,;2";
constexpr std::string_view cTitleLine = "#RTU Modules;";

// Compares with the full choice texts, so a cell holding just "1" does not count as double. A
// change to the choices in MakeTables has to be made here too.
bool IsDoubleType(std::string_view Type) {
  return Type == "1 - Double" || Type == "3 - Counter(double)";
}

// Splits as a delimited string list with a quote character and strict delimiters, keeping at
// most MaxFields fields: a field that starts with the quote runs to the closing quote (doubled
// quotes stand for one) and whatever follows up to the delimiter starts another field; a
// delimiter at the very end adds an empty field.
std::vector<std::string> SplitQuoted(std::string_view Line, char Delimiter, char Quote,
                                     size_t MaxFields) {
  // With ";" and "'" the text 'a;b';c gives a;b and c, while 'a'b;c gives a, b and c. An empty
  // line gives no field at all, so callers must check before taking the first one.
  std::vector<std::string> fields;
  size_t p = 0;
  const size_t n = Line.size();
  while (p < n && fields.size() < MaxFields) {
    std::string field;
    if (Line[p] == Quote) {
      ++p;
      // A quote that is never closed takes the rest of the line, delimiters included, into this
      // field.
      while (p < n) {
        if (Line[p] == Quote) {
          if (p + 1 < n && Line[p + 1] == Quote) {
            field += Quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        field += Line[p++];
      }
    } else {
      const size_t start = p;
      while (p < n && Line[p] != Delimiter) ++p;
      field.assign(Line.substr(start, p - start));
    }
    fields.push_back(std::move(field));
    if (p < n && Line[p] == Delimiter) {
      ++p;
      // Without this a closing delimiter would be lost: "a;" gives "a" and an empty field, unless
      // MaxFields is already reached.
      if (p == n && fields.size() < MaxFields) fields.emplace_back();
    }
  }
  return fields;
}

// Pieces between semicolons, at most MaxFields.
std::vector<std::string> SplitCells(std::string_view Line, size_t MaxFields) {
  // Quotes have no meaning here. An empty line gives one empty cell, and text beyond the last
  // allowed cell is dropped, which also removes the empty piece after a closing semicolon.
  std::vector<std::string> cells;
  size_t start = 0;
  while (cells.size() < MaxFields) {
    const size_t end = Line.find(';', start);
    if (end == std::string_view::npos) {
      cells.emplace_back(Line.substr(start));
      break;
    }
    cells.emplace_back(Line.substr(start, end - start));
    start = end + 1;
  }
  return cells;
}

// The digits a text starts with.
std::string_view LeadingDigits(std::string_view Text) {
  size_t n = 0;
  while (n < Text.size() && Text[n] >= '0' && Text[n] <= '9') ++n;
  return Text.substr(0, n);
}

// A common value as the common line carries it: quoted where the separator or a leading quote
// would split or unquote it otherwise, quotes inside doubled.
std::string CommonField(const std::string& Text) {
  constexpr char cQuote = '\'';
  // A quote further inside, as in a'b, needs no care, because SplitQuoted looks for an opening
  // quote only where a field starts.
  if (Text.find(';') == std::string::npos && (Text.empty() || Text.front() != cQuote)) return Text;
  std::string field(1, cQuote);
  // Doubling the inner quotes lets SplitQuoted restore them: 'x is written as '''x' and read back
  // as 'x.
  for (const char c : Text) {
    field += c;
    if (c == cQuote) field += cQuote;
  }
  field += cQuote;
  return field;
}

std::optional<double> ParseDecimal(std::string_view Text) {
  std::string s(Trim(Text));
  // Both decimal marks are accepted, but no grouping: "1,5" is 1.5, while "1,000.5" turns into
  // "1.000.5" and is refused below.
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return std::nullopt;
  const char* first = s.data();
  // std::from_chars does not accept a leading plus sign.
  if (*first == '+') ++first;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value);
  // The whole text has to be used up. Infinity and NaN are refused as well, since std::from_chars
  // would read them.
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Blanks around, an optional sign, digits, and with Decimals digits after one "." or ",".
bool IsPlainNumber(std::string_view Text, bool Decimals) {
  Text = Trim(Text);
  if (!Text.empty() && (Text.front() == '-' || Text.front() == '+')) Text.remove_prefix(1);
  const std::string_view whole = LeadingDigits(Text);
  Text.remove_prefix(whole.size());
  if (Decimals && !Text.empty() && (Text.front() == '.' || Text.front() == ',')) {
    Text.remove_prefix(1);
    const std::string_view fraction = LeadingDigits(Text);
    // One side of the mark may be empty, so ".5" and "5." pass, but a mark alone does not.
    if (whole.empty() && fraction.empty()) return false;
    Text.remove_prefix(fraction.size());
    return Text.empty();
  }
  return !whole.empty() && Text.empty();
}

}  // namespace

// A value outside the table list raises std::out_of_range.
const TRTUTableInfo& RTUTableInfo(TRTUTable Table) {
  return Tables().at(static_cast<size_t>(Table));
}

const std::string& RTUCommonTitleLine() {
  static const std::string line(cSectionCommonTitle);
  return line;
}

const std::vector<std::string>& RTUCommonChoices(TRTUCommonSlot Slot) {
  // Shared by all slots without a fixed choice, so that a reference can be returned for them too.
  static const std::vector<std::string> none;
  static const std::vector<std::string> speed = {"0 (9600)",  "1 (200)",  "2 (300)",  "3 (600)",
                                                 "4 (1200)",  "5 (2400)", "6 (4800)", "7 (9600)",
                                                 "8 (19200)", "9 (38400)"};
  static const std::vector<std::string> handshake = {"0 - Online", "1 - Online RTS/CTS",
                                                     "2 - Offline RTS"};
  static const std::vector<std::string> perReq = {"0 - Req. per.", "1 - Spont. per."};
  static const std::vector<std::string> gps = {"0 - No", "1 - SVO-GPS", "2 - Hopf 6870"};
  static const std::vector<std::string> parity = {
      "0 - No", "1 - Odd", "2 - Even", "16 - No. 2 SB", "17 - Odd. 2 SB", "18 - Even. 2 SB"};
  switch (Slot) {
    case rcsCommSpeed:
      return speed;
    case rcsRtsDcd:
      return handshake;
    case rcsPerReqMode:
      return perReq;
    case rcsGpsEnabled:
      return gps;
    case rcsParityStopb:
      return parity;
    default:
      return none;
  }
}

TRTUModuleLayout RTUModuleLayout(TRTUModuleKind Kind, int MajorVersion) {
  constexpr int32_t cBase = 0xFC40;
  TRTUModuleLayout l;
  l.FirstNumber = {1, 1, 1, 1};
  l.DIParams = 9;
  l.FormulaWords = 16;
  l.DOParams = 6;
  switch (Kind) {
    case rmkDI:
      // A table that gets no rows here is not on the module; Configure then falls back to the
      // table's file size.
      l.Rows[rtDigitalInputs] = 24;
      l.Rows[rtFormulas] = 24;
      l.DIBase = cBase;
      break;
    case rmkAI:
      l.Rows[rtAnalogInputs] = 12;
      l.AIParams = 9;
      l.AIBase = cBase;
      break;
    case rmkDO:
      // The only row count that depends on the version, which is why CommonChanged runs Configure
      // again for this kind. An unknown version is 0 and gets 8 rows.
      l.Rows[rtControls] = MajorVersion == 6 ? 10 : 8;
      l.DOBase = cBase;
      break;
    case rmkCombi:
      // Both lists are indexed by TRTUTable. The first numbers 11, 11, 1 and 5 agree with the
      // offsets 10 and 4 in ReadRTUModuleLines, so change them together.
      l.Rows = {12, 12, 4, 6};
      l.FirstNumber = {11, 11, 1, 5};
      l.AIParams = 11;
      l.AIBase = cBase;
      l.DIBase = 0xFCA0;
      l.DOBase = 0xFE20;
      break;
    case rmkNone:
      break;
  }
  return l;
}

// Accepts the two words or a number, where anything but 0 is true; that covers the "-1"
// BuildRTUModuleLines writes. Value is left alone when the answer is false.
bool TryRTUBool(std::string_view Text, bool& Value) {
  const std::string_view t = Trim(Text);
  if (SameText(t, "True")) {
    Value = true;
    return true;
  }
  if (SameText(t, "False")) {
    Value = false;
    return true;
  }
  // ParseDecimal would take a comma as the decimal mark, but here "1,0" is refused.
  if (const auto number = ParseDecimal(t); number && t.find(',') == std::string_view::npos) {
    Value = *number != 0;
    return true;
  }
  return false;
}

double RTUDecimalValue(std::string_view Text) {
  return ParseDecimal(Text).value_or(0.0);
}

// Brings a cell into its standard form and returns what it cannot read unchanged, so a wrong entry
// stays visible instead of turning into 0.
std::string ValidateRTUCell(TRTUTable Table, int Column, std::string_view Text,
                            char DecimalSeparator) {
  const auto& columns = RTUTableInfo(Table).Columns;
  if (Column < 0 || static_cast<size_t>(Column) >= columns.size()) return std::string(Text);
  const TRTUColumn& column = columns[static_cast<size_t>(Column)];
  switch (column.Kind) {
    case rckRowNumber:
    case rckList:
      return std::string(Text);
    case rckDecimal: {
      if (!IsPlainNumber(Text, true)) return std::string(Text);
      std::string s = fmt::format("{:.2f}", RTUDecimalValue(Text));
      // A small negative such as -0.001 rounds to "-0.00"; the sign is taken off.
      if (s == "-0.00") s = "0.00";
      // The format call always gives a point, so the wanted separator goes in afterwards: "1,5"
      // with ',' becomes "1,50".
      std::replace(s.begin(), s.end(), '.', DecimalSeparator);
      return s;
    }
    case rckWhole: {
      // Only a sign and digits get as far as the conversion. A number beyond 32 bits has no value
      // and stays as typed.
      const std::optional<int32_t> value =
          IsPlainNumber(Text, false) ? TryStrToInt(Trim(Text)) : std::nullopt;
      return value ? std::to_string(*value) : std::string(Text);
    }
  }
  return std::string(Text);
}

TRTUModuleData::TRTUModuleData() {
  // Every table first gets its file size in empty rows with all columns, since Configure writes to
  // cell 0 of each row.
  for (int t = 0; t < cRTUTableCount; ++t) {
    const auto& info = RTUTableInfo(static_cast<TRTUTable>(t));
    Rows[static_cast<size_t>(t)].assign(static_cast<size_t>(info.FileRows),
                                        std::vector<std::string>(info.Columns.size()));
  }
  Configure();
}

// Has to run after a change of Selected, and for a DO module after a change of MajorVersion, so
// that row counts and numbers fit again.
void TRTUModuleData::Configure() {
  const TRTUModuleLayout layout = RTUModuleLayout(Selected, MajorVersion);
  for (int t = 0; t < cRTUTableCount; ++t) {
    const auto ut = static_cast<size_t>(t);
    const auto& info = RTUTableInfo(static_cast<TRTUTable>(t));
    const int rows = layout.Rows[ut] > 0 ? layout.Rows[ut] : info.FileRows;
    // Rows that remain keep their cells, rows beyond the new count are lost, and added ones are
    // empty.
    Rows[ut].resize(static_cast<size_t>(rows), std::vector<std::string>(info.Columns.size()));
    for (size_t r = 0; r < Rows[ut].size(); ++r) {
      // Column 0 is always derived from the position: the 12 digital inputs of a combined module
      // are numbered 11 to 22.
      Rows[ut][r][0] = std::to_string(layout.FirstNumber[ut] + static_cast<int>(r));
    }
  }
  // The marks need one entry per digital input row, so they are rebuilt after the resize.
  UpdateDoubleInputs();
}

void TRTUModuleData::CommonChanged() {
  bool unused = false;
  // Checked before anything is derived from the slots, so a bad text leaves Kind and MajorVersion
  // as they were. An empty text is refused as well.
  for (const TRTUCommonSlot slot : {rcsGpsShortTime, rcsGpsDisabProtSync}) {
    const std::string& text = Common[static_cast<size_t>(slot)];
    if (!TryRTUBool(text, unused)) {
      throw EReadError(
          TReadErrorKind::IllegalValue,
          fmt::format("\"{}\" in {} is not a valid boolean value", text,
                      slot == rcsGpsShortTime ? "GPS_SHORT_TIME" : "GPS_DISAB_PROT_SYNC"));
    }
  }
  const std::string& version = Common[rcsVerNo];
  const size_t blank = version.find(' ');
  // The version text names the kind only while none is set; a kind already known is never
  // replaced.
  if (Kind == rmkNone && blank != std::string::npos && blank >= 2) {
    const std::string_view name = std::string_view(version).substr(0, blank);
    if (name == "DI")
      Kind = rmkDI;
    else if (name == "AI")
      Kind = rmkAI;
    else if (name == "DO")
      Kind = rmkDO;
    else if (name == "CMB")
      Kind = rmkCombi;
  }
  // In "DO 6.1" the blank is at 2, so the character at 3 gives version 6. Without a blank the
  // first character is tried.
  const size_t at = blank == std::string::npos ? 0 : blank + 1;
  // Takes a single digit, so "DO 12" gives 1; anything else, or no text there, gives 0.
  MajorVersion =
      at < version.size() && version[at] >= '0' && version[at] <= '9' ? version[at] - '0' : 0;
  if (Selected == rmkDO && Kind == rmkDO) Configure();
}

void TRTUModuleData::UpdateDoubleInputs() {
  auto& rows = Rows[rtDigitalInputs];
  // A mark equal to its own row means an input of its own; a mark one lower means the second half
  // of the double input above.
  DIMarks.assign(rows.size(), 0);
  if (rows.empty()) return;
  bool previousDouble = IsDoubleType(rows[0][2]);
  for (size_t r = 1; r < rows.size(); ++r) {
    // Read before the type below is overwritten, because the next round needs to know what this
    // row was.
    const bool isDouble = IsDoubleType(rows[r][2]);
    // Only a row that is an input of its own can claim the next one. Three doubles and a single
    // get the marks 0, 0, 2, 2: row 1 belongs to row 0, so row 2 starts a new pair and takes row
    // 3.
    if (DIMarks[r - 1] == static_cast<int>(r - 1) && previousDouble) {
      rows[r][2] = "0 - Single";
      DIMarks[r] = static_cast<int>(r - 1);
    } else {
      DIMarks[r] = static_cast<int>(r);
    }
    previousDouble = isDouble;
  }
}

// Rows outside the marks answer false, so GetRowText leaves the range check to its own access.
bool TRTUModuleData::IsSecondHalf(int Row) const {
  return Row >= 0 && static_cast<size_t>(Row) < DIMarks.size() &&
         DIMarks[static_cast<size_t>(Row)] != Row;
}

const std::vector<std::string>& TRTUModuleData::GetRowText(TRTUTable Table, int Row) const {
  const auto& rows = Rows.at(static_cast<size_t>(Table));
  // A second half shows the complete row above it, number cell included; its own cells stay stored
  // but are not seen through this method.
  if (Table == rtDigitalInputs && IsSecondHalf(Row)) return rows.at(static_cast<size_t>(Row - 1));
  return rows.at(static_cast<size_t>(Row));
}

const std::string& TRTUModuleData::GetParamCell(TRTUTable Table, int Row, int Column) const {
  return GetRowText(Table, Row).at(static_cast<size_t>(Column));
}

bool TRTUModuleData::CommonBool(TRTUCommonSlot Slot) const {
  bool value = false;
  // A text that is no boolean counts as false here and raises nothing, unlike in CommonChanged.
  return TryRTUBool(Common.at(static_cast<size_t>(Slot)), value) && value;
}

int TRTUModuleData::RowNumber(TRTUTable Table, int Row) const {
  // Reads the stored row directly, so a second half gives its own number and not that of the row
  // above. A cell that is no number gives 0.
  return StrToIntDef(Rows.at(static_cast<size_t>(Table)).at(static_cast<size_t>(Row))[0], 0);
}

bool ReadRTUModuleLines(const std::vector<std::string>& Lines, TRTUModuleData& Data,
                        char DecimalSeparator) {
  if (Lines.size() < 2) {
    throw EReadError(TReadErrorKind::NotAConfiguration,
                     "The RTU module file has fewer than two lines.");
  }
  // A file of another kind is answered with false, not an exception, and Data is untouched.
  if (!ContainsNoCase(Lines[1], cFileMark)) return false;
  const size_t lineCount = std::min(Lines.size(), cRTUModuleFileMaxLines);

  // Read into a copy, so a bad file leaves nothing half done.
  TRTUModuleData d = Data;
  // Applies to headings and to the common line only; table rows are always split at semicolons by
  // SplitCells.
  const char delimiter = Lines[0].empty() ? ';' : Lines[0][0];
  constexpr char cQuote = '\'';

  enum { sNone, sCommon, sTable } section = sNone;
  TRTUTable table = rtDigitalInputs;
  int nextRow = 1;
  int offset = 0;
  struct THeader {
    std::string_view Text;
    bool Common;
    TRTUTable Table;
  };
  const THeader headers[] = {
      {cRTUCommonHeader, true, rtDigitalInputs},
      {RTUTableInfo(rtDigitalInputs).SectionHeader, false, rtDigitalInputs},
      {RTUTableInfo(rtFormulas).SectionHeader, false, rtFormulas},
      {RTUTableInfo(rtControls).SectionHeader, false, rtControls},
      {RTUTableInfo(rtAnalogInputs).SectionHeader, false, rtAnalogInputs},
  };

  // Starts at the third line, as the first gave the delimiter and the second the file mark.
  for (size_t i = 2; i < lineCount; ++i) {
    const std::string& line = Lines[i];
    if (line.empty()) continue;
    // The first field is enough to recognise a heading, and it is already without quotes here.
    const std::vector<std::string> first = SplitQuoted(line, delimiter, cQuote, 1);
    if (!first.empty() && StartsWith(first[0], "#")) {
      // A heading that matches none of these, such as a line of column names, leaves the section
      // as it is and only restarts the row count.
      for (const THeader& h : headers) {
        if (ContainsNoCase(first[0], h.Text)) {
          section = h.Common ? sCommon : sTable;
          table = h.Table;
        }
      }
      nextRow = 1;
      offset = 0;
      // Follows the selected kind, not the one found in the version text, just as Configure does
      // when it sizes the rows.
      if (d.Selected == rmkCombi && section == sTable) {
        if (table == rtDigitalInputs || table == rtFormulas) offset = 10;
        if (table == rtAnalogInputs) offset = 4;
      }
      continue;
    }
    if (section == sCommon) {
      const auto fields = SplitQuoted(line, delimiter, cQuote, cRTUCommonSlots);
      // Slots beyond the fields of a short line keep the values they had before.
      for (size_t f = 0; f < fields.size(); ++f) d.Common[f] = fields[f];
      // May raise for a bad boolean; only the copy is lost then. For a DO module it may also
      // resize the control rows, so the common line belongs before the tables, where the writer
      // puts it.
      d.CommonChanged();
    } else if (section == sTable) {
      auto& rows = d.Rows[static_cast<size_t>(table)];
      const size_t columns = RTUTableInfo(table).Columns.size();
      const auto cells = SplitCells(line, columns);
      // Lines beyond the module's rows are counted but not stored: a DO module with 8 rows ignores
      // the last two of the 10 in a file.
      if (nextRow >= 1 && static_cast<size_t>(nextRow) <= rows.size()) {
        auto& row = rows[static_cast<size_t>(nextRow - 1)];
        // Starts after the number cell, because the file's own number is not used. Columns missing
        // at the end of the line keep their earlier content.
        for (size_t c = 1; c < cells.size(); ++c) {
          row[c] = cells[c].empty()
                       ? std::string()
                       : ValidateRTUCell(table, static_cast<int>(c), cells[c], DecimalSeparator);
        }
        // The first analog line of a combined module becomes 4 + 1 = 5.
        row[0] = std::to_string(offset + nextRow);
      }
      ++nextRow;
    }
  }
  // Runs after all rows are in, since a pair depends on the row above. It may turn a type read
  // from the file into "0 - Single".
  d.UpdateDoubleInputs();
  Data = std::move(d);
  return true;
}

std::vector<std::string> BuildRTUModuleLines(const TRTUModuleData& Data) {
  std::vector<std::string> lines;
  lines.emplace_back(cFirstLine);
  lines.emplace_back(cTitleLine);
  lines.emplace_back(cRTUCommonHeader);
  lines.push_back(RTUCommonTitleLine());
  std::string common;
  // One slot is always written as a constant and the two GPS flags as "-1" or "0", whatever text
  // they hold, so that reading the line back passes the check in CommonChanged.
  for (int s = 0; s < cRTUCommonColumns; ++s) {
    if (s == rcsSpBuffLen)
      common += cRTUSpBuffLen;
    else if (s == rcsGpsShortTime || s == rcsGpsDisabProtSync)
      common += Data.CommonBool(static_cast<TRTUCommonSlot>(s)) ? "-1" : "0";
    else
      common += CommonField(Data.Common[static_cast<size_t>(s)]);
    common += ';';
  }
  lines.push_back(std::move(common));
  for (int t = 0; t < cRTUTableCount; ++t) {
    const auto table = static_cast<TRTUTable>(t);
    const auto& info = RTUTableInfo(table);
    lines.push_back(info.SectionHeader);
    lines.push_back(info.TitleLine);
    const auto& rows = Data.Rows[static_cast<size_t>(t)];
    // The file always has the full number of lines per table. A control table with 8 rows gets two
    // more lines of seven semicolons.
    for (int r = 0; r < info.FileRows; ++r) {
      std::string line;
      if (static_cast<size_t>(r) < rows.size()) {
        // Goes through GetRowText, so the line of a second half repeats the one of the double
        // input above it.
        for (const auto& cell : Data.GetRowText(table, r)) line += cell + ";";
      } else {
        line.assign(info.Columns.size(), ';');
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// Returns an empty text when the value can be written; otherwise the reason, worded to follow the
// name of the value.
std::string WhyRTUCommonTextRefused(TRTUCommonSlot Slot, std::string_view Text) {
  for (const char c : Text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return "holds a line break or another control character, which the module file cannot "
             "carry";
    }
  }
  // Only this slot matters because it stands first on the common line. Quoting would not help, as
  // the reader removes quotes before it looks for "#".
  if (Slot == rcsCommSpeed && !Text.empty() && Text.front() == '#') {
    return "starts with \"#\", which makes the module file's line a heading";
  }
  return {};
}

bool LoadRTUModuleFile(const std::string& FileName, TRTUModuleData& Data, char DecimalSeparator) {
  const TFileReadResult read = ReadRegularFile(FileName, cRTUModuleFileMaxSize);
  if (!read.Ok()) throw EReadError(ReadErrorOf(read));
  std::vector<std::string_view> views;
  // Too many lines are an error here, whereas ReadRTUModuleLines called directly just ignores the
  // lines past the limit.
  if (!SplitLineViews(read.Text, cRTUModuleFileMaxLines, views)) {
    throw EReadError(TReadErrorKind::TooLarge, fmt::format("\"{}\" has more than {} lines.",
                                                           FileName, cRTUModuleFileMaxLines));
  }
  const std::vector<std::string> lines(views.begin(), views.end());
  return ReadRTUModuleLines(lines, Data, DecimalSeparator);
}

void SaveRTUModuleFile(const std::string& FileName, const TRTUModuleData& Data) {
  std::string error;
  // The whole text is built before the file is written, and a failure reaches the caller as an
  // exception with the reason.
  if (!WriteFileAtomically(FileName, TextOfLines(BuildRTUModuleLines(Data)), false, &error)) {
    throw EWriteError(error);
  }
}

std::string_view RTUDefaultResourceName(TRTUModuleKind Kind) {
  // Only the combined module has a resource of its own; all other kinds, rmkNone included, share
  // the general one.
  return Kind == rmkCombi ? "DEFAULTCOMBI.CSV" : "DEFAULT.CSV";
}

std::string_view RTUWorkingFileName(TRTUModuleKind Kind) {
  return Kind == rmkCombi ? "db_combi.csv" : "db.csv";
}

}  // namespace qor
