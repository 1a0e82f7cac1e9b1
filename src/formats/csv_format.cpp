#include "formats/csv_format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include <fmt/format.h>

#include "formats/csv_columns.h"
#include "formats/csv_reader.h"
#include "foundation/bulk_heap.h"
#include "foundation/file_io.h"
#include "foundation/resources.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/device_records.h"
#include "model/objekt.h"
#include "model/save_history.h"
#include "model/setup_data.h"

namespace qor {

// ---------------------------------------------------------------------------------------------
// Cell rules

namespace {

// What a split keeps for the next line: room for ordinary lines, not for the longest one.
constexpr size_t kKeptCellCapacity = 4096;
constexpr size_t kKeptCellCount = 256;

}  // namespace

std::string CSVQuoteCell(std::string_view Cell, char Separator) {
  if (Cell.find(Separator) == std::string_view::npos && Cell.find('"') == std::string_view::npos) {
    return std::string(Cell);
  }
  std::string s = "\"";
  for (char c : Cell) {
    if (c == '"') s += '"';
    s += c;
  }
  s += '"';
  return s;
}

std::string CSVJoinCells(const std::vector<std::string>& Cells, char Separator) {
  std::string line;
  for (size_t i = 0; i < Cells.size(); ++i) {
    if (i > 0) line += Separator;
    line += CSVQuoteCell(Cells[i], Separator);
  }
  return line;
}

std::vector<std::string> CSVSplitCells(std::string_view Line, char Separator) {
  std::vector<std::string> cells;
  CSVSplitCellsInto(Line, Separator, cells);
  return cells;
}

namespace {

// The split of CSVSplitCellViews. With kMark, one Mark character at the start of a cell (inside
// its quotes, where it has them) is left out of it; every other Mark stays.
template <bool kMark>
void SplitCellViews(std::string_view Line, char Separator, char Mark,
                    std::vector<std::string_view>& Cells, std::string& Unquoted) {
  Cells.clear();
  // Room for the whole line, so that the views into it stay valid while it fills; one long line
  // must not leave its room to every later one.
  if (Unquoted.capacity() > kKeptCellCapacity && Unquoted.capacity() > 4 * Line.size()) {
    std::string().swap(Unquoted);
  }
  Unquoted.clear();
  Unquoted.reserve(Line.size());
  const size_t n = Line.size();
  auto unmarked = [Mark](std::string_view Cell) {
    if (kMark && !Cell.empty() && Cell.front() == Mark) Cell.remove_prefix(1);
    return Cell;
  };
  size_t p = 0;
  while (p < n) {
    if (Line[p] == '"') {
      // To the matching closing quote; a doubled quote stands for one. Text after the closing
      // quote and before the next separator starts a cell of its own.
      const size_t start = Unquoted.size();
      ++p;
      while (p < n) {
        if (Line[p] == '"') {
          if (p + 1 < n && Line[p + 1] == '"') {
            Unquoted += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        Unquoted += Line[p++];
      }
      Cells.push_back(unmarked({Unquoted.data() + start, Unquoted.size() - start}));
    } else {
      // Most cells are a few characters: one plain scan beats two searches.
      size_t end = p;
      while (end < n && Line[end] != Separator) ++end;
      Cells.push_back(unmarked(Line.substr(p, end - p)));
      p = end;
    }
    if (p < n && Line[p] == Separator) {
      ++p;
      if (p == n) Cells.emplace_back();
    }
  }
  // One line of many cells must not leave its capacity to every later line.
  if (Cells.capacity() > 2 * Cells.size() + kKeptCellCount) Cells.shrink_to_fit();
}

// The split of a line without quotes, with one Mark at a cell's start left out: every separator
// ends a cell, and every cell stays a view into Line. The separators are found sixteen bytes at
// a time; cells are short, so what counts is the little work a found one costs.
void SplitPlainMarkedCellViews(std::string_view Line, char Separator, char Mark,
                               std::vector<std::string_view>& Cells) {
  Cells.clear();
  const char* text = Line.data();
  const size_t n = Line.size();
  size_t start = 0;
  auto cell = [&](size_t At) {
    const size_t from = start + (start < At && text[start] == Mark ? 1 : 0);
    Cells.emplace_back(text + from, At - from);
    start = At + 1;
  };
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i separators = _mm_set1_epi8(Separator);
  for (; i + 16 <= n; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, separators)));
    for (; bits != 0; bits &= bits - 1) cell(i + static_cast<unsigned>(__builtin_ctz(bits)));
  }
#endif
  for (; i < n; ++i) {
    if (text[i] == Separator) cell(i);
  }
  // After a separator the last cell is there even when empty; an empty line has none.
  if (n > 0) cell(n);
  if (Cells.capacity() > 2 * Cells.size() + kKeptCellCount) Cells.shrink_to_fit();
}

}  // namespace

void CSVSplitCellViews(std::string_view Line, char Separator, std::vector<std::string_view>& Cells,
                       std::string& Unquoted) {
  SplitCellViews<false>(Line, Separator, '\0', Cells, Unquoted);
}

void CSVSplitMarkedCellViews(std::string_view Line, char Separator, char Mark,
                             std::vector<std::string_view>& Cells, std::string& Unquoted) {
  if (std::memchr(Line.data(), '"', Line.size()) == nullptr) {
    SplitPlainMarkedCellViews(Line, Separator, Mark, Cells);
    return;
  }
  SplitCellViews<true>(Line, Separator, Mark, Cells, Unquoted);
}

void CSVSplitCellsInto(std::string_view Line, char Separator, std::vector<std::string>& Cells) {
  thread_local std::vector<std::string_view> views;
  thread_local std::string unquoted;
  CSVSplitCellViews(Line, Separator, views, unquoted);
  const size_t count = views.size();
  if (Cells.size() < count) Cells.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // The strings already there keep their buffers, unless one long cell made its buffer large.
    if (Cells[i].capacity() > kKeptCellCapacity) std::string().swap(Cells[i]);
    Cells[i].assign(views[i]);
  }
  Cells.resize(count);
  // One line of many cells must not leave its capacity to every later line.
  if (Cells.capacity() > 2 * count + kKeptCellCount) Cells.shrink_to_fit();
}

std::string CSVSingleLine(std::string_view Text) {
  std::string s(Text);
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

bool CSVIsEmptyLine(std::string_view Line) {
  return Line.find_first_not_of(";,'") == std::string_view::npos;
}

char CSVSystemDecimalSeparator() {
  static const char separator = TQorOptionsIni().DecimalSeparator;
  return separator;
}

char CSVSystemListSeparator() {
  return CSVSystemDecimalSeparator() == ',' ? ';' : ',';
}

// ---------------------------------------------------------------------------------------------
// Files

namespace {

// The file's text; raises EReadError for what LoadCSVLines refuses.
TFileBytes ReadCSVText(const std::string& FileName) {
  TFileBytes text;
  TFileReadResult file = ReadRegularFileBytes(FileName, cCSVMaxFileSize, text);
  if (!file.Ok()) throw EReadError(ReadErrorOf(file));
  return text;
}

// The head of the file: its first line whole (up to the longest a file may hold) and what follows
// in the same read, enough for the header and the excerpt a message about it quotes. Refuses
// what ReadCSVText refuses for the file's size; the load reads the rest.
TFileBytes ReadCSVHead(const std::string& FileName) {
  TFileReadResult opened;
  const int fd = OpenRegularFile(FileName, opened);
  if (fd < 0) throw EReadError(ReadErrorOf(opened));
  if (opened.Size > cCSVMaxFileSize) {
    ::close(fd);
    opened.Status = TFileReadResult::frTooLarge;
    opened.Message = fmt::format("The file \"{}\" is larger than {} bytes, the most it may hold",
                                 FileName, cCSVMaxFileSize);
    throw EReadError(ReadErrorOf(opened));
  }
  constexpr size_t kFirstRead = size_t{64} << 10;
  constexpr size_t kMost = cCSVMaxLineLength + kFirstRead;
  TFileBytes head;
  head.Data = std::make_unique_for_overwrite<char[]>(kMost);
  size_t want = kFirstRead;
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, head.Data.get() + head.Size, want - head.Size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    head.Size += static_cast<size_t>(n);
    if (head.Size < want) continue;
    // A first line longer than the first read is read on to its end, or to the limit's end.
    if (want == kMost || head.View().find_first_of("\r\n") != std::string_view::npos) break;
    want = kMost;
  }
  ::close(fd);
  if (error != 0) {
    throw EReadError(TReadErrorKind::Unreadable,
                     fmt::format("Cannot read file \"{}\": {}", FileName, std::strerror(error)));
  }
  return head;
}

// Heap room for reading a file into a model: the model, the text and its lines together take
// about four times the text.
TBulkLoadHeap HeapForReading(const std::string& FileName) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(FileName, error);
  return TBulkLoadHeap(error || size > cCSVMaxFileSize ? 0 : 4 * static_cast<size_t>(size));
}

}  // namespace

std::vector<std::string> LoadCSVLines(const std::string& FileName) {
  TCSVFileText file(FileName);
  return std::vector<std::string>(file.Lines().begin(), file.Lines().end());
}

TCSVFileText::TCSVFileText(const std::string& FileName, bool HeadOnly)
    : FText(HeadOnly ? ReadCSVHead(FileName) : ReadCSVText(FileName)) {
  // Every line costs room of its own (a view, a string for LoadCSVLines), so a file of line
  // breaks alone would take many times its size.
  if (!SplitLineViews(FText.View(), cCSVMaxLineCount, FLines)) {
    throw EReadError(TReadErrorKind::TooLarge,
                     fmt::format("The file \"{}\" has more than {} lines, the most a "
                                 "configuration file may have",
                                 FileName, cCSVMaxLineCount));
  }
}

void SaveCSVLines(const std::string& FileName, const std::vector<std::string>& Lines) {
  std::string why;
  if (!WriteFileAtomically(FileName, TextOfLines(Lines), false, &why)) throw EWriteError(why);
}

// ---------------------------------------------------------------------------------------------
// TCSVFormat

TCSVFormat::TCSVFormat() {
  SetKind(cFileKindCSV);
  SetFormatName("csv");
  FNumberDecimalSeparator = CSVSystemDecimalSeparator();
  UseSystemSeparators();
  FVersionToWrite = cCSVVersion;
  FillSectionTables();
}

TCSVFormat::~TCSVFormat() = default;

void TCSVFormat::FillSectionTables() {
  FTopSections.clear();
  FSubSections.clear();
  for (const TCSVSection& s : CSVTopSections()) FTopSections.emplace_back(s.Match, s.Id);
  for (const TCSVSection& s : CSVSubSections()) FSubSections.emplace_back(s.Match, s.Id);
}

// ---- separators

void TCSVFormat::SetFieldSeparator(char C) {
  FFieldSeparator = C;
  FConfFieldSeparator = C;
}

void TCSVFormat::SetDecimalSeparator(char C) {
  FDecimalSeparator = C;
  FConfDecimalSeparator = C;
}

void TCSVFormat::UseSystemSeparators() {
  SetFieldSeparator(CSVSystemListSeparator());
  SetDecimalSeparator(CSVSystemDecimalSeparator());
}

void TCSVFormat::SetCurrentSeparators(char Field, char Decimal) {
  FFieldSeparator = Field;
  FDecimalSeparator = Decimal;
}

void TCSVFormat::RestoreSeparators() {
  FFieldSeparator = FConfFieldSeparator;
  FDecimalSeparator = FConfDecimalSeparator;
}

void TCSVFormat::SelectSeparators(bool System) {
  if (System) {
    UseSystemSeparators();
  } else {
    RestoreSeparators();
  }
}

bool TCSVFormat::UsesSystemSeparators() const {
  return FFieldSeparator == CSVSystemListSeparator() &&
         FDecimalSeparator == FNumberDecimalSeparator;
}

std::string TCSVFormat::CheckSeparators() const {
  auto unusableField = [](char c) {
    return c == '\0' || c == '\r' || c == '\n' || c == '"' || c == '\'';
  };
  auto unusableDecimal = [](char c) {
    return c == '\0' || c == '\r' || c == '\n' || c == '\'' || c == '-' || c == '+' ||
           (c >= '0' && c <= '9');
  };
  if (FFieldSeparator != FDecimalSeparator && !unusableField(FFieldSeparator) &&
      !unusableDecimal(FDecimalSeparator)) {
    return {};
  }
  auto show = [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 32 ? fmt::format("#{}", u) : std::string(1, c);
  };
  return fmt::format(fmt::runtime(cCSVSeparatorClashFmt), show(FFieldSeparator),
                     show(FDecimalSeparator));
}

// ---- built-in defaults

std::string_view TCSVFormat::DefaultsResourceName(int ProductType) {
  switch (ProductType) {
    case 0:
      return "CONFFILEKXD.CSV";
    case 2:
    case 7:
      return "CONFFILEKXH.CSV";
    case 3:
    case 4:
      return "CONFFILEQJN.CSV";
    case 5:
    case 6:
      return "KXP.CSV";
    default:
      return "CONFFILEKXF.CSV";
  }
}

TCSVFormat::TLineViews TCSVFormat::LoadDefaultLines() const {
  int type = FSetupData ? FSetupData->GetProductType() : 8;
  std::string_view name = DefaultsResourceName(type);
  auto data = FindResource("defaults", name);
  if (!data) {
    throw EReadError(TReadErrorKind::Unreadable,
                     fmt::format("The program has no built-in defaults \"{}\"", name));
  }
  return SplitLineViews(*data);
}

void TCSVFormat::LoadDefaults() {
  if (FSetupData == nullptr) return;
  UseSystemSeparators();
  FSetupData->ResetTemplates();
  const TLineViews lines = LoadDefaultLines();
  ReadFromLines(lines);
  FSetupData->AdoptLoadedDefaults();
  FSetupData->SaveHistory().ClearEntries();
}

// ---------------------------------------------------------------------------------------------
// TCSVFileFormat

bool TCSVFileFormat::LoadFromFile(const std::string& FileName) {
  // Only the exact lower-case name selects the built-in defaults.
  if (FileName == "defaults.csv") {
    LoadDefaults();
    return true;
  }
  const TBulkLoadHeap heap = HeapForReading(FileName);
  const TCSVFileText file(FileName);
  return ReadFromLines(file.Lines());
}

bool TCSVFileFormat::SaveToFile(const std::string& FileName) {
  TLines lines;
  if (!WriteToLines(lines, false, 0)) return false;
  SaveCSVLines(FileName, lines);
  return true;
}

bool TCSVFileFormat::ReadFileInfo(const std::string& FileName) {
  // On the heap: g++ takes an optional emptied and filled again for one read uninitialised.
  std::unique_ptr<TCSVFileText> file;
  try {
    // The header is all the information there is: the objects are not read twice.
    file = std::make_unique<TCSVFileText>(FileName, true);
    // A header that will be refused is refused for the whole file's own reasons first (its
    // lines), as before.
    if (CheckCSVHeaderLine(file->Lines()) != TCSVHeaderStatus::Ok) {
      file.reset();
      file = std::make_unique<TCSVFileText>(FileName);
    }
  } catch (const EReadError& error) {
    // The open ends here: what stopped it is said.
    ClearLastError();
    ReportReadError(error.ReadError(), true);
    return false;
  }
  return ReadInfoFromLines(file->Lines());
}

bool TCSVFileFormat::ImportFromFile(const std::string& FileName) {
  const TBulkLoadHeap heap = HeapForReading(FileName);
  const TCSVFileText file(FileName);
  return ImportFromLines(file.Lines());
}

bool TCSVFileFormat::SaveTemplateToFile(const std::string& FileName, int PortKind) {
  TLines lines;
  if (!WriteTemplate(lines, PortKind)) return false;
  SaveCSVLines(FileName, lines);
  return true;
}

}  // namespace qor
