/*
 * Turns typed settings into the lines of small configuration files and back, for serial links,
 * terminals and the COMTRADE service. A parser object ties its fields to one file: Create() resets
 * the file and parses it, Parse() fills the fields from the lines, and Generate() puts the fields
 * back into them. Key files are edited line by line, so lines of unknown keys survive, while the
 * two list files are rebuilt from their entries. Values pass a check on the way out only; a
 * failing one is replaced by a comment line or, in the list files, dropped.
 */
#include "linuxconf/key_value_files.h"

#include <fmt/format.h>

#include "foundation/text_utils.h"
#include "linuxconf/safe_values.h"

namespace qor {

namespace {

int IndexOfLine(const TLines& Lines, std::string_view Text) {
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (Lines[i] == Text) return static_cast<int>(i);
  }
  return -1;
}

// The "=" is required so that a line holding only the key's name does not count as an assignment.
bool IsKeyLine(std::string_view Line, std::string_view Key) {
  return Line.find('=') != std::string_view::npos && SameText(NameOfLine(Line), Key);
}

// The device's shell takes the last assignment of a key, so the reader does too.
int LastIndexOfName(const TLines& Lines, std::string_view Key) {
  for (size_t i = Lines.size(); i-- > 0;) {
    if (IsKeyLine(Lines[i], Key)) return static_cast<int>(i);
  }
  return -1;
}

// KEY="Value" in the key's last line (or appended) when Ok. Otherwise the key is left out and
// one comment line stands where its line was; a later valid value takes that comment's place.
// Every other line of the key goes, so no earlier assignment can disagree with the written one.
void WriteQuoted(TLines& Lines, std::string_view Key, std::string_view Value, bool Ok) {
  // With lines A="1", B="2", A="3", writing 5 to A finds keyAt = 2 and gives B="2", A="5". A
  // refused value gives B="2" and then the comment line, as no comment existed and the key's last
  // position is used.
  const std::string comment = LeftOutLine(Key);
  const int commentAt = IndexOfLine(Lines, comment);
  const int keyAt = LastIndexOfName(Lines, Key);
  std::string line = Ok ? fmt::format("{}=\"{}\"", Key, Value) : comment;
  // The line's own kind is looked up first and the other kind is the fallback, so switching
  // between a valid and a refused value keeps the position in the file.
  int at = Ok ? keyAt : commentAt;
  if (at < 0) at = Ok ? commentAt : keyAt;
  // Neither an assignment nor the comment exists, so there is nothing to remove and appending is
  // enough.
  if (at < 0) {
    Lines.push_back(std::move(line));
    return;
  }
  TLines result;
  result.reserve(Lines.size());
  for (size_t i = 0; i < Lines.size(); ++i) {
    // Exactly one index matches, so moving from line here happens once. The key's other
    // assignments and the comment at commentAt fail the next condition and are not carried over.
    if (static_cast<int>(i) == at) {
      result.push_back(std::move(line));
    } else if (static_cast<int>(i) != commentAt && !IsKeyLine(Lines[i], Key)) {
      result.push_back(std::move(Lines[i]));
    }
  }
  Lines = std::move(result);
}

void WriteText(TLines& Lines, std::string_view Key, std::string_view Value, bool Ok = true) {
  // Ok carries the field's own check. The shell check is added for every text because WriteQuoted
  // puts the value between double quotes without escaping it.
  WriteQuoted(Lines, Key, Value, Ok && IsSafeShellQuoted(Value));
}

void WriteNumber(TLines& Lines, std::string_view Key, int Value) {
  WriteQuoted(Lines, Key, fmt::format("{}", Value), true);
}

void WriteYesNo(TLines& Lines, std::string_view Key, bool Value) {
  WriteQuoted(Lines, Key, Value ? "yes" : "no", true);
}

std::string ReadText(const TLines& Lines, std::string_view Key) {
  const int i = LastIndexOfName(Lines, Key);
  // A missing key and a key with an empty value both read as empty text; callers cannot tell them
  // apart.
  if (i < 0) return std::string();
  return StripQuotes(ValueOfLine(Lines[static_cast<size_t>(i)]));
}

int ReadNumber(const TLines& Lines, std::string_view Key, int Default) {
  return StrToIntDef(ReadText(Lines, Key), Default);
}

bool ReadYes(const TLines& Lines, std::string_view Key) {
  // Only the exact lower-case word counts, which is what WriteYesNo writes; a missing key or "YES"
  // reads as false.
  return ReadText(Lines, Key) == "yes";
}

bool IsEmptyOrIPv4(std::string_view Text) {
  // Empty is accepted so that an address that is not set is written as KEY="" and not as a
  // left-out comment.
  return Text.empty() || IsSafeIPv4(Text);
}

// No "..", quotes, "$", backquotes or control characters: the collector may hand the folder
// to a shell. A folder below the storage folder may be relative.
bool IsSafeFolder(std::string_view Text) {
  if (!IsSafeShellQuoted(Text)) return false;
  if (!Text.empty() && Text[0] == '/') return IsSafeAbsoluteFolder(Text);
  // The slash is added for the check only: "a/b" is tested as "/a/b", while the caller still
  // writes the relative text.
  return IsSafeAbsoluteFolder("/" + std::string(Text));
}

// Neither a blank nor a leading "-": a script would read it as a further argument or option.
bool IsSafeWord(std::string_view Text) {
  if (!Text.empty() && Text[0] == '-') return false;
  for (char c : Text) {
    // Without the cast, bytes above 0x7F could be negative where char is signed, and the
    // comparison with 0x20 would refuse every non-ASCII letter. Empty text passes this function.
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool IsBlankLine(std::string_view Line) {
  return Trim(Line).empty();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TLinuxConf_FileParser::TLinuxConf_FileParser(TKXSetupCData* Configuration, std::string_view Path,
                                             std::string_view TemplateName) {
  SetConfiguration(Configuration);
  FFile = AddFile(Path, TemplateName);
  FFile->SetMode(TLinuxConfFile::kModeDefault);
}

std::unique_ptr<TLinuxConf_FileParser> TLinuxConf_FileParser::Create(
    TKXSetupCData* Configuration, std::string_view Path, std::string_view TemplateName) {
  std::unique_ptr<TLinuxConf_FileParser> parser(
      new TLinuxConf_FileParser(Configuration, Path, TemplateName));
  // Init() runs after construction because it reaches GetFile() and ReadValues(). Called from the
  // base constructor, those would run the base versions and leave the derived fields unread. Each
  // derived Create() repeats this two-step pattern.
  parser->Init();
  return parser;
}

void TLinuxConf_FileParser::Init() {
  // The reset must come before Parse(), so that the fields start from the file's reset text.
  ResetFile(FFile);
  Parse();
}

// The empty base versions let a plain parser object carry a file without any typed fields.
void TLinuxConf_FileParser::WriteValues(TLines&) {}
void TLinuxConf_FileParser::ReadValues(const TLines&) {}
TLinuxConfFile* TLinuxConf_FileParser::GetFile() {
  return FFile;
}

void TLinuxConf_FileParser::Parse() {
  // The file is fetched through GetFile() and not FFile, since a derived class may renew the path
  // there. ReadValues() can then change the number that the path is built from; the path follows
  // at the next GetFile().
  TLinuxConfFile* file = GetFile();
  ReadValues(file->Lines());
}

void TLinuxConf_FileParser::Generate() {
  TLinuxConfFile* file = GetFile();
  // WriteValues() edits the file's lines in place, so what it does not touch stays as it was
  // parsed.
  WriteValues(file->Lines());
}

// ---------------------------------------------------------------------------------------------

TLinuxConf_SerialIF_data::TLinuxConf_SerialIF_data(TKXSetupCData* Configuration)
    : TLinuxConf_FileParser(Configuration, "etc\\ppp\\serial0.conf", "SERIAL0CONF") {}

std::unique_ptr<TLinuxConf_SerialIF_data> TLinuxConf_SerialIF_data::Create(
    TKXSetupCData* Configuration) {
  std::unique_ptr<TLinuxConf_SerialIF_data> item(new TLinuxConf_SerialIF_data(Configuration));
  item->Init();
  return item;
}

TLinuxConfFile* TLinuxConf_SerialIF_data::GetFile() {
  // The path is recomputed on each call, so a changed InterfaceNumber needs no further step: 2
  // gives etc\ppp\serial2.conf. Code that uses FFile directly would see the path of the last call.
  FFile->SetPath(fmt::format("etc\\ppp\\serial{}.conf", InterfaceNumber));
  return FFile;
}

std::string TLinuxConf_SerialIF_data::GetInterfaceName() const {
  return fmt::format("serial{}", InterfaceNumber);
}

// Copies the settings but not FFile: the target keeps its own file object, whose lines change only
// at its next Generate(). A new field has to be added here as well as in ReadValues() and
// WriteValues().
void TLinuxConf_SerialIF_data::Assign(const TLinuxConf_SerialIF_data& Source) {
  MTU = Source.MTU;
  BaudRate = Source.BaudRate;
  RemoteIP = Source.RemoteIP;
  DefaultRoute = Source.DefaultRoute;
  PortNumber = Source.PortNumber;
  LocalIP = Source.LocalIP;
  InterfaceNumber = Source.InterfaceNumber;
  MRU = Source.MRU;
}

void TLinuxConf_SerialIF_data::ReadValues(const TLines& Lines) {
  // The numbers given here apply when the key is missing or its value is not a number.
  PortNumber = ReadNumber(Lines, "PORT_TTY", 0);
  BaudRate = ReadNumber(Lines, "SERIALIF_BAUDRATE", 9600);
  MRU = ReadNumber(Lines, "MRU", 200);
  MTU = ReadNumber(Lines, "MTU", 200);
  LocalIP = ReadText(Lines, "SERIALIF_LOCAL_IP");
  RemoteIP = ReadText(Lines, "SERIALIF_REMOTE_IP");
  InterfaceNumber = ReadNumber(Lines, "IF_NUMBER", 0);
  DefaultRoute = ReadYes(Lines, "DEFAULT_ROUTE");
}

void TLinuxConf_SerialIF_data::WriteValues(TLines& Lines) {
  WriteNumber(Lines, "PORT_TTY", PortNumber);
  WriteNumber(Lines, "SERIALIF_BAUDRATE", BaudRate);
  WriteNumber(Lines, "MRU", MRU);
  WriteNumber(Lines, "MTU", MTU);
  // A refused address leaves a comment in place of the key, so parsing the written lines again
  // yields an empty address.
  WriteText(Lines, "SERIALIF_LOCAL_IP", LocalIP, IsEmptyOrIPv4(LocalIP));
  WriteText(Lines, "SERIALIF_REMOTE_IP", RemoteIP, IsEmptyOrIPv4(RemoteIP));
  // Taken from GetUnitNumber() and not read back by ReadValues(); an edit of this key in the file
  // is overwritten at the next Generate().
  WriteNumber(Lines, "SERIALIF_UNIT", GetUnitNumber());
  WriteNumber(Lines, "IF_NUMBER", InterfaceNumber);
  WriteYesNo(Lines, "DEFAULT_ROUTE", DefaultRoute);
}

TLinuxConf_SerialIF_data* TLinuxConf_serialXList::Add() {
  return Add(TLinuxConf_SerialIF_data::Create(FConfiguration));
}

TLinuxConf_SerialIF_data* TLinuxConf_serialXList::AddCopy(const TLinuxConf_SerialIF_data& Source) {
  auto item = TLinuxConf_SerialIF_data::Create(FConfiguration);
  // Create() has already filled the item from its reset file, so the copy must come after it to
  // prevail.
  item->Assign(Source);
  return Add(std::move(item));
}

// ---------------------------------------------------------------------------------------------

TLinuxConf_Terminal::TLinuxConf_Terminal(TKXSetupCData* Configuration)
    : TLinuxConf_FileParser(Configuration, "etc\\terminals\\terminal-1.conf", "TERMINAL1CONF") {}

std::unique_ptr<TLinuxConf_Terminal> TLinuxConf_Terminal::Create(TKXSetupCData* Configuration) {
  std::unique_ptr<TLinuxConf_Terminal> item(new TLinuxConf_Terminal(Configuration));
  item->Init();
  return item;
}

TLinuxConfFile* TLinuxConf_Terminal::GetFile() {
  // As with the serial interfaces, the path follows the number: port 3 gives
  // etc\terminals\terminal-3.conf.
  FFile->SetPath(fmt::format("etc\\terminals\\terminal-{}.conf", PortNumber));
  return FFile;
}

void TLinuxConf_Terminal::ReadValues(const TLines& Lines) {
  PortNumber = ReadNumber(Lines, "PORT", 0);
  BaudRate = ReadNumber(Lines, "BAUDRATE", 9600);
  TerminalType = ReadText(Lines, "TERMINALTYPE");
}

void TLinuxConf_Terminal::WriteValues(TLines& Lines) {
  WriteNumber(Lines, "PORT", PortNumber);
  WriteNumber(Lines, "BAUDRATE", BaudRate);
  WriteText(Lines, "TERMINALTYPE", TerminalType);
}

bool TlinuxConf_TerminalList::FindIndex(int Port, int& Index) const {
  for (int i = 0; i < Count(); ++i) {
    // The first match wins when two terminals share a port. Index is left untouched when none
    // matches.
    if (GetItem(i)->PortNumber == Port) {
      Index = i;
      return true;
    }
  }
  return false;
}

TLinuxConf_Terminal* TlinuxConf_TerminalList::GetOrAdd(int Port) {
  int index = -1;
  if (FindIndex(Port, index)) return GetItem(index);
  auto terminal = TLinuxConf_Terminal::Create(FConfiguration);
  // Set after Create(), whose parse assigns PortNumber from the file. The PORT line itself changes
  // only when Generate() runs.
  terminal->PortNumber = Port;
  return Add(std::move(terminal));
}

void TlinuxConf_TerminalList::RemoveTerminal(int Port) {
  int index = -1;
  // An unknown port is ignored.
  if (FindIndex(Port, index)) Delete(index);
}

void TlinuxConf_TerminalList::GenerateAll() {
  for (const auto& terminal : Items()) terminal->Generate();
}

void TlinuxConf_TerminalList::ParseAll() {
  for (const auto& terminal : Items()) terminal->Parse();
}

// ---------------------------------------------------------------------------------------------

TLinuxConf_Comtrade_settings::TLinuxConf_Comtrade_settings(TKXSetupCData* Configuration)
    : TLinuxConf_FileParser(Configuration, "etc\\default\\comtraded", "COMTRADED") {}

std::unique_ptr<TLinuxConf_Comtrade_settings> TLinuxConf_Comtrade_settings::Create(
    TKXSetupCData* Configuration) {
  std::unique_ptr<TLinuxConf_Comtrade_settings> item(
      new TLinuxConf_Comtrade_settings(Configuration));
  item->Init();
  return item;
}

void TLinuxConf_Comtrade_settings::ReadValues(const TLines& Lines) {
  FilesPath = ReadText(Lines, "FILES_PATH");
  // WriteValues() removes this key, so lines it has written read back as 1024 whatever the field
  // held before.
  FilesSizeMax = ReadNumber(Lines, "FILES_SIZE_MAX", 1024);
  IEDFilesSizeMax = ReadNumber(Lines, "IED_FILES_SIZE_MAX", 20);
  MountSD = ReadYes(Lines, "MOUNT_SD");
  DeleteOldest = ReadYes(Lines, "DELETE_OLDEST");
}

void TLinuxConf_Comtrade_settings::WriteValues(TLines& Lines) {
  // Two checks apply here: the folder must be absolute and safe, and WriteText() adds its test for
  // quoted text.
  WriteText(Lines, "FILES_PATH", FilesPath, IsSafeAbsoluteFolder(FilesPath));
  // The total limit is left to the service: no line of the key stays.
  while (IndexOfName(Lines, "FILES_SIZE_MAX") >= 0) SetValue(Lines, "FILES_SIZE_MAX", "");
  WriteNumber(Lines, "IED_FILES_SIZE_MAX", IEDFilesSizeMax);
  WriteYesNo(Lines, "MOUNT_SD", MountSD);
  WriteYesNo(Lines, "DELETE_OLDEST", DeleteOldest);
}

void TLinuxConf_Comtrade_data::SetText(std::string_view Line) {
  *this = TLinuxConf_Comtrade_data();
  TLines items = SplitStrictDelimited(Line, ',');
  if (items.size() <= 2) return;
  ProviderIP = items[0];
  Port = StrToIntDef(items[1], 7001);
  IEDIP = items[2];
  if (items.size() > 3) LocalFolder = items[3];
}

std::string TLinuxConf_Comtrade_data::GetText() const {
  // The field order must stay the one SetText() reads by position. The folder's place is written
  // even when it is empty.
  return JoinStrictDelimited({ProviderIP, fmt::format("{}", Port), IEDIP, LocalFolder}, ',');
}

bool TLinuxConf_Comtrade_data::IsSafe() const {
  // Port needs no check because it is held as a number and formatted from it.
  return IsEmptyOrIPv4(ProviderIP) && IsEmptyOrIPv4(IEDIP) && IsSafeFolder(LocalFolder);
}

TLinuxConf_Comtrade_data* TLinuxConf_ComtradeList::AddFromText(std::string_view Line) {
  auto entry = std::make_unique<TLinuxConf_Comtrade_data>();
  // A line that is too short still adds an entry, holding default values, so the list gets one
  // entry for each call.
  entry->SetText(Line);
  return Add(std::move(entry));
}

void TLinuxConf_ComtradeSSH_data::SetText(std::string_view Line) {
  *this = TLinuxConf_ComtradeSSH_data();
  TLines items = SplitStrictDelimited(Line, ',');
  // All three parts are required here; further ones are ignored and do not survive GetText().
  if (items.size() < 3) return;
  Account = items[0];
  Server = items[1];
  Folder = items[2];
}

std::string TLinuxConf_ComtradeSSH_data::GetText() const {
  return JoinStrictDelimited({Account, Server, Folder}, ',');
}

bool TLinuxConf_ComtradeSSH_data::IsSafe() const {
  // Account and server must be single words without a leading "-"; the folder goes through the
  // line check instead.
  return IsSafeWord(Account) && IsSafeWord(Server) && IsSafeLineValue(Folder);
}

TLinuxConf_ComtradeSSH_data* TLinuxConf_ComtradeSSHList::AddFromText(std::string_view Line) {
  auto entry = std::make_unique<TLinuxConf_ComtradeSSH_data>();
  entry->SetText(Line);
  return Add(std::move(entry));
}

TLinuxConf_ComtradeListFile::TLinuxConf_ComtradeListFile(TKXSetupCData* Configuration)
    : TLinuxConf_FileParser(Configuration, "etc\\comtrade.conf", "") {}

std::unique_ptr<TLinuxConf_ComtradeListFile> TLinuxConf_ComtradeListFile::Create(
    TKXSetupCData* Configuration) {
  std::unique_ptr<TLinuxConf_ComtradeListFile> item(new TLinuxConf_ComtradeListFile(Configuration));
  item->Init();
  return item;
}

void TLinuxConf_ComtradeListFile::ReadValues(const TLines& Lines) {
  // Cleared first, or a second Parse() would add every entry again.
  FList.Clear();
  for (const auto& line : Lines) {
    if (!IsBlankLine(line)) FList.AddFromText(line);
  }
}

void TLinuxConf_ComtradeListFile::WriteValues(TLines& Lines) {
  // Every line of this file is read as an entry: a failing entry leaves no trace.
  Lines.clear();
  for (const auto& entry : FList.Items()) {
    // A refused entry stays in FList and is missing only from the lines; the next Parse() of those
    // lines drops it from the list too.
    if (entry->IsSafe()) Lines.push_back(entry->GetText());
  }
}

TLinuxConf_ComtradeSSHListFile::TLinuxConf_ComtradeSSHListFile(TKXSetupCData* Configuration)
    : TLinuxConf_FileParser(Configuration, "etc\\comtradessh.conf", "") {}

std::unique_ptr<TLinuxConf_ComtradeSSHListFile> TLinuxConf_ComtradeSSHListFile::Create(
    TKXSetupCData* Configuration) {
  std::unique_ptr<TLinuxConf_ComtradeSSHListFile> item(
      new TLinuxConf_ComtradeSSHListFile(Configuration));
  item->Init();
  return item;
}

void TLinuxConf_ComtradeSSHListFile::ReadValues(const TLines& Lines) {
  FList.Clear();
  for (const auto& line : Lines) {
    if (!IsBlankLine(line)) FList.AddFromText(line);
  }
}

void TLinuxConf_ComtradeSSHListFile::WriteValues(TLines& Lines) {
  // Rebuilt from nothing, as in the list file above, so entries removed from FList also vanish
  // from the file.
  Lines.clear();
  for (const auto& entry : FList.Items()) {
    if (entry->IsSafe()) Lines.push_back(entry->GetText());
  }
}

// ---------------------------------------------------------------------------------------------

TLinuxConf_Comtrade::TLinuxConf_Comtrade(TKXSetupCData* Configuration) {
  SetConfiguration(Configuration);
  FSSHListFile = TLinuxConf_ComtradeSSHListFile::Create(Configuration);
  FListFile = TLinuxConf_ComtradeListFile::Create(Configuration);
  FSettings = TLinuxConf_Comtrade_settings::Create(Configuration);
  FIdFile = AddFile("etc\\comtrade_id", "");
  // The id file is set to manual mode, and neither Generate() nor Parse() of this class touches
  // it; only the constructor and Reset() do.
  FIdFile->SetMode(TLinuxConfFile::kModeManual);
  ResetFile(FIdFile);
}

void TLinuxConf_Comtrade::Reset() {
  ResetFile(FSSHListFile->GetFile());
  ResetFile(FListFile->GetFile());
  ResetFile(FSettings->GetFile());
  // Resetting the files does not change the parsed entries. Without clearing the lists, the next
  // Generate() would write the old entries back.
  FSSHListFile->GetList().Clear();
  FListFile->GetList().Clear();
  ResetFile(FIdFile);
}

void TLinuxConf_Comtrade::Generate() {
  // Each call works on its own file and fields, so the order of the three does not matter.
  FSettings->Generate();
  FSSHListFile->Generate();
  FListFile->Generate();
}

void TLinuxConf_Comtrade::Parse() {
  FSettings->Parse();
  FSSHListFile->Parse();
  FListFile->Parse();
}

}  // namespace qor
