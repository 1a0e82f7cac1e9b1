#pragma once

// The L2TP daemon of the device: a server for dial-in users (LNS) and client connections to
// remote servers (LACs), optionally in IPsec transport mode. Writes xl2tpd.conf, chap-secrets,
// dialer.conf, one ppp options file per connection and the ppp up and down scripts; with L2TP
// over IPsec it adds keys, racoon sections and transport policies to the IPsec files.
//
// The scripts run as root: a connection or user whose values could not stand in them is left
// out, with a comment line where the file allows one.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linuxconf/firewall_rules.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxconf/name_values.h"

namespace qor {

class TLinuxConf;
class TLinuxConf_IPsec;
class TLACLNSStringList;

// A secret that can stand between double quotes in chap-secrets.
bool IsSafeSecret(std::string_view Text);
// Comma-separated networks, each with its prefix.
bool AreSafeNetworks(std::string_view Text);

// One client connection.
class TLinuxConf_L2TP_LAC : public TLinuxConfGeneralMain {
 public:
  explicit TLinuxConf_L2TP_LAC(TKXSetupCData* Configuration);
  // A new connection with the source's options file (path and text), unit and options path.
  static std::unique_ptr<TLinuxConf_L2TP_LAC> CreateCopy(const TLinuxConf_L2TP_LAC& Source);

  // Options file, section lines, secrets line and dialer line from the fields.
  void Generate();
  void Parse() {
    ParseSection();
    ParseUnit();
  }
  void ParseSection();
  // The last "unit" line of the options file that holds digits.
  void ParseUnit();
  // "lns" and the unit when no name is set.
  std::string GetName() const;
  void SetName(std::string_view Name) { FName = Name; }
  int GetUnit() const { return FUnit; }
  void SetUnit(int Unit) { FUnit = Unit; }
  // Every value checked as the files and scripts take it.
  bool IsWritable() const;

  TLinuxConfFile* GetOptionsFile() const { return FOptionsFile; }
  TLACLNSStringList* GetList() const { return FList; }
  void SetList(TLACLNSStringList* List) { FList = List; }

  TLines SectionLines;
  std::string SecretsLine;
  std::string DialerLine;
  std::string LNSAddress;
  std::string HostName;
  std::string Password;
  // Comma-separated networks routed through the connection.
  std::string Routes;
  int Port = 1701;
  std::string OptionsFilePath;
  std::string IPsecKey;
  // 1 PAP, 2 CHAP; no file holds it.
  int AuthType = 1;

 private:
  TLinuxConfFile* FOptionsFile;
  TLACLNSStringList* FList = nullptr;
  int FUnit = 1;
  std::string FName;
};

// Connections under a name (their options file path), with the L2TP-over-IPsec switch.
class TLACLNSStringList {
 public:
  // Under the LAC's options file path when Name is empty.
  TLinuxConf_L2TP_LAC* AddLAC(std::string_view Name, std::unique_ptr<TLinuxConf_L2TP_LAC> LAC);
  void ClearLACs() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TLinuxConf_L2TP_LAC* GetLAC(int Index) const;
  const std::string& GetName(int Index) const { return FItems[static_cast<size_t>(Index)].first; }
  TLinuxConf_L2TP_LAC* FindByName(std::string_view Name) const;
  TLinuxConf_L2TP_LAC* FindByUnit(int Unit) const;
  // The last one with the address.
  TLinuxConf_L2TP_LAC* FindByLNS(std::string_view Address) const;

  bool UseIPsec = false;

 private:
  std::vector<std::pair<std::string, std::unique_ptr<TLinuxConf_L2TP_LAC>>> FItems;
};

// A dial-in user of the server, read from a chap-secrets line.
struct TLinuxConf_L2TP_LNS_User {
  std::string UserName;
  std::string Secret;
  std::string Address;

  // Four words: user, server, quoted secret, address; anything else leaves the fields empty.
  void ParseSecretsLine(std::string_view Line);
  // "pppX(user)".
  std::string GetInterfaceName() const { return "pppX(" + UserName + ")"; }
};

class TLinuxConf_L2TP_LNS : public TLinuxConfGeneralMain {
 public:
  explicit TLinuxConf_L2TP_LNS(TKXSetupCData* Configuration);

  void Reset();
  void Generate();
  void Parse();
  // The routes of the user with the address; empty when none.
  std::string GetUserRoutes(std::string_view Address) const {
    return GetValue(UserRoutes, Address);
  }
  TLinuxConfFile* GetOptionsFile() const { return FOptionsFile; }

  TLines SectionLines;
  // chap-secrets lines: user, server, quoted secret, address.
  TLines UserLines;
  // User address = comma-separated networks.
  TLines UserRoutes;
  std::string OptionsFilePath;
  std::string LocalIP;
  // "start-stop".
  std::string IPRange;
  // The key for every peer ("*" in psk.txt).
  std::string IPsecKey;
  bool Enabled = false;

 private:
  TLinuxConfFile* FOptionsFile;
};

class TLinuxConf_L2TP : public TLinuxConfGeneralMain {
 public:
  TLinuxConf_L2TP(TKXSetupCData* Configuration, TLinuxConf* Owner, TLinuxConf_IPsec* IPsec);

  void Reset();
  void SetUseIPsec(bool On);
  bool GetUseIPsec() const { return FUseIPsec; }
  // Switched on, and a server or a connection that generation writes exists.
  bool UsesIPsec() const;
  void Generate();
  void Parse();
  void GenerateScripts();
  void ParseUpScript();

  // For the IPsec files; each writes nothing unless UsesIPsec.
  void WritePreSharedKeys(TLines& Lines) const;
  void WriteRacoonSections(TLines& Lines) const;
  void WriteIPsecUpPolicies(TLines& Lines) const { WriteIPsecPolicies(Lines, true); }
  void WriteIPsecDownPolicies(TLines& Lines) const { WriteIPsecPolicies(Lines, false); }
  // Whether chap-secrets and the scripts can take the user.
  bool IsWritableUser(const TLinuxConf_L2TP_LNS_User& User) const;

  // A new connection, appended, with unit 1 and its options file from the template.
  TLinuxConf_L2TP_LAC* AddLAC();
  TLACLNSStringList& LACs() { return FLACs; }
  const TLACLNSStringList& LACs() const { return FLACs; }
  TLACLNSStringList& GeneratedCopies() { return FCopies; }
  TLinuxConf_L2TP_LNS& LNS() { return FLNS; }
  const TLinuxConf_L2TP_LNS& LNS() const { return FLNS; }

  TLinuxConfFile* GetL2TPSecrets() const { return FL2TPSecrets; }
  TLinuxConfFile* GetChapSecrets() const { return FChapSecrets; }
  TLinuxConfFile* GetPapSecrets() const { return FPapSecrets; }
  TLinuxConfFile* GetXl2tpdConf() const { return FXl2tpdConf; }
  TLinuxConfFile* GetDialerConf() const { return FDialerConf; }
  TLinuxConfFile* GetUpScript() const { return FUpScript; }
  TLinuxConfFile* GetDownScript() const { return FDownScript; }

  int Port = 1701;

 private:
  void WriteIPsecPolicies(TLines& Lines, bool Up) const;

  TLACLNSStringList FCopies;
  TLACLNSStringList FLACs;
  TLinuxConf_L2TP_LNS FLNS;
  TLinuxConf* FOwner;
  TLinuxConf_FW FRules;
  TLinuxConf_IPsec* FIPsec;
  TLinuxConfFile* FL2TPSecrets;
  TLinuxConfFile* FChapSecrets;
  TLinuxConfFile* FPapSecrets;
  TLinuxConfFile* FXl2tpdConf;
  TLinuxConfFile* FDialerConf;
  TLinuxConfFile* FUpScript;
  TLinuxConfFile* FDownScript;
  bool FUseIPsec = false;
};

}  // namespace qor
