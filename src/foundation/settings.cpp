/*
 * Builds the program's settings in steps that depend on each other. The TSettings constructor
 * takes paths, command line and default password from an Environment, LoadIni copies the ini
 * values into the fields of the three sections, and ResolvePaths turns the folder options into
 * real paths and looks for the external tools. ResolvePaths reads what LoadIni stored, so it has
 * to run after it. A section is a table of key names with pointers to its own fields, which lets
 * one load and one save routine serve all three. AppSettings runs the steps once for the
 * process-wide object.
 */
#include "foundation/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <type_traits>

#include <fmt/format.h>

#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/resources.h"
#include "foundation/text_utils.h"

#ifndef QOR_VERSION_TEXT
// GetFileVersion takes the build number from the fourth part; a text with any other number of
// parts gives build 0.
#define QOR_VERSION_TEXT "0.1.0.0"
#endif
#ifndef QOR_DATA_FROM_BIN
// Relative to the program's folder; FindResourceFolder joins the two.
#define QOR_DATA_FROM_BIN "../share/qor/"
#endif

namespace qor {

namespace fs = std::filesystem;

namespace {

// A password file holds one line; anything far larger is a mistake, not a password.
constexpr std::uint64_t kMaxPrivateTextSize = 64u << 10;

// An empty path stays empty, so an unknown folder does not turn into the root folder "/".
std::string WithSlash(std::string Path) {
  if (!Path.empty() && Path.back() != '/') Path += '/';
  return Path;
}

// With the error_code overload a missing or unreachable path gives false instead of an exception.
bool IsRegularFile(const std::string& Path) {
  std::error_code ec;
  return !Path.empty() && fs::is_regular_file(Path, ec);
}

// The file test is needed because access with X_OK also succeeds for a folder that may be entered.
bool IsExecutableFile(const std::string& Path) {
  return IsRegularFile(Path) && access(Path.c_str(), X_OK) == 0;
}

// Host paths use "/": backslashes from a settings file written elsewhere become slashes and
// doubled separators collapse.
std::string NormalizeHostPath(std::string_view Text) {
  // Backslashes are replaced before the collapse, so a mixed pair such as "\/" also ends as one
  // slash.
  std::string s = ReplaceAll(Text, "\\", "/");
  std::string out;
  for (char c : s) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::vector<std::string> ResourceLines(std::string_view Name) {
  std::vector<std::string> lines;
  LoadResourceLines(Name, "A", lines);
  return lines;
}

// A character field written as "#" and its code 1..255 (a character the file would trim).
std::optional<unsigned char> CharCodeText(std::string_view Text) {
  // A lone "#" is too short to be a code, so LoadFrom takes it as the character itself. The limit
  // of three digits also keeps the sum below from overflowing.
  if (Text.size() < 2 || Text.size() > 4 || Text.front() != '#') return std::nullopt;
  int code = 0;
  for (char c : Text.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  // "#9" gives a tab; "#300" gives nothing, and LoadFrom then takes its first character, "#".
  if (code < 1 || code > 255) return std::nullopt;
  return static_cast<unsigned char>(code);
}

}  // namespace

// --- ini sections ---------------------------------------------------------------------------

void TDravikIni::AddKey(std::string Name, Field Target) {
  // The table points into the section object itself, which is why sections cannot be copied: a
  // copy's table would still lead to the fields of its source.
  FKeys.push_back({std::move(Name), Target});
}

// The result points into FKeys, so it must not be kept across an AddKey, which may move the
// elements.
std::vector<const TDravikIni::Key*> TDravikIni::SortedKeys() const {
  std::vector<const Key*> sorted;
  for (const Key& k : FKeys) sorted.push_back(&k);
  std::sort(sorted.begin(), sorted.end(),
            [](const Key* a, const Key* b) { return LowerCase(a->Name) < LowerCase(b->Name); });
  return sorted;
}

// Text that matches neither "True" nor "1" reads as false, so a value such as "yes" switches an
// option off instead of keeping its default.
bool TDravikIni::LoadBoolean(std::string_view Text) {
  std::string_view t = Trim(Text);
  return SameText(t, "True") || t == "1";
}

void TDravikIni::LoadFrom(const TIniFile& Ini) {
  static constexpr std::string_view kNotFound = "_PROP_NOT_FOUND_";
  for (const Key* key : SortedKeys()) {
    // A key that reads back as the marker is skipped, so its field keeps the default set in the
    // header.
    std::string text = Ini.ReadString(FSection, key->Name, kNotFound);
    if (text == kNotFound) continue;
    // The pointer type given to AddKey decides how the text is converted. An integer that cannot
    // be parsed becomes 0, not the field's default.
    std::visit(
        [&](auto* field) {
          using T = std::remove_pointer_t<decltype(field)>;
          if constexpr (std::is_same_v<T, bool>) {
            *field = LoadBoolean(text);
          } else if constexpr (std::is_same_v<T, char>) {
            // A blank value keeps the current character. Otherwise a code is tried first, and
            // failing that the first character counts and the rest is ignored.
            std::string_view t = Trim(text);
            if (const std::optional<unsigned char> code = CharCodeText(t)) {
              *field = static_cast<char>(*code);
            } else if (!t.empty()) {
              *field = t.front();
            }
          } else if constexpr (std::is_same_v<T, int32_t>) {
            *field = StrToIntDef(text, 0);
          } else {
            *field = text;
          }
        },
        key->Target);
  }
}

// Writes every key, also those still at their defaults, into the ini object; putting that object
// on disk takes a separate call of its Save.
void TDravikIni::SaveTo(TIniFile& Ini) const {
  for (const Key* key : SortedKeys()) {
    std::string text = std::visit(
        [](auto* field) -> std::string {
          using T = std::remove_pointer_t<decltype(field)>;
          if constexpr (std::is_same_v<T, bool>) {
            return SaveBoolean(*field);
          } else if constexpr (std::is_same_v<T, char>) {
            // NUL is outside the range CharCodeText accepts, so it goes out as a blank, which
            // LoadFrom trims to nothing and then leaves the field as it was.
            if (*field == '\0') return std::string(" ");
            // The file trims its values: a tab or a blank is kept as its code.
            const auto code = static_cast<unsigned char>(*field);
            // A tab becomes "#9" and a blank "#32". The unsigned value matters: where char is
            // signed, a character above 127 would compare as negative and be written as a code.
            return code <= ' ' ? "#" + std::to_string(code) : std::string(1, *field);
          } else if constexpr (std::is_same_v<T, int32_t>) {
            return std::to_string(*field);
          } else {
            return *field;
          }
        },
        key->Target);
    Ini.WriteString(FSection, key->Name, text);
  }
}

bool TDravikIni::Save() {
  if (!FIni) return false;
  SaveTo(*FIni);
  return FIni->Save();
}

// The names are the keys in the file. After a rename LoadFrom no longer finds the value in
// existing files and keeps the default.
TQorCommunicationIni::TQorCommunicationIni() : TDravikIni("Communication") {
  AddKey("PortNumber", &PortNumber);
  AddKey("KXFUSBInterface", &KXFUSBInterface);
  AddKey("Parity", &Parity);
  AddKey("FlowControl", &FlowControl);
  AddKey("CommunicationDelay", &CommunicationDelay);
  AddKey("LinkAddress", &LinkAddress);
  AddKey("ASDUAddress", &ASDUAddress);
  AddKey("ASDUAddressLength", &ASDUAddressLength);
  AddKey("ObjectAddressLength", &ObjectAddressLength);
  AddKey("BaudRate", &BaudRate);
  AddKey("UseSerial", &UseSerial);
  AddKey("UseNetwork", &UseNetwork);
  AddKey("UseSSH", &UseSSH);
  AddKey("NetworkIP", &NetworkIP);
  AddKey("NetworkPort", &NetworkPort);
  AddKey("NetworkIEC", &NetworkIEC);
}

// The comparison respects case, and any other text counts as no parity: "odd" gives 0.
int TQorCommunicationIni::GetParityIndex() const {
  if (Parity == "Odd") return 1;
  if (Parity == "Even") return 2;
  return 0;
}

// The paths of the SSH tools live in the same section but not in this table: FindHelperProgram
// reads them directly, and SaveTo does not write them.
TQorOptionsIni::TQorOptionsIni() : TDravikIni("Options") {
  AddKey("ListSeparator", &ListSeparator);
  AddKey("DecimalSeparator", &DecimalSeparator);
  AddKey("TempFolder", &TempFolder);
  AddKey("BackupFolder", &BackupFolder);
  AddKey("TemplateFolder", &TemplateFolder);
  AddKey("AutoSaveInterval", &AutoSaveInterval);
  AddKey("BackupEnabled", &BackupEnabled);
  AddKey("CacheFolder", &CacheFolder);
  AddKey("AutoCheckUpdates", &AutoCheckUpdates);
  AddKey("DataFolder", &DataFolder);
  AddKey("DownloadTimeLimit", &DownloadTimeLimit);
  AddKey("DownloadMinSpeed", &DownloadMinSpeed);
  AddKey("PLCEditorCommand", &PLCEditorCommand);
  AddKey("FormulaToolCommand", &FormulaToolCommand);
  AddKey("UnattendedTimeLimit", &UnattendedTimeLimit);
}

TQorInternalIni::TQorInternalIni() : TDravikIni("Internal") {
  AddKey("AutoInternalTab", &AutoInternalTab);
  AddKey("InternalDocUrl", &InternalDocUrl);
  AddKey("InternalTestUrl", &InternalTestUrl);
  AddKey("InternalUpdateUrl", &InternalUpdateUrl);
  AddKey("PublicUpdateUrl", &PublicUpdateUrl);
}

// --- settings ---------------------------------------------------------------------------------

TSettings::Environment TSettings::Environment::FromProcess() {
  Environment env;
  std::error_code ec;
  // If the link cannot be read, ExeName stays empty and no exception leaves here.
  env.ExeName = fs::read_symlink("/proc/self/exe", ec).string();
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  bool first = true;
  // The kernel ends each argument with a NUL, so blanks, line breaks and empty arguments survive.
  // The first entry is the program name and is dropped.
  while (std::getline(cmdline, arg, '\0')) {
    if (!first) env.Arguments.push_back(arg);
    first = false;
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // XDG_CONFIG_HOME counts only as an absolute path. The password database helps a process started
  // without HOME; if that fails too, ConfigFolder stays empty and ReadDefaultPassword reads
  // nothing.
  if (xdg && *xdg == '/') {
    env.ConfigFolder = WithSlash(xdg) + "qor/";
  } else if (home && *home) {
    env.ConfigFolder = WithSlash(home) + ".config/qor/";
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    env.ConfigFolder = WithSlash(pw->pw_dir) + ".config/qor/";
  }
  const char* data = std::getenv("XDG_DATA_HOME");
  // Without a usable variable DataFolder stays empty, a case ResolvePaths tests for.
  if (data && *data == '/') {
    env.DataFolder = WithSlash(data) + "qor/";
  } else if (home && *home == '/') {
    env.DataFolder = WithSlash(home) + ".local/share/qor/";
  }
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR would change its meaning with the current folder, so /tmp is taken instead.
  env.SystemTempFolder = WithSlash(tmp && *tmp == '/' ? tmp : "/tmp");
  const char* path = std::getenv("PATH");
  env.SearchPath = path ? path : "/usr/bin:/bin";
  return env;
}

// InitPaths comes first because it chooses IniFileName. The sections are bound to the address of
// the IniFile member, so that member may be assigned anew but must stay where it is. Their values
// arrive only with LoadIni.
TSettings::TSettings(Environment Env) : FEnv(std::move(Env)) {
  InitPaths();
  CLIparams = std::make_unique<TQor_CLIparams>(FEnv.Arguments, ReadDefaultPassword());
  IniFile = TIniFile(IniFileName);
  Communication.Bind(&IniFile);
  Options.Bind(&IniFile);
  Internal.Bind(&IniFile);
}

void TSettings::InitPaths() {
  ExeName = FEnv.ExeName;
  ExeFolder = WithSlash(fs::path(ExeName).parent_path().string());
  ResourceFolder = FindResourceFolder(ExeFolder);
  // ResolvePaths takes a ResourceFolder that differs from ExeFolder as the sign of an installed
  // program; with this fallback a program whose data was not found does not count as installed.
  if (ResourceFolder.empty()) ResourceFolder = ExeFolder;
  std::error_code ec;
  CurrentFolder = WithSlash(fs::current_path(ec).string());
  SystemTempFolder = FEnv.SystemTempFolder;
  // A settings file beside the program makes a portable installation.
  std::string portable = ExeFolder + "concSetup.ini";
  IniFileName = IsRegularFile(portable) ? portable : FEnv.ConfigFolder + "concSetup.ini";
  // Must follow the assignment of ExeName, which GetFileVersion compares with its argument. The
  // call also sets BuildNumber.
  ProgramVersion = GetFileVersion(ExeName);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) UserName = pw->pw_name;
  // Passing one byte less than the size keeps the last zero, so a name cut short is still
  // terminated.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) ComputerName = host;
}

std::string TSettings::ReadDefaultPassword() {
  if (FEnv.ConfigFolder.empty()) return {};
  std::string file = FEnv.ConfigFolder + std::string(kPasswordFileName);
  std::error_code ec;
  // Having no password file is normal and gives no warning. The link itself is tested, not its
  // target, so a dangling link still goes on to ReadPrivateText.
  if (!fs::exists(fs::symlink_status(file, ec))) return {};
  std::string why;
  auto text = ReadPrivateText(file, &why);
  if (!text) {
    Warnings.push_back(fmt::format("The default SSH password was not read: {}", why));
    return {};
  }
  return *text;
}

void TSettings::LoadIni() {
  // A failed load without an error text passes silently. The sections are filled in either case,
  // and keys that are not found keep their defaults.
  if (!IniFile.Load() && !IniFile.LoadError().empty()) {
    Warnings.push_back(fmt::format(
        "The settings were not read: {}. The program uses its defaults and will not save "
        "settings over that file.",
        IniFile.LoadError()));
  }
  Communication.LoadFrom(IniFile);
  Options.LoadFrom(IniFile);
  Internal.LoadFrom(IniFile);
}

// All sections go into the shared ini object before the one Save, so the file is not written once
// per section.
bool TSettings::SaveIni(std::string* Error) {
  Communication.SaveTo(IniFile);
  Options.SaveTo(IniFile);
  Internal.SaveTo(IniFile);
  return IniFile.Save(Error);
}

std::string TSettings::ExpandFolderMacros(std::string_view Text) const {
  std::string s(Text);
  // Only the first occurrence of each macro is replaced. With "/tmp/" as the system folder,
  // "$TEMP/DravikQor/" becomes "/tmp//DravikQor/", and the normalization then drops the doubled
  // slash.
  if (size_t p = s.find("$TEMP"); p != std::string::npos) s.replace(p, 5, SystemTempFolder);
  if (size_t p = s.find("$APP"); p != std::string::npos) s.replace(p, 4, ExeFolder);
  return NormalizeHostPath(s);
}

void TSettings::ResolvePaths() {
  TempFolder = ExpandFolderMacros(Options.TempFolder);
  BackupFolder = ExpandFolderMacros(Options.BackupFolder);
  TemplateFolder = ExpandFolderMacros(Options.TemplateFolder);
  // An installed program's folder takes no files: the user's templates go to their data folder.
  if (ResourceFolder != ExeFolder && Options.TemplateFolder == Options.kDefaultTemplateFolder &&
      !FEnv.DataFolder.empty()) {
    // Only the unchanged default is redirected; a template folder the user has set stays in force.
    TemplateFolder = FEnv.DataFolder + "templates/";
  }
  // The default gives "$TEMP/DravikQor//templates", which ends as "/tmp/DravikQor/templates".
  // Unlike TempFolder, the result has no trailing slash.
  TempTemplateFolder = ExpandFolderMacros(Options.TempFolder + "/templates");
  CacheFolder = ExpandFolderMacros(Options.CacheFolder);
  // The tools come from the system's packages: nothing is carried inside the program to check.
  Md5List.clear();
  PscpPath = FindHelperProgram("pscp");
  PlinkPath = FindHelperProgram("plink");
  PuttyPath = FindHelperProgram("putty");
  A7zPath = FindHelperProgram("a7z");
}

std::string TSettings::FindHelperProgram(std::string_view Name) const {
  // The tool's name doubles as the key. The configured path is used as written, without macros,
  // and one that names no regular file gives way to the search.
  std::string configured = IniFile.ReadString("Options", Name, "");
  if (IsRegularFile(configured)) return configured;
  return FindProgram(Name);
}

std::string TSettings::FindProgram(std::string_view Name) const {
  if (Name.empty()) return {};
  std::string name(Name);
  if (name.front() == '/') return IsExecutableFile(name) ? name : std::string();
  // With an empty ExeFolder the bare name would be looked up in the current folder, hence the
  // first test.
  if (!ExeFolder.empty() && IsExecutableFile(ExeFolder + name)) return ExeFolder + name;
  if (name.find('/') != std::string::npos) return {};
  for (const std::string& dir : SplitDelimited(FEnv.SearchPath, ':')) {
    if (dir.empty() || dir.front() != '/') continue;  // a relative PATH entry depends on the cwd
    std::string candidate = WithSlash(dir) + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

std::string TSettings::GetFileVersion(std::string_view FileName) {
  // Only the program's own file carries a version.
  if (FileName != ExeName || FileName.empty()) return {};
  std::string version = QOR_VERSION_TEXT;
  auto parts = SplitDelimited(version, '.');
  BuildNumber = parts.size() == 4 ? StrToIntDef(parts[3], 0) : 0;
  return version;
}

// Read at the first call and then kept. The optional tells "not read yet" from "read but empty",
// so an empty list is not loaded again.
const std::vector<std::string>& TSettings::GetDeviceErrorNames() {
  if (!FDeviceErrorNames) FDeviceErrorNames = ResourceLines("KXDERRORS");
  return *FDeviceErrorNames;
}

const std::vector<std::string>& TSettings::GetBuildDates() {
  if (!FBuildDates) FBuildDates = ResourceLines("QORBUILDS");
  return *FBuildDates;
}

int TSettings::UnattendedTimeLimit(std::string* Error) const {
  const auto refuse = [Error](std::string Why) {
    if (Error) *Error = std::move(Why);
    return -1;
  };
  // A --time-limit that was given settles the matter: a bad one is refused, not replaced by the
  // setting.
  if (CLIparams && !CLIparams->time_limit.empty()) {
    const std::string& text = CLIparams->time_limit;
    int64_t seconds = 0;
    // The range is checked on the 64-bit value, before the cast to int: 3000000000 is refused
    // instead of wrapping.
    if (!IsDigits(text) || !ReadWholeInt64(text, seconds) || seconds > cMaxUnattendedTimeLimit) {
      return refuse(fmt::format(
          "--time-limit takes a whole number of seconds from 0 to {} (0: no limit), not \"{}\"",
          cMaxUnattendedTimeLimit, text));
    }
    return static_cast<int>(seconds);
  }
  // LoadFrom has already made this a number, so only its range is left to check.
  const int32_t seconds = Options.UnattendedTimeLimit;
  if (seconds < 0 || seconds > cMaxUnattendedTimeLimit) {
    return refuse(fmt::format(
        "The setting UnattendedTimeLimit takes a whole number of seconds from 0 to {} (0: no "
        "limit), not {}",
        cMaxUnattendedTimeLimit, seconds));
  }
  return seconds;
}

std::string TSettings::DeviceErrorName(int Code) {
  // The "=" belongs to the prefix, so code 1 does not match a line that starts with "12=". A line
  // "7=Overload" gives "Overload" for code 7.
  std::string prefix = std::to_string(Code) + "=";
  for (const std::string& line : GetDeviceErrorNames()) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  }
  return std::to_string(Code);
}

// The static is initialized once even if several threads call at the same time, and the object is
// never deleted, so it remains usable while the process exits. The folders are registered last
// because they are empty until ResolvePaths has run.
TSettings& AppSettings() {
  static TSettings* settings = [] {
    auto* s = new TSettings(TSettings::Environment::FromProcess());
    s->LoadIni();
    s->ResolvePaths();
    // The helpers create the temporary folder private to the user when it is first needed, and
    // delete only below the program's own folders.
    SetAppTempFolderResolver([s] { return s->TempFolder; });
    RegisterDeletableRoot(s->TempFolder);
    RegisterDeletableRoot(s->BackupFolder);
    return s;
  }();
  return *settings;
}

std::string FindResourceFolder(const std::string& ExeFolder) {
  if (ExeFolder.empty()) return {};
  const std::string marker(kResourceMarkerFile);
  if (IsRegularFile(ExeFolder + marker)) return ExeFolder;
  // The path is normalized as text alone, without looking at the disk: "/opt/q/bin/../share/qor/"
  // becomes "/opt/q/share/qor/".
  const std::string installed =
      WithSlash((fs::path(ExeFolder) / QOR_DATA_FROM_BIN).lexically_normal().string());
  if (IsRegularFile(installed + marker)) return installed;
  return {};
}

std::optional<std::string> ReadPrivateText(const std::string& FileName, std::string* Why) {
  auto refuse = [&](std::string reason) -> std::optional<std::string> {
    if (Why) *Why = std::move(reason);
    return std::nullopt;
  };
  TFileReadResult file = ReadRegularFile(FileName, kMaxPrivateTextSize, false);
  if (!file.Ok()) return refuse(file.Message);
  // The mask covers all permission bits of group and others: 0600 and 0400 pass, 0640 is refused.
  if ((file.Mode & 077) != 0 || file.Owner != geteuid()) {
    return refuse(fmt::format("{} must belong to this user and have mode 0600 (it has {:04o})",
                              FileName, file.Mode & 07777));
  }
  const std::string& text = file.Text;
  auto lines = SplitLines(text);
  // An empty file is no refusal: it gives an empty string, so ReadDefaultPassword adds no warning.
  return lines.empty() ? std::string() : lines.front();
}

}  // namespace qor
