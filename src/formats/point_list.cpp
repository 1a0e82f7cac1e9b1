#include "formats/point_list.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "formats/csv_format.h"
#include "formats/signal_table.h"
#include "foundation/constants.h"
#include "foundation/fast_string_list.h"
#include "foundation/file_io.h"
#include "foundation/text_utils.h"
#include "model/device.h"
#include "model/objekt.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Field positions (from 0) of an export line.
constexpr size_t kExportNumber = 0;
constexpr size_t kExportType = 2;
constexpr size_t kExportAddress = 4;
constexpr size_t kExportName = 14;

// Field positions (from 0) of an import line.
constexpr size_t kImportType = 1;
constexpr size_t kImportStation = 2;
constexpr size_t kImportDownAddress = 3;
constexpr size_t kImportConversion = 5;
constexpr size_t kImportUpAddress = 7;
constexpr size_t kImportName = 8;
// A line needs its fields up to NAME.
constexpr size_t kImportMinFields = kImportName + 1;
// Line 1 split at ',' into this many fields or fewer is separated by ';'.
constexpr size_t kCommaHeaderMaxFields = 9;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// IsImportHeader compares a full test block with the start of this header. A shorter header would
// give a shorter reference text, and no buffer could ever equal it.
static_assert(cSorvoKImportHeader.size() > cSorvoKHeaderTestSize);

// A cell as a message quotes it.
std::string Excerpt(std::string_view Cell) {
  constexpr size_t kMost = 40;
  // A cell of 40 bytes is quoted whole; one of 41 is shown as its first 40 and "...".
  return Cell.size() > kMost ? std::string(Cell.substr(0, kMost)) + "..." : std::string(Cell);
}

// Replaces each comma, which fits the header because none of its column names contains one.
std::string WithSemicolons(std::string_view Text) {
  std::string s(Text);
  for (char& c : s) {
    if (c == ',') c = ';';
  }
  return s;
}

// The station names of one import with their devices, and the port they are put on.
class TStationDevices {
 public:
  explicit TStationDevices(TKXSetupData& Config) : FConfig(Config) {}

  // The device of the station, made on first sight; the first one made also adds the port.
  // None when the configuration takes no more ports or devices.
  Device* Get(std::string_view Station) {
    int index = 0;
    // The lookup comes before the limit check, so a station that already has its device is still
    // served once the configuration is full.
    if (FStations.Find(Station, index)) return FStations.Objects(index);
    // Checked before the port is made, so a configuration without room for a device does not gain
    // an empty port.
    if (FConfig.GetDevCount() >= FConfig.GetDeviceLimit()) return nullptr;
    if (FPort == nullptr) {
      // One port serves all stations of an import. If it cannot be made, FPort stays null and the
      // next unknown station tries again.
      FPort = FConfig.InsertPortsSilent(nullptr, -1, 1);
      if (FPort == nullptr) return nullptr;
      FPort->SetProtocol(prIec60870Down);
    }
    Device* dev = FConfig.InsertDevicesSilent(nullptr, false, -1, 1);
    if (dev == nullptr) return nullptr;
    dev->PortIndex = FPort->Index;
    // IEC 60870-5-103.
    dev->SubVersion.SetIecVariant(2);
    // Stored only once the device exists. A station that was refused stays unknown, so its next
    // line asks again and is counted again by ImportLines.
    FStations.AddObject(Station, dev);
    return dev;
  }

 private:
  TKXSetupData& FConfig;
  TFastStringList<Device*> FStations{true};
  Port* FPort = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCSVSorvoKFormat

TCSVSorvoKFormat::TCSVSorvoKFormat() {
  SetKind(cFileKindPointList);
  SetFormatName("TCSVSorvoKFormat");
}

TCSVSorvoKFormat::~TCSVSorvoKFormat() = default;

// Gives the type cell of an export line. An empty answer does not drop the object: ExportObject
// still writes its line, with that cell empty.
std::string TCSVSorvoKFormat::ExportType(Objekt& Object) {
  switch (Object.GetType()) {
    case Objekt::kTypeDI:
      return "BI";
    case Objekt::kTypeAI:
      return "AI";
    case Objekt::kTypeCN:
      return "II";
    case Objekt::kTypeAO:
      return "AO";
    case Objekt::kTypeDO: {
      const std::string subType = Object.GetSubTypeDownText();
      if (subType == "DB D.Ex") return "BO_D_E";
      if (subType == "DB S.Ex") return "BO_D_SE";
      if (subType == "SN S.Ex") return "BO_S_SE";
      // Any subtype text other than the three above ends here, not only the one that belongs to
      // BO_S_E.
      return "BO_S_E";
    }
    default:
      return {};
  }
}

// Tests whole texts first and prefixes for the BI and BO families. A member of a family with an
// unlisted ending still sets the type and returns true, but leaves the subtype as it was.
bool TCSVSorvoKFormat::ImportType(Objekt& Object, std::string_view Type) {
  if (Type == "AI" || Type == "A_FORM") {
    Object.SetType(Objekt::kTypeAI);
  } else if (Type == "A0_T") {
    Object.SetType(Objekt::kTypeAO);
  } else if (StartsWith(Type, "BI")) {
    Object.SetType(Objekt::kTypeDI);
    if (Type == "BI_SGL") Object.SetSubTypeDown(0);
    if (Type == "BI_DBL") Object.SetSubTypeDown(1);
  } else if (StartsWith(Type, "BO")) {
    Object.SetType(Objekt::kTypeDO);
    // These numbers pair with the texts ExportType writes: 0 is BO_S_E, 1 is BO_D_E, 2 is BO_S_SE
    // and 3 is BO_D_SE.
    if (Type == "BO_S_E") Object.SetSubTypeDown(0);
    if (Type == "BO_D_E") Object.SetSubTypeDown(1);
    if (Type == "BO_S_SE") Object.SetSubTypeDown(2);
    if (Type == "BO_D_SE") Object.SetSubTypeDown(3);
  } else if (Type == "D_FORM") {
    Object.SetType(Objekt::kTypeDI);
  } else if (Type == "II") {
    Object.SetType(Objekt::kTypeCN);
  } else {
    return false;
  }
  return true;
}

// Takes the number apart from its lowest byte upwards. 33562212 is 0x02001E64: function code 0x64
// = 100, information number 0x1E = 30, and index 2 + 1 = 3. Bits 16 to 23 go into no separate
// field; ImportObjectFields reports them when they are set.
void TCSVSorvoKFormat::ImportDownAddress(Objekt& Object, int32_t Address) {
  // The bytes of the number as the older system packs them; a negative number keeps its bits.
  const auto bits = static_cast<uint32_t>(Address);
  Object.SetObjAddrDown(bits);
  Object.SetFnCode(bits & 0xFF);
  Object.SetInfonr((bits >> 8) & 0xFF);
  // The file counts the index from 0 and the object from 1. A top byte of 0xFF wraps to 0, which
  // ImportObjectFields then raises to 1.
  Object.SetIndexField(((bits >> 24) + 1) & 0xFF);
}

bool TCSVSorvoKFormat::ExportLines(TLines& Lines) {
  if (FSetupData == nullptr) return false;
  TKXSetupData& c = *FSetupData;
  const uint8_t type = c.GetProductType();
  const bool specialPorts = type == 5 || type == 6;
  // Product types 5 and 6 get the special ports only for the duration of the export, so each way
  // out of this method has to remove them.
  if (specialPorts) {
    c.AddGprsSpecialPort();
    c.AddIoModuleSpecialPort();
  }
  // An exception on the way must not leave the special ports in the user's configuration, so they
  // are removed before it is passed on.
  try {
    ExportObjects(Lines);
  } catch (...) {
    if (specialPorts) c.RemoveSpecialPorts();
    throw;
  }
  if (specialPorts) c.RemoveSpecialPorts();
  return true;
}

void TCSVSorvoKFormat::ExportObjects(TLines& Lines) {
  TKXSetupData& c = *FSetupData;
  Lines.emplace_back(cSorvoKExportNames);
  Lines.emplace_back(cSorvoKExportCaptions);
  // Gives 19 fields, and ExportObject writes to positions 0, 2, 4 and 14 of them without a range
  // check. The split therefore has to come before the first object.
  FLine = SplitDelimited(cSorvoKExportTemplate, ';');
  // Each export numbers from 1 again, even when the same format object is used twice.
  FRunningNumber = 0;
  c.AssignReferenceAddresses();

  // The order of these walks is the order of the lines and of their running numbers: devices, then
  // formulas, then the objects that the I/O kind adds.
  c.Devices().ForEach(
      [&](Device* dev) { dev->Objects().ForEach([&](Objekt* o) { ExportObject(Lines, *o); }); });
  c.FormulaDevice().Objects().ForEach([&](Objekt* o) { ExportObject(Lines, *o); });
  const int ioKind = c.GetProductSettings().IoKind;
  if (ioKind == kIoKindQJLine || ioKind == kIoKindQJN) {
    c.QJDevices().ForEach(
        [&](Device* dev) { dev->Objects().ForEach([&](Objekt* o) { ExportObject(Lines, *o); }); });
  }
  if (ioKind == kIoKindKXPIO) {
    c.IoModuleObjects().ForEach([&](Objekt* o) { ExportObject(Lines, *o); });
  }
}

void TCSVSorvoKFormat::ExportObject(TLines& Lines, Objekt& Object) {
  const int32_t address = Object.GetAddressUp();
  if (address == 0) return;
  ++FRunningNumber;
  // The same four fields are overwritten for each object, so nothing of the previous one remains;
  // the other fifteen keep the template's values.
  FLine[kExportNumber] = std::to_string(FRunningNumber);
  FLine[kExportType] = ExportType(Object);
  FLine[kExportAddress] = std::to_string(address);
  FLine[kExportName] = Object.GetComment();
  std::string line;
  for (size_t i = 0; i < FLine.size(); ++i) {
    if (i > 0) line += cSTFieldSeparator;
    line += ExportCell(FLine[i]);
  }
  Lines.push_back(std::move(line));
}

bool TCSVSorvoKFormat::ImportLines(const TLines& Lines) {
  // The views point into the caller's strings, which stay alive for the whole call.
  return ImportLines(TLineViews(Lines.begin(), Lines.end()));
}

bool TCSVSorvoKFormat::ImportLines(const TLineViews& Lines) {
  ClearLastError();
  if (FSetupData == nullptr) return false;
  TKXSetupData& c = *FSetupData;
  // Without any line the header text is empty, fails the header test below and is reported as not
  // being an import file.
  std::string_view first = Lines.empty() ? std::string_view() : Lines[0];
  // A byte-order mark passes the content test, so the header test must not fail on it.
  if (StartsWith(first, kUtf8Bom)) first.remove_prefix(kUtf8Bom.size());
  char separator = ',';
  CSVSplitCellsInto(first, separator, FLineReader);
  // Split at commas, a comma header gives 51 fields, while a semicolon header stays one single
  // field and is split again.
  if (FLineReader.size() <= kCommaHeaderMaxFields) {
    separator = ';';
    CSVSplitCellsInto(first, separator, FLineReader);
  }
  // The fields are joined with commas again, so one constant serves both separators. As only the
  // beginning is compared, further columns after the known ones are accepted.
  if (!StartsWith(Join(FLineReader, ","), cSorvoKImportHeader)) {
    ReportReadError({TReadErrorKind::NotAConfiguration, 1, 0, -1, std::string(cSorvoKNoHeaderMsg)},
                    true);
    return false;
  }

  const auto blank = [](std::string_view Line) {
    // A line made up only of separators, blanks and tabs, such as ";;;;", counts as blank too.
    return Line.find_first_not_of(" \t,;") == std::string_view::npos;
  };
  bool anyLine = false;
  for (size_t i = 1; i < Lines.size() && !anyLine; ++i) anyLine = !blank(Lines[i]);
  // Settled before any port or device is made, so this refusal leaves the configuration as it was.
  if (!anyLine) {
    ReportReadError({TReadErrorKind::Empty, static_cast<int>(Lines.size()), 0, -1,
                     std::string(cSorvoKNoObjectsMsg)},
                    true);
    return false;
  }

  FLeftOut = {};
  TStationDevices stations(c);
  // Counts lines, while the list below counts station names. Three refused lines of one station
  // and two of another make 5 objects and 2 devices left out.
  int overLimit = 0;
  TFastStringList<> refusedStations;  // sorted, a name once
  // Each object line by what it holds apart from its ID, with the line that made it first.
  std::unordered_map<std::string, size_t> madeBy;
  for (size_t i = 1; i < Lines.size(); ++i) {
    if (blank(Lines[i])) continue;
    CSVSplitCellsInto(Lines[i], separator, FLineReader);
    // The fields up to NAME are indexed without a check from here on, also in ImportObjectFields,
    // so shorter lines must stop here.
    if (FLineReader.size() < kImportMinFields) {
      TellLine(i, TReadErrorKind::MissingValue,
               fmt::format("{} fields where an object has at least {}; skipped", FLineReader.size(),
                           kImportMinFields));
      continue;
    }
    if (FLineReader[kImportType].empty()) {
      TellLine(i, TReadErrorKind::MissingValue, "no TYPE; skipped");
      continue;
    }
    // This view points into FLineReader, or into FNextLineReader after the look ahead, and holds
    // only until that list is filled again.
    std::string_view station = FLineReader[kImportStation];
    // Looks exactly one line ahead and does not pass over blank lines. If the next line names no
    // station either, this one is skipped.
    if (station.empty() && i + 1 < Lines.size()) {
      CSVSplitCellsInto(Lines[i + 1], separator, FNextLineReader);
      if (FNextLineReader.size() > kImportStation) station = FNextLineReader[kImportStation];
    }
    if (station.empty()) {
      TellLine(i, TReadErrorKind::MissingValue,
               "no station (AT_KONTR) on it or the next line; skipped");
      continue;
    }
    Device* dev = stations.Get(station);
    if (dev == nullptr) {
      ++overLimit;
      refusedStations.Add(station);
      continue;
    }
    const bool internal = LowerCase(FLineReader[kImportConversion]) == "internal";
    // The key begins with the station found, because the line's own station field may be empty.
    // The \x1F between fields keeps "1","23" apart from "12","3".
    std::string key(station);
    for (size_t f = kImportType; f < FLineReader.size(); ++f) key += '\x1F' + FLineReader[f];
    // An existing entry is not replaced, so a third equal line is also compared with the first one
    // and names its line number.
    const auto [seen, fresh] = madeBy.try_emplace(std::move(key), i);
    // Equal internal lines get no warning, as they describe the one status object of the device
    // and add no further object.
    if (!fresh && !internal) {
      TellLine(i, TReadErrorKind::IllegalValue,
               fmt::format("the same object as line {}; a second one was made", seen->second + 1));
    }
    Objekt* object = nullptr;
    if (internal) {
      // The line describes the station itself: its device's status object.
      object = dev->GetStatusObject();
      if (object == nullptr) {
        TellLine(i, TReadErrorKind::OutOfRange,
                 "the device of its station has no status object; skipped");
        continue;
      }
    } else {
      // Unlike the status object above, this is a new object for each line, so a device can run
      // full while other stations still take theirs.
      object = c.InsertDeviceObjectsSilent(*dev, nullptr, -1, 1);
      if (object == nullptr) {
        ++FLeftOut.Objects;
        TellLine(i, TReadErrorKind::OutOfRange,
                 "the device of its station holds no more objects; not read");
        continue;
      }
    }
    ImportObjectFields(i, *object);
  }
  // Each line is an object of its station.
  FLeftOut.Objects += overLimit;
  FLeftOut.Devices = refusedStations.Count();
  if (overLimit > 0) {
    // Lines refused for lack of ports or devices share this one message instead of a warning each.
    FLeftOut.Reports = 1;
    DoMessage(cFormatMsgWarning,
              fmt::format(cSorvoKOverLimitFmt, overLimit, c.GetPortLimit(), c.GetDeviceLimit()));
  }
  // Skipped lines do not make the import fail; the caller learns of them from the messages and
  // from FLeftOut.
  return true;
}

// Sends the same text two ways, as a recorded error with its kind and line and as a message. Index
// counts from 0, line numbers from 1.
void TCSVSorvoKFormat::TellLine(size_t Index, TReadErrorKind Kind, const std::string& Text) {
  const int line = static_cast<int>(Index) + 1;
  std::string message = fmt::format(cSorvoKLineFmt, line, Text);
  NoteError({Kind, line, 0, -1, message}, static_cast<bool>(GetOnMessage()));
  DoMessage(cFormatMsgWarning, message);
}

// Needs FLineReader to hold at least kImportMinFields fields. A bad value never drops the object:
// it is replaced or cut, and a warning says so.
void TCSVSorvoKFormat::ImportObjectFields(size_t Index, Objekt& Object) {
  const std::string_view type = FLineReader[kImportType];
  if (!ImportType(Object, type)) {
    TellLine(Index, TReadErrorKind::IllegalValue,
             fmt::format("TYPE \"{}\" is not known; the object stays a {}, as its template",
                         Excerpt(type), ObjectKindNames[Object.GetType()]));
  }

  const std::string_view downText = FLineReader[kImportDownAddress];
  const std::optional<int32_t> down = TryStrToInt(downText);
  if (!down) {
    TellLine(Index, TReadErrorKind::IllegalValue,
             fmt::format("AT_OBJ \"{}\" is no 32-bit number; 0 taken", Excerpt(downText)));
  }
  ImportDownAddress(Object, down.value_or(0));
  // Collected so that one address gives one warning. For -1 all three notes apply: it is negative,
  // its third byte is 255, and its top byte 255 gives index 0.
  std::vector<std::string> notes;
  if (down.value_or(0) < 0) notes.emplace_back("is negative");
  // For 65636, which is 0x00010064, the third byte is 1, the function code 100, the information
  // number 0 and the index 1.
  const uint32_t thirdByte = (static_cast<uint32_t>(down.value_or(0)) >> 16) & 0xFF;
  if (thirdByte != 0)
    notes.push_back(fmt::format("has a third byte ({}) no field takes", thirdByte));
  if (Object.GetIndexField() == 0) {
    // As a configuration file's reader takes it.
    Object.SetIndexField(1);
    notes.emplace_back("gives Index 0, taken as 1");
  }
  if (!notes.empty()) {
    std::string joined;
    for (size_t n = 0; n < notes.size(); ++n) joined += (n == 0 ? "" : ", ") + notes[n];
    TellLine(Index, TReadErrorKind::OutOfRange,
             fmt::format("AT_OBJ {} {}: Fn. Code {}, Info nr. {}, Index {} taken", down.value_or(0),
                         joined, Object.GetFnCode(), Object.GetInfonr(), Object.GetIndexField()));
  }
  // The address a save writes for an IEC 60870-5-103 object, so that it reads back as shown.
  Object.SetObjAddrDown(Object.GetIEC103Address());

  const std::string_view upText = FLineReader[kImportUpAddress];
  const std::optional<int32_t> up = TryStrToInt(upText);
  if (!up) {
    TellLine(Index, TReadErrorKind::IllegalValue,
             fmt::format("YT_OBJ \"{}\" is no 32-bit number; 0 taken", Excerpt(upText)));
  } else if (*up < 0) {
    // As a configuration file's reader takes it: the field holds no negative address.
    TellLine(Index, TReadErrorKind::OutOfRange, fmt::format("YT_OBJ {} is negative; 0 taken", *up));
  }
  // Unreadable and negative addresses both end as 0, and ExportObject writes no line for an object
  // with that address.
  Object.SetAddressUp(std::max(up.value_or(0), 0));

  std::string_view name = FLineReader[kImportName];
  if (name.size() > cCSVCommentLimit) {
    TellLine(
        Index, TReadErrorKind::TooLarge,
        fmt::format("NAME of {} characters cut to its first {}", name.size(), cCSVCommentLimit));
    name = name.substr(0, cCSVCommentLimit);
  }
  Object.SetComment(name);
}

// ---------------------------------------------------------------------------------------------
// TCSVSorvoKFileFormat

bool TCSVSorvoKFileFormat::SaveToFile(const std::string& FileName) {
  TLines lines;
  // The lines are complete before the file is touched, so a format without a configuration leaves
  // an existing file alone.
  if (!ExportLines(lines)) return false;
  SaveCSVLines(FileName, lines);
  return true;
}

bool TCSVSorvoKFileFormat::LoadFromFile(const std::string& FileName) {
  if (FSetupData == nullptr) return false;
  // Has to outlive the import, which works on views of this text.
  TCSVFileText file(FileName);
  return ImportLines(file.Lines());
}

bool TCSVSorvoKFileFormat::IsImportHeader(std::string_view Buffer) {
  // Anything shorter cannot equal a full reference text, so a file cut within the tested part is
  // not recognised.
  if (Buffer.size() < cSorvoKHeaderTestSize) return false;
  Buffer = Buffer.substr(0, cSorvoKHeaderTestSize);
  static const std::string comma(cSorvoKImportHeader.substr(0, cSorvoKHeaderTestSize));
  static const std::string semicolon = WithSemicolons(comma);
  // The mark takes 3 of the 256 bytes, so only the first 253 bytes of the header follow it here.
  static const std::string bomComma =
      std::string(kUtf8Bom) +
      std::string(cSorvoKImportHeader.substr(0, cSorvoKHeaderTestSize - kUtf8Bom.size()));
  static const std::string bomSemicolon = WithSemicolons(bomComma);
  return Buffer == comma || Buffer == semicolon || Buffer == bomComma || Buffer == bomSemicolon;
}

bool TCSVSorvoKFileFormat::IsImportFile(const std::string& FileName) {
  TFileReadResult result;
  const int fd = OpenRegularFile(FileName, result);
  if (fd < 0) throw EReadError(ReadErrorOf(result));
  char buffer[cSorvoKHeaderTestSize];
  size_t size = 0;
  // A single read may deliver fewer bytes than asked for, so reading goes on until the buffer is
  // full or the file ends.
  while (size < sizeof(buffer)) {
    const ssize_t n = ::read(fd, buffer + size, sizeof(buffer) - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may set errno itself.
      const int error = errno;
      ::close(fd);
      throw EReadError(TReadErrorKind::Unreadable,
                       fmt::format("Cannot read file \"{}\": {}", FileName, std::strerror(error)));
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  ::close(fd);
  // Only the bytes actually read are passed on; the rest of the buffer is uninitialised.
  return IsImportHeader(std::string_view(buffer, size));
}

}  // namespace qor
