/*
 * Turns a bound configuration into lines of CSV text and works out how old a version that text may
 * claim. The format's entry points check the separators, settle the version and make a writer for
 * the one write. The writer runs the sections in a fixed order, and each section passes its
 * records through column tables whose cells land side by side in one row buffer, which AddRow
 * turns into a line. Prefix, separators, row device and row number are state shared by those
 * cells, so they have to be set before the first cell that uses them.
 */
#include "formats/csv_writer.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "formats/csv_columns.h"
#include "formats/csv_format.h"
#include "foundation/constants.h"
#include "foundation/settings.h"
#include "model/formula_object.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

// Restores a value when the scope ends, also after an exception.
template <class T>
class TRestore {
 public:
  explicit TRestore(T& Ref) : FRef(Ref), FSaved(Ref) {}
  ~TRestore() { FRef = FSaved; }
  // Not copyable: a second guard on the same value would write it back twice. The referenced value
  // has to outlive the guard.
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& FRef;
  T FSaved;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cells

TCSVWriter::TCSVWriter(TCSVFormat& Format)
    : FFormat(Format), FNumberDecimalSeparator(Format.GetDecimalChar()) {}

// Returns the place where the row goes on in the new buffer, so pointers taken from RowRoom
// earlier are dead after this. Capacity doubles unless the request needs more: with capacity 10,
// length 8 and 5 bytes wanted it becomes max(20, 13) = 20; an empty writer gets just what was
// asked for.
char* TCSVWriter::GrowRow(size_t Bytes) {
  const size_t capacity = std::max(2 * FRowCapacity, FRowLength + Bytes);
  auto row = std::make_unique<char[]>(capacity);
  // Only the characters in use are copied, and this must come before the move below, which frees
  // the old buffer.
  std::copy(FRow.get(), FRow.get() + FRowLength, row.get());
  FRow = std::move(row);
  FRowCapacity = capacity;
  return FRow.get() + FRowLength;
}

// Text must not point into the row itself, as making room may free that buffer. For the prefix '
// and the text a;b the room is 3 + 2 * (1 + 3) = 11 bytes, so the quoted form fits without asking
// again.
void TCSVWriter::AppendCell(std::string_view Text, bool SingleLine) {
  // Room for the worst case: a separator, two quotes and every character doubled.
  char* const start = RowRoom(3 + 2 * (FCellPrefix.size() + Text.size()));
  char* out = start;
  // The cell count decides, not the row length: an empty first cell without a prefix leaves the
  // length at 0, yet the second cell still needs its separator.
  if (FRowCellCount++ > 0) *out++ = FJoinSeparator;
  char* const cell = out;
  // The cell as CSVSingleLine makes it, copied in one pass that notes whether CSVQuoteCell would
  // quote it; most cells need no quotes.
  // Locals, because the row's characters could alias the writer's members for the compiler.
  const char separator = FJoinSeparator;
  bool quoted = false;
  auto put = [&out, &quoted, separator, SingleLine](std::string_view Part) {
    bool special = false;
    for (char c : Part) {
      // Replaced character by character, so CR LF becomes two blanks and the length stays the
      // same.
      if (SingleLine && (c == '\r' || c == '\n')) c = ' ';
      special |= (c == separator) | (c == '"');
      *out++ = c;
    }
    quoted |= special;
  };
  put(FCellPrefix);
  put(Text);
  if (quoted) {
    // CSVQuoteCell reads the cell from the row, so its result is kept in a string of its own
    // before it overwrites the same place.
    const std::string text =
        CSVQuoteCell(std::string_view(cell, static_cast<size_t>(out - cell)), separator);
    out = std::copy(text.begin(), text.end(), cell);
  }
  // The length is taken from the end pointer only now; until here the row officially ends before
  // this cell.
  FRowLength = static_cast<size_t>(out - FRow.get());
}

// With ',' as both separators this is false for Decimals and true without, since an integer cannot
// contain the comma. With ';' and the prefix ' it is true for both.
bool TCSVWriter::PlainNumberCells(bool Decimals) const {
  // Digits, a sign and the decimal separator: only a separator or a quote among them, or in the
  // prefix, needs quotes.
  const char separator = FJoinSeparator;
  // These characters can occur in any number, so such a separator rules out the short path
  // altogether.
  if (separator == '-' || (separator >= '0' && separator <= '9')) return false;
  if (Decimals && (separator == FNumberDecimalSeparator || FNumberDecimalSeparator == '"')) {
    return false;
  }
  for (char c : FCellPrefix) {
    if (c == separator || c == '"') return false;
  }
  return true;
}

// The caller must have reserved the prefix's length; nothing is checked here, and the row length
// is left for the caller to set.
char* TCSVWriter::PutPrefix(char* Out) const {
  // One apostrophe, or none: a call to copy it would cost more than the cell.
  if (FCellPrefix.size() == 1) {
    *Out = FCellPrefix[0];
    return Out + 1;
  }
  return std::copy(FCellPrefix.begin(), FCellPrefix.end(), Out);
}

// Takes the slower AppendCell only when quotes might be needed, for example for 1,5 in a row
// joined with commas.
void TCSVWriter::AppendNumberCell(std::string_view Number) {
  if (!PlainNumberCells(true)) {
    AppendCell(Number, false);
    return;
  }
  // Exact room for separator, prefix and digits, with none for quotes; that is right only because
  // PlainNumberCells has ruled them out.
  char* out = RowRoom(1 + FCellPrefix.size() + Number.size());
  if (FRowCellCount++ > 0) *out++ = FJoinSeparator;
  out = PutPrefix(out);
  out = std::copy(Number.begin(), Number.end(), out);
  FRowLength = static_cast<size_t>(out - FRow.get());
}

// Reserves for the longest number but counts only what was written: 12 as a second cell, with ';'
// and the prefix ', asks for 1 + 1 + 20 = 22 bytes and adds the four characters ;'12 to the row.
void TCSVWriter::AddIntCell(int64_t Value) {
  // Most cells of a file: the digits go straight into the row.
  constexpr size_t kLongest = 20;  // "-9223372036854775808"
  if (!PlainNumberCells(false)) {
    char digits[kLongest];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), Value);
    AppendCell(std::string_view(digits, static_cast<size_t>(result.ptr - digits)), false);
    return;
  }
  char* out = RowRoom(1 + FCellPrefix.size() + kLongest);
  if (FRowCellCount++ > 0) *out++ = FJoinSeparator;
  out = PutPrefix(out);
  // A single digit, the most common cell of all.
  if (Value >= 0 && Value <= 9) {
    *out++ = static_cast<char>('0' + Value);
  } else {
    // The conversion result needs no error check, as 20 characters hold every int64_t.
    out = std::to_chars(out, out + kLongest, Value).ptr;
  }
  FRowLength = static_cast<size_t>(out - FRow.get());
}

// A value that CSVWholeFloat accepts never meets the decimal separator, so it can use the less
// strict integer check; the rest are written with the separator the current pass has set.
void TCSVWriter::AddFloatCell(double Value) {
  // Whole numbers, most cells, as CSVFloatText writes them without its string.
  if (const std::optional<int64_t> whole = CSVWholeFloat(Value)) {
    AddIntCell(*whole);
    return;
  }
  AppendNumberCell(CSVFloatText(Value, FNumberDecimalSeparator));
}

// Blanking line breaks keeps one record on one line, whatever a user typed into a name.
void TCSVWriter::AddTextCell(std::string_view Text) {
  AppendCell(Text, true);
}

// A count of zero or less adds nothing, not even a separator.
void TCSVWriter::AddRepeatedCell(std::string_view Text, int Count) {
  for (int i = 0; i < Count; ++i) AddTextCell(Text);
}

// The characters are copied into the new line and the buffer keeps its capacity, so later rows
// seldom allocate.
void TCSVWriter::AddRow(TLines& Lines) {
  Lines.emplace_back(FRow.get(), FRowLength);
  ClearRow();
}

// ---------------------------------------------------------------------------------------------
// Versions and conditions

bool TCSVFormat::IsSectionWritten(int StartingVersion, bool Applies) const {
  // Below cCSVConditionalSectionsVersion the second argument is ignored: a section is then written
  // from its starting version on, even with nothing to put in it. From that version on it also has
  // to apply.
  return FVersionToWrite >= StartingVersion &&
         (FVersionToWrite < cCSVConditionalSectionsVersion || Applies);
}

// Walks down one version at a time for as long as the configuration holds nothing that the next
// lower version would lose. It only computes the result; the caller stores it.
int TCSVFormat::GetDowngradeVersion(int MinimumVersion) {
  int version = FVersionToWrite;
  // A version above cCSVVersion, or a format without a configuration, is returned unchanged.
  if (version > cCSVVersion || FSetupData == nullptr) return version;
  TKXSetupData& config = *FSetupData;
  // True when there are no devices, so an empty list does not stop the descent; allPorts behaves
  // the same way for ports.
  auto allDevices = [&](auto&& Predicate) {
    for (int i = 0; i < config.GetDevCount(); ++i) {
      if (!Predicate(*config.Devices().GetItem(i))) return false;
    }
    return true;
  };
  auto allPorts = [&](auto&& Predicate) {
    for (int i = 0; i < config.GetPrtCount(); ++i) {
      if (!Predicate(*config.Ports().GetItem(i))) return false;
    }
    return true;
  };
  // The numeric code of older versions holds up to three ports of 1-31 (generation 6) or
  // ports 1-10 (generation 5); a port beyond it would read back as not forbidden.
  auto fitsForbiddenPortsCode = [](Objekt& O) {
    const TIntegerRangeForbiddenPorts& ports = O.ForbPorts();
    if (ports.IsAll()) return true;
    // Any generation but 6 gets the limit of 10. In generation 6 the ports 3, 17 and 31 pass,
    // while a fourth port or port 32 fails; elsewhere port 11 already fails. A range covering all
    // ports has passed above, whatever its count.
    const int highestPort = O.GetModelGeneration() == 6 ? 31 : 10;
    return ports.GetCount() < 4 && ports.GetHighest() <= highestPort;
  };
  auto allObjectsOf = [&](const TKXDeviceList& List) {
    for (int d = 0; d < List.Count(); ++d) {
      const Device& dev = *List.GetItem(d);
      for (int o = 0; o < dev.GetObjectCount(); ++o) {
        if (!fitsForbiddenPortsCode(*dev.GetObject(o))) return false;
      }
    }
    return true;
  };
  // Answers for the single step from From to From - 1. A version without a case ends the descent,
  // so each new version needs its own case here, even if it only returns true.
  auto canStepDown = [&](int From) -> bool {
    switch (From) {
      case 45:
      case 40:
        // No condition for these steps. Going below 45 leaves out the history section even if it
        // has entries, because its starting version is 45.
        return true;
      case 44:
        return allDevices([](Device& D) { return D.Linkaddrlen == 1; });
      case 43:
        return allDevices([](Device& D) { return D.ASDUtransfer < 0; });
      case 42:
        // The transparent groups have a section only from version 42 on, so one filled group keeps
        // the version there.
        return config.GetGeneralConf().TransparentGroups().CountNonEmpty() == 0;
      case 41:
        // Matches the starting version 41 of the KXP2 IO section.
        return !config.GetProductSettings().HasKXP2IO();
      case 39:
        // Only Modbus devices can block this step; other protocols pass with any transport value.
        return allDevices([](Device& D) {
          return !IsModbusProtocol(D.GetProtocol()) || D.SubVersion.Transport == 0;
        });
      case 38:
        return allPorts(
            [](Port& P) { return P.InterfaceName.empty() || P.InterfaceName == "eth0"; });
      case 37:
        return allDevices([](Device& D) { return D.GetCauseOfTransmissionLength() == 1; }) &&
               allPorts([](Port& P) { return P.GetCauseOfTransmissionLength() == 1; });
      case 36:
        // Concerns prEn62056Down devices alone: both address texts must be empty or "0".
        return allDevices([](Device& D) {
          auto plain = [](const std::string& S) { return S.empty() || S == "0"; };
          return D.GetProtocol() != prEn62056Down ||
                 (plain(D.GetLinkaddrText()) && plain(D.GetASDUaddrText()));
        });
      case 35: {
        // Forbidden ports occur in three places, the devices, the QJ devices and the formula
        // objects, and a single misfit in one of them stops the step.
        if (!allObjectsOf(config.Devices()) || !allObjectsOf(config.QJDevices())) return false;
        for (int i = 0; i < config.GetFrmObjCount(); ++i) {
          if (!fitsForbiddenPortsCode(*config.GetFrmObj(i))) return false;
        }
        return true;
      }
      case 34:
        // Stricter than the SMS section itself: a port with this protocol stops the step even
        // without a phone number, though it would get no row.
        return allPorts([](Port& P) { return P.GetProtocol() != prSms; });
      default:
        return false;
    }
  };
  // From 45 with a minimum of 43, and a lowest downgrade version below that, the result is 43 if
  // all devices have a Linkaddrlen of 1; one device with 2 makes it stay at 44.
  while (version > MinimumVersion && version > cCSVLowestDowngradeVersion && canStepDown(version)) {
    --version;
  }
  return version;
}

// ---------------------------------------------------------------------------------------------
// Entry points

bool TCSVFormat::WriteToLines(TLines& Lines, bool ShortFilterText, int MinimumVersion) {
  return WriteLines(Lines, ShortFilterText, MinimumVersion, false);
}

// Returns false only for unusable separators, with the lines emptied and the message shown.
// Without a configuration the lines stay as they are and the result is true, though the before and
// after save calls still run.
bool TCSVFormat::WriteLines(TLines& Lines, bool ShortFilterText, int MinimumVersion,
                            bool FormulaTool) {
  if (FSetupData != nullptr) {
    std::string why = CheckSeparators();
    if (!why.empty()) {
      Lines.clear();
      DoMessage(cFormatMsgError, why);
      return false;
    }
  }
  // The lowered version holds for this write only. The guard ends after DoAfterSave, which
  // therefore still sees the version that was written.
  TRestore<int> version(FVersionToWrite);
  // Stands outside the try block, so DoAfterSave runs only if this call has returned.
  DoBeforeSave();
  try {
    FProgress.Start();
    // A minimum of zero or less means no downgrade: the version to write is used as set.
    if (MinimumVersion > 0) FVersionToWrite = GetDowngradeVersion(MinimumVersion);
    if (FSetupData != nullptr) {
      // A line a record (a device's status object too), a heading a device and an address
      // line a port, and a few hundred more, so that the list is not moved as it grows: moving
      // it near the end would copy every line once more and clear fresh memory for twice as
      // many.
      TKXSetupData& config = *FSetupData;
      size_t records = 2 * static_cast<size_t>(config.Ports().Count()) +
                       static_cast<size_t>(config.FormulaDevice().GetObjectCount());
      for (int d = 0; d < config.GetDevCount(); ++d) {
        records += 2 + static_cast<size_t>(config.GetDev(d)->GetObjectCount());
      }
      // For 4 ports, 10 formula objects and 3 devices with 100 objects each this reserves 8 + 10 +
      // 3 * 102 + 512 = 836 lines beyond those present. It is an estimate; a longer file just
      // makes the list grow.
      Lines.reserve(Lines.size() + records + 512);
      TCSVWriter writer(*this);
      writer.SetShortFilterText(ShortFilterText);
      writer.SetFormulaTool(FormulaTool);
      writer.WriteSections(Lines);
    }
  } catch (...) {
    DoAfterSave();
    throw;
  }
  DoAfterSave();
  return true;
}

// Writes with fixed separators, without a downgrade and with the formula section in any case. The
// format's own separators come back on every way out, including a failed separator check or an
// exception.
bool TCSVFormat::WriteForFormulaTool(TLines& Lines) {
  // Both values must be read before the first setter below is called.
  const char field = FFieldSeparator;
  const char decimal = FDecimalSeparator;
  struct TBack {
    TCSVFormat& F;
    char Field;
    char Decimal;
    ~TBack() {
      F.SetFieldSeparator(Field);
      F.SetDecimalSeparator(Decimal);
    }
  } back{*this, field, decimal};
  SetDecimalSeparator('.');
  SetFieldSeparator(';');
  return WriteLines(Lines, false, 0, true);
}

// Unlike WriteLines it makes no save calls and never lowers the version. Without a configuration
// it reports success and leaves the lines alone.
bool TCSVFormat::WriteTemplate(TLines& Lines, int PortKind) {
  if (FSetupData == nullptr) return true;
  std::string why = CheckSeparators();
  if (!why.empty()) {
    Lines.clear();
    DoMessage(cFormatMsgError, why);
    return false;
  }
  TCSVWriter(*this).WriteTemplateLines(Lines, PortKind);
  return true;
}

// Appends to the lines with bare cells, since the prefix is emptied. The given separator is used
// for this writer only; the format's own stays unchanged.
void TCSVFormat::WriteKXPIOLines(TLines& Lines, char Separator) {
  if (FSetupData == nullptr) return;
  TCSVWriter writer(*this);
  writer.SetJoinSeparator(Separator);
  writer.SetCellPrefix({});
  writer.WriteKXPIOSections(Lines);
}

// ---------------------------------------------------------------------------------------------
// Sections

void TCSVWriter::WriteHeaderLine(TLines& Lines) {
  std::tm now{};
  if (const TCSVFormat::TNowSource& clock = FFormat.GetNowSource()) {
    now = clock();
  } else {
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
  }
  // tm_mon counts from 0 and tm_year from 1900, so 5 March 2024, 14:07:09 has month 2 and year 124
  // and becomes 05/03/24 14:07:09.
  std::string date = fmt::format("{:02}/{:02}/{:02} {:02}:{:02}:{:02}", now.tm_mday, now.tm_mon + 1,
                                 now.tm_year % 100, now.tm_hour, now.tm_min, now.tm_sec);
  const std::string& text = FFormat.GetProgramVersionText();
  std::string program = text.empty() ? AppSettings().ProgramVersion : text;
  std::vector<std::string> cells = {
      std::to_string(GetVersionToWrite()),
      CSVSingleLine(GetSetupData()->GetProductSettings().GetProductCode()), "Date:" + date,
      "Version:" + CSVSingleLine(program)};
  // Three single characters, not cells: with ';' and ',' the line begins with ;,; and the version
  // follows. The join separator must therefore be set before the header is written.
  std::string line{FJoinSeparator, FFormat.GetDecimalSeparator(), FJoinSeparator};
  Lines.push_back(line + CSVJoinCells(cells, FJoinSeparator));
}

namespace {

// Writes the section line, its caption and the rows of one table.
class TCSVWriterHelper {
 public:
  TCSVWriterHelper(TCSVWriter& Writer, TCSVFormat::TLines& Out, char Separator)
      : F(Writer), Lines(Out), Sep(Separator) {}

  void Line(std::string_view Text) { Lines.emplace_back(Text); }
  void Section(int Id) { Lines.emplace_back(CSVSectionLine(Id)); }
  template <class T>
  void Caption(std::span<const TCSVColumn<T>> Columns, bool Trailing = false) {
    // Caption and rows both ask the writer for the version, so they agree on the columns only
    // while that version stays the same during the pass.
    Lines.push_back(CSVCaptionLine(Columns, F.GetVersionToWrite(), Sep, Trailing));
  }
  template <class T>
  void Row(std::span<const TCSVColumn<T>> Columns, T& Item) {
    // The cells are added to whatever the row already holds, so it has to be empty here; AddRow
    // leaves it so for the next record.
    WriteCSVCells(F, Columns, Item, F.GetVersionToWrite());
    F.AddRow(Lines);
  }

  TCSVWriter& F;
  TCSVFormat::TLines& Lines;
  char Sep;
};

// The sections one by one.
class TCSVSectionWriter {
 public:
  // Dereferences the configuration at once, so a writer without one must not get this far.
  TCSVSectionWriter(TCSVWriter& Writer, TCSVFormat::TLines& Lines, char Separator)
      : F(Writer), C(*Writer.GetSetupData()), W(Writer, Lines, Separator) {}

  void General() {
    W.Section(csGeneral);
    W.Caption(CSVGeneralColumns());
    W.Row(CSVGeneralColumns(), C);
  }

  // Module 3 supplies the button rows and modules 0 to 2 the filter rows, with items 0-15 under
  // the DI columns and 16-19 under the DO columns. The first section line has no rows of its own.
  // Objects that are null are skipped.
  void QJFilters() {
    W.Section(csQJFilter);
    W.Section(csDIFilterButtons);
    W.Caption(CSVQJDIColumns());
    for (int i = 0; i < 16; ++i) QJRow(CSVQJDIColumns(), C.GetQJModuleObject(3, i));
    for (int m = 0; m < 3; ++m) {
      W.Section(csDIFilters);
      W.Caption(CSVQJDIColumns());
      for (int i = 0; i < 16; ++i) QJRow(CSVQJDIColumns(), C.GetQJModuleObject(m, i));
      W.Section(csDOFilters);
      W.Caption(CSVQJDOColumns());
      for (int i = 16; i < 20; ++i) QJRow(CSVQJDOColumns(), C.GetQJModuleObject(m, i));
    }
    W.Section(csQJDigitalFilters);
    W.Caption(CSVQJDigitalDOColumns());
    // Items 0 and 1 go through the DI columns although they stand under the DO caption; likewise
    // items 9 and 10 below use the AO columns under the AI caption.
    for (int i = 0; i < 2; ++i) QJRow(CSVQJDIColumns(), C.GetQJBaseIoObject(i));
    QJRow(CSVQJDigitalDOColumns(), C.GetQJBaseIoObject(2));
    W.Section(csQJAnalogFilters);
    W.Caption(CSVQJAIColumns());
    for (int i = 3; i < 9; ++i) QJRow(CSVQJAIColumns(), C.GetQJBaseIoObject(i));
    for (int i = 9; i < 11; ++i) QJRow(CSVQJAOColumns(), C.GetQJBaseIoObject(i));
  }

  void Modem() {
    W.Section(csModem);
    W.Caption(CSVModemColumns());
    W.Row(CSVModemColumns(), C);
  }

  // Takes the finished section line because the templates write the same table under other section
  // ids.
  void Ports(std::string_view SectionLine) {
    W.Line(SectionLine);
    W.Caption(CSVPortColumns());
    F.GetProgress().SetStep(C.GetPrtCount(), 0.15f);
    for (int i = 0; i < C.GetPrtCount(); ++i) {
      W.Row(CSVPortColumns(), *C.Ports().GetItem(i));
      F.GetProgress().Step();
    }
  }

  void PortTcpIp() {
    W.Section(csPortTcpIp);
    W.Caption(CSVPortTcpIpColumns(), true);
    for (int i = 0; i < C.GetPrtCount(); ++i) {
      Port& prt = *C.Ports().GetItem(i);
      TPortTcpIpConf conf = prt.GetTcpIp();
      TcpIpConfSetPortNr(conf, static_cast<uint8_t>(i));
      // Changes the configuration, not just the text: each port gets its own index as number, also
      // those skipped on the next line for not using TCP/IP.
      prt.SetTcpIp(conf);
      if (!IsTcpIpCommMode(prt.GetCommunicationMode())) continue;
      TCSVTcpIpRow row{i, conf, prt.InterfaceName};
      W.Row(CSVPortTcpIpColumns(), row);
    }
  }

  void PortList(int Id, std::string_view Caption, const TIntegerRangeList& List) {
    W.Section(Id);
    W.Line(Caption);
    for (int i = 0; i < List.Count(); ++i) {
      const TIntegerRange* range = List.GetRange(i);
      // Skipped ranges leave no blank line, so with groups 0 and 2 filled and 1 empty the two
      // lines stand together and the index is not recoverable from the text.
      if (range != nullptr && !range->IsEmpty()) W.Line(range->GetCSVText());
    }
  }

  void TimeZones() {
    W.Section(csTimeZones);
    W.Line(cCSVTimeZonesCaption);
    const TTimeZoneList& zones = C.GetTimeZones();
    for (int i = 0; i < zones.Count(); ++i) W.Line(CSVSingleLine(zones.GetZoneItem(i)));
  }

  void Sms() {
    W.Section(csSMSData);
    W.Caption(CSVSmsColumns());
    for (int i = 0; i < C.GetPrtCount(); ++i) {
      const Port& prt = *C.Ports().GetItem(i);
      if (prt.GetProtocol() != prSms || prt.SmsData.PhoneNumber.empty()) continue;
      // The row carries the zero-based port index, as skipped ports make its position in the
      // section meaningless.
      TCSVSmsRow row{i, prt.SmsData};
      W.Row(CSVSmsColumns(), row);
    }
  }

  void Devices() {
    W.Section(csDevice);
    W.Caption(CSVDeviceColumns());
    F.GetProgress().SetStep(C.GetDevCount(), 0.15f);
    for (int i = 0; i < C.GetDevCount(); ++i) {
      W.Row(CSVDeviceColumns(), *C.Devices().GetItem(i));
      F.GetProgress().Step();
    }
  }

  void ReportControls() {
    W.Section(cs61850ReportControl);
    W.Caption(CSVReportControlColumns());
    for (int d = 0; d < C.GetDevCount(); ++d) {
      const T61850RCList& list = C.Devices().GetItem(d)->ReportControls();
      for (int i = 0; i < list.Count(); ++i) {
        // All devices share this table, so each row names its device by zero-based index.
        TCSVReportControlRow row{d, list.GetItem(i)->RptID, list.GetItem(i)->datSetPath};
        W.Row(CSVReportControlColumns(), row);
      }
    }
  }

  void Objects() {
    // Runs for the whole configuration before the first row, so that what it assigns is in place
    // when the columns read the objects.
    C.AssignReferenceAddresses();
    W.Section(csObject);
    W.Caption(CSVObjectColumns());
    // Objects start at 0.35 and take 0.4, which is where the formulas go on, at 0.75; change these
    // numbers together.
    F.GetProgress().SetPosition(0.35f);
    F.GetProgress().SetStep(C.GetDevCount(), 0.4f);
    for (int d = 0; d < C.GetDevCount(); ++d) {
      Device& dev = *C.Devices().GetItem(d);
      // The first device gets no heading and neither does one without objects. The number counts
      // from 1, so if the second device is empty the third is still announced as 3.
      if (d > 0 && dev.GetObjectCount() > 0) {
        W.Line(std::string(cCSVNextDeviceObjects) + std::to_string(d + 1));
      }
      F.SetRowDevice(&dev);
      for (int o = 0; o < dev.GetObjectCount(); ++o) {
        F.SetRowNumber(o + 1);
        W.Row(CSVObjectColumns(), *dev.GetObject(o));
      }
      F.GetProgress().Step();
    }
    // Without this the formula rows that follow would find the last device still set and be
    // subject to its protocol rules.
    F.SetRowDevice(nullptr);
  }

  void Formulas() {
    W.Section(csFormulaObject);
    W.Caption(CSVFormulaColumns());
    F.GetProgress().SetPosition(0.75f);
    F.GetProgress().SetStep(C.GetFrmObjCount(), 0.1f);
    for (int i = 0; i < C.GetFrmObjCount(); ++i) {
      // A null entry gets no row but still counts as a progress step.
      if (ObjektFrm* frm = C.GetFormulaObject(i)) W.Row(CSVFormulaColumns(), *frm);
      F.GetProgress().Step();
    }
  }

  void QJAdditional() {
    W.Section(csQJAdditionalInfo);
    W.Caption(CSVQJAdditionalColumns());
    W.Row(CSVQJAdditionalColumns(), C);
  }

  void KXPIO() {
    TKXPioData& io = C.GetIoModule();
    W.Section(csKXPIO);
    W.Line("#DI");
    W.Line(CSVKXPIODICaption(W.Sep));
    for (int i = 0; i < io.GetDICount(); ++i) {
      // Numbered by position, from 1, before the null check: if the second input is missing the
      // rows read 1 and 3. The outputs start again at 1.
      F.SetRowNumber(i + 1);
      if (Objekt* o = io.GetDI(i)) W.Row(CSVKXPIODIColumns(), *o);
    }
    W.Line("#DO");
    W.Line(CSVKXPIODOCaption(W.Sep));
    for (int i = 0; i < io.GetDOCount(); ++i) {
      F.SetRowNumber(i + 1);
      if (Objekt* o = io.GetDO(i)) W.Row(CSVKXPIODOColumns(), *o);
    }
  }

  void KXP2IO() {
    W.Section(csKXP2IO);
    W.Line(CSVKXP2IOCaption(W.Sep));
    TKXObjektList& list = C.GetIoModule().GetObjects();
    // Starts at 1, so the item at index 0 gets no row.
    for (int i = 1; i < list.Count(); ++i) W.Row(CSVKXP2IOColumns(), *list.GetItem(i));
  }

  void History() {
    W.Section(csHistory);
    W.Line(CSVHistoryCaption(W.Sep));
    TFileSaveHistoryData& history = C.SaveHistory();
    for (int i = 0; i < history.Count(); ++i) W.Row(CSVHistoryColumns(), *history.GetEntry(i));
  }

  // Conditions of the sections that depend on the product.
  bool QJApplies() const { return IoKind() == kIoKindQJLine || IoKind() == kIoKindQJN; }
  // The product type is tested separately because IsSectionWritten ignores QJApplies for the older
  // versions.
  bool QJWritten() const { return F.IsSectionWritten(0, QJApplies()) && C.GetProductType() != 4; }
  int IoKind() const { return C.GetProductSettings().IoKind; }

  void KXPIOSections() {
    if (F.IsSectionWritten(0, IoKind() == kIoKindKXPIO)) KXPIO();
    if (F.IsSectionWritten(41, C.GetProductSettings().HasKXP2IO())) KXP2IO();
  }

 private:
  template <class T>
  void QJRow(std::span<const TCSVColumn<T>> Columns, Objekt* Obj) {
    if (Obj != nullptr) W.Row(Columns, *Obj);
  }

  TCSVWriter& F;
  TKXSetupData& C;
  TCSVWriterHelper W;
};

}  // namespace

// The order of the calls is the order of the sections in the file. The configuration is not a
// read-only input: writing the TCP/IP and object sections also updates it.
void TCSVWriter::WriteSections(TLines& Lines) {
  GetProgress().Start();
  Lines.clear();
  FCellPrefix = "'";
  ClearRow();
  TRestore<char> decimal(FNumberDecimalSeparator);
  FNumberDecimalSeparator = FFormat.GetDecimalSeparator();
  // Has to precede the header and the section writer: the latter copies the separator for its
  // captions while the rows use this member, so a later change would split the two. Unlike the
  // decimal separator, it is not put back after the pass.
  FJoinSeparator = FFormat.GetFieldSeparator();
  WriteHeaderLine(Lines);

  TKXSetupData& c = *GetSetupData();
  const TProductConfSettings& product = c.GetProductSettings();
  const TGeneralConf& general = c.GetGeneralConf();
  const int type = c.GetProductType();
  TCSVSectionWriter w(*this, Lines, FJoinSeparator);

  w.General();
  if (w.QJWritten()) w.QJFilters();
  if (IsSectionWritten(0, type == 0)) w.Modem();
  w.Ports(CSVSectionLine(csPort));
  w.PortTcpIp();
  // Product support counts for every version, whereas the group count matters only for the newer
  // ones; an older version gets section line and caption even without groups.
  if (IsSectionWritten(0, general.PortMirroringGroups().CountNonEmpty() > 0) &&
      product.IsSupported(3)) {
    w.PortList(csPortMirroring, cCSVPortsListCaption, general.PortMirroringGroups());
  }
  if (IsSectionWritten(0, general.DirectTranslationPairs().CountNonEmpty() > 0) &&
      product.IsSupported(4)) {
    w.PortList(csPortTranslation, cCSVPortPairsListCaption, general.DirectTranslationPairs());
  }
  if (IsSectionWritten(42, general.TransparentGroups().CountNonEmpty() > 0) &&
      product.HasFeature(prTransparent)) {
    w.PortList(csPortTransparent, cCSVPortsListCaption, general.TransparentGroups());
  }
  // Depends on the product type alone, not on the version.
  if (type >= 1 && type <= 7) w.TimeZones();
  bool smsUsed = false;
  for (int i = 0; i < c.GetPrtCount(); ++i) {
    const Port& prt = *c.Ports().GetItem(i);
    // The same test as for the rows in Sms; keep both alike, or the section could appear without
    // rows or be left out with some.
    if (prt.GetProtocol() == prSms && !prt.SmsData.PhoneNumber.empty()) smsUsed = true;
  }
  if (IsSectionWritten(34, smsUsed)) w.Sms();
  w.Devices();
  w.ReportControls();
  w.Objects();
  if (IsSectionWritten(0, c.GetFrmObjCount() > 0) || FFormulaTool) w.Formulas();
  if (w.QJWritten()) w.QJAdditional();
  w.KXPIOSections();
  if (IsSectionWritten(45, c.SaveHistory().Count() > 0)) w.History();
  GetProgress().Finish();
}

// Calls its sections without asking IsSectionWritten, so the version still shapes the columns but
// not which tables appear, and empty ones keep their captions. Filter texts are written in full
// for this pass, and the option is restored afterwards.
void TCSVWriter::WriteTemplateLines(TLines& Lines, int PortKind) {
  GetProgress().Start();
  Lines.clear();
  FCellPrefix = "'";
  ClearRow();
  TRestore<char> decimal(FNumberDecimalSeparator);
  TRestore<bool> shortFilter(FShortFilterText);
  FNumberDecimalSeparator = FFormat.GetDecimalSeparator();
  FJoinSeparator = FFormat.GetFieldSeparator();
  FShortFilterText = false;
  WriteHeaderLine(Lines);

  TKXSetupData& c = *GetSetupData();
  const TGeneralConf& general = c.GetGeneralConf();
  TCSVSectionWriter w(*this, Lines, FJoinSeparator);
  int id = PortKind == csReqPort ? csReqPort : (PortKind == csTempPort ? csTempPort : csPort);
  w.Ports(CSVSectionLine(id));
  w.PortTcpIp();
  w.PortList(csPortMirroring, cCSVPortsListCaption, general.PortMirroringGroups());
  w.PortList(csPortTranslation, cCSVPortPairsListCaption, general.DirectTranslationPairs());
  w.PortList(csPortTransparent, cCSVPortsListCaption, general.TransparentGroups());
  w.TimeZones();
  w.Devices();
  w.ReportControls();
  w.Objects();
  w.Formulas();
  GetProgress().Finish();
}

// Neither empties the lines nor writes a header, so the result can follow other text. Cells left
// over from an unfinished row are dropped first.
void TCSVWriter::WriteKXPIOSections(TLines& Lines) {
  ClearRow();
  TCSVSectionWriter w(*this, Lines, FJoinSeparator);
  w.KXPIOSections();
}

}  // namespace qor
