#pragma once

// The process-wide settings: where the program and its folders are, the three sections of
// concSetup.ini, the parsed command line and the paths of the external SSH tools.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/command_line.h"
#include "foundation/ini_file.h"

namespace qor {

// One ini section whose keys are the object's own fields. Keys are read and written in
// alphabetical order (ignoring case), as typed values: Boolean, Char, Integer or string.
class TDravikIni {
 public:
  explicit TDravikIni(std::string Section) : FSection(std::move(Section)) {}
  TDravikIni(const TDravikIni&) = delete;
  TDravikIni& operator=(const TDravikIni&) = delete;
  virtual ~TDravikIni() = default;

  const std::string& SectionName() const { return FSection; }
  void LoadFrom(const TIniFile& Ini);
  void SaveTo(TIniFile& Ini) const;
  void Bind(TIniFile* Ini) { FIni = Ini; }
  // SaveTo the bound file and write it; false when unbound or the write fails.
  bool Save();

  static bool LoadBoolean(std::string_view Text);
  static std::string SaveBoolean(bool Value) { return Value ? "True" : "False"; }

  using Field = std::variant<bool*, char*, int32_t*, std::string*>;
  struct Key {
    std::string Name;
    Field Target;  // the section's own field, for an editor of the settings to change
  };
  // In the order the section declares them.
  const std::vector<Key>& Keys() const { return FKeys; }

 protected:
  void AddKey(std::string Name, Field Target);

 private:
  std::vector<const Key*> SortedKeys() const;

  std::string FSection;
  std::vector<Key> FKeys;
  TIniFile* FIni = nullptr;
};

// The link of the IEC 60870-5 channel that the start window opens.
class TQorCommunicationIni : public TDravikIni {
 public:
  TQorCommunicationIni();
  bool IsRtsCts() const { return FlowControl == "RTS/CTS"; }
  int GetParityIndex() const;

  int32_t PortNumber = 1;
  bool KXFUSBInterface = false;
  std::string Parity = "None";
  std::string FlowControl = "None";
  int32_t CommunicationDelay = 1;
  int32_t LinkAddress = 1;
  int32_t ASDUAddress = 1;
  int32_t ASDUAddressLength = 2;
  int32_t ObjectAddressLength = 2;
  int32_t BaudRate = 9600;
  bool UseSerial = false;
  bool UseNetwork = false;
  bool UseSSH = true;
  std::string NetworkIP;
  int32_t NetworkPort = 2404;
  int32_t NetworkIEC = 101;
};

class TQorOptionsIni : public TDravikIni {
 public:
  TQorOptionsIni();

  // No process locale is consulted: the separators of the C conventions.
  char ListSeparator = ',';
  char DecimalSeparator = '.';
  std::string TempFolder = "$TEMP/DravikQor/";
  std::string BackupFolder = "$TEMP/DravikQor/backup/";
  static constexpr std::string_view kDefaultTemplateFolder = "$APP/templates/";
  std::string TemplateFolder{kDefaultTemplateFolder};
  int32_t AutoSaveInterval = 0;
  bool BackupEnabled = false;
  std::string CacheFolder;
  bool AutoCheckUpdates = true;
  // The launcher's command-file folder; empty: $XDG_DATA_HOME/qor/ or ~/.local/share/qor/.
  std::string DataFolder;
  // Bounds of a download: its whole time in seconds, and the lowest speed in bytes per second
  // (averaged over half a minute) below which it is given up.
  int32_t DownloadTimeLimit = 30 * 60;
  int32_t DownloadMinSpeed = 1024;
  // The external PLC editor: its program and leading arguments, split at blanks, double quotes
  // grouping; the project file is added as the last argument. Empty: no PLC editor.
  std::string PLCEditorCommand;
  // The external formula editor: its program and leading arguments, blank-separated (double
  // quotes group); it is started without a shell. Empty: there is none.
  std::string FormulaToolCommand;
  // The seconds an unattended run (the automatic SSH run) waits for the device, or for the next
  // step of a transfer, before it gives up; 0: as long as it takes. --time-limit wins over it.
  int32_t UnattendedTimeLimit = 300;
};

class TQorInternalIni : public TDravikIni {
 public:
  TQorInternalIni();
  bool AutoInternalTab = true;
  // The maker's servers, each as scheme, host and port ("http://host:8080"); the paths are the
  // program's. Empty: not asked at all.
  std::string InternalDocUrl;
  std::string InternalTestUrl;
  std::string InternalUpdateUrl;
  std::string PublicUpdateUrl;
};

class TSettings {
 public:
  // What the settings take from the process; tests build their own.
  struct Environment {
    std::string ExeName;                 // full path of the program file
    std::vector<std::string> Arguments;  // without the program name
    std::string ConfigFolder;            // per-user folder of concSetup.ini, with trailing "/"
    std::string SystemTempFolder;        // with trailing "/"
    std::string SearchPath;              // the PATH list
    std::string DataFolder;              // per-user folder of the program's data, with trailing "/"
    static Environment FromProcess();
  };

  explicit TSettings(Environment Env);
  TSettings(const TSettings&) = delete;
  TSettings& operator=(const TSettings&) = delete;

  void LoadIni();
  bool SaveIni(std::string* Error = nullptr);
  void ResolvePaths();
  std::string ExpandFolderMacros(std::string_view Text) const;
  // Full path of a tool program, or empty when it is nowhere to be found.
  std::string FindHelperProgram(std::string_view Name) const;
  // An executable file: an absolute name as it is; a relative one beside the program, and a bare
  // name then in the absolute PATH entries (never the current folder); empty when none is found.
  std::string FindProgram(std::string_view Name) const;
  std::string GetFileVersion(std::string_view FileName);
  const std::vector<std::string>& GetDeviceErrorNames();
  const std::vector<std::string>& GetBuildDates();
  // The time limit of an unattended run in seconds (0: none): --time-limit when given, else the
  // setting. -1, with Error saying why, for a value that is no whole number of seconds from 0 to
  // cMaxUnattendedTimeLimit.
  int UnattendedTimeLimit(std::string* Error = nullptr) const;
  static constexpr int cMaxUnattendedTimeLimit = 2000000;
  // The name of a device error code, or the code itself when it has no name.
  std::string DeviceErrorName(int Code);
  std::string GetAttachmentText() const { return {}; }

  TIniFile IniFile;
  TQorCommunicationIni Communication;
  TQorOptionsIni Options;
  TQorInternalIni Internal;
  std::unique_ptr<TQor_CLIparams> CLIparams;

  std::string CurrentFolder;
  std::string TempFolder;
  std::string BackupFolder;
  std::string SystemTempFolder;
  std::string TemplateFolder;
  std::string IniFileName;
  std::string PuttyPath;
  std::string PlinkPath;
  std::string PscpPath;
  std::string A7zPath;
  std::string ProgramVersion;
  std::string ExeName;
  std::string ComputerName;
  std::string UserName;
  std::vector<std::string> Md5List;
  std::string ExeFolder;
  // The program's read-only data (FindResourceFolder), ExeFolder when it was not found.
  std::string ResourceFolder;
  std::string TempTemplateFolder;
  std::string CacheFolder;
  int BuildNumber = 0;
  // Problems met while reading the installation settings, for the log window.
  std::vector<std::string> Warnings;

  // File of the default SSH password: readable by the user alone.
  static constexpr std::string_view kPasswordFileName = "ssh_password";

 private:
  void InitPaths();
  std::string ReadDefaultPassword();

  Environment FEnv;
  std::optional<std::vector<std::string>> FDeviceErrorNames;
  std::optional<std::vector<std::string>> FBuildDates;
};

TSettings& AppSettings();

// The file by which FindResourceFolder knows the program's data.
inline constexpr std::string_view kResourceMarkerFile = "qorHint.xml";

// The folder of the program's read-only data (the hint texts, the default PLC project), with a
// trailing "/": the program's own folder in a build tree, else the installed data folder found
// from it (bin/../share/qor/), so an installation can be moved whole. Empty when neither holds
// the data.
std::string FindResourceFolder(const std::string& ExeFolder);

// Reads the first line of a file that only its owner may read; refuses (nothing, with a reason)
// a file that group or others can read or write, or that is not a regular file.
std::optional<std::string> ReadPrivateText(const std::string& FileName, std::string* Why);

}  // namespace qor
