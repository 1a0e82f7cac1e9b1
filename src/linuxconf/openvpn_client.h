#pragma once

// An OpenVPN client tunnel of the device. So far it carries its tunnel number and the two flags
// that decide whether it is active; its client file and key files join with the VPN settings.

#include <string>

#include "linuxconf/linux_conf_file.h"

namespace qor {

class TLinuxConf_VPN_Data {
 public:
  bool IsValid() const { return FValid; }
  void SetValid(bool Valid) { FValid = Valid; }
  bool IsInUse() const { return FInUse; }
  void SetInUse(bool InUse) { FInUse = InUse; }
  bool IsActive() const { return FValid && FInUse; }

 private:
  bool FValid = false;
  bool FInUse = false;
};

class TLinuxConf_VPN : public TLinuxConfGeneralMain {
 public:
  explicit TLinuxConf_VPN(int TunnelNumber) : FTunnelNumber(TunnelNumber) {}

  int GetTunnelNumber() const { return FTunnelNumber; }
  // "tun" and the tunnel number.
  std::string GetInterfaceName() const { return "tun" + std::to_string(FTunnelNumber); }
  TLinuxConf_VPN_Data& Data() { return FData; }
  const TLinuxConf_VPN_Data& Data() const { return FData; }

 private:
  int FTunnelNumber;
  TLinuxConf_VPN_Data FData;
};

}  // namespace qor
