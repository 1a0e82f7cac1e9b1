#pragma once

// Site-to-site IPsec tunnels of the device: racoon.conf (IKE phases 1 and 2), psk.txt, the
// ipsec-ip-up and ipsec-ip-down scripts that set and clear the security policies when the WAN
// interface comes up or goes down, and ipsec-tools.conf. L2TP over IPsec adds its keys, racoon
// sections and transport policies into the same files.
//
// The scripts run as root and racoon reads its configuration as root: a tunnel whose peer,
// networks or key could not stand in those files is left out, with a comment line and a warning.

#include <cstdint>
#include <string>
#include <string_view>

#include "linuxconf/linux_conf_file.h"
#include "linuxconf/name_values.h"
#include "linuxconf/script_text.h"

namespace qor {

class TLinuxConf;

struct TLinuxConf_IPsec_Item {
  // Indexes into the algorithm tables.
  uint8_t Encryption1 = 4;
  uint8_t Hash1 = 1;
  uint8_t DHGroup1 = 2;
  int32_t Lifetime1 = 43200;
  // Written into psk.txt in clear, as racoon requires.
  std::string PreSharedKey;
  std::string RemotePeer;
  uint8_t Encryption2 = 1;
  uint8_t Authentication2 = 3;
  uint8_t PFSGroup = 5;
  int32_t Lifetime2 = 3600;
  // Local network or interface name = comma-separated remote networks.
  TLines SecurityAssociations;
  TLines SecurityPolicies;
  bool AddRoutesForSelf = false;
  bool Enabled = false;
  bool DPD = true;
  uint16_t DPDDelay = 60;
  uint16_t DPDRetry = 5;
  uint16_t DPDMaxFail = 5;
  // Used while parsing: the racoon phase-1 id, and the two sides of a sainfo block.
  int32_t Phase1Id = -1;
  std::string Local;
  std::string Remote;

  // Every field but the parse-only ones.
  void Assign(const TLinuxConf_IPsec_Item& Source);
  void AssignPhase2(const TLinuxConf_IPsec_Item& Source);
  // The remote networks of the policy whose local name is Name without its tunnel prefix.
  std::string GetPolicyRemoteNetworks(std::string_view Name) const;
};

class TLinuxConf_IPsec_List : public TLinuxConf_BaseList<TLinuxConf_IPsec_Item> {
 public:
  void ClearItems() { Clear(); }
  TLinuxConf_IPsec_Item* AddCopy(const TLinuxConf_IPsec_Item& Item);
  TLinuxConf_IPsec_Item* AddItem();
};

class TLinuxConf_IPsec : public TLinuxConfGeneralMain {
 public:
  static constexpr const char* kEncryptionNames[] = {"des",     "3des",    "blowfish",
                                                     "aes 128", "aes 256", "aes 512"};
  static constexpr const char* kHashNames[] = {"md5", "sha1", "sha256", "sha384", "sha512"};
  static constexpr const char* kAuthenticationNames[] = {
      "des", "3des", "hmac_md5", "hmac_sha1", "hmac_sha256", "hmac_sha384", "hmac_sha512"};

  // Owner may be null: the local sides are then written as they are named.
  TLinuxConf_IPsec(TKXSetupCData* Configuration, TLinuxConf* Owner);

  void Reset();
  const std::string& GetLogLevel() const { return FLogLevel; }
  // "info" for a blank text.
  void SetLogLevel(std::string_view Text);
  // Enabled, and writable: a tunnel left out of the files counts nowhere.
  bool IsWritten(const TLinuxConf_IPsec_Item& Tunnel) const;
  bool HasEnabledTunnel() const;
  // "ipsec%d:%s" with position and local name for every policy of every enabled tunnel.
  void GetTunnelInterfaceNames(TLines& List) const;
  TLinuxConf_IPsec_Item* FindTunnelByInterfaceName(std::string_view Name) const;
  // The part after the first ":" of an "ipsec" name; other names unchanged.
  static std::string StripTunnelPrefix(std::string_view Name);
  // From the given program conf lines, or the owner's program conf file when Lines is null.
  void ReadAddRoutesForSelf(const TLines* Lines = nullptr);
  // Routes to the remote networks through the local side's address, for the tunnels whose
  // local side lies on Interface.
  void WriteTunnelRoutes(std::string_view Interface, TLines& Lines) const;
  // The local side as written: the interface's network, or the network of an address text.
  std::string LocalNetwork(std::string_view Name) const;

  void Generate();
  void Parse();
  // What the last generation left out, one text per tunnel.
  const TLines& GetWarnings() const { return FWarnings; }

  TLinuxConfFile* GetRacoonConf() const { return FRacoonConf; }
  TLinuxConfFile* GetPskFile() const { return FPskFile; }
  TLinuxConfFile* GetUpScript() const { return FUpScript; }
  TLinuxConfFile* GetDownScript() const { return FDownScript; }
  TLinuxConfFile* GetToolsConf() const { return FToolsConf; }

  // Empty when the tunnel can be written; else why not.
  std::string Unwritable(const TLinuxConf_IPsec_Item& Tunnel) const;

  TLinuxConf_IPsec_List Tunnels;

 private:
  std::string InterfaceOfNetwork(const std::string& Text) const;

  TLinuxConf* FOwner;
  TLinuxConfFile* FRacoonConf;
  TLinuxConfFile* FPskFile;
  TLinuxConfFile* FUpScript;
  TLinuxConfFile* FDownScript;
  TLinuxConfFile* FToolsConf;
  std::string FLogLevel = "info";
  TLines FWarnings;
};

}  // namespace qor
