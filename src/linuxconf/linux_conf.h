#pragma once

// The device's embedded-Linux settings of one configuration: every device file the program
// knows, the settings groups that read those files into typed settings and write them back,
// and the few settings kept here (the two SIM cards, the NAT switch). The configuration creates
// it on first request and resets it from its product's templates.

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ipv4_network.h"
#include "linuxconf/linux_conf_file.h"
#include "model/setup_data.h"

namespace qor {

class TLinuxConf_Network1;
struct TLinuxConf_NTP;
class TLinuxConf_Comtrade;
class TlinuxConf_TerminalList;
class TLinuxConf_VPN;
class TLinuxConf_WebServerSSL;
class TLinuxConf_WebServerFiles;
class TLinuxConf_SNMP;
class TLinuxConf_IPsec;
class TLinuxConf_L2TP;

// The settings of one SIM card.
struct TLinuxConf_ChatFile {
  std::string APN;
  std::string PIN;
  // An at+ws46 code; 12, 22 and 25 are offered.
  uint8_t NetworkMode = 25;
  // Numeric operator code; empty means automatic.
  std::string Operator;
  bool QoS = false;
};

class TLinuxConf : public TLinuxConfGeneralMain, public TLinuxConfAccess {
 public:
  // The files the root registers, in registration order.
  enum TRootFile {
    rfNTPConf,
    rfNTPD,
    rfSSHDConfig,
    rfSSHConfig,
    rfTZ,
    rfFirewall,
    rfModemChat,
    rfQorInfo,
    rfQorConf,
    rfLogConfXml,
    rfSyslogd,
    rfGPSConf,
    rfKxPinger,
    rfCrontab,
    rfUpdateConf,
    rfSim1Chat,
    rfSim2Chat,
    rfVMX53Sim1Chat,
    rfVMX53Sim2Chat,
    rfSim1Conf,
    rfSim2Conf,
    rfCdmaChat,
    rfPppOptions,
    rfChapSecretsCdma,
    rfCount
  };
  static constexpr const char* kDefaultTimeZoneRule =
      "EET-2EEST-3,M3.5.0/03:00:00,M10.5.0/04:00:00";

  // Registers the files and creates the groups; nothing is loaded until Reset.
  explicit TLinuxConf(TKXSetupData* Configuration);
  ~TLinuxConf() override;

  TKXSetupData* GetSetupData() const { return FSetupData; }
  TLinuxConfFile* GetRootFile(TRootFile File) const { return FRootFiles[File]; }
  TLinuxConfFile* GetFirewallScript() const { return FRootFiles[rfFirewall]; }
  TLinuxConfFile* GetTZFile() const { return FRootFiles[rfTZ]; }

  TLinuxConf_Network1& Network() const { return *FNetwork; }
  TLinuxConf_NTP& NTP() const { return *FNTP; }
  TLinuxConf_Comtrade& Comtrade() const { return *FComtrade; }
  TlinuxConf_TerminalList& Terminals() const { return *FTerminals; }
  TLinuxConf_SNMP& SNMP() const { return *FSNMP; }
  TLinuxConf_IPsec& IPsec() const { return *FIPsec; }
  TLinuxConf_L2TP& L2TP() const { return *FL2TP; }
  std::array<TLinuxConf_ChatFile, 2> SIMSettings{};
  // The firewall's NAT switch, kept in the program conf file.
  bool NATEnabled = false;
  // The clock of the program info file's time; tests set a fixed one.
  std::function<std::tm()> LocalTime;

  // -- whole model
  void Reset() override;
  void ParseAll();
  void GenerateAll();
  void Assign(const TLinuxConf& Source);
  void Assign(TLinuxConfAccess& Source) override;

  void GenerateNetworkFiles();
  void ParseNetworkFiles();
  // Drops the clients that are not active, then generates the others.
  void GenerateVPNFiles();
  // The active clients.
  void ParseVPNFiles();
  // The program info and conf files (Qor\qor.info.txt, Qor\qor.conf.txt) from the settings.
  void GenerateQorConfFiles();
  // The program conf file into the settings; the info file is never read.
  void ParseProgramConf();

  // The start script of the packet filter by its mode: automatic rules, the permissive
  // template when off, untouched when edited by hand.
  void GenerateFirewallScript();

  // -- NTP, GPS and modem files
  // ntp.conf rebuilt whole, the ntpd defaults set in place, then hosts (the local clock line).
  void GenerateNTPFiles();
  void ParseNTPFiles();
  // The GPS file from the general settings; it is never read back.
  void GenerateGPSConf();
  // The chat scripts and conf files of both SIMs; a SIM without an APN leaves its files empty.
  void GenerateModemFiles();
  // SIM 1 from sim1_chat, SIM 2 from sim2_chat.
  void ParseModemFiles();
  static std::string GetChatAPN(const TLines& Lines);
  static std::string GetChatPIN(const TLines& Lines);
  static uint8_t GetChatNetworkMode(const TLines& Lines);
  static std::string GetChatOperator(const TLines& Lines);
  static bool HasChatQoS(const TLines& Lines);
  // The chat script takes a SIM's values between its quotes: the APN a server name, PIN and
  // operator digits. Each check says why a value is refused, empty when it is taken; a SIM that
  // fails one gets empty files, like one without APN.
  static std::string CheckSIMAPN(std::string_view APN);
  static std::string CheckSIMPIN(std::string_view PIN);
  static std::string CheckSIMOperator(std::string_view Operator);
  static bool IsSafeSIM(const TLinuxConf_ChatFile& SIM);

  // -- OpenVPN clients
  // A negative number takes the lowest free one. Nothing when every number is taken. The
  // client comes from its template, parsed.
  TLinuxConf_VPN* AddVPN(int Number);
  // The lowest number of 0..1000 no client uses; Default when all are used.
  int FreeVPNNumber(int Default) const;
  int GetVPNCount() const { return static_cast<int>(FVPNs.size()); }
  TLinuxConf_VPN* GetVPN(int Index) const;
  TLinuxConf_VPN* FindVPNByInterface(std::string_view Name) const;
  void ClearVPNs();

  // -- web server sets
  TLinuxConf_WebServerSSL* AddWebServerSSL(int Port);
  TLinuxConf_WebServerFiles* AddWebServerFiles(int Port);
  int GetWebServerSSLCount() const { return static_cast<int>(FWebServerSSL.size()); }
  int GetWebServerFilesCount() const { return static_cast<int>(FWebServerFiles.size()); }
  TLinuxConf_WebServerSSL* GetWebServerSSL(int Index) const;
  TLinuxConf_WebServerFiles* GetWebServerFiles(int Index) const;
  TLinuxConf_WebServerSSL* FindOrAddWebServerSSL(int Port);
  TLinuxConf_WebServerFiles* FindOrAddWebServerFiles(int Port);
  void ClearWebServerSSL();
  void ClearWebServerFiles();
  // The set goes with its files; one that is not held changes nothing.
  void RemoveWebServerSSL(const TLinuxConf_WebServerSSL* Set);
  void RemoveWebServerFiles(const TLinuxConf_WebServerFiles* Set);

  // -- interfaces and addresses
  std::string GetInterfaceAddress(std::string_view Name) const;
  std::string GetInterfaceHostAddress(std::string_view Name) const;
  std::string GetNetworkText(std::string_view Name) const;
  void GetInterfaceNetwork(std::string_view Name, TIPv4_Network& Network) const;
  std::string FindInterfaceForAddress(std::string_view Address) const;
  std::string InterfaceForNetwork(std::string_view Text) const;
  static std::string BaseInterfaceName(std::string_view Name);
  void GetInterfaceNames(TLines& List) const;
  void AddInterfaceNames(TLines& List) const;
  void GetAllInterfaceNames(TLines& List) const;
  std::string GetInterfaceIP(std::string_view Name) override;
  void GetInterfaceIPList(TLines& List) const;
  void AddInterfaceIPs(TLines& List) const;
  static int FindNetworkIndex(std::string_view Address, const TLines& List);
  static void ParseAddressLines(const TLines& Lines, TLines& Map);
  TLinuxConfFile* GetNetworkScript(int Index) const;
  void GetVLANNames(TLines& List) const;
  void AddVLANNames(TLines& List) const;
  void GetVLANAddresses(TLines& List) const;

  // -- the modem chat script of the KXP line
  std::string GetChatFileText() override;
  void SetChatFileText(std::string_view Text) override;

 private:
  void RemoveFirstGenerationMarker();
  // The rules of every enabled IPsec tunnel's policies for every WAN interface; whether any
  // tunnel had policies.
  bool WriteTunnelRules(TLines& Lines, const TLines& Wans, std::string_view Comment,
                        std::string_view Format) const;
  void GenerateChatFile(TLinuxConfFile& File, const TLinuxConf_ChatFile& SIM);
  void GenerateSIMConf(TLinuxConfFile& File, const TLinuxConf_ChatFile& SIM);

  TKXSetupData* FSetupData;
  std::array<TLinuxConfFile*, rfCount> FRootFiles{};
  std::vector<std::unique_ptr<TLinuxConf_WebServerSSL>> FWebServerSSL;
  std::vector<std::unique_ptr<TLinuxConf_WebServerFiles>> FWebServerFiles;
  std::vector<std::unique_ptr<TLinuxConf_VPN>> FVPNs;
  std::unique_ptr<TLinuxConf_Comtrade> FComtrade;
  std::unique_ptr<TlinuxConf_TerminalList> FTerminals;
  std::unique_ptr<TLinuxConf_Network1> FNetwork;
  std::unique_ptr<TLinuxConf_SNMP> FSNMP;
  std::unique_ptr<TLinuxConf_NTP> FNTP;
  std::unique_ptr<TLinuxConf_IPsec> FIPsec;
  std::unique_ptr<TLinuxConf_L2TP> FL2TP;
};

// The configuration's Linux settings, created on first request; none for a document that
// cannot have them.
TLinuxConf* GetLinuxConf(TKXSetupData& Config);

// Makes every new configuration own its Linux settings and wires the setup-version bridge.
// Idempotent; InitCore calls it.
void RegisterLinuxConf();

}  // namespace qor
