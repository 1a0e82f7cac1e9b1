#pragma once

// Device files made of shell variable assignments (KEY="value", one per line) that the device's
// start scripts read: the serial PPP interfaces, the serial terminals and the COMTRADE service,
// with the COMTRADE source and upload lists (one comma-separated entry per line).
//
// Each parser owns one file and is made by its Create factory, which loads the file from its
// template and parses it, so the subclass's reading runs. Generation checks every value first:
// a key whose value could escape its place is left out with a comment line in its place, and a
// list entry that fails is left out of its file.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linuxconf/linux_conf_file.h"
#include "linuxconf/name_values.h"
#include "linuxconf/script_text.h"

namespace qor {

class TKXSetupCData;

// ---------------------------------------------------------------------------------------------
// Base: one file of key=value lines

class TLinuxConf_FileParser : public TLinuxConfGeneralMain {
 public:
  // A file of its own, loaded from its template and parsed.
  static std::unique_ptr<TLinuxConf_FileParser> Create(TKXSetupCData* Configuration,
                                                       std::string_view Path,
                                                       std::string_view TemplateName);

  // The fields into the lines.
  virtual void WriteValues(TLines& Lines);
  // The fields from the lines.
  virtual void ReadValues(const TLines& Lines);
  // The backing file; subclasses first set its path from their fields.
  virtual TLinuxConfFile* GetFile();

  void Parse();
  void Generate();

 protected:
  // Registers the file (mode 1); nothing is loaded until Init.
  TLinuxConf_FileParser(TKXSetupCData* Configuration, std::string_view Path,
                        std::string_view TemplateName);
  // The template, then Parse: run by every factory once the object is complete.
  void Init();

  TLinuxConfFile* FFile = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Serial PPP interfaces: etc\ppp\serial<n>.conf

class TLinuxConf_SerialIF_data : public TLinuxConf_FileParser {
 public:
  static std::unique_ptr<TLinuxConf_SerialIF_data> Create(TKXSetupCData* Configuration);

  void WriteValues(TLines& Lines) override;
  void ReadValues(const TLines& Lines) override;
  TLinuxConfFile* GetFile() override;

  // "serial" and the interface number.
  std::string GetInterfaceName() const;
  // The PPP unit: interface number + 200.
  int GetUnitNumber() const { return InterfaceNumber + 200; }
  // Every field; the file stays.
  void Assign(const TLinuxConf_SerialIF_data& Source);

  int MTU = 200;
  int BaudRate = 9600;
  std::string RemoteIP;
  bool DefaultRoute = false;
  int PortNumber = 0;
  std::string LocalIP;
  int InterfaceNumber = 0;
  int MRU = 200;

 protected:
  explicit TLinuxConf_SerialIF_data(TKXSetupCData* Configuration);
};

class TLinuxConf_serialXList : public TLinuxConf_BaseList<TLinuxConf_SerialIF_data> {
 public:
  using TLinuxConf_BaseList<TLinuxConf_SerialIF_data>::Add;
  // New interfaces take their template from the configuration's family.
  explicit TLinuxConf_serialXList(TKXSetupCData* Configuration = nullptr)
      : FConfiguration(Configuration) {}
  void SetConfiguration(TKXSetupCData* Configuration) { FConfiguration = Configuration; }

  // A new interface from the template, appended.
  TLinuxConf_SerialIF_data* Add();
  // A new interface with the source's fields, appended.
  TLinuxConf_SerialIF_data* AddCopy(const TLinuxConf_SerialIF_data& Source);

 private:
  TKXSetupCData* FConfiguration = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Serial terminals: etc\terminals\terminal-<port>.conf

class TLinuxConf_Terminal : public TLinuxConf_FileParser {
 public:
  static std::unique_ptr<TLinuxConf_Terminal> Create(TKXSetupCData* Configuration);

  void WriteValues(TLines& Lines) override;
  void ReadValues(const TLines& Lines) override;
  TLinuxConfFile* GetFile() override;

  int PortNumber = 0;
  int BaudRate = 9600;
  std::string TerminalType;

 protected:
  explicit TLinuxConf_Terminal(TKXSetupCData* Configuration);
};

class TlinuxConf_TerminalList : public TLinuxConf_BaseList<TLinuxConf_Terminal> {
 public:
  explicit TlinuxConf_TerminalList(TKXSetupCData* Configuration = nullptr)
      : FConfiguration(Configuration) {}
  void SetConfiguration(TKXSetupCData* Configuration) { FConfiguration = Configuration; }

  // The first terminal of the serial port.
  bool FindIndex(int Port, int& Index) const;
  // The port's terminal, or a new one from the template for that port, appended.
  TLinuxConf_Terminal* GetOrAdd(int Port);
  void RemoveTerminal(int Port);
  // In list order.
  void GenerateAll();
  void ParseAll();

 private:
  TKXSetupCData* FConfiguration = nullptr;
};

// ---------------------------------------------------------------------------------------------
// COMTRADE

// The service settings, etc\default\comtraded.
class TLinuxConf_Comtrade_settings : public TLinuxConf_FileParser {
 public:
  static std::unique_ptr<TLinuxConf_Comtrade_settings> Create(TKXSetupCData* Configuration);

  void WriteValues(TLines& Lines) override;
  void ReadValues(const TLines& Lines) override;

  // Storage folder: "/mnt/COMTRADE" on the SD card, else "/COMTRADE".
  std::string FilesPath;
  // Read only: generation drops the key.
  int FilesSizeMax = 1024;
  // MB per IED.
  int IEDFilesSizeMax = 20;
  bool MountSD = false;
  bool DeleteOldest = false;

 protected:
  explicit TLinuxConf_Comtrade_settings(TKXSetupCData* Configuration);
};

// One COMTRADE source: an IEC 61850 client port and the IED it collects from.
struct TLinuxConf_Comtrade_data {
  // The four comma-separated items; a line with fewer than three leaves every field empty and
  // the port 0, a port that is not a number reads as 7001.
  void SetText(std::string_view Line);
  std::string GetText() const;
  // Addresses empty or canonical IPv4; the folder without "..", quotes or control characters.
  bool IsSafe() const;

  std::string ProviderIP;
  int Port = 0;
  std::string IEDIP;
  std::string LocalFolder;
};

class TLinuxConf_ComtradeList : public TLinuxConf_BaseList<TLinuxConf_Comtrade_data> {
 public:
  TLinuxConf_Comtrade_data* AddFromText(std::string_view Line);
};

// One upload target.
struct TLinuxConf_ComtradeSSH_data {
  // The three comma-separated items; a line with fewer leaves every field empty.
  void SetText(std::string_view Line);
  std::string GetText() const;
  // Every item on one line; account and server neither hold blanks nor start with "-", so a
  // script cannot take them for options or further arguments.
  bool IsSafe() const;

  std::string Account;
  std::string Server;
  std::string Folder;
};

class TLinuxConf_ComtradeSSHList : public TLinuxConf_BaseList<TLinuxConf_ComtradeSSH_data> {
 public:
  TLinuxConf_ComtradeSSH_data* AddFromText(std::string_view Line);
};

// etc\comtrade.conf: one source per line, no template. Blank lines are no entries.
class TLinuxConf_ComtradeListFile : public TLinuxConf_FileParser {
 public:
  static std::unique_ptr<TLinuxConf_ComtradeListFile> Create(TKXSetupCData* Configuration);

  void WriteValues(TLines& Lines) override;
  void ReadValues(const TLines& Lines) override;

  TLinuxConf_ComtradeList& GetList() { return FList; }

 protected:
  explicit TLinuxConf_ComtradeListFile(TKXSetupCData* Configuration);

 private:
  TLinuxConf_ComtradeList FList;
};

// etc\comtradessh.conf: one upload target per line, no template. Blank lines are no entries.
class TLinuxConf_ComtradeSSHListFile : public TLinuxConf_FileParser {
 public:
  static std::unique_ptr<TLinuxConf_ComtradeSSHListFile> Create(TKXSetupCData* Configuration);

  void WriteValues(TLines& Lines) override;
  void ReadValues(const TLines& Lines) override;

  TLinuxConf_ComtradeSSHList& GetList() { return FList; }

 protected:
  explicit TLinuxConf_ComtradeSSHListFile(TKXSetupCData* Configuration);

 private:
  TLinuxConf_ComtradeSSHList FList;
};

// The COMTRADE group: service settings, both lists and the upload identity etc\comtrade_id
// (the SSH private key as text, mode 0).
class TLinuxConf_Comtrade : public TLinuxConfGeneralMain {
 public:
  explicit TLinuxConf_Comtrade(TKXSetupCData* Configuration = nullptr);

  // Files back to their templates (the lists have none and become empty), entries dropped.
  void Reset();
  // Settings, upload list, source list, in this order.
  void Generate();
  void Parse();

  TLinuxConf_Comtrade_settings& GetSettings() const { return *FSettings; }
  TLinuxConf_ComtradeSSHListFile& GetSSHListFile() const { return *FSSHListFile; }
  TLinuxConf_ComtradeListFile& GetListFile() const { return *FListFile; }
  TLinuxConf_ComtradeSSHList& GetSSHList() const { return FSSHListFile->GetList(); }
  TLinuxConf_ComtradeList& GetList() const { return FListFile->GetList(); }
  TLinuxConfFile* GetIdFile() const { return FIdFile; }

 private:
  std::unique_ptr<TLinuxConf_ComtradeSSHListFile> FSSHListFile;
  std::unique_ptr<TLinuxConf_ComtradeListFile> FListFile;
  std::unique_ptr<TLinuxConf_Comtrade_settings> FSettings;
  TLinuxConfFile* FIdFile = nullptr;
};

}  // namespace qor
