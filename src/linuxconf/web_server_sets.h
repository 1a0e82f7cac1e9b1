#pragma once

// The device's web server, per server port: a certificate set (certificate and key of the
// encrypted server) and a set of custom pages that the device serves from /var/www-<port>. The
// web server settings editor fills an edit copy from a set and applies it back; the device
// snapshot saves and loads the files.

#include <string>
#include <string_view>

#include "linuxconf/linux_conf_file.h"

namespace qor {

struct TLinuxConf_WebServerSSL_Data {
  std::string Certificate;
  std::string Key;
  int Port = 0;
};

class TLinuxConf_WebServerSSL : public TLinuxConfGeneralMain {
 public:
  // Port 80; the files keep their unnumbered names until SetPort.
  explicit TLinuxConf_WebServerSSL(TKXSetupCData* Configuration = nullptr);

  int GetPort() const { return FPort; }
  // Names the files "<port>_web_server_cert.pem" and "<port>_web_server_key.pem".
  void SetPort(int Port);
  // Both files empty.
  void Reset();
  // Edit copy := port, certificate text, key text.
  void FillData();
  // Port and both texts from the edit copy.
  void ApplyData();
  bool HasKeyAndCertificate() const;

  TLinuxConf_WebServerSSL_Data& Data() { return FData; }
  TLinuxConfFile* GetKeyFile() const { return FKeyFile; }
  TLinuxConfFile* GetCertificateFile() const { return FCertificateFile; }

 private:
  TLinuxConfFile* FKeyFile = nullptr;
  TLinuxConfFile* FCertificateFile = nullptr;
  TLinuxConf_WebServerSSL_Data FData;
  int FPort = 80;
};

struct TLinuxConf_WebServerFiles_Data {
  std::string SourceFolder;
  int Port = 0;
};

// The pages are copied byte for byte, whatever they hold: a page file's lines are its bytes
// split at LF, and joined with LF they give the page back (CRs, NULs and a missing final line
// break included). So the lines of a page are no text to edit.
class TLinuxConf_WebServerFiles : public TLinuxConfGeneralMain {
 public:
  explicit TLinuxConf_WebServerFiles(TKXSetupCData* Configuration = nullptr);

  int GetPort() const { return FPort; }
  void SetPort(int Port) { FPort = Port; }

  // The folder that holds the unpacked device files ("<temp>/Open/" until set), with a
  // trailing "/".
  void SetBaseFolder(std::string_view Folder);
  const std::string& GetBaseFolder();
  // The base folder and "var/www-<port>"; empty when there is no base folder.
  std::string GetDefaultFolder();
  // The folder the pages come from: the default folder once the port is set and no folder was
  // chosen.
  const std::string& GetSourceFolder();

  void FillData();
  // Without a source folder the set has no port and no pages.
  void ApplyData();
  TLinuxConf_WebServerFiles_Data& Data() { return FData; }

  // The pages of the source folder.
  void ReloadFiles();
  // Every regular file of the folder (not its subfolders) as a page.
  void LoadFolder(std::string_view Folder);
  // A page from a local file; nothing when it does not exist, is no regular file, its name
  // could not stand in a device path, or a page of that name is held already. A file that
  // cannot be read raises EReadError.
  TLinuxConfFile* AddPageFile(const std::string& LocalName);
  TLinuxConfFile* FindPageFile(std::string_view FileName) const;
  int GetPageFileCount() const;
  TLinuxConfFile* GetPageFile(int Index) const;
  void ClearPageFiles();
  // The bytes of a page.
  static std::string GetPageData(const TLinuxConfFile& Page);
  static void SetPageData(TLinuxConfFile& Page, std::string_view Data);

  // Writes every page into the folder (made with its parents) and returns one line per page,
  // "/var/www-<port>/<name>=<folder>/<name>", each followed by LF.
  std::string SaveFilesToFolder(const std::string& Folder);
  // The same below Directory (passed with a trailing "/"), in var/www-<port>.
  std::string SaveToDirectory(const std::string& Directory);

 private:
  std::string PagePath(std::string_view FileName) const;

  TLinuxConf_WebServerFiles_Data FData;
  int FPort = 0;
  std::string FSourceFolder;
  // Resolved on first use, so that a new configuration does not touch the disk.
  std::string FBaseFolder;
  bool FBaseFolderSet = false;
};

}  // namespace qor
