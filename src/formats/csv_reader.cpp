#include "formats/csv_reader.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "formats/csv_columns.h"
#include "foundation/progress.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/setup_bridge.h"
#include "model/containers.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/save_history.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

// Texts of our own for header lines that the reader refuses.
constexpr std::string_view kSameSeparatorsFmt =
    "Field separator and decimal separator of conf file are both \"{}\", operation aborted: {}";
constexpr std::string_view kNotAConfigurationFmt =
    "Not a configuration file (no valid header line), operation aborted: {}";

// Lines and files quoted in a message are cut here: a message names the place, it is no copy.
constexpr size_t kMaxQuotedLine = 200;
constexpr size_t kMaxQuotedText = 1000;

constexpr int kQJModuleDICount = 16;
constexpr int kQJModuleDOCount = 4;
constexpr int kQJButtonModule = 3;
constexpr int kQJDigitalDIRows = 2;
constexpr int kQJDigitalRows = 3;
constexpr int kQJAnalogAIRows = 6;
constexpr int kQJAnalogRows = 8;
constexpr int kQJAnalogFirstObject = 3;
constexpr int kQJModuleCount = 3;

// New objects that enter the address counter together at most: what sorting them in needs
// beside the configuration stays small.
constexpr size_t kNewObjectsAtOnce = size_t{1} << 16;

// Length of the lower-case section name "#nextdeviceobjects".
constexpr size_t kNextDeviceObjectsLength = 18;

std::string Excerpt(std::string_view Text, size_t Limit) {
  return std::string(Text.substr(0, Limit));
}

// The text of all lines as the reader takes them, each followed by CR LF, cut to the quoting
// limit.
std::string AllText(const std::vector<std::string_view>* Lines) {
  std::string text;
  if (Lines == nullptr) return text;
  for (std::string_view line : *Lines) {
    for (char c : line) {
      if (c != '\'') text += c;
      if (text.size() >= kMaxQuotedText) return text;
    }
    text += "\r\n";
  }
  return Excerpt(text, kMaxQuotedText);
}

// The line as the reader takes it: every apostrophe (the writer's mark of a text cell) left out.
void AssignWithoutApostrophes(std::string& Target, std::string_view Line) {
  // Most cells start with one: a copy that skips them beats a search for each.
  Target.resize(Line.size());
  char* out = Target.data();
  for (char c : Line) {
    *out = c;
    out += c != '\'' ? 1 : 0;
  }
  Target.resize(static_cast<size_t>(out - Target.data()));
}

// The header line without a UTF-8 byte-order mark (editors on other systems write one) and
// without apostrophes.
std::string HeaderLineText(const std::vector<std::string_view>& Lines) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string_view first = Lines.empty() ? std::string_view() : Lines.front();
  if (first.substr(0, kBom.size()) == kBom) first.remove_prefix(kBom.size());
  std::string line;
  AssignWithoutApostrophes(line, first);
  return line;
}

// Separators of a header: a tab or a visible ASCII character that is no letter, no digit and
// none of the characters that mean something else in the file.
bool IsSeparatorChar(char C) {
  if (C == '\t') return true;
  const auto u = static_cast<unsigned char>(C);
  if (u <= 32 || u >= 127) return false;
  if ((C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z')) return false;
  return C != '"' && C != '\'' && C != '#';
}

// Whether a line after the header opens a top-level section: a file without one holds nothing
// of a configuration, which is what a cut right after its header leaves.
bool HasTopSection(const std::vector<std::string_view>& Lines) {
  std::string line;
  for (size_t i = 1; i < Lines.size(); ++i) {
    // Only the file's own "#" starts a section; a section name is short, so the start decides.
    if (Lines[i].empty() || Lines[i].front() != '#') continue;
    constexpr size_t kLongestName = 64;
    AssignWithoutApostrophes(line, Lines[i].substr(0, kLongestName));
    const std::string lower = LowerCase(line);
    for (const TCSVSection& section : CSVTopSections()) {
      if (StartsWith(lower, section.Match)) return true;
    }
  }
  return false;
}

// Why an import of the lines, whose header line is a configuration's, is refused before the load
// begins (whose end would rework the configuration): nothing of a configuration after the
// header, or another product's file, whose ports and devices follow other rules and would
// overwrite the configuration's by the wrong ones. A file that names no product is taken.
std::optional<TReadError> ImportRefusal(const std::vector<std::string_view>& Lines,
                                        const TKXSetupData& Config) {
  if (!HasTopSection(Lines)) {
    return TReadError{TReadErrorKind::Empty, static_cast<int>(Lines.size()), 0, -1,
                      std::string(cCSVNoSectionMsg)};
  }
  const std::string header = HeaderLineText(Lines);
  const std::vector<std::string> cells = CSVSplitCells(header, header.front());
  if (cells.size() <= 3) return std::nullopt;
  TProductConfSettings file;
  file.SetProductCode(cells[3]);
  if (!IsKnownCSVProduct(file) || file.ProductType == Config.GetProductType()) return std::nullopt;
  return TReadError{TReadErrorKind::NotAConfiguration, 1, 0, -1,
                    fmt::format(cCSVImportOtherProductFmt, file.GetProductCode(),
                                Config.GetProductSettings().GetProductCode())};
}

// Runs the action when the scope ends, also by an exception.
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F Action) : FAction(std::move(Action)) {}
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  ~TScopeExit() { FAction(); }

 private:
  F FAction;
};

}  // namespace

// =============================================================================================
// Free helpers

TCSVHeaderStatus CheckCSVHeaderLine(const std::vector<std::string_view>& Lines) {
  if (Lines.empty()) return TCSVHeaderStatus::NoLine;
  const std::string line = HeaderLineText(Lines);
  if (line.size() < 2) return TCSVHeaderStatus::TooShort;
  const char separator = line[0];
  const char decimal = line[1];
  if (separator == decimal) return TCSVHeaderStatus::SameSeparators;
  if (!IsSeparatorChar(separator) || !IsSeparatorChar(decimal) || decimal == '\t') {
    return TCSVHeaderStatus::NotAConfiguration;
  }
  if (line.size() >= 3 && line[2] != separator) return TCSVHeaderStatus::NotAConfiguration;
  const std::vector<std::string> cells = CSVSplitCells(line, separator);
  if (cells.size() > 2) {
    std::string_view version = Trim(cells[2]);
    if (!version.empty() && !TryStrToInt(version)) return TCSVHeaderStatus::NotAConfiguration;
  }
  return TCSVHeaderStatus::Ok;
}

std::string CSVIPv4CellText(std::string_view Cell) {
  const std::string text = ReplaceAll(Cell, " ", "");
  const uint32_t address = StrToInAddr(text);
  if (address == 0xFFFFFFFFu) return {};
  // Network byte order: the first octet in the lowest memory byte.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
  return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// =============================================================================================
// TCSVReader: the pass over the lines

TCSVReader::TCSVReader(TCSVFormat& Format, TMode Mode)
    : F(Format),
      FMode(Mode),
      FFieldSeparator(Format.GetFieldSeparator()),
      FNumberDecimalSeparator(Format.GetDecimalChar()) {}

TCSVReader::~TCSVReader() = default;

void TCSVReader::BindLines(const TLineViews& Lines) {
  FLines = &Lines;
  FLineIndex = -1;
  FLineCount = static_cast<int>(Lines.size());
  // A stale line of an earlier read must not appear in this read's messages.
  FLine.clear();
  FRawLine = {};
  FLineReady = true;
  FCells.clear();
  FCellIndex = 0;
}

void TCSVReader::UnbindLines() {
  FLines = nullptr;
  // The line and its cells are views into lines that may go with the read.
  FRawLine = {};
  FLineReady = true;
  FLine.clear();
  FCells.clear();
}

void TCSVReader::PrepareLines(const TLineViews& Lines) {
  FSectionLines.assign(Lines.size(), false);
  for (size_t i = 0; i < Lines.size(); ++i) {
    // Only the file's own "#" starts a section: a cell text beginning with "#" behind its
    // apostrophe is data.
    FSectionLines[i] = !Lines[i].empty() && Lines[i].front() == '#';
  }
}

void TCSVReader::ResetSectionState() {
  FLineCounters.fill(0);
  FSectionId = csNone;
  FSubSectionId = csNone;
  FDIFiltersCounter = -1;
  FDOFiltersCounter = -1;
  FHeaderCounter = -1;
  FDeviceIndex = 0;
  FRowCounter = 0;
  FCaptionLine.clear();
  FKXPIOOutputs = false;
  FNextDeviceNumber = 0;
  FFileDevice = 0;
  FDevicesWithObjects.clear();
  FFileDevices.clear();
  FRefusedDevices.clear();
  FSectionLine.fill(0);
  FSectionRows.fill(0);
  FFirstSection = csNone;
  FEndingSectionLine = 0;
}

void TCSVReader::Message(int Code, const std::string& Text) {
  if (Code == cFormatMsgWarning) {
    ReportWarning(Text);
  } else {
    ReportInfo(Text);
  }
}

bool TCSVReader::ParseLines(const TLineViews& Lines, TMode Mode) {
  FMode = Mode;
  FErrorCount = 0;
  FWarningCount = 0;
  F.ClearLastError();
  F.SetLeftOut({});
  BindLines(Lines);
  F.DoMessage(cFormatMsgReadStart, {});
  F.GetProgress().Start();
  PrepareLines(Lines);
  F.GetProgress().SetPosition(0.1f);

  // Also after a failed read the network settings follow the setup version read so far. An
  // import reads no general settings: the device files stay as they are.
  bool upgraded = Mode != TMode::Full;
  auto upgrade = [this, &upgraded, Mode] {
    upgraded = true;
    if (Mode != TMode::Full) return;
    if (TKXSetupData* config = F.GetSetupData()) UpgradeToLinuxSettings(*config);
  };
  const char numberDecimal = FNumberDecimalSeparator;
  TScopeExit restore([this, numberDecimal, &upgraded, &upgrade] {
    if (!upgraded) {
      // The read's own exception is on its way; one from here would end the program.
      try {
        upgrade();
      } catch (...) {
      }
    }
    FNumberDecimalSeparator = numberDecimal;
    UnbindLines();
  });

  if (!ReadHeader()) {
    // A refused import has touched nothing.
    if (Mode == TMode::Import) {
      upgraded = true;
    } else {
      upgrade();
    }
    return false;
  }
  const bool whole = Mode == TMode::Full || Mode == TMode::Import;
  // An import refuses such a file before its load begins.
  if (Mode == TMode::Full && !HasTopSection(Lines)) {
    ReportError({TReadErrorKind::Empty, static_cast<int>(Lines.size()), 0, -1,
                 std::string(cCSVNoSectionMsg)},
                true);
    upgrade();
    return false;
  }
  if (Mode == TMode::Import) {
    // The file's devices and formulas take the place of the configuration's.
    if (TKXSetupData* config = F.GetSetupData()) {
      config->ClearDeviceList();
      config->ClearFormulaObjectList();
    }
  }
  FNumberDecimalSeparator = F.GetDecimalSeparator();
  ResetSectionState();
  F.GetProgress().SetStep(FLineCount + 1, 0.9f);
  RunSectionLoop(true);
  if (whole) {
    ReportRefusedDeviceObjects();
    ReportDevicesWithoutObjects();
    ReportMissingParts();
  }

  if (TKXSetupData* config = F.GetSetupData()) {
    config->AssignReferenceAddresses();
    if (config->SaveHistory().Count() == 0) AddHistoryFromHeader();
  }
  ReportLimits();
  F.GetProgress().Finish();
  upgrade();
  return true;
}

void TCSVReader::ParseKXPIOLines(const TLineViews& Lines, char Separator) {
  FMode = TMode::KXPIO;
  PrepareLines(Lines);
  const char separator = FFieldSeparator;
  BindLines(Lines);
  TScopeExit restore([this, separator] {
    FFieldSeparator = separator;
    UnbindLines();
  });
  FFieldSeparator = Separator;
  ResetSectionState();
  RunSectionLoop(false);
}

bool TCSVReader::ReadInfo(const TLineViews& Lines) {
  F.ClearLastError();
  BindLines(Lines);
  TScopeExit unbind([this] { UnbindLines(); });
  return ReadHeader();
}

void TCSVReader::RunSectionLoop(bool Report) {
  FDeferObjects = true;
  try {
    RunSectionLines(Report);
  } catch (...) {
    FDeferObjects = false;
    // The read's own exception is on its way; objects that cannot enter stay in no counter.
    try {
      FinishNewObjects();
    } catch (...) {
    }
    throw;
  }
  FDeferObjects = false;
  FinishNewObjects();
}

void TCSVReader::FinishNewObjects() {
  if (FNewObjects.empty()) return;
  std::vector<Objekt*> objects;
  objects.swap(FNewObjects);
  Objekt::FinishAddressRegistrations(objects);
  // The next batch reuses the room instead of growing a new one from nothing.
  objects.clear();
  if (FNewObjects.empty()) FNewObjects.swap(objects);
}

void TCSVReader::RunSectionLines(bool Report) {
  while (NextLine()) {
    const auto index = static_cast<size_t>(FLineIndex);
    const bool sectionLine = index < FSectionLines.size() && FSectionLines[index];
    if (FLineRefused) {
      FEndingSectionLine = 0;
      if (FSectionId == csDevice && !sectionLine) NoteRefusedDevice();
    } else if (CSVIsEmptyLine(FRawLine)) {
      // Separators only: no record.
    } else if (sectionLine) {
      ReadSectionHeader();
    } else {
      const bool unknown = FSectionId == csNone;
      FEndingSectionLine = 0;
      if (FSectionId > csNone && FSectionId < static_cast<int>(FSectionRows.size())) {
        ++FSectionRows[static_cast<size_t>(FSectionId)];
      }
      // No other line sees objects the counter has only noted.
      if (FSectionId != csObject) FinishNewObjects();
      DispatchDataLine(FSectionId);
      if (FSectionId >= 0 && FSectionId < static_cast<int>(FLineCounters.size())) {
        ++FLineCounters[static_cast<size_t>(FSectionId)];
      }
      if (Report && !unknown && FSectionId == csNotParsed && FHeaderCounter > 0) {
        Message(cFormatMsgInfo, fmt::format(cCSVSectionNotParsedFmt, FLineIndex - 1));
      }
      FHeaderCounter = -1;
    }
    F.GetProgress().Step();
  }
}

void TCSVReader::ReportLimits() {
  TKXSetupData* config = F.GetSetupData();
  if (config == nullptr) return;
  const auto& counters = FLineCounters;
  TLeftOut left;
  const int ports = counters[csPort] + counters[csReqPort] + counters[csTempPort];
  const int portLimit = config->GetPortLimit();
  if (ports > portLimit) {
    left.Ports = ports - portLimit;
    Message(cFormatMsgWarning, fmt::format(cCSVPortsOverLimitFmt, left.Ports, portLimit));
    ++left.Reports;
  }
  int refusedObjects = 0;
  for (const TRefusedDevice& refused : FRefusedDevices) refusedObjects += refused.Objects;
  // A refused device line and its objects are told on their own.
  const int devices = counters[csDevice] - static_cast<int>(FRefusedDevices.size());
  const int deviceLimit = config->GetDeviceLimit();
  if (devices > deviceLimit) {
    left.Devices = devices - deviceLimit;
    Message(cFormatMsgWarning, fmt::format(cCSVDevicesOverLimitFmt, left.Devices, deviceLimit));
    ++left.Reports;
  }
  const int objects = counters[csObject] - refusedObjects;
  const int total = config->GetTotalObjectCount();
  if (objects > total) {
    left.Objects = objects - total;
    Message(cFormatMsgWarning, fmt::format(cCSVObjectsOverLimitFmt, left.Objects));
    ++left.Reports;
  }
  const int formulas = counters[csFormulaObject];
  const int formulaLimit = config->GetFormulaObjectLimit();
  if (formulas > formulaLimit) {
    left.Formulas = formulas - formulaLimit;
    Message(cFormatMsgWarning, fmt::format(cCSVFormulasOverLimitFmt, left.Formulas, formulaLimit));
    ++left.Reports;
  }
  if (counters[csNotParsed] > 0) {
    Message(cFormatMsgInfo, fmt::format(cCSVLinesNotParsedFmt, counters[csNotParsed]));
  }
  F.SetLeftOut(left);
}

// =============================================================================================
// Header and section lines

bool TCSVReader::ReadHeader() {
  F.GetFileProductSettings().SetProductCode("");
  F.GetFileHeader().Version = 0;
  // An earlier file's date must not give this one a history entry.
  F.GetFileHeader().Date.clear();
  F.GetFileHeader().ProgramVersion.clear();

  static const TCSVFormat::TLineViews kNoLines;
  const TCSVFormat::TLineViews& lines = FLines != nullptr ? *FLines : kNoLines;
  if (!lines.empty() && lines.front().size() > cCSVMaxLineLength) {
    ReportError(
        {TReadErrorKind::TooLarge, 1, 0, -1, fmt::format(cCSVLineTooLongFmt, 1, cCSVMaxLineLength)},
        true);
    return false;
  }
  const std::string line = HeaderLineText(lines);
  switch (CheckCSVHeaderLine(lines)) {
    case TCSVHeaderStatus::Ok:
      break;
    case TCSVHeaderStatus::NoLine:
      ReportError({TReadErrorKind::Empty, 0, 0, -1,
                   std::string(cCSVNoSeparatorsMsg) + Excerpt(CurrentLine(), kMaxQuotedLine) + "(" +
                       std::to_string(lines.size()) + ")" + AllText(FLines)},
                  true);
      return false;
    case TCSVHeaderStatus::TooShort:
      ReportError({TReadErrorKind::BadHeader, 1, 0, -1,
                   std::string(cCSVNoDecimalSeparatorMsg) + line + "--" + AllText(FLines)},
                  true);
      return false;
    case TCSVHeaderStatus::SameSeparators:
      ReportError(
          {TReadErrorKind::BadHeader, 1, 0, -1,
           fmt::format(kSameSeparatorsFmt, line.substr(0, 1), Excerpt(line, kMaxQuotedLine))},
          true);
      return false;
    case TCSVHeaderStatus::NotAConfiguration:
      ReportError({TReadErrorKind::NotAConfiguration, 1, 0, -1,
                   fmt::format(kNotAConfigurationFmt, Excerpt(line, kMaxQuotedLine))},
                  true);
      return false;
  }

  FLineIndex = 0;
  FLine = line;
  FRawLine = FLine;
  FLineReady = true;
  FFieldSeparator = line[0];
  F.SetCurrentSeparators(line[0], line[1]);
  CSVSplitCellViews(FLine, FFieldSeparator, FCells, FUnquoted);
  FCellIndex = 0;
  const std::vector<std::string_view>& cells = FCells;

  int version = 0;
  if (cells.size() > 2) version = TryStrToInt(cells[2]).value_or(0);
  if (version < 0) {
    ReportError({TReadErrorKind::BadHeader, 1, CellColumn(2), -1,
                 fmt::format(cCSVInvalidVersionFmt, version)},
                true);
    return false;
  }
  F.GetFileHeader().Version = version;
  if (cells.size() > 3) F.GetFileProductSettings().SetProductCode(cells[3]);
  bool date = false;
  bool program = false;
  for (size_t i = 2; i < cells.size(); ++i) {
    const std::string_view cell = cells[i];
    if (!date && StartsWith(cell, "Date:")) {
      F.GetFileHeader().Date = std::string(Trim(cell.substr(5)));
      date = true;
    } else if (!program && StartsWith(cell, "Version:")) {
      F.GetFileHeader().ProgramVersion = std::string(Trim(cell.substr(8)));
      program = true;
    }
  }

  if (version > cCSVVersion) {
    const int answer = F.DoMessage(cFormatMsgQuestion, std::string(cCSVNewerVersionMsg),
                                   std::string(cCSVNewerVersionCaption));
    if (answer == cFormatAnswerCancel) {
      // Declined: no error to report, only the reason the read ended.
      F.FailWith({TReadErrorKind::Cancelled, 1, 0, -1, std::string(cCSVNewerVersionDeclinedMsg)});
      return false;
    }
  }
  return true;
}

void TCSVReader::ReadSectionHeader() {
  if (FHeaderCounter < 0) FHeaderCounter = 0;
  const std::string& text = CurrentLine();
  const std::string lower = LowerCase(text);
  for (const TCSVSection& section : CSVTopSections()) {
    if (!StartsWith(lower, section.Match)) continue;
    FSectionId = section.Id;
    FSubSectionId = csNone;
    FCaptionLine.clear();
    FDeviceIndex = 0;
    FRowCounter = 0;
    ++FHeaderCounter;
    if (FSectionId == csObject) FFileDevice = 0;
    if (FFirstSection == csNone) FFirstSection = FSectionId;
    int& first = FSectionLine[static_cast<size_t>(FSectionId)];
    if (first == 0) first = FLineIndex + 1;
    FEndingSectionLine = FLineIndex + 1;
    return;
  }
  for (const TCSVSection& section : CSVSubSections()) {
    if (!StartsWith(lower, section.Match)) continue;
    FSubSectionId = section.Id;
    if (section.Id == csDIFilters) ++FDIFiltersCounter;
    if (section.Id == csDOFilters) ++FDOFiltersCounter;
    if (section.Id == csKXPIODIDO && !FCells.empty()) {
      const std::string mode = ReplaceAll(FCells.front(), "#", "");
      if (mode == "DI") FKXPIOOutputs = false;
      if (mode == "DO") FKXPIOOutputs = true;
    }
    if (section.Id == csNextDeviceObjects) {
      // The device number behind the name; a spreadsheet may have added separators.
      std::string_view rest =
          std::string_view(text).substr(std::min(kNextDeviceObjectsLength, text.size()));
      rest = rest.substr(0, rest.find(FFieldSeparator));
      FNextDeviceNumber = TryStrToInt(Trim(rest)).value_or(0);
    }
    FRowCounter = 0;
    ++FHeaderCounter;
    FEndingSectionLine = FLineIndex + 1;
    return;
  }
  FEndingSectionLine = 0;
  if (FHeaderCounter != 0) {
    FCaptionLine = text;
  } else {
    FSectionId = csNone;
    FCaptionLine.clear();
  }
}

// =============================================================================================
// Data lines

void TCSVReader::DispatchDataLine(int& SectionId) {
  switch (FMode) {
    case TMode::Full:
      ReadDataLine(SectionId);
      break;
    case TMode::Import:
      ReadImportDataLine(SectionId);
      break;
    case TMode::Formulas:
      ReadFormulaDataLine(SectionId);
      break;
    case TMode::KXPIO:
      ReadKXPIODataLine(SectionId);
      break;
  }
}

void TCSVReader::ReadDataLine(int& SectionId) {
  if (!DispatchFull(SectionId)) SectionId = csNotParsed;
}

void TCSVReader::ReadImportDataLine(int& SectionId) {
  if (!DispatchImport(SectionId)) SectionId = csNotParsed;
}

void TCSVReader::ReadFormulaDataLine(int& SectionId) {
  if (!(SectionId == csFormulaObject && DispatchFull(SectionId))) SectionId = csNotParsed;
}

void TCSVReader::ReadKXPIODataLine(int& SectionId) {
  const bool taken = (SectionId == csKXPIO || SectionId == csKXP2IO) && DispatchFull(SectionId);
  if (!taken) SectionId = csNotParsed;
}

bool TCSVReader::DispatchImport(int& SectionId) {
  switch (SectionId) {
    case csPort:
      if (F.GetSetupData() == nullptr) return false;
      ReadImportPortLine();
      return true;
    case csQJFilter:
    case csPortTcpIp:
    case csDevice:
    case cs61850ReportControl:
    case csObject:
    case csFormulaObject:
    case csQJAdditionalInfo:
    case csQJWSockets:
    case csKXPIO:
    case csKXP2IO:
      return DispatchFull(SectionId);
    default:
      return false;
  }
}

bool TCSVReader::DispatchFull(int& SectionId) {
  TKXSetupData* config = F.GetSetupData();
  if (config == nullptr) return false;
  TGeneralConf& general = config->GetGeneralConf();
  switch (SectionId) {
    case csGeneral:
      CSVReadGeneralRow(*this, *config);
      return true;
    case csQJFilter:
      ReadQJFilterLine(SectionId);
      return true;
    case csModem:
      CSVReadModemRow(*this, *config);
      return true;
    case csPort:
    case csReqPort:
    case csTempPort:
      ReadPortLine(SectionId);
      return true;
    case csPortTcpIp:
      CSVReadTcpIpRow(*this, *config);
      return true;
    case csDevice: {
      Device* dev = nullptr;
      if (config->GetDevCount() < config->GetDeviceLimit()) {
        dev = config->InsertDevicesSilent(nullptr, false, -1, 1);
        if (dev != nullptr) {
          dev->Objects().Clear();
          CSVReadDeviceRow(*this, *dev);
        }
      }
      FFileDevices.push_back(dev);
      return true;
    }
    case cs61850ReportControl:
      CSVReadReportControlRow(*this, *config);
      return true;
    case csObject:
      ReadObjectLine();
      return true;
    case csFormulaObject:
      if (config->GetFrmObjCount() < config->GetFormulaObjectLimit()) {
        if (ObjektFrm* obj = config->InsertFormulaObjectsSilent(nullptr, -1, 1)) {
          CSVReadFormulaRow(*this, *obj);
        }
      }
      return true;
    case csQJAdditionalInfo:
      CSVReadQJAdditionalRow(*this, *config);
      return true;
    case csPortMirroring:
      CSVReadPortListLine(*this, general.PortMirroringGroups(), FDeviceIndex++);
      return true;
    case csPortTranslation:
      CSVReadPortListLine(*this, general.DirectTranslationPairs(), FDeviceIndex++);
      return true;
    case csPortTransparent:
      CSVReadPortListLine(*this, general.TransparentGroups(), FDeviceIndex++);
      return true;
    case csTimeZones:
      config->GetTimeZones().LoadItem(FCells.empty() ? std::string() : std::string(FCells.front()));
      return true;
    case csQJWSockets:
      return true;
    case csKXPIO:
      ReadKXPIOLine();
      return true;
    case csSMSData:
      CSVReadSmsRow(*this, *config);
      return true;
    case csKXP2IO:
      ReadKXP2IOLine();
      return true;
    case csHistory:
      CSVReadHistoryRow(*this, config->SaveHistory());
      return true;
    default:
      return false;
  }
}

void TCSVReader::ReadQJFilterLine(int& SectionId) {
  TKXSetupData& config = *F.GetSetupData();
  const int row = FRowCounter;
  switch (FSubSectionId) {
    case csDIFilterButtons:
      if (row < kQJModuleDICount) {
        if (Objekt* obj = config.GetQJModuleObject(kQJButtonModule, row)) {
          CSVReadQJDIRow(*this, *obj);
        }
        ++FRowCounter;
      }
      break;
    case csDIFilters:
      if (FDIFiltersCounter >= kQJModuleCount) {
        SectionId = csNotParsed;
      } else if (row < kQJModuleDICount) {
        if (Objekt* obj = config.GetQJModuleObject(FDIFiltersCounter, row)) {
          CSVReadQJDIRow(*this, *obj);
        }
        ++FRowCounter;
      }
      break;
    case csDOFilters:
      if (FDOFiltersCounter >= kQJModuleCount) {
        SectionId = csNotParsed;
      } else if (row < kQJModuleDOCount) {
        if (Objekt* obj = config.GetQJModuleObject(FDOFiltersCounter, kQJModuleDICount + row)) {
          CSVReadQJDORow(*this, *obj);
        }
        ++FRowCounter;
      }
      break;
    case csQJDigitalFilters:
      if (row >= kQJDigitalRows) {
        SectionId = csNotParsed;
      } else {
        if (Objekt* obj = config.GetQJBaseIoObject(row)) {
          if (row < kQJDigitalDIRows) {
            CSVReadQJDIRow(*this, *obj);
          } else {
            CSVReadQJDigitalDORow(*this, *obj);
          }
        }
        ++FRowCounter;
      }
      break;
    case csQJAnalogFilters:
      if (row >= kQJAnalogRows) {
        SectionId = csNotParsed;
      } else {
        if (Objekt* obj = config.GetQJBaseIoObject(kQJAnalogFirstObject + row)) {
          if (row < kQJAnalogAIRows) {
            CSVReadQJAIRow(*this, *obj);
          } else {
            CSVReadQJAORow(*this, *obj);
          }
        }
        ++FRowCounter;
      }
      break;
    default:
      // The section line itself holds no rows.
      break;
  }
}

void TCSVReader::ReadPortLine(int SectionId) {
  TKXSetupData& config = *F.GetSetupData();
  if (config.GetPrtCount() >= config.GetPortLimit()) return;
  Port* prt = config.InsertPortsSilent(nullptr, -1, 1);
  if (prt == nullptr) return;
  CSVReadPortRow(*this, *prt);
  if (SectionId == csReqPort) prt->SetRequiredPort(true);
  if (SectionId == csTempPort) prt->SetTemporaryPort(true);
}

void TCSVReader::ReadImportPortLine() {
  TKXSetupData& config = *F.GetSetupData();
  // The file's ports overwrite the configuration's from the first on.
  const int index = FDeviceIndex;
  if (index < 0 || index >= config.GetPortLimit()) return;
  Port* prt = index < config.GetPrtCount() ? config.Ports().GetItem(index)
                                           : config.InsertPortsSilent(nullptr, -1, 1);
  if (prt == nullptr) return;
  CSVReadPortRow(*this, *prt);
  ++FDeviceIndex;
}

void TCSVReader::ReadObjectLine() {
  TKXSetupData& config = *F.GetSetupData();
  const auto declared = static_cast<size_t>(FLineCounters[csDevice]);
  const bool nextDevice = FHeaderCounter > 0 && FSubSectionId == csNextDeviceObjects;
  if (nextDevice) {
    // The number on the line names the device, so that a device without objects (which gets no
    // such line) cannot shift the objects behind it; without a valid number, the next device.
    FFileDevice = FNextDeviceNumber >= 1 && static_cast<size_t>(FNextDeviceNumber) <= declared
                      ? FNextDeviceNumber - 1
                      : FFileDevice + 1;
    FNextDeviceNumber = 0;
  }
  const bool declaredDevice = FFileDevice >= 0 && static_cast<size_t>(FFileDevice) < declared;
  if (declaredDevice) {
    if (FDevicesWithObjects.size() < declared) FDevicesWithObjects.resize(declared, 0);
    FDevicesWithObjects[static_cast<size_t>(FFileDevice)] = 1;
  }
  // The device that the file's device line made: where the limits or a refused line kept it
  // out, its objects go nowhere, and never to the device after it.
  Device* dev = declaredDevice && static_cast<size_t>(FFileDevice) < FFileDevices.size()
                    ? FFileDevices[static_cast<size_t>(FFileDevice)]
                    : nullptr;
  if (nextDevice) FRowCounter = dev != nullptr ? dev->GetObjectCount() : 0;
  if (dev == nullptr) {
    for (TRefusedDevice& refused : FRefusedDevices) {
      if (refused.FileDevice == FFileDevice) ++refused.Objects;
    }
    return;
  }
  if (FRowCounter >= config.GetObjectLimit()) return;
  // The new object gets its address from the row: it enters the address counter once, under
  // that address, instead of at 0 first.
  TCountClass& counter = config.AddressCounter();
  counter.SetDeferNewHolders(true);
  Objekt* obj = nullptr;
  try {
    obj = config.InsertDeviceObjectsSilent(*dev, nullptr, -1, 1);
  } catch (...) {
    counter.SetDeferNewHolders(false);
    throw;
  }
  counter.SetDeferNewHolders(false);
  if (obj == nullptr) return;
  SetRowDevice(dev);
  if (FDeferObjects) {
    // A file's objects are sorted into the counter together (FinishNewObjects).
    try {
      if (FNewObjects.capacity() == 0) {
        // At most one object a line is left: a batch's room at once, not by doubling.
        const size_t left = FLines->size() - static_cast<size_t>(FLineIndex);
        FNewObjects.reserve(std::min(kNewObjectsAtOnce, left));
      }
      FNewObjects.push_back(obj);
    } catch (...) {
      obj->FinishAddressRegistration();
      throw;
    }
    CSVReadObjectRow(*this, *dev, *obj);
    if (FNewObjects.size() >= kNewObjectsAtOnce) FinishNewObjects();
  } else {
    try {
      CSVReadObjectRow(*this, *dev, *obj);
    } catch (...) {
      obj->FinishAddressRegistration();
      throw;
    }
    obj->FinishAddressRegistration();
  }
  ++FRowCounter;
}

void TCSVReader::ReadKXPIOLine() {
  TKXPioData& io = F.GetSetupData()->GetIoModule();
  if (!FKXPIOOutputs) {
    if (FDeviceIndex < io.GetDICount()) {
      if (Objekt* obj = io.GetDI(FDeviceIndex)) CSVReadKXPIODIRow(*this, *obj);
      ++FDeviceIndex;
    }
  } else if (FRowCounter < io.GetDOCount()) {
    if (Objekt* obj = io.GetDO(FRowCounter)) CSVReadKXPIODORow(*this, *obj);
    ++FRowCounter;
  }
}

void TCSVReader::ReadKXP2IOLine() {
  TKXPioData& io = F.GetSetupData()->GetIoModule();
  if (!FQJTemplate) FQJTemplate = ObjektQJ::Create();
  Objekt& item = *FQJTemplate;
  CSVReadKXP2IORow(*this, item);
  if (item.GetType() == Objekt::kTypeDI) {
    if (FDeviceIndex < io.GetDICount()) io.SetDIFrom(FDeviceIndex++, item);
  } else if (item.GetType() == Objekt::kTypeDO) {
    if (FRowCounter < io.GetDOCount()) io.SetDOFrom(FRowCounter++, item);
  }
}

// =============================================================================================
// Reading entry points

bool TCSVReader::RunLoad(TCSVFormat& Format, bool RestoreSeparators,
                         const std::function<bool()>& Read) {
  Format.DoBeforeLoad();
  const char field = Format.GetFieldSeparator();
  const char decimal = Format.GetDecimalSeparator();
  auto finish = [&] {
    if (RestoreSeparators) {
      Format.SetCurrentSeparators(field, decimal);
    }
    Format.DoAfterLoad();
  };
  bool ok = false;
  try {
    ok = Read();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return ok;
}

namespace {

TCSVFormat::TLineViews ViewsOf(const TCSVFormat::TLines& Lines) {
  return TCSVFormat::TLineViews(Lines.begin(), Lines.end());
}

}  // namespace

bool TCSVFormat::ReadFromLines(const TLines& Lines) {
  return ReadFromLines(ViewsOf(Lines));
}

bool TCSVFormat::ReadFromLines(const TLineViews& Lines) {
  return TCSVReader::RunLoad(*this, false, [&] {
    FProgress.Start();
    if (FSetupData == nullptr) return false;
    FSetupData->Clear();
    return TCSVReader(*this).ParseLines(Lines, TCSVReader::TMode::Full);
  });
}

bool TCSVFormat::ImportFromLines(const TLines& Lines) {
  return ImportFromLines(ViewsOf(Lines));
}

bool TCSVFormat::ImportFromLines(const TLineViews& Lines) {
  if (FSetupData == nullptr) return false;
  // A file without a configuration's header line is refused before the load begins, whose end
  // would rework the configuration; the reader says why.
  const bool headerLine = (Lines.empty() || Lines.front().size() <= cCSVMaxLineLength) &&
                          CheckCSVHeaderLine(Lines) == TCSVHeaderStatus::Ok;
  if (!headerLine) {
    const char field = GetFieldSeparator();
    const char decimal = GetDecimalSeparator();
    TCSVReader(*this).ReadInfo(Lines);
    SetCurrentSeparators(field, decimal);
    return false;
  }
  if (std::optional<TReadError> refusal = ImportRefusal(Lines, *FSetupData)) {
    ClearLastError();
    ReportReadError(std::move(*refusal), true);
    return false;
  }
  // The lists are emptied once the header is read: a later refusal leaves them too.
  return TCSVReader::RunLoad(
      *this, true, [&] { return TCSVReader(*this).ParseLines(Lines, TCSVReader::TMode::Import); });
}

bool TCSVFormat::ReadFormulasFromLines(const TLines& Lines) {
  return TCSVReader::RunLoad(*this, true, [&] {
    if (FSetupData == nullptr) return false;
    FSetupData->ClearFormulaObjectList();
    return TCSVReader(*this).ParseLines(ViewsOf(Lines), TCSVReader::TMode::Formulas);
  });
}

bool TCSVFormat::ReadInfoFromLines(const TLines& Lines) {
  return ReadInfoFromLines(ViewsOf(Lines));
}

bool TCSVFormat::ReadInfoFromLines(const TLineViews& Lines) {
  if (FSetupData == nullptr) return false;
  return TCSVReader(*this).ReadInfo(Lines);
}

void TCSVFormat::ReadKXPIOFromLines(const TLines& Lines, char Separator) {
  if (FSetupData == nullptr) return;
  TCSVReader(*this).ParseKXPIOLines(ViewsOf(Lines), Separator);
}

std::string TCSVFormat::HeaderDateToISO(std::string_view Date) {
  const size_t blank = Date.find(' ');
  if (blank == std::string_view::npos) return {};
  const std::vector<std::string> parts = SplitDelimited(Date.substr(0, blank), '/');
  if (parts.size() < 3) return {};
  const std::optional<int32_t> year = TryStrToInt(parts[2]);
  if (!year) return {};
  const std::string date =
      fmt::format("{:04}-{}-{}", static_cast<int64_t>(*year) + 2000, parts[1], parts[0]);
  return fmt::format("{}T{}", date, Date.substr(blank + 1, 8));
}

// =============================================================================================
// TCSVReader: lines and the history entry of the header

void TCSVReader::AddHistoryFromHeader() {
  TKXSetupData* config = F.GetSetupData();
  if (config == nullptr) return;
  const TCSVFileHeader& header = F.GetFileHeader();
  TProductConfSettings& product = F.GetFileProductSettings();
  std::string date;
  if (header.Date.find('/') != std::string::npos) date = TCSVFormat::HeaderDateToISO(header.Date);
  if (!product.IsCodeValid() && date.empty() && header.ProgramVersion.empty()) return;
  auto entry = std::make_unique<TFileSaveHistoryDataElem>();
  entry->Id = 0;
  entry->Time = date;
  entry->Target = product.GetProductCode();
  entry->ProgramVersion = header.ProgramVersion;
  config->SaveHistory().AddEntry(std::move(entry));
}

bool TCSVReader::NextLine() {
  if (FLines == nullptr) return false;
  const int count = std::min(FLineCount, static_cast<int>(FLines->size()));
  if (FLineIndex + 1 >= count) return false;
  ++FLineIndex;
  FCellIndex = 0;
  FLineRefused = false;
  const std::string_view line = (*FLines)[static_cast<size_t>(FLineIndex)];
  // A line or cell beyond the limits is left out as a line without cells, before it is copied
  // or split into more cells than memory holds.
  auto skip = [this](TReadError Error) {
    ReportError(std::move(Error));
    FLine.clear();
    FRawLine = {};
    FLineReady = true;
    FCells.clear();
    FLineRefused = true;
    return true;
  };
  if (line.size() > cCSVMaxLineLength) {
    return skip({TReadErrorKind::TooLarge, FLineIndex + 1, 0, -1,
                 fmt::format(cCSVLineTooLongFmt, FLineIndex + 1, cCSVMaxLineLength)});
  }
  FRawLine = line;
  FLineReady = false;
  // The apostrophe the writer puts before every cell is left out; one inside a text is kept.
  CSVSplitMarkedCellViews(line, FFieldSeparator, '\'', FCells, FUnquoted);
  if (line.size() > cCSVMaxCellLength) {
    for (size_t i = 0; i < FCells.size(); ++i) {
      if (FCells[i].size() > cCSVMaxCellLength) {
        return skip({TReadErrorKind::TooLarge, FLineIndex + 1, CellColumn(static_cast<int>(i)), -1,
                     fmt::format(cCSVCellTooLongFmt, i + 1, FLineIndex + 1, cCSVMaxCellLength)});
      }
    }
  }
  return true;
}

const std::string& TCSVReader::CurrentLine() {
  if (!FLineReady) {
    AssignWithoutApostrophes(FLine, FRawLine);
    FLineReady = true;
  }
  return FLine;
}

// =============================================================================================
// TCSVReader: messages and cell readers

void TCSVReader::ReportDevicesWithoutObjects() {
  // Every writer follows the objects with sections of their own (formulas, I/O, history) or ends
  // with them; a file whose last section is the objects, and whose last devices have no object
  // rows, not even their status objects, lost its end. A device without objects before one with
  // them is the writer's: it writes no rows for it.
  if (FSectionId != csObject) return;
  const auto declared = static_cast<size_t>(FLineCounters[csDevice]);
  size_t first = declared;
  while (first > 0 && (first > FDevicesWithObjects.size() || FDevicesWithObjects[first - 1] == 0))
    --first;
  std::vector<int> missing;
  for (size_t d = first; d < declared; ++d) missing.push_back(static_cast<int>(d) + 1);
  if (missing.empty()) return;
  std::string list;
  constexpr size_t kMostNamed = 10;
  for (size_t i = 0; i < missing.size() && i < kMostNamed; ++i) {
    list += (i == 0 ? "" : ", ") + std::to_string(missing[i]);
  }
  if (missing.size() > kMostNamed) list += fmt::format(" and {} more", missing.size() - kMostNamed);
  const int last = FLines != nullptr ? static_cast<int>(FLines->size()) : 0;
  std::string text =
      fmt::format(cCSVDevicesWithoutObjectsFmt, missing.size() == 1 ? "Device" : "Devices", list,
                  missing.size() == 1 ? "has" : "have", declared, last);
  F.NoteMissingPart(text);
  ReportError({TReadErrorKind::MissingValue, last, 0, -1, std::move(text)});
}

void TCSVReader::NoteRefusedDevice() {
  const int fileDevice = FLineCounters[csDevice];
  FRefusedDevices.push_back({fileDevice, FLineIndex + 1, 0});
  FFileDevices.push_back(nullptr);
  ++FLineCounters[csDevice];
}

void TCSVReader::ReportRefusedDeviceObjects() {
  for (const TRefusedDevice& refused : FRefusedDevices) {
    if (refused.Objects == 0) continue;
    const bool one = refused.Objects == 1;
    ReportError(
        {TReadErrorKind::MissingValue, refused.Line, 0, -1,
         fmt::format(cCSVRefusedDeviceObjectsFmt,
                     one ? std::string("object") : fmt::format("{} objects", refused.Objects),
                     refused.FileDevice + 1, one ? "is" : "are", refused.Line)});
  }
}

void TCSVReader::ReportMissingParts() {
  const int version = F.GetFileVersion();
  auto missingOf = [&](int FirstSection) {
    std::vector<std::string> missing;
    for (int id : CSVSectionsAlwaysWritten(version, &F.GetFileProductSettings(), FirstSection)) {
      if (FSectionLine[static_cast<size_t>(id)] == 0) {
        missing.push_back(fmt::format("\"{}\"", CSVSectionLine(id)));
      }
    }
    return missing;
  };
  // Sections only a configuration file has make it one, even without its general section; a
  // file that begins with the ports may be either, and is taken for the one it lacks less of.
  bool configuration = !IsCSVTemplatePortSection(FFirstSection);
  for (int id : {csGeneral, csQJFilter, csModem, csSMSData, csQJAdditionalInfo, csKXPIO, csKXP2IO,
                 csHistory}) {
    configuration = configuration || FSectionLine[static_cast<size_t>(id)] > 0;
  }
  std::vector<std::string> missing = missingOf(configuration ? csGeneral : FFirstSection);
  if (!configuration && FFirstSection == csPort) {
    std::vector<std::string> asConfiguration = missingOf(csGeneral);
    if (asConfiguration.size() < missing.size()) {
      configuration = true;
      missing.swap(asConfiguration);
    }
  }
  if (!missing.empty()) {
    std::string list;
    for (size_t i = 0; i < missing.size(); ++i) {
      if (i > 0) list += i + 1 == missing.size() ? " and " : ", ";
      list += missing[i];
    }
    const bool one = missing.size() == 1;
    F.ReportMissingPart(fmt::format(
        cCSVSectionsMissingFmt, one ? "the section" : "the sections", list, one ? "is" : "are",
        configuration ? "configuration file" : "device template", version));
  }
  // Written with exactly one row, or only with their rows.
  for (int id : {csGeneral, csModem, csQJAdditionalInfo, csHistory}) {
    const auto at = static_cast<size_t>(id);
    if (FSectionLine[at] > 0 && FSectionRows[at] == 0) {
      F.ReportMissingPart(
          fmt::format(cCSVSectionWithoutRowsFmt, CSVSectionLine(id), FSectionLine[at]));
    }
  }
  if (FEndingSectionLine > 0 && FLines != nullptr &&
      static_cast<size_t>(FEndingSectionLine) <= FLines->size()) {
    std::string line;
    AssignWithoutApostrophes(line, (*FLines)[static_cast<size_t>(FEndingSectionLine - 1)]);
    F.ReportMissingPart(
        fmt::format(cCSVEndsWithSectionLineFmt, Excerpt(line, kMaxQuotedLine), FEndingSectionLine));
  }
}

void TCSVReader::ReportError(TReadError Error, bool Ends) {
  ++FErrorCount;
  F.ReportReadError(std::move(Error), Ends);
}

void TCSVReader::ReportError(TReadErrorKind Kind, std::string Text) {
  const int line = FLines != nullptr && FLineIndex >= 0 ? FLineIndex + 1 : 0;
  const int column = line > 0 && FCellIndex > 0 ? CellColumn(FCellIndex - 1) : 0;
  ReportError({Kind, line, column, -1, std::move(Text)});
}

void TCSVReader::ReportWarning(const std::string& Text) {
  ++FWarningCount;
  F.DoMessage(cFormatMsgWarning, Text);
}

void TCSVReader::ReportInfo(const std::string& Text) {
  F.DoMessage(cFormatMsgInfo, Text);
}

int TCSVReader::CellColumn(int Cell) const {
  int64_t position = 0;
  const size_t before = std::min(static_cast<size_t>(std::max(Cell, 0)), FCells.size());
  for (size_t i = 0; i < before; ++i) position += static_cast<int64_t>(FCells[i].size()) + 1;
  return static_cast<int>(position + 1);
}

void TCSVReader::FieldError(std::string_view Text, TReadErrorKind Kind) {
  const int column = CellColumn(FCellIndex);
  ReportError({Kind, FLineIndex + 1, column, -1,
               fmt::format(cCSVFieldErrorFmt, Text, FLineIndex + 1, column - 1,
                           Excerpt(CurrentLine(), kMaxQuotedText))});
}

namespace {

// A number cell; most are a few plain digits, taken here without the call (a million a file).
inline std::optional<int32_t> CellNumber(std::string_view Cell) {
  if (!Cell.empty() && Cell.size() <= 9) {
    int32_t whole = 0;
    size_t d = 0;
    for (; d < Cell.size(); ++d) {
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(Cell[d])) - '0';
      if (digit > 9) break;
      whole = whole * 10 + static_cast<int32_t>(digit);
    }
    if (d == Cell.size()) return whole;
  }
  return TryStrToInt(Cell);
}

}  // namespace

int32_t TCSVReader::ReadIntDef(int32_t Default) {
  int32_t value = Default;
  if (FCellIndex < 0 || static_cast<size_t>(FCellIndex) >= FCells.size()) {
    FieldError(cCSVMissingNumber, TReadErrorKind::MissingValue);
  } else if (std::optional<int32_t> number = CellNumber(FCells[static_cast<size_t>(FCellIndex)])) {
    value = *number;
  } else {
    FieldError(cCSVIllegalNumber);
  }
  ++FCellIndex;
  return value;
}

int32_t TCSVReader::ReadInt() {
  return ReadIntDef(0);
}

uint16_t TCSVReader::TextToWord(std::string_view Text) {
  if (std::optional<int32_t> number = CellNumber(Text)) return static_cast<uint16_t>(*number);
  FieldError(cCSVIllegalNumber);
  return 0;
}

uint16_t TCSVReader::ReadWord() {
  uint16_t value = 0;
  if (FCellIndex < 0 || static_cast<size_t>(FCellIndex) >= FCells.size()) {
    FieldError(cCSVMissingNumber, TReadErrorKind::MissingValue);
  } else {
    value = TextToWord(FCells[static_cast<size_t>(FCellIndex)]);
  }
  ++FCellIndex;
  return value;
}

double TCSVReader::ReadFloat() {
  double value = 0;
  if (FCellIndex < 0 || static_cast<size_t>(FCellIndex) >= FCells.size()) {
    FieldError(cCSVMissingFloat, TReadErrorKind::MissingValue);
  } else if (std::optional<double> number =
                 CSVParseFloat(FCells[static_cast<size_t>(FCellIndex)], FNumberDecimalSeparator)) {
    value = *number;
  } else {
    FieldError(cCSVIllegalFloat);
  }
  ++FCellIndex;
  return value;
}

std::string_view TCSVReader::ReadText() {
  std::string_view value;
  if (FCellIndex < 0 || static_cast<size_t>(FCellIndex) >= FCells.size()) {
    FieldError(cCSVMissingString, TReadErrorKind::MissingValue);
  } else {
    value = FCells[static_cast<size_t>(FCellIndex)];
  }
  ++FCellIndex;
  return value;
}

std::string TCSVReader::ReadString() {
  return std::string(ReadText());
}

std::string TCSVReader::ReadIPAddress() {
  return CSVIPv4CellText(ReadString());
}

bool TCSVReader::ReadBoolean() {
  bool value = false;
  if (FCellIndex < 0 || static_cast<size_t>(FCellIndex) >= FCells.size()) {
    FieldError(cCSVMissingBoolean, TReadErrorKind::MissingValue);
  } else {
    const std::string_view cell = FCells[static_cast<size_t>(FCellIndex)];
    value = cell == "1" || SameText(cell, "yes") || SameText(cell, "true");
  }
  ++FCellIndex;
  return value;
}

}  // namespace qor
