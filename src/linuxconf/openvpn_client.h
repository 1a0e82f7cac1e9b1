#pragma once

// An OpenVPN client tunnel of the device: its client file etc\openvpn\client<n>.conf from the
// family's template "VPNCLIENTCONF" and four key files under etc\openvpn\tun<n>\, n being the
// tunnel number; its interface is "tun" and n. The option values the VPN editor shows live in
// TLinuxConf_VPN_Data. The client file is read by the OpenVPN daemon as root: the remote and
// ifconfig values are checked before they are written, the certificates and keys go only into
// their own files.

#include <string>
#include <string_view>

#include "linuxconf/linux_conf_file.h"

namespace qor {

class TLinuxConf_VPN_Data {
 public:
  // The whole "remote" line: "remote", host, port.
  std::string RemoteLine;
  std::string CACertificate;
  std::string ClientCertificate;
  std::string ClientKey;
  std::string TLSAuthKey;
  // The whole "ifconfig" line: "ifconfig", local address, remote address.
  std::string IfconfigLine;
  // The number of the "dev tun" line; -1 when it has none.
  int TunnelNumber = -1;
  bool Pull = true;
  // "fragment" size; 0 is off.
  int Fragment = 0;
  bool Compression = false;
  int TLSTimeout = 2;
  int Inactive = 3600;
  int Ping = 10;
  int PingExit = 60;
  int ReplayWindowSize = 64;
  int ReplayWindowTime = 15;

  // The remote or ifconfig line without its first "remote " or "ifconfig ".
  std::string GetRemoteValue() const;
  std::string GetIfconfigValue() const;

  bool IsValid() const { return FValid; }
  void SetValid(bool Valid) { FValid = Valid; }
  bool IsInUse() const { return FInUse; }
  void SetInUse(bool InUse) { FInUse = InUse; }
  // In use and valid: only active tunnels are generated and parsed.
  bool IsActive() const { return FValid && FInUse; }

 private:
  friend class TLinuxConf_VPN;
  bool FInUse = false;
  bool FValid = true;
};

class TLinuxConf_VPN : public TLinuxConfGeneralMain {
 public:
  static constexpr int kMaxTunnelNumber = 1000;

  // The files of the tunnel number, from the template, parsed; a number outside 0..1000 keeps 0.
  explicit TLinuxConf_VPN(int TunnelNumber, TKXSetupCData* Configuration = nullptr);

  // Sets the number, reloads the client file from its template (every "tun0" becomes the
  // tunnel's interface) and empties the key files.
  void Reset(int TunnelNumber);
  // Numbers outside 0..1000 change nothing.
  void SetTunnelNumber(int TunnelNumber);
  int GetTunnelNumber() const { return FTunnelNumber; }
  // "tun" and the tunnel number.
  std::string GetInterfaceName() const { return "tun" + std::to_string(FTunnelNumber); }
  // Client file, CA certificate, client certificate and client key have text (the TLS-auth key
  // is optional).
  bool HasAllFiles() const;

  // What the client file takes: the server by name or address, the tunnel addresses as IPv4
  // addresses. Each check says why a value is refused, empty when it is taken.
  static std::string CheckServer(std::string_view Host);
  static std::string CheckTunnelAddress(std::string_view Address);

  // The option values into the client file, the key texts into the key files.
  void Generate();
  // The client file and the key files into the option values.
  void Parse();

  TLinuxConf_VPN_Data& Data() { return FData; }
  const TLinuxConf_VPN_Data& Data() const { return FData; }

  TLinuxConfFile* GetClientFile() const { return FClientFile; }
  TLinuxConfFile* GetCAFile() const { return FCAFile; }
  TLinuxConfFile* GetCertificateFile() const { return FCertificateFile; }
  TLinuxConfFile* GetKeyFile() const { return FKeyFile; }
  TLinuxConfFile* GetTLSAuthFile() const { return FTLSAuthFile; }

  // Taken from the remote and ifconfig lines by the last generation or parse; a word the line
  // lacks keeps its old value.
  const std::string& GetServerHost() const { return FServerHost; }
  const std::string& GetServerPort() const { return FServerPort; }
  const std::string& GetLocalAddress() const { return FLocalAddress; }
  const std::string& GetRemoteAddress() const { return FRemoteAddress; }
  // The pull option as the last generation or parse left it: a pulling tunnel takes its
  // addresses from the server.
  bool GetPull() const { return FPull; }

 private:
  void TakeAddresses();
  void ReplaceTunnelName(int TunnelNumber);

  TLinuxConfFile* FKeyFile = nullptr;
  TLinuxConfFile* FCertificateFile = nullptr;
  TLinuxConfFile* FCAFile = nullptr;
  TLinuxConfFile* FClientFile = nullptr;
  int FTunnelNumber = 0;
  TLinuxConf_VPN_Data FData;
  std::string FServerPort;
  std::string FRemoteAddress;
  std::string FServerHost;
  std::string FLocalAddress;
  TLinuxConfFile* FTLSAuthFile = nullptr;
  bool FPull = false;
};

}  // namespace qor
